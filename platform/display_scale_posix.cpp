#include "platform/display_scale.h"

// X11 gives no DPI a window can trust (Xvfb and many desktops say 96
// whatever the screen is); TKR_SETUP_SCALE sets the scale there.
void becomeDpiAware() {}

double systemScaleAt(int, int) { return 1.0; }

void watchScaleChanges() {}

double takeScaleChange() { return 0.0; }
