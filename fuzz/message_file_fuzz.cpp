// Fuzzes the message-file reader: any bytes must either be refused with
// errors that name lines of the input, or read into messages sorted by code,
// each unique, whose texts hold no malformed insert.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kvx/platform/message_text.h"
#include "message_file.h"
#include "table_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  const kvx::platform::msgc::MessageFile file = kvx::platform::msgc::readMessageFile(source);
  size_t lines = 1;
  for (char c : source) lines += c == '\n';
  for (const auto& error : file.errors)
    if (error.line == 0 || error.line > lines || error.message.empty()) std::abort();
  if (!file.errors.empty()) return 0;
  for (size_t i = 0; i < file.messages.size(); ++i) {
    if (i > 0 && file.messages[i - 1].code >= file.messages[i].code) std::abort();
    const std::u16string_view text = file.messages[i].text;
    for (size_t at = 0; at < text.size();) {
      const kvx::platform::TextPiece piece = kvx::platform::readTextPiece(text, at);
      if (piece.kind == kvx::platform::TextPiece::Kind::Malformed || piece.next <= at) std::abort();
      at = piece.next;
    }
  }
  (void)kvx::platform::msgc::tableSource(file, "kvx_message_table", true, "fuzz.mc");
  return 0;
}
