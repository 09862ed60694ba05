// The heads-up display (boss bar, score counting up, lives icon), the
// caption banners and the white flash overlay.
#include "gameplay/hud.h"

#include <cstdio>
#include <string>

#include "gameplay/play_resources.h"
#include "gameplay/play_state.h"
#include "kit/kit.h"
#include "records/scores.h"
#include "spine/frame_service.h"
#include "spine/presentation.h"
#include "spine/guarded_int.h"
#include "spine/key_hints.h"


namespace {
// Draws the boss bar, score, lives icon, banner and white flash from the values in play. The
// displayed boss life and score trail the real ones and step toward them as they are drawn, and
// the banner's timer also advances in its draw call, so each is to be drawn once per play frame.
// showBanner starts a banner, which ends by itself.
void drawCell(int32_t handle, float x, float y, int32_t opacity, int32_t r, int32_t g, int32_t b) {
    SetBrightness(r, g, b);
    SetBlend(frameState.blendMode, opacity);
    DrawImageAt(x, y, handle, 1);
}

void drawBossBar() {
    int32_t life = guardedGet(play.bossLife);
    // A life of -1 means there is no bar.
    if (life == -1) return;
    drawColourBox(255, 255, 255, 10, 5, 630, 20, 255, 0);
    float target = static_cast<float>(life);
    // Moves by 10 a frame and stops at the target: 95 heading for 100 becomes 105, then 100.
    if (play.bossLifeShown < target) {
        play.bossLifeShown = play.bossLifeShown + 10.0f;
        if (play.bossLifeShown > target) play.bossLifeShown = target;
    } else if (play.bossLifeShown > target) {
        play.bossLifeShown = play.bossLifeShown - 10.0f;
        if (play.bossLifeShown < target) play.bossLifeShown = target;
    }
    // White while the bar is still moving, light red once it has settled.
    int32_t g = play.bossLifeShown == target ? 127 : 255;
    drawColourBox(255, g, g, 12, 7, 12 + bossBarWidth(play.bossLifeShown), 18, 255, 1);
}

void drawScore() {
    bool counting = play.scoreShown < guardedGet(score);
    // Counted before the skip check, so the shown score keeps its pace on undrawn frames.
    if (counting) play.scoreShown += 1;
    if (IsDrawingSkipped()) return;
    char text[16];
    std::snprintf(text, sizeof text, "%u", static_cast<uint32_t>(play.scoreShown));
    for (int32_t i = 0; text[i]; ++i) {
        drawCell(playRes.scoreDigitCells[text[i] - '0'], static_cast<float>(44 * i + 20), 20.0f, 255, 255,
                 counting ? 150 : 255, counting ? 150 : 255);
    }
}
}  // namespace

int32_t bossBarWidth(float shown) {
    const float k = 0.616f;
    // The factor as a float lies just under 0.616, so 1000 gives 615 here; a float product would
    // round up to 616.
    return static_cast<int32_t>(static_cast<double>(shown) * static_cast<double>(k));
}

void drawHud() {
    drawBossBar();
    drawScore();
    if (guardedGet(play.lives) > 0) {
        drawCell(playRes.livesIconCells[(frameState.frameCounter / 4) % 3], 9.0f, 70.0f, 255, 255, 255, 255);
    }
}

void showBanner(int32_t index) {
    play.bannerIndex = index;
    // drawBanner adds one before using the timer, so the first frame drawn is 0.
    play.bannerTimer = -1;
    playSoundEffect(SoundBanner);
}

void drawBanner() {
    if (play.bannerIndex == -1) return;
    int32_t t = play.bannerTimer + 1;
    play.bannerTimer = t;
    double a, x;
    // Slides in from x = 620 while fading in, holds at 320 for frames 25 to 39, then leaves
    // leftward by 12 pixels a frame. At frame 64 it stands at 32 with 0.04 opacity, and ends.
    if (t < 25) {
        a = 0.04 * t;
        x = 320.0 + 300.0 * (1.0 - a);
    } else if (t < 40) {
        a = 1.0;
        x = 320.0;
    } else {
        int32_t d = t - 40;
        x = 320.0 - 12.0 * d;
        a = 1.0 - 0.04 * d;
    }
    int32_t left = static_cast<int32_t>(x);
    drawColourBox(0, 0, 0, left - 150, 216, left + 150, 264, static_cast<int32_t>(a * 179.0), 1);
    int32_t strip = play.bannerIndex >= 0 && play.bannerIndex < 13 ? playRes.bannerStrips[play.bannerIndex] : -1;
    // A banner that names a key is drawn with the player's own key.
    if (!IsDrawingSkipped()) {
        char hint[16];
        std::snprintf(hint, sizeof hint, "banner.%d", play.bannerIndex);
        const std::string named = keyHintText(hint);
        if (!named.empty())
            drawKeyHintText(named, HintBanner, static_cast<float>(x), 248.0f, HintCentre,
                            static_cast<int32_t>(a * 255.0), 255, 256.0f);
        else
            drawCell(strip, static_cast<float>(x - 128.0), 225.0f, static_cast<int32_t>(a * 255.0), 255, 255, 255);
    }
    if (t >= 64) play.bannerIndex = -1;
}

void drawFlash() {
    if (play.flashLevel == 0) return;
    drawColourBox(255, 255, 255, 0, 0, 640, 480, flashOpacity(play.flashLevel), 1);
}
