#include "install/mod_layers.h"

#include <filesystem>
#include <system_error>

#include "install/job_report.h"
#include "discovery/seven_zip.h"
#include "platform/text_path.h"
#include "install/copy_pool.h"
#include "install/folder_watch.h"
#include "install/mod_archive.h"
#include "install/space_plan.h"
#include "install/step_progress.h"
#include "install/tree_walk.h"
#include "platform/os.h"
#include "platform/resolve_path.h"

namespace fs = std::filesystem;

bool excludedFromModCopy(const std::string& lowered) {
  return lowered.rfind("data-va/music/", 0) == 0 || lowered.rfind("data-zu/", 0) == 0 ||
         lowered.rfind("multiplayer/", 0) == 0 || endsWithNoCase(lowered, ".exe") ||
         lowered.find("/savedgames/") != std::string::npos;
}

bool installModLayers(InstallReport& report, InstallRun& run) {
  run.modInstalled = false;
  const std::string& archive = run.choices.modArchivePath;
  if (archive.empty()) return true;

  const bool unpacked = !pathIsDir(archive);
  fs::path root;
  if (!unpacked) {
    root = *pathFromUtf8(archive);
  } else {
    // The archive has been unpacking since the base game's step began (or
    // starts now): its end is waited for here.
    report.logLine("Unpacking Vestrova archive...");
    report.progress.store(55);
    // The bar follows the bytes unpacked against the listed size (without
    // one, twice the archive's size: what such an archive about unpacks
    // to), one short of the next step.
    std::uint64_t total = run.modListing.bytes;
    if (!run.modListing.sized) {
      std::error_code ec;
      const std::uintmax_t archiveBytes = fs::file_size(*pathFromUtf8(archive), ec);
      total = ec ? 0 : 2 * static_cast<std::uint64_t>(archiveBytes);
    }
    StepProgress bar(report.progress, 55, 68, total);
    run.modUnpack.start(report, run);
    if (const std::optional<std::string> failure = run.modUnpack.wait(&bar)) {
      return failInstall(report, run, *failure);
    }
    root = run.workDir / "mod-ext";
  }

  if (run.modPartial) {
    // Only some files came out: the root is the one the listing named.
    if (!run.modListing.root.empty()) root /= *pathFromUtf8(run.modListing.root);
    std::error_code ec;
    fs::create_directories(root, ec);
    for (const std::string& name : run.modKept) {
      run.staged.keep(run.prefixDir / *pathFromUtf8(name));
      run.placed.push_back(name);
    }
  } else {
    root = findModRoot(root);
  }
  if (root.empty()) return failInstall(report, run, notTheModLine(archive));

  // An unpacked archive is counted now, before its copy (a mod folder was
  // counted with the base game). Its files are ours: they are moved into
  // place, which spares a copy, the removal of the copy's source, and on
  // the same volume any new room; links among them are copied.
  // A mod folder's bar takes the bytes the run's plan counted.
  SpaceNeed need;
  std::optional<WalkError> error;
  if (!unpacked && run.modFolderCopyBytes) {
    need.copyBytes = *run.modFolderCopyBytes;
  } else {
    WritePlan plan;
    plan.kept = keptAsTheyAre(run);
    error = describeModFolder(root, unpacked && sameVolume(root, run.gameDir), plan);
    need = sumWrites(plan, absolutePrefix(run.prefixDir));
  }
  if (unpacked) {
    if (error) return failInstall(report, run, unreadableFolderLine(*error));
    if (const std::optional<std::string> line = spaceNeedError(report, run, need)) return failInstall(report, run, *line);
  }

  report.logLine("Installing TKR Torvane + Vestrova 1.4 mod layers...");
  report.progress.store(68);
  StepProgress bar(report.progress, 68, 80, need.copyBytes);
  // A folder the user chose is only read; unpacked files are moved.
  const std::optional<std::string> failure = placeTree(
      root, unpacked, /*insideRootOnly=*/true,
      [&](const std::string& relative, const std::string& lowered) -> std::optional<fs::path> {
        if (excludedFromModCopy(lowered)) return std::nullopt;
        run.placed.push_back("game/" + relative);
        // The mod's profiles are the player's to change (the game writes them).
        if (lowered.rfind("profiles/", 0) == 0) run.changing.insert(run.placed.back());
        return run.gameDir / *pathFromUtf8(relative);
      },
      nullptr, &bar, nullptr, CopyPool::defaultWorkers(), &run.staged);
  if (failure) return failInstall(report, run, *failure);
  run.modInstalled = true;
  return true;
}

std::optional<WalkError> describeModFolder(const fs::path& modRoot, bool moved, WritePlan& plan) {
  return describeTree(
      modRoot, "game/", moved, /*insideRootOnly=*/true,
      [](const std::string& lowered) { return !excludedFromModCopy(lowered); }, plan);
}

void describeModListing(const ModArchiveListing& listing, bool scratchOnVolume, WritePlan& plan, bool unpacking) {
  // Unpacked next to the installation, the whole archive lands on its
  // volume first (unless it is there already, or on its way, with its room
  // checked), and the files taken then move into place.
  if (scratchOnVolume && !unpacking) plan.unpackedOnVolume += listing.bytes;
  for (const ModArchiveFile& file : listing.files) {
    if (file.path.size() <= listing.root.size() || file.path.compare(0, listing.root.size(), listing.root) != 0) {
      continue;
    }
    const std::string relative = file.path.substr(listing.root.size());
    if (excludedFromModCopy(toLowerAscii(relative))) continue;
    plan.add("game/" + relative, file.size, scratchOnVolume);
  }
}

std::size_t keepWholeModFiles(InstallReport& report, InstallRun& run) {
  ModArchiveListing& listing = run.modListing;
  run.modDigest = modListingDigest(listing);
  run.modListed = listing.files.size();
  const InstallRecord& earlier = run.earlier;
  if (run.modDigest.empty() || run.staged.recorded.empty()) return 0;
  if (const auto it = earlier.sources.find("mod-listing"); it == earlier.sources.end() || it->second.time != run.modDigest) {
    return 0;
  }
  // Only the files under the mod's root and not left out are ever copied.
  std::vector<bool> needed(listing.files.size(), false);
  std::vector<std::size_t> candidates;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < listing.files.size(); ++i) {
    const ModArchiveFile& f = listing.files[i];
    if (f.path.size() <= listing.root.size() || f.path.compare(0, listing.root.size(), listing.root) != 0) continue;
    const std::string relative = f.path.substr(listing.root.size());
    if (excludedFromModCopy(toLowerAscii(relative))) continue;
    needed[i] = true;
    const std::string name = "game/" + relative;
    const auto sum = run.staged.recorded.find(name);
    if (sum == run.staged.recorded.end() || sum->second.size != f.size || earlier.changing.count(name)) continue;
    candidates.push_back(i);
    names.push_back(name);
  }
  const std::vector<bool> hold = run.staged.holdRecorded(names);
  std::size_t kept = 0;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    if (!hold[k]) continue;
    needed[candidates[k]] = false;
    run.modKept.push_back(names[k]);
    ++kept;
  }
  if (kept == 0) return 0;
  run.modPartial = true;
  std::size_t at = 0;
  std::erase_if(listing.files, [&](const ModArchiveFile&) { return !needed[at++]; });
  listing.bytes = 0;
  for (const ModArchiveFile& f : listing.files) listing.bytes += f.size;
  report.note(std::to_string(kept) + " file(s) of the mod archive are in place and whole already: " +
              std::to_string(listing.files.size()) + " of its files are unpacked.");
  return kept;
}
