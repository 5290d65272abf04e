/*
 * Builds the credential scope of a remote URL from libgit2 configuration. The URL is parsed, its
 * configuration prefixes are computed from least to most specific, helpers are gathered across all
 * prefixes in that order, and the user name and useHttpPath are each taken from the most specific
 * prefix that sets them. A URL that is not http(s) yields no scope rather than an error.
 */
#include "http_transport/credential_scope.hpp"

#include <git2/errors.h>

#include <algorithm>

#include "common/git_handles.hpp"
#include "common/text.hpp"
#include "http_transport/http_url.hpp"
#include "http_transport/transport_errors.hpp"

namespace git_client::http {
namespace {

// Appends every value of "{prefix}.helper" in configuration order; an empty value clears what
// was collected so far, from all earlier prefixes too.
TransportResult<void> collect_helpers(git_config* config, const std::string& prefix,
                                      std::vector<std::string>& helpers) {
  std::string key = prefix + ".helper";
  git_config_iterator* raw = nullptr;
  int rc = git_config_multivar_iterator_new(&raw, config, key.c_str(), nullptr);
  // A key that is not set at all adds nothing and is not an error.
  if (rc == GIT_ENOTFOUND) return {};
  if (rc < 0) return std::unexpected(libgit2_error(rc));
  ConfigIteratorPtr iterator(raw);
  git_config_entry* entry = nullptr;
  while ((rc = git_config_next(&entry, iterator.get())) == 0) {
    auto value = utf8_strict(entry->value);
    if (!value) return own_error("Git credential helper is not valid text");
    if (value->empty()) {
      helpers.clear();
    } else {
      helpers.push_back(std::move(*value));
    }
  }
  // GIT_ITEROVER is the normal end of the values; any other non-zero code is reported.
  if (rc != GIT_ITEROVER && rc != GIT_ENOTFOUND) return std::unexpected(libgit2_error(rc));
  return {};
}

TransportResult<std::optional<std::string>> configured_username(
    git_config* config, const std::vector<std::string>& prefixes) {
  // Walking the prefixes backwards makes the most specific one win: a name under credential.{url}
  // beats one under plain credential.
  for (auto it = prefixes.rbegin(); it != prefixes.rend(); ++it) {
    std::string key = *it + ".username";
    GitBuf buf;
    int rc = git_config_get_string_buf(buf.get(), config, key.c_str());
    if (rc == GIT_ENOTFOUND) continue;
    if (rc < 0) return std::unexpected(libgit2_error(rc));
    return buf.str();
  }
  return std::nullopt;
}

TransportResult<bool> use_http_path(git_config* config, const std::vector<std::string>& prefixes) {
  // Same order as configured_username; unset everywhere means false.
  for (auto it = prefixes.rbegin(); it != prefixes.rend(); ++it) {
    std::string key = *it + ".useHttpPath";
    int value = 0;
    int rc = git_config_get_bool(&value, config, key.c_str());
    if (rc == GIT_ENOTFOUND) continue;
    if (rc < 0) return std::unexpected(libgit2_error(rc));
    return value != 0;
  }
  return false;
}

// The user name written into a URL is kept percent-encoded by the URL rules; helpers and the
// server expect the name itself ("me%40corp.example" is "me@corp.example").
std::string decode_username(std::string_view encoded) {
  std::string out;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // A "%" not followed by two hex digits is copied as it stands, so "a%zz" stays "a%zz"; a decoded
  // byte may be any value, NUL included.
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%' && i + 2 < encoded.size() && hex(encoded[i + 1]) >= 0 &&
        hex(encoded[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(encoded[i + 1]) * 16 + hex(encoded[i + 2])));
      i += 2;
    } else {
      out.push_back(encoded[i]);
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> credential_key_prefixes(const std::string& origin,
                                                 const std::string& url) {
  std::vector<std::string> prefixes{"credential", "credential." + origin};
  std::string full = "credential." + url;
  // The full-URL prefix is dropped when it equals one already listed, so no helper is collected
  // twice.
  if (std::find(prefixes.begin(), prefixes.end(), full) == prefixes.end()) {
    prefixes.push_back(std::move(full));
  }
  return prefixes;
}

TransportResult<std::optional<CredentialScope>> build_credential_scope(git_config* config,
                                                                       const std::string& url) {
  auto parsed = parse_http_url(url);
  if (!parsed || !parsed->is_http()) return std::nullopt;

  CredentialScope scope;
  scope.remote_url = url;
  scope.protocol = parsed->scheme;
  scope.host = parsed->host_and_port();
  auto prefixes = credential_key_prefixes(parsed->origin(), url);

  for (const auto& prefix : prefixes) {
    if (auto ok = collect_helpers(config, prefix, scope.helpers); !ok) {
      return std::unexpected(ok.error());
    }
  }
  // A user name written in the URL wins over every configured credential.*.username.
  if (!parsed->username.empty()) {
    scope.username = decode_username(parsed->username);
  } else {
    auto username = configured_username(config, prefixes);
    if (!username) return std::unexpected(username.error());
    scope.username = std::move(*username);
  }
  auto with_path = use_http_path(config, prefixes);
  if (!with_path) return std::unexpected(with_path.error());
  // Leading slashes are stripped: "/org/repo.git" becomes "org/repo.git" and "//x" becomes "x".
  if (*with_path) {
    std::string_view path = parsed->path;
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    scope.path = std::string(path);
  }
  return scope;
}

TransportResult<std::vector<CredentialScope>> build_credential_scopes(
    git_config* config, const std::optional<std::string>& url,
    const std::optional<std::string>& push_url) {
  std::vector<CredentialScope> scopes;
  // The fetch URL comes before the push URL; the same URL given twice yields two equal scopes.
  for (const auto* candidate : {&url, &push_url}) {
    if (!candidate->has_value()) continue;
    auto scope = build_credential_scope(config, **candidate);
    // A configuration error for either URL fails the whole call; a URL without a scope is just
    // skipped.
    if (!scope) return std::unexpected(scope.error());
    if (*scope) scopes.push_back(std::move(**scope));
  }
  return scopes;
}

}  // namespace git_client::http
