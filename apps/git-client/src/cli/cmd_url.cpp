#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/commands.hpp"
#include "url/url.hpp"

namespace git_client::cli {

// Prints the parsed URL with the members of the URL Standard's API, or "failure" (status 1).
int run_url(const Args& args) {
  if (args.empty() || args.size() > 2) {
    std::fputs("usage: git-client-cli url INPUT [BASE]\n", stderr);
    return 2;
  }
  std::optional<url::Url> base;
  if (args.size() == 2) {
    base = url::parse(args[1]);
    if (!base) {
      std::puts("failure");
      return 1;
    }
  }
  const auto parsed = url::parse(args[0], base ? &*base : nullptr);
  if (!parsed) {
    std::puts("failure");
    return 1;
  }
  const nlohmann::ordered_json out = {
      {"href", parsed->href()},
      {"origin", parsed->origin()},
      {"protocol", parsed->protocol()},
      {"username", parsed->username()},
      {"password", parsed->password()},
      {"host", parsed->host()},
      {"hostname", parsed->hostname()},
      {"port", parsed->port_text()},
      {"pathname", parsed->pathname()},
      {"search", parsed->search()},
      {"hash", parsed->hash()},
      {"has_query", parsed->has_query()},
      {"has_fragment", parsed->has_fragment()},
  };
  // Every member is ASCII (the parser percent-encodes the rest), so nothing needs replacing.
  std::puts(out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  return 0;
}

}  // namespace git_client::cli
