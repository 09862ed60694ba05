// Loading and releasing the play resources of one game: pictures and their
// cells, the ten sound effects, the block field, the block picture table,
// the spawn schedule and the actor list, and the play state's initial values.
#include "gameplay/play_resources.h"

#include <cstdio>
#include <initializer_list>

#include "actors/actor_system.h"
#include "actors/player.h"
#include "gameplay/backgrounds.h"
#include "gameplay/block_field.h"
#include "gameplay/play_state.h"
#include "gameplay/stage_files.h"
#include "gameplay/view.h"
#include "kit/kit.h"
#include "records/scores.h"
#include "spine/audio.h"
#include "spine/guarded_int.h"
#include "spine/key_hints.h"
#include "spine/record_list.h"

namespace {
// Fills playRes with image and sound handles and world with heap objects for one game, and takes
// both down again. The flag loaded ties the two halves together: a load while it is set releases
// the earlier game first, and a release while it is clear stops after dropping prepared media.
// preparePlayResources names its files through the same constants and soundPath as the loaders, so
// what is decoded ahead is what is loaded later.
bool loaded;

// Indexed by PlaySound: SoundLift (6) plays at 0.45, SoundLost (8) at 1.0.
constexpr float kSoundLevels[10] = {0.5f, 0.5f, 0.65f, 0.7f, 0.7f, 1.0f, 0.45f, 0.6f, 1.0f, 1.0f};
constexpr const char* kCharaPath = "data/res/game/chara.png";
constexpr const char* kBlockPath = "data/res/game/block.png";
constexpr const char* kEffectPath = "data/res/game/effect.png";
constexpr const char* kTipPath = "data/res/game/tip.png";

// The number is padded to two digits: 3 gives "data/res/game/se03.ogg", 22 characters, well within
// the 40.
void soundPath(int32_t i, char path[40]) { std::snprintf(path, 40, "data/res/game/se%02d.ogg", i); }

int32_t loadKeyed(const char* path) {
    // Magenta is the key colour; it has to be set before the load it applies to.
    SetTransparentColor(255, 0, 255);
    return LoadImageFile(path);
}

bool keyHintsHeld = false;  // the key hints, used while the pictures are loaded

// Resetting the handle to -1 makes a second drop of the same handle do nothing.
void dropImage(int32_t& handle) {
    if (handle != -1) DeleteImage(handle);
    handle = -1;
}

template <size_t N>
void dropImages(int32_t (&handles)[N]) {
    for (int32_t& h : handles) dropImage(h);
}

void loadPictures() {
    playRes.charaSheet = loadKeyed(kCharaPath);
    for (int32_t i = 0; i < 13; ++i) {
        // Eight cells of 64x128 to a row: cell 10 is column 2, row 1, at (128, 128).
        playRes.playerCells[i] = DeriveSubImage((i % 8) * 64, (i / 8) * 128, 64, 128, playRes.charaSheet);
    }
    // The icons start at x 320, just right of player cells 8 to 12, which fill x 0 to 319 of the
    // second row.
    for (int32_t i = 0; i < 3; ++i)
        playRes.livesIconCells[i] = DeriveSubImage(320 + 64 * i, 128, 64, 64, playRes.charaSheet);
    playRes.blockSheet = loadKeyed(kBlockPath);
    // Nine cells of 96x96 to a row: cell 50 is column 5, row 5, at (480, 480).
    for (int32_t i = 0; i < 51; ++i)
        playRes.blockCells[i] = DeriveSubImage((i % 9) * 96, (i / 9) * 96, 96, 96, playRes.blockSheet);
    // Enemy pictures depend on the stage, so none are loaded here; -1 lets the release skip slots
    // no stage has filled.
    playRes.enemySheet = -1;
    for (int32_t& h : playRes.enemyImages) h = -1;
    playRes.effectSheet = loadKeyed(kEffectPath);
    // Digits are 44 wide but stand 50 apart: digit 7 starts at x 350. The popup digits below are
    // 15 wide and 20 apart.
    for (int32_t d = 0; d < 10; ++d)
        playRes.scoreDigitCells[d] = DeriveSubImage(50 * d, 30, 44, 50, playRes.effectSheet);
    for (int32_t d = 0; d < 10; ++d)
        playRes.popupDigitCells[d] = DeriveSubImage(20 * d, 0, 15, 20, playRes.effectSheet);
    playRes.sparkleCell = DeriveSubImage(0, 80, 30, 30, playRes.effectSheet);
    resetView();  // background slots empty
    playRes.tipSheet = loadKeyed(kTipPath);
    for (int32_t i = 0; i < 13; ++i) playRes.bannerStrips[i] = DeriveSubImage(0, 32 * i, 256, 32, playRes.tipSheet);
    // A banner may name the lift key; the hints are held while the game's
    // pictures are.
    if (!keyHintsHeld) {
        // Taken once and noted in the flag, so that releasePlayResources gives back exactly one
        // hold.
        useKeyHints();
        keyHintsHeld = true;
    }
}

void loadSounds() {
    for (int32_t i = 0; i < 10; ++i) {
        char path[40];
        soundPath(i, path);
        SetSoundLoadMode(SoundDecodedAtLoad);
        playRes.playSounds[i] = LoadSoundFile(path, 3);
        setSoundLevelCurved(playRes.playSounds[i], kSoundLevels[i]);
    }
}

// practiceStage is left alone: whoever starts the game sets it beforehand, and a reset here would
// lose the choice.
void initialPlayState() {
    play.playerX = play.playerY = 0.0f;
    play.playerVelX = play.playerVelY = 0.0f;
    play.scrollDriftX = play.scrollDriftY = 0.0f;
    guardedSet(play.stageNumber, 0);
    guardedSet(play.lives, 1);
    guardedSet(play.bossLife, -1);
    guardedSet(score, 0);
    play.bossLifeShown = -1.0f;
    play.scoreShown = 0;
    play.flashLevel = 0;
    play.clearActorsRequest = false;
    play.playerDown = false;
    play.gameCleared = false;
    // A bump cooldown left by the last frames of the game before would let
    // a replay play differently depending on what ran before it.
    play.hitCooldown = 0;
    play.playerPose = PoseWaiting;
    play.poseTimer = 0;
    guardedSet(play.poseCountdown, -1);
}
}  // namespace

void playSoundEffect(int32_t which) {
    if (which < 0 || which >= 10) return;
    StartSound(playRes.playSounds[which], PlayOnce, 1);
}

void loadPlayResources() {
    // Loading over a live game would overwrite its handles and pointers, and nothing could release
    // them afterwards.
    if (loaded) releasePlayResources();
    loaded = true;
    loadPictures();
    loadSounds();

    // KitAlloc runs no constructors, so the fields of each object are assigned by hand. Null cells
    // mean that no block field has been loaded yet.
    world.blockField = static_cast<BlockField*>(KitAlloc(sizeof(BlockField)));
    *world.blockField = {0, 0, nullptr, 0};
    world.blockImageTable = static_cast<BlockImageTable*>(KitAlloc(sizeof(BlockImageTable)));
    for (int32_t& kind : world.blockImageTable->imageKind) kind = -1;
    world.blockImageTable->entryCount = 0;
    world.stageSchedule = static_cast<StageSchedule*>(KitAlloc(sizeof(StageSchedule)));
    world.stageSchedule->events = newRecordList();
    world.stageSchedule->dispatcher = nullptr;
    world.stageSchedule->scheduleFrame = 0;
    world.actorList = newRecordList();

    initialPlayState();
    // Has to follow the reset of the table above, which would otherwise wipe what it loads.
    loadBlockImageTable(*world.blockImageTable);
}

void preparePlayResources() {
    for (const char* path : {kCharaPath, kBlockPath, kEffectPath, kTipPath}) PrepareImageFile(path);
    for (int32_t i = 0; i < 10; ++i) {
        char path[40];
        soundPath(i, path);
        PrepareSoundFile(path);
    }
}

void releasePlayResources() {
    // What was prepared for this game and not used goes with it.
    ForgetPreparedMedia();
    // Prepared media is dropped even without a loaded game, as when a start was prepared but never
    // made.
    if (!loaded) return;
    loaded = false;
    // Cells go before the sheet they were cut from, here and below, so no cell handle outlives its
    // sheet.
    dropImages(playRes.playerCells);
    dropImages(playRes.livesIconCells);
    dropImage(playRes.charaSheet);
    dropImages(playRes.blockCells);
    dropImage(playRes.blockSheet);
    dropImages(playRes.enemyImages);
    dropImage(playRes.enemySheet);
    dropImages(playRes.scoreDigitCells);
    dropImages(playRes.popupDigitCells);
    dropImage(playRes.sparkleCell);
    dropImage(playRes.effectSheet);
    releaseBackgrounds();
    dropImages(playRes.bannerStrips);
    dropImage(playRes.tipSheet);
    if (keyHintsHeld) doneWithKeyHints();
    keyHintsHeld = false;
    for (int32_t& h : playRes.playSounds) {
        if (h != -1) ReleaseSound(h);
        h = -1;
    }

    if (world.blockField) {
        // The cells are an allocation of their own and must go while the structure still holds
        // their pointer; the schedule's events follow the same rule below.
        if (world.blockField->cells) KitFree(world.blockField->cells);
        KitFree(world.blockField);
        world.blockField = nullptr;
    }
    if (world.blockImageTable) {
        KitFree(world.blockImageTable);
        world.blockImageTable = nullptr;
    }
    if (world.stageSchedule) {
        deleteRecordList(world.stageSchedule->events);
        KitFree(world.stageSchedule);
        world.stageSchedule = nullptr;
    }
    deleteRecordList(world.actorList);
}
