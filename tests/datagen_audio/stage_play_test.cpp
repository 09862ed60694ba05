// Plays the generated stages headless with two scripted players: a careful
// one that plans a path through the free cells toward where the view is going
// (and rams the bosses), and a clumsy one that only chases the middle of the
// view with slow reactions. The careful one must get through every stage;
// the clumsy one must survive the opening minute of the first stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "actors/actor_system.h"
#include "actors/bosses.h"
#include "actors/flying_enemies.h"
#include "actors/ground_enemies.h"
#include "gameplay/block_field.h"
#include "gameplay/play_loop.h"
#include "gameplay/play_resources.h"
#include "gameplay/play_state.h"
#include "gameplay/stage_loader.h"
#include "gameplay/view.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/scores.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/input.h"
#include "spine/record_list.h"
#include "tools/datagen/datagen.h"

namespace {

struct Thing {
    float x, y;
    bool boss;
};

// Positions of the enemies and bosses in play, by the layout of each kind.
std::vector<Thing> enemiesInPlay() {
    std::vector<Thing> out;
    for (RecordNode* n = actorList->head; n; n = n->next) {
        ActorBehaviour b = *static_cast<ActorBehaviour*>(n->data);
        const char* rec = static_cast<const char*>(n->data) + sizeof(ActorBehaviour);
        auto at = [&](int offset, bool boss) {
            const float* p = reinterpret_cast<const float*>(rec + offset);
            out.push_back({p[0], p[1], boss});
        };
        if (b == bossJumper || b == bossPhantom) {
            const auto* r = reinterpret_cast<const BossRecord*>(rec);
            out.push_back({r->x, r->y, true});
        } else if (b == phantomSatellite) {
            at(12, false);
        } else if (b == walker || b == hopper || b == boulder || b == floater || b == glider || b == buoy ||
                   b == homer || b == enemyShot) {
            at(4, false);
        } else if (b == stalker || b == gunner || b == sniper || b == bobber || b == dart || b == rebounder) {
            at(8, false);
        }
    }
    return out;
}

int cellOf(float v) { return static_cast<int>(v) / 96; }

void press(bool left, bool right, bool lift) {
    HeadlessSetKey(KEY_LEFT, left);
    HeadlessSetKey(KEY_RIGHT, right);
    HeadlessSetKey(KEY_Z, lift);
}

// Steers toward (tx, ty) with the wanted extra velocity (the drift), giving
// way to the enemies in `avoid`.
void steer(float tx, float ty, float driftX, float driftY, float gain, float top,
           const std::vector<Thing>& avoid = {}) {
    float wantX = std::clamp((tx - playerX) * gain, -top, top) + driftX;
    float wantY = std::clamp((ty - playerY) * gain, -top, top) + driftY;
    for (const Thing& e : avoid) {
        float dx = playerX - e.x, dy = playerY - e.y, d = std::hypot(dx, dy);
        if (d < 1 || d > 150) continue;
        float push = (150 - d) / 150 * 5;
        // Dodge up or down; give way sideways only toward the middle of the view.
        float sideways = dx / d * push;
        if ((sideways < 0) == (playerX > scrollX)) wantX += sideways;
        wantY += (dy < 0 ? -1.0f : 1.0f) * push;
    }
    bool right = playerVelX < wantX - 0.2f;
    bool left = !right && playerVelX > wantX + 0.2f;
    press(left, right, playerVelY > wantY);
}

// The careful player: picks the free cell, reachable through free cells, that
// lies nearest to where the view will be in a second, away from enemies.
void carefulPlayer() {
    const int lookahead = 40;
    float fx = scrollX + scrollDriftX * lookahead, fy = scrollY + scrollDriftY * lookahead;
    std::vector<Thing> enemies = enemiesInPlay();
    for (const Thing& e : enemies) {
        if (e.boss && guardedGet(bossLife) > 0) {
            // Ram the boss while it stands inside the safe part of the view.
            if (std::fabs(e.x - scrollX) < 280 && e.y > scrollY - 160 && e.y < scrollY + 230) {
                steer(e.x, e.y, 0, 0, 1.0f, 4.0f);
                return;
            }
        }
    }
    int pc = cellOf(playerX), pr = cellOf(playerY);
    int c0 = cellOf(scrollX) - 5, r0 = cellOf(scrollY) - 4;
    const int W = 11, H = 9;
    std::vector<int> parent(W * H, -2);
    std::deque<int> queue;
    auto inside = [&](int c, int r) { return c >= c0 && c < c0 + W && r >= r0 && r < r0 + H; };
    if (!inside(pc, pr)) {
        steer(scrollX, scrollY, scrollDriftX, scrollDriftY, 0.05f, 4.0f);
        return;
    }
    int start = (pr - r0) * W + (pc - c0);
    parent[start] = -1;
    queue.push_back(start);
    int best = start;
    float bestCost = 1e30f;
    while (!queue.empty()) {
        int i = queue.front();
        queue.pop_front();
        int c = c0 + i % W, r = r0 + i / W;
        float cx = c * 96.0f + 48, cy = r * 96.0f + 48;
        float cost = std::hypot(cx - fx, cy - fy);
        if (std::fabs(cx - scrollX) > 300 || std::fabs(cy - scrollY) > 250) cost += 400;
        for (const Thing& e : enemies) {
            float d = std::hypot(cx - e.x, cy - e.y);
            if (d < 120) cost += 120 - d;
        }
        if (cost < bestCost) {
            bestCost = cost;
            best = i;
        }
        const int dc[4] = {1, -1, 0, 0}, dr[4] = {0, 0, 1, -1};
        for (int k = 0; k < 4; ++k) {
            int nc = c + dc[k], nr = r + dr[k];
            if (!inside(nc, nr) || isSolidBlock(nc, nr)) continue;
            char cell = static_cast<char>(blockAt(nc, nr));  // the careful player keeps off push panels
            if (cell == '<' || cell == '>' || cell == '^' || cell == 'v') continue;
            int j = (nr - r0) * W + (nc - c0);
            if (parent[j] != -2) continue;
            parent[j] = i;
            queue.push_back(j);
        }
    }
    // First step on the way to the best cell.
    int step = best;
    while (parent[step] >= 0 && parent[step] != start) step = parent[step];
    float tx = (c0 + step % W) * 96.0f + 48, ty = (r0 + step / W) * 96.0f + 48;
    if (step == start) {
        tx = std::clamp(fx, (c0 + step % W) * 96.0f + 24, (c0 + step % W) * 96.0f + 72);
        ty = std::clamp(fy, (r0 + step / W) * 96.0f + 24, (r0 + step / W) * 96.0f + 72);
    } else {
        // Line up with the passage before moving through it.
        int sc = c0 + step % W, sr = r0 + step / W;
        if (sc != pc) ty = std::clamp(playerY, sr * 96.0f + 24, sr * 96.0f + 72);
        if (sr != pr) tx = std::clamp(playerX, sc * 96.0f + 24, sc * 96.0f + 72);
        if (sc != pc) tx = sc * 96.0f + 48;
        if (sr != pr) ty = sr * 96.0f + 48;
    }
    if (std::getenv("STAGE_PLAY_TRACE") && frameCounter % 25 == 0)
        std::printf("  f%u player (%.0f, %.0f) v (%.1f, %.1f) view (%.0f, %.0f) step to (%.0f, %.0f) best cell (%d, %d)\n",
                    frameCounter, playerX, playerY, playerVelX, playerVelY, scrollX, scrollY, tx, ty, c0 + best % W,
                    r0 + best / W);
    if (std::getenv("STAGE_PLAY_TRACE") && frameCounter % 25 == 0)
        for (const Thing& e : enemies)
            if (std::hypot(e.x - playerX, e.y - playerY) < 250) std::printf("     enemy at (%.0f, %.0f)\n", e.x, e.y);
    // Falling behind the view: push through instead of giving way.
    bool behind = std::fabs(playerX - scrollX) > 200 || std::fabs(playerY - scrollY) > 160;
    steer(tx, ty, scrollDriftX, scrollDriftY, 0.08f, 3.5f, behind ? std::vector<Thing>{} : enemies);
}

// The clumsy player: heads for the middle of the view, deciding only every
// twelfth frame and holding that decision meanwhile.
void clumsyPlayer(uint32_t frame) {
    static bool left, right, lift;
    if (frame % 12 == 0) {
        right = playerX < scrollX - 60;
        left = playerX > scrollX + 60;
        lift = playerY > scrollY + 40 || (playerVelY > 2.5f);
        // Stuck against a wall to the right: try to get over it.
        if (right && std::fabs(playerVelX) < 0.5f) lift = true;
    }
    press(left, right, lift);
}

struct Outcome {
    int frames;      // frames played
    bool lost;       // the player left the view
    bool finished;   // the stage changed or the game was cleared
    int32_t score;
};

Outcome playStage(int n, bool careful, int frameLimit) {
    resetFrameService();
    HeadlessReleaseAllKeys();
    for (auto& b : buttonState) b = 0;
    hitCooldown = 0;
    loadPlayResources();
    loadStage(n);
    Outcome o{0, false, false, 0};
    for (int f = 0; f < frameLimit; ++f) {
        if (careful) carefulPlayer();
        else clumsyPlayer(static_cast<uint32_t>(f));
        float beforeX = playerX, beforeY = playerY;
        bool going = runPlayFrame();
        o.frames = f + 1;
        if (playerDown) {
            o.lost = true;
            // Where and why, for whoever tunes the stage.
            std::printf("  lost at (%.0f, %.0f) moving (%.1f, %.1f), view (%.0f, %.0f), from (%.0f, %.0f)\n", playerX,
                        playerY, playerVelX, playerVelY, scrollX, scrollY, beforeX, beforeY);
            for (const Thing& e : enemiesInPlay())
                if (std::hypot(e.x - playerX, e.y - playerY) < 200)
                    std::printf("  enemy%s near at (%.0f, %.0f)\n", e.boss ? " (boss)" : "", e.x, e.y);
            break;
        }
        if (!going || gameCleared || guardedGet(stageNumber) != n) {
            o.finished = true;
            break;
        }
    }
    o.score = guardedGet(score);
    releasePlayResources();
    HeadlessReleaseAllKeys();
    return o;
}

class StagePlay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* s = std::getenv("TORVANE_SOURCE_DIR");
        DatagenPaths paths{std::string(s ? s : ".") + "/data-src", "data/res"};
        generateStageFiles(paths);
        HeadlessSetSkipDrawing(true);
    }
    static void TearDownTestSuite() { HeadlessSetSkipDrawing(false); }
};

}  // namespace

TEST_F(StagePlay, ACarefulPlayerGetsThroughEveryStage) {
    const int limits[5] = {6000, 5000, 5000, 6000, 8000};
    for (int n = 0; n < 5; ++n) {
        Outcome o = playStage(n, true, limits[n]);
        std::printf("stage %d, careful player: %s after %d frames (%.0f s), score %d\n", n,
                    o.finished ? "through" : (o.lost ? "lost" : "still playing"), o.frames, o.frames * 0.031,
                    o.score);
        EXPECT_TRUE(o.finished) << "stage " << n;
    }
}

TEST_F(StagePlay, TheWholeGameRunsAlongTheStageFlow) {
    resetFrameService();
    HeadlessReleaseAllKeys();
    for (auto& b : buttonState) b = 0;
    hitCooldown = 0;
    loadPlayResources();
    loadStage(0);
    std::vector<int32_t> stages{0};
    int frames = 0;
    bool cleared = false;
    for (; frames < 40000; ++frames) {
        carefulPlayer();
        bool going = runPlayFrame();
        if (gameCleared) cleared = true;
        if (!going || playerDown) break;
        if (guardedGet(stageNumber) != stages.back()) stages.push_back(guardedGet(stageNumber));
    }
    int32_t finalScore = guardedGet(score);
    releasePlayResources();
    HeadlessReleaseAllKeys();
    std::printf("whole game, careful player: %s after %d frames (%.1f min), score %d\n",
                cleared ? "cleared" : "not cleared", frames, frames * 0.031 / 60, finalScore);
    EXPECT_TRUE(cleared);
    EXPECT_EQ(stages, (std::vector<int32_t>{0, 3, 1, 2, 4}));
    EXPECT_GE(frames * 0.031, 6 * 60 * 0.8) << "a clear should take roughly six minutes or more";
    EXPECT_LE(frames * 0.031, 10 * 60) << "a clear should take at most about ten minutes";
}

// With STAGE_PLAY_SHOTS=DIR (and the full data set under data/res), the
// careful player plays every stage with drawing on and leaves a picture every
// ten seconds in DIR: a way to look at the stages while tuning them.
TEST_F(StagePlay, PicturesForTuning) {
    const char* dir = std::getenv("STAGE_PLAY_SHOTS");
    if (!dir) GTEST_SKIP() << "set STAGE_PLAY_SHOTS to a folder to get pictures";
    HeadlessSetSkipDrawing(false);
    for (int n = 0; n < 5; ++n) {
        resetFrameService();
        HeadlessReleaseAllKeys();
        loadPlayResources();
        loadStage(n);
        for (int f = 0; f < 5000; ++f) {
            carefulPlayer();
            if (!runPlayFrame() || playerDown || gameCleared || guardedGet(stageNumber) != n) break;
            if (f % 320 == 160) {
                char path[512];
                std::snprintf(path, sizeof path, "%s/stage%d_%04d.png", dir, n, f);
                runPlayFrame();  // present the frame just drawn
                HeadlessWritePng(path);
            }
        }
        releasePlayResources();
    }
    HeadlessReleaseAllKeys();
    HeadlessSetSkipDrawing(true);
}

TEST_F(StagePlay, AClumsyPlayerSurvivesTheFirstMinute) {
    Outcome o = playStage(0, false, 6000);
    EXPECT_GE(o.frames, 1935) << "lost within the first minute";
    // How far it gets elsewhere, for the record: the later stages should be harder.
    for (int n = 0; n < 5; ++n) {
        if (n) o = playStage(n, false, 6000);
        std::printf("stage %d, clumsy player: %s after %d frames (%.0f s)\n", n,
                    o.finished ? "through" : (o.lost ? "lost" : "still playing"), o.frames, o.frames * 0.031);
    }
}
