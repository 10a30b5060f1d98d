// The drawing and window types the control interfaces pass: small value
// structs with the original field names and widths, and opaque handles.
//
// HWND is the window layer's handle. HDC and the other GDI handles are
// opaque here: a control that draws receives its host's painting context
// behind HDC and knows, by agreement with its host, what it is.
#pragma once

#include "kvx/com/types.h"
#include "kvx/platform/window_types.h"

namespace kvx::com {

using kvx::platform::HWND;
using kvx::platform::LPARAM;
using kvx::platform::LRESULT;
using kvx::platform::WPARAM;

struct DeviceContextObject;
struct AcceleratorTableObject;
struct PaletteObject;
struct MenuObject;
using HDC = DeviceContextObject*;
using HACCEL = AcceleratorTableObject*;
using HPALETTE = PaletteObject*;
using HMENU = MenuObject*;

using CLIPFORMAT = WORD;
using OLE_COLOR = DWORD;

struct POINT {
  LONG x;
  LONG y;
};
struct POINTL {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
using SIZEL = SIZE;
using LPSIZEL = SIZEL*;
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using RECTL = RECT;
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPRECTL = RECTL*;
using LPCRECTL = const RECTL*;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

// Target devices and palettes are passed through, never looked into.
struct DVTARGETDEVICE;
struct LOGPALETTE;

// Aspects of a view (DVASPECT).
inline constexpr DWORD DVASPECT_CONTENT = 1;
inline constexpr DWORD DVASPECT_THUMBNAIL = 2;
inline constexpr DWORD DVASPECT_ICON = 4;
inline constexpr DWORD DVASPECT_DOCPRINT = 8;

}  // namespace kvx::com
