#include "smart_transport/transport_context.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

ConfigPtr repository_config(const testing::TempRepo& repo) {
  ensure_libgit2();
  git_repository* raw = nullptr;
  EXPECT_EQ(git_repository_open(&raw, repo.str().c_str()), 0);
  // The repository handle is released on return, while the configuration it produced is used
  // afterwards.
  RepositoryPtr repository(raw);
  git_config* config = nullptr;
  EXPECT_EQ(git_repository_config(&config, repository.get()), 0);
  return ConfigPtr(config);
}

std::string string_value(const ConfigPtr& config, const char* name) {
  GitBuf buf;
  if (git_config_get_string_buf(buf.get(), config.get(), name) != 0) return "<none>";
  return buf.str();
}

// Relies on no guard being left active on the test thread by another test.
TEST(TransportContext, EmptySlotHasNoRepositoryContext) {
  auto config = TransportContext::current_config();
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error().text(), "network operation has no repository context");
}

TEST(TransportContext, EnteredConfigurationIsSnapshotAndRestoredInOrder) {
  testing::TempRepo outer_repo;
  testing::TempRepo inner_repo;
  outer_repo.git({"config", "credential.username", "outer"});
  inner_repo.git({"config", "credential.username", "inner"});
  {
    auto outer = TransportContext::enter(repository_config(outer_repo));
    auto snapshot = TransportContext::current_config();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(string_value(*snapshot, "credential.username"), "outer");
    {
      // The inner entry shadows the outer one until its guard goes out of scope.
      auto inner = TransportContext::enter(repository_config(inner_repo));
      EXPECT_EQ(string_value(*TransportContext::current_config(), "credential.username"), "inner");
    }
    EXPECT_EQ(string_value(*TransportContext::current_config(), "credential.username"), "outer");
    // A snapshot is frozen at the moment it was taken.
    outer_repo.git({"config", "credential.username", "changed"});
    EXPECT_EQ(string_value(*snapshot, "credential.username"), "outer");
  }
  // Once both guards are gone, the slot is empty again.
  EXPECT_FALSE(TransportContext::current_config());
}

TEST(TransportContext, SlotBelongsToTheThreadThatEnteredIt) {
  testing::TempRepo repo;
  auto guard = TransportContext::enter(repository_config(repo));
  std::string other_thread_error;
  // The slot is thread_local, so a fresh thread starts with nothing in it.
  std::thread([&] {
    auto config = TransportContext::current_config();
    other_thread_error = config ? "had a context" : config.error().text();
  }).join();
  EXPECT_EQ(other_thread_error, "network operation has no repository context");
  EXPECT_TRUE(TransportContext::current_config());
}

TEST(TransportContext, MovedGuardRestoresOnce) {
  testing::TempRepo repo;
  {
    auto first = TransportContext::enter(repository_config(repo));
    // Moving clears the source's active flag, so only `moved` restores the slot.
    auto moved = std::move(first);
    EXPECT_TRUE(TransportContext::current_config());
  }
  EXPECT_FALSE(TransportContext::current_config());
}

}  // namespace
}  // namespace git_client
