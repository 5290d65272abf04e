/*
 * Tests for DocumentStore: round trips, atomic replacement on write, retry after a failed flush,
 * and setting aside corrupt, oversized, over-nested, FIFO or directory files. Other tests run
 * concurrent writers and resolve store paths from the environment. A fixture gives each test an
 * empty folder named from the process id and the test name. flush yields either an error with a
 * message or a bool telling whether a write happened.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "subprocess.hpp"
#include "varo_ui/document_store.hpp"

namespace varo_ui::persist {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class DocumentStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("varo_store_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears leftovers from an earlier run that had the same process id and test name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    file_ = dir_ / "store.json";
  }
  void TearDown() override {
    // Restores owner permissions first, so removal is not blocked should the folder's mode have
    // been narrowed.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }

  // Sorted so comparisons do not depend on directory iteration order.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir_;
  fs::path file_;
};

TEST_F(DocumentStoreTest, RoundTrip) {
  {
    DocumentStore store = DocumentStore::open_file(file_);
    EXPECT_TRUE(store.notices().empty());
    EXPECT_EQ(store.get("settings"), nullptr);
    // map_mut creates the missing key as an object that can be filled in place.
    json& settings = store.map_mut("settings");
    settings["diff_layout"] = "split";
    settings["wrap_lines"] = false;
    store.set("window", json{{"w", 1280}});
    auto wrote = store.flush();
    ASSERT_TRUE(wrote.has_value()) << wrote.error().message;
    EXPECT_TRUE(*wrote);
    // The second flush reports false because nothing changed since the first.
    EXPECT_FALSE(*store.flush());  // unchanged: no second write
  }
  DocumentStore again = DocumentStore::open_file(file_);
  ASSERT_NE(again.get("settings"), nullptr);
  EXPECT_EQ((*again.get("settings"))["diff_layout"], "split");
  EXPECT_EQ((*again.get("window"))["w"], 1280);
  EXPECT_FALSE(*again.flush());                                // loaded state counts as written
  EXPECT_EQ(names(), std::vector<std::string>{"store.json"});  // no temporary files left
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  // The written file is readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DocumentStoreTest, MapMutReplacesOtherTypes) {
  DocumentStore store = DocumentStore::in_memory();
  store.set("settings", 5);
  // A non-object value under the key is replaced by an empty object, so the 5 is gone.
  store.map_mut("settings")["a"] = true;
  EXPECT_EQ(store.document(), (json{{"settings", {{"a", true}}}}));
  EXPECT_FALSE(*store.flush());  // in memory: nothing to write
}

TEST_F(DocumentStoreTest, WritesAtomicallyByRename) {
  DocumentStore store = DocumentStore::open_file(file_);
  store.set("n", 1);
  ASSERT_TRUE(store.flush().has_value());
  // The inode is compared before and after a write to tell replacement from rewriting in place.
  struct stat before {};
  ::stat(file_.c_str(), &before);
  store.set("n", 2);
  ASSERT_TRUE(store.flush().has_value());
  struct stat after {};
  ::stat(file_.c_str(), &after);
  // A new file replaced the old one: the old contents were never truncated in place.
  EXPECT_NE(before.st_ino, after.st_ino);
  EXPECT_EQ(json::parse(testing::read_file(file_.string()))["n"], 2);
}

TEST_F(DocumentStoreTest, FailedWriteIsReportedAndRetriedLater) {
  DocumentStore store = DocumentStore::open_file(file_);
  store.set("n", 1);
  ASSERT_TRUE(store.flush().has_value());
  fs::remove_all(dir_);  // the folder vanished under the running program
  store.set("n", 2);
  auto wrote = store.flush();
  // The change made after the folder vanished stays pending: flush returns an error now and writes
  // it on the next call.
  ASSERT_FALSE(wrote.has_value());
  EXPECT_NE(wrote.error().message.find("cannot create a temporary file"), std::string::npos);
  fs::create_directories(dir_);
  wrote = store.flush();  // still pending, written once possible again
  ASSERT_TRUE(wrote.has_value());
  EXPECT_TRUE(*wrote);
  EXPECT_EQ(json::parse(testing::read_file(file_.string()))["n"], 2);
}

TEST_F(DocumentStoreTest, CorruptFilesAreSetAsideAndTheStoreStartsEmpty) {
  // The empty file counts as invalid JSON, and the last case holds bytes that are not valid UTF-8.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{\"settings\": ", "is not valid JSON"},
      {"[1, 2, 3]", "does not hold a JSON object"},
      {"", "is not valid JSON"},
      {std::string("\xff\xfe{}", 4), "is not valid JSON"},
  };
  for (const auto& [content, problem] : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    { std::ofstream(file_, std::ios::binary) << content; }
    DocumentStore store = DocumentStore::open_file(file_);
    EXPECT_EQ(store.document(), json::object()) << problem;
    ASSERT_EQ(store.notices().size(), 1u);
    EXPECT_NE(store.notices()[0].find(problem), std::string::npos) << store.notices()[0];
    const auto listing = names();
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_TRUE(listing[0].starts_with("store.json.corrupt-")) << listing[0];
    // The backup keeps the original bytes unchanged.
    EXPECT_EQ(testing::read_file((dir_ / listing[0]).string()), content);
    // The program goes on and saves its new state next to the backup.
    store.set("fresh", true);
    ASSERT_TRUE(store.flush().has_value());
    // The backup and the new store.json sit side by side.
    EXPECT_EQ(names().size(), 2u);
  }
}

// depth counts the enclosing object as one level, so it must be at least 1. Example:
// nested_arrays(3) is {"a":[[]]}, an object holding two arrays.
std::string nested_arrays(std::size_t depth) {
  return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

// Files that once crashed start-up or grew into a rewrite of hundreds of megabytes: set aside
// like any corrupt file, and the next write holds only the new document.
TEST_F(DocumentStoreTest, HugeAndDeeplyNestedFilesAreSetAside) {
  // One million levels make about 2 MB, so the size limit trips before the depth check; 10,000
  // levels are about 20 KB, within size but too deep; 65 is one level over; the padded string
  // exceeds 1 MiB by its few wrapper bytes.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {nested_arrays(1'000'000), "is larger than 1 MiB"},
      {nested_arrays(10'000), "nests deeper than 64 levels"},
      {nested_arrays(65), "nests deeper than 64 levels"},
      {"{\"pad\": \"" + std::string(1 << 20, 'x') + "\"}", "is larger than 1 MiB"},
  };
  for (const auto& [content, problem] : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    { std::ofstream(file_, std::ios::binary) << content; }
    DocumentStore store = DocumentStore::open_file(file_);
    EXPECT_EQ(store.document(), json::object()) << problem;
    ASSERT_EQ(store.notices().size(), 1u) << problem;
    EXPECT_NE(store.notices()[0].find(problem), std::string::npos) << store.notices()[0];
    ASSERT_EQ(names().size(), 1u);
    EXPECT_TRUE(names()[0].starts_with("store.json.corrupt-"));
    store.set("fresh", true);
    ASSERT_TRUE(store.flush().has_value());
    // Under 100 bytes shows the rewrite holds only the new key and nothing of the set-aside
    // content.
    EXPECT_LT(fs::file_size(file_), 100u);
  }
  // Sixty-four levels are still a document.
  { std::ofstream(file_, std::ios::binary) << nested_arrays(64); }
  DocumentStore store = DocumentStore::open_file(file_);
  EXPECT_TRUE(store.notices().empty());
  EXPECT_TRUE(store.document()["a"].is_array());
}

// A FIFO at the store's path (no writer ever comes) is refused at once instead of blocking.
TEST_F(DocumentStoreTest, FifoIsSetAsideWithoutBlocking) {
  ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
  // read_only reports the problem but leaves the path alone; open_file below also renames the FIFO
  // aside.
  DocumentStore peek = DocumentStore::read_only(file_);
  EXPECT_EQ(peek.document(), json::object());
  ASSERT_EQ(peek.notices().size(), 1u);
  EXPECT_NE(peek.notices()[0].find("is not a regular file"), std::string::npos);
  EXPECT_TRUE(fs::is_fifo(file_));  // reading alone moves nothing

  DocumentStore store = DocumentStore::open_file(file_);
  ASSERT_EQ(store.notices().size(), 1u);
  EXPECT_NE(store.notices()[0].find("is not a regular file"), std::string::npos);
  const auto listing = names();
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_TRUE(fs::is_fifo(dir_ / listing[0]));
  store.set("a", 1);
  ASSERT_TRUE(store.flush().has_value());
  EXPECT_TRUE(fs::is_regular_file(file_));
}

TEST_F(DocumentStoreTest, DocumentTooLargeToReadBackIsNotWritten) {
  DocumentStore store = DocumentStore::open_file(file_);
  store.set("n", 1);
  ASSERT_TRUE(store.flush().has_value());
  store.set("pad", std::string(1 << 20, 'x'));
  auto wrote = store.flush();
  ASSERT_FALSE(wrote.has_value());
  // The pad string alone is 1 << 20 bytes, so the document would exceed what a later open accepts
  // and flush refuses it. The file from the earlier write stays intact.
  EXPECT_NE(wrote.error().message.find("more than the 1024 KiB"), std::string::npos)
      << wrote.error().message;
  EXPECT_EQ(json::parse(testing::read_file(file_.string())), (json{{"n", 1}}));
}

TEST_F(DocumentStoreTest, UnreadableFileIsSetAside) {
  // A folder where the file should be cannot be read as a document, not even by root.
  fs::create_directories(file_ / "inner");
  DocumentStore store = DocumentStore::open_file(file_);
  ASSERT_EQ(store.notices().size(), 1u);
  EXPECT_FALSE(fs::exists(file_));
  const auto listing = names();
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_TRUE(listing[0].starts_with("store.json.corrupt-"));
  EXPECT_TRUE(fs::is_directory(dir_ / listing[0] / "inner"));
  store.set("a", 1);
  EXPECT_TRUE(store.flush().has_value());
}

// Two processes write the same store as fast as they can while a third keeps reading it:
// every read sees a whole document, and the end result is one writer's last document.
TEST_F(DocumentStoreTest, ConcurrentWritersNeverCorruptTheFile) {
  // Each writer is a forked child that leaves through _Exit, skipping exit handlers and the test
  // framework's teardown in the child; exit code 3 marks a failed flush. The padding grows with i,
  // so consecutive documents differ in length.
  constexpr int kWrites = 150;
  auto writer = [&](const std::string& who) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      DocumentStore store = DocumentStore::open_file(file_);
      for (int i = 0; i < kWrites; ++i) {
        store.set("writer", who);
        store.set("i", i);
        store.set("padding", std::string(static_cast<std::size_t>(1000 + i), 'x'));
        if (!store.flush()) std::_Exit(3);
      }
      std::_Exit(0);
    }
    return pid;
  };
  { std::ofstream(file_) << "{}"; }
  const pid_t a = writer("a");
  const pid_t b = writer("b");
  int reads = 0;
  int bad = 0;
  auto done = [](pid_t pid) {
    int status = 0;
    // WNOHANG polls without blocking, so the parent keeps reading while the children run.
    return ::waitpid(pid, &status, WNOHANG) == pid;
  };
  bool a_done = false;
  bool b_done = false;
  while (!(a_done && b_done)) {
    // With exceptions off, a parse failure yields a discarded value instead of throwing, so it can
    // be counted.
    const json parsed = json::parse(testing::read_file(file_.string()), nullptr, false);
    ++reads;
    if (parsed.is_discarded() || !parsed.is_object()) ++bad;
    a_done = a_done || done(a);
    b_done = b_done || done(b);
  }
  EXPECT_EQ(bad, 0) << "of " << reads << " reads";
  const json last = json::parse(testing::read_file(file_.string()));
  // Both writers use the same sequence of i values, so the last document holds kWrites - 1
  // whichever one wrote it.
  EXPECT_EQ(last["i"], kWrites - 1);
  EXPECT_TRUE(last["writer"] == "a" || last["writer"] == "b");
  for (const auto& name : names()) EXPECT_EQ(name, "store.json");  // no stray temporaries
}

TEST_F(DocumentStoreTest, StorePathFollowsXdgConfigHome) {
  const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old_xdg ? old_xdg : "";
  ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  auto path = store_path_for("org.example.gitapp");
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, dir_ / "org.example.gitapp" / "store.json");
  // An id that is empty or walks out of the config folder yields no path.
  EXPECT_FALSE(store_path_for("../evil").has_value());
  EXPECT_FALSE(store_path_for("").has_value());

  // open creates the application's folder under XDG_CONFIG_HOME.
  DocumentStore opened = open("org.example.gitapp");
  EXPECT_TRUE(fs::is_directory(dir_ / "org.example.gitapp"));
  EXPECT_EQ(opened.path(), *path);

  ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);
  ::setenv("HOME", dir_.c_str(), 1);
  // A relative XDG_CONFIG_HOME is ignored and the path falls back to HOME/.config.
  EXPECT_EQ(*store_path_for("x.y"), dir_ / ".config" / "x.y" / "store.json");
  if (old_xdg)
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(DocumentStoreTest, UnusableLocationFallsBackToMemory) {
  const fs::path blocker = dir_ / "blocker";
  { std::ofstream(blocker) << "x"; }
  ::setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);  // a file where a folder should be
  DocumentStore store = open("org.example.gitapp");
  ::unsetenv("XDG_CONFIG_HOME");
  // A regular file where the config folder should go leaves the store without a path, with one
  // notice. flush on it still succeeds because nothing is written.
  EXPECT_FALSE(store.path().has_value());
  ASSERT_EQ(store.notices().size(), 1u);
  store.set("a", 1);
  EXPECT_TRUE(store.flush().has_value());
}

}  // namespace
}  // namespace varo_ui::persist
