// Pieces of the SDL front end shared between its files.
#pragma once

#include <cstdint>

// 32x32 pixels, 0xAARRGGBB.
void buildWindowIcon(uint32_t pixels[32 * 32]);

// The single-instance lock: false when another copy holds it. The lock is
// released by the system when the process ends, however it ends.
bool takeInstanceLock();
void releaseInstanceLock();

// What an X display offers (x11_display.cpp); known is false where there is
// no X display to ask (Wayland, the console).
struct X11DisplayTraits {
    bool known = false;
    bool directRendering = false;  // a graphics card draws for it
    bool windowManager = false;    // full-screen requests are answered
};
X11DisplayTraits probeX11Display();
