#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One kernel handle of this process as the system lists it.
struct ProcessHandle
{
    ULONG_PTR value;
    USHORT type;  // the system's object type index
};

// The kernel handles this process holds now; empty when the system will not say.
std::vector<ProcessHandle> ListProcessHandles();

// The handles of now that were not there before, as "value (type n)" texts.
std::string DescribeNewHandles(const std::vector<ProcessHandle>& before, const std::vector<ProcessHandle>& now);
