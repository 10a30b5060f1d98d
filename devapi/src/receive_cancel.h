// Cancelling pending receives, for the library's own screen functions: a
// cancelled receive delivers nothing, and the connection's next arming
// starts a fresh one.
//
//  - LABEL: a Read that waits is ended through the reader engine.
//  - SERIAL: the polling read stops at its next turn.
//  - IRDA and TCPIP: the wait is woken through its wake-up socket (a
//    receive that got none can't be cancelled).
//
// Does nothing for a mask of 0 or an empty table. Call it from the
// application thread, as the other table operations.
#pragma once

#include <cstdint>

namespace kvx::devapi {

void cancelReceives(uint32_t connIds);

}  // namespace kvx::devapi
