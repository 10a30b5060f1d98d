/*
 * Lets several registry calls succeed or fail together, and lets such scopes nest. The depth
 * counter on the thread's connection decides whether a scope is a real transaction (depth 0) or a
 * savepoint inside one. Scopes must end innermost first and on the thread that began them, since
 * the connection is looked up again at the end.
 */
#include "kvx/platform/platform_error.h"
#include "kvx/platform/registry.h"
#include "registry/connection.h"

namespace kvx::platform {

using namespace registry;

RegistryTransaction::RegistryTransaction() : status_(error::kSuccess), active_(false), depth_(0) {
  Connection* connection = Connection::current(&status_);
  if (!connection) return;
  depth_ = connection->depth;
  // The outermost scope takes the write lock now: taking it at the first
  // write instead could fail on a lock upgrade half-way through the work.
  int rc = connection->run(depth_ == 0 ? Sql::BeginImmediate : Sql::Savepoint);
  if (rc != SQLITE_OK) {
    status_ = errorFromSqlite(rc, true);
    return;
  }
  ++connection->depth;
  active_ = true;
}

RegistryTransaction::~RegistryTransaction() { rollback(); }

// After a failed commit the work is rolled back and the scope is over, so it cannot be retried.
uint32_t RegistryTransaction::commit() {
  if (!active_) return status_ ? status_ : error::kInvalidParameter;
  uint32_t failure = error::kSuccess;
  Connection* connection = Connection::current(&failure);
  if (!connection) return failure;
  active_ = false;
  --connection->depth;
  int rc = connection->run(depth_ == 0 ? Sql::Commit : Sql::Release);
  if (rc == SQLITE_OK) return error::kSuccess;
  connection->run(depth_ == 0 ? Sql::Rollback : Sql::RollbackToSavepoint);
  if (depth_ != 0) connection->run(Sql::Release);
  return errorFromSqlite(rc, true);
}

void RegistryTransaction::rollback() {
  if (!active_) return;
  active_ = false;
  uint32_t failure = error::kSuccess;
  Connection* connection = Connection::current(&failure);
  if (!connection) return;
  --connection->depth;
  if (depth_ == 0) {
    connection->run(Sql::Rollback);
  } else {
    // Rolling back to a savepoint leaves it open in SQLite; the release that follows removes it.
    connection->run(Sql::RollbackToSavepoint);
    connection->run(Sql::Release);
  }
}

}  // namespace kvx::platform
