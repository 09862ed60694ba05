// Shareable replay files saved from the game's screens: made on the running
// game, named from the game's date and score, written whole or not at all.
#include "shell/share_saving.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "kit/kit.h"
#include "records/protected_file.h"
#include "records/replay.h"
#include "records/save_folder.h"
#include "records/share_file.h"
#include "shell/shared_replays.h"
#include "spine/input.h"

// Reads a stored replay, plays it through once on the running game to get its state checks and
// score, encodes the result, and hands the bytes to the browser's page or writes them to disk. The
// file's name is built after that run, since its score comes from the playback and not from the
// caller. A step that fails returns at once, and the kind and reason in the ShareSaving tell the
// screen how far it got.
std::string sharedFileName(const char* dateText, int32_t score, int32_t startStage, bool takenOver) {
    char name[96];
    const char* date = dateText && isValidDateText(dateText) ? dateText : "0000_00_00_00_00_00";
    // A taken-over game is tested first, so its name leaves out the start stage: score 840 from
    // stage 3 ends in "-840-takeover.tvr", not "-840-practice3.tvr".
    if (takenOver)
        std::snprintf(name, sizeof name, "%s-%d-takeover.tvr", date, score);
    else if (startStage >= 0)
        std::snprintf(name, sizeof name, "%s-%d-practice%d.tvr", date, score, startStage);
    else
        std::snprintf(name, sizeof name, "%s-%d.tvr", date, score);
    return name;
}

ShareSaving saveReplayAsShared(const char* replayFile, int32_t recordCount, const char* dateText,
                               int32_t startStage, int32_t gameSpeed, uint32_t takeOverFrame) {
    ShareSaving result;
    int32_t seed = 0;
    std::vector<ReplayRecord> records;
    if (!readReplayFile(replayFile, recordCount, seed, records)) {
        result.reason = "its replay file is missing or damaged";
        return result;
    }
    SharedReplay shared;
    shared.startStage = startStage;
    shared.gameSpeed = gameSpeed;
    shared.takeOverFrame = takeOverFrame;
    formatDateText(0, 0, 0, 0, 0, 0, shared.date);
    if (dateText && isValidDateText(dateText)) std::memcpy(shared.date, dateText, 20);
    std::vector<uint8_t> bytes;
    // The order matters: the run fills in the score, checks and outcome that are then encoded, and
    // a failed run skips the encoding. Either failure leaves the kind at its default, NotMade.
    if (!shareOnRunningGame(seed, records.data(), static_cast<int32_t>(records.size()), shared, result.reason) ||
        !encodeSharedReplay(shared, bytes, result.reason)) {
        return result;
    }
    const std::string name = sharedFileName(shared.date, shared.score, startStage, takeOverFrame != 0);
    if (HandSharedFileToPage(name.c_str(), bytes.data(), static_cast<int32_t>(bytes.size())) == 1) {
        result.kind = ShareSaving::GivenToPage;
        return result;
    }
    const std::string onDisk = sharedFileOnDisk(name.c_str());
    // Set before the write, so a NotWritten result still names the file that failed.
    result.path = absolutePath(onDisk);
    int error = 0;
    if (!writeFileWhole(onDisk.c_str(), bytes.data(), bytes.size(), error)) {
        result.kind = ShareSaving::NotWritten;
        result.reason = std::strerror(error);
        std::fprintf(stderr, "torvane: could not save %s: %s\n", result.path.c_str(), result.reason.c_str());
        return result;
    }
    result.kind = ShareSaving::Saved;
    return result;
}

bool shareKeyPressed() { return input.buttonState[ButtonRight] == 1; }
