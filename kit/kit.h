// The multimedia kit: the one door through which the game reaches the window,
// drawing, sound, input, random numbers, the clock and the resource file layer.
//
// Plain free functions. Every operation returns 0 for success and -1 for
// failure unless stated otherwise. Images and sounds are integer handles;
// -1 is "no handle" and every operation given -1 fails harmlessly.
// Coordinates are pixels of the 640x480 back buffer, origin top-left.
// Rectangles are (x1, y1, x2, y2) with the right and bottom edges exclusive.
//
// The implementations are chosen at link time: kit_sdl (the game, a real
// window and sound device), kit_headless (tests and tools: no window, no
// audio device, a virtual clock; see kit/kit_headless.h), and in the browser
// build kit_web (a canvas, Web Audio; see kit/web/web_kit.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Start-up, window and shutdown --------------------------------------
int32_t SetScreenMode(int32_t width, int32_t height, int32_t colourBits, int32_t refreshHz);
int32_t ChangeWindowMode(int32_t windowed);  // 1 windowed, 0 full screen; at once once running
// The window mode now (Alt+Enter switches it too): 1 windowed, 0 full screen.
int32_t GetWindowMode();
int32_t SetWindowTitle(const char* utf8Title);
int32_t SetLogOutput(int32_t enabled);
int32_t SetAllowMultipleInstances(int32_t allowed);  // 0: a second copy's InitKit fails
int32_t SetUseResourceArchives(int32_t use);
int32_t SetWindowScale(double factor);  // the window's size, times 640x480; at once once running
int32_t SetVSyncWait(int32_t wait);
int32_t SetWindowIconResource(int32_t resourceId);
int32_t SetRunWhileInactive(int32_t flag);
int32_t SuppressSystemKeys(int32_t flag);
int32_t InitKit();
int32_t SetArchiveExtension(const char* extension);
int32_t SetArchiveKey(const char* key);  // nullptr: no key string
int32_t ShutdownKit();
int32_t PumpMessages();  // -1 once the window has been closed

// Why the last InitKit failed: KitInitOk when it did not, KitInitAnotherCopy
// when another copy of the program holds the single-instance lock (a second
// start, which ends quietly), KitInitNoDisplay when the window, graphics or
// window system could not be opened (KitInitError() says what SDL said).
enum KitInitOutcome : int32_t { KitInitOk = 0, KitInitAnotherCopy = 1, KitInitNoDisplay = 2 };
int32_t KitInitFailure();
const char* KitInitError();

// Tells the player why the program cannot go on: the text as one line on
// standard error and, where a window system is there, in a message box
// (returns once it is closed). Works before InitKit and after ShutdownKit.
int32_t ShowErrorMessage(const char* text);

// Makes the directory that holds the running executable the current
// directory, so that the relative "data/..." paths work wherever the game is
// started from. Called by the entry point before anything else.
int32_t EnterProgramDirectory();

// The directory relative resource paths ("data/res/...") start from; nullptr
// or "" for the current directory. A relative directory is taken from the
// current directory at the time of the call.
int32_t SetResourceRoot(const char* directory);
// The directory that holds the running executable, into out (a
// NUL-terminated absolute path); -1 when it cannot be found or does not fit.
int32_t GetProgramDirectory(char* out, size_t size);

// ---- Memory --------------------------------------------------------------
void* KitAlloc(size_t size, const char* sourceName, int32_t line);
void KitFree(void* pointer);

// ---- Resource streams (read only) ----------------------------------------
// OpenStream returns a handle, 0 on failure.
int32_t OpenStream(const char* path, int32_t async);
int32_t ReadStream(void* buffer, int32_t byteCount, int32_t stream);  // bytes delivered
int32_t StreamAtEnd(int32_t stream);                                   // 1 at end, else 0
int32_t CloseStream(int32_t stream);
int64_t StreamTell(int32_t stream);
int64_t StreamSeek(int32_t stream, int64_t offset, int32_t origin);  // 0 start, 1 current, 2 end
int64_t StreamSize(int32_t stream);

// ---- Time, date and random numbers ---------------------------------------
struct KitDateTime {
    int32_t year, month, day, hour, minute, second;
};
int32_t GetLocalDateTime(KitDateTime* out);
int32_t RandomUpTo(int32_t n);  // MT19937, high 32 bits of output * (n + 1)
int32_t SeedRandom(int32_t seed);

// The timer calls the frame pacing was written against: a monotonic
// millisecond clock and a millisecond sleep.
uint32_t timeBeginPeriod(uint32_t ms);
uint32_t timeEndPeriod(uint32_t ms);
uint32_t timeGetTime();
uint32_t SleepEx(uint32_t ms, int32_t alertable);

// ---- Input ---------------------------------------------------------------
// Key codes are the DirectInput numbers of the keys (the PC keyboard's scan
// codes, with 128 added for the extended keys). The kit reads the letters,
// digits, arrows, Space, Enter, Tab, Backspace, Shift, Ctrl, Alt, the
// punctuation keys, the keypad, Home, End, Page Up/Down, Insert and Delete;
// the game names a few.
enum KitKeyCode : int32_t {
    KEY_ESCAPE = 1,
    KEY_P = 25,
    KEY_Z = 44,
    KEY_X = 45,
    KEY_SPACE = 57,
    KEY_HOME = 199,
    KEY_UP = 200,
    KEY_PAGE_UP = 201,
    KEY_LEFT = 203,
    KEY_RIGHT = 205,
    KEY_END = 207,
    KEY_DOWN = 208,
    KEY_PAGE_DOWN = 209,
};
int32_t IsKeyDown(int32_t keyCode);
// Bit 0 down, 1 left, 2 right, 3 up; pad button n (0..23) is bit 4 + n.
int32_t ReadPadState(int32_t inputNumber);

// ---- Images and drawing --------------------------------------------------
int32_t SetTransparentColor(int32_t r, int32_t g, int32_t b);
int32_t LoadImageFile(const char* path, int32_t flags);
// Starts decoding a picture in the background, so that a later LoadImageFile
// of the same path finds it decoded (the colour key is applied then). A
// prepared picture is taken by one load; -1 when too much waits untaken.
int32_t PrepareImageFile(const char* path);
int32_t DeriveSubImage(int32_t x, int32_t y, int32_t width, int32_t height, int32_t source);
int32_t DeleteImage(int32_t handle, int32_t flags);
int32_t GetImageSize(int32_t handle, int32_t* width, int32_t* height);
int32_t DrawImageAt(float x, float y, int32_t handle, int32_t transparent);
int32_t DrawRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, int32_t fill);
uint32_t MakeColor(int32_t r, int32_t g, int32_t b);
int32_t SetBlend(int32_t mode, int32_t parameter);  // 0 none, 1 alpha, 2 additive
int32_t SetBrightness(int32_t r, int32_t g, int32_t b);
int32_t SetSamplingMode(int32_t mode);
int32_t SetRenderTarget(int32_t target);  // -2: the back buffer
int32_t SetClipArea(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int32_t PresentFrame();
// While set (1), every drawing operation does nothing; images still load.
// For frames that are played but not shown (a replay run ahead or fast).
int32_t SetDrawingSkipped(int32_t skip);
int32_t IsDrawingSkipped();
// Keeps a copy of the back buffer as it stands, and puts it back: a picture
// shown again and again (a replay held still) with something new over it.
int32_t KeepBackBuffer();
int32_t RestoreBackBuffer();

// ---- Sound ---------------------------------------------------------------
enum SoundLoadMode : int32_t {
    SoundDecodedAtLoad = 0,
    SoundStreamed = 3,  // decoded while playing
};
int32_t SetSoundLoadMode(int32_t mode);  // a SoundLoadMode
int32_t LoadSoundFile(const char* path, int32_t copies, int32_t reserved);
// As PrepareImageFile, for a sound that will be loaded SoundDecodedAtLoad.
int32_t PrepareSoundFile(const char* path);
// While set (1), pictures and sounds decoded at load are kept by path, and a
// later load of the same path takes them instead of decoding again (a
// replay played again from its start for a seek); 0 drops what is kept.
int32_t SetDecodedMediaKept(int32_t keep);
// Drops every prepared picture and sound not taken yet.
int32_t ForgetPreparedMedia();
enum SoundPlayType : int32_t {
    PlayAndWait = 0,  // returns once the sound has finished
    PlayOnce = 1,     // once, in the background
    PlayLooping = 3,
};
int32_t StartSound(int32_t handle, int32_t playType, int32_t restart);  // a SoundPlayType
// Which StartSound calls do nothing (and report success): none, the
// one-shot plays of sounds decoded at load (effects), or every start.
enum SoundStartSkip : int32_t { SkipNoSounds = 0, SkipEffectSounds = 1, SkipAllSounds = 2 };
int32_t SetSoundStartsSkipped(int32_t which);  // a SoundStartSkip
int32_t HaltSound(int32_t handle);
int32_t IsSoundPlaying(int32_t handle);  // 1 playing, 0 not, -1 invalid handle
int32_t SetSoundLevel(int32_t volume, int32_t handle);  // 0..10000
int32_t ReleaseSound(int32_t handle, int32_t flags);
// The player's volumes, 0..100 percent: they scale what the mixer puts out
// for streamed sounds (music) and for sounds decoded at load (effects),
// nothing else. Both start at 100.
int32_t SetMixerVolumes(int32_t musicPercent, int32_t effectsPercent);

// ---- Frame log -----------------------------------------------------------
// A text file with one line per presented frame (when it was presented, how
// long it worked and slept, the pictures and sounds loaded in it, the notes
// below) and the memory held every 100 frames; for measuring smoothness.
// Off until opened; -1 when the file cannot be written.
int32_t OpenFrameLog(const char* path);
int32_t CloseFrameLog();
// What the game is doing, written on the next presented frame's line
// ("stage 2", "screen title"). Does nothing while no log is open.
int32_t NoteFrameEvent(const char* text);
