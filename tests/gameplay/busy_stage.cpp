// The busy fixture stage and its test-only actor kinds.
#include "busy_stage.h"

#include <string>

#include "actors/actor_system.h"
#include "actors/effects.h"
#include "actors/motion.h"
#include "actors/player.h"
#include "gameplay/block_field.h"
#include "gameplay/play_state.h"
#include "gameplay/view.h"
#include "play_fixture.h"

namespace {
struct Walker {
    float x, y, vx, vy;
};

bool walkerBehaviour(void* record) {
    auto& w = *static_cast<Walker*>(record);
    approach(w.vy, 4.0f, 0.3f);
    // The old speed is kept because moveWithBlocks can leave vx at 0, which no longer tells the
    // direction. A walker stopped while going at -1 turns to +1, and the reverse.
    float before = w.vx;
    moveWithBlocks(w.x, w.y, w.vx, w.vy, 30.0f, 36.0f);
    if (w.vx == 0.0f) w.vx = before < 0.0f ? 1.0f : -1.0f;  // turn at walls
    bumpPlayer(w.vx, w.vy, w.x, w.y, 30.0f, 1.5f, false);
    approach(w.vx, w.vx < 0.0f ? -1.0f : 1.0f, 0.3f);
    drawActorCell(playRes.enemyImages[enemyCellOfSet(0)], w.x - 48.0f, w.y - 56.0f, 255);
    return outsideActiveArea(w.x, w.y);
}

struct Flyer {
    float x, y, vx, vy, baseY;
    int32_t phase;
};

bool flyerBehaviour(void* record) {
    auto& f = *static_cast<Flyer*>(record);
    f.phase += 6;
    // The sine steers the speed, not the height; at 6 degrees a frame one wave takes 60 frames.
    approach(f.vy, sinDeg(f.phase) * 3.0f, 0.2f);
    approach(f.vx, -2.0f, 0.1f);
    f.x = f.x + f.vx;
    f.y = f.y + f.vy;
    bumpPlayer(f.vx, f.vy, f.x, f.y, 25.0f, 0.5f, false);
    drawActorCell(playRes.enemyImages[enemyCellOfSet(1)], f.x - 48.0f, f.y - 48.0f, 255);
    return outsideActiveArea(f.x, f.y);
}

struct Drift {
    float x, y;
};

bool driftBehaviour(void* record) {
    auto& d = *static_cast<Drift*>(record);
    play.scrollDriftX = d.x;
    play.scrollDriftY = d.y;
    return true;
}

float param(int32_t count, const int32_t* params, int32_t i) {
    return i < count ? static_cast<float>(params[i]) : 0.0f;
}
}  // namespace

void writeBusyStages() {
    writeBlockTable("12 a 0 b 1 c 2 C 3 K 4 T 5 < 6 > 7 ^ 8 v 9 x 10 . -1");
    const char* rows[] = {
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
        "a..K......K......K....C.....K......K.........C.....K.....K.......C.......K.....a",
        "a.......^......b.........^.........b....^..........b.........^........b........a",
        "a...........T.......>.........x..........T.....<..........x.......T............a",
        "a..s.....>..........v....C.........>..........v.......C.........>..............a",
        "a.......T......b.........K.....T...b......T...........b....T....K....b.....T...a",
        "a.....^........x...<.........^.....x.....<......^.....x...........^....x.......a",
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
    };
    // The width 80 and height 8 are fixed here, not counted from rows, so they must change along
    // with the map.
    std::string map = "0 80 8\n";
    for (const char* row : rows) map += std::string(row) + "\n";
    std::string schedule = "1000 30\n0 s 12 0 e\n";
    int32_t events = 1;
    // The limit is tested once per round and a round adds two or three events, so the count passes
    // 160: 71 rounds give 159, the 72nd makes 161.
    for (int32_t i = 0; events < 160; ++i) {
        schedule += "0.5 W 0 " + std::to_string(1 + i % 5) + " e\n";
        // i * 3 modulo 6 is 0 or 3, so flyers alternate between rows 1 and 4, while walkers go
        // through rows 1 to 5.
        schedule += "0.3 F 0 " + std::to_string(1 + (i * 3) % 6) + " e\n";
        events += 2;
        if (i % 7 == 6) {
            schedule += "0.2 P e\n";
            events += 1;
        }
        if (i % 11 == 10) {
            // busyDispatch divides both numbers by 10, so i = 10 gives a drift of 0.9 across and 0
            // down.
            schedule += "0 s " + std::to_string(8 + i % 9) + " " + std::to_string(i % 3 - 1) + " e\n";
            events += 1;
        }
    }
    for (int n = 0; n < 5; ++n) writeStage(n, map, schedule);
}

void busyDispatch(char code, int32_t paramCount, const int32_t* params) {
    float p0 = param(paramCount, params, 0);
    float p1 = param(paramCount, params, 1);
    switch (code) {
        case 'W': {
            // Starts 64 pixels past the right edge of the 640-wide view, whose centre is scrollX.
            // Row 1 gives y = 154.999, and 36 below that is 190.999, still inside the row, which
            // ends at 192.
            Walker w{view.scrollX + 384.0f, static_cast<float>(p1 * 96.0 + 96.0 - 37.0 - 0.001), -1.0f, 0.0f};
            spawnActor(*world.actorList, walkerBehaviour, w);
            break;
        }
        case 'F': {
            float y = p1 * 96.0f + 48.0f;
            Flyer f{view.scrollX + 384.0f, y, -2.0f, 0.0f, y, 0};
            spawnActor(*world.actorList, flyerBehaviour, f);
            break;
        }
        case 'P':
            spawnExplosion(view.scrollX, view.scrollY - 200.0f);
            break;
        case 's': {
            Drift d{p0 / 10.0f, p1 / 10.0f};
            spawnActor(*world.actorList, driftBehaviour, d);
            break;
        }
        default:
            break;
    }
}

void busyButtons(uint32_t frame, bool& left, bool& right, bool& lift) {
    // Of each 90 frames, right is held for 62, nothing for 12 and left for 16.
    right = frame % 90 < 62;
    left = !right && frame % 90 >= 74;
    // The second part joins the next 40-frame press: 151 to 164 runs into 160 to 176, one long
    // hold in each 200 frames.
    lift = frame % 40 < 17 || (frame % 200 > 150 && frame % 200 < 165);
    if (frame >= 500 && frame < 640) {  // drift back against the scroll: a loss
        right = false;
        left = true;
    }
}
