#pragma once
// The GOG installer unpacked by several innoextract at once, each given a
// share of its files with --include. That pays where every file is its own
// compression stream (GOG's large installers): each share decodes only its
// own files. Where the files share one solid stream, every share would
// decode the stream from its start, so such an installer is unpacked in
// one piece; a short test of a few files far into the listing tells the
// two apart.

#include <cstdint>
#include <string>
#include <vector>

#include "install/gog_download.h"

// How many shares pay for bytes on a machine with cores: one per core, at
// most 8, none smaller than minShareBytes; 1 means one innoextract.
std::size_t shareCount(std::uint64_t bytes, unsigned cores, std::uint64_t minShareBytes);

// The listing's files split into count shares of about equal bytes, each a
// list of --include patterns anchored at the top ("/app/Data/Big/d00"; on
// Windows, where innoextract lists and matches with "\\", "\\app\\Data\\..."):
// whole folders where they fit, single files only where a folder is larger
// than a share. Folders and files are told apart without regard to letter
// case, as innoextract matches them; every listed file is in exactly one
// share.
std::vector<std::vector<std::string>> splitIntoShares(const std::vector<InstallerListing::File>& files,
                                                     std::size_t count);

// innoextract's command line for one share, into outputDir.
std::string innoextractShareCommand(const std::string& innoextract, const std::string& outputDir,
                                    const std::string& installer, const std::vector<std::string>& patterns);

// The test of a few files far into the listing (the last one, the ones at
// three quarters and at half): quick where each file is a stream of its
// own, as slow as the whole stream up to them where the files are solid.
struct SolidProbe {
  std::vector<std::string> patterns;
  std::uint64_t bytes = 0;  // what the probe decodes where files are streams of their own
};
SolidProbe solidProbe(const std::vector<InstallerListing::File>& files);
std::string innoextractProbeCommand(const std::string& innoextract, const std::string& installer,
                                    const std::vector<std::string>& patterns);
