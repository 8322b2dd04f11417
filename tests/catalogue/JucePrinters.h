#pragma once

#include <juce_core/juce_core.h>
#include <ostream>

// Readable failure messages for JUCE's text types.
namespace juce
{
    inline void PrintTo (const String& text, std::ostream* os)
    {
        *os << '"' << text.toStdString() << '"';
    }

    inline void PrintTo (const StringArray& texts, std::ostream* os)
    {
        *os << "{ ";

        for (auto& t : texts)
            *os << '"' << t.toStdString() << "\" ";

        *os << '}';
    }
}
