#pragma once

#include <windows.h>

// Owns one reference to a library loaded at run time and frees it however
// the scope is left.
class CLibrary
{
public:
    explicit CLibrary(const wchar_t* name) : m_module(LoadLibraryW(name)) {}
    ~CLibrary()
    {
        if (m_module != nullptr)
            FreeLibrary(m_module);
    }

    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;

    // The named function as the given pointer type, or null.
    template <typename Function>
    Function Find(const char* name) const
    {
        if (m_module == nullptr)
            return nullptr;
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(m_module, name)));
    }

private:
    HMODULE m_module;
};
