// The wizard driven as a player does besides the mouse: Enter, Tab and
// Space, the browser's keys, a pasted path, files dropped on the window.
// Frames are fed SDL events without a window.

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include "platform/text_path.h"
#include "tests/env_guard.h"
#include "tests/temp_dir.h"
#include "tests/wizard_driver.h"
#include "ui/focus.h"

namespace {

namespace fs = std::filesystem;

constexpr Rgb kOutline{250, 214, 130}, kRefused{230, 100, 110};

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
SDL_Event dropped(std::string& path) {  // the frame copies the name
  SDL_Event e{};
  e.type = SDL_DROPFILE;
  e.drop.file = path.data();
  return e;
}
bool anyPixel(const Canvas& c, SDL_Rect r, Rgb colour) {
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x)
      if (c.pixel(x, y) == colour) return true;
  return false;
}

struct Keyboard : testing::Test {
  TempDir root;
  EnvGuard env;
  Wizard w;
  void SetUp() override {
    root.mkdir("home/Downloads");
    env.set("USERPROFILE", root.subStr("home")).set("LOCALAPPDATA", root.subStr("local")).unset("TKR_SETUP_PREFIX");
  }
  bool focused(std::string_view label) const { return w.input.focusId == focusIdOf(label); }
  const std::string& selectedName() const { return w.state.browser.entries[w.state.browser.selected].name; }
};

TEST_F(Keyboard, EnterPressesTheEnabledPrimaryButtonOnce) {
  struct Case {
    SDL_Event key;
    bool game;
    int page;
  } cases[] = {{press(SDLK_RETURN), false, WizardPage::GameFiles},
               {press(SDLK_RETURN), false, WizardPage::GameFiles},           // no game: Next disabled
               {press(SDLK_RETURN, 0, true), true, WizardPage::GameFiles},   // a held key presses nothing
               {press(SDLK_KP_ENTER), true, WizardPage::Options}};
  for (const Case& c : cases) {
    w.state.gamePath = c.game ? root.subStr("home") : "";
    w.frame({c.key});
    EXPECT_EQ(w.state.page.load(), c.page);
  }
  w.state.page = WizardPage::Complete;
  w.state.launchAfterFinish = false;
  EXPECT_FALSE(w.frame({press(SDLK_RETURN)}));  // Finish ends the wizard
}

TEST_F(Keyboard, TabMovesOverEnabledWidgetsInDrawingOrderAndSpaceActs) {
  w.state.page = WizardPage::GameFiles;
  w.frame();
  EXPECT_FALSE(anyPixel(w.canvas, {0, 0, 860, 520}, kOutline));
  w.frame({press(SDLK_TAB, KMOD_LSHIFT)});  // nothing focused: Shift+Tab goes to the last
  EXPECT_TRUE(focused("nav Cancel"));
  // Use Base Game (no mod) and Next (no game) are disabled: skipped.
  for (const char* label : {"Browse GOG .exe...", "Browse Game Folder...", "Re-Scan Downloads", "Browse Mod (.7z)...",
                            "nav < Back", "nav Cancel", "Browse GOG .exe..."}) {
    w.frame({press(SDLK_TAB)});
    EXPECT_TRUE(focused(label)) << label;
  }
  w.frame();
  EXPECT_EQ(w.canvas.pixel(234 - 3, 148 - 3), kOutline);  // around Browse GOG .exe...
  w.frame({press(SDLK_SPACE)});
  EXPECT_TRUE(w.state.browser.isOpen && !w.state.browser.folderMode);

  // Options: Space ticks a box and chooses a language; Enter on a focused
  // Back goes back, not on to Install. Tab acts at the frame's end.
  w.state.browser.isOpen = false;
  w.state.page = WizardPage::Options;
  w.frame({press(SDLK_TAB), press(SDLK_SPACE)});
  w.frame({press(SDLK_SPACE)});
  EXPECT_FALSE(w.state.enableCoop);
  for (int i = 0; i < 4; ++i) w.frame({press(SDLK_TAB)});
  w.frame({press(SDLK_SPACE)});
  EXPECT_EQ(w.state.languageIndex, 1);  // English
  for (int i = 0; i < 6; ++i) w.frame({press(SDLK_TAB)});
  w.frame({press(SDLK_RETURN)});
  EXPECT_EQ(w.state.page.load(), WizardPage::GameFiles);
}

TEST_F(Keyboard, TheBrowserFollowsItsKeys) {
  for (const char* f : {"Games", "alpha", "beta", "gamma", "Gog"}) root.mkdir(std::string("list/") + f);
  for (int i = 0; i < 20; ++i) root.write("list/file" + std::to_string(100 + i) + ".txt");
  root.write("list/setup_tk.exe");
  w.state.page = WizardPage::GameFiles;
  w.state.browser.open(root.subStr("list"), false, 0);
  ASSERT_EQ(w.state.browser.entries.size(), 27u);  // the parent, 5 folders, 21 files
  struct Move {
    std::initializer_list<SDL_Event> keys;
    int selected, scroll;
  } moves[] = {{{press(SDLK_END)}, 26, 16},
               {{press(SDLK_PAGEUP), press(SDLK_UP)}, 14, 14},
               {{press(SDLK_HOME), press(SDLK_DOWN), press(SDLK_PAGEDOWN)}, 12, 2}};
  for (const Move& m : moves) {
    w.frame(m.keys);
    EXPECT_EQ(w.state.browser.selected, m.selected);
    EXPECT_EQ(w.state.browser.scroll, m.scroll);
  }
  // Type-ahead: "g" goes on to the next name with a g (wrapping), again to
  // the next; "be" typed at once finds beta.
  for (const auto& [letters, name] : {std::pair{"g", "Games"}, {"g", "Gog"}, {"g", "gamma"}}) {
    w.frame({typed(letters, 5000)});
    EXPECT_EQ(selectedName(), name);
  }
  w.frame({typed("b", 9000), typed("e", 9100)});
  EXPECT_EQ(selectedName(), "beta");
  w.frame({press(SDLK_RETURN)});  // opens it
  EXPECT_EQ(w.state.browser.currentDir, joinPath(root.subStr("list"), "beta"));
  w.frame({press(SDLK_BACKSPACE)});
  EXPECT_EQ(w.state.browser.currentDir, root.subStr("list"));
  w.frame({typed("s", 20000), press(SDLK_RETURN)});  // picks the file
  EXPECT_EQ(w.state.gamePath, joinPath(root.subStr("list"), "setup_tk.exe"));
  EXPECT_TRUE(!w.state.browser.isOpen && w.state.gamePathIsInstaller);
}

TEST_F(Keyboard, APastedPathOpensAFolderPicksAFileOrSaysWhyNot) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();  // the clipboard (dummy driver)
  struct Quit {
    ~Quit() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
  } quit;
  const fs::path deep = root.path / "D drive" / "Games" / "GOG Downloads";  // the system's separators
  fs::create_directories(deep);
  for (const char* name : {"setup_tk.exe", "readme.txt"}) std::ofstream(deep / name) << "x";
  std::string other = pathToUtf8(deep / "setup_tk.exe");  // the other separator
  for (char& c : other) c = c == '/' ? '\\' : c == '\\' ? '/' : c;
  w.state.page = WizardPage::GameFiles;
  w.state.browser.open(root.subStr("home"), false, 0);
  struct Paste {
    std::string clip, dir, notice;
  } pastes[] = {
      {"\"" + pathToUtf8(deep) + "\" \r\n", pathToUtf8(deep), ""},  // as Explorer's "Copy as path" gives it
      {pathToUtf8(deep / "readme.txt"), pathToUtf8(deep),
       "Not a GOG installer (.exe): " + pathToUtf8(deep / "readme.txt")},
      {root.subStr("nowhere"), pathToUtf8(deep), "Not found: " + root.subStr("nowhere")},
  };
  for (const Paste& p : pastes) {
    SDL_SetClipboardText(p.clip.c_str());
    w.frame({press(SDLK_v, KMOD_LCTRL)});
    w.frame();
    EXPECT_EQ(w.state.browser.currentDir, p.dir);
    EXPECT_EQ(w.state.browser.notice, p.notice);
    EXPECT_EQ(anyPixel(w.canvas, {234, 62, 200, 8}, kRefused), !p.notice.empty());
  }
  SDL_SetClipboardText(("  " + other).c_str());
  w.frame({press(SDLK_v, KMOD_LCTRL)});
  EXPECT_EQ(w.state.gamePath, pathToUtf8(deep / "setup_tk.exe"));
}

TEST_F(Keyboard, DroppedFilesGoToTheirFieldAndOthersAreRefused) {
  for (const char* f : {"Спасение ゲーム.exe", "SCI-7609-VA.7z", "game/Data/a.rvk", "mod/Vestrova/Data-VA/x.rvm",
                        "notes.txt"}) {
    root.write(std::string("drop/") + f);
  }
  // name | the page it is dropped on | where it goes: game, mod, refused, nowhere (while installing, once done)
  const std::tuple<const char*, int, char> cases[] = {
      {"Спасение ゲーム.exe", WizardPage::Welcome, 'g'}, {"SCI-7609-VA.7z", WizardPage::Options, 'm'},
      {"game", WizardPage::GameFiles, 'g'},           {"mod", WizardPage::Welcome, 'm'},
      {"notes.txt", WizardPage::Options, 'r'},        {"SCI-7609-VA.7z", WizardPage::Installing, 'n'},
      {"SCI-7609-VA.7z", WizardPage::Complete, 'n'}};
  for (const auto& [name, page, goes] : cases) {
    std::string path = root.subStr(std::string("drop/") + name);
    Wizard fresh;
    fresh.state.page = page;
    fresh.frame({dropped(path)});
    fresh.frame();
    EXPECT_EQ(fresh.state.page.load(), goes == 'n' ? page : WizardPage::GameFiles) << name;
    EXPECT_EQ(fresh.state.gamePath, goes == 'g' ? path : "") << name;  // byte for byte
    EXPECT_EQ(fresh.state.modArchivePath, goes == 'm' ? path : "") << name;
    EXPECT_EQ(fresh.state.dropNotice, goes == 'r' ? name : "") << name;
    EXPECT_EQ(anyPixel(fresh.canvas, {234, 306, 560, 8}, kRefused), goes == 'r') << name;
  }
}

}  // namespace
