// The scalar types of the COM and OLE Automation interfaces, spelled as the
// interfaces spell them, so that code written against those interfaces reads
// the same here. Sizes are the original ones (LONG and ULONG are 32-bit on
// every platform), which persisted streams and dispatch argument lists rely
// on.
#pragma once

#include <cstdint>

#include "kvx/platform/guid.h"

namespace kvx::com {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using LONG = int32_t;
using ULONG = uint32_t;
using INT = int32_t;
using UINT = uint32_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using CHAR = char;
using FLOAT = float;
using DOUBLE = double;
using BOOL = int32_t;
using LCID = DWORD;
using DISPID = LONG;
using MEMBERID = DISPID;
using SCODE = int32_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Text is UTF-16, one code unit per OLECHAR.
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

using GUID = kvx::platform::Guid;
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr GUID GUID_NULL{};

// A 64-bit integer large enough for stream positions and sizes, as the
// storage interfaces pass them.
union LARGE_INTEGER {
  int64_t QuadPart;
};
union ULARGE_INTEGER {
  uint64_t QuadPart;
};

}  // namespace kvx::com
