// VARIANT <-> Python values.
//
//   None      <-> VT_EMPTY (VT_NULL also reads as None)
//   bool      <-> VT_BOOL
//   int       <-> VT_I4, or VT_I8 beyond 32 bits (every integer type reads as int)
//   float     <-> VT_R8 (VT_R4 and VT_CY read as float)
//   str       <-> VT_BSTR
//   datetime  <-> VT_DATE (naive local time, to the millisecond; a date is
//                 its midnight)
//   kvx.Dispatch object <-> VT_DISPATCH (a null object reads as None; an
//                 IUnknown that answers IDispatch reads as an object)
// A VT_BYREF value reads as what it points at. Anything else raises
// TypeError.
#pragma once

#include <pybind11/pybind11.h>

#include "kvx/com/variant.h"

namespace kvx::python {

com::Variant toVariant(pybind11::handle value);
pybind11::object fromVariant(const com::VARIANT& value);

}  // namespace kvx::python
