#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace git_client::url {

enum class HostKind {
  None,    // no host at all (for example "mailto:x" or "foo:/path")
  Empty,   // an empty host ("file:///x")
  Domain,  // an ASCII domain, lower-cased and IDNA-mapped
  Ipv4,
  Ipv6,    // serialised in square brackets
  Opaque,  // the host of a non-special URL, kept percent-encoded
};

// A parsed URL. Components are held as the URL Standard keeps them: user name, password, path,
// query and fragment stay percent-encoded; a query or fragment that is present but empty ("x?"
// or "x#") is told apart from an absent one.
class Url {
 public:
  // Scheme, lower-cased, without the ":".
  const std::string& scheme() const { return scheme_; }
  // http, https, ws, wss, ftp and file are parsed by the stricter rules and have tuple origins.
  bool is_special() const;

  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }

  HostKind host_kind() const { return host_kind_; }
  bool has_host() const { return host_kind_ != HostKind::None; }
  // The serialised host (IPv6 in brackets); empty when there is none.
  const std::string& hostname() const { return host_; }
  // Explicit port; a special scheme's default port written out in the input is dropped.
  std::optional<std::uint16_t> port() const { return port_; }
  // The explicit port, else the scheme's default port, else nothing.
  std::optional<std::uint16_t> port_or_default() const;

  // An opaque path ("mailto:x", "data:text") has no segments; otherwise the path is a list.
  bool has_opaque_path() const { return opaque_path_; }
  const std::vector<std::string>& path_segments() const { return path_; }
  // The serialised path: the opaque path, or "/" before each segment.
  std::string pathname() const;

  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }
  bool has_query() const { return query_.has_value(); }
  bool has_fragment() const { return fragment_.has_value(); }

  // Serialisations.
  std::string href(bool exclude_fragment = false) const;
  // "scheme://host[:port]" for http(s), ws(s) and ftp, the inner URL's origin for blob URLs,
  // "null" otherwise.
  std::string origin() const;

  // The remaining getters of the URL Standard's API, named as its members are.
  std::string protocol() const { return scheme_ + ":"; }
  std::string host() const;  // hostname and ":port" when there is an explicit port
  std::string port_text() const;
  std::string search() const;  // "" for no query and for an empty one
  std::string hash() const;    // "" for no fragment and for an empty one

  // A URL without a host, with an empty host or of scheme "file" cannot hold credentials or port.
  bool cannot_have_credentials_or_port() const;
  // The API setters: the text is percent-encoded with the userinfo set. False (and no change)
  // when the URL cannot hold credentials.
  bool set_username(std::string_view text);
  bool set_password(std::string_view text);

  friend bool operator==(const Url&, const Url&) = default;

 private:
  friend class Parser;

  std::string scheme_;
  std::string username_;
  std::string password_;
  HostKind host_kind_ = HostKind::None;
  std::string host_;
  std::optional<std::uint16_t> port_;
  bool opaque_path_ = false;
  std::string opaque_path_text_;
  std::vector<std::string> path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// The URL Standard's basic URL parser. The input may be any bytes: it is read as UTF-8 with each
// invalid sequence standing for U+FFFD. Nothing when the input is not a valid URL (relative
// input needs a base).
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// The default port of a special scheme (80, 443, 21, …); nothing for other schemes and "file".
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace git_client::url
