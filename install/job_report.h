#pragma once
// How the job tells its story: the lines the player sees, and what its log
// file alone holds (the system, the choices, the tools and every program
// it ran, the room, what each step placed).

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "install/install_job.h"
#include "platform/child_process.h"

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
