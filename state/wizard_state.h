#pragma once
// The one record that the wizard's pages and the install worker share.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "install/install_job.h"
#include "install/room.h"
#include "state/file_browser.h"

struct DetectedSources;

// The page shown; any integer may be stored (TKR_SETUP_STEP), only 0 to 4 have content.
namespace WizardPage {
enum : int { Welcome = 0, GameFiles = 1, Options = 2, Installing = 3, Complete = 4 };
}

struct WizardState {
  std::atomic<int> page{WizardPage::Welcome};
  std::string gamePath;
  bool gamePathIsInstaller = false;
  std::string modArchivePath;
  bool enableCoop = true;
  bool createShortcuts = true;
  bool enableAdultContent = false;
  bool launchAfterFinish = true;
  int languageIndex = 0;
  // The install job's own record: its bar, its lines, its result. The
  // frame reads it; the job alone writes it.
  InstallReport job;
  FileBrowser browser;
  // The installation folder the player chose (or a reinstall found); empty:
  // the usual one (TKR_SETUP_PREFIX, else %LOCALAPPDATA%\TKR-Native-Port).
  std::string installLocation;
  // The log file the job writes (--log); empty: a new one in the
  // temporary folder.
  std::string logFile;
  // The name of a file or folder dropped on the window that is no source
  // Setup knows; the Game Files page says so.
  std::string dropNotice;
  // The room the Options page shows, worked out on a thread of its own.
  RoomCheck room;

  // Set by the Install hand-off before the worker thread starts, cleared by
  // the worker as its very last touch of the state; the process waits for
  // it before the state goes away.
  std::atomic<bool> workerActive{false};

  // Records one progress line, keeps the last 12, and echoes it to stdout.
  void logLine(const std::string& line) { job.logLine(line); }
  // Fills gamePath, gamePathIsInstaller and modArchivePath where it can:
  // what detection found applied by applyDetectedSources.
  void autoDetectSources();
  void applyDetectedSources(const DetectedSources& found);
  // What the pages chose, as the install job takes it.
  InstallChoices installChoices() const;
  // The installation job on these choices, on the worker thread or,
  // unattended, the main thread.
  void runInstallation() { runInstallJob(installChoices(), job); }
};

// The worker thread's entry point.
void installWorker(WizardState* state);

// Starts the detached worker for the Install hand-off.
void startInstallWorker(WizardState& state);

// Blocks until no worker can touch the state any more.
void waitForInstallWorker(WizardState& state);
