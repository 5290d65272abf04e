/*
 * Converts a URL from the project's parser into HttpUrl fields and back into text. serialize
 * writes the user-info part only when a user name or a password is present, and a port only when
 * one is stored.
 */
#include "http_transport/http_url.hpp"

#include <fmt/format.h>

#include "url/url.hpp"

namespace git_client::http {

std::string HttpUrl::host_and_port() const {
  return port ? fmt::format("{}:{}", host, *port) : host;
}

std::string HttpUrl::origin() const {
  return scheme + "://" + host_and_port();
}

std::string HttpUrl::serialize() const {
  std::string out = scheme + "://";
  if (!username.empty() || password) {
    out += username;
    if (password) out += ":" + *password;
    out += "@";
  }
  out += host_and_port() + path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::optional<HttpUrl> parse_http_url(std::string_view input) {
  auto parsed = url::parse(input);
  if (!parsed) return std::nullopt;
  HttpUrl out;
  out.scheme = parsed->scheme();
  if (!out.is_http()) return out;
  out.username = parsed->username();
  // An empty password is stored as none, so "user:@host" serialises back as "user@host".
  if (!parsed->password().empty()) out.password = parsed->password();
  out.host = parsed->hostname();
  out.port = parsed->port();
  out.path = parsed->pathname();
  out.query = parsed->query();
  out.fragment = parsed->fragment();
  return out;
}

}  // namespace git_client::http
