#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "operations/branches.hpp"
#include "operations/commit.hpp"
#include "operations/index_operations.hpp"
#include "operations/stash.hpp"
#include "repository/load_snapshot.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::TempRepo;

// Relative times depend on the moment of the load; everything else must be equal.
RepoSnapshot without_relative_times(RepoSnapshot s) {
  for (CommitInfo& commit : s.commits) commit.relative_time.clear();
  return s;
}

void expect_same(const RepoSnapshot& refreshed_in, const RepoSnapshot& full_in) {
  const RepoSnapshot refreshed = without_relative_times(refreshed_in);
  const RepoSnapshot full = without_relative_times(full_in);
  EXPECT_EQ(refreshed.head, full.head);
  EXPECT_EQ(refreshed.staged, full.staged);
  EXPECT_EQ(refreshed.unstaged, full.unstaged);
  EXPECT_EQ(refreshed.untracked, full.untracked);
  EXPECT_EQ(refreshed.commits, full.commits);
  EXPECT_EQ(refreshed.branches, full.branches);
  EXPECT_EQ(refreshed.tags, full.tags);
  EXPECT_EQ(refreshed.stashes, full.stashes);
  EXPECT_EQ(refreshed.graph_width, full.graph_width);
  EXPECT_EQ(refreshed.problems, full.problems);
  for (const auto& [key, model] : full.diffs) {
    const DiffModel* kept = refreshed.find_diff(key);
    EXPECT_TRUE(kept != nullptr && *kept == model)
        << "patch of " << key.path << (key.staged ? " (staged)" : "");
  }
  EXPECT_EQ(refreshed.diffs.size(), full.diffs.size());
  EXPECT_TRUE(refreshed == full);  // and whatever field the lines above do not name
}

// Gives `file` a modification time a month in the past (`offset` seconds apart from others).
void old_date(const std::filesystem::path& file, int offset = 0) {
  const auto when =
      std::chrono::system_clock::now() - std::chrono::hours(24 * 30) + std::chrono::seconds(offset);
  const timespec time{std::chrono::system_clock::to_time_t(when), 0};
  const timespec times[2] = {time, time};
  ::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Old-dates every file references are read from, so a later load may keep the listing on the
// strength of their stamps.
void old_date_references(const std::filesystem::path& work_tree) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(work_tree / ".git/refs", ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_regular_file(ignored)) old_date(it->path());
  }
  if (fs::exists(work_tree / ".git/packed-refs", ignored)) old_date(work_tree / ".git/packed-refs");
}

// Random operations of the program and outside edits on one repository, each followed by a
// refresh that must equal a full load.
class RandomSession {
 public:
  explicit RandomSession(unsigned seed) : rng_(seed) {
    repo_.write(".gitignore", "ignored/\n");
    for (const char* file : {"a.txt", "b.txt", "dir/c.txt", "dir/d.txt"}) {
      repo_.write(file, lines(3));
    }
    repo_.git({"add", "."});
    repo_.git({"commit", "-q", "-m", "start"});
    repo_.git({"branch", "base"});
    repo_.git({"config", "branch.main.remote", "."});
    repo_.git({"config", "branch.main.merge", "refs/heads/base"});
  }

  // Runs one random step and says what it did.
  std::string step() {
    const std::string file = pick(files_);
    const std::string path = repo_.str();
    switch (std::uniform_int_distribution<int>(0, 21)(rng_)) {
      case 0:
      case 1:
      case 2:
        write(file, true);
        return "write old-dated " + file;
      case 3:
        write(file, false);
        return "write " + file;
      case 4:
        std::filesystem::remove(repo_.path() / file);
        return "remove " + file;
      case 5: {
        const std::string to = pick(files_);
        std::error_code ignored;
        std::filesystem::rename(repo_.path() / file, repo_.path() / to, ignored);
        return "rename " + file + " to " + to;
      }
      case 6:
        touched_ = {file};
        (void)stage_file(path, file);
        return "stage " + file;
      case 7:
        touched_ = {file};
        (void)unstage_file(path, file);
        return "unstage " + file;
      case 8:
        touched_ = {file};
        (void)discard_file(path, file);
        return "discard " + file;
      case 9:
        (void)stage_all(path);
        return "stage all";
      case 10:
        (void)commit(path, "step " + std::to_string(++counter_));
        return "commit";
      case 11: {
        const std::string name = "b" + std::to_string(++counter_);
        (void)create_branch(path, name);
        branches_.push_back(name);
        return "create branch " + name;
      }
      case 12: {
        const std::string name = pick(branches_);
        (void)checkout_branch(path, name);
        return "checkout " + name;
      }
      case 13:
        if (std::uniform_int_distribution<int>(0, 1)(rng_) == 0) {
          (void)save_stash(path, "");
          return "stash";
        }
        (void)apply_stash(path, 0);
        return "apply stash";
      case 14:
        testing::git_result(repo_.path(), {"commit", "-q", "-am", "outside"});
        return "git commit -am";
      case 15:
        testing::git_result(repo_.path(), {"update-ref", "refs/heads/base", "HEAD"});
        return "git update-ref base";
      case 16: {
        const std::string tag =
            "t" + std::to_string(std::uniform_int_distribution<int>(0, 1)(rng_));
        const std::string note = "note " + std::to_string(++counter_);
        testing::git_result(repo_.path(), {"tag", "-f", "-a", "-m", note, tag, "HEAD"});
        return "git tag " + tag;
      }
      case 17: {
        namespace fs = std::filesystem;
        std::error_code ignored;
        const fs::perms now = fs::status(repo_.path() / file, ignored).permissions();
        const bool executable = (now & fs::perms::owner_exec) != fs::perms::none;
        fs::permissions(repo_.path() / file, fs::perms::owner_exec,
                        executable ? fs::perm_options::remove : fs::perm_options::add, ignored);
        return "toggle executable " + file;
      }
      case 18: {
        // A setting the library caches for a handle's life: a kept handle must notice it.
        filemode_ = !filemode_;
        testing::git_result(repo_.path(),
                            {"config", "core.filemode", filemode_ ? "true" : "false"});
        return std::string("core.filemode ") + (filemode_ ? "true" : "false");
      }
      case 19:
      case 20:
        old_date_references(repo_.path());
        return "old-date the references";
      default: {
        // Attributes change how every patch reads.
        const bool binary = std::uniform_int_distribution<int>(0, 1)(rng_) == 0;
        repo_.write(".gitattributes", binary ? "a.txt -diff\n" : "*.txt diff\n");
        return binary ? "a.txt binary" : "a.txt text";
      }
    }
  }

  const TempRepo& repo() const { return repo_; }
  // The paths the last step's operation named, once.
  std::vector<std::string> take_touched() { return std::exchange(touched_, {}); }

 private:
  std::string lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      text += "line " + std::to_string(std::uniform_int_distribution<int>(0, 9)(rng_)) + "\n";
    }
    return text;
  }

  const std::string& pick(const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng_)];
  }

  // Writes new content; old-dated files get a distinct time well in the past, so a later load
  // may keep their patch on the strength of their stamp.
  void write(const std::string& file, bool old_dated) {
    repo_.write(file, lines(std::uniform_int_distribution<int>(1, 5)(rng_)));
    if (old_dated) old_date(repo_.path() / file, ++counter_);
  }

  TempRepo repo_;
  std::mt19937 rng_;
  std::vector<std::string> files_ = {"a.txt", "b.txt", "dir/c.txt", "dir/d.txt", "e.txt"};
  std::vector<std::string> branches_ = {"main", "base"};
  std::vector<std::string> touched_;
  int counter_ = 0;
  bool filemode_ = true;
};

TEST(Refresh, EqualsAFullLoadAfterEveryStep) {
  for (unsigned seed : {1u, 2u, 3u}) {
    RandomSession session(seed);
    auto first = refresh_snapshot(session.repo().str(), LoadMemory{});
    ASSERT_TRUE(first.has_value());
    LoadMemory memory = first->memory;
    std::string log;
    for (int i = 0; i < 40; ++i) {
      log += session.step() + "; ";
      SCOPED_TRACE("seed " + std::to_string(seed) + ": " + log);
      auto refreshed = refresh_snapshot(session.repo().str(), memory, session.take_touched());
      auto full = load_snapshot(session.repo().str());
      ASSERT_TRUE(refreshed.has_value() && full.has_value());
      expect_same(refreshed->snapshot, *full);
      if (::testing::Test::HasFailure()) return;
      memory = refreshed->memory;
    }
  }
}

// Keeping is the point: an unchanged repository is refreshed from memory, and a file edited
// behind the loader's back with the same size is still noticed.
TEST(Refresh, KeepsWhatCannotHaveChangedAndNoticesWhatDid) {
  TempRepo repo;
  repo.commit_file("f.txt", "one\n", "start");
  repo.write("f.txt", "two\n");
  const timespec old_time{
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) - 3600, 0};
  const timespec times[2] = {old_time, old_time};
  ::utimensat(AT_FDCWD, (repo.path() / "f.txt").c_str(), times, 0);
  auto first = refresh_snapshot(repo.str(), LoadMemory{});
  ASSERT_TRUE(first);
  auto second = refresh_snapshot(repo.str(), first->memory);
  ASSERT_TRUE(second);
  expect_same(second->snapshot, first->snapshot);

  repo.write("f.txt", "six\n");                                      // same size, new time
  ::utimensat(AT_FDCWD, (repo.path() / "f.txt").c_str(), times, 0);  // even the same time
  auto third = refresh_snapshot(repo.str(), second->memory);
  ASSERT_TRUE(third);
  expect_same(third->snapshot, *load_snapshot(repo.str()));
  const DiffModel* patch = third->snapshot.find_diff({"f.txt", false});
  ASSERT_NE(patch, nullptr);
  EXPECT_TRUE(std::ranges::any_of(patch->lines, [](const DiffLine& line) {
    return line.kind == DiffLineKind::Added && line.text.find("six") != std::string::npos;
  }));
}

// References are kept by the stamps of their files: one rewritten in place with the same size
// and the same old time still shows its new target, here a lightweight tag turned into an
// annotated one of the same name.
TEST(Refresh, NoticesAReferenceRewrittenInPlace) {
  TempRepo repo;
  const std::string first_commit = repo.commit_file("f.txt", "one\n", "start");
  repo.commit_file("f.txt", "two\n", "next");
  repo.git({"tag", "t", first_commit});
  repo.git({"tag", "-a", "-m", "note", "annotated", "HEAD"});
  const std::string annotated = repo.git({"rev-parse", "refs/tags/annotated"}).substr(0, 40);
  repo.git({"tag", "-d", "annotated"});
  old_date_references(repo.path());
  auto first = refresh_snapshot(repo.str(), LoadMemory{});
  ASSERT_TRUE(first);
  auto second = refresh_snapshot(repo.str(), first->memory);
  ASSERT_TRUE(second);
  expect_same(second->snapshot, *load_snapshot(repo.str()));

  // File times change in ticks of a few milliseconds; the rewrite must fall in a later one.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto tag_file = repo.path() / ".git/refs/tags/t";
  std::ofstream(tag_file, std::ios::trunc) << annotated << "\n";
  old_date(tag_file);
  auto third = refresh_snapshot(repo.str(), second->memory);
  ASSERT_TRUE(third);
  auto full = load_snapshot(repo.str());
  ASSERT_TRUE(full);
  expect_same(third->snapshot, *full);
  ASSERT_EQ(full->tags.size(), 1u);
  EXPECT_EQ(full->tags[0].message, "note");
}

// A refresh reads with the previous load's repository handle, which keeps what it read of the
// configuration (diff drivers, core settings) for its life: a changed setting must still show
// at once.
TEST(Refresh, SeesAChangedSettingAtOnce) {
  TempRepo repo;
  repo.write(".gitattributes", "*.txt diff=mine\n");
  repo.commit_file("f.txt", "one\n", "start");
  repo.write("f.txt", "two\n");
  repo.git({"add", "f.txt"});
  repo.git({"config", "diff.mine.binary", "true"});
  auto first = refresh_snapshot(repo.str(), LoadMemory{});
  ASSERT_TRUE(first);
  const DiffModel* binary = first->snapshot.find_diff({"f.txt", true});
  ASSERT_NE(binary, nullptr);

  repo.git({"config", "diff.mine.binary", "false"});
  auto second = refresh_snapshot(repo.str(), first->memory);
  ASSERT_TRUE(second);
  auto full = load_snapshot(repo.str());
  ASSERT_TRUE(full);
  // The setting matters here: the staged patch now reads as text.
  const DiffModel* text = full->find_diff({"f.txt", true});
  ASSERT_NE(text, nullptr);
  EXPECT_FALSE(*text == *binary);
  expect_same(second->snapshot, *full);
}

}  // namespace
}  // namespace git_client
