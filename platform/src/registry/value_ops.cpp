// Reading, writing, enumerating and deleting values.
#include <cstring>
#include <limits>
#include <string>

#include "kvx/platform/platform_error.h"
#include "kvx/platform/registry.h"
#include "registry/case_fold.h"
#include "registry/key_path.h"

namespace kvx::platform {

using namespace registry;

namespace {

std::u16string_view nameOf(const char16_t* name) { return name ? std::u16string_view(name) : std::u16string_view(); }

// Copies a found value out under the buffer rules of registry.h.
uint32_t copyData(const Statement& row, int column, void* data, uint32_t* size) {
  uint32_t bytes = row.columnBytes(column);
  if (data) {
    if (*size < bytes) {
      *size = bytes;
      return error::kMoreData;
    }
    if (bytes) std::memcpy(data, row.columnBlob(column), bytes);
  }
  if (size) *size = bytes;
  return error::kSuccess;
}

}  // namespace

uint32_t regQueryValue(HKEY key, const char16_t* name, uint32_t* type, void* data, uint32_t* size) {
  if (data && !size) return error::kInvalidParameter;
  CallTarget target = targetOf(key);
  if (target.error) return target.error;
  // Folded into this thread's buffer: reads are the hot path and should not
  // allocate.
  thread_local std::u16string folded;
  foldRegistryNameInto(nameOf(name), folded);
  Statement value(*target.connection, Sql::FindValue);
  if (!value.valid()) return error::kGenFailure;
  value.bind(1, target.key);
  value.bindText(2, folded);
  int rc = value.step();
  if (rc == SQLITE_ROW) {
    if (type) *type = static_cast<uint32_t>(value.columnInt(0));
    return copyData(value, 1, data, size);
  }
  if (rc != SQLITE_DONE) return errorFromSqlite(rc, false);
  // Every value goes with its key in one transaction, so a value row found
  // proves the key alive; only a miss needs to ask which case it is.
  uint32_t exists = checkKeyExists(*target.connection, target.key);
  return exists == error::kSuccess ? error::kFileNotFound : exists;
}

uint32_t regSetValue(HKEY key, const char16_t* name, uint32_t type, const void* data, uint32_t size) {
  if (!data && size) return error::kInvalidParameter;
  // Data too large to keep is a bad argument, not a passing shortage: it is
  // refused with ERROR_INVALID_PARAMETER (87), the number the registry API
  // gives for every argument beyond its limits (an over-long value name
  // above), rather than ERROR_NOT_ENOUGH_MEMORY (8), which would invite a
  // retry that can never succeed. The limit is the database's: a size an
  // int cannot count is refused here, anything over SQLite's own length
  // limit when it is bound (SQLITE_TOOBIG, which maps to the same 87).
  if (size > static_cast<uint32_t>(std::numeric_limits<int>::max())) return error::kInvalidParameter;
  std::u16string_view valueName = nameOf(name);
  if (valueName.size() > kMaxValueNameLength) return error::kInvalidParameter;
  CallTarget target = targetOf(key);
  if (target.error) return target.error;
  Connection& connection = *target.connection;
  CallScope scope(connection, CallScope::Write);
  if (scope.status()) return scope.status();
  auto write = [&]() -> uint32_t {
    if (uint32_t exists = checkKeyExists(connection, target.key)) return exists;
    std::u16string folded = foldRegistryName(valueName);
    Statement upsert(connection, Sql::UpsertValue);
    if (!upsert.valid()) return error::kGenFailure;
    upsert.bind(1, target.key);
    upsert.bindText(2, folded);
    upsert.bindText(3, valueName);
    upsert.bind(4, type);
    upsert.bindBlob(5, data, size);
    int rc = upsert.step();
    return rc == SQLITE_DONE ? error::kSuccess : errorFromSqlite(rc, true);
  };
  return scope.finish(write());
}

uint32_t regDeleteValue(HKEY key, const char16_t* name) {
  CallTarget target = targetOf(key);
  if (target.error) return target.error;
  Connection& connection = *target.connection;
  CallScope scope(connection, CallScope::Write);
  if (scope.status()) return scope.status();
  auto remove = [&]() -> uint32_t {
    std::u16string folded = foldRegistryName(nameOf(name));
    Statement erase(connection, Sql::DeleteValue);
    if (!erase.valid()) return error::kGenFailure;
    erase.bind(1, target.key);
    erase.bindText(2, folded);
    int rc = erase.step();
    if (rc != SQLITE_DONE) return errorFromSqlite(rc, true);
    if (sqlite3_changes(connection.db()) > 0) return error::kSuccess;
    uint32_t exists = checkKeyExists(connection, target.key);
    return exists == error::kSuccess ? error::kFileNotFound : exists;
  };
  return scope.finish(remove());
}

uint32_t regEnumValue(HKEY key, uint32_t index, char16_t* name, uint32_t* nameLength, uint32_t* type, void* data,
                      uint32_t* size) {
  if ((name && !nameLength) || (data && !size)) return error::kInvalidParameter;
  CallTarget target = targetOf(key);
  if (target.error) return target.error;
  Statement value(*target.connection, Sql::ValueAt);
  if (!value.valid()) return error::kGenFailure;
  value.bind(1, target.key);
  value.bind(2, index);
  int rc = value.step();
  if (rc == SQLITE_DONE) {
    uint32_t exists = checkKeyExists(*target.connection, target.key);
    return exists == error::kSuccess ? error::kNoMoreItems : exists;
  }
  if (rc != SQLITE_ROW) return errorFromSqlite(rc, false);
  std::u16string_view found = value.columnText(0);
  uint32_t length = static_cast<uint32_t>(found.size());
  uint32_t bytes = value.columnBytes(2);
  if (type) *type = static_cast<uint32_t>(value.columnInt(1));
  if ((name && *nameLength < length + 1) || (data && *size < bytes)) {
    if (nameLength) *nameLength = length;
    if (size) *size = bytes;
    return error::kMoreData;
  }
  if (name) {
    std::memcpy(name, found.data(), found.size() * sizeof(char16_t));
    name[length] = u'\0';
  }
  if (nameLength) *nameLength = length;
  return copyData(value, 2, data, size);
}

}  // namespace kvx::platform
