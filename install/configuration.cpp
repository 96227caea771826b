#include "install/configuration.h"

#include "install/job_report.h"
#include "platform/text_path.h"
#include "platform/ini_file.h"
#include "platform/os.h"
#include "platform/resolve_path.h"

namespace fs = std::filesystem;

bool parsePresetLine(const std::string& raw, PresetLine& out) {
  const std::string line = trimWhitespace(raw);
  if (line.empty() || line[0] == '#') return false;
  const std::size_t open = line.find('[');
  const std::size_t close = line.find(']');
  if (close == std::string::npos) return false;
  const std::size_t eq = line.find('=', close);
  if (open == std::string::npos || eq == std::string::npos) return false;
  if (open > close) return false;  // "x]y[z=..." has no section between them
  out.file = trimWhitespace(std::string_view(line).substr(0, open));
  out.section = trimWhitespace(std::string_view(line).substr(open + 1, close - open - 1));
  out.key = trimWhitespace(std::string_view(line).substr(close + 1, eq - close - 1));
  out.value = trimWhitespace(std::string_view(line).substr(eq + 1));
  return true;
}

bool presetLineApplies(const PresetLine& line, bool modInstalled) {
  if (modInstalled) return true;
  return toLowerAscii(line.file) == "tkr.ini" && toLowerAscii(line.key) != "vfs_config_ini";
}

std::string settleLanguageCode(int languageIndex, const fs::path& gameDir, const StagedFiles* staged) {
  if (languageIndex >= 1 && languageIndex < kLanguageCount) return kLanguages[languageIndex].code;
  for (const auto& [archive, code] : {std::pair{"Data/German.rvk", "de"},
                                      std::pair{"Data/Polish.rvk", "pl"},
                                      std::pair{"Data/Russian.rvk", "ru"}}) {
    if (!(staged ? staged->current(gameDir, archive) : resolvePathNoCase(gameDir, archive)).empty()) return code;
  }
  return "en";
}

namespace {

// An INI file under the game folder: one staged by this run, or an existing
// one in another letter case, is the one written, so one file results on
// every filesystem. Its new text is staged.
fs::path setGameIniValue(StagedFiles& staged, const fs::path& gameDir, const std::string& relative,
                         const std::string& section, const std::string& key, const std::string& value) {
  fs::path target, content;
  if (const std::optional<StagedFiles::Entry> entry = staged.stagedFor(gameDir, relative)) {
    target = entry->named;
    content = entry->from;
  } else {
    target = resolvePathNoCase(gameDir, relative);
    if (target.empty()) target = gameDir / pathFromUtf8(relative).value_or(fs::path(relative));
    content = target;
  }
  if (const std::optional<std::string> text = iniTextWithValue(content, section, key, value)) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    staged.write(target, *text);
  }
  return target;
}

// A file the game and the player change on purpose: placed, and marked so
// that a check of the installation keeps their changes.
void noteChanging(InstallRun& run, const fs::path& file) {
  const std::size_t before = run.placed.size();
  notePlaced(run, file);
  if (run.placed.size() > before) run.changing.insert(run.placed.back());
}

}  // namespace

void configureGame(InstallReport& report, InstallRun& run) {
  report.progress.store(90);
  report.logLine("Applying Classic-First preset & Native SDL2 configuration...");

  const fs::path patch = run.packageDir / "installer" / "preset" / "default.ini-patch";
  if (pathIsFile(pathToUtf8(patch))) {
    for (const std::string& line : splitIniLines(readTextFile(patch))) {
      PresetLine p;
      if (!parsePresetLine(line, p) || !presetLineApplies(p, run.modInstalled)) continue;
      // A patch names files of the game: never one outside the game folder.
      if (!nameStaysInside(p.file)) continue;
      noteChanging(run, setGameIniValue(run.staged, run.gameDir, p.file, p.section, p.key, p.value));
    }
  }

  const std::pair<const char*, std::string> native[] = {
      {"input", "pad,touch,mouse,keyboard"},
      {"adult_content", run.choices.enableAdultContent ? "1" : "0"},
      {"coop", run.choices.enableCoop ? "1" : "0"},
      {"scale", "fit"},
      {"filter", "linear"}};
  fs::path tkrIni;
  for (const auto& [key, value] : native) tkrIni = setGameIniValue(run.staged, run.gameDir, "Tkr.ini", "Native", key, value);
  noteChanging(run, tkrIni);

  run.languageCode = settleLanguageCode(run.choices.languageIndex, run.gameDir, &run.staged);
}
