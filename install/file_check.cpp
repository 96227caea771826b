/*
 * Fills found for each path, on several file readers at once. A path with no sum only has to
 * exist. A path with a sum must match its size and kind, then its SHA-1, unless sizeOnly holds for
 * it.
 */
#include "install/file_check.h"

#include <system_error>

namespace fs = std::filesystem;

void FileCheck::run(const std::vector<fs::path>& paths, const std::vector<const FileSum*>& sums,
                    const std::function<bool(std::size_t)>& sizeOnly) {
  // Every entry starts as Missing, so an empty path, or one skipped after a stop, stays Missing.
  found.assign(paths.size(), Found::Missing);
  onFileReaders(paths.size(), [&](std::size_t i) {
    if (paths[i].empty() || (stopped && stopped())) return;
    // One look gives a file's size; a link's is its target's.
    const FileLook look = lookAtFile(paths[i]);
    if (look.kind == FileLook::Kind::Missing) return;
    if (!sums[i]) {
      found[i] = Found::Whole;
      return;
    }
    std::error_code ec;
    std::uintmax_t size = look.size;
    // A link's size is its target's.
    if (look.kind == FileLook::Kind::Link) size = fs::file_size(paths[i], ec);
    if (look.kind == FileLook::Kind::Other || ec || size != sums[i]->size) {
      found[i] = Found::Changed;
      return;
    }
    if (sizeOnly && sizeOnly(i)) {
      found[i] = Found::Whole;
      return;
    }
    const std::optional<FileSum> sum = sumFile(paths[i]);
    // done counts each file read, including one whose read then fails.
    ++done;
    if (!sum) return;  // gone on the way, or unreadable
    // Size is compared again because the file may change between the look and the read.
    found[i] = sum->size == sums[i]->size && sum->sha1 == sums[i]->sha1 ? Found::Whole : Found::Changed;
  });
}
