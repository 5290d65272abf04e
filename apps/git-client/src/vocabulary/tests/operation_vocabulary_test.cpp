/*
 * Checks the JSON form of the git client vocabulary and the parameter builders. One table pairs
 * each operation variant with its exact encoding and is read both ways, checking encode, decode,
 * kind and the navigation and remote predicates. Other tests cover the view actions, optional
 * members that are written only when set, strict decoding with its exact error texts, unknown
 * names, malformed input, very long and non-UTF-8 texts, and how the builders read "value" and
 * report failures.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vocabulary/operation_vocabulary.hpp"
#include "vocabulary/parameter_builders.hpp"

namespace git_client {
namespace {

using namespace operation;
using namespace view_action;

// One expected round trip: the operation and the exact text encode_operation must produce and
// decode_operation must accept.
struct OperationCase {
  GitClientOperation op;
  std::string json;
};

// Unit variants are encoded as a bare string; variants with fields become an object holding one
// member named after the variant.
TEST(OperationVocabulary, EveryVariantHasItsExternallyTaggedForm) {
  const std::vector<OperationCase> cases = {
      {ShowChanges{}, R"("ShowChanges")"},
      {ShowHistory{}, R"("ShowHistory")"},
      {ShowBranches{}, R"("ShowBranches")"},
      {OpenChange{"unstaged", "src/app.rs"},
       R"({"OpenChange":{"area":"unstaged","path":"src/app.rs"}})"},
      {OpenCommit{"a1b2"}, R"({"OpenCommit":{"id":"a1b2"}})"},
      {StageAll{}, R"("StageAll")"},
      {UnstageAll{}, R"("UnstageAll")"},
      {StageFile{"a b.txt"}, R"({"StageFile":{"path":"a b.txt"}})"},
      {UnstageFile{"x"}, R"({"UnstageFile":{"path":"x"}})"},
      {DiscardFile{"x"}, R"({"DiscardFile":{"path":"x"}})"},
      {Commit{" msg \n"}, R"({"Commit":{"message":" msg \n"}})"},
      {CreateBranch{"topic"}, R"({"CreateBranch":{"name":"topic"}})"},
      {CheckoutBranch{"main"}, R"({"CheckoutBranch":{"name":"main"}})"},
      {DeleteBranch{"old"}, R"({"DeleteBranch":{"name":"old"}})"},
      {SaveStash{"wip"}, R"({"SaveStash":{"message":"wip"}})"},
      {ApplyStash{3}, R"({"ApplyStash":{"index":3}})"},
      {Fetch{"origin"}, R"({"Fetch":{"remote":"origin"}})"},
      {Pull{"origin", ""}, R"({"Pull":{"remote":"origin"}})"},
      {Push{"upstream"}, R"({"Push":{"remote":"upstream"}})"},
      {PopStash{1}, R"({"PopStash":{"index":1}})"},
      {DropStash{2}, R"({"DropStash":{"index":2}})"},
      {CreateTag{"v1", "abc", "Release"},
       R"({"CreateTag":{"name":"v1","target":"abc","message":"Release"}})"},
      {DeleteTag{"v1"}, R"({"DeleteTag":{"name":"v1"}})"},
      {Undo{}, R"("Undo")"},
      {Redo{}, R"("Redo")"},
      {UndoBackTo{2}, R"({"UndoBackTo":{"index":2}})"},
      {RedoUpTo{0}, R"({"RedoUpTo":{"index":0}})"},
      {Merge{"topic", false}, R"({"Merge":{"branch":"topic"}})"},
      {CherryPick{{"a1", "b2"}}, R"({"CherryPick":{"commits":["a1","b2"]}})"},
      {Revert{{"a1"}}, R"({"Revert":{"commits":["a1"]}})"},
      {Continue{}, R"("Continue")"},
      {Skip{}, R"("Skip")"},
      {Abort{}, R"("Abort")"},
      {TakeSide{"f.txt", "theirs"}, R"({"TakeSide":{"path":"f.txt","side":"theirs"}})"},
      {MarkResolved{"f.txt"}, R"({"MarkResolved":{"path":"f.txt"}})"},
      {Rebase{"main", {}, false}, R"({"Rebase":{"onto":"main"}})"},
      {TakeConflictHunk{"f.txt", 1, "theirs-then-ours", ""},
       R"({"TakeConflictHunk":{"path":"f.txt","hunk":1,"side":"theirs-then-ours"}})"},
  };
  // Fails when a variant is added to GitClientOperation without a row here, so the table stays
  // complete.
  ASSERT_EQ(cases.size(), std::variant_size_v<GitClientOperation>);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    auto encoded = encode_operation(c.op);
    // A failed encode stops this case before encoded is dereferenced below.
    ASSERT_TRUE(encoded) << c.json;
    EXPECT_EQ(encoded->kind, "git_client.operation");
    EXPECT_EQ(encoded->arguments, c.json);
    auto decoded = decode_operation(c.json);
    // full() gives the whole error text, which makes a decode failure readable in the test output.
    ASSERT_TRUE(decoded) << c.json << ": " << decoded.error().full();
    // A successful decode must equal the source operation, so the encoding loses nothing.
    EXPECT_EQ(*decoded, c.op) << c.json;
    // Depends on table order: rows 0 to 4 (ShowChanges to OpenCommit) are the only navigation
    // operations, so reordering the table breaks this check.
    EXPECT_EQ(is_navigation(c.op), i <= 4) << c.json;
    // Rows 16 to 18 are Fetch, Pull and Push, the only remote operations.
    EXPECT_EQ(is_remote(c.op), i >= 16 && i <= 18) << c.json;
  }
  // operation_name gives the same name used as the JSON tag.
  EXPECT_EQ(operation_name(UnstageAll{}), "UnstageAll");
  // A command without fields may also come as an object with no members.
  for (const char* json : {R"({"Undo":{}})", R"({"StageAll":{}})"}) {
    // Only the empty object is accepted; a null or an object with members is rejected in
    // DecodingIsStrict.
    EXPECT_TRUE(decode_operation(json)) << json;
  }
}

// View actions have their own kind, "git_client.action", and their own encoder and decoder,
// separate from operations.
TEST(OperationVocabulary, ViewActionsRoundTrip) {
  const std::vector<std::pair<GitClientAction, std::string>> cases = {
      {SetDiffLayout{"split"}, R"({"SetDiffLayout":{"layout":"split"}})"},
      {SetShowWhitespace{true}, R"({"SetShowWhitespace":{"on":true}})"},
      {SetSyntaxHighlight{false}, R"({"SetSyntaxHighlight":{"on":false}})"},
      {SetWrapLines{true}, R"({"SetWrapLines":{"on":true}})"},
  };
  for (const auto& [action, json] : cases) {
    auto encoded = encode_action(action);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->kind, "git_client.action");
    EXPECT_EQ(encoded->arguments, json);
    // decode_action must give back the same action, so the encoding loses nothing.
    EXPECT_EQ(decode_action(json), action);
  }
  // The layout travels as text; only the settings reader interprets it.
  EXPECT_EQ(decode_action(R"({"SetDiffLayout":{"layout":"sideways"}})"),
            GitClientAction(SetDiffLayout{"sideways"}));
}

// Options left at their defaults are not written at all; false, an empty string and an empty to-do
// list are omitted, as the table cases Pull{"origin", ""}, Merge{"topic", false} and
// Rebase{"main", {}, false} show.
TEST(OperationVocabulary, OptionalMembersWrittenOnlyWhenSet) {
  const std::vector<OperationCase> cases = {
      {DeleteBranch{"x", true}, R"({"DeleteBranch":{"name":"x","force":true}})"},
      {CheckoutBranch{"origin/x", true}, R"({"CheckoutBranch":{"name":"origin/x","detach":true}})"},
      {SaveStash{"w", true}, R"({"SaveStash":{"message":"w","untracked":true}})"},
      {Merge{"topic", true}, R"({"Merge":{"branch":"topic","no_ff":true}})"},
      {Pull{"origin", "rebase"}, R"({"Pull":{"remote":"origin","how":"rebase"}})"},
      {TakeConflictHunk{"f.txt", 0, "written", "both\n"},
       R"({"TakeConflictHunk":{"path":"f.txt","hunk":0,"side":"written","text":"both\n"}})"},
      {Rebase{"main", {{"squash", "a1", "both"}, {"drop", "b2", ""}}, true},
       R"({"Rebase":{"onto":"main","todo":[{"action":"squash","commit":"a1","message":"both"},)"
       R"({"action":"drop","commit":"b2"}],"autosquash":true}})"},
  };
  for (const auto& c : cases) {
    auto encoded = encode_operation(c.op);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->arguments, c.json);
    // Members are written in declaration order, but decoding does not depend on that order, as the
    // check below shows.
    EXPECT_EQ(decode_operation(c.json), c.op) << c.json;
  }
  // Member order on input does not matter, and an explicit false decodes the same as an omitted
  // flag.
  EXPECT_EQ(decode_operation(R"({"DeleteBranch":{"force":false,"name":"x"}})"),
            GitClientOperation(DeleteBranch{"x", false}));
  EXPECT_EQ(decode_operation(R"({"DeleteBranch":{"name":"x"}})"),
            GitClientOperation(DeleteBranch{"x", false}));
}

// Each bad input must fail with exactly this message; a wrong type, a missing or unknown field and
// a variant of the wrong shape are each reported separately.
TEST(OperationVocabulary, DecodingIsStrict) {
  // The index cases cover a string, a negative number, a fraction and 2^64, one past the largest
  // unsigned 64-bit value; all are rejected as type errors.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"ApplyStash":{"index":"3"}})",
       "invalid type for field `index`: string, expected an unsigned 64-bit integer"},
      {R"({"ApplyStash":{"index":-1}})",
       "invalid type for field `index`: number, expected an unsigned 64-bit integer"},
      {R"({"ApplyStash":{"index":1.5}})",
       "invalid type for field `index`: number, expected an unsigned 64-bit integer"},
      {R"({"ApplyStash":{"index":18446744073709551616}})",
       "invalid type for field `index`: number, expected an unsigned 64-bit integer"},
      {R"({"StageFile":{}})", "missing field `path`"},
      {R"({"CherryPick":{"commits":"a1"}})",
       "invalid type for field `commits`: string, expected an array of strings"},
      {R"({"CherryPick":{"commits":["a1",2]}})",
       "invalid type for field `commits`: array, expected an array of strings"},
      {R"({"DeleteBranch":{"name":"x","force":"yes"}})",
       "invalid type for field `force`: string, expected a boolean"},
      {R"({"DeleteBranch":{"name":"x","force":1}})",
       "invalid type for field `force`: number, expected a boolean"},
      {R"({"DeleteBranch":{"name":"x","force":null}})",
       "invalid type for field `force`: null, expected a boolean"},
      {R"({"DeleteBranch":{"force":true}})", "missing field `name`"},
      {R"({"Rebase":{"onto":"main","todo":[{"action":"pick"}]}})",
       "a to-do entry needs `action` and `commit`"},
      {R"({"Rebase":{"onto":"main","todo":[{"action":"pick","commit":"a","why":"x"}]}})",
       "unknown field `why` in a to-do entry"},
      {R"({"Rebase":{"onto":"main","todo":["pick a"]}})",
       "invalid type for field `todo`: array, expected an array of to-do entries"},
      {R"({"DeleteBranch":{"name":"x","detach":true}})",
       "unknown field `detach` in `DeleteBranch`"},
      {R"({"CheckoutBranch":{"name":"x","force":true}})",
       "unknown field `force` in `CheckoutBranch`"},
      {R"({"CheckoutBranch":{"name":"x","detach":"true"}})",
       "invalid type for field `detach`: string, expected a boolean"},
      {R"({"OpenChange":{"area":"staged"}})", "missing field `path`"},
      {R"({"StageFile":{"path":"a","extra":1}})", "unknown field `extra` in `StageFile`"},
      {R"({"StageFile":{"path":null}})", "invalid type for field `path`: null, expected a string"},
      {R"({"StageFile":"a"})", "invalid type: string, expected struct variant `StageFile`"},
      {R"("StageFile")", "invalid type: unit variant, expected struct variant `StageFile`"},
      {R"({"StageAll":null})", "invalid type: null, expected unit variant `StageAll` as a string"},
      {R"({"StageAll":{"x":1}})",
       "invalid type: object, expected unit variant `StageAll` as a string"},
      {R"({"StageAll":{},"UnstageAll":{}})",
       "invalid type: object, expected a variant name or an object with one variant member"},
      {R"([])",
       "invalid type: array, expected a variant name or an object with one variant member"},
      {R"(42)",
       "invalid type: number, expected a variant name or an object with one variant member"},
  };
  // The whole message is compared, so rewording any decoder error means updating this table.
  for (const auto& [json, message] : cases) {
    auto decoded = decode_operation(json);
    ASSERT_FALSE(decoded) << json;
    EXPECT_EQ(decoded.error().full(), message) << json;
  }
}

// Variant names are case sensitive, and operations and view actions each reject the other's names.
TEST(OperationVocabulary, UnknownNamesAndBrokenTextFail) {
  auto unknown = decode_operation(R"("stageAll")");
  ASSERT_FALSE(unknown);
  // rfind(prefix, 0) == 0 is a starts-with test; only the beginning of the list of expected
  // variants is pinned, so adding variants at the end does not break it.
  EXPECT_EQ(unknown.error().full().rfind(
                "unknown variant `stageAll`, expected one of `ShowChanges`, ", 0),
            0u)
      << unknown.error().full();
  EXPECT_FALSE(decode_operation(R"({"SetWrapLines":{"on":true}})"));
  EXPECT_FALSE(decode_action(R"("ShowHistory")"));
  // View actions keep the same strict typing as operations: 1 is not taken as true.
  EXPECT_EQ(decode_action(R"({"SetWrapLines":{"on":1}})").error().full(),
            "invalid type for field `on`: number, expected a boolean");

  // Empty text, an unterminated string, trailing text, a truncated object and a bad literal all
  // fail as parse errors, not as vocabulary errors.
  for (const char* broken : {"", "\"ShowHistory", "\"ShowHistory\" x", "{\"Commit\":", "nul"}) {
    auto decoded = decode_operation(broken);
    ASSERT_FALSE(decoded) << broken;
    EXPECT_NE(decoded.error().full().find("parse_error"), std::string::npos)
        << decoded.error().full();
  }
}

// amend and skip_hooks follow the same rule as other optional members: written only when true,
// false when absent.
TEST(OperationVocabulary, CommitOptionsAreOptionalMembers) {
  Commit amend{"Fix it"};
  amend.amend = true;
  amend.skip_hooks = true;
  auto amending = encode_operation(amend);
  ASSERT_TRUE(amending);
  EXPECT_EQ(amending->arguments,
            R"({"Commit":{"message":"Fix it","amend":true,"skip_hooks":true}})");
  EXPECT_EQ(decode_operation(amending->arguments), GitClientOperation(amend));
  // Members are set by position: message, amend, skip_hooks.
  EXPECT_EQ(decode_operation(R"({"Commit":{"message":"m","skip_hooks":true}})"),
            GitClientOperation(Commit{"m", false, true}));
}

// A 1 MiB message followed by a two-byte UTF-8 sequence, newline, tab, quote and backslash must
// survive the round trip unchanged.
TEST(OperationVocabulary, HugeAndUnusualTextsSurvive) {
  std::string huge(1 << 20, 'x');
  huge += "\xc3\xa4\n\t\"\\";
  auto encoded = encode_operation(Commit{huge});
  ASSERT_TRUE(encoded);
  EXPECT_EQ(decode_operation(encoded->arguments), GitClientOperation(Commit{huge}));

  // A lone 0xff byte is not valid UTF-8, so encoding fails; this error is a plain string, searched
  // directly without full().
  auto not_utf8 = encode_operation(Commit{"\xff"});
  ASSERT_FALSE(not_utf8);
  EXPECT_NE(not_utf8.error().find("invalid UTF-8"), std::string::npos);
}

// Checks what the builders produce from the "value" parameter and the error they give when
// encoding fails.
TEST(ParameterBuilders, ReadValueEncodeAndEnforceTheType) {
  using varo_actions::params::ActionArgs;
  auto commit = build_commit_operation(ActionArgs().with_text("value", "Fix it"), 1);
  ASSERT_TRUE(commit);
  EXPECT_EQ(commit->arguments, R"({"Commit":{"message":"Fix it"}})");
  // The declared type is copied into the result when enforce_operation_type accepts it.
  EXPECT_EQ(commit->operation_type, 1);

  // With no "value" the commit still builds, with an empty message.
  auto empty = build_commit_operation(ActionArgs(), 1);
  ASSERT_TRUE(empty);
  EXPECT_EQ(decode_operation(empty->arguments), GitClientOperation(Commit{""}));

  EXPECT_EQ(build_save_stash_operation(ActionArgs().with_text("value", "w"), 1)->arguments,
            R"({"SaveStash":{"message":"w"}})");
  // The builders do not trim: " b " reaches the branch name unchanged.
  EXPECT_EQ(build_create_branch_operation(ActionArgs().with_text("value", " b "), 1)->arguments,
            R"({"CreateBranch":{"name":" b "}})");

  const std::vector<std::pair<decltype(&build_commit_operation), std::string>> builders = {
      {build_commit_operation, "git commit operation could not be serialized: "},
      {build_save_stash_operation, "git stash operation could not be serialized: "},
      {build_create_branch_operation, "git branch operation could not be serialized: "},
  };
  for (const auto& [builder, prefix] : builders) {
    // A trailing 0xfe byte makes encoding fail, and each builder reports it as invalid arguments
    // under its own command label.
    auto failed = builder(ActionArgs().with_text("value", "bad \xfe"), 1);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, "varo.invalid_arguments");
    EXPECT_EQ(failed.error().message.rfind(prefix, 0), 0u) << failed.error().message;
    EXPECT_NE(failed.error().message.find("invalid UTF-8"), std::string::npos);
  }
  // A valid operation still fails when the declared type is 0, so the type check runs after
  // encoding.
  EXPECT_FALSE(build_commit_operation(ActionArgs().with_text("value", "ok"), 0));
}

}  // namespace
}  // namespace git_client
