// Placeholder until the music room is built.
#include "story/music_room.h"

void runMusicRoom() {}
