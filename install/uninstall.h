#pragma once
// The record of what Setup installed, written as an installation's last
// file, and the uninstall that works from it: every listed file goes,
// then the shortcuts that still lead into the installation, the folders
// left empty and the system's entry. Nothing unlisted is touched.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/install_record.h"

struct InstallReport;
struct InstallRun;

// The files the earlier installation placed and this run does not (another
// version of the mod or the game): staged for removal, unless the player
// changed them (kept); either way no longer listed.
struct DroppedFiles {
  std::size_t removed = 0;
  std::vector<std::string> kept;
};
DroppedFiles stageRemovals(InstallRun& run);

// The record as it will be once the staged files are in place, staged
// with them, so that a run ended during its renames leaves a record of
// every file it placed; the ERROR line when it cannot be written.
std::optional<std::string> stageRecord(InstallRun& run);

// The last step of a successful install: the uninstaller copied into the
// installation, the record (what earlier installs listed and is still
// there, and what this run placed) written whole, and the system's entry.
// False after the failure exit.
bool registerInstallation(InstallReport& report, InstallRun& run);

// What an uninstall of the installation at prefix will do, checked before
// anything is removed.
struct UninstallPlan {
  std::filesystem::path prefix;
  std::vector<std::filesystem::path> files;      // every listed file, inside prefix
  std::vector<std::filesystem::path> shortcuts;  // the listed shortcuts
  std::optional<std::string> refusal;            // the ERROR line when nothing may be removed
};

// The installation the uninstaller works on: the folder named on its
// command line; else the one it was copied into (its own folder's parent,
// when that holds a record); else the one the system's uninstall entry
// names (a folder the player chose); else the one Setup installs into.
std::filesystem::path uninstallPrefix(const std::string& named = {});
UninstallPlan planUninstall(const std::filesystem::path& prefix);

// Removes what plan lists; each line is handed to log as it comes, the
// last one says what was kept. True when every listed file is gone.
bool runUninstall(const UninstallPlan& plan, const std::function<void(const std::string&)>& log);
