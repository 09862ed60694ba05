// The multimedia kit: the one door through which the game reaches the window,
// drawing, sound, input, random numbers, the clock and the resource file layer.
// Each concern has its own header (window.h: start-up, window and drawing;
// images.h; sound.h; input.h; clock.h: time, random numbers, the frame log;
// files.h: the program's directory, memory and resources/streams.h; page.h:
// the page around the browser build; net.h: HTTP requests off the frame
// loop and secure random bytes); this
// one includes them all.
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

#include "kit/clock.h"
#include "kit/files.h"
#include "kit/images.h"
#include "kit/input.h"
#include "kit/net.h"
#include "kit/page.h"
#include "kit/sound.h"
#include "kit/window.h"
