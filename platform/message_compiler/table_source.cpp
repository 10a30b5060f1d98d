#include "table_source.h"

#include <cstdio>

namespace kvx::platform::msgc {
namespace {

// A UTF-16 literal that any compiler reads the same whatever the source
// character set: printable ASCII as it stands, everything else escaped.
// Escapes are octal (\ooo, three digits always, so a following digit never
// joins them) for the control characters, and \u/\U above them.
std::string literal(std::u16string_view text) {
  std::string out = "u\"";
  char escape[16];
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'"' || c == u'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == u'?') {
      out += "\\?";  // no trigraph can form
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned>(c));
      out += escape;
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      const uint32_t point = 0x10000 + ((c - 0xD800u) << 10) + (text[i + 1] - 0xDC00u);
      std::snprintf(escape, sizeof escape, "\\U%08X", point);
      out += escape;
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out += "\\uFFFD";  // the reader never makes an unpaired surrogate; be safe anyway
    } else {
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      out += escape;
    }
  }
  return out + "\"";
}

}  // namespace

std::string tableSource(const MessageFile& file, std::string_view symbol, bool exported, std::string_view origin) {
  std::string out;
  out += "// Made by kvx-mc from " + std::string(origin) + "; edit that file, not this one.\n";
  out += "#include \"kvx/platform/message_table.h\"\n\nnamespace {\n\n";
  if (!file.messages.empty()) {
    out += "constexpr kvx::platform::MessageTableEntry kEntries[] = {\n";
    char head[64];
    for (const Message& message : file.messages) {
      std::snprintf(head, sizeof head, "    {0x%08Xu, %zuu, ", message.code, message.text.size());
      out += head + literal(message.text) + "},";
      if (!message.symbolicName.empty()) out += "  // " + message.symbolicName;
      out += "\n";
    }
    out += "};\n\n";
  }
  out += "constexpr kvx::platform::MessageTable kTable{kvx::platform::kMessageTableLayout, " +
         std::to_string(file.messages.size()) + "u, " + (file.messages.empty() ? "nullptr" : "kEntries") + "};\n\n";
  out += "}  // namespace\n\n";
  out += std::string("extern \"C\" ") + (exported ? "__attribute__((visibility(\"default\"))) " : "") +
         "const kvx::platform::MessageTable* " + std::string(symbol) + "() { return &kTable; }\n";
  return out;
}

}  // namespace kvx::platform::msgc
