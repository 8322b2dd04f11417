#pragma once

// The fixture and helpers of the kernel-streaming layer's tests: a simulated
// device behind the seam, filters opened on it, the driver's stream format.

#include "ks/KsFilter.h"
#include "simulated-devices/ks-device/SimulatedKsDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Every test leaves the device as it found it: no handle open, no request in
// flight, and nothing a real device would have refused as malformed.
class KsTest : public ::testing::Test
{
protected:
    void TearDown() override;

    // Adds a filter to the device behind a path of its own, and opens it as
    // the given layer class. The fixture deletes it before its checks.
    template <typename Filter>
    Filter* OpenFilter(const SimKsFilter& config)
    {
        const std::wstring path = AddFilter(config);
        HRESULT result = E_FAIL;
        auto filter = std::make_unique<Filter>(path.c_str(), &result);
        EXPECT_EQ(result, S_OK);
        EXPECT_EQ(filter->Instantiate(), S_OK);
        Filter* raw = filter.get();
        m_filters.push_back(std::move(filter));
        return raw;
    }

    // Adds a filter and an interface for it (in KSCATEGORY_AUDIO, with an
    // active alias in each further category); its path.
    std::wstring AddFilter(const SimKsFilter& config, const std::vector<GUID>& aliases = {});

    void DeleteFilters() { m_filters.clear(); }

    SimulatedKsDevice device;

private:
    std::vector<std::unique_ptr<CKsFilter>> m_filters;
};

// A filter with the given pins.
SimKsFilter FilterWith(const std::vector<SimKsPin>& pins);

// The format the driver opens both pins with: 2 channels, 16 or 24 bits.
WAVEFORMATEXTENSIBLE DriverFormat(DWORD sampleRate = 44100, WORD bytesPerSample = 3);
WAVEFORMATEX PcmFormat(WORD channels, WORD bits, DWORD sampleRate);

const WAVEFORMATEX* AsWave(const WAVEFORMATEXTENSIBLE& format);

std::string GuidText(const GUID& guid);
