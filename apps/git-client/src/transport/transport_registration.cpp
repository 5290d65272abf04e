#include "transport/transport_registration.hpp"

#include <git2/errors.h>

#include <array>
#include <mutex>

#include "common/git_handles.hpp"
#include "http_transport/http_transport_factory.hpp"
#include "ssh_transport/ssh_transport.hpp"
#include "transport/git_protocol_transport.hpp"

namespace git_client {
namespace {

// HTTP(S) comes first: the SSH schemes are registered only once both HTTP ones succeeded.
constexpr std::array<TransportScheme, 6> program_schemes{{
    {"http", http::http_transport_factory},
    {"https", http::http_transport_factory},
    {"ssh", ssh_transport_factory},
    {"git+ssh", ssh_transport_factory},
    {"ssh+git", ssh_transport_factory},
    {"git", git_protocol_transport_factory},
}};

}  // namespace

std::span<const TransportScheme> program_transport_schemes() {
  return program_schemes;
}

std::expected<void, std::string> register_transport_schemes(
    std::span<const TransportScheme> schemes) {
  ensure_libgit2();
  for (const auto& entry : schemes) {
    git_error_clear();
    if (int rc = git_transport_register(entry.scheme, entry.factory, nullptr); rc < 0) {
      const ::git_error* last = git_error_last();
      if (last != nullptr && last->message != nullptr && last->message[0] != '\0') {
        return std::unexpected(std::string(last->message));
      }
      // libgit2 refuses a scheme registered twice without saying so; a fetch must still be
      // able to tell the user why it cannot reach the network.
      std::string why = rc == GIT_EEXISTS ? "is already registered" : "was refused";
      return std::unexpected("transport for " + std::string(entry.scheme) + ":// " + why);
    }
  }
  return {};
}

std::expected<void, std::string> register_transports() {
  static std::once_flag once;
  static std::expected<void, std::string> outcome;
  std::call_once(once, [] { outcome = register_transport_schemes(program_transport_schemes()); });
  return outcome;
}

}  // namespace git_client
