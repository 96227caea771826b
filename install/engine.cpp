/*
 * Carries the engine step of an installation. describeEngine adds the step's files to the space
 * plan; stageEngine copies the chosen language's engine and SDL2.dll into the run's staged files,
 * and finishEngine runs once those are in place. finishEngine runs the engine's --version
 * self-test, writes Play.bat, then tries the desktop and Start Menu shortcuts. Three text helpers
 * build Play.bat, the PowerShell shortcut command and the desktop launcher. doubled escapes the
 * quotes or percents that paths put into that text.
 */
#include "install/engine.h"

#include <filesystem>
#include <optional>
#include <utility>
#include <system_error>

#include "install/job_report.h"
#include "platform/text_path.h"
#include "install/install_run.h"
#include "install/space_plan.h"
#include "platform/os.h"
#include "platform/run_command.h"

namespace fs = std::filesystem;

namespace {

// Repeats every occurrence of c: doubled("O'Brien", '\'') gives "O''Brien", and
// doubled("C:\\100%", '%') gives "C:\\100%%".
std::string doubled(const std::string& text, char c) {
  std::string out;
  for (char x : text) {
    out += x;
    if (x == c) out += c;
  }
  return out;
}

}  // namespace

std::optional<std::string> installFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // When both paths name one file, as when installing into the package itself, nothing is copied.
  // A failing exists or equivalent gives false, so the copy is then tried.
  if (fs::exists(to, ec) && fs::equivalent(from, to, ec)) return std::nullopt;
  FileFailure why;
  const FileResult result = copyFileReplacing(from, to, &why);
  return fileResultLine(result, to, why, from);
}

std::string playBatText(const std::string& code) {
  // %~dp0 is the batch file's own folder, so Play.bat works wherever the prefix lies: it enters
  // game beside it and starts bin\tkr-<code>.exe, passing its arguments on through %*.
  return "@echo off\r\ncd /d \"%~dp0game\"\r\nstart \"\" \"%~dp0bin\\tkr-" + code + ".exe\" %*\r\n";
}

std::string shortcutCommand(const std::string& shortcut, const std::string& engine,
                            const std::string& gameDir) {
  // Each path sits inside a single-quoted PowerShell string, which is why its single quotes are
  // doubled.
  return "powershell -NoProfile -ExecutionPolicy Bypass -Command \"$s=(New-Object -COM "
         "WScript.Shell).CreateShortcut('" +
         doubled(shortcut, '\'') + "');$s.TargetPath='" + doubled(engine, '\'') +
         "';$s.WorkingDirectory='" + doubled(gameDir, '\'') + "';$s.Save()\"";
}

std::string desktopLauncherText(const std::string& gameDir, const std::string& engine) {
  // Unlike Play.bat, this launcher holds absolute paths; their percents are doubled so the batch
  // file does not expand them as variables.
  return "@echo off\r\ncd /d \"" + doubled(gameDir, '%') + "\"\r\nstart \"\" \"" +
         doubled(engine, '%') + "\" %*\r\n";
}

void describeEngine(const fs::path& packageDir, WritePlan& plan) {
  // The language is settled only after the configuration: the largest of
  // the package's engines is counted, every engine's path measured.
  const std::size_t first = plan.writes.size();
  // Only one engine is copied, but the language is not known yet, so only the largest engine keeps
  // its bytes. With engines of 5, 7 and 6 MB, the 7 MB entry keeps its size and the others drop to
  // 0. On a tie the first of them stays, since the test is strictly greater.
  std::size_t largest = first;
  for (const Language& language : kLanguages) {
    const std::string name = "tkr-" + std::string(language.code) + ".exe";
    std::error_code ec;
    // An engine the package lacks counts 0 bytes here; it is not an error in the plan.
    const std::uintmax_t size = fs::file_size(packageDir / "bin" / name, ec);
    plan.add("bin/" + name, ec ? 0 : size);
    if (plan.writes.back().size > plan.writes[largest].size) largest = plan.writes.size() - 1;
  }
  for (std::size_t i = first; i < plan.writes.size(); ++i) {
    if (i != largest) plan.writes[i].size = 0;  // a path to measure, not bytes to count
  }
  std::error_code ec;
  const std::uintmax_t sdl = fs::file_size(packageDir / "bin" / "SDL2.dll", ec);
  plan.add("bin/SDL2.dll", ec ? 0 : sdl);
  // Play.bat is written later, by finishEngine; it is planned as a path with no bytes.
  plan.add("Play.bat", 0);
}

bool stageEngine(InstallReport& report, InstallRun& run) {
  const fs::path binDir = run.prefixDir / "bin";
  // The folder's result is looked at only after the sources are checked, so a missing binary is
  // reported before a full disk.
  const FileResult folder = createFolders(binDir);

  const std::string engineName = "tkr-" + run.languageCode + ".exe";
  const fs::path engineSource = run.packageDir / "bin" / engineName;
  const fs::path sdlSource = run.packageDir / "bin" / "SDL2.dll";
  // The message names the engine's source even when only SDL2.dll is missing.
  if (!pathIsFile(pathToUtf8(engineSource)) || !pathIsFile(pathToUtf8(sdlSource))) {
    return failInstall(report, run,
                       "ERROR: Missing Windows binary (" + pathToUtf8(engineSource) + ") or SDL2.dll.");
  }
  const fs::path engine = binDir / engineName;
  // A full disk, or an engine that cannot be replaced, is named as such,
  // not left for the self-test to blame on the engine.
  if (folder == FileResult::DiskFull) return failInstall(report, run, diskFullLine(binDir));
  for (const auto& [from, to] : {std::pair{engineSource, engine}, std::pair{sdlSource, binDir / "SDL2.dll"}}) {
    std::error_code ec;
    if (fs::exists(to, ec) && fs::equivalent(from, to, ec)) continue;
    FileFailure why;
    // The copy goes into the run's staged files, not straight to its target.
    const FileResult result = run.staged.copy(from, to, &why);
    if (const std::optional<std::string> error = fileResultLine(result, to, why, from)) {
      return failInstall(report, run, *error);
    }
  }
  // Both files are noted even when a copy was skipped because source and target were the same
  // file.
  notePlaced(run, engine);
  notePlaced(run, binDir / "SDL2.dll");
  return true;
}

bool finishEngine(InstallReport& report, InstallRun& run) {
  const fs::path engine = run.prefixDir / "bin" / ("tkr-" + run.languageCode + ".exe");
  // The engine is run with the game folder as its working folder; only whether runCommand succeeds
  // is checked.
  if (!runCommand("\"" + pathToUtf8(engine) + "\" --version", pathToUtf8(run.gameDir))) {
    return failInstall(report, run, "ERROR: Installed executable self-test failed.");
  }

  FileFailure why;
  const fs::path playBat = run.prefixDir / "Play.bat";
  const FileResult written = writeFileWhole(playBat, playBatText(run.languageCode), &why);
  if (const std::optional<std::string> error = fileResultLine(written, playBat, why)) {
    return failInstall(report, run, *error);
  }
  notePlaced(run, playBat);

  // Shortcuts are optional: once Play.bat is written the step has succeeded.
  if (!run.choices.createShortcuts) return true;
  // The desktop in the home folder, else where the system keeps it.
  if (const std::string desktop = desktopDir(); !desktop.empty()) {
    const std::string shortcut = joinPath(desktop, "Thrask Kovarra Native Port.lnk");
    // A PowerShell that ends with 0 but makes no shortcut (Wine's) has
    // failed all the same: the launcher is written instead.
    if (runCommand(shortcutCommand(shortcut, pathToUtf8(engine), pathToUtf8(run.gameDir)), "") &&
        pathIsFile(shortcut)) {
      run.shortcuts.push_back(shortcut);
    } else {
      const std::string launcher = joinPath(desktop, "Play Thrask Kovarra.bat");
      // A launcher that cannot be written is passed over; only a written one is added to
      // run.shortcuts.
      if (writeFileWhole(*pathFromUtf8(launcher), desktopLauncherText(pathToUtf8(run.gameDir), pathToUtf8(engine))) ==
          FileResult::Done) {
        run.shortcuts.push_back(launcher);
      }
    }
  }
  // The same shortcut in the Start Menu (Windows only); a failure is passed
  // over, as for the desktop.
  if (const std::string programs = knownFolder(KnownFolder::Programs); !programs.empty() && pathIsDir(programs)) {
    const std::string shortcut = joinPath(programs, "Thrask Kovarra Native Port.lnk");
    if (runCommand(shortcutCommand(shortcut, pathToUtf8(engine), pathToUtf8(run.gameDir)), "") &&
        pathIsFile(shortcut)) {
      run.shortcuts.push_back(shortcut);
    }
  }
  return true;
}
