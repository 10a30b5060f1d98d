// KVXTransmitFile and KVXReceiveFile against real hosts: an FTP server and
// an HTTP server that takes PUT, both started as processes on free ports.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kvx/devapi_services.h"
#include "services_test_support.h"
#include "transfer_peer.h"

namespace kvx::devapi::test {
namespace {

using kvx::test::TransferPeer;
namespace c = kvx::devapi::codes;

constexpr char16_t kHostsKey[] = u"Software\\Velmora\\FileTransfer\\Hosts\\127.0.0.1";

// The names in a folder of the device.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

constexpr char16_t kSettingsKey[] = u"Software\\Velmora\\FileTransfer";

class FileTransferTest : public ServicesTest {
protected:
  std::u16string u(const std::string& text) { return kvx::platform::utf8ToUtf16(text); }
  // Lists an SSH peer's host key, for its port, in a known-hosts file the
  // settings name.
  void trustHostKey(const TransferPeer& peer) {
    const fs::path knownHosts = hostRoot().parent_path() / "known_hosts";
    writeFile(knownHosts, "[127.0.0.1]:" + std::to_string(peer.port()) + " " + peer.hostKey() + "\n");
    setString(kSettingsKey, u"KnownHosts", u(knownHosts.string()));
  }
};

struct Peer {
  const char* kind;
  const char* scheme;  // "" for a bare host name, which means FTP
  bool tls;            // the host's certificate comes from the tests' authority
  bool login;          // the host takes only the login dock / s3cret
};

class BothWays : public FileTransferTest, public ::testing::WithParamInterface<Peer> {};

// A file goes to the host and comes back whole, through each kind of host,
// into a folder of the device that did not exist yet. TLS hosts are
// verified against the authority named in the settings.
TEST_P(BothWays, SendsAndFetchesWholeFiles) {
  const Peer& kind = GetParam();
  TransferPeer peer(kind.kind, hostRoot(), kind.login ? std::vector<std::string>{"dock", "s3cret"} : std::vector<std::string>{});
  if (!peer.unavailable().empty()) GTEST_SKIP() << peer.unavailable();
  ASSERT_NE(peer.port(), 0);
  if (kind.tls) setString(kSettingsKey, u"CaFile", u(TransferPeer::certificateAuthority().string()));
  if (kind.login) {
    setString(kHostsKey, u"User", u"dock");
    setString(kHostsKey, u"Password", u"s3cret");
  }
  if (!peer.hostKey().empty()) trustHostKey(peer);
  const std::string bytes = patternBytes(3 * 1024 * 1024 + 17);
  writeFile(storageCard("out/orders.dat"), bytes);
  const std::u16string server = u(std::string(kind.scheme) + peer.authority());

  EXPECT_EQ(KVXTransmitFile(server.c_str(), u"\\Storage Card\\out\\orders.dat", u"orders.dat"), c::kFileTransferred);
  EXPECT_EQ(readFile(hostRoot() / "orders.dat"), bytes);

  EXPECT_EQ(KVXReceiveFile(server.c_str(), u"\\Storage Card\\in\\copy.dat", u"orders.dat"), c::kFileTransferred);
  EXPECT_EQ(readFile(storageCard("in/copy.dat")), bytes);
}

INSTANTIATE_TEST_SUITE_P(Hosts, BothWays,
                         ::testing::Values(Peer{"ftp", "", false, false}, Peer{"ftp", "ftp://", false, false},
                                           Peer{"http", "http://", false, false},
                                           Peer{"https", "https://", true, false},
                                           Peer{"ftps", "ftps://", true, false}, Peer{"tftp", "tftp://", false, false},
                                           Peer{"sftp", "sftp://", false, true}),
                         [](const auto& info) { return std::string(info.param.kind) + (*info.param.scheme ? "Url" : "Host"); });

class UnverifiedTls : public FileTransferTest, public ::testing::WithParamInterface<const char*> {};

// TLS hosts are verified by default: a certificate from an authority the
// device does not trust is no connection (status value 0), and nothing
// moves either way. Only turning verification off lets such a host through.
TEST_P(UnverifiedTls, HostIsRefusedUnlessVerificationIsOff) {
  TransferPeer peer(GetParam(), hostRoot());
  if (!peer.unavailable().empty()) GTEST_SKIP() << peer.unavailable();
  ASSERT_NE(peer.port(), 0);
  writeFile(hostRoot() / "prices.csv", "a;1\n");
  writeFile(storageCard("report.txt"), "report");
  const std::u16string server = u(std::string(GetParam()) + "://" + peer.authority());
  EXPECT_EQ(KVXReceiveFile(server.c_str(), u"\\Storage Card\\prices.csv", u"prices.csv"), c::kTransferStatus0);
  EXPECT_FALSE(fs::exists(storageCard("prices.csv")));
  EXPECT_EQ(KVXTransmitFile(server.c_str(), u"\\Storage Card\\report.txt", u"report.txt"), c::kTransferStatus0);
  EXPECT_FALSE(fs::exists(hostRoot() / "report.txt"));

  setDword(kSettingsKey, u"VerifyTls", 0);
  EXPECT_EQ(KVXReceiveFile(server.c_str(), u"\\Storage Card\\prices.csv", u"prices.csv"), c::kFileTransferred);
  EXPECT_EQ(readFile(storageCard("prices.csv")), "a;1\n");
}

INSTANTIATE_TEST_SUITE_P(Hosts, UnverifiedTls, ::testing::Values("https", "ftps"),
                         [](const auto& info) { return std::string(info.param); });

// An SFTP host is known by its key: one that no known-hosts line lists is
// refused before the login (nothing moves), one listed for its port is
// accepted, and turning verification off accepts any.
TEST_F(FileTransferTest, SftpHostIsRefusedUnlessItsKeyIsKnown) {
  TransferPeer peer("sftp", hostRoot(), {"dock", "s3cret"});
  if (!peer.unavailable().empty()) GTEST_SKIP() << peer.unavailable();
  ASSERT_NE(peer.port(), 0);
  ASSERT_FALSE(peer.hostKey().empty());
  setString(kHostsKey, u"User", u"dock");
  setString(kHostsKey, u"Password", u"s3cret");
  writeFile(hostRoot() / "prices.csv", "a;1\n");
  writeFile(storageCard("report.txt"), "report");
  const std::u16string server = u("sftp://" + peer.authority());
  const fs::path unrelated = hostRoot().parent_path() / "other_hosts";
  writeFile(unrelated, "[127.0.0.1]:1 " + peer.hostKey() + "\n");  // the key, but for another port
  setString(kSettingsKey, u"KnownHosts", u(unrelated.string()));

  EXPECT_EQ(KVXReceiveFile(server.c_str(), u"\\Storage Card\\prices.csv", u"prices.csv"), c::kTransferStatus0);
  EXPECT_FALSE(fs::exists(storageCard("prices.csv")));
  EXPECT_EQ(KVXTransmitFile(server.c_str(), u"\\Storage Card\\report.txt", u"report.txt"), c::kTransferStatus0);
  EXPECT_FALSE(fs::exists(hostRoot() / "report.txt"));

  trustHostKey(peer);
  EXPECT_EQ(KVXReceiveFile(server.c_str(), u"\\Storage Card\\prices.csv", u"prices.csv"), c::kFileTransferred);
  EXPECT_EQ(readFile(storageCard("prices.csv")), "a;1\n");

  setString(kSettingsKey, u"KnownHosts", u(unrelated.string()));
  setDword(kSettingsKey, u"VerifyTls", 0);
  EXPECT_EQ(KVXTransmitFile(server.c_str(), u"\\Storage Card\\report.txt", u"report.txt"), c::kFileTransferred);
  EXPECT_EQ(readFile(hostRoot() / "report.txt"), "report");
}

// A file larger than the stretch after which writeback starts, whose size
// is no multiple of any buffer, arrives whole.
TEST_F(FileTransferTest, LargeFetchArrivesWhole) {
  TransferPeer peer("http", hostRoot());
  ASSERT_NE(peer.port(), 0);
  const std::string bytes = patternBytes(17 * 1024 * 1024 + 5);
  writeFile(hostRoot() / "large.bin", bytes);
  const std::u16string server = u("http://" + peer.authority());
  EXPECT_EQ(KVXReceiveFile(server.c_str(), u"\\Storage Card\\large.bin", u"large.bin"), c::kFileTransferred);
  EXPECT_TRUE(readFile(storageCard("large.bin")) == bytes);
  EXPECT_EQ(namesIn(storageCard("")), std::vector<std::string>{"large.bin"});
}

TEST_F(FileTransferTest, UrlBaseNamesTheHostsFolder) {
  TransferPeer peer("http", hostRoot());
  ASSERT_NE(peer.port(), 0);
  writeFile(storageCard("a b.txt"), "spaced");
  const std::u16string server = u("http://" + peer.authority() + "/drop/zone/");
  EXPECT_EQ(KVXTransmitFile(server.c_str(), u"\\Storage Card\\a b.txt", u"sub\\a b.txt"), c::kFileTransferred);
  EXPECT_EQ(readFile(hostRoot() / "drop/zone/sub/a b.txt"), "spaced");
}

TEST_F(FileTransferTest, FileUrlCopiesBetweenFolders) {
  writeFile(hostRoot() / "price list.csv", "a;1\nb;2\n");
  const std::u16string server = u("file://" + hostRoot().string());
  EXPECT_EQ(KVXReceiveFile(server.c_str(), u"\\prices.csv", u"price list.csv"), c::kFileTransferred);
  EXPECT_EQ(readFile(kvx::platform::storageRoot() / "prices.csv"), "a;1\nb;2\n");
}

// The host has no such file: the server's E_FAIL with status value 3.
TEST_F(FileTransferTest, MissingRemoteFileIsStatusThree) {
  for (const char* kind : {"ftp", "http"}) {
    SCOPED_TRACE(kind);
    TransferPeer peer(kind, hostRoot());
    ASSERT_NE(peer.port(), 0);
    const std::u16string server = u(std::string(kind) + "://" + peer.authority());
    EXPECT_EQ(KVXReceiveFile(server.c_str(), u"\\Storage Card\\never.txt", u"no-such-file.txt"), c::kTransferStatus3);
    EXPECT_FALSE(fs::exists(storageCard("never.txt")));
  }
}

TEST_F(FileTransferTest, CredentialsComeFromTheRegistry) {
  TransferPeer peer("ftp", hostRoot(), {"dock", "s3cret"});
  ASSERT_NE(peer.port(), 0);
  writeFile(hostRoot() / "manifest.txt", "42 cartons");
  const std::u16string server = u(peer.authority());
  // Anonymous: refused.
  EXPECT_EQ(KVXReceiveFile(server.c_str(), u"\\m.txt", u"manifest.txt"), c::kTransferAccessDenied);
  // Wrong password: refused, nothing written.
  setString(kHostsKey, u"User", u"dock");
  setString(kHostsKey, u"Password", u"guess");
  EXPECT_EQ(KVXReceiveFile(server.c_str(), u"\\m.txt", u"manifest.txt"), c::kTransferAccessDenied);
  EXPECT_FALSE(fs::exists(kvx::platform::storageRoot() / "m.txt"));
  // The right one, under the key of host:port, which wins over the host's.
  setString(std::u16string(kHostsKey) + u":" + u(std::to_string(peer.port())), u"User", u"dock");
  setString(std::u16string(kHostsKey) + u":" + u(std::to_string(peer.port())), u"Password", u"s3cret");
  EXPECT_EQ(KVXReceiveFile(server.c_str(), u"\\m.txt", u"manifest.txt"), c::kFileTransferred);
  EXPECT_EQ(readFile(kvx::platform::storageRoot() / "m.txt"), "42 cartons");
}

TEST_F(FileTransferTest, CredentialsInTheServerNameAreRefused) {
  EXPECT_EQ(KVXReceiveFile(u"ftp://dock:s3cret@127.0.0.1:1", u"\\m.txt", u"m.txt"),
            static_cast<uint32_t>(kvx::com::E_INVALIDARG));
}

// Device paths that would leave the device file system are refused before
// any byte moves, in both directions.
TEST_F(FileTransferTest, DevicePathsStayInStorage) {
  TransferPeer peer("http", hostRoot());
  ASSERT_NE(peer.port(), 0);
  writeFile(hostRoot() / "payload.txt", "payload");
  const fs::path outside = instance_.home() / "outside";
  fs::create_directories(outside);
  writeFile(outside / "secret.txt", "secret");
  fs::create_directories(kvx::platform::storageRoot());
  fs::create_directory_symlink(outside, kvx::platform::storageRoot() / "escape");
  fs::create_symlink(outside / "secret.txt", kvx::platform::storageRoot() / "link.txt");
  const std::u16string server = u("http://" + peer.authority());

  struct Case {
    const char16_t* devicePath;
    uint32_t expected;
  };
  const Case fetches[] = {
      {u"\\..\\outside\\payload.txt", c::kTransferAccessDenied},
      {u"\\Storage Card\\..\\..\\outside\\payload.txt", c::kTransferAccessDenied},
      {u"\\escape\\payload.txt", c::kTransferAccessDenied},
      {u"\\link.txt", c::kTransferAccessDenied},
      {u"C:\\payload.txt", c::kTransferInvalidArgument},
  };
  for (const Case& each : fetches) {
    SCOPED_TRACE(kvx::platform::utf16ToUtf8(each.devicePath));
    EXPECT_EQ(KVXReceiveFile(server.c_str(), each.devicePath, u"payload.txt"), each.expected);
  }
  EXPECT_FALSE(fs::exists(outside / "payload.txt"));
  EXPECT_EQ(readFile(outside / "secret.txt"), "secret");

  for (const char16_t* devicePath : {u"\\escape\\secret.txt", u"\\link.txt", u"\\..\\outside\\secret.txt"}) {
    SCOPED_TRACE(kvx::platform::utf16ToUtf8(devicePath));
    EXPECT_EQ(KVXTransmitFile(server.c_str(), devicePath, u"stolen.txt"), c::kTransferAccessDenied);
  }
  // A host-looking path is a name inside storage, not the host's file.
  EXPECT_NE(KVXTransmitFile(server.c_str(), u"/etc/hostname", u"stolen.txt"), c::kFileTransferred);
  EXPECT_FALSE(fs::exists(hostRoot() / "stolen.txt"));
}

TEST_F(FileTransferTest, UnreachableHostIsStatusZero) {
  // A port that was free a moment ago: nothing listens there.
  int port = 0;
  {
    TransferPeer peer("http", hostRoot());
    port = peer.port();
  }
  ASSERT_NE(port, 0);
  const std::u16string server = u("http://127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(KVXReceiveFile(server.c_str(), u"\\x.txt", u"x.txt"), c::kTransferStatus0);
}

TEST_F(FileTransferTest, MissingDeviceFileIsAGeneralFailure) {
  TransferPeer peer("ftp", hostRoot());
  ASSERT_NE(peer.port(), 0);
  const std::u16string server = u(peer.authority());
  // Status value 6 (the device's own file) is outside the table.
  EXPECT_EQ(KVXTransmitFile(server.c_str(), u"\\Storage Card\\absent.txt", u"absent.txt"), c::kGeneralFailure);
}

TEST_F(FileTransferTest, UnusableServerNamesAreRefusedBySetServer) {
  for (const char16_t* server : {u"", u"gopher://127.0.0.1", u"two words", u"http://"}) {
    SCOPED_TRACE(kvx::platform::utf16ToUtf8(server));
    EXPECT_EQ(KVXReceiveFile(server, u"\\x.txt", u"x.txt"), static_cast<uint32_t>(kvx::com::E_INVALIDARG));
  }
}

TEST_F(FileTransferTest, ServerNotRegisteredIsTheCreationResult) {
  ASSERT_EQ(kvx::test::runProgram(KVX_REGSVR_PROGRAM, std::string("-u '") + FILE_TRANSFER_SERVER_PATH + "'").exitCode, 0);
  EXPECT_EQ(KVXTransmitFile(u"127.0.0.1", u"\\x.txt", u"x.txt"), static_cast<uint32_t>(kvx::com::REGDB_E_CLASSNOTREG));
}

// The host goes away in the middle of sending: the transfer broke off
// (status value 5) and nothing stands under the final name.
TEST_F(FileTransferTest, HostGoneHalfwayLeavesNoFile) {
  const std::string bytes = patternBytes(4 * 1024 * 1024);
  writeFile(hostRoot() / "big.bin", bytes);
  TransferPeer peer("http", hostRoot(), {std::to_string(bytes.size() / 2)});
  ASSERT_NE(peer.port(), 0);
  const std::u16string server = u("http://" + peer.authority());
  fs::create_directories(storageCard(""));
  std::thread killer([&] {
    // The half has arrived once a hidden temporary file holds it.
    for (int i = 0; i < 2000; ++i) {
      for (const auto& entry : fs::directory_iterator(storageCard("")))
        if (entry.path().filename().string().rfind(".big.bin.", 0) == 0 && fs::file_size(entry.path()) >= bytes.size() / 2) {
          peer.kill();
          return;
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    peer.kill();
  });
  const uint32_t result = KVXReceiveFile(server.c_str(), u"\\Storage Card\\big.bin", u"big.bin");
  killer.join();
  EXPECT_EQ(result, c::kTransferStatus5);
  EXPECT_FALSE(fs::exists(storageCard("big.bin")));
  // The abandoned temporary file is removed too.
  EXPECT_TRUE(fs::is_empty(storageCard("")));
}

// The device's own process dies in the middle of fetching: the final name
// holds nothing, and the next fetch into that folder removes the hidden
// file the dead process left, but never that of a process still fetching.
TEST_F(FileTransferTest, ProcessKilledHalfwayLeavesNoFileAndItsLeftoverIsCleared) {
  const std::string bytes = patternBytes(4 * 1024 * 1024);
  writeFile(hostRoot() / "big.bin", bytes);
  writeFile(hostRoot() / "small.txt", "small");
  TransferPeer stalling("http", hostRoot(), {std::to_string(bytes.size() / 2)});
  TransferPeer whole("http", hostRoot());
  ASSERT_NE(stalling.port(), 0);
  ASSERT_NE(whole.port(), 0);
  const std::string server = "http://" + stalling.authority();
  const std::u16string wholeServer = u("http://" + whole.authority());
  fs::create_directories(storageCard(""));
  const pid_t child = kvx::test::spawnChild([&] {
    const std::u16string name = kvx::platform::utf8ToUtf16(server);
    return static_cast<int>(KVXReceiveFile(name.c_str(), u"\\Storage Card\\big.bin", u"big.bin") & 0xFF);
  });
  std::string leftover;
  for (int i = 0; i < 4000 && leftover.empty(); ++i) {
    for (const auto& entry : fs::directory_iterator(storageCard("")))
      if (fs::file_size(entry.path()) >= bytes.size() / 2) leftover = entry.path().filename().string();
    if (leftover.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(leftover.empty());

  // While the other process still fetches, its file stays.
  EXPECT_EQ(KVXReceiveFile(wholeServer.c_str(), u"\\Storage Card\\small.txt", u"small.txt"), c::kFileTransferred);
  EXPECT_EQ(namesIn(storageCard("")), (std::vector<std::string>{leftover, "small.txt"}));

  ::kill(child, SIGKILL);
  EXPECT_EQ(kvx::test::waitChild(child), 128 + SIGKILL);
  EXPECT_FALSE(fs::exists(storageCard("big.bin")));
  EXPECT_TRUE(fs::exists(storageCard(leftover)));

  EXPECT_EQ(KVXReceiveFile(wholeServer.c_str(), u"\\Storage Card\\small.txt", u"small.txt"), c::kFileTransferred);
  EXPECT_EQ(namesIn(storageCard("")), std::vector<std::string>{"small.txt"});
  EXPECT_EQ(readFile(storageCard("small.txt")), "small");
}

// A fetched file replaces the one standing under its name only when whole.
TEST_F(FileTransferTest, FailedFetchKeepsTheOldFile) {
  TransferPeer peer("ftp", hostRoot());
  ASSERT_NE(peer.port(), 0);
  writeFile(storageCard("keep.txt"), "old contents");
  const std::u16string server = u(peer.authority());
  EXPECT_EQ(KVXReceiveFile(server.c_str(), u"\\Storage Card\\keep.txt", u"missing.txt"), c::kTransferStatus3);
  EXPECT_EQ(readFile(storageCard("keep.txt")), "old contents");
}

}  // namespace
}  // namespace kvx::devapi::test
