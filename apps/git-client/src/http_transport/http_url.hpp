#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace git_client::http {

// The components of a parsed URL that the HTTP transport looks at, already normalised the way the
// WHATWG URL rules normalise them: scheme and host in lower case, a default port dropped, the path
// with dot segments resolved and at least "/", query and fragment absent unless written.
//
// Seam: this is the transport's own small parser for "http" and "https" addresses. It is meant to
// be replaced by the project's WHATWG parser (url/url.hpp) once that is available; only
// `parse_http_url` needs to change.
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

// Parses an absolute URL. Addresses with a scheme other than http(s) parse to their scheme alone.
std::optional<HttpUrl> parse_http_url(std::string_view input);

}  // namespace git_client::http
