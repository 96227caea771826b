/*
 * Table tests of chooseWindowScale and mapToFrame, and a drawing test at scale 1.5. The drawing
 * test compares the window drawn through ScaledCanvas with the 1x picture stretched by filtering,
 * then checks that a click lands on its button. ScaledWizard follows the frame order the real
 * window needs: input is begun, events are mapped and fed, then beginFrame, runFrame and endFrame
 * run in turn.
 */
#include "ui/window_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ui/frame.h"
#include "state/wizard_state.h"
#include "tests/canvas.h"
#include "tests/wizard_driver.h"

namespace {

TEST(WindowScale, TheChoiceFromTheVariableTheSystemAndTheRoom) {
  // A room this large never limits the scale.
  const int kBig = 1 << 20;
  struct Row {
    std::optional<std::string> wanted;
    double system;
    int roomWidth, roomHeight;
    int width, height;
    bool warned;
  } rows[] = {
      {std::nullopt, 1.0, kBig, kBig, 860, 520, false},
      {std::nullopt, 2.0, 1920, 1160, 1720, 1040, false},
      {std::nullopt, 1.5, 1920, 1160, 1290, 780, false},
      {std::nullopt, 1.25, 1920, 1160, 1075, 650, false},
      // A screen that does not hold 2x: the largest scale that fits.
      {std::nullopt, 2.0, 1280, 760, 1257, 760, false},
      // Never below 1, whatever the room or the system says.
      {std::nullopt, 2.0, 800, 600, 860, 520, false},
      {std::nullopt, 0.75, kBig, kBig, 860, 520, false},
      // The variable wins over the system's scale while it is valid.
      {"2", 1.0, 1920, 1160, 1720, 1040, false},
      {"1.5", 2.0, 1920, 1160, 1290, 780, false},
      // Anything else is ignored with one line: the system's scale holds.
      {"abc", 2.0, 1920, 1160, 1720, 1040, true},
      {"", 1.0, kBig, kBig, 860, 520, true},
      {"0.5", 1.5, 1920, 1160, 1290, 780, true},
      {"2x", 1.0, kBig, kBig, 860, 520, true},
      {"nan", 1.0, kBig, kBig, 860, 520, true},
      {"1e999", 1.0, kBig, kBig, 860, 520, true},
      {"3", 1.0, 1920, 1160, 860, 520, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.wanted.value_or("(unset)") + " at system " + std::to_string(row.system));
    const ScaleChoice choice = chooseWindowScale(row.wanted, row.system, row.roomWidth, row.roomHeight);
    EXPECT_EQ(choice.window.width, row.width);
    EXPECT_EQ(choice.window.height, row.height);
    EXPECT_EQ(!choice.warning.empty(), row.warned) << choice.warning;
    // Each warning is a single line.
    EXPECT_EQ(choice.warning.find('\n'), std::string::npos);
  }
}

TEST(WindowScale, MousePositionsLandOnTheFramePixelUnderThem) {
  struct Row {
    double scale;
    int x, y, frameX, frameY;
  } rows[] = {{1.0, 859, 519, 859, 519},  {2.0, 1301, 981, 650, 490}, {2.0, 1300, 980, 650, 490},
              {2.0, 1719, 1039, 859, 519}, {1.5, 1289, 779, 859, 519}, {1.5, 0, 0, 0, 0},
              {1.5, 3, 3, 2, 2},           {2.0, -1, -3, -1, -2}};
  for (const Row& row : rows) {
    SDL_Event e = mouseDown(row.x, row.y);
    mapToFrame(e, windowScaleOf(row.scale));
    EXPECT_EQ(e.button.x, row.frameX) << row.scale << " " << row.x;
    EXPECT_EQ(e.button.y, row.frameY) << row.scale << " " << row.y;
    SDL_Event m = mouseMotion(row.x, row.y);
    mapToFrame(m, windowScaleOf(row.scale));
    EXPECT_EQ(m.motion.x, row.frameX);
    EXPECT_EQ(m.motion.y, row.frameY);
  }
}

// The wizard drawn through the canvas into a window-sized surface.
struct ScaledWizard {
  Canvas window;
  ScaledCanvas canvas;
  WizardState state;
  FrameInput input;
  explicit ScaledWizard(double scale) : window(windowScaleOf(scale).width, windowScaleOf(scale).height) {
    canvas.scale = windowScaleOf(scale);
  }
  // The destructor body runs before the members are destroyed, so the texture goes while the
  // window's renderer still exists.
  ~ScaledWizard() { canvas.release(); }
  void frame(std::initializer_list<SDL_Event> events = {}) {
    beginFrame(input);
    for (SDL_Event e : events) {
      mapToFrame(e, canvas.scale);
      feedEvent(input, e);
    }
    canvas.beginFrame(window.renderer);
    runFrame(window.renderer, state, input);
    canvas.endFrame(window.renderer);
  }
};

// Pixels of a picture that hold one of the 1x picture's own colours.
int exactPixels(const Canvas& picture, const Canvas& one) {
  std::vector<std::uint32_t> colours;
  for (int y = 0; y < 520; ++y) {
    for (int x = 0; x < 860; ++x) {
      const Rgb c = one.pixel(x, y);
      colours.push_back(std::uint32_t(c.r) << 16 | c.g << 8 | c.b);
    }
  }
  std::sort(colours.begin(), colours.end());
  int exact = 0;
  for (int y = 0; y < picture.surface->h; ++y) {
    for (int x = 0; x < picture.surface->w; ++x) {
      const Rgb c = picture.pixel(x, y);
      exact += std::binary_search(colours.begin(), colours.end(), std::uint32_t(c.r) << 16 | c.g << 8 | c.b);
    }
  }
  return exact;
}

TEST(WindowScale, AFractionalScaleIsSharperThanTheSmallPictureStretchedAndClicksHitTheirButton) {
  Wizard one;
  one.frame();
  ScaledWizard half(1.5);
  half.frame();
  // What the rule forbids: the 1x picture stretched to 1290x780 with filtering.
  Canvas stretched(1290, 780);
  // The 1x surface becomes a texture, which is then copied with linear filtering over the 1290x780
  // target.
  SDL_Texture* small = SDL_CreateTextureFromSurface(stretched.renderer, one.canvas.surface);
  SDL_SetTextureScaleMode(small, SDL_ScaleModeLinear);
  SDL_RenderCopy(stretched.renderer, small, nullptr, nullptr);
  SDL_DestroyTexture(small);
  const int sharp = exactPixels(half.window, one.canvas), blurred = exactPixels(stretched, one.canvas);
  // The scaled window must beat the stretched picture by at least 2 percent of its count.
  EXPECT_GT(sharp, blurred + blurred / 50) << sharp << " against " << blurred;
  // A click at 1.5 on Next's middle (687, 492) presses it.
  half.frame({mouseDown(1030, 738)});
  EXPECT_EQ(half.state.page.load(), 1);
}

}  // namespace
