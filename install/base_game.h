#pragma once
// The base game: an installer unpacked (innoextract, else the installer in
// silent mode) or a folder used as it is; its Data folder copied into the
// installation.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/gog_download.h"
#include "install/install_run.h"
#include "install/space_plan.h"

// The two command lines, exactly as the tools receive them.
std::string innoextractCommand(const std::string& innoextract, const std::string& outputDir,
                               const std::string& installer);
std::string silentInstallerCommand(const std::string& installer, const std::string& outputDir);

// How long the GOG installer run silently may go without writing anything
// into its folder before it is taken for hung (waiting for a part of the
// download, or for an answer in a window nobody sees) and ended. Tests
// shorten it.
inline std::chrono::milliseconds installerStallLimit = std::chrono::minutes(3);

// Whether a base-game file (its lowered relative path) stays out of the copy.
bool excludedFromBaseCopy(const std::string& loweredRelative);

// Describes the base copy from sourceData into the installation's
// game/Data; renamed: its files are moved by a rename on one volume.
struct WritePlan;
std::optional<WalkError> describeBaseFolder(const std::filesystem::path& sourceData, bool renamed, WritePlan& plan,
                                            TreeSummary& summary);

// innoextract: the one beside the setup executable in exeDir, else the
// one on the search path; empty when there is none.
std::string findInnoextract(const std::filesystem::path& exeDir);

// The Data folder of the game in sourceDir, or an empty path: looked up in
// sourceDir itself and in its "Thrask Kovarra Classic" subfolder, and, with
// alsoInApp (an innoextract output folder), then the same way in its "app"
// subfolder. sourceDir becomes the folder that holds the Data folder found.
std::filesystem::path findGameData(std::filesystem::path& sourceDir, bool alsoInApp);

// The step in two halves, with the run's plan between them: findBaseGame
// unpacks an installer (or takes the folder) and finds its Data folder;
// copyBaseGame then brings its files into the installation. Each returns
// false when the job failed (its ERROR line is logged). What the installer
// run silently registered is taken back once its files are out of the
// scratch folder, on every way out, a thrown one too.
struct BaseGameStep {
  std::filesystem::path data;  // the source's Data folder
  bool extracted = false;      // unpacked into the scratch folder: ours to move
  bool renamed = false;        // and on the installation's volume: moved by a rename
  bool targetsNew = false;     // the installation has no game/Data yet
  // Filled by the plan before the copy: the files it takes, the bytes the
  // copies write, and their names for the record where the whole folder
  // may move in one rename.
  TreeSummary files;
  std::uint64_t copyBytes = 0;
  std::vector<std::string> movedTargets;

  InstallerTraces traces;
  std::filesystem::path extractDir;

  BaseGameStep() = default;
  BaseGameStep(const BaseGameStep&) = delete;
  BaseGameStep& operator=(const BaseGameStep&) = delete;
  ~BaseGameStep();
  void undoTraces();
  bool fail(InstallReport& report, InstallRun& run, std::string_view line);
};
bool findBaseGame(InstallReport& report, InstallRun& run, BaseGameStep& step);
bool copyBaseGame(InstallReport& report, InstallRun& run, BaseGameStep& step);
