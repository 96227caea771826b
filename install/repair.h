#pragma once
// --repair [FOLDER]: the installation is checked; what is missing or
// changed is installed again from the sources that made it (or those
// named with --game and --mod), every file that is still whole left as it
// is; then it is checked again.

#include <string>

struct RepairRequest {
  std::string folder;   // empty: the installation Setup finds
  std::string game;     // --game: where the game source is now
  std::string mod;      // --mod: where the mod archive is now
  std::string logFile;  // --log
};

// Exit code: 0 whole (repaired or already), 1 not.
int runRepair(const RepairRequest& request);
