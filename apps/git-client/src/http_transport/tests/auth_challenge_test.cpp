#include "http_transport/auth_challenge.hpp"

#include <gtest/gtest.h>

namespace git_client::http {
namespace {

TEST(AuthChallenge, RecognisesBasicOffers) {
  struct Case {
    const char* value;
    bool basic;
  };
  const Case cases[] = {
      {"Basic realm=\"git\"", true},
      {"basic", true},
      {"BASIC realm=x", true},
      {"  Basic   realm=\"a\"  ", true},
      {"Digest realm=\"a\", nonce=\"n\", Basic realm=\"b\"", true},
      {"Digest realm=\"a, Basic realm=b\"", false},     // inside quotes
      {"Digest realm=\"a\\\", Basic x\"", false},       // escaped quote keeps it inside
      {"Digest realm=\"a\\\\\", Basic realm=b", true},  // escaped backslash ends the quote
      {"Digest realm=\"a\", qop=\"auth\"", false},
      {"Negotiate", false},
      {"Bearer realm=\"x\"", false},
      {"Basic=foo", false},
      {"Basic =foo", false},
      {"Basic realm=x, Basic =y", true},
      {"Basicx realm=x", false},
      {"", false},
      {",,,", false},
      {"\"Basic\"", false},
      {"Digest realm=\"unterminated, Basic", false},
      {"\xff\xfe Basic", false},
      {"Digest a=b,Basic", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(offers_basic_auth(c.value), c.basic);
  }
}

TEST(AuthChallenge, AnyValueMayOfferBasic) {
  EXPECT_FALSE(any_offers_basic_auth({}));
  EXPECT_FALSE(any_offers_basic_auth({"Digest realm=a", "Negotiate"}));
  EXPECT_TRUE(any_offers_basic_auth({"Digest realm=a", "Basic realm=b"}));
}

TEST(AuthChallenge, SplitsAtCommasOutsideQuotes) {
  auto pieces = split_challenge_pieces("a, b=\"x,y\", c");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0], "a");
  EXPECT_EQ(pieces[1], " b=\"x,y\"");
  EXPECT_EQ(pieces[2], " c");
}

}  // namespace
}  // namespace git_client::http
