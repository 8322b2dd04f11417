#pragma once

#include "JuceGTest.h"

// Readable failure messages for lists of status texts.
namespace juce
{
    inline void PrintTo (const StringArray& texts, std::ostream* os)
    {
        *os << "{ ";

        for (auto& t : texts)
            PrintTo (t, os), *os << ' ';

        *os << '}';
    }
}
