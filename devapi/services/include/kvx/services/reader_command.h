// IReaderCommand: the device's reader-command server, an in-process COM
// object that carries out reader commands and answers configuration
// questions. The device API creates one for every call, opens it, makes one
// call and releases it. Text crosses as bytes of the device's ANSI code
// page.
//
// Slots after IUnknown's three, in order: 3 Open, 4 SendCommand,
// 5 QueryConfig. The command language and the configuration items are in
// docs/kvx-command.md.
#pragma once

#include "kvx/com/unknown.h"

namespace kvx::services {

// {8C791845-57EC-11D2-BD5D-00608CC9B7E0}
inline constexpr kvx::com::CLSID kReaderCommandClsid{
    0x8C791845, 0x57EC, 0x11D2, {0xBD, 0x5D, 0x00, 0x60, 0x8C, 0xC9, 0xB7, 0xE0}};

// The arguments the device API opens the server with.
inline constexpr kvx::com::LONG kReaderCommandOpenVersion = 16;
// The size of a QueryConfig reply buffer, terminator included.
inline constexpr kvx::com::LONG kConfigReplyBytes = 100;

struct IReaderCommand : kvx::com::IUnknown {
  // {EFDC2EF3-579F-11D2-BD5D-00608CC9B7E0}
  static constexpr kvx::com::IID iid{
      0xEFDC2EF3, 0x579F, 0x11D2, {0xBD, 0x5D, 0x00, 0x60, 0x8C, 0xC9, 0xB7, 0xE0}};

  // Readies the server: `version` 16, the two others 0 (E_INVALIDARG
  // otherwise).
  virtual kvx::com::HRESULT Open(kvx::com::LONG version, kvx::com::LONG reserved1, kvx::com::LONG reserved2) = 0;
  // Carries out the `count` bytes of `command`.
  virtual kvx::com::HRESULT SendCommand(const char* command, kvx::com::LONG count, kvx::com::LONG reserved) = 0;
  // Writes the value of the item named by the `count` bytes of `item` into
  // `reply` as terminated text of at most `replySize` bytes.
  virtual kvx::com::HRESULT QueryConfig(const char* item, kvx::com::LONG count, void* none, char* reply,
                                        kvx::com::LONG replySize, kvx::com::LONG reserved) = 0;

protected:
  ~IReaderCommand() = default;
};

}  // namespace kvx::services
