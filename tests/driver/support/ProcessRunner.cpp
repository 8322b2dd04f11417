/*
 * Starts a child process from a command line, waits up to sixty seconds for it and answers its
 * exit code; RunRegsvr32 builds a regsvr32 command line on top of it.
 */
#include "driver/support/ProcessRunner.h"

#include "util/Handle.h"

#include <gtest/gtest.h>

#include <vector>

DWORD RunProcess(const std::wstring& commandLine)
{
    // CreateProcessW may write into its command-line buffer, so the text is copied into a writable
    // array ending in NUL.
    std::vector<wchar_t> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back(L'\0');

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    {
        ADD_FAILURE() << "cannot start: error " << GetLastError();
        return ~0u;
    }
    CHandle process(info.hProcess);
    CHandle thread(info.hThread);

    EXPECT_EQ(WaitForSingleObject(process.Get(), 60000), WAIT_OBJECT_0);
    DWORD exitCode = ~0u;
    GetExitCodeProcess(process.Get(), &exitCode);
    return exitCode;
}

DWORD RunRegsvr32(const std::wstring& options, const std::wstring& dllPath)
{
    // The path is quoted so spaces in it survive, e.g. options "/s" and path C:\a b\x.dll give:
    // regsvr32.exe /s "C:\a b\x.dll".
    return RunProcess(L"regsvr32.exe " + options + L" \"" + dllPath + L"\"");
}
