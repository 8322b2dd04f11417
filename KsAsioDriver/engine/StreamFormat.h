#pragma once

#include "ks/platform/KsTypes.h"

// The format both pins are opened with: 2 channels, interleaved left then
// right, PCM samples of the word size (2 or 3 bytes) at the sample rate.
WAVEFORMATEXTENSIBLE MakeStreamFormat(long sampleRate, long wordSize);
