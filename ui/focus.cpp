/*
 * Keeps keyboard focus for immediate-mode widgets in FrameInput. beginFocusScope starts each
 * frame's registration list and drops the focus when the scope changes. Widgets register and test
 * for focus as they draw, and pressedByKey and buttonPressed consume the Space or Enter that
 * presses them. moveFocus then applies the frame's Tab steps over the order just registered. Ids
 * are hashes of labels, and 0 is kept for no focus.
 */
#include "ui/focus.h"

#include "state/frame_input.h"
#include "ui/draw.h"

namespace {

constexpr Rgb kFocusOutline{250, 214, 130};

}  // namespace

int focusIdOf(std::string_view label) {
  // FNV-1a, never 0 (0 is "no focus").
  std::uint32_t hash = 2166136261u;
  for (const char c : label) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  // The mask keeps the value non-negative as an int, and setting the low bit makes it odd and so
  // never 0.
  return static_cast<int>(hash & 0x7fffffff) | 1;
}

bool registerFocusable(FrameInput& in, int id, bool enabled) {
  if (!enabled) return false;
  // Widgets past kMaxFocusable still learn whether they hold the focus, but Tab cannot reach them.
  if (in.focusCount < FrameInput::kMaxFocusable) in.focusOrder[in.focusCount++] = id;
  return in.focusId == id;
}

bool pressedByKey(FrameInput& in, int id, bool isButton) {
  if (in.focusId != id || id == 0) return false;
  if (in.spacePressed) {
    in.spacePressed = false;
    return true;
  }
  // Space presses any focused widget, but Enter presses only a button.
  if (isButton && in.enterPressed) {
    in.enterPressed = false;
    return true;
  }
  return false;
}

void drawFocusOutline(SDL_Renderer* renderer, const SDL_Rect& widget, const FrameInput& in, int id) {
  if (!in.focusVisible || in.focusId != id || id == 0) return;
  drawRect(renderer, widget.x - 3, widget.y - 3, widget.w + 6, widget.h + 6, kFocusOutline);
}

void drawFocusableButton(SDL_Renderer* renderer, const Button& button, FrameInput& in, int id) {
  if (id == 0) id = focusIdOf(button.label);
  registerFocusable(in, id, button.enabled);
  drawButton(renderer, button, in.mouseX, in.mouseY);
  drawFocusOutline(renderer, button.rect, in, id);
}

bool buttonPressed(FrameInput& in, const Button& button, int id) {
  if (!button.enabled) return false;
  // A click on the button counts first, and it does not consume the click.
  if (in.clicked && pointInRect(button.rect, in.mouseX, in.mouseY)) return true;
  return pressedByKey(in, id == 0 ? focusIdOf(button.label) : id, true);
}

void beginFocusScope(FrameInput& in, int scope) {
  if (in.focusScope != scope) {
    in.focusScope = scope;
    in.focusId = 0;
  }
  // Registrations restart every frame, while the focus survives as long as the scope stays the
  // same.
  in.focusCount = 0;
}

void moveFocus(FrameInput& in) {
  const int steps = in.tabSteps;
  in.tabSteps = 0;
  if (steps == 0 || in.focusCount == 0) return;
  int at = -1;
  for (int i = 0; i < in.focusCount; ++i) {
    // If an id is registered twice, its last position counts.
    if (in.focusOrder[i] == in.focusId) at = i;
  }
  // Nothing focused yet: the first Tab goes to the first widget, the first
  // Shift+Tab to the last.
  if (at < 0) at = steps > 0 ? -1 : 0;
  const int n = in.focusCount;
  // For example, with n = 4 and nothing focused, one Shift+Tab gives ((0 - 1) % 4 + 4) % 4 = 3,
  // the last widget, and one Tab gives -1 + 1 = 0, the first.
  at = ((at + steps) % n + n) % n;
  in.focusId = in.focusOrder[at];
}
