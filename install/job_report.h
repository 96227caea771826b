#pragma once
// What one installation is asked to do, and how the job tells its story:
// its bar and result, the lines the player sees, and what its log file
// alone holds (the system, the choices, the tools and every program it
// ran, the room, what each step placed).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <filesystem>
#include <string>
#include <string_view>
#include <optional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "install/job_log.h"
#include "install/languages.h"
#include "platform/child_process.h"

struct InstallerLookAhead;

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
  // The files of the installation there that a check made just before
  // (a repair's) found holding their recorded sums: they are not read again.
  std::optional<std::unordered_set<std::string>> checkedWhole;
  // innoextract's answers for the installer, asked while the installation
  // is read (by a repair before its check, else by the job itself): the
  // base game's step takes them instead of asking again.
  std::shared_ptr<InstallerLookAhead> installerAhead;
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

// The last line of a run the player stopped (a window close, Ctrl+C, a
// closing console).
inline constexpr std::string_view kStoppedLine =
    "ERROR: Installation stopped before it finished. Run Setup again to complete it.";

// Setup's name and version, as --version prints it.
inline constexpr const char* kSetupVersionLine = "TKR Setup 1.0.4";

struct InstallRun;

// The copy of the log an installation keeps, in its Uninstall folder.
inline constexpr const char* kKeptLogName = "setup.log";

// Makes the run's log (the file the choices name, else a new one in the
// temporary folder) and writes its head: Setup's version, the system, the
// date and time, the choices. A log that cannot be made is said in one
// line on standard output and costs nothing else.
void openJobLog(InstallReport& report, const InstallChoices& choices);

// A program the job started or that has ended, into the log.
void noteProgramRun(InstallReport& report, const ProgramRun& run);

// The files (and their bytes) that a step placed: run.placed from index
// `from` on.
void notePlacedFiles(InstallReport& report, const InstallRun& run, std::string_view step, std::size_t from,
                     double seconds);

// Copies the log as it stands to target (replacing an earlier copy); a
// copy that cannot be made costs only itself. Whether it was made.
bool keepLogCopy(InstallReport& report, const std::filesystem::path& target);

// What the log says of the game source and of the mod.
std::string describeGameSource(const std::string& gamePath);
std::string describeMod(const std::string& modArchivePath);

// "1,234,567"
std::string groupedNumber(std::uint64_t value);
