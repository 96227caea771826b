/*
 * Tests runUninstallFrame on real files in a temporary folder. Each click is one frame on a fresh
 * canvas, and the test reads the view's fields and the files left on disk. makeInstallation writes
 * two listed files, an unlisted saved game and a record that also lists itself. An optional extra
 * line can be added to that record to make the plan refuse.
 */
#include "ui/uninstall_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "ui/frame.h"
#include "tests/canvas.h"
#include "tests/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// These points lie inside Remove (x 636 to 738) and Cancel (x 748 to 842), and y 490 lies inside
// both.
constexpr int kRemoveX = 650, kCancelX = 760, kNavY = 490;

// An installation of two listed files, a saved game of the player's, and
// the record.
void makeInstallation(const fs::path& prefix, const std::string& extraLine = "") {
  // The record lists Play.bat, game/Tkr.ini and itself, but not the save. Writing it again
  // truncates the old record, so each call replaces the extra line.
  fs::create_directories(prefix / "game" / "Saves");
  fs::create_directories(prefix / "Uninstall");
  std::ofstream(prefix / "Play.bat") << "play";
  std::ofstream(prefix / "game" / "Tkr.ini") << "ini";
  std::ofstream(prefix / "game" / "Saves" / "slot1.sav") << "save";
  std::ofstream(prefix / "Uninstall" / "installed-files.txt")
      << "file Play.bat\nfile game/Tkr.ini\nfile Uninstall/installed-files.txt\n" << extraLine;
}

// Draws one frame with a click at (x, y) and returns whether the window stays.
bool clickAt(UninstallView& view, int x, int y) {
  Canvas canvas;
  FrameInput input;
  input.mouseX = x;
  input.mouseY = y;
  input.clicked = true;
  return runUninstallFrame(canvas.renderer, view, input);
}

TEST(UninstallPage, CancelRemovesNothingRemoveRemovesTheListedFilesOnly) {
  TempDir dir;
  const fs::path prefix = dir.path / "TKR-Native-Port";
  makeInstallation(prefix);

  UninstallView cancelled;
  cancelled.plan = planUninstall(prefix);
  ASSERT_FALSE(cancelled.plan.refusal);
  EXPECT_EQ(cancelled.plan.files.size(), 3u);
  // Cancel closes the window without starting anything, so done stays false and the files remain.
  EXPECT_FALSE(clickAt(cancelled, kCancelX, kNavY));
  EXPECT_FALSE(cancelled.done);
  EXPECT_TRUE(fs::exists(prefix / "Play.bat"));

  UninstallView view;
  view.plan = planUninstall(prefix);
  EXPECT_TRUE(clickAt(view, kRemoveX, kNavY));  // Remove: the window stays, with what was done
  // The worker runs apart from the frame, so done is polled for up to 60 seconds.
  for (int i = 0; i < 6000 && !view.done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(view.done);
  EXPECT_TRUE(view.succeeded);
  EXPECT_FALSE(fs::exists(prefix / "Play.bat"));
  EXPECT_FALSE(fs::exists(prefix / "game" / "Tkr.ini"));
  // The Uninstall folder goes as well, because its only file was listed. Saves stays because
  // slot1.sav was never listed.
  EXPECT_FALSE(fs::exists(prefix / "Uninstall"));
  EXPECT_TRUE(fs::exists(prefix / "game" / "Saves" / "slot1.sav"));
  ASSERT_FALSE(view.lines.empty());
  EXPECT_NE(view.lines.back().find("saved games and other files you made are in it"), std::string::npos);
  EXPECT_FALSE(clickAt(view, kRemoveX, kNavY));  // now Close
}

TEST(UninstallPage, ARefusedListLeavesRemoveDisabled) {
  TempDir dir;
  const fs::path prefix = dir.path / "TKR-Native-Port";
  // Each extra line makes the whole list refused: a path that leaves the prefix, a listed
  // directory, and a relative shortcut. Remove is then disabled, so the click keeps the window
  // open and removes nothing.
  for (const char* line : {"file ../elsewhere.txt\n", "file game/Saves\n", "shortcut relative.lnk\n"}) {
    SCOPED_TRACE(line);
    makeInstallation(prefix, line);
    UninstallView view;
    view.plan = planUninstall(prefix);
    ASSERT_TRUE(view.plan.refusal);
    EXPECT_EQ(view.plan.refusal->rfind("ERROR: The list of installed files", 0), 0u);
    EXPECT_TRUE(clickAt(view, kRemoveX, kNavY));
    EXPECT_FALSE(view.done);
    EXPECT_TRUE(fs::exists(prefix / "Play.bat"));
  }
  UninstallView none;
  // A folder with no installation also gives a refusal, one that says so.
  none.plan = planUninstall(dir.path / "nothing-here");
  ASSERT_TRUE(none.plan.refusal);
  EXPECT_NE(none.plan.refusal->find("There is no installation"), std::string::npos);
}

}  // namespace
