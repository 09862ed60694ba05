// The fake board: cpp-httplib's server on a thread of its own, its state
// under one lock.
#include "tests/board_client/fake_board.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "gameplay/state_checks.h"

namespace {
// One accepted upload. Entries are only appended while the board runs, so an entry's id is its
// index plus one: the first is entry 1.
struct Entry {
    FakeUpload upload;
    // Counts this entry's status requests, which is what moves it from queued to its final status.
    int32_t polls = 0;
};

// Guards config, entries, sessions and gameDigest, which server threads and the test both reach.
// The server, its thread and the port are handled without it by start and stop, so one thread must
// make those calls.
std::mutex lock;
FakeBoardConfig config;
std::unique_ptr<httplib::Server> server;
std::thread serving;
int32_t port = 0;
std::vector<Entry> entries;
int32_t sessions = 0;
std::string gameDigest;

// Quotes text as a JSON string, escaping only quotes and backslashes: a"b comes out as "a\"b".
std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

void json(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "application/json");
}

void error(httplib::Response& res, int status, const std::string& reason) {
    json(res, status, "{\"status\": " + std::to_string(status) + ", \"reason\": " + jsonText(reason) + "}");
}

// Call this before taking the lock: it takes the same non-recursive mutex to copy the delay. It
// sleeps after releasing it, so a slow answer holds up neither other requests nor the test's own
// reads.
void waitAsTold() {
    int32_t ms;
    {
        std::lock_guard<std::mutex> hold(lock);
        ms = config.delayMs;
    }
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The claimed score of a .tvr is not read here: the board lists what the
// test tells it (the test checks the file itself).
std::string entryJson(size_t index, bool done) {
    // The caller holds the lock and has checked that index is in range.
    const Entry& e = entries[index];
    const std::string id = std::to_string(index + 1);
    std::string status = "queued", reason, ranked = "false", unranked;
    if (done) {
        // A refusal wins over an unranked reason: with both set, the entry is refused and its
        // unrankedReason stays empty.
        if (!config.refusedReason.empty()) status = "refused", reason = config.refusedReason;
        else status = "verified";
        // Ranking needs a session sent with the upload. Without one, a verified entry falls to the
        // open list's reason, unless the config gives another.
        if (status == "verified" && config.unrankedReason.empty() && !e.upload.session.empty()) ranked = "true";
        if (status == "verified" && ranked == "false")
            unranked = config.unrankedReason.empty() ? "no session: the open list" : config.unrankedReason;
    }
    return "{\"id\": " + id + ", \"season\": 1, \"status\": \"" + status + "\", \"reason\": " + jsonText(reason) +
           ", \"ranked\": " + ranked + ", \"rank\": " + (ranked == "true" ? "1" : "0") +
           ", \"unrankedReason\": " + jsonText(unranked) + ", \"name\": " + jsonText(e.upload.name) +
           ", \"score\": 1200, \"frames\": 900, \"played\": {\"score\": 1200, \"frames\": 900}}";
}
}  // namespace

// Ends a board still running, then starts from empty state, so ids and session numbers begin at 1
// again.
int32_t startFakeBoard(const FakeBoardConfig& given) {
    stopFakeBoard();
    {
        std::lock_guard<std::mutex> hold(lock);
        config = given;
        entries.clear();
        sessions = 0;
        uint8_t digest[32];
        gameDigest.clear();
        // Without a digest of the play data, gameDigest stays empty, and sessions name an empty
        // digest unless the config sets one.
        if (playDataDigest(digest)) {
            static const char* hex = "0123456789abcdef";
            for (uint8_t b : digest) gameDigest += hex[b >> 4], gameDigest += hex[b & 15];
        }
    }
    server = std::make_unique<httplib::Server>();
    server->set_payload_max_length(4u << 20);
    server->Post("/api/sessions", [](const httplib::Request&, httplib::Response& res) {
        waitAsTold();
        std::lock_guard<std::mutex> hold(lock);
        // Only 429 changes this answer; other values still deal a session. A busy answer is not
        // counted as dealt.
        if (config.sessionStatus == 429) {
            res.set_header("Retry-After", "7");
            return error(res, 429, "too many requests");
        }
        // Counted before the reply is built, so the first session is s1 with t0ken1. Sessions
        // differ in name and token but share the configured seed.
        sessions += 1;
        const uint32_t rules = config.rulesVersion ? config.rulesVersion : kRulesVersion;
        const std::string digest = config.dataDigest.empty() ? gameDigest : config.dataDigest;
        json(res, 201, "{\"session\": \"s" + std::to_string(sessions) + "\", \"seed\": " + std::to_string(config.seed) +
                           ", \"token\": \"t0ken" + std::to_string(sessions) + "\", \"season\": 1, \"rulesVersion\": " +
                           std::to_string(rules) + ", \"dataDigest\": \"" + digest + "\"}");
    });
    server->Post("/api/replays", [](const httplib::Request& req, httplib::Response& res) {
        waitAsTold();
        std::lock_guard<std::mutex> hold(lock);
        if (config.uploadStatus == 429) {
            res.set_header("Retry-After", "30");
            return error(res, 429, "too many replays waiting");
        }
        // Nothing is stored on a refusal, so fakeBoardUploads() lists accepted uploads only.
        if (config.uploadStatus != 202) return error(res, config.uploadStatus, config.uploadReason);
        Entry e;
        e.upload.bytes.assign(req.body.begin(), req.body.end());
        // The name arrives percent-encoded; false keeps a plus sign as it is, while %20 becomes a
        // space.
        e.upload.name = httplib::detail::decode_url(req.get_header_value("X-Torvane-Name"), false);
        e.upload.key = req.get_header_value("X-Torvane-Key");
        // A missing header reads as an empty string, and an empty session is what later keeps the
        // entry unranked.
        e.upload.session = req.get_header_value("X-Torvane-Session");
        e.upload.token = req.get_header_value("X-Torvane-Token");
        entries.push_back(e);
        const std::string id = std::to_string(entries.size());
        json(res, 202, "{\"id\": " + id + ", \"status\": \"queued\", \"statusUrl\": \"/api/entries/" + id +
                           "\", \"page\": \"/entries/" + id + "\"}");
    });
    server->Get(R"(/api/entries/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        waitAsTold();
        std::lock_guard<std::mutex> hold(lock);
        const size_t id = std::stoul(req.matches[1]);
        // Zero must be turned away before id - 1, which would wrap around on an unsigned value.
        if (id == 0 || id > entries.size()) return error(res, 404, "no such entry");
        Entry& e = entries[id - 1];
        e.polls += 1;
        // With pollsBeforeDone at 1, the first look gives 1 > 1, still queued, and the second 2 >
        // 1, done. At 0 the first look is already final.
        json(res, 200, entryJson(id - 1, e.polls > config.pollsBeforeDone));
    });
    server->Get(R"(/api/entries/(\d+)/replay)", [](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> hold(lock);
        const size_t id = std::stoul(req.matches[1]);
        if (id == 0 || id > entries.size()) return error(res, 404, "no such entry");
        const auto& b = entries[id - 1].upload.bytes;
        res.set_content(std::string(b.begin(), b.end()), "application/octet-stream");
    });
    server->Get("/api/seasons", [](const httplib::Request&, httplib::Response& res) {
        waitAsTold();
        json(res, 200, "{\"rulesVersion\": 1, \"seasons\": [{\"id\": 1, \"current\": true}]}");
    });
    server->Get(R"(/api/boards/1)", [](const httplib::Request&, httplib::Response& res) {
        waitAsTold();
        std::lock_guard<std::mutex> hold(lock);
        std::string list;
        int32_t rank = 0;
        // Ranks follow upload order and scores are made up from them: 4900 for rank 1 down to 4000
        // for rank 10, where the list stops.
        for (size_t i = 0; i < entries.size() && rank < 10; ++i) {
            if (entries[i].upload.session.empty()) continue;
            rank += 1;
            if (!list.empty()) list += ", ";
            list += "{\"rank\": " + std::to_string(rank) + ", \"name\": " + jsonText(entries[i].upload.name) +
                    ", \"score\": " + std::to_string(5000 - 100 * rank) + ", \"frames\": 900, \"id\": " +
                    std::to_string(i + 1) + "}";
        }
        json(res, 200, "{\"total\": " + std::to_string(rank) + ", \"entries\": [" + list + "]}");
    });
    server->Get(R"(/api/players/(.+))", [](const httplib::Request& req, httplib::Response& res) {
        waitAsTold();
        std::lock_guard<std::mutex> hold(lock);
        const std::string name = httplib::detail::decode_url(req.matches[1], false);
        std::string list;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].upload.name != name) continue;
            if (!list.empty()) list += ", ";
            // Shows the final status at once, without counting a poll, so this listing does not
            // hurry the entry's own status.
            list += entryJson(i, true);
        }
        if (list.empty()) return error(res, 404, "no entries under this name");
        json(res, 200, "{\"name\": " + jsonText(name) + ", \"entries\": [" + list + "]}");
    });
    if (!given.playDir.empty()) server->set_mount_point("/play", given.playDir);
    // Both ways of binding give zero or less on failure, which the check below turns into a
    // returned 0.
    port = given.port > 0 ? (server->bind_to_port("127.0.0.1", given.port) ? given.port : 0)
                          : server->bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        server.reset();
        return port = 0;
    }
    // Waiting until the server runs means a stop right after the start finds a running server to
    // end; otherwise the join could wait forever.
    serving = std::thread([] { server->listen_after_bind(); });
    while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port;
}

// Does nothing when no board runs, so it can be called twice. stop() makes the listening call
// return, and the thread must be joined before the server it uses is destroyed. Uploads and the
// session count stay readable until the next start.
void stopFakeBoard() {
    if (!server) return;
    server->stop();
    if (serving.joinable()) serving.join();
    server.reset();
    port = 0;
}

std::string fakeBoardAddress() { return "http://127.0.0.1:" + std::to_string(port); }

std::vector<FakeUpload> fakeBoardUploads() {
    std::lock_guard<std::mutex> hold(lock);
    // A copy, so the test can keep it while requests go on adding entries.
    std::vector<FakeUpload> out;
    for (const Entry& e : entries) out.push_back(e.upload);
    return out;
}

int32_t fakeBoardSessionsDealt() {
    std::lock_guard<std::mutex> hold(lock);
    return sessions;
}

int32_t closedLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    // The zeroed port asks the system to choose a free one, and getsockname reads back which. The
    // socket never listens, so connections there are refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int32_t free = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        free = ntohs(address.sin_port);
    close(fd);
    return free;
}
