// The device API: plain exported functions for applications.
//
// Connections. An open connection is named by an ID with exactly one bit
// set; OR-ed IDs form a mask that selects several. The table holds at most
// 32 connections and is process-wide; every walk over it goes oldest
// first. Origins: 1 LABEL (bar-code reader), 2 (nothing opened, no ID),
// 4 SERIAL, 8 IRDA, 16 TCPIP, 32 UDP+ (an ID and nothing else).
//
// Threads. Opening, closing, transmitting, arming receives and setting the
// EOM method are meant for one application thread at a time (normally the
// user-interface thread). Each armed connection has its own receive
// thread. Results arrive either as the input message kInputMessage sent to
// a window (wParam: kSuccess or kFailed; lParam: the record's address, or
// the failure's detail code), or, without a window, as the return of
// KVXReceiveInputEx.
//
// Text is UTF-16, one char16_t per character, owned by the caller for the
// call; on the wire it is the device's ANSI code page, a byte per
// character. Results are the codes of kvx/devapi/status.h.
#pragma once

#include <cstdint>

#include "kvx/devapi/input_record.h"
#include "kvx/devapi/status.h"
#include "kvx/devapi/wedge.h"
#include "kvx/platform/export.h"
#include "kvx/platform/window_types.h"

namespace kvx::devapi {

inline constexpr uint32_t kInputMessage = 1044;

enum Origin : uint32_t {
  kOriginLabel = 1,
  kOriginNone = 2,
  kOriginSerial = 4,
  kOriginIrda = 8,
  kOriginTcpip = 16,
  kOriginUdpPlus = 32,
};

enum EomMethod : int32_t {
  kEomNone = 0,
  kEomOneCharacter = 1,
  kEomTwoCharacters = 2,
  kEomLengthLowFirst = 3,
  kEomLengthHighFirst = 4,
};

inline constexpr int32_t kNoTimeout = -1;
// Longest address (the connection's name) and IrDA service name accepted;
// longer ones are refused with kFailed, never cut.
inline constexpr uint32_t kMaxAddressCharacters = 255;
inline constexpr uint32_t kMaxIrdaServiceCharacters = 24;

}  // namespace kvx::devapi

extern "C" {

// Opens a connection of `origin`. address names it (the port, the IPv4
// address, or for IRDA only a name); portId is the TCP port; irdaServerName
// the IrDA service. On success the ID goes to *connId (when not null).
KVX_EXPORT uint32_t KVXOpenConnectionEx(uint32_t origin, const char16_t* address, int32_t portId,
                                        const char16_t* irdaServerName, uint32_t* connId);
KVX_EXPORT uint32_t KVXOpenConnection(uint32_t origin, const char16_t* address, int32_t portId,
                                      const char16_t* irdaServerName);
// Closes the connections in the mask; 0, or 1 when the table is empty.
KVX_EXPORT uint32_t KVXCloseConnectionsEx(uint32_t connIds);
KVX_EXPORT void KVXCloseAllConnections();
KVX_EXPORT void KVXCloseAllConnectionsEx();

// Sends `length` characters of `text` as one message on every SERIAL, IRDA
// and TCPIP connection in the mask, framed by each one's EOM method.
// timeout is accepted and not used.
KVX_EXPORT uint32_t KVXTransmitBufferEx(uint32_t connIds, const char16_t* text, uint32_t length, int32_t timeout);
// The same on the oldest connection named `address`.
KVX_EXPORT uint32_t KVXTransmitBuffer(const char16_t* address, const char16_t* text, uint32_t length,
                                      int32_t timeout);

// Arms one receive on each connection in the mask; timeout in
// milliseconds, kNoTimeout for none. With a window the call returns at once
// and each result comes as kInputMessage; without one it waits for the
// first result and copies its record into *record (required then).
KVX_EXPORT uint32_t KVXReceiveInputEx(kvx::platform::HWND window, uint32_t connIds, int32_t timeout,
                                      kvx::devapi::InputRecord* record);
// The same on the connections whose names are among the `count` names.
KVX_EXPORT uint32_t KVXReceiveInput(kvx::platform::HWND window, uint32_t count, const char16_t* const* names,
                                    int32_t timeout, kvx::devapi::InputRecord* record);

// Sets the EOM method (0-4) and its characters (low 8 bits used) on the
// connections in the mask; KVXSetEom on every TCPIP connection.
KVX_EXPORT uint32_t KVXSetEOMEx(int32_t method, char16_t eom1, char16_t eom2, uint32_t connIds);
KVX_EXPORT uint32_t KVXSetEom(int32_t method, char16_t eom1, char16_t eom2);

}  // extern "C"

// File transfer, reader command, configuration info and power status.
#include "kvx/devapi_services.h"
// Status codes turned into text.
#include "kvx/devapi_messages.h"
// The character screen.
#include "kvx/devapi/screen.h"
