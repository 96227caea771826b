/*
 * Tells the install job's story. logLine records player-visible lines for the page, stdout and the
 * log. note writes to the log alone. openJobLog makes the log and writes its head, and
 * noteProgramRun logs a child program before it starts and after it ends. Other functions log
 * tools, room and placed files or copy the log. printMutex orders stdout and log writes across
 * threads; logMutex is held only briefly around the page's lines, so the frame loop is not kept
 * waiting on output.
 */
#include "install/job_report.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <vector>

#include "platform/text_path.h"
#include "install/gog_download.h"
#include "install/install_run.h"
#include "install/locations.h"
#include "platform/ini_file.h"
#include "platform/os.h"
#include "platform/stop.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLastLinesLogged = 20;

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

std::optional<std::uint64_t> fileBytes(const fs::path& file) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) return std::nullopt;
  return static_cast<std::uint64_t>(size);
}

std::string bytesText(std::optional<std::uint64_t> bytes) {
  return bytes ? groupedNumber(*bytes) + " bytes" : std::string("size unknown");
}

// The last count lines of text, without empty ones at its end.
std::vector<std::string> lastLines(std::string_view text, std::size_t count) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(at, end - at));
    // A progress display rewrites its line with carriage returns or
    // backspaces: what stands last is what the player would have seen.
    while (!line.empty() && line.back() == '\r') line.pop_back();
    // Only the text after the last carriage return stays, as the last rewrite of the line.
    if (const std::size_t cr = line.rfind('\r'); cr != std::string::npos) line.erase(0, cr + 1);
    // Backspaces are removed, not applied.
    std::erase(line, '\b');
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    at = end + 1;
  }
  // 25 kept lines with count 20 drop the first 5.
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  return lines;
}

std::string secondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

std::string exitCodeText(int code) {
  const auto bits = static_cast<std::uint32_t>(code);
  // Small codes print as signed decimal; others print unsigned with hex: -1 gives "exit code
  // 4294967295 (0xFFFFFFFF)".
  if (bits < 0x10000u) return "exit code " + std::to_string(code);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", bits);
  return "exit code " + std::to_string(bits) + " (" + hex + ")";
}

}  // namespace

std::string groupedNumber(std::uint64_t value) {
  std::string digits = std::to_string(value), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each group of three counted from the right: for 1234567, i = 1 leaves 6
    // digits, giving "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

void InstallReport::logLine(const std::string& line) {
  // Printing may block (a paused console, a pipe nobody reads): it happens
  // under printMutex alone, which keeps the printed order, never under
  // logMutex, which every frame of the Installing page takes.
  std::lock_guard<std::mutex> printing(printMutex);
  {
    std::lock_guard<std::mutex> lock(logMutex);
    logLines.push_back(line);
    // Holds at most kLogLinesKept lines, dropping the oldest.
    if (logLines.size() > kLogLinesKept) logLines.erase(logLines.begin());
    statusText = line;
  }
  log.write("[TKR-Setup] " + line);
  std::fprintf(stdout, "[TKR-Setup] %s\n", line.c_str());
  std::fflush(stdout);
}

void InstallReport::note(const std::string& line) {
  std::lock_guard<std::mutex> printing(printMutex);
  log.write(line);
}

void InstallReport::stop() { requestStop(); }

std::string describeGameSource(const std::string& gamePath) {
  if (gamePath.empty()) return "none found";
  const std::optional<fs::path> path = pathFromUtf8(gamePath);
  // A folder is tested first, before the installer file.
  if (path && pathIsDir(gamePath)) return "folder " + inQuotes(gamePath);
  if (!path || !pathIsFile(gamePath)) return inQuotes(gamePath) + " (not there)";
  std::string text = "installer " + inQuotes(gamePath) + " (" + bytesText(fileBytes(*path)) + ")";
  // The download's other parts lie beside it: "<name>-1.bin", ...
  const std::vector<fs::path> parts = downloadParts(*path);
  if (parts.empty()) return text + ", no .bin parts beside it";
  for (const fs::path& part : parts) {
    text += ", part " + inQuotes(pathToUtf8(part.filename())) + " (" + bytesText(fileBytes(part)) + ")";
  }
  return text;
}

std::string describeMod(const std::string& modArchivePath) {
  if (modArchivePath.empty()) return "none (the base game only)";
  if (pathIsDir(modArchivePath)) return "folder " + inQuotes(modArchivePath);
  const std::optional<fs::path> path = pathFromUtf8(modArchivePath);
  if (!path || !pathIsFile(modArchivePath)) return inQuotes(modArchivePath) + " (not there)";
  return "archive " + inQuotes(modArchivePath) + " (" + bytesText(fileBytes(*path)) + ")";
}

void openJobLog(InstallReport& report, const InstallChoices& choices) {
  const LocalTime now = localTimeNow();
  std::error_code ec;
  fs::path made;
  std::string wanted;
  if (!choices.logFile.empty()) {
    wanted = choices.logFile;
    const std::optional<fs::path> path = pathFromUtf8(choices.logFile);
    if (path && report.log.create(*path, ec)) made = *path;
    // A path that cannot be converted reports as an invalid argument.
    if (!path) ec = std::make_error_code(std::errc::invalid_argument);
  } else if (const std::string temp = tempDirectory(); !temp.empty()) {
    const fs::path folder = *pathFromUtf8(temp);
    wanted = pathToUtf8(folder / logFileName(now));
    made = report.log.createIn(folder, now, ec);
  } else {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
  }
  if (made.empty()) {
    std::string cause = ec.message();
    while (!cause.empty() && (cause.back() == '.' || cause.back() == '\r' || cause.back() == '\n')) cause.pop_back();
    std::lock_guard<std::mutex> printing(report.printMutex);
    std::fprintf(stdout, "[TKR-Setup] Could not make the log file %s (%s): this run keeps no log.\n",
                 inQuotes(wanted.empty() ? std::string("in the temporary folder") : wanted).c_str(), cause.c_str());
    std::fflush(stdout);
    return;
  }
  report.logPath = pathToUtf8(made);
  const std::string location = installLocationOf(choices.installLocation);
  // An index out of range falls back to the first language.
  const int language = choices.languageIndex >= 0 && choices.languageIndex < kLanguageCount ? choices.languageIndex : 0;
  report.note(std::string(kSetupVersionLine) + " (" + executableFileName() + ")");
  report.note("System: " + systemDescription());
  report.note("Started: " + dateTimeText(now));
  report.note("Log file: " + inQuotes(report.logPath));
  report.note("Game source: " + describeGameSource(choices.gamePath));
  report.note("Mod: " + describeMod(choices.modArchivePath));
  report.note("Installation folder: " + inQuotes(location) +
              (choices.installLocation.empty() ? " (the usual one)" : " (chosen)"));
  report.note("Language: " + std::string(kLanguages[language].label) + " (" + kLanguages[language].code + ")");
  report.note(std::string("Options: co-op ") + (choices.enableCoop ? "on" : "off") + ", adult content " +
              (choices.enableAdultContent ? "on" : "off") + ", shortcuts " + (choices.createShortcuts ? "on" : "off"));
}

void noteProgramRun(InstallReport& report, const ProgramRun& run) {
  // Called twice for each run: once before it starts, naming the command, and once after it ends.
  if (!run.ended) {
    report.note("Run: " + run.commandLine +
                (run.workingDirectory.empty() ? std::string() : "  (in " + inQuotes(run.workingDirectory) + ")"));
    return;
  }
  const ChildOutcome& outcome = *run.outcome;
  std::string how;
  // The cases are tried in order: not started, ended by Setup, signal, exit code.
  if (!outcome.started) {
    how = "could not be started (not found, or not a program this system runs)";
  } else if (outcome.ended) {
    how = run.endedAs.empty() ? std::string("ended by Setup") : run.endedAs;
  } else if (outcome.signal != 0) {
    how = "ended by signal " + std::to_string(outcome.signal);
  } else {
    how = exitCodeText(outcome.exitCode);
  }
  report.note("  " + how + ", after " + secondsText(outcome.seconds));
  // A successful run gets only its one line; a failed one also gets its last output.
  if (outcome.succeeded) return;
  const std::vector<std::string> lines = lastLines(outcome.lastOutput, kLastLinesLogged);
  if (lines.empty()) {
    // A run that never started is not said to have printed nothing.
    if (outcome.started) report.note("  it printed nothing");
    return;
  }
  std::string text = "  its last lines:";
  for (const std::string& line : lines) text += "\n  | " + line;
  report.note(text);
}

void notePlacedFiles(InstallReport& report, const InstallRun& run, std::string_view step, std::size_t from,
                     double seconds) {
  std::uint64_t bytes = 0;
  std::size_t files = 0;
  for (std::size_t i = from; i < run.placed.size(); ++i) {
    ++files;
    // Staged files are not in place yet: counted where they lie.
    bytes += run.staged.bytesForName(run.placed[i]).value_or(0);
  }
  report.note("Placed by the step for " + std::string(step) + ": " + groupedNumber(files) + " file(s), " +
              groupedNumber(bytes) + " bytes, in " + secondsText(seconds));
}

bool keepLogCopy(InstallReport& report, const fs::path& target) {
  if (!report.log.isOpen()) return false;
  std::lock_guard<std::mutex> printing(report.printMutex);
  // Read under printMutex, so no note lands while the copy is taken; an empty read gives false.
  const std::string text = readTextFile(*pathFromUtf8(report.logPath));
  return !text.empty() && writeFileWhole(target, text) == FileResult::Done;
}

void noteTool(InstallReport& report, std::string_view tool, const std::string& path, std::string_view version) {
  if (path.empty()) {
    report.note("Tool: " + std::string(tool) + ": none found");
    return;
  }
  report.note("Tool: " + std::string(tool) + " " + inQuotes(path) + ": " +
              (version.empty() ? std::string("(no version given)") : std::string(version)));
}

void noteRoom(InstallReport& report, std::string_view what, const fs::path& folder, std::uint64_t needed,
              std::optional<std::uint64_t> free) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  std::string drive = volumeName(folder);
  if (drive.empty()) drive = pathToUtf8(folder);
  // Needed is rounded up to whole MiB and free down: 1 byte needed shows as 1 MiB.
  report.note("Room: " + std::string(what) + " " + groupedNumber((needed + kMiB - 1) / kMiB) + " MiB on " + drive +
              " (" + inQuotes(pathToUtf8(folder)) + "); " +
              (free ? groupedNumber(*free / kMiB) + " MiB free" : std::string("free room unknown")));
}
