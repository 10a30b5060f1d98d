// Ending a Read that a LABEL connection's receive thread waits in: the
// Read returns its cancelled code and the receive delivers nothing. The
// read-ahead queue is kept, so no scanned label is lost by it.
//
// A Read that has not begun yet when this is called is not ended by it:
// callers that must be sure (closing) repeat it until the thread is done.
#pragma once

#include "connection_record.h"

namespace kvx::devapi {

void cancelLabelRead(ConnectionRecord& record);

}  // namespace kvx::devapi
