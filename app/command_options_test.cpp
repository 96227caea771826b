#include "app/command_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/wizard_state.h"
#include "platform/os.h"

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
      {{"--uninstall", "/S", "--whatever"}, Action::Uninstall, true},  // read as it always was
      {{"/SILENT"}, Action::Wizard, false},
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

// What the shell table's whole install cannot show: a relative folder
// made absolute, the mod found dropped by --no-mod, and an installer named
// by a path that is not there yet still taken for one.
TEST(CommandOptions, FillTheChoicesOverWhatWasFound) {
  WizardState s;
  s.modArchivePath = "found.7z";
  applyCommandOptions(parseCommandOptions({"--no-mod", "--dir", "relative dir", "--game", "later/setup_x.EXE"}), s);
  EXPECT_TRUE(s.modArchivePath.empty());
  EXPECT_TRUE(pathFromUtf8(s.installLocation)->is_absolute());
  EXPECT_EQ(pathFromUtf8(s.installLocation)->filename(), "relative dir");
  EXPECT_TRUE(s.gamePathIsInstaller);
  EXPECT_EQ(s.installChoices().installLocation, s.installLocation);
}

}  // namespace
