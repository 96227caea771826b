/*
 * Judges the mod the player chose and builds the commands that unpack it. lookAtMod is the entry:
 * a folder is searched on disk for its Data-VA folder, while an archive is listed by 7-Zip's
 * technical listing or, without 7-Zip, by tar. parseSevenZipListing and parseTarListing turn that
 * output into a ModArchiveListing with a verdict, the folder the mod sits in, and each file's size
 * and CRC; modListingDigest hashes that file list. lookAtMod turns the verdict into one of the
 * ERROR lines below, or nothing when the unpack may go ahead.
 */
#include "install/mod_archive.h"

#include <algorithm>
#include <filesystem>

#include "install/job_report.h"
#include "discovery/seven_zip.h"
#include "platform/text_path.h"
#include "install/gog_download.h"
#include "install/install_run.h"
#include "platform/child_process.h"
#include "platform/file_hash.h"
#include "platform/os.h"
#include "platform/resolve_path.h"
#include "platform/stop.h"

namespace fs = std::filesystem;

namespace {

// Lowercase, compared with lowercased path parts in archiveModRoot, so "Data-VA", "DATA-VA" and
// "data-va" all match.
constexpr std::string_view kLayer = "data-va";

constexpr const char* kMarker = "Data-VA";

// The on-disk counterpart of kLayer: resolvePathNoCase finds the folder in any letter case.
bool holdsMarker(const fs::path& folder) { return !resolvePathNoCase(folder, kMarker).empty(); }

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// Calls each(line) for every line of text, without its line break.
template <typename Each>
void forEachLine(std::string_view text, Each each) {
  // Lines end at "\n" with a "\r" before it dropped; "a\r\nb\n" gives "a" then "b", with no empty
  // call for the trailing break, and empty text gives no call at all.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    each(line);
    start = end + 1;
  }
}

// A path as 7-Zip prints it on either system, with "/" between its parts.
std::string genericArchivePath(std::string_view path) {
  // "\\Data-VA\\x.rvm" becomes "Data-VA/x.rvm": leading slashes go so that the first part is the
  // top folder and not an empty name.
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  while (!out.empty() && out.front() == '/') out.erase(out.begin());
  return out;
}

// Nothing for empty text or any non-digit; the last digit of 18446744073709551615 fits, but one
// more wraps value * 10 and next / 10 then differs from value, so the text is refused rather than
// wrapped.
std::optional<std::uint64_t> parseSize(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t next = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (next / 10 != value) return std::nullopt;
    value = next;
  }
  return value;
}

// The listing's verdict once its paths are known.
void settleRoot(ModArchiveListing& listing, const std::vector<std::string>& paths) {
  // A listing already judged Encrypted keeps that verdict whatever its paths hold.
  if (listing.verdict == ModArchiveVerdict::Encrypted) return;
  const std::optional<std::string> root = archiveModRoot(paths);
  // An empty root means Data-VA lies at the top of the archive; no root at all means the archive
  // is not the mod.
  listing.verdict = root ? ModArchiveVerdict::Fine : ModArchiveVerdict::NotTheMod;
  listing.root = root.value_or(std::string());
}

// What 7-Zip says of an archive it cannot open.
bool saysNotAnArchive(std::string_view text) {
  return contains(text, "Cannot open the file as") || contains(text, "Can not open the file as") ||
         contains(text, "Is not archive") || contains(text, "Unexpected end of archive") ||
         contains(text, "Headers Error") || contains(text, "Unconfirmed start of archive");
}

bool saysEncrypted(std::string_view text) {
  return contains(text, "Wrong password") || contains(text, "encrypted archive");
}

std::string quoted(const std::string& archive) { return "\"" + archive + "\""; }

// Declared ahead so that parseSevenZipListing, defined outside this namespace, can call it before
// its body appears below.
ModArchiveListing parseSevenZipVerdict(std::string_view output, std::string_view errors, bool succeeded);

// The first line tar's --version gives, for the log.
std::string tarVersion() {
  ChildWatch watch;
  watch.keepOutput = true;
  // Only the first line, trimmed; empty when tar cannot be run or fails.
  const ChildOutcome outcome = runProcessWatched("tar.exe --version", "", watch);
  return outcome.succeeded ? trimWhitespace(outcome.output.substr(0, outcome.output.find_first_of("\r\n"))) : "";
}

}  // namespace

std::string sevenZipCommand(const std::string& sevenZip, const std::string& outputDir,
                            const std::string& archive, const std::string& listFile) {
  // "x" unpacks with the archive's folders kept, -y answers yes to every prompt, and the output
  // folder follows -o with no space; a list file, read as UTF-8, limits the unpack to the entries
  // it names.
  std::string command = "\"" + sevenZip + "\" x -y \"-o" + outputDir + "\" \"" + archive + "\"";
  if (!listFile.empty()) command += " -scsUTF-8 \"@" + listFile + "\"";
  return command;
}

std::string modListingDigest(const ModArchiveListing& listing) {
  // Empty for a listing that was never sized (tar's) or names no files; each file adds "size crc
  // path\n" in listing order, so a 3-byte "Data-VA/a.rvm" with CRC "1a2b3c4d" adds "3 1a2b3c4d
  // Data-VA/a.rvm\n".
  if (!listing.sized || listing.files.empty()) return {};
  Sha1 sum;
  for (const ModArchiveFile& f : listing.files) {
    // A file with content but no CRC gives no digest at all; an empty file without one is still
    // hashed.
    if (f.crc.empty() && f.size > 0) return {};
    const std::string line = std::to_string(f.size) + " " + f.crc + " " + f.path + "\n";
    sum.update(line.data(), line.size());
  }
  return sum.hexDigest();
}

std::string tarCommand(const std::string& archive, const std::string& outputDir) {
  return "tar.exe -xf \"" + archive + "\" -C \"" + outputDir + "\"";
}

// Looks only at root and its direct subfolders, taking the first that holds Data-VA in
// listFolder's order; a folder that cannot be listed yields nothing from the second step.
fs::path findModRoot(const fs::path& root) {
  if (holdsMarker(root)) return root;
  std::error_code ec;
  std::vector<FolderEntry> entries;
  listFolder(root, entries, ec);
  for (const FolderEntry& e : entries) {
    const fs::path entry = root / e.name;
    if (fs::is_directory(entry, ec) && holdsMarker(entry)) return entry;
  }
  return {};
}

fs::path modFolderRoot(const std::string& modArchivePath) {
  // Empty for an empty path or one that is not a folder.
  if (modArchivePath.empty() || !pathIsDir(modArchivePath)) return {};
  return findModRoot(*pathFromUtf8(modArchivePath));
}

std::string sevenZipListCommand(const std::string& sevenZip, const std::string& archive) {
  // -p: an empty password, so that 7-Zip never waits for one.
  return "\"" + sevenZip + "\" l -slt -sccUTF-8 -p \"" + archive + "\"";
}

ModArchiveListing parseSevenZipListing(std::string_view output, std::string_view errors, bool succeeded) {
  ModArchiveListing listing = parseSevenZipVerdict(output, errors, succeeded);
  forEachLine(output, [&](std::string_view line) {
    // The first line that starts with "7-Zip" is kept as the banner, which lookAtMod logs with the
    // tool's path.
    if (listing.banner.empty() && line.starts_with("7-Zip")) listing.banner = trimWhitespace(std::string(line));
  });
  return listing;
}

namespace {

ModArchiveListing parseSevenZipVerdict(std::string_view output, std::string_view errors, bool succeeded) {
  ModArchiveListing listing;
  // Encrypted is tested before damaged, in both streams, and both before success, so a failed
  // listing that asks for a password is reported as encrypted.
  if (saysEncrypted(output) || saysEncrypted(errors)) {
    listing.verdict = ModArchiveVerdict::Encrypted;
    return listing;
  }
  if (saysNotAnArchive(output) || saysNotAnArchive(errors)) {
    listing.verdict = ModArchiveVerdict::Damaged;
    return listing;
  }
  // The default listing comes back unchanged.
  if (!succeeded) return listing;  // a failure this does not read

  // The archive's own block comes first; its entries follow a line of
  // dashes, each a block of "Name = value" lines that begins with its Path.
  bool inEntries = false, encrypted = false;
  std::vector<std::string> paths;
  struct Entry {
    std::string path;
    std::uint64_t size = 0;
    std::string crc;
    bool folder = false, open = false;
  } entry;
  // Records the pending entry: folders only give their path, files also add their size to bytes
  // and an entry to files. Called at each new Path line and once after the last line.
  const auto close = [&] {
    if (!entry.open) return;
    paths.push_back(entry.path);
    if (!entry.folder) {
      listing.bytes += entry.size;
      listing.files.push_back({entry.path, entry.size, entry.crc});
    }
    entry = Entry{};
  };
  forEachLine(output, [&](std::string_view line) {
    if (!inEntries) {
      // Everything before the first line of ten or more dashes is the archive's own block, whose
      // Path would otherwise be taken for an entry; nine dashes do not count.
      inEntries = line.size() >= 10 && line.find_first_not_of('-') == std::string_view::npos;
      return;
    }
    const std::size_t eq = line.find(" = ");
    // Blank lines between entries and lines without " = " are skipped.
    if (eq == std::string_view::npos) return;
    const std::string_view key = line.substr(0, eq), value = line.substr(eq + 3);
    if (key == "Path") {
      close();
      entry.open = true;
      entry.path = genericArchivePath(value);
    } else if (key == "Size") {
      // A size that cannot be read counts as 0.
      entry.size = parseSize(value).value_or(0);
    } else if (key == "CRC") {
      // Trimmed and lowercased, so the digest does not depend on how 7-Zip writes the CRC.
      entry.crc = toLowerAscii(trimWhitespace(value));
    } else if (key == "Folder") {
      entry.folder = entry.folder || value == "+";
    } else if (key == "Attributes") {
      // An entry is a folder if either Folder = + or its attributes begin with D.
      entry.folder = entry.folder || (!value.empty() && value.front() == 'D');
    } else if (key == "Encrypted") {
      // One encrypted entry marks the whole archive encrypted.
      encrypted = encrypted || value == "+";
    }
  });
  close();
  // No line of dashes was seen: the listing stays unsized and keeps its default verdict.
  if (!inEntries) return listing;
  listing.sized = true;
  if (encrypted) {
    listing.verdict = ModArchiveVerdict::Encrypted;
    return listing;
  }
  settleRoot(listing, paths);
  return listing;
}

}  // namespace

std::string tarListCommand(const std::string& archive) { return "tar.exe -tf \"" + archive + "\""; }

ModArchiveListing parseTarListing(std::string_view output) {
  ModArchiveListing listing;
  std::vector<std::string> paths;
  forEachLine(output, [&](std::string_view line) {
    // tar may write "./Data-VA/x"; the prefix is dropped so it reads "Data-VA/x", and empty lines
    // are left out.
    if (line.starts_with("./")) line.remove_prefix(2);
    if (!line.empty()) paths.push_back(genericArchivePath(line));
  });
  // tar gives no sizes or CRCs, so sized stays false and modListingDigest returns nothing for this
  // listing.
  settleRoot(listing, paths);
  return listing;
}

// Looks two levels deep: {"Vestrova/Data-VA/x.rvm"} gives "Vestrova/", {"data-va/x",
// "Mod/Data-VA/y"} gives "" since the top wins, and paths with Data-VA nowhere in the first two
// levels give nothing.
std::optional<std::string> archiveModRoot(const std::vector<std::string>& paths) {
  const auto isLayer = [](std::string_view part) {
    return part.size() == kLayer.size() && toLowerAscii(std::string(part)) == kLayer;
  };
  // The layer folder at the top wins over one inside a top folder.
  for (const std::string& p : paths) {
    // A path with no "/" is compared whole, so the folder entry "Data-VA" alone also counts.
    if (isLayer(std::string_view(p).substr(0, p.find('/')))) return std::string();
  }
  for (const std::string& p : paths) {
    const std::size_t slash = p.find('/');
    if (slash == std::string::npos || slash == 0) continue;
    const std::string_view rest = std::string_view(p).substr(slash + 1);
    // The top folder is returned with its trailing "/".
    if (isLayer(rest.substr(0, rest.find('/')))) return p.substr(0, slash + 1);
  }
  return std::nullopt;
}

bool unpackSaysDamaged(std::string_view errors) {
  return contains(errors, "CRC Failed") || contains(errors, "Data Error") || saysNotAnArchive(errors);
}

bool unpackSaysDiskFull(std::string_view errors) {
  return contains(errors, "No space left on device") || contains(errors, "not enough space on the disk");
}

// The last non-blank line, trimmed, with a leading "ERROR: " removed; empty when errors hold no
// such line.
std::string lastErrorLine(std::string_view errors) {
  std::string last;
  forEachLine(errors, [&](std::string_view line) {
    const std::string trimmed = trimWhitespace(std::string(line));
    if (!trimmed.empty()) last = trimmed;
  });
  if (last.rfind("ERROR: ", 0) == 0) last.erase(0, 7);
  return last;
}

std::string modMissingLine(const std::string& archive) {
  return "ERROR: The mod archive " + quoted(archive) +
         " is not there any more. Choose it again on the Game Files page, or use Base Game.";
}

std::string modDamagedLine(const std::string& archive) {
  return "ERROR: The mod archive " + quoted(archive) +
         " is damaged or incomplete (a download cut short?). Download it again, then run Setup again, or use "
         "Base Game.";
}

std::string modEncryptedLine(const std::string& archive) {
  return "ERROR: The mod archive " + quoted(archive) +
         " is encrypted: it needs a password. Choose SCI-7609-VA.7z as it was downloaded, or use Base Game.";
}

std::string notTheModLine(const std::string& archive) {
  return "ERROR: " + quoted(archive) +
         " is not the Vestrova mod archive: it has no Data-VA folder. Choose SCI-7609-VA.7z, or use Base Game.";
}

// With nothing from the tool there are no parentheses at all.
std::string unpackFailedLine(const std::string& archive, std::string_view toolSaid) {
  return "ERROR: 7-Zip could not unpack the mod archive " + quoted(archive) +
         (toolSaid.empty() ? std::string() : " (" + std::string(toolSaid) + ")") +
         ". Check the archive and the free space, then run Setup again, or use Base Game.";
}

ModArchiveListing listModArchive(const std::string& sevenZip, const std::string& archive,
                                 const std::function<bool()>& keepGoing, bool* tarFailed) {
  ChildWatch watch;
  watch.keepOutput = true;
  watch.keepErrors = true;
  watch.keepGoing = keepGoing;
  // Without 7-Zip, tar lists the archive; a tar failure is reported through tarFailed and yields
  // the default listing.
  if (sevenZip.empty()) {
    const ChildOutcome listed = runProcessWatched(tarListCommand(archive), "", watch);
    if (!listed.succeeded) {
      if (tarFailed) *tarFailed = true;
      return {};
    }
    return parseTarListing(listed.output);
  }
  const ChildOutcome listed = runProcessWatched(sevenZipListCommand(sevenZip, archive), "", watch);
  // A 7-Zip listing that did not start, or whose ended flag is set, yields the default listing;
  // one that started and failed is still parsed, as its messages may give a verdict.
  if (!listed.started || listed.ended) return {};
  return parseSevenZipListing(listed.output, listed.errors, listed.succeeded);
}

std::optional<std::string> lookAtMod(InstallReport& report, InstallRun& run) {
  // Cleared first, so a folder, a missing file or an empty choice never keeps the listing of an
  // earlier call.
  run.modListing = ModArchiveListing{};
  const std::string& archive = run.choices.modArchivePath;
  if (archive.empty()) return std::nullopt;
  // A folder is judged on disk by findModRoot, with no listing.
  if (pathIsDir(archive)) {
    if (modFolderRoot(archive).empty()) return notTheModLine(archive);
    return std::nullopt;
  }
  if (!pathIsFile(archive)) return modMissingLine(archive);

  bool tarFailed = false;
  const std::string sevenZip = findSevenZip();
  run.modListing = listModArchive(sevenZip, archive, [] { return !stopRequested(); }, &tarFailed);
  // A stop asked for during the listing wins over anything the listing found.
  if (stopRequested()) return std::string(kStoppedLine);
  // With 7-Zip its banner is logged; without it an empty 7-Zip note is followed by tar's path and
  // version.
  if (!sevenZip.empty()) {
    noteTool(report, "7-Zip", sevenZip, run.modListing.banner);
  } else {
    noteTool(report, "7-Zip", "", "");
    noteTool(report, "tar", searchProgram("tar.exe"), tarVersion());
  }
  // tar names the files only; one that cannot read the archive cannot
  // unpack it either.
  if (tarFailed) return std::string(kNeedsSevenZipLine);
  // Damaged, Encrypted and NotTheMod each end the run with their own line; Fine and Unknown let it
  // go on to the unpack, whose own failure then gives its line.
  switch (run.modListing.verdict) {
    case ModArchiveVerdict::Damaged:
      return modDamagedLine(archive);
    case ModArchiveVerdict::Encrypted:
      return modEncryptedLine(archive);
    case ModArchiveVerdict::NotTheMod:
      return notTheModLine(archive);
    case ModArchiveVerdict::Fine:
    case ModArchiveVerdict::Unknown:
      break;
  }
  return std::nullopt;
}
