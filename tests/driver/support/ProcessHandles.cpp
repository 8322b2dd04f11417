#include "ProcessHandles.h"

#include <winternl.h>

#include <vector>

namespace
{
    // SystemExtendedHandleInformation: every handle of every process.
    constexpr SYSTEM_INFORMATION_CLASS kExtendedHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(64);

    struct HandleEntry
    {
        void* object;
        ULONG_PTR processId;
        ULONG_PTR handle;
        ULONG grantedAccess;
        USHORT creatorBackTraceIndex;
        USHORT objectTypeIndex;
        ULONG attributes;
        ULONG reserved;
    };

    struct HandleList
    {
        ULONG_PTR count;
        ULONG_PTR reserved;
        HandleEntry entries[1];
    };
}

ULONG CountProcessHandles()
{
    std::vector<BYTE> buffer(1 << 20);
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        ULONG needed = 0;
        const NTSTATUS status = NtQuerySystemInformation(kExtendedHandleInformation, buffer.data(),
                                                         static_cast<ULONG>(buffer.size()), &needed);
        if (status == static_cast<NTSTATUS>(0xC0000004L))  // STATUS_INFO_LENGTH_MISMATCH
        {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (status < 0)
            return 0;

        const auto* list = reinterpret_cast<const HandleList*>(buffer.data());
        const ULONG_PTR self = GetCurrentProcessId();
        ULONG count = 0;
        for (ULONG_PTR i = 0; i < list->count; ++i)
        {
            if (list->entries[i].processId == self)
                ++count;
        }
        return count;
    }
    return 0;
}
