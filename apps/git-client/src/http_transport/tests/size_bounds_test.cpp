/*
 * Pins the transport's size limits, the URLs and content types used for smart HTTP services, and
 * HttpOperationSlot's state after an exception. Every test calls the functions directly, with no
 * network.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "http_transport/smart_http_request.hpp"

namespace git_client::http {
namespace {

TEST(SizeBounds, UploadBufferHoldsExactly256MiB) {
  EXPECT_EQ(kUploadLimit, 268435456u);
  // Boundaries: 0+268435456 fills the buffer exactly and one byte more does not. 268435455+1
  // reaches the limit, and 268435456+0 adds nothing. 1+SIZE_MAX wraps a size_t and must still be
  // refused.
  EXPECT_TRUE(upload_fits(0, 268435456));
  EXPECT_FALSE(upload_fits(0, 268435457));
  EXPECT_TRUE(upload_fits(268435455, 1));
  EXPECT_FALSE(upload_fits(268435456, 1));
  EXPECT_TRUE(upload_fits(268435456, 0));
  EXPECT_FALSE(upload_fits(1, SIZE_MAX));
}

TEST(SizeBounds, ResponseTotalMayReachButNotPass2GiB) {
  EXPECT_EQ(kResponseLimit, 2147483648ull);
  // count_response_bytes adds into `total` in place. 2147483647+1 reaches 2147483648 and is
  // accepted, adding 0 keeps it there, and the next byte is refused.
  uint64_t total = 2147483647;
  EXPECT_TRUE(count_response_bytes(total, 1).has_value());
  EXPECT_EQ(total, 2147483648ull);
  EXPECT_TRUE(count_response_bytes(total, 0).has_value());
  auto over = count_response_bytes(total, 1);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message, "Git HTTP response exceeds 2 GiB");
}

TEST(SizeBounds, ResponseCounterOverflowIsItsOwnError) {
  // (UINT64_MAX - 1) + 2 does not fit in 64 bits. With UINT64_MAX as the third argument, the
  // expected failure is the overflow message, not the 2 GiB one.
  uint64_t total = UINT64_MAX - 1;
  auto overflow = count_response_bytes(total, 2, UINT64_MAX);
  ASSERT_FALSE(overflow.has_value());
  EXPECT_EQ(overflow.error().message, "Git HTTP response too large");
}

TEST(SmartRequestUrl, AppendsServicePathsWithoutDoubleSlash) {
  struct Case {
    const char* base;
    bool listing;
    const char* service;
    const char* url;
  };
  // Any number of trailing slashes collapse to one separator, and a base without a path gains one.
  // listing=true adds /info/refs?service= instead of the bare service path.
  const Case cases[] = {
      {"https://h/repo.git", true, "git-upload-pack",
       "https://h/repo.git/info/refs?service=git-upload-pack"},
      {"https://h/repo.git/", true, "git-receive-pack",
       "https://h/repo.git/info/refs?service=git-receive-pack"},
      {"https://h/repo.git///", false, "git-upload-pack", "https://h/repo.git/git-upload-pack"},
      {"https://h:8443", false, "git-receive-pack", "https://h:8443/git-receive-pack"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    auto base = parse_http_url(c.base);
    ASSERT_TRUE(base);
    EXPECT_EQ(smart_request_url(*base, c.service, c.listing), c.url);
  }
}

TEST(SmartRequestUrl, ServiceNamesAndContentTypes) {
  // The listing and request variants of a service share one name. The listing flag alone picks the
  // advertisement or the result content type.
  EXPECT_EQ(service_name(SmartService::UploadPackLs), "git-upload-pack");
  EXPECT_EQ(service_name(SmartService::UploadPack), "git-upload-pack");
  EXPECT_EQ(service_name(SmartService::ReceivePackLs), "git-receive-pack");
  EXPECT_EQ(service_name(SmartService::ReceivePack), "git-receive-pack");
  EXPECT_EQ(expected_content_type("git-upload-pack", true),
            "application/x-git-upload-pack-advertisement");
  EXPECT_EQ(expected_content_type("git-receive-pack", false),
            "application/x-git-receive-pack-result");
}

}  // namespace
}  // namespace git_client::http

namespace git_client::http {
namespace {

// The first lock ends normally and the slot stays usable. The second leaves its scope through a
// throw, after which later locks report the slot unusable.
TEST(HttpOperationSlot, ExceptionWhileLockedLeavesTheSlotUnusable) {
  HttpOperationSlot slot;
  {
    HttpOperationSlot::Lock lock(slot);
    EXPECT_TRUE(lock.usable());
  }
  try {
    HttpOperationSlot::Lock lock(slot);
    throw std::runtime_error("request ended abnormally");
  } catch (const std::runtime_error&) {
  }
  HttpOperationSlot::Lock lock(slot);
  EXPECT_FALSE(lock.usable());
}

}  // namespace
}  // namespace git_client::http
