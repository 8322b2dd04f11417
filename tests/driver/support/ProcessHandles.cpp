#include "driver/support/ProcessHandles.h"

#include <winternl.h>

#include <algorithm>
#include <sstream>

namespace
{
    // Handle values are multiples of 4 and the system hands out the lowest
    // free one, so a long run of free values means there are no more.
    constexpr int kFreeRunAtTheEnd = 128;

    std::string TypeOf(ULONG_PTR value)
    {
        alignas(8) BYTE buffer[512] = {};
        ULONG length = 0;
        if (NtQueryObject(reinterpret_cast<HANDLE>(value), ObjectTypeInformation, buffer, sizeof(buffer), &length) < 0)
            return "?";
        const UNICODE_STRING& name = reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*>(buffer)->TypeName;
        std::string text;
        for (USHORT i = 0; i < name.Length / sizeof(WCHAR); ++i)
            text += static_cast<char>(name.Buffer[i]);
        return text;
    }
}

std::vector<ULONG_PTR> ListProcessHandles()
{
    // Only this process's own handle table is asked, value by value: asking
    // the system for the handles of every process can bring wine's server
    // down while other processes start and end.
    std::vector<ULONG_PTR> handles;
    int freeRun = 0;
    for (ULONG_PTR value = 4; freeRun < kFreeRunAtTheEnd; value += 4)
    {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
        {
            handles.push_back(value);
            freeRun = 0;
        }
        else
            ++freeRun;
    }
    return handles;
}

std::string DescribeNewHandles(const std::vector<ULONG_PTR>& before, const std::vector<ULONG_PTR>& now)
{
    std::ostringstream text;
    for (ULONG_PTR value : now)
    {
        if (std::find(before.begin(), before.end(), value) == before.end())
            text << std::hex << "0x" << value << std::dec << " (" << TypeOf(value) << ") ";
    }
    return text.str();
}
