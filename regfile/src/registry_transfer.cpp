#include "kvx/regfile/registry_transfer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "kvx/platform/platform_error.h"
#include "kvx/platform/text.h"

namespace kvx::regfile {

using namespace platform;

platform::HKEY rootKey(Root root) {
  switch (root) {
    case Root::LocalMachine: return HKEY_LOCAL_MACHINE;
    case Root::CurrentUser: return HKEY_CURRENT_USER;
    case Root::ClassesRoot: return HKEY_CLASSES_ROOT;
  }
  return nullptr;
}

std::string describeRegistryError(uint32_t error) {
  switch (error) {
    case error::kFileNotFound: return "not found";
    case error::kAccessDenied: return "access denied (the roots and Software\\Classes cannot be deleted)";
    case error::kInvalidHandle: return "invalid handle";
    case error::kInvalidParameter:
      return "invalid name or parameter (key names have 1 to 255 characters, key paths at most 512 levels)";
    case error::kBusy: return "the registry stayed locked by another process";
    case error::kDiskFull: return "disk full";
    case error::kBadDatabase: return "the registry database is damaged or from a newer version";
    case error::kCantOpen: return "the registry database cannot be opened";
    case error::kCantRead: return "the registry database cannot be read";
    case error::kCantWrite: return "the registry database cannot be written";
    case error::kKeyDeleted: return "the key was deleted meanwhile";
    default: return "registry error " + std::to_string(error);
  }
}

namespace {

std::string keyText(const KeyPath& key) { return utf16ToUtf8(formatKeyPath(key)); }

std::optional<ApplyError> applySection(const KeySection& section) {
  HKEY root = rootKey(section.key.root);
  if (section.remove) {
    // [-HKEY_LOCAL_MACHINE] names a root, which never goes; the registry's
    // tree delete would read the empty path as "everything below it".
    uint32_t error =
        section.key.subkey.empty() ? error::kAccessDenied : regDeleteTree(root, section.key.subkey.c_str());
    if (error == error::kSuccess || error == error::kFileNotFound) return std::nullopt;
    return ApplyError{section.line, "cannot delete " + keyText(section.key) + ": " + describeRegistryError(error)};
  }
  HKEY key = nullptr;
  uint32_t error = regCreateKey(root, section.key.subkey.c_str(), &key);
  if (error != error::kSuccess)
    return ApplyError{section.line, "cannot create " + keyText(section.key) + ": " + describeRegistryError(error)};
  std::optional<ApplyError> failure;
  for (const ValueEntry& value : section.values) {
    error = value.remove ? regDeleteValue(key, value.name.c_str())
                         : regSetValue(key, value.name.c_str(), value.type, value.data.data(),
                                       static_cast<uint32_t>(value.data.size()));
    if (error != error::kSuccess && !(value.remove && error == error::kFileNotFound)) {
      failure = ApplyError{value.line, std::string(value.remove ? "cannot delete" : "cannot set") + " value \"" +
                                           utf16ToUtf8(value.name) + "\": " + describeRegistryError(error)};
      break;
    }
  }
  regCloseKey(key);
  return failure;
}

}  // namespace

std::optional<ApplyError> applyRegFile(const RegFile& file) {
  RegistryTransaction transaction;
  if (transaction.status() != error::kSuccess)
    return ApplyError{0, "cannot begin a registry transaction: " + describeRegistryError(transaction.status())};
  for (const KeySection& section : file.sections)
    if (std::optional<ApplyError> failure = applySection(section)) return failure;  // rolled back
  if (uint32_t error = transaction.commit())
    return ApplyError{0, "cannot commit the import: " + describeRegistryError(error)};
  return std::nullopt;
}

namespace {

// Fills the section's values with the key's.
uint32_t readValues(HKEY key, KeySection& section) {
  RegKeyInfo info;
  if (uint32_t error = regQueryInfoKey(key, &info)) return error;
  section.values.clear();
  std::u16string name(info.maxValueNameLength + 1, u'\0');
  std::vector<uint8_t> data(std::max<uint32_t>(info.maxValueLength, 1));
  for (uint32_t index = 0; index < info.valueCount; ++index) {
    uint32_t nameLength = static_cast<uint32_t>(name.size());
    uint32_t size = static_cast<uint32_t>(data.size());
    ValueEntry value;
    if (uint32_t error = regEnumValue(key, index, name.data(), &nameLength, &value.type, data.data(), &size))
      return error;
    value.name.assign(name.data(), nameLength);
    value.data.assign(data.begin(), data.begin() + size);
    section.values.push_back(std::move(value));
  }
  return error::kSuccess;
}

// The name of the subkey at `index`; kNoMoreItems past the last one.
uint32_t subkeyName(HKEY key, uint32_t index, std::u16string& name) {
  name.resize(kMaxKeyNameLength + 1);
  for (;;) {
    uint32_t length = static_cast<uint32_t>(name.size());
    const uint32_t error = regEnumKey(key, index, name.data(), &length);
    if (error == error::kMoreData) {
      name.resize(length + 1);
      continue;
    }
    if (error == error::kSuccess) name.resize(length);
    return error;
  }
}

// The keys open from the top of the branch down to the one being read, each
// with the length of its path and the subkey to visit next. The walk keeps
// its place here rather than on the call stack, so a branch of any depth is
// read in memory that grows only with the depth.
class OpenKeys {
public:
  OpenKeys() = default;
  ~OpenKeys() {
    while (!keys_.empty()) pop();
  }
  OpenKeys(const OpenKeys&) = delete;
  OpenKeys& operator=(const OpenKeys&) = delete;

  struct Key {
    HKEY handle;
    size_t pathLength;
    uint32_t nextSubkey = 0;
  };
  void push(HKEY handle, size_t pathLength) { keys_.push_back(Key{handle, pathLength}); }
  void pop() {
    regCloseKey(keys_.back().handle);
    keys_.pop_back();
  }
  bool empty() const { return keys_.empty(); }
  Key& deepest() { return keys_.back(); }

private:
  std::vector<Key> keys_;
};

// Hands on the section of the key the walk just reached and, after it, those
// of its subkeys, depth first. `section.key` holds the top's path on entry
// and the path of the key that failed on a failure.
uint32_t exportBranch(HKEY top, KeySection& section, const SectionHandler& handle) {
  OpenKeys open;
  open.push(top, section.key.subkey.size());
  if (uint32_t error = readValues(top, section)) return error;
  handle(section);
  std::u16string name;
  while (!open.empty()) {
    OpenKeys::Key& parent = open.deepest();
    uint32_t error = subkeyName(parent.handle, parent.nextSubkey++, name);
    if (error == error::kNoMoreItems) {
      open.pop();
      if (!open.empty()) section.key.subkey.resize(open.deepest().pathLength);
      continue;
    }
    if (error) return error;
    HKEY child = nullptr;
    error = regOpenKey(parent.handle, name.c_str(), &child);
    if (!section.key.subkey.empty()) section.key.subkey += u'\\';
    section.key.subkey += name;
    if (error) return error;
    open.push(child, section.key.subkey.size());
    if ((error = readValues(child, section))) return error;
    handle(section);
  }
  return error::kSuccess;
}

}  // namespace

std::optional<std::string> exportRegistry(const std::optional<KeyPath>& key, const SectionHandler& handle) {
  // Held for its snapshot: nothing is written, and the end of the scope
  // rolls it back.
  RegistryTransaction transaction;
  if (transaction.status() != error::kSuccess)
    return "cannot read the registry: " + describeRegistryError(transaction.status());
  std::vector<KeyPath> tops;
  if (key)
    tops.push_back(*key);
  else
    tops = {KeyPath{Root::LocalMachine, {}}, KeyPath{Root::CurrentUser, {}}};
  KeySection section;
  for (const KeyPath& top : tops) {
    section.key = top;
    HKEY opened = nullptr;
    uint32_t error = regOpenKey(rootKey(top.root), top.subkey.c_str(), &opened);
    if (error == error::kSuccess) error = exportBranch(opened, section, handle);
    if (error) return "cannot read " + keyText(section.key) + ": " + describeRegistryError(error);
  }
  return std::nullopt;
}

}  // namespace kvx::regfile
