#pragma once
// One frame of the wizard's immediate-mode interface, callable without a
// window: the SDL event loop only fills FrameInput, and runFrame draws the
// whole window into any renderer and acts on that input.

#include <SDL.h>

#include <string>

#include "state/frame_input.h"
#include "ui/draw.h"

struct WizardState;

// The navigation bar as it stands before the page content runs.
struct NavigationBar {
  Button back, next, cancel;
};
NavigationBar buildNavigationBar(const WizardState& state);

// Draws and runs one frame (chrome, page or browser, navigation bar).
// Returns false when the wizard should end after this frame.
bool runFrame(SDL_Renderer* renderer, WizardState& state, FrameInput& input);

// The command line that Finish starts, and its working folder.
struct FinishLaunch {
  std::string commandLine;
  std::string workingDirectory;
};
FinishLaunch finishLaunchCommand(const WizardState& state);
