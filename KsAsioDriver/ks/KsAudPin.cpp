/*
 * Builds an audio pin's connect request and checks formats against its data ranges. The
 * constructor lays out one block holding KSPIN_CONNECT followed by KSDATAFORMAT and a wave format,
 * and Init rejects pins that lack standard streaming, the any-instance medium or a wave data
 * range, keeping copies of audio ranges. IsFormatSupported tests a format against those copies,
 * and SetFormat writes the chosen format into the block, resizing it when the format length
 * changes.
 */
#include "ks/KsAudPin.h"

#include "ks/KsGuids.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
    // The wave format's length in the connect block: a plain PCM format has
    // no extra bytes whatever its cbSize says.
    size_t WaveFormatLength(const WAVEFORMATEX* format)
    {
        return format->wFormatTag == WAVE_FORMAT_PCM ? sizeof(WAVEFORMATEX) : sizeof(WAVEFORMATEX) + format->cbSize;
    }

    // Extensible formats carry their own subformat; for any other format the subformat is derived
    // from the format tag.
    GUID RequestedSubFormat(const WAVEFORMATEX* format)
    {
        if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE)
            return reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format)->SubFormat;
        return WaveFormatSubType(format->wFormatTag);
    }

    // A null GUID in a range acts as a wildcard that matches anything.
    bool IsNullOr(const GUID& value, const GUID& wanted)
    {
        return IsNullGuid(value) || IsEqualGUID(value, wanted);
    }
}

CKsAudPin::CKsAudPin(CKsFilter* filter, ULONG pinId, HRESULT* result)
    : CKsPin(filter, pinId, result)
{
    // A failure from the base constructor is passed through unchanged.
    if (FAILED(*result))
        return;

    // The three structures sit back to back in one allocation, in the layout the connect request
    // expects.
    if (!m_pksPinCreate.Allocate(sizeof(KSPIN_CONNECT) + sizeof(KSDATAFORMAT) + sizeof(WAVEFORMATEX)))
    {
        *result = E_OUTOFMEMORY;
        return;
    }

    auto* connect = m_pksPinCreate.As<KSPIN_CONNECT>();
    connect->Interface = {KSINTERFACESETID_Standard, KSINTERFACE_STANDARD_STREAMING, 0};
    connect->Medium = {KSMEDIUMSETID_Standard, KSMEDIUM_TYPE_ANYINSTANCE, 0};
    connect->PinId = pinId;
    connect->PinToHandle = nullptr;
    connect->Priority = {KSPRIORITY_NORMAL, 1};

    // The data format header starts right after the connect structure, and the wave format follows
    // right after that header.
    m_pksDataFormatWfx = reinterpret_cast<KSDATAFORMAT*>(m_pksPinCreate.Bytes() + sizeof(KSPIN_CONNECT));
    m_pksDataFormatWfx->FormatSize = sizeof(KSDATAFORMAT) + sizeof(WAVEFORMATEX);
    m_pksDataFormatWfx->MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
    m_pksDataFormatWfx->SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    // These defaults describe plain PCM; SetFormat replaces the wave format before the pin is
    // instantiated.
    m_pksDataFormatWfx->Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;

    *result = Init();
}

CKsAudPin::~CKsAudPin()
{
    while (!m_listDataRange.IsEmpty())
        delete m_listDataRange.RemoveHead();
}

HRESULT CKsAudPin::Init()
{
    // The interface and medium checks match the values written into the connect block, so a pin
    // that cannot take them is rejected here.
    const bool standardStreaming =
        std::any_of(m_interfaces, m_interfaces + m_interfaceCount, [](const KSIDENTIFIER& identifier) {
            return IsEqualGUID(identifier.Set, KSINTERFACESETID_Standard) &&
                   identifier.Id == KSINTERFACE_STANDARD_STREAMING;
        });
    if (!standardStreaming)
        return E_FAIL;

    const bool standardMedium = std::any_of(m_mediums, m_mediums + m_mediumCount, [](const KSIDENTIFIER& identifier) {
        return IsEqualGUID(identifier.Set, KSMEDIUMSETID_Standard) && identifier.Id == KSMEDIUM_TYPE_ANYINSTANCE;
    });
    if (!standardMedium)
        return E_FAIL;

    // An out-of-memory failure on a copy is remembered but does not stop the scan, so anyWaveRange
    // is still decided over all ranges.
    HRESULT result = S_OK;
    bool anyWaveRange = false;
    const auto* range = m_dataRanges;
    for (ULONG i = 0; i < m_dataRangeCount; ++i)
    {
        // A range counts as a wave range even when its major format is not audio, but only audio
        // ranges are copied.
        if (IsWaveFormatSubType(range->SubFormat) || IsNullGuid(range->SubFormat))
        {
            anyWaveRange = true;
            if (IsEqualGUID(range->MajorFormat, KSDATAFORMAT_TYPE_AUDIO))
            {
                // A range shorter than an audio range has no limits to copy
                // beyond its own bytes; the missing ones stay zero and accept
                // nothing.
                auto* copy = new (std::nothrow) KSDATARANGE_AUDIO();
                if (copy != nullptr)
                    std::memcpy(copy, range, std::min<size_t>(range->FormatSize, sizeof(KSDATARANGE_AUDIO)));
                if (copy == nullptr || m_listDataRange.AddTail(copy) == nullptr)
                {
                    delete copy;
                    result = E_OUTOFMEMORY;
                }
            }
        }
        // Ranges are packed one after another, each FormatSize bytes long, so the next range
        // starts FormatSize bytes further on.
        range = reinterpret_cast<const KSDATARANGE*>(reinterpret_cast<const BYTE*>(range) + range->FormatSize);
    }
    if (!anyWaveRange)
        return E_FAIL;
    // E_FAIL when no wave range exists, E_OUTOFMEMORY when a copy could not be kept, otherwise
    // S_OK.
    return result;
}

HRESULT CKsAudPin::SetFormat(const WAVEFORMATEX* format)
{
    if (format == nullptr || m_pksDataFormatWfx == nullptr)
        return E_FAIL;

    const size_t formatLength = WaveFormatLength(format);
    const size_t needed = sizeof(KSPIN_CONNECT) + sizeof(KSDATAFORMAT) + formatLength;
    // For example, a PCM format needs 18 bytes of wave format, while an extensible format with
    // cbSize 22 needs 40, so the block is reallocated whenever the length changes.
    if (m_pksPinCreate.Size() != needed)
    {
        CHeapBlock resized;
        if (!resized.Allocate(needed))
            return E_OUTOFMEMORY;
        // Copying the old contents keeps the connect structure and the data format header filled
        // in by the constructor.
        std::memcpy(resized.Get(), m_pksPinCreate.Get(), std::min(needed, m_pksPinCreate.Size()));
        m_pksPinCreate = std::move(resized);
        m_pksDataFormatWfx = reinterpret_cast<KSDATAFORMAT*>(m_pksPinCreate.Bytes() + sizeof(KSPIN_CONNECT));
        m_pksDataFormatWfx->FormatSize = static_cast<ULONG>(sizeof(KSDATAFORMAT) + formatLength);
    }

    // The wave format is written directly after KSDATAFORMAT, where the header's FormatSize
    // accounts for it.
    std::memcpy(m_pksDataFormatWfx + 1, format, formatLength);
    // SampleSize is bytes per frame: for example, 2 channels of 32 bits give 2 * 32 / 8 = 8.
    m_pksDataFormatWfx->SampleSize = static_cast<WORD>((format->nChannels * format->wBitsPerSample) / 8);
    return S_OK;
}

bool CKsAudPin::IsFormatSupported(const WAVEFORMATEX* format) const
{
    const GUID subFormat = RequestedSubFormat(format);
    // Ranges are tried in the order they were read, and the first one that fits wins. For example,
    // 2 channels, 24 bits and 48000 Hz fit a range with up to 2 channels, 16 to 32 bits and 44100
    // to 192000 Hz.
    for (const KSDATARANGE_AUDIO* range : m_listDataRange)
    {
        const KSDATARANGE& header = range->DataRange;
        if (IsNullOr(header.MajorFormat, KSDATAFORMAT_TYPE_AUDIO) && IsNullOr(header.SubFormat, subFormat) &&
            IsNullOr(header.Specifier, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX) &&
            range->MaximumChannels >= format->nChannels && range->MinimumBitsPerSample <= format->wBitsPerSample &&
            format->wBitsPerSample <= range->MaximumBitsPerSample &&
            range->MinimumSampleFrequency <= format->nSamplesPerSec &&
            format->nSamplesPerSec <= range->MaximumSampleFrequency)
            return true;
    }
    return false;
}
