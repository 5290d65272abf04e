#include "repository/tag_listing.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/text.hpp"

namespace git_client {

bool version_less(std::string_view a, std::string_view b) {
  // strverscmp is the comparison git's own version sort is modelled on; names hold no NUL.
  const int order = strverscmp(std::string(a).c_str(), std::string(b).c_str());
  return order != 0 ? order < 0 : a < b;
}

void sort_tags_by_version(std::vector<TagInfo>& tags) {
  std::ranges::stable_sort(
      tags, [](const TagInfo& a, const TagInfo& b) { return version_less(a.name, b.name); });
}

std::string tag_message_text(std::string_view message) {
  static constexpr std::array<std::string_view, 4> SIGNATURE_STARTS = {
      "-----BEGIN PGP SIGNATURE-----", "-----BEGIN PGP MESSAGE-----",
      "-----BEGIN SIGNED MESSAGE-----", "-----BEGIN SSH SIGNATURE-----"};
  // As git does, the signature starts at the last line that opens one.
  size_t signature = message.size();
  for (size_t line = 0; line < message.size();) {
    const std::string_view rest = message.substr(line);
    if (std::ranges::any_of(SIGNATURE_STARTS,
                            [&](std::string_view start) { return rest.starts_with(start); })) {
      signature = line;
    }
    const size_t end = message.find('\n', line);
    line = end == std::string_view::npos ? message.size() : end + 1;
  }
  return std::string(trim_unicode(message.substr(0, signature)));
}

}  // namespace git_client
