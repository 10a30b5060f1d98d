// Conversion between the device's 16-bit wide text and UTF-8.
//
// The classic sample conversion in its first published form: surrogate
// pairs are combined and split (so the 16-bit side is in effect UTF-16),
// UTF-8 sequences run up to six bytes for values up to 0x7FFFFFFF, and
// continuation bytes and overlong forms are not checked: ill-formed input is
// converted, never rejected. U+FFFD stands for values that cannot be
// represented.
//
// ConvertUCS2toUTF8 converts the whole source; *sourceStart ends at
// sourceEnd whatever the result. When the next character's bytes do not fit
// before targetEnd it stops with ResultTargetFull, keeping the bytes
// already written. An unpaired surrogate is encoded as its own value.
//
// ConvertUTF8toUCS2 stops with ResultSourceIncomplete, *sourceStart at the
// sequence's first byte, when a sequence runs past sourceEnd; the units
// before it are stored. When the units do not all fit it returns
// ResultTargetFull, writes nothing and moves neither pointer, so the call
// can be repeated with a larger target. Otherwise *sourceStart advances past
// the bytes consumed.
//
// Both advance *targetStart past what they wrote and log a trace event
// (0x41480017 and 0x41480018). Running out of memory for the work area
// raises 0xC1480011.
#pragma once

#include "kvx/platform/export.h"

extern "C" {

typedef enum ConversionResult {
  ResultOk = 0,                // the whole source was converted
  ResultSourceIncomplete = 1,  // the source ends inside a multi-byte sequence
  ResultTargetFull = 2         // the next character does not fit into the target
} ConversionResult;

KVX_EXPORT ConversionResult ConvertUCS2toUTF8(unsigned short** sourceStart, const unsigned short* sourceEnd,
                                              unsigned char** targetStart, const unsigned char* targetEnd);

KVX_EXPORT ConversionResult ConvertUTF8toUCS2(unsigned char** sourceStart, unsigned char* sourceEnd,
                                              unsigned short** targetStart, const unsigned short* targetEnd);
}
