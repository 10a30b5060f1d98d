// Reading a DWORD setting: through the registry (key opened once, the value
// queried each time) beside a plain prepared SQLite SELECT of the same row
// from an equivalent table, which is what a program keeping its settings in
// SQLite itself would do.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "bench_instance.h"
#include "kvx/platform/registry.h"

namespace {

using namespace kvx::platform;

constexpr uint32_t kQueueSize = 400;

void BM_RegistryQueryDword(benchmark::State& state) {
  kvx::bench::useBenchInstance();
  HKEY key = nullptr;
  if (regCreateKey(HKEY_LOCAL_MACHINE, u"Software\\Velmora\\EventLog", &key) != 0) {
    state.SkipWithError("cannot create the key");
    return;
  }
  regSetValue(key, u"QueueSize", REG_DWORD, &kQueueSize, sizeof kQueueSize);
  for (auto _ : state) {
    uint32_t value = 0, size = sizeof value, type = 0;
    if (regQueryValue(key, u"QueueSize", &type, &value, &size) != 0 || value != kQueueSize) {
      state.SkipWithError("query failed");
      break;
    }
    benchmark::DoNotOptimize(value);
  }
  regCloseKey(key);
}
BENCHMARK(BM_RegistryQueryDword);

// The same row in a table of the same shape (key id, name, type, data), in a
// write-ahead-logged database of its own in the same instance directory.
void BM_SqlitePreparedSelect(benchmark::State& state) {
  std::string path = (kvx::bench::useBenchInstance() / "plain.db").string();
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL;"
               "CREATE TABLE IF NOT EXISTS settings(key INTEGER NOT NULL, name TEXT NOT NULL, type INTEGER NOT NULL,"
               " data BLOB NOT NULL, PRIMARY KEY(key, name));"
               "INSERT OR REPLACE INTO settings VALUES(5, 'QueueSize', 4, x'90010000');",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v3(db, "SELECT type, data FROM settings WHERE key = ?1 AND name = ?2", -1,
                     SQLITE_PREPARE_PERSISTENT, &select, nullptr);
  for (auto _ : state) {
    uint32_t value = 0;
    sqlite3_bind_int64(select, 1, 5);
    sqlite3_bind_text(select, 2, "QueueSize", 9, SQLITE_STATIC);
    if (sqlite3_step(select) != SQLITE_ROW || sqlite3_column_bytes(select, 1) != 4) {
      state.SkipWithError("select failed");
      break;
    }
    uint32_t type = static_cast<uint32_t>(sqlite3_column_int(select, 0));
    std::memcpy(&value, sqlite3_column_blob(select, 1), sizeof value);
    sqlite3_reset(select);
    benchmark::DoNotOptimize(type);
    benchmark::DoNotOptimize(value);
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
}
BENCHMARK(BM_SqlitePreparedSelect);

}  // namespace

BENCHMARK_MAIN();
