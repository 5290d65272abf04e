#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace git_client::http {

// The components of a parsed URL that the HTTP transport looks at, normalised by the URL rules:
// scheme and host in lower case (the host in its ASCII form), a default port dropped, the path
// with dot segments resolved, user name, password, path and query percent-encoded, query and
// fragment absent unless written.
struct HttpUrl {
  std::string scheme;  // lower case; the other fields are empty for schemes other than http(s)
  std::string username;
  std::optional<std::string> password;
  std::string host;              // lower case; IPv6 addresses keep their brackets
  std::optional<uint16_t> port;  // absent when not written or equal to the scheme's default
  std::string path;              // starts with "/"
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool is_http() const { return scheme == "http" || scheme == "https"; }
  // "host" or "host:port" for a non-default port.
  std::string host_and_port() const;
  // scheme "://" host [":" port]
  std::string origin() const;
  std::string serialize() const;
};

// Parses an absolute URL with the project's URL parser. Addresses with a scheme other than http(s)
// parse to their scheme alone.
std::optional<HttpUrl> parse_http_url(std::string_view input);

}  // namespace git_client::http
