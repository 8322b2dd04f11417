#pragma once

// Every object the library hands out counts as live from construction to
// destruction, so that DllCanUnloadNow never lets the library go under it.
class CBaseObject
{
public:
    CBaseObject();
    ~CBaseObject();

    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;
};
