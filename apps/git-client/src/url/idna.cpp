#include "url/idna.hpp"

#include <idn2.h>

#include <memory>

#include "url/code_points.hpp"
#include "url/host.hpp"

namespace git_client::url::detail {
namespace {

struct Idn2Free {
  void operator()(char* p) const { idn2_free(p); }
};
using Idn2String = std::unique_ptr<char, Idn2Free>;

bool is_label_separator(char32_t c) {
  return c == U'.' || c == U'\u3002' || c == U'\uFF0E' || c == U'\uFF61';
}

bool has_ace_prefix(std::u32string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

// The four code points that UTS #46 maps differently in transitional processing.
bool has_deviation_character(std::u32string_view label) {
  for (const char32_t c : label) {
    if (c == U'\u00DF' || c == U'\u03C2' || c == U'\u200C' || c == U'\u200D') return true;
  }
  return false;
}

struct LookupResult {
  int rc = IDN2_OK;
  std::optional<std::string> ascii;
};

LookupResult idn2_lookup(const std::string& utf8, int flags) {
  char* raw = nullptr;
  const int rc = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(utf8.c_str()),
                                reinterpret_cast<std::uint8_t**>(&raw), flags);
  const Idn2String owned(raw);
  if (rc != IDN2_OK || !owned) return {rc, std::nullopt};
  return {rc, std::string(owned.get())};
}

std::optional<std::string> label_to_ascii(std::u32string_view label) {
  bool ascii = true;
  for (const char32_t c : label) {
    // Mapping keeps ASCII as it is (apart from case), so a forbidden code point here would fail
    // the whole domain anyway; checking first also keeps NUL out of libidn2's C strings.
    if (c < 0x80 && is_forbidden_domain_code_point(c)) return std::nullopt;
    ascii = ascii && c < 0x80;
  }
  std::string out;
  if (ascii && !has_ace_prefix(label)) {
    for (const char32_t c : label) out.push_back(static_cast<char>(ascii_lower(c)));
    return out;
  }
  std::string utf8;
  for (const char32_t c : label) varo_utf8::append(utf8, c);
  auto result = idn2_lookup(utf8, IDN2_NONTRANSITIONAL);
  // libidn2's non-transitional mode adds IDNA2008's code point rules, which refuse symbols that
  // UTS #46 accepts (U+2603 SNOWMAN). Without deviation characters both UTS #46 modes map alike,
  // and libidn2's transitional mode checks only the UTS #46 table.
  if (!result.ascii && result.rc == IDN2_DISALLOWED && !has_deviation_character(label))
    result = idn2_lookup(utf8, IDN2_TRANSITIONAL);
  return result.ascii;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::u32string_view domain) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    while (end < domain.size() && !is_label_separator(domain[end])) ++end;
    const auto label = label_to_ascii(domain.substr(start, end - start));
    if (!label) return std::nullopt;
    out += *label;
    if (end == domain.size()) break;
    out.push_back('.');
    start = end + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace git_client::url::detail
