/*
 * Tests of WizardState: its starting choices, the language table, logLine's 12-line window and its
 * echo to stdout, and how detected sources are applied over earlier values. The AutoDetectApplied
 * fixture runs detection inside HomeSandbox, whose home and env members set up files and
 * environment variables for each case.
 */
#include "state/wizard_state.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text_path.h"
#include "tests/home_sandbox.h"
#include "tests/install_fixture.h"
#include "platform/ini_file.h"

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
  // languageIndex 0 must be the Auto entry.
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
  // The loop walks kLanguageCount entries, so both local arrays need at least that many items.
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
  // An empty line is kept like any other and also becomes the status text.
  EXPECT_EQ(s.job.logLines.back(), "");
  EXPECT_EQ(s.job.statusText, "");
  std::string expected;
  // Every line, dropped ones included, is echoed with the prefix and a newline.
  for (int i = 1; i <= 13; ++i) expected += "[TKR-Setup] line " + std::to_string(i) + "\n";
  expected += "[TKR-Setup] \n";
  EXPECT_EQ(out, expected);
}

TEST(LogLine, ThirteenCallsKeepLinesTwoToThirteen) {
  WizardState s;
  testing::internal::CaptureStdout();
  for (int i = 1; i <= 13; ++i) s.logLine(std::to_string(i));
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(s.job.logLines.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(s.job.logLines[i], std::to_string(i + 2));
  // statusText follows the last line logged.
  EXPECT_EQ(s.job.statusText, "13");
}

// What detection found, applied by the wizard: the environment replaces,
// the scan fills only what is empty.
struct AutoDetectApplied : HomeSandbox {
  WizardState s;
};

TEST_F(AutoDetectApplied, EnvironmentOverridesAndReScanKeepsPicks) {
  home.write("Downloads/setup_thrask_kovarra_a.exe");
  home.mkdir("gog-folder");
  home.mkdir("mod-folder");
  env.set("TKR_SETUP_GOG_PATH", home.subStr("gog-folder"));
  env.set("TKR_SETUP_MOD_PATH", home.subStr("mod-folder"));
  // Both variables name existing folders, so they win over the installer file in Downloads, and a
  // folder as game path is not marked as an installer.
  s.autoDetectSources();
  EXPECT_EQ(s.gamePath, home.subStr("gog-folder"));
  EXPECT_FALSE(s.gamePathIsInstaller);
  EXPECT_EQ(s.modArchivePath, home.subStr("mod-folder"));

  // A pick by hand survives a re-scan, but the variable puts its value back.
  s.gamePath = "picked";
  // unset returns the guard, so the calls chain.
  env.unset("TKR_SETUP_GOG_PATH").unset("TKR_SETUP_MOD_PATH");
  s.modArchivePath.clear();
  home.write("Downloads/sci-7609-va.7z");
  // The scan fills the emptied mod path from the new archive but leaves the hand-picked game path
  // alone.
  s.autoDetectSources();
  EXPECT_EQ(s.gamePath, "picked");
  EXPECT_EQ(s.modArchivePath, in("Downloads", "sci-7609-va.7z"));
  env.set("TKR_SETUP_GOG_PATH", home.subStr("gog-folder"));
  // Once set again, the variable replaces the hand pick.
  s.autoDetectSources();
  EXPECT_EQ(s.gamePath, home.subStr("gog-folder"));
}

TEST_F(AutoDetectApplied, OverridesThatNameNothingAreIgnored) {
  // An empty variable and one naming a missing path are both ignored: the pick is kept and nothing
  // is filled.
  env.set("TKR_SETUP_GOG_PATH", "").set("TKR_SETUP_MOD_PATH", home.subStr("nothing"));
  s.gamePath = "kept";
  s.autoDetectSources();
  EXPECT_EQ(s.gamePath, "kept");
  EXPECT_TRUE(s.modArchivePath.empty());
}

}  // namespace
