// The install job: the steps of one installation in their fixed order, on
// the worker thread (or on the main thread in an unattended run).

#include <cstdlib>
#include <exception>
#include <functional>
#include <future>
#include <filesystem>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>

#include "install/install_job.h"
#include "install/job_report.h"
#include "install/base_game.h"
#include "install/configuration.h"
#include "install/engine.h"
#include "install/half_written.h"
#include "install/install_run.h"
#include "install/installer_look_ahead.h"
#include "install/locations.h"
#include "install/mod_archive.h"
#include "install/mod_layers.h"
#include "install/portraits.h"
#include "install/run_plan.h"
#include "install/staged_files.h"
#include "install/uninstall.h"
#include "platform/text_path.h"
#include "platform/ini_file.h"
#include "platform/os.h"
#include "platform/stop.h"

namespace fs = std::filesystem;

namespace {

// Runs one step and notes for the log what it placed and how long it took.
template <typename Step>
bool loggedStep(InstallReport& report, InstallRun& run, std::string_view name, Step&& step) {
  const std::size_t before = run.placed.size();
  const double started = report.log.seconds();
  const bool done = step();
  if (done) notePlacedFiles(report, run, name, before, report.log.seconds() - started);
  return done;
}

// Renames every staged file into place together; a target another program
// holds open ends the run before anything is renamed. TKR_SETUP_END_AFTER_RENAMES
// (a test's hook) ends the process as a power cut would after that many
// renames.
bool commitRun(InstallReport& report, InstallRun& run) {
  if (run.shouldStop()) return failInstall(report, run, run.stopLine());
  const DroppedFiles dropped = stageRemovals(run);
  if (dropped.removed + dropped.kept.size() > 0) {
    report.logLine("Files of the earlier installation that this one no longer has: " +
                   std::to_string(dropped.removed) + " removed, " + std::to_string(dropped.kept.size()) +
                   " kept (changed by the player).");
    for (const std::string& file : dropped.kept) report.note("Kept (changed by the player): \"" + file + "\"");
  }
  if (const std::optional<std::string> error = stageRecord(run)) return failInstall(report, run, *error);
  std::function<void(std::size_t)> hook;
  if (const std::optional<std::string> end = envValue("TKR_SETUP_END_AFTER_RENAMES")) {
    const std::size_t at = std::strtoull(end->c_str(), nullptr, 10);
    hook = [at](std::size_t renamed) {
      if (renamed >= at) endProcessAbruptly();
    };
  }
  const CommitResult result = commitStagedFiles(run.staged, run.prefixDir, hook);
  if (!result.failedTarget) return true;
  FileFailure why;
  why.error = result.error;
  const std::optional<std::string> line = fileFailedLine({}, *result.failedTarget, why);
  return failInstall(report, run, line.value_or("ERROR: Could not replace \"" + pathToUtf8(*result.failedTarget) + "\"."));
}

// The base game found (an installer unpacked), the whole run planned and
// its room checked, then the base files copied.
bool acquireBaseGame(InstallReport& report, InstallRun& run) {
  BaseGameStep base;
  return findBaseGame(report, run, base) && planRun(report, run, base) && copyBaseGame(report, run, base);
}

// The ERROR line when the game source is not there at all; nothing when it is.
std::optional<std::string> missingSourceLine(const std::string& gamePath) {
  if (gamePath.empty()) {
    return std::string(
        "ERROR: No GOG game was found. Choose the GOG installer (.exe) or the installed game folder, then run "
        "Setup again.");
  }
  if (pathIsFile(gamePath) || pathIsDir(gamePath)) return std::nullopt;
  return "ERROR: The game source \"" + gamePath +
         "\" is not there. Choose the GOG installer (.exe) or the installed game folder again, then run Setup "
         "again.";
}

bool runSteps(InstallReport& report, InstallRun& run) {
  // A source that is not there at all ends the job before anything is
  // looked at or written.
  if (const std::optional<std::string> line = missingSourceLine(run.choices.gamePath)) {
    return failInstall(report, run, *line);
  }
  settleLocations(run, run.choices.installLocation);
  report.note("Package folder: \"" + pathToUtf8(run.packageDir) + "\"");
  // No scratch folder exists before makeWorkDir: the failures up to there
  // have nothing to remove.
  if (!run.lock.acquire(run.prefixDir)) {
    return failInstall(report, run,
                       "ERROR: Another setup is already installing into \"" + pathToUtf8(run.prefixDir) +
                           "\". Wait until it has finished, then run Setup again.");
  }
  // A Setup ended while it renamed its files into place left a journal:
  // its renames are finished first.
  for (const std::string& line : report.earlierNotes) report.note(line);
  for (const std::string& line : finishUnfinishedRenames(run.prefixDir)) report.note(line);
  // What a Setup ended midway left half-written is looked for meanwhile;
  // it is removed once the looks before the first write have passed.
  std::future<std::vector<fs::path>> halfWritten =
      std::async(std::launch::async, findHalfWrittenFiles, run.prefixDir);
  // What the installation there holds by its record: a file that is still
  // the source's is not written again.
  run.staged.prefix = run.prefixDir;
  // innoextract is asked for the installer's listing meanwhile (the base
  // game's step takes it).
  // (A repair's caller asked it before its check; a second start is passed over.)
  if (!run.choices.installerAhead) run.choices.installerAhead = std::make_shared<InstallerLookAhead>();
  if (run.choices.gamePathIsInstaller) {
    run.choices.installerAhead->start(findInnoextract(run.exeDir), run.choices.gamePath);
  }
  // The record is read once here: the removals and the new record start
  // from it too.
  run.earlier = readRecord(run.prefixDir);
  // The folders the run copies from are read ahead meanwhile (the check
  // below, innoextract's listing): their walks then find them cached.
  run.sourcesWarm.start({run.choices.gamePathIsInstaller ? fs::path() : pathFromUtf8(run.choices.gamePath).value_or(fs::path()),
                         modFolderRoot(run.choices.modArchivePath)});
  if (!run.earlier.damage) {
    run.staged.recorded = run.earlier.sums;
    run.staged.earlierSources =
        parseSourceSums(readTextFile(run.prefixDir / kUninstallFolder / kSourceSumsName));
    // Which files are whole, read once now (or as a repair's check just
    // found them), before any step decides what it need not write.
    if (run.choices.checkedWhole) {
      run.staged.wholeAtStart = std::move(*run.choices.checkedWhole);
      run.staged.keepWholeAsTheyAre = true;
    } else {
      run.staged.checkRecorded();
    }
  }
  const fs::path probe = freeSpaceProbe(run.prefixDir, run.gameDir);
  if (const std::optional<std::uint64_t> free = freeDiskBytes(pathToUtf8(probe))) {
    noteRoom(report, "Setup asks for at least", probe, kRequiredFreeBytes, free);
    if (const std::optional<std::string> error = freeSpaceError(*free)) return failInstall(report, run, *error);
  }
  // The mod is looked at before anything is written: a download that is
  // broken or not the mod ends the job while the installation is as it was.
  if (const std::optional<std::string> error = lookAtMod(report, run)) return failInstall(report, run, *error);
  keepWholeModFiles(report, run);
  if (const std::optional<std::string> error = makeWorkDir(run)) return failInstall(report, run, *error);
  run.staged.scratch = run.workDir;
  if (!run.workDir.empty()) report.note("Scratch folder: \"" + pathToUtf8(run.workDir) + "\"");
  for (const std::string& line : removeLeftoverWorkDirs(run)) report.logLine(line);
  if (const std::size_t half = removeHalfWrittenFiles(halfWritten.get()); half > 0) {
    report.note("Removed " + std::to_string(half) + " half-written file(s) that a Setup ended midway left in \"" +
                pathToUtf8(run.prefixDir) + "\".");
  }

  // A stop the player asked for is honoured between the steps too.
  // (A part beside the others that failed is taken up by the step that
  // waits for it: the mod step says what it was doing first.)
  const auto stopped = [&] { return stopRequested() && !failInstall(report, run, kStoppedLine); };
  if (stopped()) return false;
  report.progress.store(20);
  report.logLine("Locating GOG Classic base files...");
  if (!loggedStep(report, run, "the base game", [&] { return acquireBaseGame(report, run); }) || stopped()) {
    return false;
  }
  if (!loggedStep(report, run, "the mod", [&] { return installModLayers(report, run); }) || stopped()) return false;
  if (!loggedStep(report, run, "the portraits", [&] { return installPortraits(report, run); }) || stopped()) {
    return false;
  }
  loggedStep(report, run, "the configuration", [&] {
    configureGame(report, run);
    return true;
  });
  if (stopped()) return false;
  // Every file staged so far takes its place at once; the self-test then
  // runs the engine where it is installed.
  if (!loggedStep(report, run, "the engine",
                  [&] { return stageEngine(report, run) && commitRun(report, run) && finishEngine(report, run); })) {
    return false;
  }
  return loggedStep(report, run, "the uninstall record", [&] { return registerInstallation(report, run); });
}

// The failure exit for whatever the job threw; called inside a catch.
void failOnException(InstallReport& report, InstallRun& run) {
  std::string line;
  try {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      line = "ERROR: Setup ran out of memory. Close other programs, then run Setup again.";
    } catch (const std::exception& e) {
      line = std::string("ERROR: Setup stopped on an unexpected error: ") + e.what();
    } catch (...) {
      line = "ERROR: Setup stopped on an unexpected error.";
    }
  } catch (...) {
  }
  failInstall(report, run, line.empty() ? std::string_view("ERROR: Setup ran out of memory.") : line);
}

// Every program the job starts goes into its log, while this is in scope.
struct ProgramsLogged {
  ProgramRunObserver observer;
  const ProgramRunObserver* before;
  explicit ProgramsLogged(InstallReport& report)
      : observer([&report](const ProgramRun& run) { noteProgramRun(report, run); }),
        before(observeProgramRuns(&observer)) {}
  ~ProgramsLogged() { observeProgramRuns(before); }
};

// The choices are taken (copied or moved) inside the job: what that throws
// ends it through its failure exit too.
template <typename Choices>
bool runJob(Choices&& choices, InstallReport& report) {
  report.running.store(true);
  report.succeeded.store(false);
  report.failed.store(false);
  report.progress.store(10);

  // A closing console waits for this run to take its work back.
  struct Marked {
    Marked() { markJobRunning(true); }
    ~Marked() { markJobRunning(false); }
  } marked;
  InstallRun run;
  // Nothing thrown inside the job may end the process: it ends the job
  // through its failure exit like any other failure.
  try {
    run.choices = std::forward<Choices>(choices);
    openJobLog(report, run.choices);
    const ProgramsLogged programs(report);
    if (!runSteps(report, run)) {
      report.log.close();
      return false;
    }
    removeWorkDir(run);
    run.workLock.release();
    report.progress.store(100);
    report.logLine("Installation completed successfully (" + run.languageCode + ")!");
    report.note("Result: the installation succeeded.");
    // The copy in the installation gets the story's end.
    if (const fs::path kept = run.prefixDir / kUninstallFolder / kKeptLogName; pathIsFile(pathToUtf8(kept))) {
      keepLogCopy(report, kept);
    }
    run.lock.release();
    // Finish launches what this run installed.
    report.installedPrefix = pathToUtf8(run.prefixDir);
  } catch (...) {
    failOnException(report, run);
    report.log.close();
    return false;
  }
  report.log.close();
  report.succeeded.store(true);
  report.running.store(false);
  return true;
}

}  // namespace

bool runInstallJob(const InstallChoices& choices, InstallReport& report) { return runJob(choices, report); }
bool runInstallJob(InstallChoices&& choices, InstallReport& report) { return runJob(std::move(choices), report); }

std::vector<std::string> finishEarlierRenames(const std::string& location) {
  const fs::path prefix = pathFromUtf8(installLocationOf(location)).value_or(fs::path());
  InstallLock lock;
  if (prefix.empty() || !pathIsDir(pathToUtf8(prefix)) || !lock.acquire(prefix)) return {};
  return finishUnfinishedRenames(prefix);
}
