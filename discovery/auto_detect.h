#pragma once
// Finding the game's source and the mod archive without the player's help.

#include <string>

// What detection found: the game (an installer or a folder) and the mod
// archive, each empty when nothing was found. A value the environment gave
// (TKR_SETUP_GOG_PATH, TKR_SETUP_MOD_PATH) says so: it replaces what the
// player chose, where a value the scan found only fills what is empty.
struct DetectedSources {
  std::string gamePath;
  bool gamePathIsInstaller = false;
  std::string modArchivePath;
  bool gameFromEnvironment = false;
  bool modFromEnvironment = false;
};

// The environment's values first; then the Downloads folder, the Desktop,
// the current folder, the home folder and a moved Downloads folder are
// listed for what is still missing; then the usual game folders and GOG's
// own records of the game.
DetectedSources detectSources();
