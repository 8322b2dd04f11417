#include "ProcessHandles.h"

#include <winternl.h>

#include <algorithm>
#include <sstream>

namespace
{
    // SystemExtendedHandleInformation: every handle of every process.
    constexpr SYSTEM_INFORMATION_CLASS kExtendedHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(64);
    constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);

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

std::vector<ProcessHandle> ListProcessHandles()
{
    std::vector<BYTE> buffer(1 << 20);
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        ULONG needed = 0;
        const NTSTATUS status = NtQuerySystemInformation(kExtendedHandleInformation, buffer.data(),
                                                         static_cast<ULONG>(buffer.size()), &needed);
        if (status == kInfoLengthMismatch)
        {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (status < 0)
            return {};

        const auto* list = reinterpret_cast<const HandleList*>(buffer.data());
        const ULONG_PTR self = GetCurrentProcessId();
        std::vector<ProcessHandle> handles;
        for (ULONG_PTR i = 0; i < list->count; ++i)
        {
            if (list->entries[i].processId == self)
                handles.push_back({list->entries[i].handle, list->entries[i].objectTypeIndex});
        }
        return handles;
    }
    return {};
}

std::string DescribeNewHandles(const std::vector<ProcessHandle>& before, const std::vector<ProcessHandle>& now)
{
    std::ostringstream text;
    for (const ProcessHandle& handle : now)
    {
        const bool known = std::any_of(before.begin(), before.end(), [&](const ProcessHandle& old) {
            return old.value == handle.value && old.type == handle.type;
        });
        if (!known)
            text << std::hex << "0x" << handle.value << std::dec << " (type " << handle.type << ") ";
    }
    return text.str();
}
