#pragma once

#include "ks/KsAudFilter.h"

class CKsAudPin;

// The device's render filter: it hands out an open render pin for a format.
class CKsAudRenFilter : public CKsAudFilter
{
public:
    CKsAudRenFilter(const wchar_t* path, HRESULT* result) : CKsAudFilter(path, result) { m_filterType = kRenderFilter; }

    // The first render sink pin that accepts the format, or null.
    CKsAudPin* FindViablePin(const WAVEFORMATEX* format) const;

    // An open pin carrying the format, or null. The pin stays the filter's;
    // the caller closes it with ClosePin. When no pin claims the format, every
    // render sink pin is tried in turn: the device may accept more than its
    // data ranges say.
    CKsAudPin* CreateRenderPin(const WAVEFORMATEX* format, bool looped);
};
