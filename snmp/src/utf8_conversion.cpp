#include "kvx/snmp/utf8_conversion.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "kvx/platform/status_exception.h"
#include "kvx/snmp/status.h"
#include "kvx/platform/event_sink.h"

namespace {

// Bytes that follow each lead byte; 0x80-0xBF stand alone.
constexpr uint8_t trailingBytes(uint8_t lead) {
  return lead < 0xC0 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : lead < 0xFC ? 4 : 5;
}

// What the marker bits of a whole sequence add up to, removed in one step.
constexpr uint32_t kSequenceOffsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u,
                                          0x03C82080u, 0xFA082080u, 0x82082080u};
constexpr uint8_t kLeadMarkers[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
constexpr uint32_t kReplacement = 0xFFFD;

size_t room(const unsigned char* at, const unsigned char* end) { return end > at ? static_cast<size_t>(end - at) : 0; }
size_t room(const unsigned short* at, const unsigned short* end) {
  return end > at ? static_cast<size_t>(end - at) : 0;
}

bool allAscii8(const unsigned char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  return (word & 0x8080808080808080ull) == 0;
}

bool allAscii4(const unsigned short* units) {
  uint64_t word;
  std::memcpy(&word, units, 8);
  return (word & 0xFF80FF80FF80FF80ull) == 0;
}

// Stores one decoded value as one unit, a surrogate pair, or U+FFFD.
inline unsigned short* emitUnits(unsigned short* out, uint32_t value) {
  if (value < 0x10000) {
    *out++ = static_cast<unsigned short>(value);
  } else if (value <= 0x7FFFFFFF) {
    // Past U+10FFFF the high unit no longer lands among the surrogates; the
    // classic conversion keeps its low 16 bits all the same.
    value -= 0x10000;
    *out++ = static_cast<unsigned short>((value >> 10) + 0xD800);
    *out++ = static_cast<unsigned short>((value & 0x3FF) + 0xDC00);
  } else {
    *out++ = static_cast<unsigned short>(kReplacement);
  }
  return out;
}

// True when no byte of the eight is 0xE0 or above, so that every sequence
// that starts among them is one or two bytes long: the byte's three top
// bits are moved onto its top bit and combined there.
bool noLongLeads8(const unsigned char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  return (word & (word << 1) & (word << 2) & 0x8080808080808080ull) == 0;
}

// Decodes the sequence at source, which the caller knows to be complete, and
// returns the position after it.
inline const unsigned char* decodeSequence(const unsigned char* source, unsigned short*& out) {
  uint8_t lead = *source;
  if (lead < 0xC0) {  // ASCII, or a continuation byte standing alone
    *out++ = lead;
    return source + 1;
  }
  // The bytes accumulated six bits at a time, less the sequence's offset,
  // in 32-bit arithmetic: ill-formed bytes give what they always gave.
  uint32_t value;
  if ((lead & 0xF0) == 0xE0) {  // three bytes, the common case of CJK text, tested first
    value = (uint32_t{lead} << 12) + (uint32_t{source[1]} << 6) + source[2] - kSequenceOffsets[2];
    out = emitUnits(out, value);
    return source + 3;
  }
  unsigned extra = trailingBytes(lead);
  if (extra == 1) {
    value = (uint32_t{lead} << 6) + source[1] - kSequenceOffsets[1];
  } else {
    value = 0;
    for (unsigned i = 0; i < extra; ++i) value = (value + source[i]) << 6;
    value = value + source[extra] - kSequenceOffsets[extra];
  }
  out = emitUnits(out, value);
  return source + extra + 1;
}

// Decodes the one- and two-byte sequences that start before stop, as text
// in the Latin scripts mixes them: one test of the lead byte per sequence,
// where the general step makes several. The byte after stop must exist. A
// two-byte sequence gives a value below 0x800 or, when its bytes are
// ill-formed, one that wrapped below zero, which stands for U+FFFD.
//
// Choosing with masks instead of the length test was tried and was slower
// (more instructions, and each step's position then waits for the byte it
// loads).
inline const unsigned char* decodeShortSequences(const unsigned char* source, const unsigned char* stop,
                                                 unsigned short*& out) {
  do {
    uint32_t lead = source[0];
    uint32_t pair = (lead << 6) + source[1] - kSequenceOffsets[1];
    bool two = lead >= 0xC0;
    uint32_t value = two ? pair : lead;
    *out++ = static_cast<unsigned short>(static_cast<int32_t>(value) < 0 ? kReplacement : value);
    source += two ? 2 : 1;
  } while (source < stop);
  return source;
}

struct Utf8Outcome {
  ConversionResult result;
  const unsigned char* stop;  // first source byte not consumed
  size_t units;               // units written
};

// Eight bytes at a time while 14 remain: then every sequence that starts
// among the eight (six bytes at most) ends inside the source.
constexpr ptrdiff_t kWindow = 8;
constexpr ptrdiff_t kWindowReach = kWindow + 6;

// Decodes [source, end) into out, which has room for at least as many units
// as there are source bytes (no sequence yields more units than bytes).
Utf8Outcome decodeUtf8(const unsigned char* source, const unsigned char* end, unsigned short* out) {
  unsigned short* const first = out;
  while (end - source >= kWindowReach) {
    const unsigned char* stop = source + kWindow;
    if (allAscii8(source)) {
      for (int i = 0; i < kWindow; ++i) out[i] = source[i];
      out += kWindow, source = stop;
    } else if (noLongLeads8(source)) {
      source = decodeShortSequences(source, stop, out);
    } else {
      do source = decodeSequence(source, out);
      while (source < stop);
    }
  }
  while (source < end) {
    unsigned extra = trailingBytes(*source);
    if (static_cast<size_t>(end - source) <= extra) return {ResultSourceIncomplete, source, size_t(out - first)};
    source = decodeSequence(source, out);
  }
  return {ResultOk, source, size_t(out - first)};
}

unsigned utf8Length(uint32_t value) {
  return value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : value < 0x200000 ? 4 : value < 0x4000000 ? 5 : 6;
}

// Writes one value's UTF-8 bytes at target (room already checked).
inline unsigned char* writeUtf8(unsigned char* target, uint32_t value, unsigned length) {
  for (unsigned i = length; i-- > 1;) {
    target[i] = static_cast<unsigned char>(0x80 | (value & 0x3F));
    value >>= 6;
  }
  target[0] = static_cast<unsigned char>(kLeadMarkers[length] | value);
  return target + length;
}

// The next value of the 16-bit text: a surrogate pair combined, anything
// else (an unpaired surrogate too) as it stands.
inline uint32_t nextValue(const unsigned short*& source, const unsigned short* end) {
  uint32_t value = *source++;
  if (value >= 0xD800 && value <= 0xDBFF && source < end && *source >= 0xDC00 && *source <= 0xDFFF)
    value = ((value - 0xD800) << 10) + (*source++ - 0xDC00u) + 0x10000;
  return value;
}

// True when each of the four units is below 0x800 and so takes one or two
// bytes.
bool allBelow0x800(const unsigned short* units) {
  uint64_t word;
  std::memcpy(&word, units, 8);
  return (word & 0xF800F800F800F800ull) == 0;
}

constexpr ptrdiff_t kUnitWindow = 4;

// Writes the one or two bytes of each of four units below 0x800. Each unit
// writes two bytes and keeps the second only when it needs it; the unit
// after the four must exist, so that its own first byte replaces the spare
// byte the last of the four may leave.
inline unsigned char* encodeShortUnits(const unsigned short* source, unsigned char* target) {
  for (int i = 0; i < kUnitWindow; ++i) {
    uint32_t unit = source[i];
    bool two = unit >= 0x80;
    target[0] = static_cast<unsigned char>(two ? (0xC0 | (unit >> 6)) : unit);
    target[1] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
    target += two ? 2 : 1;
  }
  return target;
}

// Writes the bytes of the next unit, or of the next surrogate pair, and
// moves source past what it took. The target has room.
inline unsigned char* encodeUnit(const unsigned short*& source, const unsigned short* sourceEnd,
                                 unsigned char* target) {
  uint32_t unit = *source;
  if (unit < 0x80) {
    *target++ = static_cast<unsigned char>(unit);
    ++source;
  } else if (unit < 0x800) {
    target[0] = static_cast<unsigned char>(0xC0 | (unit >> 6));
    target[1] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
    target += 2, ++source;
  } else if (unit < 0xD800 || unit > 0xDFFF) {
    target[0] = static_cast<unsigned char>(0xE0 | (unit >> 12));
    target[1] = static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3F));
    target[2] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
    target += 3, ++source;
  } else {
    uint32_t value = nextValue(source, sourceEnd);
    target = writeUtf8(target, value, utf8Length(value));
  }
  return target;
}

}  // namespace

extern "C" ConversionResult ConvertUCS2toUTF8(unsigned short** sourceStart, const unsigned short* sourceEnd,
                                              unsigned char** targetStart, const unsigned char* targetEnd) {
  kvx::platform::logEvent(kvx::status::conversion::kTraceUcs2ToUtf8, 0, 0);
  const unsigned short* source = *sourceStart;
  unsigned char* target = *targetStart;
  ConversionResult result = ResultOk;
  size_t units = source < sourceEnd ? static_cast<size_t>(sourceEnd - source) : 0;
  if (room(target, targetEnd) / 3 >= units) {
    // No unit takes more than three bytes (a pair takes four for two units):
    // the target cannot run full, so no step checks it. Four units at a
    // time while a fifth follows the four.
    while (sourceEnd - source > kUnitWindow) {
      const unsigned short* stop = source + kUnitWindow;
      if (allAscii4(source)) {
        for (int i = 0; i < kUnitWindow; ++i) target[i] = static_cast<unsigned char>(source[i]);
        target += kUnitWindow, source = stop;
      } else if (allBelow0x800(source)) {
        target = encodeShortUnits(source, target);
        source = stop;
      } else {
        do target = encodeUnit(source, sourceEnd, target);
        while (source < stop);
      }
    }
    while (source < sourceEnd) target = encodeUnit(source, sourceEnd, target);
  } else {
    while (source < sourceEnd) {
      while (sourceEnd - source >= 4 && room(target, targetEnd) >= 4 && allAscii4(source)) {
        for (int i = 0; i < 4; ++i) target[i] = static_cast<unsigned char>(source[i]);
        target += 4, source += 4;
      }
      if (source == sourceEnd) break;
      uint32_t value = nextValue(source, sourceEnd);
      if (value > 0x7FFFFFFF) value = kReplacement;
      unsigned length = utf8Length(value);
      if (room(target, targetEnd) < length) {
        result = ResultTargetFull;
        break;
      }
      target = writeUtf8(target, value, length);
    }
  }
  // The whole source counts as taken, whatever the result.
  *sourceStart = const_cast<unsigned short*>(sourceEnd);
  *targetStart = target;
  return result;
}

extern "C" ConversionResult ConvertUTF8toUCS2(unsigned char** sourceStart, unsigned char* sourceEnd,
                                              unsigned short** targetStart, const unsigned short* targetEnd) {
  kvx::platform::logEvent(kvx::status::conversion::kTraceUtf8ToUcs2, 0, 0);
  unsigned char* source = *sourceStart;
  size_t sourceLength = room(source, sourceEnd);
  size_t targetRoom = room(*targetStart, targetEnd);
  if (targetRoom >= sourceLength) {
    // Enough room whatever the text holds: convert in place.
    Utf8Outcome outcome = decodeUtf8(source, sourceEnd, *targetStart);
    *sourceStart = source + (outcome.stop - source);
    *targetStart += outcome.units;
    return outcome.result;
  }
  // The units may not fit: they go to a work area first, so that a target
  // that turns out too small is left untouched.
  unsigned short* work = new (std::nothrow) unsigned short[sourceLength];
  if (!work) kvx::raiseFatal(kvx::status::conversion::kWorkAreaAllocationFailed);
  Utf8Outcome outcome = decodeUtf8(source, sourceEnd, work);
  if (outcome.units > targetRoom) {
    delete[] work;
    return ResultTargetFull;
  }
  if (outcome.units) std::memcpy(*targetStart, work, outcome.units * sizeof(unsigned short));
  delete[] work;
  *sourceStart = source + (outcome.stop - source);
  *targetStart += outcome.units;
  return outcome.result;
}
