/*
 * Builds the browser's list. It opens on the start folder when that exists and otherwise on the
 * home folder. Each refresh shows a parent entry, then the sorted folders, then the sorted files,
 * or the drive list in place of a folder.
 */
#include "state/file_browser.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/text_path.h"
#include "platform/os.h"

namespace fs = std::filesystem;

void FileBrowser::open(const std::string& startDir, bool pickFolder, int pickTarget) {
  isOpen = true;
  folderMode = pickFolder;
  target = pickTarget;
  currentDir = pathIsDir(startDir) ? startDir : homeDir();
  refresh();
}

void FileBrowser::refresh() {
  // Every refresh resets the scroll, selection, type-ahead and notice, since indices into the old
  // list no longer hold.
  entries.clear();
  scroll = 0;
  selected = -1;
  typed.clear();
  notice.clear();
  // The drive list gets no parent entry.
  if (currentDir == kDrivesDir) {
    for (std::string& drive : logicalDrives()) entries.push_back({std::move(drive), true});
    return;
  }
  entries.push_back({kParentEntry, true});

  std::vector<std::string> folders, files;
  if (std::optional<fs::path> dir = pathFromUtf8(currentDir)) {
    std::error_code ec;
    fs::directory_iterator it(*dir, fs::directory_options::skip_permission_denied, ec);
    // increment(ec) reports an error instead of throwing, and the loop stops at the first one.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::string name = pathToUtf8(it->path().filename());
      // Names that start with a dot are hidden, and so are names that convert to nothing.
      if (name.empty() || name[0] == '.') continue;
      std::error_code typeError;
      const fs::file_status st = it->status(typeError);  // follows links
      // An entry whose status cannot be read is skipped.
      if (typeError) continue;
      if (fs::is_directory(st)) {
        folders.push_back(std::move(name));
      } else if (!folderMode && fs::is_regular_file(st)) {
        files.push_back(std::move(name));
      }
    }
  }
  // std::sort compares bytes, so upper-case ASCII names sort before lower-case ones.
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end());
  for (std::string& f : folders) entries.push_back({std::move(f), true});
  for (std::string& f : files) entries.push_back({std::move(f), false});
}
