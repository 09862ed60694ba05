// The replay the page handed over (or the command line named): decoded (a
// link's text or a file's bytes), checked against the running game's data
// set and rules by playing it unseen, then watched in the replay viewer.
#include "shell/offered_replay.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gameplay/play_loop.h"
#include "kit/kit.h"
#include "records/replay.h"
#include "records/share_file.h"
#include "shell/replay_viewer.h"
#include "shell/shared_replays.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "spine/input.h"

bool offeredReplayWaiting() { return OfferedReplaySize() > 0; }

bool offerReplayFile(const char* path, std::string& reason) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return reason = std::strerror(errno), false;
    // One byte past the largest file tells a file too large.
    std::vector<uint8_t> bytes(kShareMaxFileBytes + 1);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return reason = "it cannot be read", false;
    if (got > kShareMaxFileBytes) return reason = "it is larger than a shareable replay can be", false;
    if (got == 0) return reason = "it is empty", false;
    bytes.resize(got);
    if (OfferReplayToGame(bytes.data(), bytes.size(), 0) != 0) return reason = "it was not taken", false;
    return true;
}

void runOfferedReplay() {
    const int32_t size = OfferedReplaySize();
    if (size <= 0) return;
    std::vector<uint8_t> given(static_cast<size_t>(size));
    int32_t isLink = 0;
    if (TakeOfferedReplay(given.data(), size, &isLink) != 0) return;
    std::vector<uint8_t> file;
    std::string reason;
    bool read = true;
    if (isLink) read = decodeShareLink(std::string(given.begin(), given.end()), file, reason);
    else file.swap(given);
    SharedReplay replay;
    if (read) read = decodeSharedReplay(file.data(), file.size(), replay, reason);
    if (!read) {
        ReportOfferedReplay(OfferedUnreadable, ("not a replay: " + reason).c_str(), -1);
        std::fprintf(stderr, "torvane: not a replay: %s\n", reason.c_str());
        return;
    }
    ReportOfferedReplay(OfferedChecking, "", -1);
    const uint32_t began = timeGetTime();
    const VerifyReport report = verifyOnRunningGame(replay);
    const int32_t took = static_cast<int32_t>(timeGetTime() - began);
    if (report.status != Verified || frameState.returnToTitle) {
        ReportOfferedReplay(OfferedRefused, report.line.c_str(), took);
        std::fprintf(stderr, "torvane: the replay is not watched: %s\n", report.line.c_str());
        return;
    }
    ReportOfferedReplay(OfferedVerified, report.line.c_str(), took);
    fadeOutMusic();
    // Watched with the viewer's controls, and taken over from there at will.
    watchSharedReplay(replay);
    ReportOfferedReplay(OfferedPlayed, report.line.c_str(), took);
}
