// The configuration file and screen: loading, the two questions with their
// release waits, the highest pressed bit winning, X cancelling, and a
// screen-leave request that keeps the stored buttons as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/protected_file.h"
#include "shell/configuration.h"
#include "shell/start_failure.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "spine/input.h"
#include "tests/support/screen_harness.h"

namespace {

const char* const kConfigPath = "data/sd/cfg.am";

struct PadHold {
    uint32_t first;
    uint32_t last;
    int32_t bits;
};

constexpr int32_t padButton(int32_t n) { return 1 << (4 + n); }

FrameScript padAndKeys(std::vector<PadHold> pads, std::vector<KeyHold> keys) {
    FrameScript keyScript = holdKeys(std::move(keys));
    return [pads, keyScript](uint32_t frame) {
        keyScript(frame);
        int32_t bits = 0;
        for (const PadHold& p : pads) {
            if (frame >= p.first && frame <= p.last) bits |= p.bits;
        }
        HeadlessSetPadState(bits);
    };
}

bool readSavedPair(int32_t& first, int32_t& second) {
    uint8_t payload[8];
    if (!tryReadProtectedFile(kConfigPath, payload, 8)) return false;
    auto le = [](const uint8_t* b) {
        return static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
    };
    first = le(payload);
    second = le(payload + 4);
    return true;
}

class ConfigurationScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        startScreens();
        std::remove(kConfigPath);
    }
    void TearDown() override {
        frameState.returnToTitle = false;
        stopScreens();
    }
};

struct ConfigCase {
    const char* name;
    std::vector<PadHold> pads;
    std::vector<KeyHold> keys;
    uint32_t frames;  // frames the screen runs
    bool saved;
    int32_t first, second;  // the saved pair (or the table left in use)
    int32_t okSounds;
};

class ConfigurationCases : public ConfigurationScreen, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(ConfigurationCases, AsksBothButtonsAndSaves) {
    const ConfigCase& c = GetParam();
    input.padBitTable[ButtonFirst] = 14;
    input.padBitTable[ButtonSecond] = 15;
    setFrameScript(padAndKeys(c.pads, c.keys));
    runConfigurationScreen();
    EXPECT_EQ(presentedFrames(), c.frames);
    int32_t first = -1, second = -1;
    EXPECT_EQ(readSavedPair(first, second), c.saved);
    if (c.saved) {
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
    EXPECT_EQ(input.padBitTable[ButtonFirst], c.first);
    EXPECT_EQ(input.padBitTable[ButtonSecond], c.second);
    EXPECT_EQ(soundStarts(music.okSound), c.okSounds);
    EXPECT_EQ(soundStarts(music.cancelSound), c.saved ? 0 : 1);
}

// Frame 1 passes the first release wait, so the first question is asked from
// frame 2 on.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigurationCases,
    ::testing::Values(
        ConfigCase{"Seven Then Two", {{3, 5, padButton(7)}, {8, 8, padButton(2)}}, {}, 8, true, 11, 6, 2},
        ConfigCase{"ThreeAndFiveTogetherTakeFive",
                   {{3, 3, padButton(3) | padButton(5)}, {6, 6, padButton(0)}},
                   {},
                   6,
                   true,
                   9,
                   4,
                   3},
        ConfigCase{"HeldFromTitleWaitsForRelease", {{1, 4, padButton(1)}, {7, 7, padButton(2)}, {9, 9, padButton(1)}},
                   {}, 9, true, 6, 5, 2},
        ConfigCase{"SameButtonForBoth", {{3, 3, padButton(4)}, {5, 5, padButton(4)}}, {}, 5, true, 8, 8, 2},
        ConfigCase{"StickAndHighButtonsAreNotOffered",
                   {{3, 3, 0x0F | padButton(12) | padButton(20)}, {4, 4, padButton(0)}, {6, 6, padButton(11)}},
                   {}, 6, true, 4, 15, 2},
        ConfigCase{"XHeldFromTitleIsWaitedOut", {{6, 6, padButton(3)}, {8, 8, padButton(3)}}, {{KEY_X, 1, 3}}, 8, true,
                   7, 7, 2},
        ConfigCase{"XCancelsFirstQuestion", {}, {{KEY_X, 4, 4}}, 4, false, 14, 15, 0},
        ConfigCase{"XCancelsSecondQuestion", {{3, 3, padButton(7)}}, {{KEY_X, 6, 6}}, 6, false, 14, 15, 1},
        ConfigCase{"XWinsOverPadInSameFrame", {{3, 3, padButton(7)}}, {{KEY_X, 3, 3}}, 3, false, 14, 15, 0}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) {
        std::string name = info.param.name;
        std::erase(name, ' ');
        return name;
    });

// Leaving through the pause menu is no answer: the player's stored buttons
// (in memory and on disk) stay as they were.
TEST_F(ConfigurationScreen, ReturnToTitleDuringFirstQuestionKeepsStoredButtons) {
    input.padBitTable[ButtonFirst] = 9;
    input.padBitTable[ButtonSecond] = 10;
    uint8_t stored[8] = {9, 0, 0, 0, 10, 0, 0, 0};
    ASSERT_TRUE(saveProtectedFile(kConfigPath, stored, 8));
    // The pause menu opens in frame 4's service; down and confirm choose the
    // return to the title on frame 7; the interrupted frame completes and
    // the next service leaves.
    setFrameScript(padAndKeys({}, {{KEY_ESCAPE, 3, 3}, {KEY_DOWN, 5, 5}, {KEY_Z, 7, 7}}));
    runConfigurationScreen();
    EXPECT_EQ(presentedFrames(), 8u);
    int32_t first = -1, second = -1;
    ASSERT_TRUE(readSavedPair(first, second));
    EXPECT_EQ(first, 9);
    EXPECT_EQ(second, 10);
    EXPECT_EQ(input.padBitTable[ButtonFirst], 9);
    EXPECT_EQ(input.padBitTable[ButtonSecond], 10);
}

TEST_F(ConfigurationScreen, ReturnToTitleAfterFirstAnswerSavesNothing) {
    input.padBitTable[ButtonFirst] = 6;
    input.padBitTable[ButtonSecond] = 7;
    FrameScript pads = padAndKeys({{3, 3, padButton(7)}}, {});
    setFrameScript([pads](uint32_t frame) {
        pads(frame);
        if (frame == 9) frameState.returnToTitle = true;
    });
    runConfigurationScreen();
    EXPECT_EQ(presentedFrames(), 9u);
    int32_t first = -1, second = -1;
    EXPECT_FALSE(readSavedPair(first, second)) << "a half-finished choice must not be written";
    EXPECT_EQ(input.padBitTable[ButtonFirst], 6);
    EXPECT_EQ(input.padBitTable[ButtonSecond], 7);
}

TEST_F(ConfigurationScreen, NoPadStaysInFirstQuestion) {
    setFrameScript([](uint32_t frame) {
        if (frame == 500) frameState.returnToTitle = true;
    });
    runConfigurationScreen();
    EXPECT_EQ(presentedFrames(), 500u);
}

TEST_F(ConfigurationScreen, LoadKeepsDefaultsWithoutFileAndTakesStoredValues) {
    resetInput();
    loadConfiguration();
    EXPECT_EQ(input.padBitTable[ButtonFirst], 4);
    EXPECT_EQ(input.padBitTable[ButtonSecond], 5);

    // Values are taken as stored, even ones the screen never writes.
    const uint8_t payload[8] = {11, 0, 0, 0, 20, 0, 0, 0};
    ASSERT_TRUE(saveProtectedFile(kConfigPath, payload, 8));
    loadConfiguration();
    EXPECT_EQ(input.padBitTable[ButtonFirst], 11);
    EXPECT_EQ(input.padBitTable[ButtonSecond], 20);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(input.padBitTable[i], i);
}

TEST_F(ConfigurationScreen, SavedChoiceSurvivesALoad) {
    setFrameScript(padAndKeys({{3, 3, padButton(7)}, {5, 5, padButton(2)}}, {}));
    runConfigurationScreen();
    resetInput();
    loadConfiguration();
    EXPECT_EQ(input.padBitTable[ButtonFirst], 11);
    EXPECT_EQ(input.padBitTable[ButtonSecond], 6);
}

TEST_F(ConfigurationScreen, DamagedFileRefusesTheStartAndStaysAsItWas) {
    const char* const text = "not a protected file at all, just text of some length to check";
    std::FILE* file = std::fopen(kConfigPath, "wb");
    ASSERT_NE(file, nullptr);
    std::fputs(text, file);
    std::fclose(file);
    setDamagedSaveRefusal(refuseDamagedSave);  // as start-up registers it
    EXPECT_EXIT(loadConfiguration(), ::testing::ExitedWithCode(5),
                "configuration .*data/sd/cfg.am cannot be used.*default joypad buttons");
    char back[128] = {};
    file = std::fopen(kConfigPath, "rb");
    ASSERT_NE(file, nullptr);
    std::fread(back, 1, sizeof back - 1, file);
    std::fclose(file);
    EXPECT_STREQ(back, text);
}

// A choice that cannot be written (a file stands where the save folder
// goes) is told on the screen, with the line that it could not be saved, and
// on standard error naming the file; a choice that can be written is not.
TEST_F(ConfigurationScreen, AFailedSaveShowsTheNotSavedLine) {
    constexpr uint32_t kNotSavedColour = 0xF0C020;
    for (bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "blocked" : "writable");
        stopScreens();
        startScreens();
        writePng("data/res/config/config.png", 512, 176, [](int32_t x, int32_t y) -> uint32_t {
            return y >= 150 && y < 173 && x < 491 ? kNotSavedColour : 0xFF00FF;
        });
        if (blocked) {
            std::filesystem::remove_all("data/sd");
            std::ofstream("data/sd") << "in the way";
        }
        int32_t linesSeen = 0;
        FrameScript pads = padAndKeys({{3, 3, padButton(7)}, {5, 5, padButton(2)}}, {{KEY_Z, 9, 9}});
        setFrameScript([&](uint32_t frame) {
            pads(frame);
            if (HeadlessPixel(80, 133) == kNotSavedColour) linesSeen += 1;
        });
        ::testing::internal::CaptureStderr();
        runConfigurationScreen();
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(linesSeen, blocked ? 3 : 0);  // frames 7 to 9: the answer came on 5, Z on 9
        EXPECT_EQ(presentedFrames(), blocked ? 9u : 5u);
        EXPECT_EQ(told.find("torvane: could not save ") == 0 && told.find("data/sd/cfg.am: ") != std::string::npos,
                  blocked)
            << told;
        if (blocked) std::filesystem::remove("data/sd");
    }
}

}  // namespace
