#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace git_client::pkt_line {

// Git's packet framing: four hexadecimal digits giving the length of the packet, those four
// included, then the data; "0000" is a flush packet that ends a list.
inline constexpr size_t kHeaderSize = 4;
inline constexpr size_t kMaxDataSize = 65516;
inline constexpr std::string_view kFlush = "0000";

// One data packet around `data` (at most kMaxDataSize bytes).
std::string packet(std::string_view data);

// `data` cut into as many data packets as it needs; nothing for empty data.
std::string packets(std::string_view data);

// The length of the data that follows a header: 0 for a flush packet, nothing for a header
// that is not four hexadecimal digits or announces a length git never sends (1–3, or more
// than the largest packet).
std::optional<size_t> data_size(std::string_view header);

// The text of a packet without its trailing line feed, as git writes text packets.
std::string_view text_of(std::string_view data);

}  // namespace git_client::pkt_line
