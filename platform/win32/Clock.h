// Waiting and the millisecond tick count.
#pragma once

#include "platform/win32/Win32Types.h"

void Sleep(DWORD milliseconds);
// Milliseconds since an arbitrary start, wrapping like the Win32 count.
DWORD GetTickCount();
