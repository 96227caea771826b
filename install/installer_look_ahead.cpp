/*
 * Runs innoextract's version query and header listing on a thread of their own, started by
 * start(), and records each program run those calls report so the job can later replay them into
 * its log. take() joins the thread and hands the answers over only when four things hold: they
 * were asked for the same program and installer, the work finished without a throw, neither end()
 * nor a stop came, and no recorded run was ended midway. Otherwise the caller asks again itself.
 * end() sets the flag that the listing's keepGoing reads, then joins.
 */
#include "install/installer_look_ahead.h"

#include <chrono>

#include "platform/stop.h"

std::string innoextractVersion(const std::string& innoextract) {
  ChildWatch watch;
  watch.keepOutput = true;
  const ChildOutcome outcome = runProcessWatched("\"" + innoextract + "\" --version", "", watch);
  // When the output has no line break, find_first_of gives npos and substr(0, npos) takes all of
  // it.
  std::string line = outcome.output.substr(0, outcome.output.find_first_of("\r\n"));
  // rfind at position 0 tests the prefix, so a failed run or any other first line gives an empty
  // string.
  if (!outcome.succeeded || line.rfind("innoextract ", 0) != 0) return {};
  return line;
}

InstallerListing listInstaller(const std::string& innoextract, const std::string& installer,
                               const std::function<bool()>& keepGoing, bool keepFiles) {
  ChildWatch listing;
  listing.keepOutput = true;
  listing.keepGoing = keepGoing;
  const ChildOutcome listed = runProcessWatched(innoextractListCommand(innoextract, installer), "", listing);
  return listed.succeeded ? parseInstallerListing(listed.output, keepFiles) : InstallerListing{};
}

void InstallerLookAhead::start(const std::string& program, const std::string& file) {
  // A thread already made (joinable) or an empty name makes this a no-op; the names are set before
  // the thread exists, so ask() reads them as set here.
  if (thread.joinable() || program.empty() || file.empty()) return;
  try {
    innoextract = program;
    installer = file;
    thread = std::thread([this] { ask(); });
  } catch (...) {
    // No thread (or no memory for the names): the step asks itself.
    innoextract.clear();
    installer.clear();
  }
}

void InstallerLookAhead::ask() {
  // The runs are kept for the job's log, which tells them in its order.
  std::vector<Told>* into = &answers.versionRuns;
  // into is captured by reference: pointing it at listRuns later sends the listing's runs there
  // without a second observer.
  const ProgramRunObserver keep = [&into](const ProgramRun& run) {
    into->push_back({run, run.outcome ? std::optional<ChildOutcome>(*run.outcome) : std::nullopt});
  };
  // The observer in place before is kept and put back after the try, whether or not it throws.
  const ProgramRunObserver* before = observeProgramRuns(&keep);
  // Whatever is thrown here (no memory) leaves the answers unused: the
  // step asks again on the job's thread, where a failure ends the job.
  try {
    answers.version = innoextractVersion(innoextract);
    into = &answers.listRuns;
    const auto listed = std::chrono::steady_clock::now();
    // keepGoing turns false once end() sets ending or a stop is requested, which cuts the listing
    // short; true keeps the listed files.
    answers.files = listInstaller(innoextract, installer, [this] { return !ending.load() && !stopRequested(); }, true);
    answers.listSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - listed).count();
    answered = true;
  } catch (...) {
  }
  observeProgramRuns(before);
}

std::optional<InstallerLookAhead::Answers> InstallerLookAhead::take(const std::string& program,
                                                                    const std::string& file) {
  // Nothing for other names or when never started; a running thread is then left to end() or the
  // destructor to join.
  if (!thread.joinable() || program != innoextract || file != installer) return std::nullopt;
  thread.join();
  if (!answered || ending.load() || stopRequested()) return std::nullopt;
  for (std::vector<Told>* runs : {&answers.versionRuns, &answers.listRuns}) {
    for (Told& told : *runs) {
      // An outcome marked ended was cut short by Setup, so its answers may be partial.
      if (told.outcome && told.outcome->ended) return std::nullopt;  // ended on the way: asked again
    }
  }
  // Moved out once: a second take finds the thread no longer joinable and returns nothing.
  return std::move(answers);
}

void InstallerLookAhead::end() {
  ending.store(true);
  if (thread.joinable()) thread.join();
}

void retellProgramRuns(std::vector<InstallerLookAhead::Told>& runs) {
  for (InstallerLookAhead::Told& told : runs) {
    // The run points at the Told's own outcome, so runs must outlive reportProgramRun.
    told.run.outcome = told.outcome ? &*told.outcome : nullptr;
    reportProgramRun(told.run);
  }
}
