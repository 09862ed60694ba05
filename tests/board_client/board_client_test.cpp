// The pieces of the game's side of the board one by one: the kit's network
// against a loopback server (answers, bounds, failures), the JSON reader,
// the failure lines, the board's lines, the name grid, the options' board
// lines and address, and the player's file.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <thread>

#include <filesystem>
#include <fstream>
#include <string>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "records/board_player.h"
#include "records/protected_file.h"
#include "shell/board_client.h"
#include "shell/board_json.h"
#include "shell/board_screen.h"
#include "shell/command_line.h"
#include "shell/name_entry.h"
#include "shell/options.h"
#include "shell/share_notice.h"
#include "tests/board_client/fake_board.h"

namespace {
namespace fs = std::filesystem;

// Waits (real time, bounded) for a request to end.
int32_t settle(int32_t handle) {
    const uint32_t began = NetClockMs();
    while (NetRequestStateOf(handle) == NetPending && NetClockMs() - began < 15000) SleepEx(1);
    // A request still pending after 15 s is returned as NetPending, so the caller's comparison
    // fails and the test does not hang. The bound lies well above the longest timeout used here,
    // 3000 ms.
    return NetRequestStateOf(handle);
}

TEST(KitNet, AnswersFailuresAndBounds) {
    ASSERT_GT(startFakeBoard(FakeBoardConfig{}), 0);
    const std::string seasons = fakeBoardAddress() + "/api/seasons";
    const int32_t ok = StartNetRequest("GET", seasons.c_str(), nullptr, 0, nullptr, 0, 2000);
    ASSERT_GE(ok, 0);
    ASSERT_EQ(settle(ok), NetAnswered);
    EXPECT_EQ(NetAnswerStatus(ok), 200);
    EXPECT_STREQ(NetAnswerHeader(ok, "content-type"), "application/json");
    size_t size = 0;
    // The body comes with its length, which goes to the parser too, and it is read before
    // EndNetRequest gives the handle up.
    const uint8_t* body = NetAnswerBody(ok, &size);
    JsonValue json;
    ASSERT_TRUE(parseJson(reinterpret_cast<const char*>(body), size, json));
    EXPECT_NE(json.get("seasons"), nullptr);
    EndNetRequest(ok);
    stopFakeBoard();

    // Nothing listening: a failure with its line, soon.
    const std::string closed = "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/api/seasons";
    // A refused connection is not reported by the start but later, through the handle. The exact
    // text tells it from the timeout's line further down.
    const int32_t refused = StartNetRequest("GET", closed.c_str(), nullptr, 0, nullptr, 0, 2000);
    ASSERT_EQ(settle(refused), NetFailed);
    EXPECT_STREQ(NetFailureText(refused), "could not connect (refused or unreachable)");
    EndNetRequest(refused);

    // A slow answer: the timeout ends it; the caller never waited meanwhile.
    FakeBoardConfig slow;
    // The delay must stay well above the request's own 500 ms: the timeout then falls some 2.5 s
    // before the board would answer, so the failure can only come from the timeout.
    slow.delayMs = 3000;
    ASSERT_GT(startFakeBoard(slow), 0);
    const std::string late = fakeBoardAddress() + "/api/seasons";
    const int32_t timed = StartNetRequest("GET", late.c_str(), nullptr, 0, nullptr, 0, 500);
    // Still pending when the start returns: a start that waited would have
    // seen its 500 ms run out first, since the board answers after 3 s.
    EXPECT_EQ(NetRequestStateOf(timed), NetPending) << "starting a request does not wait for it";
    ASSERT_EQ(settle(timed), NetFailed);
    EXPECT_STREQ(NetFailureText(timed), "no answer in time (timed out or cut off)");
    EndNetRequest(timed);
    stopFakeBoard();

    // What cannot start: bad methods, addresses, headers, bodies, too many.
    const NetHeader badHeader{"X-Bad", "line\nbreak"};
    // One byte over the bound, the smallest body that must be refused.
    const std::vector<uint8_t> big(kNetMaxBodyBytes + 1);
    // Each of these six starts has one thing wrong and must give -1 at once. That the board behind
    // `seasons` has stopped does not matter: a failed connection would show as NetFailed on a
    // valid handle, not as -1.
    EXPECT_EQ(StartNetRequest("PUT", seasons.c_str(), nullptr, 0, nullptr, 0, 1000), -1);
    EXPECT_EQ(StartNetRequest("GET", "ftp://127.0.0.1/", nullptr, 0, nullptr, 0, 1000), -1);
    EXPECT_EQ(StartNetRequest("GET", "http://", nullptr, 0, nullptr, 0, 1000), -1);
    // A line break inside a value would end the header line and let the rest pass as another
    // header.
    EXPECT_EQ(StartNetRequest("GET", seasons.c_str(), &badHeader, 1, nullptr, 0, 1000), -1);
    EXPECT_EQ(StartNetRequest("POST", seasons.c_str(), nullptr, 0, big.data(), big.size(), 1000), -1);
    // A timeout of 0 is refused; it does not mean "no limit".
    EXPECT_EQ(StartNetRequest("GET", seasons.c_str(), nullptr, 0, nullptr, 0, 0), -1);
    // Filling every slot needs the handles above to have been ended. Some of these requests may
    // already have failed when the extra one is tried, and it must still get -1: a finished
    // request keeps its slot until EndNetRequest.
    int32_t handles[kNetMaxRequests];
    for (int32_t& h : handles) ASSERT_GE(h = StartNetRequest("GET", closed.c_str(), nullptr, 0, nullptr, 0, 1000), 0);
    EXPECT_EQ(StartNetRequest("GET", closed.c_str(), nullptr, 0, nullptr, 0, 1000), -1) << "at most kNetMaxRequests";
    // Waits for each request, then frees its slot, so that later tests in this process can start
    // theirs.
    for (int32_t h : handles) settle(h), EndNetRequest(h);
}

TEST(KitNet, SecureRandomBytesDiffer) {
    uint8_t a[32] = {}, b[32] = {};
    ASSERT_EQ(GetSecureRandomBytes(a, sizeof a), 0);
    ASSERT_EQ(GetSecureRandomBytes(b, sizeof b), 0);
    // Both arrays begin as zeros, so a call that reported success without writing would leave them
    // equal and fail here. Two honest draws of 32 bytes match with a chance of 1 in 2^256.
    EXPECT_NE(std::string(a, a + 32), std::string(b, b + 32));
}

TEST(BoardJson, ReadsTheBoardsRepliesAndRefusesTheRest) {
    JsonValue v;
    const std::string text =
        R"({"id": 7, "status": "verified", "ranked": true, "rank": 3, "reason": "a \"q\" \u00e9\ud83d\ude00", "played": {"score": 1200}, "list": [1, 2.5e1, null]})";
    ASSERT_TRUE(parseJson(text.data(), text.size(), v));
    EXPECT_EQ(v.numberOf("id"), 7);
    EXPECT_EQ(v.textOf("status"), "verified");
    EXPECT_TRUE(v.flagOf("ranked"));
    EXPECT_EQ(v.textOf("reason"), "a \"q\" \xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(v.get("played")->numberOf("score"), 1200);
    // The null counts as an item, and 2.5e1 shows that exponents are read.
    EXPECT_EQ(v.get("list")->items.size(), 3u);
    EXPECT_EQ(v.numberOf("status", -1), -1) << "a member of another kind gives the fallback";

    // These two fix the nesting limit from both sides: 16 open brackets are read, 17 are refused.
    const std::string deep = std::string(17, '[') + std::string(17, ']');
    const std::string shallow = std::string(16, '[') + std::string(16, ']');
    // In order: an object left open, a missing colon, a comma before the closing bracket, a raw
    // control character in a string, a cut literal, a second value after the first, a number too
    // large for a double, an unknown escape, a minus without digits, and nesting too deep.
    for (const std::string& bad : {std::string("{"), std::string("{\"a\" 1}"), std::string("[1,]"), std::string("\"\x01\""),
                                   std::string("tru"), std::string("{} {}"), std::string("1e999"), std::string("\"\\x\""),
                                   std::string("-"), deep})
        EXPECT_FALSE(parseJson(bad.data(), bad.size(), v)) << bad;
    EXPECT_TRUE(parseJson(shallow.data(), shallow.size(), v));
    const std::string huge(kJsonMaxText + 1, ' ');
    EXPECT_FALSE(parseJson(huge.data(), huge.size(), v));
}

TEST(BoardClient, FailureLines) {
    struct Case {
        int32_t status;
        const char* reason;
        const char* retry;
        const char* net;
        const char* line;
    } cases[] = {
        {0, "", "", "could not connect (refused or unreachable)", "Not sent: could not connect (refused or unreachable)"},
        {429, "too many replays waiting", "30", "", "Not sent: the board is busy (too many replays waiting), try again in 30 s"},
        {429, "", "", "", "Not sent: the board is busy (too many requests)"},
        {413, "too large for a replay", "", "", "Not sent: too large for a replay"},
        {503, "", "", "", "Not sent: the board failed (503)"},
        {404, "", "", "", "Not sent: the board answered 404"},
    };
    // Status 0 stands for no answer at all, and the network's own text is used. A 429 names the
    // board's reason, or "too many requests" without one, and adds the wait only when a retry time
    // came. A 413 shows the reason alone; the 503 and 404 without a reason fall back to the
    // number.
    for (const Case& c : cases) EXPECT_EQ(failureLine("Not sent", c.status, c.reason, c.retry, c.net), c.line);
    // The slash is encoded as well, and a character outside ASCII byte by byte: C3 A9 gives
    // %C3%A9.
    EXPECT_EQ(percentEncode("Ana b/\xC3\xA9"), "Ana%20b%2F%C3%A9");
}

TEST(BoardScreen, LinesOfTheBoardAndTheOwnBest) {
    const std::string board =
        R"({"total": 2, "entries": [{"rank": 1, "name": "ZED", "score": 9000, "frames": 4000, "id": 5},
           {"rank": 2, "name": "A very long name indeed", "score": 100, "frames": 90, "id": 9}]})";
    JsonValue v;
    ASSERT_TRUE(parseJson(board.data(), board.size(), v));
    const std::vector<BoardLine> lines = readBoardLines(v);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].id, 9);
    EXPECT_EQ(formatBoardLine(lines[0]), "   1  ZED                  9000    4000");
    // The name has 14 columns: a longer one keeps its first 13 characters and ends in "~". Score
    // and frames are right-aligned after it in 11 and 8 columns, so the rows line up.
    EXPECT_EQ(formatBoardLine(lines[1]), "   2  A very long n~        100      90");

    const std::string player =
        R"({"entries": [{"id": 1, "season": 1, "status": "verified", "ranked": true, "rank": 7, "name": "ME", "played": {"score": 10, "frames": 5}},
           {"id": 2, "season": 1, "status": "verified", "ranked": true, "rank": 4, "name": "ME", "played": {"score": 20, "frames": 6}},
           {"id": 3, "season": 2, "status": "verified", "ranked": true, "rank": 1, "name": "ME"},
           {"id": 4, "season": 1, "status": "refused", "ranked": false, "rank": 0, "name": "ME"}]})";
    ASSERT_TRUE(parseJson(player.data(), player.size(), v));
    BoardLine own;
    // Of the season's ranked entries the lowest rank wins: entry 2 with rank 4 over entry 1 with
    // rank 7. Entry 3 has rank 1 but in season 2, and the refused entry 4 must not win by its rank
    // of 0.
    ASSERT_TRUE(readOwnLine(v, 1, own));
    EXPECT_EQ(own.id, 2);
    EXPECT_EQ(own.rank, 4);
    EXPECT_EQ(own.score, 20);
    EXPECT_FALSE(readOwnLine(v, 3, own));
}

TEST(NameEntry, TheGridBuildsANameWithinItsBound) {
    std::string name;
    // The last row holds the words, each spread over several columns: 0, 2 and 3 act as SPACE, 5
    // as DEL, 10 and 12 as END. A press returns true only when END closes a name that is not
    // empty.
    EXPECT_FALSE(applyNameGridPress(kNameGridRows - 1, 10, name)) << "END with no name does not end";
    EXPECT_FALSE(applyNameGridPress(kNameGridRows - 1, 0, name)) << "no leading space";
    EXPECT_EQ(name, "");
    applyNameGridPress(0, 0, name);   // A
    applyNameGridPress(2, 1, name);   // b
    applyNameGridPress(kNameGridRows - 1, 2, name);  // SPACE
    applyNameGridPress(kNameGridRows - 1, 3, name);  // a second SPACE is not taken
    applyNameGridPress(4, 12, name);  // .
    EXPECT_EQ(name, "Ab .");
    applyNameGridPress(kNameGridRows - 1, 5, name);  // DEL
    EXPECT_EQ(name, "Ab ");
    // Three characters are there already, so these presses run past the bound; the ones beyond it
    // must leave the name as it is.
    for (int32_t i = 0; i < 20; ++i) applyNameGridPress(1, 0, name);
    EXPECT_EQ(name.size(), kNameEntryMaxLength);
    EXPECT_TRUE(applyNameGridPress(kNameGridRows - 1, 12, name));
    EXPECT_EQ(nameGridCell(4, 9), '9');
    EXPECT_EQ(nameGridCell(6, 0), 0);
}

TEST(BoardOptions, AddressAndPlayInTheOptionsFileAndOnTheCommandLine) {
    struct Case {
        const char* text;
        bool valid;
    } addresses[] = {{"http://127.0.0.1:8080", true}, {"https://board.example.org", true}, {"http://", false},
                     {"ftp://x", false}, {"http://a b", false}, {"http:///x", false}, {"board.example.org", false}};
    for (const Case& c : addresses) EXPECT_EQ(isBoardAddress(c.text), c.valid) << c.text;
    GameOptions o;
    parseOptionsText("board = http://127.0.0.1:9\nboard.play = on\n", &o);
    EXPECT_EQ(o.boardAddress, "http://127.0.0.1:9");
    EXPECT_TRUE(o.boardPlay);
    GameOptions back;
    // What is written must read back the same, so the formatted text is parsed into fresh options.
    parseOptionsText(formatOptionsText(o), &back);
    EXPECT_EQ(back.boardAddress, o.boardAddress);
    EXPECT_TRUE(back.boardPlay);
    GameOptions defaults;
    // A bad value in the options file is passed over and the default stays, while on the command
    // line below a bad address makes the whole command line invalid.
    parseOptionsText("board = gopher://x\nboard.play = maybe\n", &defaults);
    EXPECT_EQ(defaults.boardAddress, "");
    EXPECT_FALSE(defaults.boardPlay) << "off by default";

    // The address may follow as an argument of its own, as here, or after "=", as in the bad case.
    const char* good[] = {"torvane", "--board", "http://127.0.0.1:8080"};
    EXPECT_EQ(parseCommandLine(3, good).board, "http://127.0.0.1:8080");
    const char* bad[] = {"torvane", "--board=nonsense"};
    EXPECT_EQ(parseCommandLine(2, bad).action, BadCommandLine);
}

TEST(BoardPlayer, TheKeyIsKeptAndADamagedFileIsLeftAlone) {
    // The test begins without a player file, since one left by an earlier run would already hold a
    // key.
    fs::remove_all("data/sd");
    fs::create_directories("data/sd");
    saveFormatVersion = kSaveFormatVersion;
    // Reset drops what is in memory and load reads the file, so the pair stands in for a fresh
    // start of the game wherever it is used below.
    resetBoardPlayer();
    loadBoardPlayer();
    EXPECT_EQ(boardPlayer.state, BoardPlayerNone);
    EXPECT_EQ(boardKeyText(), "");
    // Keeping the first name is what creates the key: the text was empty before and has 64
    // characters after.
    ASSERT_TRUE(keepBoardPlayerName("ONE"));
    const std::string key = boardKeyText();
    EXPECT_EQ(key.size(), 64u);
    ASSERT_TRUE(keepBoardPlayerName("TWO"));
    EXPECT_EQ(boardKeyText(), key) << "a new name keeps the key";
    resetBoardPlayer();
    loadBoardPlayer();
    EXPECT_EQ(boardPlayer.name, "TWO");
    EXPECT_EQ(boardKeyText(), key);
    EXPECT_FALSE(fs::exists("data/sd/board.am.tmp"));

    // A damaged file: never written over, the key not guessed anew.
    {
        // Opening for both reading and writing keeps the contents; for writing alone would empty
        // the file. One byte is changed in place, and the block's end closes the stream, so the
        // change is on disk before it is read back.
        std::fstream f("data/sd/board.am", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(10);
        f.put('\x55');
    }
    const auto damaged = fs::file_size("data/sd/board.am");
    std::ifstream before("data/sd/board.am", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(before)), {});
    resetBoardPlayer();
    loadBoardPlayer();
    // Damaged has to differ from None: with None, keeping a name makes a new key and writes the
    // file, which here would destroy what is left of the old one.
    EXPECT_EQ(boardPlayer.state, BoardPlayerDamaged);
    EXPECT_EQ(boardKeyText(), "");
    EXPECT_FALSE(keepBoardPlayerName("THREE"));
    std::ifstream after("data/sd/board.am", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), bytes);
    EXPECT_EQ(fs::file_size("data/sd/board.am"), damaged);
}
}  // namespace

namespace {
// The status panel's lines: words kept whole, a word longer than a line
// cut, and a text too long for the lines ending in "...".
TEST(BoardStatusPanel, WrapsWordsIntoItsLines) {
    struct Case {
        const char* text;
        size_t width, lines;
        std::vector<std::string> want;
    } cases[] = {
        {"Verified: rank 1 (entry 1)", 55, 2, {"Verified: rank 1 (entry 1)"}},
        {"one two three four", 9, 3, {"one two", "three", "four"}},
        {"abcdefghijkl xy", 5, 4, {"abcde", "fghij", "kl xy"}},
        {"one two three four five six", 9, 2, {"one two", "three..."}},
        {"", 10, 2, {}},
    };
    // At width 9, "one two" fits, but "three four" needs 10 and is split. At width 5 the long word
    // is cut into "abcde" and "fghij", and its rest "kl" shares a line with "xy", exactly 5 wide.
    // With two lines only, the last becomes "three...", 8 wide. An empty text gives no line.
    for (const Case& c : cases) EXPECT_EQ(wrapWords(c.text, c.width, c.lines), c.want) << c.text;
}
}  // namespace

namespace {
// An https:// board is spoken to over TLS, and one whose certificate the
// system does not trust is refused with its own line (a self-signed
// certificate made for the test, served on loopback).
TEST(KitNet, HttpsChecksTheBoardsCertificate) {
    fs::create_directories("tls");
    // Needs the openssl program on the path. With -nodes the key has no passphrase, so the server
    // can load it without asking.
    ASSERT_EQ(std::system("openssl req -x509 -newkey rsa:2048 -nodes -keyout tls/key.pem -out tls/cert.pem "
                          "-days 1 -subj /CN=127.0.0.1 > tls/openssl.log 2>&1"),
              0);
    httplib::SSLServer server("tls/cert.pem", "tls/key.pem");
    ASSERT_TRUE(server.is_valid());
    // A proper answer is ready, so a client that accepted the certificate would end in NetAnswered
    // and fail the test.
    server.Get("/api/seasons", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"seasons\": []}", "application/json");
    });
    // Binding comes before the thread starts, so the port the system picked is known here.
    // listen_after_bind then blocks until stop(), hence a thread of its own.
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) SleepEx(1);
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/api/seasons";
    const int32_t h = StartNetRequest("GET", url.c_str(), nullptr, 0, nullptr, 0, 3000);
    ASSERT_GE(h, 0);
    EXPECT_EQ(settle(h), NetFailed);
    EXPECT_STREQ(NetFailureText(h), "the server's certificate was not accepted");
    EndNetRequest(h);
    // Stop must come before join, which would otherwise wait for ever. The join in turn must come
    // before `server` goes out of scope, as the thread uses it by reference.
    server.stop();
    serving.join();
}
}  // namespace
