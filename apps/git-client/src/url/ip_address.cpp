/*
 * Parses and serialises the IPv4 and IPv6 hosts of the URL Standard. IPv4 text is split on dots,
 * each part is read as a decimal, octal or hex number that saturates, and the numbers are packed
 * into 32 bits. ends_in_a_number decides whether a domain must take that route. IPv6 text is
 * walked with a pointer that fills eight 16-bit pieces and remembers where "::" sits; the pieces
 * after it are then moved to the end. Serialisation compresses the first longest zero run.
 */
#include "url/ip_address.hpp"

#include <vector>

#include "url/code_points.hpp"

namespace git_client::url::detail {
namespace {

// parse_ipv6's lookahead returns this past the text, where it matches none of ':', '.' or a hex
// digit.
constexpr char kEnd = '\0';

// Always yields at least one part: "" gives one empty part, "a." gives "a" and "", and ".." gives
// three empty parts.
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// Values saturate just above 2^32: every caller rejects anything that large.
constexpr std::uint64_t kSaturated = (std::uint64_t{1} << 32) + 1;

std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int radix = 10;
  // "0x" selects hex and any other leading '0' octal, so "0x" alone reads as 0, "0" is plain
  // decimal 0, and "08" fails as octal.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  for (const char ch : text) {
    int digit = -1;
    if (radix == 16 && is_ascii_hex_digit(ch)) digit = hex_value(ch);
    if (radix == 10 && is_ascii_digit(ch)) digit = ch - '0';
    if (radix == 8 && ch >= '0' && ch <= '7') digit = ch - '0';
    if (digit < 0) return std::nullopt;
    value = value * radix + digit;
    // Saturating keeps value * radix within 64 bits, since even kSaturated * 16 fits.
    if (value > kSaturated) value = kSaturated;
  }
  return value;
}

}  // namespace

std::optional<std::uint32_t> parse_ipv4(std::string_view text) {
  auto parts = split_on_dots(text);
  // One trailing dot is allowed, so "1.2.3.4." drops its empty last part; an empty part anywhere
  // else fails in parse_ipv4_number.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    // Every number but the last is a single byte.
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last number fills 5 - count bytes: for "1.65535" the limit is 2^24, and the address is (1
  // << 24) + 65535, which is 1.0.255.255.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  // Number i lands in byte 3 - i, counting from the low byte.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

// The last label, after dropping one trailing dot, counts if it is all decimal digits or reads as
// an IPv4 number. "a.0x1f" counts, "a.0x1g" does not, and "." has an empty last label and does
// not.
bool ends_in_a_number(std::string_view domain) {
  auto parts = split_on_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (const char ch : last) all_digits = all_digits && is_ascii_digit(ch);
    if (all_digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::optional<Ipv6Address> parse_ipv6(std::string_view text) {
  Ipv6Address address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) { return i < text.size() ? text[i] : kEnd; };
  const auto at_end = [&] { return p >= text.size(); };

  // A leading ':' must begin "::". For "::1", compress is 1 and the later move puts the 1 into the
  // last piece.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    ++piece;
    compress = piece;
  }
  while (!at_end()) {
    if (piece == 8) return std::nullopt;
    // A ':' where a piece should start is the second colon of a "::", since the first was consumed
    // after the previous piece; a second "::" fails.
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      ++piece;
      compress = piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits per piece; a fifth is left over and fails as an unexpected code
    // point.
    while (length < 4 && !at_end() && is_ascii_hex_digit(at(p))) {
      value = value * 0x10 + hex_value(at(p));
      ++p;
      ++length;
    }
    // A '.' after digits shows those digits began a dotted IPv4 tail. The pointer steps back over
    // them, and four decimal numbers fill two pieces, so at most six pieces may come before them.
    if (!at_end() && at(p) == '.') {
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (!at_end()) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (at_end() || !is_ascii_digit(at(p))) return std::nullopt;
        while (!at_end() && is_ascii_digit(at(p))) {
          const unsigned number = at(p) - '0';
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            // Leading zeros fail: "01" starts with 0 and then has another digit.
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    } else if (!at_end() && at(p) == ':') {
      ++p;
      // A ':' that ends the text, as in "1:", fails.
      if (at_end()) return std::nullopt;
    } else if (!at_end()) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // Pieces written after "::" move to the end, last first, and their old slots receive the zeros
    // from the swap.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    // Without "::" all eight pieces must be given.
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // The first longest run of zero pieces, if it is longer than one piece.
  std::optional<std::size_t> compress;
  // Starting at 1 means a lone zero piece is never compressed, and the strict '>' keeps the first
  // of equally long runs.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_length = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // After the ':' for the compressed run, its zero pieces are skipped; the next piece writes its
  // own ':' and so completes "::". [1,0,0,2,0,0,0,3] becomes "1:0:0:2::3", and [0,0,0,0,0,0,0,1]
  // becomes "::1".
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    const unsigned piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      // Leading zero digits are dropped, but the last digit is always written: 0x00ab gives "ab"
      // and 0 gives "0".
      if (digit != 0 || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  return out;
}

}  // namespace git_client::url::detail
