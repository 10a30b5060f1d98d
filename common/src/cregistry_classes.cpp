// CRegistry: the class of a ProgID, and a class id as registry text.
#include <algorithm>
#include <string_view>

#include "kvx/cregistry.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/prog_id.h"
#include "kvx/platform/status_exception.h"
#include "kvx/platform/text.h"
#include "kvx/status_codes.h"

using namespace kvx::platform;
namespace codes = kvx::status::registry;

namespace {

// The registry class's results for a failed lookup: a missing ProgID or
// class is "not registered", anything that cannot be or hold a class id is
// an invalid class string, and other registry failures keep their number.
uint32_t resultOfLookupError(uint32_t error) {
  if (error == error::kFileNotFound) return kvx::hresult::kClassNotRegistered;
  if (error == error::kInvalidName || error == error::kInvalidData || error == error::kInvalidParameter)
    return kvx::hresult::kInvalidClassString;
  return kvx::hresult::fromWin32(error);
}

}  // namespace

void CRegistry::CLSIDFromProgID(const char16_t* progId, Guid* clsid) {
  debugOutput("CRegistry::CLSIDFromProgID\r\n");
  Guid found;
  const uint32_t error = classOfProgId(progId ? std::u16string_view(progId) : std::u16string_view(), &found);
  if (error != error::kSuccess) {
    kvx::raise(resultOfLookupError(error));
    return;
  }
  *clsid = found;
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
