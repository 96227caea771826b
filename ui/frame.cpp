#include "ui/frame.h"

#include <utility>

#include "state/wizard_state.h"
#include "platform/text_path.h"
#include "platform/os.h"
#include "platform/stop.h"
#include "ui/chrome.h"
#include "ui/file_browser_view.h"
#include "ui/focus.h"
#include "ui/dropped_path.h"
#include "ui/pages.h"

namespace {

using Text = FrameInput::KeyOrWheel::Text;

// A key of this frame, in the order the keys came: Tab moves the focus at
// the end of the frame, Enter and Space go to the widgets as they draw,
// the browser's own keys act on its list now.
void applyKey(WizardState& state, FrameInput& input, const FrameInput::KeyOrWheel& k) {
  FileBrowser& browser = state.browser;
  switch (k.key) {
    case SDLK_TAB:
      input.tabSteps += k.shift ? -1 : 1;
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      // A held key presses nothing more than once.
      if (k.repeated) break;
      // In the browser only its buttons take the focus; Enter without one
      // acts on the list.
      if (browser.isOpen && input.focusId == 0) {
        browserEnter(state);
      } else {
        input.enterPressed = true;
      }
      break;
    case SDLK_SPACE:
      if (!k.repeated) input.spacePressed = true;
      break;
    default:
      if (browser.isOpen) browserKey(state, k.key);
      break;
  }
}

// Escape, the wheel and the other keys, typed text, pastes and drops act
// on the state in the order they arrived, before anything is drawn.
// Returns false when an Escape ends the wizard.
bool applyKeysAndWheel(WizardState& state, FrameInput& input) {
  bool keepGoing = true;
  FileBrowser& browser = state.browser;
  for (int i = 0; i < input.queuedCount; ++i) {
    const FrameInput::KeyOrWheel& k = input.queued[i];
    if (k.escape) {
      if (state.job.running.load()) continue;
      if (browser.isOpen) {
        browser.isOpen = false;
      } else if (!k.repeated) {
        keepGoing = false;  // only a fresh press ends the wizard, never a held key
      }
    } else if (k.text >= 0) {
      const std::string& text = input.texts[static_cast<std::size_t>(k.text)];
      if (k.textKind == Text::Typed) {
        if (browser.isOpen) browserTyped(state, text, k.at);
      } else if (browser.isOpen && k.textKind == Text::Pasted) {
        browserPaste(state, text);
      } else {
        takeDroppedPath(state, k.textKind == Text::Pasted ? cleanPastedPath(text) : text);
      }
    } else if (k.key != 0) {
      applyKey(state, input, k);
    } else if (browser.isOpen) {
      const int count = static_cast<int>(browser.entries.size());
      if (k.wheelY > 0 && browser.scroll >= 1) {
        --browser.scroll;
      } else if (k.wheelY < 0 && browser.scroll + 10 < count) {
        ++browser.scroll;
      }
    }
  }
  return keepGoing;
}

void runFinish(const WizardState& state) {
  if (!state.launchAfterFinish) return;
  const FinishLaunch launch = finishLaunchCommand(state);
  startProcessDetached(launch.commandLine, launch.workingDirectory);
}

}  // namespace

NavigationBar buildNavigationBar(const WizardState& state) {
  const int page = state.page.load();
  const bool browserClosed = !state.browser.isOpen;
  const bool running = state.job.running.load();
  NavigationBar bar;
  bar.back = {{530, 477, 96, 30}, "< Back", false, browserClosed && (page == 1 || page == 2)};
  const char* nextLabel = page == 2 ? "Install" : page == 4 ? "Finish" : "Next >";
  // Install waits for a place the game can go and the room it needs there.
  bar.next = {{636, 477, 102, 30}, nextLabel, true,
              browserClosed && !(page == 1 && state.gamePath.empty()) && !(page == 3 && running) &&
                  !(page == 2 && state.room.blocksInstall())};
  bar.cancel = {{748, 477, 94, 30}, "Cancel", false, browserClosed && !running && page <= 3};
  return bar;
}

FinishLaunch finishLaunchCommand(const WizardState& state) {
  // The installation the job has just made (or, with none made here, the
  // one it would make), never merely the usual place.
  const std::string prefix = launchedPrefix(state);
  return {"cmd.exe /C \"" + joinPath(prefix, "Play.bat") + "\"", joinPath(prefix, "game")};
}

bool runFrame(SDL_Renderer* renderer, WizardState& state, FrameInput& input) {
  // The job's success moves the wizard on to the Complete page.
  if (state.page.load() == WizardPage::Installing && state.job.succeeded.load()) {
    state.page.store(WizardPage::Complete);
  }
  // The focus belongs to one page, or to the browser over it.
  beginFocusScope(input, state.page.load() * 2 + (state.browser.isOpen ? 1 : 0));
  bool keepGoing = applyKeysAndWheel(state, input);
  // A window closed during the installation stops the job (the process
  // then waits the moment it takes); so does a stop signal.
  if (input.quitRequested && state.workerActive.load()) requestStop();
  if (input.quitRequested || stopRequested()) keepGoing = false;

  drawChrome(renderer, state);
  const NavigationBar bar = buildNavigationBar(state);
  if (state.browser.isOpen) {
    runFileBrowserView(renderer, state, input);
  } else {
    drawPageContent(renderer, state, input);
  }
  // The navigation bar's buttons follow the page's in the focus order.
  const int backId = focusIdOf("nav < Back"), nextId = focusIdOf("nav Next"), cancelId = focusIdOf("nav Cancel");
  for (const auto& [button, id] : {std::pair{&bar.back, backId}, {&bar.next, nextId}, {&bar.cancel, cancelId}}) {
    drawFocusableButton(renderer, *button, input, id);
  }

  enum class Nav { None, Back, Next, Cancel } act = Nav::None;
  if (input.clicked && !state.browser.isOpen) {
    const int mx = input.mouseX, my = input.mouseY;
    if (bar.back.enabled && pointInRect(bar.back.rect, mx, my)) {
      act = Nav::Back;
    } else if (bar.next.enabled && pointInRect(bar.next.rect, mx, my)) {
      act = Nav::Next;
    } else if (bar.cancel.enabled && pointInRect(bar.cancel.rect, mx, my)) {
      act = Nav::Cancel;
    }
  }
  if (act == Nav::None) {
    if (bar.back.enabled && pressedByKey(input, backId, true)) {
      act = Nav::Back;
    } else if (bar.next.enabled && pressedByKey(input, nextId, true)) {
      act = Nav::Next;
    } else if (bar.cancel.enabled && pressedByKey(input, cancelId, true)) {
      act = Nav::Cancel;
    } else if (input.enterPressed && bar.next.enabled) {
      // Enter that no focused button took presses the primary button.
      input.enterPressed = false;
      act = Nav::Next;
    }
  }
  switch (act) {
    case Nav::Back:
      state.page.store(state.page.load() - 1);
      break;
    case Nav::Next: {
      const int page = state.page.load();
      if (page <= 1) {
        state.page.store(page + 1);
      } else if (page == WizardPage::Options) {
        state.page.store(WizardPage::Installing);
        startInstallWorker(state);
      } else if (page == WizardPage::Complete) {
        runFinish(state);
        keepGoing = false;
      }
      break;
    }
    case Nav::Cancel:
      keepGoing = false;
      break;
    case Nav::None:
      break;
  }
  moveFocus(input);
  return keepGoing;
}
