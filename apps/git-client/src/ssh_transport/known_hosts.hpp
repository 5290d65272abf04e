#pragma once

#include <libssh/libssh.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "ssh_transport/libssh_handles.hpp"

namespace git_client {

// Accepts `server_key` only when the known-hosts file records it for the host and port and no
// revocation line names it. The file is read, never written: there is no trust on first use.
Status check_host_key(std::string_view host, uint16_t port, ssh_key server_key,
                      const std::filesystem::path& known_hosts);

// The steps of the decision on file contents already read, for the check above and for tests.
namespace known_hosts {

// "host" on port 22, "[host]:port" otherwise.
std::string host_text(std::string_view host, uint16_t port);
// A comma-separated pattern list: literal host texts and hashed entries "|1|salt|hash".
bool patterns_match(std::string_view patterns, std::string_view host_text);
// A base64 public-key blob as written in the file.
Result<ssh::KeyPtr> parse_key_blob(std::string_view base64);

Status check_revocations(std::string_view file_text, ssh_key server_key);
// `advice` follows the refusal of an unknown key (see trust_advice).
Status check_trust(std::string_view file_text, std::string_view host_text, ssh_key server_key,
                   std::string_view advice = {});

// The key's SHA-256 fingerprint as `ssh-keygen -lf` prints it: "SHA256:" and unpadded base64.
std::string fingerprint(ssh_key key);
// What the user checks and runs to trust the server: its fingerprint and the ssh-keyscan command
// that records it. Port 22 needs no -p: ssh-keyscan then writes the bare host, as the check
// looks it up.
std::string trust_advice(std::string_view host, uint16_t port, ssh_key server_key);

}  // namespace known_hosts
}  // namespace git_client
