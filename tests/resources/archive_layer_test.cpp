// The resource file layer: packed trees read back through OpenStream by
// every path spelling, all format versions, keys, the fallback key, damaged
// members, plain files in any case, and the stream and archive limits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "build_config.h"
#include "kit/kit.h"
#include "resources/archive_format.h"
#include "resources/archive_writer.h"
#include "resources/resource_layer.h"
#include "tests/resources/archive_test_util.h"

namespace {
// Fixture that shuts the layer down before and after every test. Open archives, cached path
// resolutions and open streams belong to the process, not to a test, so one test's data.am could
// otherwise answer for the next one's.
class ArchiveLayer : public ::testing::Test {
protected:
    void SetUp() override { resourceLayerShutdown(); }
    void TearDown() override { resourceLayerShutdown(); }
    // A null key selects archives packed without a key. The key applies to archives opened later,
    // not to ones already open, so a test that repacks the same file name calls
    // resourceLayerShutdown() first.
    static void useArchives(const char* key) {
        SetUseResourceArchives(1);
        SetArchiveExtension("am");
        SetArchiveKey(key);
    }
};

std::string pseudoRandom(size_t size, uint32_t seed) {
    std::string s(size, '\0');
    // Xorshift generator that keeps the low byte of each state. Equal seeds give equal bytes, so a
    // file can be rebuilt for comparison. The seed must not be 0: zero maps to itself and the
    // string would be all zero bytes.
    for (char& c : s) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        c = static_cast<char>(seed);
    }
    return s;
}

// Over 16 MiB: a random head, compressible filler, and the head again at a
// distance no match can reach, then once more within reach.
std::string largeFile() {
    std::string head = pseudoRandom(1 << 20, 99);
    std::string s = head;
    std::string line;
    // A three-byte distance is stored minus one, so a match reaches back 16,777,216 bytes at most.
    // The filler runs until the string holds at least 17,077,216 bytes, which puts the second copy
    // of the head out of reach of the first.
    for (int i = 0; s.size() < (16u << 20) + 300000; ++i) {
        line = "row " + std::to_string(i % 977) + " of the filler\n";
        s += line;
    }
    s += head;
    s += pseudoRandom(5000, 7);
    // This piece starts 1,048,576 + 5,000 = 1,053,576 bytes after the second head. That is within
    // reach, but beyond the 65,536 a two-byte distance covers, so a match here needs the
    // three-byte form.
    s += head.substr(0, 70000);
    return s;
}

// Paths are relative to the packed root. The set mixes upper and lower case, a member at the top
// level, a deep directory chain, an empty file, bytes that hardly compress, and a file whose
// second half is one long run.
std::map<std::string, std::string> sampleTree() {
    return {
        {"res/x.txt", "member x\n"},
        {"res/Game/BlockTable.txt", "0,1,2,3\n4,5,6,7\n"},
        {"res/Game/Mixed.Case.PNG", pseudoRandom(3000, 5)},
        {"res/empty.txt", ""},
        {"res/deep/a/b/c/leaf.bin", pseudoRandom(20000, 3) + std::string(20000, 'z')},
        {"Top.TXT", "top level"},
    };
}

// Writes the tree below source and packs that directory. It returns void because ASSERT_TRUE needs
// that, and a failed assertion leaves only this helper, not the calling test.
void packTree(const std::map<std::string, std::string>& tree, const std::string& source, const char* out,
              ArchiveWriteOptions options) {
    for (const auto& [path, data] : tree) writeFile(source + "/" + path, data);
    // Adds an empty directory that no file implies. mkdir makes a single level, so it runs after
    // the files have brought res into being. Its result is ignored because the directory already
    // exists on a second pass.
    mkdir((source + "/res/nothing").c_str(), 0755);
    std::string error;
    ASSERT_TRUE(packDirectory(source.c_str(), out, options, &error)) << error;
}

// Changes ASCII letters only, one byte at a time. It knows nothing of double-byte characters, so a
// Shift-JIS trail byte in the range a to z would be changed too.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

TEST_F(ArchiveLayer, PackedTreeReadsBackByEverySpelling) {
    ScratchDirectory scratch("spellings");
    std::map<std::string, std::string> tree = sampleTree();
    tree["res/big/large.bin"] = largeFile();
    for (bool store : {false, true}) {
        SCOPED_TRACE(store ? "stored" : "compressed");
        // The first pass leaves its archive open and its resolution cached. Without the shutdown
        // the second pass could read the compressed archive again instead of the stored one.
        resourceLayerShutdown();
        ArchiveWriteOptions options;
        options.keyString = TORVANE_ARCHIVE_KEY;
        options.store = store;
        mkdir("game", 0755);
        packTree(tree, "src", "game/data.am", options);
        // Working from inside game gives the ../game spelling a directory to leave and re-enter,
        // and lets the absolute spellings be built from the scratch path.
        ASSERT_EQ(0, chdir("game"));
        useArchives(TORVANE_ARCHIVE_KEY);
        const std::string x = "member x\n";
        const std::string cwd = scratch.path() + "/game";
        // All of these must resolve to one member: either slash, doubled slashes, . and .. steps,
        // relative or absolute, any case. The last one also changes the case of the directories
        // above the archive, so those have to be matched without regard to case as well.
        for (const std::string& spelling :
             {std::string("DATA/RES/X.TXT"), std::string("data\\res\\x.txt"), std::string("./data/res/../res/x.txt"),
              std::string("data/res/x.txt"), cwd + "/data/res/x.txt", std::string("data//res/./x.txt"),
              std::string("../game/data/res/x.txt"), std::string("Data\\Res/./X.Txt"), upper(cwd) + "/DATA/RES/X.TXT"}) {
            EXPECT_EQ(readResource(spelling.c_str()), x) << spelling;
        }
        // The stored pass asks in upper case and the compressed pass in the original case.
        // Comparing to a bool keeps a mismatch in the large member from printing megabytes of
        // data.
        for (const auto& [path, data] : tree) {
            std::string spelling = store ? upper("data/" + path) : "data/" + path;
            EXPECT_EQ(readResource(spelling.c_str()) == data, true) << spelling;
        }
        // A directory is not a member.
        EXPECT_EQ(OpenStream("data/res/Game"), 0);
        EXPECT_EQ(OpenStream("data/res/nothing"), 0);
        // Successful reads and refused opens alike must give back their hold on the archive.
        EXPECT_EQ(resourceLayerArchiveReferences("data"), 0);
        // The next pass names src and game/data.am relative to the scratch directory, so it has to
        // start from there.
        ASSERT_EQ(0, chdir(".."));
    }
}

// Reads the unscrambled header of an archive file.
ArchiveHeader headerOf(const std::string& file, const char* key) {
    std::string bytes = readFileBytes(file).substr(0, 24);
    ArchiveKey k = makeArchiveKey(key);
    // The key runs by absolute file position, and the header starts at position 0. Applying the
    // scrambling again restores the plain bytes; 24 bytes are two full turns of the 12-byte key.
    scrambleBytes(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), k, 0);
    return parseArchiveHeader(reinterpret_cast<const uint8_t*>(bytes.data()));
}

TEST_F(ArchiveLayer, EveryFormatVersionFromThePacker) {
    ScratchDirectory scratch("versions");
    std::vector<PackFile> files = {{"c.txt", "cee"}, {"res/a.txt", std::string(5000, 'a')}, {"res/sub/b.txt", "bee"}};
    for (uint16_t version = 0; version <= 3; ++version) {
        SCOPED_TRACE(version);
        resourceLayerShutdown();
        ArchiveWriteOptions options;
        options.keyString = "key";
        options.version = version;
        std::string error;
        ASSERT_TRUE(packFiles(files, "data.am", options, &error)) << error;
        // The gap between the two table offsets is the size of the file table: 5 * 40 = 200 bytes
        // for versions 0 and 1, 5 * 44 = 220 for versions 2 and 3.
        ArchiveHeader h = headerOf("data.am", "key");
        EXPECT_EQ(h.version, version);
        // Five entries: c.txt, res, res/a.txt, res/sub, res/sub/b.txt.
        EXPECT_EQ(h.directoryTableOffset - h.fileTableOffset, 5u * (version >= 2 ? 44 : 40));
        useArchives("key");
        for (const PackFile& f : files) EXPECT_EQ(readResource(("data/" + f.path).c_str()), f.data) << f.path;
    }
    // Compression only from version 2 on: a version-3 archive of repetitive
    // data is smaller than a version-1 one.
    ArchiveWriteOptions v1, v3;
    v1.version = 1;
    std::string error;
    ASSERT_TRUE(packFiles(files, "v1.am", v1, &error));
    ASSERT_TRUE(packFiles(files, "v3.am", v3, &error));
    // The 5,000 equal bytes fit in one literal and one match, since a match can cover 8,195 bytes.
    // Version 3 pays 5 * 4 = 20 bytes more for its entries, so a margin of 4,000 still holds
    // easily.
    EXPECT_LT(readFileBytes("v3.am").size() + 4000, readFileBytes("v1.am").size());
}

TEST_F(ArchiveLayer, HandBuiltArchivesOfEveryVersion) {
    ScratchDirectory scratch("fixtures");
    // dist 1 length 10 after one literal: eleven 'A's.
    std::string block = makeBlock(11, 0xFF, std::string("A\xFF\x30\x00", 4));
    for (uint16_t version = 0; version <= 3; ++version) {
        SCOPED_TRACE(version);
        resourceLayerShutdown();
        // A member gives its name, the bytes placed in the archive, the size its entry declares,
        // and whether those bytes are a compressed block. Compressed members join only from
        // version 2 on, because earlier versions have no compression.
        std::vector<FixtureMember> members = {{"Plain.txt", "in place", 8, false}};
        if (version >= 2) {
            members.push_back({"Packed.txt", block, 11, true});
            members.push_back({"Zero.txt", "", 0, false});
        }
        writeFile("data.am", buildFixtureArchive(version, "Kv3Tq9Zr", members));
        useArchives("Kv3Tq9Zr");
        EXPECT_EQ(readResource("data/plain.txt"), "in place");
        if (version >= 2) {
            EXPECT_EQ(readResource("data/PACKED.TXT"), std::string(11, 'A'));
            EXPECT_EQ(readResource("data/zero.txt"), "");
        }
    }
    resourceLayerShutdown();
    // The archive and the plain file answer to the same path with different contents, so the text
    // that comes back tells which one served it.
    writeFile("data.am", buildFixtureArchive(4, "Kv3Tq9Zr", {{"plain.txt", "in place", 8, false}}));
    writeFile("data/plain.txt", "from disk");
    useArchives("Kv3Tq9Zr");
    // Version 4 is no archive: the path is served from the plain file.
    EXPECT_EQ(readResource("data/plain.txt"), "from disk");
}

TEST_F(ArchiveLayer, DamagedMembersFailToOpen) {
    ScratchDirectory scratch("damaged");
    const std::string good = makeBlock(11, 0xFF, std::string("A\xFF\x30\x00", 4));
    // Each bad member breaks one thing. Control 0x33 is 0x30 with selector 3, which does not
    // exist. short decodes to 11 bytes where 20 are declared; overrun decodes to 11 where its
    // entry allows 6. cut ends right after the escape. far stores distance 5, so 6 back, with one
    // byte written. huge declares almost 4 GiB. beyond is uncompressed and declares 100,000 bytes
    // in an archive that holds 3 for it.
    std::vector<FixtureMember> members = {
        {"good.txt", good, 11, true},
        {"selector3.txt", makeBlock(11, 0xFF, std::string("A\xFF\x33\x00\x00\x00", 6)), 11, true},
        {"short.txt", makeBlock(20, 0xFF, std::string("A\xFF\x30\x00", 4)), 20, true},
        {"overrun.txt", makeBlock(11, 0xFF, std::string("A\xFF\x30\x00", 4)), 6, true},
        {"cut.txt", makeBlock(11, 0xFF, "A\xFF"), 11, true},
        {"far.txt", makeBlock(11, 0xFF, std::string("A\xFF\x30\x05", 4)), 11, true},
        {"huge.txt", makeBlock(11, 0xFF, std::string("A\xFF\x30\x00", 4)), 0xFFFFFF00u, true},
        {"beyond.txt", "abc", 100000, false},
    };
    writeFile("data.am", buildFixtureArchive(3, nullptr, members));
    useArchives(nullptr);
    // The intact member shows that the archive itself opens, so the failures below come from the
    // members.
    EXPECT_EQ(readResource("data/good.txt"), std::string(11, 'A'));
    for (const char* name : {"selector3", "short", "overrun", "cut", "far", "huge", "beyond"}) {
        EXPECT_EQ(OpenStream((std::string("data/") + name + ".txt").c_str()), 0) << name;
    }
    // An open that fails after its archive was found must still drop the reference it took.
    EXPECT_EQ(resourceLayerArchiveReferences("data"), 0);
}

TEST_F(ArchiveLayer, MissingMemberDoesNotFallBackToAPlainFile) {
    ScratchDirectory scratch("missing");
    std::string error;
    ASSERT_TRUE(packFiles({{"res/x.txt", "in archive"}}, "data.am", ArchiveWriteOptions{}, &error));
    // x exists in both places and y only on disk. An archive that matches the path settles the
    // lookup, so y fails although a plain file of that name is there.
    writeFile("data/res/x.txt", "plain x");
    writeFile("data/res/y.txt", "plain y");
    useArchives(nullptr);
    EXPECT_EQ(readResource("data/res/x.txt"), "in archive");
    EXPECT_EQ(OpenStream("data/res/y.txt"), 0);
    EXPECT_EQ(resourceLayerArchiveReferences("data"), 0);
    // With archives off the plain files serve.
    SetUseResourceArchives(0);
    // No shutdown comes before this: the switch takes effect at the next open, even for a path
    // that an archive has already answered.
    EXPECT_EQ(readResource("data/res/y.txt"), "plain y");
    EXPECT_EQ(readResource("data/res/x.txt"), "plain x");
}

TEST_F(ArchiveLayer, CandidatesAreTriedFromTheLeft) {
    ScratchDirectory scratch("candidates");
    std::string error;
    mkdir("data", 0755);
    ASSERT_TRUE(packFiles({{"x.txt", "inner"}}, "data/res.am", ArchiveWriteOptions{}, &error));
    useArchives(nullptr);
    EXPECT_EQ(readResource("data/res/x.txt"), "inner");
    // The path was just resolved to data/res.am and that answer is cached, so the new data.am
    // would not be considered without a shutdown. data/res.am stays on disk, leaving both
    // candidates for the last read, and the leftmost one wins.
    resourceLayerShutdown();
    ASSERT_TRUE(packFiles({{"res/x.txt", "outer"}}, "data.am", ArchiveWriteOptions{}, &error));
    useArchives(nullptr);
    EXPECT_EQ(readResource("data/res/x.txt"), "outer");
}

TEST_F(ArchiveLayer, KeyLengthsAndTheFallbackKey) {
    ScratchDirectory scratch("keys");
    struct Case {
        const char* packedWith;
        const char* readWith;
        bool opens;
    };
    // A key is repeated or cut to 12 characters, so two spellings are equal when those 12 agree.
    // An 8-character key is followed by its own first 4. The pair ending in b and c differs in the
    // twelfth character alone, and that is enough to fail.
    const Case cases[] = {
        {"abcde", "abcde", true},
        {"abcde", "abcdeabcdeab", true},  // 5 characters repeat 1-5, 1-5, 1-2
        {"abcdeabcdeab", "abcde", true},
        {"abcde", "abcdeabcdeac", false},
        {"Kv3Tq9Zr", "Kv3Tq9Zr", true},
        {"Kv3Tq9Zr", "Kv3Tq9ZrKv3T", true},
        {"Kv3Tq9Zr", "Kv3Tq9Z", false},
        {"abcdefghijkl", "abcdefghijkl", true},
        {"abcdefghijkl", "abcdefghijk", false},
        {"abcdefghijklm", "abcdefghijkl", true},  // 13 characters count as their first 12
        {"abcdefghijkl", "abcdefghijklXYZ", true},
        {nullptr, nullptr, true},
        {nullptr, "abcde", false},
        {"abcde", nullptr, false},
        {"Fallback-key", "abcde", true},  // the fallback key opens under any key
        {"Fallback-key", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.packedWith ? c.packedWith : "(none)") + " / " + (c.readWith ? c.readWith : "(none)"));
        // An open archive keeps the key it was opened with, so without this a wrong key could seem
        // to work on the archive of the previous case.
        resourceLayerShutdown();
        ArchiveWriteOptions options;
        options.keyString = c.packedWith;
        std::string error;
        ASSERT_TRUE(packFiles({{"k.txt", "keyed"}}, "data.am", options, &error));
        useArchives(c.readWith);
        EXPECT_EQ(readResource("data/k.txt"), c.opens ? "keyed" : "<fail>");
    }
}

TEST_F(ArchiveLayer, ZeroSizeMemberIsAtEndAtOnce) {
    ScratchDirectory scratch("zero");
    std::string error;
    ASSERT_TRUE(packFiles({{"empty.txt", ""}}, "data.am", ArchiveWriteOptions{}, &error));
    useArchives(nullptr);
    int32_t h = OpenStream("data/empty.txt");
    ASSERT_NE(h, 0);
    // The end is reported from the position, before any read has come up short, unlike feof. An
    // empty member still gets a nonzero handle, so 0 keeps meaning that the open failed.
    EXPECT_EQ(StreamAtEnd(h), 1);
    char buffer[8];
    EXPECT_EQ(ReadStream(buffer, 8, h), 0);
    EXPECT_EQ(StreamSize(h), 0);
    EXPECT_EQ(CloseStream(h), 0);
}

TEST_F(ArchiveLayer, SeekTellAndEndForMembersAndPlainFiles) {
    ScratchDirectory scratch("seek");
    const std::string text = "0123456789abcdefghij";
    std::string error;
    for (bool store : {false, true}) {
        resourceLayerShutdown();
        ArchiveWriteOptions options;
        options.store = store;
        ASSERT_TRUE(packFiles({{"t.txt", text + text + text}}, "data.am", options, &error));
        writeFile("plain/t.txt", text + text + text);
        useArchives(nullptr);
        // The same checks run on a member and on a plain file, because callers cannot tell from
        // the handle which one they hold.
        for (const char* path : {"data/t.txt", "plain/t.txt"}) {
            SCOPED_TRACE(path);
            int32_t h = OpenStream(path);
            ASSERT_NE(h, 0);
            // The top four bits of a handle are set, so it is negative as an int32_t. Callers must
            // compare with 0 rather than test the sign.
            EXPECT_EQ(static_cast<uint32_t>(h) & 0xF0000000u, 0xF0000000u);
            EXPECT_EQ(StreamSize(h), 60);
            // Origins 0, 1 and 2 count from the start, the current position and the end. The call
            // returns the new position, not a status, and clamps it to the file: -5 gives 0 and
            // 1000 gives 60.
            EXPECT_EQ(StreamSeek(h, -5, 0), 0);
            EXPECT_EQ(StreamSeek(h, 1000, 0), 60);
            EXPECT_EQ(StreamAtEnd(h), 1);
            EXPECT_EQ(StreamSeek(h, -3, 2), 57);
            EXPECT_EQ(StreamAtEnd(h), 0);
            char buffer[16] = {};
            EXPECT_EQ(ReadStream(buffer, 16, h), 3);
            EXPECT_EQ(std::string(buffer, 3), "hij");
            EXPECT_EQ(StreamAtEnd(h), 1);
            EXPECT_EQ(ReadStream(buffer, 16, h), 0);
            // From the end at 60, ten back is 50. The text repeats every 20 bytes, so offset 50 is
            // offset 10 of the pattern and the next four bytes are abcd.
            EXPECT_EQ(StreamSeek(h, -10, 1), 50);
            EXPECT_EQ(StreamTell(h), 50);
            EXPECT_EQ(ReadStream(buffer, 4, h), 4);
            EXPECT_EQ(std::string(buffer, 4), "abcd");
            EXPECT_EQ(CloseStream(h), 0);
            // A closed handle is refused, not reused: a second close returns -1 and a read
            // delivers 0 bytes.
            EXPECT_EQ(CloseStream(h), -1);
            EXPECT_EQ(ReadStream(buffer, 4, h), 0);
        }
    }
}

TEST_F(ArchiveLayer, PlainFilesInAnyCase) {
    ScratchDirectory scratch("plaincase");
    writeFile("Plain/Dir/File.Txt", "mixed");
    writeFile("exact/a.txt", "lower");
    writeFile("exact/A.txt", "upper");
    for (int archivesOn : {0, 1}) {
        resourceLayerShutdown();
        if (archivesOn) useArchives(nullptr);
        EXPECT_EQ(readResource("Plain/Dir/File.Txt"), "mixed");
        EXPECT_EQ(readResource("plain/dir/file.txt"), "mixed");
        EXPECT_EQ(readResource("PLAIN\\DIR\\FILE.TXT"), "mixed");
        EXPECT_EQ(readResource((scratch.path() + "/PLAIN/dir/file.TXT").c_str()), "mixed");
        // Both names match when case is ignored, so an exact match has to be preferred or one file
        // would hide the other. This needs a file system that tells the two names apart.
        EXPECT_EQ(readResource("exact/a.txt"), "lower");
        EXPECT_EQ(readResource("exact/A.txt"), "upper");
        EXPECT_EQ(readResource("plain/dir/other.txt"), "<fail>");
        EXPECT_EQ(OpenStream("plain/dir"), 0);  // a directory is not a stream
    }
}

TEST_F(ArchiveLayer, ArchiveNameInAnotherCaseAndTheDefaultExtension) {
    ScratchDirectory scratch("archivecase");
    std::string error;
    ASSERT_TRUE(packFiles({{"x.txt", "found"}}, "Data.AM", ArchiveWriteOptions{}, &error));
    ASSERT_TRUE(packFiles({{"x.txt", "dxa"}}, "other.dxa", ArchiveWriteOptions{}, &error));
    useArchives(nullptr);
    EXPECT_EQ(readResource("data/x.txt"), "found");
    // Only the current extension is looked for, so other.dxa does not count while it is am.
    EXPECT_EQ(readResource("other/x.txt"), "<fail>");
    // Null brings back the default, dxa. The path that failed a moment ago now opens without a
    // shutdown, so the earlier failure must not be remembered across the change.
    SetArchiveExtension(nullptr);
    EXPECT_EQ(readResource("other/x.txt"), "dxa");
    SetArchiveExtension(std::string(64, 'e').c_str());  // too long: the default again
    EXPECT_EQ(readResource("OTHER/X.TXT"), "dxa");
}

TEST_F(ArchiveLayer, ShiftJisNamesKeepTheirTrailBytes) {
    ScratchDirectory scratch("sjis");
    std::string error;
    // The literal is split after \x83 because a hex escape takes every hex digit that follows, and
    // a and b are hex digits.
    ASSERT_TRUE(packFiles({{"res/\x83" "ab.txt", "sjis"}}, "data.am", ArchiveWriteOptions{}, &error));
    useArchives(nullptr);
    EXPECT_EQ(readResource("data/res/\x83" "aB.TXT"), "sjis");
    EXPECT_EQ(readResource("DATA/RES/\x83" "ab.txt"), "sjis");
    // Upper-casing the trail byte makes another character.
    EXPECT_EQ(readResource("data/res/\x83" "AB.TXT"), "<fail>");
}

TEST_F(ArchiveLayer, OpenArchivesStayOpenAndKeepTheirKey) {
    ScratchDirectory scratch("stayopen");
    std::string error;
    ASSERT_TRUE(packFiles({{"res/a.txt", "aa"}, {"res/b.txt", "bb"}}, "data.am", ArchiveWriteOptions{}, &error));
    useArchives(nullptr);
    EXPECT_EQ(readResource("data/res/a.txt"), "aa");
    // The archive outlives its last stream and the cached resolution finds
    // it again without looking at the disk; a later key change does not
    // touch an archive already open.
    ASSERT_EQ(0, unlink("data.am"));
    SetArchiveKey("other");
    // b.txt was not read before the file was unlinked, so its data has to come from the archive
    // still held open. POSIX keeps an unlinked file's contents until the last descriptor is
    // closed.
    EXPECT_EQ(readResource("data/res/b.txt"), "bb");
    EXPECT_EQ(readResource("DATA\\RES\\A.TXT"), "aa");
    EXPECT_EQ(resourceLayerArchiveReferences("data"), 0);
}

TEST_F(ArchiveLayer, FiveHundredTwelveStreamsAtMost) {
    ScratchDirectory scratch("limit");
    std::string error;
    ASSERT_TRUE(packFiles({{"m.txt", "member"}}, "data.am", ArchiveWriteOptions{}, &error));
    useArchives(nullptr);
    std::vector<int32_t> handles;
    for (int i = 0; i < 512; ++i) {
        int32_t h = OpenStream("data/m.txt");
        ASSERT_NE(h, 0) << i;
        handles.push_back(h);
    }
    EXPECT_EQ(resourceLayerArchiveReferences("data"), 512);
    EXPECT_EQ(OpenStream("data/m.txt"), 0);
    // The refused 513th open must not leave a reference behind, or the archive could never count
    // as unused.
    EXPECT_EQ(resourceLayerArchiveReferences("data"), 512);
    EXPECT_EQ(CloseStream(handles[100]), 0);
    int32_t again = OpenStream("data/m.txt");
    // The new handle has the same value as the closed one, so an old copy of a handle refers to
    // whatever stream now occupies its slot.
    EXPECT_EQ(again, handles[100]);  // the lowest free slot
    EXPECT_EQ(readWholeStream(again), "member");
    // readWholeStream leaves its stream open. The reopened stream has the value of handles[100],
    // so this loop closes it along with the others.
    for (int32_t h : handles) CloseStream(h);
    EXPECT_EQ(resourceLayerArchiveReferences("data"), 0);
}

std::string numbered(int i) {
    std::string name(1, 'a');
    name += std::to_string(i);
    return name;
}

TEST_F(ArchiveLayer, MoreArchivesThanSlotsCloseUnusedOnes) {
    ScratchDirectory scratch("manyarchives");
    std::string error;
    const int count = 520;
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(packFiles({{"x.txt", std::to_string(i)}}, (numbered(i) + ".am").c_str(), ArchiveWriteOptions{},
                              &error));
    }
    useArchives(nullptr);
    int32_t held = OpenStream("a0/x.txt");  // keeps its archive referenced
    ASSERT_NE(held, 0);
    // Each archive holds its own number, so a slot that was reused but still answered for its
    // former archive would return the wrong text.
    for (int i = 1; i < count; ++i) EXPECT_EQ(readResource((numbered(i) + "/x.txt").c_str()), std::to_string(i));
    // a0 was opened first and has been idle longest. Its open stream must keep it from being
    // closed while the others make room.
    EXPECT_EQ(readWholeStream(held), "0");
    EXPECT_EQ(resourceLayerArchiveReferences("a0"), 1);
    CloseStream(held);
}
}  // namespace

// The open hook (the browser build waits there for files still being
// fetched): it sees every path before the open, so a file that arrives
// while it waits is opened, even in another case after the directory was
// listed, once the hook has the listings forgotten.
namespace {
// arrivingFile receives nothing but the path, so the test steers it and reads its record through
// these two variables. They outlive a test and are cleared before use.
std::vector<std::string> hookPaths;
bool hookDelivers = false;

void arrivingFile(const char* path) {
    hookPaths.push_back(path);
    if (hookDelivers && std::string(path) == "data/res/late/Arrived.txt") {
        // The file arrives under a spelling other than the one requested, so it can only be found
        // through a directory listing. The listing of late/ was kept from an earlier read and
        // lacks the file, hence the forget after the write.
        writeFile("data/res/late/arrived.TXT", "late member\n");
        resourceLayerForgetFiles();
    }
}
}  // namespace

TEST_F(ArchiveLayer, OpenHookSeesEveryPathBeforeTheOpenAndAFileArrivingThereIsOpened) {
    ScratchDirectory scratch("open_hook");
    writeFile("data/res/late/early.txt", "early\n");
    useArchives(TORVANE_ARCHIVE_KEY);
    hookPaths.clear();
    hookDelivers = false;
    setResourceOpenWait(arrivingFile);
    // The listing of late/ is read (and kept) before the file arrives.
    EXPECT_EQ(readResource("data/res/late/EARLY.txt"), "early\n");
    // The hook runs but delivers nothing, so the open fails. That failure must not stick, since
    // the same path is expected to open next.
    EXPECT_EQ(readResource("data/res/late/Arrived.txt"), "<fail>");
    hookDelivers = true;
    EXPECT_EQ(readResource("data/res/late/Arrived.txt"), "late member\n");
    // One entry per open, in order and in the caller's own spelling, with the failed open
    // included.
    EXPECT_EQ(hookPaths, (std::vector<std::string>{"data/res/late/EARLY.txt", "data/res/late/Arrived.txt",
                                                   "data/res/late/Arrived.txt"}));
    // Null removes the hook, so later opens no longer reach it.
    setResourceOpenWait(nullptr);
    hookPaths.clear();
    EXPECT_EQ(readResource("data/res/late/early.txt"), "early\n");
    EXPECT_TRUE(hookPaths.empty());
}
