#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <ostream>

// Lets gtest print JUCE strings and lists of them in failure messages.
namespace juce
{
    inline void PrintTo (const String& s, std::ostream* os)    { *os << '"' << s.toStdString() << '"'; }

    inline void PrintTo (const StringArray& strings, std::ostream* os)
    {
        *os << "{ ";

        for (int i = 0; i < strings.size(); ++i)
        {
            PrintTo (strings[i], os);
            *os << (i + 1 < strings.size() ? ", " : " ");
        }

        *os << '}';
    }
}

// gtest compares through ==, which is ambiguous between a string literal and a
// juce::String; these macros compare as juce::String on both sides.
#define EXPECT_JSTR(expected, actual) EXPECT_EQ (juce::String (expected), juce::String (actual))
#define ASSERT_JSTR(expected, actual) ASSERT_EQ (juce::String (expected), juce::String (actual))
