#include "install/repair.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "discovery/seven_zip.h"
#include "platform/text_path.h"
#include "install/base_game.h"
#include "install/gog_download.h"
#include "install/install_job.h"
#include "install/installer_look_ahead.h"
#include "install/job_log.h"
#include "install/languages.h"
#include "install/mod_archive.h"
#include "install/uninstall.h"
#include "install/verify.h"
#include "platform/os.h"
#include "platform/stop.h"

namespace fs = std::filesystem;

namespace {

const char* kindName(const std::string& kind) { return kind == "mod" ? "mod archive" : "game source"; }

// Whether the source of kind at path lists the files the recorded listing
// did (its count and digest): a copy of the one recorded, whatever its date.
bool listsTheSame(const std::string& kind, const std::string& path, const InstallRecord::Source& listing) {
  if (kind == "mod") {
    const ModArchiveListing now = listModArchive(findSevenZip(), path, [] { return !stopRequested(); });
    return std::to_string(now.files.size()) == listing.size && modListingDigest(now) == listing.time;
  }
  const std::string innoextract = findInnoextract(fs::path(executableDir()));
  if (innoextract.empty()) return false;
  const InstallerListing now = listInstaller(innoextract, path, [] { return !stopRequested(); }, /*keepFiles=*/true);
  return now.listed && std::to_string(now.files.size()) == listing.size && listingDigest(now) == listing.time;
}

// The ERROR line when the source of kind at path cannot make the files
// again: gone, or (where it was not named anew) another file than the one
// recorded, or a part of its download gone or changed. Nothing when it can.
std::optional<std::string> sourceProblem(const std::string& kind, const std::string& path, const InstallRecord& record,
                                         bool usable, bool named) {
  const std::string option = kind == "mod" ? "--mod" : "--game";
  const InstallRecord::Source now = sourceOf(path);
  if (!pathIsFile(path) && !pathIsDir(path)) {
    return "ERROR: The " + std::string(kindName(kind)) + " \"" + path +
           "\" that made this installation is not there any more. Download it again from GOG (or name where it is " +
           "with " + option + "), then run the repair again.";
  }
  const auto recordedAs = [&](const std::string& what) -> const InstallRecord::Source* {
    const auto it = record.sources.find(what);
    return usable && it != record.sources.end() ? &it->second : nullptr;
  };
  const InstallRecord::Source* recorded = recordedAs(kind);
  if (named || !recorded || recorded->size == "-") return std::nullopt;
  // Another size is another file; another date alone is a copy of it when
  // its listing is the one recorded.
  const InstallRecord::Source* listing = recordedAs(kind + "-listing");
  if (now.size != recorded->size ||
      (now.time != recorded->time && !(listing && listsTheSame(kind, path, *listing)))) {
    return "ERROR: The " + std::string(kindName(kind)) + " \"" + path +
           "\" is no longer the one that made this installation (its size or date changed). Name the one it was " +
           "made from with " + option + ", then run the repair again.";
  }
  // The download's other parts, as they were.
  for (const auto& [what, part] : record.sources) {
    if (kind != "game" || what.rfind("game-part-", 0) != 0) continue;
    if (!pathIsFile(part.path)) {
      return "ERROR: The part \"" + part.path +
             "\" of the GOG download that made this installation is not there any more. Put all of the game's "
             "setup_\u2026.exe and setup_\u2026-N.bin files from GOG beside each other (or name the installer with "
             "--game), then run the repair again.";
    }
    if (sourceOf(part.path).size != part.size) {
      return "ERROR: The part \"" + part.path +
             "\" of the GOG download is no longer the one that made this installation (its size changed). Download "
             "the installer and its .bin parts again from GOG, then run the repair again.";
    }
  }
  return std::nullopt;
}

}  // namespace

int runRepair(const RepairRequest& request) {
  JobLog log;
  const std::function<void(const std::string&)> say = sayingInto(log, request.logFile, "--repair");
  const fs::path prefix = uninstallPrefix(request.folder);
  say("Repairing the installation in \"" + pathToUtf8(prefix) + "\"...");
  // innoextract lists the installer that made the installation while its
  // files are read: the job takes the listing.
  const auto installerAhead = std::make_shared<InstallerLookAhead>();
  const auto startListing = [&](const InstallRecord& record) {
    const auto recordedGame = record.sources.find("game");
    const std::string installer = !request.game.empty()                ? request.game
                                  : recordedGame != record.sources.end() ? recordedGame->second.path
                                                                         : std::string();
    if (!installer.empty() && pathIsFile(installer)) {
      installerAhead->start(findInnoextract(fs::path(executableDir())), installer);
    }
  };
  const CheckOutcome first = checkInstallation(prefix, say, nullptr, startListing);
  if (first.whole) {
    say("The installation is whole: nothing to repair.");
    return 0;
  }
  // A damaged record tells nothing: the sources must be named, and the
  // record is made anew from them.
  const InstallRecord& record = first.record;
  const auto recorded = [&](const char* kind) -> const InstallRecord::Source* {
    const auto it = record.sources.find(kind);
    return first.recordUsable && it != record.sources.end() ? &it->second : nullptr;
  };
  InstallChoices choices;
  choices.gamePath = !request.game.empty() ? request.game : recorded("game") ? recorded("game")->path : std::string();
  choices.modArchivePath = !request.mod.empty() ? request.mod : recorded("mod") ? recorded("mod")->path : std::string();
  if (choices.gamePath.empty()) {
    say("ERROR: Setup cannot tell what this installation was made from. Name the GOG installer or the game folder "
        "with --game (and the mod archive with --mod), then run the repair again.");
    return 1;
  }
  for (const auto& [kind, path, named] : {std::tuple{std::string("game"), choices.gamePath, !request.game.empty()},
                                          std::tuple{std::string("mod"), choices.modArchivePath, !request.mod.empty()}}) {
    if (path.empty()) continue;
    if (const std::optional<std::string> line = sourceProblem(kind, path, record, first.recordUsable, named)) {
      say(*line);
      return 1;
    }
  }
  // Started from the copy in the installation (the system's list of
  // programs), Setup finds its package where the record says it was.
  if (const InstallRecord::Source* package = recorded("package"); package && !envValue("TKR_PKG_DIR") &&
                                                                  pathIsDir(package->path)) {
    setEnvValue("TKR_PKG_DIR", package->path);
  }
  choices.gamePathIsInstaller = pathIsFile(choices.gamePath);
  choices.installLocation = pathToUtf8(prefix);
  const auto option = [&](const char* name, const char* otherwise) {
    const auto it = record.options.find(name);
    return it == record.options.end() ? std::string(otherwise) : it->second;
  };
  choices.languageIndex = 0;
  for (int i = 1; i < kLanguageCount; ++i) {
    if (option("language", "auto") == kLanguages[i].code) choices.languageIndex = i;
  }
  choices.enableCoop = option("coop", "1") == "1";
  choices.enableAdultContent = option("adult", "0") == "1";
  choices.createShortcuts = option("shortcuts", "1") == "1";
  say("Installing again what is missing or changed, from \"" + choices.gamePath + "\"" +
      (choices.modArchivePath.empty() ? std::string() : " and \"" + choices.modArchivePath + "\"") + "...");
  // What the check found whole is not read again.
  choices.checkedWhole = first.wholeFiles;
  choices.installerAhead = installerAhead;
  InstallReport report;
  if (!runInstallJob(std::move(choices), report)) return 1;
  say("Checking the repaired installation...");
  // What the job wrote is read again; what it kept was read moments ago.
  return checkInstallation(prefix, say, &first).whole ? 0 : 1;
}
