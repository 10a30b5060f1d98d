// The file-transfer server's settings, from the registry:
//
//   HKLM\Software\Velmora\FileTransfer
//     VerifyTls        REG_DWORD  0: accept any certificate or SSH host key
//                                 (default 1: verify the host's certificate
//                                 and name, and an SFTP host's key)
//     CaFile           REG_SZ     certificates to trust instead of the system's
//     KnownHosts       REG_SZ     the SFTP host keys to trust, one OpenSSH
//                                 known_hosts line each (default: the file
//                                 ssh/known_hosts of the device instance)
//     ConnectTimeout   REG_DWORD  seconds to reach the host (default 30)
//     StallTimeout     REG_DWORD  seconds without a byte moving before the
//                                 transfer is given up (default 60)
//   HKLM\Software\Velmora\FileTransfer\Hosts\<host>   (or <host:port> first)
//     User, Password   REG_SZ     the credentials for that host
//
// Without credentials FTP logs in anonymously and the others send none.
#pragma once

#include <cstdint>
#include <string>

#include "server_address.h"

namespace kvx::filetransfer {

inline constexpr char16_t kSettingsKey[] = u"Software\\Velmora\\FileTransfer";
inline constexpr char16_t kHostsKey[] = u"Software\\Velmora\\FileTransfer\\Hosts";

struct TransferSettings {
  bool verifyTls = true;
  std::string caFile;  // UTF-8; empty: the system's
  std::string knownHosts;  // UTF-8 path of the trusted SSH host keys
  uint32_t connectTimeoutSeconds = 30;
  uint32_t stallTimeoutSeconds = 60;
  bool hasCredentials = false;
  std::string user;      // UTF-8
  std::string password;  // UTF-8; never written to any output
};

[[nodiscard]] TransferSettings loadTransferSettings(const ServerAddress& server);

}  // namespace kvx::filetransfer
