#include <gtest/gtest.h>

#include "common/error.hpp"
#include "common/url_password.hpp"

namespace git_client {
namespace {

TEST(UrlPassword, MasksEveryPasswordAndKeepsTheRest) {
  struct Case {
    std::string in;
    std::string shown;
  };
  const Case cases[] = {
      {"https://user:secret@host/repo.git", "https://user:***@host/repo.git"},
      {"https://:secret@host", "https://:***@host"},
      {"https://user:p@ss@host:8443/x", "https://user:***@host:8443/x"},  // unencoded "@"
      {"http://user:s%40cret@host?x#y", "http://user:***@host?x#y"},
      {"https://user@host/repo.git", "https://user@host/repo.git"},
      {"https://user:@host/", "https://user:@host/"},
      {"https://host:8443/a@b", "https://host:8443/a@b"},
      {"ssh://git@host:22/repo.git", "ssh://git@host:22/repo.git"},
      {"git@host:owner/repo.git", "git@host:owner/repo.git"},
      {"/srv/repos/a.git", "/srv/repos/a.git"},
      {"", ""},
      {"://", "://"},
      {"x://a:b@", "x://a:***@"},
      {"cannot reach 'https://me:hunter2@h/r' or https://you:pw@g/r: refused",
       "cannot reach 'https://me:***@h/r' or https://you:***@g/r: refused"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_url_passwords(c.in), c.shown) << c.in;
}

TEST(UrlPassword, NoErrorTextCarriesAPassword) {
  const Error inner("unexpected status from https://user:secret@host/info/refs");
  const Error outer = Error::wrap("git fetch https://user:secret@host/repo", inner);
  EXPECT_EQ(outer.full(),
            "git fetch https://user:***@host/repo: unexpected status from "
            "https://user:***@host/info/refs");
  const Error from_git = git_error_with_class("failed to reach https://a:b@h/", 12, -1);
  EXPECT_EQ(from_git.full().find(":b@"), std::string::npos) << from_git.full();
}

}  // namespace
}  // namespace git_client
