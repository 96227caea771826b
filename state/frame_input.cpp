/*
 * Folds SDL events into one frame's FrameInput. beginFrame clears what belongs to a single frame,
 * then feedEvent is called once per event. Escape presses, action keys, wheel turns and texts go
 * into a fixed queue of at most kMaxQueued items in the order they came. Each text is stored in
 * the texts vector, and its queued item keeps its index there.
 */
#include "state/frame_input.h"

#include <cstdint>

// The mouse position and the focus fields are not touched here, so they carry over to the next
// frame.
void beginFrame(FrameInput& input) {
  input.clicked = false;
  input.quitRequested = false;
  input.queuedCount = 0;
  input.texts.clear();
  input.enterPressed = false;
  input.spacePressed = false;
  input.tabSteps = 0;
}

namespace {

using Text = FrameInput::KeyOrWheel::Text;

FrameInput::KeyOrWheel* queue(FrameInput& input, bool escape, int wheelY, bool repeated = false) {
  // A full queue drops the event; the caller gets nullptr and must check it.
  if (input.queuedCount >= FrameInput::kMaxQueued) return nullptr;
  FrameInput::KeyOrWheel& k = input.queued[input.queuedCount++];
  // The aggregate assignment resets the remaining fields to their defaults, so a reused slot keeps
  // no key or text from an earlier frame.
  k = {escape, wheelY, repeated};
  return &k;
}

void queueText(FrameInput& input, Text kind, const char* text, std::uint32_t at) {
  // A null text, such as a failed clipboard read, queues nothing.
  if (!text) return;
  if (FrameInput::KeyOrWheel* k = queue(input, false, 0)) {
    // The index is taken before the push, so it points at the text about to be appended; the text
    // is only added when a slot was free.
    k->text = static_cast<int>(input.texts.size());
    k->textKind = kind;
    k->at = at;
    input.texts.emplace_back(text);
  }
}

// The keys that act on the wizard besides Escape.
bool isActionKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_TAB: case SDLK_RETURN: case SDLK_KP_ENTER: case SDLK_SPACE: case SDLK_UP: case SDLK_DOWN:
    case SDLK_PAGEUP: case SDLK_PAGEDOWN: case SDLK_HOME: case SDLK_END: case SDLK_BACKSPACE:
      return true;
    default:
      return false;
  }
}

}  // namespace

void feedEvent(FrameInput& input, const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      input.quitRequested = true;
      break;
    case SDL_KEYDOWN: {
      const SDL_Keycode key = event.key.keysym.sym;
      const Uint16 mod = event.key.keysym.mod;
      // Set on any key press, even one that is not queued.
      input.focusVisible = true;  // the keyboard is in use: the focus shows from now on
      if (key == SDLK_ESCAPE) {
        // Escape is queued with its repeat flag, so a held key can be told from a fresh press.
        queue(input, true, 0, event.key.repeat != 0);
      } else if ((key == SDLK_v && (mod & KMOD_CTRL)) || (key == SDLK_INSERT && (mod & KMOD_SHIFT))) {
        if (event.key.repeat == 0 && SDL_HasClipboardText()) {
          char* clip = SDL_GetClipboardText();
          queueText(input, Text::Pasted, clip, event.key.timestamp);
          // SDL's clipboard copy is freed at once; queueText has already copied it into texts.
          SDL_free(clip);
        }
      } else if (isActionKey(key)) {
        if (FrameInput::KeyOrWheel* k = queue(input, false, 0, event.key.repeat != 0)) {
          k->key = key;
          k->shift = (mod & KMOD_SHIFT) != 0;
        }
      }
      break;
    }
    case SDL_TEXTINPUT:
      queueText(input, Text::Typed, event.text.text, event.text.timestamp);
      break;
    case SDL_DROPFILE:
      // The dropped name is copied into texts; the event's own string is left for the caller to
      // free.
      queueText(input, Text::Dropped, event.drop.file, event.drop.timestamp);
      break;
    case SDL_MOUSEMOTION:
      input.mouseX = event.motion.x;
      input.mouseY = event.motion.y;
      break;
    case SDL_MOUSEBUTTONDOWN:
      // Only the left button counts as a click, and it also updates the mouse position.
      if (event.button.button == SDL_BUTTON_LEFT) {
        input.clicked = true;
        input.mouseX = event.button.x;
        input.mouseY = event.button.y;
      }
      break;
    case SDL_MOUSEWHEEL:
      queue(input, false, event.wheel.y);
      break;
    default:
      break;
  }
}
