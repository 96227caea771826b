// The Options page's install location: picked with the wizard's browser,
// the room shown before Install, a place that cannot be used refused, and
// the job, Finish and the uninstaller following the folder picked.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/text_path.h"
#include "install/locations.h"
#include "install/room.h"
#include "install/uninstall.h"
#include "platform/uninstall_entry.h"
#include "tests/install_fixture.h"
#include "tests/wizard_driver.h"
#include "ui/font.h"
#include "ui/pages.h"

namespace {

namespace fs = std::filesystem;

constexpr Rgb kLine{215, 215, 228}, kRefused{230, 100, 110};

struct InstallLocation : InstallSandbox {
  Wizard w;
  void SetUp() override {
    InstallSandbox::SetUp();
    env.set("LOCALAPPDATA", root.subStr("local")).unset("TKR_SETUP_PREFIX");
    root.write("src/Data/a.rvk", std::string(1000, 'a'));
    root.mkdir("local");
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
  void pickFolder(const fs::path& folder) {
    w.click(730, 350);  // Change...
    ASSERT_TRUE(w.state.browser.isOpen && w.state.browser.folderMode);
    w.state.browser.currentDir = pathToUtf8(folder);
    w.state.browser.refresh();
    w.click(500, 410);  // Use This Folder
  }
  // Whether the canvas shows text at (x, y) as drawShortenedText draws it.
  bool shows(int x, int y, const std::string& text, Rgb colour, std::size_t cut = 999) {
    Canvas reference;
    drawShortenedText(reference.renderer, x, y, text, cut, colour);
    for (int yy = y; yy < y + 8; ++yy)
      for (int xx = x; xx < 860; ++xx)
        if ((reference.pixel(xx, yy) == colour) != (w.canvas.pixel(xx, yy) == colour)) return false;
    return true;
  }
  bool installEnabled() { return w.canvas.pixel(640, 480) != palette::disabledFill; }
};

TEST_F(InstallLocation, TheDefaultReadsAsBeforeAndAPickedFolderGetsTheGamesOwnFolder) {
  const std::optional<RoomAnswer> room = settle();
  ASSERT_TRUE(room);
  EXPECT_TRUE(shows(248, 352, "Install Location: %LOCALAPPDATA%\\TKR-Native-Port", kLine));
  EXPECT_TRUE(shows(234, 318, "Needs about " + megabytesText(room->needed) + " MB; " + megabytesText(*room->free) +
                                  " MB free on " + room->drive, kLine));
  EXPECT_TRUE(installEnabled());
  w.click(730, 350);  // the browser opens on the location's parent
  EXPECT_TRUE(fs::equivalent(*pathFromUtf8(w.state.browser.currentDir), root.sub("local")));
  w.state.browser.isOpen = false;

  pickFolder(root.mkdir("Games Drive"));
  const std::string chosen = root.subStr("Games Drive") + pathSeparator() + "TKR-Native-Port";
  EXPECT_EQ(w.state.installLocation, chosen);
  settle();
  EXPECT_TRUE(shows(248 + 18 * kGlyphAdvance, 352, chosen, kLine, 33));
  EXPECT_TRUE(shows(248 + 18 * kGlyphAdvance, 372, joinPath(chosen, "Play.bat"), kLine, 45));
  pickFolder(root.mkdir("other/tkr-native-port"));  // already the game's own: kept
  EXPECT_EQ(w.state.installLocation, root.subStr("other/tkr-native-port"));
}

TEST_F(InstallLocation, TooLittleRoomIsRedAndKeepsInstallDisabled) {
  // A mod archive whose listing (7-Zip's stand-in prints it) holds more than
  // this disk has room for.
  const std::uint64_t big = *freeDiskBytes(root.str()) + (16ull << 30);
  installStandIn(root.sub("tools"), "7z.exe");
  env.set("TKR_CHILD_STDOUT_7z", "----------\nPath = Data-VA/huge.rvm\nSize = " + std::to_string(big) + "\n\n");
  w.state.modArchivePath = pathToUtf8(root.write("SCI-7609-VA.7z"));
  const std::optional<RoomAnswer> room = settle();
  ASSERT_TRUE(room && room->tooLittle() && room->needed >= big);
  EXPECT_TRUE(shows(234, 318, "Needs about " + megabytesText(room->needed) + " MB; " + megabytesText(*room->free) +
                                  " MB free on " + room->drive, kRefused));
  EXPECT_TRUE(shows(248, 392, room->refusal, kRefused));
  EXPECT_FALSE(installEnabled());
  w.click(640, 480);
  EXPECT_EQ(w.state.page.load(), WizardPage::Options);
  w.state.modArchivePath.clear();  // without the mod it fits
  settle();
  EXPECT_TRUE(installEnabled());
}

TEST_F(InstallLocation, PlacesThatCannotBeUsedAreRefusedWithTheReason) {
  root.write("a-file.txt");
  std::vector<std::pair<std::string, std::string>> cases = {
      {root.subStr("a-file.txt"), "This is a file, not a folder. Choose a folder."},
      {root.subStr("a-file.txt/TKR-Native-Port"), "A part of this path is a file, not a folder. Choose another."},
      {root.subStr("src/TKR-Native-Port"), "This folder is inside the game folder you chose. Choose another."},
      {root.subStr("package/TKR-Native-Port"), "This folder is inside Setup's package folder. Choose another."},
  };
  // Wine keeps no rights on its drives, but can lack one; nobody may make
  // a folder in Linux's /proc.
  if (hasFixedWindowsLocations()) {
    cases.emplace_back("Q:\\Games\\TKR-Native-Port", "The drive Q: is not there. Choose another drive.");
  } else {
    cases.emplace_back("/proc/TKR-Native-Port", "Setup cannot write here. Choose a folder in your user folder.");
  }
  for (const auto& [location, refusal] : cases) {
    w.state.installLocation = location;
    EXPECT_EQ(settle()->refusal, refusal) << location;
    EXPECT_TRUE(shows(248, 392, refusal, kRefused)) << location;
    EXPECT_FALSE(installEnabled()) << location;
  }
  if (installPathLimit()) {  // where the system sets one (not Linux, not this Wine)
    w.state.installLocation = root.subStr(std::string(240, 'x'));
    EXPECT_NE(settle()->refusal.find(" characters too long. Choose a shorter one."), std::string::npos);
  }
}

TEST_F(InstallLocation, AReinstallFindsTheFolderTheSystemRemembers) {
  const fs::path old = root.sub("old place/TKR-Native-Port");
  root.write("old place/TKR-Native-Port/Uninstall/installed-files.txt", "file Play.bat\n");
  UninstallEntry entry;
  entry.installLocation = pathToUtf8(old);
  const bool kept = writeUninstallEntry(entry) && uninstallEntryLocation();  // Linux keeps no such entry
  EXPECT_EQ(reinstallLocation(), kept ? pathToUtf8(old) : "");
  env.set("TKR_SETUP_PREFIX", root.subStr("env prefix"));
  EXPECT_EQ(reinstallLocation(), "");
  env.unset("TKR_SETUP_PREFIX");
  fs::remove(old / "Uninstall" / "installed-files.txt");
  EXPECT_EQ(reinstallLocation(), "");  // its record is gone: not an installation any more
  if (kept) removeUninstallEntry();
}

// Install into a picked folder, Finish from it, then uninstall it; the
// usual place stays empty.
TEST_F(InstallLocation, InstallFinishAndUninstallFollowTheChosenFolder) {
  pickFolder(root.mkdir("Games Drive"));
  const fs::path prefix = *pathFromUtf8(w.state.installLocation);
  settle();
  testing::internal::CaptureStdout();
  w.click(640, 480);
  waitForInstallWorker(w.state);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(w.state.job.succeeded.load());
  EXPECT_TRUE(fs::exists(prefix / "game" / "Data" / "a.rvk") && fs::exists(prefix / "Play.bat"));
  EXPECT_FALSE(fs::exists(root.sub("local/TKR-Native-Port")));
  w.frame();
  EXPECT_TRUE(shows(250 + 16 * kGlyphAdvance, 214, joinPath(pathToUtf8(prefix), "Play.bat"), {220, 220, 232}, 48));

  fs::remove(root.sub("record.txt"));
  EXPECT_FALSE(w.click(640, 480));  // Finish, with Launch ticked
  if (hasFixedWindowsLocations()) {
    // cmd.exe ran the chosen folder's Play.bat, which started its engine
    // in its game folder (polled: up to 30 s for a slow start).
    std::vector<RecordedRun> runs;
    for (int i = 0; i < 3000 && runs.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      runs = engineRuns();
    }
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(fs::equivalent(*pathFromUtf8(runs[0].cwd), prefix / "game"));
  }
  EXPECT_TRUE(runUninstall(planUninstall(prefix), [](const std::string&) {}));
  EXPECT_FALSE(fs::exists(prefix / "Play.bat") || fs::exists(prefix / "game" / "Data" / "a.rvk"));
}

}  // namespace
