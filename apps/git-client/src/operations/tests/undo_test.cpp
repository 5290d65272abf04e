#include <gtest/gtest.h>

#include "operations/undo.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::TempRepo;

// The program stopped while an action ran: the record written before it is there without an
// end. Undo puts back what it had saved, and what the action left is saved for a redo.
TEST(Undo, AnActionThatNeverFinishedIsUndoneFromWhatWasSavedBeforeIt) {
  TempRepo repo;
  repo.commit_file("a.txt", "committed\n", "start");
  repo.write("a.txt", "work in progress\n");
  UndoScope scope;
  scope.tree_paths = {"a.txt"};
  {
    auto recording = UndoRecording::begin(repo.str(), {"discard", "discard of a.txt", scope});
    ASSERT_TRUE(recording) << recording.error().full();
    repo.write("a.txt", "committed\n");  // the discard's work; then the process is gone
  }
  auto undone = undo_last_action(repo.str());
  ASSERT_TRUE(undone) << undone.error().full();
  EXPECT_EQ(*undone, "discard of a.txt");
  EXPECT_EQ(repo.read("a.txt"), "work in progress\n");
  ASSERT_TRUE(redo_last_action(repo.str()));
  EXPECT_EQ(repo.read("a.txt"), "committed\n");
}

}  // namespace
}  // namespace git_client
