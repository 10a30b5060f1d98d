/*
 * Turns one received record into the text to print, without a line end, which the callers add.
 * messageLine bounds the data, then picks JSON, plain stream text or a label line; visibleText
 * serves only the label line, as JSON has escapes of its own.
 */
#include "connect_output.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string_view>

#include "kvx/devapi.h"
#include "kvx/platform/text.h"
#include "kvx/reader/symbologies.h"

namespace kvx::tools {

namespace {

std::string visibleText(std::u16string_view text) {
  std::u16string shown;
  for (char16_t c : text) {
    switch (c) {
      case u'\r': shown += u"\\r"; break;
      case u'\n': shown += u"\\n"; break;
      case u'\t': shown += u"\\t"; break;
      // Doubled, so that a backslash followed by r in the data can be told from a real CR.
      case u'\\': shown += u"\\\\"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escape[8];
          // The value is at most 0x7F here, so two hex digits are enough: ESC becomes \x1B, four
          // characters and the closing zero.
          std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(c));
          shown += platform::utf8ToUtf16(escape);
        } else {
          shown += c;
        }
    }
  }
  return platform::utf16ToUtf8(shown);
}

}  // namespace

std::string messageLine(const devapi::InputRecord& record, ConnectOutput output) {
  // The smaller length wins, so the view stays within kMaxDataCharacters even if dataLength says
  // more.
  const std::u16string_view text(record.data, std::min<size_t>(record.dataLength, devapi::kMaxDataCharacters));
  const bool label = record.kind == devapi::kOriginLabel;
  if (output == ConnectOutput::Json) {
    nlohmann::json line{{"text", platform::utf16ToUtf8(text)}, {"connId", record.connectionId}};
    if (label) {
      line["symbology"] = reader::symbologyName(record.symbology);
      line["symbologyCode"] = record.symbology;
      line["dataType"] = reader::dataTypeName(record.dataType);
      line["dataTypeCode"] = record.dataType;
    }
    return line.dump();
  }
  if (!label) return platform::utf16ToUtf8(text);
  return "[" + reader::symbologyName(record.symbology) + "] " + visibleText(text);
}

}  // namespace kvx::tools
