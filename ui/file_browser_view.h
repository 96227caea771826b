#pragma once
// The browser view: drawn in the page area while the browser is open.

#include <string>

struct SDL_Renderer;
struct WizardState;
struct FrameInput;

// Draws the open browser and acts on (and always consumes) the frame's click.
void runFileBrowserView(SDL_Renderer* renderer, WizardState& state, FrameInput& input);

// The installation folder for a folder the player picked: the folder's
// TKR-Native-Port, or the folder itself when it is one.
std::string installLocationIn(const std::string& folder);
