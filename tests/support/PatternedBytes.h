#pragma once

#include <cstddef>
#include <string>

/** Bytes that show any loss, reordering or text conversion: every value,
    zeros included. */
inline std::string patternedBytes (size_t size)
{
    std::string bytes (size, '\0');

    for (size_t i = 0; i < size; ++i)
        bytes[i] = (char) ((i * 7 + i / 251) & 0xff);

    return bytes;
}
