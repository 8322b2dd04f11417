#pragma once

#include <string>

// Sends this process's HKEY_CURRENT_USER to a fresh empty key, so that what
// the driver reads and writes there (its per-host settings) is the test's
// own and never the prefix's. Reads and writes of the test go there too.
class UserRegistrySandbox
{
public:
    UserRegistrySandbox();
    ~UserRegistrySandbox();

    UserRegistrySandbox(const UserRegistrySandbox&) = delete;
    UserRegistrySandbox& operator=(const UserRegistrySandbox&) = delete;

private:
    std::string m_path;
};
