/*
 * Checks how choose_remote picks a remote in a freshly opened repository: a requested name must
 * exist with the same spelling and case, otherwise origin wins when present, otherwise the first
 * remote in libgit2's sorted listing, and an empty list is an error. Each case builds its own
 * TempRepo, adds the remotes in the given order, opens it with open_repository and compares the
 * chosen name or the error text.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/repository_open.hpp"
#include "testing/temp_repo.hpp"
#include "transport/remote_choice.hpp"

namespace git_client {
namespace {

struct ChoiceCase {
  std::vector<std::string> remotes;  // added in this order
  std::optional<std::string> requested;
  std::string expected;  // the chosen name, or the error text
  // When fails is set, expected holds the error text instead of a remote name.
  bool fails = false;
};

TEST(ChooseRemote, RequestedOriginFirstOrNone) {
  // origin is chosen whichever order the remotes were added in, and "Origin" does not match
  // "origin", so names compare case-sensitively.
  const ChoiceCase cases[] = {
      {{"backup", "origin"}, "backup", "backup"},
      {{"backup", "origin"}, std::nullopt, "origin"},
      {{"origin", "backup"}, std::nullopt, "origin"},
      {{"backup"}, std::nullopt, "backup"},
      {{"zeta", "alpha"}, std::nullopt, "alpha"},  // libgit2 lists remotes sorted by name
      {{"origin"}, "upstream", "no remote named upstream", true},
      {{"origin"}, "Origin", "no remote named Origin", true},
      {{}, std::nullopt, "no remotes configured", true},
      {{}, "origin", "no remote named origin", true},
  };
  for (const auto& c : cases) {
    testing::TempRepo repo;
    for (const auto& name : c.remotes) {
      repo.git({"remote", "add", name, "/srv/git/" + name + ".git"});
    }
    auto opened = open_repository(repo.str());
    ASSERT_TRUE(opened) << opened.error().full();
    auto chosen = choose_remote(opened->get(), c.requested);
    // The label names the remote count and the request, so a failing row can be told apart.
    const std::string label = "remotes " + std::to_string(c.remotes.size()) + ", requested " +
                              c.requested.value_or("(none)");
    if (c.fails) {
      ASSERT_FALSE(chosen) << label;
      EXPECT_EQ(chosen.error().full(), c.expected) << label;
    } else {
      ASSERT_TRUE(chosen) << label << ": " << chosen.error().full();
      EXPECT_EQ(*chosen, c.expected) << label;
    }
  }
}

}  // namespace
}  // namespace git_client
