#pragma once
// --verify [FOLDER]: every file the record lists is checked, its size first
// and then its SHA-1, on every core; one line for each problem and a
// summary on standard output and in a log of its own.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "install/install_record.h"

struct JobLog;

// What a check of the installation at prefix found: whole or not, and the
// record it read (usable: there, whole and naming only files inside), and
// the files it found holding their recorded sums.
struct CheckOutcome {
  bool whole = false;
  bool recordUsable = false;
  InstallRecord record;
  std::unordered_set<std::string> wholeFiles;
  // Where each file of the record lies (a later check of the same list
  // takes them as they are).
  std::shared_ptr<const std::vector<std::filesystem::path>> paths;
};
// Checks every recorded file, finishing an earlier run's renames first;
// each line goes to say. With before (a check of the same run, moments
// ago), a file it found whole that the record still gives the same sum is
// checked by its size alone. recordRead is told the record as soon as it
// is read (while the files are still to be checked).
CheckOutcome checkInstallation(const std::filesystem::path& prefix,
                               const std::function<void(const std::string&)>& say,
                               const CheckOutcome* before = nullptr,
                               const std::function<void(const InstallRecord&)>& recordRead = nullptr);

// Opens a log of its own for a mode (logFile, else a new one in the
// temporary folder) and gives what prints a line and logs it.
std::function<void(const std::string&)> sayingInto(JobLog& log, const std::string& logFile, const char* mode);

// Checks the installation in folder (empty: the one Setup finds, as the
// uninstaller does); the log goes to logFile (empty: a new one in the
// temporary folder). Exit code: 0 whole, 1 not whole or not checked.
int runVerify(const std::string& folder, const std::string& logFile);

// A count with a comma between each three digits ("1,254").
std::string countText(std::size_t count);
