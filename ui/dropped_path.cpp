/*
 * Turns a path the player drops or pastes into a wizard field. cleanPastedPath normalises pasted
 * text, sourceKindOf classifies a path by what is on disk, and takeDroppedPath uses that kind to
 * fill the game or mod field of the WizardState, or to set a refusal notice.
 */
#include "ui/dropped_path.h"

#include <filesystem>

#include "state/wizard_state.h"
#include "platform/text_path.h"
#include "install/base_game.h"
#include "install/mod_archive.h"
#include "platform/os.h"

namespace fs = std::filesystem;

std::string cleanPastedPath(const std::string& text) {
  std::string path = trimWhitespace(text);
  // Only one pair is stripped, and only when both ends are quotes; the inner text is trimmed
  // again, so a quoted path with blanks inside the quotes comes out bare.
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') {
    path = trimWhitespace(path.substr(1, path.size() - 2));
  }
  // Either separator, as the player's system writes it.
  const char other = pathSeparator() == '/' ? '\\' : '/';
  for (char& c : path) {
    if (c == other) c = pathSeparator();
  }
  return path;
}

SourceKind sourceKindOf(const std::string& path) {
  if (path.empty()) return SourceKind::None;
  // Files are judged by extension alone, case-insensitively, so Setup.EXE is an installer and any
  // other file is None.
  if (pathIsFile(path)) {
    if (endsWithNoCase(path, ".exe")) return SourceKind::Installer;
    if (endsWithNoCase(path, ".7z")) return SourceKind::ModArchive;
    return SourceKind::None;
  }
  if (!pathIsDir(path)) return SourceKind::None;
  // The game check comes first, so a folder that findGameData accepts is GameFolder even when it
  // would also pass as a mod folder.
  if (std::optional<fs::path> folder = pathFromUtf8(path); folder && !findGameData(*folder, false).empty()) {
    return SourceKind::GameFolder;
  }
  if (!modFolderRoot(path).empty()) return SourceKind::ModFolder;
  return SourceKind::None;
}

void takeDroppedPath(WizardState& state, const std::string& path) {
  const int page = state.page.load();
  // Page numbers are compared, so only the pages from Welcome through Options accept a drop.
  if (state.job.running.load() || page < WizardPage::Welcome || page > WizardPage::Options) return;
  state.browser.isOpen = false;
  // The Game Files page shows even when the path is refused, so that the notice set below is seen
  // there.
  state.page.store(WizardPage::GameFiles);
  state.dropNotice.clear();
  const SourceKind kind = sourceKindOf(path);
  switch (kind) {
    case SourceKind::Installer:
    case SourceKind::GameFolder:
      state.gamePath = path;
      state.gamePathIsInstaller = kind == SourceKind::Installer;
      break;
    // A mod source leaves gamePathIsInstaller as it was.
    case SourceKind::ModArchive:
    case SourceKind::ModFolder:
      state.modArchivePath = path;
      break;
    case SourceKind::None: {
      const std::optional<fs::path> p = pathFromUtf8(path);
      // The notice names only the last path part. It falls back to the whole path when the text
      // does not convert or has no filename, as with a trailing separator.
      std::string name = p ? pathToUtf8(p->filename()) : path;
      if (name.empty()) name = path;
      state.dropNotice = name;
      break;
    }
  }
}
