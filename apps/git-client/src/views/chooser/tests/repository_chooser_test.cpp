/*
 * Drives RepositoryChooser through its event handler as a user would. The recent list holds one
 * real repository and one path that is never created, beside a tree with two folders whose names
 * share only the letter "o".
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/temp_repo.hpp"
#include "varo_ui/app.hpp"
#include "views/chooser/repository_chooser.hpp"

namespace git_client {
namespace {

namespace fs = std::filesystem;
using varo_ui::Key;
using varo_ui::KeyPressed;
using Kind = RepositoryChooser::RowKind;

struct Harness {
  varo_ui::app::App app{"test"};
  varo_ui::MemoryClipboard clipboard;
  varo_ui::EventContext context{app, clipboard};
  RepositoryChooser chooser;
  testing::TempRepo present;
  testing::TempDir tree;

  Harness() {
    fs::create_directories(tree.path() / "work" / "one");
    fs::create_directories(tree.path() / "work" / "other");
    chooser.open({present.str(), (tree.path() / "gone").string()});
  }
  std::optional<std::string> send(const varo_ui::Event& event) {
    std::optional<std::string> chosen;
    // Every event sent while the chooser is open must be reported as used.
    EXPECT_TRUE(chooser.handle_event(event, context, chosen));
    return chosen;
  }
  std::optional<std::string> key(Key k) { return send(KeyPressed{k, 0, {}, false}); }
  // Text arrives as a commit to the path field, which rebuilds the rows.
  void type(const std::string& text) { send(varo_ui::TextCommitted{text}); }
};

TEST(RepositoryChooser, OpensOnTheRecentRepositoriesWithTheMissingMarked) {
  Harness h;
  ASSERT_EQ(h.chooser.rows().size(), 2u);
  EXPECT_EQ(h.chooser.folder_count(), 0u);
  EXPECT_EQ(h.chooser.rows()[0].path, h.present.str());
  EXPECT_FALSE(h.chooser.rows()[0].missing);
  EXPECT_TRUE(h.chooser.rows()[1].missing);
  // Enter with nothing typed and nothing chosen opens nothing; a missing one cannot be opened.
  EXPECT_EQ(h.key(Key::Enter), std::nullopt);
  // Two Downs select the missing row; Enter then only selects it and opens nothing.
  h.key(Key::Down);
  h.key(Key::Down);
  EXPECT_EQ(h.key(Key::Enter), std::nullopt);
  EXPECT_TRUE(h.chooser.is_open());
  // Up returns to the present repository, which Enter opens.
  h.key(Key::Up);
  EXPECT_EQ(h.key(Key::Enter), h.present.str());
}

TEST(RepositoryChooser, TypingListsFoldersTabCompletesEnterOpensTheField) {
  Harness h;
  h.type(h.tree.str() + "/work/o");
  ASSERT_EQ(h.chooser.folder_count(), 2u);
  EXPECT_EQ(h.chooser.rows()[0].kind, Kind::Folder);
  EXPECT_EQ(h.chooser.rows()[2].kind, Kind::Recent);
  h.key(Key::Tab);
  EXPECT_EQ(h.chooser.path(), h.tree.str() + "/work/o");  // "one" and "other" share only "o"
  // "ot" matches only "other", so Tab completes it with its slash.
  h.type("t");
  h.key(Key::Tab);
  EXPECT_EQ(h.chooser.path(), h.tree.str() + "/work/other/");

  // Enter on a folder row puts it in the field; Enter on the field opens what it holds.
  h.chooser.set_path(h.tree.str() + "/work/");
  h.key(Key::Down);
  EXPECT_EQ(h.key(Key::Enter), std::nullopt);
  EXPECT_EQ(h.chooser.path(), h.tree.str() + "/work/one/");
  // Choosing the folder row cleared the selection, so this Enter opens the field's text.
  EXPECT_EQ(h.key(Key::Enter), h.tree.str() + "/work/one/");
}

TEST(RepositoryChooser, EscapeCloses) {
  Harness h;
  h.type("/tmp");
  h.key(Key::Escape);
  EXPECT_FALSE(h.chooser.is_open());
  std::optional<std::string> chosen;
  // A closed chooser reports every event as unused, leaving it to the window.
  EXPECT_FALSE(h.chooser.handle_event(KeyPressed{Key::Enter, 0, {}, false}, h.context, chosen));
}

}  // namespace
}  // namespace git_client
