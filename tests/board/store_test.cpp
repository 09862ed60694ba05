// The board's store and queue, on SQLite always and on PostgreSQL when
// TORVANE_BOARD_PG_URL names one (scripts/board-store-test.sh starts one
// and sets it; a URL that does not answer fails every PostgreSQL test).
// Seasons and what an upload is refused for, names and keys, the queue's
// leases (expiry, a late result from a lost lease, hand-back, three failed
// tries), ranking, and several connections claiming at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "board/store.h"
#include "board/store_db.h"

namespace {
// Both digests stand for data sets in their 64-digit hex form, the form openSeasons and claimJob
// take. digestFromHex turns kDigestA into 32 bytes of 0xaa for the replay itself.
const std::string kDigestA(64, 'a');
const std::string kDigestB(64, 'b');
constexpr uint32_t kRules = 7;
// Counted in the same unit as the `now` values handed to claimJob: a job claimed at 10000 is still
// held at 69999 and free again at 70001.
constexpr int64_t kLease = 60000;

// An unset variable comes back from getenv as null, which must not reach a std::string
// constructor. Unset and empty therefore both read as "", and callers test with empty().
std::string pgUrl() {
    const char* url = std::getenv("TORVANE_BOARD_PG_URL");
    return url ? url : "";
}

// Needs 64 hex digits: each pair becomes one byte, "aa" giving 170. A pair that starts with no hex
// digit makes std::stoi throw, and a string that is far too short makes substr throw.
void digestFromHex(const std::string& hex, uint8_t out[32]) {
    for (int k = 0; k < 32; ++k) out[k] = static_cast<uint8_t>(std::stoi(hex.substr(2 * k, 2), nullptr, 16));
}

// A game as the store sees it: the decoded fields and the file's bytes
// (which the store keeps and hashes but does not read).
struct Upload {
    // UploadRequest takes pointers to both members, so an Upload has to stay alive until
    // storeUpload returns.
    SharedReplay replay;
    std::vector<uint8_t> bytes;
};

// Builds the same game and the same bytes for the same arguments, so calling it twice gives one
// file twice. The seed sets the game: seed 5 claims score 50 and 1005 frames. A different name or
// fileTag changes the bytes but not how the game was played, which is how the tests make a copy in
// another file.
Upload game(int32_t seed, const std::string& name = "", const std::string& digest = kDigestA, uint32_t rules = kRules,
            const std::string& fileTag = "") {
    Upload u;
    u.replay.rulesVersion = rules;
    digestFromHex(digest, u.replay.dataDigest);
    u.replay.seed = seed;
    u.replay.frames = 1000 + static_cast<uint32_t>(seed);
    u.replay.score = 10 * seed;
    u.replay.stage = 2;
    u.replay.gameVersion = "1.0.0";
    std::snprintf(u.replay.date, sizeof u.replay.date, "2026_12_18_01_02_03");
    u.replay.name = name;
    // Only the second record moves with the seed: seed 9 gives 20 + 2 = 22. Seeds seven apart
    // share their records and differ by seed, score and frames. A negative seed could wrap in the
    // cast, and no test passes one.
    u.replay.records = {{10, 1}, {20 + static_cast<uint32_t>(seed % 7), 0}};
    // The bytes need not be a real replay file. They carry every argument except the rules
    // version, so changing one of the others gives a file with other contents.
    std::string text = "tvr seed=" + std::to_string(seed) + " name=" + name + " tag=" + fileTag + " digest=" + digest;
    u.bytes.assign(text.begin(), text.end());
    return u;
}

// The parameter is the backend, "sqlite" or "postgresql", and each test body runs once per
// backend. A test starts from fresh tables with one season open, rules 7 on kDigestA, which the
// tests address as season id 1.
class StoreTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        url_ = GetParam() == "sqlite" ? "sqlite:" + scratch("board.db") : pgUrl();
        ASSERT_FALSE(url_.empty()) << "no PostgreSQL URL";
        if (GetParam() == "sqlite") {
            // Side files of an earlier run have to go together with the database, or old state
            // could be found beside the new file. The result of remove is ignored because on a
            // first run there is nothing to delete.
            for (const char* suffix : {"", "-wal", "-shm"}) std::remove((scratch("board.db") + suffix).c_str());
        } else {
            // The PostgreSQL database outlives a test, so its tables are dropped before the store
            // opens. Without this, ids and entries of the previous test would still be there and
            // season 1 would not be new.
            dropPostgresTables();
        }
        std::string error;
        store_ = openStore(url_, error);
        ASSERT_NE(store_, nullptr) << error;
        // Migration comes before openSeasons, which needs the tables it creates.
        ASSERT_TRUE(migrateStore(store_, error)) << error;
        ASSERT_TRUE(openSeasons(store_, kRules, {kDigestA}, 1000, error)) << error;
    }
    // GoogleTest also calls this after a fatal failure in SetUp, when store_ may still be null.
    void TearDown() override { closeStore(store_); }

    std::string scratch(const std::string& name) { return name; }  // ctest runs each test in its own folder

    // Works over a connection of its own, as the store is not open yet. schema_migrations is
    // dropped with the rest, so that migrateStore builds the whole schema again instead of finding
    // it recorded as done. IF EXISTS covers a database that was never used.
    void dropPostgresTables() {
        std::string error;
        Db* db = dbOpen(pgUrl(), error);
        ASSERT_NE(db, nullptr) << error;
        ASSERT_EQ(dbScript(db,
                           "DROP TABLE IF EXISTS sessions, jobs, replay_files, entries, players, seasons, schema_migrations "
                           "CASCADE",
                           error),
                  DbOk)
            << error;
        dbClose(db);
    }

    // Sends one upload and returns the store's answer unchecked. An empty `name` leaves the name
    // inside the replay to count, as the tests that read back "ann" show. The queue caps keep
    // their defaults, under which one address can queue at least the 60 games of the claiming
    // test.
    UploadResult upload(const Upload& u, const std::string& name = "", const std::string& key = "",
                        const std::string& address = "10.0.0.1", int64_t now = 5000) {
        UploadRequest request;
        request.bytes = &u.bytes;
        request.replay = &u.replay;
        request.name = name;
        request.playerKey = key;
        request.clientAddress = address;
        request.nowMs = now;
        // Each game in a board session of its own that ranks it (only such
        // games rank), unless a test sends it without one.
        if (inSessions_) {
            SessionRow session;
            // The counter makes a new id on each call, repeated uploads of one file included, so
            // no two uploads from here compete for a session. The session names season 1 even when
            // the game uses kDigestB; the tests that do so look at outcomes and claims, not at
            // ranking.
            session.id = "session-" + std::to_string(++sessions_);
            session.seasonId = 1;
            session.seed = u.replay.seed;
            session.startedMs = now - 1000;
            EXPECT_TRUE(insertSession(store_, session)) << storeError(store_);
            request.sessionId = session.id;
            request.claimSession = true;
        }
        return storeUpload(store_, request);
    }
    // Turned off by tests that insert their own sessions and build their own requests.
    bool inSessions_ = true;
    int sessions_ = 0;

    // For uploads that must succeed. The check is not fatal, so after a failure the test goes on
    // with whatever id the result held.
    int64_t created(const Upload& u, const std::string& name = "", const std::string& key = "", int64_t now = 5000) {
        UploadResult r = upload(u, name, key, "10.0.0.1", now);
        EXPECT_EQ(r.outcome, UploadCreated) << r.reason;
        return r.entryId;
    }

    // A false return means that no job was free. The error is checked here as well, so a failing
    // query cannot pass for an empty queue. With the defaults the lease runs from 10000 to 70000.
    bool claim(Job& job, int64_t now = 10000, const std::string& worker = "w1",
               const std::vector<std::string>& digests = {kDigestA}) {
        std::string error;
        bool got = claimJob(store_, worker, kRules, digests, now, kLease, job, error);
        EXPECT_EQ(error, "");
        return got;
    }

    // The result of a check that agrees with the upload: frames, score and stage are copied from
    // it. A startStage of -1 is a game played from the beginning and a speed of 100 is full speed;
    // other values move the entry to the practice or slowed list.
    JobResult verifiedAs(const Upload& u, int32_t startStage = -1, int32_t speed = 100) {
        JobResult r;
        r.outcome = JobVerified;
        r.line = "verified frames=" + std::to_string(u.replay.frames);
        r.frames = u.replay.frames;
        r.score = u.replay.score;
        r.stage = u.replay.stage;
        r.startStage = startStage;
        r.gameSpeed = speed;
        r.verifyMillis = 30;
        return r;
    }

    // Two answers are kept apart: finishJob's own return says that the call worked, `held` that
    // the job still belonged to this lease. A late result is therefore no error, only a false
    // return from here.
    bool finish(const Job& job, const JobResult& result, int64_t now = 11000) {
        bool held = false;
        std::string error;
        EXPECT_TRUE(finishJob(store_, job, result, now, held, error)) << error;
        return held;
    }

    // If the entry is missing, the test fails but continues with a default EntryRow, so later
    // checks may fail along with this one.
    EntryRow entry(int64_t id) {
        EntryRow e;
        EXPECT_TRUE(getEntry(store_, id, e)) << id;
        return e;
    }

    // Claims every queued job and finishes it with `result(entry)`.
    void verifyAll(const std::map<int64_t, JobResult>& results) {
        // Each queued entry on kDigestA needs a result in the map, or the fatal check ends this
        // helper early. The clock moves on by 10 per job so that the jobs finish at different
        // times, and the loop ends when claim finds nothing more.
        Job job;
        int64_t now = 20000;
        while (claim(job, now)) {
            auto found = results.find(job.entryId);
            ASSERT_NE(found, results.end()) << job.entryId;
            EXPECT_TRUE(finish(job, found->second, now));
            now += 10;
        }
    }

    std::string url_;
    Store* store_ = nullptr;
};

// Called while the tests are being registered, so the variable has to be set before the program
// starts. Without a URL the PostgreSQL variants are not created at all, rather than created and
// skipped.
std::vector<std::string> backends() {
    std::vector<std::string> out = {"sqlite"};
    if (!pgUrl().empty()) out.push_back("postgresql");
    return out;
}
}  // namespace

// SetUp has migrated already, so the call here is the second one and must leave the schema version
// where it was.
TEST_P(StoreTest, MigratesOnceAndAgainSafely) {
    std::string error;
    EXPECT_EQ(storeSchemaVersion(store_), storeKnownMigrations());
    ASSERT_TRUE(migrateStore(store_, error)) << error;
    EXPECT_EQ(storeSchemaVersion(store_), storeKnownMigrations());
    EXPECT_EQ(storeIsPostgres(store_), GetParam() == "postgresql");
    EXPECT_TRUE(pingStore(store_));
}

TEST_P(StoreTest, UploadsTheirSeasonOrRefuseWhy) {
    struct Case {
        const char* what;
        Upload upload;
        UploadOutcome outcome;
        const char* reason;
    } cases[] = {
        {"served", game(1), UploadCreated, ""},
        {"another data set", game(2, "", kDigestB), UploadNotServed, "data set not served"},
        {"other rules", game(3, "", kDigestA, kRules + 1), UploadOtherRules,
         "made for rules version 8, this board plays rules version 7"},
    };
    // Each refused case differs from the served one in a single respect. The last has the served
    // digest but rules 8, so only the rules can be the reason given.
    for (const Case& c : cases) {
        UploadResult r = upload(c.upload);
        EXPECT_EQ(r.outcome, c.outcome) << c.what;
        EXPECT_EQ(r.reason, c.reason) << c.what;
    }
    // A season no longer served stays listed, read-only.
    std::string error;
    // The list replaces what is served rather than adding to it: naming only kDigestB ends uploads
    // for kDigestA, while its season row stays.
    ASSERT_TRUE(openSeasons(store_, kRules, {kDigestB}, 2000, error)) << error;
    std::vector<SeasonRow> seasons = listSeasons(store_);
    ASSERT_EQ(seasons.size(), 2u);
    EXPECT_EQ(seasons[0].dataDigestHex, kDigestB);
    EXPECT_TRUE(seasons[0].current);
    EXPECT_EQ(seasons[1].dataDigestHex, kDigestA);
    EXPECT_FALSE(seasons[1].current);
    // The same kind of game that was accepted at the top of the test is now turned away, because
    // its season is no longer current.
    EXPECT_EQ(upload(game(4)).outcome, UploadNotServed);
    EXPECT_EQ(upload(game(5, "", kDigestB)).outcome, UploadCreated);
    // Opening the same seasons again makes no new ones.
    ASSERT_TRUE(openSeasons(store_, kRules, {kDigestA, kDigestB}, 3000, error)) << error;
    // kDigestA gets its old row back. A count of 3 would mean that a season is created on each
    // opening, which would split its entries.
    EXPECT_EQ(listSeasons(store_).size(), 2u);
}

TEST_P(StoreTest, SameFileSameEntryAndACopyNamesWhatItCopies) {
    Upload first = game(1, "ann");
    int64_t id = created(first);
    EntryRow e = entry(id);
    EXPECT_EQ(e.status, "queued");
    EXPECT_EQ(e.name, "ann");
    // The claimed score, 10 * 1, is known as soon as the file is in; the verified score comes
    // later from the worker's result.
    EXPECT_EQ(e.claimedScore, 10);
    std::vector<uint8_t> kept;
    ASSERT_TRUE(getReplayBytes(store_, id, kept));
    EXPECT_EQ(kept, first.bytes);

    // Identical bytes are not treated as an offence: the sender gets the id of the entry already
    // there, and no second one is made.
    UploadResult again = upload(first);
    EXPECT_EQ(again.outcome, UploadSameFile);
    EXPECT_EQ(again.entryId, id);
    // The same game in another file (another name in it): refused as a copy.
    UploadResult copy = upload(game(1, "bob"));
    EXPECT_EQ(copy.outcome, UploadCopiesEntry);
    EXPECT_EQ(copy.copiesEntryId, id);
    EXPECT_EQ(copy.reason, "the same game as entry " + std::to_string(id));
    // Once the original is refused, the game may be uploaded again.
    Job job;
    ASSERT_TRUE(claim(job));
    // JobRefused is a final verdict on the game, so one try is enough. Its line becomes the
    // entry's reason word for word, unlike JobFailed, where the store puts text in front.
    JobResult refused;
    refused.outcome = JobRefused;
    refused.line = "not verified: the state check at frame 256 differs";
    EXPECT_TRUE(finish(job, refused));
    EXPECT_EQ(entry(id).reason, refused.line);
    // The same file that was turned away as a copy above now gets in, since a refused entry no
    // longer stands for its game.
    EXPECT_EQ(upload(game(1, "bob")).outcome, UploadCreated);
}

TEST_P(StoreTest, AKeyClaimsANameAndOnlyItsHashIsKept) {
    const std::string key = "k3y-Of-ann-0123456789abcdef";
    // The steps depend on their order, as each meets the claims left by those before it. A name
    // can be claimed even after someone used it without a key (steps 1 and 2), and from then on it
    // needs that key. The seeds differ so that no step is refused as a copy instead.
    struct Step {
        const char* what;
        int seed;
        const char* name;
        std::string key;
        UploadOutcome outcome;
    } steps[] = {
        {"unclaimed, no key", 1, "ann", "", UploadCreated},
        {"claims it", 2, "ann", key, UploadCreated},
        {"no key", 3, "ann", "", UploadNameTaken},
        {"wrong key", 4, "ann", key + "x", UploadNameTaken},
        {"right key", 5, "ann", key, UploadCreated},
        {"key for another name claims that", 6, "bea", key + "b", UploadCreated},
        {"nameless ignores keys", 7, "", "whatever", UploadCreated},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(upload(game(s.seed), s.name, s.key).outcome, s.outcome) << s.what;
    }
    EXPECT_TRUE(nameIsClaimed(store_, "ann"));
    EXPECT_FALSE(nameIsClaimed(store_, "cid"));
    // The key is nowhere in the store; the hash depends on the secret.
    std::string error;
    // Reads the table over a plain database connection, since the check is about what is stored
    // and not about what the store's own calls give out.
    Db* db = dbOpen(url_, error);
    ASSERT_NE(db, nullptr) << error;
    std::vector<DbRow> rows;
    ASSERT_EQ(dbRun(db, "SELECT name, key_salt, key_hash FROM players ORDER BY name", {}, &rows, error), DbOk);
    // Just ann and bea: the nameless upload brought a key too, but it leaves no player row.
    ASSERT_EQ(rows.size(), 2u);
    for (const DbRow& r : rows) {
        // Both keys begin with "k3y", so looking for this prefix covers ann's and bea's in every
        // column.
        for (const std::string& col : r.cols) EXPECT_EQ(col.find("k3y"), std::string::npos);
        // Columns count from 0 in the order of the SELECT: 1 is the salt and 2 the hash, 64
        // characters long.
        EXPECT_EQ(r.s(2).size(), 64u);
    }
    EXPECT_NE(rows[0].s(1), rows[1].s(1));  // salts differ
    dbClose(db);
    if (GetParam() == "sqlite") {
        // The store is closed before its raw files are read, so that its writes are on disk. The
        // pointer is cleared because the old store must not be used or closed again before the new
        // one is open.
        closeStore(store_);
        store_ = nullptr;
        std::string all;
        // Searches the file itself, which also covers places a query does not show. The -wal file
        // may be gone after closing; the stream then adds nothing, and the size check below makes
        // sure that something was read.
        for (const char* suffix : {"", "-wal"}) {
            std::ifstream in(scratch("board.db") + suffix, std::ios::binary);
            all.append(std::istreambuf_iterator<char>(in), {});
        }
        EXPECT_GT(all.size(), 0u);
        EXPECT_EQ(all.find("k3y-Of-ann"), std::string::npos);
        store_ = openStore(url_, error);
        ASSERT_NE(store_, nullptr);
    }
    // Another server secret: the same key no longer matches.
    setStoreSecret(store_, "another secret");
    // The key that passed in step 5 now fails. Changing the secret therefore locks out the holders
    // of names claimed under the old one.
    EXPECT_EQ(upload(game(8), "ann", key).outcome, UploadNameTaken);
}

TEST_P(StoreTest, QueueCapsPerAddressAndInAll) {
    UploadRequest request;
    // Caps are given per call, and 0 for `all` means no overall limit. The request is shared
    // between calls, but its two pointers are set anew each time, as they point into a local that
    // ends with the call.
    auto send = [&](int seed, const char* address, int perAddress, int64_t all) {
        Upload u = game(seed);
        request.bytes = &u.bytes;
        request.replay = &u.replay;
        request.clientAddress = address;
        request.maxQueuedPerAddress = perAddress;
        request.maxQueued = all;
        return storeUpload(store_, request).outcome;
    };
    EXPECT_EQ(send(1, "a", 2, 0), UploadCreated);
    EXPECT_EQ(send(2, "a", 2, 0), UploadCreated);
    // The third from "a" meets the cap of 2, while "b" still gets in: the count is kept per
    // address.
    EXPECT_EQ(send(3, "a", 2, 0), UploadQueueFull);
    EXPECT_EQ(send(4, "b", 2, 0), UploadCreated);
    // "c" has nothing queued, but a, a and b already make 3, the overall cap. Refused uploads take
    // no place in either count.
    EXPECT_EQ(send(5, "c", 2, 3), UploadQueueFull);
    // A finished job no longer counts.
    Job job;
    ASSERT_TRUE(claim(job));
    JobResult refused;
    refused.outcome = JobRefused;
    refused.line = "not verified: x";
    EXPECT_TRUE(finish(job, refused));
    // Shows that the claimed job was one of a's: "a" is down to 1 and the queue to 2, below both
    // caps. Had b's been taken, "a" would still stand at 2 and be refused.
    EXPECT_EQ(send(6, "a", 2, 3), UploadCreated);
}

// Eight connections send at the same moment with room for three. If counting the queue and adding
// to it were separate steps, several could see a free place at once and more than three would get
// in.
TEST_P(StoreTest, UploadsAtOnceFromOneAddressKeepItsCap) {
    constexpr int kThreads = 8, kCap = 3;
    std::vector<Upload> uploads;
    for (int k = 1; k <= kThreads; ++k) uploads.push_back(game(100 + k));
    std::atomic<int> createdCount{0}, full{0}, other{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop changes it while the threads run. The
        // uploads are complete before the first thread starts and are only read after that.
        threads.emplace_back([&, t] {
            std::string error;
            Store* own = openStore(url_, error);
            if (!own) {
                ++other;
                return;
            }
            UploadRequest request;
            request.bytes = &uploads[t].bytes;
            request.replay = &uploads[t].replay;
            request.clientAddress = "10.9.9.9";
            request.maxQueuedPerAddress = kCap;
            UploadOutcome outcome = storeUpload(own, request).outcome;
            if (outcome == UploadCreated) ++createdCount;
            else if (outcome == UploadQueueFull) ++full;
            else ++other;
            closeStore(own);
        });
    }
    for (std::thread& t : threads) t.join();
    // An exact count works both ways: more than 3 breaks the cap, fewer refuses a place that was
    // free. `other` at 0 also rules out failed opens and outcomes that are neither created nor
    // full.
    EXPECT_EQ(createdCount.load(), kCap);
    EXPECT_EQ(full.load(), kThreads - kCap);
    EXPECT_EQ(other.load(), 0);
}

// Follows one job through two leases and checks that only the current holder can change the entry.
TEST_P(StoreTest, ALeaseHolderWritesTheOnlyResult) {
    Upload u = game(3);
    int64_t id = created(u);
    Job first, second, none;
    ASSERT_TRUE(claim(first, 10000, "w1"));
    EXPECT_EQ(first.entryId, id);
    EXPECT_EQ(first.tries, 1);
    EXPECT_EQ(first.bytes, u.bytes);
    EXPECT_EQ(entry(id).status, "verifying");
    // Leased: nobody else gets it until the lease runs out.
    EXPECT_FALSE(claim(none, 10000 + kLease - 1, "w2"));
    // The lease of 10000 ended at 70000, so at 70001 the same job goes to w2 under a new token.
    // The lost lease counts as a try.
    ASSERT_TRUE(claim(second, 10000 + kLease + 1, "w2"));
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.tries, 2);
    EXPECT_NE(second.leaseToken, first.leaseToken);
    // The first worker comes back late: its result is not written.
    JobResult wrong = verifiedAs(u);
    // A score no real result here has, so the entry would give away a write that should not have
    // happened.
    wrong.score = 999999;
    // Sent at 11000, before the first lease would have ended, so it is not the clock that turns it
    // down: the job now carries another token. The same goes for the hand-back below, which would
    // otherwise take the job from w2.
    EXPECT_FALSE(finish(first, wrong));
    std::string error;
    EXPECT_FALSE(releaseJob(store_, first, error));
    EXPECT_EQ(entry(id).status, "verifying");
    EXPECT_TRUE(finish(second, verifiedAs(u)));
    EXPECT_FALSE(finish(second, wrong));  // once only
    EntryRow e = entry(id);
    EXPECT_EQ(e.status, "verified");
    // 10 * 3 from the second worker's result, not the 999999 tried before and after it.
    EXPECT_EQ(e.score, 30);
    EXPECT_EQ(e.rank, 1);
    EXPECT_EQ(e.verifyMillis, 30);
    EXPECT_EQ(e.tries, 2);
    // 190000 is well past the end of the second lease at 130001: a finished job does not come back
    // when its lease time is over.
    EXPECT_FALSE(claim(none, 10000 + 3 * kLease));
}

// Claiming raises the count to 1 and handing back lowers it to 0, so the next claim is try 1
// again. If the count stayed, hand-backs alone could use up the tries and get a good game refused.
TEST_P(StoreTest, HandedBackTheTryDoesNotCount) {
    int64_t id = created(game(1));
    Job job, again;
    ASSERT_TRUE(claim(job));
    std::string error;
    EXPECT_TRUE(releaseJob(store_, job, error)) << error;
    EXPECT_EQ(entry(id).status, "queued");
    EXPECT_EQ(entry(id).tries, 0);
    ASSERT_TRUE(claim(again));
    EXPECT_EQ(again.tries, 1);
}

TEST_P(StoreTest, ThreeFailedTriesRefuseWithTheReason) {
    // Failed in the sandbox three times.
    int64_t crashed = created(game(1));
    JobResult failed;
    // JobFailed says that the check itself broke, not that the game is bad, so the job returns to
    // the queue until kJobMaxTries is reached.
    failed.outcome = JobFailed;
    failed.line = "the check crashed (signal 11)";
    Job job;
    for (int t = 1; t <= kJobMaxTries; ++t) {
        ASSERT_TRUE(claim(job, 10000 + t));
        EXPECT_EQ(job.tries, t);
        // finish returns true on the last try as well: `held` speaks of the lease, not of what
        // became of the entry.
        EXPECT_TRUE(finish(job, failed));
        EXPECT_EQ(entry(crashed).status, t < kJobMaxTries ? "queued" : "refused") << t;
    }
    EXPECT_EQ(entry(crashed).reason, "could not be verified: the check crashed (signal 11)");
    EXPECT_FALSE(claim(job, 20000));
    // Its worker lost three times (the lease ran out each time).
    int64_t lost = created(game(2));
    int64_t now = 30000;
    // Claims without ever finishing, each time just after the previous lease ended: at 30000,
    // 90001 and 150002 for three tries.
    for (int t = 1; t <= kJobMaxTries; ++t) {
        ASSERT_TRUE(claim(job, now));
        EXPECT_EQ(job.tries, t);
        now += kLease + 1;
    }
    // No worker reports this failure, so the queue has to notice it: this claim comes after the
    // last lease ran out, hands out nothing, and leaves the entry refused.
    EXPECT_FALSE(claim(job, now));
    EntryRow e = entry(lost);
    EXPECT_EQ(e.status, "refused");
    EXPECT_EQ(e.reason, "could not be verified: the worker verifying it stopped");
    QueueStats stats;
    ASSERT_TRUE(queueStats(store_, stats));
    EXPECT_EQ(stats.refused, 2);
    EXPECT_EQ(stats.queued + stats.verifying, 0);
}

TEST_P(StoreTest, AWorkerClaimsOnlyItsDataSetsAndRules) {
    std::string error;
    // Both data sets have to be open, or the second upload would be turned away before any claim.
    ASSERT_TRUE(openSeasons(store_, kRules, {kDigestA, kDigestB}, 1500, error)) << error;
    int64_t a = created(game(1, "", kDigestA));
    int64_t b = created(game(2, "", kDigestB));
    Job job;
    // Wrong rules with the right data sets, then the right rules with an unknown data set: neither
    // yields a job, and neither is an error.
    EXPECT_FALSE(claimJob(store_, "w", kRules + 1, {kDigestA, kDigestB}, 10000, kLease, job, error));
    EXPECT_EQ(error, "");
    EXPECT_FALSE(claim(job, 10000, "w", {std::string(64, 'c')}));
    // The job for kDigestB is handed out although the other was queued first. A worker without the
    // data for the oldest job is not held up by it.
    ASSERT_TRUE(claim(job, 10000, "w", {kDigestB}));
    EXPECT_EQ(job.entryId, b);
    ASSERT_TRUE(claim(job, 10000, "w", {kDigestB, kDigestA}));
    EXPECT_EQ(job.entryId, a);
}

// Verifies a mixed set of games in one go, then reads the results through the board, the single
// entries, the player's page and the season list, which must agree with each other.
TEST_P(StoreTest, RanksVerifiedWholeGamesAtFullSpeedOneLineEach) {
    // name, seed (score 10*seed, frames 1000+seed), start, speed, upload time
    struct Row {
        const char* name;
        int seed;
        int32_t start, speed;
        int64_t uploaded;
        // -1 and 0 mean "keep what game() made", so only the two rows that need a tie carry values
        // of their own.
        int32_t score = -1;  // else this score instead of 10*seed
        uint32_t frames = 0; // else these frames
    } rows[] = {
        {"ann", 5, -1, 100, 100},
        {"ann", 9, -1, 100, 101},                 // ann's best
        {"bob", 7, -1, 100, 102, 90, 1500},       // ties ann's 90: more frames, ranks after
        {"cid", 8, -1, 100, 103, 90, 1500},       // ties bob exactly, uploaded later
        {"", 1, -1, 100, 104},                    // nameless: lines of their own
        {"", 2, -1, 100, 105},
        {"dan", 50, 3, 100, 106},                 // practice from stage 3
        {"eve", 60, -1, 80, 107},                 // slowed
        {"fay", 70, -1, 100, 108},                // refused below
    };
    std::map<int64_t, JobResult> results;
    std::map<std::string, int64_t> idOf;
    for (const Row& r : rows) {
        Upload u = game(r.seed, r.name);
        // Changed after the bytes were made, which does no harm: the store takes these values from
        // the decoded replay and does not read the file.
        if (r.score >= 0) u.replay.score = r.score;
        if (r.frames) u.replay.frames = r.frames;
        // The upload time is the last tie-break. bob and cid both have 90 points and 1500 frames,
        // and 102 against 103 puts bob first.
        int64_t id = created(u, "", "", r.uploaded);
        JobResult result = verifiedAs(u, r.start, r.speed);
        if (std::string(r.name) == "fay") {
            result = JobResult{};
            result.outcome = JobRefused;
            result.line = "not verified: x";
        }
        results[id] = result;
        // Keyed by name and seed, as ann has two entries: "ann5" and "ann9".
        idOf[std::string(r.name) + std::to_string(r.seed)] = id;
    }
    // The version has to change when results come in, or whoever compares it would take the old
    // board for the current one.
    std::string before = boardVersion(store_, 1);
    verifyAll(results);
    EXPECT_NE(boardVersion(store_, 1), before);

    int64_t total = 0;
    std::vector<EntryRow> board = boardPage(store_, 1, "ranked", 0, 100, total);
    std::vector<std::string> order;
    for (const EntryRow& e : board) order.push_back(e.name + std::to_string(e.score) + "#" + std::to_string(e.rank));
    // Reads as name, score, rank. ann's 50 is missing because a name gets one line, while the two
    // nameless games keep one each. dan's 500 and eve's 600 would lead the board if practice and
    // slowed games were let in.
    EXPECT_EQ(order, (std::vector<std::string>{"ann90#1", "bob90#2", "cid90#3", "20#4", "10#5"}));
    // Counts lines, not entries: six entries are listed as ranked, but ann's two make one line.
    EXPECT_EQ(total, 5);
    // Pages.
    std::vector<EntryRow> page = boardPage(store_, 1, "ranked", 1, 2, total);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].name, "bob");
    EXPECT_EQ(page[0].rank, 2);
    EXPECT_EQ(page[1].name, "cid");
    // The lists apart.
    std::vector<EntryRow> practice = boardPage(store_, 1, "practice", 0, 10, total);
    ASSERT_EQ(practice.size(), 1u);
    EXPECT_EQ(practice[0].name, "dan");
    EXPECT_EQ(practice[0].rank, 0);
    std::vector<EntryRow> slowed = boardPage(store_, 1, "slowed", 0, 10, total);
    ASSERT_EQ(slowed.size(), 1u);
    EXPECT_EQ(slowed[0].name, "eve");
    // An unknown list name gives an empty page, not some default list.
    EXPECT_TRUE(boardPage(store_, 1, "nonsense", 0, 10, total).empty());
    // An entry's own rank: its name's best line only.
    EXPECT_EQ(entry(idOf["ann9"]).rank, 1);
    // Being listed as ranked and having a rank are different things: ann's weaker game belongs to
    // the list but has rank 0, since her better one holds the line.
    EXPECT_EQ(entry(idOf["ann5"]).rank, 0);
    EXPECT_EQ(entry(idOf["ann5"]).listing, "ranked");
    EXPECT_EQ(entry(idOf["cid8"]).rank, 3);
    // A refused entry is on no list, so its listing is empty.
    EXPECT_EQ(entry(idOf["fay70"]).listing, "");
    // The player's page: every entry, newest first.
    std::vector<EntryRow> ann = playerEntries(store_, "ann", 0, 100, total);
    ASSERT_EQ(ann.size(), 2u);
    EXPECT_EQ(total, 2);
    EXPECT_EQ(ann[0].id, idOf["ann9"]);
    EXPECT_EQ(ann[0].rank, 1);
    EXPECT_EQ(ann[1].rank, 0);
    std::vector<SeasonRow> seasons = listSeasons(store_);
    ASSERT_EQ(seasons.size(), 1u);
    EXPECT_EQ(seasons[0].ranked, 5);
}

TEST_P(StoreTest, ACopyVerifiedSecondIsRefused) {
    // Same seed, hence the same game; the names and tags make two different files, so this is not
    // the same-file case.
    Upload a = game(4, "cid", kDigestA, kRules, "a");
    Upload b = game(4, "dan", kDigestA, kRules, "b");
    int64_t idA = created(a);
    EXPECT_EQ(upload(b).outcome, UploadCopiesEntry);
    // The upload check catches a copy whose original is in; two uploads that
    // raced past it (two servers) are caught when the second is verified.
    // Make that race by hand: the original hidden while the copy comes in.
    std::string error;
    Db* db = dbOpen(url_, error);
    ASSERT_NE(db, nullptr) << error;
    // Changes only the entry's status, behind the store's back. It must be set back to queued
    // before verifyAll, or the original would not stand in the way of its copy.
    ASSERT_EQ(dbRun(db, "UPDATE entries SET status = 'refused' WHERE id = $1", {dbInt(idA)}, nullptr, error), DbOk);
    int64_t idB = created(b);
    ASSERT_EQ(dbRun(db, "UPDATE entries SET status = 'queued' WHERE id = $1", {dbInt(idA)}, nullptr, error), DbOk);
    dbClose(db);
    // Both jobs report success, so the refusal of the second is the store's own doing when it
    // writes the result. The original is claimed first because it was queued first.
    verifyAll({{idA, verifiedAs(a)}, {idB, verifiedAs(b)}});
    EXPECT_EQ(entry(idA).status, "verified");
    EXPECT_EQ(entry(idB).status, "refused");
    EXPECT_EQ(entry(idB).reason, "the same game as entry " + std::to_string(idA));
}

// Four workers, each on its own connection, empty a queue of 60 jobs.
TEST_P(StoreTest, ConnectionsClaimingAtOnceNeverShareAJob) {
    constexpr int kJobs = 60, kWorkers = 4;
    std::map<int64_t, JobResult> results;
    std::vector<Upload> uploads;
    for (int k = 1; k <= kJobs; ++k) uploads.push_back(game(k));
    for (const Upload& u : uploads) created(u);
    std::atomic<int> finished{0}, lost{0}, failures{0};
    std::vector<std::vector<int64_t>> claimed(kWorkers);
    std::vector<std::thread> threads;
    for (int w = 0; w < kWorkers; ++w) {
        threads.emplace_back([&, w] {
            std::string error;
            Store* own = openStore(url_, error);
            if (!own) {
                ++failures;
                return;
            }
            Job job;
            for (;;) {
                // Claims all carry the time 10000, so no lease can run out during the test and a
                // job claimed twice could only come from two workers getting it at once. An empty
                // error means that the queue is drained; otherwise it counts as a failure.
                if (!claimJob(own, "w" + std::to_string(w), kRules, {kDigestA}, 10000, kLease, job, error)) {
                    if (!error.empty()) ++failures;
                    break;
                }
                // Needs no lock: the outer vector has its full size before the threads start, and
                // each worker adds only to its own list.
                claimed[w].push_back(job.entryId);
                JobResult r;
                r.outcome = JobVerified;
                r.line = "verified";
                // Not the score the game claims, which does not matter here: the test counts jobs
                // and reads no board.
                r.score = 1;
                bool held = false;
                if (!finishJob(own, job, r, 10001, held, error)) ++failures;
                if (held) ++finished; else ++lost;
            }
            closeStore(own);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(lost.load(), 0);
    EXPECT_EQ(finished.load(), kJobs);
    std::set<int64_t> all;
    size_t count = 0;
    for (const auto& list : claimed) {
        all.insert(list.begin(), list.end());
        count += list.size();
    }
    // The two counts work together. A job claimed twice would make the total 61 while the set
    // stayed at 60, and a job left out would lower the set.
    EXPECT_EQ(count, static_cast<size_t>(kJobs));
    EXPECT_EQ(all.size(), static_cast<size_t>(kJobs));
    QueueStats stats;
    ASSERT_TRUE(queueStats(store_, stats));
    EXPECT_EQ(stats.verified, kJobs);
}

TEST_P(StoreTest, QueueStatsCountAndBucket) {
    Upload fast = game(1), slow = game(2), waiting = game(3);
    std::map<int64_t, JobResult> results;
    JobResult f = verifiedAs(fast);
    f.verifyMillis = 20;
    JobResult s = verifiedAs(slow);
    s.verifyMillis = 700;
    results[created(fast, "", "", 100)] = f;
    results[created(slow, "", "", 200)] = s;
    verifyAll(results);
    // Uploaded only after verifyAll, which would otherwise claim it and stop at the missing
    // result.
    created(waiting, "", "", 300);
    QueueStats stats;
    ASSERT_TRUE(queueStats(store_, stats));
    EXPECT_EQ(stats.queued, 1);
    EXPECT_EQ(stats.verified, 2);
    // The upload time of the one game still waiting; the earlier 100 and 200 are finished and no
    // longer count.
    EXPECT_EQ(stats.oldestQueuedMs, 300);
    // One count more than there are bounds: the last takes in everything, however long it took.
    ASSERT_EQ(stats.bucketCounts.size(), stats.bucketMs.size() + 1);
    for (size_t k = 0; k < stats.bucketMs.size(); ++k) {
        // The buckets are cumulative, each counting the times up to its bound. A bound of 100
        // would expect 1 (only the 20), one of 700 or more 2, and one below 20 none.
        int64_t expected = (stats.bucketMs[k] >= 20) + (stats.bucketMs[k] >= 700);
        EXPECT_EQ(stats.bucketCounts[k], expected) << stats.bucketMs[k];
    }
    EXPECT_EQ(stats.bucketCounts.back(), 2);
    EXPECT_EQ(stats.verifyMillisSum, 720);
}

// One row for each way a game can arrive. A take-over decides before speed does: max is both
// slowed and taken over, and is listed as a take-over.
TEST_P(StoreTest, OnlyAGameInASessionThatHeldRanks) {
    // How a game was sent -> where it is listed once verified, and why not
    // ranked. (The session's own checks are board/sessions.cpp's; the store
    // lists by their verdict and lets one upload use a session up.)
    struct Row {
        const char* name;
        int seed;
        const char* session;   // "" none
        bool claim;            // the token was the session's
        const char* verdict;   // the session's reason not to rank ("" it held)
        int32_t start, speed;
        uint32_t takeOver;     // the file's take-over frame (0: none)
        bool openBoard;        // sent to a board that ranks games without a session
        const char* listing;
        const char* unranked;  // the entry's reason
    } rows[] = {
        {"ann", 1, "s1", true, "", -1, 100, 0, false, "ranked", ""},
        {"bob", 2, "", false, "", -1, 100, 0, false, "open",
         "sent without a board session: on the open list, never ranked"},
        {"cid", 3, "s3", true, "sent too soon: x", -1, 100, 0, false, "unranked", "sent too soon: x"},
        {"dan", 4, "s1", true, "", -1, 100, 0, false, "unranked", "(used already, by ann's entry)"},
        {"eve", 5, "s5", false, "the session's token is not the board's", -1, 100, 0, false, "unranked",
         "the session's token is not the board's"},
        {"fay", 6, "s6", true, "", 2, 100, 0, false, "practice", "a practice game (from stage 2)"},
        {"gus", 7, "s7", true, "", -1, 80, 0, false, "slowed", "played at 80% speed"},
        // Taken over from a watched replay: apart, even in a session that
        // held, even where sessionless games rank, even slowed.
        {"hal", 8, "s8", true, "", -1, 100, 4000, false, "takeover",
         "taken over from a watched replay at replay frame 4000: listed apart, never ranked"},
        {"jon", 10, "", false, "", -1, 100, 2500, true, "takeover",
         "taken over from a watched replay at replay frame 2500: listed apart, never ranked"},
        {"max", 13, "", false, "", -1, 70, 1, true, "takeover",
         "taken over from a watched replay at replay frame 1: listed apart, never ranked"},
        // A board that ranks sessionless games: a whole game at full speed
        // sent without one ranks; a session it does not have, practice and
        // slowed games do not.
        {"ivy", 9, "", false, "", -1, 100, 0, true, "ranked", ""},
        {"kim", 11, "", false, "there is no such session on this board: on the open list, never ranked", -1, 100,
         0, true, "open", "there is no such session on this board: on the open list, never ranked"},
        {"lee", 12, "", false, "", 3, 100, 0, true, "practice", "a practice game (from stage 3)"},
        {"ned", 14, "", false, "", -1, 90, 0, true, "slowed", "played at 90% speed"},
    };
    inSessions_ = false;
    // The sessions exist before any upload names them. s1 is named by two rows, ann's and then
    // dan's, so the order of the rows decides who gets to use it.
    for (const char* id : {"s1", "s3", "s5", "s6", "s7", "s8"}) {
        SessionRow session;
        session.id = id;
        session.seasonId = 1;
        session.startedMs = 1000;
        ASSERT_TRUE(insertSession(store_, session)) << storeError(store_);
    }
    std::map<int64_t, JobResult> results;
    std::vector<int64_t> ids;
    for (const Row& r : rows) {
        Upload u = game(r.seed, r.name);
        u.replay.takeOverFrame = r.takeOver;
        UploadRequest request;
        request.bytes = &u.bytes;
        request.replay = &u.replay;
        request.clientAddress = "10.0.0.1";
        request.nowMs = 5000 + r.seed;
        request.sessionId = r.session;
        request.claimSession = r.claim;
        // The store does not judge the session itself here: it gets the verdict as text, and a
        // reason that is not empty keeps the game from ranking.
        request.unrankedReason = r.verdict;
        request.rankWithoutSession = r.openBoard;
        UploadResult result = storeUpload(store_, request);
        ASSERT_EQ(result.outcome, UploadCreated) << r.name << ": " << result.reason;
        ids.push_back(result.entryId);
        results[result.entryId] = verifiedAs(u, r.start, r.speed);
    }
    verifyAll(results);
    for (size_t k = 0; k < std::size(rows); ++k) {
        const EntryRow e = entry(ids[k]);
        EXPECT_EQ(e.status, "verified") << rows[k].name;
        EXPECT_EQ(e.listing, rows[k].listing) << rows[k].name;
        // The flag and the list name must agree, so that code reading either one sees the same
        // ranked games.
        EXPECT_EQ(e.ranked, std::string(rows[k].listing) == "ranked") << rows[k].name;
        std::string want = rows[k].unranked;
        // dan's text holds ann's entry id, which is known only once the test runs. The words in
        // his row are a note for the reader and are not compared.
        if (k == 3) {
            want = "this session was used already by entry ";
            want += std::to_string(ids[0]);
            want += ": one upload per session";
        }
        EXPECT_EQ(e.unrankedReason, want) << rows[k].name;
        // An entry keeps the session id it was sent with even when it did not get to use it, as
        // with dan's s1 and eve's s5.
        EXPECT_EQ(e.sessionId, rows[k].session) << rows[k].name;
        EXPECT_EQ(e.takeOverFrame, rows[k].takeOver) << rows[k].name;
    }
    SessionRow s1, s5;
    ASSERT_TRUE(getSession(store_, "s1", s1));
    EXPECT_EQ(s1.entryId, ids[0]) << "the first upload with its token used it";
    ASSERT_TRUE(getSession(store_, "s5", s5));
    // 0 means unused. eve named s5 without claimSession, so the session is still free for its
    // rightful player.
    EXPECT_EQ(s5.entryId, 0) << "a wrong token uses nothing up";
    int64_t total = 0;
    const std::vector<EntryRow> ranked = boardPage(store_, 1, "ranked", 0, 10, total);
    ASSERT_EQ(ranked.size(), 2u);
    // ivy came without a session, to a board that ranks such games, and shares one ranking with
    // ann, who had one.
    EXPECT_EQ(ranked[0].name, "ivy");  // score 90
    EXPECT_EQ(ranked[0].rank, 1);
    EXPECT_EQ(ranked[1].name, "ann");  // score 10
    const std::vector<EntryRow> open = boardPage(store_, 1, "open", 0, 10, total);
    ASSERT_EQ(open.size(), 2u);
    // Other lists go by score too, 110 before 20, but their entries have rank 0.
    EXPECT_EQ(open[0].name, "kim");
    EXPECT_EQ(open[1].name, "bob");
    EXPECT_EQ(open[1].rank, 0);
    // cid's, dan's and eve's: each named a session, but none could rank through it.
    EXPECT_EQ(boardPage(store_, 1, "unranked", 0, 10, total).size(), 3u);
    const std::vector<EntryRow> takenOver = boardPage(store_, 1, "takeover", 0, 10, total);
    ASSERT_EQ(takenOver.size(), 3u);
    EXPECT_EQ(total, 3);
    for (const EntryRow& e : takenOver) {
        EXPECT_EQ(e.rank, 0) << e.name;
        EXPECT_GT(e.takeOverFrame, 0u) << e.name;
    }
    EXPECT_EQ(takenOver[0].name, "max");  // score 130, then jon 100, hal 80
}

// Sweeps by start time alone, whether a session was used or not, and leaves the entries behind.
TEST_P(StoreTest, SessionsStartedBeforeTheBoundAreDeletedInOneGo) {
    // Dealt at -> kept by a sweep of those started before 2000 (used or not).
    struct Row {
        const char* id;
        int64_t started;
        bool used;
        bool kept;
    } rows[] = {
        {"old-unused", 1000, false, false}, {"old-used", 1999, true, false}, {"at-bound", 2000, false, true},
        {"new-used", 9000, true, true},     {"new-unused", 5000, false, true},
    };
    inSessions_ = false;
    int seed = 0;
    std::map<std::string, int64_t> entryOf;
    for (const Row& r : rows) {
        SessionRow session;
        session.id = r.id;
        session.seasonId = 1;
        // The seed goes up for unused sessions too, so a game sent below has the seed its own
        // session was given.
        session.seed = ++seed;
        session.startedMs = r.started;
        ASSERT_TRUE(insertSession(store_, session)) << storeError(store_);
        if (!r.used) continue;
        Upload u = game(seed, r.id);
        UploadRequest request;
        request.bytes = &u.bytes;
        request.replay = &u.replay;
        request.clientAddress = "10.0.0.1";
        request.nowMs = r.started + 500;
        request.sessionId = r.id;
        request.claimSession = true;
        UploadResult result = storeUpload(store_, request);
        ASSERT_EQ(result.outcome, UploadCreated) << result.reason;
        entryOf[r.id] = result.entryId;
    }
    // 1000 and 1999 go, while exactly 2000 stays: the bound itself is not included. The second
    // sweep returns 0, as the first left nothing to delete.
    EXPECT_EQ(deleteSessionsStartedBefore(store_, 2000), 2);
    EXPECT_EQ(deleteSessionsStartedBefore(store_, 2000), 0);
    for (const Row& r : rows) {
        SessionRow row;
        EXPECT_EQ(getSession(store_, r.id, row), r.kept) << r.id;
        // Looks at the row only where the session was found and used, to see that the sweep left
        // its link to the entry alone.
        if (r.kept && r.used) {
            EXPECT_EQ(row.entryId, entryOf[r.id]) << r.id;
        }
    }
    // The entries sent in them stay, with the session they named.
    for (const auto& [id, entryId] : entryOf) EXPECT_EQ(entry(entryId).sessionId, id);
}

// The parameter doubles as the test's suffix, so a new backend name may use only letters, digits
// and underscores, as GoogleTest demands of test names.
INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::ValuesIn(backends()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// Asked for PostgreSQL, the run must have it.
TEST(StoreBackends, PostgresWhenAsked) {
    // Without a URL, backends() quietly leaves PostgreSQL out and the run would still pass. With
    // this variable set to exactly "1", a missing URL or a database that cannot be opened fails
    // the run. It is a plain TEST, so it runs whatever backends() returned.
    const char* required = std::getenv("TORVANE_BOARD_REQUIRE_PG");
    if (required && std::string(required) == "1") {
        ASSERT_FALSE(pgUrl().empty()) << "TORVANE_BOARD_PG_URL is not set";
        std::string error;
        Store* store = openStore(pgUrl(), error);
        ASSERT_NE(store, nullptr) << error;
        EXPECT_TRUE(storeIsPostgres(store));
        closeStore(store);
    }
}
