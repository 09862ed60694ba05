// The staff roll after a cleared game: the picture fades in, the closing
// track starts, two strips of credits scroll up, the picture fades out, and a
// black screen waits for the track to end. Timing from "data/res/roll/roll.txt".
#include "story/staff_roll.h"

#include <cstdint>
#include <cstdlib>

#include "kit/kit.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "spine/token_reader.h"

namespace {

constexpr int32_t kFadeFrames = 66;
constexpr double kFadeStep = 3.8636363636363638;  // 255 / 66

struct RollTiming {
    int32_t holdFrames;
    int32_t scrollFrames;
    int32_t scrollExtent;
};

int32_t rollPicture = -1;
int32_t rollSheet = -1;
int32_t rollStrips[2] = {-1, -1};
int32_t rollMusic = -1;

// Longest hold and longest scroll taken from the file (about ten minutes;
// the game's own roll scrolls for 2200 frames).
constexpr int32_t kMaxRollFrames = 20000;

// A missing file reads as three zeros: the fades and the wait still run.
RollTiming readTiming() {
    RollTiming timing = {0, 0, 0};
    int32_t stream = OpenStream("data/res/roll/roll.txt");
    if (stream == 0) return timing;
    char token[32];
    readToken(stream, token, sizeof token);
    timing.holdFrames = std::atoi(token);
    readToken(stream, token, sizeof token);
    timing.scrollFrames = std::atoi(token);
    readToken(stream, token, sizeof token);
    timing.scrollExtent = std::atoi(token);
    CloseStream(stream);
    // A roll of more than ten minutes is a damaged file: read as missing.
    if (timing.holdFrames > kMaxRollFrames || timing.scrollFrames > kMaxRollFrames) return RollTiming{0, 0, 0};
    return timing;
}

void drawPicture(int32_t brightness) {
    drawImageTinted(rollPicture, 0.0f, 0.0f, 255, brightness, brightness, brightness);
}

// Each phase returns false when a screen-leave request ended the roll.

bool fadeIn() {
    for (int32_t i = 0; i < kFadeFrames; ++i) {
        if (serviceFrame()) return false;
        drawPicture(static_cast<int32_t>(i * kFadeStep));
    }
    return true;
}

bool hold(int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        if (serviceFrame()) return false;
        drawPicture(255);
    }
    return true;
}

bool scroll(const RollTiming& timing) {
    for (int32_t j = 0; j < timing.scrollFrames; ++j) {
        if (serviceFrame()) return false;
        float s = staffRollScrollOffset(timing.scrollExtent, timing.scrollFrames, j);
        float firstY = 480.0f - s;
        float secondY = 1480.0f - s;
        drawPicture(255);
        drawImageTinted(rollStrips[0], 192.0f, firstY, 255, 255, 255, 255);
        drawImageTinted(rollStrips[1], 192.0f, secondY, 255, 255, 255, 255);
    }
    return true;
}

bool fadeOut() {
    for (int32_t j = 0; j < kFadeFrames; ++j) {
        if (serviceFrame()) return false;
        drawPicture(255 - static_cast<int32_t>(j * kFadeStep));
    }
    return true;
}

// Only a track that is really playing is waited for: a track that failed to
// load reports -1 and ends the wait at once.
void waitForClosingTrack() {
    while (IsSoundPlaying(rollMusic) == 1) {
        if (serviceFrame()) return;
        drawColourBox(0, 0, 0, 0, 0, 640, 480, 255, 1);
    }
}

}  // namespace

float staffRollScrollOffset(int32_t scrollExtent, int32_t scrollFrames, int32_t j) {
    // The distance in whole pixels; 64 bits keep absurd extents defined.
    int64_t distance = 20 * static_cast<int64_t>(scrollExtent) + 500;
    return static_cast<float>(static_cast<double>(distance) / scrollFrames * j);
}

constexpr const char* kRollPicturePath = "data/res/game/roll.jpg";
constexpr const char* kRollSheetPath = "data/res/roll/roll.png";

void prepareStaffRoll() {
    PrepareImageFile(kRollPicturePath);
    PrepareImageFile(kRollSheetPath);
}

void runStaffRoll() {
    rollPicture = loadImageKeyed(kRollPicturePath);
    rollSheet = loadImageKeyed(kRollSheetPath);
    rollStrips[0] = DeriveSubImage(0, 0, 256, 1000, rollSheet);
    rollStrips[1] = DeriveSubImage(256, 0, 256, 1000, rollSheet);
    SetSoundLoadMode(SoundStreamed);
    rollMusic = LoadSoundFile("data/res/roll/roll.ogg", 3);
    RollTiming timing = readTiming();
    fadeOutMusic();

    if (fadeIn()) {
        StartSound(rollMusic, PlayOnce, 1);
        if (hold(timing.holdFrames) && scroll(timing) && fadeOut()) waitForClosingTrack();
    }

    DeleteImage(rollStrips[1]);
    DeleteImage(rollStrips[0]);
    DeleteImage(rollSheet);
    DeleteImage(rollPicture);
    ReleaseSound(rollMusic);
    rollPicture = rollSheet = rollMusic = -1;
    rollStrips[0] = rollStrips[1] = -1;
}
