#pragma once
// Keyboard focus over immediate-mode widgets. The focus is an id kept in
// FrameInput between frames; each widget, as it draws itself, registers in
// drawing order, asks whether it has the focus and whether a key pressed
// it. Tab and Shift+Tab move the focus at the end of the frame over the
// widgets that frame registered; a frame whose page differs from the
// focus's starts with nothing focused.

#include <SDL.h>

#include <string_view>

struct FrameInput;

// A widget's id from its label (unique on its page).
int focusIdOf(std::string_view label);

// Registers a widget this frame (only an enabled one can take the focus);
// true when it has the focus.
bool registerFocusable(FrameInput& in, int id, bool enabled);

// Whether a key pressed the focused widget id this frame: Space on any
// widget, Enter on a button. The key is used up.
bool pressedByKey(FrameInput& in, int id, bool isButton);

// Draws the focus outline around a widget's rectangle, when it has the
// focus and the focus is shown.
void drawFocusOutline(SDL_Renderer* renderer, const SDL_Rect& widget, const FrameInput& in, int id);

// A push button: drawn, registered under id (its label's by default) and
// outlined when focused; pressed by a click on it, or by Space or Enter
// while it has the focus.
struct Button;
void drawFocusableButton(SDL_Renderer* renderer, const Button& button, FrameInput& in, int id = 0);
bool buttonPressed(FrameInput& in, const Button& button, int id = 0);

// Starts a frame for the page (or browser) scope: the focus goes when the
// scope changed.
void beginFocusScope(FrameInput& in, int scope);

// Moves the focus by this frame's Tab presses over its registered widgets,
// wrapping around at either end.
void moveFocus(FrameInput& in);
