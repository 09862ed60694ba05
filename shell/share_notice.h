// What a screen says about a shareable replay it saved: a panel at the
// bottom of the screen with a line from "data/res/score/share.png" and the
// path of the file, drawn character by character from the sheet's cells
// (a path cannot be known ahead, so it is not a picture of its own).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/share_saving.h"

// The sheet's lines, in the order of their cells.
enum ShareLine : int32_t {
    ShareLineSaved = 0,
    ShareLineUnsaved = 1,
    ShareLineUnwritten = 2,
    ShareLineUnmade = 3,
    ShareLineMaking = 4,
    ShareLineOnPage = 5,
    kShareLineCount = 6,
};
constexpr int32_t kShareCharacterWidth = 11;
constexpr int32_t kShareCharacterHeight = 18;

void loadShareNotice();
void releaseShareNotice();

// A path in lines of at most `width` characters, filled from the end and
// broken after a '/' where one falls in the first half of a full line (else
// where the line is full), at most `maxLines` lines; a longer path loses its beginning, shown as "...",
// so the file's name always shows. Bytes that are not printable ASCII
// become '?'.
std::vector<std::string> wrapPathText(const std::string& path, size_t width, size_t maxLines);

// The panel for a result (nothing for none), or the "making" line alone.
void drawShareNotice(const ShareSaving& result);
void drawShareMaking();
// One line of the sheet at (x, y).
void drawShareLine(int32_t line, float x, float y);

// Text in the sheet's character cells at (x, y), tinted (printable ASCII;
// any other byte shows as '?'); and a panel in the menus' ink with a gold
// edge. Both need the sheet loaded (loadShareNotice).
void drawShareText(const std::string& text, float x, float y, int32_t red = 255, int32_t green = 255,
                   int32_t blue = 255);
void drawSharePanel(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Words in lines of at most `width` characters, at most `maxLines` (the
// last one cut with "..." when the text is longer).
std::vector<std::string> wrapWords(const std::string& text, size_t width, size_t maxLines);
