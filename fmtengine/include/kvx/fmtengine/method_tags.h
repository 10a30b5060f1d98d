// The error record's vocabulary: result codes, error levels, member tags and
// description texts of the picture format object.
#pragma once

#include <cstdint>
#include <string_view>

namespace kvx::fmtengine {

// Result codes, with the values COM gives them.
inline constexpr int32_t kResultOk = 0;             // S_OK
inline constexpr int32_t kResultFalse = 1;          // S_FALSE: ValidateChar's "not valid"
inline constexpr int32_t kResultOutOfMemory = int32_t(0x8007000E);  // E_OUTOFMEMORY

// How failures reach the caller: only at FM_ERROR_HIGH (exactly 1) does a
// member return its result; at any other level it returns success and the
// caller reads LastError.
enum FM_ERROR_LEVEL_TAG : int32_t { FM_ERROR_LOW = 0, FM_ERROR_HIGH = 1 };

// Which member was recorded last. The values 1-10, 12-14 and 29-32 belong to
// members that no longer exist; nothing records them.
enum FM_METHOD_TAG : int32_t {
  FM_NO_METHOD_ERROR = 0,
  FM_GETSHORTVALUE, FM_PUTSHORTVALUE, FM_GETLONGVALUE, FM_PUTLONGVALUE, FM_GETFLOATVALUE,
  FM_PUTFLOATVALUE, FM_GETDOUBLEVALUE, FM_PUTDOUBLEVALUE, FM_GETSTRINGVALUE, FM_PUTSTRINGVALUE,
  FM_SETFORMATINFO, FM_GETFORMATTEDVALUE, FM_GETUNFORMATTEDVALUE, FM_GETMASK,
  FM_FORMATSHORT, FM_FORMATINT, FM_FORMATLONG, FM_FORMATFLOAT, FM_FORMATDOUBLE, FM_FORMATSTRING,
  FM_UNFORMATSHORT, FM_UNFORMATINT, FM_UNFORMATLONG, FM_UNFORMATFLOAT, FM_UNFORMATDOUBLE, FM_UNFORMATSTRING,
  FM_GETDECIMALCHARS, FM_FORMATVALUE,
  FM_GETREADONLY, FM_PUTREADONLY, FM_GETFOCUSRESET, FM_PUTFOCUSRESET,
  FM_GETFORMATTYPE, FM_GETFORMATMODE, FM_GETTOTALCHARS, FM_GETMAXCHARS, FM_GETMINCHARS, FM_GETTRUNCATE,
  FM_GETSIGNED, FM_GETTRIM, FM_GETNOPLUSSIGN,
  FM_PUTDECIMALCHARACTER, FM_PUTSEPARATORCHARACTER, FM_PUTCURRENCYSTRING, FM_PUTOVERFLOWCHARACTER,
  FM_GETTDECIMALCHARACTER, FM_GETSEPARATORCHARACTER, FM_GETCURRENCYSTRING, FM_GETOVERFLOWCHARACTER,
  FM_GETINDEXPOSITION, FM_VALIDATECHAR,
  FM_GETPICMASK, FM_PUTPICMASK, FM_PUTPICFLAGS, FM_GETPICFLAGS,
  FM_PUTMASKESCAPECHARACTER, FM_GETMASKESCAPECHARACTER, FM_GETRAWPICMASK,
};
static_assert(FM_SETFORMATINFO == 11 && FM_FORMATSHORT == 15 && FM_UNFORMATSHORT == 21 && FM_FORMATVALUE == 28);
static_assert(FM_GETFORMATTYPE == 33 && FM_PUTDECIMALCHARACTER == 42 && FM_GETINDEXPOSITION == 50);
static_assert(FM_GETPICMASK == 52 && FM_GETRAWPICMASK == 58);

// Description table for published errors. Index 0 means "no description";
// members only ever use kDescriptionOutOfMemory. "Unspecified Error" is kept
// for hosts that read the table; the system-message entry (-1) is not
// offered, since the engine has no system error to describe.
inline constexpr int32_t kDescriptionNone = 0;
inline constexpr int32_t kDescriptionUnspecified = 1;
inline constexpr int32_t kDescriptionOutOfMemory = 2;

// Text of a table entry; empty for an index outside the table.
std::u16string_view errorDescription(int32_t index);

}  // namespace kvx::fmtengine
