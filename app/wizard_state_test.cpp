/*
 * Tests for the wizard's shared state: its starting choices, the language table, the bounded log
 * history, and the hand-off from the install worker to the frame. logLine keeps only the last
 * twelve lines in job.logLines and mirrors the newest into job.statusText. It also echoes every
 * line to standard output with the "[TKR-Setup] " prefix, so tests that log capture stdout first.
 */
#include "app/wizard_state.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/install_fixture.h"
#include "platform/ini_file.h"
#include "tests/wizard_driver.h"

namespace {

TEST(WizardState, StartsWithTheDocumentedChoices) {
  WizardState s;
  EXPECT_EQ(s.page.load(), WizardPage::Welcome);
  EXPECT_TRUE(s.gamePath.empty());
  EXPECT_FALSE(s.gamePathIsInstaller);
  EXPECT_TRUE(s.modArchivePath.empty());
  EXPECT_TRUE(s.enableCoop);
  EXPECT_TRUE(s.createShortcuts);
  EXPECT_FALSE(s.enableAdultContent);
  EXPECT_TRUE(s.launchAfterFinish);
  EXPECT_STREQ(kLanguages[s.languageIndex].label, "Auto");
  EXPECT_EQ(s.job.progress.load(), 0);
  EXPECT_FALSE(s.job.running.load());
  EXPECT_FALSE(s.job.succeeded.load());
  EXPECT_EQ(s.job.statusText, "Ready to install.");
  EXPECT_TRUE(s.job.logLines.empty());
  EXPECT_FALSE(s.browser.isOpen);
}

TEST(WizardState, LanguageTable) {
  const char* labels[] = {"Auto", "English", "Deutsch", "Francais", "Polski", "Russkiy"};
  const char* codes[] = {"auto", "en", "de", "fr", "pl", "ru"};
  for (int i = 0; i < kLanguageCount; ++i) {
    EXPECT_STREQ(kLanguages[i].label, labels[i]);
    EXPECT_STREQ(kLanguages[i].code, codes[i]);
  }
}

TEST(LogLine, KeepsTheLastTwelveAndEchoesEveryLine) {
  WizardState s;
  testing::internal::CaptureStdout();
  for (int i = 1; i <= 13; ++i) s.logLine("line " + std::to_string(i));
  s.logLine("");
  const std::string out = testing::internal::GetCapturedStdout();

  ASSERT_EQ(s.job.logLines.size(), 12u);
  EXPECT_EQ(s.job.logLines.front(), "line 3");
  EXPECT_EQ(s.job.logLines[10], "line 13");
  EXPECT_EQ(s.job.logLines.back(), "");
  EXPECT_EQ(s.job.statusText, "");
  std::string expected;
  for (int i = 1; i <= 13; ++i) expected += "[TKR-Setup] line " + std::to_string(i) + "\n";
  expected += "[TKR-Setup] \n";
  EXPECT_EQ(out, expected);
}

// With thirteen calls exactly one line drops out, so index i holds the number i + 2: the history
// runs from 2 to 13.
TEST(LogLine, ThirteenCallsKeepLinesTwoToThirteen) {
  WizardState s;
  testing::internal::CaptureStdout();
  for (int i = 1; i <= 13; ++i) s.logLine(std::to_string(i));
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(s.job.logLines.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(s.job.logLines[i], std::to_string(i + 2));
  EXPECT_EQ(s.job.statusText, "13");
}

struct InstallHandOff : InstallSandbox {};

// The worker runs the job on what the pages chose; the process can wait
// for it, and the next frame shows the Complete page.
TEST_F(InstallHandOff, TheWorkerRunsTheJobAndTheFrameMovesOnOnceItSucceeded) {
  root.write("src/Data/a.rvk");
  Wizard w;
  w.state.gamePath = root.subStr("src");
  w.state.enableCoop = false;
  w.state.logFile = root.subStr("hand-off.log");
  w.state.page = WizardPage::Installing;
  // Captured because the worker logs through logLine, which echoes to stdout.
  testing::internal::CaptureStdout();
  startInstallWorker(w.state);
  waitForInstallWorker(w.state);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(w.state.job.succeeded.load());
  EXPECT_EQ(w.state.job.logPath, root.subStr("hand-off.log"));
  // The cleared enableCoop choice reaches the installed Tkr.ini as "coop = 0".
  EXPECT_NE(readTextFile(root.sub("prefix/game/Tkr.ini")).find("coop = 0"), std::string::npos);
  // After the worker ends, the page is still Installing; only the following frame moves it to
  // Complete.
  EXPECT_EQ(w.state.page.load(), WizardPage::Installing);
  w.frame();
  EXPECT_EQ(w.state.page.load(), WizardPage::Complete);
}

}  // namespace
