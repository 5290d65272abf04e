/*
 * Builds and reads pkt-line frames. packet writes one header and its data, and packets calls it
 * for each slice of at most kMaxDataSize bytes. data_size turns a received header back into the
 * number of data bytes to read next.
 */
#include "common/pkt_line.hpp"

#include <cstdio>

namespace git_client::pkt_line {

std::string packet(std::string_view data) {
  char header[kHeaderSize + 1];
  // The header counts itself: "version=2\n" has 10 bytes, so 14 is written as "000e". The buffer's
  // extra byte takes snprintf's terminator, which out leaves off.
  std::snprintf(header, sizeof header, "%04zx", data.size() + kHeaderSize);
  std::string out(header, kHeaderSize);
  out.append(data);
  return out;
}

std::string packets(std::string_view data) {
  std::string out;
  out.reserve(data.size() + (data.size() / kMaxDataSize + 1) * kHeaderSize);
  while (!data.empty()) {
    const std::string_view part = data.substr(0, kMaxDataSize);
    out += packet(part);
    data.remove_prefix(part.size());
  }
  return out;
}

std::optional<size_t> data_size(std::string_view header) {
  if (header.size() != kHeaderSize) return std::nullopt;
  size_t length = 0;
  for (char c : header) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    length = length * 16 + static_cast<size_t>(digit);
  }
  if (length == 0) return 0;
  // Lengths 1 to 4 carry no data and are refused, and 65520 ("fff0") is the largest accepted;
  // "000a" gives 6.
  if (length <= kHeaderSize || length > kMaxDataSize + kHeaderSize) return std::nullopt;
  return length - kHeaderSize;
}

std::string_view text_of(std::string_view data) {
  if (!data.empty() && data.back() == '\n') data.remove_suffix(1);
  return data;
}

}  // namespace git_client::pkt_line
