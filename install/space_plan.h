#pragma once
// What an installation will write, as plain data that each source's step
// fills (the base game, the mod, the portrait pack, the engine), and the one
// sum of it: the bytes its volume must take and the longest path it makes.
// The job sums it before its first copy (run_plan), the Options page before
// Install (room).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/text_path.h"
#include "install/install_run.h"
#include "install/tree_walk.h"

// The characters a file's fresh name adds to its target's name (".~tkr"
// and a number): every file is staged under one before it takes its own.
inline constexpr std::size_t kNewFileNameExtra = 10;

// One file the installation will hold.
struct PlannedWrite {
  std::string target;      // inside the installation folder, "/" between its parts
  std::uint64_t size = 0;  // its bytes (0 for a file written later, counted by its path only)
  bool moved = false;      // renamed into place on the installation's volume: no new room
};

struct WritePlan {
  std::vector<PlannedWrite> writes;
  // Bytes unpacked into a scratch folder on the installation's volume
  // before they move into place (or go with the scratch folder).
  std::uint64_t unpackedOnVolume = 0;
  // A repair's files that stay as they are (whole when it began): they take
  // no room, and a walk does not ask their sizes.
  const std::unordered_set<std::string>* kept = nullptr;
  void add(std::string target, std::uint64_t size, bool moved = false) {
    writes.push_back({std::move(target), size, moved});
  }
};

// What a run keeps as it is without a look at its source (a repair's
// whole files), for WritePlan::kept; nothing for any other run.
inline const std::unordered_set<std::string>* keptAsTheyAre(const InstallRun& run) {
  return run.staged.keepWholeAsTheyAre ? &run.staged.wholeAtStart : nullptr;
}

struct SpaceNeed {
  std::uint64_t bytes = 0;      // new room on the installation's volume
  std::uint64_t copyBytes = 0;  // bytes the copies write (moves not counted)
  std::size_t longestPath = 0;  // in the system's own characters
};

// Sums a plan for the installation folder prefix (absolute): a file that
// replaces one counts whole, as both lie side by side until the run's end.
SpaceNeed sumWrites(const WritePlan& plan, const std::filesystem::path& prefix);

// The installation folder, absolute and without "." or "..", for measuring
// paths.
std::filesystem::path absolutePrefix(const std::filesystem::path& prefix);

// The ERROR line when the need's paths pass the system's limit or its bytes
// do not fit on the prefix's volume; nothing when the copies can go ahead.
// The room is noted in report's log.
std::optional<std::string> spaceNeedError(InstallReport& report, const InstallRun& run, const SpaceNeed& need);

// The files below root that a copy takes, relative to root: each gets
// targetPrefix + its relative path. take(loweredRelative) decides; moved as
// in PlannedWrite (links are always copied). Returns the walk's error.
struct TreeSummary {
  std::size_t taken = 0;
  bool whole = true;  // every file taken, the tree plain (no link, no empty folder)
};
template <typename Take>
std::optional<WalkError> describeTree(const std::filesystem::path& root, const std::string& targetPrefix, bool moved,
                                      bool insideRootOnly, Take&& take, WritePlan& plan,
                                      TreeSummary* summary = nullptr) {
  bool plain = true;
  std::optional<WalkError> error = forEachRegularFile(
      root,
      [&](const WalkedFile& file, const std::string& relative, bool isLink) {
        if (!take(toLowerAscii(relative))) {
          if (summary) summary->whole = false;
          return true;
        }
        if (summary) ++summary->taken;
        std::string target = targetPrefix + relative;
        if (plan.kept && plan.kept->count(target)) return true;
        // A file renamed into place takes no room: its size is not asked.
        const bool renamed = moved && !isLink;
        std::error_code ec;
        const std::uintmax_t size = renamed ? 0 : std::filesystem::file_size(file.path(), ec);
        plan.add(std::move(target), ec ? 0 : size, renamed);
        return true;
      },
      insideRootOnly, summary ? &plain : nullptr);
  if (summary) summary->whole = summary->whole && plain;
  return error;
}
