// Formatting a message text: the pieces of message_text.h written into a
// bounded buffer, with the inserts' values from an array or a va_list.
#include <array>
#include <cstdio>
#include <vector>

#include "kvx/platform/message_format.h"
#include "kvx/platform/message_text.h"
#include "kvx/platform/text.h"

namespace kvx::platform {
namespace {

// Insert numbers index the tables in valuesFromList() directly, hence their size of 100 with entry
// 0 unused.
constexpr unsigned kMostInserts = 99;

// Writes into the caller's buffer, keeping the last unit for the terminator.
class BoundedOutput {
public:
  explicit BoundedOutput(std::span<char16_t> out) : out_(out) {}

  void put(std::u16string_view text) {
    for (char16_t c : text) put(c);
  }
  void put(char16_t c) {
    // A buffer of 4 units takes 3 characters, and the next one only sets the truncated flag.
    // Written as used_ + 1 because size() - 1 would wrap around for an empty buffer.
    if (used_ + 1 < out_.size()) {
      out_[used_++] = c;
    } else {
      truncated_ = true;
    }
  }
  void repeat(char16_t c, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      // Stops at the first unit that does not fit, so a huge width in a message costs no more than
      // the buffer's size.
      if (full()) {
        truncated_ = true;
        return;
      }
      put(c);
    }
  }
  bool full() const { return used_ + 1 >= out_.size(); }

  FormattedText finish() {
    // put() always leaves room for the terminator; only an empty buffer goes without one.
    if (!out_.empty()) out_[used_] = u'\0';
    return {used_, truncated_};
  }

private:
  std::span<char16_t> out_;
  size_t used_ = 0;
  bool truncated_ = false;
};

// The values of the inserts 1..n, each held in 64 bits.
struct InsertValues {
  std::vector<uint64_t> values;  // [0] is insert 1
  bool has(unsigned number) const { return number >= 1 && number <= values.size(); }
  uint64_t operator[](unsigned number) const { return values[number - 1]; }
};

InsertValues valuesFromArray(const MessageInserts& inserts, unsigned highest) {
  InsertValues result;
  // The array may be shorter than the message asks for. Inserts beyond it get no value, and has()
  // then reports them as missing.
  const size_t count = std::min<size_t>(inserts.count(), highest);
  result.values.assign(inserts.array(), inserts.array() + count);
  return result;
}

// A va_list can only be read in order, with the right types: the message's
// formats say which type each insert number has.
InsertValues valuesFromList(std::u16string_view text, va_list* list, unsigned highest) {
  std::array<bool, kMostInserts + 1> seen{};
  std::array<InsertKind, kMostInserts + 1> kinds{};
  for (size_t at = 0; at < text.size();) {
    const TextPiece piece = readTextPiece(text, at);
    if (piece.kind == TextPiece::Kind::End) break;
    // The first use of a number decides its type. A later use with another format reinterprets the
    // same 64 bits, as an argument can be fetched only once.
    if (piece.kind == TextPiece::Kind::Insert && !seen[piece.number]) {
      seen[piece.number] = true;
      kinds[piece.number] = piece.format.kind;
    }
    at = piece.next;
  }
  InsertValues result;
  va_list copy;
  // Reading from a copy leaves the caller's list at its starting position.
  va_copy(copy, *list);
  for (unsigned number = 1; number <= highest; ++number) {
    uint64_t value = 0;
    if (!seen[number]) {
      // A number the text skips still occupies an argument that must be stepped over. With only
      // inserts 1 and 3 used, argument 2 is read as a pointer, so it has to be of pointer size.
      value = reinterpret_cast<uintptr_t>(va_arg(copy, void*));
    } else {
      switch (kinds[number]) {
        case InsertKind::Utf16String:
        case InsertKind::AnsiString: value = reinterpret_cast<uintptr_t>(va_arg(copy, const void*)); break;
        case InsertKind::Utf16Char:
        case InsertKind::AnsiChar:
        // Characters are promoted to int when passed as variable arguments, so they are read as
        // int too. Negative values are sign-extended to 64 bits and cut back to size when
        // formatted.
        case InsertKind::Signed32: value = static_cast<uint64_t>(static_cast<int64_t>(va_arg(copy, int))); break;
        case InsertKind::Unsigned32: value = va_arg(copy, unsigned); break;
        case InsertKind::Signed64: value = static_cast<uint64_t>(va_arg(copy, long long)); break;
        case InsertKind::Unsigned64: value = va_arg(copy, unsigned long long); break;
      }
    }
    result.values.push_back(value);
  }
  va_end(copy);
  return result;
}

// Width and precision for text: the precision cuts, the width pads.
void putAligned(BoundedOutput& out, std::u16string_view text, const InsertFormat& format) {
  // With width 5 and precision 3, "abcdef" is cut to "abc" and then gets two spaces. A negative
  // precision means no cut.
  if (format.precision >= 0 && text.size() > static_cast<size_t>(format.precision)) text = text.substr(0, format.precision);
  const size_t padding = format.width > 0 && static_cast<size_t>(format.width) > text.size() ? format.width - text.size() : 0;
  if (!format.leftAlign) out.repeat(u' ', padding);
  out.put(text);
  if (format.leftAlign) out.repeat(u' ', padding);
}

std::u16string numberText(uint64_t value, const InsertFormat& format) {
  // Rebuilds a printf specification from the parsed parts: flags "0", width 8, no precision and
  // conversion 'X' give "%08X" for a 32-bit value.
  std::string spec = "%" + format.flags;
  if (format.width >= 0) spec += std::to_string(format.width);
  if (format.precision >= 0) spec += "." + std::to_string(format.precision);
  const bool wide = format.kind == InsertKind::Signed64 || format.kind == InsertKind::Unsigned64;
  spec += wide ? "ll" : "";
  spec += format.conversion == 'i' ? 'd' : format.conversion;
  // The larger of width and precision sets the minimum length; the extra 32 leave room for sign,
  // prefix, terminator and the digits of any 64-bit value, at most 22 in octal. With both at -1
  // there are still 31 bytes.
  std::vector<char> text(static_cast<size_t>(std::max(format.width, format.precision)) + 32);
  switch (format.kind) {
    case InsertKind::Signed32:
      // The argument must have exactly the type that the specification names, so the stored 64
      // bits are narrowed first: 0xFFFFFFFFFFFFFFFF becomes -1 again.
      std::snprintf(text.data(), text.size(), spec.c_str(), static_cast<int>(static_cast<int32_t>(value)));
      break;
    case InsertKind::Unsigned32:
      std::snprintf(text.data(), text.size(), spec.c_str(), static_cast<unsigned>(static_cast<uint32_t>(value)));
      break;
    case InsertKind::Signed64: std::snprintf(text.data(), text.size(), spec.c_str(), static_cast<long long>(value)); break;
    default: std::snprintf(text.data(), text.size(), spec.c_str(), static_cast<unsigned long long>(value)); break;
  }
  std::u16string result;
  for (const char* c = text.data(); *c; ++c) result += static_cast<char16_t>(static_cast<unsigned char>(*c));
  return result;
}

void putInsert(BoundedOutput& out, uint64_t value, const InsertFormat& format) {
  switch (format.kind) {
    case InsertKind::Utf16String: {
      const auto* text = reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(value));
      // The value is the caller's pointer and must lead to a terminated string that is still
      // alive. A null pointer counts as empty text, which is still padded to the width.
      putAligned(out, text ? std::u16string_view(text, utf16Length(text)) : std::u16string_view(), format);
      return;
    }
    case InsertKind::AnsiString: {
      const auto* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(value));
      putAligned(out, text ? CodePage::ansi().decode(text) : std::u16string(), format);
      return;
    }
    case InsertKind::Utf16Char: {
      const char16_t c = static_cast<char16_t>(value);
      putAligned(out, std::u16string_view(&c, 1), format);
      return;
    }
    case InsertKind::AnsiChar: {
      // Only the low byte counts: the char 0xE9 passed as -23 is stored sign-extended, and the
      // cast gives back 0xE9.
      const char16_t c = CodePage::ansi().toUnicode(static_cast<uint8_t>(value));
      putAligned(out, std::u16string_view(&c, 1), format);
      return;
    }
    default: out.put(numberText(value, format)); return;
  }
}

}  // namespace

FormattedText formatMessageText(std::u16string_view text, const MessageInserts& inserts, std::span<char16_t> out) {
  BoundedOutput output(out);
  const unsigned highest = highestInsert(text);
  InsertValues values;
  // A list takes precedence over an array. With neither, the values stay empty and each insert is
  // copied as it stands in the text.
  if (highest > 0 && inserts.list()) {
    values = valuesFromList(text, inserts.list(), highest);
  } else if (highest > 0 && inserts.array()) {
    values = valuesFromArray(inserts, highest);
  }
  // Scanning goes on after the buffer is full; further output is dropped and the result is marked
  // truncated.
  for (size_t at = 0; at < text.size();) {
    const TextPiece piece = readTextPiece(text, at);
    switch (piece.kind) {
      // An end piece finishes the message even if more text follows it, and valuesFromList() stops
      // at the same place.
      case TextPiece::Kind::End: return output.finish();
      case TextPiece::Kind::Insert:
        if (values.has(piece.number)) {
          putInsert(output, values[piece.number], piece.format);
        } else {
          // The insert's own source text is copied, so a reader can see which value was not
          // supplied.
          output.put(text.substr(at, piece.next - at));
        }
        break;
      case TextPiece::Kind::Literal:
      case TextPiece::Kind::Malformed: output.put(piece.literal); break;
    }
    at = piece.next;
  }
  return output.finish();
}

std::optional<FormattedText> formatMessage(const MessageLibrary* library, uint32_t code, const MessageInserts& inserts,
                                           std::span<char16_t> out) {
  std::optional<std::u16string_view> text;
  // The library's text wins over the platform's for the same code. A missing or unloaded library
  // is passed over, and when neither source knows the code, nullopt is returned with the buffer
  // untouched.
  if (library && *library) text = library->find(code);
  if (!text) text = platformMessage(code);
  if (!text) return std::nullopt;
  return formatMessageText(*text, inserts, out);
}

}  // namespace kvx::platform
