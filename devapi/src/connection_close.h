// Closing one connection: stop its receive thread, then let go of its
// handle. Used by both close exports.
#pragma once

#include "connection_record.h"

namespace kvx::devapi {

// Stops the receive thread (waiting up to 10 s for it) and closes the
// port or socket, or ends a LABEL receive's Read and then releases the
// reader. A thread still running after that keeps the record alive and is
// left to end on its own; its handles close, and its reader is released,
// when it lets go.
void closeConnection(ConnectionRecord& record);

}  // namespace kvx::devapi
