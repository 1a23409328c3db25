#include "platform/MessageWindow.h"

// The framework's X11 message window is never mapped, so no window manager asks it to close.
void MessageWindow::refuseCloseRequests() {}
