#pragma once

#include <windows.h>

// How many kernel handles this process holds now, as the system lists them;
// 0 when the system will not say.
ULONG CountProcessHandles();
