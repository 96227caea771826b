#pragma once
// The working values of one installation run, passed from step to step.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "install/folder_warm.h"
#include "install/install_record.h"
#include "install/job_report.h"
#include "install/mod_archive.h"
#include "install/mod_unpack.h"
#include "install/staged_files.h"
#include "install/tree_walk.h"
#include "platform/file_hash.h"
#include "platform/os.h"
#include "platform/stop.h"

struct InstallRun {
  InstallChoices choices;            // what the player chose, as it was at the start
  std::filesystem::path exeDir;      // folder of the running setup executable
  std::filesystem::path packageDir;  // holds installer/ and bin/
  std::filesystem::path prefixDir;   // root of the installation
  std::filesystem::path gameDir;     // prefixDir/game
  std::filesystem::path workDir;     // scratch folder; empty when none
  std::filesystem::path sourceDir;   // folder with the GOG base files
  bool modInstalled = false;         // the mod layers were copied in this run
  ModArchiveListing modListing;      // the mod archive as listed at the start (less the files kept)
  // The mod archive's listing, one checksum (modListingDigest), and its
  // count of files; over an installation made from the same archive, the
  // files that are whole in place already (their names): then only the
  // files left in modListing are unpacked (modPartial).
  std::string modDigest;
  std::size_t modListed = 0;
  std::vector<std::string> modKept;
  bool modPartial = false;
  std::string languageCode = "en";
  // What this run placed, for the record an uninstall works from: files
  // relative to prefixDir in generic form ("/"), shortcuts as full paths.
  std::vector<std::string> placed;
  std::vector<std::string> shortcuts;
  std::unordered_map<std::string, FileSum> sums;  // of the files placed, once staged
  std::set<std::string> changing;                 // placed files the player or the game change on purpose
  std::set<std::string> dropped;                  // the earlier installation's files this one no longer has
  // The installation's record as the run found it (after an earlier run's
  // renames were finished): nothing where there was none.
  InstallRecord earlier;
  std::string installerDigest;                    // the installer's listing, one checksum (listingDigest)
  std::size_t installerListed = 0;                // the files in that listing
  std::size_t keptFromListing = 0;                // installer files left unpacked: whole in place already
  InstallLock lock;                  // held from the locations on
  InstallLock workLock;              // the scratch folder's own, while it is in use
  // The source folders read ahead while the run begins (ended, at the
  // latest, with the run).
  // The bytes the mod folder's copy writes, as the run's plan counted them.
  std::optional<std::uint64_t> modFolderCopyBytes;
  FolderWarmUp sourcesWarm;
  ModUnpack modUnpack;               // the mod archive's unpack, beside the base game's step
  StagedFiles staged;                // the new files, renamed into place together at the end

  // The first failure ends the whole run at once: once it is settled,
  // every program, copy and step of the run sees shouldStop().
  bool shouldStop() const { return stopRequested() || abandoned.load(); }
  // Settles the run's failure: the first one said wins (a part running
  // beside the others may have failed first); returns the line that ends
  // the run.
  std::string settleFailure(std::string_view line) {
    std::lock_guard<std::mutex> lock(failureMutex);
    if (!failure) failure = std::string(line);
    abandoned.store(true);
    return *failure;
  }
  // The same for a part running beside the others: nothing when the run
  // already failed or was stopped (its part was then ended on purpose).
  bool failBeside(std::string line) {
    std::lock_guard<std::mutex> lock(failureMutex);
    if (failure || stopRequested()) return false;
    failure = std::move(line);
    abandoned.store(true);
    return true;
  }
  // The line a step that saw shouldStop() ends with.
  std::string stopLine() const;
  const std::atomic<bool>* abandonFlag() const { return &abandoned; }

 private:
  mutable std::mutex failureMutex;
  std::optional<std::string> failure;
  std::atomic<bool> abandoned{false};
};


// Ends the run as failed: the ERROR line, the scratch folder removed (when
// one was made), the installation's lock dropped, running cleared. Always
// returns false, for `return fail(...)`.
bool failInstall(InstallReport& report, InstallRun& run, std::string_view errorLine);

// For the log: a tool found (its path and the version it reports), and
// the room a step needs on a drive against what is free there.
void noteTool(InstallReport& report, std::string_view tool, const std::string& path, std::string_view version);
void noteRoom(InstallReport& report, std::string_view what, const std::filesystem::path& folder,
              std::uint64_t needed, std::optional<std::uint64_t> free);

// Notes a file this run placed at target, a path inside prefixDir.
void notePlaced(InstallRun& run, const std::filesystem::path& target);

// Removes the scratch folder with everything in it, errors ignored.
void removeWorkDir(const InstallRun& run);

// The ERROR lines of a full disk and of a folder the walk could not list.
std::string diskFullLine(const std::filesystem::path& folder);
std::string unreadableFolderLine(const WalkError& error);

// The ERROR line of one file that success promises but that could not be
// placed at target (from source, empty for a file the job writes itself):
// a source that cannot be read, a target held open by another program, or
// one that cannot be written. Nothing when source and target are one file,
// which then already holds its bytes.
std::optional<std::string> fileFailedLine(const std::filesystem::path& source, const std::filesystem::path& target,
                                          const FileFailure& why);

// The ERROR line for how placing one file at target went (nothing when
// done): a full disk names its folder, any other failure the file.
inline std::optional<std::string> fileResultLine(FileResult result, const std::filesystem::path& target,
                                                 const FileFailure& why = {},
                                                 const std::filesystem::path& source = {}) {
  if (result == FileResult::Done) return std::nullopt;
  if (result == FileResult::DiskFull) return diskFullLine(target.parent_path());
  return fileFailedLine(source, target, why);
}

// The copies of one step into the installation. A full disk, a file that
// cannot be placed or a folder that cannot be listed ends them, and failure
// is then the step's ERROR line.
struct StepCopies {
  std::optional<std::string> failure;

  // Takes the result of placing one file; false when the step must stop
  // (also when the player asked to stop).
  bool placed(FileResult result, const std::filesystem::path& target, const FileFailure& why = {},
              const std::filesystem::path& source = {}) {
    failure = fileResultLine(result, target, why, source);
    if (!failure && stopRequested()) failure = std::string(kStoppedLine);
    return !failure;
  }
  void walked(const std::optional<WalkError>& error) {
    if (error && !failure) failure = unreadableFolderLine(*error);
  }
};
