/*
 * Builds the settings for one transfer in layers: built-in defaults, then the values under the
 * settings key, then the credentials stored for the host. The registry is read on each call, so a
 * change takes effect with the next transfer.
 */
#include "transfer_settings.h"

#include "kvx/platform/instance.h"
#include "kvx/platform/registry_key.h"
#include "kvx/platform/text.h"

namespace kvx::filetransfer {

namespace p = kvx::platform;

TransferSettings loadTransferSettings(const ServerAddress& server) {
  TransferSettings settings;
  settings.knownHosts = (p::instanceHome() / "ssh" / "known_hosts").string();
  p::RegistryKey key;
  // If the key cannot be opened the defaults stand, and the host's credentials are still looked
  // up.
  if (p::RegistryKey::open(p::HKEY_LOCAL_MACHINE, kSettingsKey, &key) == 0) {
    if (const auto verify = p::queryDword(key, u"VerifyTls")) settings.verifyTls = *verify != 0;
    if (const auto ca = p::queryString(key, u"CaFile")) settings.caFile = p::utf16ToUtf8(*ca);
    if (const auto known = p::queryString(key, u"KnownHosts"); known && !known->empty())
      settings.knownHosts = p::utf16ToUtf8(*known);
    // Zero is treated like a missing value, so the default of 30 seconds stays.
    if (const auto connect = p::queryDword(key, u"ConnectTimeout"); connect && *connect > 0)
      settings.connectTimeoutSeconds = *connect;
    if (const auto stall = p::queryDword(key, u"StallTimeout"); stall && *stall > 0)
      settings.stallTimeoutSeconds = *stall;
  }
  if (server.host.empty()) return settings;
  // The key of host:port wins over the host's.
  for (const std::string& name : {server.authority, server.host}) {
    p::RegistryKey host;
    const std::u16string path = std::u16string(kHostsKey) + u"\\" + p::utf8ToUtf16(name);
    if (p::RegistryKey::open(p::HKEY_LOCAL_MACHINE, path, &host) != 0) continue;
    const auto user = p::queryString(host, u"User");
    if (!user) continue;
    settings.hasCredentials = true;
    settings.user = p::utf16ToUtf8(*user);
    // A missing password becomes an empty one; the user name alone makes credentials.
    settings.password = p::utf16ToUtf8(p::queryString(host, u"Password").value_or(u""));
    break;
  }
  return settings;
}

}  // namespace kvx::filetransfer
