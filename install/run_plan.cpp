#include "install/run_plan.h"

#include <filesystem>
#include <optional>
#include <string>

#include "install/engine.h"
#include "install/gog_download.h"
#include "install/mod_archive.h"
#include "install/mod_layers.h"
#include "install/portraits.h"
#include "install/space_plan.h"
#include "platform/os.h"

namespace fs = std::filesystem;

namespace {

// The base files from base.data (renamed: moved on one volume), the mod (a
// folder walked, an archive from its listing), the portrait pack and the
// engine.
std::optional<WalkError> describeRun(InstallRun& run, const BaseGameStep& base, WritePlan& plan,
                                     TreeSummary& files) {
  if (std::optional<WalkError> error = describeBaseFolder(base.data, base.renamed, plan, files)) return error;
  if (const fs::path modRoot = modFolderRoot(run.choices.modArchivePath); !modRoot.empty()) {
    const std::size_t first = plan.writes.size();
    if (std::optional<WalkError> error = describeModFolder(modRoot, false, plan)) return error;
    // The mod's step counts its bar by these: the folder is not walked
    // again for them.
    std::uint64_t bytes = 0;
    for (std::size_t i = first; i < plan.writes.size(); ++i) bytes += plan.writes[i].size;
    run.modFolderCopyBytes = bytes;
  } else if (run.modListing.sized) {
    describeModListing(run.modListing, !run.workDir.empty() && sameVolume(run.workDir, run.gameDir), plan,
                       run.modUnpack.started());
  }
  if (std::optional<WalkError> error = describePortraitPack(run.packageDir, run.gameDir, plan)) return error;
  describeEngine(run.packageDir, plan);
  return std::nullopt;
}

// The ERROR line when the scratch folder's drive (another than the
// installation's) has no room for the unpacked archive.
std::optional<std::string> modScratchSpaceError(InstallReport& report, const InstallRun& run) {
  const ModArchiveListing& listing = run.modListing;
  // Once it unpacks, its room was checked with the installer's.
  if (!listing.sized || run.workDir.empty() || run.modUnpack.started() || sameVolume(run.workDir, run.gameDir)) {
    return std::nullopt;
  }
  const std::optional<std::uint64_t> free = freeDiskBytes(pathToUtf8(run.workDir));
  noteRoom(report, "unpacking the mod archive needs", run.workDir, listing.bytes, free);
  if (!free || listing.bytes <= *free) return std::nullopt;
  return scratchSpaceLine(run.workDir, listing.bytes, *free, "the mod archive");
}

}  // namespace

bool planRun(InstallReport& report, InstallRun& run, BaseGameStep& base) {
  WritePlan plan;
  plan.kept = keptAsTheyAre(run);
  if (const std::optional<WalkError> error = describeRun(run, base, plan, base.files)) {
    return base.fail(report, run, unreadableFolderLine(*error));
  }
  if (const std::optional<std::string> error = spaceNeedError(report, run, sumWrites(plan, absolutePrefix(run.prefixDir)))) {
    return base.fail(report, run, *error);
  }
  if (const std::optional<std::string> error = modScratchSpaceError(report, run)) return base.fail(report, run, *error);
  // The base files come first in the plan. Where the whole folder may
  // move, their names are noted now for the record.
  for (std::size_t i = 0; i < base.files.taken; ++i) {
    PlannedWrite& w = plan.writes[i];
    if (!w.moved) base.copyBytes += w.size;
    if (base.renamed && base.targetsNew) base.movedTargets.push_back(std::move(w.target));
  }
  return true;
}
