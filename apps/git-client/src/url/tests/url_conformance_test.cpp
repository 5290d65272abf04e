// Runs the URL Standard's own conformance data (urltestdata.json) through the parser.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "url/url.hpp"

namespace git_client::url {
namespace {

// The data holds lone UTF-16 surrogates (\uD800 without a partner), which no UTF-8 string can
// carry and the JSON reader rejects. A browser turns them into U+FFFD when it encodes the input,
// so they become U+FFFD here too.
std::string replace_lone_surrogates(const std::string& json) {
  const auto code_unit_at = [&](std::size_t i) -> int {
    if (i + 6 > json.size() || json[i] != '\\' || json[i + 1] != 'u') return -1;
    return std::stoi(json.substr(i + 2, 4), nullptr, 16);
  };
  const auto is_high = [](int u) { return u >= 0xD800 && u <= 0xDBFF; };
  const auto is_low = [](int u) { return u >= 0xDC00 && u <= 0xDFFF; };
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '\\') {
      out.push_back(json[i]);
      continue;
    }
    const int unit = code_unit_at(i);
    if (unit < 0) {  // another escape: copy it whole so that "\\u" is not misread
      out.append(json, i, 2);
      ++i;
      continue;
    }
    if (is_high(unit) && is_low(code_unit_at(i + 6))) {
      out.append(json, i, 12);
      i += 11;
    } else if (is_high(unit) || is_low(unit)) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out.append(json, i, 6);
      i += 5;
    }
  }
  return out;
}

nlohmann::json load_cases() {
  std::ifstream in(GC_URL_TEST_DATA, std::ios::binary);
  if (!in) ADD_FAILURE() << "cannot read " << GC_URL_TEST_DATA;
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(replace_lone_surrogates(text.str()));
}

std::optional<Url> parse_case(const nlohmann::json& c) {
  const std::string input = c.at("input").get<std::string>();
  if (c.at("base").is_null()) return parse(input);
  const auto base = parse(c.at("base").get<std::string>());
  if (!base) return std::nullopt;
  return parse(input, &*base);
}

TEST(UrlConformance, EveryCaseOfTheStandardsData) {
  const auto cases = load_cases();
  int passed = 0;
  for (const auto& c : cases) {
    if (c.is_string()) continue;  // comments between the cases
    const std::string input = c.at("input").get<std::string>();
    const std::string base = c.at("base").is_null() ? "null" : c.at("base").get<std::string>();
    const auto url = parse_case(c);
    SCOPED_TRACE("input \"" + input + "\" base \"" + base + "\"");
    if (c.contains("failure")) {
      EXPECT_FALSE(url) << "parsed as " << url->href();
      if (!url) ++passed;
      continue;
    }
    if (!url) {
      ADD_FAILURE() << "failed to parse; expected " << c.at("href").get<std::string>();
      continue;
    }
    const std::map<std::string, std::string> actual = {
        {"href", url->href()},         {"origin", url->origin()},     {"protocol", url->protocol()},
        {"username", url->username()}, {"password", url->password()}, {"host", url->host()},
        {"hostname", url->hostname()}, {"port", url->port_text()},    {"pathname", url->pathname()},
        {"search", url->search()},     {"hash", url->hash()},
    };
    bool all_equal = true;
    for (const auto& [member, value] : actual) {
      if (!c.contains(member)) continue;  // some cases leave out the origin
      EXPECT_EQ(value, c.at(member).get<std::string>()) << member;
      all_equal = all_equal && value == c.at(member).get<std::string>();
    }
    if (all_equal) ++passed;
  }
  std::printf("urltestdata.json: %d cases passed\n", passed);
  RecordProperty("passed", passed);
  EXPECT_GT(passed, 0);
}

}  // namespace
}  // namespace git_client::url
