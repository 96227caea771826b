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
#include "ui/frame.h"
#include "state/wizard_state.h"
#include "install/locations.h"
#include "install/repair.h"
#include "install/verify.h"
#include "platform/display_scale.h"
#include "platform/os.h"
#include "platform/stop.h"
#include "platform/uninstall_entry.h"
#include "ui/uninstall_page.h"
#include "ui/window_scale.h"

namespace {

constexpr const char* kDefaultInstaller =
    "~/Downloads/setup_thrask_kovarra_classic_6.08dlc_(67213).exe";

// The picture as the window shows it: 860x520 at scale 1, the window's
// size at any other.
void saveScreenshot(SDL_Renderer* renderer, const std::string& path) {
  int width = 860, height = 520;
  if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return;
  if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, surface->pixels,
                           surface->pitch) == 0) {
    if (SDL_RWops* out = SDL_RWFromFile(path.c_str(), "wb")) SDL_SaveBMP_RW(surface, out, 1);
  }
  SDL_FreeSurface(surface);
}

// The wizard's window, 860x520 times the display's scale; null after the
// failure was said.
struct Window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  ScaledCanvas canvas;
  std::optional<std::string> wantedScale;  // TKR_SETUP_SCALE
  bool followsSystem = true;               // false while TKR_SETUP_SCALE holds
};

// A display's work area (without the task bar); unbounded where SDL
// cannot tell.
SDL_Rect workArea(int display) {
  SDL_Rect area{0, 0, 1 << 20, 1 << 20};
  if (SDL_GetDisplayUsableBounds(display, &area) != 0) SDL_GetDisplayBounds(display, &area);
  return area;
}

// The scale on a display; the room for the window's client area is the
// work area less the window's frame.
ScaleChoice scaleForDisplay(const Window& w, int display, int frameWidth, int frameHeight) {
  const SDL_Rect area = workArea(display);
  return chooseWindowScale(w.wantedScale, systemScaleAt(area.x + area.w / 2, area.y + area.h / 2),
                           area.w - frameWidth, area.h - frameHeight);
}

void windowFrameSize(SDL_Window* window, int& width, int& height) {
  int top = 0, left = 0, bottom = 0, right = 0;
  width = height = 0;
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0) {
    width = left + right;
    height = top + bottom;
  }
}

void useScale(Window& w, const WindowScale& scale) {
  w.canvas.release();
  w.canvas.direct = false;
  SDL_RenderSetScale(w.renderer, 1.0f, 1.0f);
  w.canvas.scale = scale;
}

Window openWindow(bool software) {
  becomeDpiAware();
  SDL_SetMainReady();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
    return {};
  }
  watchScaleChanges();
  Window w;
  w.wantedScale = envValue("TKR_SETUP_SCALE");
  ScaleChoice choice = scaleForDisplay(w, 0, 0, 0);
  w.window = SDL_CreateWindow("Thrask Kovarra: Vestrova \xE2\x80\x94 Setup Wizard (v1.0.4)", SDL_WINDOWPOS_CENTERED,
                              SDL_WINDOWPOS_CENTERED, choice.window.width, choice.window.height, SDL_WINDOW_SHOWN);
  if (!w.window) {
    std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
    SDL_Quit();
    return {};
  }
  if (!choice.window.isOne()) {
    // The window's frame is known once it is there: the room is less by it.
    int frameWidth = 0, frameHeight = 0;
    windowFrameSize(w.window, frameWidth, frameHeight);
    const ScaleChoice framed = scaleForDisplay(w, SDL_GetWindowDisplayIndex(w.window), frameWidth, frameHeight);
    if (framed.window.width != choice.window.width || framed.window.height != choice.window.height) {
      SDL_SetWindowSize(w.window, framed.window.width, framed.window.height);
      SDL_SetWindowPosition(w.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    choice = framed;
  }
  if (!choice.warning.empty()) std::fprintf(stderr, "%s\n", choice.warning.c_str());
  w.followsSystem = !w.wantedScale || !choice.warning.empty();
  const Uint32 flags = software ? SDL_RENDERER_SOFTWARE : (SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  w.renderer = SDL_CreateRenderer(w.window, -1, flags);
  if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
  if (!w.renderer) {
    std::fprintf(stderr, "SDL_CreateRenderer failed: %s\n", SDL_GetError());
    SDL_DestroyWindow(w.window);
    SDL_Quit();
    return {};
  }
  w.canvas.scale = choice.window;
  return w;
}

void closeWindow(Window& w) {
  w.canvas.release();
  SDL_DestroyRenderer(w.renderer);
  SDL_DestroyWindow(w.window);
  SDL_Quit();
}

// A window moved to a monitor of another scale (or whose scale the player
// changed) takes that scale at once; TKR_SETUP_SCALE, while it holds, wins.
// newScale: the scale the system gave, or 0 to ask the monitor.
void followMonitor(Window& w, double newScale) {
  if (!w.followsSystem) return;
  int frameWidth = 0, frameHeight = 0;
  windowFrameSize(w.window, frameWidth, frameHeight);
  const int display = SDL_GetWindowDisplayIndex(w.window);
  if (display < 0) return;
  int x = 0, y = 0, width = 0, height = 0;
  SDL_GetWindowPosition(w.window, &x, &y);
  SDL_GetWindowSize(w.window, &width, &height);
  const SDL_Rect area = workArea(display);
  if (newScale <= 0) newScale = systemScaleAt(x + width / 2, y + height / 2);
  const WindowScale scale = chooseWindowScale(std::nullopt, newScale,
                                              area.w - frameWidth, area.h - frameHeight)
                                .window;
  if (scale.width == w.canvas.scale.width && scale.height == w.canvas.scale.height) {
    // The size the system gave on its own is put back.
    if (width != scale.width || height != scale.height) SDL_SetWindowSize(w.window, scale.width, scale.height);
    return;
  }
  SDL_SetWindowSize(w.window, scale.width, scale.height);
  useScale(w, scale);
}

// The frame's events as the frame takes them: mouse positions in the
// frame's pixels; the window keeps the scale the monitor asks for.
void takeEvent(Window& w, FrameInput& input, SDL_Event& event) {
  if (event.type == SDL_WINDOWEVENT &&
      (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
    followMonitor(w, 0);
  } else if (event.type == SDL_RENDER_DEVICE_RESET) {
    w.canvas.release();
  }
  mapToFrame(event, w.canvas.scale);
  feedEvent(input, event);
  if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
}

void pollEvents(Window& w, FrameInput& input) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) takeEvent(w, input, event);
  if (const double changed = takeScaleChange(); changed > 0) followMonitor(w, changed);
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
  Window w = openWindow(screenshotPath.has_value());
  if (!w.renderer) return 1;
  FrameInput input;
  for (int frame = 1;; ++frame) {
    beginFrame(input);
    pollEvents(w, input);
    w.canvas.beginFrame(w.renderer);
    const bool keepGoing = runUninstallFrame(w.renderer, view, input);
    w.canvas.endFrame(w.renderer);
    if (screenshotPath && frame > 4) {
      saveScreenshot(w.renderer, *screenshotPath);
      break;
    }
    SDL_RenderPresent(w.renderer);
    if (!keepGoing) break;
    SDL_Delay(16);
  }
  closeWindow(w);
  if (screenshotPath) return 0;
  return view.done && view.succeeded ? 0 : 1;
}

// TKR_SETUP_KEYS ("Tab Tab Space", "Shift+Tab", "Click@650,490"): keys
// pressed and clicks at window pixels before the first frame, for
// screenshots of what the keyboard and the mouse do.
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
    int x = 0, y = 0;
    if (std::sscanf(name.c_str(), "Click@%d,%d", &x, &y) == 2) {
      e.type = SDL_MOUSEBUTTONDOWN;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = SDL_PRESSED;
      e.button.clicks = 1;
      e.button.x = x;
      e.button.y = y;
      SDL_PushEvent(&e);
      continue;
    }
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
  Window w = openWindow(screenshotPath.has_value());
  if (!w.renderer) return 1;
  if (const std::optional<std::string> keys = envValue("TKR_SETUP_KEYS")) pressKeys(*keys);
  SDL_Renderer* renderer = w.renderer;
  FrameInput input;
  int screenshotCounter = 0;
  bool keepGoing = true;
  while (keepGoing) {
    beginFrame(input);
    pollEvents(w, input);
    w.canvas.beginFrame(renderer);
    keepGoing = runFrame(renderer, state, input);
    w.canvas.endFrame(renderer);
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

  closeWindow(w);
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
  if (options.action == CommandOptions::Action::Verify) {
    return runVerify(options.verifyFolder, options.logFile.value_or(std::string()));
  }
  if (options.action == CommandOptions::Action::Repair) {
    // Ctrl+C stops the repair's install job as it stops an install.
    catchStopSignals();
    return runRepair({options.verifyFolder, fullPath(options.game.value_or("")), fullPath(options.mod.value_or("")),
                      options.logFile.value_or(std::string())});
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

  // A Setup ended midway while it renamed its files into place: what it
  // began is finished before anything else looks at the installation.
  for (std::string& line : finishEarlierRenames(state.installLocation)) {
    std::fprintf(stdout, "[TKR-Setup] %s\n", line.c_str());
    state.job.earlierNotes.push_back(std::move(line));
  }
  std::fflush(stdout);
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
