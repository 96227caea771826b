#pragma once
// The window at a display scale. Every frame is drawn in the 860x520
// frame's coordinates as ever, by the renderer at a whole scale: at a whole
// scale straight into the window, each pixel an exact block; at a
// fractional scale into a texture at the next whole scale, which is then
// reduced to the window with linear filtering. Mouse positions take the
// way back, so every widget is hit where it is seen.

#include <SDL.h>

#include <optional>
#include <string>
#include <string_view>

inline constexpr int kFrameWidth = 860;
inline constexpr int kFrameHeight = 520;

struct WindowScale {
  int width = kFrameWidth;  // the window's client area, in pixels
  int height = kFrameHeight;

  bool isOne() const { return width == kFrameWidth && height == kFrameHeight; }
  bool isWhole() const;
  // The whole scale the frame is made at before it is reduced.
  int wholeScale() const;
};
WindowScale windowScaleOf(double scale);

// A number of 1 or more ("2", "1.5"); nothing for any other text.
std::optional<double> parseScale(std::string_view text);

// The window's scale at start-up or on another monitor: TKR_SETUP_SCALE's
// text when it is set (it wins while it is a number of 1 or more that
// fits), else the system's scale for the monitor, reduced to the largest
// that fits the room there (the work area less the window's frame), never
// below 1. A value that is ignored gives one line for standard error.
struct ScaleChoice {
  WindowScale window;
  std::string warning;
};
ScaleChoice chooseWindowScale(const std::optional<std::string>& wanted, double systemScale, int roomWidth,
                              int roomHeight);

// A mouse event's window position made the frame's pixel under it.
void mapToFrame(SDL_Event& event, const WindowScale& scale);

// The way between the frame and the window: nothing at scale 1, where the
// frame draws straight into the window as it always has; the renderer's
// scale at a whole scale; a texture at a fractional one.
struct ScaledCanvas {
  WindowScale scale;
  SDL_Texture* whole = nullptr;  // the frame at the next whole scale (fractional scales only)
  bool direct = false;           // the renderer has no such textures: it scales the drawing itself

  // Points drawing at the frame's scale; call before the frame is drawn.
  void beginFrame(SDL_Renderer* renderer);
  // Brings the frame to the window; call before presenting.
  void endFrame(SDL_Renderer* renderer);
  // Textures go with a lost device or a new scale; made again on demand.
  void release();
};
