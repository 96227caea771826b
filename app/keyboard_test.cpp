// The wizard driven as a player does besides the mouse: Enter, Tab and
// Space, the browser's keys, a pasted path, files dropped on the window.
// Frames are fed SDL events without a window.

#include <gtest/gtest.h>

#include <fstream>

#include "app/frame.h"
#include "app/wizard_state.h"
#include "discovery/text_path.h"
#include "tests/env_guard.h"
#include "tests/temp_dir.h"
#include "tests/wizard_driver.h"
#include "ui/focus.h"

namespace {

namespace fs = std::filesystem;

constexpr Rgb kOutline{250, 214, 130};

SDL_Event press(SDL_Keycode code, Uint16 mod = 0, bool repeat = false) {
  SDL_Event e = key(code);
  e.key.keysym.mod = mod;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}
SDL_Event typed(const char* text, Uint32 at) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.timestamp = at;
  SDL_strlcpy(e.text.text, text, sizeof e.text.text);
  return e;
}
// The caller keeps the text alive; the frame copies it.
SDL_Event dropped(std::string& path) {
  SDL_Event e{};
  e.type = SDL_DROPFILE;
  e.drop.file = path.data();
  return e;
}

int outlinePixels(const Canvas& c) {
  int n = 0;
  for (int y = 0; y < 520; ++y)
    for (int x = 0; x < 860; ++x) n += c.pixel(x, y) == kOutline;
  return n;
}

struct Keyboard : testing::Test {
  TempDir root;
  EnvGuard env;
  Wizard w;
  void SetUp() override {
    root.mkdir("home/Downloads");
    env.set("USERPROFILE", root.subStr("home"))
        .set("LOCALAPPDATA", root.subStr("local"))
        .unset("TKR_SETUP_PREFIX")
        .unset("TKR_SETUP_GOG_PATH")
        .unset("TKR_SETUP_MOD_PATH");
  }
  bool focused(std::string_view label) const { return w.input.focusId == focusIdOf(label); }
};

TEST_F(Keyboard, EnterPressesTheEnabledPrimaryButtonOnce) {
  w.frame({press(SDLK_RETURN)});
  EXPECT_EQ(w.state.page.load(), WizardPage::GameFiles);
  w.frame({press(SDLK_RETURN)});  // no game yet: Next is disabled
  EXPECT_EQ(w.state.page.load(), WizardPage::GameFiles);
  w.state.gamePath = root.subStr("home");
  w.frame({press(SDLK_RETURN, 0, true)});  // a held key presses nothing
  EXPECT_EQ(w.state.page.load(), WizardPage::GameFiles);
  w.frame({press(SDLK_KP_ENTER)});
  EXPECT_EQ(w.state.page.load(), WizardPage::Options);
  w.state.page = WizardPage::Complete;
  w.state.launchAfterFinish = false;
  EXPECT_FALSE(w.frame({press(SDLK_RETURN)}));  // Finish ends the wizard
}

TEST_F(Keyboard, TabMovesOverEnabledWidgetsInDrawingOrderAndSpaceActs) {
  w.state.page = WizardPage::GameFiles;
  w.frame();
  EXPECT_EQ(outlinePixels(w.canvas), 0);
  w.frame({press(SDLK_TAB, KMOD_LSHIFT)});  // nothing focused: Shift+Tab goes to the last
  EXPECT_TRUE(focused("nav Cancel"));
  // Use Base Game (no mod) and Next (no game) are disabled: skipped.
  const char* order[] = {"Browse GOG .exe...", "Browse Game Folder...", "Re-Scan Downloads",
                         "Browse Mod (.7z)...", "nav < Back", "nav Cancel", "Browse GOG .exe..."};
  for (const char* label : order) {
    w.frame({press(SDLK_TAB)});
    EXPECT_TRUE(focused(label)) << label;
  }
  w.frame();
  EXPECT_GT(outlinePixels(w.canvas), 0);
  EXPECT_EQ(w.canvas.pixel(234 - 3, 148 - 3), kOutline);  // around Browse GOG .exe...
  w.frame({press(SDLK_SPACE)});
  EXPECT_TRUE(w.state.browser.isOpen);
  EXPECT_FALSE(w.state.browser.folderMode);

  // The Options page: Space toggles a box and chooses a language; Enter
  // on a focused Back goes back, not on to Install.
  w.state.browser.isOpen = false;
  w.state.page = WizardPage::Options;
  w.frame({press(SDLK_TAB), press(SDLK_SPACE)});  // Tab acts at the frame's end
  EXPECT_TRUE(w.state.enableCoop);
  w.frame({press(SDLK_SPACE)});
  EXPECT_FALSE(w.state.enableCoop);
  for (int i = 0; i < 4; ++i) w.frame({press(SDLK_TAB)});
  EXPECT_TRUE(focused("English"));
  w.frame({press(SDLK_SPACE)});
  EXPECT_EQ(w.state.languageIndex, 1);
  for (int i = 0; i < 6; ++i) w.frame({press(SDLK_TAB)});
  EXPECT_TRUE(focused("nav < Back"));
  w.frame({press(SDLK_RETURN)});
  EXPECT_EQ(w.state.page.load(), WizardPage::GameFiles);
}

TEST_F(Keyboard, TheBrowserFollowsItsKeys) {
  for (const char* f : {"Games", "alpha", "beta", "gamma", "Gog"}) root.mkdir(std::string("list/") + f);
  for (int i = 0; i < 20; ++i) root.write("list/file" + std::to_string(100 + i) + ".txt");
  root.write("list/setup_tk.exe");
  w.state.page = WizardPage::GameFiles;
  w.state.browser.open(root.subStr("list"), false, 0);
  const int count = static_cast<int>(w.state.browser.entries.size());  // the parent, 5 folders, 21 files
  ASSERT_EQ(count, 27);
  w.frame({press(SDLK_END)});
  EXPECT_EQ(w.state.browser.selected, count - 1);
  EXPECT_EQ(w.state.browser.scroll, count - 11);  // scrolled into view
  w.frame({press(SDLK_PAGEUP), press(SDLK_UP)});
  EXPECT_EQ(w.state.browser.selected, count - 13);
  w.frame({press(SDLK_HOME), press(SDLK_DOWN), press(SDLK_PAGEDOWN)});
  EXPECT_EQ(w.state.browser.selected, 12);
  EXPECT_EQ(w.state.browser.scroll, 2);
  // Type-ahead: "g" goes to the next name with a g, again to the next;
  // "be" typed at once finds beta.
  w.frame({typed("g", 5000)});
  EXPECT_EQ(w.state.browser.entries[w.state.browser.selected].name, "Games");  // from 12 on, wrapping
  w.frame({typed("g", 5100)});
  EXPECT_EQ(w.state.browser.entries[w.state.browser.selected].name, "Gog");
  w.frame({typed("g", 5200)});
  EXPECT_EQ(w.state.browser.entries[w.state.browser.selected].name, "gamma");
  w.frame({typed("b", 9000), typed("e", 9100)});
  EXPECT_EQ(w.state.browser.entries[w.state.browser.selected].name, "beta");
  // Enter opens the folder, Backspace goes back up.
  w.frame({press(SDLK_RETURN)});
  EXPECT_EQ(w.state.browser.currentDir, joinPath(root.subStr("list"), "beta"));
  w.frame({press(SDLK_BACKSPACE)});
  EXPECT_EQ(w.state.browser.currentDir, root.subStr("list"));
  // Enter on a file picks it.
  w.frame({typed("s", 20000), press(SDLK_RETURN)});
  EXPECT_FALSE(w.state.browser.isOpen);
  EXPECT_EQ(w.state.gamePath, joinPath(root.subStr("list"), "setup_tk.exe"));
  EXPECT_TRUE(w.state.gamePathIsInstaller);
}

TEST_F(Keyboard, APastedPathOpensAFolderPicksAFileOrSaysWhyNot) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();  // the clipboard (dummy driver)
  struct Quit {
    ~Quit() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
  } quit;
  const fs::path deep = root.path / "D drive" / "Games" / "GOG Downloads";  // the system's separators
  fs::create_directories(deep);
  for (const char* name : {"setup_thrask_kovarra_classic.exe", "readme.txt"}) std::ofstream(deep / name) << "x";
  const auto paste = [&](const std::string& clip) {
    SDL_SetClipboardText(clip.c_str());
    w.frame({press(SDLK_v, KMOD_LCTRL)});
  };
  w.state.page = WizardPage::GameFiles;
  w.state.browser.open(root.subStr("home"), false, 0);
  // As Explorer's "Copy as path" gives it: in quotes, a blank after.
  paste("\"" + pathToUtf8(deep) + "\" \r\n");
  EXPECT_EQ(w.state.browser.currentDir, pathToUtf8(deep));
  paste(pathToUtf8(deep / "readme.txt"));
  EXPECT_TRUE(w.state.browser.isOpen);
  EXPECT_EQ(w.state.browser.notice, "Not a GOG installer (.exe): " + pathToUtf8(deep / "readme.txt"));
  w.frame();
  bool red = false;
  for (int y = 62; y < 70; ++y)
    for (int x = 234; x < 400; ++x) red = red || w.canvas.pixel(x, y) == Rgb{230, 100, 110};
  EXPECT_TRUE(red);
  paste(pathToUtf8(root.sub("nowhere")));
  EXPECT_EQ(w.state.browser.notice, "Not found: " + pathToUtf8(root.sub("nowhere")));
  // Either separator.
  std::string other = pathToUtf8(deep / "setup_thrask_kovarra_classic.exe");
  for (char& c : other) c = c == '/' ? '\\' : c == '\\' ? '/' : c;
  paste("  " + other);
  EXPECT_FALSE(w.state.browser.isOpen);
  EXPECT_EQ(w.state.gamePath, pathToUtf8(deep / "setup_thrask_kovarra_classic.exe"));
}

TEST_F(Keyboard, DroppedFilesGoToTheirFieldAndOthersAreRefused) {
  root.write("drop/Спасение ゲーム.exe");
  root.write("drop/SCI-7609-VA.7z");
  root.write("drop/game/Data/a.rvk");
  root.write("drop/mod/Vestrova/Data-VA/x.rvm");
  root.write("drop/notes.txt");
  struct Case {
    std::string path;
    int page;
    std::string game, mod, notice;
  } cases[] = {
      {root.subStr("drop/Спасение ゲーム.exe"), WizardPage::Welcome, root.subStr("drop/Спасение ゲーム.exe"), "",
       ""},
      {root.subStr("drop/SCI-7609-VA.7z"), WizardPage::Options, "", root.subStr("drop/SCI-7609-VA.7z"), ""},
      {root.subStr("drop/game"), WizardPage::GameFiles, root.subStr("drop/game"), "", ""},
      {root.subStr("drop/mod"), WizardPage::Welcome, "", root.subStr("drop/mod"), ""},
      {root.subStr("drop/notes.txt"), WizardPage::Options, "", "", "notes.txt"},
  };
  for (Case& c : cases) {
    Wizard fresh;
    fresh.state.page = c.page;
    fresh.frame({dropped(c.path)});
    EXPECT_EQ(fresh.state.page.load(), WizardPage::GameFiles) << c.path;
    EXPECT_EQ(fresh.state.gamePath, c.game) << c.path;  // byte for byte
    EXPECT_EQ(fresh.state.modArchivePath, c.mod) << c.path;
    EXPECT_EQ(fresh.state.dropNotice, c.notice) << c.path;
    fresh.frame();
    bool red = false;
    for (int x = 234; x < 800 && !red; ++x) red = fresh.canvas.pixel(x, 306 + 3) == Rgb{230, 100, 110};
    EXPECT_EQ(red, !c.notice.empty()) << c.path;
  }
  // Never while installing, nor once it is done.
  for (int page : {WizardPage::Installing, WizardPage::Complete}) {
    Wizard busy;
    busy.state.page = page;
    busy.frame({dropped(cases[0].path)});
    EXPECT_EQ(busy.state.page.load(), page);
    EXPECT_EQ(busy.state.gamePath, "");
  }
}

}  // namespace
