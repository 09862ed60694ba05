// The spawn dispatcher: every code's placement and record in field order,
// missing parameters read as 0, unknown codes spawn nothing, bosses set the
// boss bar.
#include <cstring>
#include <vector>

#include "actor_fixture.h"
#include "actors/actor_system.h"
#include "actors/bosses.h"
#include "actors/flying_enemies.h"
#include "actors/ground_enemies.h"
#include "actors/motion.h"
#include "actors/spawn_dispatch.h"
#include "actors/stage_events.h"
#include "gameplay/play_resources.h"
#include "gameplay/play_state.h"
#include "gameplay/view.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/record_list.h"
#include "tests/support/test_media.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies a record's raw object bytes, so one comparison checks field order, widths and the exact
// bits of each float. It is stricter than comparing numbers: 0.0f and -0.0f are equal as floats
// but differ here.
template <typename Record>
Bytes bytesOf(const Record& r) {
    Bytes b(sizeof r);
    std::memcpy(b.data(), &r, sizeof r);
    return b;
}

// SetUp writes these three values into the view, the play state's neighbours and the frame
// counter, and the table is computed from them, so a change here moves the expected records along
// with the input.
constexpr float kScrollX = 1000.0f;
constexpr float kScrollY = 500.0f;
constexpr uint32_t kFrame = 1000;
// The edges lie 384 to either side of the scroll position: 1384 on the right and 616 on the left.
constexpr float kRight = kScrollX + 384;
constexpr float kLeft = kScrollX - 384;
// Rows at the edges and columns above or below, for foot offset k.
constexpr float rowY(int32_t row, int32_t k) { return static_cast<float>(row * 96 + 96 - k) - 0.001f; }
// For k = 37 this is 500 - 240 - 37 - 0.001, about 222.999.
constexpr float aboveY(int32_t k) { return kScrollY - 240 - static_cast<float>(k) - 0.001f; }
// For k = 36 this is 500 + 240 + 96 - 36 - 0.001, about 799.999.
constexpr float belowY(int32_t k) { return kScrollY + 240 + 96 - static_cast<float>(k) - 0.001f; }
// The middle of a 96 wide column, counted from the map's origin and not from the scroll: column 4
// gives 4 * 96 + 48 = 432.
constexpr float columnX(int32_t column) { return static_cast<float>(column * 96 + 48); }

// One row of the table: what goes into the dispatcher, and the behaviour and record bytes that
// must come out in the list's single node.
struct SpawnCase {
    const char* name;
    char code;
    // The vector's length is passed as the parameter count, so {} and {1} are the rows that
    // exercise missing parameters.
    std::vector<int32_t> params;
    ActorBehaviour behaviour;
    Bytes record;
};

// Googletest prints a failing parameter with this operator. Without it the struct would appear as
// a dump of its bytes.
std::ostream& operator<<(std::ostream& os, const SpawnCase& c) { return os << c.name; }

// Builds the expected record of an actor that starts at speed 4 in direction a, in degrees. The
// velocity is stored twice, so both pairs must come from the same computed values to match bit for
// bit.
LauncherRecord launched(int32_t variant, float x, float y, float a) {
    float vx = 4 * cosDegF(a);
    float vy = 4 * sinDegF(a);
    return {variant, 0, x, y, vx, vy, vx, vy};
}

// Googletest calls this while it registers the tests, before a fixture's SetUp has run. That is
// why the rows use the constants rather than the view, and why the sine table is built here ahead
// of the launched() rows.
std::vector<SpawnCase> spawnCases() {
    buildSineTable();
    // Row 2 with foot offset 37 is 2 * 96 + 96 - 37 - 0.001, about 250.999. The rebounder and the
    // dart use it both as position and in their angle.
    const float kRow2 = rowY(2, 37);
    // The first parameter often picks the edge and the second the row or column: {3, 2} for the
    // hopper is below the view at x = 2 * 96 + 48 = 240. The rebounder is aimed at the scroll
    // position, the dart at the player's (900, 300). Drift parameters are tenths, so -20 and 5
    // become -2.0 and 0.5.
    return {
        {"walkerRight", 'B', {0, 3}, walker, bytesOf(GroundEnemyRecord{0, kRight, rowY(3, 37), -1, 0})},
        {"walkerAbove", 'B', {1, 4}, walker, bytesOf(GroundEnemyRecord{1, columnX(4), aboveY(37), -1, 0})},
        {"walkerOtherVariant", 'B', {5, 3}, walker, bytesOf(GroundEnemyRecord{5, kRight, rowY(3, 37), -1, 0})},
        {"hopperRight", 'C', {0, 4}, hopper, bytesOf(GroundEnemyRecord{0, kRight, rowY(4, 36), 0, 0})},
        {"hopperAbove", 'C', {1, 2}, hopper, bytesOf(GroundEnemyRecord{1, columnX(2), aboveY(36), 0, 0})},
        {"hopperBelow", 'C', {3, 2}, hopper, bytesOf(GroundEnemyRecord{3, columnX(2), belowY(36), 0, 0})},
        {"hopperJumping", 'C', {2, 4}, hopper, bytesOf(GroundEnemyRecord{2, kRight, rowY(4, 36), 0, 0})},
        {"floaterRight", 'D', {0, 1}, floater, bytesOf(FlyerRecord{0, kRight, rowY(1, 36), -2, 0})},
        {"floaterAbove", 'D', {1, 5}, floater, bytesOf(FlyerRecord{1, columnX(5), aboveY(36), -2, 0})},
        {"gliderRight", 'F', {0, 2}, glider, bytesOf(FlyerRecord{0, kRight, rowY(2, 25), -2, 0})},
        {"gliderLeftFlyingLeft", 'F', {1, 2}, glider, bytesOf(FlyerRecord{1, kLeft, rowY(2, 25), -2, 0})},
        {"gliderLeftFlyingRight", 'F', {2, 2}, glider, bytesOf(FlyerRecord{2, kLeft, rowY(2, 25), 2, 0})},
        {"buoy", 'G', {0, 1}, buoy, bytesOf(FlyerRecord{0, kRight, rowY(1, 37), 0, 0})},
        {"gunner", 'H', {1, 1}, gunner, bytesOf(AgedFlyerRecord{1, kFrame, kRight, rowY(1, 37), -2, 0})},
        {"rebounder", 'K', {0, 2}, rebounder,
         bytesOf(launched(0, kRight, kRow2, atan2Deg(kScrollX - kRight, kScrollY - kRow2)))},
        {"sniper", 'L', {1, 1}, sniper, bytesOf(AgedFlyerRecord{1, kFrame, kRight, rowY(1, 37), -2, 0})},
        {"stalker", 'M', {0, 1}, stalker, bytesOf(StalkerRecord{0, kFrame, kRight, rowY(1, 37), -2, 0, -2})},
        {"bobber", 'O', {1, 1}, bobber, bytesOf(AgedFlyerRecord{1, kFrame, kRight, rowY(1, 37), 0, 0})},
        {"boulder", 'S', {0, 1}, boulder, bytesOf(GroundEnemyRecord{0, kRight, rowY(1, 37), 0, 0})},
        {"dart", 'T', {0, 2}, dart, bytesOf(launched(0, kRight, kRow2, atan2Deg(900 - kRight, 300 - kRow2)))},
        {"homer", 'U', {1, 1}, homer, bytesOf(FlyerRecord{1, kRight, rowY(1, 37), 0, 0})},
        {"magnet", 'W', {0, 1}, magnet, bytesOf(FlyerRecord{0, kRight, rowY(1, 37), 0, 0})},
        {"jumper", 'X', {}, bossJumper, bytesOf(BossRecord{0, -1, 912, 442.999f, 0, 0, 0, 4})},
        {"phantom", 'Y', {}, bossPhantom, bytesOf(BossRecord{-1, -1, 912, 442.999f, 0, 0, 0, 0})},
        {"background", 'b', {7}, backgroundEvent, bytesOf(BackgroundEventRecord{7})},
        {"transition", 'e', {2}, transitionEvent, bytesOf(TransitionEventRecord{2, kFrame})},
        {"music", 'm', {3}, musicEvent, bytesOf(MusicEventRecord{3})},
        {"drift", 's', {-20, 5}, driftEvent, bytesOf(DriftEventRecord{-2.0f, 0.5f})},
        {"banner", 't', {4}, bannerEvent, bytesOf(BannerEventRecord{4})},
        {"noParams", 'B', {}, walker, bytesOf(GroundEnemyRecord{0, kRight, rowY(0, 37), -1, 0})},
        {"oneParam", 'B', {1}, walker, bytesOf(GroundEnemyRecord{1, columnX(0), aboveY(37), -1, 0})},
    };
}

class SpawnDispatch : public ActorTest, public ::testing::WithParamInterface<SpawnCase> {
protected:
    // The base SetUp comes first, so that the values set here are the ones in force when the test
    // dispatches. The player's position has to agree with the 900 and 300 written in the dart's
    // row.
    void SetUp() override {
        ActorTest::SetUp();
        view.scrollX = kScrollX;
        view.scrollY = kScrollY;
        play.playerX = 900;
        play.playerY = 300;
        // The aged flyers, the stalker and the transition are expected to carry this counter value
        // as their second field.
        frameState.playFrameCounter = kFrame;
    }
};

TEST_P(SpawnDispatch, PlacesTheKindWithItsRecord) {
    const SpawnCase& c = GetParam();
    // An empty row passes a null pointer with a count of 0, so the dispatcher must go by the count
    // before it reads a parameter.
    dispatchSpawnCode(c.code, static_cast<int32_t>(c.params.size()), c.params.empty() ? nullptr : c.params.data());
    // An ASSERT, because the lines below use the list's head.
    ASSERT_EQ(world.actorList->count, 1);
    RecordNode* node = world.actorList->head;
    EXPECT_EQ(behaviourOf(node), c.behaviour);
    // A node holds the behaviour followed directly by the record, so its size is the sum of the
    // two. This must hold before the copy below reads that many bytes.
    ASSERT_EQ(node->size, static_cast<int32_t>(sizeof(ActorBehaviour) + c.record.size()));
    Bytes stored(c.record.size());
    std::memcpy(stored.data(), static_cast<char*>(node->data) + sizeof(ActorBehaviour), stored.size());
    EXPECT_EQ(stored, c.record);
}

// The case name becomes the test's suffix, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Codes, SpawnDispatch, ::testing::ValuesIn(spawnCases()),
                         [](const ::testing::TestParamInfo<SpawnCase>& info) { return info.param.name; });

class SpawnDispatchOther : public ActorTest {};

TEST_F(SpawnDispatchOther, UnknownCodesSpawnNothing) {
    const int32_t params[] = {1, 2};
    // 'E' and 'x' are known codes in the other case, which shows that upper and lower case are
    // told apart. The zero character must be ignored like the rest.
    for (char code : {'A', 'Z', 'a', 'E', 'x', '0', '\0'}) dispatchSpawnCode(code, 2, params);
    EXPECT_EQ(world.actorList->count, 0);
}

TEST_F(SpawnDispatchOther, BossesRaiseTheBossBar) {
    for (char code : {'X', 'Y'}) {
        // Both values are set to -1 before each boss, so the expected 1000 and 0 can only come
        // from that boss's own spawn and not from the one before it.
        guardedSet(play.bossLife, -1);
        play.bossLifeShown = -1;
        dispatchSpawnCode(code, 0, nullptr);
        EXPECT_EQ(guardedGet(play.bossLife), 1000);
        EXPECT_EQ(play.bossLifeShown, 0.0f);
    }
}

// Compares for exact equality. A position worked out in float steps could land on a neighbouring
// value and would then no longer match the record bytes in the table.
TEST_F(SpawnDispatchOther, BossPositionIsTheFloatNearest442_999) {
    dispatchSpawnCode('X', 0, nullptr);
    const BossRecord& b = recordOf<BossRecord>(world.actorList->head);
    EXPECT_EQ(b.y, static_cast<float>(442.999));
}

// Runs the dispatcher with real sound handles on the headless kit, so that starts can be counted
// per sound.
class SpawnSounds : public ActorTest {
protected:
    void SetUp() override {
        ActorTest::SetUp();
        // The tone files have to exist before LoadSoundFile reads them, and the kit has to be
        // initialised before it can load.
        ASSERT_TRUE(writeToneOgg("data/res/game/se00.ogg", 0.1));
        ASSERT_TRUE(writeToneOgg("data/res/game/se01.ogg", 0.1));
        HeadlessReset();
        ASSERT_EQ(InitKit(), 0);
        playRes.playSounds[SoundSpawn] = LoadSoundFile("data/res/game/se00.ogg", 3);
        playRes.playSounds[SoundActor] = LoadSoundFile("data/res/game/se01.ogg", 3);
        ASSERT_NE(playRes.playSounds[SoundSpawn], -1);
    }
    // Undoes SetUp in reverse: the actors go first, then the kit, then the base fixture.
    void TearDown() override {
        clearList(*world.actorList);
        ShutdownKit();
        ActorTest::TearDown();
    }
    // The count runs on for the whole test, so callers compare it with a running total. The zeroed
    // struct makes an unfilled answer read as 0 starts.
    static int32_t starts(int32_t which) {
        HeadlessSoundInfo info{};
        HeadlessGetSoundInfo(playRes.playSounds[which], &info);
        return info.startCount;
    }
};

TEST_F(SpawnSounds, EnemySpawnsPlayTheSpawnSoundAndNothingElseDoes) {
    const int32_t params[] = {0, 1};
    int32_t expected = 0;
    for (char code : {'B', 'C', 'D', 'F', 'G', 'H', 'K', 'L', 'M', 'O', 'S', 'T', 'U', 'W'}) {
        dispatchSpawnCode(code, 2, params);
        // The expected total grows by one per code, so a missing or doubled start is reported at
        // the code that caused it. It ends at 14.
        EXPECT_EQ(starts(SoundSpawn), ++expected) << code;
    }
    // Bosses, stage events and an unknown code must leave the total at 14.
    for (char code : {'X', 'Y', 'b', 'e', 'm', 's', 't', 'Z'}) {
        dispatchSpawnCode(code, 2, params);
        EXPECT_EQ(starts(SoundSpawn), expected) << code;
    }
}

TEST_F(SpawnSounds, ShotsPlayTheShotSound) {
    spawnShot(1, 0, 0);
    EXPECT_EQ(starts(SoundActor), 1);
    EXPECT_EQ(starts(SoundSpawn), 0);
}

}  // namespace
