// The install job: the steps of one installation in their fixed order, on
// the worker thread (or on the main thread in an unattended run).

#include <exception>
#include <filesystem>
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
#include "install/locations.h"
#include "install/mod_archive.h"
#include "install/mod_layers.h"
#include "install/portraits.h"
#include "install/uninstall.h"
#include "discovery/text_path.h"
#include "platform/os.h"
#include "platform/stop.h"

namespace fs = std::filesystem;

void notePlaced(InstallRun& run, const fs::path& target) {
  const fs::path relative = target.lexically_relative(run.prefixDir);
  if (!relative.empty() && *relative.begin() != "..") run.placed.push_back(genericUtf8(relative));
}

void removeWorkDir(const InstallRun& run) {
  if (run.workDir.empty()) return;
  std::error_code ec;
  fs::remove_all(run.workDir, ec);
}

bool failInstall(InstallReport& report, InstallRun& run, std::string_view errorLine) {
  // The exit must be taken even when the line cannot be logged (no memory
  // left): the scratch folder goes and running is cleared all the same.
  // The run's first failure names it (a part beside the others may have
  // failed first); a step that failed because the player asked to stop
  // (its child ended, its copies cut short) says so, whatever it saw.
  std::string line;
  try {
    line = run.settleFailure(errorLine);
    if (stopRequested()) line = std::string(kStoppedLine);
  } catch (...) {
  }
  // Every part of the run still at work ends before its scratch folder goes.
  run.modUnpack.finish();
  try {
    report.logLine(line.empty() ? std::string(errorLine) : line);
  } catch (...) {
  }
  removeWorkDir(run);
  run.workLock.release();
  run.lock.release();
  try {
    report.note("Result: the installation failed.");
  } catch (...) {
  }
  report.failed.store(true);
  report.running.store(false);
  return false;
}

std::string InstallRun::stopLine() const {
  if (stopRequested()) return std::string(kStoppedLine);
  std::lock_guard<std::mutex> lock(failureMutex);
  return failure.value_or(std::string(kStoppedLine));
}

std::string diskFullLine(const fs::path& folder) {
  return "ERROR: The disk is full: Setup could not write into \"" + pathToUtf8(folder) +
         "\". Free some space on that drive, then run Setup again.";
}

std::string unreadableFolderLine(const WalkError& error) {
  return "ERROR: Could not read the folder \"" + pathToUtf8(error.folder) + "\" (" + error.error.message() +
         "), so the game would be incomplete. Check that you may open it, then run Setup again.";
}

namespace {

// A system's text for an error, without the full stop some systems end it with.
std::string causeOf(const std::error_code& error) {
  std::string text = error.message();
  while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

std::optional<std::string> fileFailedLine(const fs::path& source, const fs::path& target, const FileFailure& why) {
  std::error_code ec;
  if (!source.empty() && fs::equivalent(source, target, ec)) return std::nullopt;
  if (why.readingSource) {
    return "ERROR: Could not read \"" + pathToUtf8(source) + "\" (" + causeOf(why.error) +
           "), so the game would be incomplete. Check that you may open it, then run Setup again.";
  }
  if (isFileHeldError(why.error)) {
    return "ERROR: Could not replace \"" + pathToUtf8(target) +
           "\": another program (the game?) has it open. Close that program, then run Setup again.";
  }
  return "ERROR: Could not write \"" + pathToUtf8(target) + "\" (" + causeOf(why.error) +
         "). Check that you may change the files in that folder, then run Setup again.";
}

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
  const fs::path probe = freeSpaceProbe(run.prefixDir, run.gameDir);
  if (const std::optional<std::uint64_t> free = freeDiskBytes(pathToUtf8(probe))) {
    noteRoom(report, "Setup asks for at least", probe, kRequiredFreeBytes, free);
    if (const std::optional<std::string> error = freeSpaceError(*free)) return failInstall(report, run, *error);
  }
  // The mod is looked at before anything is written: a download that is
  // broken or not the mod ends the job while the installation is as it was.
  if (const std::optional<std::string> error = lookAtMod(report, run)) return failInstall(report, run, *error);
  if (const std::optional<std::string> error = makeWorkDir(run)) return failInstall(report, run, *error);
  if (!run.workDir.empty()) report.note("Scratch folder: \"" + pathToUtf8(run.workDir) + "\"");
  for (const std::string& line : removeLeftoverWorkDirs(run)) report.logLine(line);
  if (const std::size_t half = removeHalfWrittenFiles(run.prefixDir); half > 0) {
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
  if (!loggedStep(report, run, "the engine", [&] { return installEngine(report, run); })) return false;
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

}  // namespace

bool runInstallJob(const InstallChoices& choices, InstallReport& report) {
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
    run.choices = choices;
    openJobLog(report, choices);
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
