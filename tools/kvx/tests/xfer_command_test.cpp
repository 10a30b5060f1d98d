// kvx xfer as a user runs it: the real program, the device API's worker
// transfer and the file-transfer server against real hosts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "run_kvx.h"
#include "test_instance.h"
#include "transfer_peer.h"

namespace {

namespace fs = std::filesystem;

// A TCP port of the loopback that is bound but never listens: connecting is
// refused at once, and no other program can take it while the test runs.
class RefusingPort {
public:
  RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~RefusingPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }

private:
  int fd_;
  int port_ = 0;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class XferCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    const kvx::test::ProgramRun registered =
        kvx::test::runProgram(KVX_REGSVR_PROGRAM, std::string("'") + FILE_TRANSFER_SERVER_PATH + "'");
    ASSERT_EQ(registered.exitCode, 0) << registered.output;
    storage_ = instance_.home() / "storage";
    host_ = instance_.home() / "host";
    fs::create_directories(storage_);
    fs::create_directories(host_);
  }

  kvx::test::TestInstance instance_;
  fs::path storage_;
  fs::path host_;
};

// A refused connection is the host's failure (exit code 3) with the reason,
// and the program ends cleanly: under the sanitizers with the leak check
// on, a worker thread still ending as the program exits showed up as the
// TLS library's per-thread state leaked, and the exit code was the leak
// checker's.
TEST_F(XferCommandTest, RefusedConnectionIsTheHostsFailureAndEndsCleanly) {
  // The program inherits the sanitizer options, with the leak check on.
  const char* options = std::getenv("ASAN_OPTIONS");
  ASSERT_EQ(::setenv("ASAN_OPTIONS", (std::string(options ? options : "") + ":detect_leaks=1").c_str(), 1), 0);
  RefusingPort closed;
  ASSERT_NE(closed.port(), 0);
  const std::string authority = "127.0.0.1:" + std::to_string(closed.port());
  for (const std::string& server : {"http://" + authority, "https://" + authority, "ftp://" + authority, authority,
                                    "ftps://" + authority, "sftp://" + authority}) {
    for (const char* direction : {"get", "put"}) {
      SCOPED_TRACE(server + " " + direction);
      std::ofstream(storage_ / "x.txt") << "x";
      const kvx::test::KvxResult run =
          kvx::test::runKvx(std::string("xfer ") + direction + " '" + server + "' '\\x.txt' x.txt");
      EXPECT_EQ(run.exitCode, 3) << run.output;
      EXPECT_NE(run.output.find("kvx: xfer: "), std::string::npos) << run.output;
      EXPECT_NE(run.output.find("Couldn't connect to server"), std::string::npos) << run.output;
      EXPECT_EQ(run.output.find("LeakSanitizer"), std::string::npos) << run.output;
    }
  }
}

TEST_F(XferCommandTest, SendsAndFetchesAndSaysHowMuch) {
  kvx::test::TransferPeer peer("http", host_);
  ASSERT_NE(peer.port(), 0);
  const std::string server = "http://" + peer.authority() + "/inbox";
  std::ofstream(storage_ / "orders.txt") << "12 pallets\n";

  kvx::test::KvxResult run = kvx::test::runKvx("xfer put '" + server + "' '\\orders.txt' orders.txt");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.rfind("sent 11 bytes in ", 0), 0u) << run.output;
  EXPECT_EQ(readFile(host_ / "inbox" / "orders.txt"), "12 pallets\n");

  run = kvx::test::runKvx("xfer get '" + server + "' '\\Storage Card\\copy.txt' orders.txt");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.rfind("fetched 11 bytes in ", 0), 0u) << run.output;
  EXPECT_EQ(readFile(storage_ / "Storage Card" / "copy.txt"), "12 pallets\n");

  run = kvx::test::runKvx("xfer get '" + server + "' '\\missing.txt' missing.txt");
  EXPECT_EQ(run.exitCode, 3) << run.output;
  EXPECT_NE(run.output.find("404"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(storage_ / "missing.txt"));
}

}  // namespace
