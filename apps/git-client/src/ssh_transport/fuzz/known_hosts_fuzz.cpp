// libFuzzer target: the known_hosts reader on arbitrary file contents, judged for a fixed server
// key on a host and port taken from the input. Any decision is fine; crashes and sanitizer
// reports are not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ssh_transport/known_hosts.hpp"

namespace {

constexpr const char* kServerKey =
    "AAAAC3NzaC1lZDI1NTE5AAAAIH4Hcr1xzvM1xjE9PANCCwvWdWr5Q/G5LoJUAz/aMQ6X";

ssh_key server_key() {
  static git_client::ssh::KeyPtr key = [] {
    auto parsed = git_client::known_hosts::parse_key_blob(kServerKey);
    if (!parsed) std::abort();
    return std::move(*parsed);
  }();
  return key.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint16_t port = (data[0] & 1) ? 2222 : 22;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string host_text = git_client::known_hosts::host_text("example.com", port);

  (void)git_client::known_hosts::check_revocations(text, server_key());
  (void)git_client::known_hosts::check_trust(text, host_text, server_key());
  (void)git_client::known_hosts::patterns_match(text.substr(0, text.find(' ')), host_text);
  return 0;
}
