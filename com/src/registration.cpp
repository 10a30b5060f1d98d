/*
 * Writes and removes the HKEY_CLASSES_ROOT entries by which COM finds classes, ProgIDs, type
 * libraries and interfaces. Each public function opens a registry transaction, runs its steps
 * while the error code is still zero, and passes that code to finish, which commits or rolls back.
 * The helpers return raw registry errors, and only finish turns them into an HRESULT. Registering
 * and unregistering must build the same key paths, which is why classKey and typeLibVersionKey are
 * shared.
 */
#include "kvx/com/registration.h"

#include <string>

#include "kvx/platform/debug_output.h"
#include "kvx/platform/registry.h"
#include "kvx/platform/text.h"

namespace kvx::com {

namespace kp = kvx::platform;

namespace {

// Sets root\path's value `name` (null: unnamed) to `text`, creating the key.
uint32_t setText(const std::u16string& path, const char16_t* name, std::u16string_view text) {
  kp::HKEY key = nullptr;
  if (uint32_t error = kp::regCreateKey(kp::HKEY_CLASSES_ROOT, path.c_str(), &key)) return error;
  const std::u16string value(text);
  // The size is in bytes and includes the terminator: the text "0" is stored as 4 bytes.
  const uint32_t error = kp::regSetValue(key, name, kp::REG_SZ, value.c_str(),
                                         static_cast<uint32_t>((value.size() + 1) * sizeof(char16_t)));
  kp::regCloseKey(key);
  return error;
}

// Makes a key without values, for entries whose mere presence carries the meaning.
uint32_t createKey(const std::u16string& path) {
  kp::HKEY key = nullptr;
  if (uint32_t error = kp::regCreateKey(kp::HKEY_CLASSES_ROOT, path.c_str(), &key)) return error;
  return kp::regCloseKey(key);
}

std::u16string classKey(const ClassRegistration& c) { return u"CLSID\\" + c.clsid.toString(); }

// Maps a readable name to the class id. For the version-independent name, currentVersion adds a
// CurVer key pointing to the versioned name; for the versioned name it is null and the key is left
// out.
uint32_t writeProgId(const ClassRegistration& c, const char16_t* name, const char16_t* currentVersion) {
  const std::u16string key(name);
  const std::u16string description = c.description ? c.description : u"";
  if (uint32_t e = setText(key, nullptr, description)) return e;
  if (uint32_t e = setText(key + u"\\CLSID", nullptr, c.clsid.toString())) return e;
  if (currentVersion)
    if (uint32_t e = setText(key + u"\\CurVer", nullptr, currentVersion)) return e;
  return 0;
}

// The first error sticks in e and turns the remaining steps into no-ops, so the caller gets the
// original cause. Optional fields that are null leave no key behind.
uint32_t writeClass(const ClassRegistration& c, const std::u16string& module) {
  const std::u16string key = classKey(c);
  uint32_t e = setText(key, nullptr, c.description ? c.description : u"");
  if (!e && c.progId) e = setText(key + u"\\ProgID", nullptr, c.progId);
  if (!e && c.versionIndependentProgId)
    e = setText(key + u"\\VersionIndependentProgID", nullptr, c.versionIndependentProgId);
  if (!e) e = setText(key + u"\\InprocServer32", nullptr, module);
  if (!e && c.threadingModel) e = setText(key + u"\\InprocServer32", u"ThreadingModel", c.threadingModel);
  if (!e && c.programmable) e = createKey(key + u"\\Programmable");
  if (!e && c.control) e = createKey(key + u"\\Control");
  if (!e && c.insertable) e = createKey(key + u"\\Insertable");
  // The value joins the module path and the resource id: "/opt/a.so" with id 101 gives "/opt/a.so,
  // 101".
  if (!e && c.toolboxBitmapId)
    e = setText(key + u"\\ToolboxBitmap32", nullptr, module + u", " + kp::utf8ToUtf16(std::to_string(*c.toolboxBitmapId)));
  if (!e && c.miscStatus)
    e = setText(key + u"\\MiscStatus", nullptr, kp::utf8ToUtf16(std::to_string(*c.miscStatus)));
  for (const auto& aspect : c.miscStatusAspects) {
    if (e) break;
    // Each aspect gets its own subkey beside the general status: aspect 1 with status 131 stores
    // "131" under MiscStatus\1.
    e = setText(key + u"\\MiscStatus\\" + kp::utf8ToUtf16(std::to_string(aspect.aspect)), nullptr,
                kp::utf8ToUtf16(std::to_string(aspect.status)));
  }
  if (!e && c.typeLib) e = setText(key + u"\\TypeLib", nullptr, c.typeLib->toString());
  if (!e && c.version) e = setText(key + u"\\Version", nullptr, c.version);
  for (const auto& extra : c.extraValues) {
    if (e) break;
    std::u16string path = key;
    // A null or empty key puts the value on the class key itself.
    if (extra.key && *extra.key) path += u"\\" + std::u16string(extra.key);
    // No name and no text: an empty marker key, like Programmable.
    e = !extra.name && !extra.value ? createKey(path) : setText(path, extra.name, extra.value ? extra.value : u"");
  }
  return e;
}

uint32_t removeKey(const std::u16string& path) {
  const uint32_t error = kp::regDeleteTree(kp::HKEY_CLASSES_ROOT, path.c_str());
  // Treating a missing key as success lets unregistering run twice, or after a partial
  // registration.
  return error == 2 ? 0 : error;  // already gone is fine
}

// Commits only when every step succeeded. A failed commit takes the same path as a failed step:
// roll back, log the registry error, and return the general failure code, which does not carry
// that error.
HRESULT finish(kp::RegistryTransaction& transaction, uint32_t error, const char* what,
               HRESULT failure = SELFREG_E_CLASS) {
  if (!error) error = transaction.commit();
  if (!error) return S_OK;
  transaction.rollback();
  kp::debugOutputf("kvxcom: %s failed with registry error %u\n", what, error);
  return failure;
}

// The class that marshals dual and dispatch interfaces on the original
// platform; tools read it to tell an Automation interface.
constexpr GUID kAutomationMarshaller{0x00020424, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// A library without a version is filed under "1.0", the same default registerTypeLib uses for the
// Version values of its interfaces.
std::u16string typeLibVersionKey(const TypeLibRegistration& library) {
  return u"TypeLib\\" + library.libid.toString() + u"\\" + (library.version ? library.version : u"1.0");
}

// A key that cannot be opened or queried counts as having no subkeys.
bool hasSubkeys(const std::u16string& path) {
  kp::HKEY key = nullptr;
  if (kp::regOpenKey(kp::HKEY_CLASSES_ROOT, path.c_str(), &key) != 0) return false;
  kp::RegKeyInfo info;
  const uint32_t error = kp::regQueryInfoKey(key, &info);
  kp::regCloseKey(key);
  return error == 0 && info.subKeyCount > 0;
}

}  // namespace

HRESULT registerServer(std::span<const ClassRegistration> classes, const std::filesystem::path& modulePath) {
  if (!modulePath.is_absolute()) return E_INVALIDARG;  // the lookup refuses relative paths
  const std::u16string module = kp::utf8ToUtf16(modulePath.string());
  kp::RegistryTransaction transaction;
  // If the transaction could not start, its error skips every step below and reaches finish like
  // any other failure.
  uint32_t error = transaction.status();
  for (const auto& c : classes) {
    if (!error && c.progId && *c.progId) error = writeProgId(c, c.progId, nullptr);
    // The versioned name goes in as currentVersion, so the general name points to it; without one,
    // no CurVer is written.
    if (!error && c.versionIndependentProgId && *c.versionIndependentProgId) error = writeProgId(c, c.versionIndependentProgId, c.progId);
    if (!error) error = writeClass(c, module);
  }
  return finish(transaction, error, "registering");
}

HRESULT unregisterServer(std::span<const ClassRegistration> classes) {
  kp::RegistryTransaction transaction;
  uint32_t error = transaction.status();
  for (const auto& c : classes) {
    // An empty name is skipped because its path would be empty too and would not name a key below
    // the root.
    if (!error && c.progId && *c.progId) error = removeKey(c.progId);
    if (!error && c.versionIndependentProgId && *c.versionIndependentProgId) error = removeKey(c.versionIndependentProgId);
    if (!error) error = removeKey(classKey(c));
  }
  return finish(transaction, error, "unregistering");
}

HRESULT registerTypeLib(const TypeLibRegistration& library, const std::filesystem::path& modulePath) {
  if (!modulePath.is_absolute()) return E_INVALIDARG;
  const std::u16string module = kp::utf8ToUtf16(modulePath.string());
  const std::u16string folder = kp::utf8ToUtf16(modulePath.parent_path().string());
  const std::u16string version = library.version ? library.version : u"1.0";
  const std::u16string key = typeLibVersionKey(library);
  kp::RegistryTransaction transaction;
  uint32_t error = transaction.status();
  if (!error) error = setText(key, nullptr, library.description ? library.description : u"");
  // Type library keys run version, locale, platform; 0 is the neutral locale.
  if (!error) error = setText(key + u"\\0\\win32", nullptr, module);
  if (!error) error = setText(key + u"\\FLAGS", nullptr, u"0");
  if (!error) error = setText(key + u"\\HELPDIR", nullptr, folder);
  for (const auto& entry : library.interfaces) {
    const std::u16string interfaceKey = u"Interface\\" + entry.iid.toString();
    if (!error) error = setText(interfaceKey, nullptr, entry.name ? entry.name : u"");
    if (!error) error = setText(interfaceKey + u"\\ProxyStubClsid32", nullptr, kAutomationMarshaller.toString());
    if (!error) error = setText(interfaceKey + u"\\TypeLib", nullptr, library.libid.toString());
    if (!error) error = setText(interfaceKey + u"\\TypeLib", u"Version", version);
  }
  return finish(transaction, error, "registering a type library", SELFREG_E_TYPELIB);
}

HRESULT unregisterTypeLib(const TypeLibRegistration& library) {
  const std::u16string libraryKey = u"TypeLib\\" + library.libid.toString();
  kp::RegistryTransaction transaction;
  uint32_t error = transaction.status();
  // The version goes first so that the subkey check below sees only the others. With 1.0 and 2.0
  // registered, removing 1.0 leaves 2.0, and the library key stays.
  if (!error) error = removeKey(typeLibVersionKey(library));
  // Another version of the library may still be registered.
  if (!error && !hasSubkeys(libraryKey)) error = removeKey(libraryKey);
  for (const auto& entry : library.interfaces) {
    if (!error) error = removeKey(u"Interface\\" + entry.iid.toString());
  }
  return finish(transaction, error, "unregistering a type library", SELFREG_E_TYPELIB);
}

}  // namespace kvx::com
