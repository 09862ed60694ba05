// The opening novel scene: pictures and message lines driven by a script.
#pragma once

void runNovelScene();
