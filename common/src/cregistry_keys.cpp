// CRegistry: keeping, creating, enumerating and deleting keys.
#include <string>

#include "kvx/cregistry.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/status_exception.h"
#include "kvx/platform/text.h"
#include "kvx/status_codes.h"

using namespace kvx::platform;
namespace codes = kvx::status::registry;

namespace {

// Closes a key on every way out, raises included.
class KeyCloser {
public:
  explicit KeyCloser(HKEY key) : key_(key) {}
  ~KeyCloser() {
    if (key_) regCloseKey(key_);
  }
  KeyCloser(const KeyCloser&) = delete;
  KeyCloser& operator=(const KeyCloser&) = delete;

private:
  HKEY key_;
};

size_t lengthOf(const char16_t* text) { return text ? utf16Length(text) : 0; }

}  // namespace

CRegistry::~CRegistry() {
  if (open_) regCloseKey(key_);
}

void CRegistry::keep(HKEY key) {
  // A second Create or Open replaces the key; the first one must not leak.
  if (open_) regCloseKey(key_);
  key_ = key;
  open_ = true;
}

void CRegistry::Create(HKEY parent, const char16_t* subkey) {
  HKEY key = nullptr;
  uint32_t error = regCreateKey(parent, subkey, &key);
  if (error != error::kSuccess) {
    debugOutput("CRegistry::Create Error\n");
    kvx::raise(codes::kCreateFailed, true, error);
    return;
  }
  keep(key);
}

void CRegistry::Open(HKEY parent, const char16_t* subkey) {
  HKEY key = nullptr;
  uint32_t error = regOpenKey(parent, subkey, &key);
  if (error != error::kSuccess) {
    debugOutput("CRegistry::Open Error\n");
    kvx::raise(codes::kOpenFailed, true, error);
    return;
  }
  keep(key);
}

void CRegistry::SetKeyAndValue(HKEY root, const char16_t* key, const char16_t* subkey, const char16_t* text) {
  size_t keyLength = lengthOf(key);
  if (keyLength >= 256) {
    debugOutput("CRegistry::SetKeyAndValue Error - KeyTooLarge1\n");
    kvx::raise(codes::kKeyTooLarge);
    return;  // resumed: a key that long is still not created
  }
  std::u16string path(key ? key : u"");
  if (subkey) {
    path += u'\\';
    path += subkey;
  }
  if (path.size() > 255) {
    debugOutput("CRegistry::SetKeyAndValue - KeyTooLarge2\n");
    kvx::raise(codes::kKeyTooLarge);
    return;
  }
  HKEY created = nullptr;
  uint32_t error = regCreateKey(root, path.c_str(), &created);
  if (error != error::kSuccess) {
    debugOutput("CRegistry::SetKeyAndValue - RegCreateKeyEx Error\n");
    kvx::raise(codes::kSetKeyCreateFailed, true, error);
    return;
  }
  KeyCloser closer(created);
  if (!text) return;
  uint32_t size = static_cast<uint32_t>((utf16Length(text) + 1) * sizeof(char16_t));
  error = regSetValue(created, nullptr, REG_SZ, text, size);
  if (error != error::kSuccess) {
    debugOutput("CRegistry::SetKeyAndValue - RegSetValueEx Error\n");
    kvx::raise(codes::kSetKeyValueFailed, true, error);
  }
}

bool CRegistry::EnumKey(uint32_t index, char16_t* name, uint32_t* nameLength) {
  uint32_t error = regEnumKey(key_, index, name, nameLength);
  if (error == error::kSuccess) return true;
  if (error != error::kNoMoreItems) kvx::raise(codes::kEnumerationFailed, true, error);
  return false;
}

int CRegistry::GetSubKeyCount() {
  RegKeyInfo info;
  uint32_t error = regQueryInfoKey(key_, &info);
  if (error != error::kSuccess) {
    kvx::raise(codes::kKeyInfoFailed, true, error);
    return 0;
  }
  return static_cast<int>(info.subKeyCount);
}

void CRegistry::ReadString(HKEY root, const char16_t* subkey, const char16_t* name, char16_t* buffer,
                           int characters) {
  CRegistry registry;
  registry.Open(root, subkey);
  if (!registry.isOpen()) return;  // the open failed and was resumed: there is nothing to read
  registry.QueryValue(name, buffer, characters);
}

void CRegistry::DeleteKey(HKEY root, const char16_t* key) {
  HKEY opened = nullptr;
  uint32_t error = regOpenKey(root, key, &opened);
  if (error != error::kSuccess) {
    kvx::raise(codes::kDeleteOpenFailed, true, error);
    return;
  }
  KeyCloser closer(opened);
  // One transaction for the whole branch: another process never sees it
  // half-deleted, and a failure leaves it whole.
  RegistryTransaction transaction;
  error = transaction.status();
  if (error == error::kSuccess) {
    // The registry's tree delete keeps the top key when the path is empty,
    // so the key named by an empty path is removed in a second step.
    bool topIsRoot = !key || std::u16string_view(key).find_first_not_of(u'\\') == std::u16string_view::npos;
    error = regDeleteTree(root, topIsRoot ? nullptr : key);
    if (error == error::kSuccess && topIsRoot) error = regDeleteKey(root, u"");
    if (error == error::kSuccess) error = transaction.commit();
  }
  if (error != error::kSuccess) {
    transaction.rollback();
    kvx::raise(codes::kDeleteFailed, true, error);
  }
}
