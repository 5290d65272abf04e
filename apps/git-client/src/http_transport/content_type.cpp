/*
 * Scans every byte of the header, refusing any outside 0x20–0x7e other than tab, then compares the
 * text before the first ';' (all of it when there is none) with expected.
 */
#include "http_transport/content_type.hpp"

namespace git_client::http {

bool is_expected_content_type(const std::optional<std::string>& header, std::string_view expected) {
  if (!header) return false;
  for (char ch : *header) {
    auto c = static_cast<unsigned char>(ch);
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return false;
  }
  std::string_view text = *header;
  return text.substr(0, text.find(';')) == expected;
}

}  // namespace git_client::http
