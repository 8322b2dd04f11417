#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The kernel handles this process holds now, by value.
std::vector<ULONG_PTR> ListProcessHandles();

// The handles of now that were not there before, as "value (type)" texts.
std::string DescribeNewHandles(const std::vector<ULONG_PTR>& before, const std::vector<ULONG_PTR>& now);
