/*
 * Defines makeScreens and makeStoryPictures as empty functions that ignore their job.
 */
#include "tools/datagen/picture_common.h"
void makeScreens(PictureJob&) {}
void makeStoryPictures(PictureJob&) {}
