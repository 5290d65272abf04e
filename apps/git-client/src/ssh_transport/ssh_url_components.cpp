#include "ssh_transport/ssh_url_components.hpp"

#include "url/url.hpp"

namespace git_client {

std::optional<SshUrlComponents> split_ssh_url(std::string_view address) {
  auto parsed = url::parse(address);
  if (!parsed) return std::nullopt;
  SshUrlComponents out;
  out.scheme = parsed->scheme();
  out.username = parsed->username();
  out.password = parsed->password();
  if (parsed->has_host()) out.host = parsed->hostname();
  out.port = parsed->port();
  out.path = parsed->pathname();
  out.has_query = parsed->has_query();
  out.has_fragment = parsed->has_fragment();
  return out;
}

}  // namespace git_client
