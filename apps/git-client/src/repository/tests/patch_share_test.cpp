/*
 * Tests PatchShare, which takes an offer of deltas with their paths and splits it between a front
 * taker that gets deltas in chunks and a back taker that gets the paths of the back half of what
 * remains; the parts must not overlap and must cover the offer, and closing releases a waiting
 * back taker with nothing.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "repository/patch_share.hpp"

namespace git_client {
namespace {

TEST(PatchShare, FrontAndBackTakeDisjointPartsThatCoverTheOffer) {
  PatchShare share;
  std::vector<size_t> deltas;
  std::vector<std::string> paths;
  for (size_t i = 0; i < 11; ++i) {
    deltas.push_back(i * 10);
    paths.push_back("p" + std::to_string(i * 10));
  }
  share.offer(deltas, paths);
  std::set<std::string> seen;
  for (size_t d : share.take_front(3)) seen.insert("p" + std::to_string(d));
  const auto back = share.take_back_half();  // 8 left: the last 4
  EXPECT_EQ(back, (std::vector<std::string>{"p70", "p80", "p90", "p100"}));
  // After 0, 10, 20 and the back four are gone, the front takes 30 to 50, then 60, and then an
  // empty chunk ends the loop.
  for (auto chunk = share.take_front(3); !chunk.empty(); chunk = share.take_front(3)) {
    for (size_t d : chunk) seen.insert("p" + std::to_string(d));
  }
  seen.insert(back.begin(), back.end());
  EXPECT_EQ(seen, std::set<std::string>(paths.begin(), paths.end()));
}

TEST(PatchShare, ClosingWithoutAnOfferReleasesTheWaitingTaker) {
  PatchShare share;
  std::vector<std::string> taken{"not yet"};
  std::thread taker([&] { taken = share.take_back_half(); });
  share.close();
  taker.join();
  EXPECT_TRUE(taken.empty());
  EXPECT_TRUE(share.take_front(4).empty());
}

}  // namespace
}  // namespace git_client
