#pragma once
// The whole run as far as it is known before the base copy, built from what
// each step describes (the base files, the mod, the portrait pack, the
// engine) and summed: room and path lengths are checked before the first
// copy, so that nothing is copied in vain.

#include "install/base_game.h"
#include "install/install_run.h"

// Fills base's plan fields (the files the base copy takes, its bytes, the
// names a whole-folder move places); false when the job failed on a folder
// it could not read, a path too long or a volume too small (its ERROR line
// logged, the installer's traces taken back).
bool planRun(InstallReport& report, InstallRun& run, BaseGameStep& base);
