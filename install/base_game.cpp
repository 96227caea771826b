#include "install/base_game.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include "install/job_report.h"
#include "platform/text_path.h"
#include "install/copy_pool.h"
#include "install/folder_watch.h"
#include "install/gog_download.h"
#include "install/mod_archive.h"
#include "install/installer_look_ahead.h"
#include "install/installer_shares.h"
#include "install/program_group.h"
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

// The ERROR line when the scratch folder's drive has no room for the
// installer's files (installerBytes, 0 when unknown) and the mod archive,
// which unpack there at once; the room goes into the log.
std::optional<std::string> scratchRoomError(InstallReport& report, const InstallRun& run, const fs::path& extractDir,
                                            std::uint64_t installerBytes) {
  const std::uint64_t modBytes = modUnpacksBeside(run) ? run.modListing.bytes : 0;
  if (installerBytes == 0 && modBytes == 0) return std::nullopt;
  const std::optional<std::uint64_t> free = freeDiskBytes(pathToUtf8(extractDir));
  const std::uint64_t needed = installerBytes + modBytes;
  const char* what = installerBytes == 0 ? "the mod archive"
                     : modBytes == 0     ? "the GOG installer"
                                         : "the GOG installer and the mod archive";
  noteRoom(report, std::string("unpacking ") + what + " needs", extractDir, needed, free);
  if (free && needed > *free) return scratchSpaceLine(run.workDir, needed, *free, what);
  return std::nullopt;
}

// The minimum bytes of one innoextract's share of the installer: below it
// a process of its own costs more than it saves.
constexpr std::uint64_t kMinShareBytes = 16ull * 1024 * 1024;

// TKR_SETUP_SHARES, for tests: exactly that many shares, whatever the
// size and the cores.
std::optional<std::size_t> sharesAsked() {
  const std::optional<std::string> text = envValue("TKR_SETUP_SHARES");
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text->c_str(), &end, 10);
  if (!end || *end != 0 || value == 0 || value > 8) return std::nullopt;
  return static_cast<std::size_t>(value);
}

// TKR_SETUP_PROBE_SECONDS, for tests: how long the probe of a few files
// far into the listing may take before the files count as one solid
// stream, in place of the allowance worked out from the listing's time.
// A test that must see the shares sets it high: on a busy machine a quick
// probe can take longer than the allowance, and the installer is then
// (rightly, and no slower) unpacked in one piece.
std::optional<double> probeSecondsAsked() {
  const std::optional<std::string> text = envValue("TKR_SETUP_PROBE_SECONDS");
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text->c_str(), &end);
  if (!end || *end != 0 || !(value > 0) || value > 3600) return std::nullopt;
  return value;
}

// What the extraction came to: all of it, or its first failure.
struct Extraction {
  bool succeeded = false;
  std::string errors;  // innoextract's standard error (every share's when all went well)
};

Extraction extractionOf(const ProgramGroup& group) {
  if (const ChildOutcome* failed = group.firstFailure()) return {false, failed->errors};
  return {group.allSucceeded(), group.errors()};
}

// innoextract unpacks the installer into extractDir: in shares at once
// where that pays (files in streams of their own, a machine with cores to
// spare), else in one piece. The probe that tells the two kinds apart runs
// while the one innoextract already works, so a solid installer loses
// nothing to it.
Extraction extractWithInnoextract(InstallReport& report, InstallRun& run, const std::string& innoextract,
                                  const fs::path& extractDir, const InstallerListing& files, double listSeconds,
                                  FolderWatch& watch) {
  const std::string installer = run.choices.gamePath;
  const std::string out = pathToUtf8(extractDir);
  const auto tick = [&watch] { return watch.keepGoing(); };
  // One share per core, less the one the mod archive's unpack takes while
  // it runs beside.
  unsigned cores = std::thread::hardware_concurrency();
  if (cores > 1 && run.modUnpack.started() && !run.modUnpack.ended()) --cores;
  std::size_t count = !files.listed ? 1 : sharesAsked().value_or(shareCount(files.bytes, cores, kMinShareBytes));
  std::vector<std::vector<std::string>> shares;
  std::vector<std::string> commands;
  // A share's command line must fit the system's limit (32,767 characters
  // on Windows): fewer shares have fewer names to give.
  for (; count > 1; --count) {
    shares = splitIntoShares(files.files, count);
    commands.clear();
    for (const std::vector<std::string>& share : shares) {
      commands.push_back(innoextractShareCommand(innoextract, out, installer, share));
    }
    if (std::all_of(commands.begin(), commands.end(), [](const std::string& c) { return c.size() < 30000; })) break;
  }
  // Where files were left as they are, one innoextract takes the others
  // by name (all of them, where their names would not fit its command line).
  std::string wholeCommand = innoextractCommand(innoextract, out, installer);
  if (run.keptFromListing > 0) {
    const char separator = files.files.empty() || files.files.front().path.find('\\') == std::string::npos ? '/' : '\\';
    std::vector<std::string> patterns;
    for (const InstallerListing::File& f : files.files) patterns.push_back(separator + f.path);
    const std::string named = innoextractShareCommand(innoextract, out, installer, patterns);
    if (named.size() < 30000) {
      wholeCommand = named;
      count = 1;
      commands.clear();
    }
  }
  ProgramGroup whole(report, run);
  whole.start(wholeCommand);
  const SolidProbe probe = count > 1 && commands.size() > 1 ? solidProbe(files.files) : SolidProbe{};
  if (!probe.patterns.empty()) {
    constexpr double kMiB = 1024.0 * 1024.0;
    const double allowance = probeSecondsAsked().value_or(2 * listSeconds + 0.05 + probe.bytes / (32 * kMiB));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(allowance);
    ChildWatch quick;
    quick.askEvery = std::chrono::milliseconds(20);
    quick.keepGoing = [&] { return !run.shouldStop() && std::chrono::steady_clock::now() < deadline; };
    quick.endedAs = [] { return std::string("ended by Setup: the files share one solid stream"); };
    const ChildOutcome probed =
        runProcessWatched(innoextractProbeCommand(innoextract, installer, probe.patterns), "", quick);
    if (probed.succeeded) {
      whole.endAll("ended by Setup: the installer is unpacked in " + std::to_string(commands.size()) +
                   " shares at once instead");
      if (!whole.firstFailure() && !run.shouldStop()) {
        report.note("The installer's files are streams of their own: " + std::to_string(commands.size()) +
                    " innoextract unpack it at once, a share each.");
        std::error_code ec;
        fs::remove_all(extractDir, ec);
        fs::create_directories(extractDir, ec);
        ProgramGroup group(report, run);
        for (const std::string& command : commands) group.start(command);
        group.wait(tick);
        return extractionOf(group);
      }
      return extractionOf(whole);
    }
    if (probed.ended) report.note("The installer's files share one solid stream: one innoextract unpacks it.");
  }
  whole.wait(tick);
  return extractionOf(whole);
}

// The relative name under the game's data folder of a listed file of the
// installer ("app/Data/Maps/m.rvm", either separator: "Maps/m.rvm"), or
// nothing for a file outside it.
std::optional<std::string> listedDataName(const InstallerListing::File& f) {
  constexpr std::string_view kData = "app/data/";
  std::string path = f.path;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (toLowerAscii(path.substr(0, kData.size())) != kData) return std::nullopt;
  return path.substr(kData.size());
}

// The listed files a reinstall need not unpack: the installer's SHA-1 is
// the one recorded for the file it becomes, and that file is still whole
// (read to know). They are left as they are and noted as placed; the
// listing keeps the others. Returns how many were left.
std::size_t keepWholeListedFiles(InstallRun& run, InstallerListing& files) {
  if (run.staged.recorded.empty() || !files.listed) return 0;
  std::vector<std::size_t> candidates;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < files.files.size(); ++i) {
    const InstallerListing::File& f = files.files[i];
    const std::optional<std::string> relative = listedDataName(f);
    if (f.sha1.empty() || !relative) continue;
    const std::string name = "game/Data/" + *relative;
    const auto it = run.staged.recorded.find(name);
    if (excludedFromBaseCopy(toLowerAscii(*relative)) || it == run.staged.recorded.end() ||
        it->second.sha1 != f.sha1 || it->second.size != f.size) {
      continue;
    }
    candidates.push_back(i);
    names.push_back(name);
  }
  const std::vector<bool> hold = run.staged.holdRecorded(names);
  std::vector<bool> kept(files.files.size(), false);
  std::size_t count = 0;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    if (!hold[k]) continue;
    kept[candidates[k]] = true;
    run.staged.keep(run.prefixDir / *pathFromUtf8(names[k]));
    run.placed.push_back(names[k]);
    files.bytes -= files.files[candidates[k]].size;
    ++count;
  }
  if (count == 0) return 0;
  // Only the game's data is copied: the installer's other files (its
  // program, icons, temporary files) need no unpacking either.
  for (std::size_t i = 0; i < files.files.size(); ++i) {
    if (!kept[i] && !listedDataName(files.files[i])) {
      kept[i] = true;
      files.bytes -= files.files[i].size;
    }
  }
  std::size_t at = 0;
  std::erase_if(files.files, [&](const InstallerListing::File&) { return kept[at++]; });
  return count;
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
  // Asked once, most often while the run read the installation: the log
  // names it, and a refusal below names it too.
  std::optional<InstallerLookAhead::Answers> asked;
  if (!innoextract.empty() && run.choices.installerAhead) {
    asked = run.choices.installerAhead->take(innoextract, run.choices.gamePath);
  }
  if (asked) retellProgramRuns(asked->versionRuns);
  const std::string version = asked ? asked->version
                              : innoextract.empty() ? std::string()
                                                    : innoextractVersion(innoextract);
  const std::string innoextractName = version.empty() ? std::string("This innoextract") : version;
  noteTool(report, "innoextract", innoextract, version);
  if (!innoextract.empty()) {
    // The installer's header says how much the extraction writes: a
    // scratch drive without room for it and the mod archive, which
    // unpacks beside it, fails now, not once it is full.
    double listSeconds = 0;
    if (asked) {
      retellProgramRuns(asked->listRuns);
      files = std::move(asked->files);
      listSeconds = asked->listSeconds;
    } else {
      const auto listed = std::chrono::steady_clock::now();
      files = listInstaller(innoextract, run.choices.gamePath, [&run] { return !run.shouldStop(); }, true);
      listSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - listed).count();
    }
    // The record names the installer by its listing too: a copy of it with
    // another date is still the one.
    run.installerDigest = listingDigest(files);
    run.installerListed = files.files.size();
    // Over a complete installation only what differs is unpacked.
    run.keptFromListing = keepWholeListedFiles(run, files);
    // What innoextract checks each file against is its sum in the record.
    for (const InstallerListing::File& f : files.files) {
      if (const std::optional<std::string> relative = listedDataName(f); relative && !f.sha1.empty()) {
        run.staged.unpackedSums["game/Data/" + *relative] = FileSum{f.size, f.sha1};
      }
    }
    if (run.keptFromListing > 0) {
      report.note(std::to_string(run.keptFromListing) + " file(s) of the installer are in place and whole already: " +
                  std::to_string(files.files.size()) + " of its game data are unpacked.");
    }
    if (std::optional<std::string> line = scratchRoomError(report, run, extractDir, files.listed ? files.bytes : 0)) {
      return line;
    }
    run.modUnpack.start(report, run);

    report.logLine("Extracting GOG installer via innoextract...");
    // The bar follows the bytes in the output folder against the listing,
    // with the mod archive's while it unpacks beside.
    const std::uint64_t beside = run.modUnpack.started() && run.modListing.sized ? run.modListing.bytes : 0;
    StepProgress bar(report.progress, 20, 40, files.bytes + beside);
    FolderWatch watch(beside > 0 ? run.workDir : extractDir, &bar);
    watch.abandoned = run.abandonFlag();
    if (run.keptFromListing > 0) {
      // The game's data folder is there however few of its files come out.
      fs::create_directories(extractDir / "app" / "Data", ec);
      if (files.files.empty()) {  // every file is in place and whole already
        run.sourceDir = extractDir;
        byInnoextract = true;
        return std::nullopt;
      }
    }
    const Extraction extracted = extractWithInnoextract(report, run, innoextract, extractDir, files, listSeconds, watch);
    if (run.shouldStop()) return run.stopLine();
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
  if (innoextract.empty()) {
    if (std::optional<std::string> line = scratchRoomError(report, run, extractDir, 0)) return line;
    run.modUnpack.start(report, run);
  }
  report.logLine("Running GOG installer silently (please wait)...");
  traces.record();
  // An installer that writes nothing into its folder for the stall limit
  // waits for something nobody will give it: it is ended.
  StepProgress bar(report.progress, 20, 40, files.bytes);
  FolderWatch watch(extractDir, &bar, installerStallLimit);
  watch.abandoned = run.abandonFlag();
  const ChildOutcome installed = watch.run(silentInstallerCommand(run.choices.gamePath, out));
  if (run.shouldStop()) return run.stopLine();
  if (installed.succeeded) {
    run.sourceDir = extractDir;
    return std::nullopt;
  }
  if (watch.stalled) return stalledLine(run.choices.gamePath);
  if (!newerSetup.empty()) report.logLine(newerSetup);
  return std::string("ERROR: Failed to extract GOG .exe. Try pointing to an installed GOG folder.");
}

}  // namespace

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

BaseGameStep::~BaseGameStep() {
  // A step left by a throw: the job's failure exit follows.
  try {
    undoTraces();
  } catch (...) {
  }
}

void BaseGameStep::undoTraces() {
  if (extractDir.empty()) return;
  traces.undo(extractDir);
  extractDir.clear();
}

bool BaseGameStep::fail(InstallReport& report, InstallRun& run, std::string_view line) {
  undoTraces();
  return failInstall(report, run, line);
}

bool findBaseGame(InstallReport& report, InstallRun& run, BaseGameStep& step) {
  step.extractDir = run.workDir / "gog-ext";
  run.sourceDir = pathFromUtf8(run.choices.gamePath).value_or(fs::path());
  const bool installer = run.choices.gamePathIsInstaller || endsWithNoCase(run.choices.gamePath, ".exe");
  bool byInnoextract = false;
  if (installer) {
    if (const std::optional<std::string> failure = extractInstaller(report, run, byInnoextract, step.traces)) {
      return step.fail(report, run, *failure);
    }
    // On the installer's road nothing moves into the installation before
    // every unpack has ended well: a damaged mod leaves it as it was.
    if (run.modUnpack.started()) {
      if (const std::optional<std::string> failure = run.modUnpack.wait(nullptr)) {
        return step.fail(report, run, *failure);
      }
    }
  }

  step.data = findGameData(run.sourceDir, byInnoextract);
  if (step.data.empty()) return step.fail(report, run, "ERROR: Could not find Data/ folder inside GOG source.");

  // Files an extraction wrote into the scratch folder are ours: they are
  // moved into place (a rename on the same volume, a copy elsewhere), and
  // the ones left out go with the scratch folder.
  step.extracted = installer && !run.workDir.empty();
  step.renamed = step.extracted && sameVolume(run.workDir, run.gameDir);
  step.targetsNew = nothingAt(run.gameDir / "Data");
  return true;
}

bool copyBaseGame(InstallReport& report, InstallRun& run, BaseGameStep& step) {
  const fs::path targetData = run.gameDir / "Data";
  std::error_code ec;
  // From a game folder the mod archive unpacks while the base files copy.
  run.modUnpack.start(report, run);
  report.progress.store(40);
  // The bar goes on to the value of the step after this one.
  const bool modArchive = !run.choices.modArchivePath.empty() && !pathIsDir(run.choices.modArchivePath);
  const int next = modArchive ? 55 : !modFolderRoot(run.choices.modArchivePath).empty() ? 68 : 80;
  StepProgress bar(report.progress, 40, next, step.copyBytes);
  report.logLine("Copying GOG Data/*.rvk and base assets...");
  // Extracted files that all go into a game folder that is not there yet
  // go in one rename of their folder; otherwise file by file.
  bool moved = false;
  if (step.renamed && step.targetsNew && step.files.whole && step.files.taken > 0) {
    fs::create_directories(run.gameDir, ec);
    moved = moveFolder(step.data, targetData);
  }
  int copied = 0;  // counted once attempted, whether the copy worked or not
  if (moved) {
    copied = static_cast<int>(step.files.taken);
    for (std::string& target : step.movedTargets) run.placed.push_back(std::move(target));
  } else {
    fs::create_directories(targetData, ec);
    // One worker less while the mod archive unpacks beside: its core is
    // the unpack's.
    std::size_t workers = CopyPool::defaultWorkers();
    if (workers > 1 && run.modUnpack.started() && !run.modUnpack.ended()) --workers;
    const std::optional<std::string> failure = placeTree(
        step.data, step.extracted, /*insideRootOnly=*/false,
        [&](const std::string& relative, const std::string& lowered) -> std::optional<fs::path> {
          if (excludedFromBaseCopy(lowered)) return std::nullopt;
          run.placed.push_back("game/Data/" + relative);
          return targetData / *pathFromUtf8(relative);
        },
        &copied, &bar, run.abandonFlag(), workers, &run.staged);
    run.staged.unpackedSums.clear();  // the mod's files are not the installer's
    if (failure) return step.fail(report, run, *failure);
  }
  step.undoTraces();
  copied += static_cast<int>(run.keptFromListing);  // left as they are, as whole as a copy
  report.logLine("Copied " + std::to_string(copied) + " base file(s) from GOG copy.");
  return true;
}

std::optional<WalkError> describeBaseFolder(const fs::path& sourceData, bool renamed, WritePlan& plan,
                                            TreeSummary& summary) {
  return describeTree(
      sourceData, "game/Data/", renamed, /*insideRootOnly=*/false,
      [](const std::string& lowered) { return !excludedFromBaseCopy(lowered); }, plan, &summary);
}
