#pragma once
// The browser view: drawn in the page area while the browser is open.

#include <SDL.h>

#include <cstdint>
#include <string>

struct SDL_Renderer;
struct WizardState;
struct FrameInput;

// Draws the open browser and acts on (and always consumes) the frame's click.
void runFileBrowserView(SDL_Renderer* renderer, WizardState& state, FrameInput& input);

// The installation folder for a folder the player picked: the folder's
// TKR-Native-Port, or the folder itself when it is one.
std::string installLocationIn(const std::string& folder);

// The browser's keys: Up, Down, PageUp, PageDown, Home and End move the
// selection (scrolled into view), Backspace goes to the parent folder.
void browserKey(WizardState& state, SDL_Keycode key);
// Enter: opens the selected folder or picks the selected file; with
// nothing selected in folder mode, uses the folder shown.
void browserEnter(WizardState& state);
// Letters typed (at, in ms): the selection jumps to the next entry whose
// name begins with them.
void browserTyped(WizardState& state, const std::string& text, std::uint32_t at);
// A pasted path: a folder opens, a file of the kind asked for is picked,
// anything else is named as such in the browser.
void browserPaste(WizardState& state, const std::string& text);
