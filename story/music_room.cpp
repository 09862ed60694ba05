// The music room: the tracks of "data/res/listen/listen.txt" with their
// titles from "data/res/listen/listen.png", five titles visible around the
// selection; a selection that rests a moment starts its track.
#include "story/music_room.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kit/kit.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "spine/key_hints.h"
#include "spine/input.h"
#include "spine/record_list.h"
#include "spine/token_reader.h"

namespace {

// Runs a blocking music browser: the track list is read, the images are loaded, the room fades in,
// browsing goes on until cancel, and the room fades out before its images and arrays are released.
// Paths and titles share one index, and trackCount bounds both arrays and wraps the selection, so
// it must not change until the titles are deleted. A true from serviceFrame ends a fade or the
// browsing at once, and the release still follows.
constexpr int32_t kPathSlot = 64;
constexpr int32_t kMusicNameField = 32;  // the music player's name field, terminator included
constexpr int32_t kFadeFrames = 15;
constexpr int32_t kRestBeforePlay = 15;

char (*trackPaths)[kPathSlot];
int32_t* trackTitles;
int32_t trackCount;
int32_t titleSheet = -1;
int32_t roomBackground = -1;
int32_t selection;
int32_t restFrames;

// Reads the list. A path too long for the music player is kept as an empty
// slot (it plays nothing) so that the titles stay in step with the tracks.
// The count stops where the file does. Returns false when no track is usable.
bool readTrackList() {
    trackCount = 0;
    int32_t stream = OpenStream("data/res/listen/listen.txt");
    if (stream == 0) return false;
    char token[kPathSlot];
    readToken(stream, token, kPathSlot);
    int32_t listed = std::atoi(token);
    RecordList* paths = newRecordList();
    for (int32_t i = 0; i < listed && !StreamAtEnd(stream); ++i) {
        char slot[kPathSlot] = {};
        readToken(stream, token, kPathSlot);
        if (token[0] == '\0') break;
        // The token buffer holds more than the name field, so an overlong path is still seen as
        // such: 31 characters are copied, 32 or more leave the slot empty.
        if (std::strlen(token) < static_cast<size_t>(kMusicNameField)) std::strcpy(slot, token);
        appendRecord(*paths, kPathSlot, slot);
    }
    CloseStream(stream);

    bool usable = false;
    // Counts the records really read, not the number announced at the top of the list, so the
    // array below has no unfilled slots.
    trackCount = paths->count;
    if (trackCount > 0) {
        trackPaths =
            static_cast<char(*)[kPathSlot]>(KitAlloc(static_cast<size_t>(kPathSlot) * trackCount));
        int32_t i = 0;
        for (RecordNode* node = paths->head; node; node = node->next, ++i) {
            std::memcpy(trackPaths[i], node->data, kPathSlot);
            if (trackPaths[i][0] != '\0') usable = true;
        }
    }
    deleteRecordList(paths);
    return usable;
}

void startTrack(int32_t track) {
    // An empty slot stops the music, so the previous track does not play on under another title.
    if (trackPaths[track][0] == '\0') {
        stopMusic();
    } else {
        playMusic(trackPaths[track]);
    }
}

void loadRoomImages() {
    roomBackground = loadImageKeyed("data/res/listen/back.jpg");
    useKeyHints();
    titleSheet = loadImageKeyed("data/res/listen/listen.png");
    trackTitles = static_cast<int32_t*>(KitAlloc(sizeof(int32_t) * trackCount));
    // Titles are cut by position, so the sheet must follow the order of the list: track 3 is the
    // 28 rows from y = 90.
    for (int32_t i = 0; i < trackCount; ++i) trackTitles[i] = DeriveSubImage(0, 30 * i, 256, 28, titleSheet);
}

void releaseRoom() {
    if (trackTitles) {
        for (int32_t i = 0; i < trackCount; ++i) DeleteImage(trackTitles[i]);
    }
    DeleteImage(titleSheet);
    DeleteImage(roomBackground);
    titleSheet = roomBackground = -1;
    doneWithKeyHints();
    KitFree(trackTitles);
    KitFree(trackPaths);
    trackTitles = nullptr;
    trackPaths = nullptr;
    trackCount = 0;
}

void drawBackground(int32_t brightness) {
    drawImageTinted(roomBackground, 0.0f, 0.0f, 255, brightness, brightness, brightness);
    drawKeyHint("listen.hint", HintBody, 320.0f, 420.0f, HintCentre, 255, brightness);
}

bool fadeRoom(bool in) {
    for (int32_t i = 0; i < kFadeFrames; ++i) {
        if (serviceFrame()) return false;
        // Fading in ends at 14 * 17 = 238, and browse then draws the full 255; fading out goes
        // from 255 down to 17.
        drawBackground(in ? i * 17 : 255 - i * 17);
    }
    return true;
}

void drawTitles() {
    for (int32_t k = -2; k <= 2; ++k) {
        // The remainder of a negative number is negative in C++, hence the added trackCount: with
        // 5 tracks, selection 0 and k = -2 give track 3. With fewer than five tracks a title
        // appears more than once.
        int32_t track = ((selection + k) % trackCount + trackCount) % trackCount;
        int32_t alpha = 255 - 85 * (k < 0 ? -k : k);
        drawImageTinted(trackTitles[track], 192.0f, static_cast<float>(168 + 30 * (k + 2)), alpha, 255, 255, 255);
    }
}

// Browses until cancel; false when a screen-leave request ended it.
bool browse() {
    for (;;) {
        if (serviceFrame()) return false;
        drawColourBox(0, 0, 0, 0, 0, 640, 480, 255, 1);
        drawBackground(255);
        if (input.buttonState[ButtonUp] == 1) {
            selection -= 1;
            restFrames = 0;
            playMenuSound(music.selectSound);
        }
        if (input.buttonState[ButtonDown] == 1) {
            selection += 1;
            restFrames = 0;
            playMenuSound(music.selectSound);
        }
        // Wrapped before startTrack uses the selection as an index.
        if (selection == -1) selection = trackCount - 1;
        if (selection == trackCount) selection = 0;
        restFrames += 1;
        // The frame of a press already counts as 1, so the track starts 14 frames later. The count
        // runs on past the limit, so the equality holds once per rest.
        if (restFrames == kRestBeforePlay) startTrack(selection);
        if (input.buttonState[ButtonSecond] == 1) {
            playMenuSound(music.cancelSound);
            return true;
        }
        drawTitles();
    }
}

}  // namespace

void runMusicRoom() {
    // When every path was too long, the array has already been allocated although the result is
    // false, so it is freed here.
    if (!readTrackList()) {
        KitFree(trackPaths);
        trackPaths = nullptr;
        trackCount = 0;
        return;
    }
    loadRoomImages();
    if (fadeRoom(true)) {
        selection = 0;
        startTrack(0);
        restFrames = 0;
        if (browse()) fadeRoom(false);
    }
    releaseRoom();
}
