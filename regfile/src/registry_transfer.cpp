#include "kvx/regfile/registry_transfer.h"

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
    case error::kInvalidParameter: return "invalid name or parameter";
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

// Reads one key and, after it, each of its subkeys.
uint32_t exportKey(HKEY key, const KeyPath& path, RegFile* file) {
  RegKeyInfo info;
  if (uint32_t error = regQueryInfoKey(key, &info)) return error;
  KeySection section;
  section.key = path;
  std::u16string name(std::max(info.maxValueNameLength, info.maxSubKeyLength) + 1, u'\0');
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
  file->sections.push_back(std::move(section));
  for (uint32_t index = 0; index < info.subKeyCount; ++index) {
    uint32_t nameLength = static_cast<uint32_t>(name.size());
    if (uint32_t error = regEnumKey(key, index, name.data(), &nameLength)) return error;
    std::u16string childName(name.data(), nameLength);
    HKEY child = nullptr;
    if (uint32_t error = regOpenKey(key, childName.c_str(), &child)) return error;
    KeyPath childPath = path;
    childPath.subkey += (childPath.subkey.empty() ? u"" : u"\\") + childName;
    uint32_t error = exportKey(child, childPath, file);
    regCloseKey(child);
    if (error) return error;
  }
  return error::kSuccess;
}

}  // namespace

std::variant<RegFile, std::string> exportRegistry(const std::optional<KeyPath>& key) {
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
  RegFile file;
  for (const KeyPath& top : tops) {
    HKEY opened = nullptr;
    uint32_t error = regOpenKey(rootKey(top.root), top.subkey.c_str(), &opened);
    if (error == error::kSuccess) {
      error = exportKey(opened, top, &file);
      regCloseKey(opened);
    }
    if (error) return "cannot read " + keyText(top) + ": " + describeRegistryError(error);
  }
  return file;
}

}  // namespace kvx::regfile
