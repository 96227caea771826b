/*
 * Draws the content area of whichever wizard page is current and acts, in the same call, on the
 * clicks and keys gathered in FrameInput. drawPageContent picks one page function from state.page;
 * each page draws its text and widgets, then tests them for hits, and a handled click sets
 * in.clicked to false so no widget drawn later in the frame takes it too. Pages share WizardState:
 * buttons open the shared browser with a slot number, the Options page caches its disk-room answer
 * in s.room, and the Installing page reads the job's status and log under the job's mutex.
 */
#include "ui/pages.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <mutex>

#include "state/frame_input.h"
#include "state/wizard_state.h"
#include "platform/text_path.h"
#include "install/locations.h"
#include "install/room.h"
#include "platform/log_file.h"
#include "platform/os.h"
#include "ui/draw.h"
#include "state/file_browser.h"
#include "ui/focus.h"
#include "ui/font.h"

namespace {

// Scale 1 text; the Rgb is split into the three channels drawText takes, and maxChars caps how
// many characters are drawn.
void text(SDL_Renderer* r, int x, int y, std::string_view s, Rgb c, int maxChars = 999) {
  drawText(r, x, y, s, 1, c.r, c.g, c.b, maxChars);
}

// Every page heading: the title at y 18 and a second line at y 38, in the subtitle colour unless a
// page passes another.
void header(SDL_Renderer* r, const char* title, const char* second,
            Rgb secondColour = palette::subtitleText) {
  text(r, 234, 18, title, palette::titleText);
  text(r, 234, 38, second, secondColour);
}

void panel(SDL_Renderer* r, int x, int y, int w, int h, Rgb outline) {
  fillRect(r, x, y, w, h, palette::panelFill);
  drawRect(r, x, y, w, h, outline);
}

void button(SDL_Renderer* r, const Button& b, FrameInput& in) { drawFocusableButton(r, b, in); }
bool hit(const Button& b, FrameInput& in) { return buttonPressed(in, b); }

// A check-box row drawn and taking its place in the focus order.
void checkbox(SDL_Renderer* r, FrameInput& in, int y, bool ticked, std::string_view label) {
  // The focus id comes from the label, so the same label passed to rowClicked finds this row's
  // focus; the outline spans the box plus one glyph advance per label character.
  const int id = focusIdOf(label);
  registerFocusable(in, id, true);
  drawCheckboxRow(r, y, ticked, label, in.mouseX, in.mouseY);
  drawFocusOutline(r, {234, y - 1, 24 + static_cast<int>(label.size()) * kGlyphAdvance, 18}, in, id);
}

// The check-box rows take clicks across 234..793, wider than their hover
// band, and Space while they have the focus.
bool rowClicked(FrameInput& in, int top, int bottom, std::string_view label) {
  // Example: the co-op row drawn at y 98 takes clicks with y in 96..117 and any x from 234 to 793.
  return (in.clicked && in.mouseX >= 234 && in.mouseX <= 793 && in.mouseY >= top && in.mouseY <= bottom) ||
         pressedByKey(in, focusIdOf(label), false);
}

// Shared by every refusal line: a dropped file Setup cannot use, too little room, a refused
// location and a failed job's log path.
constexpr Rgb kRefusalText{230, 100, 110};

// The page's answer for the sources and location as they stand; nothing
// while it is worked out. A new question is settled (its tools looked up)
// only when the choices changed.
std::optional<RoomAnswer> currentRoom(WizardState& s) {
  // asked compares the four choices with those of the last question; only when one differs is a
  // new request built, so the tool lookups do not run on every frame. answer() stays empty until
  // that request is worked out.
  if (!s.room.asked(s.gamePath, s.gamePathIsInstaller, s.modArchivePath, s.installLocation)) {
    s.room.ask(settleRoomRequest(s.gamePath, s.gamePathIsInstaller, s.modArchivePath, s.installLocation));
  }
  return s.room.answer();
}

// Where the browser for the location opens: the nearest folder above it
// that exists.
std::string locationBrowserStart(const std::string& location) {
  // A location that cannot be turned into a path gives an empty start folder.
  const std::optional<std::filesystem::path> p = pathFromUtf8(location);
  if (!p) return {};
  // Starts from the location's parent, so for .../Games/TKR-Native-Port the browser opens on Games
  // when that exists; if the nearest existing entry is not a folder, its parent is used instead.
  const std::filesystem::path at = nearestExisting(p->parent_path());
  return pathToUtf8(pathIsDir(pathToUtf8(at)) ? at : at.parent_path());
}

void welcomePage(SDL_Renderer* r) {
  header(r, "WELCOME TO THE THRASK KOVARRA SETUP WIZARD",
         "Graphical Setup Wizard for Windows 64-Bit (x86_64)");
  const Rgb body{225, 225, 235}, bullet{215, 215, 228}, note{175, 175, 190};
  text(r, 234, 94, "This wizard will install the completed native 64-bit port of", body);
  text(r, 234, 112, "Thrask Kovarra: Vestrova (v1.0.4) on your system.", body);
  panel(r, 234, 144, 596, 152, palette::panelOutline);
  text(r, 250, 160, "WHAT THIS INSTALLER DOES AUTOMATICALLY:", palette::headingText);
  text(r, 250, 184, "* Installs the native 64-bit Windows x86_64 SDL2 engine", bullet);
  text(r, 250, 204, "* Finds your GOG Classic installer (.exe) or game folder", bullet);
  text(r, 250, 224, "* Configures Classic 1999 CTH & 1-6 Player Gamepad Co-op", bullet);
  text(r, 250, 244, "* Creates Desktop & Start Menu launch shortcuts", bullet);
  text(r, 250, 268, "* 100% Graphical Wizard - no terminal commands needed!", palette::positiveText);
  text(r, 234, 326, "Requirement: Your own legal copy of Thrask Kovarra from GOG", note);
  text(r, 234, 344, "(Thrask Kovarra: Cindral includes the required Classic DLC).", note);
  text(r, 234, 392, "Click 'Next >' to choose your GOG game files.", {240, 240, 248});
}

void gameFilesPage(SDL_Renderer* r, WizardState& s, FrameInput& in) {
  header(r, "SELECT YOUR GOG GAME FILES",
         "Choose your downloaded GOG Classic .exe installer or game folder");
  const Rgb label{235, 235, 245};
  text(r, 234, 88, "1. GOG Classic Installer (.exe) or Installed Game Folder:", label);
  const bool haveGame = !s.gamePath.empty();
  fillRect(r, 234, 108, 596, 32, palette::troughFill);
  drawRect(r, 234, 108, 596, 32, haveGame ? Rgb{80, 175, 95} : Rgb{180, 80, 95});
  if (haveGame) {
    drawShortenedText(r, 244, 120, s.gamePath, 63, {140, 230, 165});
  } else {
    text(r, 244, 120, "Not found automatically - click Browse below...", {220, 140, 165});
  }

  const Button browseExe{{234, 148, 198, 28}, "Browse GOG .exe...", true, true};
  const Button browseFolder{{442, 148, 214, 28}, "Browse Game Folder...", false, true};
  const Button rescan{{666, 148, 164, 28}, "Re-Scan Downloads", false, true};
  button(r, browseExe, in);
  button(r, browseFolder, in);
  button(r, rescan, in);
  // The home folder is read only when a button needs it, not every frame.
  if (hit(browseExe, in)) {
    // The else-if chain handles at most one of the three buttons per frame, and clearing the click
    // keeps the later buttons on this page from taking it.
    s.browser.open(downloadsDir(), false, 0);
    in.clicked = false;
  } else if (hit(browseFolder, in)) {
    s.browser.open(homeDir(), true, 0);
    in.clicked = false;
  } else if (hit(rescan, in)) {
    s.autoDetectSources();
    s.dropNotice.clear();
    in.clicked = false;
  }

  text(r, 234, 210, "2. Vestrova 1.4 Mod Archive SCI-7609-VA.7z (Optional):", label);
  fillRect(r, 234, 230, 596, 32, palette::troughFill);
  drawRect(r, 234, 230, 596, 32, {85, 85, 110});
  if (s.modArchivePath.empty()) {
    text(r, 244, 242, "None selected (will install ready-to-play base game)", {195, 195, 212});
  } else {
    drawShortenedText(r, 244, 242, s.modArchivePath, 63, {195, 195, 212});
  }
  const Button browseMod{{234, 270, 198, 28}, "Browse Mod (.7z)...", false, true};
  // Enabled only while a mod archive is set, since there is nothing to clear otherwise.
  const Button baseGame{{442, 270, 164, 28}, "Use Base Game", false, !s.modArchivePath.empty()};
  button(r, browseMod, in);
  button(r, baseGame, in);
  if (hit(browseMod, in)) {
    s.browser.open(downloadsDir(), false, 1);
    in.clicked = false;
  } else if (hit(baseGame, in)) {
    s.modArchivePath.clear();
    s.dropNotice.clear();
    in.clicked = false;
  }
  // A file dropped on the window that is no source Setup knows.
  if (!s.dropNotice.empty()) {
    std::string name = s.dropNotice;
    constexpr std::string_view kSaid = "Setup cannot use \"\": drop a .exe, game folder or .7z";
    // kSaid is 52 characters, so kRoom is 14: a 20-character name keeps its last 11 characters
    // behind "...", which makes it exactly 14 and keeps the whole line at 66 characters; names of
    // 14 or fewer are shown whole.
    constexpr std::size_t kRoom = 66 - kSaid.size();
    if (name.size() > kRoom) name = "..." + name.substr(name.size() - (kRoom - 3));
    text(r, 234, 306, "Setup cannot use \"" + name + "\": drop a .exe, game folder or .7z", kRefusalText);
  }

  panel(r, 234, 324, 596, 86, {70, 68, 92});
  text(r, 248, 338, "TIP FOR BEGINNERS:", palette::headingText);
  text(r, 248, 358, "Simply save setup_thrask_kovarra_classic_*.exe from your", {200, 200, 215});
  text(r, 248, 376, "GOG library into your Downloads folder and click Re-Scan!", {200, 200, 215});
}

void optionsPage(SDL_Renderer* r, WizardState& s, FrameInput& in) {
  header(r, "CHOOSE INSTALLATION OPTIONS",
         "Customize Co-op, Language, and Shortcuts before installing");
  constexpr std::string_view coop = "Enable 1-6 Player Local Controller Co-op (--coop)";
  constexpr std::string_view shortcuts = "Create Desktop & Application Menu Shortcuts";
  constexpr std::string_view adult = "Enable Uncensored Adult NPC Content (--adult-content on)";
  checkbox(r, in, 98, s.enableCoop, coop);
  checkbox(r, in, 132, s.createShortcuts, shortcuts);
  checkbox(r, in, 166, s.enableAdultContent, adult);
  // Each band runs from two pixels above its checkbox's y to 19 below; the else-if chain lets one
  // click or key toggle at most one option.
  if (rowClicked(in, 96, 117, coop)) {
    s.enableCoop = !s.enableCoop;
  } else if (rowClicked(in, 130, 151, shortcuts)) {
    s.createShortcuts = !s.createShortcuts;
  } else if (rowClicked(in, 164, 185, adult)) {
    s.enableAdultContent = !s.enableAdultContent;
  }

  text(r, 234, 218, "Game Language (auto-verified against your GOG files):", {235, 235, 245});
  // Three buttons to a row, 196 pixels apart and rows 36 apart; example: j = 4 sits at x 430, y
  // 280. The button whose index matches languageIndex is marked, and a hit just stores the new
  // index.
  for (int j = 0; j < kLanguageCount; ++j) {
    const Button b{{234 + 196 * (j % 3), 244 + 36 * (j / 3), 184, 28}, kLanguages[j].label,
                   j == s.languageIndex, true};
    button(r, b, in);
    if (hit(b, in)) s.languageIndex = j;
  }

  // The room the installation needs where it goes, once it is worked out.
  const std::optional<RoomAnswer> room = currentRoom(s);
  const Rgb line{215, 215, 228};
  if (!room) {
    text(r, 234, 318, "Working out the room the game needs...", palette::subtitleText);
  } else {
    // Built in place: the line is drawn every frame.
    char needs[256];
    // Without a known free figure (room->free empty) only the needed size is shown.
    const int length =
        room->free ? std::snprintf(needs, sizeof needs, "Needs about %s MB; %s MB free on %s",
                                   megabytesText(room->needed).c_str(), megabytesText(*room->free).c_str(),
                                   room->drive.c_str())
                   : std::snprintf(needs, sizeof needs, "Needs about %s MB", megabytesText(room->needed).c_str());
    // snprintf returns the length it wanted, possibly negative on error or more than the buffer
    // held, so the clamp keeps the view inside the bytes written.
    text(r, 234, 318, std::string_view(needs, static_cast<std::size_t>(std::clamp(length, 0, 255))),
         room->tooLittle() ? kRefusalText : line, 66);
  }

  panel(r, 234, 336, 596, 78, palette::panelOutline);
  // The default wording is used only while no folder was picked and TKR_SETUP_PREFIX is unset;
  // otherwise the resolved folder follows the 18-character label, shortened to 33 and 45
  // characters so both lines fit the panel.
  if (installLocationIsDefault(s)) {
    text(r, 248, 352, "Install Location: %LOCALAPPDATA%\\TKR-Native-Port", line);
    text(r, 248, 372, "Launcher Script:  %LOCALAPPDATA%\\TKR-Native-Port\\Play.bat", line);
  } else {
    const std::string location = installLocationOf(s.installLocation);
    text(r, 248, 352, "Install Location: ", line);
    drawShortenedText(r, 248 + 18 * kGlyphAdvance, 352, location, 33, line);
    text(r, 248, 372, "Launcher Script:  ", line);
    drawShortenedText(r, 248 + 18 * kGlyphAdvance, 372, joinPath(location, "Play.bat"), 45, line);
  }
  // The refusal replaces the Install prompt whenever the answer blocks the install, whether for
  // too little room or for a place that cannot be used.
  if (room && room->blocksInstall()) {
    text(r, 248, 392, room->refusal, kRefusalText, 64);
  } else {
    text(r, 248, 392, "Click 'Install' to configure and install the game now.", palette::positiveText);
  }
  const Button change{{722, 344, 96, 24}, "Change...", false, true};
  button(r, change, in);
  if (hit(change, in)) {
    // Slot 2 marks the browser as choosing the install location; it opens in folder mode on the
    // nearest existing folder above the resolved location.
    s.browser.open(locationBrowserStart(installLocationOf(s.installLocation)), true, 2);
    in.clicked = false;
  }
}

// Under the log box of a failed install: where its whole story is, and a
// button that opens it with the system's program for text files.
void logDetails(SDL_Renderer* r, WizardState& s, FrameInput& in) {
  // Shown only once the job failed and left a log path; the Open Log button is disabled where the
  // system cannot open files.
  if (!s.job.failed.load() || s.job.logPath.empty()) return;
  text(r, 234, 424, "Details: ", kRefusalText);
  drawShortenedText(r, 234 + 9 * kGlyphAdvance, 424, s.job.logPath, 45, kRefusalText);
  const Button openLog{{734, 416, 96, 24}, "Open Log", false, systemCanOpenFiles()};
  button(r, openLog, in);
  if (hit(openLog, in)) {
    openWithSystem(s.job.logPath);
    in.clicked = false;
  }
}

void installingPage(SDL_Renderer* r, WizardState& s, FrameInput& in) {
  header(r, "INSTALLING THRASK KOVARRA NATIVE PORT",
         "Please wait while Setup installs and configures the game...");
  const int progress = s.job.progress.load();
  fillRect(r, 234, 118, 596, 26, palette::troughFill);
  drawRect(r, 234, 118, 596, 26, palette::accent);
  // The fill's inner width is 592 pixels: progress 50 gives 296. The check skips a zero-width
  // fill, which is what progress 0 would give.
  if (progress * 592 > 99) fillRect(r, 236, 120, progress * 592 / 100, 22, palette::progressFill);
  char percent[16];
  std::snprintf(percent, sizeof percent, "%d%%", progress);
  text(r, 520, 127, percent, {255, 255, 255});
  fillRect(r, 234, 160, 596, 250, palette::logFill);
  drawRect(r, 234, 160, 596, 250, palette::logOutline);

  {
    // statusText and logLines are shared with the install worker, so the lock is held while both
    // are drawn; lines go down 18 pixels apart from y 172.
    std::lock_guard<std::mutex> lock(s.job.logMutex);
    text(r, 234, 94, s.job.statusText, {235, 235, 245}, 64);
    for (std::size_t j = 0; j < s.job.logLines.size(); ++j) {
      text(r, 244, 172 + 18 * static_cast<int>(j), s.job.logLines[j], palette::logText, 64);
    }
  }
  logDetails(r, s, in);
}

void completePage(SDL_Renderer* r, WizardState& s, FrameInput& in) {
  header(r, "COMPLETING THE THRASK KOVARRA SETUP WIZARD",
         "Thrask Kovarra: Vestrova (v1.0.4) is ready to play!", palette::positiveTextBright);
  const Rgb body{230, 230, 240}, bullet{220, 220, 232};
  text(r, 234, 98, "Setup has finished installing Thrask Kovarra Native Port", body);
  text(r, 234, 118, "on your computer.", body);
  panel(r, 234, 150, 596, 110, {80, 175, 125});
  text(r, 250, 168, "HOW TO START THE GAME ANYTIME:", palette::positiveTextBright);
  text(r, 250, 192, "* Desktop / Start Menu: Click 'Thrask Kovarra Native Port'", bullet);
  // A non-default path comes from launchedPrefix, so after an install the page names the folder
  // the job actually made.
  if (installLocationIsDefault(s)) {
    text(r, 250, 214, "* Batch Script: %LOCALAPPDATA%\\TKR-Native-Port\\Play.bat", bullet);
  } else {
    text(r, 250, 214, "* Batch Script: ", bullet);
    drawShortenedText(r, 250 + 16 * kGlyphAdvance, 214, joinPath(launchedPrefix(s), "Play.bat"), 48, bullet);
  }
  text(r, 250, 236, "* Fullscreen Toggle: Press F11 or Alt+Enter in-game", bullet);
  constexpr std::string_view launch = "Launch Thrask Kovarra: Vestrova now";
  checkbox(r, in, 290, s.launchAfterFinish, launch);
  if (rowClicked(in, 288, 309, launch)) s.launchAfterFinish = !s.launchAfterFinish;
}

}  // namespace

bool installLocationIsDefault(const WizardState& state) {
  // True only when no folder was picked and TKR_SETUP_PREFIX is unset; either one changes where
  // the installation goes.
  return state.installLocation.empty() && !envValue("TKR_SETUP_PREFIX");
}

std::string launchedPrefix(const WizardState& state) {
  // The folder the job reports having installed into wins; before or without an install, the
  // folder the current choice resolves to is used.
  return state.job.installedPrefix.empty() ? installLocationOf(state.installLocation) : state.job.installedPrefix;
}

void drawPageContent(SDL_Renderer* renderer, WizardState& state, FrameInput& input) {
  // Page values outside the five known pages, such as -1 or 9, draw no content at all.
  switch (state.page.load()) {
    case WizardPage::Welcome:
      welcomePage(renderer);
      break;
    case WizardPage::GameFiles:
      gameFilesPage(renderer, state, input);
      break;
    case WizardPage::Options:
      optionsPage(renderer, state, input);
      break;
    case WizardPage::Installing:
      installingPage(renderer, state, input);
      break;
    case WizardPage::Complete:
      completePage(renderer, state, input);
      break;
    default:
      break;
  }
}
