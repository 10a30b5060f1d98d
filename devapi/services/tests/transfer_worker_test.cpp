// KVXTransmitFileEx and KVXReceiveFileEx: the caller's slot, the worker's
// exit code and status record, and the handles.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "kvx/com/runtime.h"
#include "kvx/devapi_services.h"
#include "kvx/platform/dynamic_library.h"
#include "kvx/services/file_transfer.h"
#include "services_test_support.h"
#include "transfer_peer.h"
#include "transfer_worker.h"

namespace kvx::devapi::test {
namespace {

using kvx::services::TransferStatus;
using kvx::test::TransferPeer;
namespace c = kvx::devapi::codes;

std::u16string u(const std::string& text) { return kvx::platform::utf8ToUtf16(text); }

// Waits for the worker and closes its handle: the exit code.
uint32_t finish(KVXHANDLE handle) {
  EXPECT_TRUE(KVX_IS_TRANSFER_HANDLE(handle)) << std::hex << handle;
  if (!KVX_IS_TRANSFER_HANDLE(handle)) return static_cast<uint32_t>(handle);
  EXPECT_EQ(KVXWaitTransfer(handle, KVX_INFINITE), KVX_WAIT_OBJECT_0);
  uint32_t exitCode = 0;
  EXPECT_EQ(KVXGetTransferExitCode(handle, &exitCode), 0u);
  EXPECT_EQ(KVXCloseTransferHandle(handle), 0u);
  return exitCode;
}

// Whether the file-transfer server has no live object (its DllCanUnloadNow).
bool serverHasNoObjects() {
  kvx::platform::DynamicLibrary library = kvx::platform::DynamicLibrary::load(FILE_TRANSFER_SERVER_PATH);
  auto* canUnload = reinterpret_cast<kvx::com::DllCanUnloadNowFunction*>(library.symbol("DllCanUnloadNow"));
  return canUnload && canUnload() == kvx::com::S_OK;
}

class TransferWorkerTest : public ServicesTest {
protected:
  void TearDown() override { setWorkerStarterForTesting({}); }
};

TEST_F(TransferWorkerTest, FetchesOnTheWorkerAndClearsTheSlot) {
  TransferPeer peer("ftp", hostRoot());
  ASSERT_NE(peer.port(), 0);
  const std::string bytes = patternBytes(1024 * 1024 + 3);
  writeFile(hostRoot() / "route.dat", bytes);
  const std::u16string server = u(peer.authority());
  void* slot = nullptr;
  TransferStatus status;
  std::memset(&status, 0xAB, sizeof status);
  const KVXHANDLE handle = KVXReceiveFileEx(server.c_str(), u"\\route.dat", u"route.dat", &slot, &status);
  EXPECT_EQ(finish(handle), c::kFileTransferred);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(status.size, 216);
  EXPECT_EQ(status.status, kvx::services::kTransferDone);
  EXPECT_EQ(status.bytesMoved, bytes.size());
  EXPECT_EQ(status.lastError[0], u'\0');
  EXPECT_EQ(readFile(kvx::platform::storageRoot() / "route.dat"), bytes);
  EXPECT_TRUE(serverHasNoObjects());
}

TEST_F(TransferWorkerTest, SendsWithoutAStatusRecord) {
  TransferPeer peer("http", hostRoot());
  ASSERT_NE(peer.port(), 0);
  writeFile(kvx::platform::storageRoot() / "scan.log", "line 1\nline 2\n");
  const std::u16string server = u("http://" + peer.authority());
  void* slot = nullptr;
  EXPECT_EQ(finish(KVXTransmitFileEx(server.c_str(), u"\\scan.log", u"logs/scan.log", &slot, nullptr)),
            c::kFileTransferred);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(readFile(hostRoot() / "logs/scan.log"), "line 1\nline 2\n");
}

// E_FAIL is a general failure in this form; the record tells why.
TEST_F(TransferWorkerTest, FailedSendEndsWithGeneralFailureAndTheStatusValue) {
  TransferPeer peer("ftp", hostRoot());
  ASSERT_NE(peer.port(), 0);
  writeFile(kvx::platform::storageRoot() / "a.txt", "a");
  const std::u16string server = u(peer.authority());
  void* slot = nullptr;
  TransferStatus status{};
  // The host has no such folder.
  EXPECT_EQ(finish(KVXTransmitFileEx(server.c_str(), u"\\a.txt", u"no/such/folder/a.txt", &slot, &status)),
            c::kGeneralFailure);
  EXPECT_EQ(status.status, kvx::services::kTransferRemoteRefused);
  EXPECT_NE(status.lastError[0], u'\0');
  EXPECT_EQ(slot, nullptr);
}

TEST_F(TransferWorkerTest, RefusedCredentialsAreAccessDenied) {
  TransferPeer peer("ftp", hostRoot(), {"dock", "s3cret"});
  ASSERT_NE(peer.port(), 0);
  writeFile(hostRoot() / "m.txt", "m");
  void* slot = nullptr;
  TransferStatus status{};
  EXPECT_EQ(finish(KVXReceiveFileEx(u(peer.authority()).c_str(), u"\\m.txt", u"m.txt", &slot, &status)),
            c::kTransferAccessDenied);
  EXPECT_EQ(status.status, kvx::services::kTransferLoginRefused);
}

TEST_F(TransferWorkerTest, EmptyNamesAreRefusedAndCreateNothing) {
  void* slot = nullptr;
  struct Case {
    const char16_t* server;
    const char16_t* client;
    const char16_t* host;
  };
  for (const Case& each : {Case{u"", u"\\a", u"a"}, Case{u"h", u"", u"a"}, Case{u"h", u"\\a", u""},
                           Case{nullptr, u"\\a", u"a"}}) {
    EXPECT_EQ(KVXTransmitFileEx(each.server, each.client, each.host, &slot, nullptr), c::kTransferInvalidArgument);
    EXPECT_EQ(KVXReceiveFileEx(each.server, each.client, each.host, &slot, nullptr), c::kTransferInvalidArgument);
  }
  EXPECT_EQ(slot, nullptr);
  EXPECT_TRUE(serverHasNoObjects());
}

TEST_F(TransferWorkerTest, OccupiedSlotIsATransferInProgress) {
  void* slot = reinterpret_cast<void*>(0x1);  // never touched: the call must stop at the check
  EXPECT_EQ(KVXTransmitFileEx(u"127.0.0.1", u"\\a.txt", u"a.txt", &slot, nullptr), c::kTransferAccessDenied);
  EXPECT_EQ(slot, reinterpret_cast<void*>(0x1));
}

// While the first transfer runs, its slot holds the server and a second
// start with that slot is refused.
TEST_F(TransferWorkerTest, SecondStartWithTheRunningSlotIsRefused) {
  const std::string bytes = patternBytes(1024 * 1024);
  writeFile(hostRoot() / "big.bin", bytes);
  TransferPeer peer("http", hostRoot(), {std::to_string(bytes.size() / 2)});  // stalls halfway
  ASSERT_NE(peer.port(), 0);
  const std::u16string server = u("http://" + peer.authority());
  void* slot = nullptr;
  const KVXHANDLE first = KVXReceiveFileEx(server.c_str(), u"\\big.bin", u"big.bin", &slot, nullptr);
  ASSERT_TRUE(KVX_IS_TRANSFER_HANDLE(first));
  EXPECT_EQ(KVXWaitTransfer(first, 50), KVX_WAIT_TIMEOUT);
  uint32_t exitCode = 0;
  EXPECT_EQ(KVXGetTransferExitCode(first, &exitCode), 0u);
  EXPECT_EQ(exitCode, KVX_STILL_ACTIVE);
  EXPECT_NE(slot, nullptr);
  EXPECT_EQ(KVXReceiveFileEx(server.c_str(), u"\\other.bin", u"big.bin", &slot, nullptr), c::kTransferAccessDenied);
  // The server tells how far it got: the half the host sent before stalling.
  TransferStatus progress{};
  for (int i = 0; i < 2000 && progress.bytesMoved < bytes.size() / 2; ++i) {
    std::memset(&progress, 0, sizeof progress);
    progress.size = 216;
    ASSERT_EQ(KVXGetTransferProgress(first, &progress), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(progress.status, kvx::services::kTransferNotFinished);
  EXPECT_EQ(progress.bytesMoved, bytes.size() / 2);
  EXPECT_EQ(progress.bytesExpected, bytes.size());
  peer.kill();  // the host goes: the first transfer breaks off
  EXPECT_EQ(KVXWaitTransfer(first, KVX_INFINITE), KVX_WAIT_OBJECT_0);
  EXPECT_EQ(KVXGetTransferProgress(first, &progress), 38u);
  EXPECT_EQ(finish(first), c::kGeneralFailure);
  EXPECT_EQ(slot, nullptr);
  EXPECT_FALSE(fs::exists(kvx::platform::storageRoot() / "big.bin"));
}

// Each worker moves the files it was started with, whatever is started
// after it.
TEST_F(TransferWorkerTest, WorkersWithTheirOwnSlotsKeepTheirOwnNames) {
  TransferPeer peer("ftp", hostRoot());
  ASSERT_NE(peer.port(), 0);
  constexpr int kWorkers = 4;
  for (int i = 0; i < kWorkers; ++i)
    writeFile(hostRoot() / ("f" + std::to_string(i)), patternBytes(200000 + static_cast<size_t>(i)));
  const std::u16string server = u(peer.authority());
  void* slots[kWorkers] = {};
  KVXHANDLE handles[kWorkers] = {};
  for (int i = 0; i < kWorkers; ++i) {
    // Names that go away as soon as the call returns.
    std::u16string device = u("\\w" + std::to_string(i)), host = u("f" + std::to_string(i));
    handles[i] = KVXReceiveFileEx(server.c_str(), device.c_str(), host.c_str(), &slots[i], nullptr);
    device.assign(device.size(), u'x');
    host.assign(host.size(), u'x');
  }
  for (int i = 0; i < kWorkers; ++i) {
    EXPECT_EQ(finish(handles[i]), c::kFileTransferred) << i;
    EXPECT_EQ(slots[i], nullptr);
    EXPECT_EQ(readFile(kvx::platform::storageRoot() / ("w" + std::to_string(i))),
              patternBytes(200000 + static_cast<size_t>(i)));
  }
}

// A worker that cannot be started must not leave the server in the slot:
// nothing would ever release it, and the slot would refuse every later
// transfer as "in progress".
TEST_F(TransferWorkerTest, WorkerThatCannotStartReleasesTheServer) {
  setWorkerStarterForTesting([](std::function<void()>) { return kvx::platform::Thread(); });
  void* slot = nullptr;
  TransferStatus status{};
  EXPECT_EQ(KVXReceiveFileEx(u"127.0.0.1", u"\\a.txt", u"a.txt", &slot, &status), c::kTransferNoWorker);
  EXPECT_EQ(slot, nullptr);
  EXPECT_TRUE(serverHasNoObjects());
  setWorkerStarterForTesting({});
  // The slot is usable again.
  TransferPeer peer("ftp", hostRoot());
  ASSERT_NE(peer.port(), 0);
  writeFile(hostRoot() / "a.txt", "a");
  EXPECT_EQ(finish(KVXReceiveFileEx(u(peer.authority()).c_str(), u"\\a.txt", u"a.txt", &slot, &status)),
            c::kFileTransferred);
}

// A waiter hears that the worker ended only once its thread has ended: what
// the libraries of a transfer free as the thread exits (the TLS library's
// per-thread state) is gone by then, so a program that waited and then
// exits leaves nothing held.
TEST_F(TransferWorkerTest, WaitEndsOnlyOnceTheWorkerThreadHasEnded) {
  static std::atomic<bool> threadEnded;
  threadEnded = false;
  struct SlowThreadCleanup {
    ~SlowThreadCleanup() {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      threadEnded = true;
    }
  };
  setWorkerStarterForTesting([](std::function<void()> body) {
    return kvx::platform::Thread::start([body = std::move(body)] {
      thread_local SlowThreadCleanup cleanup;  // destroyed as the thread exits, after the body
      (void)&cleanup;
      body();
    });
  });
  void* slot = nullptr;
  EXPECT_EQ(finish(KVXReceiveFileEx(u"127.0.0.1:1", u"\\a.txt", u"a.txt", &slot, nullptr)), c::kGeneralFailure);
  EXPECT_TRUE(threadEnded);
}

// The calling thread's COM state is as it was: another model can still be
// chosen after a worker-thread transfer started.
TEST_F(TransferWorkerTest, CallersApartmentIsLeftBalanced) {
  std::thread caller([&] {
    void* slot = nullptr;
    const KVXHANDLE handle = KVXReceiveFileEx(u"127.0.0.1:1", u"\\a.txt", u"a.txt", &slot, nullptr);
    ASSERT_TRUE(KVX_IS_TRANSFER_HANDLE(handle));
    EXPECT_EQ(finish(handle), c::kGeneralFailure);
    EXPECT_EQ(kvx::com::CoInitializeEx(nullptr, kvx::com::COINIT_APARTMENTTHREADED), kvx::com::S_OK);
    kvx::com::CoUninitialize();
  });
  caller.join();
}

TEST_F(TransferWorkerTest, CallerInAnotherApartmentGetsTheChangedModeResult) {
  std::thread caller([&] {
    ASSERT_EQ(kvx::com::CoInitializeEx(nullptr, kvx::com::COINIT_APARTMENTTHREADED), kvx::com::S_OK);
    void* slot = nullptr;
    EXPECT_EQ(KVXTransmitFileEx(u"h", u"\\a", u"a", &slot, nullptr),
              static_cast<uint32_t>(kvx::com::RPC_E_CHANGED_MODE));
    EXPECT_EQ(KVXTransmitFile(u"h", u"\\a", u"a"), static_cast<uint32_t>(kvx::com::RPC_E_CHANGED_MODE));
    EXPECT_EQ(slot, nullptr);
    kvx::com::CoUninitialize();
  });
  caller.join();
}

TEST_F(TransferWorkerTest, HandlesThatAreNotOpenAreRefused) {
  uint32_t exitCode = 0;
  for (KVXHANDLE bogus : {KVXHANDLE{0}, KVXHANDLE{4000}, KVXHANDLE{c::kTransferInvalidArgument}}) {
    EXPECT_EQ(KVXWaitTransfer(bogus, 0), 6u);
    EXPECT_EQ(KVXGetTransferExitCode(bogus, &exitCode), 6u);
    EXPECT_EQ(KVXCloseTransferHandle(bogus), 6u);
  }
}

}  // namespace
}  // namespace kvx::devapi::test
