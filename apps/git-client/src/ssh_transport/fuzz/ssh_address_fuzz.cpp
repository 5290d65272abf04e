// libFuzzer target: the SSH address parser on arbitrary bytes. Besides crashes and sanitizer
// reports it stops on an accepted target that breaks the guarantees the connection relies on.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "ssh_transport/code_points.hpp"
#include "unicode/utf8.hpp"
#include "ssh_transport/ssh_address.hpp"

namespace {

using git_client::SmartService;

// Aborts so that libFuzzer records the input as a crash, after printing the label and the address;
// the address is printed with an explicit length because the view has no terminating NUL.
void require(bool condition, const char* what, std::string_view text) {
  if (condition) return;
  std::fprintf(stderr, "%s: %.*s\n", what, int(text.size()), text.data());
  std::abort();
}

// True only when the text decodes as strict UTF-8 and no code point counts as a control; text that
// cannot be decoded fails.
bool free_of_controls(std::string_view text) {
  auto code_points = varo_utf8::strict_code_points(text);
  if (!code_points) return false;
  for (char32_t c : *code_points) {
    if (git_client::ssh::is_control_code_point(c)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the options, so an input without it has nothing to parse.
  if (size == 0) return 0;
  // The first byte picks the service and whether a user name is configured.
  const auto service = static_cast<SmartService>(1 + data[0] % 4);
  std::optional<std::string> configured;
  if (data[0] & 0x10) configured = "configured";
  std::string_view address(reinterpret_cast<const char*>(data + 1), size - 1);

  // Every accepted target is checked against the same rules that finish_target enforces, and the
  // command is rebuilt independently from the service and the quoted path.
  auto target = git_client::parse_ssh_address(address, service, configured);
  if (target) {
    require(!target->host.empty() && !target->username.empty() && !target->path.empty(),
            "empty component", address);
    require(target->host.front() != '-' && target->username.front() != '-' &&
                target->path.front() != '-',
            "leading dash", address);
    require(free_of_controls(target->host) && free_of_controls(target->username) &&
                free_of_controls(target->path),
            "control character", address);
    const std::string quoted = git_client::quote_remote_path(target->path);
    require(target->command ==
                std::string(git_client::ssh_service_command(service)) + " " + quoted,
            "command", address);
  } else {
    require(!target.error().text().empty(), "empty error", address);
  }
  // Runs on the raw address whether or not parsing accepted it. Each "%XY" turns three bytes into
  // one and other bytes pass through unchanged, so a successful decode can never be longer than
  // its input.
  auto decoded = git_client::percent_decode_component(address);
  if (decoded) require(decoded->size() <= address.size(), "decoding grew", address);
  return 0;
}
