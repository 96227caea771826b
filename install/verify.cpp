/*
 * Checks an installation against its record and reports through one say callback, which sayingInto
 * builds to print each line and write it to a log of its own. checkInstallation finishes
 * interrupted renames under the install lock, reads the record and resolves each listed name
 * inside the prefix. It then reads files on one worker thread while another walks the folder for
 * unlisted files, and the calling thread prints progress meanwhile. An earlier CheckOutcome passed
 * back in lets its paths and whole files be reused; runVerify turns the outcome into an exit code.
 */
#include "install/verify.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "install/job_report.h"
#include "install/file_check.h"
#include "install/job_log.h"
#include "install/staged_files.h"
#include "install/tree_walk.h"
#include "install/uninstall.h"
#include "platform/file_hash.h"
#include "platform/log_file.h"
#include "platform/os.h"

namespace fs = std::filesystem;

std::string countText(std::size_t count) {
  std::string digits = std::to_string(count);
  // Commas go in from the right, and positions left of each insert do not shift: 1234567 gets one
  // at 4 ("1234,567") then at 1 ("1,234,567"); 999 gets none.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

namespace {

// The log of a check: a new file, as an install makes one.
void openLog(JobLog& log, const std::string& logFile) {
  // ec is not read after either call, so a log that fails to open does not stop the caller here.
  std::error_code ec;
  // A named log file is used when its name converts to a path; otherwise a new one is made in the
  // temporary folder, and with neither no log is opened.
  if (!logFile.empty()) {
    if (const std::optional<fs::path> path = pathFromUtf8(logFile)) log.create(*path, ec);
  } else if (const std::string temp = tempDirectory(); !temp.empty()) {
    log.createIn(*pathFromUtf8(temp), localTimeNow(), ec);
  }
}

}  // namespace

CheckOutcome checkInstallation(const fs::path& prefix, const std::function<void(const std::string&)>& say,
                               const CheckOutcome* before,
                               const std::function<void(const InstallRecord&)>& recordRead) {
  CheckOutcome outcome;
  const fs::path record = recordPath(prefix);
  {
    // The lock covers only this block: the renames an interrupted run left are finished under it,
    // and the check itself then runs without it.
    InstallLock lock;
    if (!lock.acquire(prefix)) {
      say("ERROR: Setup is installing into \"" + pathToUtf8(prefix) +
          "\" right now. Wait until it has finished, then check again.");
      return outcome;
    }
    for (const std::string& line : finishUnfinishedRenames(prefix)) say(line);
  }
  std::error_code ec;
  if (!fs::is_regular_file(record, ec)) {
    say("ERROR: No installation was found in \"" + pathToUtf8(prefix) +
        "\": it holds no list of installed files. Name the folder Setup installed into, then check again.");
    return outcome;
  }
  outcome.record = readRecord(prefix);
  const InstallRecord& listed = outcome.record;
  if (recordRead) recordRead(listed);
  std::optional<std::string> damage = listed.damage;
  // The earlier paths are taken only when that record was usable and its file list is identical,
  // so each name was already found inside the prefix.
  if (before && before->recordUsable && before->paths && !damage && listed.files == before->record.files) {
    outcome.paths = before->paths;  // the same list: every name was inside
  } else {
    auto made = std::make_shared<std::vector<fs::path>>();
    made->reserve(listed.files.size());
    for (const std::string& file : listed.files) {
      // A name outside the prefix still gets an empty path, so paths, sums and check.found stay
      // indexed like listed.files; only the first such name becomes damage.
      const std::optional<fs::path> path = insidePath(prefix, file);
      if (!path && !damage) damage = "it names \"" + file + "\", which is not inside the installation";
      made->push_back(path.value_or(fs::path()));
    }
    outcome.paths = std::move(made);
  }
  const std::vector<fs::path>& paths = *outcome.paths;
  if (damage) {
    say("ERROR: The list of installed files \"" + pathToUtf8(record) + "\" is damaged: " + *damage +
        ". Run Setup again to install the game anew.");
    return outcome;
  }
  outcome.recordUsable = true;
  if (!listed.summed) {
    say("An earlier Setup made this installation and kept no sizes or checksums: only whether each file is "
        "there is checked.");
  }

  // Sizes first; only the files whose size is right are read.
  std::vector<const FileSum*> sums;
  // sums[i] belongs to listed.files[i] and is null where the record holds no sum; such files are
  // not counted in toRead.
  for (const std::string& file : listed.files) {
    const auto sum = listed.sums.find(file);
    sums.push_back(sum == listed.sums.end() ? nullptr : &sum->second);
  }
  // A file an earlier check of this run read whole, which the record still
  // gives the same sum, is not read again: what was written since has
  // another sum, or the same bytes.
  const auto seenWhole = [&](std::size_t i) {
    const std::string& name = listed.files[i];
    // All must hold: an earlier check, a sum now, the file found whole then, and the earlier
    // record giving the same size and SHA-1.
    if (!before || !sums[i] || !before->wholeFiles.count(name)) return false;
    const auto then = before->record.sums.find(name);
    return then != before->record.sums.end() && then->second.size == sums[i]->size &&
           then->second.sha1 == sums[i]->sha1;
  };
  std::size_t toRead = 0;
  for (std::size_t i = 0; i < sums.size(); ++i) toRead += sums[i] && !seenWhole(i);
  FileCheck check;
  // Both tasks capture locals by reference; each is joined with get before this function returns,
  // and others is read only after looking.get().
  auto reading = std::async(std::launch::async, [&] { check.run(paths, sums, seenWhole); });
  // Files nobody listed (the player's own: saved games, mods) are looked
  // for meanwhile, and named after the listed ones.
  std::vector<std::string> others;
  auto looking = std::async(std::launch::async, [&] {
    const std::unordered_set<std::string_view> names(listed.files.begin(), listed.files.end());
    forEachRegularFile(prefix, [&](const WalkedFile&, const std::string& relative, bool) {
      // Names in the record and the journal are left out; everything else found is reported as
      // kept.
      if (!names.count(relative) && relative != kJournalName) others.push_back(relative);
      return true;
    });
  });
  std::size_t shown = 0;
  while (reading.wait_for(std::chrono::milliseconds(250)) != std::future_status::ready) {
    // Each quarter is said at most once: with 1,000 to read and 600 done, quarter is 2. Quarter 4
    // is never said, since the summary follows, and with nothing to read no progress line appears.
    const std::size_t quarter = toRead == 0 ? 0 : check.done.load() * 4 / toRead;
    if (quarter > shown && quarter < 4) {
      shown = quarter;
      say("Checked " + countText(check.done.load()) + " of " + countText(toRead) + " files...");
    }
  }
  reading.get();

  std::size_t whole = 0, missing = 0, changed = 0, onPurpose = 0;
  for (std::size_t i = 0; i < check.found.size(); ++i) {
    const std::string& name = listed.files[i];
    switch (check.found[i]) {
      case FileCheck::Found::Whole:
        ++whole;
        // Only files checked by sum enter wholeFiles, since those are what seenWhole may trust in
        // a later check.
        if (sums[i]) outcome.wholeFiles.insert(name);
        break;
      case FileCheck::Found::Missing: ++missing; say("missing: " + name); break;
      case FileCheck::Found::Changed:
        // A changed file the record marks as changing is counted apart and does not make the
        // installation not whole.
        if (listed.changing.count(name)) {
          ++onPurpose;
          say("changed by the player (kept): " + name);
        } else {
          ++changed;
          say("changed: " + name);
        }
        break;
    }
  }
  looking.get();
  for (const std::string& other : others) say("not installed by Setup (kept): " + other);
  const std::size_t added = others.size();
  std::string summary = countText(check.found.size()) + " files checked: " + countText(whole) + " whole, " +
                        countText(changed) + " changed, " + countText(missing) + " missing";
  if (onPurpose > 0) summary += ", " + countText(onPurpose) + " changed by the player (kept)";
  if (added > 0) summary += "; " + countText(added) + " other file(s) kept";
  say(summary + ".");
  outcome.whole = changed + missing == 0;
  return outcome;
}

std::function<void(const std::string&)> sayingInto(JobLog& log, const std::string& logFile, const char* mode) {
  openLog(log, logFile);
  log.write(std::string(kSetupVersionLine) + " (" + executableFileName() + "): " + mode);
  // The returned function keeps a reference to log, so the JobLog must outlive every call of it.
  return [&log](const std::string& line) {
    std::fprintf(stdout, "[TKR-Setup] %s\n", line.c_str());
    std::fflush(stdout);
    log.write(line);
  };
}

int runVerify(const std::string& folder, const std::string& logFile) {
  JobLog log;
  const auto say = sayingInto(log, logFile, "--verify");
  const fs::path prefix = uninstallPrefix(folder);
  say("Checking the installation in \"" + pathToUtf8(prefix) + "\"...");
  const CheckOutcome outcome = checkInstallation(prefix, say);
  // The repair hint needs a usable record; a missing or damaged record has already had its own
  // ERROR line, and whole stays false there, giving 1.
  if (outcome.recordUsable && !outcome.whole) {
    say("The installation is not whole: run Setup with --repair to install the files that are missing or changed.");
  }
  return outcome.whole ? 0 : 1;
}
