// Sprite sheets: the drifter (game/chara.png), the effect sheet with HUD and
// popup digits and the spark (game/effect.png), and the five enemy sheets
// (game/enemy0..4.png) assembled from the sprite recipes.
#include <algorithm>
#include <cmath>
#include <string>

#include "tools/datagen/picture_common.h"

namespace {

// Draws the sprite sheets by loading recipes from text files, composing their frames into a fixed
// grid of cells and saving the result through the shared PictureJob. A sprite's frames fill
// consecutive cells from its at value, and a cell function turns a cell number into pixels. A
// negative at keeps a sprite out of the grid, so its caller can place it by hand. Running past the
// last cell reports a failure, while frames already placed stay on the sheet.
void placeFrames(PictureJob& job, Canvas& sheet, const Sprite& s, int cellCount,
                 void (*cellPos)(int, int&, int&)) {
    for (size_t k = 0; k < s.frames.size(); ++k) {
        int cell = s.at + int(k);
        if (s.at < 0) return;
        if (cell >= cellCount) {
            job.fail("sprite " + s.name + " runs past the last cell");
            return;
        }
        int x, y;
        cellPos(cell, x, y);
        compose(sheet, s.frames[k], x, y);
    }
}

// Eight columns of 64 by 128 pixels: cell 10 lands at x 128, y 128.
void charaCell(int i, int& x, int& y) { x = (i % 8) * 64; y = (i / 8) * 128; }
void enemyCell(int i, int& x, int& y) { x = (i % 6) * 96 + 2; y = (i / 6) * 96 + 2; }

// A soft four-pointed glint for the additive pickup sparkle.
Canvas sparkCell() {
    Canvas c(30, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            float dx = x + 0.5f - 15, dy = y + 0.5f - 15;
            float r = std::sqrt(dx * dx + dy * dy);
            // The smaller of the two distances is near zero along both axes, which draws the four
            // points; the second factor fades them out by radius 14.5.
            float star = std::max(0.f, 1.f - std::min(std::abs(dx), std::abs(dy)) / 2.2f) *
                         std::max(0.f, 1.f - r / 14.5f);
            float glow = std::max(0.f, 1.f - r / 11.f);
            float v = std::min(1.f, glow * glow * 1.3f + star);
            if (r > 14.5f) continue;
            blendPixel(c, x, y, Rgb{v, v, v * 0.95f}, 1.f);
        }
    return c;
}

}  // namespace

void makeCharaAndEffects(PictureJob& job) {
    auto sprites = loadSpriteFile(job, "chara.txt");
    Canvas sheet(512, 256);
    for (const Sprite& s : sprites) placeFrames(job, sheet, s, 13, charaCell);
    // The grid above stops at 13 cells because icon takes cells 13 to 15, which start at x 320, y
    // 128.
    const Sprite& icon = needSprite(job, sprites, "icon");
    for (size_t k = 0; k < icon.frames.size() && k < 3; ++k) compose(sheet, icon.frames[k], 320 + 64 * int(k), 128);
    for (const char* pose : {"wait", "turn", "ready", "hit"}) needSprite(job, sprites, pose);
    savePicture(job, "game/chara.png", sheet);

    Canvas fx(512, 112);
    for (int d = 0; d < 10; ++d) {
        std::string digit(1, char('0' + d));
        TextStyle popup = bodyStyle(19);
        popup.top = popup.bottom = Rgb{1, 1, 1};
        popup.outline = 1.5f;
        drawTextInBox(fx, 20.f * d, 0, 15, 20, digit, popup);
        TextStyle hud = headingStyle(50);
        hud.shadow = 2;
        hud.outline = 3;
        drawTextInBox(fx, 50.f * d, 30, 44, 50, digit, hud);
    }
    compose(fx, sparkCell(), 0, 80);
    savePicture(job, "game/effect.png", fx);
}

void makeEnemySheets(PictureJob& job) {
    for (int n = 0; n < 5; ++n) {
        std::string name = "enemy" + std::to_string(n);
        auto sprites = loadSpriteFile(job, name + ".txt");
        Canvas sheet(576, 480);
        // Thirty cells are six columns by five rows, which fills the 576 by 480 sheet.
        for (const Sprite& s : sprites) placeFrames(job, sheet, s, 30, enemyCell);
        savePicture(job, "game/" + name + ".png", sheet);
    }
}
