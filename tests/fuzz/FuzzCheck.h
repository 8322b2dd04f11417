#pragma once

#include <cstdio>
#include <cstdlib>

/** A promise of the code under test that an input broke: reported, and turned
    into a crash that libFuzzer keeps as an artifact. */
#define FUZZ_CHECK(condition)                                                          \
    do                                                                                 \
    {                                                                                  \
        if (! (condition))                                                             \
        {                                                                              \
            std::fprintf (stderr, "FUZZ_CHECK failed: %s (%s:%d)\n", #condition,       \
                          __FILE__, __LINE__);                                         \
            std::abort();                                                              \
        }                                                                              \
    } while (false)
