// Names of classes: ProgIDs and the braced text of GUIDs.
#include <cstring>
#include <string>

#include "kvx/com/runtime.h"
#include "kvx/platform/prog_id.h"
#include "kvx/platform/registry.h"
#include "kvx/platform/text.h"
#include "registry_text.h"

namespace kvx::com {

namespace kp = kvx::platform;

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  if (!clsid) return E_INVALIDARG;
  if (!text) return CO_E_CLASSSTRING;
  auto guid = kp::Guid::parse(std::u16string_view(text));
  // `*clsid` is written only after a successful parse, so bad text leaves it as it was.
  if (!guid) return CO_E_CLASSSTRING;
  *clsid = *guid;
  return S_OK;
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid) {
  const HRESULT hr = CLSIDFromString(text, iid);
  // Only the code for bad or null text differs from CLSIDFromString.
  return hr == CO_E_CLASSSTRING ? E_INVALIDARG : hr;
}

int StringFromGUID2(REFGUID guid, LPOLESTR text, int capacity) {
  // `capacity` counts characters including the terminator, as does the returned length; a buffer
  // that is too small gets nothing written and gives 0.
  if (!text || capacity < static_cast<int>(kp::kGuidStringLength + 1)) return 0;
  const std::u16string braced = guid.toString();
  std::memcpy(text, braced.data(), braced.size() * sizeof(OLECHAR));
  text[braced.size()] = u'\0';
  return static_cast<int>(braced.size() + 1);
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
  if (!clsid || !progId) return E_INVALIDARG;
  const std::u16string_view name(progId);
  // A leading brace marks the text as a GUID, which is parsed directly without a ProgID lookup.
  if (!name.empty() && name.front() == u'{') return CLSIDFromString(progId, clsid);
  // Every failure, an unknown ProgID included, is an invalid class string.
  return kp::classOfProgId(name, clsid) == 0 ? S_OK : CO_E_CLASSSTRING;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) {
  if (!progId) return E_INVALIDARG;
  *progId = nullptr;
  // The braced GUID forms the middle of the key path, between CLSID and ProgID. A missing value
  // and an empty one both count as not registered, leaving `*progId` null.
  auto text = detail::readRegistryString(kp::HKEY_CLASSES_ROOT, u"CLSID\\" + clsid.toString() + u"\\ProgID", nullptr);
  if (!text || text->empty()) return REGDB_E_CLASSNOTREG;
  *progId = CoTaskMemStringCopy(*text);
  // The name was allocated with CoTaskMemAlloc, so the caller frees it with CoTaskMemFree.
  return *progId ? S_OK : E_OUTOFMEMORY;
}

}  // namespace kvx::com
