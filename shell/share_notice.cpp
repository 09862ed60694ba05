// The shareable replay notice: its sheet's cells, the path wrapped into
// lines of character cells, and the panel in the ink and gold of the
// menus.
#include "shell/share_notice.h"

#include "kit/kit.h"
#include "spine/frame_service.h"

namespace {
constexpr const char* kSheetPath = "data/res/score/share.png";
// Top of each message line within the sheet, in the order of the line numbers passed to
// drawShareLine. Each cell is 24 high, so neighbouring values must be at least that far apart.
constexpr float kLineY[kShareLineCount] = {0, 26, 52, 76, 100, 126};
// Codes 32 to 126, the printable ASCII range.
constexpr int32_t kFirstCharacter = 32, kCharacterCount = 95;
constexpr int32_t kPathColumns = 55;  // 55 cells of 11 pixels in the panel
constexpr int32_t kPathLines = 3;

// Below zero means not loaded, which drawShareText tests before drawing.
int32_t sheet = -1;
int32_t lines[kShareLineCount];
int32_t characters[kCharacterCount];

// A fill of 1 paints the inside and 0 only the outline, so callers draw the dark box first and the
// gold frame over it.
void panelBox(int32_t red, int32_t green, int32_t blue, int32_t alpha, int32_t fill) {
    SetBrightness(255, 255, 255);
    SetBlend(frameState.blendMode, alpha);
    DrawRectangle(8, 392, 632, 478, MakeColor(red, green, blue), fill);
}

// The position follows the byte index, so a skipped character still leaves its space. The cast to
// unsigned char keeps bytes above 127 from turning negative.
void drawCharacters(const std::string& text, float x, float y) {
    for (size_t i = 0; i < text.size(); ++i) {
        const int32_t c = static_cast<unsigned char>(text[i]) - kFirstCharacter;
        if (c <= 0 || c >= kCharacterCount) continue;  // a space, or nothing drawable
        drawImageTinted(characters[c], x + static_cast<float>(kShareCharacterWidth * static_cast<int32_t>(i)), y, 255,
                        255, 255, 255);
    }
}
}  // namespace

void loadShareNotice() {
    sheet = loadImageKeyed(kSheetPath);
    for (int32_t i = 0; i < kShareLineCount; ++i) lines[i] = DeriveSubImage(0, static_cast<int32_t>(kLineY[i]), 498, 24, sheet);
    // The character cells stand 32 to a row from y 180 down. For example, 'A' is code 65, so i =
    // 33: second row, second column, at x 11.
    for (int32_t i = 0; i < kCharacterCount; ++i)
        characters[i] = DeriveSubImage(kShareCharacterWidth * (i % 32), 180 + kShareCharacterHeight * (i / 32),
                                       kShareCharacterWidth, kShareCharacterHeight, sheet);
}

// The cells go before the sheet they were cut from, and the handles return to -1, so drawShareText
// draws nothing until the next load.
void releaseShareNotice() {
    for (int32_t& cell : lines) {
        DeleteImage(cell);
        cell = -1;
    }
    for (int32_t& cell : characters) {
        DeleteImage(cell);
        cell = -1;
    }
    DeleteImage(sheet);
    sheet = -1;
}

// With width 8, "data/replays/a.rpy" becomes "data/", "replays/" and "a.rpy". With only two lines
// allowed, the beginning is lost and the first line becomes "...lays/". A width below 4 has no
// room for the dots and one character, so it gives no lines.
std::vector<std::string> wrapPathText(const std::string& path, size_t width, size_t maxLines) {
    std::vector<std::string> out;
    if (width < 4 || maxLines == 0) return out;
    std::string text;
    // Works byte by byte, so a character stored in several bytes becomes several question marks.
    for (unsigned char c : path) text += c >= 32 && c < 127 ? static_cast<char>(c) : '?';
    // Lines from the end, so that a path too long loses its beginning.
    std::vector<std::string> reversed;
    size_t end = text.size();
    while (end > 0 && reversed.size() < maxLines) {
        size_t start = end > width ? end - width : 0;
        if (start > 0) {
            // Break after a '/' in the line's first half, counted from its end.
            for (size_t at = start; at < start + width / 2 && at < end; ++at) {
                // The search runs only when start is above 0, so at - 1 is a valid index. The
                // break also stays before end, so no line is empty and the outer loop always moves
                // on.
                if (text[at - 1] == '/') {
                    start = at;
                    break;
                }
            }
        }
        reversed.push_back(text.substr(start, end - start));
        end = start;
    }
    // Text is left over only when the lines ran out; the dots then replace as much of the top
    // line's beginning as needed to stay within the width.
    if (end > 0) {
        std::string& first = reversed.back();
        first = "..." + (first.size() + 3 > width ? first.substr(first.size() + 3 - width) : first);
    }
    out.assign(reversed.rbegin(), reversed.rend());
    return out;
}

void drawShareLine(int32_t line, float x, float y) {
    if (line < 0 || line >= kShareLineCount) return;
    drawImageTinted(lines[line], x, y, 255, 255, 255, 255);
}

void drawShareMaking() {
    panelBox(28, 20, 48, 255, 1);
    panelBox(255, 210, 63, 255, 0);
    drawShareLine(ShareLineMaking, 20, 420);
}

void drawShareNotice(const ShareSaving& result) {
    panelBox(28, 20, 48, 255, 1);
    panelBox(255, 210, 63, 255, 0);
    switch (result.kind) {
        case ShareSaving::Saved:
        case ShareSaving::NotWritten: {
            const bool saved = result.kind == ShareSaving::Saved;
            drawShareLine(saved ? ShareLineSaved : ShareLineUnsaved, 20, saved ? 396.0f : 394.0f);
            // An unwritten file needs a second message line, so its path gets two lines instead of
            // three.
            const std::vector<std::string> path = wrapPathText(result.path, kPathColumns, saved ? kPathLines : 2);
            // This is the top for a path that fills its lines; a shorter one is moved down by half
            // the unused height. One line out of three moves down by one character height.
            float y = saved ? 420.0f : 436.0f;
            if (!saved) drawShareLine(ShareLineUnwritten, 20, 414);
            // The last lines of the panel, whatever their number.
            y += static_cast<float>(kShareCharacterHeight) * static_cast<float>((saved ? kPathLines : 2) - static_cast<int32_t>(path.size())) / 2.0f;
            for (const std::string& line : path) {
                drawCharacters(line, 20, y);
                y += kShareCharacterHeight;
            }
            break;
        }
        case ShareSaving::NotMade:
            drawShareLine(ShareLineUnsaved, 20, 404);
            drawShareLine(ShareLineUnmade, 20, 434);
            break;
        case ShareSaving::GivenToPage:
            drawShareLine(ShareLineOnPage, 20, 420);
            break;
    }
}

// Unlike drawCharacters, this shows an undrawable byte as '?', and it may be called before the
// sheet is loaded.
void drawShareText(const std::string& text, float x, float y, int32_t red, int32_t green, int32_t blue) {
    if (sheet < 0) return;
    for (size_t i = 0; i < text.size(); ++i) {
        int32_t c = static_cast<unsigned char>(text[i]) - kFirstCharacter;
        if (c == 0) continue;
        if (c < 0 || c >= kCharacterCount) c = '?' - kFirstCharacter;
        drawImageTinted(characters[c], x + static_cast<float>(kShareCharacterWidth * static_cast<int32_t>(i)), y, 255,
                        red, green, blue);
    }
}

void drawSharePanel(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    SetBrightness(255, 255, 255);
    SetBlend(frameState.blendMode, 255);
    // The fill must come before the outline, or it would cover it.
    DrawRectangle(x1, y1, x2, y2, MakeColor(28, 20, 48), 1);
    DrawRectangle(x1, y1, x2, y2, MakeColor(255, 210, 63), 0);
}

// Fills each line with as many words as fit. With width 8, "send the replay" gives "send the" (4 +
// 1 + 3 = 8, just fitting) and "replay".
std::vector<std::string> wrapWords(const std::string& text, size_t width, size_t maxLines) {
    std::vector<std::string> lines;
    if (width < 4 || maxLines == 0) return lines;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        at = end + 1;
        while (word.size() > width) {  // a word longer than a line is cut
            // The line begun so far is finished first, to keep the text in order. The rest of a
            // cut word, at most one line long, then goes on as an ordinary word.
            if (!line.empty()) lines.push_back(line), line.clear();
            lines.push_back(word.substr(0, width));
            word.erase(0, width);
        }
        if (!line.empty() && line.size() + 1 + word.size() > width) lines.push_back(line), line.clear();
        // Repeated spaces give empty words, which are skipped, so words are joined by one space.
        if (!word.empty()) line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    if (lines.size() > maxLines) {
        lines.resize(maxLines);
        std::string& last = lines.back();
        // Shortened only if the dots would not fit: with width 8 and one line allowed, "send the"
        // becomes "send ...".
        if (last.size() + 3 > width) last.resize(width - 3);
        last += "...";
    }
    return lines;
}
