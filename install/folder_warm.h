#pragma once
// The folders a run will walk, read ahead in the background: several
// threads list them (and look at each file's entry) at once, while the job
// does other work (innoextract reads the installer, the installation is
// checked), so that the job's own walks, one folder at a time, find them in
// the system's cache. A cold disk answers many small reads at once in
// about the time of one. Nothing is kept, and nothing is written; a folder
// that cannot be read is passed over (the walk that needs it says so).

#include <atomic>
#include <filesystem>
#include <future>
#include <vector>


struct FolderWarmUp {
  std::future<void> done;
  std::atomic<bool> ended{false};

  FolderWarmUp() = default;
  FolderWarmUp(const FolderWarmUp&) = delete;
  FolderWarmUp& operator=(const FolderWarmUp&) = delete;
  ~FolderWarmUp() { end(); }

  // Starts reading the trees at roots (those that are folders).
  void start(std::vector<std::filesystem::path> roots);
  // Ends it (no folder more is read) and waits for its readers; the
  // player's stop ends it too.
  void end();
};
