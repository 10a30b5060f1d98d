/*
 * Carries each GetFile or PutFile call from COM strings to one runTransfer and keeps the outcome
 * for GetStatus. Both go through transfer(), which copies the server, checks the names, resolves
 * the device path, runs the transfer and ends in finish(). transferLock_ is held for the whole of
 * that, stateLock_ only for short looks at the shared fields, so SetServer and GetStatus do not
 * wait for a running transfer. Where both are held, transferLock_ is taken first. A transfer is
 * refused until SetServer has succeeded once.
 */
#include "file_transfer_object.h"

#include <cstring>

#include "kvx/com/ref_count.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/device_path.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/text.h"
#include "transfer_settings.h"

namespace kvx::filetransfer {

namespace s = kvx::services;
namespace p = kvx::platform;
using kvx::com::HRESULT;

namespace {

bool empty(kvx::com::LPCOLESTR text) { return !text || !*text; }

TransferOutcome refused(uint32_t statusValue, HRESULT result, std::string error) {
  TransferOutcome outcome;
  outcome.statusValue = statusValue;
  outcome.result = result;
  outcome.error = std::move(error);
  return outcome;
}

// Why a device path was refused, as the outcome of the transfer.
TransferOutcome devicePathRefused(uint32_t error) {
  // The first two errors blame the name the caller gave, hence a bad request; any other counts as
  // a device file problem and keeps its number in the text.
  if (error == p::error::kAccessDenied)
    return refused(s::kTransferBadRequest, kvx::com::E_ACCESSDENIED, "the device path leaves the device file system");
  if (error == p::error::kInvalidParameter)
    return refused(s::kTransferBadRequest, kvx::com::E_INVALIDARG, "the device path is not a usable file name");
  return refused(s::kTransferDeviceFile, kvx::com::E_FAIL,
                 "the device path's folder is not available (error " + std::to_string(error) + ")");
}

}  // namespace

// Both accepted interfaces get the same pointer, with a reference the caller has to release; on
// E_NOINTERFACE *object is null.
HRESULT FileTransferObject::QueryInterface(const kvx::com::IID& riid, void** object) {
  if (!object) return kvx::com::E_POINTER;
  *object = nullptr;
  if (riid == kvx::com::IUnknown::iid || riid == s::IFileTransfer::iid) {
    AddRef();
    *object = static_cast<s::IFileTransfer*>(this);
    return kvx::com::S_OK;
  }
  return kvx::com::E_NOINTERFACE;
}

// A refused name leaves the earlier server in place, since server_ is assigned only once
// parseServer has accepted the text. A running transfer keeps the copy it took, so a new server
// counts from the next one.
HRESULT FileTransferObject::SetServer(kvx::com::LPCOLESTR server, kvx::com::LONG reserved) {
  if (reserved != 0 || empty(server)) return kvx::com::E_INVALIDARG;
  std::optional<ServerAddress> address = parseServer(server);
  if (!address) return kvx::com::E_INVALIDARG;
  std::lock_guard guard(stateLock_);
  server_ = std::move(address);
  return kvx::com::S_OK;
}

HRESULT FileTransferObject::GetFile(kvx::com::LPCOLESTR clientFileName, kvx::com::LPCOLESTR serverFileName) {
  return transfer(Direction::Fetch, clientFileName, serverFileName);
}

HRESULT FileTransferObject::PutFile(kvx::com::LPCOLESTR clientFileName, kvx::com::LPCOLESTR serverFileName) {
  return transfer(Direction::Send, clientFileName, serverFileName);
}

HRESULT FileTransferObject::transfer(Direction direction, kvx::com::LPCOLESTR clientFileName,
                                     kvx::com::LPCOLESTR serverFileName) {
  std::lock_guard one(transferLock_);
  std::optional<ServerAddress> server;
  {
    std::lock_guard guard(stateLock_);
    server = server_;
    // Set before any check, so each return below has to go through finish(); otherwise GetStatus
    // would go on reporting a transfer that is not finished. Clearing the counters here keeps a
    // refused call from showing the bytes of the one before.
    running_ = true;
    direction_ = direction == Direction::Fetch ? 1 : 2;
    progress_.moved = 0;
    progress_.expected = 0;
  }
  if (empty(clientFileName) || empty(serverFileName))
    return finish(refused(s::kTransferBadRequest, kvx::com::E_INVALIDARG, "a file name is empty"), 0);
  if (!server) return finish(refused(s::kTransferBadRequest, kvx::com::E_INVALIDARG, "no server was named"), 0);
  const std::string url = remoteUrl(*server, serverFileName);
  if (url.empty())
    return finish(refused(s::kTransferBadRequest, kvx::com::E_INVALIDARG, "the host's file name is not usable"), 0);
  // Only a fetch may create the folders on the way; a send needs them to be there already.
  const p::ResolvedDevicePath device = p::resolveDevicePath(
      clientFileName, direction == Direction::Fetch ? p::DeviceFolders::Create : p::DeviceFolders::MustExist);
  if (device.error) return finish(devicePathRefused(device.error), 0);

  // The URL holds no credentials (SetServer refuses them), so it may be shown.
  p::debugOutputf("file transfer: %s %s\n", direction == Direction::Fetch ? "fetching" : "sending", url.c_str());
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
  // 0x20, 32 ms.
  const uint32_t start = p::tickCount();
  const TransferOutcome outcome =
      runTransfer(direction, url, device.path, loadTransferSettings(*server), &progress_);
  if (outcome.result != kvx::com::S_OK)
    p::debugOutputf("file transfer: %s failed - %s\n", url.c_str(), outcome.error.c_str());
  return finish(outcome, p::tickCount() - start);
}

// The outcome, its time and running_ change under one lock, so GetStatus sees either a running
// transfer or a complete result, not a mix.
HRESULT FileTransferObject::finish(const TransferOutcome& outcome, uint32_t elapsedMs) {
  std::lock_guard guard(stateLock_);
  last_ = outcome;
  elapsedMs_ = elapsedMs;
  running_ = false;
  return outcome.result;
}

HRESULT FileTransferObject::GetStatus(s::TransferStatus* status) {
  if (!status) return kvx::com::E_POINTER;
  // The caller fills in size beforehand; it has to match exactly, because the whole structure is
  // copied over the caller's at the end.
  if (status->size != s::kTransferStatusSize) return kvx::com::E_INVALIDARG;
  s::TransferStatus filled;
  // Clears padding and the unused tail of lastError too, so no leftover stack bytes reach the
  // caller.
  std::memset(&filled, 0, sizeof filled);
  filled.size = s::kTransferStatusSize;
  std::u16string error;
  {
    std::lock_guard guard(stateLock_);
    filled.direction = direction_;
    // While a transfer runs, last_ still holds the one before, so its codes, time and error text
    // are held back.
    filled.status = running_ ? s::kTransferNotFinished : last_.statusValue;
    filled.protocolCode = running_ ? 0 : last_.protocolCode;
    filled.libraryCode = running_ ? 0 : last_.libraryCode;
    filled.elapsedMs = running_ ? 0 : elapsedMs_;
    if (!running_) error = p::utf8ToUtf16(last_.error);
  }
  filled.bytesMoved = progress_.moved.load(std::memory_order_relaxed);
  filled.bytesExpected = progress_.expected.load(std::memory_order_relaxed);
  // A longer message is cut to leave one unit, already zero, as the terminator.
  const size_t units = std::min(error.size(), s::kTransferErrorUnits - 1);
  std::memcpy(filled.lastError, error.data(), units * sizeof(char16_t));
  std::memcpy(status, &filled, sizeof filled);
  return kvx::com::S_OK;
}

}  // namespace kvx::filetransfer
