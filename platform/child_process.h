#pragma once
// Child programs that the job watches while they run: what they write to
// standard output and standard error is kept up to a bound (the rest is
// read and dropped, so a chatty child never blocks on a full pipe), and a
// child that makes no progress can be ended together with the programs it
// started.

#include <cstddef>
#include <cstdint>
#include <chrono>
#include <functional>
#include <string>

// A text kept up to a bound: its first half and its last half, so that the
// first warning and the final error of a long stream both survive.
struct BoundedText {
  std::size_t limit = 64 * 1024;
  std::string head;
  std::string tail;  // the latest bytes once head is full, at most limit / 2
  bool cut = false;  // bytes between head and tail were dropped

  void append(const char* data, std::size_t size);
  // head and tail joined (a line break between them when bytes were cut).
  std::string text() const;
};

struct ChildWatch {
  bool keepOutput = false;  // read standard output (else it goes nowhere)
  bool keepErrors = false;  // read standard error (else it goes nowhere)
  std::size_t outputLimit = 4 * 1024 * 1024;
  std::size_t errorLimit = 64 * 1024;
  // Asked every askEvery while the child runs; false ends the child and
  // every program it started.
  std::function<bool()> keepGoing;
  std::chrono::milliseconds askEvery{250};
  // How a log names a child that keepGoing ended ("stopped responding");
  // without it, "ended by Setup".
  std::function<std::string()> endedAs;
};

struct ChildOutcome {
  bool started = false;
  bool succeeded = false;  // ended by itself with exit code 0
  bool ended = false;      // ended because keepGoing said so
  std::string output;      // standard output, when kept
  std::string errors;      // standard error, when kept
  int exitCode = -1;       // when it ended by itself with an exit code
  int signal = 0;          // the signal that ended it (Linux), when one did
  double seconds = 0;      // from its start to its end
  std::string lastOutput;  // the end of what it printed on both streams, for a log
};

// One program a job started, as its log tells it: once when it starts and
// once when it has ended (or could not be started).
struct ProgramRun {
  std::string commandLine;
  std::string workingDirectory;  // empty: Setup's own
  bool ended = false;            // the second report
  const ChildOutcome* outcome = nullptr;  // with the second report
  std::string endedAs;           // how it was ended, when Setup ended it
};

// Told of every program started from this thread (a job's), until it is
// replaced; nothing is told on threads without one.
using ProgramRunObserver = std::function<void(const ProgramRun&)>;
// Sets this thread's observer (null: none); returns the one before.
const ProgramRunObserver* observeProgramRuns(const ProgramRunObserver* observer);
// Tells this thread's observer, when there is one; whether there is.
bool reportProgramRun(const ProgramRun& run);
// Tells the observer that commandLine starts; returns the run to report
// once it has ended, with outcome filled.
ProgramRun programRunStarts(const std::string& commandLine, const std::string& workingDirectory,
                            const ChildOutcome& outcome);

// Runs one command line hidden, as runProcessAndWait does (the same program
// lookup, the same working folder), watched as watch says. The thread's
// observer is told of it.
ChildOutcome runProcessWatched(const std::string& commandLine, const std::string& workingDirectory,
                               const ChildWatch& watch);

// The system's half of runProcessWatched: with keepTail the end of both
// streams is kept in lastOutput, even where watch keeps neither.
ChildOutcome runChildOnSystem(const std::string& commandLine, const std::string& workingDirectory,
                              const ChildWatch& watch, bool keepTail);

// The end of a child's output as it is read: the last bytes of both
// streams together, in the order they were read.
struct OutputTail {
  static constexpr std::size_t kKept = 8 * 1024;
  std::string text;
  void append(const char* data, std::size_t size) {
    text.append(data, size);
    if (text.size() > 2 * kKept) text.erase(0, text.size() - kKept);
  }
  std::string last() const { return text.size() > kKept ? text.substr(text.size() - kKept) : text; }
};

// Whether a process of this id is still running (not ended, not a zombie).
bool processRunning(std::uint32_t pid);
