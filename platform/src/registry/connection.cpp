#include "registry/connection.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <exception>
#include <memory>
#include <mutex>

#include "kvx/platform/debug_output.h"
#include "kvx/platform/instance.h"
#include "kvx/platform/platform_error.h"

namespace kvx::platform::registry {

namespace {

constexpr const char* kSqlText[] = {
    "BEGIN",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SAVEPOINT kvx",
    "RELEASE kvx",
    "ROLLBACK TO kvx",
    "SELECT 1 FROM keys WHERE id = ?1",
    "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2",
    "INSERT INTO keys(parent, name, folded) VALUES(?1, ?2, ?3)",
    "SELECT name FROM keys WHERE parent = ?1 ORDER BY id LIMIT 1 OFFSET ?2",
    "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0) FROM keys WHERE parent = ?1",
    "SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2",
    "INSERT INTO vals(key, folded, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data",
    "DELETE FROM vals WHERE key = ?1 AND folded = ?2",
    "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2",
    "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0), coalesce(max(length(data)), 0) "
    "FROM vals WHERE key = ?1",
    "DELETE FROM vals WHERE key = ?1",
    "DELETE FROM keys WHERE id = ?1",
    "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1",
    "WITH RECURSIVE branch(id) AS (SELECT id FROM keys WHERE parent = ?1 "
    "UNION ALL SELECT keys.id FROM keys JOIN branch ON keys.parent = branch.id) "
    "DELETE FROM vals WHERE key IN (SELECT id FROM branch)",
    // The protected keys survive the deletion of a branch that holds them;
    // their ancestors are protected too, so what remains is still a tree.
    "WITH RECURSIVE branch(id) AS (SELECT id FROM keys WHERE parent = ?1 "
    "UNION ALL SELECT keys.id FROM keys JOIN branch ON keys.parent = branch.id) "
    "DELETE FROM keys WHERE id IN (SELECT id FROM branch) AND id > 4",
    // Levels above a key, counted no further than ?2, so that a damaged
    // file whose parents go round in a circle cannot keep it going.
    "WITH RECURSIVE up(id, depth) AS (SELECT parent, 0 FROM keys WHERE id = ?1 "
    "UNION ALL SELECT keys.parent, up.depth + 1 FROM keys JOIN up ON keys.id = up.id WHERE up.depth < ?2) "
    "SELECT max(depth) FROM up",
};
static_assert(std::size(kSqlText) == static_cast<size_t>(Sql::Count));

constexpr const char* kSchema =
    "CREATE TABLE keys("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  folded TEXT NOT NULL,"
    "  UNIQUE(parent, folded));"
    // Index-based enumeration walks a parent's children in id order.
    "CREATE INDEX keys_by_parent ON keys(parent);"
    "CREATE TABLE vals("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  key INTEGER NOT NULL,"
    "  folded TEXT NOT NULL,"
    "  name TEXT NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  UNIQUE(key, folded));"
    "CREATE INDEX vals_by_key ON vals(key);"
    "INSERT INTO keys(id, parent, name, folded) VALUES"
    "  (1, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE'),"
    "  (2, 0, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER'),"
    "  (3, 1, 'Software', 'SOFTWARE'),"
    "  (4, 3, 'Classes', 'CLASSES');"
    "PRAGMA user_version = 1;";

// A forked child must not touch the connection it inherited (SQLite forbids
// carrying a connection across fork); this counter tells it that it forked.
std::atomic<uint64_t> forkGeneration{0};
std::once_flag forkHandlerOnce;

thread_local std::unique_ptr<Connection> threadConnection;

int readUserVersion(sqlite3* db, int* version) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    *version = sqlite3_column_int(stmt, 0);
    rc = SQLITE_OK;
  }
  sqlite3_finalize(stmt);
  return rc;
}

// Creates the schema unless another connection already has. Takes the write
// lock first so that two processes starting on a fresh file never both try.
int ensureSchema(sqlite3* db) {
  int version = 0;
  int rc = readUserVersion(db, &version);
  if (rc != SQLITE_OK) return rc;
  if (version == kSchemaVersion) return SQLITE_OK;
  if (version > kSchemaVersion) return SQLITE_NOTADB;  // written by a newer runtime
  rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = readUserVersion(db, &version);
  if (rc == SQLITE_OK && version == 0) rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return rc;
}

// Switching to WAL needs a moment of exclusive access, which the busy handler
// does not always wait for; a fresh database seen by many processes at once
// may need a few tries.
int enableWriteAheadLog(sqlite3* db) {
  int rc = SQLITE_BUSY;
  for (int attempt = 0; attempt < 300 && (rc == SQLITE_BUSY || rc == SQLITE_LOCKED); ++attempt) {
    rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_BUSY) usleep(10000);
  }
  return rc;
}

// The four fixed keys must hang where the schema put them: both roots
// without a parent (and no key with the id 0 that stands for none),
// Software under HKEY_LOCAL_MACHINE, Classes under Software. Every walk down
// the tree starts at one of them or at a key reached from one, and since a
// key has one parent, such a walk can only come back to a key it has passed
// when its starting key is its own ancestor, which these rows rule out. A
// file where they are not as made is damaged (edited by hand, or not ours):
// refusing it is what keeps every walk finite.
int checkFixedKeys(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db,
                              "SELECT (SELECT count(*) FROM keys WHERE (id = 1 AND parent = 0) OR (id = 2 AND parent = 0)"
                              " OR (id = 3 AND parent = 1) OR (id = 4 AND parent = 3)) = 4"
                              " AND NOT EXISTS (SELECT 1 FROM keys WHERE id = 0)",
                              -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(stmt);
  const bool intact = rc == SQLITE_ROW && sqlite3_column_int(stmt, 0) == 1;
  sqlite3_finalize(stmt);
  if (rc != SQLITE_ROW) return rc;
  if (intact) return SQLITE_OK;
  debugOutput("Registry: the fixed keys of registry.db are not where they belong; the file is damaged\r\n");
  return SQLITE_CORRUPT;
}

}  // namespace

uint32_t errorFromSqlite(int rc, bool writing) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return error::kSuccess;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return error::kBusy;
    case SQLITE_NOMEM: return error::kOutOfMemory;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return error::kAccessDenied;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT: return error::kBadDatabase;
    case SQLITE_CANTOPEN: return error::kCantOpen;
    case SQLITE_FULL: return error::kDiskFull;
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
    case SQLITE_MISMATCH: return error::kInvalidParameter;
    case SQLITE_IOERR: return writing ? error::kCantWrite : error::kCantRead;
    default: return error::kGenFailure;
  }
}

Connection::Connection(sqlite3* db) : db_(db) {}

Connection::~Connection() {
  for (sqlite3_stmt*& stmt : statements_) sqlite3_finalize(stmt);
  sqlite3_close_v2(db_);
}

uint32_t Connection::open(Connection** result) {
  std::string path;
  try {
    path = registryDatabasePath().string();
  } catch (const std::exception&) {
    return error::kCantOpen;  // the instance directory cannot be created
  }
  // Created here rather than by SQLite so that it is owner-only from the
  // first moment; SQLite gives its -wal and -shm files the same mode.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fromErrno(errno);
  ::close(fd);

  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(db);
    return errorFromSqlite(rc, false);
  }
  std::unique_ptr<Connection> connection(new Connection(db));
  sqlite3_busy_timeout(db, kBusyTimeoutMilliseconds);
  // Ignored for an existing database; decides the text encoding of a new one.
  rc = sqlite3_exec(db, "PRAGMA encoding = 'UTF-16le'", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = enableWriteAheadLog(db);
  // With the write-ahead log, NORMAL syncs at checkpoints only: a commit
  // survives a crash of the process, and at worst the last commits before a
  // power loss are lost, never the database's consistency.
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = ensureSchema(db);
  if (rc == SQLITE_OK) rc = checkFixedKeys(db);
  if (rc != SQLITE_OK) return errorFromSqlite(rc, true);
  connection->instanceGeneration_ = instanceGeneration();
  connection->forkGeneration_ = forkGeneration.load(std::memory_order_relaxed);
  *result = connection.release();
  return error::kSuccess;
}

Connection* Connection::current(uint32_t* error) {
  std::call_once(forkHandlerOnce, [] {
    pthread_atfork(nullptr, nullptr, [] { forkGeneration.fetch_add(1, std::memory_order_relaxed); });
  });
  Connection* connection = threadConnection.get();
  if (connection) {
    if (connection->forkGeneration_ != forkGeneration.load(std::memory_order_relaxed)) {
      // Inherited from the parent: leave it alone, closing it could disturb
      // the parent's locks.
      (void)threadConnection.release();
      connection = nullptr;
    } else if (connection->instanceGeneration_ != instanceGeneration()) {
      threadConnection.reset();
      connection = nullptr;
    }
  }
  if (!connection) {
    *error = open(&connection);
    if (*error != error::kSuccess) return nullptr;
    threadConnection.reset(connection);
  }
  *error = error::kSuccess;
  return connection;
}

sqlite3_stmt* Connection::statement(Sql which) {
  sqlite3_stmt*& stmt = statements_[static_cast<int>(which)];
  if (!stmt) sqlite3_prepare_v3(db_, kSqlText[static_cast<int>(which)], -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  return stmt;
}

int Connection::run(Sql which) {
  sqlite3_stmt* stmt = statement(which);
  if (!stmt) return sqlite3_errcode(db_) == SQLITE_OK ? SQLITE_ERROR : sqlite3_errcode(db_);
  int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  return (rc == SQLITE_DONE || rc == SQLITE_ROW) ? SQLITE_OK : rc;
}

CallScope::CallScope(Connection& connection, Kind kind)
    : connection_(connection), kind_(kind), nested_(connection.depth > 0) {
  if (nested_ && kind_ == Read) return;  // the enclosing transaction already gives one snapshot
  int rc = connection_.run(nested_ ? Sql::Savepoint : (kind_ == Write ? Sql::BeginImmediate : Sql::Begin));
  if (rc != SQLITE_OK) {
    status_ = errorFromSqlite(rc, kind_ == Write);
    return;
  }
  open_ = true;
  ++connection_.depth;
}

CallScope::~CallScope() {
  if (open_) finish(error::kGenFailure);
}

void CallScope::undo() {
  if (nested_) {
    connection_.run(Sql::RollbackToSavepoint);
    connection_.run(Sql::Release);
  } else {
    connection_.run(Sql::Rollback);
  }
}

uint32_t CallScope::finish(uint32_t error) {
  if (!open_) return error;
  open_ = false;
  --connection_.depth;
  if (error != error::kSuccess) {
    undo();
    return error;
  }
  int rc = connection_.run(nested_ ? Sql::Release : Sql::Commit);
  if (rc != SQLITE_OK) {
    undo();
    return errorFromSqlite(rc, kind_ == Write);
  }
  return error::kSuccess;
}

}  // namespace kvx::platform::registry
