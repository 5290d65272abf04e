/*
 * Decides whether a server's SSH host key is trusted by reading an OpenSSH-style known_hosts file,
 * which is never written. check_host_key reads the file as UTF-8 and first refuses the key if any
 * "@revoked" line names it. It then reads the file again and collects keys from lines whose host
 * patterns match the host text, either literally or through a salted HMAC-SHA1 hash. A recorded
 * key of the server's type with different public material is reported as a changed key, and no
 * such key at all means the key is unknown. Refusals caused by an unreadable file or an unknown
 * key carry advice built from the key's SHA-256 fingerprint and an ssh-keyscan command.
 */
#include "ssh_transport/known_hosts.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "common/text.hpp"
#include "ssh_transport/base64.hpp"
#include "ssh_transport/code_points.hpp"
#include "unicode/utf8.hpp"

namespace git_client {
namespace {

// Owns one raw descriptor and closes it on scope exit. Copies are deleted so the descriptor is
// closed once, and a negative value, from a failed open, is never closed.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads the whole file in 64 KiB pieces. fstat runs on the descriptor already opened, so the file
// checked as regular is the file that is read. Reads interrupted by a signal are retried, and any
// failure to open, stat or read gives nullopt.
std::optional<std::string> read_file(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  struct stat info {};
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

// A file that is not valid UTF-8 is treated the same as an unreadable one.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
  auto text = read_file(path);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return text;
}

// Fields separated by runs of Unicode white space.
std::vector<std::string_view> split_white_space(std::string_view line) {
  // An undecodable line gives no fields, so callers skip it. For example, "ab  c" gives "ab"
  // (offset 0, length 2) and "c" (offset 4).
  std::vector<std::string_view> fields;
  auto code_points = varo_utf8::strict_code_points(line);
  if (!code_points) return fields;
  size_t offset = 0;
  size_t start = std::string_view::npos;
  for (char32_t c : *code_points) {
    // The byte width of the code point's UTF-8 encoding, which keeps offset a byte index into
    // line.
    size_t width = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    if (varo_utf8::is_white_space(c)) {
      if (start != std::string_view::npos) fields.push_back(line.substr(start, offset - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = offset;
    }
    offset += width;
  }
  if (start != std::string_view::npos) fields.push_back(line.substr(start));
  return fields;
}

// Empty parts are kept: "a,,b" gives "a", "", "b". An empty text gives one empty part, and a
// trailing separator gives a trailing empty part.
std::vector<std::string_view> split_on(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Lines as separated by line feeds; a carriage return before the line feed belongs to no field.
std::vector<std::string_view> split_lines(std::string_view text) {
  auto lines = split_on(text, '\n');
  for (auto& line : lines) {
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  return lines;
}

bool hashed_pattern_matches(std::string_view entry, std::string_view host_text) {
  // "|1|" + base64 salt + "|" + base64 HMAC-SHA1 of the host text keyed with the salt.
  entry.remove_prefix(3);
  // The first bar after "|1|" separates the salt from the hash. A hash that does not decode to
  // exactly 20 bytes, the SHA-1 length, never matches.
  size_t bar = entry.find('|');
  if (bar == std::string_view::npos) return false;
  auto salt = ssh::decode_base64(entry.substr(0, bar));
  auto expected = ssh::decode_base64(entry.substr(bar + 1));
  if (!salt || !expected || expected->size() != 20) return false;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  if (HMAC(EVP_sha1(), salt->data(), static_cast<int>(salt->size()),
           reinterpret_cast<const unsigned char*>(host_text.data()), host_text.size(), digest,
           &digest_length) == nullptr ||
      digest_length != expected->size()) {
    return false;
  }
  // CRYPTO_memcmp compares the whole digest regardless of where the first difference lies.
  return CRYPTO_memcmp(digest, expected->data(), digest_length) == 0;
}

// Two keys are the same only when their types agree and their public parts compare equal.
bool same_key(ssh_key a, ssh_key b) {
  return ssh_key_type(a) == ssh_key_type(b) && ssh_key_cmp(a, b, SSH_KEY_CMP_PUBLIC) == 0;
}

}  // namespace

namespace known_hosts {

// For example, "git.example" on port 2222 gives "[git.example]:2222". Hosts arrive without
// brackets, so "::1" on 2222 gives "[::1]:2222".
std::string host_text(std::string_view host, uint16_t port) {
  if (port == 22) return std::string(host);
  return "[" + std::string(host) + "]:" + std::to_string(port);
}

// Entries are compared whole and case-sensitively. Wildcard or negated patterns match only a host
// text spelled exactly the same way.
bool patterns_match(std::string_view patterns, std::string_view host_text) {
  for (std::string_view entry : split_on(patterns, ',')) {
    if (entry.starts_with("|1|")) {
      if (hashed_pattern_matches(entry, host_text)) return true;
    } else if (entry == host_text) {
      return true;
    }
  }
  return false;
}

// The key type is read from the decoded blob and handed to libssh together with the original
// base64. For a blob starting 00 00 00 0B, the type is the next 11 bytes, such as "ssh-ed25519".
Result<ssh::KeyPtr> parse_key_blob(std::string_view base64) {
  auto blob = ssh::decode_base64(base64);
  if (!blob) return fail("SSH host key in known_hosts is not valid base64");
  // The blob starts with its key type as an SSH string: a 32-bit big-endian length and the name.
  if (blob->size() < 4) return fail("SSH host key in known_hosts is truncated");
  uint32_t name_length = 0;
  for (int i = 0; i < 4; ++i) {
    name_length = (name_length << 8) | static_cast<unsigned char>((*blob)[static_cast<size_t>(i)]);
  }
  // The size is at least 4 at this point, so the subtraction cannot wrap. A length running past
  // the end of the blob is refused before substr is called.
  if (name_length == 0 || name_length > blob->size() - 4) {
    return fail("SSH host key in known_hosts is truncated");
  }
  std::string type_name = blob->substr(4, name_length);
  // An embedded NUL would make c_str() name a shorter, different type, so it is refused.
  if (type_name.find('\0') != std::string::npos) {
    return fail("SSH host key in known_hosts has an unsupported type");
  }
  enum ssh_keytypes_e type = ssh_key_type_from_name(type_name.c_str());
  if (type == SSH_KEYTYPE_UNKNOWN)
    return fail("SSH host key in known_hosts has an unsupported type");
  ssh_key key = nullptr;
  std::string text(base64);
  if (ssh_pki_import_pubkey_base64(text.c_str(), type, &key) != SSH_OK || key == nullptr) {
    return fail("SSH host key in known_hosts is malformed");
  }
  return ssh::KeyPtr(key);
}

// The fields are marker, patterns, type and blob; only the blob is examined. The host patterns are
// ignored, so a revoked key is refused for every host. A malformed revoked line, or one whose key
// will not parse, fails the whole check rather than being skipped.
Status check_revocations(std::string_view file_text, ssh_key server_key) {
  for (std::string_view line : split_on(file_text, '\n')) {
    auto fields = split_white_space(line);
    if (fields.empty() || fields[0] != "@revoked") continue;
    if (fields.size() < 4) return fail("malformed revoked SSH host key");
    auto revoked = parse_key_blob(fields[3]);
    if (!revoked) return fail(revoked.error());
    if (same_key(revoked->get(), server_key)) return fail("SSH host key is explicitly revoked");
  }
  return {};
}

// Works in two passes. The first collects the key of every line whose patterns match the host
// text, failing on any matching line whose key will not parse. The second pass compares those
// keys. Fields are split on single spaces: patterns, type and blob.
Status check_trust(std::string_view file_text, std::string_view host_text, ssh_key server_key,
                   std::string_view advice) {
  struct Recorded {
    size_t line_number;
    ssh::KeyPtr key;
  };
  std::vector<Recorded> recorded;
  size_t line_number = 0;
  for (std::string_view line : split_lines(file_text)) {
    ++line_number;
    if (line.starts_with('#')) continue;
    auto fields = split_on(line, ' ');
    if (fields.size() < 3) continue;
    if (!patterns_match(fields[0], host_text)) continue;
    auto key = parse_key_blob(fields[2]);
    if (!key) return fail(key.error());
    recorded.push_back({line_number, std::move(*key)});
  }
  bool trusted = false;
  // Only keys of the server key's type count, so a line with another type neither trusts nor
  // blocks. A mismatching key of the same type fails at once, even if a later line matches. Line
  // numbers are 1-based and count comment lines too.
  for (const auto& entry : recorded) {
    if (ssh_key_type(entry.key.get()) != ssh_key_type(server_key)) continue;
    if (ssh_key_cmp(entry.key.get(), server_key, SSH_KEY_CMP_PUBLIC) != 0) {
      return fail("The server key changed at line " + std::to_string(entry.line_number));
    }
    trusted = true;
  }
  if (!trusted) {
    return fail("unknown SSH host key; verify and add it to ~/.ssh/known_hosts first" +
                std::string(advice));
  }
  return {};
}

// Returns an empty string when libssh cannot hash the key. The hash is released through
// ssh_clean_pubkey_hash and the text through ssh_string_free_char on every path.
std::string fingerprint(ssh_key key) {
  unsigned char* hash = nullptr;
  size_t length = 0;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != 0) return {};
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> hash_owner(
      hash, [](unsigned char* h) { ssh_clean_pubkey_hash(&h); });
  std::unique_ptr<char, void (*)(char*)> text(
      ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length), ssh_string_free_char);
  return text ? std::string(text.get()) : std::string();
}

// Hosts made only of letters, digits and ".", "-", "_", ":" are shown as they are. Any other host
// is wrapped in single quotes with each ' written as '\'', so a b becomes 'a b'. The result starts
// with ". " because it is appended to a refusal sentence.
std::string trust_advice(std::string_view host, uint16_t port, ssh_key server_key) {
  std::string shown_host(host);
  bool plain = std::all_of(host.begin(), host.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_' ||
           c == ':';
  });
  // The host comes from the remote's URL: quote it so the shown command stays one command.
  if (!plain) {
    shown_host = "'";
    for (char c : host) shown_host += c == '\'' ? std::string("'\\''") : std::string(1, c);
    shown_host += "'";
  }
  const char* type = ssh_key_type_to_char(ssh_key_type(server_key));
  std::string command = "ssh-keyscan ";
  if (port != 22) command += "-p " + std::to_string(port) + " ";
  command += shown_host + " >> ~/.ssh/known_hosts";
  return ". The server's " + std::string(type != nullptr ? type : "host") + " key is " +
         fingerprint(server_key) + "; after checking it, trust it with: " + command;
}

}  // namespace known_hosts

Status check_host_key(std::string_view host, uint16_t port, ssh_key server_key,
                      const std::filesystem::path& known_hosts_path) {
  // An unreadable or non-UTF-8 file is a refusal with advice, and the revocation check is never
  // reached.
  auto text = read_utf8_file(known_hosts_path);
  if (!text) {
    return fail("cannot read ~/.ssh/known_hosts; trust the server explicitly first" +
                known_hosts::trust_advice(host, port, server_key));
  }
  if (auto revoked = known_hosts::check_revocations(*text, server_key); !revoked) return revoked;
  // Trust is judged on a fresh read; a file that vanished in between records nothing.
  auto second_read = read_utf8_file(known_hosts_path).value_or(std::string());
  return known_hosts::check_trust(second_read, known_hosts::host_text(host, port), server_key,
                                  known_hosts::trust_advice(host, port, server_key));
}

}  // namespace git_client
