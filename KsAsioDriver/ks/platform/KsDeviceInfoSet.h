#pragma once

#include "ks/platform/KsPlatform.h"

// Owns one SetupAPI device information set and destroys it, through the
// device seam, however the scope is left.
class CKsDeviceInfoSet
{
public:
    explicit CKsDeviceInfoSet(HDEVINFO set) : m_set(set) {}
    ~CKsDeviceInfoSet()
    {
        if (IsValid())
            KsPlatform::Get().DestroyDeviceInfoList(m_set);
    }

    CKsDeviceInfoSet(const CKsDeviceInfoSet&) = delete;
    CKsDeviceInfoSet& operator=(const CKsDeviceInfoSet&) = delete;

    bool IsValid() const { return m_set != nullptr && m_set != INVALID_HANDLE_VALUE; }
    HDEVINFO Get() const { return m_set; }

private:
    HDEVINFO m_set;
};
