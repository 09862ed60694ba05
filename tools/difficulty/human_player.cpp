// The scripted player with human limits: see human_player.h.
#include "tools/difficulty/human_player.h"

#include <algorithm>
#include <cmath>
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
#include "spine/guarded_int.h"
#include "spine/record_list.h"

// From a slow, error-prone beginner to a quick, sure expert. Reaction times
// of 190 to 310 ms are the usual range of a player's simple and choice
// reactions; the misses and misjudgements are ours to choose.
// The expert also plans ahead (planAhead).
const HumanSkill kSkills[kSkillCount] = {
    {"1 novice", 10, 0.15f, 24.0f, false},
    {"2 casual", 9, 0.10f, 18.0f, false},
    {"3 mid", 8, 0.06f, 12.0f, false},
    {"4 skilled", 7, 0.03f, 8.0f, false},
    {"5 expert", 6, 0.01f, 4.0f, true},
};

uint64_t HumanRandom::next() {
    // splitmix64
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

float HumanRandom::unit() { return static_cast<float>(next() >> 40) / 16777216.0f; }

float HumanRandom::between(float lo, float hi) { return lo + (hi - lo) * unit(); }

HumanPlayer makeHumanPlayer(const HumanSkill& skill, uint64_t seed) {
    HumanPlayer p{};
    p.skill = skill;
    p.random.state = seed * 0x2545f4914f6cdd1dull + 0x1234567ull;
    p.lookahead = 30 + static_cast<int32_t>(p.random.next() % 31);  // 30 to 60 frames
    p.gain = p.random.between(0.06f, 0.10f);
    p.top = p.random.between(3.0f, 4.0f);
    p.wariness = p.random.between(100.0f, 140.0f);
    p.judgeSeed = p.random.next();
    p.planKeys = -1;
    for (int k = 0; k < 3; ++k) {
        p.hands.lastChange[k] = -1000;
        p.hands.retryAt[k] = 0;
    }
    return p;
}

namespace {

bool inView(float x, float y, float margin) {
    return std::fabs(x - view.cameraX) <= 320 + margin && std::fabs(y - view.cameraY) <= 240 + margin;
}

// How visible a phantom is this frame (its alpha as it draws itself).
bool phantomVisible(const BossRecord& r) {
    const int32_t t = r.timer;
    if (r.state == 1) return t <= 7;
    if (r.state == 2 || r.state == 7) return t >= 15;
    return true;
}

int32_t cellOf(float v) { return static_cast<int32_t>(v) / 96; }

struct Estimate {
    float px, py, pvx, pvy;  // the drifter now, as the player believes
    float viewX, viewY;      // the view now
    float driftX, driftY;    // the view's drift
};

// What the player believes has happened since it saw `o`: the view drifted
// on, enemies kept their course, and the drifter answered the keys it meant
// to hold (the hands' misses are not in it: the player does not know them).
Estimate estimateNow(const HumanPlayer& p, const Observation& o, const Observation* earlier) {
    Estimate e{o.playerX, o.playerY, o.playerVelX, o.playerVelY, o.viewX, o.viewY, 0, 0};
    if (earlier && o.frame > earlier->frame) {
        const float n = static_cast<float>(o.frame - earlier->frame);
        e.driftX = (o.viewX - earlier->viewX) / n;
        e.driftY = (o.viewY - earlier->viewY) / n;
    }
    const int32_t d = p.skill.delay;
    const size_t count = p.meantKeys.size();
    for (int32_t i = d; i >= 1; --i) {
        const uint8_t keys = static_cast<size_t>(i) <= count ? p.meantKeys[count - i] : 0;
        if ((keys & 1) && e.pvx > -4) e.pvx -= 0.3f;
        if ((keys & 2) && e.pvx < 4) e.pvx += 0.3f;
        if (keys & 4) {
            if (e.pvy > -4) e.pvy -= 0.3f;
        } else if (e.pvy < 4) {
            e.pvy += 0.3f;
        }
        e.pvx += e.pvx > 0.1f ? -0.1f : (e.pvx < -0.1f ? 0.1f : -e.pvx);
        e.pvy += e.pvy > 0.1f ? -0.1f : (e.pvy < -0.1f ? 0.1f : -e.pvy);
        e.px += e.pvx;
        e.py += e.pvy;
    }
    e.viewX += e.driftX * d;
    e.viewY += e.driftY * d;
    return e;
}

uint8_t keysFor(float wantX, float wantY, const Estimate& e) {
    const bool right = e.pvx < wantX - 0.2f;
    const bool left = !right && e.pvx > wantX + 0.2f;
    const bool lift = e.pvy > wantY;
    return static_cast<uint8_t>((left ? 1 : 0) | (right ? 2 : 0) | (lift ? 4 : 0));
}

// Steers toward (tx, ty) plus the drift, giving way to the enemies in
// `avoid` (up or down; sideways only toward the middle of the view).
uint8_t steer(const Estimate& e, float tx, float ty, float gain, float top, bool withDrift,
              const std::vector<SeenThing>& avoid) {
    float wantX = std::clamp((tx - e.px) * gain, -top, top) + (withDrift ? e.driftX : 0);
    float wantY = std::clamp((ty - e.py) * gain, -top, top) + (withDrift ? e.driftY : 0);
    for (const SeenThing& t : avoid) {
        // Where the enemy comes nearest in the next half second, as both go on.
        float dx = e.px - t.x, dy = e.py - t.y, d = std::hypot(dx, dy);
        for (int32_t ahead = 4; ahead <= 16; ahead += 4) {
            const float ax = e.px + e.pvx * ahead - (t.x + t.vx * ahead);
            const float ay = e.py + e.pvy * ahead - (t.y + t.vy * ahead);
            const float ad = std::hypot(ax, ay);
            if (ad < d) {
                dx = ax;
                dy = ay;
                d = ad;
            }
        }
        if (d < 1 || d > 150) continue;
        const float push = (150 - d) / 150 * 5;
        const float sideways = dx / d * push;
        if ((sideways < 0) == (e.px > e.viewX)) wantX += sideways;
        // Never dodge out over the top or bottom edge of the view.
        const bool up = dy < 0;
        if (up ? e.py > e.viewY - 150 : e.py < e.viewY + 150) wantY += (up ? -1.0f : 1.0f) * push;
    }
    return keysFor(wantX, wantY, e);
}

// ---- Planning ahead ----------------------------------------------------------
// The drifter as the planner moves it: the game's own steps (the keys'
// push of 0.3 up to 4, gravity without lift, friction 0.1, a magnet's pull,
// stopped by walls with its 40-pixel box), the enemies going on straight.

struct Body {
    float px, py, vx, vy;
};

bool solidAt(float x, float y) { return isSolidBlock(cellOf(x), cellOf(y)); }

void bodyStep(Body& b, uint8_t keys, const std::vector<SeenThing>& magnets, float t) {
    if ((keys & 1) && b.vx > -4.0f) b.vx -= 0.3f;
    if ((keys & 2) && b.vx < 4.0f) b.vx += 0.3f;
    if (keys & 4) {
        if (b.vy > -4.0f) b.vy -= 0.3f;
    } else if (b.vy < 4.0f) {
        b.vy += 0.3f;
    }
    for (const SeenThing& m : magnets) {
        const float dx = m.x + m.vx * t - b.px, dy = m.y + m.vy * t - b.py;
        const float pull = magnetPull(dx, dy), d = std::hypot(dx, dy);
        if (pull > 0 && d > 1) {
            b.vx += pull * dx / d;
            b.vy += pull * dy / d;
        }
    }
    b.vx += b.vx > 0.1f ? -0.1f : (b.vx < -0.1f ? 0.1f : -b.vx);
    b.vy += b.vy > 0.1f ? -0.1f : (b.vy < -0.1f ? 0.1f : -b.vy);
    b.px += b.vx;
    const float side = b.px + (b.vx < 0 ? -20.0f : 20.0f);
    if (b.vx != 0 && (solidAt(side, b.py - 20) || solidAt(side, b.py + 20))) {
        b.px = b.vx < 0 ? cellOf(side) * 96.0f + 116.001f : cellOf(side) * 96.0f - 20.001f;
        b.vx = 0;
    }
    b.py += b.vy;
    const float edge = b.py + (b.vy < 0 ? -20.0f : 20.0f);
    if (b.vy != 0 && (solidAt(b.px - 20, edge) || solidAt(b.px + 20, edge))) {
        b.py = b.vy < 0 ? cellOf(edge) * 96.0f + 116.001f : cellOf(edge) * 96.0f - 20.001f;
        b.vy = 0;
    }
}

// What a plan runs into: the drifter out of the view (the worse the
// sooner: trouble), and, softer, near the view's edges, near or bumped by an
// enemy (a bump is played out as the game plays it between equal masses),
// and far from (tx, ty) at the end. `first` is held for the first
// kFirstFrames, then the careful steering carries on, giving way to the
// enemies where they will be then (homers turning toward the drifter).
// Only trouble makes the planner leave the careful plan: counting every
// foreseen bump as trouble made it leave that plan hundreds of times a run,
// and it lost more (5 % of the caves cleared in 40 runs, against 60 %).
constexpr int32_t kFirstFrames = 10;
constexpr float kBumpReach = 50;  // an enemy's radius (30) and the drifter's half size

struct PlanCost {
    float trouble, total;
};

PlanCost tryPlan(const PlanStart& s, const std::vector<SeenThing>& things, const std::vector<SeenThing>& magnets,
                 int32_t first, float tx, float ty, float gain, float top) {
    Body b{s.px, s.py, s.vx, s.vy};
    float trouble = 0, soft = 0;
    std::vector<SeenThing> then = things;
    int32_t bumpedUntil = 0;
    for (int32_t t = 1; t <= kPlanFrames; ++t) {
        const float viewX = s.viewX + s.driftX * t, viewY = s.viewY + s.driftY * t;
        for (size_t k = 0; k < then.size(); ++k) {
            SeenThing& u = then[k];
            if (u.homing) {
                // Toward the drifter at 4 pixels a frame, turning 0.3 a frame.
                const float dx = b.px - u.x, dy = b.py - u.y, d = std::max(1.0f, std::hypot(dx, dy));
                const float tvx = 4 * dx / d, tvy = 4 * dy / d;
                u.vx += std::clamp(tvx - u.vx, -0.3f, 0.3f);
                u.vy += std::clamp(tvy - u.vy, -0.3f, 0.3f);
            }
            u.x += u.vx;
            u.y += u.vy;
        }
        uint8_t keys = static_cast<uint8_t>(first);
        if (first < 0 || t > kFirstFrames) {
            Estimate e{b.px, b.py, b.vx, b.vy, viewX, viewY, s.driftX, s.driftY};
            keys = steer(e, tx, ty, gain, top, true, then);
        }
        bodyStep(b, keys, magnets, static_cast<float>(t));
        const float ex = std::fabs(b.px - viewX), ey = std::fabs(b.py - viewY);
        if (ex > 340 || ey > 292) {
            trouble += 10000 + 200.0f * static_cast<float>(kPlanFrames - t);
            break;
        }
        for (const SeenThing& u : then) {
            const float d = std::hypot(b.px - u.x, b.py - u.y);
            if (d < kBumpReach && t >= bumpedUntil && !u.boss) {
                // The game's bump between equal masses.
                b.vx = 2 * u.vx - b.vx;
                b.vy = 2 * u.vy - b.vy;
                soft += 100;
                bumpedUntil = t + 3;
            } else if (d < 90) {
                soft += (90 - d) / 4;
            }
        }
        const float nearEdge = std::max(0.0f, ex - 230) / 110 + std::max(0.0f, ey - 180) / 112;
        soft += nearEdge * nearEdge * 15;
    }
    return {trouble, trouble + soft + std::hypot(b.px - tx, b.py - ty) / 40};
}

}  // namespace

int32_t planAhead(const PlanStart& s, const std::vector<SeenThing>& things, float tx, float ty, float gain, float top) {
    std::vector<SeenThing> magnets;
    for (const SeenThing& t : things)
        if (t.magnet) magnets.push_back(t);
    // The careful steering as it goes on; kept while it runs into nothing.
    const PlanCost kept = tryPlan(s, things, magnets, -1, tx, ty, gain, top);
    if (kept.trouble <= 0) return -1;
    int32_t best = -1;
    PlanCost bestCost = kept;
    for (int32_t keys : {0, 1, 2, 4, 5, 6}) {
        const PlanCost c = tryPlan(s, things, magnets, keys, tx, ty, gain, top);
        if (c.trouble < bestCost.trouble || (c.trouble == bestCost.trouble && c.total < bestCost.total)) {
            bestCost = c;
            best = keys;
        }
    }
    // Another choice only for clearly less trouble (a bump or the edge less).
    return bestCost.trouble + 1000 <= kept.trouble ? best : -1;
}

// The planning player's keys: a choice held, or a new look ahead.
uint8_t plannedKeys(HumanPlayer& p, const Estimate& e, uint32_t frame, const std::vector<SeenThing>& things, float tx,
                    float ty, uint8_t careful) {
    if (p.planKeys >= 0 && frame < p.planUntil) return static_cast<uint8_t>(p.planKeys);
    const PlanStart s{e.px, e.py, e.pvx, e.pvy, e.viewX, e.viewY, e.driftX, e.driftY};
    p.planKeys = planAhead(s, things, tx, ty, p.gain, p.top);
    p.planUntil = frame + kPlanHold;
    return p.planKeys >= 0 ? static_cast<uint8_t>(p.planKeys) : careful;
}

Observation observeView() {
    Observation o;
    o.frame = 0;
    o.viewX = view.cameraX;
    o.viewY = view.cameraY;
    o.playerX = play.playerX;
    o.playerY = play.playerY;
    o.playerVelX = play.playerVelX;
    o.playerVelY = play.playerVelY;
    o.bossAlive = guardedGet(play.bossLife) > 0;
    for (RecordNode* n = world.actorList ? world.actorList->head : nullptr; n; n = n->next) {
        const ActorBehaviour b = *static_cast<ActorBehaviour*>(n->data);
        const char* rec = static_cast<const char*>(n->data) + sizeof(ActorBehaviour);
        SeenThing t{0, 0, 0, 0, false, false, false};
        if (b == bossJumper || b == bossPhantom) {
            const auto* r = reinterpret_cast<const BossRecord*>(rec);
            if (b == bossPhantom && !phantomVisible(*r)) continue;
            t = {r->x, r->y, r->vx, r->vy, true, false, false};
        } else if (b == phantomSatellite) {
            const auto* r = reinterpret_cast<const SatelliteRecord*>(rec);
            t = {r->x, r->y, r->vx, r->vy, false, false, false};
        } else if (b == walker || b == hopper || b == boulder) {
            const auto* r = reinterpret_cast<const GroundEnemyRecord*>(rec);
            t = {r->x, r->y, r->vx, r->vy, false, false, false};
        } else if (b == stalker) {
            const auto* r = reinterpret_cast<const StalkerRecord*>(rec);
            t = {r->x, r->y, r->vx, r->vy, false, false, false};
        } else if (b == floater || b == glider || b == buoy || b == homer || b == magnet) {
            const auto* r = reinterpret_cast<const FlyerRecord*>(rec);
            t = {r->x, r->y, r->vx, r->vy, false, b == magnet, b == homer && r->variant == 0};
        } else if (b == gunner || b == sniper || b == bobber) {
            const auto* r = reinterpret_cast<const AgedFlyerRecord*>(rec);
            t = {r->x, r->y, r->vx, r->vy, false, false, false};
        } else if (b == dart || b == rebounder) {
            const auto* r = reinterpret_cast<const LauncherRecord*>(rec);
            t = {r->x, r->y, r->vx, r->vy, false, false, false};
        } else if (b == enemyShot) {
            const auto* r = reinterpret_cast<const EnemyShotRecord*>(rec);
            t = {r->x, r->y, r->vx, r->vy, false, false, false};
        } else {
            continue;  // effects and stage events
        }
        if (inView(t.x, t.y, 0)) o.things.push_back(t);
    }
    return o;
}

void handsStep(HumanHands& h, const bool want[3], int64_t frame, const HumanSkill& skill, HumanRandom& r) {
    for (int k = 0; k < 3; ++k) {
        if (want[k] != h.meant[k]) {
            h.meant[k] = want[k];
            h.retryAt[k] = frame;
        }
        if (h.held[k] == h.meant[k] || frame < h.retryAt[k] || frame - h.lastChange[k] < kMinimumHold) continue;
        h.attempts += 1;
        if (r.unit() < skill.missChance) {
            // Missed: noticed a reaction time later, and tried again.
            h.misses += 1;
            h.retryAt[k] = frame + skill.delay;
        } else {
            h.held[k] = h.meant[k];
            h.lastChange[k] = frame;
        }
    }
}

uint8_t humanDecide(HumanPlayer& p, const Observation& o) {
    const Observation* earlier = nullptr;
    for (const Observation& s : p.seen) {
        if (s.frame + 8 <= o.frame) earlier = &s;
    }
    Estimate e = estimateNow(p, o, earlier);
    // Misjudged positions: an error that holds for half a second at a time.
    const float err = p.skill.judgeError;
    HumanRandom judge{p.judgeSeed + (o.frame / 16) * 0x9e3779b97f4a7c15ull};
    e.px += judge.between(-err, err);
    e.py += judge.between(-err, err);
    const float d = static_cast<float>(p.skill.delay);

    // Enemies where the player expects them now.
    std::vector<SeenThing> things = o.things;
    for (SeenThing& t : things) {
        t.x += t.vx * d;
        t.y += t.vy * d;
    }
    for (const SeenThing& t : things) {
        if (!t.boss || !o.bossAlive) continue;
        // Ram the guardian while it moves slowly inside the safe part of the
        // view, and not from below (a rising guardian throws the drifter out
        // of the top of the view).
        const bool slow = std::fabs(t.vy) < 2.5f && std::fabs(t.vx) < 5.0f;
        if (slow && e.py < t.y + 40 && std::fabs(t.x - e.viewX) < 280 && t.y > e.viewY - 160 &&
            t.y < e.viewY + 230)
            return steer(e, t.x, t.y, 1.0f, 4.0f, false, {});
        // Otherwise keep away from it: the free place in the view farthest
        // from it and its course.
        float bestX = e.viewX, bestY = e.viewY, bestDist = -1;
        for (int32_t gx = -2; gx <= 2; ++gx) {
            for (int32_t gy = -1; gy <= 1; ++gy) {
                const float x = e.viewX + gx * 110.0f, y = e.viewY + gy * 120.0f;
                if (isSolidBlock(cellOf(x), cellOf(y))) continue;
                float dist = 1e30f;
                for (const SeenThing& u : things)
                    for (int32_t ahead = 0; ahead <= 30; ahead += 10)
                        dist = std::min(dist, std::hypot(x - (u.x + u.vx * ahead), y - (u.y + u.vy * ahead)));
                if (dist > bestDist) {
                    bestDist = dist;
                    bestX = x;
                    bestY = y;
                }
            }
        }
        const uint8_t careful = steer(e, bestX, bestY, p.gain, p.top, false, things);
        return p.skill.plansAhead ? plannedKeys(p, e, o.frame, things, bestX, bestY, careful) : careful;
    }

    // The free cells it can see, searched from its own cell.
    const float fx = e.viewX + e.driftX * p.lookahead, fy = e.viewY + e.driftY * p.lookahead;
    const int32_t c0 = cellOf(o.viewX - 320), c1 = cellOf(o.viewX + 319);
    const int32_t r0 = cellOf(o.viewY - 240), r1 = cellOf(o.viewY + 239);
    const int32_t W = c1 - c0 + 1, H = r1 - r0 + 1;
    const int32_t pc = cellOf(e.px), pr = cellOf(e.py);
    auto inside = [&](int32_t c, int32_t r) { return c >= c0 && c <= c1 && r >= r0 && r <= r1; };
    if (!inside(pc, pr)) return steer(e, e.viewX, e.viewY, 0.05f, 4.0f, true, {});
    std::vector<int32_t> parent(static_cast<size_t>(W * H), -2);
    std::deque<int32_t> queue;
    const int32_t start = (pr - r0) * W + (pc - c0);
    parent[start] = -1;
    queue.push_back(start);
    int32_t best = start;
    float bestCost = 1e30f;
    while (!queue.empty()) {
        const int32_t i = queue.front();
        queue.pop_front();
        const int32_t c = c0 + i % W, r = r0 + i / W;
        const float cx = c * 96.0f + 48, cy = r * 96.0f + 48;
        float cost = std::hypot(cx - fx, cy - fy);
        if (std::fabs(cx - e.viewX) > 300 || std::fabs(cy - e.viewY) > 250) cost += 400;
        // An enemy counts where it is and where its course takes it in the
        // next second.
        for (const SeenThing& t : things) {
            float nearest = 1e30f;
            for (int32_t ahead = 0; ahead <= 30; ahead += 10)
                nearest = std::min(nearest, std::hypot(cx - (t.x + t.vx * ahead), cy - (t.y + t.vy * ahead)));
            if (nearest < p.wariness) cost += p.wariness - nearest;
        }
        if (cost < bestCost) {
            bestCost = cost;
            best = i;
        }
        const int32_t dc[4] = {1, -1, 0, 0}, dr[4] = {0, 0, 1, -1};
        for (int k = 0; k < 4; ++k) {
            const int32_t nc = c + dc[k], nr = r + dr[k];
            if (!inside(nc, nr) || isSolidBlock(nc, nr)) continue;
            const char cell = static_cast<char>(blockAt(nc, nr));  // keeps off push panels
            if (cell == '<' || cell == '>' || cell == '^' || cell == 'v') continue;
            const int32_t j = (nr - r0) * W + (nc - c0);
            if (parent[j] != -2) continue;
            parent[j] = i;
            queue.push_back(j);
        }
    }
    int32_t step = best;
    while (parent[step] >= 0 && parent[step] != start) step = parent[step];
    const int32_t sc = c0 + step % W, sr = r0 + step / W;
    float tx = sc * 96.0f + 48, ty = sr * 96.0f + 48;
    if (step == start) {
        tx = std::clamp(fx, sc * 96.0f + 24, sc * 96.0f + 72);
        ty = std::clamp(fy, sr * 96.0f + 24, sr * 96.0f + 72);
    } else {
        // Line up with the middle of the passage before moving through it
        // (the drifter is 40 pixels wide, a passage 96).
        if (sc != pc) ty = std::clamp(e.py, sr * 96.0f + 40, sr * 96.0f + 56);
        if (sr != pr) tx = std::clamp(e.px, sc * 96.0f + 40, sc * 96.0f + 56);
        if (sc != pc) tx = sc * 96.0f + 48;
        if (sr != pr) ty = sr * 96.0f + 48;
    }
    // Falling behind the view: push through instead of giving way.
    const bool behind = std::fabs(e.px - e.viewX) > 200 || std::fabs(e.py - e.viewY) > 160;
    const uint8_t careful = steer(e, tx, ty, p.gain, p.top, true, behind ? std::vector<SeenThing>{} : things);
    return p.skill.plansAhead ? plannedKeys(p, e, o.frame, things, tx, ty, careful) : careful;
}

uint8_t humanPlayerFrame(HumanPlayer& p) {
    Observation now = observeView();
    now.frame = p.frame;
    p.seen.push_back(std::move(now));
    const size_t keep = static_cast<size_t>(p.skill.delay) + 16;
    if (p.seen.size() > keep) p.seen.erase(p.seen.begin());
    uint8_t meant = 0;
    const size_t n = p.seen.size();
    if (n > static_cast<size_t>(p.skill.delay)) meant = humanDecide(p, p.seen[n - 1 - p.skill.delay]);
    p.meantKeys.push_back(meant);
    if (p.meantKeys.size() > keep) p.meantKeys.erase(p.meantKeys.begin());
    const bool want[3] = {(meant & 1) != 0, (meant & 2) != 0, (meant & 4) != 0};
    handsStep(p.hands, want, p.frame, p.skill, p.random);
    p.frame += 1;
    HeadlessSetKey(KEY_LEFT, p.hands.held[KeyLeft]);
    HeadlessSetKey(KEY_RIGHT, p.hands.held[KeyRight]);
    HeadlessSetKey(KEY_Z, p.hands.held[KeyLift]);
    return static_cast<uint8_t>((p.hands.held[KeyLeft] ? 1 : 0) | (p.hands.held[KeyRight] ? 2 : 0) |
                                (p.hands.held[KeyLift] ? 4 : 0));
}
