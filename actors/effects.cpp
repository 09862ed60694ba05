// Visual effects: debris particles, explosions, score popups and pickup
// sparkles. They only draw, never bump, and end at a fixed age. Their
// randomness comes from the kit's RandomUpTo, so they never disturb replays.
#include "actors/effects.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "actors/actor_system.h"
#include "actors/motion.h"
#include "gameplay/play_resources.h"
#include "gameplay/play_state.h"
#include "gameplay/view.h"
#include "kit/kit.h"
#include "records/scores.h"
#include "spine/frame_service.h"

namespace {
// Each spawn function fills a small record stamped with the current play frame and adds it to
// world.actorList; updateActors then calls the matching behaviour every pass until it returns
// true. The behaviours work out fade, size and colour from the record's age, while debris and
// popups also store their new position. Debris and sparkles set frameState.blendMode to additive
// and put it back to alpha before returning, because popups and drawActorCell draw with whatever
// mode is set there. Without an actor list the spawn functions return at once, and an explosion
// then gives no points or sound either.
constexpr float kPi = 3.1415927410125732f;

// spawnActor copies these records byte by byte, so they have to stay plain data without owning
// members. vx and vy are distances per pass.
struct DebrisParticle {
    uint32_t spawnFrame;
    int32_t tint;
    float x, y, vx, vy;
};

struct ScorePopup {
    uint32_t spawnFrame;
    // Room for a sign, nine digits and the closing zero, which is 11 characters; spawnScorePopup
    // cuts the number to fit.
    char text[12];
    float x, y;
};

struct PickupSparkle {
    uint32_t spawnFrame;
    float x, y;
};

// The effects end at a fixed age, counted in play frames (the pause menu
// does not age them). Ages are compared with >= all the same.
uint32_t ageOf(uint32_t spawnFrame) { return frameState.playFrameCounter - spawnFrame; }

// A square that drifts at constant speed while it grows and fades: half its side goes from 20 to
// 25 over 60 frames (60 / 12 = 5), and its alpha from 200 to 0.
bool debrisBehaviour(void* record) {
    auto& p = *static_cast<DebrisParticle*>(record);
    uint32_t age = ageOf(p.spawnFrame);
    float half = static_cast<float>(age / 12.0 + 20.0);
    p.x = p.x + p.vx;
    p.y = p.y + p.vy;
    static constexpr int32_t kTints[3][3] = {{200, 150, 150}, {150, 200, 150}, {150, 150, 200}};
    int32_t red = 0, green = 0, blue = 0;
    // A tint outside 0 to 2 skips the table and leaves the colour black, so the index cannot run
    // past its three rows.
    if (p.tint >= 0 && p.tint < 3) {
        red = kTints[p.tint][0];
        green = kTints[p.tint][1];
        blue = kTints[p.tint][2];
    }
    frameState.blendMode = BlendAdditive;
    int32_t x1 = static_cast<int32_t>(worldToScreenX(p.x - half));
    int32_t y1 = static_cast<int32_t>(worldToScreenY(p.y - half));
    int32_t x2 = static_cast<int32_t>(worldToScreenX(p.x + half));
    int32_t y2 = static_cast<int32_t>(worldToScreenY(p.y + half));
    SetBrightness(red, green, blue);
    SetBlend(2, 200 - static_cast<int32_t>(age * 3.3333333333333335));
    DrawRectangle(x1, y1, x2, y2, MakeColor(red, green, blue), 1);
    frameState.blendMode = BlendAlpha;
    return age >= 60;
}

// Turns a direction and a speed into the velocity the particle keeps for life.
void spawnParticle(uint32_t frame, int32_t tint, float x, float y, float radians, float speed) {
    float c = static_cast<float>(std::cos(static_cast<double>(radians)));
    float s = static_cast<float>(std::sin(static_cast<double>(radians)));
    DebrisParticle p{frame, tint, x, y, c * speed, speed * s};
    spawnActor(*world.actorList, debrisBehaviour, p);
}

// The number rises 0.4 a pass. Its alpha starts above the cap, so it stays at 255 through age 13
// (300 - 43 = 257) and then falls to 0 at age 90. Green and blue climb from 150 to 255 by age 63,
// which takes the text from reddish to white.
bool scorePopupBehaviour(void* record) {
    auto& p = *static_cast<ScorePopup*>(record);
    uint32_t age = ageOf(p.spawnFrame);
    p.y = static_cast<float>(p.y - 0.4);
    int32_t len = static_cast<int32_t>(strnlen(p.text, sizeof p.text));
    int32_t alpha = 300 - static_cast<int32_t>(age * 3.3333333333333335);
    if (alpha > 255) alpha = 255;
    int32_t gb = 150 + static_cast<int32_t>(age * 1.6666666666666667);
    if (gb > 255) gb = 255;
    // Digits stand 15 apart, and the row starts half its width to the left of x: "300" starts 22.5
    // to the left.
    float left = static_cast<float>(p.x - len * 15 * 0.5);
    for (int32_t i = 0; i < len; ++i) {
        int32_t digit = p.text[i] - '0';
        // A minus sign has no digit cell and gets -1, but still takes up its 15 units in the row.
        int32_t cell = digit >= 0 && digit <= 9 ? playRes.popupDigitCells[digit] : -1;
        float x = static_cast<float>(left + i * 15);
        SetBrightness(255, gb, gb);
        SetBlend(frameState.blendMode, alpha);
        DrawImageAt(worldToScreenX(x), worldToScreenY(p.y), cell, 1);
    }
    return age >= 90;
}

// Twelve pictures on a ring, 30 degrees apart, whose radius grows from 0 to 100 in 60 frames while
// the alpha falls from 150 to 0.
bool sparkleBehaviour(void* record) {
    auto& p = *static_cast<PickupSparkle*>(record);
    uint32_t age = ageOf(p.spawnFrame);
    int32_t fade = 150 - static_cast<int32_t>(age * 2.5);
    frameState.blendMode = BlendAdditive;
    for (int32_t i = 0; i < 12; ++i) {
        int32_t degrees = 30 * i;
        float r = static_cast<float>(age * 1.6666666666666667);
        float x = static_cast<float>(p.x + r * cosDeg(degrees) - 15.0);
        float y = static_cast<float>(p.y + r * sinDeg(degrees) - 15.0);
        // Neighbours on the ring differ in parity and the frame counter flips it, so each picture
        // switches between the two colours every frame.
        int32_t green = ((static_cast<uint32_t>(i) + frameState.frameCounter) & 1u) ? 128 : 255;
        SetBrightness(255, green, 128);
        SetBlend(2, fade);
        DrawImageAt(worldToScreenX(x), worldToScreenY(y), playRes.sparkleCell, 1);
    }
    frameState.blendMode = BlendAlpha;
    return age >= 60;
}
}  // namespace

void spawnDebrisBurst(float x, float y, float angle, float speed) {
    if (!world.actorList) return;
    uint32_t frame = frameState.playFrameCounter;
    for (int32_t i = 0; i < 16; ++i) {
        int32_t tint = RandomUpTo(2);
        int32_t f = RandomUpTo(300);
        int32_t g = RandomUpTo(90);
        // A cone around angle: a draw of 0 gives 15 degrees to one side, 150 the angle itself and
        // 300 gives 15 degrees to the other.
        float degrees = static_cast<float>((f - 150) / 10.0 + angle);
        float radians = static_cast<float>(degrees / 180.0 * kPi);
        // Between a tenth of speed (g = 0) and all of it (g = 90), which stretches the burst out
        // along its direction.
        float w = static_cast<float>((g + 10) * static_cast<double>(speed) / 100.0);
        spawnParticle(frame, tint, x, y, radians, w);
    }
}

void spawnExplosion(float x, float y) {
    if (!world.actorList) return;
    uint32_t frame = frameState.playFrameCounter;
    for (int32_t i = 0; i < 64; ++i) {
        int32_t tint = RandomUpTo(2);
        int32_t d = RandomUpTo(3599);
        int32_t e = RandomUpTo(150);
        // Tenths of a degree over the full circle. The speed below runs from 2 (e = 0) to 8 (e =
        // 150).
        float degrees = static_cast<float>(d / 10.0);
        float radians = static_cast<float>(degrees / 180.0 * kPi);
        float w = static_cast<float>((e + 50) / 25.0);
        spawnParticle(frame, tint, x, y, radians, w);
    }
    // The points belong to the explosion itself, so a caller that added them too would count them
    // twice.
    addScore(300);
    spawnScorePopup(300, x, y);
    playSoundEffect(SoundActorBig);
}

void spawnScorePopup(int32_t points, float x, float y) {
    if (!world.actorList) return;
    ScorePopup p{frameState.playFrameCounter, {}, x, y};
    // The remainder keeps the last nine digits, so the text fits: 1234567890 shows as 234567890.
    std::snprintf(p.text, sizeof p.text, "%d", points % 1000000000);
    spawnActor(*world.actorList, scorePopupBehaviour, p);
}

void spawnSparkle(float x, float y) {
    if (!world.actorList) return;
    PickupSparkle p{frameState.playFrameCounter, x, y};
    spawnActor(*world.actorList, sparkleBehaviour, p);
}

// Tells effects by their behaviour pointer. A new effect that stores kit random numbers has to be
// added here, or its record would count as part of what a replay must repeat.
bool isVisualEffect(ActorBehaviour behaviour) {
    return behaviour == debrisBehaviour || behaviour == scorePopupBehaviour || behaviour == sparkleBehaviour;
}
