#pragma once
// The mod archive's unpack into the scratch folder, on a thread of its own
// beside the base game's step: it starts as soon as the archive has passed
// its look and the room for it is known, and the mod step waits for its
// end. Its failure ends the whole run at once.

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct InstallReport;
struct InstallRun;
struct StepProgress;

// Whether run's mod is an archive with a listed size that has not begun to
// unpack yet: the scratch folder must hold it beside the installer's files.
bool modUnpacksBeside(const InstallRun& run);

struct ModUnpack {
  ModUnpack() = default;
  ModUnpack(const ModUnpack&) = delete;
  ModUnpack& operator=(const ModUnpack&) = delete;
  ~ModUnpack() { finish(); }

  // Starts the unpack of run's mod archive into its scratch folder, unless
  // it started already or the mod is no archive. Every program it starts
  // goes into the report's log.
  void start(InstallReport& report, InstallRun& run);
  bool started() const { return begun; }
  // Whether it has ended (well or not).
  bool ended();
  // Waits for its end, the bar following the bytes unpacked; the ERROR
  // line of its failure, or nothing once the files are out.
  std::optional<std::string> wait(StepProgress* bar);
  // Ends the program when it still runs and waits for the thread.
  void finish();

 private:
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  bool begun = false;  // the job's own thread alone touches it
  std::atomic<bool> ending{false};
  std::optional<std::string> failure;
  std::filesystem::path folder;
};
