#include "http_transport/http_url.hpp"

#include <fmt/format.h>

#include <vector>

namespace git_client::http {
namespace {

bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
bool is_hex(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  return ascii_lower(c) - 'a' + 10;
}

// Leading and trailing C0 controls and spaces go; tabs and newlines anywhere go.
std::string preprocess(std::string_view input) {
  size_t begin = 0, end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    char c = input[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    out.push_back(c);
  }
  return out;
}

enum class EncodeSet { Fragment, Query, Path, Userinfo };

bool needs_encoding(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c >= 0x7f) return true;
  auto in = [c](std::string_view chars) { return chars.find(static_cast<char>(c)) != chars.npos; };
  switch (set) {
    case EncodeSet::Fragment:
      return in(" \"<>`");
    case EncodeSet::Query:
      return in(" \"#<>'");  // special-query set
    case EncodeSet::Path:
      return in(" \"#<>?`{}");
    case EncodeSet::Userinfo:
      return in(" \"#<>?`{}/:;=@[\\]^|");
  }
  return false;
}

std::string percent_encode(std::string_view text, EncodeSet set) {
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (needs_encoding(c, set)) {
      out += fmt::format("%{:02X}", c);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool is_forbidden_domain_char(unsigned char c) {
  if (c <= 0x20 || c == 0x7f || c == '%') return true;
  return std::string_view("#/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
}

std::optional<std::string> parse_host(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '[') {
    if (text.size() < 3 || text.back() != ']') return std::nullopt;
    std::string out = "[";
    for (char c : text.substr(1, text.size() - 2)) {
      if (!is_hex(c) && c != ':' && c != '.') return std::nullopt;
      out.push_back(ascii_lower(c));
    }
    out.push_back(']');
    return out;
  }
  std::string decoded = percent_decode(text);
  std::string out;
  for (char ch : decoded) {
    auto c = static_cast<unsigned char>(ch);
    // Internationalised names would need IDNA processing; this parser refuses them.
    if (c >= 0x80 || is_forbidden_domain_char(c)) return std::nullopt;
    out.push_back(ascii_lower(ch));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

bool is_single_dot(std::string_view s) {
  return s == "." || s == "%2e" || s == "%2E";
}
bool is_double_dot(std::string_view s) {
  if (s.size() == 2) return s == "..";
  if (s.size() == 4) {
    std::string lower;
    for (char c : s) lower.push_back(ascii_lower(c));
    return lower == ".%2e" || lower == "%2e.";
  }
  return s.size() == 6 && (s == "%2e%2e" || s == "%2E%2E" || s == "%2e%2E" || s == "%2E%2e");
}

std::string parse_path(std::string_view text) {
  std::vector<std::string> segments;
  size_t start = 0;
  // `text` starts with a slash (or is empty); each segment follows one slash.
  if (!text.empty()) start = 1;
  bool done = text.empty();
  while (!done) {
    size_t slash = text.find('/', start);
    std::string_view segment =
        text.substr(start, slash == std::string_view::npos ? text.npos : slash - start);
    bool last = slash == std::string_view::npos;
    if (is_double_dot(segment)) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(percent_encode(segment, EncodeSet::Path));
    }
    if (last)
      done = true;
    else
      start = slash + 1;
  }
  std::string out;
  for (const auto& s : segments) out += "/" + s;
  return out.empty() ? "/" : out;
}

}  // namespace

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

std::optional<HttpUrl> parse_http_url(std::string_view raw) {
  std::string input = preprocess(raw);
  std::string_view s = input;

  size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_ascii_alpha(s[0])) return std::nullopt;
  HttpUrl url;
  for (char c : s.substr(0, colon)) {
    if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') {
      return std::nullopt;
    }
    url.scheme.push_back(ascii_lower(c));
  }
  if (!url.is_http()) return url;
  s.remove_prefix(colon + 1);

  // Special schemes: any run of slashes or backslashes leads to the authority.
  while (!s.empty() && (s.front() == '/' || s.front() == '\\')) s.remove_prefix(1);
  size_t authority_end = s.find_first_of("/\\?#");
  std::string_view authority = s.substr(0, authority_end);
  s.remove_prefix(authority_end == std::string_view::npos ? s.size() : authority_end);

  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    size_t pass = userinfo.find(':');
    url.username = percent_encode(userinfo.substr(0, pass), EncodeSet::Userinfo);
    if (pass != std::string_view::npos) {
      std::string password = percent_encode(userinfo.substr(pass + 1), EncodeSet::Userinfo);
      if (!password.empty()) url.password = std::move(password);
    }
  }

  std::string_view host_text = authority;
  std::string_view port_text;
  size_t port_colon = authority.rfind(':');
  if (port_colon != std::string_view::npos &&
      (authority.front() != '[' || port_colon > authority.rfind(']'))) {
    host_text = authority.substr(0, port_colon);
    port_text = authority.substr(port_colon + 1);
  }
  auto host = parse_host(host_text);
  if (!host) return std::nullopt;
  url.host = std::move(*host);
  if (!port_text.empty()) {
    uint32_t port = 0;
    for (char c : port_text) {
      if (!is_ascii_digit(c)) return std::nullopt;
      port = port * 10 + static_cast<uint32_t>(c - '0');
      if (port > 65535) return std::nullopt;
    }
    uint16_t default_port = url.scheme == "https" ? 443 : 80;
    if (port != default_port) url.port = static_cast<uint16_t>(port);
  }

  size_t hash = s.find('#');
  if (hash != std::string_view::npos) {
    url.fragment = percent_encode(s.substr(hash + 1), EncodeSet::Fragment);
    s = s.substr(0, hash);
  }
  size_t question = s.find('?');
  if (question != std::string_view::npos) {
    url.query = percent_encode(s.substr(question + 1), EncodeSet::Query);
    s = s.substr(0, question);
  }
  std::string path(s);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  url.path = parse_path(path);
  return url;
}

}  // namespace git_client::http
