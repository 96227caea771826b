/*
 * Writes and reads the installation record as tagged lines, and turns its listed names into paths.
 * recordText puts the format line first, then every file line, then sum, changes, shortcut, source
 * and option lines, and closes with an end line that carries the file count. parseRecord walks the
 * text one line at a time into an InstallRecord and keeps only the first reason it finds to
 * distrust it. insidePath accepts a listed name only as a path under the installation, and
 * readRecord and sourceOf link the record to the files on disk.
 */
#include "install/install_record.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ini_file.h"
#include "platform/os.h"

namespace fs = std::filesystem;

namespace {

// Every line starts with one of these tags; the parser matches them as prefixes, space included.
constexpr std::string_view kFileTag = "file ";
constexpr std::string_view kShortcutTag = "shortcut ";
constexpr std::string_view kSumTag = "sum ";
constexpr std::string_view kChangingTag = "changes ";
constexpr std::string_view kEndTag = "end ";
constexpr std::string_view kSourceTag = "source ";
constexpr std::string_view kOptionTag = "option ";
// The first line of a record with sums: one without it is an earlier
// Setup's (names only), one with it must reach its end line.
constexpr std::string_view kFormatLine = "format 2";

// True only for exactly 40 lowercase hexadecimal digits, the SHA-1 form a sum line must carry;
// uppercase digits fail.
bool isHex40(std::string_view text) {
  if (text.size() != 40) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::string recordText(const std::vector<std::string_view>& files, const std::vector<std::string_view>& shortcuts,
                       const std::unordered_map<std::string, FileSum>* sums, const std::set<std::string>* changing,
                       const InstallRecord* about, const std::unordered_map<std::string, FileSum>* moreSums) {
  std::string text = std::string(kFormatLine) + "\n" +
      "# The files Setup installed into this folder and the shortcuts it made. The uninstaller removes\n"
      "# these and nothing else. \"sum\" lines give a file's size and SHA-1, \"changes\" lines name the\n"
      "# files the game or the player change on purpose.\n";
  std::size_t size = text.size();
  // An estimate: each file's name appears on its file line and usually on a sum line, and 70
  // covers the tags, the size and the 40-digit sum.
  for (const std::string_view file : files) size += 2 * file.size() + 70;
  for (const std::string_view shortcut : shortcuts) size += kShortcutTag.size() + shortcut.size() + 1;
  text.reserve(size);
  for (const std::string_view file : files) text.append(kFileTag).append(file).append("\n");
  // Reused so that looking up each file does not build a new string.
  std::string name;  // one buffer for every lookup
  for (const std::string_view file : files) {
    // Without sums, no sum lines are written; a file found in neither map gets none either.
    if (!sums) break;
    name.assign(file);
    const FileSum* sum = nullptr;
    if (const auto it = sums->find(name); it != sums->end()) {
      sum = &it->second;
    } else if (moreSums) {
      if (const auto more = moreSums->find(name); more != moreSums->end()) sum = &more->second;
    }
    if (!sum) continue;
    // The file name goes last, so a name with spaces still parses: the reader takes everything
    // after the second space.
    text.append(kSumTag).append(std::to_string(sum->size)).append(" ").append(sum->sha1).append(" ");
    text.append(file).append("\n");
  }
  if (changing) {
    for (const std::string& file : *changing) text.append(kChangingTag).append(file).append("\n");
  }
  for (const std::string_view shortcut : shortcuts) text.append(kShortcutTag).append(shortcut).append("\n");
  if (about) {
    for (const auto& [kind, source] : about->sources) {
      // The path goes last for the same reason; kind, size and time are read as the first three
      // space-separated fields.
      text.append(kSourceTag).append(kind + " " + source.size + " " + source.time + " " + source.path + "\n");
    }
    for (const auto& [name, value] : about->options) text.append(kOptionTag).append(name + " " + value + "\n");
  }
  // The last line: a record without it was cut short.
  text.append(kEndTag).append(std::to_string(files.size())).append("\n");
  return text;
}

InstallRecord parseRecord(const std::string& text) {
  InstallRecord record;
  std::size_t start = 0, number = 0;
  bool ended = false;
  // Only the first reason is kept; later ones are dropped.
  const auto damaged = [&](std::string why) {
    if (!record.damage) record.damage = std::move(why);
  };
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view view = std::string_view(text).substr(start, end - start);
    start = end + 1;
    ++number;
    // A record saved with CRLF line ends reads the same as one with LF.
    if (!view.empty() && view.back() == '\r') view.remove_suffix(1);
    // A non-empty line after the end line marks damage, but it is still read.
    if (ended && !view.empty()) damaged("line " + std::to_string(number) + " follows its end");
    // The two lines of every file, most of the record, are read in place.
    if (view.substr(0, kFileTag.size()) == kFileTag) {
      record.files.emplace_back(view.substr(kFileTag.size()));
      continue;
    }
    if (view.substr(0, kSumTag.size()) == kSumTag) {
      // "sum <size> <sha1> <file>"
      const std::string_view rest = view.substr(kSumTag.size());
      const std::size_t a = rest.find(' ');
      // b is the second space; with no first space it stays npos too.
      const std::size_t b = a == std::string::npos ? a : rest.find(' ', a + 1);
      unsigned long long size = 0;
      // Example: "sum 12 <40 hex> Data/a.rvk" gives a=2 and b=43, so size 12, the sum is
      // rest.substr(3, 40) and the name is what follows b.
      const bool digits = a != std::string::npos && a > 0 && a <= 20 &&
                          std::all_of(rest.begin(), rest.begin() + a, [](char c) { return c >= '0' && c <= '9'; });
      if (digits) size = std::strtoull(std::string(rest.substr(0, a)).c_str(), nullptr, 10);
      // b + 1 at or past the end means the file name is empty.
      if (b == std::string::npos || !digits || !isHex40(rest.substr(a + 1, b - a - 1)) || b + 1 >= rest.size()) {
        damaged("line " + std::to_string(number) + " is not a size and a checksum");
        continue;
      }
      // A later sum for the same file replaces the earlier one.
      record.sums.insert_or_assign(std::string(rest.substr(b + 1)), FileSum{size, std::string(rest.substr(a + 1, b - a - 1))});
      // A sum line alone marks the record as summed, so it must then reach an end line.
      record.summed = true;
      continue;
    }
    const std::string line(view);
    if (line.rfind(kShortcutTag, 0) == 0) {
      record.shortcuts.push_back(line.substr(kShortcutTag.size()));
    } else if (line.rfind(kSourceTag, 0) == 0) {
      // "source <kind> <size> <time> <path>"
      std::string rest = line.substr(kSourceTag.size());
      // Example: "source game 1024 1700 C:/a b.zip" gives the parts game, 1024 and 1700, and the
      // path "C:/a b.zip".
      std::string parts[3];
      for (std::string& part : parts) {
        const std::size_t space = rest.find(' ');
        if (space == std::string::npos) break;
        part = rest.substr(0, space);
        rest.erase(0, space + 1);
      }
      // Fewer than three spaces leaves parts[2] empty; a missing path is damage too.
      if (parts[2].empty() || rest.empty()) {
        damaged("line " + std::to_string(number) + " is not a source");
        continue;
      }
      record.sources[parts[0]] = {parts[1], parts[2], rest};
    } else if (line.rfind(kOptionTag, 0) == 0) {
      const std::string rest = line.substr(kOptionTag.size());
      const std::size_t space = rest.find(' ');
      if (space == std::string::npos) {
        damaged("line " + std::to_string(number) + " is not an option");
        continue;
      }
      // The value is everything after the first space, and it may be empty or hold spaces.
      record.options[rest.substr(0, space)] = rest.substr(space + 1);
    } else if (line == kFormatLine) {
      record.summed = true;
    } else if (line.rfind(kChangingTag, 0) == 0) {
      record.changing.insert(line.substr(kChangingTag.size()));
    } else if (line.rfind(kEndTag, 0) == 0) {
      ended = true;
      record.summed = true;
      // The comparison is done as text, so "end 03" does not match three files.
      if (line.substr(kEndTag.size()) != std::to_string(record.files.size())) {
        damaged("it names " + line.substr(kEndTag.size()) + " files at its end but lists " +
                std::to_string(record.files.size()));
      }
    } else if (!line.empty() && line[0] != '#') {
      damaged("line " + std::to_string(number) + " is not one Setup writes");
    }
  }
  // A record without a format, sum or end line is an earlier Setup's and needs no end line; a
  // summed one without it was cut short.
  if (record.summed && !ended) damaged("it ends early (cut short)");
  return record;
}

fs::path recordPath(const fs::path& prefix) { return prefix / kUninstallFolder / kRecordName; }

namespace {

// Whether relative is plain parts joined by "/" (none empty, "." or "..",
// no backslash or colon): then it is inside whatever folder it is put in,
// without a look at its parts as paths.
bool plainRelative(std::string_view relative) {
  // A backslash or colon sends the name to the parsed check below, where the platform decides
  // whether it separates parts or names a drive.
  if (relative.empty() || relative.find_first_of("\\:") != std::string_view::npos) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = relative.find('/', start);
    const std::string_view part = relative.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

std::optional<fs::path> insidePath(const fs::path& prefix, const std::string& relative) {
  const bool plain = plainRelative(relative);
  // The text join is taken only for a plain name and a prefix that is non-empty and does not end
  // in a separator; every other case builds the path below.
  if (std::string joined = plain ? pathToUtf8(prefix) : std::string();
      !joined.empty() && joined.back() != '/' && joined.back() != '\\') {
    // Joined as text: one path made, not two.
    joined += '/';
    joined += relative;
    std::optional<fs::path> path = pathFromUtf8(joined);
    if (path) path->make_preferred();
    return path;
  }
  const std::optional<fs::path> name = pathFromUtf8(relative);
  // A name that does not convert, or that converts to nothing, lies nowhere inside.
  if (!name || name->empty()) return std::nullopt;
  if (!plain) {
    // A non-plain name is judged as the platform parses it: any root, or any ".", ".." or empty
    // part, refuses it.
    if (name->has_root_name() || name->has_root_directory()) return std::nullopt;
    for (const fs::path& part : *name) {
      if (part == ".." || part == "." || part.empty()) return std::nullopt;
    }
  }
  fs::path joined = prefix / *name;
  joined.make_preferred();
  return joined;
}

InstallRecord readRecord(const fs::path& prefix) {
  std::error_code ec;
  // No record file gives the default record: no files, not summed, no damage.
  if (!fs::is_regular_file(recordPath(prefix), ec)) return {};
  return parseRecord(readTextFile(recordPath(prefix)));
}

InstallRecord::Source sourceOf(const std::string& path) {
  const std::optional<fs::path> native = pathFromUtf8(path);
  std::error_code ec;
  // A path that does not convert, or that is not a regular file (a folder), gets "-" for both size
  // and time.
  if (!native || !fs::is_regular_file(*native, ec)) return {"-", "-", path};
  const std::uintmax_t size = fs::file_size(*native, ec);
  // The time is the file clock's raw tick count since its epoch, written as a number.
  const auto time = fs::last_write_time(*native, ec).time_since_epoch().count();
  return {std::to_string(size), std::to_string(static_cast<long long>(time)), path};
}
