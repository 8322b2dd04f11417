#pragma once

#include <windows.h>

#include <string>

// Sends this process's HKEY_CLASSES_ROOT and HKEY_LOCAL_MACHINE to fresh keys
// under HKEY_CURRENT_USER, so registration runs isolated from the prefix's
// real registry. The fresh roots hold the two keys every machine has, CLSID
// and SOFTWARE, unless a test asks for bare roots.
class RegistrySandbox
{
public:
    enum class Roots { Furnished, Bare };

    explicit RegistrySandbox(Roots roots = Roots::Furnished);
    ~RegistrySandbox();

    RegistrySandbox(const RegistrySandbox&) = delete;
    RegistrySandbox& operator=(const RegistrySandbox&) = delete;

private:
    std::string m_path;
};
