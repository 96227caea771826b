/*
 * Turns the program's arguments into a CommandOptions record, refuses options that cannot go
 * together, and later copies the chosen values into a WizardState. main calls parseCommandOptions
 * first and acts on its action and error before it calls applyCommandOptions, which passes each
 * path through fullPath. --uninstall is looked for anywhere and read by its own rules, so the
 * general parser never sees that command line. Parsing stops at the first fault, and refusal turns
 * it into the single line kept in error.
 */
#include "app/command_options.h"

#include <filesystem>
#include <system_error>

#include "state/wizard_state.h"
#include "platform/text_path.h"
#include "platform/os.h"

namespace fs = std::filesystem;

namespace {

const char* const kProgram = "tkr-setup";

// Every refusal reads the same way, e.g. "tkr-setup: --dir needs a path (the installation folder)
// (see --help)".
std::string refusal(const std::string& what) { return std::string(kProgram) + ": " + what + " (see --help)"; }

}  // namespace

// Empty input comes back empty. A path that cannot be converted comes back untouched. If
// fs::absolute fails, the path as given is kept. In every converted case make_preferred switches
// the separators to the system's own.
std::string fullPath(const std::string& given) {
  if (given.empty()) return given;
  const std::optional<fs::path> path = pathFromUtf8(given);
  if (!path) return given;
  std::error_code ec;
  fs::path full = fs::absolute(*path, ec);
  if (ec) full = *path;
  return pathToUtf8(full.make_preferred());
}

CommandOptions parseCommandOptions(const std::vector<std::string>& args) {
  CommandOptions o;
  // --uninstall keeps its own reading: /S anywhere, and the first other
  // argument after it names the installation.
  for (const std::string& arg : args) {
    // A --uninstall in any position switches the whole command line to this reading, so "--install
    // --uninstall" uninstalls.
    if (arg == "--uninstall") o.action = CommandOptions::Action::Uninstall;
  }
  if (o.action == CommandOptions::Action::Uninstall) {
    bool seen = false;
    for (const std::string& arg : args) {
      if (arg == "--uninstall") {
        seen = true;
      } else if (arg == "/S" || arg == "/s") {
        o.uninstallQuiet = true;
      } else if (seen && o.uninstallFolder.empty()) {
        o.uninstallFolder = arg;
      }
    }
    return o;
  }

  bool install = false, help = false, version = false, verify = false, repair = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    // Only arguments that begin with "--" are split at '='. "--dir=" becomes the name "--dir" with
    // an empty inline value, which value() then refuses.
    if (name.rfind("--", 0) == 0) {
      if (const std::size_t eq = name.find('='); eq != std::string::npos) {
        inlineValue = name.substr(eq + 1);
        name.erase(eq);
      }
    }
    // The value of an option that takes one: after "=", else the next argument.
    const auto value = [&](const char* what) -> std::optional<std::string> {
      std::string v;
      // A next argument that is itself an option ("--game --install")
      // leaves this one without its value.
      if (inlineValue) {
        v = *inlineValue;
      } else if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
        v = args[++i];
      }
      // A missing value and an empty one ("--dir=" or an empty next argument) are refused alike.
      if (v.empty()) {
        o.error = refusal(name + " needs " + what);
        return std::nullopt;
      }
      return v;
    };
    // Repeating a flag is harmless, but any inline value is refused, e.g. "--install=yes".
    const auto flag = [&](bool& field) {
      if (inlineValue) {
        o.error = refusal(name + " takes no value");
        return;
      }
      field = true;
    };
    if (name == "--help" || name == "-h" || name == "/?" || name == "-?") {
      flag(help);
    } else if (name == "--version") {
      flag(version);
    } else if (name == "--install") {
      flag(install);
    } else if (name == "--verify") {
      flag(verify);
    } else if (name == "--repair") {
      flag(repair);
    } else if (name == "--game") {
      o.game = value("a path (the GOG installer .exe or the game folder)");
    } else if (name == "--mod") {
      o.mod = value("a path (the mod archive .7z or its folder)");
    } else if (name == "--no-mod") {
      flag(o.noMod);
    } else if (name == "--dir") {
      o.dir = value("a path (the installation folder)");
    } else if (name == "--log") {
      o.logFile = value("a file name");
    } else if (name == "--language") {
      if (const std::optional<std::string> code = value("one of auto, en, de, fr, pl, ru")) {
        for (int j = 0; j < kLanguageCount; ++j) {
          // The comparison is case-insensitive because the code is lowercased first, so "RU"
          // matches the table's "ru"; the test expects index 5 for it.
          if (toLowerAscii(*code) == kLanguages[j].code) o.language = j;
        }
        if (!o.language) o.error = refusal("--language takes auto, en, de, fr, pl or ru, not \"" + *code + "\"");
      }
    } else if (name == "--no-coop") {
      flag(o.noCoop);
    } else if (name == "--adult") {
      flag(o.adult);
    } else if (name == "--no-shortcuts") {
      flag(o.noShortcuts);
    } else if (!name.empty() && (name[0] == '-' || (name[0] == '/' && name.find_first_of("/\\", 1) == std::string::npos))) {
      o.error = refusal("unknown option \"" + name + "\"");
    } else if ((verify || repair) && o.verifyFolder.empty()) {
      o.verifyFolder = name;  // --verify FOLDER, --repair FOLDER
    } else {
      o.error = refusal("unexpected argument \"" + name + "\"");
    }
    // Returning on the first fault keeps error to one line, and the remaining arguments are not
    // read.
    if (!o.error.empty()) return o;
  }
  if (o.mod && o.noMod) {
    o.error = refusal("--mod and --no-mod cannot go together");
    return o;
  }
  // These checks run after the loop, so the order of the options does not matter: "--dir x
  // --verify" is refused just like "--verify --dir x".
  if (verify && (install || repair || o.game || o.mod || o.noMod || o.dir || o.language || o.noCoop || o.adult ||
                 o.noShortcuts)) {
    o.error = refusal("--verify takes only a folder and --log");
    return o;
  }
  if (repair && (install || o.noMod || o.dir || o.language || o.noCoop || o.adult || o.noShortcuts)) {
    o.error = refusal("--repair takes only a folder, --game, --mod and --log");
    return o;
  }
  // Help outranks version, which outranks install, then verify, then repair; "--install --help"
  // therefore prints help. The conflict checks above still run first, so "--verify --install
  // --help" is refused.
  if (help) {
    o.action = CommandOptions::Action::Help;
  } else if (version) {
    o.action = CommandOptions::Action::Version;
  } else if (install) {
    o.action = CommandOptions::Action::Install;
  } else if (verify) {
    o.action = CommandOptions::Action::Verify;
  } else if (repair) {
    o.action = CommandOptions::Action::Repair;
  }
  return o;
}

std::string usageText() {
  return "Usage: tkr-setup [options]\n"
         "Installs the native 64-bit port of Thrask Kovarra: Vestrova from your GOG copy. Without --install the\n"
         "wizard opens with its pages filled from the options; every option can be left out.\n"
         "\n"
         "  --install             install without a window, printing each step (exit code 0: installed)\n"
         "  --game PATH           the GOG installer (.exe) or the installed game folder (default: found by Setup)\n"
         "  --mod PATH            the Vestrova mod archive SCI-7609-VA.7z or its folder (default: found by Setup)\n"
         "  --no-mod              install the base game only\n"
         "  --dir PATH            the installation folder itself (default: where the wizard would install)\n"
         "  --language CODE       auto, en, de, fr, pl or ru (default: auto, checked against the game files)\n"
         "  --no-coop             leave the 1-6 player local controller co-op off\n"
         "  --adult               turn the uncensored adult NPC content on\n"
         "  --no-shortcuts        make no desktop or Start Menu shortcuts\n"
         "  --log FILE            write the install log to FILE (default: TKR-Setup-<date>-<time>.log in the temp folder)\n"
         "  --uninstall [/S] [FOLDER]  remove the installation in FOLDER (/S: without a window)\n"
         "  --verify [FOLDER]     check every installed file against its recorded size and checksum\n"
         "                        (default: the installation Setup finds; exit code 0: whole, 1: not)\n"
         "  --repair [FOLDER]     install again what --verify finds missing or changed, from the sources that\n"
         "                        made the installation (or --game and --mod where they are now)\n"
         "  --version             print the version and exit\n"
         "  -h, --help, /?        print this help and exit\n"
         "\n"
         "Options win over the TKR_SETUP_* environment variables. Exit codes: 0 done, 1 the installation\n"
         "failed or was stopped (its ERROR line says why; the log tells the whole story), 2 a bad command line.\n";
}

void applyCommandOptions(const CommandOptions& o, WizardState& state) {
  if (o.game) {
    state.gamePath = fullPath(*o.game);
    // The path counts as an installer when it is an existing file, or when it is not an existing
    // folder and ends in ".exe" in any case. A not-yet-existing "later/setup_x.EXE" therefore
    // counts.
    state.gamePathIsInstaller = pathIsFile(state.gamePath) || (!pathIsDir(state.gamePath) &&
                                                              endsWithNoCase(state.gamePath, ".exe"));
  }
  if (o.mod) state.modArchivePath = fullPath(*o.mod);
  // This clears an archive path that was found automatically; --mod and --no-mod never both arrive
  // here.
  if (o.noMod) state.modArchivePath.clear();
  if (o.dir) state.installLocation = fullPath(*o.dir);
  if (o.language) state.languageIndex = *o.language;
  if (o.noCoop) state.enableCoop = false;
  if (o.adult) state.enableAdultContent = true;
  if (o.noShortcuts) state.createShortcuts = false;
  // Each field is overwritten only when its option was given, so values found earlier or set by
  // the environment survive otherwise.
  if (o.logFile) state.logFile = fullPath(*o.logFile);
}
