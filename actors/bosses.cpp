// The bosses. The jumper runs, crouches, leaps, hovers and dives in fifteen
// states and pulls the view along its arena; the phantom floats, fades out,
// teleports and charges in nine states, guarded by three satellites. Both
// fall after eight hard bumps (bossLife 1000, 125 a bump), explode and start
// the stage transition that follows them.
#include "actors/bosses.h"

#include "actors/actor_system.h"
#include "actors/effects.h"
#include "actors/motion.h"
#include "actors/player.h"
#include "actors/stage_events.h"
#include "gameplay/block_field.h"
#include "gameplay/play_state.h"
#include "gameplay/view.h"
#include "spine/fade_steps.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/record_list.h"

namespace {

// Phantoms that have spawned satellites, by the address of their record
// (play.phantomSlots). A satellite names its phantom by a slot there and
// reads the record only while that address lies inside a node of
// world.actorList, so a phantom that has been removed or cleared away is
// never read.
constexpr int32_t kPhantomSlots = static_cast<int32_t>(sizeof play.phantomSlots / sizeof play.phantomSlots[0]);

// Slots are handed out in a ring, so after kPhantomSlots further registrations a slot is written
// over and its number then names the newer phantom. The address is kept as a plain integer, which
// phantomOfHandle can compare with list nodes without reading through it.
int32_t registerPhantom(const BossRecord* boss) {
    int32_t slot = play.nextPhantomSlot;
    play.nextPhantomSlot = (play.nextPhantomSlot + 1) % kPhantomSlots;
    play.phantomSlots[slot] = reinterpret_cast<uintptr_t>(boss);
    return slot;
}

float absDiff(float a, float b) {
    float d = a - b;
    return d < 0 ? -d : d;
}

// +size when the player is beyond `own` on that axis, else -size.
float toward(float own, float player, float size) { return player > own ? size : -size; }
// The exact opposite of toward, also on a tie: when own equals player, toward gives -size and away
// gives +size. Neither returns 0, so a boss level with the player still gets a full-speed target.
float away(float own, float player, float size) { return player > own ? -size : size; }

// A caller's local t keeps its old value, and the rest of its case still runs. The targets and
// cell set after the call therefore belong to the state being left, and the new state takes over
// on the next pass with t = 0.
void changeState(BossRecord& b, int32_t state) {  // a JumperState or a PhantomState
    b.state = state;
    b.timer = -1;
}

// Each call uses up one draw of gameRandom, so adding, dropping or reordering calls shifts every
// later draw and changes how a recorded replay plays out.
int32_t randomBit() { return gameRandom(1, 0); }

// Ends a fallen boss: the explosion and the transition that follows it.
bool bossFallen(const BossRecord& b, int32_t kind) {
    // Tested at the end of a pass, after the boss has moved and been drawn. The true result makes
    // updateActors remove the boss's node, so the transition and the explosion are spawned once.
    if (guardedGet(play.bossLife) > 0) return false;
    TransitionEventRecord event{kind, frameState.playFrameCounter};
    spawnActor(*world.actorList, transitionEvent, event);
    spawnExplosion(b.x, b.y);
    return true;
}

// The jumper's run target on y: up while the player is above and far off.
float runTargetY(float dx, const BossRecord& b) { return dx >= 192 && play.playerY < b.y ? -4.0f : 4.0f; }

}  // namespace

// The switch turns the timer and the distance to the player into a target velocity (tvx, tvy) and
// a picture cell. The shared tail then eases the real velocity toward that target, moves, bumps
// and draws. A state that leaves a target unset keeps the one from the pass before.
bool bossJumper(void* record) {
    BossRecord& b = *static_cast<BossRecord*>(record);
    int32_t t = ++b.timer;
    float dx = absDiff(b.x, play.playerX);
    float dy = absDiff(b.y, play.playerY);
    int32_t f = static_cast<int32_t>((frameState.frameCounter / 4) % 3);
    // q counts four-frame steps for the one-shot poses, while f loops over three cells for as long
    // as a state lasts.
    int32_t q = t / 4;
    int32_t cell = f;
    switch (b.state) {
        case JumperStand:
            // The order sets the priority: a player 288 or more away is run at even when above, a
            // nearer one above starts a leap, and the sixty-frame wait counts only when neither
            // holds.
            if (dx >= 288) changeState(b, JumperCrouchToRun);
            else if (play.playerY < b.y) changeState(b, JumperWindUp);
            else if (t > 59) changeState(b, JumperCrouchToRunOff);
            b.tvx = 0;
            b.tvy = 4;
            cell = f;
            break;
        case JumperCrouchToRun:
            // Reached at t = 20. The pose has shown cells 3 to 7 by then, and this last frame
            // shows 5 + 3 = 8, the first cell of the run loop, so the two join without a jump.
            if (q == 5) changeState(b, JumperRun);
            b.tvx = 0;
            b.tvy = 4;
            cell = q + 3;
            break;
        case JumperRun:
            if ((dx < 96 && play.playerY < b.y) || t >= 150)
                changeState(b, randomBit() == 0 ? JumperRunOn : JumperStand);
            // Set after the possible change to JumperRunOn, so this is the direction that state
            // goes on with.
            b.tvx = toward(b.x, play.playerX, 8);
            b.tvy = runTargetY(dx, b);
            cell = f + 8;
            break;
        case JumperWindUp:
            // Comes at t = 16 with cell 4 + 11 = 15, the first cell of the rise. The extra -4 on
            // vy gives the leap a kick at once, where easing toward -8 alone would start it
            // slowly.
            if (q == 4) {
                changeState(b, JumperRise);
                b.vy = b.vy - 4;
            }
            b.tvx = 0;
            b.tvy = 4;
            cell = q + 11;
            break;
        case JumperRise:
            // y grows downward, so y <= 251 means high enough. With the player 144 or more away on
            // either axis the leap goes on straight up to y 59, otherwise the boss turns here. The
            // 150-frame limit ends a rise that never gets that high.
            if (b.y <= 251 || t >= 150) changeState(b, dx >= 144 || dy >= 144 ? JumperRiseStraight : JumperTurn);
            b.tvx = toward(b.x, play.playerX, 2);
            b.tvy = -8;
            cell = f + 15;
            break;
        case JumperRiseStraight:
            if (b.y <= 59 || t >= 150) changeState(b, JumperTurn);
            b.tvx = 0;
            b.tvy = -8;
            cell = f + 15;
            break;
        case JumperTurn:
            if (q == 4) changeState(b, JumperHover);
            b.tvx = toward(b.x, play.playerX, 2);
            b.tvy = 0;
            cell = q + 18;
            break;
        case JumperHover:
            // At y 443 or lower the boss counts as landed. This is tested first, so that a landing
            // does not also draw a random bit for an attack.
            if (b.y >= 443) {
                changeState(b, JumperStand);
            } else if ((play.playerY > b.y && dy <= 96 && dx <= 96) || t >= 150) {
                // Both attacks begin with a push on the current velocity: the dive toward the
                // player and down, the swerve sideways away from the player before it curves back.
                if (randomBit() == 0) {
                    changeState(b, JumperDive);
                    b.vx = b.vx + toward(b.x, play.playerX, 4);
                    b.vy = b.vy + 4;
                } else {
                    changeState(b, JumperSwerve);
                    b.vx = b.vx + away(b.x, play.playerX, 4);
                }
            }
            b.tvx = toward(b.x, play.playerX, 8);
            b.tvy = 2;
            cell = f + 22;
            break;
        case JumperDive:
            if (b.y >= 443) changeState(b, JumperStand);
            else if (t > 59) changeState(b, JumperRecover);
            b.tvx = toward(b.x, play.playerX, 2);
            b.tvy = 8;
            cell = f + 25;
            break;
        case JumperRecover:
            // At t = 16 the cell is 4 + 18 = 22, where the loop of the next state begins.
            // JumperTurn leads into JumperHover in the same way.
            if (q == 4) changeState(b, JumperHarass);
            b.tvx = away(b.x, play.playerX, 2);
            b.tvy = away(b.y, play.playerY, 2);
            cell = q + 18;
            break;
        case JumperHarass:
            if (t >= 150) changeState(b, JumperStand);
            // A cycle of 90 frames: for t 0 to 59 it chases at 8, for 60 to 89 it backs off at 2,
            // then it chases again from 90 to 149.
            b.tvx = (t / 30) % 3 < 2 ? toward(b.x, play.playerX, 8) : away(b.x, play.playerX, 2);
            b.tvy = toward(b.y, play.playerY, 8);
            cell = f + 22;
            break;
        case JumperCrouchToRunOff:
            if (q == 5) changeState(b, JumperRunOff);
            b.tvx = 0;
            b.tvy = 4;
            cell = q + 3;
            break;
        case JumperRunOff:
            if (dx >= 288 || t >= 150) changeState(b, JumperCrouchToRun);
            b.tvx = away(b.x, play.playerX, 8);
            b.tvy = 4;
            cell = f + 8;
            break;
        // tvx is left alone on purpose of the state: the boss keeps the direction of its run and
        // passes the player instead of turning back, until it is 288 away or 150 frames have gone
        // by.
        case JumperRunOn:
            if (dx >= 288 || t >= 150) changeState(b, JumperRun);
            b.tvy = runTargetY(dx, b);
            cell = f + 8;
            break;
        case JumperSwerve:
            if (b.y >= 443) {
                changeState(b, JumperStand);
            } else if (t > 89) {
                changeState(b, JumperDive);
                b.vx = b.vx + toward(b.x, play.playerX, 4);
                b.vy = b.vy + 4;
            }
            // Swings out for 31 frames (t 0 to 30) and then sweeps back at double the speed. If it
            // has not landed by t = 90, the swerve ends in a dive.
            b.tvx = t < 31 ? away(b.x, play.playerX, 4) : toward(b.x, play.playerX, 8);
            b.tvy = toward(b.y, play.playerY, 4);
            cell = f + 22;
            break;
        default:
            break;
    }
    approach(b.vx, b.tvx, 0.3f);
    approach(b.vy, b.tvy, 0.3f);
    // The jumper moves through moveWithBlocks, unlike the phantom, which adds its velocity
    // directly. The downward target of 4 in its standing and crouching states keeps pressing it
    // down, so it does not hang in the air.
    moveWithBlocks(b.x, b.y, b.vx, b.vy, 42.0f, 33.0f);
    bumpPlayer(b.vx, b.vy, b.x, b.y, 42.0f, 1.0f, true);
    drawActorCell(playRes.enemyImages[cell], b.x - 48, b.y - 58, 255);

    // The arena pulls the view toward the boss, within its walls.
    if (absDiff(view.scrollX, b.x) >= 96) {
        // The view is left alone while the boss is within 96 of its centre on x. Beyond that it
        // follows by a step of 2 per pass, and the limits 432 and 624 are applied right after the
        // step so it cannot leave that range here.
        approach(view.scrollX, b.x, 2.0f);
        if (view.scrollX < 432) view.scrollX = 432;
        if (view.scrollX > 624) view.scrollX = 624;
    }
    return bossFallen(b, 3);
}

// Works like bossJumper, with a target velocity per state and a shared tail, but adds an alpha for
// the fades. A new phantom has to start in PhantomSummon, since no other state spawns the
// satellites or registers the record.
bool bossPhantom(void* record) {
    BossRecord& b = *static_cast<BossRecord*>(record);
    int32_t alpha = 255;
    int32_t t = ++b.timer;
    float dx = absDiff(b.x, play.playerX);
    float dy = absDiff(b.y, play.playerY);
    int32_t f = static_cast<int32_t>((frameState.frameCounter / 4) % 3);
    int32_t cell = f;
    switch (b.state) {
        case PhantomSummon: {
            // The address registered is that of the record inside its list node. The address of a
            // copy would not be found by phantomOfHandle, and the satellites would remove
            // themselves.
            int32_t handle = registerPhantom(&b);
            for (int32_t i = 0; i < 3; ++i) {
                int32_t a = 120 * i;
                // The three start 48 from the phantom at 0, 120 and 240 degrees. They share one
                // spawnFrame, so they go through their phases in step.
                SatelliteRecord s{handle, i, frameState.playFrameCounter, b.x + 48 * cosDeg(a), b.y + 48 * sinDeg(a),
                                  0, 0, 0, 0};
                spawnActor(*world.actorList, phantomSatellite, s);
            }
            b.tvx = 0;
            b.tvy = 0;
            changeState(b, PhantomFloat);
            break;
        }
        case PhantomFloat:
            if (dx >= 288) changeState(b, randomBit() == 0 ? PhantomVanish : PhantomCharge);
            else if (dy >= 288) changeState(b, PhantomVanish);
            else if (t >= 150) changeState(b, randomBit() == 0 ? PhantomVanish : PhantomRetreat);
            b.tvx = 0;
            // Reads b.timer, not t: it is -1 on the frame that leaves this state. The target bobs
            // between -1.5 and 1.5 with a period of 30 frames (360 / 12).
            b.tvy = 1.5 * sinDeg(12 * b.timer);
            break;
        case PhantomVanish:
            // Falls by 17 a frame and reaches exactly 0 at t = 15 (255 - 15 * 17), the frame of
            // the jump below, so the move to the new place is not seen.
            alpha = 255 - static_cast<int32_t>(t * 17);
            if (t == 15) {
                if (randomBit() == 0) {
                    changeState(b, PhantomAppearBeside);
                    b.x = play.playerX + (randomBit() == 0 ? 96 : -96);
                    b.y = play.playerY;
                } else {
                    changeState(b, PhantomAppearAndAim);
                    // Column and row are drawn in separate statements, which fixes the order of
                    // the two random draws.
                    int32_t column = gameRandom(8, 2);
                    b.x = static_cast<float>(column * 96 + 48);
                    int32_t row = gameRandom(5, 1);
                    // Places the phantom 37 and a hair above the lower edge of the chosen row of
                    // 96. Row 1 spans 96 to 192 and gives y = 154.999.
                    b.y = static_cast<float>(row * 96 + 96 - 37) - 0.001f;
                }
            }
            b.tvx = 0;
            b.tvy = 0;
            break;
        case PhantomAppearBeside:
            alpha = static_cast<int32_t>(t * kFadeStepOver30);
            if (t == 30) changeState(b, PhantomFloat);
            b.tvx = 0;
            b.tvy = 0;
            cell = f + 6;
            break;
        case PhantomCharge:
            if (dx <= 96 || t == 150) changeState(b, PhantomFloat);
            b.tvx = toward(b.x, play.playerX, 8);
            b.tvy = toward(b.y, play.playerY, 2);
            break;
        // Sets no target, so it flies on with the velocity aimed at the end of
        // PhantomAppearAndAim, wherever the player goes meanwhile.
        case PhantomDash:
            if (t == 90) changeState(b, PhantomFloat);
            break;
        case PhantomRetreat:
            if (t == 150) changeState(b, randomBit() == 0 ? PhantomVanish : PhantomPress);
            b.tvx = away(b.x, play.playerX, 2);
            b.tvy = away(b.y, play.playerY, 2);
            break;
        case PhantomPress:
            if (t == 150) changeState(b, PhantomFloat);
            b.tvx = toward(b.x, play.playerX, 4);
            b.tvy = toward(b.y, play.playerY, 4);
            break;
        case PhantomAppearAndAim:
            alpha = static_cast<int32_t>(t * kFadeStepOver30);
            b.tvx = 0;
            b.tvy = 0;
            // Must follow the zeroing above, which would otherwise wipe out the aim. The aim is
            // taken once, at speed 6 toward where the player is on this frame.
            if (t == 30) {
                changeState(b, PhantomDash);
                float a = atan2Deg(play.playerX - b.x, play.playerY - b.y);
                b.tvx = 6 * cosDegF(a);
                b.tvy = 6 * sinDegF(a);
            }
            cell = f + 6;
            break;
        default:
            break;
    }
    approach(b.vx, b.tvx, 0.3f);
    approach(b.vy, b.tvy, 0.3f);
    b.x = b.x + b.vx;
    b.y = b.y + b.vy;
    // A fading phantom does not touch the player: any alpha below 255 skips the bump.
    if (alpha == 255) bumpPlayer(b.vx, b.vy, b.x, b.y, 26.0f, 1.0f, true);
    // Cells 0 to 2 are the default set, turned here to suit the player: +6 within 48 on x, +3 when
    // the player is to the right, unchanged to the left. The appearing states pick cell f + 6
    // themselves and so skip this.
    if (cell < 3) {
        if (absDiff(b.x, play.playerX) <= 48) cell += 6;
        else if (b.x < play.playerX) cell += 3;
    }
    drawActorCell(playRes.enemyImages[cell], b.x - 48, b.y - 55, alpha);
    return bossFallen(b, 4);
}

// Looks for the list node whose data holds the whole record at the stored address, comparing
// integers only, and reads nothing of the record. The record lies inside the data, not at its
// start, because the behaviour pointer comes first.
const BossRecord* phantomOfHandle(int32_t handle) {
    if (handle < 0 || handle >= kPhantomSlots || !play.phantomSlots[handle] || !world.actorList) return nullptr;
    const uintptr_t boss = play.phantomSlots[handle];
    for (RecordNode* node = world.actorList->head; node; node = node->next) {
        const uintptr_t data = reinterpret_cast<uintptr_t>(node->data);
        if (boss >= data && boss + sizeof(BossRecord) <= data + static_cast<uintptr_t>(node->size)) {
            return reinterpret_cast<const BossRecord*>(boss);
        }
    }
    // Clearing the slot lets later calls with this handle return null at the first test, without
    // walking the list.
    play.phantomSlots[handle] = 0;
    return nullptr;
}

bool phantomSatellite(void* record) {
    SatelliteRecord& s = *static_cast<SatelliteRecord*>(record);
    if (guardedGet(play.bossLife) < 1) return true;  // the boss has fallen: read nothing of it
    const BossRecord* boss = phantomOfHandle(s.boss);
    if (!boss) return true;
    float bossX = boss->x;
    float bossY = boss->y;

    // A cycle of 600 frames. Up to 150 the satellite heads for the phantom itself; the branches
    // below give the other phases. The unsigned subtraction stays right when the frame counter
    // wraps.
    uint32_t p = (frameState.playFrameCounter - s.spawnFrame) % 600;
    float pointX = bossX;
    float pointY = bossY;
    if (p > 150 && p <= 300) {
        // Six degrees a frame makes a turn in 60 frames, and 20 * index adds 120 degrees per
        // satellite, which spreads the three evenly over the circle of radius 96.
        int32_t a = 6 * (static_cast<int32_t>(p - 150) + 20 * s.index);
        pointX = bossX + 96 * cosDeg(a);
        pointY = bossY + 96 * sinDeg(a);
    } else if (p > 300 && p <= 450) {
        int32_t ip = static_cast<int32_t>(p);
        if (s.index == 0) {
            pointX = play.playerX;
            pointY = play.playerY;
        } else if (s.index == 1) {
            int32_t w = static_cast<int32_t>(atan2Deg(play.playerX - bossX, play.playerY - bossY));
            // Swings along the line through phantom and player, up to 192 out, once every 60
            // frames. At p = 315 the angle is 90 degrees and rho is 192; a negative rho puts the
            // point on the side away from the player.
            float rho = sinDeg(6 * ip - 1800) * 96 * 2;
            pointX = bossX + rho * cosDeg(w);
            pointY = bossY + rho * sinDeg(w);
        } else {
            int32_t a = 2 * (3 * ip - 780);
            pointX = bossX + 96 * cosDeg(a);
            pointY = bossY + 96 * sinDeg(a);
        }
    } else if (p > 450) {
        // Changes target every 30 frames: the phantom for p 451 to 479, the player for 480 to 509,
        // and so on. The cycle ends on the phantom, which is also where p = 0 begins.
        if (((p - 450) / 30) % 2 == 1) {
            pointX = play.playerX;
            pointY = play.playerY;
        }
    }
    // The target speed is 8 either way, with no 0 near the point, so a satellite overshoots and
    // swings about its point instead of settling on it.
    s.tvx = pointX > s.x ? 8.0f : -8.0f;
    s.tvy = pointY > s.y ? 8.0f : -8.0f;
    approach(s.vx, s.tvx, 0.3f);
    approach(s.vy, s.tvy, 0.3f);
    s.x = s.x + s.vx;
    s.y = s.y + s.vy;
    bumpPlayer(s.vx, s.vy, s.x, s.y, 18.0f, 0.5f, false);
    drawActorCell(playRes.enemyImages[9 + (frameState.frameCounter / 4) % 4], s.x - 48, s.y - 49, 255);
    return false;
}
