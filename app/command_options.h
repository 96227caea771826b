#pragma once
// The command line: --help, --version, --install and the options that fill
// the pages (or, with --install, the job) in place of the player's clicks.
// A bad command line is refused before anything is looked at or written.

#include <optional>
#include <string>
#include <vector>

struct WizardState;

struct CommandOptions {
  enum class Action { Wizard, Install, Help, Version, Uninstall, Verify, Repair };
  Action action = Action::Wizard;
  std::optional<std::string> game;  // --game PATH
  std::optional<std::string> mod;   // --mod PATH
  bool noMod = false;               // --no-mod
  std::optional<std::string> dir;   // --dir PATH
  std::optional<int> language;      // --language, as an index into kLanguages
  bool noCoop = false, adult = false, noShortcuts = false;
  std::optional<std::string> logFile;  // --log FILE
  // --uninstall [/S] [FOLDER], read as it always was.
  bool uninstallQuiet = false;
  std::string uninstallFolder;
  // --verify [FOLDER] and --repair [FOLDER]: the installation to check
  // (empty: the one found).
  std::string verifyFolder;
  // The one line a bad command line gets on standard error; empty when
  // the command line is good.
  std::string error;
};

// Reads the arguments after the program's name. Both "--opt VALUE" and
// "--opt=VALUE" are taken.
CommandOptions parseCommandOptions(const std::vector<std::string>& args);

// A path from the command line: absolute (the job's programs run in other
// folders), with the system's own separators; as given when it is not a
// path this system can hold (or empty).
std::string fullPath(const std::string& given);

// What --help prints: the usage, one line per option.
std::string usageText();

// Puts the options into the state, over what it found by itself and what
// the automation variables said. Paths become absolute, in the system's
// own separators.
void applyCommandOptions(const CommandOptions& options, WizardState& state);
