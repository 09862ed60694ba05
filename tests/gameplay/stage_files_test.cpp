// The token reader, the block map, block table and spawn schedule loaders,
// the schedule's frame arithmetic and dispatch, and damaged stage data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay/block_field.h"
#include "gameplay/play_state.h"
#include "gameplay/stage_files.h"
#include "gameplay/stage_loader.h"
#include "gameplay/view.h"
#include "kit/kit.h"
#include "play_fixture.h"
#include "spine/guarded_int.h"
#include "spine/record_list.h"
#include "spine/token_reader.h"

namespace {
// Holds a copy of one dispatched event, so a test can still check the code and parameters after
// the schedule has dropped the event.
struct Fired {
    char code;
    std::vector<int32_t> params;
};
// Filled by recordDispatch, which is a free function with no context argument and so needs a
// shared place to write. The list outlives a single test, so a test that dispatches clears it
// first.
std::vector<Fired> fired;
void recordDispatch(char code, int32_t count, const int32_t* params) {
    // Copies count integers starting at params; a count of zero gives an empty vector.
    fired.push_back({code, std::vector<int32_t>(params, params + count)});
}

// An event as the loader stored it, with its frame already summed from the deltas before it,
// unlike Fired, which has no frame.
struct ReadEvent {
    uint32_t frame;
    char code;
    std::vector<int32_t> params;
};

// Writes the text to a file, loads it and copies the resulting list into plain values. The
// schedule starts at frame 5 with no dispatcher, so the two checks after loading prove that the
// loader resets the frame and installs a dispatcher of its own.
std::vector<ReadEvent> scheduleOf(const std::string& text) {
    writeTextFile("data/res/game/sched.txt", text);
    StageSchedule schedule{nullptr, nullptr, 5};
    loadStageSchedule(schedule, "data/res/game/sched.txt");
    EXPECT_EQ(schedule.scheduleFrame, 0u);
    EXPECT_NE(schedule.dispatcher, nullptr);
    std::vector<ReadEvent> out;
    // Every event is copied before deleteRecordList runs, because the nodes and the parameters
    // they point to belong to the list.
    for (RecordNode* n = schedule.events->head; n; n = n->next) {
        auto* e = static_cast<const StageEvent*>(n->data);
        out.push_back({e->frame, e->code, std::vector<int32_t>(e->params, e->params + e->paramCount)});
    }
    deleteRecordList(schedule.events);
    return out;
}

// The returned field owns its cell memory, so the caller passes it to freeField when done.
BlockField fieldOf(const std::string& text) {
    writeTextFile("data/res/game/map.txt", text);
    BlockField field{0, 0, nullptr, 0};
    loadBlockField("data/res/game/map.txt", field);
    return field;
}

// Joins the rows without separators, so cell (c, r) is at index r * width + c. The length is given
// explicitly because a cell may hold a zero byte, which would otherwise end the string early.
std::string cellsOf(const BlockField& f) {
    return f.cells ? std::string(reinterpret_cast<const char*>(f.cells), static_cast<size_t>(f.width) * f.height)
                   : std::string();
}

// Clearing the pointer makes a second call do nothing. Width and height keep their values, so
// cellsOf gives an empty string afterwards because it tests the pointer first.
void freeField(BlockField& f) {
    if (f.cells) KitFree(f.cells);
    f.cells = nullptr;
}
}  // namespace

TEST(TokenReader, SymbolsThenEmptyToken) {
    writeTextFile("ab.txt", "ab");
    int32_t s = OpenStream("ab.txt");
    ASSERT_NE(s, 0);
    EXPECT_EQ(readSymbol(s), 'a');
    EXPECT_EQ(readSymbol(s), 'b');
    // The buffer starts as "x", so an empty result shows that readToken wrote a terminator at the
    // end of the stream.
    char token[32] = "x";
    readToken(s, token, 32);
    EXPECT_STREQ(token, "");
    EXPECT_EQ(readSymbol(s), 0);
    CloseStream(s);
}

TEST(TokenReader, SeparatorsTabsAndLongTokens) {
    // The length 12 is needed because the literal contains a zero byte, which would cut the text
    // off after "c". That byte separates "c" from "d", while the tab stays inside "a\tb".
    writeTextFile("t.txt", std::string("\r\n, a\tb,c\0d ", 12) + std::string(40, 'x') + " tail,\n");
    int32_t s = OpenStream("t.txt");
    char token[32];
    readToken(s, token, 32);
    EXPECT_STREQ(token, "a\tb");
    readToken(s, token, 32);
    EXPECT_STREQ(token, "c");
    readToken(s, token, 32);
    EXPECT_STREQ(token, "d");
    readToken(s, token, 32);  // a 40-byte token keeps 31 bytes and stays one token
    EXPECT_EQ(std::string(token), std::string(31, 'x'));
    // Reading "tail" here shows that the 9 bytes cut from the long token were consumed and do not
    // come back as a token of their own.
    readToken(s, token, 32);
    EXPECT_STREQ(token, "tail");
    EXPECT_EQ(readSymbol(s), '\n');  // only separators left: the last one read
    CloseStream(s);
}

// Both readers must cope with whatever OpenStream returns for a path that does not exist, without
// the caller testing it first.
TEST(TokenReader, MissingFileReadsEmpty) {
    int32_t s = OpenStream("no/such/file.txt");
    char token[32] = "x";
    readToken(s, token, 32);
    EXPECT_STREQ(token, "");
    EXPECT_EQ(readSymbol(s), 0);
}

TEST(BlockMap, CommasAndCrLfLoadLikeUnbrokenRows) {
    // The header holds the reserved number, the width and the height, in that order. Commas and
    // line ends between cells are skipped, so twelve cells come out of both texts, and a separator
    // cannot itself be a cell.
    BlockField a = fieldOf("7 4 3\r\na,.,.,s\r\n.,C,>,b\r\nx,x,x,x\r\n");
    BlockField b = fieldOf("7 4 3 a..s .C>b xxxx");
    EXPECT_EQ(a.reserved, 7);
    EXPECT_EQ(a.width, 4);
    EXPECT_EQ(a.height, 3);
    EXPECT_EQ(cellsOf(a), "a..s.C>bxxxx");
    EXPECT_EQ(cellsOf(a), cellsOf(b));
    freeField(a);
    freeField(b);
}

TEST(BlockMap, FirstStartCellWinsSecondStays) {
    BlockField f = fieldOf("0 3 2 .s. s..");
    int32_t c, r;
    // The scan goes along row 0 before row 1, so it finds column 1, row 0. That cell is
    // overwritten with '.', while the later 's' in row 1 stays in the map.
    ASSERT_TRUE(findStartCell(f, c, r));
    EXPECT_EQ(c, 1);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(cellsOf(f), "...s..");
    freeField(f);
}

TEST(BlockMap, ShortFileFillsWithNothing) {
    BlockField f = fieldOf("0 3 2 ab");
    // Two of the six cells come from the file and the other four are zero. The explicit length 6
    // keeps those zeros in the expected string.
    EXPECT_EQ(cellsOf(f), std::string("ab\0\0\0\0", 6));
    freeField(f);
}

TEST(BlockMap, AbsurdSizesGiveEmptyField) {
    // Several sizes are chosen to defeat a 32-bit product: 65536 * 65536 wraps to 0 and 2147483647
    // * 2147483647 wraps to 1, so checking the product alone would accept the second. 99999999999
    // does not even fit an int32_t, and the last two texts lack the sizes altogether.
    for (const char* text : {"0 0 5 aaaaa", "0 5 0", "0 -3 4 aaaa", "0 4 -3", "0 65536 65536 a",
                             "0 2147483647 2147483647 a", "0 100000 100000 a", "0 99999999999 3 a", "", "0"}) {
        SCOPED_TRACE(text);
        BlockField f = fieldOf(text);
        EXPECT_EQ(f.cells, nullptr);
        EXPECT_EQ(f.width, 0);
        EXPECT_EQ(f.height, 0);
        freeField(f);
    }
}

TEST(BlockImageTable, EntriesOverridesAndHighBytes) {
    // The second entry for 'a' replaces 3 with 7. The byte 0xC3 lies outside the 128 characters
    // checked below and must not land on one of them: masked to seven bits, it would set 'C'. All
    // four entries still count.
    writeBlockTable("4 a 3 b -1 a 7 \xC3 5");
    BlockImageTable table;
    loadBlockImageTable(table);
    EXPECT_EQ(table.entryCount, 4);
    EXPECT_EQ(table.imageKind['a'], 7);
    for (int i = 0; i < 128; ++i) {
        if (i != 'a') {
            EXPECT_EQ(table.imageKind[i], -1) << i;
        }
    }
}

TEST(BlockImageTable, MissingFileAndHugeCount) {
    removeFile("data/res/game/blocktable.txt");
    BlockImageTable table;
    loadBlockImageTable(table);
    EXPECT_EQ(table.entryCount, 0);
    EXPECT_EQ(table.imageKind['a'], -1);
    writeBlockTable("2000000000 a 1");
    loadBlockImageTable(table);  // must not take 2e9 rounds
    EXPECT_EQ(table.imageKind['a'], 1);
    EXPECT_EQ(table.imageKind[0], 0);  // entries past the end read as character 0, kind 0
    // The count is kept as the file states it although loading stopped early, so it does not tell
    // how many entries were really read.
    EXPECT_EQ(table.entryCount, 2000000000);
}

TEST(Schedule, FramesTruncatedPerEvent) {
    // Each delta is 0.5 * 15 = 7.5, cut to 7 before it is added, which gives 7, 14 and 21. Cutting
    // the running sum instead would give 7, 15 and 22.
    auto events = scheduleOf("3 15 0.5 B e 0.5 B e 0.5 B e");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].frame, 7u);
    EXPECT_EQ(events[1].frame, 14u);
    EXPECT_EQ(events[2].frame, 21u);
}

TEST(Schedule, LayoutExample) {
    // The header is the event count and the frames per second. Deltas add up: 30, then 30 + 60 =
    // 90, then 90 + 120 = 210. In the last event the first 'e' is the code, and only the one after
    // the 4 ends it.
    auto events = scheduleOf("3 60\n0.5 B 0 3 e\n1 K 1 2 e\n2 e 4 e\n");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].frame, 30u);
    EXPECT_EQ(events[0].code, 'B');
    EXPECT_EQ(events[0].params, (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(events[1].frame, 90u);
    EXPECT_EQ(events[1].code, 'K');
    EXPECT_EQ(events[1].params, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(events[2].frame, 210u);
    EXPECT_EQ(events[2].code, 'e');
    EXPECT_EQ(events[2].params, (std::vector<int32_t>{4}));
}

TEST(Schedule, SinglePrecisionDeltaAndNegativeDelta) {
    // 0.1 as a float is 0.100000001490116; times 30 is 3.0000000447 -> 3.
    // 0.7 as a float is 0.699999988079071; times 10 is 6.99999988 -> 6.
    auto events = scheduleOf("3 30 0.1 B e 0.7 B e -0.5 C e");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].frame, 3u);
    // 0.7 as a float times 30 is 20.9999996, cut to 20. The product has to be formed in double
    // precision, since rounding it to a float gives 21.
    EXPECT_EQ(events[1].frame, 3u + 20u);
    // A negative delta moves the sum back, so frames in the list need not rise from one event to
    // the next.
    EXPECT_EQ(events[2].frame, 23u - 15u);
    events = scheduleOf("1 10 0.7 B e");
    EXPECT_EQ(events[0].frame, 6u);
}

// A running sum that would go below zero stays at frame 0: the event and
// those after it still fire (a wrapped sum would block them for good).
TEST(Schedule, RunningSumNeverGoesBelowZero) {
    struct Case {
        const char* text;
        std::vector<uint32_t> frames;
    };
    // In the first case 5 - 10 is held at 0, so the next event lands on 3 and not on -2. In the
    // third, -1e10 is held at 0, 1e10 is held at 2147483647, and adding 20 more leaves it there.
    const Case cases[] = {
        {"3 1 5 B e -10 C e 3 D e", {5, 0, 3}},
        {"2 30 -1 B e 0.5 C e", {0, 15}},
        {"3 10 -1e9 B e 1e9 C e 2 D e", {0, 2147483647, 2147483647}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto events = scheduleOf(c.text);
        std::vector<uint32_t> frames;
        for (const auto& e : events) frames.push_back(e.frame);
        EXPECT_EQ(frames, c.frames);
    }

    writeTextFile("data/res/game/sched.txt", "3 1 5 B e -10 C e 3 D e");
    StageSchedule schedule{nullptr, nullptr, 0};
    loadStageSchedule(schedule, "data/res/game/sched.txt");
    schedule.dispatcher = recordDispatch;
    fired.clear();
    // Pass n compares against frame n, counting from 0, so the sixth pass is the first to reach B
    // at frame 5. C and D, due at 0 and 3, follow it in that same pass.
    for (int pass = 0; pass < 6; ++pass) dispatchStageEvents(schedule);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[2].code, 'D');
    deleteRecordList(schedule.events);
}

TEST(Schedule, EndTokenAndNegativeParameters) {
    // The word "end" closes the parameters just as a bare "e" does, and -1 is an ordinary value
    // that ends nothing.
    auto events = scheduleOf("1 60 0 B, 3, -1, end");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].params, (std::vector<int32_t>{3, -1}));
}

TEST(Schedule, MoreThan32ParametersAreDropped) {
    std::string text = "2 60 1 B";
    // Of the values 0 to 39 the first 32 are kept. The other eight must still be read up to the
    // "e", or the next event would start in the middle of them.
    for (int i = 0; i < 40; ++i) text += " " + std::to_string(i);
    text += " e 1 C 9 e";
    auto events = scheduleOf(text);
    ASSERT_EQ(events.size(), 2u);
    ASSERT_EQ(events[0].params.size(), 32u);
    EXPECT_EQ(events[0].params[31], 31);
    EXPECT_EQ(events[1].code, 'C');
    EXPECT_EQ(events[1].params, (std::vector<int32_t>{9}));
}

TEST(Schedule, UnterminatedEventEndsAtEndOfStream) {
    // The count in the header is only an upper limit: five events are announced, one begins, and
    // the end of the file closes it with the parameters read so far.
    auto events = scheduleOf("5 60 1 B 1 2 3");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].params, (std::vector<int32_t>{1, 2, 3}));
    events = scheduleOf("2000000000 60 1 B e");  // no hang, no flood of empty events
    EXPECT_EQ(events.size(), 1u);
    events = scheduleOf("-4 60 1 B e");
    EXPECT_TRUE(events.empty());
}

TEST(Schedule, MissingFileIsEmpty) {
    StageSchedule schedule{nullptr, nullptr, 9};
    loadStageSchedule(schedule, "data/res/game/none.txt");
    // The list exists even when the file does not, so callers can read its count and delete it
    // without a null test.
    EXPECT_EQ(schedule.events->count, 0);
    EXPECT_EQ(schedule.scheduleFrame, 0u);
    deleteRecordList(schedule.events);
}

TEST(Schedule, DispatchInFileOrderOnePassPerFrame) {
    writeTextFile("data/res/game/sched.txt", "4 10 0.2 B 1 e 0 C 2 e 0.5 D 3 e -0.5 F 4 e");
    // frames: 2, 2, 7, 2 (the last waits behind the one at 7)
    StageSchedule schedule{nullptr, nullptr, 0};
    loadStageSchedule(schedule, "data/res/game/sched.txt");
    schedule.dispatcher = recordDispatch;
    fired.clear();
    std::vector<size_t> firedByPass;
    for (int pass = 0; pass < 10; ++pass) {
        dispatchStageEvents(schedule);
        firedByPass.push_back(fired.size());
    }
    // Only the event at the front is tested against the frame. Pass 2 fires B and C, F then waits
    // behind D although its frame has passed, and pass 7 fires both.
    EXPECT_EQ(firedByPass, (std::vector<size_t>{0, 0, 2, 2, 2, 2, 2, 4, 4, 4}));
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_EQ(fired[0].code, 'B');
    EXPECT_EQ(fired[1].code, 'C');
    EXPECT_EQ(fired[2].code, 'D');
    EXPECT_EQ(fired[3].code, 'F');
    EXPECT_EQ(fired[3].params, (std::vector<int32_t>{4}));
    EXPECT_EQ(schedule.events->count, 0);
    // The counter advances once per call, even in the passes after the list has run empty.
    EXPECT_EQ(schedule.scheduleFrame, 10u);
    deleteRecordList(schedule.events);
}

class StageLoad : public PlayTest {};

TEST_F(StageLoad, PlacesPlayerAndResetsPerStageState) {
    // These fields get values that differ from the expected ones, so the checks below prove that
    // loading resets them.
    play.playerVelX = 3;
    play.scrollDriftX = 1;
    play.flashLevel = 40;
    guardedSet(play.bossLife, 300);
    play.playerDown = true;
    view.cameraStep = 1000;
    loadFixtureStage(2, mapText({"....", "..s.", "...."}), "1 60 0 B e");
    // A cell is 96 units wide and the player goes to its centre, so the start cell at column 2,
    // row 1 gives (240, 144). The scroll position, the camera and its target begin there too.
    EXPECT_EQ(play.playerX, 2 * 96 + 48);
    EXPECT_EQ(play.playerY, 96 + 48);
    EXPECT_EQ(view.scrollX, play.playerX);
    EXPECT_EQ(view.scrollY, play.playerY);
    EXPECT_EQ(view.cameraX, play.playerX);
    EXPECT_EQ(view.cameraTargetY, play.playerY);
    EXPECT_EQ(view.cameraStep, 0.0f);
    EXPECT_EQ(view.zoom, 1.0f);
    EXPECT_EQ(play.playerVelX, 0.0f);
    EXPECT_EQ(play.scrollDriftX, 0.0f);
    EXPECT_EQ(play.flashLevel, 0);
    EXPECT_EQ(guardedGet(play.bossLife), -1);
    EXPECT_FALSE(play.playerDown);
    EXPECT_EQ(guardedGet(play.stageNumber), 2);
    EXPECT_EQ(blockAt(2, 1), '.');
    // The event is due at frame 0 yet still in the list: loading reads the schedule but dispatches
    // nothing.
    EXPECT_EQ(world.stageSchedule->events->count, 1);
}

TEST_F(StageLoad, WithoutStartCellPlayerAndViewStay) {
    loadFixtureStage(1, mapText({"....", "s..."}));
    play.playerX = 700;
    view.scrollX = 650;
    loadFixtureStage(3, mapText({"....", "...."}));
    EXPECT_EQ(play.playerX, 700);
    EXPECT_EQ(view.scrollX, 650);
    // The camera is still set to the player, whose kept x is 700, while the scroll position stays
    // at 650.
    EXPECT_EQ(view.cameraX, 700);
}

TEST_F(StageLoad, MissingFilesGiveEmptyStage) {
    removeFile("data/res/game/stage7.txt");
    removeFile("data/res/game/stagee7.txt");
    loadStage(7);
    EXPECT_EQ(world.blockField->cells, nullptr);
    // With no cell memory, a lookup answers '.', the same as an empty cell.
    EXPECT_EQ(blockAt(3, 3), '.');
    EXPECT_EQ(world.stageSchedule->events->count, 0);
    drawBlocks();  // nothing to draw, nothing to read out of bounds
}
