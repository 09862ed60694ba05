// Sprite recipes: the text format of data-src/pictures/sprites/*.txt, in
// which characters, enemies, bosses, items and icons are drawn from shaded
// shapes and pixel-art grids on a shared palette. See
// data-src/pictures/README.md for the format.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/datagen/image_canvas.h"

struct Sprite {
    std::string name;
    int at = -1;                  // first cell index of the sheet, -1 = none
    std::vector<Canvas> frames;
};

struct Palette {
    std::map<std::string, Rgb> colours;
    bool has(const std::string& name) const { return colours.count(name) != 0; }
    Rgb get(const std::string& name) const;
};

// Reads "colour NAME #rrggbb" lines.
bool loadPalette(const std::string& path, Palette& palette);
// Renders every sprite of a recipe file, in file order.
bool loadSprites(const std::string& path, const Palette& palette, std::vector<Sprite>& out);
const Sprite* findSprite(const std::vector<Sprite>& sprites, const std::string& name);
