#pragma once
// Programs of the job that run at once, each watched on a thread of its
// own while the job's thread watches them all: the first that fails ends
// the others at once, and so does a stop, the run's failure elsewhere or
// the job's own watch. Every program goes into the job's log.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"

struct InstallReport;
struct InstallRun;

struct ProgramGroup {
  ProgramGroup(InstallReport& report, const InstallRun& run) : report(report), run(run) {}
  ProgramGroup(const ProgramGroup&) = delete;
  ProgramGroup& operator=(const ProgramGroup&) = delete;
  ~ProgramGroup() { endAll("ended by Setup"); }

  // Starts one command line (no working folder), its standard error kept.
  void start(const std::string& commandLine);
  // Waits until every program has ended, asking watch about every 50 ms:
  // false from it ends them all.
  void wait(const std::function<bool()>& watch);
  // Ends every program that still runs (the log says why) and waits for
  // their threads.
  void endAll(const std::string& why);

  // The first program that failed by itself (not ended by Setup), or null.
  const ChildOutcome* firstFailure() const;
  bool allSucceeded() const;
  // What every program wrote to standard error, one after the other.
  std::string errors() const;

 private:
  struct Member {
    std::string commandLine;
    ChildOutcome outcome;
    std::atomic<bool> done{false};
    std::thread thread;
    int failedAs = 0;  // its place among the failures, 0: none
  };
  InstallReport& report;
  const InstallRun& run;
  std::vector<std::unique_ptr<Member>> members;
  std::atomic<bool> ending{false};
  std::atomic<int> failures{0};
  mutable std::mutex mutex;  // endedAs, and the ends the job's thread waits for
  std::condition_variable changed;
  std::string endedAs = "ended by Setup";
};
