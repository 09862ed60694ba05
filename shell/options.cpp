// The options file and handing the options to the kit. The file is plain
// text, one "name = value" a line:
//   music = 0..10      effects = 0..10
//   display = fullscreen | window
//   scale = 1..4
//   key.left = CODE (also right, up, down, lift, cancel, pause): the key's
//     DirectInput number; a set of keys that gives one key to two actions,
//     or Escape to any, is not taken (the default keys stay)
//   flashing = normal | reduced
//   speed = 60 | 70 | 80 | 90 | 100
//   board = http://HOST[:PORT] or https://...: the board's address
//   board.play = on | off: games go to the board
#include "shell/options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "kit/kit.h"
#include "spine/presentation.h"

GameOptions gameOptions;

namespace {
std::string file;
// The mode the game last set; a different mode in the kit came from Alt+Enter.
int32_t modeSet = -1;
// Command-line choices for this run (-1 / 0: none), and the display the
// options held before them: written back unless the player chooses a
// display in the game.
int32_t runWindowed = -1;
int32_t runScale = 0;
bool keptFullScreen = true;
int32_t keptScale = 2;
bool displayChosen = true;

std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool smallNumber(const std::string& text, int32_t lo, int32_t hi, int32_t* out) {
    if (text.empty() || text.size() > 3) return false;
    int32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

int32_t volumePercent(int32_t volume) { return volume * 100 / kMaxVolume; }

// Writes the file through a temporary one renamed over it; false with the
// reason (an errno value) in `reason` when it cannot.
bool writeWhole(const std::string& path, const std::string& text, int& reason) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    std::string temp = path + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        reason = errno;
        return false;
    }
    reason = EIO;  // a short write sets no errno
    errno = 0;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (!ok && errno != 0) reason = errno;
    if (ok && fsync(fd) != 0) ok = false, reason = errno;
    if (close(fd) != 0 && ok) ok = false, reason = errno;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false, reason = errno;
    if (!ok) std::remove(temp.c_str());
    return ok;
}
}  // namespace

const char* const kKeyNames[KeyActionCount] = {"left", "right", "up", "down", "lift", "cancel", "pause"};

void setOptionsFile(const std::string& path) { file = path; }

bool isBoardAddress(const std::string& text) {
    if (text.size() > 200) return false;
    for (char c : text)
        if (c <= ' ' || c > '~' || c == '#') return false;
    const size_t host = text.rfind("http://", 0) == 0 ? 7 : text.rfind("https://", 0) == 0 ? 8 : 0;
    return host > 0 && text.size() > host && text[host] != '/';
}
const std::string& optionsFile() { return file; }

void parseOptionsText(const std::string& text, GameOptions* out) {
    std::istringstream lines(text);
    std::string line;
    int32_t keys[KeyActionCount];
    for (int32_t a = 0; a < KeyActionCount; ++a) keys[a] = out->keys[a];
    while (std::getline(lines, line)) {
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string name = trimmed(line.substr(0, eq)), value = trimmed(line.substr(eq + 1));
        int32_t n = 0;
        if (name == "music" && smallNumber(value, 0, kMaxVolume, &n)) out->musicVolume = n;
        else if (name == "effects" && smallNumber(value, 0, kMaxVolume, &n)) out->effectsVolume = n;
        else if (name == "scale" && smallNumber(value, 1, 4, &n)) out->windowScale = n;
        else if (name == "display" && value == "fullscreen") out->fullScreen = true;
        else if (name == "display" && value == "window") out->fullScreen = false;
        else if (name == "flashing" && value == "normal") out->reduceFlashing = false;
        else if (name == "flashing" && value == "reduced") out->reduceFlashing = true;
        else if (name == "speed" && smallNumber(value, kSlowestGameSpeed, 100, &n) && n % kGameSpeedStep == 0)
            out->gameSpeed = n;
        else if (name == "board" && isBoardAddress(value)) out->boardAddress = value;
        else if (name == "board.play" && value == "on") out->boardPlay = true;
        else if (name == "board.play" && value == "off") out->boardPlay = false;
        else if (name.compare(0, 4, "key.") == 0 && smallNumber(value, 1, 255, &n)) {
            for (int32_t a = 0; a < KeyActionCount; ++a)
                if (name.compare(4, std::string::npos, kKeyNames[a]) == 0) keys[a] = n;
        }
    }
    // Keys are taken only as a whole set that drives every action.
    if (keysAreUsable(keys))
        for (int32_t a = 0; a < KeyActionCount; ++a) out->keys[a] = keys[a];
}

std::string formatOptionsText(const GameOptions& o) {
    std::string text = "# Torvane options (also set in the game: CONFIG on the title menu)\n";
    text += "music = " + std::to_string(o.musicVolume) + "\n";
    text += "effects = " + std::to_string(o.effectsVolume) + "\n";
    text += std::string("display = ") + (o.fullScreen ? "fullscreen" : "window") + "\n";
    text += "scale = " + std::to_string(o.windowScale) + "\n";
    for (int32_t a = 0; a < KeyActionCount; ++a)
        text += std::string("key.") + kKeyNames[a] + " = " + std::to_string(o.keys[a]) + "\n";
    text += std::string("flashing = ") + (o.reduceFlashing ? "reduced" : "normal") + "\n";
    text += "speed = " + std::to_string(o.gameSpeed) + "\n";
    if (!o.boardAddress.empty()) text += "board = " + o.boardAddress + "\n";
    text += std::string("board.play = ") + (o.boardPlay ? "on" : "off") + "\n";
    return text;
}

void loadOptions() {
    gameOptions = GameOptions();
    if (file.empty()) return;
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return;
    std::string text;
    char buffer[1024];
    size_t n;
    // An options file is a few lines; anything past 64 KiB is not one.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < 65536) text.append(buffer, n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (!failed) parseOptionsText(text, &gameOptions);
}

bool saveOptions() {
    if (file.empty()) return false;
    GameOptions stored = gameOptions;
    if (!displayChosen) {
        stored.fullScreen = keptFullScreen;
        stored.windowScale = keptScale;
    }
    int reason = 0;
    if (writeWhole(file, formatOptionsText(stored), reason)) return true;
    // Told like a save that failed: one line naming the file and the reason.
    std::fprintf(stderr, "torvane: could not save %s: %s\n", file.c_str(), std::strerror(reason));
    return false;
}

void overrideDisplayForThisRun(int32_t windowed, int32_t windowScale) {
    runWindowed = windowed;
    runScale = windowScale;
}

void applyStartDisplay() {
    // A choice made on the command line holds for this run; the options page
    // shows it, and it is written only with a change made in the game.
    keptFullScreen = gameOptions.fullScreen;
    keptScale = gameOptions.windowScale;
    displayChosen = runWindowed < 0 && runScale <= 0;
    if (runWindowed >= 0) gameOptions.fullScreen = runWindowed == 0;
    if (runScale > 0) gameOptions.windowScale = runScale;
    modeSet = gameOptions.fullScreen ? 0 : 1;
    ChangeWindowMode(modeSet);
    SetWindowScale(gameOptions.windowScale);
}

void applyVolumes() {
    SetMixerVolumes(volumePercent(gameOptions.musicVolume), volumePercent(gameOptions.effectsVolume));
}

void applyDisplay() {
    displayChosen = true;
    modeSet = gameOptions.fullScreen ? 0 : 1;
    SetWindowScale(gameOptions.windowScale);
    ChangeWindowMode(modeSet);
}

void rememberWindowMode() {
    int32_t now = GetWindowMode();
    if (modeSet < 0 || now == modeSet) return;
    modeSet = now;
    displayChosen = true;
    gameOptions.fullScreen = now == 0;
    saveOptions();
}

void applyKeysAndPace() {
    for (int32_t a = 0; a < KeyActionCount; ++a) assignKey(a, gameOptions.keys[a]);
    // assignKey swaps, so a whole new set is put in place one key at a time;
    // a usable set (all different) ends with every action on its own key.
    presentation.reduceFlashing = gameOptions.reduceFlashing;
    presentation.gameSpeed = gameOptions.gameSpeed;
}

void takeKeysFromInput() {
    for (int32_t a = 0; a < KeyActionCount; ++a) gameOptions.keys[a] = keyOfAction(a);
}
