// IFileTransfer: the device's file-transfer server, an in-process COM
// object that moves whole files between the device's file system and a
// host. The device API names the host with SetServer, runs GetFile or
// PutFile (each blocks until the file moved or the transfer failed) and
// asks GetStatus about the outcome.
//
// Slots after IUnknown's three, in order: 3 reserved, 4 GetFile, 5 and 6
// reserved, 7 PutFile, 8 and 9 reserved, 10 SetServer, 11 GetStatus. The
// reserved slots answer E_NOTIMPL.
//
// Failures callers tell apart: E_INVALIDARG (an empty or unusable name or
// server), E_ACCESSDENIED (the host refused the credentials, or a device
// path leaves the device file system or may not be opened), E_FAIL (any
// other failure; GetStatus says which).
#pragma once

#include "kvx/com/unknown.h"
#include "kvx/services/transfer_status.h"

namespace kvx::services {

// {975BF220-FBDB-11D1-AA76-00C04F99169F}
inline constexpr kvx::com::CLSID kFileTransferClsid{
    0x975BF220, 0xFBDB, 0x11D1, {0xAA, 0x76, 0x00, 0xC0, 0x4F, 0x99, 0x16, 0x9F}};

struct IFileTransfer : kvx::com::IUnknown {
  // {975BF21E-FBDB-11D1-AA76-00C04F99169F}
  static constexpr kvx::com::IID iid{
      0x975BF21E, 0xFBDB, 0x11D1, {0xAA, 0x76, 0x00, 0xC0, 0x4F, 0x99, 0x16, 0x9F}};

  virtual kvx::com::HRESULT Reserved3() = 0;
  // Fetches the host's `serverFileName` into the device file `clientFileName`.
  virtual kvx::com::HRESULT GetFile(kvx::com::LPCOLESTR clientFileName, kvx::com::LPCOLESTR serverFileName) = 0;
  virtual kvx::com::HRESULT Reserved5() = 0;
  virtual kvx::com::HRESULT Reserved6() = 0;
  // Sends the device file `clientFileName` to the host as `serverFileName`.
  virtual kvx::com::HRESULT PutFile(kvx::com::LPCOLESTR clientFileName, kvx::com::LPCOLESTR serverFileName) = 0;
  virtual kvx::com::HRESULT Reserved8() = 0;
  virtual kvx::com::HRESULT Reserved9() = 0;
  // Names the host of the next transfers; `reserved` must be 0.
  virtual kvx::com::HRESULT SetServer(kvx::com::LPCOLESTR server, kvx::com::LONG reserved) = 0;
  // Fills `status` (whose size field must be 216) about the last transfer.
  virtual kvx::com::HRESULT GetStatus(TransferStatus* status) = 0;

protected:
  ~IFileTransfer() = default;
};

}  // namespace kvx::services
