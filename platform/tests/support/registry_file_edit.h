// Changes registry.db of the current device instance behind the registry's
// back, as a hand-edited or damaged file would be, for tests of what the
// registry and its users make of such a file. Programs that use it link
// SQLite::SQLite3.
//
// Checks the registry makes when it opens a connection see the change only
// in a process that opens its connection afterwards (a child, or a program
// run by the test).
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "kvx/platform/instance.h"

namespace kvx::test {

inline void editRegistryFile(const std::string& sql) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open(kvx::platform::registryDatabasePath().c_str(), &db);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, 30000);
    rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("editing registry.db failed: " + message);
}

// The highest key id in the file.
inline long long lastRegistryKeyId() {
  sqlite3* db = nullptr;
  long long id = -1;
  if (sqlite3_open(kvx::platform::registryDatabasePath().c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT max(id) FROM keys", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      id = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  if (id < 0) throw std::runtime_error("reading registry.db failed");
  return id;
}

// Adds a chain of `levels` keys named "k" below the key with id `parent`,
// deeper than the registry lets anyone create; returns the id of the first.
inline long long addKeyChain(long long parent, int levels) {
  const long long first = lastRegistryKeyId() + 1;
  editRegistryFile("WITH RECURSIVE chain(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM chain WHERE n + 1 < " +
                   std::to_string(levels) + ") INSERT INTO keys(id, parent, name, folded) SELECT " +
                   std::to_string(first) + " + n, CASE n WHEN 0 THEN " + std::to_string(parent) + " ELSE " +
                   std::to_string(first) + " + n - 1 END, 'k', 'K' FROM chain");
  return first;
}

}  // namespace kvx::test
