// The browser's pad mapping gives the same pad bits as the SDL front end for
// the same controller: every button of the Gamepad API's standard mapping on
// its own and together, and the stick on both sides of the dead zone.
#include <gtest/gtest.h>

#include <SDL_gamecontroller.h>

#include "kit/kit_internal.h"
#include "kit/web/web_front.h"

namespace {
// Standard-mapping button n is this SDL controller button (-1: the
// triggers, which SDL reports as axes).
constexpr int kSdlButton[17] = {
    SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,         SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    -1,                              -1,                               SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,     SDL_CONTROLLER_BUTTON_LEFTSTICK,  SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_DPAD_UP,   SDL_CONTROLLER_BUTTON_DPAD_DOWN,  SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_GUIDE};

KitPadSnapshot asSdl(const WebPadSnapshot& web, int32_t axisX, int32_t axisY) {
    KitPadSnapshot pad;
    for (int n = 0; n < 17; ++n)
        if (web.buttons[n] && kSdlButton[n] >= 0) pad.buttons[kSdlButton[n]] = true;
    pad.dpadUp = web.buttons[12];
    pad.dpadDown = web.buttons[13];
    pad.dpadLeft = web.buttons[14];
    pad.dpadRight = web.buttons[15];
    pad.axisX = axisX;
    pad.axisY = axisY;
    return pad;
}

TEST(WebPad, EachButtonGivesTheSdlBit) {
    for (int n = 0; n < 17; ++n) {
        WebPadSnapshot web;
        web.buttons[n] = true;
        EXPECT_EQ(webPadBits(web), kitPadBits(asSdl(web, 0, 0))) << "button " << n;
    }
    WebPadSnapshot web;
    EXPECT_EQ(webPadBits(web), 0);
    web.buttons[0] = true;
    EXPECT_EQ(webPadBits(web), 1 << 4) << "bottom face button is pad button 0 (Z)";
    web = {};
    web.buttons[1] = true;
    EXPECT_EQ(webPadBits(web), 1 << 5) << "right face button is pad button 1 (X)";
}

TEST(WebPad, ButtonsTogether) {
    for (uint32_t mask : {0x1FFFFu, 0x0F00Fu, 0x10F30u, 0x0A5A5u, 0x15A5Au}) {
        WebPadSnapshot web;
        for (int n = 0; n < 17; ++n) web.buttons[n] = (mask >> n) & 1;
        EXPECT_EQ(webPadBits(web), kitPadBits(asSdl(web, 0, 0))) << std::hex << mask;
    }
}

TEST(WebPad, StickAgainstTheDeadZone) {
    const struct {
        double x, y;
        int32_t sdlX, sdlY;
    } cases[] = {
        {0, 0, 0, 0},           {1, 0, 32767, 0},        {-1, 0, -32768, 0},     {0, 1, 0, 32767},
        {0, -1, 0, -32768},     {0.25, -0.25, 8191, -8192}, {0.24, 0.24, 7864, 7864}, {-0.2442, 0.2442, -8002, 8001},
        {-0.2441, 0.2441, -7998, 7998}, {2.0, -2.0, 32767, -32768},
    };
    for (const auto& c : cases) {
        WebPadSnapshot web;
        web.axisX = c.x;
        web.axisY = c.y;
        EXPECT_EQ(webPadBits(web), kitPadBits(asSdl(web, c.sdlX, c.sdlY))) << c.x << "," << c.y;
    }
}
}  // namespace
