// The play state of the running game and its play resources' handles.
#include "gameplay/play_state.h"

PlayState play;
PlayWorld world;
PlayResources playRes;
