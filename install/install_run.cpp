// The run's own record and its ways out: the failure exit that every step
// takes, and the ERROR lines the steps share.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "install/install_run.h"
#include "install/job_report.h"
#include "install/staged_files.h"
#include "platform/os.h"
#include "platform/text_path.h"
#include "platform/stop.h"

namespace fs = std::filesystem;

void notePlaced(InstallRun& run, const fs::path& target) {
  std::string relative = relativeUtf8(target, run.prefixDir);
  if (!relative.empty() && relative != ".." && relative.rfind("../", 0) != 0) run.placed.push_back(std::move(relative));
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
  // Every part of the run still at work ends before its scratch folder goes;
  // what it staged goes too, so the installation stays as it was.
  run.modUnpack.finish();
  run.staged.discard();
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
