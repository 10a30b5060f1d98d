// Case mapping of UTF-16 code units.
//
// The simple (one unit to one unit) Unicode case mapping of the C library's
// UTF-8 locale, independent of the process locale. Surrogates and units
// without a case partner map to themselves, so mapping a string unit by
// unit never changes its length.
#pragma once

#include "kvx/platform/export.h"

namespace kvx::platform {

KVX_EXPORT char16_t toLowerCase(char16_t unit);
KVX_EXPORT char16_t toUpperCase(char16_t unit);

}  // namespace kvx::platform
