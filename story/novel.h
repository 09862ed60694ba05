// The opening novel scene: pictures and message lines driven by a script.
#pragma once

void runNovelScene();
// True while the scene runs (its text box fills the foot of the screen, so
// an overlay drawn there moves out of its way).
bool novelSceneRunning();
// Starts decoding the scene's line sheet in the background (PrepareImageFile).
void prepareNovelScene();
