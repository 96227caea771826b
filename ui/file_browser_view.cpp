/*
 * Runs the open file browser. Keys, typed letters and pastes act on the FileBrowser's list, and
 * runFileBrowserView draws up to eleven rows of it with four buttons and acts on the frame's
 * click. rowAction enters a row: a drive, a subfolder, the parent entry at index 0, or a file,
 * which goes to pick. pick stores the path in the field named by target and closes the browser.
 * Scroll, selection and the typed prefix stay in the FileBrowser between frames, and index 0 is
 * the parent entry everywhere except the drive list.
 */
#include "ui/file_browser_view.h"

#include <algorithm>
#include <filesystem>

#include "state/frame_input.h"
#include "state/wizard_state.h"
#include "platform/text_path.h"
#include "platform/os.h"
#include "ui/draw.h"
#include "ui/dropped_path.h"
#include "ui/focus.h"
#include "ui/font.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRows = 11;

void text(SDL_Renderer* r, int x, int y, std::string_view s, Rgb c) {
  drawText(r, x, y, s, 1, c.r, c.g, c.b, 999);
}

// The folder above dir, or nothing for a root (its own parent) or a bare name.
std::string parentOf(const std::string& dir) {
  std::optional<fs::path> p = pathFromUtf8(dir);
  if (!p || !p->has_parent_path()) return {};
  const fs::path parent = p->parent_path();
  // A root whose parent_path is itself gives an empty result, which rowAction turns into the drive
  // list.
  if (parent == *p) return {};
  return pathToUtf8(parent);
}

void pick(WizardState& s, const std::string& path, bool isFolder) {
  s.dropNotice.clear();
  if (s.browser.target == kPickInstallLocation) {
    // A picked folder goes through installLocationIn, so picking D:\Games stores
    // D:\Games\TKR-Native-Port.
    s.installLocation = installLocationIn(path);
  } else if (s.browser.target == 1) {
    s.modArchivePath = path;
  } else {
    s.gamePath = path;
    // A folder is never an installer; a file counts as one only with an .exe extension, in any
    // case.
    s.gamePathIsInstaller = isFolder ? false : endsWithNoCase(path, ".exe");
  }
  s.browser.isOpen = false;
}

void rowAction(WizardState& s, int index) {
  FileBrowser& b = s.browser;
  // Copied rather than referenced, since refresh below replaces entries.
  const FileBrowserEntry entry = b.entries[static_cast<std::size_t>(index)];
  // The drive list has no parent entry, so every row there, index 0 included, is a drive.
  if (b.currentDir == kDrivesDir) {
    b.currentDir = entry.name;
    b.refresh();
  } else if (index != 0 && entry.isDir) {
    b.currentDir = joinPath(b.currentDir, entry.name);
    b.refresh();
  } else if (index != 0) {
    pick(s, joinPath(b.currentDir, entry.name), false);
  } else {
    const std::string parent = parentOf(b.currentDir);
    // An empty parent means a root, so the parent entry of a root leads to the drive list.
    b.currentDir = parent.empty() ? std::string(kDrivesDir) : parent;
    b.refresh();
  }
}

// Brings the selected entry into the 11 rows shown.
void scrollToSelected(FileBrowser& b) {
  // A negative selection means nothing is selected, and the scroll stays as it is.
  if (b.selected < 0) return;
  if (b.selected < b.scroll) b.scroll = b.selected;
  // For example, selected 15 with scroll 0 gives scroll 5, which shows rows 5 to 15.
  if (b.selected >= b.scroll + kRows) b.scroll = b.selected - (kRows - 1);
}

// The kind of file the browser asks for: an installer, or the mod archive.
bool pickableFile(const FileBrowser& b, const std::string& path) {
  return b.target == 1 ? endsWithNoCase(path, ".7z") : endsWithNoCase(path, ".exe");
}

}  // namespace

void browserKey(WizardState& s, SDL_Keycode key) {
  FileBrowser& b = s.browser;
  const int count = static_cast<int>(b.entries.size());
  if (key == SDLK_BACKSPACE) {
    // Backspace opens the parent folder unless the drive list is showing, since only folders have
    // a parent entry at 0.
    if (b.currentDir != kDrivesDir && count > 0) rowAction(s, 0);  // the parent entry
    return;
  }
  if (count == 0) return;
  int at = b.selected;
  switch (key) {
    // With nothing selected, the first move key of any kind selects row 0.
    case SDLK_UP: at = at < 0 ? 0 : at - 1; break;
    case SDLK_DOWN: at = at < 0 ? 0 : at + 1; break;
    case SDLK_PAGEUP: at = at < 0 ? 0 : at - kRows; break;
    case SDLK_PAGEDOWN: at = at < 0 ? 0 : at + kRows; break;
    case SDLK_HOME: at = 0; break;
    case SDLK_END: at = count - 1; break;
    default: return;
  }
  // For example, PageDown from row 5 of 8 entries gives 16, which is clamped to 7.
  b.selected = std::clamp(at, 0, count - 1);
  scrollToSelected(b);
}

void browserEnter(WizardState& s) {
  FileBrowser& b = s.browser;
  // A selection left past the end of a shorter, refreshed list is ignored here.
  if (b.selected >= 0 && b.selected < static_cast<int>(b.entries.size())) {
    rowAction(s, b.selected);
  } else if (b.folderMode && b.currentDir != kDrivesDir) {
    pick(s, b.currentDir, true);  // nothing selected: "Use This Folder"
  }
}

void browserTyped(WizardState& s, const std::string& text, std::uint32_t at) {
  FileBrowser& b = s.browser;
  const int count = static_cast<int>(b.entries.size());
  if (text.empty() || count == 0) return;
  // Letters typed within a second of each other make one prefix; one
  // letter typed again goes on to the next name with it.
  const bool goesOn = !b.typed.empty() && at - b.typedAt <= 1000;
  b.typed = goesOn ? b.typed + text : text;
  b.typedAt = at;
  // A lone space clears the prefix instead of searching for it.
  if (b.typed == " ") {
    b.typed.clear();
    return;
  }
  const std::string wanted = toLowerAscii(b.typed);
  // With "aaa" only "a" is searched, starting after the current selection, so repeated presses
  // cycle through the names beginning with a.
  const bool sameLetter = wanted.find_first_not_of(wanted[0]) == std::string::npos;
  const std::string prefix = sameLetter ? wanted.substr(0, 1) : wanted;
  const int first = b.currentDir == kDrivesDir ? 0 : 1;  // never the parent entry
  const int span = count - first;
  // For example, with parent, apple, avocado and banana listed and apple (1) selected, typing a
  // again gives first 1, span 3 and from 1, so index 1 + 1 % 3 = 2 selects avocado.
  const int from = b.selected < first ? 0 : b.selected - first + (sameLetter ? 1 : 0);
  for (int i = 0; i < span; ++i) {
    const int index = first + (from + i) % span;
    // rfind at position 0 tests whether the name starts with the prefix.
    if (toLowerAscii(b.entries[static_cast<std::size_t>(index)].name).rfind(prefix, 0) == 0) {
      b.selected = index;
      scrollToSelected(b);
      return;
    }
  }
}

void browserPaste(WizardState& s, const std::string& text) {
  FileBrowser& b = s.browser;
  const std::string path = cleanPastedPath(text);
  // A folder opens in either mode, and the notice stays as it was.
  if (pathIsDir(path)) {
    b.currentDir = path;
    b.refresh();
    return;
  }
  if (!pathIsFile(path)) {
    b.notice = "Not found: " + path;
  } else if (b.folderMode) {
    b.notice = "Pick a folder here, not a file: " + path;
  } else if (!pickableFile(b, path)) {
    b.notice = (b.target == 1 ? "Not a mod archive (.7z): " : "Not a GOG installer (.exe): ") + path;
  } else {
    pick(s, path, false);
  }
}

std::string installLocationIn(const std::string& folder) {
  // A folder picked is the place for the game's own folder, unless it is
  // that folder already (as the GOG installer appends its folder's name).
  std::optional<fs::path> p = pathFromUtf8(folder);
  if (p && !p->has_filename() && p->has_relative_path()) p = p->parent_path();
  // The name is compared in lower case, so a folder already called tkr-native-port in any case is
  // used as it is.
  if (p && toLowerAscii(pathToUtf8(p->filename())) == "tkr-native-port") return folder;
  return joinPath(folder, "TKR-Native-Port");
}

void runFileBrowserView(SDL_Renderer* r, WizardState& s, FrameInput& in) {
  FileBrowser& b = s.browser;
  text(r, 234, 18,
       b.target == kPickInstallLocation ? "SELECT INSTALL LOCATION"
       : b.folderMode                   ? "SELECT GAME FOLDER"
                                        : "SELECT FILE",
       palette::titleText);
  drawShortenedText(r, 234, 38, b.currentDir, 64, palette::subtitleText);
  if (!b.notice.empty()) drawShortenedText(r, 234, 62, b.notice, 66, {230, 100, 110});
  fillRect(r, 234, 82, 596, 310, palette::troughFill);
  drawRect(r, 234, 82, 596, 310, {95, 90, 120});

  for (int row = 0; row < kRows; ++row) {
    // A row's action may list another folder; the rows after it show that one.
    const int index = b.scroll + row;
    // A list shorter than the view ends the rows early.
    if (index >= static_cast<int>(b.entries.size())) break;
    const int y = 88 + 27 * row;
    // The hover test covers x 238..825 inclusive and y from the row's top to 24 below it.
    const bool hovered = in.mouseX >= 238 && in.mouseX <= 825 && in.mouseY >= y && in.mouseY < y + 25;
    if (hovered) fillRect(r, 238, y, 588, 25, {50, 48, 70});
    // The keyboard's selection: a fill and an outline of its own.
    if (index == b.selected) {
      if (!hovered) fillRect(r, 238, y, 588, 25, {44, 42, 64});
      drawRect(r, 238, y, 588, 25, {150, 120, 200});
    }
    const FileBrowserEntry& e = b.entries[static_cast<std::size_t>(index)];
    // "[DIR]  " or "[FILE] " and the name, cut to 62 bytes in all with
    // "..." after a cut.
    const Rgb colour = e.isDir ? Rgb{225, 175, 110} : Rgb{145, 225, 185};
    constexpr std::size_t kTag = 7, kLabel = 62;
    text(r, 246, y + 8, e.isDir ? "[DIR]  " : "[FILE] ", colour);
    // The name is cut to 62 - 7 = 55 bytes, and "..." goes at column 62. An 80-byte name therefore
    // shows 65 characters in all.
    const std::string_view name = std::string_view(e.name).substr(0, kLabel - kTag);
    text(r, 246 + static_cast<int>(kTag) * kGlyphAdvance, y + 8, name, colour);
    if (e.name.size() > kLabel - kTag) {
      text(r, 246 + static_cast<int>(kLabel) * kGlyphAdvance, y + 8, "...", colour);
    }
    if (hovered && in.clicked) {
      // The click is cleared so that no later row or button acts on it; later rows already draw
      // the list that rowAction may have just replaced.
      in.clicked = false;
      rowAction(s, index);
    }
  }

  const int count = static_cast<int>(b.entries.size());
  const Button up{{234, 402, 120, 28}, "Scroll Up", false, b.scroll > 0};
  // Scroll Down is enabled only while entries remain below the last row: with 11 entries and
  // scroll 0 it is off, with 12 it is on.
  const Button down{{362, 402, 120, 28}, "Scroll Down", false, b.scroll + kRows < count};
  const Button useFolder{{490, 402, 166, 28}, "Use This Folder", true, b.folderMode};
  const Button back{{664, 402, 110, 28}, "Back", false, true};
  for (const Button* x : {&up, &down, &useFolder, &back}) {
    // Use This Folder is drawn, and so registered for focus, only in folder mode.
    if (x != &useFolder || b.folderMode) drawFocusableButton(r, *x, in);
  }
  // A row click may have closed the browser this frame with a pick; the buttons then do nothing.
  if (b.isOpen) {
    const auto pressed = [&](const Button& x) {
      return (&x != &useFolder || b.folderMode) && buttonPressed(in, x);
    };
    if (pressed(up)) {
      --b.scroll;
    } else if (pressed(down)) {
      ++b.scroll;
    } else if (pressed(useFolder)) {
      if (b.currentDir != kDrivesDir) pick(s, b.currentDir, true);  // the drive list is no folder
    } else if (pressed(back)) {
      b.isOpen = false;
    }
  }
  // The click is always consumed, so neither the page nor the navigation bar acts on it.
  in.clicked = false;
}
