// The sound and stage half of the data set: every song source parses to a
// loop of whole bars within the lengths the game wants, loops and looping
// effects run from their end into their start without a jump (also after the
// Ogg round trip), and the generated stage files read back through the
// game's own loaders with the stage flow intact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "build_config.h"
#include "gameplay/block_field.h"
#include "gameplay/stage_files.h"
#include "kit/kit.h"
#include "spine/record_list.h"
#include "tools/datagen/datagen.h"
#include "tools/datagen/stage_data.h"
#include "tools/datagen/synth_engine.h"

namespace fs = std::filesystem;

namespace {

// The sources are found through TORVANE_SOURCE_DIR, or under the working directory when it is
// unset. Generated files are different: the tests below write and read them under data/res
// relative to the working directory, whatever this returns.
std::string sourceDir() {
    const char* s = std::getenv("TORVANE_SOURCE_DIR");
    return std::string(s ? s : ".") + "/data-src";
}

// A file that cannot be opened gives an empty string and no error here, so a wrong path only shows
// up in what the caller makes of the empty text. Binary mode keeps the line endings as they are
// stored.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A loop decoded from its Ogg file: the seam jump must be no larger than an
// ordinary step between neighbouring samples.
void expectSeamless(const Stereo& pcm, uint32_t serial, const std::string& what) {
    // The seam is measured before encoding as well, so a failure tells a fault of the rendering
    // from one brought in by the codec.
    SeamReport raw = measureSeam(pcm);
    EXPECT_LE(raw.jump, raw.typicalStep) << what << " before encoding";
    std::vector<unsigned char> ogg;
    // A failed ASSERT leaves only this helper, since it returns void; the calling test carries on.
    ASSERT_TRUE(encodeVorbis(pcm, serial, 0.4f, ogg)) << what;
    Stereo decoded;
    ASSERT_TRUE(decodeVorbis(ogg, decoded)) << what;
    // Padding or lost frames would move the point where the end meets the start, so the length has
    // to match to the frame and not just roughly.
    EXPECT_EQ(decoded.frames(), pcm.frames()) << what << ": the Ogg file keeps the exact loop length";
    SeamReport s = measureSeam(decoded);
    EXPECT_LE(s.jump, s.typicalStep) << what << " after encoding";
}

}  // namespace

TEST(SongSources, EveryTrackParsesToWholeBarsOfTheRightLength) {
    struct Want {
        const char* file;
        bool loop;
        float minSeconds, maxSeconds;
    };
    const Want wants[] = {
        {"circle.song", false, 2.5f, 4.0f},  {"title.song", true, 45, 90}, {"bgmnov.song", true, 45, 90},
        {"bgm0.song", true, 45, 90},         {"bgm1.song", true, 45, 90},  {"bgm2.song", true, 45, 90},
        {"bgm3.song", true, 45, 90},         {"bgm4.song", true, 45, 90},  {"roll.song", false, 76, 90},
    };
    for (const auto& w : wants) {
        Song song;
        std::string error;
        ASSERT_TRUE(parseSong(readText(fs::path(sourceDir()) / "music" / w.file), w.file, song, error)) << error;
        EXPECT_EQ(song.loop, w.loop) << w.file;
        // A looping song is timed by its loop in frames, a one-shot by its own length in seconds.
        float seconds = song.loop ? static_cast<float>(song.loopFrames) / kSampleRate : song.lengthSeconds;
        EXPECT_GE(seconds, w.minSeconds) << w.file;
        EXPECT_LE(seconds, w.maxSeconds) << w.file;
        // At 120 beats a minute with two steps to a beat, a step is 11025 frames, so a bar of
        // eight steps is 88200. The remainder below needs a bar that is not zero. It is taken for
        // the one-shot songs too, so their loopFrames must also fall on a bar line.
        int64_t bar = song.stepFrames * song.stepsPerBar;
        EXPECT_EQ(song.loopFrames % bar, 0) << w.file << " is not a whole number of bars";
        EXPECT_FALSE(song.notes.empty()) << w.file;
    }
}

TEST(SongSources, BadSourcesAreRefusedWithTheLine) {
    const char* bad[] = {
        "tempo 120\nsteps 2 8\nvoice a pulse\npattern p 1\na C4 H9\nend\norder p\n",      // no such note
        "tempo 120\nsteps 2 8\nvoice a pulse\npattern p 1\na C4\nend\norder q\n",         // unknown pattern
        "tempo 120\nsteps 2 8\nvoice a pulse wobble=3\n",                                 // unknown option
        "tempo 120\nsteps 2 8\nvoice b tri style=bass\npattern p 1\nchords Cx7\nend\norder p\n",  // bad chord
    };
    for (const char* text : bad) {
        Song song;
        std::string error;
        EXPECT_FALSE(parseSong(text, "t.song", song, error)) << text;
        // The message has to carry the name given as the second argument, followed by a colon.
        EXPECT_NE(error.find("t.song:"), std::string::npos) << error;
    }
}

TEST(SongSources, NotesHoldsAndChordsBecomeEvents) {
    const char* text =
        "tempo 120\nsteps 2 8\n"
        "voice lead pulse\nvoice bass tri style=bass base=C2\ngroove bass 1 - 3 .\n"
        "pattern p 1\nchords C - G/B -\nlead C4 - - . F#4 - - - # a comment\nend\norder p p\n";
    Song song;
    std::string error;
    ASSERT_TRUE(parseSong(text, "t.song", song, error)) << error;
    int64_t step = song.stepFrames;
    // Two steps to a beat at 120 beats a minute last 0.25 s each, which is 11025 frames at 44100 a
    // second.
    EXPECT_EQ(step, 11025);  // an eighth at 120 beats a minute
    // The order plays the one-bar pattern twice: 2 * 8 * 11025 = 176400 frames.
    EXPECT_EQ(song.loopFrames, 2 * 8 * step);
    // noteVoice runs parallel to notes and holds the index of the voice in order of declaration,
    // so 0 is lead and the other one is bass.
    std::vector<std::pair<int64_t, float>> lead, bass;
    for (size_t i = 0; i < song.notes.size(); ++i)
        (song.noteVoice[i] == 0 ? lead : bass).push_back({song.notes[i].start, song.notes[i].pitch});
    ASSERT_EQ(lead.size(), 4u);  // C4 and F#4 in each of two passes
    EXPECT_EQ(lead[0], std::make_pair(int64_t{0}, 60.0f));
    EXPECT_EQ(song.notes[0].length, 3 * step);  // C4 held for three steps, then silence
    // F#4 is the fifth token of the line, hence step 4; pitches count semitones with C4 at 60.
    EXPECT_EQ(lead[1], std::make_pair(4 * step, 66.0f));
    // Bass: root, held, fifth, rest (the four-step groove repeats); the
    // roots sit in the octave from C2 (36) up; G/B puts B in the bass.
    ASSERT_EQ(bass.size(), 8u);
    EXPECT_EQ(bass[0], std::make_pair(int64_t{0}, 36.0f));
    EXPECT_EQ(bass[1], std::make_pair(2 * step, 43.0f));  // the fifth of C
    // The four chord tokens share eight steps, two each, so G/B begins at step 4, just where the
    // groove starts over.
    EXPECT_EQ(bass[2], std::make_pair(4 * step, 47.0f));  // B under G/B
    // The fifth is counted from the chord's root and not from the slash bass: G at 43 plus 7 is
    // 50, whereas counting from B would give 54.
    EXPECT_EQ(bass[3], std::make_pair(6 * step, 50.0f));  // the fifth of G
}

TEST(LoopSeams, ALoopingSongWrapsItsTailIntoItsHead) {
    // Long notes that ring over the end, echo and reverb: without the wrap the
    // loop would jump from ringing sound to silence.
    const char* text =
        "tempo 140\nsteps 2 8\nloop\nreverb 0.4 0.9\necho 0.75 0.5\n"
        "voice pad supersaw style=pad base=C4 a=0.01 r=1.5 vol=0.3 rev=0.6 echo=0.5\ngroove pad C - - - - - - -\n"
        "voice lead saw r=0.8 vol=0.3 echo=0.6\n"
        "pattern p 2\nchords C - - - | Am - - -\nlead C5 - E5 - G5 - C6 - | A5 - - - - - - -\nend\norder p\n";
    Song song;
    std::string error;
    ASSERT_TRUE(parseSong(text, "t.song", song, error)) << error;
    Stereo pcm = renderSong(song);
    // The ringing tail must be folded into the loop and not appended: two bars of eight steps stay
    // 16 steps long, however long the release, echo and reverb last.
    ASSERT_EQ(pcm.frames(), song.loopFrames);
    float peak = 0;
    for (float s : pcm.samples) peak = std::max(peak, std::fabs(s));
    EXPECT_LE(peak, 0.9f);
    // The lower bound keeps a nearly silent rendering from passing the seam check for want of any
    // sound.
    EXPECT_GT(peak, 0.3f);
    expectSeamless(pcm, 1234, "test loop");
}

TEST(LoopSeams, EveryEffectRendersAndTheLiftSoundLoops) {
    std::vector<Effect> effects;
    std::string error;
    ASSERT_TRUE(parseEffects(readText(fs::path(sourceDir()) / "sounds" / "effects.txt"), effects, error)) << error;
    std::vector<std::string> names;
    for (const auto& e : effects) {
        names.push_back(e.output);
        Stereo pcm = renderEffect(e);
        // This also guards the reads of the first and last sample below, which need a sound that
        // is not empty.
        ASSERT_GT(pcm.frames(), 0) << e.output;
        float peak = 0;
        for (float s : pcm.samples) peak = std::max(peak, std::fabs(s));
        EXPECT_LE(peak, 0.91f) << e.output;
        // The limit is two seconds, counted in frames.
        EXPECT_LE(pcm.frames(), 2 * kSampleRate) << e.output << " should be short";
        if (e.loop) {
            expectSeamless(pcm, 99, e.output);
        } else {
            // One-shot effects start and end in silence: no click either way.
            EXPECT_LT(std::fabs(pcm.samples[0]), 0.02f) << e.output;
            EXPECT_LT(std::fabs(pcm.samples[pcm.samples.size() - 1]), 0.02f) << e.output;
        }
    }
    const char* wanted[] = {"system/seselect.ogg", "system/seok.ogg", "system/secancel.ogg",
                            "game/se00.ogg", "game/se01.ogg", "game/se02.ogg", "game/se03.ogg", "game/se04.ogg",
                            "game/se05.ogg", "game/se06.ogg", "game/se07.ogg", "game/se08.ogg", "game/se09.ogg"};
    // Only a missing name fails; the effects file may define further sounds.
    for (const char* w : wanted) EXPECT_NE(std::find(names.begin(), names.end(), w), names.end()) << w;
}

TEST(LoopSeams, EncodingIsTheSameBytesEveryTime) {
    Effect e;
    e.length = 0.2f;
    EffectLayer l;
    l.wave = "noise";
    l.lowpass = 2000;
    e.layers.push_back(l);
    // The noise is rendered once and encoded twice, so the test compares the encoder's output
    // alone. The serial must be the same in both calls, because Ogg writes it into every page
    // header.
    Stereo pcm = renderEffect(e);
    std::vector<unsigned char> a, b;
    ASSERT_TRUE(encodeVorbis(pcm, 7, 0.4f, a));
    ASSERT_TRUE(encodeVorbis(pcm, 7, 0.4f, b));
    EXPECT_EQ(a, b);
}

class GeneratedStages : public ::testing::Test {
protected:
    // Runs once before the first test of the suite; the tests below read the files it leaves in
    // data/res.
    static void SetUpTestSuite() {
        DatagenPaths paths{sourceDir(), "data/res"};
        generated = generateStageFiles(paths);
    }
    static int generated;
};
// Starts at a value other than success, so the first test cannot pass unless the generator has
// really run.
int GeneratedStages::generated = -1;

TEST_F(GeneratedStages, TheGeneratorsOwnChecksPass) { EXPECT_EQ(generated, 0); }

TEST_F(GeneratedStages, TheMarkerHoldsTheBuildsValue) {
    std::ifstream in("data/res/velto.vlt", std::ios::binary);
    // One byte more than the marker holds: asking for five and getting four proves that the file
    // is exactly four bytes long.
    unsigned char b[5] = {};
    in.read(reinterpret_cast<char*>(b), 5);
    ASSERT_EQ(in.gcount(), 4);
    // The bytes are stored lowest first. The top one is widened before the shift because a value
    // of 128 or more would not fit a signed int.
    uint32_t v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    EXPECT_EQ(v, static_cast<uint32_t>(3 + TORVANE_MARKER_CONSTANT));
}

TEST_F(GeneratedStages, TheBlockTableNamesTheSeventeenKinds) {
    BlockImageTable table;
    loadBlockImageTable(table);
    EXPECT_EQ(table.entryCount, 17);
    // A character's position in this string is its kind: 'a' is 0, 'o' is 3 and 'T' is 16.
    // Reordering the kinds means reordering the string.
    const char* chars = "abcopqrxyz<>^vCKT";
    for (int k = 0; k < 17; ++k) EXPECT_EQ(table.imageKind[static_cast<unsigned char>(chars[k])], k) << chars[k];
    // Characters without a block image map to -1.
    EXPECT_EQ(table.imageKind['.'], -1);
    EXPECT_EQ(table.imageKind['s'], -1);
}

TEST_F(GeneratedStages, EveryStageLoadsThroughTheGameAndFollowsTheFlow) {
    // transition kind each stage ends with (-1: its boss ends it), and its boss
    const int kinds[5] = {0, 1, 2, -1, -1};
    const char bosses[5] = {0, 0, 0, 'X', 'Y'};
    for (int n = 0; n < 5; ++n) {
        std::string map = "data/res/game/stage" + std::to_string(n) + ".txt";
        std::string sched = "data/res/game/stagee" + std::to_string(n) + ".txt";
        BlockField field{0, 0, nullptr, 0};
        loadBlockField(map.c_str(), field);
        ASSERT_GT(field.width, 6) << n;
        ASSERT_GT(field.height, 5) << n;
        StageMap mine;
        ASSERT_TRUE(readStageMap(map, mine));
        // The cells are compared as one run of width * height bytes, so a line break left among
        // them or a wrong width would show up as a difference.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(field.cells), field.width * field.height),
                  std::string(mine.cells.begin(), mine.cells.end()))
            << "stage " << n << ": the game reads the cells the generator meant";
        int32_t col = -1, row = -1;
        EXPECT_TRUE(findStartCell(field, col, row)) << n;
        // The cells belong to the caller once loaded, and nothing may use the field after this.
        KitFree(field.cells);

        StageSchedule schedule{nullptr, nullptr, 0};
        loadStageSchedule(schedule, sched.c_str());
        ASSERT_NE(schedule.events, nullptr);
        EXPECT_GT(schedule.events->count, 3) << n;
        uint32_t last = 0;
        int transitions = 0, bossSpawns = 0;
        for (RecordNode* node = schedule.events->head; node; node = node->next) {
            auto* e = static_cast<const StageEvent*>(node->data);
            // Events may share a frame; only a step back in time fails.
            EXPECT_GE(e->frame, last) << "stage " << n << ": events in time order";
            last = e->frame;
            EXPECT_NE(std::strchr("BCDFGHKLMOSTUWXYbemst", e->code), nullptr) << "stage " << n << " code " << e->code;
            if (e->code == 'e') {
                ++transitions;
                // For the last two stages the expected kind is -1 and the expected count below is
                // 0, so a transition there is reported.
                EXPECT_EQ(e->params[0], kinds[n]) << n;
                EXPECT_GE(e->frame, 3000u) << "stage " << n << " ends before it has been played through";
            }
            if (e->code == 'X' || e->code == 'Y') {
                ++bossSpawns;
                // Stages without a boss hold 0 here, which neither code matches, so a boss in one
                // of them fails at once.
                EXPECT_EQ(e->code, bosses[n]) << n;
            }
        }
        EXPECT_EQ(transitions, kinds[n] >= 0 ? 1 : 0) << n;
        EXPECT_EQ(bossSpawns, bosses[n] ? 1 : 0) << n;
        // Frees the list only after the walk, since node and e point into it.
        deleteRecordList(schedule.events);
    }
}
