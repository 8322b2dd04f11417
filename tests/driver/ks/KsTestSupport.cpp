/*
 * Supplies the kernel-streaming test fixture's teardown checks, its registration of filters on the
 * simulated device, and small format and GUID helpers. AddFilter appends a filter config plus an
 * interface that points at it by index, and returns a path that OpenFilter then opens. TearDown
 * must destroy the opened filters before it checks the device for leftover handles, requests or
 * misuse.
 */
#include "driver/ks/KsTestSupport.h"

#include "engine/StreamFormat.h"

#include <objbase.h>

void KsTest::TearDown()
{
    // Destroying the filters first closes their handles, so the open-handle check below counts
    // only what a test leaked.
    m_filters.clear();
    EXPECT_EQ(device.OpenHandles(), 0u) << "a device handle was left open";
    EXPECT_EQ(device.RequestsInFlight(), 0u) << "a request was left with the device";
    // Each misuse string the device recorded becomes a separate test failure.
    for (const std::string& misuse : device.Misuse())
        ADD_FAILURE() << "device misuse: " << misuse;
}

std::wstring KsTest::AddFilter(const SimKsFilter& config, const std::vector<GUID>& aliases)
{
    SimKsConfig& simulated = device.Config();
    simulated.filters.push_back(config);
    // This local shadows the fixture's device member, so from here on device is the interface
    // record being built.
    SimKsInterface device;
    device.category = KSCATEGORY_AUDIO;
    // The path embeds the new filter's index, e.g. the first filter added gets "filter_0", which
    // gives every added filter a distinct path.
    device.path = L"\\\\?\\sim#filter_" + std::to_wstring(simulated.filters.size() - 1) + L"#{kernel-streaming}";
    device.filter = static_cast<int>(simulated.filters.size() - 1);
    for (const GUID& alias : aliases)
        device.aliases.push_back({alias, SPINT_ACTIVE});
    simulated.interfaces.push_back(device);
    return device.path;
}

SimKsFilter FilterWith(const std::vector<SimKsPin>& pins)
{
    SimKsFilter filter;
    filter.pins = pins;
    return filter;
}

WAVEFORMATEXTENSIBLE DriverFormat(DWORD sampleRate, WORD bytesPerSample)
{
    return MakeStreamFormat(static_cast<long>(sampleRate), bytesPerSample);
}

WAVEFORMATEX PcmFormat(WORD channels, WORD bits, DWORD sampleRate)
{
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = sampleRate;
    // Block align is bytes per frame: 2 channels at 16 bits give 4, and at 44100 Hz the average
    // rate is 176400 bytes per second.
    format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format.nAvgBytesPerSec = format.nBlockAlign * sampleRate;
    format.wBitsPerSample = bits;
    return format;
}

const WAVEFORMATEX* AsWave(const WAVEFORMATEXTENSIBLE& format)
{
    return &format.Format;
}

std::string GuidText(const GUID& guid)
{
    // Forty wide characters hold the 38-character braced GUID text plus its terminator.
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    // Narrows each wide character directly, which works because GUID text is only hex digits,
    // braces and hyphens.
    return std::string(text, text + wcslen(text));
}
