#include <gtest/gtest.h>

#include "views/panel_drawing.hpp"
#include "views/siphash.hpp"

namespace git_client {
namespace {

TEST(SipHash13, KnownValuesWithZeroKey) {
  // Reference values from an independent SipHash-1-3 implementation with a zero key.
  EXPECT_EQ(siphash13(std::string_view("ada@example.com\xff", 16)), 9815480008756037138ULL);
  EXPECT_EQ(siphash13(std::string_view("12345678\xff", 9)), 4669193037608055501ULL);
}

TEST(AvatarColour, IsTheHashOfTheEmailWithAnEndMarkerModuloSix) {
  EXPECT_EQ(panel::avatar_colour_index("ada@example.com"), 9815480008756037138ULL % 6);
  EXPECT_EQ(panel::avatar_colour_index("12345678"), 4669193037608055501ULL % 6);
}

}  // namespace
}  // namespace git_client
