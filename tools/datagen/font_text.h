// Text rendered into pictures with FreeType (DejaVu fonts): the one look of
// every word the player reads - a vertical colour gradient, a dark outline
// and an optional drop shadow.
#pragma once

#include <string>

#include "tools/datagen/image_canvas.h"

struct TextStyle {
    std::string font = "DejaVuSans-Bold.ttf";
    float size = 24;          // pixel height of the em
    Rgb top{1, 1, 1};         // fill colour at the top of the letters
    Rgb bottom{1, 1, 1};      // ... and at the baseline
    float outline = 2;        // outline width in pixels, 0 for none
    Rgb outlineColour{0.08f, 0.05f, 0.15f};
    float shadow = 0;         // drop shadow offset in pixels, 0 for none
    float tracking = 0;       // extra pixels between letters
};

enum class Align { Left, Centre, Right };

// The folder of the fonts (default /usr/share/fonts/truetype/dejavu).
void setFontDirectory(const std::string& dir);
// Width in pixels of the text at the style's size (outline excluded).
float measureText(const std::string& text, const TextStyle& style);
// Draws text with its baseline at y; x is the left, centre or right edge.
void drawText(Canvas& c, float x, float baselineY, const std::string& text, const TextStyle& style,
              Align align = Align::Left);
// Draws text centred in the box, shrinking the size until it fits.
void drawTextInBox(Canvas& c, float x, float y, float w, float h, const std::string& text,
                   TextStyle style, Align align = Align::Centre);
// The largest size (at most the style's) at which the text fits the box.
float fitTextSize(const std::string& text, TextStyle style, float w, float h);
// True when FreeType and the fonts could be opened.
bool fontsAvailable();
