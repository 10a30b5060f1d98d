// Fuzzes the .reg reader: any bytes must either be refused with a line number
// or read into a model that the writer turns into text which reads back to
// the same model.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kvx/platform/text.h"
#include "kvx/regfile/reg_file.h"

using namespace kvx::regfile;

namespace {

bool sameContent(const RegFile& a, const RegFile& b) {
  if (a.sections.size() != b.sections.size()) return false;
  for (size_t s = 0; s < a.sections.size(); ++s) {
    const KeySection &x = a.sections[s], &y = b.sections[s];
    if (!(x.key == y.key) || x.remove != y.remove || x.values.size() != y.values.size()) return false;
    for (size_t v = 0; v < x.values.size(); ++v) {
      const ValueEntry &p = x.values[v], &q = y.values[v];
      if (p.name != q.name || p.remove != q.remove || p.type != q.type || p.data != q.data) return false;
    }
  }
  return true;
}

void checkRoundTrip(const RegFile& file, Encoding encoding, const kvx::platform::CodePage& ansi) {
  std::string text;
  try {
    text = writeRegFile(file, encoding);
  } catch (const UnwritableName&) {
    return;  // refused openly, which is allowed
  }
  auto again = parseRegFile(text, ansi);
  const RegFile* reread = std::get_if<RegFile>(&again);
  if (!reread || !sameContent(file, *reread)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kvx::platform::CodePage& ansi = *kvx::platform::CodePage::find(1252);
  auto parsed = parseRegFile(std::string_view(reinterpret_cast<const char*>(data), size), ansi);
  if (const ParseError* error = std::get_if<ParseError>(&parsed)) {
    if (error->line < 1 || error->message.empty()) std::abort();
    return 0;
  }
  const RegFile& file = std::get<RegFile>(parsed);
  checkRoundTrip(file, Encoding::Utf8, ansi);
  checkRoundTrip(file, Encoding::Utf16le, ansi);
  return 0;
}
