// CRegistry: the class of a ProgID, and a class id as registry text.
#include <algorithm>
#include <string_view>

#include "kvx/cregistry.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/status_exception.h"
#include "kvx/platform/text.h"
#include "kvx/status_codes.h"

using namespace kvx::platform;
namespace codes = kvx::status::registry;

namespace {

uint32_t resultOfRegistryError(uint32_t error) {
  if (error == error::kFileNotFound) return kvx::hresult::kClassNotRegistered;
  if (error == error::kInvalidParameter) return kvx::hresult::kInvalidClassString;
  return kvx::hresult::fromWin32(error);
}

// A ProgID names one key: a '\' in it would walk elsewhere in the registry.
bool isProgIdText(const char16_t* progId) {
  if (!progId || !*progId) return false;
  return std::u16string_view(progId).find(u'\\') == std::u16string_view::npos;
}

}  // namespace

void CRegistry::CLSIDFromProgID(const char16_t* progId, Guid* clsid) {
  debugOutput("CRegistry::CLSIDFromProgID\r\n");
  if (!isProgIdText(progId)) {
    kvx::raise(kvx::hresult::kInvalidClassString);
    return;
  }
  HKEY progIdKey = nullptr;
  uint32_t error = regOpenKey(HKEY_CLASSES_ROOT, progId, &progIdKey);
  HKEY classKey = nullptr;
  if (error == error::kSuccess) {
    error = regOpenKey(progIdKey, u"CLSID", &classKey);
    regCloseKey(progIdKey);
  }
  if (error != error::kSuccess) {
    kvx::raise(resultOfRegistryError(error));
    return;
  }
  // Room for the braced text and a terminator, and a little more so that a
  // longer (malformed) text is told apart from a missing one.
  char16_t text[kGuidStringLength + 8] = {};
  uint32_t size = sizeof text;
  uint32_t type = REG_NONE;
  error = regQueryValue(classKey, nullptr, &type, text, &size);
  regCloseKey(classKey);
  if (error == error::kMoreData) {
    kvx::raise(kvx::hresult::kInvalidClassString);
    return;
  }
  if (error != error::kSuccess) {
    kvx::raise(resultOfRegistryError(error));
    return;
  }
  std::u16string_view stored(text, size / sizeof(char16_t));
  if (!stored.empty() && stored.back() == u'\0') stored.remove_suffix(1);
  std::optional<Guid> parsed = (type == REG_SZ || type == REG_EXPAND_SZ) ? Guid::parse(stored) : std::nullopt;
  if (!parsed) {
    kvx::raise(kvx::hresult::kInvalidClassString);
    return;
  }
  *clsid = *parsed;
}

void CRegistry::CLSIDToString(const Guid& clsid, char16_t* text, int characters) {
  if (characters > 40 || characters < 1 || !text) {
    kvx::raise(codes::kTextLengthOutOfRange);
    return;
  }
  std::u16string formatted = clsid.toString();
  size_t copied = std::min(formatted.size(), static_cast<size_t>(characters) - 1);
  std::copy_n(formatted.begin(), copied, text);
  text[copied] = u'\0';
}
