// The network of the browser build: each request is a fetch run by the
// page while the game yields to it between frames; the game looks at its
// state once a frame. Only the page's own origin is asked (the board that
// served the page at /play/), so no cross-origin rule is needed. The
// answer is copied into the game's memory once, when it is first read.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/kit.h"

// Module.torvaneNet: the fetches under way and their answers, by id.
EM_JS(int, webNetStart, (const char* method, const char* url, const char* headers, const uint8_t* body, int size,
                         int timeoutMs, int maxAnswer), {
    if (!Module.torvaneNet) Module.torvaneNet = {next: 1, jobs: {}};
    var net = Module.torvaneNet;
    var id = net.next++;
    var job = {state: 0, status: 0, body: null, headers: {}, failure: ""};
    net.jobs[id] = job;
    var init = {method: UTF8ToString(method), headers: JSON.parse(UTF8ToString(headers)), cache: 'no-store',
                credentials: 'same-origin', redirect: 'error'};
    if (size > 0) init.body = HEAPU8.slice(body, body + size);
    var abort = typeof AbortController === 'function' ? new AbortController() : null;
    if (abort) init.signal = abort.signal;
    var timer = setTimeout(function () { job.timedOut = true; if (abort) abort.abort(); }, timeoutMs);
    fetch(UTF8ToString(url), init).then(function (response) {
        // An HTTP error such as 404 still lands here, because fetch rejects only when no usable
        // response came.
        job.status = response.status;
        response.headers.forEach(function (value, name) { job.headers[name.toLowerCase()] = value; });
        var length = Number(response.headers.get('content-length') || 0);
        // A declared length over the bound ends the job before the body is read. A missing header
        // counts as 0 and passes, so the real size is checked again once the bytes are in.
        if (length > maxAnswer) throw new Error('too large');
        return response.arrayBuffer();
    }).then(function (buffer) {
        clearTimeout(timer);
        if (buffer.byteLength > maxAnswer) throw new Error('too large');
        job.body = new Uint8Array(buffer);
        job.state = 1;
    }).catch(function (error) {
        clearTimeout(timer);
        // The timer sets timedOut before it aborts, which is how an abort is told apart from a
        // failed connection here.
        job.failure = job.timedOut ? 'no answer in time (timed out or cut off)'
                    : String(error && error.message) === 'too large' ? 'the answer was too large'
                    : 'could not connect (refused or unreachable)';
        // State goes 0 (under way) to 1 (answered) or 2 (failed), set last so that body or failure
        // text is already there when the game sees it.
        job.state = 2;
    });
    return id;
});
// An id with no job reads as failed, so a polling loop ends instead of waiting forever.
EM_JS(int, webNetState, (int id), {
    var job = Module.torvaneNet && Module.torvaneNet.jobs[id];
    return job ? job.state : 2;
});
EM_JS(int, webNetStatus, (int id), { return Module.torvaneNet.jobs[id].status; });
EM_JS(int, webNetSize, (int id), { var b = Module.torvaneNet.jobs[id].body; return b ? b.length : 0; });
EM_JS(void, webNetCopy, (int id, uint8_t* out), { HEAPU8.set(Module.torvaneNet.jobs[id].body, out); });
// Returns malloc'd text that the caller must free, which takeText does. With which 0 it is the
// failure text, otherwise the named header, or an empty string when the answer lacks it.
EM_JS(char*, webNetText, (int id, int which, const char* name), {
    var job = Module.torvaneNet.jobs[id];
    var text = which === 0 ? job.failure : (job.headers[UTF8ToString(name).toLowerCase()] || "");
    var size = lengthBytesUTF8(text) + 1;
    var out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});
// Only the table entry goes; a fetch still running keeps its own reference to the job and settles
// into that.
EM_JS(void, webNetEnd, (int id), { if (Module.torvaneNet) delete Module.torvaneNet.jobs[id]; });
EM_JS(char*, webPageOrigin, (), {
    var origin = (typeof location !== 'undefined' && /^https?:/.test(location.protocol)) ? location.origin : "";
    var size = lengthBytesUTF8(origin) + 1;
    var out = _malloc(size);
    stringToUTF8(origin, out, size);
    return out;
});
// subarray is a view of the heap, so the random bytes land directly in out; a slice would fill a
// copy.
EM_JS(int, webRandomBytes, (uint8_t* out, int n), {
    if (typeof crypto === 'undefined' || !crypto.getRandomValues) return -1;
    crypto.getRandomValues(HEAPU8.subarray(out, out + n));
    return 0;
});

namespace {
// One request of the game; its handle is the index in slots. Page ids start at 1, which leaves 0
// to mark a free slot.
struct Slot {
    int id = 0;  // the page's id; 0: free
    // Kept apart from body, since an empty answer leaves body empty even after it was fetched.
    bool copied = false;
    std::vector<uint8_t> body;
    std::string text;
};
Slot slots[kNetMaxRequests];

// True for text of at most limit characters, all in ASCII 32..126; empty text passes. With limit
// 64, the 65th character is refused.
bool printable(const char* text, size_t limit) {
    size_t n = 0;
    for (; text[n]; ++n)
        if (n >= limit || static_cast<unsigned char>(text[n]) < 32 || static_cast<unsigned char>(text[n]) > 126)
            return false;
    return true;
}

Slot* slotOf(int32_t handle) {
    return handle >= 0 && handle < kNetMaxRequests && slots[handle].id ? &slots[handle] : nullptr;
}

// Escaping quotes and backslashes is enough only because the header texts passed printable first,
// which rules out control characters. For example a"b becomes "a\"b".
std::string jsonString(const char* text) {
    std::string out = "\"";
    for (; *text; ++text) {
        if (*text == '"' || *text == '\\') out += '\\';
        out += *text;
    }
    return out + "\"";
}

std::string takeText(char* text) {
    std::string out = text ? text : "";
    std::free(text);
    return out;
}
}  // namespace

// Returns a handle, or -1 when an argument is refused or every slot is taken. All checks come
// before a slot is claimed, so a refusal leaves nothing to release.
int32_t StartNetRequest(const char* method, const char* url, const NetHeader* headers, int32_t headerCount,
                        const uint8_t* body, size_t bodySize, int32_t timeoutMs) {
    if (!method || !url || (std::strcmp(method, "GET") != 0 && std::strcmp(method, "POST") != 0)) return -1;
    if (!printable(url, kNetMaxUrlBytes) || headerCount < 0 || headerCount > kNetMaxHeaders) return -1;
    if (std::strncmp(url, "http://", 7) != 0 && std::strncmp(url, "https://", 8) != 0 && url[0] != '/') return -1;
    if (bodySize > kNetMaxBodyBytes || (bodySize > 0 && !body) || timeoutMs < 1 || timeoutMs > 60000) return -1;
    std::string json = "{";
    for (int32_t i = 0; i < headerCount; ++i) {
        if (!headers[i].name || !headers[i].value || !headers[i].name[0] || !printable(headers[i].name, 64) ||
            !printable(headers[i].value, 1024))
            return -1;
        // Two headers give {"A":"1","B":"2"}. If a name is repeated, the page's JSON.parse keeps
        // the last value.
        json += (i ? "," : "") + jsonString(headers[i].name) + ":" + jsonString(headers[i].value);
    }
    json += "}";
    for (int32_t handle = 0; handle < kNetMaxRequests; ++handle) {
        if (slots[handle].id) continue;
        slots[handle] = Slot{};
        // The page copies the strings and the body during this call, so the caller may free its
        // buffers afterwards.
        slots[handle].id = webNetStart(method, url, json.c_str(), body, static_cast<int>(bodySize), timeoutMs,
                                       static_cast<int>(kNetMaxAnswerBytes));
        return handle;
    }
    return -1;
}

// The page's state number is passed on as it is, so the numbers in webNetStart and the Net state
// constants must stay in step.
int32_t NetRequestStateOf(int32_t handle) {
    Slot* slot = slotOf(handle);
    return slot ? webNetState(slot->id) : NetFailed;
}

int32_t NetAnswerStatus(int32_t handle) {
    Slot* slot = slotOf(handle);
    return slot && webNetState(slot->id) == NetAnswered ? webNetStatus(slot->id) : 0;
}

// Never returns null: without an answer, or with an empty one, it points to a static byte and the
// size is 0. Otherwise the pointer holds until EndNetRequest clears the slot.
const uint8_t* NetAnswerBody(int32_t handle, size_t* size) {
    static const uint8_t none[1] = {0};
    Slot* slot = slotOf(handle);
    if (!slot || webNetState(slot->id) != NetAnswered) {
        if (size) *size = 0;
        return none;
    }
    if (!slot->copied) {
        slot->body.resize(static_cast<size_t>(webNetSize(slot->id)));
        if (!slot->body.empty()) webNetCopy(slot->id, slot->body.data());
        slot->copied = true;
    }
    if (size) *size = slot->body.size();
    return slot->body.empty() ? none : slot->body.data();
}

// The case of name does not matter. The returned text lives in the slot, so the next header read
// or EndNetRequest on this handle invalidates it.
const char* NetAnswerHeader(int32_t handle, const char* name) {
    Slot* slot = slotOf(handle);
    if (!slot || !name || webNetState(slot->id) != NetAnswered) return "";
    slot->text = takeText(webNetText(slot->id, 1, name));
    return slot->text.c_str();
}

const char* NetFailureText(int32_t handle) {
    Slot* slot = slotOf(handle);
    if (!slot) return "no such request";
    if (webNetState(slot->id) != NetFailed) return "";
    slot->text = takeText(webNetText(slot->id, 0, ""));
    return slot->text.c_str();
}

// Must be called for failed requests too, as nothing else frees a slot. An unknown or already
// ended handle is ignored.
void EndNetRequest(int32_t handle) {
    Slot* slot = slotOf(handle);
    if (!slot) return;
    webNetEnd(slot->id);
    *slot = Slot{};
}

// Asked of the page once and kept; empty when the page was not loaded over http or https.
const char* NetPageOrigin() {
    static std::string origin = takeText(webPageOrigin());
    return origin.c_str();
}

uint32_t NetClockMs() { return static_cast<uint32_t>(emscripten_get_now()); }

int32_t GetSecureRandomBytes(uint8_t* out, size_t n) {
    return n == 0 ? 0 : webRandomBytes(out, static_cast<int>(n));
}
