// The virtual wedge of each reader device, read and set through the
// device's SNMP agent on 127.0.0.1 at the agent port setting
// (HKLM\Software\Velmora\SNMP AgentPort, 161 when missing).
//
// Each call sends one SNMP version 1 request with its own socket and target
// (1000 ms, doubling, 3 retries) and interprets the answer. Calls are
// self-contained and may run in parallel.
//
// device names a subkey of HKLM\Software\Velmora\ADCDevices (at most 63
// characters, compared case-sensitively); "default", "DEFAULT" and
// "Default" stand for the device that key's unnamed value names. Its
// 1-based position among the subkeys is the row of the wedge table.
//
// Texts are UTF-16; on the wire they are the device's ANSI bytes, at most
// kMaxWedgeTextBytes. Text outputs take a buffer of kWedgeTextCharacters
// characters and are always terminated inside it.
//
// Results (kvx/devapi/status.h): kSuccess; kNoSuchReaderDevice; kFailed
// for a read answered with a value of the wrong type; kNameTooLong and
// kWedgeTextTooLong for arguments refused before anything is sent;
// agentError(status) when the agent answers a set with an SNMP error
// status; 100 (no answer after every retry) and 101 (the send failed)
// returned as they are; 0xC12E.... for a registry failure during the
// device lookup.
#pragma once

#include <cstdint>

#include "kvx/platform/export.h"

namespace kvx::devapi {

inline constexpr uint32_t kWedgeTextCharacters = 256;
inline constexpr uint32_t kMaxWedgeTextBytes = 127;
inline constexpr uint32_t kMaxDeviceNameCharacters = 63;

}  // namespace kvx::devapi

extern "C" {

KVX_EXPORT uint32_t KVXWedgeEnable(const char16_t* device);
KVX_EXPORT uint32_t KVXWedgeDisable(const char16_t* device);
// *enabled: 1 when the agent's state is 1, else 0.
KVX_EXPORT uint32_t KVXWedgeIsEnabled(const char16_t* device, uint8_t* enabled);
// *disabled: 1 when the agent's state is 0, else 0.
KVX_EXPORT uint32_t KVXWedgeIsDisabled(const char16_t* device, uint8_t* disabled);
KVX_EXPORT uint32_t KVXWedgeSetDataGrid(const char16_t* device, const char16_t* text);
KVX_EXPORT uint32_t KVXWedgeGetDataGrid(const char16_t* device, char16_t* text);
KVX_EXPORT uint32_t KVXWedgeSetPreamble(const char16_t* device, const char16_t* text);
KVX_EXPORT uint32_t KVXWedgeGetPreamble(const char16_t* device, char16_t* text);
KVX_EXPORT uint32_t KVXWedgeSetPostamble(const char16_t* device, const char16_t* text);
KVX_EXPORT uint32_t KVXWedgeGetPostamble(const char16_t* device, char16_t* text);
KVX_EXPORT uint32_t KVXWedgeSetCodePage(const char16_t* device, uint32_t codePage);
KVX_EXPORT uint32_t KVXWedgeGetCodePage(const char16_t* device, uint32_t* codePage);

}  // extern "C"
