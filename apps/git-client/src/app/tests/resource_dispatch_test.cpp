#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "app/build_application.hpp"
#include "app_test_support.hpp"
#include "settings/view_settings.hpp"
#include "varo_actions/context.hpp"
#include "varo_ui/app.hpp"
#include "varo_ui/document_store.hpp"

namespace git_client {
namespace {

using varo_actions::DispatchResult;
using varo_actions::resource::ActionSpec;
using varo_actions::resource::Resource;

// One application wired the way the framework wires it: the view-action handler registered on
// the application handle, the store's document bound, dispatch through the action host.
struct Hosted {
  varo_ui::app::App ui{"git-client-test"};
  varo_ui::persist::DocumentStore store = varo_ui::persist::DocumentStore::in_memory();
  std::unique_ptr<GitClientApp> app;

  explicit Hosted(std::unique_ptr<GitClientApp> built) : app(std::move(built)) {
    register_view_action_handler(ui.action_registry_mut());
    app->action_host().registry = &ui.action_registry();
    app->update(store);
  }

  Resource tree() const { return *app->resources(store); }

  DispatchResult run(const ActionSpec& spec) {
    auto built = spec.build(varo_actions::params::ActionArgs().with_text("value", "from-the-tree"));
    const std::string kind = built ? built->kind : std::string();
    auto context = varo_actions::context::humanize_identifier("git-client-test", "Git");
    auto result = varo_ui::action_host::ActionHost::dispatch_with_context(
        kind, std::move(built), app->action_host(), context);
    if (result.kind == DispatchResult::Kind::Started) finish_jobs();
    return result;
  }

  // The per-update hook polls the started jobs, as the event loop would; a failed job leaves
  // its chain in the status message.
  void finish_jobs() {
    for (int i = 0; i < 6000 && app->action_host().transport.pending(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      app->update(store);
    }
  }
};

struct Located {
  std::string resource;
  const ActionSpec* spec;
};

void walk(const Resource& r, std::vector<Located>& out) {
  for (const auto& a : r.actions()) out.push_back({r.id(), &a});
  for (const auto& c : r.children()) walk(c, out);
}

const ActionSpec* find(const Resource& r, const std::string& resource, const std::string& action) {
  if (r.id() == resource) {
    for (const auto& a : r.actions()) {
      if (a.id() == action) return &a;
    }
    return nullptr;
  }
  for (const auto& c : r.children()) {
    if (const auto* found = find(c, resource, action)) return found;
  }
  return nullptr;
}

std::string variant_of(const ActionSpec& spec) {
  auto built = spec.build();
  if (!built) return {};
  auto json = nlohmann::json::parse(built->arguments);
  return json.is_string() ? json.get<std::string>() : json.begin().key();
}

// A repository with something in every collection: three commits, a branch and a
// remote-tracking branch at HEAD, a tag, a stash, a remote, and staged, unstaged (one file in
// both areas) and untracked changes.
struct RichRepo {
  // Fixed dates give every copy the same commit identifiers.
  app_testing::ScopedEnv dates{{{"GIT_AUTHOR_DATE", "2026-01-02T03:04:05Z"},
                                {"GIT_COMMITTER_DATE", "2026-01-02T03:04:05Z"}}};
  testing::TempRepo repo;
  testing::TempDir remote_dir;
  RichRepo() {
    repo.write("b.txt", "b\n");
    repo.write("c.txt", "c\n");
    repo.git({"add", "b.txt", "c.txt"});
    repo.commit_file("a.txt", "a\n", "one");
    repo.commit_file("d.txt", "d\n", "two");
    repo.commit_file("a.txt", "a2\n", "three");
    testing::git(remote_dir.path(), {"clone", "-q", "--bare", repo.str(), "origin.git"});
    repo.git({"remote", "add", "origin", (remote_dir.path() / "origin.git").string()});
    repo.git({"fetch", "-q", "origin"});
    repo.git({"branch", "-q", "--set-upstream-to", "origin/main"});
    repo.git({"branch", "feature"});
    repo.git({"tag", "v1"});
    repo.write("c.txt", "c stashed\n");
    repo.git({"stash", "push", "-q", "-m", "saved work"});
    repo.write("a.txt", "a staged\n");
    repo.write("d.txt", "d staged\n");
    repo.git({"add", "a.txt", "d.txt"});
    repo.write("d.txt", "d unstaged\n");
    repo.write("b.txt", "b changed\n");
    repo.write("new.txt", "new\n");
  }
};

std::unique_ptr<GitClientApp> fresh_rich(std::unique_ptr<RichRepo>& keep) {
  keep = std::make_unique<RichRepo>();
  return build_application_at(keep->repo.str());
}

TEST(ResourceDispatch, EveryActionOfARealRepositoryDispatches) {
  app_testing::CleanEnvironment clean;
  std::unique_ptr<RichRepo> first;
  Hosted survey(fresh_rich(first));
  const Resource tree = survey.tree();
  std::vector<Located> all;
  walk(tree, all);

  std::map<std::string, int> variants;
  for (const auto& located : all) variants[variant_of(*located.spec)]++;
  for (const auto* name :
       {"OpenChange", "OpenCommit", "StageFile", "UnstageFile", "DiscardFile", "CheckoutBranch",
        "DeleteBranch", "ApplyStash", "PopStash", "DropStash", "CreateTag", "DeleteTag", "Fetch",
        "Pull", "Push", "SetDiffLayout", "StageAll", "Commit"}) {
    EXPECT_GT(variants[name], 0) << "the fixture offers no " << name;
  }

  // Each action runs on a repository of its own, built the same way, so that no action sees
  // the effects of another.
  for (const auto& located : all) {
    SCOPED_TRACE(located.resource + " / " + located.spec->id());
    std::unique_ptr<RichRepo> keep;
    Hosted hosted(fresh_rich(keep));
    const Resource own = hosted.tree();
    // The root's identifier follows the repository's location, which differs per copy.
    const std::string resource = located.resource == tree.id() ? own.id() : located.resource;
    const ActionSpec* spec = find(own, resource, located.spec->id());
    ASSERT_NE(spec, nullptr);
    auto result = hosted.run(*spec);
    if (variant_of(*spec) == "ApplyStash" || variant_of(*spec) == "PopStash") {
      // libgit2 applies a stash only over an index that matches HEAD, and this one has staged
      // changes: the documented failure of the stash operation.
      EXPECT_EQ(app_testing::failure_of(result),
                "Cannot apply stash@{0}: 2 uncommitted changes exist in the index");
      continue;
    }
    if (variant_of(*spec) == "Rebase") {
      // As git, a rebase refuses to start over local changes.
      EXPECT_EQ(app_testing::failure_of(result),
                "Cannot rebase: commit or stash your local changes first");
      continue;
    }
    if (variant_of(*spec) == "CherryPick" || variant_of(*spec) == "Revert" ||
        variant_of(*spec) == "Merge") {
      // As git, they refuse to mix what they write with changes already staged.
      EXPECT_TRUE(
          app_testing::failure_of(result).ends_with(": commit or stash the staged changes first"))
          << app_testing::failure_of(result);
      continue;
    }
    if (located.spec->id() == "amend-commit") {
      // The fixture's last commit is on its upstream: amending it asks first.
      EXPECT_EQ(app_testing::failure_of(result), "The commit is on origin/main. Amend anyway?");
      continue;
    }
    EXPECT_NE(result.kind, DispatchResult::Kind::Failed) << app_testing::failure_of(result);
    if (result.kind == DispatchResult::Kind::Started) {
      EXPECT_FALSE(hosted.app->action_host().transport.pending());
      EXPECT_FALSE(hosted.app->busy());
    }
    // A remote job says what it did; anything else leaves the status line alone.
    const auto said = hosted.app->status_message();
    if (said) {
      EXPECT_TRUE(*said == "Fetched origin" || *said == "Already up to date" ||
                  said->starts_with("Pushed main to origin"))
          << *said;
    }
  }
}

TEST(ResourceDispatch, TreeActionsHaveTheirEffects) {
  app_testing::CleanEnvironment clean;
  std::unique_ptr<RichRepo> keep;
  Hosted hosted(fresh_rich(keep));
  auto run = [&](const std::string& resource, const std::string& action) {
    const Resource tree = hosted.tree();
    const ActionSpec* spec = find(tree, resource, action);
    EXPECT_NE(spec, nullptr) << resource << " " << action;
    if (!spec) return DispatchResult::failed("test", "missing");
    return hosted.run(*spec);
  };
  EXPECT_EQ(run("git_client.diff:untracked:new.txt", "discard"), DispatchResult::handled());
  EXPECT_FALSE(std::filesystem::exists(keep->repo.path() / "new.txt"));
  EXPECT_EQ(run("git_client.branch:feature", "delete"), DispatchResult::handled());
  EXPECT_EQ(keep->repo.git({"branch", "--list", "feature"}), "");
  EXPECT_EQ(run(hosted.tree().id(), "diff-layout"), DispatchResult::handled());
  EXPECT_EQ(read_view_settings(hosted.store.document()).diff_layout, DiffLayout::Split);
  EXPECT_EQ(hosted.tree().actions()[0].label(), "Diff layout: unified");
  EXPECT_EQ(run(hosted.tree().id(), "unstage-all"), DispatchResult::handled());
  EXPECT_EQ(run("git_client.stash:0", "apply"), DispatchResult::handled());
  EXPECT_EQ(keep->repo.read("c.txt"), "c stashed\n");
  EXPECT_EQ(run(hosted.tree().id(), "stage-all"), DispatchResult::handled());
  EXPECT_EQ(run(hosted.tree().id(), "commit"), DispatchResult::handled());
  EXPECT_EQ(keep->repo.git({"log", "-1", "--format=%B"}), "from-the-tree\n\n");
}

// What the demonstration repository answers where it cannot do the real thing.
const std::map<std::string, std::string> kDemoRefusals = {
    {"DiscardFile", "discard is unavailable in the demonstration repository"},
    {"CreateBranch", "branch creation requires a real repository"},
    {"SaveStash", "stashing requires a real repository"},
    {"PopStash", "stashing requires a real repository"},
    {"DropStash", "stashing requires a real repository"},
    {"CreateTag", "tagging requires a real repository"},
    {"DeleteTag", "tagging requires a real repository"},
    {"Fetch", "remote operation requires a repository"},
    {"Pull", "remote operation requires a repository"},
    {"Push", "remote operation requires a repository"},
    {"Merge", "merging and picking commits require a real repository"},
    {"CherryPick", "merging and picking commits require a real repository"},
    {"Revert", "merging and picking commits require a real repository"},
};

TEST(ResourceDispatch, EveryActionOfTheDemonstrationRepositoryDispatchesOrIsRefused) {
  app_testing::CleanEnvironment clean;
  Hosted survey(build_sample_application());
  const Resource tree = survey.tree();
  std::vector<Located> all;
  walk(tree, all);
  ASSERT_GT(all.size(), 20u);
  for (const auto& located : all) {
    SCOPED_TRACE(located.resource + " / " + located.spec->id());
    Hosted hosted(build_sample_application());
    const Resource own = hosted.tree();
    const ActionSpec* spec = find(own, located.resource, located.spec->id());
    ASSERT_NE(spec, nullptr);
    const std::string variant = variant_of(*spec);
    auto result = hosted.run(*spec);
    auto refusal = kDemoRefusals.find(variant);
    if (refusal != kDemoRefusals.end()) {
      EXPECT_EQ(app_testing::failure_of(result), refusal->second);
    } else {
      EXPECT_EQ(result, DispatchResult::handled()) << app_testing::failure_of(result);
    }
  }
}

}  // namespace
}  // namespace git_client
