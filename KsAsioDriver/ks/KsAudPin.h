#pragma once

#include "ks/KsList.h"
#include "ks/KsPin.h"

// A pin that streams PCM audio: it builds the connect block (a KSPIN_CONNECT,
// a KSDATAFORMAT and a wave format), keeps copies of the pin's audio data
// ranges and tests wave formats against them.
class CKsAudPin : public CKsPin
{
public:
    // Fails (E_FAIL) for a pin without standard streaming, the standard
    // medium or a wave data range.
    CKsAudPin(CKsFilter* filter, ULONG pinId, HRESULT* result);
    ~CKsAudPin() override;

    HRESULT Init();

    // Puts the format into the connect block, resizing the block to fit it.
    HRESULT SetFormat(const WAVEFORMATEX* format);

    // True when one of the kept data ranges accepts the format.
    bool IsFormatSupported(const WAVEFORMATEX* format) const;

    const KSDATAFORMAT* GetDataFormat() const { return m_pksDataFormatWfx; }
    const CKsList<KSDATARANGE_AUDIO>& DataRanges() const { return m_listDataRange; }

private:
    CKsList<KSDATARANGE_AUDIO> m_listDataRange;
    KSDATAFORMAT* m_pksDataFormatWfx = nullptr;
};

// The pin types that the audio filter picks out: a sink that takes data in
// (render) or gives data out (capture).
class CKsAudRenPin : public CKsAudPin
{
public:
    CKsAudRenPin(CKsFilter* filter, ULONG pinId, HRESULT* result) : CKsAudPin(filter, pinId, result)
    {
        m_pinType = kRenderPin;
    }
};

class CKsAudCapPin : public CKsAudPin
{
public:
    CKsAudCapPin(CKsFilter* filter, ULONG pinId, HRESULT* result) : CKsAudPin(filter, pinId, result)
    {
        m_pinType = kCapturePin;
    }
};
