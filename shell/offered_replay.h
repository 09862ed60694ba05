// A replay the page around the browser build handed the game (a link
// opened, a .tvr file dropped on it): read with every bound checked, verified
// on the running game, and, once verified, played with the replay label. The
// page hears at each step what became of it (kit/page.h). The title takes
// it: a replay that arrives during a game waits for the title.
#pragma once

// True when one is waiting (the title leaves for it).
bool offeredReplayWaiting();
// Takes it and runs it: refused with its reason, or verified (the line and
// the time the check took), then played, then back to the caller.
void runOfferedReplay();
