/*
 * Fetches a status code's message through the device API and tidies it for the console. Both
 * public functions go through callDevice; recordStatusText calls it a second time with the
 * record's parameters, once the raw text has shown that numbers fit its inserts.
 */
#include "status_text.h"

#include <vector>

#include "kvx/devapi.h"
#include "kvx/platform/message_text.h"
#include "kvx/platform/text.h"

namespace kvx::tools {
namespace {

StatusText callDevice(uint32_t code, const uintptr_t* values, std::u16string* raw = nullptr) {
  std::vector<char16_t> text(devapi::kMessageTextCapacity, u'\0');
  StatusText result;
  result.result = KVXMessageWithoutDisplay(code, values, 1, text.data());
  if (result.result != status::devapi::kSuccess) return result;
  // Built from the pointer, so it stops at the first NUL and not at the buffer's capacity. raw
  // takes the text before trimming.
  std::u16string unicode(text.data());
  if (raw) *raw = unicode;
  while (!unicode.empty() && (unicode.back() == u'\n' || unicode.back() == u'\r' || unicode.back() == u' '))
    unicode.pop_back();
  // CR LF line ends become the console's "\n".
  const std::string utf8 = platform::utf16ToUtf8(unicode);
  // Drops a CR only when an LF follows: "a\r\nb" becomes "a\nb", while a lone CR stays.
  for (size_t i = 0; i < utf8.size(); ++i)
    if (utf8[i] != '\r' || i + 1 >= utf8.size() || utf8[i + 1] != '\n') result.text += utf8[i];
  return result;
}

// Whether every insert the text still shows is a number, so that numbers may
// be passed for them.
bool insertsAreNumbers(std::u16string_view text) {
  for (size_t at = 0; at < text.size();) {
    const platform::TextPiece piece = platform::readTextPiece(text, at);
    if (piece.kind == platform::TextPiece::Kind::End) break;
    if (piece.kind == platform::TextPiece::Kind::Malformed) return false;
    if (piece.kind == platform::TextPiece::Kind::Insert) {
      const platform::InsertKind kind = piece.format.kind;
      // recordStatusText passes two values, so an insert numbered 3 or higher would read beyond
      // them.
      if (piece.number > 2 || (kind != platform::InsertKind::Signed32 && kind != platform::InsertKind::Unsigned32 &&
                               kind != platform::InsertKind::Signed64 && kind != platform::InsertKind::Unsigned64))
        return false;
    }
    at = piece.next;
  }
  return true;
}

}  // namespace

StatusText statusText(uint32_t code) { return callDevice(code, nullptr); }

StatusText recordStatusText(uint32_t code, uint32_t parameter1, uint32_t parameter2) {
  std::u16string raw;
  StatusText plain = callDevice(code, nullptr, &raw);
  // The result is tested first because raw stays empty on failure. Text without inserts needs no
  // second call.
  if (plain.result != status::devapi::kSuccess || platform::highestInsert(raw) == 0 || !insertsAreNumbers(raw))
    return plain;
  const uintptr_t values[] = {parameter1, parameter2};
  return callDevice(code, values);
}

}  // namespace kvx::tools
