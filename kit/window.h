// The kit's start-up, window and drawing: the settings made before InitKit,
// the window and its mode, why a start failed and the message box that says
// so, and the drawing into the 640x480 back buffer that PresentFrame shows.
// Part of kit/kit.h.
#pragma once

#include <cstdint>

// The size of the back buffer, before InitKit; only 640x480 is accepted.
// The picture is always 32-bit and paced by the game, not the display.
int32_t SetScreenMode(int32_t width, int32_t height);
int32_t ChangeWindowMode(int32_t windowed);  // 1 windowed, 0 full screen; at once once running
// The window mode now (Alt+Enter switches it too): 1 windowed, 0 full screen.
int32_t GetWindowMode();
int32_t SetWindowTitle(const char* utf8Title);  // the window's caption, before InitKit
int32_t SetAllowMultipleInstances(int32_t allowed);  // 0: a second copy's InitKit fails
int32_t SetWindowScale(double factor);  // the window's size, times 640x480; at once once running
int32_t SetVSyncWait(int32_t wait);     // 1: PresentFrame waits for the display's refresh
// 1: a full-screen window stays up when another window takes the focus (the
// game runs on either way).
int32_t SetRunWhileInactive(int32_t flag);
// Accepted with no effect on our platforms (kit/settings.cpp says why): the
// kit's own log file, the icon resource, the system's task-switching keys.
int32_t SetLogOutput(int32_t enabled);
int32_t SetWindowIconResource(int32_t resourceId);
int32_t SuppressSystemKeys(int32_t flag);
// Opens the window, the audio device and the joypads with the settings
// above; -1 when it cannot (KitInitFailure says why).
int32_t InitKit();
// Releases every image and sound and closes what InitKit opened.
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

// Drawing. Colours are MakeColor values; rectangles (x1, y1, x2, y2) have
// their right and bottom edges exclusive. Everything drawn passes the blend,
// the brightness and the clip area set last.
// fill 1 fills the rectangle, 0 draws its outline one pixel wide.
int32_t DrawRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, int32_t fill);
uint32_t MakeColor(int32_t r, int32_t g, int32_t b);  // each clamped to 0..255
// Mode 0 draws over, 1 blends with the parameter as the opacity, 2 adds the
// colour scaled by the parameter; the parameter is clamped to 0..255, and
// any other mode is refused.
int32_t SetBlend(int32_t mode, int32_t parameter);
int32_t SetBrightness(int32_t r, int32_t g, int32_t b);  // per channel, 255 unchanged, 0 black
// Pictures are drawn unscaled, so filtering never applies: modes 0 and 1
// (nearest, bilinear) are accepted, any other refused (kit/settings.cpp).
int32_t SetSamplingMode(int32_t mode);
int32_t SetRenderTarget(int32_t target);  // -2: the back buffer, the only target
int32_t SetClipArea(int32_t x1, int32_t y1, int32_t x2, int32_t y2);  // cut to the screen
// Shows the back buffer in the window; the back buffer is not cleared.
int32_t PresentFrame();
// While set (1), every drawing operation does nothing; images still load.
// For frames that are played but not shown (a replay run ahead or fast).
int32_t SetDrawingSkipped(int32_t skip);
int32_t IsDrawingSkipped();
// Keeps a copy of the back buffer as it stands, and puts it back: a picture
// shown again and again (a replay held still) with something new over it.
int32_t KeepBackBuffer();
int32_t RestoreBackBuffer();
