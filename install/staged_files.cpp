#include "install/staged_files.h"

#include <algorithm>
#include <charconv>

#include <atomic>
#include <system_error>
#include <utility>

#include "install/file_check.h"
#include "install/install_record.h"
#include "platform/text_path.h"
#include "platform/ini_file.h"
#include "platform/resolve_path.h"
#include "platform/stop.h"

namespace fs = std::filesystem;

namespace {

// A path as the run's lookups know it: in generic form, normalised. Most
// paths the steps build hold no "." or ".." and no doubled separator: they
// are taken as they are, not split into their parts.
std::string keyOf(const fs::path& path) {
  std::string key = genericUtf8(path);
  if (key.find("//") == std::string::npos && key.find("/.") == std::string::npos && key.rfind("./", 0) != 0 &&
      key != "." && !key.empty()) {
    return key;
  }
  return genericUtf8(path.lexically_normal());
}

void removeFresh(const StagedFiles::Entry& entry) {
  if (entry.from.empty() || entry.unchanged) return;  // a removal, a file kept: nothing of its own
  std::error_code ec;
  fs::remove(entry.from, ec);
}

}  // namespace

void StagedFiles::add(Entry entry) {
  std::string key = keyOf(entry.named);
  std::string lowered = toLowerAscii(key);
  std::lock_guard<std::mutex> lock(mutex);
  // A file kept, then staged after all, is no longer kept.
  if (!kept.empty() && !prefix.empty()) kept.erase(relativeUtf8(entry.named, prefix));
  // A target staged again (a mod file over a base file, an INI file set
  // twice) keeps only its latest content.
  if (const auto it = byName.find(key); it != byName.end()) {
    removeFresh(entries[it->second]);
    entries[it->second] = std::move(entry);
    byLowered[std::move(lowered)] = it->second;
    return;
  }
  entries.push_back(std::move(entry));
  byName.emplace(std::move(key), entries.size() - 1);
  byLowered[std::move(lowered)] = entries.size() - 1;
}

std::optional<StagedFiles::SourceStamp> StagedFiles::stampOf(const fs::path& source) const {
  if (!scratch.empty()) {
    const std::string inScratch = relativeUtf8(source, scratch);
    if (!inScratch.empty() && inScratch != ".." && inScratch.rfind("../", 0) != 0) {
      return std::nullopt;  // the scratch folder goes at the run's end
    }
  }
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(source, ec);
  if (ec) return std::nullopt;
  const fs::file_time_type time = fs::last_write_time(source, ec);
  if (ec) return std::nullopt;
  return SourceStamp{size, static_cast<long long>(time.time_since_epoch().count()), {}};
}

void StagedFiles::noteSource(const fs::path& source, SourceStamp stamp, const std::string& sha1) {
  stamp.sha1 = sha1;
  std::string key = pathToUtf8(source);
  std::lock_guard<std::mutex> lock(mutex);
  sourcesSeen[std::move(key)] = std::move(stamp);
}

// Whether to held the recorded sum when the run began and from has it
// (sizes first). A source known by its stamp is not read.
bool StagedFiles::bothHold(const fs::path& from, const fs::path& to, const std::string& name, const FileSum& sum) {
  if (!wholeAtStart.count(name)) return false;
  // The source's stamp holds its size (a scratch file has none: asked).
  const std::optional<SourceStamp> stamp = stampOf(from);
  std::error_code ec;
  const std::uintmax_t fromSize = stamp ? stamp->size : fs::file_size(from, ec);
  if (ec || fromSize != sum.size) return false;
  // The check at the start read to's size and bytes; a link there is still
  // replaced by a file of its own.
  if (fs::is_symlink(fs::symlink_status(to, ec))) return false;
  const auto known = stamp ? earlierSources.find(pathToUtf8(from)) : earlierSources.end();
  if (known == earlierSources.end() || known->second.size != stamp->size || known->second.time != stamp->time ||
      known->second.sha1 != sum.sha1) {
    const std::optional<FileSum> source = sumFile(from);
    if (!source || source->sha1 != sum.sha1) return false;
  }
  if (stamp) noteSource(from, *stamp, sum.sha1);
  return true;
}

std::string StagedFiles::sourceSumsText() const {
  std::lock_guard<std::mutex> lock(mutex);
  // The stamps are looked at where they lie, sorted by path.
  std::vector<const std::pair<const std::string, SourceStamp>*> stamps;
  stamps.reserve(sourcesSeen.size());
  for (const auto& seen : sourcesSeen) stamps.push_back(&seen);
  // A repair looks only at the sources of what it writes: the stamps of
  // the others stay as they were.
  if (keepWholeAsTheyAre && !stamps.empty()) {
    stamps.reserve(sourcesSeen.size() + earlierSources.size());
    for (const auto& earlier : earlierSources) {
      if (!sourcesSeen.count(earlier.first)) stamps.push_back(&earlier);
    }
  }
  std::sort(stamps.begin(), stamps.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  std::string text;
  text.reserve(stamps.size() * 160);
  for (const auto* entry : stamps) {
    const auto& [path, stamp] = *entry;
    // A path with a line break in it cannot be told apart: it is left out.
    if (path.find_first_of("\r\n") != std::string::npos) continue;
    text.append(std::to_string(stamp.size)).append(" ").append(std::to_string(stamp.time)).append(" ");
    text.append(stamp.sha1).append(" ").append(path).append("\n");
  }
  return text;
}

std::unordered_map<std::string, StagedFiles::SourceStamp> parseSourceSums(std::string_view text) {
  std::unordered_map<std::string, StagedFiles::SourceStamp> stamps;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // "<size> <time> <sha1> <path>", the path to the line's end.
    StagedFiles::SourceStamp stamp;
    const char* at = line.data();
    const char* const stop = line.data() + line.size();
    const auto size = std::from_chars(at, stop, stamp.size);
    if (size.ec != std::errc() || size.ptr == stop || *size.ptr != ' ') continue;
    const auto time = std::from_chars(size.ptr + 1, stop, stamp.time);
    if (time.ec != std::errc() || stop - time.ptr < 43 || *time.ptr != ' ' || time.ptr[41] != ' ') continue;
    stamp.sha1.assign(time.ptr + 1, 40);
    if (stamp.sha1.find(' ') != std::string::npos) continue;
    const std::string_view path(time.ptr + 42, stop - (time.ptr + 42));
    if (!path.empty()) stamps.insert_or_assign(std::string(path), std::move(stamp));
  }
  return stamps;
}

bool StagedFiles::adopt(const fs::path& from, const fs::path& to) {
  // An unpacked file that is what the installation holds whole already is
  // not moved in: it goes with the scratch folder.
  if (heldWhole(from, to)) return true;
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path fresh = to;
    fresh += kNewFileMark + std::to_string(counter++);
    // A rename that never replaces (files move as folders do): a name
    // taken is passed over.
    if (moveFolder(from, fresh)) {
      Entry entry{std::move(fresh), to, to, false, std::nullopt};
      if (const auto it = unpackedSums.find(relativeUtf8(to, prefix)); it != unpackedSums.end()) {
        entry.sum = it->second;
      }
      add(std::move(entry));
      return true;
    }
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(fresh, ec))) return false;
  }
  return false;
}

void StagedFiles::remove(const fs::path& target) { add({fs::path(), target, target, false, std::nullopt}); }

void StagedFiles::keep(const fs::path& target, std::optional<FileSum> sum) {
  keepNamed(target, prefix.empty() ? std::string() : relativeUtf8(target, prefix), std::move(sum));
}

void StagedFiles::keepNamed(const fs::path& target, std::string name, std::optional<FileSum> sum) {
  const bool inside = !name.empty() && name != ".." && name.rfind("../", 0) != 0;
  if (inside) {
    std::lock_guard<std::mutex> lock(mutex);
    // Most kept files were never staged: a name is all they need (a
    // repair keeps thousands). One staged earlier in the run (an INI file
    // set twice) becomes a kept entry instead.
    if (byName.find(keyOf(target)) == byName.end()) {
      kept.insert_or_assign(std::move(name), std::move(sum));
      return;
    }
  }
  if (!sum) {
    if (const auto it = recorded.find(inside ? name : relativeUtf8(target, prefix)); it != recorded.end()) {
      sum = it->second;
    }
  }
  add({target, target, target, true, std::move(sum)});
}

bool StagedFiles::isKept(const fs::path& target) const {
  std::lock_guard<std::mutex> lock(mutex);
  if (const auto it = byName.find(keyOf(target)); it != byName.end()) return entries[it->second].unchanged;
  return !prefix.empty() && kept.count(relativeUtf8(target, prefix)) > 0;
}

void StagedFiles::take(const StagedFile& file, const fs::path& wanted) {
  add({file.temp, file.target, wanted, false, std::nullopt});
}


void StagedFiles::checkRecorded() {
  std::vector<std::string> names;
  std::vector<fs::path> paths;
  std::vector<const FileSum*> sums;
  for (const auto& [name, sum] : recorded) names.push_back(name);
  // In the order of their names, so that the files of one folder are read
  // together.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    paths.push_back(insidePath(prefix, name).value_or(fs::path()));
    sums.push_back(&recorded.at(name));
  }
  FileCheck check;
  check.stopped = stopRequested;  // the player's stop ends the job right after
  check.run(paths, sums);
  wholeAtStart.clear();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (check.found[i] == FileCheck::Found::Whole) wholeAtStart.insert(names[i]);
  }
}

std::vector<bool> StagedFiles::holdRecorded(const std::vector<std::string>& names) const {
  std::vector<bool> hold(names.size(), false);
  for (std::size_t i = 0; i < names.size(); ++i) hold[i] = recorded.count(names[i]) && wholeAtStart.count(names[i]);
  return hold;
}

bool StagedFiles::heldWhole(const fs::path& from, const fs::path& to) {
  if (recorded.empty()) return false;
  const std::string name = relativeUtf8(to, prefix);
  const auto it = recorded.find(name);
  if (it == recorded.end()) return false;
  if (!(keepWholeAsTheyAre && wholeAtStart.count(name)) && !bothHold(from, to, name, it->second)) return false;
  keep(to, it->second);
  return true;
}

bool StagedFiles::keptAsItIs(const fs::path& to) {
  if (!keepWholeAsTheyAre || recorded.empty()) return false;
  std::string name = relativeUtf8(to, prefix);
  const auto it = recorded.find(name);
  if (it == recorded.end() || !wholeAtStart.count(name)) return false;
  keepNamed(to, std::move(name), it->second);
  return true;
}

FileResult StagedFiles::copy(const fs::path& from, const fs::path& to, FileFailure* why) {
  if (heldWhole(from, to)) return FileResult::Done;
  StagedFile file;
  FileSum sum;
  const std::optional<SourceStamp> stamp = stampOf(from);  // before the read: a change on the way is seen next time
  const FileResult result = copyFileReplacing(from, to, why, &file, &sum);
  if (result == FileResult::Done) {
    if (stamp && !sum.sha1.empty()) noteSource(from, *stamp, sum.sha1);
    add({file.temp, file.target, to, false, sum});
  }
  return result;
}

FileResult StagedFiles::write(const fs::path& to, std::string_view bytes, FileFailure* why) {
  // A file that holds these bytes already is left as it is (a reinstall's
  // configuration and record, most often): nothing is written or renamed.
  std::error_code ec;
  if (fs::symlink_status(to, ec).type() == fs::file_type::regular && fs::file_size(to, ec) == bytes.size() && !ec &&
      readTextFile(to) == bytes) {
    Sha1 sha1;
    sha1.update(bytes.data(), bytes.size());
    keep(to, FileSum{bytes.size(), sha1.hexDigest()});
    return FileResult::Done;
  }
  NewFile file;
  StagedFile finished;
  if (file.open(to)) {
    file.write(bytes.data(), bytes.size());
    if (file.finish(finished) == FileResult::Done) take(finished, to);
  }
  if (why) why->error = file.error;
  return file.result;
}

void StagedFiles::addKnownSums(std::unordered_map<std::string, FileSum>& sums) const {
  std::lock_guard<std::mutex> lock(mutex);
  for (const Entry& entry : entries) {
    if (entry.sum) sums.emplace(relativeUtf8(entry.named, prefix), *entry.sum);
  }
  // A file kept without a sum of its own has the one recorded.
  for (const auto& [name, sum] : kept) {
    if (sum) {
      sums.emplace(name, *sum);
    } else if (const auto it = recorded.find(name); it != recorded.end()) {
      sums.emplace(name, it->second);
    }
  }
}

std::optional<StagedFiles::Entry> StagedFiles::stagedFor(const fs::path& folder, std::string_view relative) const {
  const fs::path wanted = folder / pathFromUtf8(relative).value_or(fs::path(std::string(relative)));
  const std::string key = keyOf(wanted);
  std::lock_guard<std::mutex> lock(mutex);
  if (const auto it = byName.find(key); it != byName.end()) return entries[it->second];
  if (const auto it = byLowered.find(toLowerAscii(key)); it != byLowered.end()) return entries[it->second];
  return std::nullopt;
}

fs::path StagedFiles::current(const fs::path& folder, std::string_view relative) const {
  if (const std::optional<Entry> entry = stagedFor(folder, relative)) return entry->from;
  return resolvePathNoCase(folder, relative);
}

std::optional<std::uint64_t> StagedFiles::bytesForName(const std::string& name) const {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (const auto k = kept.find(name); k != kept.end() && k->second) return k->second->size;
  }
  const std::optional<fs::path> target = pathFromUtf8(name);
  return target ? bytesFor(prefix / *target) : std::nullopt;
}

std::optional<std::uint64_t> StagedFiles::bytesFor(const fs::path& target) const {
  fs::path file = target;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (const auto it = byName.find(keyOf(target)); it != byName.end()) {
      const Entry& entry = entries[it->second];
      if (entry.from.empty()) return std::nullopt;
      if (entry.sum) return entry.sum->size;
      file = entry.from;
    }
  }
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) return std::nullopt;
  return static_cast<std::uint64_t>(size);
}

void StagedFiles::discard() {
  std::lock_guard<std::mutex> lock(mutex);
  for (const Entry& entry : entries) removeFresh(entry);
  entries.clear();
  byName.clear();
  byLowered.clear();
  kept.clear();
}

namespace {

constexpr std::string_view kJournalHeading = "TKR Setup: files being renamed into this folder";

// A path in the journal: relative to the installation when inside it (the
// folder may be moved before the next start), else whole; "%" and line
// breaks escaped.
std::string journalLine(const fs::path& path, const fs::path& prefix) {
  if (path.empty()) return "D\n";  // the target is removed
  const fs::path relative = path.lexically_relative(prefix);
  const bool inside = !relative.empty() && *relative.begin() != "..";
  std::string text = inside ? "R " + genericUtf8(relative) : "A " + pathToUtf8(path);
  std::string line;
  for (char c : text) {
    if (c == '%') line += "%25";
    else if (c == '\n') line += "%0A";
    else if (c == '\r') line += "%0D";
    else line += c;
  }
  return line + "\n";
}

std::optional<fs::path> journalPath(std::string_view line, const fs::path& prefix) {
  if (line.size() < 3 || (line[0] != 'R' && line[0] != 'A') || line[1] != ' ') return std::nullopt;
  std::string text;
  for (std::size_t i = 2; i < line.size(); ++i) {
    const std::string_view escape = line.substr(i, 3);
    const char decoded = escape == "%25" ? '%' : escape == "%0A" ? '\n' : escape == "%0D" ? '\r' : 0;
    if (decoded != 0) i += 2;
    text += decoded != 0 ? decoded : line[i];
  }
  const std::optional<fs::path> path = pathFromUtf8(text);
  if (!path || path->empty()) return std::nullopt;
  if (line[0] == 'R') return prefix / *path;
  return path->is_absolute() ? path : std::nullopt;
}

// Removes a file the installation no longer has, and the folders inside
// prefix that it leaves empty; true when the file is gone.
bool removeTarget(const fs::path& target, const fs::path& prefix, std::error_code& error) {
  error.clear();
  if (!fs::remove(target, error) && error) return false;
  std::error_code ec;
  for (fs::path folder = target.parent_path();
       folder.native().size() > prefix.native().size() && fs::is_empty(folder, ec) && !ec; folder = folder.parent_path()) {
    if (!fs::remove(folder, ec)) break;
  }
  return true;
}

}  // namespace

CommitResult commitStagedFiles(StagedFiles& staged, const fs::path& prefix,
                               const std::function<void(std::size_t)>& afterRename) {
  CommitResult result;
  // The list is the commit's own from here; files left as they were need
  // no rename.
  std::vector<StagedFiles::Entry> entries;
  for (StagedFiles::Entry& entry : staged.entries) {
    if (!entry.unchanged) entries.push_back(std::move(entry));
  }
  staged.entries.clear();
  staged.discard();
  if (entries.empty()) return result;
  const auto abandon = [&] {
    for (const StagedFiles::Entry& entry : entries) removeFresh(entry);
  };
  // The running game holds its files: it is named before anything is
  // renamed, so that a game left open never meets half an update.
  for (const StagedFiles::Entry& entry : entries) {
    if (heldOpen(entry.to, result.error)) {
      result.failedTarget = entry.to;
      abandon();
      return result;
    }
  }
  std::string text = std::string(kJournalHeading) + "\n";
  std::vector<fs::path> written;
  written.reserve(entries.size() + 1);
  for (const StagedFiles::Entry& entry : entries) {
    text += journalLine(entry.from, prefix);
    text += journalLine(entry.to, prefix);
    if (!entry.from.empty()) written.push_back(entry.from);
  }
  // The journal and every staged file reach the disk before the first
  // rename: a power cut then finds each file whole, old or new.
  const fs::path journal = prefix / kJournalName;
  NewFile file;
  StagedFile journalStaged;
  if (file.open(journal)) {
    file.write(text.data(), text.size());
    file.finish(journalStaged);
  }
  if (file.result != FileResult::Done) {
    result.failedTarget = journal;
    result.error = file.error;
    abandon();
    return result;
  }
  written.push_back(journalStaged.temp);
  flushToDisk(prefix, written);
  std::error_code error;
  if (!moveStagedFile(journalStaged.temp, journal, error)) {
    std::error_code ec;
    fs::remove(journalStaged.temp, ec);
    result.failedTarget = journal;
    result.error = error;
    abandon();
    return result;
  }
  // Every rename is made, whatever one of them met: a file that could not
  // be replaced keeps its old bytes, the others get their new ones.
  for (const StagedFiles::Entry& entry : entries) {
    if (entry.from.empty() ? removeTarget(entry.to, prefix, error) : moveStagedFile(entry.from, entry.to, error)) {
      ++result.renamed;
      if (afterRename) afterRename(result.renamed);
      continue;
    }
    removeFresh(entry);
    if (!result.failedTarget) {
      result.failedTarget = entry.to;
      result.error = error;
    }
  }
  flushToDisk(prefix, {});
  std::error_code ec;
  fs::remove(journal, ec);
  return result;
}

std::vector<std::string> finishUnfinishedRenames(const fs::path& prefix) {
  std::vector<std::string> lines;
  const fs::path journal = prefix / kJournalName;
  std::error_code ec;
  if (!fs::is_regular_file(journal, ec)) return lines;
  const std::string text = readTextFile(journal);
  std::size_t finished = 0;
  std::optional<fs::path> from;
  // The heading line is passed over: it is no path.
  for (std::size_t at = text.find('\n'); at != std::string::npos && at + 1 < text.size();) {
    const std::size_t end = text.find('\n', at + 1);
    const std::string_view line = std::string_view(text).substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    at = end;
    if (line == "D") {  // the next line names a file to remove
      from = fs::path();
      continue;
    }
    const std::optional<fs::path> path = journalPath(line, prefix);
    if (!path) continue;
    if (!from) {
      from = path;
      continue;
    }
    if (from->empty()) {
      std::error_code error;
      if (fs::exists(fs::symlink_status(*path, ec)) && removeTarget(*path, prefix, error)) ++finished;
      from.reset();
      continue;
    }
    // A file no longer there was renamed before the run ended.
    if (fs::exists(fs::symlink_status(*from, ec))) {
      std::error_code error;
      if (moveStagedFile(*from, *path, error)) {
        ++finished;
      } else {
        lines.push_back("Could not finish replacing \"" + pathToUtf8(*path) + "\" (" + error.message() +
                        "): run Setup again to repair the installation.");
      }
    }
    from.reset();
  }
  flushToDisk(prefix, {});
  fs::remove(journal, ec);
  lines.insert(lines.begin(), "Finished the installation that a Setup ended midway left in \"" + pathToUtf8(prefix) +
                                  "\": " + std::to_string(finished) + " file(s) renamed into place.");
  return lines;
}
