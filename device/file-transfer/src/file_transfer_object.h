// The object behind the file-transfer server's class: IFileTransfer over
// libcurl. One transfer at a time per object (a second waits for the
// first); GetStatus may be called from any thread, also while a transfer
// runs, and then reports it as not finished with the bytes moved so far.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "curl_transfer.h"
#include "kvx/com/class_factory.h"
#include "kvx/services/file_transfer.h"
#include "server_address.h"

namespace kvx::filetransfer {

class FileTransferObject final : public kvx::services::IFileTransfer, private kvx::com::ServerObjectLock {
public:
  using ULONG = kvx::com::ULONG;
  KVX_COM_REFCOUNTED(FileTransferObject)

  kvx::com::HRESULT QueryInterface(const kvx::com::IID& riid, void** object) override;

  kvx::com::HRESULT Reserved3() override { return kvx::com::E_NOTIMPL; }
  kvx::com::HRESULT GetFile(kvx::com::LPCOLESTR clientFileName, kvx::com::LPCOLESTR serverFileName) override;
  kvx::com::HRESULT Reserved5() override { return kvx::com::E_NOTIMPL; }
  kvx::com::HRESULT Reserved6() override { return kvx::com::E_NOTIMPL; }
  kvx::com::HRESULT PutFile(kvx::com::LPCOLESTR clientFileName, kvx::com::LPCOLESTR serverFileName) override;
  kvx::com::HRESULT Reserved8() override { return kvx::com::E_NOTIMPL; }
  kvx::com::HRESULT Reserved9() override { return kvx::com::E_NOTIMPL; }
  kvx::com::HRESULT SetServer(kvx::com::LPCOLESTR server, kvx::com::LONG reserved) override;
  kvx::com::HRESULT GetStatus(kvx::services::TransferStatus* status) override;

private:
  ~FileTransferObject() = default;

  kvx::com::HRESULT transfer(Direction direction, kvx::com::LPCOLESTR clientFileName,
                             kvx::com::LPCOLESTR serverFileName);
  // Records a transfer that ended (or never started) and returns its result.
  kvx::com::HRESULT finish(const TransferOutcome& outcome, uint32_t elapsedMs);

  std::mutex transferLock_;  // one transfer at a time

  std::mutex stateLock_;  // what follows
  std::optional<ServerAddress> server_;
  bool running_ = false;
  uint16_t direction_ = 0;
  TransferOutcome last_{1, kvx::com::S_OK, 0, 0, {}};
  uint32_t elapsedMs_ = 0;
  TransferProgress progress_;
};

}  // namespace kvx::filetransfer
