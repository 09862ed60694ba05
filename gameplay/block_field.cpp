// The block field: cell lookup with edge clamping, walls, push panels and
// point items, the drawing of the 7 x 9 cells around the view, and moving a
// box against the walls.
#include "gameplay/block_field.h"

#include <cmath>

#include "actors/effects.h"
#include "gameplay/play_resources.h"
#include "gameplay/play_state.h"
#include "gameplay/stage_files.h"
#include "gameplay/view.h"
#include "kit/kit.h"
#include "records/scores.h"
#include "spine/frame_service.h"


namespace {
// Answers what stands in each 96-pixel cell of world.blockField, and uses that to collect items,
// push the player, draw the blocks and stop moving boxes. World coordinates pass through
// cellIndex, then blockAt reads the cell's character. Reads outside the field are clamped, so its
// edge cells continue outwards without end, while clearBlock ignores such positions. With no cells
// loaded every read gives '.', which is no wall.
bool isWall(uint8_t ch) {
    switch (ch) {
        case 'a': case 'b': case 'c': case 'o': case 'p':
        case 'q': case 'r': case 'x': case 'y': case 'z':
            return true;
        default:
            return false;
    }
}

bool hasCells() {
    return world.blockField && world.blockField->cells && world.blockField->width > 0 && world.blockField->height > 0;
}

// Needs size > 0, which hasCells has checked for its callers; a size of 0 would give -1.
int32_t clampIndex(int32_t v, int32_t size) { return v < 0 ? 0 : (v >= size ? size - 1 : v); }
}  // namespace

int32_t cellIndex(float v) {
    // Coordinates far outside any field (or not numbers at all) still map to
    // a cell; the edge clamping of blockAt handles every index.
    if (std::isnan(v)) return 0;
    // Converting a float beyond the int32_t range is undefined, so such values are caught first.
    // 2147483520 is the largest float below 2^31.
    if (v >= 2147483520.0f) return 2147483520 / 96;
    if (v <= -2147483648.0f) return INT32_MIN / 96;
    // Both steps cut toward zero: 95.9 gives 0 and 96 gives 1, but -50 also gives 0, and -1 begins
    // at -96.
    return static_cast<int32_t>(v) / 96;
}

uint8_t blockAt(int32_t col, int32_t row) {
    if (!hasCells()) return '.';
    col = clampIndex(col, world.blockField->width);
    row = clampIndex(row, world.blockField->height);
    return world.blockField->cells[static_cast<size_t>(row) * world.blockField->width + col];
}

bool isSolidBlock(int32_t col, int32_t row) { return isWall(blockAt(col, row)); }

void clearBlock(int32_t col, int32_t row) {
    if (!hasCells()) return;
    if (col < 0 || row < 0 || col >= world.blockField->width || row >= world.blockField->height) return;
    world.blockField->cells[static_cast<size_t>(row) * world.blockField->width + col] = '.';
}

// Returns true for walls only. Panels and items act just for the player and still return false; a
// panel sets the velocity on its axis rather than adding to it.
bool touchBlock(int32_t col, int32_t row, bool byPlayer) {
    uint8_t ch = blockAt(col, row);
    if (isWall(ch)) return true;
    if (!byPlayer) return false;
    switch (ch) {
        case '<': play.playerVelX = -4.0f; break;
        case '>': play.playerVelX = 4.0f; break;
        case '^': play.playerVelY = -4.0f; break;
        case 'v': play.playerVelY = 4.0f; break;
        case 'C': case 'K': case 'T': {
            int32_t points = ch == 'C' ? 100 : 20;
            // The centre of the cell, so column 2 gives 240. Widened first, so a far-off index
            // can't overflow.
            float cx = static_cast<float>(int64_t{col} * 96 + 48);
            float cy = static_cast<float>(int64_t{row} * 96 + 48);
            addScore(static_cast<uint32_t>(points));
            spawnScorePopup(points, cx, cy);
            spawnSparkle(cx, cy);
            // Clear the cell the item was read from: outside the field that is
            // the clamped edge cell, so an edge item is collected only once.
            clearBlock(clampIndex(col, world.blockField->width), clampIndex(row, world.blockField->height));
            playSoundEffect(ch == 'C' ? SoundItemBig : SoundItemSmall);
            break;
        }
        default: break;
    }
    return false;
}

void drawBlocks() {
    // Set before the early return, so the camera target follows the scroll position on skipped
    // frames too.
    view.cameraTargetX = view.scrollX;
    view.cameraTargetY = view.scrollY;
    view.cameraStep = 1000.0f;
    // What comes after only draws.
    if (!world.blockImageTable || IsDrawingSkipped()) return;
    int32_t c0 = cellIndex(view.scrollX);
    int32_t r0 = cellIndex(view.scrollY);
    // Steps through 0, 1, 2, changing every 4 frames. Each kind has three pictures in a row, so
    // kind 5 in phase 2 uses cell 17.
    int32_t phase = static_cast<int32_t>((frameState.frameCounter / 4) % 3);
    for (int32_t r = r0 - 3; r <= r0 + 3; ++r) {
        for (int32_t c = c0 - 4; c <= c0 + 4; ++c) {
            uint8_t ch = blockAt(c, r);
            // Keeps bytes from 128 up from indexing imageKind.
            if (ch >= 128) continue;
            int32_t kind = world.blockImageTable->imageKind[ch];
            if (kind < 0 || kind > 16) continue;  // -1: not drawn; no picture past kind 16
            float x = (static_cast<float>(int64_t{c} * 96) - view.cameraX) * view.zoom + 320.0f;
            float y = (static_cast<float>(int64_t{r} * 96) - view.cameraY) * view.zoom + 240.0f;
            SetBrightness(255, 255, 255);
            SetBlend(frameState.blendMode, 255);
            DrawImageAt(x, y, playRes.blockCells[kind * 3 + phase], 1);
        }
    }
}

void moveWithBlocks(float& x, float& y, float& vx, float& vy, float halfW, float halfH) {
    x = x + vx;
    if (vx < 0) {
        float left = x - halfW;
        // Only the two corners of the leading edge are tested, which is enough while the box is no
        // taller than a cell.
        if (isSolidBlock(cellIndex(left), cellIndex(y - halfH)) ||
            isSolidBlock(cellIndex(left), cellIndex(y + halfH))) {
            int32_t c = cellIndex(left);
            x = static_cast<float>(c * 96 + 96 + halfW + 0.001);
            vx = 0;
        }
    } else if (vx > 0) {
        float right = x + halfW;
        if (isSolidBlock(cellIndex(right), cellIndex(y - halfH)) ||
            isSolidBlock(cellIndex(right), cellIndex(y + halfH))) {
            int32_t c = cellIndex(right);
            // The 0.001 keeps the edge out of the wall's cell. Against column 3 with halfW 10, x
            // becomes 277.999 and the right edge 287.999, still column 2; at exactly 288 the
            // vertical test below would take the wall for floor or ceiling.
            x = static_cast<float>(c * 96 - halfW - 0.001);
            vx = 0;
        }
    }
    // The vertical move comes second and tests with the corrected x, so sliding along a wall isn't
    // blocked by it.
    y = y + vy;
    if (vy < 0) {
        float top = y - halfH;
        if (isSolidBlock(cellIndex(x - halfW), cellIndex(top)) ||
            isSolidBlock(cellIndex(x + halfW), cellIndex(top))) {
            int32_t r = cellIndex(top);
            y = static_cast<float>(r * 96 + 96 + halfH + 0.001);
            vy = 0;
        }
    } else if (vy > 0) {
        float bottom = y + halfH;
        if (isSolidBlock(cellIndex(x - halfW), cellIndex(bottom)) ||
            isSolidBlock(cellIndex(x + halfW), cellIndex(bottom))) {
            int32_t r = cellIndex(bottom);
            y = static_cast<float>(r * 96 - halfH - 0.001);
            vy = 0;
        }
    }
}
