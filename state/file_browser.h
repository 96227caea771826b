#pragma once
// The wizard's own file and folder browser, drawn in the page area.

#include <cstdint>
#include <string>
#include <vector>

struct FileBrowserEntry {
  std::string name;  // bare name, a drive root, or the parent entry's label
  bool isDir = false;
};

inline constexpr const char* kDrivesDir = "DRIVES:";
inline constexpr const char* kParentEntry = ".. (Parent Folder)";
inline constexpr int kPickInstallLocation = 2;

struct FileBrowser {
  bool isOpen = false;
  bool folderMode = false;
  int target = 0;          // 0: gamePath, 1: modArchivePath, 2: the install location
  std::string currentDir;  // "DRIVES:" stands for the drive list
  std::vector<FileBrowserEntry> entries;
  int scroll = 0;
  // The keyboard's: the selected entry (-1: none), the letters typed for
  // type-ahead and when the last came (ms), and why a pasted path was not
  // taken (shown in the browser).
  int selected = -1;
  std::string typed;
  std::uint32_t typedAt = 0;
  std::string notice;

  // Opens on startDir, or on the home folder when startDir is no folder.
  void open(const std::string& startDir, bool pickFolder, int pickTarget);
  // Lists currentDir (or the drives) anew and scrolls to the top.
  void refresh();
};
