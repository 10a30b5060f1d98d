// The registry's database connection of the current thread, its prepared
// statements and its transaction scopes.
//
// Schema (user_version 1, UTF-16LE text so names are stored as the API hands
// them, without conversion):
//   keys(id, parent, name, folded)       id never reused (AUTOINCREMENT), so
//                                        a handle to a deleted key can never
//                                        reach a key created later; creation
//                                        order is id order.
//   vals(id, key, folded, name, type, data)
// Keys 1-4 are HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKLM\Software and
// HKLM\Software\Classes; they are created with the schema and never deleted.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string_view>

namespace kvx::platform::registry {

using KeyId = int64_t;

inline constexpr KeyId kLocalMachineId = 1;
inline constexpr KeyId kCurrentUserId = 2;
inline constexpr KeyId kSoftwareId = 3;
inline constexpr KeyId kClassesId = 4;
inline constexpr KeyId kLastProtectedId = 4;

inline constexpr int kSchemaVersion = 1;
inline constexpr int kBusyTimeoutMilliseconds = 30000;

enum class Sql {
  Begin,
  BeginImmediate,
  Commit,
  Rollback,
  Savepoint,
  Release,
  RollbackToSavepoint,
  KeyExists,
  FindChild,
  InsertKey,
  ChildAt,
  ChildStats,
  FindValue,
  UpsertValue,
  DeleteValue,
  ValueAt,
  ValueStats,
  DeleteKeyValues,
  DeleteKeyRow,
  HasChildren,
  DeleteBranchValues,
  DeleteBranchKeys,
  KeyDepth,
  Count
};

// The system error number for an SQLite result code.
uint32_t errorFromSqlite(int rc, bool writing);

class Connection {
public:
  // This thread's connection, opened (and the schema created) on first use.
  // Null with *error set when the database cannot be opened.
  static Connection* current(uint32_t* error);

  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* db() const { return db_; }
  // The statement, prepared on first use and kept; null if it cannot be.
  sqlite3_stmt* statement(Sql which);
  // Runs a statement without parameters (transaction control).
  int run(Sql which);

  // Transaction depth of this connection: open RegistryTransaction scopes and
  // calls in progress.
  uint32_t depth = 0;

private:
  explicit Connection(sqlite3* db);
  static uint32_t open(Connection** result);

  sqlite3* db_;
  sqlite3_stmt* statements_[static_cast<int>(Sql::Count)] = {};
  uint64_t instanceGeneration_ = 0;
  uint64_t forkGeneration_ = 0;
};

// Resets its statement when it goes out of scope, so a cached statement never
// holds a read snapshot open between calls.
//
// Every binding is checked: the first that fails is kept, and step() returns
// it instead of running the statement with a parameter left unbound, so a
// caller's usual check of the step result covers its bindings too. Text and
// data longer than an int can count are refused as SQLITE_TOOBIG, which
// SQLite also returns for anything over its own length limit.
class Statement {
public:
  Statement(Connection& connection, Sql which) : stmt_(connection.statement(which)) {}
  ~Statement() {
    if (stmt_) sqlite3_reset(stmt_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool valid() const { return stmt_ != nullptr; }
  void bind(int index, int64_t value) { keep(sqlite3_bind_int64(stmt_, index, value)); }
  // The text must outlive the step.
  void bindText(int index, std::u16string_view text) {
    if (text.size() > kMaxBoundBytes / 2) return keep(SQLITE_TOOBIG);
    keep(sqlite3_bind_text16(stmt_, index, text.empty() ? u"" : text.data(), static_cast<int>(text.size() * 2),
                             SQLITE_STATIC));
  }
  // The data must outlive the step.
  void bindBlob(int index, const void* data, uint32_t size) {
    if (size > kMaxBoundBytes) return keep(SQLITE_TOOBIG);
    if (size == 0)
      keep(sqlite3_bind_zeroblob(stmt_, index, 0));  // a null pointer would bind NULL
    else
      keep(sqlite3_bind_blob(stmt_, index, data, static_cast<int>(size), SQLITE_STATIC));
  }
  // The result of the step, or of the first binding that failed.
  [[nodiscard]] int step() { return bindResult_ != SQLITE_OK ? bindResult_ : sqlite3_step(stmt_); }

  int64_t columnInt(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::u16string_view columnText(int column) const {
    const void* text = sqlite3_column_text16(stmt_, column);
    int bytes = sqlite3_column_bytes16(stmt_, column);
    return text ? std::u16string_view(static_cast<const char16_t*>(text), static_cast<size_t>(bytes) / 2)
                : std::u16string_view();
  }
  const void* columnBlob(int column) const { return sqlite3_column_blob(stmt_, column); }
  uint32_t columnBytes(int column) const { return static_cast<uint32_t>(sqlite3_column_bytes(stmt_, column)); }

private:
  static constexpr uint32_t kMaxBoundBytes = 0x7FFFFFFF;

  void keep(int rc) {
    if (bindResult_ == SQLITE_OK) bindResult_ = rc;
  }

  sqlite3_stmt* stmt_;
  int bindResult_ = SQLITE_OK;
};

// One call's transaction. Outside a RegistryTransaction a write scope is
// BEGIN IMMEDIATE ... COMMIT and a read scope BEGIN ... COMMIT; inside one,
// a write scope is a savepoint (so a failed call undoes only itself) and a
// read scope does nothing. finish() ends it; the destructor rolls back a
// scope that was not finished.
class CallScope {
public:
  enum Kind { Read, Write };
  CallScope(Connection& connection, Kind kind);
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  // The error of beginning, 0 when the scope is open.
  uint32_t status() const { return status_; }
  // Commits when `error` is 0, otherwise rolls back; returns `error`, or the
  // commit's failure.
  uint32_t finish(uint32_t error);

private:
  void undo();

  Connection& connection_;
  Kind kind_;
  bool nested_;
  bool open_ = false;
  uint32_t status_ = 0;
};

}  // namespace kvx::platform::registry
