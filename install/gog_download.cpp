/*
 * Turns innoextract's text into facts about a GOG download, and into the lines shown to the
 * player. parseInstallerListing reads the listing output into sizes, paths and checksums, and
 * listingDigest folds a kept listing into one SHA-1. downloadParts finds the .bin files beside an
 * installer. readExtractionErrors sorts innoextract's standard error into one fault.
 * brokenDownloadLine and scratchSpaceLine word the ERROR lines from such a report or from a
 * shortfall of room. No state is kept between calls.
 */
#include "install/gog_download.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <utility>

#include "platform/file_hash.h"
#include "platform/os.h"
#include "platform/text_path.h"

// An empty listing, or any file without a checksum, gives an empty digest rather than a partial
// one; a listing parsed without keepFiles has no files, so it always gives an empty one.
std::string listingDigest(const InstallerListing& listing) {
  if (listing.files.empty()) return {};
  Sha1 sum;
  for (const InstallerListing::File& f : listing.files) {
    if (f.checksum.empty()) return {};
    // Each file adds "<size> <checksum> <path>\n". The checksum carries its kind, so equal hex
    // under two kinds differs, and the newline keeps one path from running into the next size.
    const std::string line = std::to_string(f.size) + " " + f.checksum + " " + f.path + "\n";
    sum.update(line.data(), line.size());
  }
  return sum.hexDigest();
}

// Matches the stem plus "-" and a ".bin" ending with case ignored. For setup_x.exe,
// "SETUP_X-1.BIN" counts, but "setup_x-3.bin.part" and folders do not. A failed listing leaves
// entries empty, so a missing folder gives no parts.
std::vector<std::filesystem::path> downloadParts(const std::filesystem::path& installer) {
  const std::string stem = toLowerAscii(pathToUtf8(installer.stem())) + "-";
  // An installer given as a bare file name is looked for in the current folder.
  const std::filesystem::path folder = installer.parent_path().empty() ? std::filesystem::path(".") : installer.parent_path();
  std::vector<FolderEntry> entries;
  std::error_code ec;
  listFolder(folder, entries, ec);
  std::vector<std::filesystem::path> parts;
  for (const FolderEntry& e : entries) {
    const std::string lowered = toLowerAscii(e.utf8);
    if (e.isFile && lowered.rfind(stem, 0) == 0 && endsWithNoCase(lowered, ".bin")) parts.push_back(folder / e.name);
  }
  // The sort is by code units: uppercase names come before lowercase ones, and "-10.bin" comes
  // before "-2.bin".
  std::sort(parts.begin(), parts.end());
  return parts;
}

// A line is a file only when it starts with a decimal size, then one blank, then at least one more
// character. Warnings and other lines are skipped, so listed stays false for output that lists
// nothing.
InstallerListing parseInstallerListing(std::string_view output, bool keepFiles) {
  InstallerListing listing;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    const std::string_view line = output.substr(start, end - start);
    start = end + 1;
    std::size_t digits = 0;
    std::uint64_t size = 0;
    bool overflow = false;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) {
      // If size*10+digit wraps past 64 bits, dividing the result by 10 no longer gives the
      // previous size. The flag sticks, and the line is dropped.
      const std::uint64_t next = size * 10 + static_cast<std::uint64_t>(line[digits] - '0');
      overflow = overflow || next / 10 != size;
      size = next;
      ++digits;
    }
    // A size, one blank, a name: anything else is not a listed file.
    if (digits == 0 || overflow || digits + 1 >= line.size() || line[digits] != ' ') continue;
    listing.listed = true;
    // bytes counts every listed line even when files are not kept: 90112 and 12 give 90124.
    listing.bytes += size;
    if (keepFiles) {
      std::string_view name = line.substr(digits + 1);
      // The name loses the '\r' that a CRLF line still carries at its end.
      if (!name.empty() && name.back() == '\r') name.remove_suffix(1);
      // The checksum the installer keeps, where the listing gives one.
      std::string sha1, checksum;
      // The kinds are tried in turn, each with its hex length. A prefix counts only when exactly
      // that many hex digits follow, then a blank, then a non-empty path; otherwise the whole rest
      // stays the path, with no checksum.
      for (const auto& [kind, length] : {std::pair<std::string_view, std::size_t>{"SHA-1 ", 40}, {"SHA-256 ", 64},
                                         {"MD5 ", 32}, {"CRC32 ", 8}, {"Adler32 ", 8}}) {
        if (name.substr(0, kind.size()) != kind || name.size() <= kind.size() + length + 1 ||
            name[kind.size() + length] != ' ') {
          continue;
        }
        const std::string_view hex = name.substr(kind.size(), length);
        if (!std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
          continue;
        }
        // Only SHA-1 fills sha1, but every kind fills checksum as "<kind> <lowercase hex>", so hex
        // case never changes a digest.
        if (kind == "SHA-1 ") sha1 = toLowerAscii(std::string(hex));
        checksum = std::string(kind) + toLowerAscii(std::string(hex));
        name.remove_prefix(kind.size() + length + 1);
        break;
      }
      listing.files.push_back({std::string(name), size, std::move(sha1), std::move(checksum)});
    }
  }
  return listing;
}

// Both paths sit in double quotes, so a space in either stays within one argument.
std::string innoextractListCommand(const std::string& innoextract, const std::string& installer) {
  return "\"" + innoextract + "\" --list --list-sizes --list-checksums --gog --silent \"" + installer + "\"";
}

namespace {

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// The text between the double quotes that follow the first occurrence of
// key in text; empty when there is none.
std::string quotedAfter(std::string_view text, std::string_view key) {
  // Both quotes must lie on the key's own line; a quote found only on a later line gives empty.
  const std::size_t at = text.find(key);
  if (at == std::string_view::npos) return {};
  const std::size_t open = text.find('"', at + key.size());
  const std::size_t eol = text.find('\n', at);
  if (open == std::string_view::npos || open > eol) return {};
  const std::size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos || close > eol) return {};
  return std::string(text.substr(open + 1, close - open - 1));
}

// The first line of text that mentions a slice and names a file in quotes.
std::string damagedSlice(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // A line that mentions "slice" but has no quoted name after it is passed over, and the search
    // goes on.
    if (contains(line, "slice")) {
      if (std::string name = quotedAfter(line, "slice"); !name.empty()) return name;
    }
    start = end + 1;
  }
  return {};
}

// The version after "Unexpected setup data version: ", up to the line's end.
std::string setupVersion(std::string_view text) {
  constexpr std::string_view key = "Unexpected setup data version: ";
  const std::size_t at = text.find(key);
  if (at == std::string_view::npos) return {};
  std::size_t end = at + key.size();
  while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
  return std::string(text.substr(at + key.size(), end - at - key.size()));
}

}  // namespace

ExtractionReport readExtractionErrors(std::string_view errors, bool succeeded) {
  ExtractionReport report;
  // Only the checksum phrases ignore case; the other phrases are matched exactly as written.
  const std::string lowered = toLowerAscii(std::string(errors));
  if (!succeeded) {
    // On failure, a quoted slice is tried first: "could not open slice" means the part is missing,
    // and any other slice line means it is damaged. Because this comes before the checksum check,
    // a failed run that names a slice is a part fault even if it also reports a mismatch.
    if (std::string part = quotedAfter(errors, "could not open slice"); !part.empty()) {
      return {ExtractionFault::PartMissing, part, {}};
    }
    if (std::string part = damagedSlice(errors); !part.empty()) return {ExtractionFault::PartDamaged, part, {}};
  }
  if (contains(lowered, "checksum mismatch") || contains(lowered, "mismatched output checksums")) {
    return {ExtractionFault::ChecksumMismatch, {}, {}};
  }
  // A successful run with no mismatch reports None. The phrases below apply only to a failed run,
  // in this order, and Other is the result when none of them matches.
  if (succeeded) return report;
  if (contains(errors, "Stream error while extracting files")) return {ExtractionFault::PartDamaged, {}, {}};
  if (contains(errors, "Error writing file")) return {ExtractionFault::WriteFailed, {}, {}};
  if (std::string version = setupVersion(errors); !version.empty()) {
    return {ExtractionFault::NewerSetup, {}, version};
  }
  return {ExtractionFault::Other, {}, {}};
}

namespace {

// The part as a path beside the installer: innoextract names a part by its
// file name, or by the path it opened.
std::string partBeside(const std::string& part, const std::string& installer) {
  // Only the part's file name is kept, placed in the installer's folder. Part
  // "C:\dl\setup_x-2.bin" with installer "D:/g/setup_x.exe" gives "D:/g/setup_x-2.bin". An empty
  // part names the installer itself.
  if (part.empty()) return installer;
  const std::size_t slash = part.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
  const std::size_t folderEnd = installer.find_last_of("/\\");
  if (folderEnd == std::string::npos) return name;
  return installer.substr(0, folderEnd + 1) + name;
}

}  // namespace

std::string brokenDownloadLine(const ExtractionReport& report, const std::string& installer) {
  // Every fault other than these two, None included, gets the damaged-part wording.
  switch (report.fault) {
    case ExtractionFault::PartMissing:
      return "ERROR: The installer's part \"" + partBeside(report.part, installer) +
             "\" is missing. Put all of the game's setup_\u2026.exe and setup_\u2026-N.bin files from GOG into "
             "one folder, then run Setup again.";
    case ExtractionFault::ChecksumMismatch:
      return "ERROR: The GOG installer \"" + installer +
             "\" is damaged: a file in it does not match its checksum. Download the installer and its .bin "
             "parts again from GOG, then run Setup again.";
    default:
      return "ERROR: The installer's part \"" + partBeside(report.part, installer) +
             "\" is damaged or incomplete. Download it again from GOG, then run Setup again.";
  }
}

std::string scratchSpaceLine(const std::filesystem::path& folder, std::uint64_t needed, std::uint64_t free,
                             std::string_view what) {
  // needed is rounded up to whole MiB and free is rounded down: a need of 1 byte shows as 1 MiB,
  // and 1.9 MiB free shows as 1.
  constexpr std::uint64_t kMiB = 1024 * 1024;
  return "ERROR: Not enough free disk space in \"" + pathToUtf8(folder) + "\": unpacking " + std::string(what) +
         " needs " +
         std::to_string((needed + kMiB - 1) / kMiB) + " MiB, but only " + std::to_string(free / kMiB) +
         " MiB are free. Free some space on that drive, then run Setup again.";
}
