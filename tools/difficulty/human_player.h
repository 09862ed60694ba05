// A scripted player with human limits, for measuring how hard the stages
// are: it sees only what the view shows, acts on what it saw a reaction
// time ago, cannot change a key faster than a hand can, and sometimes misses
// a press or a let-go (it notices a reaction time later and tries again).
// Its plan is the careful one: a way through the free cells it can see
// toward where the view is going, giving way to enemies and ramming a
// guardian. A player that plans ahead (the expert) also tries its keys
// forward before it presses them: where the drifter goes under them, the
// walls, a magnet's pull, the view drifting on and where the enemies will
// be, and takes the keys that keep it out of trouble. Everything random
// about it comes from its own seed.
#pragma once

#include <cstdint>
#include <vector>

// How good a player is. The reaction delay is in frames of 31 ms.
struct HumanSkill {
    const char* name;
    int32_t delay;      // frames between seeing and acting (6 to 10)
    float missChance;   // chance that a key change is not carried out
    float judgeError;   // how far off (pixels, at most) it judges positions
    bool plansAhead;    // tries its keys forward before pressing them
};
constexpr int32_t kSkillCount = 5;
extern const HumanSkill kSkills[kSkillCount];

// The fastest a hand changes the same key again: 3 frames (93 ms).
constexpr int32_t kMinimumHold = 3;

// The player's own random numbers (a 64-bit mixer: the same on every build).
struct HumanRandom {
    uint64_t state;
    uint64_t next();
    float unit();  // [0, 1)
    float between(float lo, float hi);
};

// Something the player sees moving in the view.
struct SeenThing {
    float x, y, vx, vy;
    bool boss;
    bool magnet;  // pulls the drifter toward itself
    bool homing;  // turns toward the drifter (at up to 4 pixels a frame)
};

// What the view shows in one frame.
struct Observation {
    uint32_t frame;
    float viewX, viewY;  // the world point at the middle of the screen
    float playerX, playerY, playerVelX, playerVelY;
    bool bossAlive;
    std::vector<SeenThing> things;
};

// The keys the player means to hold, and the ones its hands hold: left,
// right, lift.
enum HumanKey : int32_t { KeyLeft = 0, KeyRight = 1, KeyLift = 2 };

struct HumanHands {
    bool meant[3];
    bool held[3];
    int64_t lastChange[3];  // frame the held key last changed
    int64_t retryAt[3];     // a missed change is tried again from this frame
    int32_t attempts, misses;
};

struct HumanPlayer {
    HumanSkill skill;
    HumanRandom random;
    // How this run's player steers (drawn from its seed): frames it looks
    // ahead of the view's drift, steering gain and top speed, how near an
    // enemy must be to be given way to.
    int32_t lookahead;
    float gain, top, wariness;
    uint64_t judgeSeed;  // its misjudgements
    std::vector<Observation> seen;  // the last delay + 16 frames, oldest first
    std::vector<uint8_t> meantKeys;  // what it meant to hold in the frames since (bits)
    HumanHands hands;
    uint32_t frame;
    // A planning player's choice other than the careful one, held until
    // the frame of the view it acts on reaches planUntil.
    int32_t planKeys;
    uint32_t planUntil;
};

// A fresh player of the given skill; the seed decides its steering, its
// misjudgements and its misses.
HumanPlayer makeHumanPlayer(const HumanSkill& skill, uint64_t seed);

// What the view shows now (the camera, the drifter, enemies whose middle is
// on screen; a fading phantom only once it is half visible).
Observation observeView();

// One frame: remembers what the view shows now, decides from what it saw a
// reaction time ago, and moves its hands. Returns the keys held (bits:
// 1 left, 2 right, 4 lift) and presses them on the headless kit.
uint8_t humanPlayerFrame(HumanPlayer& p);

// The look ahead of a planning player: the keys (bits as above) that do
// best over the next kPlanFrames, starting from the drifter at (px, py)
// moving (vx, vy), the view at (viewX, viewY) drifting (driftX, driftY),
// the things seen (where they are now), and the place it steers for
// (tx, ty) with its gain and top speed; `careful` are the keys the careful
// plan would press now, kept unless another choice, held for a while and
// then steering on as the careful plan does, runs into clearly less
// trouble (the view's edge, a bump). Returns -1 to keep `careful`.
constexpr int32_t kPlanFrames = 40;
constexpr int32_t kPlanHold = 10;  // frames a chosen other choice is held
struct PlanStart {
    float px, py, vx, vy, viewX, viewY, driftX, driftY;
};
int32_t planAhead(const PlanStart& s, const std::vector<SeenThing>& things, float tx, float ty, float gain, float top);

// The parts, for tests: what it means to do given an observation of `delay`
// frames ago and what it meant since, and how the hands carry a wish out.
uint8_t humanDecide(HumanPlayer& p, const Observation& o);
void handsStep(HumanHands& h, const bool want[3], int64_t frame, const HumanSkill& skill, HumanRandom& r);
