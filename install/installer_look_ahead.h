#pragma once
// What innoextract says of a GOG installer before anything is unpacked:
// its own version and the installer's listing (every file with its size
// and checksum, from the header alone). A run asks both on a thread of its
// own as soon as it knows the installer (InstallerLookAhead), while it
// reads the installation: the base game's step then takes the answers
// instead of waiting for the two programs, and tells them to the job's log
// where it would have run them.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "install/gog_download.h"
#include "platform/child_process.h"

// "innoextract 1.9": the first line of its --version; empty when it
// gives none.
std::string innoextractVersion(const std::string& innoextract);

// innoextract's listing of installer (its header only); keepGoing is asked
// while it runs. Nothing listed when it fails.
InstallerListing listInstaller(const std::string& innoextract, const std::string& installer,
                               const std::function<bool()>& keepGoing, bool keepFiles = false);

struct InstallerLookAhead {
  // A program's run as the job's log tells it (ProgramRun), with its own
  // copy of the outcome.
  struct Told {
    ProgramRun run;
    std::optional<ChildOutcome> outcome;
  };
  struct Answers {
    std::string version;     // as innoextractVersion
    InstallerListing files;  // as listInstaller, with the files
    double listSeconds = 0;  // how long the listing took
    std::vector<Told> versionRuns;  // the runs of the version's program, then the listing's
    std::vector<Told> listRuns;
  };

  InstallerLookAhead() = default;
  InstallerLookAhead(const InstallerLookAhead&) = delete;
  InstallerLookAhead& operator=(const InstallerLookAhead&) = delete;
  ~InstallerLookAhead() { end(); }

  // Asks innoextract for its version and for installer's listing, on a
  // thread of its own (once; a second start is passed over).
  void start(const std::string& innoextract, const std::string& installer);
  // The answers for innoextract and installer once both programs have
  // ended; nothing when they were not asked for these two (or the player's
  // stop or end() ended them).
  std::optional<Answers> take(const std::string& innoextract, const std::string& installer);
  // Ends the programs still running and waits for the thread.
  void end();

 private:
  void ask();  // the thread's work
  std::thread thread;
  std::atomic<bool> ending{false};
  bool answered = false;  // both programs asked without a failure of Setup's own
  std::string innoextract;
  std::string installer;
  Answers answers;
};

// Tells the thread's observer (the job's log) of runs made elsewhere, as
// if they were made now.
void retellProgramRuns(std::vector<InstallerLookAhead::Told>& runs);
