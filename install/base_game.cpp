#include "install/base_game.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "install/install_job.h"
#include "discovery/text_path.h"
#include "install/copy_pool.h"
#include "install/folder_watch.h"
#include "install/gog_download.h"
#include "install/mod_archive.h"
#include "install/mod_layers.h"
#include "install/space_plan.h"
#include "install/step_progress.h"
#include "install/tree_walk.h"
#include "platform/child_process.h"
#include "platform/os.h"
#include "platform/resolve_path.h"
#include "platform/stop.h"

namespace fs = std::filesystem;

std::string innoextractCommand(const std::string& innoextract, const std::string& outputDir,
                               const std::string& installer) {
  return "\"" + innoextract + "\" --gog --silent --output-dir \"" + outputDir + "\" \"" + installer +
         "\"";
}

std::string silentInstallerCommand(const std::string& installer, const std::string& outputDir) {
  return "\"" + installer + "\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /DIR=\"" + outputDir + "\"";
}

bool excludedFromBaseCopy(const std::string& lowered) {
  return endsWithNoCase(lowered, ".exe") || endsWithNoCase(lowered, ".dll") ||
         endsWithNoCase(lowered, ".ico") || lowered.rfind("goggame", 0) == 0 ||
         lowered == "thumbs.db" || lowered == "desktop.ini";
}

namespace {

// Nothing at all is at p, not even a link.
bool nothingAt(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::not_found;
}

bool isDirectory(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}

// "innoextract 1.9": the first line of its --version; empty when it
// gives none.
std::string innoextractVersion(const std::string& innoextract) {
  ChildWatch watch;
  watch.keepOutput = true;
  const ChildOutcome outcome = runProcessWatched("\"" + innoextract + "\" --version", "", watch);
  std::string line = outcome.output.substr(0, outcome.output.find_first_of("\r\n"));
  if (!outcome.succeeded || line.rfind("innoextract ", 0) != 0) return {};
  return line;
}

std::string stalledLine(const std::string& installer) {
  const auto limit = installerStallLimit;
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(limit);
  const std::string span = minutes == limit
                               ? std::to_string(minutes.count()) + " minutes"
                               : std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                                     " seconds";
  return "ERROR: The GOG installer \"" + installer + "\" stopped responding: it wrote nothing for " + span +
         ". Check that all of the game's setup files from GOG are complete and in one folder, then run Setup "
         "again.";
}

// Whether the extraction's volume is full: innoextract says only that it
// could not write a file.
bool scratchVolumeFull(const fs::path& folder) {
  const std::optional<std::uint64_t> free = freeDiskBytes(pathToUtf8(folder));
  return free && *free < 1024 * 1024;
}

// Unpacks the installer into workDir/gog-ext: innoextract first (after a
// look at what it will write), the installer itself when innoextract is
// missing or refuses it for a reason other than a broken download. Returns
// the ERROR line that ends the job, or nothing once the files are out.
// byInnoextract tells which tool succeeded; traces holds what the machine
// looked like before the installer itself ran.
std::optional<std::string> extractInstaller(InstallReport& report, InstallRun& run, bool& byInnoextract,
                                            InstallerTraces& traces) {
  const fs::path extractDir = run.workDir / "gog-ext";
  std::error_code ec;
  fs::create_directories(extractDir, ec);
  const std::string out = pathToUtf8(extractDir);

  const std::string innoextract = findInnoextract(run.exeDir);
  InstallerListing files;
  std::string newerSetup;  // said before the failure line when nothing else works
  // Asked once: the log names it, and a refusal below names it too.
  const std::string version = innoextract.empty() ? std::string() : innoextractVersion(innoextract);
  const std::string innoextractName = version.empty() ? std::string("This innoextract") : version;
  noteTool(report, "innoextract", innoextract, version);
  if (!innoextract.empty()) {
    // The installer's header says how much the extraction writes: a
    // scratch drive without that room fails now, not once it is full.
    files = listInstaller(innoextract, run.choices.gamePath, [] { return !stopRequested(); });
    const std::optional<std::uint64_t> free = freeDiskBytes(pathToUtf8(extractDir));
    if (files.listed) noteRoom(report, "unpacking the GOG installer needs", extractDir, files.bytes, free);
    if (files.listed && free && files.bytes > *free) return scratchSpaceLine(run.workDir, files.bytes, *free);

    report.logLine("Extracting GOG installer via innoextract...");
    // The bar follows the bytes in the output folder against the listing.
    StepProgress bar(report.progress, 20, 40, files.bytes);
    FolderWatch watch(extractDir, &bar);
    ChildWatch extraction;
    extraction.keepErrors = true;
    extraction.keepGoing = [&watch] { return watch.keepGoing(); };
    const ChildOutcome extracted = runProcessWatched(innoextractCommand(innoextract, out, run.choices.gamePath), "", extraction);
    if (stopRequested()) return std::string(kStoppedLine);
    const ExtractionReport report = readExtractionErrors(extracted.errors, extracted.succeeded);
    switch (report.fault) {
      case ExtractionFault::None:
        run.sourceDir = extractDir;
        byInnoextract = true;
        return std::nullopt;
      case ExtractionFault::PartMissing:
      case ExtractionFault::PartDamaged:
      case ExtractionFault::ChecksumMismatch:
        // The installer itself cannot succeed on a broken download either
        // (it would wait for the missing part for ever).
        return brokenDownloadLine(report, run.choices.gamePath);
      case ExtractionFault::WriteFailed:
        if (scratchVolumeFull(extractDir)) {
          fs::remove_all(extractDir, ec);
          const std::optional<std::uint64_t> freed = freeDiskBytes(pathToUtf8(run.workDir));
          if (files.listed && freed) return scratchSpaceLine(run.workDir, files.bytes, *freed);
          return diskFullLine(run.workDir);
        }
        break;
      case ExtractionFault::NewerSetup:
        newerSetup = innoextractName + " cannot read the GOG installer \"" + run.choices.gamePath +
                     "\": it was made by a newer Inno Setup (setup data version " + report.setupVersion + ").";
        break;
      case ExtractionFault::Other:
        break;
    }
  }
  report.logLine("Running GOG installer silently (please wait)...");
  traces.record();
  // An installer that writes nothing into its folder for the stall limit
  // waits for something nobody will give it: it is ended.
  StepProgress bar(report.progress, 20, 40, files.bytes);
  FolderWatch watch(extractDir, &bar, installerStallLimit);
  const ChildOutcome installed = watch.run(silentInstallerCommand(run.choices.gamePath, out));
  if (installed.succeeded) {
    run.sourceDir = extractDir;
    return std::nullopt;
  }
  if (stopRequested()) return std::string(kStoppedLine);
  if (watch.stalled) return stalledLine(run.choices.gamePath);
  if (!newerSetup.empty()) report.logLine(newerSetup);
  return std::string("ERROR: Failed to extract GOG .exe. Try pointing to an installed GOG folder.");
}

}  // namespace

InstallerListing listInstaller(const std::string& innoextract, const std::string& installer,
                               const std::function<bool()>& keepGoing, bool keepFiles) {
  ChildWatch listing;
  listing.keepOutput = true;
  listing.keepGoing = keepGoing;
  const ChildOutcome listed = runProcessWatched(innoextractListCommand(innoextract, installer), "", listing);
  return listed.succeeded ? parseInstallerListing(listed.output, keepFiles) : InstallerListing{};
}

std::string findInnoextract(const fs::path& exeDir) {
  // The one beside the setup executable wins over one on the search path.
  const std::string searched = searchProgram("innoextract.exe");
  const std::string beside = pathToUtf8(exeDir / "innoextract.exe");
  if (pathIsFile(beside)) return beside;
  return searched;
}

fs::path findGameData(fs::path& sourceDir, bool alsoInApp) {
  const auto lookIn = [](fs::path& folder) {
    const fs::path classic = resolvePathNoCase(folder, "Thrask Kovarra Classic");
    if (isDirectory(classic) && !resolvePathNoCase(classic, "Data").empty()) folder = classic;
    return resolvePathNoCase(folder, "Data");
  };
  fs::path top = sourceDir;
  fs::path data = lookIn(top);
  if (!data.empty() || !alsoInApp) {
    sourceDir = top;
    return data;
  }
  // innoextract writes what the installer puts into its application folder
  // under "app", and the installer's other targets (tmp, commonappdata)
  // beside it: the game is in there.
  fs::path app = resolvePathNoCase(sourceDir, "app");
  if (!isDirectory(app)) return {};
  data = lookIn(app);
  if (!data.empty()) sourceDir = app;
  return data;
}

namespace {

bool acquireBaseGameWith(InstallReport& report, InstallRun& run, InstallerTraces& traces, const fs::path& extractDir) {
  run.sourceDir = pathFromUtf8(run.choices.gamePath).value_or(fs::path());
  const bool installer = run.choices.gamePathIsInstaller || endsWithNoCase(run.choices.gamePath, ".exe");
  bool byInnoextract = false;
  const auto fail = [&](std::string_view line) {
    traces.undo(extractDir);
    return failInstall(report, run, line);
  };
  if (installer) {
    if (const std::optional<std::string> failure = extractInstaller(report, run, byInnoextract, traces)) {
      return fail(*failure);
    }
  }

  const fs::path sourceData = findGameData(run.sourceDir, byInnoextract);
  if (sourceData.empty()) return fail("ERROR: Could not find Data/ folder inside GOG source.");

  // Files an extraction wrote into the scratch folder are ours: they are
  // moved into place (a rename on the same volume, a copy elsewhere), and
  // the ones left out go with the scratch folder.
  const bool extracted = installer && !run.workDir.empty();
  const bool renamed = extracted && sameVolume(run.workDir, run.gameDir);

  // Room and path lengths are checked before the first copy, so that
  // nothing is copied in vain.
  const fs::path targetData = run.gameDir / "Data";
  std::error_code ec;
  const bool targetsNew = nothingAt(targetData);
  std::uint64_t baseBytes = 0;
  TreeSummary base;
  const std::size_t placedBefore = run.placed.size();
  {
    WritePlan plan;
    if (targetsNew) plan.absent.push_back("game/Data");
    if (const std::optional<WalkError> error = describeRun(run, sourceData, renamed, plan, base)) {
      return fail(unreadableFolderLine(*error));
    }
    if (const std::optional<std::string> error = spaceNeedError(report, run, sumWrites(plan, absolutePrefix(run.prefixDir)))) {
      return fail(*error);
    }
    if (const std::optional<std::string> error = modScratchSpaceError(report, run)) return fail(*error);
    // The base files come first in the plan. Where the whole folder may
    // move, their names are noted now for the record.
    for (std::size_t i = 0; i < base.taken; ++i) {
      PlannedWrite& w = plan.writes[i];
      if (!w.moved) baseBytes += w.size;
      if (renamed && targetsNew) run.placed.push_back(std::move(w.target));
    }
  }

  report.progress.store(40);
  // The bar goes on to the value of the step after this one.
  const bool modArchive = !run.choices.modArchivePath.empty() && !pathIsDir(run.choices.modArchivePath);
  const int next = modArchive ? 55 : !modFolderRoot(run.choices.modArchivePath).empty() ? 68 : 80;
  StepProgress bar(report.progress, 40, next, baseBytes);
  report.logLine("Copying GOG Data/*.rvk and base assets...");
  // Extracted files that all go into a game folder that is not there yet
  // go in one rename of their folder; otherwise file by file.
  bool moved = false;
  if (renamed && targetsNew && base.whole && base.taken > 0) {
    fs::create_directories(run.gameDir, ec);
    moved = moveFolder(sourceData, targetData);
  }
  int copied = 0;  // counted once attempted, whether the copy worked or not
  if (moved) {
    copied = static_cast<int>(base.taken);
  } else {
    run.placed.resize(placedBefore);  // noted for the move that did not happen
    fs::create_directories(targetData, ec);
    const std::optional<std::string> failure = placeTree(
        sourceData, extracted, /*insideRootOnly=*/false,
        [&](const std::string& relative, const std::string& lowered) -> std::optional<fs::path> {
          if (excludedFromBaseCopy(lowered)) return std::nullopt;
          run.placed.push_back("game/Data/" + relative);
          return targetData / *pathFromUtf8(relative);
        },
        &copied, &bar, targetsNew);
    if (failure) return fail(*failure);
  }
  traces.undo(extractDir);
  report.logLine("Copied " + std::to_string(copied) + " base file(s) from GOG copy.");
  return true;
}

}  // namespace

bool acquireBaseGame(InstallReport& report, InstallRun& run) {
  // The installer run silently installs the game into the scratch folder
  // as if the player had: what it registered is taken back once its files
  // are out of there, on every way out of this step, a thrown one too.
  InstallerTraces traces;
  const fs::path extractDir = run.workDir / "gog-ext";
  try {
    return acquireBaseGameWith(report, run, traces, extractDir);
  } catch (...) {
    traces.undo(extractDir);
    throw;
  }
}

std::optional<WalkError> describeBaseFolder(const fs::path& sourceData, bool renamed, WritePlan& plan,
                                            TreeSummary& summary) {
  return describeTree(
      sourceData, "game/Data/", renamed, /*insideRootOnly=*/false,
      [](const std::string& lowered) { return !excludedFromBaseCopy(lowered); }, plan, &summary);
}
