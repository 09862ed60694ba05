// Input capture: press states, opposite directions, recording of changes,
// playback of recorded bits and the viewer's skip.
#include <gtest/gtest.h>

#include <vector>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "spine/frame_service.h"
#include "spine/input.h"
#include "spine/record_list.h"

namespace {
class InputCapture : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessReset();
        ASSERT_EQ(InitKit(), 0);
        resetInput();
        resetFrameService();
    }
    void TearDown() override {
        deleteRecordList(replayRecords);
        resetInput();
        ShutdownKit();
    }
    void startRecordingList() {
        replayRecords = newRecordList();
        recording = true;
        replayFrame = 0;
        lastReplayBits = 0;
    }
    void startPlaybackOf(const std::vector<ReplayRecord>& records) {
        replayRecords = newRecordList();
        for (const auto& r : records) appendRecord(*replayRecords, sizeof r, &r);
        replayRecords->cursor = replayRecords->head;
        playbackActive = true;
        replayFrame = 0;
        lastReplayBits = 0;
    }
};
}  // namespace

TEST_F(InputCapture, PressStatesGoOneTwoTwoAndRestart) {
    const uint8_t expected[] = {1, 2, 2, 0, 1};
    const bool held[] = {true, true, true, false, true};
    for (int i = 0; i < 5; ++i) {
        HeadlessSetKey(KEY_Z, held[i]);
        captureInput();
        EXPECT_EQ(buttonState[ButtonFirst], expected[i]) << i;
    }
}

TEST_F(InputCapture, PadAndKeyCountOnceAndTheTableRoutesPadBits) {
    HeadlessSetKey(KEY_Z, true);
    HeadlessSetPadState(1 << 4);  // pad button 0
    captureInput();
    EXPECT_EQ(buttonState[ButtonFirst], 1);
    HeadlessSetKey(KEY_Z, false);
    captureInput();
    EXPECT_EQ(buttonState[ButtonFirst], 2);
    padBitTable[ButtonFirst] = 11;  // pad button 7
    captureInput();
    EXPECT_EQ(buttonState[ButtonFirst], 0);
    HeadlessSetPadState(1 << 11);
    captureInput();
    EXPECT_EQ(buttonState[ButtonFirst], 1);
    HeadlessSetPadState(1 << 1);  // stick left
    captureInput();
    EXPECT_EQ(buttonState[ButtonLeft], 1);
}

TEST_F(InputCapture, OppositeDirectionsCancelButAreRecorded) {
    startRecordingList();
    HeadlessSetKey(KEY_LEFT, true);
    HeadlessSetKey(KEY_RIGHT, true);
    captureInput();
    EXPECT_EQ(buttonState[ButtonLeft], 0);
    EXPECT_EQ(buttonState[ButtonRight], 0);
    ASSERT_EQ(replayRecords->count, 1);
    auto* r = static_cast<ReplayRecord*>(replayRecords->tail->data);
    EXPECT_EQ(r->bits, (1 << ButtonLeft) | (1 << ButtonRight));
    HeadlessSetKey(KEY_RIGHT, false);
    captureInput();
    EXPECT_EQ(buttonState[ButtonLeft], 1);  // counts as newly pressed
    HeadlessSetKey(KEY_UP, true);
    HeadlessSetKey(KEY_DOWN, true);
    captureInput();
    EXPECT_EQ(buttonState[ButtonUp], 0);
    EXPECT_EQ(buttonState[ButtonDown], 0);
    EXPECT_EQ(buttonState[ButtonLeft], 2);
}

TEST_F(InputCapture, RecordingStoresOnlyChangesWithTheirFrames) {
    startRecordingList();
    const bool held[] = {false, false, true, true, true, false, false};
    for (bool h : held) {
        HeadlessSetKey(KEY_Z, h);
        captureInput();
    }
    EXPECT_EQ(replayFrame, 7u);
    ASSERT_EQ(replayRecords->count, 2);
    auto* first = static_cast<ReplayRecord*>(replayRecords->head->data);
    auto* second = static_cast<ReplayRecord*>(replayRecords->tail->data);
    EXPECT_EQ(first->frame, 2u);
    EXPECT_EQ(first->bits, 1 << ButtonFirst);
    EXPECT_EQ(second->frame, 5u);
    EXPECT_EQ(second->bits, 0);
}

TEST_F(InputCapture, PausedCaptureIsLiveAndNeitherRecordsNorAdvances) {
    startRecordingList();
    paused = true;
    HeadlessSetKey(KEY_Z, true);
    captureInput();
    EXPECT_EQ(buttonState[ButtonFirst], 1);
    EXPECT_EQ(replayFrame, 0u);
    EXPECT_EQ(replayRecords->count, 0);
}

TEST_F(InputCapture, PlaybackFollowsTheRecordsAndIgnoresLiveDirections) {
    startPlaybackOf({{1, 1 << ButtonRight}, {3, 0}});
    HeadlessSetKey(KEY_DOWN, true);
    const uint8_t expectRight[] = {0, 1, 2, 0, 0, 0};
    for (int f = 0; f < 6; ++f) {
        captureInput();
        EXPECT_EQ(buttonState[ButtonRight], expectRight[f]) << f;
        EXPECT_EQ(buttonState[ButtonDown], 0) << f;
    }
    EXPECT_EQ(replayRecords->cursor, nullptr);
    EXPECT_EQ(replayFrame, 4u);  // the frame count stops once every record is played
    EXPECT_FALSE(stopPlayback);
}

TEST_F(InputCapture, LiveConfirmSkipsButStopsOnlyFromFrameThirty) {
    startPlaybackOf({{1000, 0}});
    HeadlessSetKey(KEY_Z, true);
    for (int f = 0; f < 29; ++f) {
        captureInput();
        EXPECT_EQ(buttonState[ButtonFirst], 1) << f;
        EXPECT_FALSE(stopPlayback) << f;
    }
    captureInput();  // replayFrame reaches 30 in this capture
    EXPECT_TRUE(stopPlayback);
    stopPlayback = false;
}

TEST_F(InputCapture, APlaybackWithoutRecordsHoldsNothing) {
    startPlaybackOf({});
    for (int f = 0; f < 5; ++f) {
        captureInput();
        for (int i = 0; i < 6; ++i) EXPECT_EQ(buttonState[i], 0);
    }
}

namespace {
// One captured frame of a script: the live keys held, and whether the pause
// menu is open.
struct ScriptFrame {
    bool z;
    bool x;
    bool paused;
};

std::vector<std::vector<uint8_t>> capturedStates(const std::vector<ScriptFrame>& script) {
    std::vector<std::vector<uint8_t>> states;
    for (const auto& f : script) {
        HeadlessSetKey(KEY_Z, f.z);
        HeadlessSetKey(KEY_X, f.x);
        paused = f.paused;
        captureInput();
        if (!f.paused) states.emplace_back(buttonState, buttonState + 6);
    }
    paused = false;
    return states;
}
}  // namespace

// A game is recorded with a pause in it, closed by a button that is still held
// afterwards; played back without the pause, every game frame must show the
// same press states (a state 1 that only the playback sees advances a novel
// line there and the whole replay drifts).
TEST_F(InputCapture, APauseInARecordingDoesNotChangeWhatThePlaybackSees) {
    struct Case {
        const char* name;
        std::vector<ScriptFrame> script;
    };
    const Case cases[] = {
        {"closed with X, X still held",
         {{false, false, false}, {false, false, true}, {false, true, true}, {false, true, false},
          {false, true, false}, {false, false, false}, {false, true, false}, {false, false, false}}},
        {"closed with Z, Z still held",
         {{false, false, false}, {false, false, true}, {true, false, true}, {true, false, false},
          {true, false, false}, {false, false, false}, {true, false, false}}},
        {"Z held before, let go and pressed again in the menu",
         {{true, false, false}, {true, false, true}, {false, false, true}, {true, false, true},
          {true, false, false}, {false, false, false}, {true, false, false}}},
        {"Z held before, let go in the menu, pressed right after it",
         {{true, false, false}, {true, false, true}, {false, true, true}, {true, false, false},
          {true, false, false}}},
    };
    for (const auto& c : cases) {
        resetInput();
        deleteRecordList(replayRecords);
        startRecordingList();
        auto recorded = capturedStates(c.script);
        recording = false;
        std::vector<ReplayRecord> records;
        for (RecordNode* n = replayRecords->head; n; n = n->next) records.push_back(*static_cast<ReplayRecord*>(n->data));
        deleteRecordList(replayRecords);
        resetInput();
        HeadlessReleaseAllKeys();
        startPlaybackOf(records);
        for (size_t f = 0; f < recorded.size(); ++f) {
            captureInput();
            EXPECT_EQ(std::vector<uint8_t>(buttonState, buttonState + 6), recorded[f]) << c.name << ", frame " << f;
        }
        deleteRecordList(replayRecords);
    }
}

TEST_F(InputCapture, ThePressThatClosesTheMenuDoesNotReachTheRecordedGame) {
    startRecordingList();
    auto states = capturedStates({{false, false, false}, {false, false, true}, {true, false, true},
                                  {true, false, false}, {true, false, false}, {false, false, false},
                                  {true, false, false}});
    const uint8_t expectedZ[] = {0, 0, 0, 0, 1};
    ASSERT_EQ(states.size(), 5u);
    for (size_t f = 0; f < states.size(); ++f) EXPECT_EQ(states[f][ButtonFirst], expectedZ[f]) << f;
    ASSERT_EQ(replayRecords->count, 1);
    auto* only = static_cast<ReplayRecord*>(replayRecords->head->data);
    EXPECT_EQ(only->frame, 4u);
    EXPECT_EQ(only->bits, 1 << ButtonFirst);
}

// The viewer pauses a playback while the recorded Z is held and resumes it;
// the playback goes on with the states it would have had, and the Z that
// closed the menu neither presses button 4 nor stops the playback.
TEST_F(InputCapture, APausedPlaybackResumesInStepAndIsNotStoppedByTheResumingPress) {
    startPlaybackOf({{0, 1 << ButtonFirst}, {1000, 0}});
    for (int f = 0; f < 40; ++f) captureInput();
    EXPECT_EQ(buttonState[ButtonFirst], 2);
    auto states = capturedStates({{false, false, true}, {true, false, true}, {true, false, false},
                                  {true, false, false}, {false, false, false}});
    for (size_t f = 0; f < states.size(); ++f) EXPECT_EQ(states[f][ButtonFirst], 2) << f;
    EXPECT_FALSE(stopPlayback);
    HeadlessSetKey(KEY_Z, true);
    captureInput();
    EXPECT_TRUE(stopPlayback);
    stopPlayback = false;
}
