// Seeded random input. Most of the time a random set of held keys lasts a
// random number of frames (Z and the arrows held often, X now and then, all
// released between so menus see fresh presses), or one arrow is tapped alone
// (menus move without confirming), or nothing is pressed for a long while
// (the title's demonstration starts); now and then the joypad
// presses buttons (the configuration screen waits for those); and at random
// moments the pause menu opens and is left by cancel, by resume, or by its
// return-to-title item: keys are released around every step there, so the
// monkey always knows which item the cursor is on and never picks quit.
#include "tools/monkey/monkey_input.h"

#include <random>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "spine/input.h"

namespace {
std::mt19937 rng;
uint32_t holdLeft = 0;
int32_t heldKeys = 0;  // bits: down, left, right, up, Z, X
int32_t padBits = 0;
uint64_t pauseMenus = 0;
bool usePauseMenu = true;

// The pause sequence, one entry per frame: the keys held on that frame.
enum PauseStep : int32_t { Nothing = 0, Escape = 1 << 6 };
int32_t pauseScript[64];
int32_t pauseLength = 0, pauseAt = 0;

const int32_t kKeys[7] = {KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_Z, KEY_X, KEY_ESCAPE};

bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }

void apply(int32_t keys, int32_t pad) {
    // The keys screen may have put an action on a key the monkey never
    // presses (lift on P, pause on Z) and left every menu out of its reach:
    // the monkey plays on with the keys it presses.
    const int32_t defaults[KeyActionCount] = {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_Z, KEY_X, KEY_P};
    for (int32_t action = 0; action < KeyActionCount; ++action) {
        if (keyOfAction(action) != defaults[action]) {
            restoreDefaultKeys();
            break;
        }
    }
    for (int i = 0; i < 7; ++i) HeadlessSetKey(kKeys[i], (keys >> i) & 1);
    HeadlessSetPadState(pad);
}

void planPause() {
    pauseLength = pauseAt = 0;
    auto add = [](int32_t keys, int frames) {
        for (int i = 0; i < frames; ++i) pauseScript[pauseLength++] = keys;
    };
    add(Nothing, 2);
    add(Escape, 1);
    add(Nothing, 3);
    const int choice = std::uniform_int_distribution<int>(0, 2)(rng);
    if (choice == 0) add(1 << 5, 1);  // X: resume
    if (choice == 1) add(1 << 4, 1);  // Z on the first item: resume
    if (choice == 2) {                // down once, then Z: return to title
        add(1 << 0, 1);
        add(Nothing, 2);
        add(1 << 4, 1);
    }
    add(Nothing, 2);
}
// A menu walk: the cursor moved down k times, then confirmed.
void planMenuWalk() {
    pauseLength = pauseAt = 0;
    const int steps = std::uniform_int_distribution<int>(0, 4)(rng);
    for (int i = 0; i < steps; ++i) {
        pauseScript[pauseLength++] = 1 << 0;
        pauseScript[pauseLength++] = Nothing;
        pauseScript[pauseLength++] = Nothing;
    }
    pauseScript[pauseLength++] = 1 << 4;
    pauseScript[pauseLength++] = Nothing;
}
}  // namespace

void monkeyUsePauseMenu(bool use) { usePauseMenu = use; }

void monkeySeed(uint32_t seed) {
    rng.seed(seed);
    holdLeft = 0;
    heldKeys = padBits = 0;
    pauseLength = pauseAt = 0;
    pauseMenus = 0;
}

uint64_t monkeyPauseMenus() { return pauseMenus; }

void monkeyStep(bool inPauseMenu) {
    if (pauseAt < pauseLength) {
        if (pauseScript[pauseAt] == Escape) ++pauseMenus;
        apply(pauseScript[pauseAt++], 0);
        return;
    }
    if (inPauseMenu) {  // opened some other way: leave it by cancel
        apply(chance(0.5) ? 1 << 5 : 0, 0);
        return;
    }
    if (chance(1.0 / 2500) && usePauseMenu) {
        planPause();
        apply(pauseScript[pauseAt++], 0);
        return;
    }
    if (holdLeft == 0) {
        const double pick = std::uniform_real_distribution<double>(0, 1)(rng);
        if (heldKeys != 0 || pick < 0.3) {
            heldKeys = 0;  // a gap, so the next keys are fresh presses
            holdLeft = std::uniform_int_distribution<uint32_t>(1, 4)(rng);
        } else if (pick < 0.5) {
            // One arrow tapped alone: walks menus without confirming.
            heldKeys = 1 << std::uniform_int_distribution<int>(0, 3)(rng);
            holdLeft = std::uniform_int_distribution<uint32_t>(1, 3)(rng);
        } else if (pick < 0.6) {
            planMenuWalk();
            apply(pauseScript[pauseAt++], 0);
            return;
        } else if (pick < 0.63) {
            // Hands off for a while: the title's demonstration, menus
            // closing by themselves, screens running on.
            heldKeys = 0;
            holdLeft = std::uniform_int_distribution<uint32_t>(300, 1500)(rng);
        } else {
            heldKeys = 0;
            const double odds[6] = {0.15, 0.3, 0.45, 0.2, 0.45, 0.08};
            for (int i = 0; i < 6; ++i)
                if (chance(odds[i])) heldKeys |= 1 << i;
            holdLeft = std::uniform_int_distribution<uint32_t>(1, 90)(rng);
        }
        // The joypad: now and then a few of its buttons (bits 4..15).
        padBits = chance(0.04) ? static_cast<int32_t>(std::uniform_int_distribution<int>(1, 0xFFF)(rng)) << 4 : 0;
    }
    --holdLeft;
    apply(heldKeys, padBits);
}
