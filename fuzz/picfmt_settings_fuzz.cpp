// Fuzzes reading a PicFmt's saved settings stream. Whatever the bytes, the
// read must end without harm; settings that were read completely must save
// again and read back to the same settings.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "com/pic_fmt_settings_stream.h"
#include "kvx/com/com_ptr.h"

using namespace kvx::com;
using kvx::fmtengine::readSettings;
using kvx::fmtengine::SavedSettings;
using kvx::fmtengine::writeSettings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ComPtr<IStream> stream;
  if (FAILED(createMemoryStream(std::vector<uint8_t>(data, data + size), stream.put()))) return 0;
  SavedSettings settings;
  if (FAILED(readSettings(stream.get(), settings))) return 0;

  ComPtr<IStream> saved;
  if (FAILED(createMemoryStream({}, saved.put())) || FAILED(writeSettings(saved.get(), settings))) std::abort();
  LARGE_INTEGER start{};
  saved->Seek(start, STREAM_SEEK_SET, nullptr);
  SavedSettings again;
  if (FAILED(readSettings(saved.get(), again))) std::abort();
  if (again.rawPicMask != settings.rawPicMask || again.picFlags != settings.picFlags ||
      again.symbols.CurrencyString != settings.symbols.CurrencyString ||
      again.symbols.DecimalCharacter != settings.symbols.DecimalCharacter ||
      again.symbols.MaskEscapeCharacter != settings.symbols.MaskEscapeCharacter)
    std::abort();
  return 0;
}
