// The dispatch descriptions of the picture format object: IPicFmt, the
// empty outgoing interface and the coclass. They stand where the type
// library stood: GetIDsOfNames, Invoke, ITypeInfo and the type library's
// registration all read them.
#pragma once

#include "kvx/com/dispatch_table.h"

namespace kvx::fmtengine {

extern const com::InterfaceDescription kPicFmtInterface;
extern const com::InterfaceDescription kPicFmtEvents;
extern const com::ClassDescription kPicFmtClass;

}  // namespace kvx::fmtengine
