// Pictures and sounds decoded ahead of need. PrepareImageFile and
// PrepareSoundFile hand a path to a worker thread that reads and decodes it;
// a later LoadImageFile (or LoadSoundFile of a sound decoded at load) of the
// same path takes what it left, waiting for it only if it is still at work,
// instead of decoding in the frame that needs it. A preparation is taken
// once; ForgetPreparedMedia drops what was prepared and never taken.
// Decoding gives the same result on either thread, so nothing that is drawn
// or heard changes. Where threads are not available (a browser build without
// them) preparing does nothing and everything is decoded when it is loaded.
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_internal.h"

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define TORVANE_NO_THREADS 1
#endif

namespace {
// Preparations waiting to be taken may hold at most this much; one beyond it
// is not made (the load then decodes as usual).
[[maybe_unused]] constexpr int64_t kMaxPreparedBytes = int64_t(64) << 20;

enum class Media { Picture, Sound };

struct Prepared {
    Media kind;
    std::string path;
    bool done = false;
    // A picture: pixels, width, height. A sound: pcm, frames, rate. Null
    // when done: the file could not be decoded.
    uint32_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    int16_t* pcm = nullptr;
    int64_t frames = 0;
    int32_t rate = 0;
    int64_t bytes() const { return int64_t(width) * height * 4 + frames * 4; }
};

// The lock and the condition the worker and the loads meet at. A forked
// child gets fresh ones: those of the parent may count a waiter it does not
// have.
struct Meeting {
    std::mutex lock;
    std::condition_variable changed;
};
Meeting* meeting = new Meeting;
std::deque<Prepared*> waiting;  // not yet started, oldest first
std::vector<Prepared*> all;     // every preparation not yet taken or forgotten
int64_t preparedBytes = 0;
// Without threads these stay unused.
[[maybe_unused]] bool workerRunning = false;
[[maybe_unused]] bool stopping = false;
#ifndef TORVANE_NO_THREADS
std::thread* worker = nullptr;
#endif

Prepared* findPrepared(Media kind, const char* path) {
    for (Prepared* p : all)
        if (p->kind == kind && p->path == path) return p;
    return nullptr;
}

void dropPrepared(Prepared* p) {
    std::free(p->pixels);
    std::free(p->pcm);
    delete p;
}

// Waits for a preparation and hands it over; null when there is none.
Prepared* take(Media kind, const char* path) {
    std::unique_lock<std::mutex> hold(meeting->lock);
    Prepared* p = findPrepared(kind, path);
    if (!p) return nullptr;
    meeting->changed.wait(hold, [p] { return p->done; });
    preparedBytes -= p->bytes();
    all.erase(std::find(all.begin(), all.end(), p));
    return p;
}

#ifndef TORVANE_NO_THREADS
// A forked child (the kill test, the whole-game recorder) has no worker: it
// forgets what was not finished and starts its own worker when it needs one.
void beforeFork() { meeting->lock.lock(); }
void afterForkInParent() { meeting->lock.unlock(); }
void afterForkInChild() {
    waiting.clear();
    for (auto it = all.begin(); it != all.end();) {
        if ((*it)->done) {
            ++it;
            continue;
        }
        delete *it;
        it = all.erase(it);
    }
    worker = nullptr;  // the parent's thread: not ours to join
    workerRunning = false;
    stopping = false;
    new (meeting) Meeting;  // over the parent's, which may count a waiter
}

void work() {
    // Background work: the frame's own thread goes first when both want
    // the processor.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
    std::unique_lock<std::mutex> hold(meeting->lock);
    for (;;) {
        meeting->changed.wait(hold, [] { return stopping || !waiting.empty(); });
        if (stopping) return;
        Prepared* p = waiting.front();
        waiting.pop_front();
        // Only this thread writes the entry until it is done.
        hold.unlock();
        if (p->kind == Media::Picture) {
            p->pixels = kitDecodePictureFile(p->path.c_str(), &p->width, &p->height);
            if (!p->pixels) p->width = p->height = 0;
        } else if (!kitDecodeSoundFile(p->path.c_str(), &p->pcm, &p->frames, &p->rate)) {
            p->pcm = nullptr;
            p->frames = 0;
        }
        hold.lock();
        preparedBytes += p->bytes();
        p->done = true;
        meeting->changed.notify_all();
    }
}
#endif
}  // namespace

namespace {
int32_t prepare(Media kind, const char* path) {
    // A picture kept decoded is loaded from there: nothing to prepare.
    if (kind == Media::Picture && kitPictureKept(path)) return 0;
#ifdef TORVANE_NO_THREADS
    (void)kind;
    (void)path;
    return 0;
#else
    if (!path || !path[0] || kitMeasureOnly()) return 0;
    std::lock_guard<std::mutex> hold(meeting->lock);
    if (findPrepared(kind, path)) return 0;
    if (preparedBytes > kMaxPreparedBytes) return -1;
    auto* p = new Prepared;
    p->kind = kind;
    p->path = path;
    all.push_back(p);
    waiting.push_back(p);
    if (!workerRunning) {
        // The worker ends before the program's statics go, however it exits.
        static bool handlersSet = false;
        if (!handlersSet) {
            pthread_atfork(beforeFork, afterForkInParent, afterForkInChild);
            std::atexit(kitStopPreparing);
        }
        handlersSet = true;
        stopping = false;
        worker = new std::thread(work);
        workerRunning = true;
    }
    meeting->changed.notify_all();
    return 0;
#endif
}
}  // namespace

int32_t PrepareImageFile(const char* path) { return prepare(Media::Picture, path); }
int32_t PrepareSoundFile(const char* path) { return prepare(Media::Sound, path); }

bool kitTakePreparedPicture(const char* path, uint32_t** pixels, int32_t* width, int32_t* height) {
    Prepared* p = take(Media::Picture, path);
    if (!p) return false;
    *pixels = p->pixels;
    *width = p->width;
    *height = p->height;
    delete p;
    return true;
}

bool kitTakePreparedSound(const char* path, int16_t** pcm, int64_t* frames, int32_t* rate) {
    Prepared* p = take(Media::Sound, path);
    if (!p) return false;
    *pcm = p->pcm;
    *frames = p->frames;
    *rate = p->rate;
    delete p;
    return true;
}

int32_t ForgetPreparedMedia() {
    std::unique_lock<std::mutex> hold(meeting->lock);
    // What is being decoded now finishes first; what has not started never will.
    for (Prepared* p : waiting) {
        all.erase(std::find(all.begin(), all.end(), p));
        delete p;
    }
    waiting.clear();
    meeting->changed.wait(hold, [] {
        for (Prepared* p : all)
            if (!p->done) return false;
        return true;
    });
    for (Prepared* p : all) dropPrepared(p);
    all.clear();
    preparedBytes = 0;
    return 0;
}

void kitStopPreparing() {
    ForgetPreparedMedia();
#ifndef TORVANE_NO_THREADS
    {
        std::lock_guard<std::mutex> hold(meeting->lock);
        if (!workerRunning) return;
        stopping = true;
        meeting->changed.notify_all();
    }
    worker->join();
    std::lock_guard<std::mutex> hold(meeting->lock);
    delete worker;
    worker = nullptr;
    workerRunning = false;
    stopping = false;
#endif
}

int64_t kitPreparedBytes() {
    std::lock_guard<std::mutex> hold(meeting->lock);
    return preparedBytes;
}
