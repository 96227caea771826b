#pragma once
// The mod archive as 7-Zip (or tar) lists it, read at the start of the job
// before anything is written: whether it can be unpacked at all, whether it
// is the mod, and how many bytes it unpacks to.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct InstallReport;
struct InstallRun;

enum class ModArchiveVerdict {
  Unknown,    // the tool gave no answer this reads (the unpack will tell)
  Fine,       // an archive that holds the mod's layer folder
  Damaged,    // not an archive, cut short, or its headers broken
  Encrypted,  // needs a password
  NotTheMod,  // an archive without the layer folder
};

struct ModArchiveFile {
  std::string path;  // inside the archive, "/" separated
  std::uint64_t size = 0;
  std::string crc;   // the CRC 7-Zip lists for it ("" for none, and from tar)
};

struct ModArchiveListing {
  ModArchiveVerdict verdict = ModArchiveVerdict::Unknown;
  bool sized = false;        // the sizes are known (7-Zip, not tar)
  std::uint64_t bytes = 0;   // every file's size: what the unpack writes
  std::string root;          // the mod root inside the archive: "" or "Top/"
  std::vector<ModArchiveFile> files;
  std::string banner;        // 7-Zip's first line ("7-Zip (z) 22.01 (x64) : ..."), when it gave one
};

// 7-Zip's technical listing ("l -slt") of an archive, and the listing's
// command line. The headers alone are read; no password is ever asked for.
std::string sevenZipListCommand(const std::string& sevenZip, const std::string& archive);
ModArchiveListing parseSevenZipListing(std::string_view output, std::string_view errors, bool succeeded);

// One checksum of a whole 7-Zip listing (every file's size, CRC and path in
// the listing's order): two archives with the same one unpack to the same
// files. Empty without sizes, or when a file that has bytes has no CRC.
std::string modListingDigest(const ModArchiveListing& listing);

// tar's listing ("-tf"): names only.
std::string tarListCommand(const std::string& archive);
ModArchiveListing parseTarListing(std::string_view output);

// The command lines that unpack the archive whole into outputDir; with
// a list file (UTF-8, one path inside the archive a line), 7-Zip unpacks
// only the files it names.
std::string sevenZipCommand(const std::string& sevenZip, const std::string& outputDir,
                            const std::string& archive, const std::string& listFile = "");
std::string tarCommand(const std::string& archive, const std::string& outputDir);

// The folder that holds the mod's layer folder: root itself, or the first
// folder directly inside it that does. Empty when neither.
std::filesystem::path findModRoot(const std::filesystem::path& root);
// The mod's layer folder when the mod is a folder the user chose; empty
// when it is an archive, missing, or holds no layer folder.
std::filesystem::path modFolderRoot(const std::string& modArchivePath);

// The mod root inside an archive from its paths: "" when the layer folder
// lies at the top, "Top/" when it lies inside one top folder; nothing when
// neither.
std::optional<std::string> archiveModRoot(const std::vector<std::string>& paths);

// What 7-Zip said of an unpack that failed: the archive's data is damaged
// (a CRC or data error, the end missing), or the disk filled up.
bool unpackSaysDamaged(std::string_view errors);
bool unpackSaysDiskFull(std::string_view errors);
// 7-Zip's own last error line, for a failure it names no other way.
std::string lastErrorLine(std::string_view errors);

// The ERROR lines of a mod the job cannot use.
std::string modMissingLine(const std::string& archive);
std::string modDamagedLine(const std::string& archive);
std::string modEncryptedLine(const std::string& archive);
std::string notTheModLine(const std::string& archive);
std::string unpackFailedLine(const std::string& archive, std::string_view toolSaid);
inline constexpr std::string_view kNeedsSevenZipLine =
    "ERROR: Installing .7z mod needs 7-Zip (7z.exe), or use Base Game.";

// Lists the archive with sevenZip (empty: with tar); keepGoing is asked
// while the tool runs, false ends it. tarFailed is set when tar could not
// read it.
ModArchiveListing listModArchive(const std::string& sevenZip, const std::string& archive,
                                 const std::function<bool()>& keepGoing, bool* tarFailed = nullptr);

// The look at the mod at the start of the job: a missing, damaged,
// encrypted or wrong archive, a mod folder without the layer folder, or an
// archive nothing here can unpack gives the ERROR line that ends the job.
// The listing is kept in run for the free-space check and the bar.
std::optional<std::string> lookAtMod(InstallReport& report, InstallRun& run);
