#pragma once
// The input of one frame of the wizard's immediate-mode interface, and the
// keyboard focus kept between frames: the SDL event loop fills it, the
// widgets read it as they draw.

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

struct FrameInput {
  int mouseX = 0;
  int mouseY = 0;
  bool clicked = false;
  bool quitRequested = false;

  // Keys, wheel turns, typed text, pastes and dropped files of this frame,
  // in the order they came.
  struct KeyOrWheel {
    bool escape;  // an Escape press
    int wheelY;   // a wheel turn, when no key and no text
    bool repeated = false;  // sent again by a held key
    SDL_Keycode key = 0;    // another key pressed (Tab, Enter, Space, arrows, ...)
    bool shift = false;
    int text = -1;          // typed text, a paste or a drop: its index in texts
    enum class Text { None, Typed, Pasted, Dropped } textKind = Text::None;
    std::uint32_t at = 0;   // when it came, in ms (the event's time stamp)
  };
  static constexpr int kMaxQueued = 64;
  KeyOrWheel queued[kMaxQueued];
  int queuedCount = 0;
  std::vector<std::string> texts;

  // The keyboard focus, kept between frames: the focused widget's id (0:
  // none), the page (or the browser) it belongs to, and whether it is
  // shown (once a key has been pressed, never before).
  int focusId = 0;
  int focusScope = -1;
  bool focusVisible = false;
  // This frame's focusable widgets in drawing order, and the keys that act
  // on them; a widget that takes Enter or Space clears it.
  static constexpr int kMaxFocusable = 48;
  int focusOrder[kMaxFocusable];
  int focusCount = 0;
  bool enterPressed = false;
  bool spacePressed = false;
  int tabSteps = 0;  // +1 per Tab, -1 per Shift+Tab
};

// Starts a new frame's input: the click and the queued keys are cleared,
// the mouse position is kept.
void beginFrame(FrameInput& input);

// Folds one SDL event into the frame's input. A dropped file's name is
// copied; the caller frees the event's own.
void feedEvent(FrameInput& input, const SDL_Event& event);
