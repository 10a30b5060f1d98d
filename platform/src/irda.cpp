/*
 * Provides device discovery and stream connections between processes of one instance over Unix
 * sockets. A listener binds an address made of the instance tag, device and service, and keeps a
 * shared lock on the device's presence file. Discovery probes those locks to tell live devices
 * from leftovers, while connecting goes straight to the address and does not look at the presence
 * files. The kernel drops both socket and lock when a process dies, so no clean-up by the peer is
 * needed.
 */
#include "kvx/platform/irda.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

#include "kvx/platform/instance.h"
#include "kvx/platform/platform_error.h"
#include "socket_error.h"

namespace kvx::platform {

namespace {

namespace fs = std::filesystem;

bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

// Names become part of a file name and of a '/'-separated address, so '/' must stay out. An empty
// device name would give the file ".lock", which has no extension and would be skipped by
// discovery.
bool allowedName(std::string_view name, size_t maxLength) {
  return !name.empty() && name.size() <= maxLength && std::all_of(name.begin(), name.end(), isNameCharacter);
}

fs::path presenceFolder() { return instanceHome() / "irda"; }

// The endpoint lives in the abstract namespace: nothing is left on disk
// when a peer dies, and the instance's path length does not matter.
sockaddr_un endpointAddress(std::string_view device, std::string_view service, socklen_t* size) {
  const std::string name = "kvx-irda/" + instanceTag() + "/" + std::string(device) + "/" + std::string(service);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The first byte of sun_path stays zero, which marks an abstract address. Such names are not
  // terminated, so the size must count exactly the bytes used. The fixed parts and the 12-digit
  // tag take 23 bytes, which leaves 84 of the 108 for device and service together.
  std::copy(name.begin(), name.end(), address.sun_path + 1);
  *size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

// Whether a peer holds the presence file; one nobody holds is removed.
bool presenceHeld(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Listeners hold shared locks, so an exclusive try fails while at least one of them lives.
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  if (!held) {
    // Removed while our exclusive lock is still held: a listener that has opened the same file
    // waits in holdPresence() and then notices that the name is gone.
    std::error_code ignored;
    fs::remove(file, ignored);
  }
  ::close(fd);
  return held;
}

// Opens and share-locks the presence file of `device`, making it again when
// a discovery removed it between our open and our lock.
int holdPresence(std::string_view device) {
  std::error_code ignored;
  fs::create_directories(presenceFolder(), ignored);
  const fs::path file = presenceFolder() / (std::string(device) + ".lock");
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat held{}, named{};
    // The lock is shared so that several listeners can serve one device. Comparing inode and
    // device number shows whether the name still leads to the locked file; a lock on an unlinked
    // file would be invisible to discovery.
    if (::flock(fd, LOCK_SH) == 0 && ::fstat(fd, &held) == 0 && ::stat(file.c_str(), &named) == 0 &&
        held.st_ino == named.st_ino && held.st_dev == named.st_dev)
      return fd;
    ::close(fd);
  }
  return -1;
}

}  // namespace

std::vector<std::string> irdaDiscoverDevices() {
  std::vector<std::string> devices;
  std::error_code error;
  // If the folder does not exist yet, the loop runs zero times and the result is empty.
  for (const fs::directory_entry& entry : fs::directory_iterator(presenceFolder(), error)) {
    const fs::path& file = entry.path();
    if (file.extension() != ".lock") continue;
    if (presenceHeld(file)) devices.push_back(file.stem().string());
  }
  std::sort(devices.begin(), devices.end());
  return devices;
}

uint32_t irdaCreateSocket(StreamSocket* socket) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return lastSocketError();
  *socket = StreamSocket::adopt(fd);
  return 0;
}

uint32_t irdaConnect(StreamSocket& socket, std::string_view device, std::string_view service) {
  if (!socket) return error::kWsaNotSocket;
  if (!allowedName(device, kIrdaMaxDeviceName) || !allowedName(service, kIrdaMaxServiceName))
    return error::kWsaInvalid;
  socklen_t size = 0;
  const sockaddr_un address = endpointAddress(device, service, &size);
  int result;
  // A connect interrupted by a signal is simply tried again.
  do {
    result = ::connect(socket.descriptor(), reinterpret_cast<const sockaddr*>(&address), size);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : lastSocketError();
}

uint32_t IrdaListener::listen(std::string_view device, std::string_view service, IrdaListener* listener) {
  if (!allowedName(device, kIrdaMaxDeviceName) || !allowedName(service, kIrdaMaxServiceName))
    return error::kWsaInvalid;
  // Everything is built in a local object, so each early return closes what was opened and leaves
  // *listener as it was.
  IrdaListener made;
  made.fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (made.fd_ < 0) return lastSocketError();
  socklen_t size = 0;
  const sockaddr_un address = endpointAddress(device, service, &size);
  if (::bind(made.fd_, reinterpret_cast<const sockaddr*>(&address), size) != 0) return lastSocketError();
  if (::listen(made.fd_, 16) != 0) return lastSocketError();
  // Presence comes last, so this listener does not announce the device before its socket can queue
  // connections.
  made.presence_ = holdPresence(device);
  if (made.presence_ < 0) return socketErrorFromErrno(errno);
  *listener = std::move(made);
  return 0;
}

IrdaListener::IrdaListener(IrdaListener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), presence_(std::exchange(other.presence_, -1)) {}

IrdaListener& IrdaListener::operator=(IrdaListener&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    presence_ = std::exchange(other.presence_, -1);
  }
  return *this;
}

IrdaListener::~IrdaListener() { close(); }

uint32_t IrdaListener::accept(uint32_t timeoutMs, StreamSocket* socket) {
  return acceptStream(fd_, timeoutMs, socket);
}

// May be called repeatedly: both descriptors are set to -1 once closed. Closing the presence
// descriptor also gives up its lock.
void IrdaListener::close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // The presence file stays for other listeners of the device; the next
  // discovery removes it once nobody holds it.
  if (presence_ >= 0) ::close(presence_);
  presence_ = -1;
}

}  // namespace kvx::platform
