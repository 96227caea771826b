#include "install/uninstall.h"

#include <algorithm>
#include <set>
#include <unordered_set>
#include <unordered_map>
#include <cstdint>
#include <system_error>
#include <string_view>

#include "platform/text_path.h"
#include "install/engine.h"
#include "install/gog_download.h"
#include "install/half_written.h"
#include "install/staged_files.h"
#include "install/install_run.h"
#include "install/job_report.h"
#include "install/locations.h"
#include "platform/file_hash.h"
#include "platform/ini_file.h"
#include "platform/os.h"
#include "platform/uninstall_entry.h"

namespace fs = std::filesystem;

namespace {

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// The names a shortcut of Setup's has: the desktop's and Start Menu's, and
// the desktop launcher made where no shortcut could be.
bool isShortcutName(const fs::path& file) {
  const std::string name = pathToUtf8(file.filename());
  return name == "Thrask Kovarra Native Port.lnk" || name == "Play Thrask Kovarra.bat";
}

// Whether a shortcut still leads into the installation: its bytes name the
// installation folder, as text (a launcher, a link's own path) or as UTF-16
// (a link's working folder). Letter case aside.
bool leadsInto(const fs::path& shortcut, const fs::path& prefix) {
  std::error_code ec;
  if (!fs::is_regular_file(shortcut, ec) || fs::file_size(shortcut, ec) > 1024 * 1024) return false;
  const std::string bytes = toLowerAscii(readTextFile(shortcut));
  const std::string folder = toLowerAscii(pathToUtf8(prefix));
  if (bytes.find(folder) != std::string::npos) return true;
  std::string wide;
  for (const wchar_t c : prefix.wstring()) {
    const wchar_t low = c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    wide += static_cast<char>(low & 0xff);
    wide += static_cast<char>((low >> 8) & 0xff);
  }
  return bytes.find(wide) != std::string::npos;
}

// The first link on the way from prefix down to file (file itself too).
std::optional<fs::path> linkOnTheWay(const fs::path& prefix, const fs::path& file) {
  fs::path at = prefix;
  for (const fs::path& part : file.lexically_relative(prefix)) {
    at /= part;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(at, ec))) return at;
  }
  return std::nullopt;
}

std::string refusedLine(const fs::path& record, const std::string& entry, const char* why) {
  return "ERROR: The list of installed files \"" + pathToUtf8(record) + "\" names \"" + entry + "\", " + why +
         ". Nothing was removed. Run Setup again to repair the installation, then uninstall it.";
}

}  // namespace

namespace {

// What earlier installs listed and is still there (or staged to be) stays
// listed, with what this run placed. The names are viewed where they lie,
// sorted and counted once: a game of 100,000 files is not copied again
// for this.
void mergeRecord(const InstallRun& run, const InstallRecord& earlier, std::vector<std::string_view>& files,
                 std::vector<std::string_view>& shortcuts, std::unordered_map<std::string, FileSum>& sums,
                 std::set<std::string>& changing) {
  files.reserve(earlier.files.size() + run.placed.size());
  // What this run placed is there: only the others are looked for.
  const std::unordered_set<std::string_view> placed(run.placed.begin(), run.placed.end());
  for (const std::string& file : earlier.files) {
    if (run.dropped.count(file)) continue;  // no longer the installation's
    if (placed.count(file)) {
      files.push_back(file);
      continue;
    }
    const std::optional<fs::path> path = insidePath(run.prefixDir, file);
    if (path && present(*path)) files.push_back(file);
  }
  files.insert(files.end(), run.placed.begin(), run.placed.end());
  for (const std::string& shortcut : earlier.shortcuts) {
    const std::optional<fs::path> path = pathFromUtf8(shortcut);
    if (path && present(*path)) shortcuts.push_back(shortcut);
  }
  shortcuts.insert(shortcuts.end(), run.shortcuts.begin(), run.shortcuts.end());
  for (std::vector<std::string_view>* list : {&files, &shortcuts}) {
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  // A file this run placed has the sum taken now (run.sums); one only
  // listed before keeps its earlier sum and mark (sums).
  changing = run.changing;
  std::string name;
  for (const std::string_view file : files) {
    name.assign(file);
    if (run.sums.count(name)) continue;
    if (const auto it = earlier.sums.find(name); it != earlier.sums.end()) sums.emplace(name, it->second);
    if (earlier.changing.count(name)) changing.insert(name);
  }
}

// What made this installation, for a repair to do again.
InstallRecord aboutRun(const InstallRun& run) {
  InstallRecord about;
  about.sources["game"] = sourceOf(run.choices.gamePath);
  if (const std::optional<fs::path> installer = pathFromUtf8(run.choices.gamePath);
      installer && pathIsFile(run.choices.gamePath)) {
    const std::vector<fs::path> parts = downloadParts(*installer);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      about.sources["game-part-" + std::to_string(i + 1)] = sourceOf(pathToUtf8(parts[i]));
    }
  }
  if (!run.installerDigest.empty()) {
    about.sources["game-listing"] = {std::to_string(run.installerListed), run.installerDigest, run.choices.gamePath};
  }
  if (!run.choices.modArchivePath.empty()) about.sources["mod"] = sourceOf(run.choices.modArchivePath);
  if (!run.modDigest.empty()) {
    about.sources["mod-listing"] = {std::to_string(run.modListed), run.modDigest, run.choices.modArchivePath};
  }
  about.sources["package"] = sourceOf(pathToUtf8(run.packageDir));
  about.options["language"] = run.languageCode;
  about.options["coop"] = run.choices.enableCoop ? "1" : "0";
  about.options["adult"] = run.choices.enableAdultContent ? "1" : "0";
  about.options["shortcuts"] = run.choices.createShortcuts ? "1" : "0";
  return about;
}

// The sums of what this run placed, from the staged files (or, for those
// not staged, the installation's), read on every core while they are still
// in the cache. The record and the log copy, written after, get none.
void sumPlaced(InstallRun& run) {
  std::vector<std::string> names;
  std::vector<fs::path> files;
  const std::string record = std::string(kUninstallFolder) + "/" + kRecordName;
  const std::string logCopy = std::string(kUninstallFolder) + "/" + kKeptLogName;
  run.staged.addKnownSums(run.sums);  // known on the way
  for (const std::string& name : run.placed) {
    if (name == record || name == logCopy || run.sums.count(name)) continue;
    const std::optional<StagedFiles::Entry> staged = run.staged.stagedFor(run.prefixDir, name);
    names.push_back(name);
    files.push_back(staged ? staged->from : run.prefixDir / *pathFromUtf8(name));
  }
  const std::vector<std::optional<FileSum>> sums = sumFiles(files);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (sums[i]) run.sums[names[i]] = *sums[i];
  }
}

}  // namespace

DroppedFiles stageRemovals(InstallRun& run) {
  DroppedFiles dropped;
  const InstallRecord& earlier = run.earlier;
  // An earlier Setup's record (names only) cannot tell a player's change:
  // its files stay.
  if (earlier.damage || !earlier.summed) return dropped;
  // Names compared without letter case: on Windows "Data" and "data" are
  // one file, which must never be removed as another's.
  std::set<std::string> placed;
  for (const std::string& file : run.placed) placed.insert(toLowerAscii(file));
  const std::string own = toLowerAscii(kUninstallFolder) + "/";
  std::vector<std::string> names;
  std::vector<fs::path> paths;
  for (const std::string& file : earlier.files) {
    const std::string lowered = toLowerAscii(file);
    // Setup's own files come after the renames; they are not dropped.
    if (placed.count(lowered) || lowered.rfind(own, 0) == 0 || lowered == "play.bat") continue;
    const std::optional<fs::path> path = insidePath(run.prefixDir, file);
    std::error_code ec;
    if (!path || !fs::is_regular_file(fs::symlink_status(*path, ec)) || !earlier.sums.count(file)) continue;
    names.push_back(file);
    paths.push_back(*path);
  }
  // The run's recorded sums are the earlier record's (it is not damaged).
  const std::vector<bool> whole = run.staged.holdRecorded(names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    run.dropped.insert(names[i]);
    if (whole[i]) {
      run.staged.remove(paths[i]);
      ++dropped.removed;
    } else {
      dropped.kept.push_back(names[i]);
    }
  }
  return dropped;
}

namespace {

// The record's text: what earlier installs listed and is still there,
// what this run placed (its sums taken), the marks, sources and choices.
// earlier is the record the new one grows from, files the list (its names
// point into earlier and run.placed: both must outlive it).
// about names the sources and choices.
std::string recordTextFor(InstallRun& run, const InstallRecord& earlier, const InstallRecord& about,
                          std::vector<std::string_view>& files) {
  sumPlaced(run);
  std::vector<std::string_view> shortcuts;
  std::unordered_map<std::string, FileSum> sums;
  std::set<std::string> changing;
  mergeRecord(run, earlier, files, shortcuts, sums, changing);
  return recordText(files, shortcuts, &run.sums, &changing, &about, &sums);
}

}  // namespace

std::optional<std::string> stageRecord(InstallRun& run) {
  const fs::path folder = run.prefixDir / kUninstallFolder;
  if (createFolders(folder) == FileResult::DiskFull) return diskFullLine(folder);
  const fs::path record = recordPath(run.prefixDir);
  // The sources' stamps go in with the record (listed by it, as Setup's
  // own); a run that copied from no folder leaves an earlier file as it is.
  if (const std::string stamps = run.staged.sourceSumsText(); !stamps.empty()) {
    const fs::path sourceSums = folder / kSourceSumsName;
    FileFailure why;
    if (const std::optional<std::string> line =
            fileResultLine(run.staged.write(sourceSums, stamps, &why), sourceSums, why)) {
      return line;
    }
    notePlaced(run, sourceSums);
  }
  const std::size_t placed = run.placed.size();
  notePlaced(run, record);
  std::vector<std::string_view> files;
  FileFailure why;
  std::string text = recordTextFor(run, run.earlier, aboutRun(run), files);
  const FileResult written = run.staged.write(record, text, &why);
  run.placed.resize(placed);  // noted again when the record is written at the end
  // What the commit puts in place is what the final record grows from.
  files.clear();
  run.earlier = parseRecord(text);
  return fileResultLine(written, record, why);
}

bool registerInstallation(InstallReport& report, InstallRun& run) {
  const fs::path folder = run.prefixDir / kUninstallFolder;
  if (createFolders(folder) == FileResult::DiskFull) return failInstall(report, run, diskFullLine(folder));

  // Where the system lists the installation, the uninstaller it starts is
  // this program, with the library beside it; elsewhere the player runs
  // Setup itself with --uninstall.
  const std::optional<fs::path> self = pathFromUtf8(executableFileName());
  if (uninstallHasWindow() && self && !self->empty()) {
    for (const fs::path& from : {*self, self->parent_path() / "SDL2.dll"}) {
      std::error_code ec;
      if (!fs::is_regular_file(from, ec)) continue;
      const fs::path to = folder / from.filename();
      if (const std::optional<std::string> line = installFile(from, to)) return failInstall(report, run, *line);
      notePlaced(run, to);
    }
  }
  const fs::path record = recordPath(run.prefixDir);
  // The whole story stays with the installation, for the uninstaller to
  // remove with the rest: copied now, so that it is listed only when it
  // could be placed, and again once the job has ended well.
  if (report.log.isOpen()) {
    const fs::path kept = folder / kKeptLogName;
    report.note("A copy of this log stays in the installation: \"" + pathToUtf8(kept) + "\"");
    if (keepLogCopy(report, kept)) notePlaced(run, kept);
  }
  notePlaced(run, record);

  std::vector<std::string_view> files;
  FileFailure why;
  // The sources and choices are the staged record's (the parts beside the
  // installer are not looked for again).
  const FileResult written = writeFileWhole(record, recordTextFor(run, run.earlier, run.earlier, files), &why);  // (the uninstaller's copy summed too)
  if (const std::optional<std::string> line = fileResultLine(written, record, why)) {
    return failInstall(report, run, *line);
  }

  if (uninstallHasWindow()) {
    UninstallEntry entry;
    entry.installLocation = pathToUtf8(run.prefixDir);
    entry.displayIcon = pathToUtf8(run.prefixDir / "bin" / ("tkr-" + run.languageCode + ".exe"));
    const std::string uninstaller = self ? pathToUtf8(folder / self->filename()) : std::string();
    entry.uninstallString = "\"" + uninstaller + "\" --uninstall";
    entry.quietUninstallString = entry.uninstallString + " /S";
    entry.modifyPath = "\"" + uninstaller + "\" --repair";
    std::uint64_t bytes = 0;
    for (const std::string_view file : files) {
      std::error_code ec;
      const std::uintmax_t size = fs::file_size(run.prefixDir / *pathFromUtf8(file), ec);
      if (!ec) bytes += size;
    }
    entry.estimatedSizeKiB = static_cast<std::uint32_t>(std::min<std::uint64_t>((bytes + 1023) / 1024, 0xffffffffu));
    if (!writeUninstallEntry(entry)) {
      return failInstall(report, run,
                         "ERROR: Could not add Thrask Kovarra Native Port to Windows' list of programs (the "
                         "registry refused it). Run Setup again.");
    }
  }
  return true;
}

fs::path uninstallPrefix(const std::string& named) {
  if (!named.empty()) return pathFromUtf8(named).value_or(fs::path());
  const std::optional<fs::path> self = pathFromUtf8(executableFileName());
  if (self && !self->empty()) {
    const fs::path folder = self->parent_path();
    if (folder.filename() == kUninstallFolder && present(recordPath(folder.parent_path()))) return folder.parent_path();
  }
  // The installation the system remembers, where the player chose another
  // folder; else the usual one.
  if (const std::string remembered = reinstallLocation(); !remembered.empty()) {
    return pathFromUtf8(remembered).value_or(fs::path());
  }
  return installPrefixDir();
}

UninstallPlan planUninstall(const fs::path& prefix) {
  UninstallPlan plan;
  plan.prefix = prefix.lexically_normal();
  if (!plan.prefix.empty() && !plan.prefix.has_filename()) plan.prefix = plan.prefix.parent_path();
  const fs::path record = recordPath(plan.prefix);
  if (!present(record)) {
    plan.refusal = "ERROR: There is no installation of Thrask Kovarra Native Port in \"" + pathToUtf8(plan.prefix) +
                   "\" (no list of installed files). Nothing was removed.";
    return plan;
  }
  const InstallRecord listed = parseRecord(readTextFile(record));
  for (const std::string& file : listed.files) {
    const std::optional<fs::path> path = insidePath(plan.prefix, file);
    if (!path) {
      plan.refusal = refusedLine(record, file, "which is outside the installation folder");
      return plan;
    }
    if (const std::optional<fs::path> link = linkOnTheWay(plan.prefix, *path)) {
      plan.refusal = refusedLine(record, file, "which is or lies behind a link");
      return plan;
    }
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(*path, ec))) {
      plan.refusal = refusedLine(record, file, "which is a folder, not a file Setup installed");
      return plan;
    }
    plan.files.push_back(*path);
  }
  for (const std::string& shortcut : listed.shortcuts) {
    const std::optional<fs::path> path = pathFromUtf8(shortcut);
    if (!path || !path->is_absolute() || !isShortcutName(*path)) {
      plan.refusal = refusedLine(record, shortcut, "which is not a shortcut of Setup's");
      return plan;
    }
    plan.shortcuts.push_back(*path);
  }
  return plan;
}

bool runUninstall(const UninstallPlan& planned, const std::function<void(const std::string&)>& log) {
  // A Setup ended while it renamed its files into place: its renames are
  // finished first, and the record they brought is the one read.
  std::vector<std::string> finished;
  {
    InstallLock lock;
    if (lock.acquire(planned.prefix)) finished = finishUnfinishedRenames(planned.prefix);
  }
  for (const std::string& line : finished) log(line);
  const UninstallPlan replanned = finished.empty() ? UninstallPlan{} : planUninstall(planned.prefix);
  const UninstallPlan& plan = finished.empty() ? planned : replanned;
  if (plan.refusal) {
    log(*plan.refusal);
    return false;
  }
  const std::string prefix = pathToUtf8(plan.prefix);
  // Not while a setup installs into the same folder.
  InstallLock lock;
  if (!lock.acquire(plan.prefix)) {
    log("ERROR: Setup is installing into \"" + prefix +
        "\" right now. Wait until it has finished, then run the uninstaller again.");
    return false;
  }
  log("Removing Thrask Kovarra Native Port from \"" + prefix + "\"...");
  // What a Setup ended midway left half-written is no one's: it goes too,
  // so that its folders can.
  removeHalfWrittenFiles(plan.prefix);
  const fs::path ownFolder = plan.prefix / kUninstallFolder;
  // The game's files first; the uninstaller's own folder last, so that a
  // failed run can be run again.
  std::optional<fs::path> stuck;
  std::vector<fs::path> folders;
  std::vector<fs::path> own;
  fs::path lastFolder;
  for (const fs::path& file : plan.files) {
    if (file.parent_path() != lastFolder) {
      lastFolder = file.parent_path();
      for (fs::path up = lastFolder; up != plan.prefix && up.native().size() > plan.prefix.native().size();
           up = up.parent_path()) {
        folders.push_back(up);
      }
    }
    if (file.parent_path() == ownFolder) {
      own.push_back(file);
      continue;
    }
    if (present(file) && !removeInstalledFile(file) && !stuck) stuck = file;
  }
  const auto stuckLine = [](const fs::path& file) {
    return "ERROR: Could not remove \"" + pathToUtf8(file) +
           "\": another program (the game?) has it open. Close it, then run the uninstaller again.";
  };
  if (stuck) {
    log(stuckLine(*stuck));
    return false;
  }
  for (const fs::path& shortcut : plan.shortcuts) {
    std::error_code ec;
    if (present(shortcut) && leadsInto(shortcut, plan.prefix)) fs::remove(shortcut, ec);
  }
  // The uninstaller's own files: its program and library cannot go while it
  // runs on Windows, and are moved out of the way instead.
  const fs::path aside = *pathFromUtf8(joinPath(tempDirectory(), "tkr-uninstall-" + std::to_string(currentProcessId())));
  for (const fs::path& file : own) {
    if (!present(file) || removeInstalledFile(file)) continue;
    if (!removeOwnFile(file, aside) && !stuck) stuck = file;
  }
  // The folders left empty, deepest first, then the installation's own.
  std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
    return a.native().size() != b.native().size() ? a.native().size() > b.native().size() : a.native() < b.native();
  });
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  folders.push_back(ownFolder);
  for (const fs::path& folder : folders) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(folder, ec)) && fs::is_empty(folder, ec) && !ec) fs::remove(folder, ec);
  }
  if (stuck) {
    log(stuckLine(*stuck));
    return false;
  }
  removeUninstallEntry();
  std::error_code ec;
  if (fs::is_empty(plan.prefix, ec) && !ec) fs::remove(plan.prefix, ec);
  if (present(plan.prefix)) {
    log("Thrask Kovarra Native Port was removed. The folder \"" + prefix +
        "\" was kept: saved games and other files you made are in it.");
  } else {
    log("Thrask Kovarra Native Port was removed.");
  }
  return true;
}
