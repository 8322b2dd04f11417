#pragma once

#include <windows.h>

#include <gtest/gtest.h>

// Looks up one export of a loaded library into a typed function pointer;
// fails the current test when the library does not export it.
template <typename Function>
void FindExport(HMODULE module, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    EXPECT_NE(function, nullptr) << name << " is not exported";
}
