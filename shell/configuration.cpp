// The configuration: "data/sd/cfg.am" holds the joypad bits of game buttons
// 4 and 5; the configuration screen asks for both and saves them.
#include "shell/configuration.h"

#include <cstdint>
#include <cstdio>

#include "kit/kit.h"
#include "records/protected_file.h"
#include "records/save_folder.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "spine/key_hints.h"
#include "spine/input.h"

namespace {

const char* const kConfigPath = "data/sd/cfg.am";
constexpr int32_t kPayloadSize = 8;
constexpr int32_t kFirstPadButtonBit = 4;
constexpr int32_t kLastOfferedBit = 15;  // pad buttons 0..11
constexpr int32_t kOfferedBitMask = 0xFFF0;

struct ConfigImages {
    int32_t background;
    int32_t sheet;
    int32_t heading;
    int32_t rows[5];  // two questions, two hints, and the line that saving failed
};

bool fileExists(const char* path) {
    std::FILE* file = std::fopen(saveFileOnDisk(path).c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

int32_t readLittleEndian(const uint8_t* bytes) {
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                                (static_cast<uint32_t>(bytes[2]) << 16) |
                                (static_cast<uint32_t>(bytes[3]) << 24));
}

void writeLittleEndian(uint8_t* bytes, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int32_t i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
}

ConfigImages loadConfigImages() {
    ConfigImages images;
    images.background = loadImageKeyed("data/res/config/back.jpg");
    useKeyHints();
    images.sheet = loadImageKeyed("data/res/config/config.png");
    images.heading = DeriveSubImage(0, 0, 232, 45, images.sheet);
    for (int32_t row = 0; row < 5; ++row) images.rows[row] = DeriveSubImage(0, 50 + 25 * row, 491, 23, images.sheet);
    return images;
}

void releaseConfigImages(ConfigImages& images) {
    for (int32_t row = 0; row < 5; ++row) DeleteImage(images.rows[row]);
    DeleteImage(images.heading);
    DeleteImage(images.sheet);
    DeleteImage(images.background);
    doneWithKeyHints();
}

void drawPlain(int32_t handle, float x, float y) { drawImageTinted(handle, x, y, 255, 255, 255, 255); }

void drawScreen(const ConfigImages& images) {
    drawPlain(images.background, 0.0f, 0.0f);
    drawPlain(images.heading, 204.0f, 40.0f);
}

void drawQuestion(int32_t questionRow) {
    // The questions and hints name the player's keys (rows 0..3 of the sheet
    // are left empty): drawn with their baselines where the rows' text sat.
    drawKeyHint(questionRow == 0 ? "config.0" : "config.1", HintBody, 74.5f, 146.0f, HintLeft, 255, 255, 491.0f);
    drawKeyHint("config.2", HintBody, 74.5f, 174.0f, HintLeft, 255, 255, 491.0f);
    drawKeyHint("config.3", HintBody, 74.5f, 232.0f, HintLeft, 255, 255, 491.0f);
}

// The keyboard's cancel key (the player's own) leaves the questions.
bool cancelKeyDown() { return IsKeyDown(input.keyTable[ButtonSecond]) != 0; }

bool padButtonOrCancelDown() { return (ReadPadState(1) & kOfferedBitMask) != 0 || cancelKeyDown(); }

// Takes the pressed pad buttons into `candidate`, lowest bit first, so that
// the highest one wins; each taken bit restarts the confirm sound.
bool takePadButtons(int32_t& candidate) {
    int32_t pad = ReadPadState(1);
    bool taken = false;
    for (int32_t bit = kFirstPadButtonBit; bit <= kLastOfferedBit; ++bit) {
        if (pad & (1 << bit)) {
            candidate = bit;
            playMenuSound(music.okSound);
            taken = true;
        }
    }
    return taken;
}

enum ConfigPhase { WaitRelease4, Ask4, WaitRelease5, Ask5, Done };

// Runs the questions; false when they were not both answered: key X
// cancelled them, or a leave request (the pause menu's return to the title)
// came first. Nothing is saved then, so the stored buttons stay as they were.
bool askButtons(const ConfigImages& images, int32_t candidates[2]) {
    ConfigPhase phase = WaitRelease4;
    while (phase != Done) {
        if (serviceFrame()) return false;
        drawScreen(images);
        switch (phase) {
            case WaitRelease4:
            case WaitRelease5:
                if (!padButtonOrCancelDown()) phase = phase == WaitRelease4 ? Ask4 : Ask5;
                break;
            case Ask4:
            case Ask5: {
                bool first = phase == Ask4;
                drawQuestion(first ? 0 : 1);
                if (cancelKeyDown()) {
                    playMenuSound(music.cancelSound);
                    return false;
                }
                if (takePadButtons(candidates[first ? 0 : 1])) phase = first ? WaitRelease5 : Done;
                break;
            }
            case Done:
                break;
        }
    }
    return true;
}

// Tells the player that the buttons could not be saved, until Z or X (or
// about four seconds).
void showNotSaved(const ConfigImages& images) {
    for (int32_t frame = 0; frame < 130 && !serviceFrame(); ++frame) {
        drawScreen(images);
        drawPlain(images.rows[4], 74.5f, 128.0f);
        if (frame > 0 && (input.buttonState[ButtonFirst] == 1 || input.buttonState[ButtonSecond] == 1)) break;
    }
}

}  // namespace

void loadConfiguration() {
    if (!fileExists(kConfigPath)) return;
    uint8_t payload[kPayloadSize];
    readProtectedFile(kConfigPath, payload, kPayloadSize);
    input.padBitTable[ButtonFirst] = readLittleEndian(payload);
    input.padBitTable[ButtonSecond] = readLittleEndian(payload + 4);
}

void runConfigurationScreen() {
    ConfigImages images = loadConfigImages();
    int32_t candidates[2] = {4, 5};
    if (askButtons(images, candidates)) {
        input.padBitTable[ButtonFirst] = candidates[0];
        input.padBitTable[ButtonSecond] = candidates[1];
        uint8_t payload[kPayloadSize];
        writeLittleEndian(payload, candidates[0]);
        writeLittleEndian(payload + 4, candidates[1]);
        if (!saveProtectedFile(kConfigPath, payload, kPayloadSize)) showNotSaved(images);
    }
    releaseConfigImages(images);
}
