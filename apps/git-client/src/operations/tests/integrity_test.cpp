/*
 * Checks that the client's repository operations leave no damage when the ground under them is
 * hostile: a folder or file linked to a place outside the working tree, an object store that is
 * read-only or on a nearly full disk, other writers racing for the index lock, a HEAD commit that
 * cannot be read, and refusals whose message must name the cause. Most tests build a fresh
 * TempRepo and record its state with capture_state or capture_tree_and_index before the operation.
 * After the operation they compare that record, and any file outside the tree, with what is there
 * now. Several tests set up an "oracle" repository the same way and run real git on it, so the
 * client's result can be matched against git's. ScopedMount and fill_disk provide the broken
 * storage, and the IndexLock tests share one repository between threads or processes so that they
 * contend for index.lock.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "operations/branches.hpp"
#include "operations/commit.hpp"
#include "operations/hunk_operations.hpp"
#include "operations/index_operations.hpp"
#include "operations/stash.hpp"
#include "operations/tests/repo_state.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

namespace fs = std::filesystem;
using testing::capture_state;
using testing::capture_tree_and_index;
using testing::TempDir;
using testing::TempRepo;

// Strips only trailing newlines and carriage returns, so `git rev-parse` output can be compared
// with head_id(): "abc\r\n" becomes "abc", while "a\nb\n" becomes "a\nb".
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A mount made for the life of the object and taken away after it; mounting needs the right
// to mount (root in these tests), and a test that cannot mount says so and is skipped.
class ScopedMount {
 public:
  // A tmpfs of `bytes` at `where`.
  static ScopedMount tmpfs(const fs::path& where, std::size_t bytes) {
    // The object is built before the mount is tried, so a failure still returns a value with
    // error_ set and mounted_ false, and its destructor then unmounts nothing.
    ScopedMount m(where);
    // The tmpfs size option takes a byte count: 1048576 gives "size=1048576".
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      m.error_ = std::strerror(errno);
    } else {
      m.mounted_ = true;
    }
    return m;
  }
  // `where` bound onto itself read-only: even root cannot write there.
  static ScopedMount read_only(const fs::path& where) {
    ScopedMount m(where);
    // Linux ignores MS_RDONLY on the first bind of a mount, so read-only takes two calls: this
    // bind, then the remount below.
    if (::mount(where.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      m.error_ = std::strerror(errno);
      return m;
    }
    // Set as soon as the bind exists, so the destructor removes it even if the read-only remount
    // fails; the caller sees error_ and skips.
    m.mounted_ = true;
    if (::mount(nullptr, where.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      m.error_ = std::strerror(errno);
    }
    return m;
  }
  // The moved-from object has mounted_ cleared, so exactly one destructor unmounts the path.
  ScopedMount(ScopedMount&& other) noexcept
      : where_(other.where_),
        mounted_(std::exchange(other.mounted_, false)),
        error_(std::move(other.error_)) {}
  // Without assignment, each object keeps the single mount point it was built for until it is
  // destroyed.
  ScopedMount& operator=(ScopedMount&&) = delete;
  ~ScopedMount() {
    // MNT_DETACH detaches even while files under the mount are still open, so teardown does not
    // fail on a busy mount.
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  // Empty when the mount is in place.
  const std::string& error() const { return error_; }

 private:
  // Private, so a ScopedMount can only come from tmpfs() or read_only().
  explicit ScopedMount(fs::path where) : where_(std::move(where)) {}
  fs::path where_;
  bool mounted_ = false;
  std::string error_;
};

// Fills the file system holding `dir` until fewer than `left` bytes remain free.
void fill_disk(const fs::path& dir, std::size_t left) {
  // Blocks of 4096 bytes, one page, which is the unit tmpfs counts in.
  const std::string block(4096, 'x');
  std::ofstream filler(dir / "filler", std::ios::binary);
  // Stops while more than a block of headroom is still left: with left = 8192 the loop ends once
  // available is at most 12288. A write that fails for lack of space sets the stream's error state
  // and also ends the loop.
  while (fs::space(dir).available > left + block.size()) {
    filler.write(block.data(), static_cast<std::streamsize>(block.size()));
    // Flushing after each block makes the data reach the file system, so fs::space sees the drop
    // on the next check.
    filler.flush();
    if (!filler) break;
  }
  filler.close();
  // Byte by byte up to the limit (tmpfs counts whole pages, so this ends on a page).
  std::ofstream tail(dir / "filler-tail", std::ios::binary);
  // The second phase writes 512-byte pieces until available reaches `left`. Because tmpfs takes a
  // whole page at a time, available falls in steps of 4096.
  while (fs::space(dir).available > left) {
    tail.write(block.data(), 512);
    tail.flush();
    if (!tail) break;
  }
}

// ---------------------------------------------------------------------------------------------
// Nothing is written outside the working tree.

// A tracked folder replaced by a link to a folder outside, holding a file of the same name.
struct LinkedFolder {
  // Declared before repo, so repo, whose link points into this folder, is destroyed first.
  TempDir outside;
  TempRepo repo;
  LinkedFolder() {
    // The folder is committed while it is still real. Then it is replaced by the link, so the path
    // keys/authorized_keys in the tree resolves to the file outside.
    repo.commit_file("keys/authorized_keys", "tracked line 1\ntracked line 2\n", "first");
    // Same file name as the tracked one but different content, so any write through the link would
    // show up as a changed outside file.
    std::ofstream(outside.path() / "authorized_keys") << "ssh-ed25519 outsider\n";
    fs::remove_all(repo.path() / "keys");
    fs::create_symlink(outside.path(), repo.path() / "keys");
  }
  std::string outside_file() const {
    return testing::read_file(outside.path() / "authorized_keys");
  }
};

TEST(OutsideTheTree, DiscardThroughALinkedFolderIsRefusedAndWritesNothing) {
  struct Case {
    std::string name;
    std::function<Status(const std::string&)> run;
  };
  const Case cases[] = {
      {"discard file", [](auto& p) { return discard_file(p, "keys/authorized_keys"); }},
      {"discard hunk", [](auto& p) { return discard_hunk(p, "keys/authorized_keys", 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh fixture, so a write made by one case cannot hide or cause a failure
    // in the next.
    LinkedFolder fx;
    const auto before = capture_state(fx.repo);
    auto result = c.run(fx.repo.str());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().sentence(),
              "Cannot discard keys/authorized_keys: keys is a symbolic link, not a folder");
    EXPECT_EQ(fx.outside_file(), "ssh-ed25519 outsider\n");
    EXPECT_EQ(capture_state(fx.repo), before);
  }
}

// git refuses to stash here ("'keys/authorized_keys' is beyond a symbolic link"); so do we.
TEST(OutsideTheTree, StashThroughALinkedFolderIsRefusedAndWritesNothing) {
  // Covers stashing with and without untracked files. After the client's refusal, real git runs on
  // the same fixture to confirm that it refuses too and that the outside file still holds its
  // text.
  for (const bool include_untracked : {false, true}) {
    SCOPED_TRACE(include_untracked ? "with untracked files" : "tracked files only");
    LinkedFolder fx;
    const auto before = capture_state(fx.repo);
    auto result = save_stash(fx.repo.str(), "saved", include_untracked);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().sentence(),
              "Cannot stash keys/authorized_keys: keys is a symbolic link, not a folder");
    EXPECT_EQ(fx.outside_file(), "ssh-ed25519 outsider\n");
    EXPECT_EQ(capture_state(fx.repo), before);

    std::vector<std::string> args = {"stash", "push", "-q"};
    if (include_untracked) args.push_back("-u");
    // Because the client's refusal changed nothing, git sees the same linked folder the client
    // saw.
    const auto by_git = testing::git_result(fx.repo.path(), args);
    EXPECT_NE(by_git.exit_status, 0);
    EXPECT_EQ(fx.outside_file(), "ssh-ed25519 outsider\n");
  }
}

// Switching branches and applying a stash go through libgit2's checkout, which replaces the
// link instead of writing through it: the outside file stays as it was.
TEST(OutsideTheTree, CheckoutAndStashApplyDoNotWriteThroughALinkedFolder) {
  struct Case {
    std::string name;
    std::function<void(const TempRepo&)> setup;
    std::function<Status(const std::string&)> run;
  };
  const Case cases[] = {
      {"checkout",
       [](const TempRepo& r) {
         // Branch other gets a different version of the file, and the test returns to main, so the
         // checkout under test has to write keys/authorized_keys.
         r.git({"checkout", "-q", "-b", "other"});
         r.commit_file("keys/authorized_keys", "other line\n", "other");
         r.git({"checkout", "-q", "main"});
       },
       [](auto& p) { return checkout_branch(p, "other"); }},
      {"stash apply",
       [](const TempRepo& r) {
         r.write("keys/authorized_keys", "stashed line\n");
         r.git({"stash", "push", "-q"});
       },
       [](auto& p) -> Status {
         auto applied = apply_stash(p, 0);
         if (!applied) return std::unexpected(applied.error());
         return {};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir outside;
    TempRepo repo;
    repo.commit_file("keys/authorized_keys", "tracked line\n", "first");
    // Setup runs while keys is still a real folder, because its git commands need to commit and
    // stash inside it; the link replaces the folder afterwards.
    c.setup(repo);
    std::ofstream(outside.path() / "authorized_keys") << "ssh-ed25519 outsider\n";
    fs::remove_all(repo.path() / "keys");
    fs::create_symlink(outside.path(), repo.path() / "keys");
    (void)c.run(repo.str());
    EXPECT_EQ(testing::read_file(outside.path() / "authorized_keys"), "ssh-ed25519 outsider\n");
  }
}

// What stands at `rel` in the working tree: a link with its text, or a file with its content.
std::string tree_entry(const TempRepo& repo, const std::string& rel) {
  const fs::path file = repo.path() / rel;
  // Reports the link's own target text rather than the file it points to, so a link that was kept
  // and a link replaced by a file give different strings.
  if (fs::is_symlink(file)) return "link to " + fs::read_symlink(file).string();
  return "file: " + testing::read_file(file);
}

// A tracked file `f` replaced by a symbolic link to a file outside the working tree. Every write
// to the working tree replaces the link, as git does, and leaves the outside file alone.
TEST(OutsideTheTree, WritesReplaceALinkedFileInsteadOfWritingThroughIt) {
  struct Case {
    std::string name;
    // Commits `f` and readies the operation; the test then turns `f` into the link.
    std::function<void(const TempRepo&, const std::string& outside_file)> setup;
    std::function<Status(const std::string&)> run;
    // What git does in the same place; empty when git refuses to touch the link (as we may).
    std::vector<std::string> git_does;
  };
  // The outside path is unused here; the parameter exists only so this lambda fits the setup
  // signature.
  const auto commit_tracked = [](const TempRepo& r, const std::string&) {
    r.commit_file("f", "tracked\n", "first");
  };
  // Captures commit_tracked by copy, so every case's setup first commits f and then stashes an
  // edit of it.
  const auto stash_edit = [=](const TempRepo& r, const std::string& outside_file) {
    commit_tracked(r, outside_file);
    r.write("f", "stashed\n");
    r.git({"stash", "push", "-q"});
  };
  // Turns an operation that returns a value on success into a plain Status, keeping only its
  // error.
  const auto as_status = [](auto result) -> Status {
    if (!result) return fail(result.error());
    return {};
  };
  // Cases with an empty git_does (checkout, stash apply, stash pop) are checked only on the
  // outside file. For the others, the client must succeed and its tree and status must match
  // git's.
  const Case cases[] = {
      {"discard file",
       commit_tracked,
       [](auto& p) { return discard_file(p, "f"); },
       {"restore", "f"}},
      {"stash save",
       commit_tracked,
       [=](auto& p) { return as_status(save_stash(p, "saved")); },
       {"stash", "push", "-q", "-m", "saved"}},
      {"stash save with untracked files",
       commit_tracked,
       [=](auto& p) { return as_status(save_stash(p, "saved", true)); },
       {"stash", "push", "-q", "-u", "-m", "saved"}},
      {"checkout",
       [=](const TempRepo& r, const std::string& outside_file) {
         commit_tracked(r, outside_file);
         r.git({"checkout", "-q", "-b", "other"});
         r.commit_file("f", "other\n", "other");
         r.git({"checkout", "-q", "main"});
       },
       [](auto& p) { return checkout_branch(p, "other"); },
       {}},
      {"stash apply", stash_edit, [=](auto& p) { return as_status(apply_stash(p, 0)); }, {}},
      {"stash pop", stash_edit, [=](auto& p) { return as_status(pop_stash(p, 0)); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir outside;
    const std::string outside_file = (outside.path() / "victim").string();
    TempRepo repo;
    // The oracle gets the same setup and the same link, so git's own handling of it can be
    // compared with the client's.
    TempRepo oracle;
    for (const TempRepo* r : {&repo, &oracle}) {
      c.setup(*r, outside_file);
      fs::remove(r->path() / "f");
      fs::create_symlink(outside_file, r->path() / "f");
    }
    // Written after both links exist; it goes to the outside path directly, so the link target
    // gets its content without passing through the repository.
    std::ofstream(outside_file) << "victim\n";

    auto result = c.run(repo.str());
    EXPECT_EQ(testing::read_file(outside_file), "victim\n");
    // When git refuses, the client may refuse too, so only the outside file is checked.
    if (c.git_does.empty()) continue;
    ASSERT_TRUE(result) << result.error().full();
    oracle.git(c.git_does);
    EXPECT_EQ(testing::read_file(outside_file), "victim\n");
    // Both repositories must end with the same kind of entry at f, a link with the same target or
    // a file with the same content, and with the same status.
    EXPECT_EQ(tree_entry(repo, "f"), tree_entry(oracle, "f"));
    EXPECT_EQ(repo.git({"status", "--porcelain"}), oracle.git({"status", "--porcelain"}));
  }
}

// The stash saved over a linked file holds the link, as git's does, and gives it back.
TEST(OutsideTheTree, StashOfALinkedFileHoldsTheLinkAndRestoresIt) {
  TempDir outside;
  const std::string outside_file = (outside.path() / "victim").string();
  std::ofstream(outside_file) << "victim\n";
  TempRepo repo;
  TempRepo oracle;
  for (const TempRepo* r : {&repo, &oracle}) {
    r->commit_file("f", "tracked\n", "first");
    r->commit_file("g", "g\n", "second");
    r->write("g", "g edited\n");
    // An older stash is saved first, so the checks below confirm the new stash is pushed on top
    // and the older one is kept as stash@{1}.
    r->git({"stash", "push", "-q", "-m", "older"});
    fs::remove(r->path() / "f");
    fs::create_symlink(outside_file, r->path() / "f");
  }
  ASSERT_TRUE(save_stash(repo.str(), "saved"));
  oracle.git({"stash", "push", "-q", "-m", "saved"});
  // Commit ids differ between the two repositories by their times; trees do not.
  for (const char* query :
       {"stash@{0}^{tree}", "stash@{0}^1^{tree}", "stash@{0}^2^{tree}", "stash@{1}^{tree}"}) {
    SCOPED_TRACE(query);
    EXPECT_EQ(repo.git({"rev-parse", query}), oracle.git({"rev-parse", query}));
  }
  // The stash's first parent must be the current HEAD commit itself, not only a commit with the
  // same tree.
  EXPECT_EQ(repo.git({"rev-parse", "stash@{0}^1"}), repo.git({"rev-parse", "HEAD"}));
  EXPECT_EQ(repo.git({"stash", "list", "--format=%gs"}),
            oracle.git({"stash", "list", "--format=%gs"}));

  auto popped = pop_stash(repo.str(), 0);
  ASSERT_TRUE(popped) << popped.error().full();
  EXPECT_EQ(tree_entry(repo, "f"), "link to " + outside_file);
  EXPECT_EQ(testing::read_file(outside_file), "victim\n");
  // After the pop, only the older stash remains, and its reflog subject keeps the branch prefix.
  EXPECT_EQ(repo.git({"stash", "list", "--format=%gs"}), "On main: older\n");
}

// ---------------------------------------------------------------------------------------------
// Success means it happened.

struct CommitFailureCase {
  std::string name;
  bool stage_everything;
};

// The parameter chooses the operation: true runs stage_all_and_commit, false runs commit.
class CommitOnBrokenStore : public ::testing::TestWithParam<bool> {};

TEST_P(CommitOnBrokenStore, ReadOnlyObjectStoreFailsAndChangesNothing) {
  const bool stage_everything = GetParam();
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("b.txt", "b\n");
  repo.git({"add", "b.txt"});
  repo.write("c.txt", "unstaged\n");
  const std::string head = repo.head_id();
  const auto before = capture_state(repo);
  const std::string reflog_before = repo.git({"reflog", "show", "--format=%H %gs"});

  // Only the objects folder is read-only; the index and refs stay writable. The test therefore
  // checks that nothing moves forward once an object write fails.
  auto store = ScopedMount::read_only(repo.path() / ".git" / "objects");
  if (!store.error().empty()) GTEST_SKIP() << "cannot make a read-only mount: " << store.error();
  auto result = stage_everything ? stage_all_and_commit(repo.str(), "on a read-only store")
                                 : commit(repo.str(), "on a read-only store");
  // The message dereferences result, which happens only when the assertion fails, that is, when
  // result holds a value.
  ASSERT_FALSE(result) << "reported success: " << *result;
  // Staging fails first when it has new content to store; the commit's own objects otherwise.
  const std::string sentence = result.error().sentence();
  EXPECT_TRUE(sentence.starts_with(stage_everything
                                       ? "Commit failed: the changes could not be staged ("
                                       : "Commit failed: the commit could not be written to the "
                                         "object store ("))
      << sentence;
  // The errno text for EROFS must appear inside the parentheses, followed by the promise that
  // nothing changed.
  EXPECT_TRUE(sentence.ends_with("Read-only file system); nothing was changed")) << sentence;
  EXPECT_EQ(repo.head_id(), head);
  EXPECT_EQ(capture_state(repo), before);
  // An unchanged reflog shows that no reference update was recorded.
  EXPECT_EQ(repo.git({"reflog", "show", "--format=%H %gs"}), reflog_before);
}

// A disk filled to within a few pages: whatever fails, success is reported only when the
// commit is on disk and HEAD names it; otherwise HEAD and the index are as before.
TEST_P(CommitOnBrokenStore, NearlyFullDiskReportsOnlyWhatHappened) {
  const bool stage_everything = GetParam();
  // The targets are headroom in bytes: 3 pages leaves 3 × 4096 = 12288 bytes free. Each size fails
  // at a different stage of the commit.
  for (std::size_t pages_left : {0u, 1u, 2u, 3u, 5u, 8u}) {
    SCOPED_TRACE("pages left: " + std::to_string(pages_left));
    TempDir holder;
    const fs::path disk = holder.path() / "disk";
    fs::create_directories(disk);
    // A 1 MiB tmpfs keeps filling quick. Its scope spans the repository's, so the repository is
    // destroyed before the mount is detached.
    auto mount = ScopedMount::tmpfs(disk, 1024 * 1024);
    if (!mount.error().empty()) GTEST_SKIP() << "cannot mount a tmpfs: " << mount.error();
    TempRepo repo(disk / "repo");
    fs::create_directories(repo.path());
    // The repository is set up by hand inside the mount: init on branch main, then the identity
    // needed for commits.
    repo.git({"init", "-q", "-b", "main"});
    repo.git({"config", "user.name", "Test User"});
    repo.git({"config", "user.email", "test@example.com"});
    repo.commit_file("a.txt", "a\n", "first");
    repo.write("sub/dir/b.txt", "b\n");
    repo.git({"add", "sub/dir/b.txt"});
    repo.write("c.txt", "unstaged\n");
    const std::string head = repo.head_id();
    // The disk is filled only after setup, so setup itself has room.
    fill_disk(disk, pages_left * 4096);
    const auto before = capture_state(repo);

    auto result = stage_everything ? stage_all_and_commit(repo.str(), "on a full disk")
                                   : commit(repo.str(), "on a full disk");
    if (result) {
      const std::string now = repo.head_id();
      EXPECT_NE(now, head);
      // On success, the new commit must pass fsck, have the old HEAD as its parent, and be
      // reported by its short id.
      EXPECT_EQ(testing::git_result(repo.path(), {"fsck", "--no-dangling"}).exit_status, 0);
      EXPECT_EQ(trimmed(repo.git({"rev-parse", "HEAD^"})), head);
      // The result is the first seven characters of the new id: an id starting "3f2a9c1e" yields
      // "3f2a9c1".
      EXPECT_EQ(now.substr(0, 7), *result);
    } else {
      EXPECT_FALSE(result.error().sentence().empty());
      EXPECT_EQ(repo.head_id(), head);
      EXPECT_EQ(capture_state(repo), before) << result.error().full();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Commit, CommitOnBrokenStore, ::testing::Values(false, true),
                         [](const auto& info) {
                           // Gives the instantiated tests readable suffixes instead of numeric
                           // ones.
                           return info.param ? std::string("StageAndCommit")
                                             : std::string("CommitOnly");
                         });

// ---------------------------------------------------------------------------------------------
// The index is changed under its lock.

TEST(IndexLock, CommitRefusesWhileAnotherProcessHoldsTheLock) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("b.txt", "b\n");
  repo.git({"add", "b.txt"});
  // An empty index.lock is enough to mark the index as held by another process.
  repo.write(".git/index.lock", "");
  const auto before = capture_state(repo);
  auto result = commit(repo.str(), "msg");
  ASSERT_FALSE(result);
  // The full error carries the libgit2 error class and code after the message.
  EXPECT_EQ(result.error().full(),
            "create commit: another git process is running: index.lock exists; class=Index "
            "(10); code=Locked (-14)");
  EXPECT_EQ(capture_state(repo), before);
  // git refuses the same way.
  EXPECT_EQ(testing::git_result(repo.path(), {"commit", "-q", "-m", "msg"}).exit_status, 128);
  // The client must leave the other process's lock file in place.
  EXPECT_TRUE(fs::exists(repo.path() / ".git" / "index.lock"));
}

// `git checkout` between two branches races our staging. Whoever holds the lock, the index ends
// as HEAD's tree plus, at most, our file: never a mixture of both branches.
TEST(IndexLock, RacingCheckoutNeverLeavesAMixedIndex) {
  TempRepo repo;
  repo.commit_file("base.txt", "base\n", "base");
  // The two branches differ in 60 files each, so an index made from parts of both shows extra
  // names in diff --cached.
  repo.git({"checkout", "-q", "-b", "one"});
  for (int i = 0; i < 60; ++i) repo.write("f" + std::to_string(i) + ".txt", "one\n");
  repo.git({"add", "-A"});
  repo.git({"commit", "-q", "-m", "one"});
  repo.git({"checkout", "-q", "-b", "two", "main"});
  for (int i = 0; i < 60; ++i) repo.write("g" + std::to_string(i) + ".txt", "two\n");
  repo.git({"add", "-A"});
  repo.git({"commit", "-q", "-m", "two"});

  constexpr int rounds = 40;
  int mixed = 0;
  for (int round = 0; round < rounds; ++round) {
    repo.write("mine.txt", "round " + std::to_string(round) + "\n");
    // The target alternates each round, so each checkout after the first actually changes branch.
    const std::string target = round % 2 == 0 ? "one" : "two";
    std::thread checkout([&] {
      (void)testing::git_result(repo.path(), {"checkout", "-q", target});
    });
    // Stage and unstage results are ignored, because refusals while git holds the lock are
    // expected.
    for (int i = 0; i < 5; ++i) {
      (void)stage_file(repo.str(), "mine.txt");
      (void)unstage_file(repo.str(), "mine.txt");
    }
    checkout.join();
    const std::string staged = repo.git({"diff", "--cached", "--name-only", "HEAD"});
    // After the join, the index must match HEAD's tree, with mine.txt as the only entry allowed to
    // differ. Any other name means entries from the other branch were left in the index.
    if (!staged.empty() && staged != "mine.txt\n") ++mixed;
  }
  EXPECT_EQ(mixed, 0);
}

// Two writers of ours stage different files at once; every staging survives.
TEST(IndexLock, ConcurrentWritersLoseNoStaging) {
  TempRepo repo;
  repo.commit_file("base.txt", "base\n", "base");
  constexpr int per_writer = 40;
  for (int i = 0; i < per_writer; ++i) {
    repo.write("a" + std::to_string(i) + ".txt", "a\n");
    repo.write("b" + std::to_string(i) + ".txt", "b\n");
  }
  // Counts files whose staging was refused 2000 times in a row, with at least 1 ms between tries.
  std::atomic<int> given_up{0};
  auto writer = [&](const std::string& prefix) {
    for (int i = 0; i < per_writer; ++i) {
      const std::string path = prefix + std::to_string(i) + ".txt";
      int attempts = 0;
      // A refusal here usually means the other writer holds the lock, so the call is retried.
      while (!stage_file(repo.str(), path)) {
        if (++attempts == 2000) {
          ++given_up;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  };
  std::thread first(writer, "a");
  std::thread second(writer, "b");
  first.join();
  second.join();
  EXPECT_EQ(given_up.load(), 0);
  const std::string staged = repo.git({"diff", "--cached", "--name-only"});
  // Each staged file is one output line, so 2 × 40 = 80 lines are expected.
  EXPECT_EQ(std::count(staged.begin(), staged.end(), '\n'), 2 * per_writer) << staged;
}

// `git add` of new files runs while we switch branches back and forth. Each file git reports
// as added stays staged: a switch that read the index before another process changed it must
// not write its older copy back.
TEST(IndexLock, SwitchingBranchesLosesNoConcurrentStaging) {
  TempRepo repo;
  constexpr int tracked = 200;
  // 200 files that differ between the branches, so each switch rewrites a large part of the index.
  for (int i = 0; i < tracked; ++i) repo.write("t" + std::to_string(i) + ".txt", "main\n");
  repo.git({"add", "-A"});
  repo.git({"commit", "-q", "-m", "main"});
  repo.git({"checkout", "-q", "-b", "other"});
  for (int i = 0; i < tracked; ++i) repo.write("t" + std::to_string(i) + ".txt", "other\n");
  repo.git({"commit", "-q", "-a", "-m", "other"});
  repo.git({"checkout", "-q", "main"});

  constexpr int switches = 16;
  std::atomic<bool> switching{true};
  std::atomic<int> added_count{0};
  // Written only by the adder thread and read only after join; the main thread watches added_count
  // instead.
  std::vector<std::string> added;
  std::atomic<bool> adder_stuck{false};
  std::thread adder([&] {
    int refused_in_a_row = 0;
    // Runs until the main thread clears switching after its last checkout.
    for (int i = 0; switching.load(); ++i) {
      const std::string name = "new" + std::to_string(i) + ".txt";
      repo.write(name, "new\n");
      // Refused while we hold the lock, as git refuses any second writer.
      if (testing::git_result(repo.path(), {"add", name}).exit_status == 0) {
        added.push_back(name);
        ++added_count;
        refused_in_a_row = 0;
      } else if (++refused_in_a_row == 500) {
        adder_stuck = true;
        return;
      }
    }
  });
  for (int i = 0; i < switches && !adder_stuck.load(); ++i) {
    // Each switch follows at least one staging by git, so both keep running side by side.
    const int seen = added_count.load();
    while (added_count.load() == seen && !adder_stuck.load()) std::this_thread::yield();
    (void)checkout_branch(repo.str(), i % 2 == 0 ? "other" : "main");
  }
  switching = false;
  adder.join();
  EXPECT_FALSE(adder_stuck.load());

  const std::string staged = repo.git({"ls-files", "--", "new*.txt"});
  int lost = 0;
  // Each name git reported as added must still be listed by ls-files after the last switch.
  for (const std::string& name : added) {
    if (staged.find(name + "\n") == std::string::npos) ++lost;
  }
  EXPECT_EQ(lost, 0) << "of " << added.size() << " files added";
}

// ---------------------------------------------------------------------------------------------
// A damaged repository is refused, not rewritten.

// Every reference file under .git (HEAD, packed-refs, refs/...) with its content.
std::map<std::string, std::string> references_on_disk(const TempRepo& repo) {
  // Reads the files directly, so it also works when git cannot parse a garbled packed-refs.
  const fs::path git_dir = repo.path() / ".git";
  std::map<std::string, std::string> refs;
  for (const char* file : {"HEAD", "packed-refs"}) {
    if (fs::exists(git_dir / file)) refs[file] = testing::read_file(git_dir / file);
  }
  // Keys are paths relative to .git, such as "refs/heads/main".
  for (const auto& entry : fs::recursive_directory_iterator(git_dir / "refs")) {
    if (entry.is_regular_file()) {
      refs[fs::relative(entry.path(), git_dir).string()] = testing::read_file(entry.path());
    }
  }
  return refs;
}

// Every damage is combined with every operation on a fresh repository. Each run must refuse with
// the same sentence and leave the tree, index and reference files as they were.
TEST(DamagedRepository, UnreadableHeadCommitIsRefusedEverywhere) {
  struct Case {
    std::string name;
    std::function<Status(const std::string&)> run;
  };
  const Case cases[] = {
      {"unstage all", [](auto& p) { return unstage_all(p); }},
      {"unstage file", [](auto& p) { return unstage_file(p, "b.txt"); }},
      {"unstage hunk", [](auto& p) { return stage_hunk(p, "b.txt", 0, true); }},
      {"commit",
       [](auto& p) -> Status {
         auto made = commit(p, "msg");
         if (!made) return fail(made.error());
         return {};
       }},
      {"create branch", [](auto& p) { return create_branch(p, "topic"); }},
  };
  struct Damage {
    std::string name;
    std::function<void(const TempRepo&)> apply;
  };
  const Damage damages[] = {
      {"commit object missing",
       [](const TempRepo& r) {
         const std::string head = r.head_id();
         // A loose object sits at objects/<first two hex digits>/<the rest>: an id "ab12..." is
         // stored at objects/ab/12....
         fs::remove(r.path() / ".git" / "objects" / head.substr(0, 2) / head.substr(2));
       }},
      {"branch line of packed-refs garbled",
       [](const TempRepo& r) {
         const std::string head = r.head_id();
         // Packing moves the branch into packed-refs as the line "<id> refs/heads/main", which is
         // then found and altered.
         r.git({"pack-refs", "--all"});
         std::string packed = testing::read_file(r.path() / ".git" / "packed-refs");
         const auto at = packed.find(head + " refs/heads/main");
         ASSERT_NE(at, std::string::npos) << packed;
         // HEAD still names refs/heads/main, but that branch now resolves to text that is not an
         // object id.
         packed.replace(at, head.size(), "not-an-object-id");
         r.write(".git/packed-refs", packed);
       }},
  };
  for (const auto& damage : damages) {
    for (const auto& c : cases) {
      SCOPED_TRACE(damage.name + ": " + c.name);
      TempRepo repo;
      repo.commit_file("a.txt", "a\n", "first");
      repo.write("b.txt", "b\n");
      repo.write("c.txt", "c\n");
      repo.git({"add", "b.txt", "c.txt"});
      damage.apply(repo);
      // git itself refuses.
      ASSERT_EQ(testing::git_result(repo.path(), {"reset", "-q", "HEAD"}).exit_status, 128);
      // Read from disk: git cannot list the references of a garbled packed-refs.
      const auto before = capture_tree_and_index(repo);
      const auto refs_before = references_on_disk(repo);

      auto result = c.run(repo.str());
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().sentence(),
                "The repository is damaged: HEAD's commit cannot be read; nothing was changed")
          << result.error().full();
      EXPECT_EQ(capture_tree_and_index(repo), before);
      EXPECT_EQ(references_on_disk(repo), refs_before);
      // b.txt and c.txt must still be staged: the client did not rewrite the index to recover.
      EXPECT_EQ(repo.git({"ls-files"}), "a.txt\nb.txt\nc.txt\n");
    }
  }
}

// A branch without commits is not damage: the same operations act as git does there.
TEST(DamagedRepository, UnbornBranchIsNotTakenForDamage) {
  // The repository has no commit, so unstaging has to drop entries from the index rather than
  // reset them to HEAD.
  TempRepo repo;
  repo.write("a.txt", "a\n");
  repo.write("b.txt", "b\n");
  repo.git({"add", "a.txt", "b.txt"});
  ASSERT_TRUE(unstage_file(repo.str(), "a.txt"));
  EXPECT_EQ(repo.git({"ls-files"}), "b.txt\n");
  ASSERT_TRUE(unstage_all(repo.str()));
  EXPECT_EQ(repo.git({"ls-files"}), "");
}

// ---------------------------------------------------------------------------------------------
// Failures read as sentences naming their cause.

TEST(Sentences, RefusalsNameTheirCause) {
  struct Case {
    std::string name;
    std::function<void(const TempRepo&)> setup;
    std::function<Status(const std::string&)> run;
    std::string sentence;
  };
  const Case cases[] = {
      {"switch over local changes",
       [](const TempRepo& r) {
         r.git({"checkout", "-q", "-b", "feature/branch-1"});
         r.commit_file("a.txt", "feature\n", "feature");
         r.git({"checkout", "-q", "main"});
         r.write("a.txt", "local edit\n");
       },
       [](auto& p) { return checkout_branch(p, "feature/branch-1"); },
       "Cannot switch to feature/branch-1: local changes to a.txt would be overwritten"},
      {"switch over several local changes",
       [](const TempRepo& r) {
         r.git({"checkout", "-q", "-b", "other"});
         for (const char* f : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
           r.write(f, "other\n");
         }
         r.git({"add", "-A"});
         r.git({"commit", "-q", "-m", "other"});
         r.git({"checkout", "-q", "main"});
         for (const char* f : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
           r.write(f, "mine\n");
         }
       },
       [](auto& p) { return checkout_branch(p, "other"); },
       "Cannot switch to other: local changes to a.txt, b.txt, c.txt and 2 more would be "
       "overwritten"},
      {"switch to a missing branch",
       {},
       [](auto& p) { return checkout_branch(p, "nope"); },
       "Cannot switch to nope: there is no such branch"},
      {"stash with nothing to stash",
       {},
       [](auto& p) -> Status {
         auto saved = save_stash(p, "msg");
         if (!saved) return fail(saved.error());
         return {};
       },
       "Nothing to stash: there are no local changes"},
      {"stash apply over local changes",
       [](const TempRepo& r) {
         r.write("a.txt", "stashed\n");
         r.git({"stash", "push", "-q"});
         r.write("a.txt", "local edit\n");
       },
       [](auto& p) -> Status {
         auto applied = apply_stash(p, 0);
         if (!applied) return std::unexpected(applied.error());
         return {};
       },
       "Cannot apply stash@{0}: local changes to a.txt would be overwritten"},
      {"stash apply of a missing stash",
       {},
       [](auto& p) -> Status {
         auto applied = apply_stash(p, 3);
         if (!applied) return std::unexpected(applied.error());
         return {};
       },
       "Cannot apply stash@{3}: there is no such stash"},
      {"create an existing branch",
       [](const TempRepo& r) {
         r.git({"branch", "x"});
       },
       [](auto& p) { return create_branch(p, "x"); }, "Cannot create x: it already exists"},
      {"delete the current branch",
       {},
       [](auto& p) { return delete_branch(p, "main"); },
       "Cannot delete main: it is the branch checked out"},
      {"stage with the index locked", [](const TempRepo& r) { r.write(".git/index.lock", ""); },
       [](auto& p) { return stage_file(p, "a.txt"); },
       "Another git process is running (index.lock exists); try again when it has finished"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    // Cases whose setup is an empty std::function run on the plain one-commit repository.
    if (c.setup) c.setup(repo);
    const auto before = capture_state(repo);
    auto result = c.run(repo.str());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().sentence(), c.sentence) << result.error().full();
    // Every refusal must also leave the repository exactly as it was before the call.
    EXPECT_EQ(capture_state(repo), before);
  }
}

}  // namespace
}  // namespace git_client
