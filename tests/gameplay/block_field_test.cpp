// Block field queries: edge clamping, walls, push panels, items and clearing.
#include <gtest/gtest.h>

#include "actors/actor_system.h"
#include "gameplay/block_field.h"
#include "gameplay/play_state.h"
#include "play_fixture.h"
#include "records/scores.h"
#include "spine/guarded_int.h"

class BlockFieldTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        // 5 x 4: corners marked so that clamping shows which cell answers.
        loadFixtureStage(0, mapText({"1...2", ".<>K.", ".^vC.", "3a..4"}));
    }
};

TEST_F(BlockFieldTest, OutsideRepeatsNearestEdgeCell) {
    struct Case {
        int32_t c, r;
        char expected;
    } cases[] = {
        {-1, -1, '1'}, {5, -5, '2'}, {-3, 4, '3'}, {12, 6, '4'}, {-2, 1, '.'},
        {-2, 0, '1'},  {1, 4, 'a'},  {1, 99, 'a'}, {3, -1, '.'}, {-100000, 100000, '3'},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(blockAt(k.c, k.r), k.expected) << k.c << "," << k.r;
    }
    EXPECT_TRUE(isSolidBlock(1, 3));
    EXPECT_TRUE(isSolidBlock(1, 1000000));  // a bottom wall extends downwards without end
    EXPECT_FALSE(isSolidBlock(0, 1000000));
}

TEST_F(BlockFieldTest, CellIndexTruncatesTwice) {
    EXPECT_EQ(cellIndex(95.99f), 0);
    EXPECT_EQ(cellIndex(-95.99f), 0);
    EXPECT_EQ(cellIndex(96.0f), 1);
    EXPECT_EQ(cellIndex(-96.0f), -1);
    EXPECT_EQ(cellIndex(-191.9f), -1);
    EXPECT_EQ(cellIndex(1e20f), cellIndex(3e9f));  // far away still maps to a cell
}

TEST_F(BlockFieldTest, PanelsSetVelocityOnlyForThePlayer) {
    play.playerVelX = 7;
    EXPECT_FALSE(touchBlock(2, 1, false));
    EXPECT_EQ(play.playerVelX, 7.0f);
    EXPECT_FALSE(touchBlock(2, 1, true));
    EXPECT_EQ(play.playerVelX, 4.0f);  // set, not added, even when it was larger
    EXPECT_FALSE(touchBlock(1, 1, true));
    EXPECT_EQ(play.playerVelX, -4.0f);
    play.playerVelY = 0.5f;
    touchBlock(1, 2, true);
    EXPECT_EQ(play.playerVelY, -4.0f);
    touchBlock(2, 2, true);
    EXPECT_EQ(play.playerVelY, 4.0f);
    EXPECT_EQ(blockAt(2, 2), 'v');  // panels stay
    EXPECT_TRUE(touchBlock(1, 3, true));
    EXPECT_TRUE(touchBlock(1, 3, false));
}

TEST_F(BlockFieldTest, ItemScoresOnceAndLeavesPopupAndSparkle) {
    EXPECT_FALSE(touchBlock(3, 1, true));
    EXPECT_FALSE(touchBlock(3, 1, true));  // second corner in the same cell
    EXPECT_EQ(guardedGet(score), 20);
    EXPECT_EQ(blockAt(3, 1), '.');
    EXPECT_EQ(world.actorList->count, 2);  // popup and sparkle
    EXPECT_FALSE(touchBlock(3, 2, false));  // not by the player: nothing
    EXPECT_EQ(blockAt(3, 2), 'C');
    touchBlock(3, 2, true);
    EXPECT_EQ(guardedGet(score), 120);
}

TEST_F(BlockFieldTest, EdgeItemTouchedFromOutsideIsCollectedOnce) {
    loadFixtureStage(0, mapText({"C..", "...", "..."}));
    touchBlock(-1, -1, true);
    touchBlock(-2, 0, true);
    EXPECT_EQ(guardedGet(score), 100);
    EXPECT_EQ(blockAt(0, 0), '.');
}

TEST_F(BlockFieldTest, ClearOutsideChangesNothing) {
    clearBlock(5, 0);
    clearBlock(-1, 0);
    clearBlock(0, 4);
    EXPECT_EQ(blockAt(4, 0), '2');
    EXPECT_EQ(blockAt(0, 0), '1');
    EXPECT_EQ(blockAt(0, 3), '3');
    clearBlock(4, 3);
    EXPECT_EQ(blockAt(4, 3), '.');
}

TEST_F(BlockFieldTest, WallWithoutPictureIsStillAWall) {
    // 'q' is not named in the fixture's block table.
    loadFixtureStage(0, mapText({"q."}));
    EXPECT_TRUE(isSolidBlock(0, 0));
}

TEST_F(BlockFieldTest, EmptyFieldAnswersEmpty) {
    loadFixtureStage(0, "0 0 0");
    EXPECT_EQ(blockAt(0, 0), '.');
    EXPECT_FALSE(touchBlock(0, 0, true));
    clearBlock(0, 0);
}
