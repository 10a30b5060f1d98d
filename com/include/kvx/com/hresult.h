// HRESULT: the 32-bit outcome of every COM call, with the numeric values the
// original platform uses, so that callers and scripts that compare against
// those numbers keep working. Bit 31 set means failure.
#pragma once

#include <cstdint>

#include "kvx/com/types.h"

namespace kvx::com {

using HRESULT = int32_t;

// The constants below are written as unsigned bit patterns because a literal such as 0x80004005
// does not fit a signed 32-bit integer. The cast keeps the bits, so E_FAIL becomes -2147467259,
// and that negative sign is what the two tests below rely on.
constexpr HRESULT hresult(uint32_t bits) { return static_cast<HRESULT>(bits); }
// A sign test, so it accepts every non-negative code and not just S_OK. A caller that must tell
// S_OK from S_FALSE has to compare with the constant itself.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
// A registry or system error number as an HRESULT (facility 7).
constexpr HRESULT HRESULT_FROM_WIN32(uint32_t error) {
  // Zero stays S_OK, and a value with bit 31 set is taken to be an HRESULT already and passes
  // through, so converting twice does no harm. Anything else keeps its low 16 bits: error 5
  // becomes 0x80070005, which is E_ACCESSDENIED.
  return error == 0 || (error & 0x80000000u) ? hresult(error) : hresult((error & 0xFFFFu) | 0x80070000u);
}

inline constexpr HRESULT S_OK = 0;
// Succeeds with the answer "no" or "nothing to do": GetErrorInfo returns it for an empty slot and
// EventConnection::reset for a connection that was not made.
inline constexpr HRESULT S_FALSE = 1;

inline constexpr HRESULT E_NOTIMPL = hresult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = hresult(0x80004002);
inline constexpr HRESULT E_POINTER = hresult(0x80004003);
inline constexpr HRESULT E_ABORT = hresult(0x80004004);
inline constexpr HRESULT E_FAIL = hresult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = hresult(0x8000FFFF);
// This and the next three equal what HRESULT_FROM_WIN32 gives for system errors 5, 6, 14 and 87,
// so a converted system error compares equal to the named constant.
inline constexpr HRESULT E_ACCESSDENIED = hresult(0x80070005);
inline constexpr HRESULT E_HANDLE = hresult(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = hresult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = hresult(0x80070057);

inline constexpr HRESULT CLASS_E_NOAGGREGATION = hresult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hresult(0x80040111);
inline constexpr HRESULT REGDB_E_READREGDB = hresult(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = hresult(0x80040151);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = hresult(0x80040154);
inline constexpr HRESULT CO_E_NOTINITIALIZED = hresult(0x800401F0);
inline constexpr HRESULT CO_E_CLASSSTRING = hresult(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = hresult(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = hresult(0x800401F9);
inline constexpr HRESULT RPC_E_CHANGED_MODE = hresult(0x80010106);
inline constexpr HRESULT RPC_E_WRONG_THREAD = hresult(0x8001010E);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hresult(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = hresult(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = hresult(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = hresult(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = hresult(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = hresult(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = hresult(0x80020008);
// On its own this says only that the member failed; the member's real failure code travels in the
// EXCEPINFO passed to Invoke.
inline constexpr HRESULT DISP_E_EXCEPTION = hresult(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = hresult(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = hresult(0x8002000B);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = hresult(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = hresult(0x8002000F);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = hresult(0x8002802B);

// Values in this group are not unique: 0x80040200 is also SELFREG_E_TYPELIB and 0x80040201 is also
// SELFREG_E_CLASS. The meaning depends on which call returned the code, and one switch cannot have
// a case for both names.
inline constexpr HRESULT CONNECT_E_NOCONNECTION = hresult(0x80040200);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = hresult(0x80040201);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = hresult(0x80040202);
inline constexpr HRESULT SELFREG_E_TYPELIB = hresult(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = hresult(0x80040201);
inline constexpr HRESULT OLE_E_NOCONNECTION = hresult(0x80040004);
inline constexpr HRESULT OLE_E_NOTRUNNING = hresult(0x80040005);
inline constexpr HRESULT OLE_E_BLANK = hresult(0x80040007);
inline constexpr HRESULT OLEOBJ_E_NOVERBS = hresult(0x80040180);
inline constexpr HRESULT OLEOBJ_E_INVALIDVERB = hresult(0x80040181);
inline constexpr HRESULT DV_E_FORMATETC = hresult(0x80040064);
inline constexpr HRESULT DV_E_LINDEX = hresult(0x80040068);
inline constexpr HRESULT DV_E_DVASPECT = hresult(0x8004006B);

// The low word of many storage codes matches a system error number, but the facility is 3 and not
// 7. STG_E_ACCESSDENIED is 0x80030005, so it does not compare equal to HRESULT_FROM_WIN32(5).
inline constexpr HRESULT STG_E_INVALIDFUNCTION = hresult(0x80030001);
inline constexpr HRESULT STG_E_FILENOTFOUND = hresult(0x80030002);
inline constexpr HRESULT STG_E_PATHNOTFOUND = hresult(0x80030003);
inline constexpr HRESULT STG_E_ACCESSDENIED = hresult(0x80030005);
inline constexpr HRESULT STG_E_INVALIDHANDLE = hresult(0x80030006);
inline constexpr HRESULT STG_E_INSUFFICIENTMEMORY = hresult(0x80030008);
inline constexpr HRESULT STG_E_INVALIDPOINTER = hresult(0x80030009);
inline constexpr HRESULT STG_E_WRITEFAULT = hresult(0x8003001D);
inline constexpr HRESULT STG_E_READFAULT = hresult(0x8003001E);
inline constexpr HRESULT STG_E_FILEALREADYEXISTS = hresult(0x80030050);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = hresult(0x80030057);
inline constexpr HRESULT STG_E_MEDIUMFULL = hresult(0x80030070);
inline constexpr HRESULT STG_E_INVALIDHEADER = hresult(0x800300FB);
inline constexpr HRESULT STG_E_INVALIDNAME = hresult(0x800300FC);
inline constexpr HRESULT STG_E_INVALIDFLAG = hresult(0x800300FF);
inline constexpr HRESULT STG_E_OLDFORMAT = hresult(0x80030104);
inline constexpr HRESULT STG_E_DOCFILECORRUPT = hresult(0x80030109);
// Bit 31 is clear, so despite its place among the storage errors this is a success and FAILED is
// false for it.
inline constexpr HRESULT STG_S_CONVERTED = hresult(0x00030200);

}  // namespace kvx::com
