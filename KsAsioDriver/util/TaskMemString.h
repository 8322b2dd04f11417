#pragma once

#include <windows.h>
#include <objbase.h>

// Owns a wide string that COM allocated for the caller (StringFromCLSID and
// the like) and gives it back to COM's task allocator.
class CTaskMemString
{
public:
    CTaskMemString() = default;
    ~CTaskMemString() { CoTaskMemFree(m_pText); }

    CTaskMemString(const CTaskMemString&) = delete;
    CTaskMemString& operator=(const CTaskMemString&) = delete;

    // For the out parameter of the allocating call; frees what was held.
    LPOLESTR* Receive()
    {
        CoTaskMemFree(m_pText);
        m_pText = nullptr;
        return &m_pText;
    }

    const wchar_t* Get() const { return m_pText; }

private:
    LPOLESTR m_pText = nullptr;
};
