// Pieces of the kit shared between the common code (drawing, images, sound,
// random numbers) and its three front ends (SDL, headless and web). Not for
// the game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// Settings made before InitKit, each read by a front end (settings.cpp lists
// the ones accepted with no effect, which are not stored).
struct KitSettings {
    int32_t windowed = 0;
    std::string title = "Torvane";
    int32_t allowMultipleInstances = 1;
    double windowScale = 1.0;
    int32_t vsyncWait = 0;
    // 1: a full-screen window stays up when another window takes the focus
    // (the game runs on either way; 0 lets the system minimise it).
    int32_t runWhileInactive = 0;
};
KitSettings& kitSettings();
void kitResetSettings();
// Called when the window mode or scale is set while a front end runs (the
// SDL window follows at once); nullptr when nothing is to be done.
void kitSetWindowSettingsHook(void (*hook)());

// The software back buffer: 640 * 480 pixels, 0x00RRGGBB.
uint32_t* kitBackBuffer();
// The back buffer for reading only, and whether nothing was drawn into it
// since the last reset (it holds only zeros).
const uint32_t* kitBackBufferPixels();
bool kitBackBufferClear();
// Drawing state back to its start (blend off, brightness 255, full clip) and
// the back buffer to black.
void kitResetRenderer();
// When set, every drawing operation does nothing (images still load).
void kitSetSkipDrawing(bool skip);
bool kitSkipDrawing();
// When set, media are measured instead of decoded: a picture gets its size
// from its header and no pixels (only for a run that draws nothing), and a
// sound is not decoded at all (it plays for no time). Play depends on
// neither, so a replay checked this way ends as it does with them.
void kitSetMeasureOnly(bool measureOnly);
bool kitMeasureOnly();

// The frame log's hooks (frame_log.cpp): the front ends report each
// presented frame and each sleep, the loaders each picture and sound.
int64_t kitNowNs();  // CLOCK_MONOTONIC
bool frameLogOn();
void frameLogPresented();
void frameLogSlept(int64_t ns);
void frameLogLoaded(const char* kind, const char* path, int64_t ns);
// What the kit holds decoded, in bytes: pictures, and sounds decoded whole.
int64_t kitImageBytes();
int64_t soundHeldBytes();

// Reads and decodes a picture file (PNG or JPEG) to width * height pixels
// 0xAARRGGBB in a std::malloc block; nullptr when it cannot. Safe on any
// thread.
uint32_t* kitDecodePictureFile(const char* path, int32_t* width, int32_t* height);
// Reads and decodes a whole Ogg Vorbis sound to interleaved 16-bit stereo in
// a std::malloc block; false when it cannot. Safe on any thread.
bool kitDecodeSoundFile(const char* path, int16_t** pcm, int64_t* frames, int32_t* rate);
// Media prepared ahead (preparation.cpp): takes what a prepared path left,
// waiting for its decoding if need be (false: not prepared; true with null
// pixels or pcm: it could not be decoded); what the preparations not taken
// hold; and the end of the worker (when all images are released).
bool kitTakePreparedPicture(const char* path, uint32_t** pixels, int32_t* width, int32_t* height);
bool kitTakePreparedSound(const char* path, int16_t** pcm, int64_t* frames, int32_t* rate);
int64_t kitPreparedBytes();
void kitStopPreparing();

// Decoded pictures and sounds kept by path for later loads of the same path
// (SetDecodedMediaKept); off drops them. Whether a picture is kept (a
// preparation of it is then not needed).
void kitKeepDecodedPictures(bool keep);
void kitKeepDecodedSounds(bool keep);
bool kitPictureKept(const char* path);

// Frees every image (ShutdownKit, HeadlessReset).
void kitReleaseAllImages();
int32_t kitLiveImageCount();

// Random generator internals, for tests: the raw 32-bit output.
uint32_t kitRandomNext32();
// Replaces the generator's 624-word state (the next output twists it first).
void kitRandomLoadState(const uint32_t words[624]);

// The size limits every picture reader applies, the decoders and the reader
// that only measures alike. Pictures larger than kMaxPictureSide on either
// side are refused like damaged ones (the game's own are at most 1024 on a
// side). Deflate turns one bit pair into at most 258 bytes, so no PNG
// unpacks to more than kMaxDeflateRatio times its size: a header that claims
// more is a lie, and is refused before any pixel memory is taken.
constexpr uint32_t kMaxPictureSide = 4096;
constexpr uint64_t kMaxDeflateRatio = 1032;
// Whether a PNG of fileSize bytes can hold the rows its header claims
// (rowBytes each, each with its filter byte).
inline bool kitPngRowsFit(uint64_t height, uint64_t rowBytes, uint64_t fileSize) {
    return height * (1 + rowBytes) <= kMaxDeflateRatio * fileSize + 64;
}

// Picture decoders (desktop/image_codecs.cpp; the web kit has its own): a PNG or a
// JPEG file in memory to width * height pixels 0xAARRGGBB in a std::malloc
// block, nullptr when the data cannot be decoded.
uint32_t* kitDecodePng(const unsigned char* data, size_t size, int32_t* width, int32_t* height);
uint32_t* kitDecodeJpeg(const unsigned char* data, size_t size, int32_t* width, int32_t* height);

// Reads a whole resource through the stream operations. Returns false when
// it cannot be opened or read. The buffer comes from std::malloc.
bool kitReadWholeResource(const char* path, unsigned char** data, size_t* size);

// Where the 640x480 picture goes in an output of outW x outH pixels: the
// largest whole-number scale that fits (any smaller scale when not even 1x
// fits), aspect kept, centred; the rest is black border.
struct KitRect {
    int32_t x, y, width, height;
};
KitRect kitPictureRect(int32_t outW, int32_t outH);

// Keyboard and joypad mapping (pure functions, so they can be tested without
// a display). Scancodes are SDL_Scancode values.
int32_t kitKeyCodeForScancode(int32_t scancode);  // 0: a key the game does not read
int32_t kitScancodeForKeyCode(int32_t code);        // 0: none
struct KitPadSnapshot {
    bool dpadUp = false, dpadDown = false, dpadLeft = false, dpadRight = false;
    int32_t axisX = 0, axisY = 0;  // left stick, -32768..32767
    // Controller buttons indexed by SDL_GameControllerButton.
    bool buttons[32] = {};
};
constexpr int32_t kPadDeadZone = 8000;
int32_t kitPadBits(const KitPadSnapshot& pad);
