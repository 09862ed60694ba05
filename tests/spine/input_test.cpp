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
// Fixture for tests that drive captureInput frame by frame: they set simulated keys or pad bits,
// capture once, then read the global input. Since input and frameState outlive a single test, both
// are reset before each one. At most one of the two start helpers is in effect at a time, as both
// put their list into input.replayRecords.
class InputCapture : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessReset();
        ASSERT_EQ(InitKit(), 0);
        resetInput();
        resetFrameService();
    }
    void TearDown() override {
        deleteRecordList(input.replayRecords);
        resetInput();
        ShutdownKit();
    }
    // Starts at frame 0 with no buttons as the last known bits, so idle frames at the beginning
    // add no record; the first one appears when the held bits differ from 0.
    void startRecordingList() {
        input.replayRecords = newRecordList();
        input.recording = true;
        input.replayFrame = 0;
        input.lastReplayBits = 0;
    }
    // A record gives the full set of held buttons from its frame on, not a single press: {1,
    // Right} and {3, 0} hold Right during frames 1 and 2.
    void startPlaybackOf(const std::vector<ReplayRecord>& records) {
        input.replayRecords = newRecordList();
        for (const auto& r : records) appendRecord(*input.replayRecords, sizeof r, &r);
        // Playback reads from the cursor, which can be set to the first node only after the
        // records have been appended.
        input.replayRecords->cursor = input.replayRecords->head;
        input.playbackActive = true;
        input.replayFrame = 0;
        input.lastReplayBits = 0;
    }
};
}  // namespace

// State 1 marks the first frame of a press, 2 each further frame it is held, and 0 a released
// button. Letting go for one frame is enough to get a new 1.
TEST_F(InputCapture, PressStatesGoOneTwoTwoAndRestart) {
    const uint8_t expected[] = {1, 2, 2, 0, 1};
    const bool held[] = {true, true, true, false, true};
    for (int i = 0; i < 5; ++i) {
        HeadlessSetKey(KEY_Z, held[i]);
        captureInput();
        EXPECT_EQ(input.buttonState[ButtonFirst], expected[i]) << i;
    }
}

// The table holds bit numbers of the pad state, where pad button n is bit n + 4: button 0 is bit 4
// and button 7 is bit 11. Key and pad are merged before the press state is worked out, so handing
// the hold over from key to pad gives 2 and not a new 1.
TEST_F(InputCapture, PadAndKeyCountOnceAndTheTableRoutesPadBits) {
    HeadlessSetKey(KEY_Z, true);
    HeadlessSetPadState(1 << 4);  // pad button 0
    captureInput();
    EXPECT_EQ(input.buttonState[ButtonFirst], 1);
    HeadlessSetKey(KEY_Z, false);
    captureInput();
    EXPECT_EQ(input.buttonState[ButtonFirst], 2);
    // Bit 4 is still set on the pad but no longer belongs to this button, so the state falls to 0
    // until bit 11 is set.
    input.padBitTable[ButtonFirst] = 11;  // pad button 7
    captureInput();
    EXPECT_EQ(input.buttonState[ButtonFirst], 0);
    HeadlessSetPadState(1 << 11);
    captureInput();
    EXPECT_EQ(input.buttonState[ButtonFirst], 1);
    HeadlessSetPadState(1 << 1);  // stick left
    captureInput();
    EXPECT_EQ(input.buttonState[ButtonLeft], 1);
}

// The record keeps the raw held bits and only the press states have opposites cancelled. Playback
// can thus apply the same cancelling to the same bits.
TEST_F(InputCapture, OppositeDirectionsCancelButAreRecorded) {
    startRecordingList();
    HeadlessSetKey(KEY_LEFT, true);
    HeadlessSetKey(KEY_RIGHT, true);
    captureInput();
    EXPECT_EQ(input.buttonState[ButtonLeft], 0);
    EXPECT_EQ(input.buttonState[ButtonRight], 0);
    ASSERT_EQ(input.replayRecords->count, 1);
    auto* r = static_cast<ReplayRecord*>(input.replayRecords->tail->data);
    EXPECT_EQ(r->bits, (1 << ButtonLeft) | (1 << ButtonRight));
    HeadlessSetKey(KEY_RIGHT, false);
    captureInput();
    EXPECT_EQ(input.buttonState[ButtonLeft], 1);  // counts as newly pressed
    // Each axis cancels on its own: Up and Down drop out while Left goes on from 1 to 2.
    HeadlessSetKey(KEY_UP, true);
    HeadlessSetKey(KEY_DOWN, true);
    captureInput();
    EXPECT_EQ(input.buttonState[ButtonUp], 0);
    EXPECT_EQ(input.buttonState[ButtonDown], 0);
    EXPECT_EQ(input.buttonState[ButtonLeft], 2);
}

// A record carries the value of replayFrame before that capture advances it. The press in the
// third capture is therefore stored as frame 2 and the release in the sixth as frame 5, while the
// counter ends at 7 after seven captures.
TEST_F(InputCapture, RecordingStoresOnlyChangesWithTheirFrames) {
    startRecordingList();
    const bool held[] = {false, false, true, true, true, false, false};
    for (bool h : held) {
        HeadlessSetKey(KEY_Z, h);
        captureInput();
    }
    EXPECT_EQ(input.replayFrame, 7u);
    ASSERT_EQ(input.replayRecords->count, 2);
    auto* first = static_cast<ReplayRecord*>(input.replayRecords->head->data);
    auto* second = static_cast<ReplayRecord*>(input.replayRecords->tail->data);
    EXPECT_EQ(first->frame, 2u);
    EXPECT_EQ(first->bits, 1 << ButtonFirst);
    EXPECT_EQ(second->frame, 5u);
    EXPECT_EQ(second->bits, 0);
}

// The menu needs live button states, but a paused frame is not a game frame: counting it would
// shift all later records against the game.
TEST_F(InputCapture, PausedCaptureIsLiveAndNeitherRecordsNorAdvances) {
    startRecordingList();
    frameState.paused = true;
    HeadlessSetKey(KEY_Z, true);
    captureInput();
    EXPECT_EQ(input.buttonState[ButtonFirst], 1);
    EXPECT_EQ(input.replayFrame, 0u);
    EXPECT_EQ(input.replayRecords->count, 0);
}

TEST_F(InputCapture, PlaybackFollowsTheRecordsAndIgnoresLiveDirections) {
    startPlaybackOf({{1, 1 << ButtonRight}, {3, 0}});
    HeadlessSetKey(KEY_DOWN, true);
    // Index 1 is the frame of the first record, index 2 still holds it, and the record for frame 3
    // releases it. After that no record is left and the button stays at 0.
    const uint8_t expectRight[] = {0, 1, 2, 0, 0, 0};
    for (int f = 0; f < 6; ++f) {
        captureInput();
        EXPECT_EQ(input.buttonState[ButtonRight], expectRight[f]) << f;
        EXPECT_EQ(input.buttonState[ButtonDown], 0) << f;
    }
    EXPECT_EQ(input.replayRecords->cursor, nullptr);
    // Captures 0 to 3 each advance the counter, the last of them using up the final record;
    // captures 4 and 5 find no cursor and leave it at 4.
    EXPECT_EQ(input.replayFrame, 4u);  // the frame count stops once every record is played
    EXPECT_FALSE(frameState.stopPlayback);
}

TEST_F(InputCapture, LiveConfirmSkipsButStopsOnlyFromFrameThirty) {
    // The single record lies far ahead so that the playback cannot run out of records during the
    // test.
    startPlaybackOf({{1000, 0}});
    HeadlessSetKey(KEY_Z, true);
    for (int f = 0; f < 29; ++f) {
        captureInput();
        // A live confirm held during playback shows as 1 in every frame, not as 1 and then 2, so
        // each frame counts as a fresh press.
        EXPECT_EQ(input.buttonState[ButtonFirst], 1) << f;
        EXPECT_FALSE(frameState.stopPlayback) << f;
    }
    captureInput();  // replayFrame reaches 30 in this capture
    EXPECT_TRUE(frameState.stopPlayback);
    frameState.stopPlayback = false;
}

TEST_F(InputCapture, APlaybackWithoutRecordsHoldsNothing) {
    startPlaybackOf({});
    for (int f = 0; f < 5; ++f) {
        captureInput();
        for (int i = 0; i < 6; ++i) EXPECT_EQ(input.buttonState[i], 0);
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

// Plays a script and returns the six button states of the unpaused frames only. An index into the
// result thus counts game frames, not script frames: eight script frames with two paused give six
// entries. The keys of the last script frame stay held afterwards.
std::vector<std::vector<uint8_t>> capturedStates(const std::vector<ScriptFrame>& script) {
    std::vector<std::vector<uint8_t>> states;
    for (const auto& f : script) {
        HeadlessSetKey(KEY_Z, f.z);
        HeadlessSetKey(KEY_X, f.x);
        // The flag must be set before the capture, since captureInput reads it to decide whether
        // the frame counts for the recording or playback.
        frameState.paused = f.paused;
        captureInput();
        if (!f.paused) states.emplace_back(input.buttonState, input.buttonState + 6);
    }
    frameState.paused = false;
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
    // The cases differ in which button is held when the menu closes and whether the game had
    // already seen it held. The first three end with a release and a new press, to show that the
    // button works normally again.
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
        deleteRecordList(input.replayRecords);
        startRecordingList();
        auto recorded = capturedStates(c.script);
        input.recording = false;
        // The records are copied by value because the list that owns their data is deleted before
        // playback starts.
        std::vector<ReplayRecord> records;
        for (RecordNode* n = input.replayRecords->head; n; n = n->next)
            records.push_back(*static_cast<ReplayRecord*>(n->data));
        deleteRecordList(input.replayRecords);
        resetInput();
        // A Z still held from the script would act as the viewer's live confirm and change the
        // states, so playback must start with no key down.
        HeadlessReleaseAllKeys();
        startPlaybackOf(records);
        // Playback runs without any pause, so frame f here lines up with the f-th unpaused frame
        // of the recording.
        for (size_t f = 0; f < recorded.size(); ++f) {
            captureInput();
            EXPECT_EQ(std::vector<uint8_t>(input.buttonState, input.buttonState + 6), recorded[f])
                << c.name << ", frame " << f;
        }
        deleteRecordList(input.replayRecords);
    }
}

TEST_F(InputCapture, ThePressThatClosesTheMenuDoesNotReachTheRecordedGame) {
    startRecordingList();
    auto states = capturedStates({{false, false, false}, {false, false, true}, {true, false, true},
                                  {true, false, false}, {true, false, false}, {false, false, false},
                                  {true, false, false}});
    // Of the seven script frames two are paused, which leaves five game frames. Z is still held
    // from the menu in game frames 1 and 2 and is kept at 0, is let go in frame 3, and counts as a
    // press only in frame 4.
    const uint8_t expectedZ[] = {0, 0, 0, 0, 1};
    ASSERT_EQ(states.size(), 5u);
    for (size_t f = 0; f < states.size(); ++f) EXPECT_EQ(states[f][ButtonFirst], expectedZ[f]) << f;
    // The suppressed hold must leave no record either, or the playback would show a press the
    // recorded game never had.
    ASSERT_EQ(input.replayRecords->count, 1);
    auto* only = static_cast<ReplayRecord*>(input.replayRecords->head->data);
    EXPECT_EQ(only->frame, 4u);
    EXPECT_EQ(only->bits, 1 << ButtonFirst);
}

// The viewer pauses a playback while the recorded Z is held and resumes it;
// the playback goes on with the states it would have had, and the Z that
// closed the menu neither presses button 4 nor stops the playback.
TEST_F(InputCapture, APausedPlaybackResumesInStepAndIsNotStoppedByTheResumingPress) {
    // Z is recorded as held from frame 0, and the record at frame 1000 keeps the playback running
    // throughout the test.
    startPlaybackOf({{0, 1 << ButtonFirst}, {1000, 0}});
    // Forty captures go past frame 30, from which a live confirm may stop the playback. The
    // resuming press is thus ignored because it began in the menu, not because it came too early.
    for (int f = 0; f < 40; ++f) captureInput();
    EXPECT_EQ(input.buttonState[ButtonFirst], 2);
    auto states = capturedStates({{false, false, true}, {true, false, true}, {true, false, false},
                                  {true, false, false}, {false, false, false}});
    for (size_t f = 0; f < states.size(); ++f) EXPECT_EQ(states[f][ButtonFirst], 2) << f;
    EXPECT_FALSE(frameState.stopPlayback);
    // The script's last frame let go of Z, so this is a new press outside the menu and stops the
    // playback as usual.
    HeadlessSetKey(KEY_Z, true);
    captureInput();
    EXPECT_TRUE(frameState.stopPlayback);
    frameState.stopPlayback = false;
}
