// A button held from the screen before a game (Z held through the
// information pages) must look the same to the recorded game and to its
// playback: pressed on the first frame. The recording once saw it as held
// and the playback as pressed, and the replayed game went another way.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/protected_file.h"
#include "records/replay.h"
#include "records/scores.h"
#include "spine/input.h"

namespace fs = std::filesystem;

TEST(HeldButtonAtGameStart, RecordingAndPlaybackSeeTheSameButtonStates) {
    fs::remove_all("data");
    saveFormatVersion = 3;
    HeadlessReset();
    resetInput();
    struct Frame {
        bool z, right;
    };
    const Frame frames[] = {{true, false}, {true, true}, {false, true}, {true, false}, {false, false}};

    // The screen before the game: Z and right held for a while.
    HeadlessSetKey(KEY_Z, true);
    HeadlessSetKey(KEY_RIGHT, true);
    captureInput();
    captureInput();
    ASSERT_EQ(input.buttonState[ButtonFirst], 2);

    scores.currentEntry.recordCount = 0;
    startRecording("data/sd/rheld.am");
    std::vector<std::array<uint8_t, 6>> recorded;
    for (const Frame& f : frames) {
        HeadlessSetKey(KEY_Z, f.z);
        HeadlessSetKey(KEY_RIGHT, f.right);
        captureInput();
        std::array<uint8_t, 6> states;
        std::copy(input.buttonState, input.buttonState + 6, states.begin());
        recorded.push_back(states);
    }
    EXPECT_EQ(recorded[0][ButtonFirst], 1);  // pressed on the game's first frame
    saveRecording();  // the entry keeps the number of records written
    const int32_t records = scores.currentEntry.recordCount;

    // The replay screen: its own keys are up when the playback starts.
    HeadlessReleaseAllKeys();
    captureInput();
    ASSERT_TRUE(startPlayback("data/sd/rheld.am", records, false));
    for (size_t k = 0; k < recorded.size(); ++k) {
        captureInput();
        for (int b = 0; b < 6; ++b) EXPECT_EQ(input.buttonState[b], recorded[k][b]) << "frame " << k << " button " << b;
    }
    endPlayback();
    resetInput();
}
