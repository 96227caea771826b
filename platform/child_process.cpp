/*
 * Keeps the ends of a child's output within a bound, holds the process-wide stop flag, and tells
 * each thread's observer of the programs that thread runs, timing them and noting how they ended.
 */
#include "platform/child_process.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/stop.h"

void BoundedText::append(const char* data, std::size_t size) {
  const std::size_t half = limit / 2;
  // head takes limit - half bytes, the larger half when limit is odd: with limit 11, head keeps
  // the first 6 bytes and the rest goes to tail.
  if (head.size() < limit - half) {
    const std::size_t take = std::min(size, limit - half - head.size());
    head.append(data, take);
    data += take;
    size -= take;
  }
  if (size == 0) return;
  tail.append(data, size);
  // Trimmed once it holds twice what is kept, so that a long stream costs
  // a copy now and then, not one per read.
  if (tail.size() > 2 * half) {
    cut = true;
    tail.erase(0, tail.size() - half);
  }
}

std::string BoundedText::text() const {
  const std::size_t half = limit / 2;
  // Otherwise bytes are left out, trimmed earlier or the front of a tail longer than half, and the
  // line break marks the gap.
  if (!cut && tail.size() <= half) return head + tail;
  return head + "\n" + tail.substr(tail.size() - std::min(tail.size(), half));
}

namespace {

std::atomic<bool> gStop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set inside a signal handler");

}  // namespace

void requestStop() { gStop.store(true); }
bool stopRequested() { return gStop.load(); }
void clearStopRequest() { gStop.store(false); }

namespace {

// Thread-local, so each job's thread reports only the programs it starts itself.
thread_local const ProgramRunObserver* tObserver = nullptr;

}  // namespace

// Returning the earlier observer lets a caller put it back when done.
const ProgramRunObserver* observeProgramRuns(const ProgramRunObserver* observer) {
  const ProgramRunObserver* before = tObserver;
  tObserver = observer;
  return before;
}

bool reportProgramRun(const ProgramRun& run) {
  if (!tObserver || !*tObserver) return false;
  (*tObserver)(run);
  return true;
}

ProgramRun programRunStarts(const std::string& commandLine, const std::string& workingDirectory,
                            const ChildOutcome& outcome) {
  ProgramRun run;
  run.commandLine = commandLine;
  run.workingDirectory = workingDirectory;
  reportProgramRun(run);
  // The returned run already carries ended and a pointer to outcome, so outcome must outlive it
  // and be filled before it is reported.
  run.ended = true;
  run.outcome = &outcome;
  return run;
}

ChildOutcome runProcessWatched(const std::string& commandLine, const std::string& workingDirectory,
                               const ChildWatch& watch) {
  // Without an observer nothing is timed and no output tail is kept.
  if (!tObserver || !*tObserver) return runChildOnSystem(commandLine, workingDirectory, watch, false);
  ProgramRun run;
  run.commandLine = commandLine;
  run.workingDirectory = workingDirectory;
  reportProgramRun(run);
  const auto start = std::chrono::steady_clock::now();
  ChildOutcome outcome = runChildOnSystem(commandLine, workingDirectory, watch, true);
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.ended = true;
  run.outcome = &outcome;
  if (outcome.ended) run.endedAs = watch.endedAs ? watch.endedAs() : std::string("ended by Setup");
  reportProgramRun(run);
  return outcome;
}
