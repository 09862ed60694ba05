// The name-entry screen: the grid, the cursor walking it with wrap-round,
// the name field with its blinking caret, and the hint line, all in the
// share sheet's character cells.
#include "shell/name_entry.h"

#include "kit/kit.h"
#include "shell/share_notice.h"
#include "spine/audio.h"
#include "spine/frame_service.h"
#include "spine/input.h"

namespace {
// Lets the player spell a name by walking a grid of cells. runNameEntry loops once a frame: it
// moves the cursor, applies a press through applyNameGridPress, then draws the result.
// nameGridCell turns a cell into a character or an action code, and the codes never clash with the
// grid's own characters. Edits go to a private copy, so the caller's name changes only when END is
// accepted.
const char* const kGrid[kNameGridRows - 1] = {
    "ABCDEFGHIJKLM", "NOPQRSTUVWXYZ", "abcdefghijklm", "nopqrstuvwxyz", "0123456789-_.",
};
// The last row's three actions span the columns 0-3, 4-8 and 9-12.
int32_t actionOf(int32_t column) { return column < 4 ? 0 : column < 9 ? 1 : 2; }
// Indexed by actionOf, in the same order as kActionNames.
const char kActions[3] = {' ', '\b', '\n'};
const char* const kActionNames[3] = {"SPACE", "DEL", "END"};
constexpr float kGridX = 104.0f, kGridY = 196.0f, kCellW = 33.0f, kCellH = 34.0f;
}  // namespace

char nameGridCell(int32_t row, int32_t column) {
    if (row < 0 || row >= kNameGridRows || column < 0 || column >= kNameGridColumns) return 0;
    if (row == kNameGridRows - 1) return kActions[actionOf(column)];
    return kGrid[row][column];
}

// DEL on an empty name does nothing, and END on an empty name returns false, so the entry goes on.
bool applyNameGridPress(int32_t row, int32_t column, std::string& name) {
    const char c = nameGridCell(row, column);
    if (c == '\n') return !name.empty();
    if (c == '\b') {
        if (!name.empty()) name.pop_back();
        return false;
    }
    // No leading space, no two spaces in a row, nothing past the bound.
    if (c == ' ' && (name.empty() || name.back() == ' ')) return false;
    // A cell outside the grid gives 0 and adds nothing.
    if (c != 0 && name.size() < kNameEntryMaxLength) name += c;
    return false;
}

bool runNameEntry(std::string& name) {
    loadShareNotice();
    std::string edited;
    // The starting name may hold anything: bytes outside printable ASCII are dropped and the rest
    // is cut to twelve characters.
    for (char c : name)
        if (c >= 32 && c < 127 && edited.size() < kNameEntryMaxLength) edited += c;
    int32_t row = 0, column = 0;
    bool done = false;
    for (int32_t frame = 0; !serviceFrame(); ++frame) {
        const uint8_t* b = input.buttonState;
        const int32_t oldRow = row, oldColumn = column;
        // Adding the row count less one keeps the remainder from going negative: row 0 goes to (0
        // + 5) % 6 = 5.
        if (b[ButtonUp] == 1) row = (row + kNameGridRows - 1) % kNameGridRows;
        if (b[ButtonDown] == 1) row = (row + 1) % kNameGridRows;
        if (b[ButtonLeft] == 1) {
            // On the action row a step goes to the first column of the neighbouring action, not to
            // the next column. From column 6 (DEL), left gives 0 (SPACE) and right gives 9 (END).
            column = row == kNameGridRows - 1 ? (actionOf(column) == 0 ? 9 : actionOf(column) == 1 ? 0 : 4)
                                              : (column + kNameGridColumns - 1) % kNameGridColumns;
        }
        if (b[ButtonRight] == 1) {
            column = row == kNameGridRows - 1 ? (actionOf(column) == 0 ? 4 : actionOf(column) == 1 ? 9 : 0)
                                              : (column + 1) % kNameGridColumns;
        }
        if (row != oldRow || column != oldColumn) playMenuSound(music.selectSound);
        if (b[ButtonFirst] == 1) {
            const bool end = nameGridCell(row, column) == '\n';
            if (applyNameGridPress(row, column, edited)) {
                playMenuSound(music.okSound);
                done = true;
                break;
            }
            playMenuSound(end ? music.cancelSound : music.selectSound);
            // After the bound is reached the cursor goes to END.
            if (edited.size() == kNameEntryMaxLength && !end) row = kNameGridRows - 1, column = 9;
        }
        if (b[ButtonSecond] == 1) {
            // With nothing left to take back, the same button leaves the screen, and done stays
            // false.
            if (edited.empty()) {
                playMenuSound(music.cancelSound);
                break;
            }
            edited.pop_back();
            playMenuSound(music.cancelSound);
        }

        drawImageTinted(music.systemBackImage, 0.0f, 0.0f, 255, 255, 255, 255);
        // Centred on x = 320 by half a character's 11 pixels times the length: 22 characters start
        // at 320 - 121 = 199. A changed text needs its count changed too.
        drawShareText("YOUR NAME ON THE BOARD", 320.0f - 5.5f * 22, 70.0f, 255, 210, 63);
        drawSharePanel(180, 110, 460, 150);
        std::string shown = edited;
        // The caret shows for 15 frames and hides for 15; a full name has none, as nothing more
        // fits.
        if (edited.size() < kNameEntryMaxLength && (frame / 15) % 2 == 0) shown += '_';
        // Placed by the longest name, not the current one, so the text does not shift as it grows.
        drawShareText(shown, 320.0f - 5.5f * static_cast<float>(kNameEntryMaxLength), 121.0f);
        for (int32_t r = 0; r < kNameGridRows - 1; ++r)
            for (int32_t c = 0; c < kNameGridColumns; ++c) {
                const bool here = r == row && c == column;
                const float x = kGridX + kCellW * static_cast<float>(c), y = kGridY + kCellH * static_cast<float>(r);
                if (here) drawSharePanel(static_cast<int32_t>(x) - 4, static_cast<int32_t>(y) - 6,
                                         static_cast<int32_t>(x) + 19, static_cast<int32_t>(y) + 24);
                drawShareText(std::string(1, kGrid[r][c]), x + 2.0f, y, here ? 255 : 200, here ? 210 : 200, here ? 63 : 200);
            }
        for (int32_t a = 0; a < 3; ++a) {
            // These spans repeat the ones in actionOf and must change with them, or the highlight
            // and the action would disagree.
            const int32_t first = a == 0 ? 0 : a == 1 ? 4 : 9, last = a == 0 ? 3 : a == 1 ? 8 : 12;
            const float x = kGridX + kCellW * static_cast<float>(first);
            const float w = kCellW * static_cast<float>(last - first + 1) - 10.0f;
            const float y = kGridY + kCellH * static_cast<float>(kNameGridRows - 1) + 6.0f;
            const bool here = row == kNameGridRows - 1 && actionOf(column) == a;
            if (here) drawSharePanel(static_cast<int32_t>(x) - 4, static_cast<int32_t>(y) - 6,
                                     static_cast<int32_t>(x + w), static_cast<int32_t>(y) + 24);
            const std::string label = kActionNames[a];
            // Centres the label in its span: SPACE is 55 pixels in a width of 4 * 33 - 10 = 122,
            // so it starts 33.5 pixels in.
            drawShareText(label, x + (w - 11.0f * static_cast<float>(label.size())) / 2.0f, y, here ? 255 : 200,
                          here ? 210 : 200, here ? 63 : 200);
        }
        drawShareText("Arrows: choose   Z: take   X: take back", 320.0f - 5.5f * 39, 420.0f, 170, 170, 190);
    }
    // Every way out of the loop comes through here, which pairs the release with the load at the
    // start.
    releaseShareNotice();
    if (done) name = edited;
    return done;
}
