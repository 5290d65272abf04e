#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "smart_transport/smart_transport.hpp"

namespace git_client {

// Where an SSH remote lives and what the server is to run there.
struct SshTarget {
  std::string username;
  std::string host;  // without brackets: an IPv6 literal stands bare
  uint16_t port = 22;
  std::string path;     // exactly as the server receives it
  std::string command;  // service name and quoted path
};

// The components of an ssh:// URL as a WHATWG URL parser reports them: user name, password and
// path still percent-encoded; the host serialised (an IPv6 literal in brackets).
struct SshUrlComponents {
  std::string scheme;  // lower-cased
  std::string username;
  std::string password;
  std::optional<std::string> host;  // nothing when the URL has no host at all
  std::optional<uint16_t> port;
  std::string path;
  bool has_query = false;
  bool has_fragment = false;
};

// "git-upload-pack" for the fetch services, "git-receive-pack" for the push services.
std::string_view ssh_service_command(SmartService service);

// The remote address libgit2 passes, in URL form (anything containing "://") or scp-like form
// ([user@]host:path), as a connection target. An address without a user name falls back to the
// configured user name, then USER, then USERNAME.
Result<SshTarget> parse_ssh_address(std::string_view address, SmartService service,
                                    const std::optional<std::string>& configured_username);

// The URL form once a URL parser has split the address; nothing means the parser refused it.
Result<SshTarget> ssh_target_from_url(const std::optional<SshUrlComponents>& url,
                                      SmartService service,
                                      const std::optional<std::string>& configured_username);

Result<std::string> percent_decode_component(std::string_view encoded);

// The path in single quotes for the remote shell, each ' written as '\''.
std::string quote_remote_path(std::string_view path);

}  // namespace git_client
