#include "kvx/platform/prog_id.h"

#include <string>

#include "kvx/platform/platform_error.h"
#include "kvx/platform/registry.h"

namespace kvx::platform {
namespace {

bool isProgIdText(std::u16string_view progId) {
  return !progId.empty() && progId.size() <= kMaxKeyNameLength && progId.find(u'\\') == std::u16string_view::npos;
}

}  // namespace

uint32_t classOfProgId(std::u16string_view progId, Guid* clsid) {
  if (!isProgIdText(progId)) return error::kInvalidName;
  const std::u16string path = std::u16string(progId) + u"\\CLSID";
  HKEY key = nullptr;
  if (const uint32_t opened = regOpenKey(HKEY_CLASSES_ROOT, path.c_str(), &key)) return opened;
  // Room for the braced text and its terminator, and a little more so that
  // a longer (malformed) text is told apart from a missing one.
  char16_t text[kGuidStringLength + 8] = {};
  uint32_t size = sizeof text;
  uint32_t type = REG_NONE;
  const uint32_t read = regQueryValue(key, nullptr, &type, text, &size);
  regCloseKey(key);
  if (read == error::kMoreData) return error::kInvalidData;
  if (read) return read;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return error::kInvalidData;
  std::u16string_view stored(text, size / sizeof(char16_t));
  while (!stored.empty() && stored.back() == u'\0') stored.remove_suffix(1);
  const std::optional<Guid> parsed = Guid::parse(stored);
  if (!parsed) return error::kInvalidData;
  *clsid = *parsed;
  return error::kSuccess;
}

}  // namespace kvx::platform
