/*
 * Decodes strict standard base64. Input is taken four characters at a time, each group packing 24
 * bits. Any non-alphabet character, a length that is not a multiple of four, misplaced padding or
 * nonzero leftover bits gives nothing. Empty input gives an empty string.
 */
#include "ssh_transport/base64.hpp"

namespace git_client::ssh {
namespace {

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  // Padding is counted from the last two characters only, so it is 0, 1 or 2.
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    unsigned value = 0;
    for (size_t k = 0; k < 4; ++k) {
      char c = text[i + k];
      int bits = 0;
      if (c == '=') {
        // "=" is accepted only in the last group's trailing padding positions.
        if (!last || k < 4 - padding) return std::nullopt;
      } else {
        bits = sextet(c);
        if (bits < 0) return std::nullopt;
      }
      value = (value << 6) | static_cast<unsigned>(bits);
    }
    // For example, "QQ==" packs to 0x410000 and yields the single byte 0x41. "QR==" packs to
    // 0x411000 and is rejected, because its low 16 bits are not zero.
    size_t bytes = last ? 3 - padding : 3;
    // Bits that the padding says are unused must be zero, so each blob has one spelling.
    if (last && padding == 1 && (value & 0xFF) != 0) return std::nullopt;
    if (last && padding == 2 && (value & 0xFFFF) != 0) return std::nullopt;
    // Bytes come out high first, at shifts 16, 8 and 0.
    for (size_t k = 0; k < bytes; ++k)
      out.push_back(static_cast<char>((value >> (16 - 8 * k)) & 0xFF));
  }
  return out;
}

}  // namespace git_client::ssh
