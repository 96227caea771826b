/*
 * Places portraits in the game folder in three stages and keeps the portrait table in step with
 * what is really there. installPortraits first pulls the twenty numbered portraits out of the
 * game's face archive: readPortraitEntries reads only its header and its trailing record table,
 * and installPortraitPack copies each entry's bytes. It then copies the package's portrait images
 * into Data and into each mod layer that exists. Last, it rebuilds QVSPortraits.xml from two
 * source tables, keeping only blocks whose image can be found. The order matters:
 * buildPortraitTable looks images up through the run's staged files, so the copies must come
 * first.
 */
#include "install/portraits.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <system_error>

#include "install/job_report.h"
#include "platform/text_path.h"
#include "install/space_plan.h"
#include "install/step_progress.h"
#include "install/tree_walk.h"
#include "platform/ini_file.h"
#include "platform/os.h"
#include "platform/resolve_path.h"

namespace fs = std::filesystem;

namespace {

// The archive's fixed header. Its record count is read from byte 512 and its version from bytes
// 522–523, both little-endian.
constexpr std::size_t kHeaderSize = 532;
// Portrait bytes pass through a buffer of this size, so a large entry is never held in memory
// whole.
constexpr std::size_t kCopyChunk = 64 * 1024;
// The record table is read in blocks of about this size: with 280-byte records that is 3,744
// records, or 1,048,320 bytes, per read.
constexpr std::size_t kTableBlock = 1024 * 1024;

// Assembles four bytes as an unsigned little-endian number, whatever the host's byte order.
std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// Skips blanks, takes an optional sign, then reads digits up to the first non-digit; no digits
// gives 0. For example, "\t-3" gives -3 and "+12x" gives 12. Once the value reaches 10^12, further
// digits are ignored, so a long run of digits ends up large and positive.
long long leadingNumber(const std::string& text, std::size_t i) {
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value < 1'000'000'000'000LL) value = value * 10 + (text[i] - '0');  // saturates, never overflows
  }
  return negative ? -value : value;
}

// A name qualifies only when its last path part, lower-cased, is exactly a number from 200 to 219
// followed by ".rvi". Rebuilding the name from the parsed number rejects what leadingNumber
// tolerates: "0200.rvi", "+200.rvi" and " 205.rvi" parse to 200 or 205 but differ from "200.rvi"
// and "205.rvi".
bool isPortraitEntryName(const std::string& name) {
  if (!endsWithNoCase(name, ".rvi")) return false;
  const std::size_t slash = name.rfind('/');
  const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
  const long long number = leadingNumber(file);
  if (number < 200 || number > 219) return false;
  return toLowerAscii(file) == std::to_string(number) + ".rvi";
}

std::vector<DataArchiveEntry> readPortraitEntries(const fs::path& archive) {
  std::vector<DataArchiveEntry> selected;
  std::ifstream in(archive, std::ios::binary);
  if (!in) return selected;
  unsigned char header[kHeaderSize];
  if (!in.read(reinterpret_cast<char*>(header), kHeaderSize)) return selected;
  // The count is taken as signed, so a value with its top bit set comes out negative and is
  // rejected below together with zero.
  const std::int32_t count = static_cast<std::int32_t>(le32(header + 512));
  const unsigned version = header[522] | static_cast<unsigned>(header[523]) << 8;
  // Records are 280 bytes when the version is above 511 and 276 otherwise. The name and the two
  // numbers at 256 and 260 are read from the same places in both.
  const std::uint64_t entrySize = version > 511 ? 280 : 276;

  std::error_code ec;
  const std::uint64_t fileSize = fs::file_size(archive, ec);
  if (ec || count <= 0) return selected;
  const std::uint64_t tableSize = static_cast<std::uint64_t>(count) * entrySize;  // no overflow in 64 bits
  // The table occupies the file's last tableSize bytes and must leave room for the 532-byte
  // header. A count of 0x7FFFFFFF needs a table of about 600 GB and fails here, before anything is
  // allocated.
  if (fileSize <= tableSize + 531) return selected;

  // The table is read in large blocks and each record looked at in place:
  // a name that cannot be a portrait costs no string.
  in.seekg(static_cast<std::streamoff>(fileSize - tableSize));
  const std::size_t perBlock = std::max<std::size_t>(1, kTableBlock / entrySize);
  std::vector<unsigned char> block(perBlock * entrySize);
  std::int64_t left = count;
  while (left > 0) {
    const auto records = static_cast<std::size_t>(std::min<std::int64_t>(left, std::int64_t(perBlock)));
    // A short read stops the scan, but entries already taken from earlier blocks are still
    // returned.
    if (!in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(records * entrySize))) break;
    left -= static_cast<std::int64_t>(records);
    for (std::size_t r = 0; r < records; ++r) {
      const unsigned char* entry = block.data() + r * entrySize;
      const char* rawName = reinterpret_cast<const char*>(entry);
      // A name field holds at most 256 bytes; one with no NUL is taken as all 256.
      const std::size_t nameLength = strnlen(rawName, 256);
      // Records with a nonzero byte at 264 are skipped, as are names not ending in ".rvi". Both
      // checks work on the raw bytes, before any string is built.
      if (entry[264] != 0 || !endsWithNoCase(std::string_view(rawName, nameLength), ".rvi")) continue;
      std::string name(rawName, nameLength);
      // Backslashes become "/" so that the name checks see one separator and the name joins the
      // target folder as a relative path.
      for (char& c : name) {
        if (c == '\\') c = '/';
      }
      if (!isPortraitEntryName(name) || !nameStaysInside(name)) continue;
      DataArchiveEntry e{name, le32(entry + 256), le32(entry + 260)};
      // The sum is taken in 64 bits, so an offset and a length near 2^32 cannot wrap around and
      // slip past the check.
      if (static_cast<std::uint64_t>(e.offset) + e.length > fileSize) continue;  // data past the end
      selected.push_back(std::move(e));
    }
  }
  return selected;
}

FileResult installPortraitPack(const fs::path& archivePath, const fs::path& portraitFolder,
                               std::vector<fs::path>* written, StagedFiles* staged) {
  const std::vector<DataArchiveEntry> entries = readPortraitEntries(archivePath);
  // An unreadable archive and one with no portraits both count as nothing to do, not as a failure.
  if (entries.empty()) return FileResult::Done;
  std::ifstream in(archivePath, std::ios::binary);
  if (!in) return FileResult::Failed;
  std::vector<char> buffer(kCopyChunk);
  for (const DataArchiveEntry& e : entries) {
    const fs::path target = portraitFolder / *pathFromUtf8(e.name);
    std::error_code ec;
    // An existing file, or one already staged under this name, is left alone, so a portrait
    // already in place survives.
    if (fs::is_regular_file(target, ec) || (staged && staged->stagedFor(portraitFolder, e.name))) continue;
    if (createFolders(target.parent_path()) == FileResult::DiskFull) return FileResult::DiskFull;
    // Each portrait appears whole or not at all: a later run keeps what it
    // finds, so a cut-short one would stay cut short.
    NewFile out;
    // A target that cannot be opened is passed over; only a full disk stops the whole extraction.
    if (!out.open(target)) {
      if (out.result == FileResult::DiskFull) return FileResult::DiskFull;
      continue;
    }
    // Clears the end-of-file or fail state a previous entry's read may have left; without this,
    // the seek and every later read would fail.
    in.clear();
    in.seekg(static_cast<std::streamoff>(e.offset));
    std::uint64_t left = e.length;
    while (left > 0 && out.result == FileResult::Done) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
      if (!in.read(buffer.data(), static_cast<std::streamsize>(n))) break;
      out.write(buffer.data(), n);
      left -= n;
    }
    if (left > 0 && out.result == FileResult::Done) continue;  // the archive ended early: nothing kept
    StagedFile finished;
    // With staging, the finished file goes to staged under its target path and counts as present
    // in later lookups; without staging, it is committed in place.
    const FileResult committed = staged ? out.finish(finished) : out.commit();
    if (committed == FileResult::DiskFull) return FileResult::DiskFull;
    if (committed == FileResult::Done && staged) staged->take(finished, target);
    if (committed == FileResult::Done && written) written->push_back(target);
  }
  return FileResult::Done;
}

std::string buildPortraitTable(const std::string& src, const fs::path& gameDir, int* accepted,
                               const StagedFiles* staged) {
  // The image is looked for under Data and under both mod layers, whether or not they exist.
  // Lookups go through staged when it is given, otherwise through a case-insensitive path lookup.
  const fs::path roots[] = {gameDir / "Data", gameDir / "Data-Torvane",
                            gameDir / "Profiles" / "UserProfile_TKRVA"};
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QVSPORTRAITSLIST>\n";
  std::set<long long> seen;
  int count = 0;
  std::size_t pos = 0;
  // Each <QVS>…</QVS> block is taken in turn. An opening tag with no closing tag ends the scan.
  // Text between blocks, such as comments or the sources' own header and list tags, never reaches
  // the output.
  while (true) {
    const std::size_t open = src.find("<QVS>", pos);
    if (open == std::string::npos) break;
    const std::size_t close = src.find("</QVS>", open);
    if (close == std::string::npos) break;
    const std::size_t end = close + 6;
    pos = end;
    const std::string_view block(src.data() + open, end - open);
    const std::size_t id = block.find("<PortraitId>");
    if (id == std::string_view::npos) continue;
    // The id is read just after "<PortraitId>". Blanks before it are allowed, so " 201" gives 201,
    // while "abc" gives 0 and the block is dropped.
    const long long number = leadingNumber(std::string(block), id + 12);
    // A non-positive id, or one already accepted, drops the block, so the first block for each id
    // wins.
    if (number <= 0 || seen.count(number)) continue;
    const std::string image = "QVSFaces/BigFaces/" + std::to_string(number) + ".rvi";
    bool found = false;
    for (const fs::path& root : roots) {
      if (!(staged ? staged->current(root, image) : resolvePathNoCase(root, image)).empty()) {
        found = true;
        break;
      }
    }
    if (!found) continue;
    seen.insert(number);
    // Accepted blocks are copied verbatim, including the line endings inside them, each with a
    // leading tab and a trailing newline.
    out += '\t';
    out += block;
    out += '\n';
    ++count;
  }
  out += "</QVSPORTRAITSLIST>\n";
  if (accepted) *accepted = count;
  return out;
}

namespace {

// The folders that get the pack and the table: Data, and the mod's
// Data-Torvane and profile folders where they exist.
std::vector<fs::path> portraitLayers(const fs::path& game) {
  // Data is always listed; the two mod layers are listed only if they are directories at the time
  // of the call.
  std::error_code ec;
  std::vector<fs::path> layers = {game / "Data"};
  for (const fs::path& layer : {game / "Data-Torvane", game / "Profiles" / "UserProfile_TKRVA"}) {
    if (fs::is_directory(layer, ec)) layers.push_back(layer);
  }
  return layers;
}

}  // namespace

std::optional<WalkError> describePortraitPack(const fs::path& packageDir, const fs::path& gameDir, WritePlan& plan) {
  const fs::path packImages = packageDir / "installer" / "custom_qvs_faces" / "QVSFaces";
  std::error_code ec;
  if (!fs::is_directory(packImages, ec)) return std::nullopt;
  std::vector<std::string> layers;
  for (const fs::path& layer : portraitLayers(gameDir)) {
    // Layers are named relative to the game folder under "game/", for example
    // "game/Data-Torvane/".
    layers.push_back("game/" + genericUtf8(layer.lexically_relative(gameDir)) + "/");
  }
  // Each table is planned at 0 bytes.
  for (const std::string& layer : layers) plan.add(layer + "TableData/QVSPortraits.xml", 0);
  return forEachRegularFile(packImages, [&](const fs::path& file, const std::string& relative, bool) {
    // A file whose size cannot be read is planned at 0 bytes instead of stopping the walk.
    const std::uintmax_t size = fs::file_size(file, ec);
    for (const std::string& layer : layers) plan.add(layer + "QVSFaces/" + relative, ec ? 0 : size);
    return true;
  });
}

bool installPortraits(InstallReport& report, InstallRun& run) {
  report.progress.store(80);
  report.logLine("Installing 40 custom animated Q.V.S. portraits (v6.1)...");

  const fs::path& game = run.gameDir;
  const fs::path portraitFolder = game / "Data" / "QVSFaces";
  const fs::path archive = run.staged.current(game, "Data/Faces.rvk");
  // The archive is read only when BigFaces/200.rvi is neither present nor staged. Once 200 is
  // there, later runs skip the archive even if other portraits are missing.
  if (!archive.empty() && run.staged.current(portraitFolder, "BigFaces/200.rvi").empty()) {
    std::vector<fs::path> written;
    if (installPortraitPack(archive, portraitFolder, &written, &run.staged) == FileResult::DiskFull) {
      return failInstall(report, run, diskFullLine(portraitFolder));
    }
    for (const fs::path& file : written) notePlaced(run, file);
  }

  const fs::path pack = run.packageDir / "installer" / "custom_qvs_faces";
  const fs::path packImages = pack / "QVSFaces";
  std::error_code ec;
  // With no pack folder, the step ends after the archive stage and no table is rebuilt.
  if (!fs::is_directory(packImages, ec)) return true;

  const std::vector<fs::path> layers = portraitLayers(game);
  WritePlan plan;
  describePortraitPack(run.packageDir, game, plan);
  // The bar moves from 80 to 90 percent over the bytes the plan expects to copy.
  StepProgress bar(report.progress, 80, 90, sumWrites(plan, absolutePrefix(run.prefixDir)).copyBytes);
  StepCopies copies;
  for (const fs::path& layer : layers) {
    const fs::path folder = layer / "QVSFaces";
    // Every layer gets the whole pack. copies.placed decides whether the walk goes on and records
    // the failure that ends the step.
    copies.walked(forEachRegularFile(packImages, [&](const fs::path& file, const std::string& relative, bool) {
      const fs::path target = folder / *pathFromUtf8(relative);
      FileFailure why;
      FileResult result = createFolders(target.parent_path());
      if (result != FileResult::DiskFull) result = run.staged.copy(file, target, &why);
      if (result == FileResult::Done) {
        bar.add(why.copiedBytes);
        notePlaced(run, target);
      }
      return copies.placed(result, target, why, file);
    }));
    if (copies.failure) return failInstall(report, run, *copies.failure);
  }

  int accepted = 0;
  // The base source comes before the snippet, so on a repeated id the base block wins. The joining
  // newline keeps the last base tag from running into the first snippet tag.
  const std::string table =
      buildPortraitTable(readTextFile(pack / "QVSPortraits_base.xml") + "\n" +
                             readTextFile(pack / "QVSPortraits_snippet.xml"),
                         game, &accepted, &run.staged);
  // With no block accepted the game's own tables stay: an empty list would
  // take every portrait away.
  if (accepted == 0) return true;
  // The same table is written to every layer, and each one is noted as placed.
  for (const fs::path& layer : layers) {
    const fs::path target = layer / "TableData" / "QVSPortraits.xml";
    FileFailure why;
    FileResult written = createFolders(target.parent_path());
    if (written != FileResult::DiskFull) written = run.staged.write(target, table, &why);
    if (!copies.placed(written, target, why)) return failInstall(report, run, *copies.failure);
    notePlaced(run, target);
  }
  return true;
}
