// The opening novel scene: pictures and message lines driven by a script.
#pragma once

void runNovelScene();
// Starts decoding the scene's line sheet in the background (PrepareImageFile).
void prepareNovelScene();
