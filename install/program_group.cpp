/*
 * Runs each started command line on a thread of its own, under a ChildWatch that asks every 10 ms
 * whether the group is ending or the run should stop. The first program that fails by itself sets
 * the shared ending flag and the reason the others are logged with. endedAs is read and written
 * under the mutex, and done is set under it too, for wait's condition wait. wait joins the members
 * in order and asks its watch between waits, endAll sets ending and joins them all, and the three
 * queries read what each thread left in its member.
 */
#include "install/program_group.h"

#include <chrono>

#include "install/install_run.h"
#include "install/job_report.h"
#include "platform/stop.h"

void ProgramGroup::start(const std::string& commandLine) {
  // Each Member is held by pointer, so its address stays put when members grows; the thread keeps
  // a reference to it.
  members.push_back(std::make_unique<Member>());
  Member& m = *members.back();
  m.commandLine = commandLine;
  m.thread = std::thread([this, &m] {
    const ProgramRunObserver observer = [this](const ProgramRun& r) { noteProgramRun(report, r); };
    // The observer sends this thread's program runs to the report, and the one before it is put
    // back once the program has ended.
    const ProgramRunObserver* before = observeProgramRuns(&observer);
    try {
      ChildWatch watch;
      watch.keepErrors = true;
      // Asked often: a program ended for another's failure ends at once.
      watch.askEvery = std::chrono::milliseconds(10);
      watch.keepGoing = [this] { return !ending.load() && !run.shouldStop(); };
      watch.endedAs = [this] {
        if (stopRequested()) return std::string("ended by Setup: the installation was stopped");
        std::lock_guard<std::mutex> lock(mutex);
        // The run stopping while endedAs still holds the default reason means no program here
        // failed, so the failure was elsewhere.
        if (run.shouldStop() && endedAs == "ended by Setup") return std::string("ended by Setup: another part failed");
        return endedAs;
      };
      m.outcome = runProcessWatched(m.commandLine, "", watch);
    } catch (...) {
      m.outcome = ChildOutcome{};
    }
    observeProgramRuns(before);
    // The first failure ends the others at once.
    if (!m.outcome.succeeded && !m.outcome.ended) {
      // failures is atomic, so exactly one member gets 1, the number firstFailure looks for; two
      // failing together get 1 and 2.
      m.failedAs = ++failures;
      {
        std::lock_guard<std::mutex> lock(mutex);
        // An earlier endAll or failure has already set ending, and its reason stays.
        if (!ending.load()) endedAs = "ended by Setup: a program beside it failed";
      }
      ending.store(true);
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      // done is set under the mutex, so wait cannot see it false and then miss this notify.
      m.done.store(true);
    }
    changed.notify_all();
  });
}

void ProgramGroup::wait(const std::function<bool()>& watch) {
  for (const std::unique_ptr<Member>& m : members) {
    std::unique_lock<std::mutex> lock(mutex);
    while (!m->done.load()) {
      // Waits at most 50 ms and asks watch with the mutex released; false sets ending, which each
      // watcher's keepGoing sees within 10 ms.
      changed.wait_for(lock, std::chrono::milliseconds(50));
      if (m->done.load()) break;
      lock.unlock();
      if (watch && !watch()) ending.store(true);
      lock.lock();
    }
    lock.unlock();
    if (m->thread.joinable()) m->thread.join();
  }
}

void ProgramGroup::endAll(const std::string& why) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!ending.load()) endedAs = why;
  }
  ending.store(true);
  // The destructor calls this too, so no member thread outlives the group.
  for (const std::unique_ptr<Member>& m : members) {
    if (m->thread.joinable()) m->thread.join();
  }
}

const ChildOutcome* ProgramGroup::firstFailure() const {
  for (const std::unique_ptr<Member>& m : members) {
    if (m->failedAs == 1) return &m->outcome;
  }
  return nullptr;
}

bool ProgramGroup::allSucceeded() const {
  for (const std::unique_ptr<Member>& m : members) {
    // An empty group counts as all succeeded.
    if (!m->outcome.succeeded) return false;
  }
  return true;
}

std::string ProgramGroup::errors() const {
  std::string text;
  for (const std::unique_ptr<Member>& m : members) text += m->outcome.errors;
  return text;
}
