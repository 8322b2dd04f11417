/*
 * Measures a list as a Spread: its count, median, 99th percentile and maximum, all zero for an
 * empty list. Percentile takes the list by value, so nth_element reorders only its own copy.
 */
#pragma once

// Order statistics of a list of measurements, as the benchmarks print them.

#include <algorithm>
#include <cstddef>
#include <vector>

struct Spread
{
    double p50 = 0;
    double p99 = 0;
    double max = 0;
    size_t count = 0;
};

inline double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    // Rounds to the nearest index and clamps it to the last. With 10 values, 0.99 gives 0.99 * 9 +
    // 0.5 = 9.41, so index 9, the largest; 0.5 with 4 values gives index 2.
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(fraction * (values.size() - 1) + 0.5));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

inline Spread SpreadOf(const std::vector<double>& values)
{
    Spread spread;
    spread.count = values.size();
    if (values.empty())
        return spread;
    spread.p50 = Percentile(values, 0.50);
    spread.p99 = Percentile(values, 0.99);
    spread.max = *std::max_element(values.begin(), values.end());
    return spread;
}
