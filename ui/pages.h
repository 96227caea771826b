#pragma once
// The content of the five wizard pages.

#include <string>
#include <string_view>

struct SDL_Renderer;
struct WizardState;
struct FrameInput;

// Whether the installation goes where it goes unless told otherwise: the
// pages then name it as "%LOCALAPPDATA%\TKR-Native-Port".
bool installLocationIsDefault(const WizardState& state);
// The installation Finish launches: the one the job made, else the one it
// would make.
std::string launchedPrefix(const WizardState& state);

// Draws the content of state.page and acts on the frame's click.
void drawPageContent(SDL_Renderer* renderer, WizardState& state, FrameInput& input);

