/*
 * Fills a stereo PCM extensible format whose sizes all follow from the word size. For example,
 * 48000 with 3-byte words gives block align 6, 288000 bytes per second and 24 bits, all valid.
 */
#include "engine/StreamFormat.h"

#include "ks/KsGuids.h"

WAVEFORMATEXTENSIBLE MakeStreamFormat(long sampleRate, long wordSize)
{
    WAVEFORMATEXTENSIBLE format = {};
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.nChannels = 2;
    format.Format.nSamplesPerSec = static_cast<DWORD>(sampleRate);
    format.Format.nBlockAlign = static_cast<WORD>(2 * wordSize);
    format.Format.nAvgBytesPerSec = format.Format.nBlockAlign * format.Format.nSamplesPerSec;
    format.Format.wBitsPerSample = static_cast<WORD>(8 * wordSize);
    // cbSize counts only the extension bytes past WAVEFORMATEX.
    format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    format.Samples.wValidBitsPerSample = format.Format.wBitsPerSample;
    // Front left and front right.
    format.dwChannelMask = 3;
    format.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    return format;
}
