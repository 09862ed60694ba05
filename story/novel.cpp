// The opening novel scene: the script "data/res/game/nv0.txt" of picture
// cross-fades and message lines, each line a cell of "data/res/novel/novel.png".
#include "story/novel.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kit/kit.h"
#include "spine/audio.h"
#include "spine/fade_steps.h"
#include "spine/frame_service.h"
#include "spine/input.h"
#include "spine/record_list.h"
#include "spine/token_reader.h"

namespace {

constexpr int32_t kPathField = 32;          // a picture path and its terminator
constexpr int32_t kTokenRoom = 256;         // room to see that a path is too long
constexpr int32_t kPictureRecordSize = 1 + kPathField;
constexpr int32_t kMessageRecordSize = 1 + 4;
constexpr int32_t kLineHeight = 30;
// More line cells than any sheet could hold; a larger count in the script is
// cut to this, and the lines beyond it are not drawn.
constexpr int32_t kMaxLines = 4096;
constexpr int32_t kCrossFadeLast = 32;     // the last frame of an unskipped cross-fade
constexpr int32_t kMessageGuardFrames = 8;  // presses before this frame are ignored

RecordList* script;
int32_t novelSheet = -1;
int32_t* novelLines;
int32_t novelLineCount;
int32_t currentPicture = -1;
int32_t incomingPicture = -1;
int32_t commandFrame;

int32_t readNumber(int32_t stream) {
    char token[kPathField];
    readToken(stream, token, kPathField);
    return std::atoi(token);
}

void appendPicture(int32_t stream) {
    char token[kTokenRoom];
    readToken(stream, token, kTokenRoom);
    uint8_t record[kPictureRecordSize] = {'b'};
    // A path that does not fit its field is left empty (no picture is
    // loaded) rather than cut short into some other path.
    if (std::strlen(token) < static_cast<size_t>(kPathField)) std::memcpy(record + 1, token, std::strlen(token) + 1);
    appendRecord(*script, kPictureRecordSize, record);
}

void appendMessage(int32_t stream) {
    int32_t line = readNumber(stream);
    uint8_t record[kMessageRecordSize] = {'m'};
    std::memcpy(record + 1, &line, sizeof line);
    appendRecord(*script, kMessageRecordSize, record);
}

constexpr const char* kNovelSheetPath = "data/res/novel/novel.png";

void loadScene() {
    script = newRecordList();
    novelSheet = loadImageKeyed(kNovelSheetPath);
    int32_t stream = OpenStream("data/res/game/nv0.txt");
    int32_t commands = 0;
    int32_t lines = 0;
    if (stream != 0) {
        commands = readNumber(stream);
        lines = readNumber(stream);
    }
    novelLineCount = lines < 0 ? 0 : (lines > kMaxLines ? kMaxLines : lines);
    novelLines =
        static_cast<int32_t*>(KitAlloc(sizeof(int32_t) * (novelLineCount > 0 ? novelLineCount : 1)));
    for (int32_t i = 0; i < novelLineCount; ++i) {
        novelLines[i] = DeriveSubImage(0, kLineHeight * i, 512, kLineHeight, novelSheet);
    }
    // Once the script runs out every further symbol reads as end of stream;
    // stop there instead of counting out a huge command number.
    for (int32_t i = 0; i < commands && stream != 0 && !StreamAtEnd(stream); ++i) {
        uint8_t symbol = readSymbol(stream);
        if (symbol == 'b') {
            appendPicture(stream);
        } else if (symbol == 'm') {
            appendMessage(stream);
        }
    }
    if (stream != 0) CloseStream(stream);
    script->cursor = script->head;
    script->forward = true;
    commandFrame = -1;
}

void releaseScene() {
    deleteRecordList(script);
    if (currentPicture != -1) DeleteImage(currentPicture);
    if (incomingPicture != -1) DeleteImage(incomingPicture);
    currentPicture = incomingPicture = -1;
    for (int32_t i = 0; i < novelLineCount; ++i) DeleteImage(novelLines[i]);
    KitFree(novelLines);
    novelLines = nullptr;
    novelLineCount = 0;
    DeleteImage(novelSheet);
    novelSheet = -1;
}

bool advancePressed() { return input.buttonState[ButtonFirst] == 1 || input.buttonState[ButtonSecond] == 1; }

void nextCommand() {
    script->cursor = script->cursor->next;
    commandFrame = -1;
}

void runPictureCommand(const char* path) {
    if (commandFrame == 0 && path[0] != '0' && path[0] != '\0') incomingPicture = loadImageKeyed(path);
    int32_t x = static_cast<int32_t>(commandFrame * kFadeStepOver33);
    drawColourBox(0, 0, 0, 0, 0, 640, 480, 255, 1);
    if (currentPicture != -1) drawImageTinted(currentPicture, 0.0f, 0.0f, 255 - x, 255, 255, 255);
    if (incomingPicture != -1) drawImageTinted(incomingPicture, 0.0f, 0.0f, x, 255, 255, 255);
    if (advancePressed() || commandFrame == kCrossFadeLast) {
        if (currentPicture != -1) DeleteImage(currentPicture);
        currentPicture = incomingPicture;
        incomingPicture = -1;
        nextCommand();
    }
}

void runMessageCommand(int32_t line) {
    drawColourBox(0, 0, 0, 40, 400, 600, 460, 200, 1);
    if (line >= 0 && line < novelLineCount) drawImageTinted(novelLines[line], 60.0f, 415.0f, 255, 255, 255, 255);
    if (commandFrame >= kMessageGuardFrames && advancePressed()) {
        playMenuSound(music.okSound);
        nextCommand();
    }
}

}  // namespace

void prepareNovelScene() { PrepareImageFile(kNovelSheetPath); }

namespace {
bool sceneRunning = false;
}  // namespace

bool novelSceneRunning() { return sceneRunning; }

void runNovelScene() {
    sceneRunning = true;
    loadScene();
    while (script->cursor) {
        if (serviceFrame()) break;
        commandFrame += 1;
        if (currentPicture != -1) drawImageTinted(currentPicture, 0.0f, 0.0f, 255, 255, 255, 255);
        const auto* record = static_cast<const uint8_t*>(script->cursor->data);
        if (record[0] == 'b') {
            runPictureCommand(reinterpret_cast<const char*>(record + 1));
        } else {
            int32_t line;
            std::memcpy(&line, record + 1, sizeof line);
            runMessageCommand(line);
        }
    }
    releaseScene();
    sceneRunning = false;
}
