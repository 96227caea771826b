#include "ui/pages.h"

#include <gtest/gtest.h>

#include "platform/text_path.h"
#include "platform/log_file.h"
#include "platform/os.h"
#include "tests/env_guard.h"
#include "tests/install_fixture.h"
#include "tests/temp_dir.h"
#include "tests/wizard_driver.h"

namespace {

// Whether any pixel of the colour lies in the rectangle.
bool anyPixel(const Canvas& c, SDL_Rect r, Rgb colour) {
  // Scans row by row and returns on the first match, so an empty rectangle gives false.
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x)
      if (c.pixel(x, y) == colour) return true;
  return false;
}

// A 63-byte string passes whole, and a 64-byte one is cut to 60, so the cut begins somewhere above
// 63 bytes.
TEST(DisplayTail, KeepsTheLastSixtyBytes) {
  const std::string a63(63, 'a');
  EXPECT_EQ(displayTail(a63), a63);
  // Forty 'x' then sixty 'y': the result is exactly the 'y' run, so the kept bytes are the last
  // ones, not the first.
  const std::string hundred = std::string(40, 'x') + std::string(60, 'y');
  EXPECT_EQ(displayTail(hundred), std::string(60, 'y'));
  EXPECT_EQ(displayTail(std::string(64, 'b')).size(), 60u);
}

TEST(WelcomePage, TextsInTheirColours) {
  Wizard w;
  w.frame();
  EXPECT_TRUE(anyPixel(w.canvas, {234, 18, 400, 8}, {245, 245, 250}));
  EXPECT_TRUE(anyPixel(w.canvas, {250, 268, 400, 8}, {95, 200, 155}));
  // The outline sits on the panel's edge pixel, and the fill is checked six pixels further in on
  // both axes.
  EXPECT_EQ(w.canvas.pixel(234, 144), (Rgb{115, 72, 42}));  // panel outline
  EXPECT_EQ(w.canvas.pixel(240, 150), (Rgb{30, 29, 44}));   // panel fill
}

struct GameFilesPage : testing::Test {
  TempDir home;
  EnvGuard env;
  Wizard w;
  void SetUp() override {
    // set and unset chain on the guard. The two path variables are cleared for the test, so the
    // page sees neither of them.
    env.set("USERPROFILE", home.str()).unset("TKR_SETUP_GOG_PATH").unset("TKR_SETUP_MOD_PATH");
    home.mkdir("Downloads");
    w.state.page = WizardPage::GameFiles;
  }
};

TEST_F(GameFilesPage, FieldColoursFollowTheGamePath) {
  w.frame();
  // With no game path, the field's outline and its text are in the red pair. Once gamePath is set,
  // both change to the green pair on the next frame.
  EXPECT_EQ(w.canvas.pixel(234, 108), (Rgb{180, 80, 95}));
  EXPECT_TRUE(anyPixel(w.canvas, {244, 120, 420, 8}, {220, 140, 165}));
  w.state.gamePath = "C:\\Games\\TK";
  w.frame();
  EXPECT_EQ(w.canvas.pixel(234, 108), (Rgb{80, 175, 95}));
  EXPECT_TRUE(anyPixel(w.canvas, {244, 120, 100, 8}, {140, 230, 165}));
  // The mod field further down stays neutral, because only the game path was set.
  EXPECT_EQ(w.canvas.pixel(234, 230), (Rgb{85, 85, 110}));
}

TEST_F(GameFilesPage, ReScanFillsTheFieldOnTheNextFrame) {
  home.write("Downloads/setup_thrask_kovarra_classic_1.exe");
  // The click's frame draws the field before the click is acted on. So the scan fills gamePath at
  // once, but the green outline appears only on the following frame.
  w.click(700, 160);
  EXPECT_EQ(w.canvas.pixel(234, 108), (Rgb{180, 80, 95}));  // drawn before the test
  EXPECT_EQ(w.state.gamePath, joinPath(joinPath(home.str(), "Downloads"),
                                       "setup_thrask_kovarra_classic_1.exe"));
  EXPECT_TRUE(w.state.gamePathIsInstaller);
  w.frame();
  EXPECT_EQ(w.canvas.pixel(234, 108), (Rgb{80, 175, 95}));
}

TEST_F(GameFilesPage, BrowseButtonsOpenTheBrowserTheirWay) {
  // The click at x 300 opens the file browser for target 0 in Downloads, and the one at x 500
  // opens folder mode in the home folder. The one on the lower row opens the file browser for
  // target 1. isOpen is reset between clicks so that the next click reaches the page and not the
  // open browser.
  w.click(300, 160);
  EXPECT_TRUE(w.state.browser.isOpen);
  EXPECT_FALSE(w.state.browser.folderMode);
  EXPECT_EQ(w.state.browser.target, 0);
  EXPECT_EQ(w.state.browser.currentDir, joinPath(home.str(), "Downloads"));
  w.state.browser.isOpen = false;

  w.click(500, 160);
  EXPECT_TRUE(w.state.browser.isOpen);
  EXPECT_TRUE(w.state.browser.folderMode);
  EXPECT_EQ(w.state.browser.currentDir, home.str());
  w.state.browser.isOpen = false;

  w.click(300, 280);
  EXPECT_TRUE(w.state.browser.isOpen);
  EXPECT_FALSE(w.state.browser.folderMode);
  EXPECT_EQ(w.state.browser.target, 1);
}

// Without Downloads in the home folder, the browser starts in the one the
// system names (Windows; moved elsewhere), else in the home folder.
TEST_F(GameFilesPage, MissingDownloadsFallsBackToTheSystemsThenHome) {
  // The expected folder is worked out from the same two conditions: the system's Downloads when it
  // is non-empty and a directory, else home.
  std::filesystem::remove(home.sub("Downloads"));
  w.click(300, 160);
  const std::string moved = knownFolder(KnownFolder::Downloads);
  EXPECT_EQ(w.state.browser.currentDir, !moved.empty() && pathIsDir(moved) ? moved : home.str());
}

TEST_F(GameFilesPage, UseBaseGameOnlyWithAMod) {
  // With no mod archive, the button at (500, 280) does nothing and is drawn in the disabled fill.
  // A 100-character mod path is shown cut from the front, with "..." first, and the button then
  // clears modArchivePath.
  w.click(500, 280);
  EXPECT_FALSE(w.state.browser.isOpen);
  EXPECT_EQ(w.canvas.pixel(443, 271), (Rgb{42, 42, 54}));  // disabled
  w.state.modArchivePath = std::string(100, 'm');
  w.frame();
  EXPECT_TRUE(anyPixel(w.canvas, {244, 242, 30, 8}, {195, 195, 212}));  // "..." first
  w.click(500, 280);
  EXPECT_TRUE(w.state.modArchivePath.empty());
}

TEST(OptionsPage, CheckBoxBandsReachX793AndDoNotConsumeTheClick) {
  Wizard w;
  w.state.page = WizardPage::Options;
  // Clicks at y 100 leave enableCoop alone, and the one at (793, 117) sets it. Each other check
  // follows a single click, so a click inside a band flips its flag and a click outside any band
  // changes nothing.
  w.click(750, 100);
  EXPECT_FALSE(w.state.enableCoop);
  w.click(793, 117);
  EXPECT_TRUE(w.state.enableCoop);
  w.click(794, 100);
  EXPECT_TRUE(w.state.enableCoop);
  w.click(234, 130);
  EXPECT_FALSE(w.state.createShortcuts);
  w.click(400, 185);
  EXPECT_TRUE(w.state.enableAdultContent);
  w.click(400, 186);  // one below the band
  EXPECT_TRUE(w.state.enableAdultContent);
  w.click(400, 125);  // between two bands
  EXPECT_FALSE(w.state.createShortcuts);
}

TEST(OptionsPage, LanguageButtons) {
  Wizard w;
  w.state.page = WizardPage::Options;
  w.frame();
  EXPECT_EQ(w.canvas.pixel(236, 246), (Rgb{138, 78, 36}));  // Auto is primary
  // Buttons sit in columns 196 pixels apart from x 234, in rows at y 244 and 280. The third button
  // of the second row gives index 5 and the second of the first row gives index 1, which fits
  // three buttons to a row, counted row by row.
  w.click(234 + 196 * 2 + 10, 280 + 10);                     // Russkiy
  EXPECT_EQ(w.state.languageIndex, 5);
  w.frame();
  EXPECT_EQ(w.canvas.pixel(236, 246), (Rgb{48, 48, 64}));
  // The mouse is still on the Russkiy button after the click, so it is drawn in the hovered form
  // of the primary colour.
  EXPECT_EQ(w.canvas.pixel(234 + 392 + 2, 282), (Rgb{162, 96, 46}));  // primary, hovered
  w.click(234 + 196 + 10, 244 + 10);  // English
  EXPECT_EQ(w.state.languageIndex, 1);
  // Each button is narrower than 196, so x 234 + 189 falls in the gap and the index stays 1.
  w.click(234 + 184 + 5, 250);  // the gap between two buttons
  EXPECT_EQ(w.state.languageIndex, 1);
}

TEST(InstallingPage, ProgressBarAndLog) {
  Wizard w;
  w.state.page = WizardPage::Installing;
  w.frame();
  EXPECT_EQ(w.canvas.pixel(237, 121), (Rgb{16, 15, 24}));  // no fill at 0
  EXPECT_TRUE(anyPixel(w.canvas, {234, 94, 200, 8}, {235, 235, 245}));  // "Ready to install."
  w.state.job.progress = 100;
  // stdout is captured around logLine so its echo does not reach the test output.
  testing::internal::CaptureStdout();
  // Thirteen 70-character lines are logged, but only twelve rows are drawn, each cut to 64
  // characters of 9 pixels, 576 pixels in all.
  for (int i = 1; i <= 13; ++i) w.state.logLine(std::string(70, 'H'));
  testing::internal::GetCapturedStdout();
  w.frame();
  EXPECT_EQ(w.canvas.pixel(236 + 591, 141), (Rgb{45, 145, 110}));
  EXPECT_EQ(w.canvas.pixel(236 + 592, 141), (Rgb{16, 15, 24}));  // 592 wide, then the trough
  // 12 lines, the last at y = 370; each cut at 64 characters.
  EXPECT_TRUE(anyPixel(w.canvas, {244, 370, 9 * 64, 8}, {185, 195, 210}));
  EXPECT_FALSE(anyPixel(w.canvas, {244 + 9 * 64, 172, 60, 210}, {185, 195, 210}));
  EXPECT_FALSE(anyPixel(w.canvas, {244, 388, 500, 8}, {185, 195, 210}));
}

TEST(InstallingPage, OnePercentFillsFivePixels) {
  Wizard w;
  w.state.page = WizardPage::Installing;
  // The bar width is 592 * 1 / 100, which truncates to 5, so columns 236 to 240 fill and 241 is
  // trough.
  w.state.job.progress = 1;  // 592 > 99: a 5-pixel bar
  w.frame();
  EXPECT_EQ(w.canvas.pixel(240, 130), (Rgb{45, 145, 110}));
  EXPECT_EQ(w.canvas.pixel(241, 130), (Rgb{16, 15, 24}));
}

TEST(CompletePage, LaunchBoxToggles) {
  Wizard w;
  w.state.page = WizardPage::Complete;
  w.frame();
  EXPECT_EQ(w.canvas.pixel(234, 290), (Rgb{185, 115, 55}));
  // launchAfterFinish starts set, since this first click clears it. The band ends at y 309, so the
  // click at y 310 leaves it cleared, and x 234 at y 288 sets it again.
  w.click(790, 309);
  EXPECT_FALSE(w.state.launchAfterFinish);
  w.click(790, 310);
  EXPECT_FALSE(w.state.launchAfterFinish);
  w.click(234, 288);
  EXPECT_TRUE(w.state.launchAfterFinish);
}

// A failed install names its log under the log box, in red, and Open Log
// hands it to the system's program for text files (here a recording
// stand-in: xdg-open on Linux; on Windows the shell's "open" of a file
// type registered for the test). Before the failure the band is empty.
struct OpenLog : InstallSandbox {
  Wizard w;
  // An empty source folder as the game path makes runInstallation fail. The log path has spaces in
  // both the folder and the file name, so the opener must receive it as one argument.
  void failAnInstall() {
    root.mkdir("empty-src");
    w.state.gamePath = root.subStr("empty-src");
    w.state.logFile = root.subStr("logs of mine/failed run.tkrlog");
    root.mkdir("logs of mine");
    w.state.page = WizardPage::Installing;
    w.frame();
    // Before the failure, the band under the log box holds no red at all.
    EXPECT_FALSE(anyPixel(w.canvas, {234, 412, 596, 32}, {230, 100, 110}));
    testing::internal::CaptureStdout();
    // runInstallation is called directly and job.failed is read right after it returns, so the
    // failure is settled before the next frame draws the band.
    w.state.runInstallation();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(w.state.job.failed.load());
    w.frame();
  }
};

TEST_F(OpenLog, AFailedInstallNamesItsLogAndOpenLogOpensIt) {
  std::string opener = "xdg-open";
  if (hasFixedWindowsLocations()) {
    // A file type of the test's own, opened by the stand-in: the user's
    // classes, as Windows reads them, and the machine's, which Wine 8 reads.
    opener = "opener";
    const std::string program = pathToUtf8(installStandIn(root.sub("opener"), "opener.exe"));
    bool registered = false;
    for (const char* hive : {"HKCU", "HKLM"}) {
      const std::string classes = std::string(hive) + "\\Software\\Classes\\";
      const bool made = runProcessAndWait("reg add " + classes + ".tkrlog /ve /d TkrTestLog /f", "") &&
                        runProcessAndWait("reg add " + classes + "TkrTestLog\\shell\\open\\command /ve /d \"\\\"" +
                                         program + "\\\" \\\"%1\\\"\" /f",
                                          "");
      registered = registered || made;
    }
    ASSERT_TRUE(registered);
  } else {
    installStandIn(root.sub("tools"), "xdg-open");
  }
  failAnInstall();
  EXPECT_TRUE(anyPixel(w.canvas, {234, 424, 80, 8}, {230, 100, 110}));    // "Details: "
  EXPECT_TRUE(anyPixel(w.canvas, {315, 424, 400, 8}, {230, 100, 110}));   // the path
  EXPECT_EQ(w.canvas.pixel(736, 418), palette::buttonFill);              // Open Log, enabled
  w.click(780, 428);
  std::vector<RecordedRun> runs;
  // Opening runs apart from the click, so record.txt is polled up to 3000 times, 10 ms apart,
  // until a run of the opener shows up.
  for (int i = 0; i < 3000 && runs.empty(); ++i) {
    for (RecordedRun& r : readRecordedRuns(root.sub("record.txt"))) {
      if (r.program == opener) runs.push_back(r);
    }
    if (runs.empty()) SDL_Delay(10);
  }
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_FALSE(runs[0].args.empty());
  // The last argument must name the same file as the failed run's log, compared as filesystem
  // entries rather than as text.
  EXPECT_TRUE(std::filesystem::equivalent(*pathFromUtf8(runs[0].args.back()), root.sub("logs of mine/failed run.tkrlog")));
  // The test's file-type keys are deleted from both hives again, on Windows only.
  for (const char* key : {"HKCU\\Software\\Classes\\.tkrlog", "HKCU\\Software\\Classes\\TkrTestLog",
                          "HKLM\\Software\\Classes\\.tkrlog", "HKLM\\Software\\Classes\\TkrTestLog"}) {
    if (hasFixedWindowsLocations()) runProcessAndWait("reg delete " + std::string(key) + " /f", "");
  }
}

TEST_F(OpenLog, WithNoProgramToOpenItTheButtonIsDisabled) {
  // Runs only where the system has no program to open files. The button must then be disabled, and
  // a click must leave no new xdg-open run in the record.
  if (systemCanOpenFiles()) GTEST_SKIP() << "this system always has one";
  failAnInstall();
  EXPECT_EQ(w.canvas.pixel(736, 418), palette::disabledFill);
  w.click(780, 428);
  EXPECT_TRUE(readRecordedRuns(root.sub("record.txt")).empty() ||
              readRecordedRuns(root.sub("record.txt")).back().program != "xdg-open");
}

}  // namespace
