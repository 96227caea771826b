// The Options page's install location: chosen with the wizard's own
// browser, the room it needs shown before Install, a place that cannot be
// used refused on the page, and the job, the uninstaller and Finish
// following the folder chosen.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "discovery/text_path.h"
#include "install/locations.h"
#include "install/room.h"
#include "install/uninstall.h"
#include "platform/uninstall_entry.h"
#include "tests/env_guard.h"
#include "tests/stand_ins.h"
#include "tests/temp_dir.h"
#include "tests/wizard_driver.h"
#include "ui/file_browser_view.h"
#include "ui/font.h"
#include "ui/pages.h"

namespace {

namespace fs = std::filesystem;

constexpr int kChangeX = 730, kChangeY = 350, kUseFolderX = 500, kUseFolderY = 410;
constexpr int kInstallX = 640, kNavY = 480;
constexpr Rgb kLine{215, 215, 228}, kRefused{230, 100, 110};

struct InstallLocation : testing::Test {
  TempDir root;
  EnvGuard env;
  Wizard w;

  void SetUp() override {
    root.mkdir("package/installer");
    installStandIn(root.sub("package/bin"), "tkr-en.exe");
    root.write("package/bin/SDL2.dll", "sdl");
    root.write("src/Data/a.rvk", std::string(1000, 'a'));
    root.mkdir("local");
    root.mkdir("home");
    env.set("TKR_PKG_DIR", root.subStr("package"))
        .set("LOCALAPPDATA", root.subStr("local"))
        .set("USERPROFILE", root.subStr("home"))
        .set("PATH", root.subStr("tools"))
        .set("TKR_CHILD_RECORD", root.subStr("record.txt"))
        .unset("TKR_SETUP_PREFIX")
        .unset("TKR_CHILD_EXIT");
    w.state.gamePath = root.subStr("src");
    w.state.page = WizardPage::Options;
  }
  // Frames until the page shows the room for what is chosen now.
  std::optional<RoomAnswer> settle() {
    w.frame();
    EXPECT_TRUE(w.state.room.waitForAnswer());
    w.frame();
    return w.state.room.answer();
  }
  // Picks folder with Change... and "Use This Folder".
  void pickFolder(const fs::path& folder) {
    w.click(kChangeX, kChangeY);
    ASSERT_TRUE(w.state.browser.isOpen);
    ASSERT_TRUE(w.state.browser.folderMode);
    w.state.browser.currentDir = pathToUtf8(folder);
    w.state.browser.refresh();
    w.click(kUseFolderX, kUseFolderY);
    ASSERT_FALSE(w.state.browser.isOpen);
  }
  // Whether the canvas shows text at (x, y) as drawText would draw it.
  bool shows(int x, int y, const std::string& text, Rgb colour, std::size_t shortenedTo = 0) {
    Canvas reference;
    reference.clear(palette::panelFill);
    if (shortenedTo) {
      drawShortenedText(reference.renderer, x, y, text, shortenedTo, colour);
    } else {
      drawText(reference.renderer, x, y, text, 1, colour.r, colour.g, colour.b, 999);
    }
    const int width = static_cast<int>(shortenedTo ? std::min(text.size(), shortenedTo) : text.size()) * kGlyphAdvance;
    for (int yy = y; yy < y + 8; ++yy) {
      for (int xx = x; xx < x + width; ++xx) {
        if ((reference.pixel(xx, yy) == colour) != (w.canvas.pixel(xx, yy) == colour)) return false;
      }
    }
    return true;
  }
  bool installEnabled() { return w.canvas.pixel(kInstallX, kNavY) != palette::disabledFill; }
};

TEST_F(InstallLocation, TheDefaultReadsAsBeforeAndAPickedFolderGetsTheGamesOwnFolder) {
  const std::optional<RoomAnswer> room = settle();
  ASSERT_TRUE(room);
  EXPECT_TRUE(shows(248, 352, "Install Location: %LOCALAPPDATA%\\TKR-Native-Port", kLine));
  EXPECT_TRUE(shows(234, 318, "Needs about " + megabytesText(room->needed) + " MB", kLine));
  EXPECT_TRUE(installEnabled());

  // The browser opens on the location's parent, in folder mode.
  w.click(kChangeX, kChangeY);
  EXPECT_EQ(w.state.browser.target, kPickInstallLocation);
  EXPECT_TRUE(fs::equivalent(*pathFromUtf8(w.state.browser.currentDir), root.sub("local")));
  w.state.browser.isOpen = false;

  const fs::path games = root.mkdir("Games Drive");
  pickFolder(games);
  const std::string chosen = pathToUtf8(games / "TKR-Native-Port");
  EXPECT_EQ(w.state.installLocation, chosen);
  settle();
  EXPECT_TRUE(shows(248 + 18 * kGlyphAdvance, 352, chosen, kLine, 33));
  EXPECT_TRUE(shows(248 + 18 * kGlyphAdvance, 372, joinPath(chosen, "Play.bat"), kLine, 45));
  // A folder that already is the game's own keeps its name.
  pickFolder(root.mkdir("other/tkr-native-port"));
  EXPECT_EQ(w.state.installLocation, root.subStr("other/tkr-native-port"));
  EXPECT_EQ(installLocationIn(root.subStr("other") + pathSeparator()),
            joinPath(root.subStr("other") + pathSeparator(), "TKR-Native-Port"));
}

TEST_F(InstallLocation, TooLittleRoomIsRedAndKeepsInstallDisabled) {
  // A mod archive whose listing holds more than this disk has room for
  // (7-Zip's stand-in prints it).
  const std::uint64_t big = *freeDiskBytes(root.str()) + (16ull << 30);
  installStandIn(root.sub("tools"), "7z.exe");
  env.set("TKR_CHILD_STDOUT_7z", "--\nPath = a.7z\nType = 7z\n\n----------\nPath = Data-VA/huge.rvm\nSize = " +
                                     std::to_string(big) + "\nAttributes = A\n\n");
  w.state.modArchivePath = pathToUtf8(root.write("SCI-7609-VA.7z"));
  const std::optional<RoomAnswer> room = settle();
  ASSERT_TRUE(room && room->free);
  EXPECT_TRUE(room->tooLittle());
  EXPECT_GE(room->needed, big);
  EXPECT_TRUE(shows(234, 318, "Needs about " + megabytesText(room->needed) + " MB; " + megabytesText(*room->free) +
                                  " MB free on " + room->drive, kRefused));
  EXPECT_TRUE(shows(248, 392, room->refusal, kRefused));
  EXPECT_FALSE(installEnabled());
  w.click(kInstallX, kNavY);
  EXPECT_EQ(w.state.page.load(), WizardPage::Options);
  // Without the mod the game fits: Install comes back.
  w.state.modArchivePath.clear();
  settle();
  EXPECT_TRUE(installEnabled());
}

TEST_F(InstallLocation, PlacesThatCannotBeUsedAreRefusedWithTheReason) {
  const bool windows = hasFixedWindowsLocations();
  root.write("a-file.txt");
  struct Case {
    std::string location, refusal;
  } cases[] = {
      {root.subStr("a-file.txt"), "This is a file, not a folder. Choose a folder."},
      {root.subStr("a-file.txt/TKR-Native-Port"), "A part of this path is a file, not a folder. Choose another."},
      {root.subStr("src/TKR-Native-Port"), "This folder is inside the game folder you chose. Choose another."},
      {root.subStr("package/TKR-Native-Port"), "This folder is inside Setup's package folder. Choose another."},
  };
  for (const Case& c : cases) {
    w.state.installLocation = c.location;
    const std::optional<RoomAnswer> room = settle();
    ASSERT_TRUE(room) << c.location;
    EXPECT_EQ(room->refusal, c.refusal) << c.location;
    EXPECT_TRUE(shows(248, 392, c.refusal, kRefused)) << c.location;
    EXPECT_FALSE(installEnabled()) << c.location;
  }
  if (windows) {
    // Wine keeps no rights on its drives: a drive that is not there can be
    // tried.
    w.state.installLocation = "Q:\\Games\\TKR-Native-Port";
    EXPECT_EQ(settle()->refusal, "The drive Q: is not there. Choose another drive.");
  } else {
    // Nobody may make a folder in /proc, not even the superuser.
    w.state.installLocation = "/proc/TKR-Native-Port";
    EXPECT_EQ(settle()->refusal, "Setup cannot write here. Choose a folder in your user folder.");
  }
  EXPECT_FALSE(installEnabled());
  if (installPathLimit()) {  // where the system sets one (not Linux, not Wine)
    w.state.installLocation = root.subStr(std::string(240, 'x'));
    EXPECT_NE(settle()->refusal.find(" characters too long. Choose a shorter one."), std::string::npos);
  }
}

TEST_F(InstallLocation, AReinstallFindsTheFolderTheSystemRemembers) {
  const fs::path old = root.mkdir("old place/TKR-Native-Port");
  root.write("old place/TKR-Native-Port/Uninstall/installed-files.txt", "file Play.bat\n");
  UninstallEntry entry;
  entry.installLocation = pathToUtf8(old);
  const bool kept = writeUninstallEntry(entry) && uninstallEntryLocation();  // Linux keeps no such entry
  struct Remove {
    bool kept;
    ~Remove() {
      if (kept) removeUninstallEntry();
    }
  } remove{kept};
  EXPECT_EQ(reinstallLocation(), kept ? pathToUtf8(old) : std::string());
  env.set("TKR_SETUP_PREFIX", root.subStr("env prefix"));
  EXPECT_EQ(reinstallLocation(), "");
  env.unset("TKR_SETUP_PREFIX");
  fs::remove(old / "Uninstall" / "installed-files.txt");
  EXPECT_EQ(reinstallLocation(), "");  // its record is gone: not an installation any more
}

// Install into a folder picked on the page, Finish from it, then the
// uninstaller removes it; the usual place stays empty.
TEST_F(InstallLocation, InstallFinishAndUninstallFollowTheChosenFolder) {
  pickFolder(root.mkdir("Games Drive"));
  const fs::path prefix = *pathFromUtf8(w.state.installLocation);
  settle();
  ASSERT_TRUE(installEnabled());
  testing::internal::CaptureStdout();
  w.click(kInstallX, kNavY);
  waitForInstallWorker(w.state);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(w.state.succeeded.load());
  EXPECT_TRUE(fs::exists(prefix / "game" / "Data" / "a.rvk"));
  EXPECT_TRUE(fs::exists(prefix / "Play.bat"));
  EXPECT_FALSE(fs::exists(root.sub("local/TKR-Native-Port")));
  w.frame();
  EXPECT_TRUE(shows(250 + 16 * kGlyphAdvance, 214, joinPath(pathToUtf8(prefix), "Play.bat"), {220, 220, 232}, 48));

  fs::remove(root.sub("record.txt"));
  EXPECT_FALSE(w.click(kInstallX, kNavY));  // Finish, with Launch ticked
  if (hasFixedWindowsLocations()) {
    // cmd.exe ran the chosen folder's Play.bat, which started its engine
    // there (polled: up to 30 s for a slow start).
    std::vector<RecordedRun> runs;
    for (int i = 0; i < 3000 && runs.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      runs = readRecordedRuns(root.sub("record.txt"));
    }
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].program, "tkr-en");
    EXPECT_TRUE(fs::equivalent(*pathFromUtf8(runs[0].cwd), prefix / "game"));
  }

  testing::internal::CaptureStdout();
  const bool removed = runUninstall(planUninstall(prefix), [](const std::string&) {});
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(removed);
  EXPECT_FALSE(fs::exists(prefix / "Play.bat"));
  EXPECT_FALSE(fs::exists(prefix / "game" / "Data" / "a.rvk"));
}

}  // namespace
