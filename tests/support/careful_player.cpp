// The careful scripted player: see careful_player.h.
#include "tests/support/careful_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "actors/actor_system.h"
#include "actors/bosses.h"
#include "actors/flying_enemies.h"
#include "actors/ground_enemies.h"
#include "gameplay/block_field.h"
#include "gameplay/play_state.h"
#include "gameplay/view.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/record_list.h"

int carefulLookahead = 40;
float carefulGain = 0.08f;
float carefulTop = 3.5f;
float carefulLag = 1000.0f;

namespace {
int cellOf(float v) { return static_cast<int>(v) / 96; }

// Steers toward (tx, ty) with the wanted extra velocity (the drift), giving
// way to the enemies in `avoid`.
void steer(float tx, float ty, float driftX, float driftY, float gain, float top,
           const std::vector<Thing>& avoid = {}) {
    float wantX = std::clamp((tx - play.playerX) * gain, -top, top) + driftX;
    float wantY = std::clamp((ty - play.playerY) * gain, -top, top) + driftY;
    for (const Thing& e : avoid) {
        float dx = play.playerX - e.x, dy = play.playerY - e.y, d = std::hypot(dx, dy);
        if (d < 1 || d > 150) continue;
        float push = (150 - d) / 150 * 5;
        // Dodge up or down; give way sideways only toward the middle of the view.
        float sideways = dx / d * push;
        if ((sideways < 0) == (play.playerX > view.scrollX)) wantX += sideways;
        wantY += (dy < 0 ? -1.0f : 1.0f) * push;
    }
    bool right = play.playerVelX < wantX - 0.2f;
    bool left = !right && play.playerVelX > wantX + 0.2f;
    press(left, right, play.playerVelY > wantY);
}

}  // namespace

// Positions of the enemies and bosses in play, by the layout of each kind.
std::vector<Thing> enemiesInPlay() {
    std::vector<Thing> out;
    for (RecordNode* n = world.actorList->head; n; n = n->next) {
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

void press(bool left, bool right, bool lift) {
    HeadlessSetKey(KEY_LEFT, left);
    HeadlessSetKey(KEY_RIGHT, right);
    HeadlessSetKey(KEY_Z, lift);
}

// The careful player: picks the free cell, reachable through free cells, that
// lies nearest to where the view will be in a second, away from enemies.
void carefulPlayer() {
    const int lookahead = carefulLookahead;
    float fx = view.scrollX + play.scrollDriftX * lookahead, fy = view.scrollY + play.scrollDriftY * lookahead;
    std::vector<Thing> enemies = enemiesInPlay();
    for (const Thing& e : enemies) {
        if (e.boss && guardedGet(play.bossLife) > 0) {
            // Ram the boss while it stands inside the safe part of the view.
            if (std::fabs(e.x - view.scrollX) < 280 && e.y > view.scrollY - 160 && e.y < view.scrollY + 230) {
                steer(e.x, e.y, 0, 0, 1.0f, 4.0f);
                return;
            }
        }
    }
    const bool lagging = std::fabs(play.playerX - view.scrollX) > carefulLag * 1.25f ||
                         std::fabs(play.playerY - view.scrollY) > carefulLag;
    int pc = cellOf(play.playerX), pr = cellOf(play.playerY);
    int c0 = cellOf(view.scrollX) - 5, r0 = cellOf(view.scrollY) - 4;
    const int W = 11, H = 9;
    std::vector<int> parent(W * H, -2);
    std::deque<int> queue;
    auto inside = [&](int c, int r) { return c >= c0 && c < c0 + W && r >= r0 && r < r0 + H; };
    if (!inside(pc, pr)) {
        steer(view.scrollX, view.scrollY, play.scrollDriftX, play.scrollDriftY, 0.05f, 4.0f);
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
        if (std::fabs(cx - view.scrollX) > 300 || std::fabs(cy - view.scrollY) > 250) cost += 400;
        // Falling behind the view: the way on counts more than the enemies.
        for (const Thing& e : lagging ? std::vector<Thing>{} : enemies) {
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
        if (sc != pc) ty = std::clamp(play.playerY, sr * 96.0f + 24, sr * 96.0f + 72);
        if (sr != pr) tx = std::clamp(play.playerX, sc * 96.0f + 24, sc * 96.0f + 72);
        if (sc != pc) tx = sc * 96.0f + 48;
        if (sr != pr) ty = sr * 96.0f + 48;
    }
    if (std::getenv("STAGE_PLAY_TRACE") && frameState.frameCounter % 25 == 0)
        std::printf(
            "  f%u player (%.0f, %.0f) v (%.1f, %.1f) view (%.0f, %.0f) step to (%.0f, %.0f) best cell (%d, %d)\n",
            frameState.frameCounter, play.playerX, play.playerY, play.playerVelX, play.playerVelY, view.scrollX,
            view.scrollY, tx, ty, c0 + best % W, r0 + best / W);
    if (std::getenv("STAGE_PLAY_TRACE") && frameState.frameCounter % 25 == 0)
        for (const Thing& e : enemies)
            if (std::hypot(e.x - play.playerX, e.y - play.playerY) < 250)
                std::printf("     enemy at (%.0f, %.0f)\n", e.x, e.y);
    // Falling behind the view: push through instead of giving way.
    bool behind = std::fabs(play.playerX - view.scrollX) > 200 || std::fabs(play.playerY - view.scrollY) > 160;
    steer(tx, ty, play.scrollDriftX, play.scrollDriftY, carefulGain, carefulTop,
          behind ? std::vector<Thing>{} : enemies);
}
