#include "install/file_check.h"

#include <system_error>

namespace fs = std::filesystem;

void FileCheck::run(const std::vector<fs::path>& paths, const std::vector<const FileSum*>& sums,
                    const std::function<bool(std::size_t)>& sizeOnly) {
  found.assign(paths.size(), Found::Missing);
  onFileReaders(paths.size(), [&](std::size_t i) {
    if (paths[i].empty() || (stopped && stopped())) return;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(paths[i], ec);
    if (ec || status.type() == fs::file_type::not_found) return;
    if (!sums[i]) {
      found[i] = Found::Whole;
      return;
    }
    const std::uintmax_t size = fs::file_size(paths[i], ec);
    if (ec || size != sums[i]->size) {
      found[i] = Found::Changed;
      return;
    }
    if (sizeOnly && sizeOnly(i)) {
      found[i] = Found::Whole;
      return;
    }
    const std::optional<FileSum> sum = sumFile(paths[i]);
    ++done;
    if (!sum) return;  // gone on the way, or unreadable
    found[i] = sum->size == sums[i]->size && sum->sha1 == sums[i]->sha1 ? Found::Whole : Found::Changed;
  });
}
