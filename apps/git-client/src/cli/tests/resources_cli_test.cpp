#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>

#include "testing/process.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::ProcessResult;

ProcessResult resources(const std::filesystem::path& cwd, std::vector<std::string> args,
                        std::map<std::string, std::optional<std::string>> env = {}) {
  args.insert(args.begin(), {GC_CLI_PATH, "resources"});
  testing::ProcessOptions options;
  options.cwd = cwd.string();
  options.env = std::move(env);
  return testing::run_process(args, options);
}

const nlohmann::json* child(const nlohmann::json& node, const std::string& id) {
  if (node["id"] == id) return &node;
  if (!node.contains("children")) return nullptr;
  for (const auto& c : node["children"]) {
    if (const auto* found = child(c, id)) return found;
  }
  return nullptr;
}

TEST(ResourcesCli, PrintsTheTreeWithEncodedOperations) {
  testing::TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.git({"branch", "topic"});
  repo.write("a.txt", "changed\n");
  repo.write("new file.txt", "n\n");
  auto result = resources(repo.path() / ".", {repo.str()});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  auto tree = nlohmann::json::parse(result.out);

  EXPECT_EQ(tree["kind"], "git_client.repo");
  EXPECT_EQ(tree["id"].get<std::string>().rfind("git_client.repo:", 0), 0u);
  ASSERT_EQ(tree["actions"].size(), 14u);
  const auto& layout = tree["actions"][0];
  EXPECT_EQ(layout["id"], "diff-layout");
  EXPECT_EQ(layout["label"], "Diff layout: side-by-side");
  EXPECT_EQ(layout["type"], 1);
  EXPECT_EQ(layout["destructive"], false);
  EXPECT_EQ(
      layout["operation"],
      nlohmann::json::parse(
          R"({"kind":"git_client.action","arguments":{"SetDiffLayout":{"layout":"split"}}})"));
  const auto& commit = tree["actions"][9];
  EXPECT_EQ(commit["id"], "commit");
  EXPECT_TRUE(commit["operation"].is_null());
  EXPECT_EQ(commit["parameters"], nlohmann::json::parse(
                                      R"([{"name":"value","label":"Commit message",
                                           "placeholder":"summary"}])"));
  EXPECT_EQ(commit["description"], "Create a commit from the currently staged changes");

  const auto* untracked = child(tree, "git_client.diff:untracked:new file.txt");
  ASSERT_NE(untracked, nullptr) << result.out;
  EXPECT_EQ((*untracked)["kind"], "git_client.diff");
  EXPECT_EQ((*untracked)["label"], "new file.txt \u2014 untracked");
  ASSERT_EQ((*untracked)["actions"].size(), 3u);
  const auto& discard = (*untracked)["actions"][2];
  EXPECT_EQ(discard["id"], "discard");
  EXPECT_EQ(discard["destructive"], true);
  EXPECT_EQ(discard["operation"]["arguments"],
            nlohmann::json::parse(R"({"DiscardFile":{"path":"new file.txt"}})"));

  const auto* main_branch = child(tree, "git_client.branch:main");
  ASSERT_NE(main_branch, nullptr);
  EXPECT_TRUE((*main_branch)["actions"].empty());
  const auto* topic = child(tree, "git_client.branch:topic");
  ASSERT_NE(topic, nullptr);
  // Check out, check out detached, delete.
  EXPECT_EQ((*topic)["actions"][2]["operation"]["arguments"],
            nlohmann::json::parse(R"({"DeleteBranch":{"name":"topic"}})"));
}

TEST(ResourcesCli, TogglesFollowTheStoredSettings) {
  testing::TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  testing::TempDir config;
  std::filesystem::create_directories(config.path() / "org.varo.gitclient");
  {
    std::ofstream store(config.path() / "org.varo.gitclient" / "store.json");
    store << R"({"settings":{"diff_layout":"split","wrap_lines":true}})";
  }
  auto result = resources(repo.path(), {}, {{"XDG_CONFIG_HOME", config.str()}});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  auto tree = nlohmann::json::parse(result.out);
  EXPECT_EQ(tree["actions"][0]["label"], "Diff layout: unified");
  EXPECT_EQ(tree["actions"][3]["label"], "Stop wrapping long lines");
}

TEST(ResourcesCli, NoRepositoryAndBadArguments) {
  testing::TempDir empty;
  auto missing = resources(empty.path(), {empty.str()});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.err, "No git repository at " + empty.str() + "\n");
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(resources(empty.path(), {"--nope"}).exit_status, 2);
  EXPECT_EQ(resources(empty.path(), {"a", "b"}).exit_status, 2);
}

}  // namespace
}  // namespace git_client
