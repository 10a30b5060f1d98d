// What SetServer names: a host ("files.example.net", "10.0.0.5:2121",
// "[fe80::1]:21"), which means FTP, or a URL base
// ("https://files.example.net/upload", "sftp://host/home/dock",
// "tftp://10.0.0.5", "file:///srv/exchange"). The host's file names are
// taken relative to the base: remoteUrl() appends them.
//
// Credentials never travel in the name: a URL with user information is
// refused, they come from the registry (transfer_settings.h). So the URL
// can be shown in messages as it stands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kvx::filetransfer {

struct ServerAddress {
  std::string scheme;     // lower case: ftp, ftps, sftp, http, https, tftp or file
  std::string authority;  // host[:port] as given; empty for file
  std::string host;       // lower case, without brackets or port; empty for file
  std::string basePath;   // "" or "/dir/sub" (no trailing '/')
};

// Nothing when the text is empty, names another scheme, carries user
// information, or holds spaces or control characters.
[[nodiscard]] std::optional<ServerAddress> parseServer(std::u16string_view text);

// The URL of the host's file `serverFileName` ('\' read as '/', leading
// separators dropped, characters outside the URL path set percent-encoded);
// empty when the name is empty or holds control characters.
[[nodiscard]] std::string remoteUrl(const ServerAddress& server, std::u16string_view serverFileName);

}  // namespace kvx::filetransfer
