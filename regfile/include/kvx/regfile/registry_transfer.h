// Moving .reg content into and out of the device registry.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "kvx/platform/registry.h"
#include "kvx/regfile/reg_file.h"

namespace kvx::regfile {

platform::HKEY rootKey(Root root);

// Text for a registry error number, for messages to people.
std::string describeRegistryError(uint32_t error);

struct ApplyError {
  int line = 0;  // of the section or value that failed; 0 when nothing began
  std::string message;
};

// Carries out the file in one registry transaction: sections create their
// keys, [-KEY] removes a branch (a missing one is fine), values are set, and
// "name"=- removes a value (a missing one is fine). On any failure nothing of
// the file is kept.
std::optional<ApplyError> applyRegFile(const RegFile& file);

// The branch at `key` (the whole registry, HKEY_LOCAL_MACHINE then
// HKEY_CURRENT_USER, when none is given) as sections in enumeration order,
// each key followed by its subkeys. Read in one transaction, so the result is
// one consistent state. A message when the key cannot be read.
std::variant<RegFile, std::string> exportRegistry(const std::optional<KeyPath>& key);

}  // namespace kvx::regfile
