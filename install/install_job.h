#pragma once
// The install job as a part of its own. What the player chose goes in as
// one plain record; the job reports through one small record of its own,
// which the wizard reads each frame, the command line prints and the log
// file writes. It knows nothing of the window.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "install/job_log.h"
#include "install/languages.h"

// What one installation is asked to do.
struct InstallChoices {
  std::string gamePath;              // the GOG installer (.exe) or the installed game folder
  bool gamePathIsInstaller = false;  // gamePath names an installer file
  std::string modArchivePath;        // the mod archive or folder; empty: the base game only
  // The installation folder; empty: the usual one (TKR_SETUP_PREFIX, else
  // %LOCALAPPDATA%\TKR-Native-Port).
  std::string installLocation;
  int languageIndex = 0;  // into kLanguages
  bool enableCoop = true;
  bool createShortcuts = true;
  bool enableAdultContent = false;
  // The run's log file; empty: a new TKR-Setup-<date>-<time>.log in the
  // temporary folder.
  std::string logFile;
};

inline constexpr std::size_t kLogLinesKept = 12;

// How the job stands, written by the job alone and read by anyone at any
// moment: the bar, the lines, the result. A stop is asked for through
// stop() (or the system's stop signals).
struct InstallReport {
  std::atomic<int> progress{0};
  std::atomic<bool> running{false};
  std::atomic<bool> succeeded{false};
  // Set once the job has ended through its failure exit; logPath is settled
  // before it.
  std::atomic<bool> failed{false};

  std::mutex logMutex;    // logLines and statusText; the frame loop takes it
  std::mutex printMutex;  // the order of the printed and logged lines
  std::vector<std::string> logLines;  // the last kLogLinesKept lines
  std::string statusText = "Ready to install.";

  // Settled before succeeded is set: the folder the job installed into.
  std::string installedPrefix;
  // The run's log file, settled before anything else; empty when none
  // could be made.
  std::string logPath;
  JobLog log;
  // What was done before the job began (an earlier run's renames finished
  // when Setup started), for its log.
  std::vector<std::string> earlierNotes;

  // A line the player sees: kept for the page, printed as
  // "[TKR-Setup] <line>" and written to the log file.
  void logLine(const std::string& line);
  // A line for the log file alone.
  void note(const std::string& line);
  // Asks the job to stop; it ends through its failure exit at once.
  void stop();
};

// Runs one installation on the calling thread. True when it succeeded.
bool runInstallJob(const InstallChoices& choices, InstallReport& report);

// Finishes the renames a Setup ended midway left in the installation at
// location (the player's choice, else the usual place), unless a Setup is
// at work there; the lines that say so, none when there was nothing to do.
std::vector<std::string> finishEarlierRenames(const std::string& location);

// The last line of a run the player stopped (a window close, Ctrl+C, a
// closing console).
inline constexpr std::string_view kStoppedLine =
    "ERROR: Installation stopped before it finished. Run Setup again to complete it.";

// Setup's name and version, as --version prints it.
inline constexpr const char* kSetupVersionLine = "TKR Setup 1.0.4";
