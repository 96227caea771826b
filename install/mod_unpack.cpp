#include "install/mod_unpack.h"

#include <chrono>
#include <system_error>

#include "discovery/seven_zip.h"
#include "platform/text_path.h"
#include "install/folder_watch.h"
#include "install/install_run.h"
#include "install/job_report.h"
#include "install/mod_archive.h"
#include "install/step_progress.h"
#include "platform/child_process.h"
#include "platform/os.h"
#include "platform/stop.h"

namespace fs = std::filesystem;

namespace {

// The ERROR line of an unpack that failed: nothing could unpack at all,
// the disk filled up, the archive's data is damaged, or 7-Zip's own reason.
std::string unpackFailure(const ModArchiveListing& listing, const std::string& sevenZip, const std::string& archive,
                          const fs::path& extractDir, const ChildOutcome& unpack) {
  if (!unpack.started || sevenZip.empty()) return std::string(kNeedsSevenZipLine);
  const std::optional<std::uint64_t> free = freeDiskBytes(pathToUtf8(extractDir));
  constexpr std::uint64_t kMiB = 1024 * 1024;
  const std::uint64_t unpacked = listing.sized ? fingerprint(extractDir).bytes : 0;
  const bool noRoom = free && (*free < kMiB || (listing.sized && unpacked < listing.bytes &&
                                                *free < listing.bytes - unpacked));
  if (unpackSaysDiskFull(unpack.errors) || noRoom) return diskFullLine(extractDir);
  if (unpackSaysDamaged(unpack.errors)) return modDamagedLine(archive);
  return unpackFailedLine(archive, lastErrorLine(unpack.errors));
}

}  // namespace

bool modUnpacksBeside(const InstallRun& run) {
  const std::string& archive = run.choices.modArchivePath;
  return !archive.empty() && !pathIsDir(archive) && run.modListing.sized && !run.modUnpack.started() &&
         !run.workDir.empty();
}

void ModUnpack::start(InstallReport& report, InstallRun& run) {
  const std::string& archive = run.choices.modArchivePath;
  if (started() || archive.empty() || pathIsDir(archive) || run.shouldStop()) return;
  begun = true;
  folder = run.workDir / "mod-ext";
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string sevenZip = findSevenZip();
  const std::string out = pathToUtf8(fs::path(folder).make_preferred());
  // Over an installation from the same archive only the files that are
  // not whole in place come out, by name; none: nothing runs.
  std::string listFile;
  if (run.modPartial && !sevenZip.empty()) {
    if (run.modListing.files.empty()) {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
      return;
    }
    std::string names;
    for (const ModArchiveFile& file : run.modListing.files) {
      names += pathToUtf8(pathFromUtf8(file.path).value_or(fs::path(file.path)).make_preferred()) + "\n";
    }
    const fs::path list = run.workDir / "mod-list.txt";
    if (writeFileWhole(list, names) == FileResult::Done) listFile = pathToUtf8(fs::path(list).make_preferred());
  }
  if (run.modPartial && listFile.empty()) {
    // Without the list the whole archive comes out: every file is moved
    // in, as whole as the ones kept.
    run.modPartial = false;
    run.modKept.clear();
  }
  const std::string command =
      sevenZip.empty() ? tarCommand(archive, out) : sevenZipCommand(sevenZip, out, archive, listFile);
  thread = std::thread([this, &report, &run, sevenZip, archive, command] {
    std::optional<std::string> line;
    try {
      // Its programs go into the job's log like the job's own.
      const ProgramRunObserver observer = [&report](const ProgramRun& r) { noteProgramRun(report, r); };
      const ProgramRunObserver* before = observeProgramRuns(&observer);
      ChildWatch watch;
      watch.keepErrors = true;
      watch.askEvery = std::chrono::milliseconds(20);
      watch.keepGoing = [this, &run] { return !ending.load() && !run.shouldStop(); };
      watch.endedAs = [] {
        return std::string(stopRequested() ? "ended by Setup: the installation was stopped"
                                           : "ended by Setup: another part failed");
      };
      const ChildOutcome unpack = runProcessWatched(command, "", watch);
      observeProgramRuns(before);
      if (unpack.ended) {
        line = std::string(kStoppedLine);  // ended for another part's failure or the stop
      } else if (!unpack.succeeded) {
        line = unpackFailure(run.modListing, sevenZip, archive, folder, unpack);
      }
    } catch (...) {
      line = std::string("ERROR: Setup stopped on an unexpected error while unpacking the mod archive.");
    }
    // The first failure ends every other part of the run at once.
    if (line && *line != kStoppedLine) run.failBeside(*line);
    std::lock_guard<std::mutex> lock(mutex);
    failure = std::move(line);
    done = true;
    changed.notify_all();
  });
}

bool ModUnpack::ended() {
  std::lock_guard<std::mutex> lock(mutex);
  return done;
}

std::optional<std::string> ModUnpack::wait(StepProgress* bar) {
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (!done) {
      changed.wait_for(lock, std::chrono::milliseconds(200));
      if (!done && bar && bar->total > 0) {
        lock.unlock();
        bar->show(fingerprint(folder).bytes);
        lock.lock();
      }
    }
  }
  if (thread.joinable()) thread.join();
  return failure;
}

void ModUnpack::finish() {
  ending.store(true);
  if (thread.joinable()) thread.join();
}
