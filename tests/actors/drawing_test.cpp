// What each kind draws: its cell (set or cycle) at its draw offset from the
// reference point. Each enemy cell is a small picture of its own colour, so
// the pixel at the expected corner tells which cell was drawn there.
#include <cstdio>
#include <cstring>
#include <vector>

#include "actor_fixture.h"
#include "actors/actor_system.h"
#include "actors/bosses.h"
#include "actors/flying_enemies.h"
#include "actors/ground_enemies.h"
#include "gameplay/play_state.h"
#include "gameplay/view.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/record_list.h"
#include "tests/support/test_media.h"

namespace {

// Runs each behaviour once on a record built from raw words, then reads the headless back buffer
// to see which cell was drawn and where. The cells are loaded once for the suite, and SetUp hands
// their images to playRes and blanks the screen before each case. For cells 0 to 29 the colour
// parts stay within a byte and no two cells match: cell 29 is (243, 105, 107), and none is black
// like the background.
uint32_t cellColour(int32_t i) {
    return static_cast<uint32_t>((40 + i * 7) << 16 | (250 - i * 5) << 8 | (20 + i * 3));
}

struct DrawCase {
    const char* name;
    ActorBehaviour behaviour;
    // Raw words let one table serve record types of different layouts; floats are stored by their
    // bit pattern.
    std::vector<uint32_t> record;  // 32-bit fields
    // It is 1 when a single word precedes x, and 2 when there are two.
    int32_t xField;                // index of x (y follows it)
    float offsetX, offsetY;
    int32_t cell;                  // at frameCounter 1000: (1000 / 4) mod 3 = 1
};

std::ostream& operator<<(std::ostream& os, const DrawCase& c) { return os << c.name; }

uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
uint32_t word(int32_t i) { return static_cast<uint32_t>(i); }
// With the camera at 0 this is (220, 180) on the screen, far enough inside for every offset in the
// table.
const uint32_t X = bits(-100.0f), Y = bits(-60.0f);

std::vector<DrawCase> drawCases() {
    const uint32_t F = 1000, Z = bits(0.0f), m2 = bits(-2.0f), p2 = bits(2.0f);
    return {
        {"walker", walker, {word(0), X, Y, bits(-1.0f), Z}, 1, 48, 54, 10},  // phase 3 of the walk
        {"hopper", hopper, {word(0), X, Y, Z, Z}, 1, 48, 56, 13},
        {"stalker", stalker, {word(0), F, X, Y, m2, Z, m2}, 2, 50, 70, 10},
        {"boulder", boulder, {word(0), X, Y, Z, Z}, 1, 45, 51, 7},
        {"floater", floater, {word(0), X, Y, m2, Z}, 1, 48, 54, 7},
        {"gliderLeft", glider, {word(1), X, Y, m2, Z}, 1, 48, 48, 19},
        {"gliderRight", glider, {word(2), X, Y, p2, Z}, 1, 48, 48, 22},
        {"buoy", buoy, {word(0), X, Y, Z, Z}, 1, 47, 53, 13},
        {"homer", homer, {word(1), X, Y, Z, Z}, 1, 47, 54, 4},
        {"magnet", magnet, {word(0), X, Y, Z, Z}, 1, 50, 53, 7},
        {"gunner", gunner, {word(0), F, X, Y, m2, Z}, 2, 35, 58, 13},
        {"sniper", sniper, {word(0), F + 1, X, Y, m2, Z}, 2, 56, 51, 1},
        {"bobber", bobber, {word(0), F, X, Y, Z, Z}, 2, 50, 54, 16},
        {"dart", dart, {word(0), 0, X, Y, m2, Z, m2, Z}, 2, 38, 49, 1},
        {"rebounder", rebounder, {word(0), 0, X, Y, m2, Z, m2, Z}, 2, 44, 29, 19},
        {"slowShot", enemyShot, {word(0), X, Y, Z, Z}, 1, 36, 51, 19},
        {"fastShot", enemyShot, {word(1), X, Y, Z, Z}, 1, 30, 51, 22},
        {"jumper", bossJumper, {word(0), word(5), X, Y, Z, Z, Z, Z}, 2, 48, 58, 1},
        // Floating with the player far to its right: it faces right (f + 3).
        {"phantom", bossPhantom, {word(0), word(5), X, Y, Z, Z, Z, Z}, 2, 48, 55, 4},
    };
}

class ActorDrawing : public ActorTest, public ::testing::WithParamInterface<DrawCase> {
protected:
    static void SetUpTestSuite() {
        HeadlessReset();
        ASSERT_EQ(InitKit(), 0);
        for (int32_t i = 0; i < 30; ++i) {
            char path[64];
            std::snprintf(path, sizeof path, "cells/cell%d.png", i);
            ASSERT_TRUE(writeSolidPng(path, 6, 6, cellColour(i)));
            cells[i] = LoadImageFile(path);
            ASSERT_NE(cells[i], -1);
        }
    }
    static void TearDownTestSuite() { ShutdownKit(); }
    void SetUp() override {
        ActorTest::SetUp();
        // Must follow the base SetUp, which clears playRes and would wipe these handles.
        std::memcpy(playRes.enemyImages, cells, sizeof cells);
        view.cameraX = view.cameraY = 0;
        // Far to the right and level with the actor, which settles the facing of those that turn
        // toward the player.
        play.playerX = 2000;
        play.playerY = -60;
        guardedSet(play.bossLife, 1000);
        frameState.frameCounter = 1000;
        SetBrightness(255, 255, 255);
        SetBlend(1, 255);
        // The back buffer keeps what the previous case drew, and the test expects black around the
        // cell.
        DrawRectangle(0, 0, 640, 480, MakeColor(0, 0, 0), 1);
    }
    void TearDown() override {
        clearList(*world.actorList);
        ActorTest::TearDown();
    }
    static int32_t cells[30];
};

int32_t ActorDrawing::cells[30];

TEST_P(ActorDrawing, DrawsItsCellAtItsOffset) {
    const DrawCase& c = GetParam();
    // The parameter is const and behaviours write to their record, so each run works on a copy.
    std::vector<uint32_t> record = c.record;
    c.behaviour(record.data());
    float x, y;
    // Position is read back after the call, so any movement made in that frame is included.
    std::memcpy(&x, &record[static_cast<size_t>(c.xField)], sizeof x);
    std::memcpy(&y, &record[static_cast<size_t>(c.xField) + 1], sizeof y);
    // The camera's point is the middle of the 640 by 480 screen. The walker, if still at x = -100,
    // has its left edge at -100 - 48 + 320 = 172.
    const int32_t sx = static_cast<int32_t>(x - c.offsetX + 320);
    const int32_t sy = static_cast<int32_t>(y - c.offsetY + 240);
    const uint32_t* screen = HeadlessBackBuffer();
    EXPECT_EQ(screen[sy * 640 + sx] & 0xFFFFFF, cellColour(c.cell)) << "corner at " << sx << "," << sy;
    // The opposite corner of the 6 by 6 cell; with the black pixels just outside both corners,
    // this fixes its size as well as its place.
    EXPECT_EQ(screen[(sy + 5) * 640 + sx + 5] & 0xFFFFFF, cellColour(c.cell));
    EXPECT_EQ(screen[(sy - 1) * 640 + sx - 1] & 0xFFFFFF, 0u);  // nothing above-left of it
    EXPECT_EQ(screen[(sy + 6) * 640 + sx + 6] & 0xFFFFFF, 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ActorDrawing, ::testing::ValuesIn(drawCases()),
                         [](const ::testing::TestParamInfo<DrawCase>& info) { return info.param.name; });

}  // namespace
