#include "http_transport/content_type.hpp"

#include <gtest/gtest.h>

namespace git_client::http {
namespace {

TEST(ContentType, AcceptsOnlyTheExactType) {
  const std::string expected = "application/x-git-upload-pack-advertisement";
  struct Case {
    std::optional<std::string> header;
    bool accepted;
  };
  const Case cases[] = {
      {"application/x-git-upload-pack-advertisement", true},
      {"application/x-git-upload-pack-advertisement;charset=utf-8", true},
      {"application/x-git-upload-pack-advertisement;", true},
      {"application/x-git-upload-pack-advertisement ;charset=utf-8", false},
      {"application/x-git-upload-pack-advertisement ", false},
      {"Application/X-Git-Upload-Pack-Advertisement", false},
      {"application/x-git-upload-pack-result", false},
      {"text/plain", false},
      {"", false},
      {std::nullopt, false},
      {std::string("application/x-git-upload-pack-advertisement;charset=\xc3\xa9"), false},
      {std::string("application/x-git-upload-pack-advertisement\x01", 44), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header.value_or("<none>"));
    EXPECT_EQ(is_expected_content_type(c.header, expected), c.accepted);
  }
}

}  // namespace
}  // namespace git_client::http
