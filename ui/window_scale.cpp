/*
 * Chooses the window's size from a requested scale, the system's scale and the room on screen. It
 * maps mouse positions in window pixels back to frame pixels. It routes drawing through the
 * renderer's scale or through a texture at the next whole scale. ScaledCanvas expects beginFrame
 * before the frame is drawn and endFrame before presenting. Its texture lives across frames until
 * release.
 */
#include "ui/window_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

bool WindowScale::isWhole() const {
  // Whole only when the width is an exact multiple of 860 and the height is the same multiple of
  // 520: 1720x1040 is whole, 1290x780 is not.
  return width % kFrameWidth == 0 && height == width / kFrameWidth * kFrameHeight;
}

// Rounds width / 860 up, so 860 gives 1, and both 1290 and 1720 give 2.
int WindowScale::wholeScale() const { return (width + kFrameWidth - 1) / kFrameWidth; }

WindowScale windowScaleOf(double scale) {
  WindowScale s;
  // Rounded to the nearest pixel: 1.25 gives 1075x650.
  s.width = static_cast<int>(std::lround(kFrameWidth * scale));
  s.height = static_cast<int>(std::lround(kFrameHeight * scale));
  return s;
}

std::optional<double> parseScale(std::string_view text) {
  double value = 0;
  // The whole text must parse. "2x" fails because end stops short, and empty text fails. "nan" is
  // caught by isfinite, and "1e999" reports out of range.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < 1.0) {
    return std::nullopt;
  }
  return value;
}

namespace {

bool fits(double scale, int roomWidth, int roomHeight) {
  // The half-pixel allowance lets a scale derived from the room itself, such as 760 / 520, still
  // fit despite floating-point error.
  return kFrameWidth * scale <= roomWidth + 0.5 && kFrameHeight * scale <= roomHeight + 0.5;
}

std::string scaleText(double scale) {
  char text[32];
  // %g writes 2 as "2" and 1.5 as "1.5".
  std::snprintf(text, sizeof text, "%g", scale);
  return text;
}

}  // namespace

ScaleChoice chooseWindowScale(const std::optional<std::string>& wanted, double systemScale, int roomWidth,
                              int roomHeight) {
  ScaleChoice choice;
  if (wanted) {
    const std::optional<double> scale = parseScale(*wanted);
    if (!scale) {
      // An ignored variable only sets the warning and falls through to the system's scale below.
      choice.warning = "tkr-setup: TKR_SETUP_SCALE=" + *wanted +
                       " is ignored: it must be a number of 1 or more, like 2 or 1.5.";
    } else if (!fits(*scale, roomWidth, roomHeight)) {
      choice.warning = "tkr-setup: TKR_SETUP_SCALE=" + *wanted + " is ignored: a window " + scaleText(*scale) +
                       " times 860x520 does not fit this screen's " + std::to_string(roomWidth) + "x" +
                       std::to_string(roomHeight) + ".";
    } else {
      choice.window = windowScaleOf(*scale);
      return choice;
    }
  }
  // A non-finite system scale counts as 1.
  double scale = std::isfinite(systemScale) ? systemScale : 1.0;
  // Capped by both room ratios. At system 2 in a 1280x760 room, the height ratio of about 1.4615
  // wins, giving 1257x760. The floor of 1 is applied after the cap, so an 800x600 room still gives
  // 860x520.
  scale = std::min({scale, static_cast<double>(roomWidth) / kFrameWidth, static_cast<double>(roomHeight) / kFrameHeight});
  choice.window = windowScaleOf(std::max(scale, 1.0));
  return choice;
}

void mapToFrame(SDL_Event& event, const WindowScale& scale) {
  // At scale 1, window and frame pixels coincide, so events are left as they are.
  if (scale.isOne()) return;
  const auto toFrame = [](Sint32 at, int windowSize, int frameSize) {
    // Whole pixels, rounded down: the window pixel lies inside this frame pixel.
    const long long scaled = static_cast<long long>(at) * frameSize;
    // The product is taken in 64 bits. Negative positions round toward minus infinity: -3 at a
    // height of 1040 gives -2, not -1. 1301 at a width of 1720 gives 650.
    return static_cast<Sint32>(scaled >= 0 ? scaled / windowSize : -((-scaled + windowSize - 1) / windowSize));
  };
  switch (event.type) {
    case SDL_MOUSEMOTION:
      event.motion.x = toFrame(event.motion.x, scale.width, kFrameWidth);
      event.motion.y = toFrame(event.motion.y, scale.height, kFrameHeight);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      event.button.x = toFrame(event.button.x, scale.width, kFrameWidth);
      event.button.y = toFrame(event.button.y, scale.height, kFrameHeight);
      break;
    default:
      break;
  }
}

void ScaledCanvas::beginFrame(SDL_Renderer* renderer) {
  if (scale.isOne()) return;
  const auto n = static_cast<float>(scale.wholeScale());
  if (scale.isWhole()) {
    // Every rectangle at n times its size: each pixel an n x n block.
    SDL_RenderSetScale(renderer, n, n);
    return;
  }
  // The texture is made once, lazily, at the whole scale: 1720x1040 for 1.5. It is not blended, so
  // the copy replaces the window's pixels. Linear filtering smooths the reduction to the window.
  if (!whole && !direct && SDL_RenderTargetSupported(renderer)) {
    whole = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                              kFrameWidth * scale.wholeScale(), kFrameHeight * scale.wholeScale());
    if (whole) {
      SDL_SetTextureBlendMode(whole, SDL_BLENDMODE_NONE);
      SDL_SetTextureScaleMode(whole, SDL_ScaleModeLinear);
    }
  }
  // If the target cannot be set, the texture is dropped and direct stays set, so later frames skip
  // trying again.
  if (whole && SDL_SetRenderTarget(renderer, whole) == 0) {
    SDL_RenderSetScale(renderer, n, n);  // the target's own scale; the window's stays 1
    return;
  }
  // A renderer without such textures draws into the window with the
  // fractional scale itself: coarser, but the same widgets.
  release();
  direct = true;
  // Width and height are scaled separately, by 1290 / 860 and 780 / 520 at 1.5.
  SDL_RenderSetScale(renderer, static_cast<float>(scale.width) / kFrameWidth,
                     static_cast<float>(scale.height) / kFrameHeight);
}

void ScaledCanvas::endFrame(SDL_Renderer* renderer) {
  // Only the texture route has work here. The whole-scale and direct routes have already drawn
  // into the window.
  if (!whole) return;
  SDL_SetRenderTarget(renderer, nullptr);
  // The whole texture is stretched over the whole window, so the 1720x1040 frame is reduced to
  // 1290x780.
  SDL_RenderCopy(renderer, whole, nullptr, nullptr);
}

void ScaledCanvas::release() {
  // direct is left as it is, so a renderer without target textures keeps scaling directly.
  if (whole) SDL_DestroyTexture(whole);
  whole = nullptr;
}
