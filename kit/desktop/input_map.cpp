// Keyboard and joypad mapping: SDL scancodes to the key codes the game asks
// for, and a controller's state to the pad bit set.
#include <SDL_gamecontroller.h>
#include <SDL_scancode.h>

#include "kit/kit.h"
#include "kit/kit_internal.h"

int32_t kitKeyCodeForScancode(int32_t scancode) {
    switch (scancode) {
        case SDL_SCANCODE_ESCAPE: return KEY_ESCAPE;
        case SDL_SCANCODE_Z: return KEY_Z;
        case SDL_SCANCODE_X: return KEY_X;
        case SDL_SCANCODE_UP: return KEY_UP;
        case SDL_SCANCODE_LEFT: return KEY_LEFT;
        case SDL_SCANCODE_RIGHT: return KEY_RIGHT;
        case SDL_SCANCODE_DOWN: return KEY_DOWN;
        default: return 0;
    }
}

// Pad button order: the bottom face button is 0, the right face button 1,
// then the rest in SDL's own order.
int32_t kitPadBits(const KitPadSnapshot& pad) {
    int32_t bits = 0;
    if (pad.dpadDown || pad.axisY > kPadDeadZone) bits |= 1;
    if (pad.dpadLeft || pad.axisX < -kPadDeadZone) bits |= 2;
    if (pad.dpadRight || pad.axisX > kPadDeadZone) bits |= 4;
    if (pad.dpadUp || pad.axisY < -kPadDeadZone) bits |= 8;
    int n = 0;
    auto put = [&](int sdlButton) {
        if (n < 24 && sdlButton >= 0 && sdlButton < 32 && pad.buttons[sdlButton]) bits |= 1 << (4 + n);
        ++n;
    };
    put(SDL_CONTROLLER_BUTTON_A);
    put(SDL_CONTROLLER_BUTTON_B);
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
        if (b == SDL_CONTROLLER_BUTTON_A || b == SDL_CONTROLLER_BUTTON_B) continue;
        if (b >= SDL_CONTROLLER_BUTTON_DPAD_UP && b <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT) continue;
        put(b);
    }
    return bits;
}
