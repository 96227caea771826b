#pragma once
// The optional mod: unpacked with 7-Zip (or tar) unless it is a folder, its
// layer folder found, and its files laid over the installation.

#include <filesystem>
#include <optional>
#include <string>

#include "install/install_run.h"

// Whether a mod file (its lowered relative path) stays out of the copy.
bool excludedFromModCopy(const std::string& loweredRelative);

// Describes the copy of the mod tree at modRoot into the installation's
// game folder; with moved, files other than links are renamed into place.
struct WritePlan;
std::optional<WalkError> describeModFolder(const std::filesystem::path& modRoot, bool moved, WritePlan& plan);
// The same from the archive's listing; the scratch folder on the
// installation's volume holds it all first, unless it is unpacking there
// already (its room checked when it began).
void describeModListing(const ModArchiveListing& listing, bool scratchOnVolume, WritePlan& plan,
                        bool unpacking = false);

// Runs the step and sets run.modInstalled; false when the job failed.
bool installModLayers(InstallReport& report, InstallRun& run);

// Over an installation made from the same mod archive (the record's
// listing digest is this one's), the archive's files whose targets still
// hold their recorded bytes (read to know) need no unpacking: they are
// noted in run.modKept, taken out of run.modListing, and the unpack takes
// the files left there by name. Returns how many were kept.
std::size_t keepWholeModFiles(InstallReport& report, InstallRun& run);
