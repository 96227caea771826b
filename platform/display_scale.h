#pragma once
// The scale the system asks of windows on each monitor (Windows: the
// monitor's DPI over 96). Systems without a reliable figure say 1.

// Makes the process draw its own windows at the monitor's real pixels, so
// the system never stretches them. Call before the first window.
void becomeDpiAware();

// The scale of the monitor that holds the desktop point (x, y): 1.5 at
// 144 DPI, 2 at 192. 1 where the system cannot tell.
double systemScaleAt(int x, int y);

// Listens for the system's word that a window's scale changed (Windows:
// WM_DPICHANGED, when the window moves to a monitor of another scale or
// the player changes the scale). Call once the video system is up.
void watchScaleChanges();

// The new scale the system gave since the last call, or 0 when none.
double takeScaleChange();
