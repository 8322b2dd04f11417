#include "device/VersionNumbers.h"

#include <limits>

namespace
{

// The C libraries differ in one corner: Windows' strtoul negates a magnitude
// it clamped to ULONG_MAX when a minus sign stood before it, glibc's does not.
#if JUCE_WINDOWS
constexpr bool negatesClampedMagnitude = true;
#else
constexpr bool negatesClampedMagnitude = false;
#endif

// isspace in the C locale, the one the updater runs in.
bool isSpace (char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int digitValue (char c, unsigned long base)
{
    if (c >= '0' && c <= '9')
        return c - '0';

    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;

    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;

    return -1;
}

/** One integer as the conversions %d (base 10) and %X (base 16) match it. */
struct ScannedInteger
{
    const char* end = nullptr;   // just after the integer; null when none matched
    bool negative = false;
    bool beyondRange = false;    // the magnitude does not fit an unsigned long
    unsigned long magnitude = 0;

    /** What %d stores: strtol's value, clamped to long, in an int. */
    int asSignedInt() const
    {
        constexpr auto longMax = (unsigned long) std::numeric_limits<long>::max();
        long value = 0;

        if (negative)
            value = (beyondRange || magnitude > longMax) ? std::numeric_limits<long>::min() : -(long) magnitude;
        else
            value = (beyondRange || magnitude > longMax) ? std::numeric_limits<long>::max() : (long) magnitude;

        // A long wider than int keeps its low bits, as the C library's store does.
        return (int) value;
    }

    /** What %X stores: strtoul's value, clamped to unsigned long, in an unsigned int. */
    unsigned int asUnsignedInt() const
    {
        auto value = beyondRange ? std::numeric_limits<unsigned long>::max() : magnitude;

        if (negative && (! beyondRange || negatesClampedMagnitude))
            value = 0 - value;

        return (unsigned int) value;
    }
};

ScannedInteger scanInteger (const char* p, unsigned long base)
{
    ScannedInteger result;

    while (isSpace (*p))
        ++p;

    if (*p == '+' || *p == '-')
        result.negative = *p++ == '-';

    bool anyDigit = false;

    // %X passes over a 0x before the digits, the 0 matching as a number of its own.
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
    {
        anyDigit = true;
        p += 2;
    }

    // Leading zeros add nothing, and the digits after the range is passed
    // change nothing: both are only passed over.
    for (; *p == '0'; ++p)
        anyDigit = true;

    constexpr auto limit = std::numeric_limits<unsigned long>::max();
    const auto largestBeforeDigit = limit / base;
    const auto largestLastDigit = limit % base;

    for (int digit; (digit = digitValue (*p, base)) >= 0; ++p)
    {
        anyDigit = true;

        if (result.magnitude > largestBeforeDigit
             || (result.magnitude == largestBeforeDigit && (unsigned long) digit > largestLastDigit))
        {
            result.beyondRange = true;

            while (digitValue (*p, base) >= 0)
                ++p;

            break;
        }

        result.magnitude = result.magnitude * base + (unsigned long) digit;
    }

    if (anyDigit)
        result.end = p;

    return result;
}

} // namespace

VersionNumbers VersionNumbers::read (const juce::String& text)
{
    const char* const utf8 = text.toRawUTF8();
    VersionNumbers numbers;

    const auto major = scanInteger (utf8, 10);

    if (major.end == nullptr)
        return numbers;

    numbers.major = major.asSignedInt();

    if (*major.end == '.')
    {
        const auto minor = scanInteger (major.end + 1, 10);

        if (minor.end != nullptr)
        {
            numbers.minor = minor.asSignedInt();
            return numbers;
        }
    }

    // Only the major was found: the text may be a major of 10 and above in
    // hexadecimal, directly followed by the minor.
    const auto hexMajor = scanInteger (utf8, 16);

    if (hexMajor.end == nullptr)
        return numbers;

    numbers.major = (int) hexMajor.asUnsignedInt();

    const auto decimalMinor = scanInteger (hexMajor.end, 10);

    if (decimalMinor.end != nullptr)
        numbers.minor = decimalMinor.asSignedInt();

    return numbers;
}
