// Shared pieces of the picture generators: the job (paths, palette,
// failures), saving by extension, sprite loading and the house text styles.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/datagen/font_text.h"
#include "tools/datagen/image_canvas.h"
#include "tools/datagen/image_sprite.h"

struct PictureJob {
    std::string src;  // data-src
    std::string out;  // data/res
    Palette palette;
    int failures = 0;
    void fail(const std::string& what);
};

// Saves under data/res: ".png" keyed with magenta, ".jpg" at quality 90.
void savePicture(PictureJob& job, const std::string& relPath, const Canvas& c);
// Writes a text file under data/res.
void saveText(PictureJob& job, const std::string& relPath, const std::string& text);
// Renders data-src/pictures/sprites/<file>.
std::vector<Sprite> loadSpriteFile(PictureJob& job, const std::string& file);
const Sprite& needSprite(PictureJob& job, const std::vector<Sprite>& sprites, const std::string& name);
// Non-empty lines of data-src/<relPath> without "#" comments, trimmed.
std::vector<std::string> readSourceLines(PictureJob& job, const std::string& relPath);

// House styles: headings in warm gold, body text in white-to-sky, both with
// the ink outline of the palette.
TextStyle headingStyle(float size);
TextStyle bodyStyle(float size);
TextStyle plainStyle(float size, Rgb colour);

// Renders the "layer" / "scene" pictures of a recipe file such as
// pictures/backgrounds.txt, keyed by name ("game/back0a.jpg", "title", ...).
std::map<std::string, Canvas> renderSceneFile(PictureJob& job, const std::string& relPath);

// The picture groups.
void makeCharaAndEffects(PictureJob& job);
void makeEnemySheets(PictureJob& job);
void makeBlocks(PictureJob& job);
void makeBackgrounds(PictureJob& job);
void makeScreens(PictureJob& job);
void makeStoryPictures(PictureJob& job);
