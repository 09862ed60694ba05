#include "tools/datagen/picture_common.h"
void makeBlocks(PictureJob&) {}
void makeBackgrounds(PictureJob&) {}
void makeScreens(PictureJob&) {}
void makeStoryPictures(PictureJob&) {}
