// The library key: the process-wide scramble key that the SNMP target
// passes for every scramble and unscramble. It is empty when the library
// loads, which selects the device's default key, and nothing in the system
// replaces it.
#pragma once

#include "kvx/snmp/buffer.h"

namespace kvx::snmp {

// A copy of the current library key.
kvx_buffer libraryKey();
// Replaces the library key's content with length bytes.
void setLibraryKey(const unsigned char* bytes, int length);

}  // namespace kvx::snmp
