/*
 * Turns a remote address into an SshTarget. An address containing "://" is split by split_ssh_url
 * and checked by ssh_target_from_url, which restricts the scheme and components and
 * percent-decodes the user name and path. Any other address is read scp-like as [user@]host:path
 * on port 22. Both routes end in finish_target, which fills in a missing user name and refuses
 * empty components, leading dashes, invalid UTF-8 and control code points. It then builds the
 * remote command from the service program and the single-quoted path.
 */
#include "ssh_transport/ssh_address.hpp"

#include <cstdlib>

#include "common/text.hpp"
#include "ssh_transport/code_points.hpp"
#include "unicode/utf8.hpp"
#include "ssh_transport/ssh_url_components.hpp"

namespace git_client {
namespace {

constexpr std::string_view kInvalidTarget = "invalid SSH host, username, or repository path";

// Removes every leading '[' and every trailing ']', not one balanced pair, so "[[::1]]" gives
// "::1".
std::string strip_brackets(std::string_view host) {
  while (!host.empty() && host.front() == '[') host.remove_prefix(1);
  while (!host.empty() && host.back() == ']') host.remove_suffix(1);
  return std::string(host);
}

// Returns -1 for any character that is not a hex digit, which percent_decode_component treats as a
// bad escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An unset or non-UTF-8 variable gives nullopt, so the next source is tried.
std::optional<std::string> environment_user(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// An empty value of USER or USERNAME is taken as it is and then fails the target checks.
Result<std::string> fallback_username(const std::optional<std::string>& configured) {
  // An empty configured name is passed over in favour of the environment.
  if (configured && !configured->empty()) return *configured;
  if (auto user = environment_user("USER")) return *user;
  if (auto user = environment_user("USERNAME")) return *user;
  return fail("SSH remote needs a username");
}

// A text the remote shell or the SSH server could read as something else is refused outright.
bool is_safe_component(std::string_view text) {
  auto code_points = varo_utf8::strict_code_points(text);
  if (!code_points) return false;
  for (char32_t c : *code_points) {
    if (ssh::is_control_code_point(c)) return false;
  }
  return true;
}

// The checks run after the fallback, so a name taken from the environment must pass the same
// rules.
Result<SshTarget> finish_target(std::string username, std::string host, uint16_t port,
                                std::string path, SmartService service,
                                const std::optional<std::string>& configured_username) {
  if (username.empty()) {
    auto fallback = fallback_username(configured_username);
    if (!fallback) return fail(fallback.error());
    username = std::move(*fallback);
  }
  // A leading "-" could be read as an option by whatever reads the text next.
  if (host.empty() || username.empty() || path.empty() || host.front() == '-' ||
      username.front() == '-' || path.front() == '-' || !is_safe_component(host) ||
      !is_safe_component(username) || !is_safe_component(path)) {
    return fail(std::string(kInvalidTarget));
  }
  SshTarget target;
  // The path is quoted with each ' written as '\'', so a path a'b is sent as 'a'\''b' after the
  // service program and a space.
  target.command = std::string(ssh_service_command(service)) + " " + quote_remote_path(path);
  target.username = std::move(username);
  target.host = std::move(host);
  target.port = port;
  target.path = std::move(path);
  return target;
}

Result<SshTarget> parse_scp_like(std::string_view address, SmartService service,
                                 const std::optional<std::string>& configured_username) {
  // When a '[' appears, the separator is the colon of the first "]:" after it. For "[::1]:repo",
  // "]:" is found at index 4, so the separator is 5, the authority is "[::1]" and the path is
  // "repo". Without a "]:" the address is refused, even if it has a plain colon.
  size_t separator = std::string_view::npos;
  if (size_t open = address.find('['); open != std::string_view::npos) {
    if (size_t close = address.find("]:", open); close != std::string_view::npos) {
      separator = close + 1;
    }
  } else {
    separator = address.find(':');
  }
  if (separator == std::string_view::npos) {
    return fail("SSH remote must have host:path or ssh:// form");
  }
  std::string_view authority = address.substr(0, separator);
  std::string_view path = address.substr(separator + 1);
  std::string_view username;
  std::string_view host = authority;
  // The last '@' is the one that splits, so "a@b@host:x" gives user "a@b" and host "host".
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    username = authority.substr(0, at);
    host = authority.substr(at + 1);
  }
  return finish_target(std::string(username), strip_brackets(host), 22, std::string(path), service,
                       configured_username);
}

}  // namespace

std::string_view ssh_service_command(SmartService service) { return service_program(service); }

// Each "%XY" becomes one byte, so "%7E" gives "~". The whole result must be UTF-8, so a lone "%FF"
// fails.
Result<std::string> percent_decode_component(std::string_view encoded) {
  std::string out;
  out.reserve(encoded.size());
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      out.push_back(encoded[i]);
      continue;
    }
    // Fewer than three characters from the '%' onward means the two hex digits do not fit, so
    // "ab%4" fails.
    if (encoded.size() - i < 3) return fail("invalid percent escape in SSH URL");
    int high = hex_value(encoded[i + 1]);
    int low = hex_value(encoded[i + 2]);
    if (high < 0 || low < 0) return fail("invalid percent escape in SSH URL");
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  if (!is_valid_utf8(out)) return fail("SSH URL is not UTF-8");
  return out;
}

std::string quote_remote_path(std::string_view path) { return shell_single_quote(path); }

Result<SshTarget> ssh_target_from_url(const std::optional<SshUrlComponents>& url,
                                      SmartService service,
                                      const std::optional<std::string>& configured_username) {
  // Nothing here means the URL parser refused the address.
  if (!url) return fail("invalid SSH URL");
  if (url->scheme != "ssh" && url->scheme != "git+ssh" && url->scheme != "ssh+git") {
    return fail("unsupported SSH URL components");
  }
  if (!url->password.empty() || url->has_query || url->has_fragment) {
    return fail("unsupported SSH URL components");
  }
  if (!url->host) return fail("SSH URL has no host");
  auto username = percent_decode_component(url->username);
  if (!username) return fail(username.error());
  // "/~/repo.git" and "/~user/repo.git" name paths relative to a home directory.
  std::string_view encoded_path = url->path;
  // Only the leading slash is dropped: "/~/repo.git" gives "~/repo.git" and "/~user/x" gives
  // "~user/x". Every other path keeps its slash.
  if (encoded_path.starts_with("/~")) encoded_path.remove_prefix(1);
  auto path = percent_decode_component(encoded_path);
  if (!path) return fail(path.error());
  // The port defaults to 22 when the URL gives none.
  return finish_target(std::move(*username), strip_brackets(*url->host), url->port.value_or(22),
                       std::move(*path), service, configured_username);
}

Result<SshTarget> parse_ssh_address(std::string_view address, SmartService service,
                                    const std::optional<std::string>& configured_username) {
  if (address.find("://") != std::string_view::npos) {
    return ssh_target_from_url(split_ssh_url(address), service, configured_username);
  }
  return parse_scp_like(address, service, configured_username);
}

}  // namespace git_client
