#pragma once

#include <windows.h>

#include <string>

// Runs a program to its end and answers its exit code; a program that cannot
// be started fails the current test and answers ~0.
DWORD RunProcess(const std::wstring& commandLine);

// regsvr32 of this word size (a 32-bit test gets the 32-bit one), silent.
DWORD RunRegsvr32(const std::wstring& options, const std::wstring& dllPath);
