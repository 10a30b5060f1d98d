// Opening, creating, enumerating, describing and deleting keys.
#include <cstring>

#include "kvx/platform/platform_error.h"
#include "kvx/platform/registry.h"
#include "registry/handles.h"
#include "registry/key_path.h"

namespace kvx::platform {

using namespace registry;

namespace {

// The bound is inclusive, so the key whose id equals kLastProtectedId is protected as well.
bool isProtected(KeyId key) { return key <= kLastProtectedId; }

// For statements that give no rows: only SQLITE_DONE counts as success, so even SQLITE_ROW goes to
// the error mapping.
uint32_t stepDone(Statement& statement, bool writing) {
  int rc = statement.step();
  return rc == SQLITE_DONE ? error::kSuccess : errorFromSqlite(rc, writing);
}

// Fits only statements whose single parameter is the key id. A delete that matches no row still
// ends in SQLITE_DONE, so "nothing to delete" is success here.
uint32_t runOnKey(Connection& connection, Sql which, KeyId key) {
  Statement statement(connection, which);
  if (!statement.valid()) return error::kGenFailure;
  statement.bind(1, key);
  return stepDone(statement, true);
}

// One step is enough, because the first row already proves that a child exists. After a storage
// error *result is false too, so the return value must be checked first.
uint32_t hasChildren(Connection& connection, KeyId key, bool* result) {
  Statement any(connection, Sql::HasChildren);
  if (!any.valid()) return error::kGenFailure;
  any.bind(1, key);
  int rc = any.step();
  *result = rc == SQLITE_ROW;
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? error::kSuccess : errorFromSqlite(rc, false);
}

// The child check and the two deletes are separate statements, so the caller must hold a write
// scope around them; otherwise a child could be added in between.
uint32_t deleteSingleKey(Connection& connection, KeyId key) {
  if (isProtected(key)) return error::kAccessDenied;
  bool children = false;
  if (uint32_t failure = hasChildren(connection, key, &children)) return failure;
  // The original API refuses to delete a key that still has subkeys.
  if (children) return error::kAccessDenied;
  // The values must go in the same transaction as the key row: regQueryValue takes a value it
  // finds as proof that the key still exists.
  if (uint32_t failure = runOnKey(connection, Sql::DeleteKeyValues, key)) return failure;
  return runOnKey(connection, Sql::DeleteKeyRow, key);
}

// Empties the key in either case; includingTop decides only whether the row of `top` goes too.
// That is why the protection check applies only then: a protected key may be emptied but not
// removed. Like deleteSingleKey, this needs the caller's write scope, since a failure may come
// after some of the deletes have run.
uint32_t deleteBranch(Connection& connection, KeyId top, bool includingTop) {
  if (includingTop && isProtected(top)) return error::kAccessDenied;
  if (uint32_t failure = runOnKey(connection, Sql::DeleteBranchValues, top)) return failure;
  if (uint32_t failure = runOnKey(connection, Sql::DeleteBranchKeys, top)) return failure;
  if (uint32_t failure = runOnKey(connection, Sql::DeleteKeyValues, top)) return failure;
  return includingTop ? runOnKey(connection, Sql::DeleteKeyRow, top) : error::kSuccess;
}

}  // namespace

// A null or empty subkey yields no names, so the walk ends at the parent itself and the caller
// gets a second handle to the same key, to be closed separately. The path is checked before the
// handle, so a malformed path is reported even when the parent is unknown.
uint32_t regOpenKey(HKEY parent, const char16_t* subkey, HKEY* result) {
  if (!result) return error::kInvalidParameter;
  *result = nullptr;
  std::vector<std::u16string_view> names;
  if (uint32_t failure = splitKeyPath(subkey, &names)) return failure;
  CallTarget target = targetOf(parent);
  if (target.error) return target.error;
  // The walk makes one query per name and counts on all of them seeing the same snapshot.
  CallScope scope(*target.connection, CallScope::Read);
  if (scope.status()) return scope.status();
  KeyId key = 0;
  uint32_t failure = scope.finish(walkKeyPath(*target.connection, target.key, names, &key));
  // Added only once the scope has ended well, so a failed call leaves no entry in the handle table
  // that nobody could close.
  if (failure == error::kSuccess) *result = addHandle(key);
  return failure;
}

// The disposition speaks of the last key in the path and is written only on success. A missing key
// on the way means the last one is missing too, so REG_OPENED_EXISTING_KEY also says that no key
// was made at all.
uint32_t regCreateKey(HKEY parent, const char16_t* subkey, HKEY* result, uint32_t* disposition) {
  if (!result) return error::kInvalidParameter;
  *result = nullptr;
  std::vector<std::u16string_view> names;
  if (uint32_t failure = splitKeyPath(subkey, &names)) return failure;
  CallTarget target = targetOf(parent);
  if (target.error) return target.error;
  CallScope scope(*target.connection, CallScope::Write);
  if (scope.status()) return scope.status();
  KeyId key = 0;
  bool created = false;
  uint32_t failure = scope.finish(createKeyPath(*target.connection, target.key, names, &key, &created));
  if (failure != error::kSuccess) return failure;
  *result = addHandle(key);
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return error::kSuccess;
}

// Closing touches only the handle table, not the database. Predefined roots have no entry there
// and can be closed any number of times, while a second close of another handle gives
// kInvalidHandle. A handle from before an instance switch can still be closed, because
// removeHandle does not compare generations.
uint32_t regCloseKey(HKEY key) {
  if (isPredefinedHandle(key)) return error::kSuccess;
  return removeHandle(key) ? error::kSuccess : error::kInvalidHandle;
}

// Checks the handle alone; whether the key still exists in the database is not asked.
uint32_t regFlushKey(HKEY key) {
  KeyId id = 0;
  return keyOfHandle(key, &id) ? error::kSuccess : error::kInvalidHandle;
}

// On entry *nameLength is the room in characters including the terminator; on return it is the
// length without it. For a name of 8 characters the caller must pass at least 9: with 8 it gets
// kMoreData and *nameLength set to 8, so a retry has to add one.
uint32_t regEnumKey(HKEY key, uint32_t index, char16_t* name, uint32_t* nameLength) {
  if (!name || !nameLength) return error::kInvalidParameter;
  CallTarget target = targetOf(key);
  if (target.error) return target.error;
  Statement child(*target.connection, Sql::ChildAt);
  if (!child.valid()) return error::kGenFailure;
  child.bind(1, target.key);
  child.bind(2, index);
  int rc = child.step();
  if (rc == SQLITE_DONE) {
    // No row means either that the index is past the last child or that the key itself is gone;
    // this second query tells the two apart.
    uint32_t exists = checkKeyExists(*target.connection, target.key);
    return exists == error::kSuccess ? error::kNoMoreItems : exists;
  }
  if (rc != SQLITE_ROW) return errorFromSqlite(rc, false);
  std::u16string_view found = child.columnText(0);
  uint32_t length = static_cast<uint32_t>(found.size());
  if (*nameLength < length + 1) {
    *nameLength = length;
    return error::kMoreData;
  }
  std::memcpy(name, found.data(), found.size() * sizeof(char16_t));
  name[length] = u'\0';
  *nameLength = length;
  return error::kSuccess;
}

uint32_t regQueryInfoKey(HKEY key, RegKeyInfo* info) {
  if (!info) return error::kInvalidParameter;
  CallTarget target = targetOf(key);
  if (target.error) return target.error;
  Connection& connection = *target.connection;
  // Holds the existence check and both statistics queries to one snapshot, so the counts and
  // lengths belong together.
  CallScope scope(connection, CallScope::Read);
  if (scope.status()) return scope.status();
  // A lambda, so that each early return inside still passes through scope.finish below. The fields
  // of *info are filled only after both queries have given their row.
  auto collect = [&]() -> uint32_t {
    if (uint32_t exists = checkKeyExists(connection, target.key)) return exists;
    Statement children(connection, Sql::ChildStats);
    Statement values(connection, Sql::ValueStats);
    if (!children.valid() || !values.valid()) return error::kGenFailure;
    children.bind(1, target.key);
    values.bind(1, target.key);
    int rc = children.step();
    if (rc != SQLITE_ROW) return errorFromSqlite(rc, false);
    rc = values.step();
    if (rc != SQLITE_ROW) return errorFromSqlite(rc, false);
    info->subKeyCount = static_cast<uint32_t>(children.columnInt(0));
    // Halved to turn bytes into UTF-16 units: 16 bytes make a length of 8. The value data length
    // below stays in bytes.
    info->maxSubKeyLength = static_cast<uint32_t>(children.columnInt(1) / 2);
    info->valueCount = static_cast<uint32_t>(values.columnInt(0));
    info->maxValueNameLength = static_cast<uint32_t>(values.columnInt(1) / 2);
    info->maxValueLength = static_cast<uint32_t>(values.columnInt(2));
    return error::kSuccess;
  };
  return scope.finish(collect());
}

// A null subkey is refused, but an empty one has no names and so deletes the key of `parent`
// itself. Handles open on the deleted key stay in the table until they are closed.
uint32_t regDeleteKey(HKEY parent, const char16_t* subkey) {
  if (!subkey) return error::kInvalidParameter;
  std::vector<std::u16string_view> names;
  if (uint32_t failure = splitKeyPath(subkey, &names)) return failure;
  CallTarget target = targetOf(parent);
  if (target.error) return target.error;
  CallScope scope(*target.connection, CallScope::Write);
  if (scope.status()) return scope.status();
  KeyId key = 0;
  uint32_t failure = walkKeyPath(*target.connection, target.key, names, &key);
  if (failure == error::kSuccess) failure = deleteSingleKey(*target.connection, key);
  return scope.finish(failure);
}

// With a path, the named key goes along with everything below it: for "A\B", B is removed and A
// stays. With a null or empty path the key of `parent` is emptied but kept.
uint32_t regDeleteTree(HKEY parent, const char16_t* subkey) {
  std::vector<std::u16string_view> names;
  if (uint32_t failure = splitKeyPath(subkey, &names)) return failure;
  CallTarget target = targetOf(parent);
  if (target.error) return target.error;
  CallScope scope(*target.connection, CallScope::Write);
  if (scope.status()) return scope.status();
  KeyId key = 0;
  uint32_t failure = walkKeyPath(*target.connection, target.key, names, &key);
  if (failure == error::kSuccess) failure = deleteBranch(*target.connection, key, !names.empty());
  return scope.finish(failure);
}

}  // namespace kvx::platform
