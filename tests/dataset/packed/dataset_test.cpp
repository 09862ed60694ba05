// The shipped data set, end to end: datagen writes the whole data/res tree,
// torvane-tool packs it into data/res.am, the plain tree is removed, and
// everything below is read back through the game's own resource layer (the
// archive, under the build's key), its loaders and its actors: every picture
// holds every cell the game cuts from it, every sound decodes, every text
// file parses, and the five stages chain into one game.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "actors/actor_system.h"
#include "actors/motion.h"
#include "build_config.h"
#include "gameplay/block_field.h"
#include "gameplay/play_resources.h"
#include "gameplay/play_state.h"
#include "gameplay/stage_files.h"
#include "gameplay/stage_loader.h"
#include "gameplay/view.h"
#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/protected_file.h"
#include "shell/startup.h"
#include "spine/frame_service.h"
#include "spine/guarded_int.h"
#include "spine/record_list.h"
#include "spine/token_reader.h"
#include "tests/support/packed_game.h"

namespace fs = std::filesystem;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int run(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- Text files through the game's token reader --------------------------

struct TextFile {
    int32_t stream = 0;
    explicit TextFile(const char* path) : stream(OpenStream(path)) {}
    ~TextFile() {
        if (stream != 0) CloseStream(stream);
    }
    bool open() const { return stream != 0; }
    std::string token() {
        char buffer[256];
        readToken(stream, buffer, sizeof buffer);
        return buffer;
    }
    int32_t number() { return std::atoi(token().c_str()); }
    char symbol() { return static_cast<char>(readSymbol(stream)); }
};

// The novel script: N commands and C line cells; the picture paths it names.
struct NovelScript {
    int32_t commands = 0, lines = 0;
    std::vector<std::string> pictures;
    std::vector<int32_t> messages;
    bool opened = false;
};

NovelScript readNovelScript() {
    NovelScript s;
    TextFile f("data/res/game/nv0.txt");
    s.opened = f.open();
    if (!s.opened) return s;
    s.commands = f.number();
    s.lines = f.number();
    for (int32_t i = 0; i < s.commands && !StreamAtEnd(f.stream); ++i) {
        char c = f.symbol();
        if (c == 'b') s.pictures.push_back(f.token());
        else if (c == 'm') s.messages.push_back(f.number());
        else s.messages.push_back(-1000 - c);  // an unknown command shows up as a bad line
    }
    return s;
}

std::vector<std::string> readMusicList() {
    std::vector<std::string> tracks;
    TextFile f("data/res/listen/listen.txt");
    if (!f.open()) return tracks;
    int32_t n = f.number();
    for (int32_t i = 0; i < n && !StreamAtEnd(f.stream); ++i) tracks.push_back(f.token());
    return tracks;
}

// ---- The stages --------------------------------------------------------------

struct Event {
    uint32_t frame;
    char code;
    std::vector<int32_t> params;
    int32_t p(size_t i) const { return i < params.size() ? params[i] : 0; }
};

// The schedule loadStage left in world.stageSchedule, before anything fired.
std::vector<Event> scheduleEvents() {
    std::vector<Event> out;
    for (RecordNode* n = world.stageSchedule->events->head; n; n = n->next) {
        StageEvent e{};
        std::memcpy(&e, n->data, std::min<size_t>(n->size, sizeof e));
        out.push_back({e.frame, e.code, std::vector<int32_t>(e.params, e.params + e.paramCount)});
    }
    return out;
}

constexpr int kStages = 5;
constexpr const char* kSpawnCodes = "BCDFGHKLMOSTUWXYbemst";
constexpr const char* kCellChars = ".sabcopqrxyz<>^vCKT";

// Where a stage goes: the 'e' kind its schedule holds (-1: none, the boss
// raises it), the stage that follows (-1: the game is cleared) and its boss.
struct Flow {
    int32_t transitionKind;
    int32_t next;
    char boss;
};
constexpr Flow kFlow[kStages] = {{0, 3, 0}, {1, 2, 0}, {2, 4, 0}, {-1, 1, 'X'}, {-1, -1, 'Y'}};

// The game played headless from stage 0 with the player held in the middle of
// the view (so it is never lost and never wears a boss down): the schedule
// fires, actors move, the view drifts, and the stage events chain the stages
// as they do in play. A boss is defeated by hand once it has been on stage
// for four seconds. One entry per stage, in the order they were played.
struct StageRun {
    int32_t stage = -1;
    int frames = 0;           // frames until the stage changed (or the limit)
    uint32_t lastEvent = 0;   // frame of the schedule's last event
    int bossFrame = -1;       // frame the boss appeared, -1 none
    int32_t endStage = -1;    // the stage loaded next, or the stage itself at the limit
    bool cleared = false;
};

uint32_t lastEventFrame() {
    uint32_t last = 0;
    for (const Event& e : scheduleEvents()) last = std::max(last, e.frame);
    return last;
}

std::vector<StageRun> playStageChain(int extraFrames) {
    std::vector<StageRun> runs;
    play.gameCleared = false;
    loadStage(0);
    StageRun r;
    r.stage = 0;
    r.lastEvent = lastEventFrame();
    for (int f = 0;; ++f) {
        frameState.frameCounter += 1;
        frameState.playFrameCounter += 1;  // actor and event ages count play frames
        play.playerX = view.scrollX;
        play.playerY = view.scrollY;
        play.playerVelX = play.playerVelY = 0;
        play.playerDown = false;
        dispatchStageEvents(*world.stageSchedule);
        if (play.hitCooldown > 0) play.hitCooldown -= 1;
        updateActors(*world.actorList);
        if (play.clearActorsRequest) {
            clearList(*world.actorList);
            play.clearActorsRequest = false;
        }
        r.frames = f + 1;
        if (r.bossFrame < 0 && guardedGet(play.bossLife) == 1000) r.bossFrame = f;
        if (r.bossFrame >= 0 && f == r.bossFrame + 130) guardedSet(play.bossLife, 0);
        int32_t now = guardedGet(play.stageNumber);
        bool overdue = r.frames > static_cast<int>(r.lastEvent) + extraFrames;
        if (now != r.stage || play.gameCleared || overdue) {
            r.endStage = now;
            r.cleared = play.gameCleared;
            runs.push_back(r);
            if (play.gameCleared || overdue || runs.size() >= 8) break;
            r = StageRun{};
            r.stage = now;
            r.lastEvent = lastEventFrame();  // the new schedule, loaded but not yet dispatched
            f = -1;
        }
        view.scrollX += play.scrollDriftX;
        view.scrollY += play.scrollDriftY;
    }
    return runs;
}

// Generates and packs the data set once for the whole program, then starts
// the headless kit on it the way the game does.
bool ready = false;

class DataSetEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        const char* source = std::getenv("TORVANE_SOURCE_DIR");
        ASSERT_NE(source, nullptr) << "TORVANE_SOURCE_DIR is not set";
        fs::remove_all("data");
        fs::create_directories("data/sd");
        auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(run(std::string("\"") + DATAGEN_PATH + "\" \"" + source + "/data-src\" data/res"), 0)
            << "datagen failed";
        double generated = secondsSince(start);
        uintmax_t plainBytes = 0;
        for (const auto& entry : fs::recursive_directory_iterator("data/res"))
            if (entry.is_regular_file()) plainBytes += entry.file_size();
        start = std::chrono::steady_clock::now();
        ASSERT_EQ(run(std::string("\"") + TOOL_PATH + "\" pack data/res data/res.am"), 0) << "packing failed";
        double packed = secondsSince(start);
        fs::remove_all("data/res");
        std::printf("datagen %.1f s, pack %.1f s; plain tree %ju bytes, data/res.am %ju bytes\n", generated, packed,
                    plainBytes, static_cast<uintmax_t>(fs::file_size("data/res.am")));

        ASSERT_TRUE(startPackedGame({.scoreTable = false}));
        ready = true;
    }

    void TearDown() override {
        if (ready) ShutdownKit();
        ready = false;
    }
};

[[maybe_unused]] ::testing::Environment* const dataSetEnvironment =
    ::testing::AddGlobalTestEnvironment(new DataSetEnvironment);

class DataSet : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!ready) GTEST_SKIP() << "the data set could not be generated";
    }
};

// ---- Pictures ----------------------------------------------------------------

struct PictureNeed {
    std::string path;
    int32_t width;   // the largest x + w of any cell the game cuts (or draws whole)
    int32_t height;  // the largest y + h
};

std::vector<PictureNeed> pictureNeeds() {
    std::vector<PictureNeed> needs = {
        // Screens drawn whole at (0, 0) over the 640 x 480 screen.
        {"data/res/system/back.jpg", 640, 480},
        {"data/res/title/title.jpg", 640, 480},
        {"data/res/title/howto.jpg", 640, 480},
        {"data/res/title/purpose.jpg", 640, 480},
        {"data/res/config/back.jpg", 640, 480},
        {"data/res/listen/back.jpg", 640, 480},
        {"data/res/game/roll.jpg", 640, 480},
        // Sheets: the far corner of the furthest cell.
        {"data/res/circle/circle.png", 512, 320},  // strips 512x64 at y 0, 64, 128; 512x128 at 192
        {"data/res/title/menu.png", 480, 505},     // prompt 480x40, panel 220x262 at y 80, cursor 22x25 at y 480
        {"data/res/options/more.png", 380, 202},   // labels 250x32, ON / OFF 200x32, speeds 72x32 at (76k, 170)
        {"data/res/options/keys.png", 250, 342},   // nine labels 250x32, the call for a key 240x32 at y 310
        {"data/res/options/keynames.png", 960, 896},  // key names 120x28, cell c at ((c mod 8) 120, (c div 8) 28)
        {"data/res/options/keysback.jpg", 640, 480},
        {"data/res/practice/back.jpg", 640, 480},
        {"data/res/practice/practice.png", 500, 295},  // rows 300x32, the no-stage line 500x24, cursor at y 270
        {"data/res/fps/fps.png", 200, 60},         // digits 20x28 at 20d; label 45x28 and percent 23x28 at (60, 32)
        {"data/res/pause/pause.png", 389, 273},    // heading 389x57, panel 230x160 at y 60, cursor 30x33 at y 240
        {"data/res/config/config.png", 491, 173},  // heading 232x45; rows 491x23 at y 50 + 25r, r < 5
        {"data/res/score/score.png", 498, 376},    // see the score screens' cell table
        {"data/res/score/share.png", 498, 234},    // seven lines 498x24 to y 176; 95 characters 11x18, 32 a row from y 180
        {"data/res/replay/replay.png", 505, 173},
        {"data/res/replay/demo.png", 505, 173},
        {"data/res/replay/bar.png", 620, 238},     // the replay viewer's position bar cells
        {"data/res/game/chara.png", 512, 256},     // 13 poses 64x128, 8 a row; lives icons 64x64 up to x 512
        {"data/res/game/block.png", 864, 576},     // 51 cells 96x96, 9 a row
        {"data/res/game/effect.png", 494, 110},    // HUD digits 44x50 at (50d, 30); sparkle 30x30 at (0, 80)
        {"data/res/game/tip.png", 256, 416},       // 13 banner strips 256x32
        {"data/res/roll/roll.png", 512, 1000},     // two credit strips 256x1000
    };
    // Enemy sheets: 30 cells 94x94 at ((i mod 6) 96 + 2, (i div 6) 96 + 2).
    for (int n = 0; n < kStages; ++n) needs.push_back({"data/res/game/enemy" + std::to_string(n) + ".png", 576, 480});
    // Background layers: the rectangles the background table cuts.
    const int32_t cuts[11][4] = {{1024, 480, 1024, 480}, {640, 1024, 640, 1024}, {1024, 512, 1024, 512},
                                 {640, 1024, 1024, 480}, {1024, 480, 1024, 480}, {640, 1024, 640, 1024},
                                 {1024, 480, 1024, 480}, {1024, 480, 1024, 512}, {1024, 480, 1024, 480},
                                 {800, 480, 800, 480},   {1024, 480, 1024, 480}};
    for (int n = 0; n < 11; ++n) {
        needs.push_back({"data/res/game/back" + std::to_string(n) + "a.jpg", cuts[n][0], cuts[n][1]});
        needs.push_back({"data/res/game/back" + std::to_string(n) + "b.png", cuts[n][2], cuts[n][3]});
    }
    // The storm sky's gentle twin, shown in place of layer a with reduced flashing.
    needs.push_back({"data/res/game/back10s.jpg", cuts[10][0], cuts[10][1]});
    // Sheets whose cell count a text file gives.
    NovelScript novel = readNovelScript();
    needs.push_back({"data/res/novel/novel.png", 512, 30 * std::max(novel.lines, 1)});
    for (const std::string& p : novel.pictures)
        if (p != "0") needs.push_back({p, 640, 480});
    size_t tracks = readMusicList().size();
    needs.push_back({"data/res/listen/listen.png", 256, 30 * static_cast<int32_t>(std::max<size_t>(tracks, 1)) - 2});
    return needs;
}

TEST_F(DataSet, EveryPictureHoldsEveryCellTheGameCutsFromIt) {
    std::vector<PictureNeed> needs = pictureNeeds();
    EXPECT_GE(needs.size(), 52u);
    SetTransparentColor(255, 0, 255);
    for (const PictureNeed& need : needs) {
        int32_t image = LoadImageFile(need.path.c_str());
        if (image == -1) {
            ADD_FAILURE() << need.path << " does not load";
            continue;
        }
        int32_t w = 0, h = 0;
        ASSERT_EQ(GetImageSize(image, &w, &h), 0);
        EXPECT_GE(w, need.width) << need.path << " is " << w << "x" << h;
        EXPECT_GE(h, need.height) << need.path << " is " << w << "x" << h;
        DeleteImage(image);
    }
}

// ---- Sounds ------------------------------------------------------------------

struct SoundNeed {
    std::string path;
    double minSeconds;
};

double decodedSeconds(const std::string& path) {
    SetSoundLoadMode(0);
    int32_t sound = LoadSoundFile(path.c_str(), 1);
    if (sound == -1) return -1;
    HeadlessSoundInfo info{};
    double seconds = HeadlessGetSoundInfo(sound, &info) == 0 ? info.frames / 44100.0 : -1;
    ReleaseSound(sound);
    return seconds;
}

TEST_F(DataSet, EverySoundDecodesAndTheClosingTrackCarriesTheRoll) {
    // The roll: 66 fade-in frames, the hold, the scroll, 66 fade-out frames.
    TextFile roll("data/res/roll/roll.txt");
    ASSERT_TRUE(roll.open());
    int32_t hold = roll.number(), scroll = roll.number(), extent = roll.number();
    EXPECT_GT(hold, 0);
    EXPECT_GT(scroll, 0);
    EXPECT_EQ(20 * extent + 500, 2000) << "the credits are two strips of 1000 pixels";
    double rollSeconds = (66 + hold + scroll + 66) * 0.031;

    std::vector<SoundNeed> needs = {
        {"data/res/circle/circle.ogg", 0.5},    {"data/res/title/title.ogg", 10},
        {"data/res/system/seselect.ogg", 0.01}, {"data/res/system/seok.ogg", 0.01},
        {"data/res/system/secancel.ogg", 0.01}, {"data/res/game/bgmnov.ogg", 10},
        {"data/res/roll/roll.ogg", std::max(76.0, rollSeconds)},
    };
    for (int i = 0; i < 10; ++i) {
        char path[64];
        std::snprintf(path, sizeof path, "data/res/game/se%02d.ogg", i);
        needs.push_back({path, 0.01});
    }
    std::set<int32_t> tracks = {0, 1, 2, 3, 4};
    for (int n = 0; n < kStages; ++n) {
        loadPlayResources();
        loadStage(n);
        for (const Event& e : scheduleEvents())
            if (e.code == 'm') tracks.insert(e.p(0));
        releasePlayResources();
    }
    for (int32_t t : tracks) needs.push_back({"data/res/game/bgm" + std::to_string(t) + ".ogg", 10});
    std::vector<std::string> listed = readMusicList();
    EXPECT_EQ(listed.size(), 8u) << "the music room lists every track";
    for (const std::string& p : listed) needs.push_back({p, 10});

    for (const SoundNeed& need : needs) {
        double seconds = decodedSeconds(need.path);
        EXPECT_GE(seconds, need.minSeconds) << need.path << (seconds < 0 ? " does not decode" : "");
    }
}

// ---- Text files --------------------------------------------------------------

TEST_F(DataSet, MarkerMatchesTheBuild) {
    int32_t stream = OpenStream("data/res/velto.vlt");
    ASSERT_NE(stream, 0);
    uint8_t bytes[4] = {};
    EXPECT_EQ(ReadStream(bytes, 4, stream), 4);
    CloseStream(stream);
    uint32_t value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    EXPECT_EQ(static_cast<int32_t>(value), dataMarkerValue());
}

TEST_F(DataSet, BlockTableNamesEveryKindOnce) {
    BlockImageTable table;
    loadBlockImageTable(table);
    EXPECT_EQ(table.entryCount, 17);
    std::set<int32_t> kinds;
    for (int c = 0; c < 128; ++c)
        if (table.imageKind[c] != -1) {
            EXPECT_GE(table.imageKind[c], 0) << char(c);
            EXPECT_LE(table.imageKind[c], 16) << char(c);
            kinds.insert(table.imageKind[c]);
        }
    EXPECT_EQ(kinds.size(), 17u);
    for (const char* c = kCellChars + 2; *c; ++c) EXPECT_NE(table.imageKind[int(*c)], -1) << *c << " has no picture";
}

TEST_F(DataSet, NovelScriptShowsPicturesAndLinesItHas) {
    NovelScript s = readNovelScript();
    ASSERT_TRUE(s.opened);
    EXPECT_EQ(s.pictures.size() + s.messages.size(), static_cast<size_t>(s.commands));
    EXPECT_GE(s.pictures.size(), 2u);
    EXPECT_GE(s.messages.size(), 8u);
    for (int32_t line : s.messages) {
        EXPECT_GE(line, 0) << "a message names no line (or an unknown command)";
        EXPECT_LT(line, s.lines);
    }
    for (const std::string& p : s.pictures) EXPECT_LT(p.size(), 32u) << p << " does not fit the script's path field";
}

TEST_F(DataSet, MusicRoomListsTracksThatOpen) {
    std::vector<std::string> tracks = readMusicList();
    ASSERT_FALSE(tracks.empty());
    for (const std::string& t : tracks) {
        EXPECT_EQ(t.rfind("data/res/", 0), 0u) << t;
        int32_t stream = OpenStream(t.c_str());
        EXPECT_NE(stream, 0) << t;
        if (stream) CloseStream(stream);
    }
}

// ---- Stages ------------------------------------------------------------------

class StageFiles : public DataSet {
  protected:
    void SetUp() override {
        DataSet::SetUp();
        if (IsSkipped()) return;
        HeadlessSetSkipDrawing(true);
        play.hitCooldown = 0;
        loadPlayResources();
    }
    void TearDown() override {
        if (!ready) return;
        releasePlayResources();
        HeadlessSetSkipDrawing(false);
    }
};

TEST_F(StageFiles, MapsParseWithSaneSizesAndKnownCells) {
    BlockImageTable table;
    loadBlockImageTable(table);
    for (int n = 0; n < kStages; ++n) {
        SCOPED_TRACE("stage " + std::to_string(n));
        BlockField field{};
        loadBlockField(("data/res/game/stage" + std::to_string(n) + ".txt").c_str(), field);
        EXPECT_GT(field.width, 0);
        EXPECT_GT(field.height, 0);
        EXPECT_LT(field.width, 4000);
        EXPECT_LT(field.height, 4000);
        if (field.width <= 0 || field.height <= 0 || !field.cells) continue;
        std::map<char, int> unknown;
        for (int32_t i = 0; i < field.width * field.height; ++i) {
            char c = static_cast<char>(field.cells[i]);
            if (!std::strchr(kCellChars, c) || c == 0) unknown[c] += 1;
        }
        for (auto [c, count] : unknown) ADD_FAILURE() << count << " cells hold '" << c << "' (" << int(c) << ")";
        int32_t col = -1, row = -1;
        bool start = findStartCell(field, col, row);
        // Every stage is entered through loadStage (the first stage, a
        // transition or a respawn); without a start cell the drifter and the
        // view would stay where the previous stage left them.
        EXPECT_TRUE(start) << "no start cell 's'";
        if (n == 3 || n == 4) {
            // The bosses stand at x = 912 on a floor whose top is y = 480.
            EXPECT_TRUE(field.width > 9 && field.height > 5 &&
                        std::strchr("abcopqrxyz", field.cells[5 * field.width + 9]))
                << "no floor under the boss at column 9, row 5";
            EXPECT_FALSE(std::strchr("abcopqrxyz", field.cells[4 * field.width + 9])) << "the boss spawns in a wall";
        }
        KitFree(field.cells);
    }
}

TEST_F(StageFiles, SchedulesUseOnlyCodesTheDispatcherKnows) {
    for (int n = 0; n < kStages; ++n) {
        SCOPED_TRACE("stage " + std::to_string(n));
        loadStage(n);
        std::vector<Event> events = scheduleEvents();
        EXPECT_GE(events.size(), 3u);
        for (const Event& e : events) {
            EXPECT_TRUE(e.code && std::strchr(kSpawnCodes, e.code))
                << "frame " << e.frame << ": code '" << e.code << "' (" << int(e.code) << ")";
            int32_t top = e.code == 'b' ? 10 : e.code == 't' ? 12 : e.code == 'e' ? 4 : -1;
            if (top >= 0) {
                EXPECT_TRUE(e.p(0) >= 0 && e.p(0) <= top) << "code '" << e.code << "' with " << e.p(0);
            }
        }
    }
}

TEST_F(StageFiles, SchedulesChainTheStagesIntoOneGame) {
    for (int n = 0; n < kStages; ++n) {
        SCOPED_TRACE("stage " + std::to_string(n));
        loadStage(n);
        std::vector<int32_t> kinds;
        std::string bosses;
        for (const Event& e : scheduleEvents()) {
            if (e.code == 'e') kinds.push_back(e.p(0));
            if (e.code == 'X' || e.code == 'Y') bosses += e.code;
        }
        if (kFlow[n].transitionKind >= 0) {
            EXPECT_EQ(kinds, std::vector<int32_t>{kFlow[n].transitionKind});
        } else {
            EXPECT_TRUE(kinds.empty()) << "a boss stage ends when its boss falls";
        }
        EXPECT_EQ(bosses, kFlow[n].boss ? std::string(1, kFlow[n].boss) : std::string());
    }
}

TEST_F(StageFiles, TheStagesPlayThroughInTheirOrderAndEveryBossAppears) {
    auto start = std::chrono::steady_clock::now();
    std::vector<StageRun> runs = playStageChain(400);
    double took = secondsSince(start);
    int total = 0;
    for (const StageRun& r : runs) {
        total += r.frames;
        std::printf("stage %d: %d frames (%.0f s of play) to %s; boss %s\n", r.stage, r.frames, r.frames * 0.031,
                    r.cleared ? "the clear" : ("stage " + std::to_string(r.endStage)).c_str(),
                    r.bossFrame >= 0 ? ("at frame " + std::to_string(r.bossFrame)).c_str() : "none");
    }
    std::printf("whole game: %d frames (%.1f minutes), %.1f s to run\n", total, total * 0.031 / 60, took);
    // 0 -> 3 -> 1 -> 2 -> 4 -> cleared.
    const int32_t order[kStages] = {0, 3, 1, 2, 4};
    ASSERT_EQ(runs.size(), static_cast<size_t>(kStages)) << "the chain broke after stage " << runs.back().stage;
    for (int i = 0; i < kStages; ++i) {
        const StageRun& r = runs[i];
        const Flow& flow = kFlow[order[i]];
        SCOPED_TRACE("stage " + std::to_string(r.stage));
        EXPECT_EQ(r.stage, order[i]);
        EXPECT_EQ(r.bossFrame >= 0, flow.boss != 0);
        if (flow.next >= 0) {
            EXPECT_EQ(r.endStage, flow.next);
            EXPECT_FALSE(r.cleared);
        } else {
            EXPECT_TRUE(r.cleared);
        }
    }
}

}  // namespace
