// The basic URL parser of the URL Standard: a state machine over the input's code points.
#include <cstddef>

#include "url/code_points.hpp"
#include "url/host.hpp"
#include "url/percent_encoding.hpp"
#include "url/url.hpp"

namespace git_client::url {

using namespace detail;

namespace {

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// Passed to step() once the pointer reaches the end; it lies outside Unicode, so it equals no
// input code point.
constexpr char32_t kEof = 0xFFFFFFFF;

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// Every code point up to U+0020, the set that parse() trims from both ends.
bool is_c0_control_or_space(char32_t c) {
  return c <= 0x20;
}
bool is_tab_or_newline(char32_t c) {
  return c == '\t' || c == '\n' || c == '\r';
}

// "C|" counts here, while the normalised form needs ':'; path() rewrites the '|' in the first
// segment of a file path.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(static_cast<unsigned char>(a[i])) !=
        ascii_lower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Encoded dots are matched case-insensitively, so "%2E" and ".%2e" count as dot segments.
bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_ascii_case(s, "%2e");
}
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
         equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

}  // namespace

// Holds the state of one parse: the code points, the optional base, the URL being built, the
// current state and pointer, and a buffer that states fill and later hand to url_. It is built for
// one input and run once, because run() moves url_ out.
class Parser {
 public:
  Parser(std::u32string input, const Url* base) : input_(std::move(input)), base_(base) {}

  // Each handler sees one code point, and the handlers step back with --pointer_ so that the next
  // state reads the same code point again. At the end, step() gets kEof. A step back there drops
  // the pointer below size, and ++ brings it back, so the new state also sees kEof. The loop stops
  // only after a step leaves the pointer at or past the end.
  std::optional<Url> run() {
    const auto size = static_cast<std::ptrdiff_t>(input_.size());
    for (;;) {
      // A handler returning false fails the whole parse.
      if (!step(pointer_ < size ? input_[pointer_] : kEof)) return std::nullopt;
      if (pointer_ >= size) break;
      ++pointer_;
    }
    return std::move(url_);
  }

 private:
  bool special() const { return is_special_scheme(url_.scheme_); }

  // Looks ahead without moving: remaining(0) is the code point after the current one, and kEof
  // past the end.
  char32_t remaining(std::size_t offset) const {
    const auto i = static_cast<std::size_t>(pointer_ + 1) + offset;
    return i < input_.size() ? input_[i] : kEof;
  }

  // Whether the code points from `at` on begin with a drive letter that ends there or at a
  // separator ("C:", "C|/x", "c:?q").
  bool starts_with_windows_drive_letter(std::ptrdiff_t at) const {
    const auto n = static_cast<std::ptrdiff_t>(input_.size());
    if (n - at < 2) return false;
    if (!is_ascii_alpha(input_[at]) || (input_[at + 1] != ':' && input_[at + 1] != '|'))
      return false;
    if (n - at == 2) return true;
    const char32_t third = input_[at + 2];
    return third == '/' || third == '\\' || third == '?' || third == '#';
  }

  void shorten_path() {
    auto& path = url_.path_;
    if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0]))
      return;
    if (!path.empty()) path.pop_back();
  }

  // Copies userinfo, host and port, but not the scheme, path, query or fragment.
  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_kind_ = base_->host_kind_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
  }

  void set_host(ParsedHost host) {
    url_.host_kind_ = host.kind;
    url_.host_ = std::move(host.text);
  }

  void set_empty_host() {
    url_.host_kind_ = HostKind::Empty;
    url_.host_.clear();
  }

  // An empty string rather than nothing, so that "x?" keeps a present but empty query.
  void start_query() {
    url_.query_ = std::string();
    state_ = State::Query;
  }
  void start_fragment() {
    url_.fragment_ = std::string();
    state_ = State::Fragment;
  }

  bool step(char32_t c);
  bool scheme_start(char32_t c);
  bool scheme(char32_t c);
  bool no_scheme(char32_t c);
  void relative(char32_t c);
  void relative_slash(char32_t c);
  bool authority(char32_t c);
  bool host(char32_t c);
  bool port(char32_t c);
  void file(char32_t c);
  void file_slash(char32_t c);
  bool file_host(char32_t c);
  void path_start(char32_t c);
  void path(char32_t c);
  void opaque_path(char32_t c);
  void query(char32_t c);

  std::u32string input_;
  const Url* base_;
  Url url_;
  State state_ = State::SchemeStart;
  // Signed so that it can move back before 0 (scheme_start at 0) or be set to -1 (scheme()
  // restarting); run() increments it before the next read.
  std::ptrdiff_t pointer_ = 0;
  // UTF-8 text passed between states: the scheme, userinfo, host, port digits, a path segment or
  // the raw query; each consumer clears it.
  std::string buffer_;
  // Code points in the authority buffer, to step back over them when they turn out to be the host.
  std::size_t authority_buffer_length_ = 0;
  // Once set, each further '@' puts "%40" before the new buffer.
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  // Set at the first ':' of the userinfo; every later ':' goes encoded into the password.
  bool password_token_seen_ = false;
};

// States that only choose the next state are handled inline here.
bool Parser::step(char32_t c) {
  switch (state_) {
    case State::SchemeStart:
      return scheme_start(c);
    case State::Scheme:
      return scheme(c);
    case State::NoScheme:
      return no_scheme(c);
    case State::SpecialRelativeOrAuthority:
      // With a base of the same special scheme, "//" starts a new authority; anything else is
      // resolved against the base, with the current code point read again in Relative.
      if (c == '/' && remaining(0) == '/') {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        ++pointer_;
      } else {
        state_ = State::Relative;
        --pointer_;
      }
      return true;
    case State::PathOrAuthority:
      if (c == '/') {
        state_ = State::Authority;
      } else {
        state_ = State::Path;
        --pointer_;
      }
      return true;
    case State::Relative:
      relative(c);
      return true;
    case State::RelativeSlash:
      relative_slash(c);
      return true;
    case State::SpecialAuthoritySlashes:
      // Special schemes without a matching base tolerate missing slashes: "http:example.com" still
      // reaches Authority with "example.com".
      state_ = State::SpecialAuthorityIgnoreSlashes;
      if (c == '/' && remaining(0) == '/') {
        ++pointer_;
      } else {
        --pointer_;
      }
      return true;
    case State::SpecialAuthorityIgnoreSlashes:
      if (c != '/' && c != '\\') {
        state_ = State::Authority;
        --pointer_;
      }
      return true;
    case State::Authority:
      return authority(c);
    case State::Host:
      return host(c);
    case State::Port:
      return port(c);
    case State::File:
      file(c);
      return true;
    case State::FileSlash:
      file_slash(c);
      return true;
    case State::FileHost:
      return file_host(c);
    case State::PathStart:
      path_start(c);
      return true;
    case State::Path:
      path(c);
      return true;
    case State::OpaquePath:
      opaque_path(c);
      return true;
    case State::Query:
      query(c);
      return true;
    case State::Fragment:
      if (c != kEof) append_percent_encoded(*url_.fragment_, c, EncodeSet::Fragment);
      return true;
  }
  return false;
}

bool Parser::scheme_start(char32_t c) {
  if (is_ascii_alpha(c)) {
    // Scheme text is lower-cased, so "HTTP:" gives "http".
    buffer_.push_back(static_cast<char>(ascii_lower(c)));
    state_ = State::Scheme;
  } else {
    state_ = State::NoScheme;
    --pointer_;
  }
  return true;
}

bool Parser::scheme(char32_t c) {
  if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
    buffer_.push_back(static_cast<char>(ascii_lower(c)));
    return true;
  }
  if (c != ':') {
    buffer_.clear();
    state_ = State::NoScheme;
    // Not a scheme after all: the parse restarts from the first code point in NoScheme, because
    // run() turns -1 into 0.
    pointer_ = -1;
    return true;
  }
  url_.scheme_ = std::move(buffer_);
  // Cleared explicitly because a moved-from string's contents are unspecified.
  buffer_.clear();
  if (url_.scheme_ == "file") {
    state_ = State::File;
  } else if (special() && base_ && base_->scheme_ == url_.scheme_) {
    state_ = State::SpecialRelativeOrAuthority;
  } else if (special()) {
    state_ = State::SpecialAuthoritySlashes;
  } else if (remaining(0) == '/') {
    state_ = State::PathOrAuthority;
    ++pointer_;
  } else {
    // Anything else, such as "mailto:x", keeps its text as an opaque path.
    url_.opaque_path_ = true;
    state_ = State::OpaquePath;
  }
  return true;
}

bool Parser::no_scheme(char32_t c) {
  // Input without a scheme needs a base, and a base with an opaque path accepts only a fragment:
  // "#f" against "mailto:x" copies the base and replaces the fragment.
  if (!base_ || (base_->opaque_path_ && c != '#')) return false;
  if (base_->opaque_path_ && c == '#') {
    url_.scheme_ = base_->scheme_;
    url_.opaque_path_ = true;
    url_.opaque_path_text_ = base_->opaque_path_text_;
    url_.query_ = base_->query_;
    start_fragment();
  } else if (base_->scheme_ != "file") {
    state_ = State::Relative;
    --pointer_;
  } else {
    state_ = State::File;
    --pointer_;
  }
  return true;
}

// Slash cases go to RelativeSlash. Otherwise the base's authority, path and query are copied and
// then cut back. '?' replaces the query, '#' keeps it, and any other code point drops the query
// and the base's last segment before a relative path is read. At kEof the result is the base
// without its fragment.
void Parser::relative(char32_t c) {
  url_.scheme_ = base_->scheme_;
  if (c == '/' || (special() && c == '\\')) {
    state_ = State::RelativeSlash;
    return;
  }
  copy_authority_from_base();
  url_.path_ = base_->path_;
  url_.query_ = base_->query_;
  if (c == '?') {
    start_query();
  } else if (c == '#') {
    start_fragment();
  } else if (c != kEof) {
    url_.query_.reset();
    shorten_path();
    state_ = State::Path;
    --pointer_;
  }
}

void Parser::relative_slash(char32_t c) {
  // "//" starts a new authority. Anything else keeps the base's authority, and the path starts
  // empty, from the root.
  if (special() && (c == '/' || c == '\\')) {
    state_ = State::SpecialAuthorityIgnoreSlashes;
  } else if (c == '/') {
    state_ = State::Authority;
  } else {
    copy_authority_from_base();
    state_ = State::Path;
    --pointer_;
  }
}

// Buffers text until '@' or the end of the authority. At '@' the buffer is userinfo; at the end it
// is host text, which the Host state reads again.
bool Parser::authority(char32_t c) {
  if (c == '@') {
    // Every '@' but the last belongs to the userinfo, so for "a@b@c" the host is "c".
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    // Byte-wise encoding equals code-point-wise encoding: every non-ASCII byte is encoded.
    for (const char ch : buffer_) {
      if (ch == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      auto& target = password_token_seen_ ? url_.password_ : url_.username_;
      append_percent_encoded(target, std::string_view(&ch, 1), EncodeSet::Userinfo);
    }
    buffer_.clear();
    authority_buffer_length_ = 0;
    return true;
  }
  // A '\' ends the authority only in special URLs.
  if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
    if (at_sign_seen_ && buffer_.empty()) return false;
    // Go back to where the buffered host text began and read it again as the host.
    pointer_ -= static_cast<std::ptrdiff_t>(authority_buffer_length_) + 1;
    authority_buffer_length_ = 0;
    buffer_.clear();
    state_ = State::Host;
    return true;
  }
  varo_utf8::append(buffer_, c);
  ++authority_buffer_length_;
  return true;
}

bool Parser::host(char32_t c) {
  // Only a ':' outside brackets starts the port, so "[::1]:8080" splits at the colon after ']'.
  if (c == ':' && !inside_brackets_) {
    if (buffer_.empty()) return false;
    auto parsed = parse_host(buffer_, !special());
    if (!parsed) return false;
    set_host(std::move(*parsed));
    buffer_.clear();
    state_ = State::Port;
    return true;
  }
  if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
    // The terminator is read again by PathStart.
    --pointer_;
    if (special() && buffer_.empty()) return false;
    auto parsed = parse_host(buffer_, !special());
    if (!parsed) return false;
    set_host(std::move(*parsed));
    buffer_.clear();
    state_ = State::PathStart;
    return true;
  }
  if (c == '[') inside_brackets_ = true;
  if (c == ']') inside_brackets_ = false;
  varo_utf8::append(buffer_, c);
  return true;
}

bool Parser::port(char32_t c) {
  if (is_ascii_digit(c)) {
    buffer_.push_back(static_cast<char>(c));
    return true;
  }
  if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
    if (!buffer_.empty()) {
      std::uint32_t value = 0;
      for (const char digit : buffer_) {
        value = value * 10 + static_cast<std::uint32_t>(digit - '0');
        // The per-digit check fails long digit strings before the 32-bit value can overflow, and
        // leading zeros are fine: ":0080" is 80.
        if (value > 65535) return false;
      }
      const auto port = static_cast<std::uint16_t>(value);
      // A port equal to default_port for the scheme is stored as no port.
      if (default_port(url_.scheme_) == port) {
        url_.port_.reset();
      } else {
        url_.port_ = port;
      }
      buffer_.clear();
    }
    state_ = State::PathStart;
    --pointer_;
    return true;
  }
  return false;
}

// Every file URL starts with the empty host. Without a slash and with a file base, the base's
// host, path and query are copied and trimmed as in Relative. A drive letter at the pointer clears
// the whole path instead of only the last segment.
void Parser::file(char32_t c) {
  url_.scheme_ = "file";
  set_empty_host();
  if (c == '/' || c == '\\') {
    state_ = State::FileSlash;
  } else if (base_ && base_->scheme_ == "file") {
    url_.host_kind_ = base_->host_kind_;
    url_.host_ = base_->host_;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (c == '?') {
      start_query();
    } else if (c == '#') {
      start_fragment();
    } else if (c != kEof) {
      url_.query_.reset();
      if (!starts_with_windows_drive_letter(pointer_)) {
        shorten_path();
      } else {
        url_.path_.clear();
      }
      state_ = State::Path;
      --pointer_;
    }
  } else {
    state_ = State::Path;
    --pointer_;
  }
}

void Parser::file_slash(char32_t c) {
  if (c == '/' || c == '\\') {
    state_ = State::FileHost;
    return;
  }
  if (base_ && base_->scheme_ == "file") {
    url_.host_kind_ = base_->host_kind_;
    url_.host_ = base_->host_;
    if (!starts_with_windows_drive_letter(pointer_) && !base_->path_.empty() &&
        is_normalized_windows_drive_letter(base_->path_[0])) {
      url_.path_.push_back(base_->path_[0]);
    }
  }
  state_ = State::Path;
  --pointer_;
}

bool Parser::file_host(char32_t c) {
  if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
    --pointer_;
    if (is_windows_drive_letter(buffer_)) {
      // The drive letter stays in the buffer and becomes the first path segment.
      state_ = State::Path;
    } else if (buffer_.empty()) {
      set_empty_host();
      state_ = State::PathStart;
    } else {
      // File hosts go the special route, never opaque.
      auto parsed = parse_host(buffer_, false);
      if (!parsed) return false;
      if (parsed->kind == HostKind::Domain && parsed->text == "localhost") {
        set_empty_host();
      } else {
        set_host(std::move(*parsed));
      }
      buffer_.clear();
      state_ = State::PathStart;
    }
    return true;
  }
  varo_utf8::append(buffer_, c);
  return true;
}

// Special URLs always go to Path and consume one leading slash or backslash. Non-special ones may
// go straight to a query or fragment, and at kEof they keep an empty path.
void Parser::path_start(char32_t c) {
  if (special()) {
    state_ = State::Path;
    if (c != '/' && c != '\\') --pointer_;
  } else if (c == '?') {
    start_query();
  } else if (c == '#') {
    start_fragment();
  } else if (c != kEof) {
    state_ = State::Path;
    if (c != '/') --pointer_;
  }
}

// Collects one segment until a separator or the end, then applies it: ".." removes the last
// segment, "." is dropped, and anything else is appended. A dot segment before the end, '?' or '#'
// leaves an empty last segment, so "/a/b/.." gives "a" and "".
void Parser::path(char32_t c) {
  const bool slash = c == '/' || (special() && c == '\\');
  if (!(c == kEof || slash || c == '?' || c == '#')) {
    // Code points are encoded as they arrive, so the dot checks see encoded text; hence the "%2e"
    // spellings.
    append_percent_encoded(buffer_, c, EncodeSet::Path);
    return;
  }
  if (is_double_dot_segment(buffer_)) {
    shorten_path();
    if (!slash) url_.path_.emplace_back();
  } else if (is_single_dot_segment(buffer_) && !slash) {
    url_.path_.emplace_back();
  } else if (!is_single_dot_segment(buffer_)) {
    if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_))
      buffer_[1] = ':';
    url_.path_.push_back(std::move(buffer_));
  }
  // Also needed after the move, because the moved-from buffer is reused for the next segment.
  buffer_.clear();
  if (c == '?') start_query();
  if (c == '#') start_fragment();
}

void Parser::opaque_path(char32_t c) {
  if (c == '?') {
    start_query();
  } else if (c == '#') {
    start_fragment();
  } else if (c != kEof) {
    // The opaque path is kept as written apart from the C0 control encoding.
    append_percent_encoded(url_.opaque_path_text_, c, EncodeSet::C0Control);
  }
}

// The query is buffered as UTF-8 and encoded in one pass at '#' or the end, with a different
// encode set for special schemes.
void Parser::query(char32_t c) {
  if (c == '#' || c == kEof) {
    append_percent_encoded(*url_.query_, buffer_,
                           special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
    buffer_.clear();
    if (c == '#') start_fragment();
  } else {
    varo_utf8::append(buffer_, c);
  }
}

std::optional<Url> parse(std::string_view input, const Url* base) {
  std::u32string code_points = varo_utf8::lossy_code_points(input);
  std::size_t begin = 0, end = code_points.size();
  while (begin < end && is_c0_control_or_space(code_points[begin])) ++begin;
  while (end > begin && is_c0_control_or_space(code_points[end - 1])) --end;
  std::u32string cleaned;
  cleaned.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    if (!is_tab_or_newline(code_points[i])) cleaned.push_back(code_points[i]);
  }
  return Parser(std::move(cleaned), base).run();
}

}  // namespace git_client::url
