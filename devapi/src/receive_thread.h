// The receive thread of a connection: one receive per signal of the
// record's request event, each result delivered to the window or through
// the synchronous hand-over, until closing clears the running flag.
#pragma once

#include "connection_table.h"

namespace kvx::devapi {

// Whether the connection's kind has a receive thread.
bool hasReceiveThread(const ConnectionRecord& record);
// Creates the request event (signalled, so the first receive starts at
// once) and starts the thread; false when it could not be started.
bool startReceiveThread(const ConnectionPtr& record);

}  // namespace kvx::devapi
