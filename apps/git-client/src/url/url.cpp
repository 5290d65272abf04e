/*
 * Implements the Url members that read or rewrite a URL that has already been parsed: component
 * getters, the href and origin serialisations, default ports and the credential setters. The
 * parser fills the private fields as a friend, with user name, password, path, query and fragment
 * already percent-encoded, so serialising is concatenation. The setters are the only writers here;
 * they encode their text with the userinfo set and refuse when cannot_have_credentials_or_port
 * holds.
 */
#include "url/url.hpp"

#include "url/code_points.hpp"
#include "url/percent_encoding.hpp"

namespace git_client::url {

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool Url::is_special() const {
  return scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" ||
         scheme_ == "ftp" || scheme_ == "file";
}

std::optional<std::uint16_t> Url::port_or_default() const {
  if (port_) return port_;
  return default_port(scheme_);
}

// Example: segments {"a", "b"} give "/a/b", and no segments give "".
std::string Url::pathname() const {
  if (opaque_path_) return opaque_path_text_;
  std::string out;
  for (const auto& segment : path_) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

std::string Url::host() const {
  if (!port_) return host_;
  return host_ + ":" + std::to_string(*port_);
}

std::string Url::port_text() const {
  return port_ ? std::to_string(*port_) : std::string();
}

// An empty query and an absent one both give "", so callers that need the difference use
// has_query.
std::string Url::search() const {
  if (!query_ || query_->empty()) return {};
  return "?" + *query_;
}

std::string Url::hash() const {
  if (!fragment_ || fragment_->empty()) return {};
  return "#" + *fragment_;
}

std::string Url::href(bool exclude_fragment) const {
  std::string out = scheme_ + ":";
  if (has_host()) {
    out += "//";
    // The "@" appears only when a credential is set, and the ":" only with a password.
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) out += ":" + password_;
      out.push_back('@');
    }
    out += host();
  } else if (!opaque_path_ && path_.size() > 1 && path_[0].empty()) {
    // Without this "/." the serialised path "//x" would read back as a host.
    out += "/.";
  }
  out += pathname();
  // A present but empty query still writes "?", which keeps "x?" apart from "x".
  if (query_) out += "?" + *query_;
  if (fragment_ && !exclude_fragment) out += "#" + *fragment_;
  return out;
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    // The path of a blob URL is parsed again with no base; only an http or https inner URL lends
    // its origin.
    const auto inner = parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" ||
      scheme_ == "ftp") {
    // host() adds ":port" only for an explicit port, so a default port the parser dropped stays
    // out.
    return scheme_ + "://" + host();
  }
  return "null";
}

bool Url::cannot_have_credentials_or_port() const {
  return host_kind_ == HostKind::None || host_kind_ == HostKind::Empty || scheme_ == "file";
}

namespace {

std::string encode_userinfo(std::string_view text) {
  std::string out;
  for (const char32_t c : varo_utf8::lossy_code_points(text))
    detail::append_percent_encoded(out, c, detail::EncodeSet::Userinfo);
  return out;
}

}  // namespace

bool Url::set_username(std::string_view text) {
  // Returns before touching the field, so the URL is unchanged on false.
  if (cannot_have_credentials_or_port()) return false;
  username_ = encode_userinfo(text);
  return true;
}

bool Url::set_password(std::string_view text) {
  if (cannot_have_credentials_or_port()) return false;
  password_ = encode_userinfo(text);
  return true;
}

}  // namespace git_client::url
