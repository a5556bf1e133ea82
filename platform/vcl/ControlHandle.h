// Window handles of controls. On the original platform every control (a
// panel, an image) has a window handle that other code can be given, for
// example as the owner of a video window. A window that receives messages
// keeps its MessageTarget handle; any other widget gets one of its own here,
// from a range that message handles never reach.
#pragma once

#include "platform/win32/Win32Types.h"

class QWidget;

// The handle of the widget (GUI thread). 0 for a null widget.
HWND ControlHandle(QWidget* widget);
// The widget a handle names, or null when there is none any more (GUI thread).
QWidget* FindControl(HWND handle);
