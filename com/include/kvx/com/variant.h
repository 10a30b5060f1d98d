// VARIANT: the tagged value of OLE Automation, with the DATE type.
//
// The layout follows the original: a 16-bit type tag, three reserved words,
// then the value. VT_BYREF combined with a type means the value is a pointer
// to a value of that type owned by someone else (used for [out] dispatch
// arguments). A VARIANT owns its BSTR and holds a reference on its
// IUnknown/IDispatch; VariantClear releases them.
#pragma once

#include "kvx/com/bstr.h"
#include "kvx/com/hresult.h"
#include "kvx/com/types.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/export.h"

namespace kvx::com {

struct IUnknown;
struct IDispatch;

using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Days since 30 December 1899, the fraction being the time of day.
using DATE = double;

// Currency: a 64-bit integer scaled by 10,000.
union CY {
  int64_t int64;
};

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    FLOAT* pfltVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    CY* pcyVal;
    DATE* pdate;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    VARIANT* pvarVal;
    CHAR* pcVal;
    USHORT* puiVal;
    ULONG* pulVal;
    INT* pintVal;
    UINT* puintVal;
    void* byref;
  };
};
using VARIANTARG = VARIANT;

// Flags of VariantChangeType.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x1;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x2;

// Sets the tag to VT_EMPTY.
KVX_EXPORT void VariantInit(VARIANTARG* value);
// Releases what `value` owns and sets it to VT_EMPTY. DISP_E_BADVARTYPE for
// a tag it does not know (the value is left alone).
KVX_EXPORT HRESULT VariantClear(VARIANTARG* value);
// Clears `target`, then makes it a deep copy of `source` (a BYREF copy
// shares the pointer, as in the original).
KVX_EXPORT HRESULT VariantCopy(VARIANTARG* target, const VARIANTARG* source);
// Like VariantCopy, but follows one level of VT_BYREF so the copy owns
// its value.
KVX_EXPORT HRESULT VariantCopyInd(VARIANT* target, const VARIANTARG* source);
// Converts `source` to type `vt` into `target` (which may be `source`).
// Numbers convert with range checks (DISP_E_OVERFLOW), rounding half to even
// to integers; text converts to and from numbers, booleans ("True"/"False"
// and numbers) and dates in the classic locale; anything else gives
// DISP_E_TYPEMISMATCH. On failure `target` is unchanged.
KVX_EXPORT HRESULT VariantChangeType(VARIANTARG* target, const VARIANTARG* source, USHORT flags,
                                     VARTYPE vt);

// A broken-down time (day of week ignored) to a DATE; FALSE when a field is
// out of range. And back, to the millisecond, with the day of week filled in.
KVX_EXPORT BOOL SystemTimeToVariantTime(const kvx::platform::LocalTime& time, DATE* date);
KVX_EXPORT BOOL VariantTimeToSystemTime(DATE date, kvx::platform::LocalTime* time);

// Variant owns one VARIANT: the C++ face for code that builds arguments and
// reads results. It is layout-compatible with VARIANT, so an array of them
// can be passed as DISPPARAMS arguments.
class KVX_EXPORT Variant : public VARIANT {
public:
  Variant() noexcept { VariantInit(this); }
  Variant(const Variant& other);
  Variant(const VARIANT& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;
  ~Variant();

  // Typed constructors: VT_I2, VT_I4, VT_UI4, VT_R4, VT_R8, VT_BOOL, VT_BSTR
  // (copied), VT_UNKNOWN/VT_DISPATCH (AddRef'ed).
  explicit Variant(SHORT value);
  explicit Variant(LONG value);
  explicit Variant(ULONG value);
  explicit Variant(FLOAT value);
  explicit Variant(DOUBLE value);
  explicit Variant(bool value);
  explicit Variant(std::u16string_view text);
  explicit Variant(const char16_t* text) : Variant(std::u16string_view(text)) {}
  explicit Variant(IUnknown* object);
  explicit Variant(IDispatch* object);
  static Variant fromDate(DATE date);
  static Variant fromUtf8(std::string_view text);

  void clear() { VariantClear(this); }
  // Converts in place; the value is unchanged on failure.
  HRESULT changeType(VARTYPE vt);
  // Hands the value to the caller (who clears it) and leaves this empty.
  VARIANT detach();
};
static_assert(sizeof(Variant) == sizeof(VARIANT));

}  // namespace kvx::com
