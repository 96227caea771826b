#include "app/command_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/wizard_state.h"
#include "platform/os.h"
#include "tests/temp_dir.h"

namespace {

using Action = CommandOptions::Action;

// What the shell test cannot tell apart by exit codes: which action a
// command line asks for, and the spellings of a value.
TEST(CommandOptions, ActionsAndValueSpellings) {
  struct Row {
    std::vector<std::string> args;
    Action action;
    bool good;
  } rows[] = {
      {{}, Action::Wizard, true},
      {{"--install", "--help"}, Action::Help, true},  // help wins, whatever else is asked
      {{"/?"}, Action::Help, true},
      {{"--version", "--install"}, Action::Version, true},
      {{"--install", "--game=C:/Games/x.exe", "--language=RU"}, Action::Install, true},
      {{"--dir="}, Action::Wizard, false},                // an empty value is no value
      {{"--log"}, Action::Wizard, false},
      {{"--uninstall", "/S", "--whatever"}, Action::Uninstall, true},  // read as it always was
      {{"/SILENT"}, Action::Wizard, false},
      {{"--no-mod", "--mod", "a.7z"}, Action::Wizard, false},
  };
  for (const Row& row : rows) {
    const CommandOptions o = parseCommandOptions(row.args);
    SCOPED_TRACE(row.args.empty() ? std::string("(none)") : row.args.front());
    EXPECT_EQ(o.error.empty(), row.good) << o.error;
    if (row.good) {
      EXPECT_EQ(o.action, row.action);
    }
  }
  const CommandOptions o = parseCommandOptions({"--game=C:/Games/x.exe", "--language=RU"});
  EXPECT_EQ(o.game, "C:/Games/x.exe");
  EXPECT_EQ(o.language, 5);
  EXPECT_EQ(parseCommandOptions({"--uninstall", "/S", "--whatever"}).uninstallFolder, "--whatever");
}

// The options fill the state over what was found; paths become absolute.
TEST(CommandOptions, FillTheChoicesOverWhatWasFound) {
  TempDir root;
  WizardState s;
  s.gamePath = "found.exe";
  s.gamePathIsInstaller = true;
  s.modArchivePath = "found.7z";
  root.write("my game/Data/a.rvk");
  applyCommandOptions(parseCommandOptions({"--game", root.subStr("my game"), "--no-mod", "--dir", "relative dir",
                                           "--language", "pl", "--no-coop", "--adult", "--no-shortcuts"}),
                      s);
  EXPECT_EQ(s.gamePath, root.subStr("my game"));
  EXPECT_FALSE(s.gamePathIsInstaller);
  EXPECT_TRUE(s.modArchivePath.empty());
  EXPECT_TRUE(pathFromUtf8(s.installLocation)->is_absolute());
  EXPECT_EQ(pathFromUtf8(s.installLocation)->filename(), "relative dir");
  EXPECT_EQ(s.languageIndex, 4);
  EXPECT_FALSE(s.enableCoop);
  EXPECT_TRUE(s.enableAdultContent);
  EXPECT_FALSE(s.createShortcuts);
  const InstallChoices c = s.installChoices();
  EXPECT_EQ(c.installLocation, s.installLocation);
  EXPECT_EQ(c.languageIndex, 4);
  // An installer given by a name that is not there yet still counts as one.
  applyCommandOptions(parseCommandOptions({"--game", "later/setup_x.EXE"}), s);
  EXPECT_TRUE(s.gamePathIsInstaller);
}

}  // namespace
