/*
 * Counts, before any copy runs, the bytes and the longest target path that a run will add: the
 * base Data tree, a mod folder or a sized mod archive listing, the portrait pack, the engines,
 * SDL2.dll and Play.bat. copyPlanError then turns the finished CopyPlan into an ERROR line when
 * the longest path passes the system's limit or the bytes do not fit in the free space. Paths are
 * measured against the absolute, normalized game folder.
 */
#include "install/copy_plan.h"

#include <system_error>

#include "app/wizard_state.h"
#include "discovery/text_path.h"
#include "install/base_game.h"
#include "install/mod_layers.h"
#include "install/portraits.h"

namespace fs = std::filesystem;

fs::path absoluteGameDir(const InstallRun& run) {
  std::error_code ec;
  fs::path game = fs::absolute(run.gameDir, ec);
  // When absolute() fails, the game folder is returned unchanged rather than a partial path.
  return ec ? run.gameDir : game.lexically_normal();
}

std::optional<std::string> copyPlanError(const InstallRun& run, const CopyPlan& plan) {
  const std::string prefix = pathToUtf8(run.prefixDir);
  if (const std::optional<std::size_t> limit = installPathLimit(); limit && plan.longestPath > *limit) {
    // The message reports limit + 1 characters. For example, with a limit of 259 and a longest
    // path of 265, it says "260 characters by 6".
    return "ERROR: The installation folder's path \"" + prefix +
           "\" is too long: the game's files would pass Windows' limit of " + std::to_string(*limit + 1) +
           " characters by " + std::to_string(plan.longestPath - *limit) +
           ". Choose a shorter folder, then run Setup again.";
  }
  constexpr std::uint64_t kMiB = 1024 * 1024;
  // When the free space cannot be read, the space check is skipped.
  const std::optional<std::uint64_t> free = freeDiskBytes(pathToUtf8(freeSpaceProbe(run.prefixDir, run.gameDir)));
  if (free && plan.bytes > *free) {
    // The MiB needed is rounded up and the MiB free is rounded down, so 1.5 MiB needed reads as 2.
    return "ERROR: Not enough free disk space in \"" + prefix + "\": the game needs " +
           std::to_string((plan.bytes + kMiB - 1) / kMiB) + " MiB, but only " + std::to_string(*free / kMiB) +
           " MiB are free. Free some space on that drive, then run Setup again.";
  }
  return std::nullopt;
}

std::optional<WalkError> planBeforeBaseCopy(const WizardState& state, const InstallRun& run,
                                            const fs::path& sourceData, bool renamed, CopyPlan& plan) {
  const fs::path game = absoluteGameDir(run);
  if (std::optional<WalkError> error = planBaseCopy(sourceData, game / "Data", renamed, plan)) return error;
  // The base copy's share is taken here, before any mod or engine bytes are added.
  plan.baseCopyBytes = plan.copyBytes;
  // A mod folder is walked; an archive is counted from its listing. Its
  // unpacked files move into place from a scratch folder on the same
  // volume, which then takes all of them at once.
  if (const fs::path modRoot = modFolderRoot(state.modArchivePath); !modRoot.empty()) {
    if (std::optional<WalkError> error = planModCopy(modRoot, game, false, plan)) return error;
  } else if (const ModArchiveListing& listing = run.modListing; listing.sized) {
    // Files moved on the same volume add the listing's total bytes once and count only their path
    // lengths. Otherwise each file is sized against the file it would replace.
    const bool moved = !run.workDir.empty() && sameVolume(run.workDir, run.gameDir);
    if (moved) plan.bytes += listing.bytes;
    for (const ModArchiveFile& file : listing.files) {
      // Entries outside the listing's root, and the root itself, are skipped.
      if (file.path.rfind(listing.root, 0) != 0) continue;
      const std::string relative = file.path.substr(listing.root.size());
      const std::optional<fs::path> path = pathFromUtf8(relative);
      if (relative.empty() || !path || excludedFromModCopy(toLowerAscii(relative))) continue;
      if (moved) {
        plan.addPath(game / *path);
      } else {
        plan.addSized(file.size, game / *path);
      }
    }
  }
  if (std::optional<WalkError> error = planPortraitPack(run.packageDir, game, plan)) return error;

  // The engine: the largest of the package's, as the language is settled
  // only after the configuration.
  const fs::path bin = game.parent_path() / "bin";
  std::uint64_t largestEngine = 0;
  // Every engine's name counts toward the path length, but only the largest engine's bytes count,
  // because only one engine is installed.
  for (const Language& language : kLanguages) {
    const std::string name = "tkr-" + std::string(language.code) + ".exe";
    CopyPlan one;
    one.add(run.packageDir / "bin" / name, bin / name);
    largestEngine = std::max(largestEngine, one.bytes);
    plan.addPath(bin / name);
  }
  plan.bytes += largestEngine;
  plan.add(run.packageDir / "bin" / "SDL2.dll", bin / "SDL2.dll");
  // Play.bat gets room for a fresh name's suffix.
  plan.addPath(game.parent_path() / "Play.bat", kNewFileNameExtra);
  return std::nullopt;
}
