#pragma once
// The install job as a part of its own. What the player chose goes in as
// one plain record; the job reports through one small record of its own,
// which the wizard reads each frame, the command line prints and the log
// file writes. It knows nothing of the window.

#include <string>
#include <vector>

#include "install/job_report.h"

// Runs one installation on the calling thread. True when it succeeded.
bool runInstallJob(const InstallChoices& choices, InstallReport& report);
// The same, taking the choices over (a repair's set of whole files is not
// copied).
bool runInstallJob(InstallChoices&& choices, InstallReport& report);

// Finishes the renames a Setup ended midway left in the installation at
// location (the player's choice, else the usual place), unless a Setup is
// at work there; the lines that say so, none when there was nothing to do.
std::vector<std::string> finishEarlierRenames(const std::string& location);
