// Start-up, the logo splash, the main loop over the title menu, and
// shutdownGame, the program's end: start-up registers it, and every way the
// program ends (a closed window, quit, a damaged save) comes through it.
#include "shell/startup.h"

#include <cstdlib>

#include "actors/motion.h"
#include "build_config.h"
#include "kit/kit.h"
#include "records/board_player.h"
#include "records/game_speeds.h"
#include "records/protected_file.h"
#include "records/reached_stages.h"
#include "records/replay.h"
#include "records/scores.h"
#include "shell/board_game.h"
#include "shell/board_screen.h"
#include "shell/configuration.h"
#include "shell/options.h"
#include "shell/offered_replay.h"
#include "shell/options_screen.h"
#include "shell/practice_screen.h"
#include "shell/score_screens.h"
#include "shell/start_failure.h"
#include "shell/title_menu.h"
#include "spine/audio.h"
#include "spine/fade_steps.h"
#include "spine/frame_service.h"
#include "spine/program_end.h"
#include "story/music_room.h"

// Brings the game up, shows the logo, then alternates between the title menu and the screen chosen
// there until the program ends. initGame keeps a fixed order: settings and background decoding,
// the kit, the data marker, the save folder, then the loads. The marker ties the data set to this
// program: its four bytes must equal the save format version plus a build constant. The end goes
// through endProgramWith, which releases what is held and exits, so runMainLoop has no way out of
// its own.
int32_t dataMarkerValue() {
    return static_cast<int32_t>(static_cast<uint32_t>(saveFormatVersion) +
                                static_cast<uint32_t>(TORVANE_MARKER_CONSTANT));
}

namespace {
// found: the marker could be opened (its value may still be wrong).
bool markerMatches(bool* found) {
    int32_t stream = OpenStream("data/res/velto.vlt");
    // found keeps the caller's false here, which lets refuseDataSet tell an unopened marker from a
    // wrong one.
    if (stream == 0) return false;
    *found = true;
    uint8_t bytes[4] = {0, 0, 0, 0};
    int32_t got = ReadStream(bytes, 4, stream);
    CloseStream(stream);
    if (got != 4) return false;
    // The lowest byte comes first: 01 02 00 00 reads as 1 + 2 * 256 = 513. The top byte is widened
    // before its shift, since 128 or more shifted by 24 would not fit a signed int.
    uint32_t value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return static_cast<int32_t>(value) == dataMarkerValue();
}

void blankScreen() {
    SetBrightness(0, 0, 0);
    SetBlend(frameState.blendMode, 255);
    DrawRectangle(0, 0, 640, 480, MakeColor(0, 0, 0), 1);
}
}  // namespace

namespace {
constexpr const char* kLogoSheetPath = "data/res/circle/circle.png";
constexpr const char* kLogoJinglePath = "data/res/circle/circle.ogg";
}  // namespace

void initGame(float windowScale) {
    setProgramEnd(shutdownGame);
    setDamagedSaveRefusal(refuseDamagedSave);
    timeBeginPeriod(1);
    SetScreenMode(640, 480);
    ChangeWindowMode(0);
    SetWindowTitle("Torvane(トルヴァン)");
    SetLogOutput(0);
    SetAllowMultipleInstances(0);
    SetUseResourceArchives(1);
    SetWindowScale(windowScale);
    applyStartDisplay();
    SetVSyncWait(0);
    SetWindowIconResource(101);
    SetRunWhileInactive(1);
    SetArchiveExtension("am");
    // The extension and key are set before the first resource is prepared below, as that may
    // already need the archives.
    SetArchiveKey(TORVANE_ARCHIVE_KEY);
    // What the first frames show is decoded in the background while the
    // window opens.
    prepareFpsImages();
    prepareSystemResources();
    PrepareImageFile(kLogoSheetPath);
    PrepareSoundFile(kLogoJinglePath);
    if (InitKit() != 0) refuseKitStart();
    applyVolumes();
    applyKeysAndPace();
    SetRenderTarget(-2);
    SetSamplingMode(0);
    SetClipArea(0, 0, 640, 480);
    SuppressSystemKeys(1);
    bool markerFound = false;
    if (!markerMatches(&markerFound)) refuseDataSet(markerFound);
    // Comes after the marker check, so a wrong data set is refused before a folder is created, and
    // before the loads below that read saved files.
    ensureSaveFolder();
    loadConfiguration();
    loadFpsImages();
    buildSineTable();
    loadScoreTable();
    removeUnlistedSaves();
    loadReachedStages();
    loadGameSpeeds();
    loadBoardPlayer();
    loadSystemResources();
    blankScreen();
    PresentFrame();
    blankScreen();
    if (PumpMessages() != 0) shutdownGame();
}

namespace {
// The values index the colour table in drawSplashBackground, so the two must keep the same order.
enum SplashBackground { Black, White, Pink };
enum SplashStrip { NoStrip = -1 };

struct SplashPhase {
    int32_t frames;
    SplashBackground background;
    int32_t strip;  // -1 none
    bool dark;
    bool fading;
};

// Played in order, 115 frames in all. A strip stays up across neighbouring phases while the
// background changes behind it, which makes the flashes; strip 3 ends with 16 steady frames and 33
// fading ones.
const SplashPhase splashPhases[14] = {
    {2, Black, NoStrip, false, false}, {5, Black, 0, false, false}, {6, White, 0, true, false},
    {5, White, NoStrip, false, false}, {6, White, 1, true, false},  {6, Pink, 1, false, false},
    {6, Pink, NoStrip, false, false},  {5, Pink, 2, false, false},  {6, White, 2, true, false},
    {6, White, NoStrip, false, false}, {5, White, 3, true, false},  {16, Black, 3, false, false},
    {33, Black, 3, false, true},       {8, Black, NoStrip, false, false},
};

void drawSplashBackground(SplashBackground background) {
    static const int32_t colours[3][3] = {{0, 0, 0}, {255, 255, 255}, {255, 100, 100}};
    const int32_t* c = colours[background];
    drawColourBox(c[0], c[1], c[2], 0, 0, 640, 480, 255, 1);
}
}  // namespace

void showLogoSplash() {
    NoteFrameEvent("screen logo");
    SetTransparentColor(255, 0, 255);
    int32_t sheet = LoadImageFile(kLogoSheetPath);
    int32_t strips[4] = {DeriveSubImage(0, 0, 512, 64, sheet), DeriveSubImage(0, 64, 512, 64, sheet),
                         DeriveSubImage(0, 128, 512, 64, sheet), DeriveSubImage(0, 192, 512, 128, sheet)};
    SetSoundLoadMode(SoundDecodedAtLoad);
    int32_t jingle = LoadSoundFile(kLogoJinglePath, 3);
    StartSound(jingle, PlayOnce, 1);

    for (const SplashPhase& phase : splashPhases) {
        bool leave = false;
        for (int32_t w = 0; w < phase.frames; ++w) {
            // A true result ends the whole splash, not just this phase. The loops are left by
            // breaks so that the images and the sound are still released below.
            if (serviceFrame()) {
                leave = true;
                break;
            }
            drawSplashBackground(phase.background);
            if (phase.strip >= 0) {
                int32_t shade = phase.dark ? 0 : 255;
                // w restarts at 0 in each phase, so the fade begins at full opacity; its step has
                // to suit the 33 frames of the one fading phase.
                int32_t alpha = phase.fading ? 255 - static_cast<int32_t>(w * kFadeStepOver33) : 255;
                // Both positions centre the strip on y = 240: 176 + 128 / 2 for the taller strip
                // 3, 208 + 64 / 2 for the others.
                float y = phase.strip == 3 ? 176.0f : 208.0f;
                drawImageTinted(strips[phase.strip], 64.0f, y, alpha, shade, shade, shade);
            }
        }
        if (leave) break;
    }

    DeleteImage(sheet);
    for (int32_t strip : strips) DeleteImage(strip);
    ReleaseSound(jingle);
}

void openTitleChoice(int32_t choice) {
    switch (choice) {
        case StartGame:
            NoteFrameEvent("screen game");
            askBoardForGame();
            showInfoPages();
            runRecordedGame();
            break;
        case Replays:
            NoteFrameEvent("screen replays");
            runReplayScreen();
            break;
        case Configuration:
            NoteFrameEvent("screen configuration");
            runOptionsScreen();
            break;
        case MusicRoom:
            NoteFrameEvent("screen music room");
            runMusicRoom();
            break;
        case Practice:
            NoteFrameEvent("screen practice");
            runPracticeScreen();
            break;
        case Board:
            NoteFrameEvent("screen board");
            runBoardScreen();
            break;
        case OfferedReplay:
            NoteFrameEvent("screen offered replay");
            runOfferedReplay();
            break;
        case Quit:
            // Needs no break: shutdownGame ends in std::exit, so control does not fall through to
            // the demonstration.
            shutdownGame();
        case Demo:
            NoteFrameEvent("screen demonstration");
            playDemo();
            break;
        default:
            break;
    }
}

void runMainLoop() {
    initGame(1.0f);
    showLogoSplash();
    for (;;) {
        // Cleared each round, so a return to the title asked for in one screen does not carry over
        // into the next.
        frameState.returnToTitle = false;
        NoteFrameEvent("screen title");
        openTitleChoice(runTitleMenu());
    }
}

void shutdownGame() { endProgramWith(0, nullptr); }

// Images, replay and resources are let go before ShutdownKit, and the message is shown after it.
// std::exit does not unwind the stack, so a message held in a caller's local string, as in
// refuseStart, stays valid while it is shown.
void endProgramWith(int32_t status, const char* message) {
    stopMusic();
    releaseFpsImages();
    endReplay();
    freeScoreCells();
    releaseSystemResources();
    timeEndPeriod(1);
    rememberWindowMode();
    ShutdownKit();
    if (message) ShowErrorMessage(message);
    std::exit(status);
}
