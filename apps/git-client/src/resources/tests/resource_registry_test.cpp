/*
 * Checks the resource tree that build_resource_tree makes from a small hand-built snapshot: the
 * root's ordered actions with their labels, kinds and payloads, the seven collections, each object
 * resource and its actions, and the rules for toggles, parameters, tag text, destructive flags,
 * conflicts, empty input and paths that cannot be encoded. Helpers build the snapshot, walk the
 * tree depth-first to find a resource by identifier, and parse an action's built arguments as JSON
 * so payloads are compared as values rather than as text. Each test builds its own tree, so none
 * depends on another's state.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>

#include "resources/resource_registry.hpp"
#include "vocabulary/operation_vocabulary.hpp"

namespace git_client {
namespace {

using varo_actions::kMutation;
using varo_actions::kNavigation;
using varo_actions::params::ActionArgs;
using varo_actions::resource::ActionSpec;
using varo_actions::resource::Resource;

// Builds a change entry; the kind defaults to Modified, so callers name it only for untracked,
// renamed or conflicted entries.
ChangedFile file(std::string path, ChangeArea area, ChangeKind kind = ChangeKind::Modified) {
  ChangedFile f;
  f.path = std::move(path);
  f.area = area;
  f.kind = kind;
  return f;
}

// Holds at least one entry for every collection, so a single tree covers them all; the root test
// expects the label "project", so the name's surrounding spaces and newline are trimmed away.
RepoSnapshot sample() {
  RepoSnapshot s;
  s.name = "  project \n";
  s.workdir = "/work/project";
  s.staged = {file("src/a.c", ChangeArea::Staged)};
  s.unstaged = {file("src/b.c", ChangeArea::Unstaged)};
  s.untracked = {file("notes.txt", ChangeArea::Untracked, ChangeKind::Untracked)};
  CommitInfo c;
  // Forty hex digits; the commit's label uses the first seven, giving "0123456 Add parser".
  c.id = "0123456789abcdef0123456789abcdef01234567";
  c.summary = "Add parser";
  // A rename: the tests expect its commit-file resource to be keyed by the new path and labelled
  // with the old path, an arrow, the new path and "(R)".
  ChangedFile renamed = file("src/new.c", ChangeArea::Staged, ChangeKind::Renamed);
  renamed.old_path = "src/old.c";
  c.changed_files = {renamed};
  s.commits = {c};
  // By the ObjectResources expectations, the first branch (sixth field true) gets no actions at
  // all, and the third (last field true) gets every branch action except delete.
  s.branches = {{"main", "", std::nullopt, 0, 0, true, false},
                {"feature/x", "", std::nullopt, 0, 0, false, false},
                {"origin/main", "", std::nullopt, 0, 0, false, true}};
  s.tags = {{"v1.0", "", std::nullopt}};
  // Index 0 gives the identifier git_client.stash:0 and the label prefix "stash@{0}: " before the
  // stored message.
  s.stashes = {{"WIP on main: 0123456 Add parser", "main", 0}};
  s.remotes = {{"origin", "https://example.invalid/project.git"}};
  return s;
}

// Depth-first, pre-order search: checks the node itself before its children and returns the first
// match, or null when no node in the subtree has the identifier.
const Resource* find(const Resource& parent, std::string_view id) {
  if (parent.id() == id) return &parent;
  for (const auto& c : parent.children()) {
    if (const auto* found = find(c, id)) return found;
  }
  return nullptr;
}

// Throws rather than returning null, so a missing resource stops the test with its identifier
// instead of a null dereference.
const Resource& child(const Resource& root, std::string_view id) {
  if (const auto* found = find(root, id)) return *found;
  throw std::runtime_error("no resource " + std::string(id));
}

std::vector<std::string> action_ids(const Resource& r) {
  std::vector<std::string> ids;
  for (const auto& a : r.actions()) ids.push_back(a.id());
  return ids;
}

// Builds the action with the given arguments (none by default) and parses its arguments text as
// JSON, so comparisons ignore key order and spacing; a failed build is recorded with the action's
// identifier.
nlohmann::json payload(const ActionSpec& spec, const ActionArgs& args = {}) {
  auto built = spec.build(args);
  EXPECT_TRUE(built) << spec.id();
  return nlohmann::json::parse(built->arguments);
}

TEST(ResourceRegistry, RootActionsInOrderWithLabelsAndTypes) {
  auto root = build_resource_tree(sample(), ViewSettings{}, "/work/project");
  EXPECT_EQ(root.kind(), "git_client.repo");
  EXPECT_EQ(root.label(), "project");
  EXPECT_EQ(root.id(), repository_resource_id("/work/project"));
  // rfind starting at position 0 can only match at the start, so this checks that the identifier
  // begins with the prefix.
  EXPECT_EQ(root.id().rfind("git_client.repo:", 0), 0u);
  // The location feeds the key, so two locations must give two identifiers.
  EXPECT_NE(root.id(), repository_resource_id("/work/other"));

  struct Row {
    std::string id, label;
    varo_actions::OperationType type;
    std::string kind;
    bool parameters;
  };
  // The four toggles build with kind git_client.action and every other root action with
  // git_client.operation; the five rows that take parameters must still build with no arguments.
  const std::vector<Row> rows = {
      {"diff-layout", "Diff layout: side-by-side", kMutation, "git_client.action", false},
      {"syntax-highlight", "Turn off syntax highlighting", kMutation, "git_client.action", false},
      {"show-whitespace", "Show whitespace", kMutation, "git_client.action", false},
      {"wrap-lines", "Wrap long lines", kMutation, "git_client.action", false},
      {"show-changes", "Show changes", kNavigation, "git_client.operation", false},
      {"show-history", "Show history", kNavigation, "git_client.operation", false},
      {"show-branches", "Show branches and remotes", kNavigation, "git_client.operation", false},
      {"stage-all", "Stage all changes", kMutation, "git_client.operation", false},
      {"unstage-all", "Unstage all changes", kMutation, "git_client.operation", false},
      {"commit", "Commit staged changes", kMutation, "git_client.operation", true},
      {"amend-commit", "Amend last commit", kMutation, "git_client.operation", true},
      {"create-branch", "Create branch", kMutation, "git_client.operation", true},
      {"save-stash", "Stash working changes", kMutation, "git_client.operation", true},
      {"save-stash-untracked", "Stash working changes and untracked files", kMutation,
       "git_client.operation", true},
  };
  // Asserting the count first keeps the indexed loop and the payload checks below inside the
  // action list.
  ASSERT_EQ(root.actions().size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& a = root.actions()[i];
    EXPECT_EQ(a.id(), rows[i].id);
    EXPECT_EQ(a.label(), rows[i].label);
    EXPECT_EQ(a.operation_type(), rows[i].type) << a.id();
    EXPECT_EQ(a.takes_parameters(), rows[i].parameters) << a.id();
    EXPECT_FALSE(a.is_destructive()) << a.id();
    auto built = a.build();
    ASSERT_TRUE(built) << a.id();
    EXPECT_EQ(built->kind, rows[i].kind);
    EXPECT_EQ(built->operation_type, rows[i].type);
  }
  // With default settings each toggle's label names the state it will set and its payload sets it:
  // the label says side-by-side while the payload carries split.
  EXPECT_EQ(payload(root.actions()[0]),
            nlohmann::json::parse(R"({"SetDiffLayout":{"layout":"split"}})"));
  EXPECT_EQ(payload(root.actions()[1]),
            nlohmann::json::parse(R"({"SetSyntaxHighlight":{"on":false}})"));
  EXPECT_EQ(payload(root.actions()[2]),
            nlohmann::json::parse(R"({"SetShowWhitespace":{"on":true}})"));
  EXPECT_EQ(payload(root.actions()[3]), nlohmann::json::parse(R"({"SetWrapLines":{"on":true}})"));
  // An operation with no data is encoded as a bare JSON string rather than an object.
  EXPECT_EQ(payload(root.actions()[7]), "StageAll");
  EXPECT_EQ(payload(root.actions()[8]), "UnstageAll");
}

// Every stored value is the opposite of the default, so each label and payload flips: a stored
// split layout offers unified, and stored highlighting off offers turning it on.
TEST(ResourceRegistry, TogglesFollowTheStoredSettings) {
  ViewSettings settings;
  settings.diff_layout = DiffLayout::Split;
  settings.syntax_highlight = false;
  settings.show_whitespace = true;
  settings.wrap_lines = true;
  auto root = build_resource_tree(sample(), settings, "/work/project");
  EXPECT_EQ(root.actions()[0].label(), "Diff layout: unified");
  EXPECT_EQ(payload(root.actions()[0]),
            nlohmann::json::parse(R"({"SetDiffLayout":{"layout":"unified"}})"));
  EXPECT_EQ(root.actions()[1].label(), "Turn on syntax highlighting");
  EXPECT_EQ(payload(root.actions()[1]),
            nlohmann::json::parse(R"({"SetSyntaxHighlight":{"on":true}})"));
  EXPECT_EQ(root.actions()[2].label(), "Hide whitespace");
  EXPECT_EQ(payload(root.actions()[2]),
            nlohmann::json::parse(R"({"SetShowWhitespace":{"on":false}})"));
  EXPECT_EQ(root.actions()[3].label(), "Stop wrapping long lines");
  EXPECT_EQ(payload(root.actions()[3]), nlohmann::json::parse(R"({"SetWrapLines":{"on":false}})"));
}

TEST(ResourceRegistry, ParameterizedActionsDescribeTheirPrompt) {
  // An empty location is accepted here and in the later tests, since these checks read no
  // identifier derived from it.
  auto root = build_resource_tree(sample(), ViewSettings{}, "");
  struct Row {
    std::string id, label, placeholder, variant, field;
  };
  const std::vector<Row> rows = {
      {"commit", "Commit message", "summary", "Commit", "message"},
      {"create-branch", "Branch name", "feature/name", "CreateBranch", "name"},
      {"save-stash", "Stash message", "work in progress", "SaveStash", "message"},
  };
  // Only the three root builders named in the header are checked in the loop; save-stash-untracked
  // is checked after it, and amend-commit is not checked here.
  for (const auto& row : rows) {
    const ActionSpec* spec = root.find_action(row.id);
    ASSERT_NE(spec, nullptr);
    ASSERT_EQ(spec->parameters().size(), 1u);
    EXPECT_EQ(spec->parameters()[0].name, "value");
    EXPECT_EQ(spec->parameters()[0].label, row.label);
    EXPECT_EQ(spec->parameters()[0].placeholder, row.placeholder);
    nlohmann::json expected;
    // The typed text reaches the payload untouched, surrounding spaces included.
    expected[row.variant][row.field] = " typed ";
    EXPECT_EQ(payload(*spec, ActionArgs().with_text("value", " typed ")), expected);
    expected[row.variant][row.field] = "";
    EXPECT_EQ(payload(*spec), expected) << "a missing parameter is the empty text";
  }
  // The untracked variant reuses SaveStash and adds untracked set to true after the message.
  EXPECT_EQ(
      payload(*root.find_action("save-stash-untracked"), ActionArgs().with_text("value", "wip")),
      nlohmann::json::parse(R"({"SaveStash":{"message":"wip","untracked":true}})"));
  EXPECT_EQ(root.find_action("commit")->description(),
            "Create a commit from the currently staged changes");
}

TEST(ResourceRegistry, CollectionsInOrder) {
  auto root = build_resource_tree(sample(), ViewSettings{}, "");
  std::vector<std::pair<std::string, std::string>> seen;
  // Each collection has kind git_client.collection and carries no actions of its own.
  for (const auto& c : root.children()) {
    EXPECT_EQ(c.kind(), "git_client.collection");
    EXPECT_TRUE(c.actions().empty());
    seen.emplace_back(c.id(), c.label());
  }
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"git_client.changes", "Changes"},
      {"git_client.history", "History"},
      {"git_client.branches", "Branches"},
      {"git_client.tags", "Tags"},
      {"git_client.stashes", "Stashes"},
      {"git_client.remotes", "Remotes"},
      {"git_client.recent_actions", "Recent actions"}};
  EXPECT_EQ(seen, expected);
  std::vector<std::string> changes;
  // Changes lists staged, then unstaged, then untracked entries, each keyed as git_client.diff:
  // then the area, a colon and the path.
  for (const auto& c : root.children()[0].children()) changes.push_back(c.id());
  EXPECT_EQ(changes, (std::vector<std::string>{"git_client.diff:staged:src/a.c",
                                               "git_client.diff:unstaged:src/b.c",
                                               "git_client.diff:untracked:notes.txt"}));
}

// Expected shape of one object resource; payloads may be shorter than actions, and only the
// leading actions that have a listed payload are compared.
struct ObjectRow {
  std::string id;
  std::string kind;
  std::string label;
  std::vector<std::string> actions;
  std::vector<std::string> payloads;  // one JSON text per action
};

TEST(ResourceRegistry, ObjectResources) {
  auto root = build_resource_tree(sample(), ViewSettings{}, "");
  const std::string commit = "0123456789abcdef0123456789abcdef01234567";
  const std::vector<ObjectRow> rows = {
      {"git_client.diff:staged:src/a.c",
       "git_client.diff",
       "src/a.c \u2014 staged",
       {"open", "unstage"},
       {R"({"OpenChange":{"area":"staged","path":"src/a.c"}})",
        R"({"UnstageFile":{"path":"src/a.c"}})"}},
      {"git_client.diff:unstaged:src/b.c",
       "git_client.diff",
       "src/b.c \u2014 unstaged",
       {"open", "stage", "discard"},
       {R"({"OpenChange":{"area":"unstaged","path":"src/b.c"}})",
        R"({"StageFile":{"path":"src/b.c"}})", R"({"DiscardFile":{"path":"src/b.c"}})"}},
      {"git_client.diff:untracked:notes.txt",
       "git_client.diff",
       "notes.txt \u2014 untracked",
       {"open", "stage", "discard"},
       {R"({"OpenChange":{"area":"untracked","path":"notes.txt"}})",
        R"({"StageFile":{"path":"notes.txt"}})", R"({"DiscardFile":{"path":"notes.txt"}})"}},
      {"git_client.commit:" + commit,
       "git_client.commit",
       "0123456 Add parser",
       {"open", "create-tag", "create-annotated-tag", "cherry-pick", "revert", "merge",
        "rebase-onto"},
       {R"({"OpenCommit":{"id":")" + commit + R"("}})",
        R"({"CreateTag":{"name":"","target":")" + commit + R"(","message":""}})",
        R"({"CreateTag":{"name":"","target":")" + commit + R"(","message":""}})",
        R"({"CherryPick":{"commits":[")" + commit + R"("]}})",
        R"({"Revert":{"commits":[")" + commit + R"("]}})"}},
      {"git_client.commit-file:" + commit + ":src/new.c",
       "git_client.commit-file",
       "src/old.c \u2192 src/new.c (R)",
       {},
       {}},
      {"git_client.branch:main", "git_client.branch", "main", {}, {}},
      {"git_client.branch:feature/x",
       "git_client.branch",
       "feature/x",
       {"checkout", "checkout-detached", "delete", "merge", "merge-commit", "rebase-onto"},
       {R"({"CheckoutBranch":{"name":"feature/x"}})",
        R"({"CheckoutBranch":{"name":"feature/x","detach":true}})",
        R"({"DeleteBranch":{"name":"feature/x"}})", R"({"Merge":{"branch":"feature/x"}})"}},
      {"git_client.branch:origin/main",
       "git_client.branch",
       "origin/main",
       {"checkout", "checkout-detached", "merge", "merge-commit", "rebase-onto"},
       {R"({"CheckoutBranch":{"name":"origin/main"}})",
        R"({"CheckoutBranch":{"name":"origin/main","detach":true}})",
        R"({"Merge":{"branch":"origin/main"}})"}},
      {"git_client.tag:v1.0",
       "git_client.tag",
       "v1.0",
       {"delete"},
       {R"({"DeleteTag":{"name":"v1.0"}})"}},
      {"git_client.stash:0",
       "git_client.stash",
       "stash@{0}: WIP on main: 0123456 Add parser",
       {"apply", "pop", "drop"},
       {R"({"ApplyStash":{"index":0}})", R"({"PopStash":{"index":0}})",
        R"({"DropStash":{"index":0}})"}},
      {"git_client.remote:origin",
       "git_client.remote",
       "origin",
       {"fetch", "pull", "push", "pull-merging", "pull-rebasing"},
       {R"({"Fetch":{"remote":"origin"}})", R"({"Pull":{"remote":"origin"}})",
        R"({"Push":{"remote":"origin"}})", R"({"Pull":{"remote":"origin","how":"merge"}})",
        R"({"Pull":{"remote":"origin","how":"rebase"}})"}},
  };
  for (const auto& row : rows) {
    const Resource& r = child(root, row.id);
    EXPECT_EQ(r.kind(), row.kind) << row.id;
    EXPECT_EQ(r.label(), row.label) << row.id;
    EXPECT_EQ(action_ids(r), row.actions) << row.id;
    // The bound on both sizes lets a row list fewer payloads: the commit's seven actions against
    // five payloads leave merge and rebase-onto checked by identifier only, and the two tag
    // payloads show that building with no arguments leaves name and message empty.
    for (std::size_t i = 0; i < row.payloads.size() && i < r.actions().size(); ++i) {
      EXPECT_EQ(payload(r.actions()[i]), nlohmann::json::parse(row.payloads[i])) << row.id;
      // Every checked object action builds with the operation kind, unlike the root's toggles.
      EXPECT_EQ(r.actions()[i].build()->kind, "git_client.operation");
    }
  }
  // Labels are spot-checked outside the table; opening a change is a navigation, like the root's
  // show actions.
  const auto& unstaged = child(root, "git_client.diff:unstaged:src/b.c");
  EXPECT_EQ(unstaged.actions()[0].label(), "Open diff");
  EXPECT_EQ(unstaged.actions()[0].operation_type(), kNavigation);
  EXPECT_EQ(unstaged.actions()[1].label(), "Stage file");
  EXPECT_EQ(unstaged.actions()[2].label(), "Discard file changes");
  EXPECT_EQ(child(root, "git_client.diff:staged:src/a.c").actions()[1].label(), "Unstage file");
  const auto& feature = child(root, "git_client.branch:feature/x");
  EXPECT_EQ(feature.actions()[0].label(), "Check out branch");
  EXPECT_EQ(feature.actions()[1].label(), "Check out detached");
  EXPECT_EQ(feature.actions()[2].label(), "Delete branch");
  EXPECT_EQ(child(root, "git_client.stash:0").actions()[0].label(), "Apply stash");
  EXPECT_EQ(child(root, "git_client.stash:0").actions()[1].label(), "Pop stash");
  EXPECT_EQ(child(root, "git_client.stash:0").actions()[2].label(), "Drop stash");
  EXPECT_EQ(child(root, "git_client.tag:v1.0").actions()[0].label(), "Delete tag");
  EXPECT_EQ(child(root, "git_client.commit:" + commit).actions()[0].label(), "Open commit");
  const auto& origin = child(root, "git_client.remote:origin");
  EXPECT_EQ(origin.actions()[0].label(), "Fetch remote");
  EXPECT_EQ(origin.actions()[1].label(), "Pull from remote");
  EXPECT_EQ(origin.actions()[2].label(), "Push to remote");
}

// Gathers every action of the tree in pre-order; the pointers stay valid only while the tree they
// point into lives.
void collect(const Resource& r, std::vector<const ActionSpec*>& out) {
  for (const auto& a : r.actions()) out.push_back(&a);
  for (const auto& c : r.children()) collect(c, out);
}

// A lightweight tag takes the typed name; an annotated one reads "NAME MESSAGE".
TEST(ResourceRegistry, TagActionsTagTheirCommit) {
  // Both tag actions take one parameter and build a CreateTag whose target is the commit's full
  // identifier.
  auto root = build_resource_tree(sample(), ViewSettings{}, "");
  const std::string commit = "0123456789abcdef0123456789abcdef01234567";
  const Resource& r = child(root, "git_client.commit:" + commit);
  const ActionSpec* light = r.find_action("create-tag");
  const ActionSpec* annotated = r.find_action("create-annotated-tag");
  ASSERT_NE(light, nullptr);
  ASSERT_NE(annotated, nullptr);
  EXPECT_EQ(light->label(), "Create tag");
  EXPECT_EQ(light->parameters()[0].label, "Tag name");
  EXPECT_EQ(annotated->label(), "Create annotated tag");
  EXPECT_EQ(annotated->parameters()[0].label, "Tag name and message");
  struct Row {
    const ActionSpec* spec;
    std::string typed, name, message;
  };
  // The annotated text is trimmed and split at its first run of spaces or tabs; a single word
  // serves as both name and message, so " v3 " gives v3 and v3, while the lightweight tag keeps
  // the typed name and an empty message.
  const Row rows[] = {
      {light, "v1.0", "v1.0", ""},
      {annotated, "  v1.0   First release  ", "v1.0", "First release"},
      {annotated, "v2\tTwo words", "v2", "Two words"},
      {annotated, " v3 ", "v3", "v3"},
  };
  for (const Row& row : rows) {
    nlohmann::json expected;
    expected["CreateTag"]["name"] = row.name;
    expected["CreateTag"]["target"] = commit;
    expected["CreateTag"]["message"] = row.message;
    EXPECT_EQ(payload(*row.spec, ActionArgs().with_text("value", row.typed)), expected)
        << row.typed;
  }
}

TEST(ResourceRegistry, DestructiveExactlyForDiscardAndDeleteBranch) {
  auto root = build_resource_tree(sample(), ViewSettings{}, "");
  std::vector<const ActionSpec*> all;
  collect(root, all);
  std::set<std::string> destructive_variants;
  for (const auto* spec : all) {
    auto built = spec->build();
    ASSERT_TRUE(built);
    auto json = nlohmann::json::parse(built->arguments);
    // A bare-string payload is its own variant name; an object payload has one key, which is the
    // variant name.
    const std::string variant = json.is_string() ? json.get<std::string>() : json.begin().key();
    // Only these four variants may be flagged, so pop, stage, checkout and the rest must build as
    // not destructive.
    const bool should = variant == "DiscardFile" || variant == "DeleteBranch" ||
                        variant == "DropStash" || variant == "DeleteTag";
    EXPECT_EQ(spec->is_destructive(), should) << variant;
    if (spec->is_destructive()) destructive_variants.insert(variant);
  }
  // Checks the other direction too: each of the four variants occurs in the sample tree and is
  // flagged.
  EXPECT_EQ(destructive_variants,
            (std::set<std::string>{"DiscardFile", "DeleteBranch", "DropStash", "DeleteTag"}));
}

TEST(ResourceRegistry, ConflictedFileIsOpenedWhereListedAndMarkedResolved) {
  RepoSnapshot s;
  // The loader lists a conflicted file among the staged entries.
  s.staged = {file("f.txt", ChangeArea::Unstaged, ChangeKind::Conflicted)};
  auto root = build_resource_tree(s, ViewSettings{}, "");
  // The area in the identifier and in OpenChange comes from the list the entry sits in, staged,
  // not from its area field, Unstaged.
  const auto& conflicted = child(root, "git_client.diff:staged:f.txt");
  // A conflicted entry gets conflict actions instead of stage or unstage: mark-resolved builds a
  // StageFile, and take-ours and take-theirs build TakeSide with the chosen side.
  EXPECT_EQ(action_ids(conflicted),
            (std::vector<std::string>{"open", "mark-resolved", "take-ours", "take-theirs"}));
  EXPECT_EQ(payload(conflicted.actions()[3]),
            nlohmann::json::parse(R"({"TakeSide":{"path":"f.txt","side":"theirs"}})"));
  EXPECT_EQ(payload(conflicted.actions()[0]),
            nlohmann::json::parse(R"({"OpenChange":{"area":"staged","path":"f.txt"}})"));
  EXPECT_EQ(conflicted.actions()[1].label(), "Mark resolved");
  EXPECT_EQ(payload(conflicted.actions()[1]),
            nlohmann::json::parse(R"({"StageFile":{"path":"f.txt"}})"));
}

TEST(ResourceRegistry, EmptyNameAndEmptySnapshot) {
  // With no name the root label falls back to "Repository"; the fourteen root actions and seven
  // collections appear whatever the snapshot holds, and here every collection is empty.
  auto root = build_resource_tree(RepoSnapshot{}, ViewSettings{}, "");
  EXPECT_EQ(root.label(), "Repository");
  EXPECT_EQ(root.actions().size(), 14u);
  ASSERT_EQ(root.children().size(), 7u);
  for (const auto& c : root.children()) EXPECT_TRUE(c.children().empty());
}

TEST(ResourceRegistry, UnencodablePathLeavesItsActionsOut) {
  RepoSnapshot s;
  // The name contains a byte that is not valid UTF-8 on its own, so operations naming this path
  // cannot be encoded.
  s.untracked = {file(std::string("caf\xe9.txt"), ChangeArea::Untracked, ChangeKind::Untracked)};
  s.branches = {{std::string("b\xff"), "", std::nullopt, 0, 0, false, false}};
  auto root = build_resource_tree(s, ViewSettings{}, "");
  // The resources are still listed under Changes (child 0) and Branches (child 2), only without
  // actions.
  ASSERT_EQ(root.children()[0].children().size(), 1u);
  EXPECT_TRUE(root.children()[0].children()[0].actions().empty());
  ASSERT_EQ(root.children()[2].children().size(), 1u);
  EXPECT_TRUE(root.children()[2].children()[0].actions().empty());
}

}  // namespace
}  // namespace git_client
