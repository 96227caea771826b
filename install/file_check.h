#pragma once
// What is there of each recorded file, as --verify and a reinstall look at
// it: its size first, and only a file of the right size is read (its SHA-1
// against the record's). Many files are looked at at once: a cold disk
// answers many small reads in about the time of one.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/file_hash.h"

struct FileCheck {
  enum class Found { Whole, Missing, Changed };

  // One entry for each path given to run, in its order.
  std::vector<Found> found;
  std::atomic<std::size_t> done{0};  // files whose bytes were read so far
  // When set and it holds, no file more is looked at: those left count as
  // missing (never as whole).
  bool (*stopped)() = nullptr;

  // Looks at each path against its sum (null: whether it is there only; an
  // empty path is missing). A file for which sizeOnly(index) holds is
  // looked at by its size alone: its bytes are known by other means.
  void run(const std::vector<std::filesystem::path>& paths, const std::vector<const FileSum*>& sums,
           const std::function<bool(std::size_t)>& sizeOnly = {});
};
