// A replay the page around the browser build handed the game (a link
// opened, a .tvr file dropped on it), or a .tvr named on the desktop game's
// command line (--watch): read with every bound checked, verified on the
// running game, and, once verified, watched in the replay viewer (seek,
// step back, take over). The page hears at each step what became of it
// (kit/page.h); the desktop game tells a refusal on standard error. The
// title takes it: a replay that arrives during a game waits for the title.
#pragma once

#include <string>

// Reads a shareable replay file (at most the format's largest file) and
// hands it over as the page does; false with the reason when it cannot be
// read or is too large.
bool offerReplayFile(const char* path, std::string& reason);

// True when one is waiting (the title leaves for it).
bool offeredReplayWaiting();
// Takes it and runs it: refused with its reason, or verified (the line and
// the time the check took), then played, then back to the caller.
void runOfferedReplay();
