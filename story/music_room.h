// The music room: the game's tracks, listed and played on request.
#pragma once

void runMusicRoom();
