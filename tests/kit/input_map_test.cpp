// Key and pad mapping from SDL's scancodes and controller state.
#include <gtest/gtest.h>

#include <SDL_gamecontroller.h>
#include <SDL_scancode.h>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "kit/kit_internal.h"

namespace {
// Checks the conversions between SDL's input values and the kit's own codes, then the same input
// as a game reads it, and last the placing of the 640x480 picture in an output. Most tests are
// tables run through one pure conversion, so a new key, button or size is a new row. The scripted
// test differs: it sets state through the Headless calls and reads it back through IsKeyDown,
// ReadPadState and PumpMessages, with a reset at both ends.
TEST(InputMap, ScancodesToGameKeyCodes) {
    const struct {
        int scancode, code;
    } cases[] = {{SDL_SCANCODE_ESCAPE, 1}, {SDL_SCANCODE_Z, 44},    {SDL_SCANCODE_X, 45},   {SDL_SCANCODE_UP, 200},
                 {SDL_SCANCODE_LEFT, 203}, {SDL_SCANCODE_RIGHT, 205}, {SDL_SCANCODE_DOWN, 208}, {SDL_SCANCODE_A, 30},
                 {SDL_SCANCODE_RETURN, 28}, {SDL_SCANCODE_KP_8, 72},   {SDL_SCANCODE_P, 25},   {SDL_SCANCODE_SPACE, 57},
                 {SDL_SCANCODE_RCTRL, 157}, {SDL_SCANCODE_F13, 0},     {SDL_SCANCODE_CAPSLOCK, 0}, {0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(kitKeyCodeForScancode(c.scancode), c.code) << c.scancode;
        // The way back, which IsKeyDown takes.
        if (c.code != 0) {
            // Code 0 means no key and is shared by several scancodes, so it has no single way back
            // and is left out here.
            EXPECT_EQ(kitScancodeForKeyCode(c.code), c.scancode) << c.code;
        }
    }
    EXPECT_EQ(kitScancodeForKeyCode(0), 0);
    EXPECT_EQ(kitScancodeForKeyCode(58), 0);  // Caps Lock: not read
}

TEST(InputMap, DirectionsFromDpadAndStickWithDeadZone) {
    struct Case {
        KitPadSnapshot pad;
        int32_t bits;
    };
    std::vector<Case> cases;
    KitPadSnapshot p;
    cases.push_back({p, 0});
    // Clearing the snapshot before each case keeps an earlier direction from adding its bit to the
    // next one.
    p = {};
    p.dpadDown = true;
    cases.push_back({p, 1});
    p = {};
    p.dpadLeft = true;
    p.dpadUp = true;
    cases.push_back({p, 2 | 8});
    p = {};
    p.axisX = 32767;
    cases.push_back({p, 4});
    p = {};
    // One step past the dead zone already counts, on both axes at once: left is 2 and a positive Y
    // is down, 1, giving 3. The next case shows that the limit itself is still neutral.
    p.axisX = -kPadDeadZone - 1;
    p.axisY = kPadDeadZone + 1;
    cases.push_back({p, 2 | 1});
    p = {};
    p.axisX = kPadDeadZone;  // inside the dead zone
    p.axisY = -kPadDeadZone;
    cases.push_back({p, 0});
    p = {};
    // The lowest 16-bit value has no positive twin, so code that negated it in 16 bits would
    // overflow.
    p.axisY = -32768;
    cases.push_back({p, 8});
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(kitPadBits(cases[i].pad), cases[i].bits) << i;
}

TEST(InputMap, ButtonsBottomFaceFirstThenSdlOrder) {
    // Bits 0 to 3 belong to the directions, so buttons start at bit 4. SDL numbers the d-pad
    // between the right shoulder and MISC1, and those entries take no bit, which is why 14 is
    // followed directly by 15.
    const struct {
        SDL_GameControllerButton button;
        int bit;
    } cases[] = {{SDL_CONTROLLER_BUTTON_A, 4},         {SDL_CONTROLLER_BUTTON_B, 5},
                 {SDL_CONTROLLER_BUTTON_X, 6},         {SDL_CONTROLLER_BUTTON_Y, 7},
                 {SDL_CONTROLLER_BUTTON_BACK, 8},      {SDL_CONTROLLER_BUTTON_GUIDE, 9},
                 {SDL_CONTROLLER_BUTTON_START, 10},    {SDL_CONTROLLER_BUTTON_LEFTSTICK, 11},
                 {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 12}, {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 13},
                 {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 14}, {SDL_CONTROLLER_BUTTON_MISC1, 15}};
    for (const auto& c : cases) {
        KitPadSnapshot pad;
        pad.buttons[c.button] = true;
        EXPECT_EQ(kitPadBits(pad), 1 << c.bit) << c.button;
    }
    KitPadSnapshot dpadOnly;
    dpadOnly.buttons[SDL_CONTROLLER_BUTTON_DPAD_UP] = true;  // directions come from the d-pad fields
    EXPECT_EQ(kitPadBits(dpadOnly), 0);
}

TEST(InputMap, HeadlessScriptedState) {
    HeadlessReset();
    EXPECT_EQ(IsKeyDown(KEY_Z), 0);
    HeadlessSetKey(KEY_Z, true);
    EXPECT_EQ(IsKeyDown(KEY_Z), 1);
    EXPECT_EQ(IsKeyDown(KEY_X), 0);
    HeadlessReleaseAllKeys();
    EXPECT_EQ(IsKeyDown(KEY_Z), 0);
    HeadlessSetPadState(0x31);
    EXPECT_EQ(ReadPadState(1), 0x31);
    EXPECT_EQ(ReadPadState(2), 0);
    EXPECT_EQ(PumpMessages(), 0);
    HeadlessCloseWindow();
    EXPECT_EQ(PumpMessages(), -1);
    // The close is not used up by being read: it is reported again until a reset.
    EXPECT_EQ(PumpMessages(), -1);
    HeadlessReset();
    EXPECT_EQ(PumpMessages(), 0);
}
}  // namespace

namespace {
TEST(PictureRect, WholeScaleWhereItFitsCentredWithBorders) {
    struct Case {
        int32_t outW, outH;
        KitRect expected;
    };
    // From 640x480 up, the smaller whole scale wins: 1920x1080 allows 3 across and 2 down, so 2
    // gives 1280x960 with borders of 320 and 60. Below that the picture shrinks in proportion: at
    // 600x400 the height limits it, 400 * 640 / 480 is cut to 533, and half of the 67 left over is
    // cut to 33.
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}},       {1280, 960, {0, 0, 1280, 960}},   {1920, 1080, {320, 60, 1280, 960}},
        {1280, 1024, {0, 32, 1280, 960}},   {1366, 768, {363, 144, 640, 480}}, {2560, 1440, {320, 0, 1920, 1440}},
        {3840, 2160, {640, 120, 2560, 1920}},   {800, 600, {80, 60, 640, 480}},   {320, 240, {0, 0, 320, 240}},
        {600, 400, {33, 0, 533, 400}},
    };
    for (const Case& c : cases) {
        KitRect r = kitPictureRect(c.outW, c.outH);
        EXPECT_EQ(r.x, c.expected.x) << c.outW << "x" << c.outH;
        EXPECT_EQ(r.y, c.expected.y) << c.outW << "x" << c.outH;
        EXPECT_EQ(r.width, c.expected.width) << c.outW << "x" << c.outH;
        EXPECT_EQ(r.height, c.expected.height) << c.outW << "x" << c.outH;
    }
}
}  // namespace
