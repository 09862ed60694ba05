// The player's own keys: a key given to an action that another action had is
// swapped; Escape is never given and always opens the pause menu, whatever
// key pause has; the game buttons (and so every menu) follow the keys.
#include <gtest/gtest.h>

#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "spine/frame_service.h"
#include "spine/input.h"
#include "tests/support/screen_harness.h"

namespace {

class OwnKeys : public ::testing::Test {
  protected:
    void SetUp() override { startScreens(); }
    void TearDown() override {
        frameState.returnToTitle = false;
        stopScreens();
    }
};

std::vector<int32_t> allKeys() {
    std::vector<int32_t> keys;
    for (int32_t a = 0; a < KeyActionCount; ++a) keys.push_back(keyOfAction(a));
    return keys;
}

TEST_F(OwnKeys, DefaultsAreArrowsZXAndP) {
    EXPECT_EQ(allKeys(), (std::vector<int32_t>{KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_Z, KEY_X, KEY_P}));
}

TEST_F(OwnKeys, AKeyInUseSwapsWithTheActionThatHadIt) {
    struct Case {
        const char* name;
        int32_t action, key;
        std::vector<int32_t> after;
    };
    const Case cases[] = {
        {"free key", ActionLift, 57, {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, 57, KEY_X, KEY_P}},
        {"lift takes cancel's X", ActionLift, KEY_X, {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_X, KEY_Z, KEY_P}},
        {"left takes right's", ActionLeft, KEY_RIGHT, {KEY_RIGHT, KEY_LEFT, KEY_UP, KEY_DOWN, KEY_Z, KEY_X, KEY_P}},
        {"pause takes Z", ActionPause, KEY_Z, {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_P, KEY_X, KEY_Z}},
        {"its own key", ActionUp, KEY_UP, {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_Z, KEY_X, KEY_P}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restoreDefaultKeys();
        EXPECT_TRUE(assignKey(c.action, c.key));
        EXPECT_EQ(allKeys(), c.after);
        const std::vector<int32_t> keys = allKeys();
        EXPECT_TRUE(keysAreUsable(keys.data())) << "no key drives two actions";
    }
}

TEST_F(OwnKeys, EscapeAndNonsenseAreNeverGiven) {
    for (int32_t key : {static_cast<int32_t>(KEY_ESCAPE), 0, -3, 256}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(assignKey(ActionPause, key));
        EXPECT_FALSE(assignKey(ActionLift, key));
    }
    EXPECT_EQ(allKeys(), (std::vector<int32_t>{KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_Z, KEY_X, KEY_P}));
    const int32_t withEscape[KeyActionCount] = {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_Z, KEY_ESCAPE, KEY_P};
    const int32_t twice[KeyActionCount] = {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_Z, KEY_Z, KEY_P};
    EXPECT_FALSE(keysAreUsable(withEscape));
    EXPECT_FALSE(keysAreUsable(twice));
}

// The buttons follow the keys: the new key presses the button, the old one
// no longer does.
TEST_F(OwnKeys, ButtonsFollowTheKeys) {
    ASSERT_TRUE(assignKey(ActionLift, 57));  // Space
    ASSERT_TRUE(assignKey(ActionLeft, 30));  // A
    HeadlessSetKey(57, true);
    HeadlessSetKey(30, true);
    captureInput();
    EXPECT_EQ(input.buttonState[ButtonFirst], 1);
    EXPECT_EQ(input.buttonState[ButtonLeft], 1);
    HeadlessReleaseAllKeys();
    HeadlessSetKey(KEY_Z, true);
    HeadlessSetKey(KEY_LEFT, true);
    captureInput();
    EXPECT_EQ(input.buttonState[ButtonFirst], 0);
    EXPECT_EQ(input.buttonState[ButtonLeft], 0);
}

// A screen of plain frame services; the frames on which the pause menu was
// open.
std::vector<uint32_t> pausedFrames(std::vector<KeyHold> holds, int32_t frames) {
    std::vector<uint32_t> paused;
    FrameScript keys = holdKeys(std::move(holds));
    setFrameScript([&paused, keys](uint32_t frame) {
        if (frameState.paused) paused.push_back(frame);
        keys(frame);
    });
    for (int32_t n = 0; n < frames && !serviceFrame(); ++n) {
    }
    setFrameScript(nullptr);
    return paused;
}

TEST_F(OwnKeys, EscapeAlwaysPausesAndSoDoesThePauseKey) {
    struct Case {
        const char* name;
        int32_t pauseKey;  // given to pause first (0: the default P)
        int32_t pressed;
        bool pauses;
    };
    const Case cases[] = {
        {"Escape, default keys", 0, KEY_ESCAPE, true},
        {"P, default keys", 0, KEY_P, true},
        {"Escape, pause on Q", 16, KEY_ESCAPE, true},
        {"Q, pause on Q", 16, 16, true},
        {"P no longer, pause on Q", 16, KEY_P, false},
        {"Escape, pause on Z (P went to lift)", KEY_Z, KEY_ESCAPE, true},
        {"Z, pause on Z", KEY_Z, KEY_Z, true},
        {"X never pauses", 0, KEY_X, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stopScreens();
        startScreens();
        if (c.pauseKey) {
            ASSERT_TRUE(assignKey(ActionPause, c.pauseKey));
        }
        // The key on frame 3 opens the menu in frame 4's service; the
        // cancel key (X) closes it on frame 8.
        const std::vector<uint32_t> paused = pausedFrames({{c.pressed, 3, 3}, {KEY_X, 8, 8}}, 20);
        EXPECT_EQ(paused.empty(), !c.pauses);
        EXPECT_FALSE(frameState.paused);
    }
}

}  // namespace
