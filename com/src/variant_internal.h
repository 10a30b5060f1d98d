// What the VARIANT functions share: which tags are known and how big a
// by-reference value is.
#pragma once

#include "kvx/com/variant.h"

namespace kvx::com::detail {

// A plain tag (no VT_BYREF/VT_ARRAY) that a VARIANT may hold by value.
inline bool isKnownValueType(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
    case VT_DATE: case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN:
    case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT:
    case VT_UINT: case VT_HRESULT:
      return true;
    default:
      return false;
  }
}

// A tag VariantClear and VariantCopy accept.
inline bool isKnownType(VARTYPE vt) {
  if (vt & VT_ARRAY) return false;  // no SAFEARRAY support
  if (vt & VT_BYREF) {
    const VARTYPE base = vt & ~VT_BYREF;
    return base == VT_VARIANT || (base != VT_EMPTY && base != VT_NULL && isKnownValueType(base));
  }
  return isKnownValueType(vt);
}

// Bytes of the value of a plain numeric tag (0 for those that own something
// or carry none).
inline size_t scalarSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: case VT_HRESULT: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY: return 8;
    default: return 0;
  }
}

}  // namespace kvx::com::detail
