// The handle and message types of windows, shared by the window layer, the
// COM control base and the libraries that post messages to windows.
//
// An HWND names a window object owned by one thread; the object behind it
// is private to the window layer, so the handle can be passed around (and
// stored by other processes' code paths as a number) without exposing it.
#pragma once

#include <cstdint>

namespace kvx::platform {

struct WindowObject;
using HWND = WindowObject*;

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

}  // namespace kvx::platform
