// The network of the desktop and headless front ends: each request runs on
// a thread of its own with cpp-httplib (TLS through OpenSSL for https://),
// and the game's frame only ever looks at its state. A request the game
// lets go while it runs finishes on its own and drops its answer.
#include <sys/random.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kit/kit.h"

namespace {
// Carries GET and POST requests from the game to detached threads and back through a fixed table
// of slots. Starting one checks and copies the caller's arguments into a job, puts it in a free
// slot and hands it to a thread, which fills in the outcome and sets the state last. A handle is a
// slot index, and the answer calls give 0 or an empty result until the state is NetAnswered. Slot
// and thread share ownership of the job, so ending a request never pulls it from under a running
// thread.
struct NetJob {
    std::string method, base, path, body;
    std::vector<std::pair<std::string, std::string>> headers;
    int32_t timeoutMs = 5000;
    // Filled by the request's thread, read by the game once state says so.
    std::atomic<int32_t> state{NetPending};
    int32_t status = 0;
    std::string answer;
    std::vector<std::pair<std::string, std::string>> answerHeaders;
    std::string failure;
};

// Guards the slot pointers only; a job's results are published through its atomic state instead.
std::mutex slotsLock;
std::shared_ptr<NetJob> slots[kNetMaxRequests];
std::atomic<int32_t> running{0};  // threads still at work, let go or not

// Accepts up to limit characters, all from 32 to 126. Line breaks fail, so text that passes cannot
// start a new line in the request's header block.
bool printable(const char* text, size_t limit) {
    size_t n = 0;
    for (; text[n]; ++n)
        if (n >= limit || static_cast<unsigned char>(text[n]) < 32 || static_cast<unsigned char>(text[n]) > 126)
            return false;
    return true;
}

// "http://host[:port]/path..." into the client's "scheme://host:port" and
// the path (with its query); false for anything else.
bool splitUrl(const std::string& url, std::string& base, std::string& path) {
    size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) return false;
    const std::string scheme = url.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "https") return false;
    size_t hostEnd = url.find('/', schemeEnd + 3);
    base = url.substr(0, hostEnd);
    path = hostEnd == std::string::npos ? "/" : url.substr(hostEnd);
    return base.size() > schemeEnd + 3;
}

std::string failureOf(httplib::Error error) {
    switch (error) {
        case httplib::Error::Connection: return "could not connect (refused or unreachable)";
        case httplib::Error::ConnectionTimeout: return "timed out connecting";
        case httplib::Error::Read: return "no answer in time (timed out or cut off)";
        case httplib::Error::Write: return "the connection broke while sending";
        // Canceled is what the client reports when the content receiver returns false, which
        // runJob's does only at the size limit.
        case httplib::Error::Canceled: return "the answer was too large";
        case httplib::Error::SSLConnection: return "the secure connection failed";
        case httplib::Error::SSLLoadingCerts: return "the system's certificates could not be loaded";
        case httplib::Error::SSLServerVerification: return "the server's certificate was not accepted";
        default: return "the request failed (" + httplib::to_string(error) + ")";
    }
}

void runJob(const std::shared_ptr<NetJob>& job) {
    httplib::Client client(job->base);
    // The client takes whole seconds and the remainder in microseconds: 1500 ms becomes 1 and
    // 500000. The limit applies to connecting, reading and writing separately, so a request may
    // take longer than timeoutMs in all.
    const time_t seconds = job->timeoutMs / 1000;
    const time_t micros = (job->timeoutMs % 1000) * 1000;
    client.set_connection_timeout(seconds, micros);
    client.set_read_timeout(seconds, micros);
    client.set_write_timeout(seconds, micros);
    client.set_keep_alive(false);
    // A redirect is handed to the game as an ordinary answer, with its 3xx status and headers.
    client.set_follow_location(false);
    httplib::Request request;
    request.method = job->method;
    request.path = job->path;
    for (const auto& [name, value] : job->headers) request.headers.emplace(name, value);
    if (job->method == "POST") {
        request.body = job->body;
        if (!request.has_header("Content-Type")) request.headers.emplace("Content-Type", "application/octet-stream");
    }
    bool tooLarge = false;
    std::string answer;
    request.content_receiver = [&](const char* data, size_t size, uint64_t, uint64_t) {
        // The size is checked before appending, so the held answer never exceeds the limit;
        // exactly kNetMaxAnswerBytes still passes. Returning false makes the client stop reading.
        if (answer.size() + size > kNetMaxAnswerBytes) {
            tooLarge = true;
            return false;
        }
        answer.append(data, size);
        return true;
    };
    httplib::Response response;
    httplib::Error error = httplib::Error::Success;
    const bool sent = client.is_valid() && client.send(request, response, error);
    // Any status the server sends counts as answered, a 404 too; NetFailed means that no complete
    // answer arrived.
    if (sent && !tooLarge) {
        job->status = response.status;
        job->answer = std::move(answer);
        for (const auto& [name, value] : response.headers) job->answerHeaders.emplace_back(name, value);
        // Must come after the fields above: a reader that sees NetAnswered may then read them
        // without a lock, and this thread writes none of them again.
        job->state = NetAnswered;
    } else {
        job->failure = tooLarge ? "the answer was too large" : !client.is_valid() ? "a bad address" : failureOf(error);
        job->state = NetFailed;
    }
    // Gives the thread's place back whether or not the game still holds the handle.
    running -= 1;
}

std::shared_ptr<NetJob> jobOf(int32_t handle) {
    std::lock_guard<std::mutex> hold(slotsLock);
    if (handle < 0 || handle >= kNetMaxRequests) return nullptr;
    return slots[handle];
}
}  // namespace

int32_t StartNetRequest(const char* method, const char* url, const NetHeader* headers, int32_t headerCount,
                        const uint8_t* body, size_t bodySize, int32_t timeoutMs) {
    if (!method || !url || (std::strcmp(method, "GET") != 0 && std::strcmp(method, "POST") != 0)) return -1;
    if (!printable(url, kNetMaxUrlBytes) || headerCount < 0 || headerCount > kNetMaxHeaders) return -1;
    if (bodySize > kNetMaxBodyBytes || (bodySize > 0 && !body) || timeoutMs < 1 || timeoutMs > 60000) return -1;
    // Everything is copied into the job, so the caller's strings, headers and body need not
    // outlive this call.
    auto job = std::make_shared<NetJob>();
    job->method = method;
    if (!splitUrl(url, job->base, job->path)) return -1;
    for (int32_t i = 0; i < headerCount; ++i) {
        if (!headers[i].name || !headers[i].value || !headers[i].name[0] || !printable(headers[i].name, 64) ||
            !printable(headers[i].value, 1024))
            return -1;
        job->headers.emplace_back(headers[i].name, headers[i].value);
    }
    if (bodySize > 0) job->body.assign(reinterpret_cast<const char*>(body), bodySize);
    job->timeoutMs = timeoutMs;
    std::lock_guard<std::mutex> hold(slotsLock);
    // Counts threads rather than slots: requests let go while running free their slot at once, and
    // without this test repeated starts and ends could pile up threads.
    if (running >= kNetMaxRequests) return -1;
    for (int32_t handle = 0; handle < kNetMaxRequests; ++handle) {
        // A finished request keeps its slot until EndNetRequest, so a game that never ends its
        // requests runs out of handles.
        if (slots[handle]) continue;
        slots[handle] = job;
        running += 1;
        // The lambda's own copy of the pointer keeps the job alive after the slot is cleared.
        std::thread([job] { runJob(job); }).detach();
        return handle;
    }
    return -1;
}

int32_t NetRequestStateOf(int32_t handle) {
    const auto job = jobOf(handle);
    // A handle that is out of range or already ended reads as failed, so a polling loop still
    // stops.
    return job ? job->state.load() : NetFailed;
}

int32_t NetAnswerStatus(int32_t handle) {
    const auto job = jobOf(handle);
    return job && job->state == NetAnswered ? job->status : 0;
}

const uint8_t* NetAnswerBody(int32_t handle, size_t* size) {
    const auto job = jobOf(handle);
    if (!job || job->state != NetAnswered) {
        if (size) *size = 0;
        return reinterpret_cast<const uint8_t*>("");
    }
    if (size) *size = job->answer.size();
    // Points into the job itself: valid until EndNetRequest is called for this handle. The body
    // may hold zero bytes, so go by size.
    return reinterpret_cast<const uint8_t*>(job->answer.data());
}

const char* NetAnswerHeader(int32_t handle, const char* name) {
    const auto job = jobOf(handle);
    if (!job || job->state != NetAnswered || !name) return "";
    // Names match without regard to case, and of repeated headers the first one stored is
    // returned. The text belongs to the job, like the body.
    for (const auto& [key, value] : job->answerHeaders)
        if (strcasecmp(key.c_str(), name) == 0) return value.c_str();
    return "";
}

const char* NetFailureText(int32_t handle) {
    const auto job = jobOf(handle);
    if (!job) return "no such request";
    return job->state == NetFailed ? job->failure.c_str() : "";
}

void EndNetRequest(int32_t handle) {
    std::lock_guard<std::mutex> hold(slotsLock);
    // The index may be given to the next request at once, so the caller must forget the handle
    // here.
    if (handle >= 0 && handle < kNetMaxRequests) slots[handle].reset();
}

const char* NetPageOrigin() { return ""; }

uint32_t NetClockMs() {
    // The cut to 32 bits wraps after about 49.7 days; unsigned subtraction of two readings still
    // gives the right interval across one wrap.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

int32_t GetSecureRandomBytes(uint8_t* out, size_t n) {
    while (n > 0) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, hence the
        // loop. After a -1 the buffer may be partly filled and must not be used.
        const ssize_t got = getrandom(out, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        out += got;
        n -= static_cast<size_t>(got);
    }
    return 0;
}
