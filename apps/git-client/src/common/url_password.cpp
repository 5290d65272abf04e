#include "common/url_password.hpp"

namespace git_client {
namespace {

// Where the authority of a URL starting at `start` ends: at its path, query or fragment, or
// where the URL ends inside a longer message.
size_t authority_end(std::string_view text, size_t start) {
  size_t end = text.find_first_of("/?#\\ \t\r\n\"'<>", start);
  return end == std::string_view::npos ? text.size() : end;
}

}  // namespace

std::string mask_url_passwords(std::string_view text) {
  static constexpr std::string_view kSeparator = "://";
  std::string masked;
  masked.reserve(text.size());
  size_t copied = 0;
  for (size_t found = text.find(kSeparator); found != std::string_view::npos;
       found = text.find(kSeparator, copied)) {
    const size_t start = found + kSeparator.size();
    const size_t end = authority_end(text, start);
    // The last "@" ends the user information: a password may hold an unencoded "@".
    const size_t at = text.rfind('@', end == start ? start : end - 1);
    const size_t colon = text.find(':', start);
    if (at != std::string_view::npos && at >= start && colon < at && colon + 1 < at) {
      masked.append(text.substr(copied, colon + 1 - copied));
      masked.append("***");
      copied = at;
    } else {
      masked.append(text.substr(copied, end - copied));
      copied = end;
    }
  }
  masked.append(text.substr(copied));
  return masked;
}

}  // namespace git_client
