/*
 * Finds and removes files that an interrupted write left under a new-file name.
 * findHalfWrittenFiles walks the folder and keeps each regular file whose own name ends in
 * kNewFileMark plus digits. removeHalfWrittenFiles deletes a given list and counts what went, and
 * the folder overload chains the two.
 */
#include "install/half_written.h"

#include <string>
#include <vector>

#include "install/tree_walk.h"
#include "platform/os.h"
#include "platform/uninstall_entry.h"

namespace fs = std::filesystem;

namespace {

// The last mark must have text before it and at least one digit after it, with nothing but digits:
// name+mark+"12" matches, but a leading mark, no digits, or "12x" does not.
bool isHalfWrittenName(std::string_view name) {
  constexpr std::string_view kMark = kNewFileMark;
  const std::size_t at = name.rfind(kMark);
  if (at == std::string_view::npos || at == 0 || at + kMark.size() == name.size()) return false;
  for (std::size_t i = at + kMark.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

}  // namespace

std::vector<fs::path> findHalfWrittenFiles(const fs::path& folder) {
  std::vector<fs::path> found;
  forEachRegularFile(folder, [&](const WalkedFile& file, const std::string& relative, bool) {
    const std::size_t slash = relative.rfind('/');
    // Only the last component of the '/'-separated relative path is tested, so a marked folder
    // name never makes its files match.
    if (isHalfWrittenName(std::string_view(relative).substr(slash == std::string::npos ? 0 : slash + 1))) {
      found.push_back(file.path());
    }
    return true;
  });
  return found;
}

std::size_t removeHalfWrittenFiles(const std::vector<fs::path>& files) {
  // A file that cannot be removed is not counted, so the result can be below files.size().
  std::size_t removed = 0;
  for (const fs::path& file : files) {
    if (removeInstalledFile(file)) ++removed;  // a read-only one too
  }
  return removed;
}

std::size_t removeHalfWrittenFiles(const fs::path& folder) { return removeHalfWrittenFiles(findHalfWrittenFiles(folder)); }
