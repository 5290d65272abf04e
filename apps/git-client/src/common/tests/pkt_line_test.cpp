/*
 * Checks pkt-line framing against the lengths git uses: writing, the splitting of long data, and
 * which four-character headers data_size accepts.
 */
#include <gtest/gtest.h>

#include "common/pkt_line.hpp"

namespace git_client {
namespace {

TEST(PktLine, FramesAndSplitsAsGitDoes) {
  EXPECT_EQ(pkt_line::packet("version=2\n"), "000eversion=2\n");
  EXPECT_EQ(pkt_line::packets(""), "");
  const std::string big(pkt_line::kMaxDataSize + 1, 'x');
  const std::string framed = pkt_line::packets(big);
  // One byte over the limit takes two packets: a full one headed "fff0" (65520) and a one-byte
  // packet headed "0005".
  ASSERT_EQ(framed.size(), big.size() + 2 * pkt_line::kHeaderSize);
  EXPECT_EQ(framed.substr(0, 4), "fff0");
  EXPECT_EQ(framed.substr(4 + pkt_line::kMaxDataSize, 5), "0005x");
}

TEST(PktLine, ReadsOnlyLengthsGitSends) {
  struct Case {
    std::string header;
    std::optional<size_t> size;
  };
  // "fff1" is one past the largest packet and "0004" is an empty data packet, so both are refused.
  // Upper-case digits are read as well.
  const Case cases[] = {{"0000", 0},
                        {"0005", 1},
                        {"000a", 6},
                        {"FFF0", 65516},
                        {"fff1", std::nullopt},
                        {"0004", std::nullopt},
                        {"0001", std::nullopt},
                        {"00g0", std::nullopt},
                        {"000", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(pkt_line::data_size(c.header), c.size) << c.header;
  EXPECT_EQ(pkt_line::text_of("status=success\n"), "status=success");
  EXPECT_EQ(pkt_line::text_of("raw"), "raw");
}

}  // namespace
}  // namespace git_client
