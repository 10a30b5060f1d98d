/*
 * Turns the server text into a checked ServerAddress and joins that with a file name into a URL.
 * parseServer splits scheme, authority and path in turn and gives nothing at the first part it
 * cannot accept. remoteUrl relies on the result: a known scheme, and a base path without a
 * trailing slash. The base path goes into the URL as given; only the file name is percent-encoded.
 */
#include "server_address.h"

#include <algorithm>
#include <array>

#include "kvx/platform/text.h"

namespace kvx::filetransfer {
namespace {

constexpr std::array<std::string_view, 7> kSchemes = {"ftp", "ftps", "sftp", "http", "https", "tftp", "file"};

// The unsigned char parameter matters: tolower is undefined for the negative values a plain char
// can hold.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Bytes from 0x80 up pass, so UTF-8 text outside ASCII is accepted.
bool plain(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](unsigned char c) { return c <= ' ' || c == 0x7F; });
}

// The host of an authority: "[v6]:port" or "name:port" without the port.
std::optional<std::string> hostOf(std::string_view authority) {
  if (authority.empty()) return std::nullopt;
  // Brackets are handled first because an IPv6 address has colons of its own: "[fe80::1]:21"
  // closes at index 8, which gives "fe80::1" and leaves ":21". Empty brackets, or text other than
  // a port after them, are refused.
  if (authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return std::nullopt;
    return lower(std::string(authority.substr(1, close - 1)));
  }
  const std::string_view host = authority.substr(0, authority.find(':'));
  if (host.empty()) return std::nullopt;
  return lower(std::string(host));
}

// '%', '?' and '#' are left out, so a file name cannot start an escape, a query or a fragment.
bool pathCharacter(unsigned char c) {
  return std::isalnum(c) || std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::optional<ServerAddress> parseServer(std::u16string_view text) {
  std::string name = kvx::platform::utf16ToUtf8(text);
  if (name.empty() || !plain(name)) return std::nullopt;
  ServerAddress server;
  std::string_view rest = name;
  const size_t separator = rest.find("://");
  if (separator != std::string_view::npos) {
    server.scheme = lower(std::string(rest.substr(0, separator)));
    if (std::find(kSchemes.begin(), kSchemes.end(), server.scheme) == kSchemes.end()) return std::nullopt;
    rest.remove_prefix(separator + 3);
  } else {
    server.scheme = "ftp";
  }
  const size_t slash = rest.find('/');
  server.authority = std::string(rest.substr(0, slash));
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  if (server.authority.find('@') != std::string::npos) return std::nullopt;  // credentials belong in the registry
  if (server.authority.find('\\') != std::string::npos) return std::nullopt;
  if (server.scheme == "file") {
    if (!server.authority.empty() && lower(server.authority) != "localhost") return std::nullopt;
    server.authority.clear();
  } else {
    const std::optional<std::string> host = hostOf(server.authority);
    if (!host) return std::nullopt;
    server.host = *host;
  }
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // "/upload/" has become "/upload" and a lone "/" is now "", so the one slash remoteUrl adds is
  // the only one at the join.
  server.basePath = std::string(path);
  return server;
}

std::string remoteUrl(const ServerAddress& server, std::u16string_view serverFileName) {
  std::string name = kvx::platform::utf16ToUtf8(serverFileName);
  std::replace(name.begin(), name.end(), '\\', '/');
  // Backslashes are already slashes here, so "\in\a.txt" becomes "in/a.txt"; a name of separators
  // alone counts as empty.
  const size_t first = name.find_first_not_of('/');
  if (first == std::string::npos) return {};
  name.erase(0, first);
  if (std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < ' ' || c == 0x7F; })) return {};

  std::string url = server.scheme + "://" + server.authority + server.basePath + "/";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : name) {
    // Works byte by byte on the UTF-8 text: a space (0x20) becomes "%20", and a '%' in the name
    // becomes "%25", so it stands for itself.
    if (pathCharacter(c)) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0xF];
    }
  }
  return url;
}

}  // namespace kvx::filetransfer
