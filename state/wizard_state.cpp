#include "state/wizard_state.h"

#include <chrono>
#include <thread>

#include "discovery/auto_detect.h"

void WizardState::applyDetectedSources(const DetectedSources& found) {
  // The environment's values replace; what the scan found fills only what
  // is still empty, so a pick by hand survives a re-scan.
  if (found.gameFromEnvironment || (gamePath.empty() && !found.gamePath.empty())) {
    gamePath = found.gamePath;
    gamePathIsInstaller = found.gamePathIsInstaller;
  }
  if (found.modFromEnvironment || (modArchivePath.empty() && !found.modArchivePath.empty())) {
    modArchivePath = found.modArchivePath;
  }
}

void WizardState::autoDetectSources() { applyDetectedSources(detectSources()); }

InstallChoices WizardState::installChoices() const {
  InstallChoices c;
  c.gamePath = gamePath;
  c.gamePathIsInstaller = gamePathIsInstaller;
  c.modArchivePath = modArchivePath;
  c.installLocation = installLocation;
  c.languageIndex = languageIndex;
  c.enableCoop = enableCoop;
  c.createShortcuts = createShortcuts;
  c.enableAdultContent = enableAdultContent;
  c.logFile = logFile;
  return c;
}

void installWorker(WizardState* state) {
  state->runInstallation();
  // The last touch of the state: once this store is seen, the state may go.
  state->workerActive.store(false);
}

void startInstallWorker(WizardState& state) {
  state.workerActive.store(true);
  std::thread(installWorker, &state).detach();
}

void waitForInstallWorker(WizardState& state) {
  while (state.workerActive.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
