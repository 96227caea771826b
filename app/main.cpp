// The wizard's entry point: the shared state, the three automation
// variables, and the window with its event loop.

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/command_options.h"
#include "app/frame.h"
#include "app/wizard_state.h"
#include "install/locations.h"
#include "platform/os.h"
#include "platform/stop.h"
#include "platform/uninstall_entry.h"
#include "ui/uninstall_page.h"

namespace {

constexpr const char* kDefaultInstaller =
    "~/Downloads/setup_thrask_kovarra_classic_6.08dlc_(67213).exe";

void saveScreenshot(SDL_Renderer* renderer, const std::string& path) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 860, 520, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return;
  if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, surface->pixels,
                           surface->pitch) == 0) {
    if (SDL_RWops* out = SDL_RWFromFile(path.c_str(), "wb")) SDL_SaveBMP_RW(surface, out, 1);
  }
  SDL_FreeSurface(surface);
}

// The wizard's window, 860x520; null after the failure was said.
struct Window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
};

Window openWindow(bool software) {
  SDL_SetMainReady();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
    return {};
  }
  Window w;
  w.window = SDL_CreateWindow("Thrask Kovarra: Vestrova \xE2\x80\x94 Setup Wizard (v1.0.4)", SDL_WINDOWPOS_CENTERED,
                              SDL_WINDOWPOS_CENTERED, 860, 520, SDL_WINDOW_SHOWN);
  if (!w.window) {
    std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
    SDL_Quit();
    return {};
  }
  const Uint32 flags = software ? SDL_RENDERER_SOFTWARE : (SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  w.renderer = SDL_CreateRenderer(w.window, -1, flags);
  if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
  if (!w.renderer) {
    std::fprintf(stderr, "SDL_CreateRenderer failed: %s\n", SDL_GetError());
    SDL_DestroyWindow(w.window);
    SDL_Quit();
    return {};
  }
  return w;
}

// --uninstall [/S]: the page in the window, or (with /S, and always where
// the system has no such window) the removal with its lines on the console.
// Exit code 0 when every listed file is gone.
int runUninstaller(bool quiet, const std::string& folder, const std::optional<std::string>& screenshotPath) {
  UninstallView view;
  view.plan = planUninstall(uninstallPrefix(folder));
  if ((quiet || !uninstallHasWindow()) && !screenshotPath) {
    return runUninstall(view.plan, [](const std::string& line) {
      std::fprintf(stdout, "[TKR-Setup] %s\n", line.c_str());
      std::fflush(stdout);
    }) ? 0 : 1;
  }
  const Window w = openWindow(screenshotPath.has_value());
  if (!w.renderer) return 1;
  FrameInput input;
  for (int frame = 1;; ++frame) {
    beginFrame(input);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      feedEvent(input, event);
      if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
    }
    const bool keepGoing = runUninstallFrame(w.renderer, view, input);
    if (screenshotPath && frame > 4) {
      saveScreenshot(w.renderer, *screenshotPath);
      break;
    }
    SDL_RenderPresent(w.renderer);
    if (!keepGoing) break;
    SDL_Delay(16);
  }
  SDL_DestroyRenderer(w.renderer);
  SDL_DestroyWindow(w.window);
  SDL_Quit();
  if (screenshotPath) return 0;
  return view.done && view.succeeded ? 0 : 1;
}

// TKR_SETUP_KEYS ("Tab Tab Space", "Shift+Tab"): keys pressed before the
// first frame, for screenshots of what the keyboard does.
void pressKeys(const std::string& names) {
  static const std::pair<const char*, SDL_Keycode> kKeys[] = {
      {"Tab", SDLK_TAB},   {"Enter", SDLK_RETURN}, {"Space", SDLK_SPACE},       {"Up", SDLK_UP},
      {"Down", SDLK_DOWN}, {"Home", SDLK_HOME},    {"End", SDLK_END},           {"PageUp", SDLK_PAGEUP},
      {"PageDown", SDLK_PAGEDOWN}, {"Backspace", SDLK_BACKSPACE}, {"Escape", SDLK_ESCAPE}};
  std::size_t at = 0;
  while (at < names.size()) {
    std::size_t end = names.find(' ', at);
    if (end == std::string::npos) end = names.size();
    std::string name = names.substr(at, end - at);
    at = end + 1;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    if (name.rfind("Shift+", 0) == 0) {
      e.key.keysym.mod = KMOD_LSHIFT;
      name.erase(0, 6);
    }
    for (const auto& [label, code] : kKeys) {
      if (name == label) e.key.keysym.sym = code;
    }
    if (e.key.keysym.sym != 0) SDL_PushEvent(&e);
  }
}

int runWindow(WizardState& state, const std::optional<std::string>& screenshotPath) {
  const Window w = openWindow(screenshotPath.has_value());
  if (!w.renderer) return 1;
  if (const std::optional<std::string> keys = envValue("TKR_SETUP_KEYS")) pressKeys(*keys);
  SDL_Window* window = w.window;
  SDL_Renderer* renderer = w.renderer;
  FrameInput input;
  int screenshotCounter = 0;
  bool keepGoing = true;
  while (keepGoing) {
    beginFrame(input);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      feedEvent(input, event);
      if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
    }
    keepGoing = runFrame(renderer, state, input);
    if (screenshotPath) {
      ++screenshotCounter;
      // The fifth frame shows the room the Options page worked out, not a
      // moment of the work.
      if (screenshotCounter == 4 && state.page.load() == WizardPage::Options) state.room.waitForAnswer();
      if (screenshotCounter > 4) {
        saveScreenshot(renderer, *screenshotPath);
        SDL_RenderPresent(renderer);
        break;
      }
    }
    SDL_RenderPresent(renderer);
    SDL_Delay(16);
  }

  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The state lives until the process ends: a window close may come while
  // the detached worker still runs, and the process waits for it below.
  limitLibrarySearch();
  ignoreBrokenPipe();
  // The command line is read before anything is looked at or written.
  const CommandOptions options = parseCommandOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  switch (options.action) {
    case CommandOptions::Action::Help:
      std::fputs(usageText().c_str(), stdout);
      return 0;
    case CommandOptions::Action::Version:
      std::printf("%s\n", kSetupVersionLine);
      return 0;
    case CommandOptions::Action::Uninstall:
      // --uninstall [/S] [FOLDER]: FOLDER names the installation to remove.
      return runUninstaller(options.uninstallQuiet, options.uninstallFolder, envValue("TKR_SETUP_SCREENSHOT"));
    default:
      break;
  }
  if (!options.error.empty()) {
    std::fprintf(stderr, "%s\n", options.error.c_str());
    return 2;
  }
  static WizardState state;
  // Ctrl+C, a closed console or terminal, SIGTERM: the job stops and takes
  // its work back before the process ends.
  catchStopSignals();
  state.autoDetectSources();
  // A reinstall goes where the game was installed before.
  state.installLocation = reinstallLocation();
  // What the command line says wins over what was found and what the
  // automation variables said.
  applyCommandOptions(options, state);

  const std::optional<std::string> screenshotPath = envValue("TKR_SETUP_SCREENSHOT");
  if (std::optional<std::string> step = envValue("TKR_SETUP_STEP")) {
    state.page.store(std::atoi(step->c_str()));
    if (state.gamePath.empty()) {
      state.gamePath = kDefaultInstaller;
      state.gamePathIsInstaller = true;
    }
  }
  if (options.action == CommandOptions::Action::Install || envValue("TKR_SETUP_AUTORUN")) {
    state.runInstallation();
    return state.job.succeeded.load() ? 0 : 1;
  }

  const int code = runWindow(state, screenshotPath);
  if (state.workerActive.load()) requestStop();
  waitForInstallWorker(state);
  return code;
}
