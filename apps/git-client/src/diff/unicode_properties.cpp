/*
 * Looks up Unicode properties by binary search in a sorted breakpoint table; each entry packs a
 * code point above three flag bits, which hold from that code point up to the next entry.
 */
#include "diff/unicode_properties.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace git_client {
namespace {

constexpr uint32_t kAlphabetic = 1;
constexpr uint32_t kNumeric = 2;
constexpr uint32_t kUppercase = 4;
constexpr uint32_t kFlagBits = 3;

constexpr uint32_t kBreakpoints[] = {
#include "diff/unicode_property_table.inc"
};

uint32_t flags_of(char32_t c) {
  if (c > 0x10FFFF) return 0;
  // The last breakpoint at or before c carries its flags.
  const uint32_t key = (static_cast<uint32_t>(c) << kFlagBits) | ((1u << kFlagBits) - 1);
  const auto* after = std::upper_bound(std::begin(kBreakpoints), std::end(kBreakpoints), key);
  return after[-1] & ((1u << kFlagBits) - 1);
}

}  // namespace

bool is_alphabetic(char32_t c) {
  return (flags_of(c) & kAlphabetic) != 0;
}
bool is_alphanumeric(char32_t c) {
  return (flags_of(c) & (kAlphabetic | kNumeric)) != 0;
}
bool is_uppercase(char32_t c) {
  return (flags_of(c) & kUppercase) != 0;
}

}  // namespace git_client
