/*
 * Turns a write plan into one need and judges it: sumWrites adds each copied file's bytes to what
 * is unpacked on the volume and measures every target's full length with its staging suffix, and
 * spaceNeedError checks that length against the system's limit before the free room on the
 * installation's volume.
 */
#include "install/space_plan.h"

#include <algorithm>
#include <system_error>

#include "install/job_report.h"

namespace fs = std::filesystem;

namespace {

// The length of a "/"-separated UTF-8 path in the system's own characters.
std::size_t nativeLength(const std::string& utf8) {
  // Pure ASCII has one native character per byte, so the conversion is skipped.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return utf8.size();
  }
  // When the text does not convert, its byte count is used.
  const std::optional<fs::path> path = pathFromUtf8(utf8);
  return path ? path->native().size() : utf8.size();
}

}  // namespace

fs::path absolutePrefix(const fs::path& prefix) {
  std::error_code ec;
  fs::path absolute = fs::absolute(prefix, ec);
  if (ec) return prefix;
  absolute = absolute.lexically_normal();
  // A trailing separator leaves an empty filename, so "C:/games/" becomes "C:/games"; a root such
  // as "/" has no relative path and stays as it is.
  if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
  return absolute;
}

SpaceNeed sumWrites(const WritePlan& plan, const fs::path& prefix) {
  SpaceNeed need;
  need.bytes = plan.unpackedOnVolume;
  // The extra one is the separator between the prefix and each target.
  const std::size_t prefixLength = prefix.native().size() + 1;
  for (const PlannedWrite& w : plan.writes) {
    need.longestPath = std::max(need.longestPath, prefixLength + nativeLength(w.target) + kNewFileNameExtra);
    // A moved file still makes a path, so its length is measured before it is passed over for
    // room.
    if (w.moved) continue;
    need.copyBytes += w.size;
    need.bytes += w.size;
  }
  return need;
}

std::optional<std::string> spaceNeedError(InstallReport& report, const InstallRun& run, const SpaceNeed& need) {
  const std::string prefix = pathToUtf8(run.prefixDir);
  if (const std::optional<std::size_t> limit = installPathLimit(); limit && need.longestPath > *limit) {
    return "ERROR: The installation folder's path \"" + prefix +
           "\" is too long: the game's files would pass Windows' limit of " + std::to_string(*limit + 1) +
           " characters by " + std::to_string(need.longestPath - *limit) +
           ". Choose a shorter folder, then run Setup again.";
  }
  constexpr std::uint64_t kMiB = 1024 * 1024;
  const fs::path probe = freeSpaceProbe(run.prefixDir, run.gameDir);
  const std::optional<std::uint64_t> free = freeDiskBytes(pathToUtf8(probe));
  noteRoom(report, "the installation needs", probe, need.bytes, free);
  if (free && need.bytes > *free) {
    // The need rounds up and the free room down: 1.5 MiB needed shows as 2.
    return "ERROR: Not enough free disk space in \"" + prefix + "\": the game needs " +
           std::to_string((need.bytes + kMiB - 1) / kMiB) + " MiB, but only " + std::to_string(*free / kMiB) +
           " MiB are free. Free some space on that drive, then run Setup again.";
  }
  return std::nullopt;
}
