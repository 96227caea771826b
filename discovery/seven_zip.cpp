#include "discovery/seven_zip.h"

#include "platform/text_path.h"
#include "platform/os.h"

std::string findSevenZip() {
  if (hasFixedWindowsLocations()) {
    for (const char* installed :
         {"C:\\Program Files\\7-Zip\\7z.exe", "C:\\Program Files (x86)\\7-Zip\\7z.exe"}) {
      if (pathIsFile(installed)) return installed;
    }
  }
  // 7-Zip's own program for .7z archives ships beside the setup, for a
  // machine with no 7-Zip installed.
  for (const char* name : {"7z.exe", "7zr.exe"}) {
    const std::string beside = joinPath(executableDir(), name);
    if (pathIsFile(beside)) return beside;
  }
  for (const char* name : {"7z.exe", "7zz.exe"}) {
    std::string found = searchProgram(name);
    if (!found.empty()) return found;
  }
  return {};
}
