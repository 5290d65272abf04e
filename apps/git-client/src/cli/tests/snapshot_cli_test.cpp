#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using Json = nlohmann::ordered_json;

testing::ProcessResult run_cli(std::vector<std::string> args) {
  args.insert(args.begin(), GC_CLI_PATH);
  return testing::run_process(args);
}

std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(SnapshotCli, PrintsTheSnapshotWithFieldNamesInOrder) {
  testing::TempRepo repo;
  repo.commit_file("src/a.rs", "fn a() {}\n", "first");
  repo.git({"tag", "light"});
  repo.write("src/a.rs", "fn a() { 1 }\n");
  repo.git({"add", "src/a.rs"});
  repo.write("src/a.rs", "fn a() { 2 }\n");
  repo.write("new.txt", "n\n");

  auto result = run_cli({"snapshot", (repo.path() / "src").string()});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const Json s = Json::parse(result.out);
  EXPECT_EQ(keys_of(s),
            (std::vector<std::string>{"name", "head", "workdir", "staged", "unstaged", "untracked",
                                      "commits", "branches", "tags", "stashes", "remotes",
                                      "user_name", "user_email", "graph_width", "diffs"}));
  EXPECT_EQ(s["head"], "main");
  const Json& staged = s["staged"][0];
  EXPECT_EQ(keys_of(staged), (std::vector<std::string>{"path", "old_path", "additions", "deletions",
                                                       "area", "kind"}));
  EXPECT_TRUE(staged["old_path"].is_null());
  EXPECT_EQ(staged["area"], "staged");
  EXPECT_EQ(staged["kind"], "Modified");
  EXPECT_EQ(s["untracked"][0]["kind"], "Untracked");
  EXPECT_EQ(s["tags"][0]["message"], nullptr);
  EXPECT_EQ(s["commits"][0]["refs"][0], (Json{{"name", "HEAD"}, {"kind", "Head"}}));
  EXPECT_EQ(keys_of(s["commits"][0]),
            (std::vector<std::string>{"id", "summary", "body", "author_name", "author_email",
                                      "relative_time", "parents", "shallow_boundary", "refs",
                                      "changed_files", "time", "lane"}));

  // Diffs sorted by path, the working-tree side before the staged side; an untracked file's
  // content is a diff of its own.
  ASSERT_EQ(s["diffs"].size(), 3u);
  EXPECT_EQ(s["diffs"][0]["path"], "new.txt");
  EXPECT_EQ(s["diffs"][0]["model"]["is_new"], true);
  EXPECT_EQ(s["diffs"][1]["path"], "src/a.rs");
  EXPECT_EQ(s["diffs"][1]["staged"], false);
  EXPECT_EQ(s["diffs"][2]["staged"], true);
  const Json& model = s["diffs"][1]["model"];
  EXPECT_EQ(keys_of(model),
            (std::vector<std::string>{"path", "language", "lines", "hunks", "old_path", "is_new",
                                      "is_deleted", "is_binary", "too_large_bytes"}));
  EXPECT_EQ(model["language"], "rust");
  const Json& first_line = model["lines"][0];
  EXPECT_EQ(keys_of(first_line),
            (std::vector<std::string>{"text", "old_line", "new_line", "hunk", "kind"}));
  EXPECT_EQ(first_line["kind"], "Meta");
  EXPECT_EQ(
      keys_of(model["hunks"][0]),
      (std::vector<std::string>{"heading", "line_start", "line_end", "old_start", "new_start"}));
}

// A rename shows its new name as `path` and the old one as `old_path`; a name that is not UTF-8
// is shown with U+FFFD.
TEST(SnapshotCli, RenamesAndNamesThatAreNotUtf8) {
  testing::TempRepo repo;
  repo.commit_file("old.txt", "a body long enough for rename detection\nline two\n", "first");
  repo.git({"mv", "old.txt", "new.txt"});
  repo.write("bad-\xff.txt", "x\n");

  auto result = run_cli({"snapshot", repo.str()});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const Json s = Json::parse(result.out);
  ASSERT_EQ(s["staged"].size(), 1u);
  EXPECT_EQ(s["staged"][0]["path"], "new.txt");
  EXPECT_EQ(s["staged"][0]["old_path"], "old.txt");
  EXPECT_EQ(s["staged"][0]["kind"], "Renamed");
  ASSERT_EQ(s["diffs"].size(), 2u);
  EXPECT_EQ(s["diffs"][0]["path"], "bad-\xEF\xBF\xBD.txt");
  EXPECT_EQ(s["diffs"][1]["path"], "new.txt");
  EXPECT_EQ(s["diffs"][1]["model"]["old_path"], "old.txt");
  ASSERT_EQ(s["untracked"].size(), 1u);
  EXPECT_EQ(s["untracked"][0]["path"], "bad-\xEF\xBF\xBD.txt");
}

TEST(SnapshotCli, NoRepositoryAndGraph) {
  testing::TempDir dir;
  auto missing = run_cli({"snapshot", dir.str()});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.err, "No git repository at " + dir.str() + "\n");
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(run_cli({"graph", dir.str()}).exit_status, 1);

  // A repository that is there but cannot be read says why, in every command.
  testing::TempDir sha256;
  testing::git(sha256.path(), {"init", "-q", "--object-format=sha256", "."});
  const std::string reason =
      sha256.str() + " uses SHA-256 object names, which this version cannot read\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"snapshot", sha256.str()},
        std::vector<std::string>{"dispatch", sha256.str(), "\"StageAll\""}}) {
    auto refused = run_cli(args);
    EXPECT_EQ(refused.exit_status, 1) << args[0];
    EXPECT_EQ(refused.err, reason) << args[0];
  }

  // A FIFO where HEAD's commit object should be would block every reader: it is refused.
  testing::TempRepo fifo;
  const std::string head = fifo.commit_file("f", "1\n", "one");
  testing::TempDir shared;
  testing::git(shared.path(), {"clone", "-q", "--shared", fifo.str(), "clone"});
  const auto object = fifo.path() / ".git" / "objects" / head.substr(0, 2) / head.substr(2);
  std::filesystem::remove(object);
  ASSERT_EQ(::mkfifo(object.c_str(), 0644), 0);
  const std::string planted = "The object store holds " + object.string() +
                              ", which is a FIFO where a file should be; git cannot read it "
                              "either. Remove it, or fetch the object again\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"snapshot", fifo.str()},
        std::vector<std::string>{"dispatch", fifo.str(), "\"StageAll\""}}) {
    auto refused = run_cli(args);
    EXPECT_EQ(refused.exit_status, 1) << args[0];
    EXPECT_EQ(refused.err, planted) << args[0];
  }
  // The same in the object store a shared clone borrows from.
  auto borrowed = run_cli({"snapshot", (shared.path() / "clone").string()});
  EXPECT_EQ(borrowed.exit_status, 1);
  EXPECT_EQ(borrowed.err, planted);

  testing::TempRepo repo;
  repo.commit_file("f", "1\n", "one");
  repo.commit_file("f", "2\n", "two");
  auto graph = run_cli({"graph", repo.str()});
  ASSERT_EQ(graph.exit_status, 0) << graph.err;
  EXPECT_EQ(Json::parse(graph.out),
            Json::parse(R"({"lane_of_row":[0,0],"edges":[{"row":0,"lane":0,"parent_row":1,)"
                        R"("parent_lane":0}],"width":1})"));
}

TEST(SnapshotCli, TimingsGoToStandardError) {
  testing::TempRepo repo;
  repo.commit_file("f", "1\n", "one");
  auto result = run_cli({"snapshot", "--timings", repo.str()});
  ASSERT_EQ(result.exit_status, 0);
  for (const char* step : {"status", "working-tree diff", "staged diff", "labels", "history",
                           "branches", "tags", "stashes", "remotes", "graph", "total"}) {
    EXPECT_NE(result.err.find(step), std::string::npos) << step;
  }
  EXPECT_TRUE(Json::accept(result.out));
}

TEST(SnapshotCli, APasswordInARemoteUrlIsNeverPrinted) {
  testing::TempRepo repo;
  repo.commit_file("f", "1\n", "one");
  repo.git({"remote", "add", "origin", "https://user:hunter2@example.invalid/r.git"});
  repo.git({"remote", "add", "mirror", "https://other:p%40ss@example.invalid:8443/r.git"});
  // Characters a text scan stops at, though the URL parser reads them into the password.
  repo.git({"remote", "add", "spaced", "https://u:sp ace'q\"t<l>g@example.invalid/r.git"});
  for (const char* command : {"snapshot", "resources"}) {
    auto result = run_cli({command, repo.str()});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    for (const char* secret : {"hunter2", "p%40ss", "sp ace", "ace'q", "t<l>g", "sp%20ace"}) {
      EXPECT_EQ(result.out.find(secret), std::string::npos) << command << ": " << result.out;
      EXPECT_EQ(result.err.find(secret), std::string::npos) << command << ": " << result.err;
    }
  }
  const Json remotes = Json::parse(run_cli({"snapshot", repo.str()}).out)["remotes"];
  EXPECT_EQ(
      remotes,
      Json::parse(R"([{"name":"mirror","url":"https://other:***@example.invalid:8443/r.git"},)"
                  R"({"name":"origin","url":"https://user:***@example.invalid/r.git"},)"
                  R"({"name":"spaced","url":"https://u:***@example.invalid/r.git"}])"));
}

}  // namespace
}  // namespace git_client
