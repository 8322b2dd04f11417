// JUCE reads libjpeg inside a namespace of its own and expects libjpeg's
// boolean type there. libjpeg's Windows configuration skips that typedef once
// windows.h has declared one, so it is declared here, with the same type as
// windows.h, before libjpeg's own header.
#pragma once

typedef unsigned char boolean;
#define HAVE_BOOLEAN

#include_next <jpeglib.h>
