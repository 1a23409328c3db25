#pragma once

// The Windows API without the min and max macros and the rarely used parts that clash with the
// standard library and the framework.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
