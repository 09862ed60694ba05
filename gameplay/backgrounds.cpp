// The two-layer scrolling backgrounds: loading a background, the placement of
// its layers by background number, and the 33-frame crossfade between two.
#include "gameplay/backgrounds.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "gameplay/view.h"
#include "kit/kit.h"
#include "spine/frame_service.h"
#include "spine/presentation.h"


namespace {
// Works out where a background's two layers stand from its number and frame count, loads their
// pictures and draws them, with a crossfade when the background changes. The state is in view: the
// current background, the incoming one and fadeFrame, which is -1 when no fade runs. setBackground
// fills the incoming slot, and drawBackgrounds, called once per play frame, draws, advances the
// frame counts and finally moves incoming into current. A picture or cut handle of -1 means none.
// Handles move between slots by copying, after which the source is emptied, so that no picture is
// deleted twice.
struct LayerCut {
    int32_t aWidth, aHeight, bWidth, bHeight;
};
// Indexed by background number, so it must stay in step with the 0..10 range that backgroundPaths
// accepts. The scroll periods in backgroundSpots match these widths and heights.
constexpr LayerCut kCuts[11] = {
    {1024, 480, 1024, 480}, {640, 1024, 640, 1024}, {1024, 512, 1024, 512},
    {640, 1024, 1024, 480}, {1024, 480, 1024, 480}, {640, 1024, 640, 1024},
    {1024, 480, 1024, 480}, {1024, 480, 1024, 512}, {1024, 480, 1024, 480},
    {800, 480, 800, 480},   {1024, 480, 1024, 480},
};

// A frame count times a single-precision factor, rounded to float.
float scaled(double count, float factor) {
    return static_cast<float>(count * static_cast<double>(factor));
}

// The remainder takes the sign of the dividend in C++, so a negative one is lifted into
// 0..period-1: wrap(1030, 1024) is 6 and wrap(-10, 1024) is 1014.
int32_t wrap(int64_t value, int32_t period) {
    int64_t m = value % period;
    return static_cast<int32_t>(m < 0 ? m + period : m);
}

// Backgrounds no longer shown, kept while keepBackgroundPictures is on.
bool keepingPictures;
// A slot is free while its pictureA is -1.
Background keptBackgrounds[12];
bool keptGentle[12];  // loaded as the storm sky's gentle twin

// The cuts go before the pictures they were derived from. Each handle becomes -1, so a second call
// does nothing.
void dropPictures(Background& b) {
    for (int32_t* h : {&b.cutA, &b.cutB, &b.pictureA, &b.pictureB}) {
        if (*h != -1) DeleteImage(*h);
        *h = -1;
    }
}

// Releases b's handles. While pictures are kept they move to the first free slot instead of being
// deleted, and b is emptied because the slot now owns them.
void deletePictures(Background& b) {
    if (keepingPictures && b.pictureA != -1) {
        for (int32_t i = 0; i < 12; ++i) {
            if (keptBackgrounds[i].pictureA != -1) continue;
            keptBackgrounds[i] = b;
            keptGentle[i] = presentation.reduceFlashing;
            b.pictureA = b.cutA = b.pictureB = b.cutB = -1;
            return;
        }
    }
    // Also reached when all 12 slots are taken; the pictures are then deleted even though keeping
    // is on.
    dropPictures(b);
}

// Takes the kept pictures of background b.number, if any.
bool takeKeptPictures(Background& b) {
    for (int32_t i = 0; i < 12 && keepingPictures; ++i) {
        Background& k = keptBackgrounds[i];
        // The flashing setting has to match as well, since background 10 has a different layer a
        // under it.
        if (k.pictureA == -1 || k.number != b.number || keptGentle[i] != presentation.reduceFlashing) continue;
        b.pictureA = k.pictureA;
        b.cutA = k.cutA;
        b.pictureB = k.pictureB;
        b.cutB = k.cutB;
        // The slot gives up its handles here. Left in place, they would be deleted when keeping is
        // switched off, while b still uses them.
        k = Background{};
        return true;
    }
    return false;
}

void drawLayer(int32_t handle, float x, float y, int32_t opacity) {
    SetBrightness(255, 255, 255);
    SetBlend(frameState.blendMode, opacity);
    DrawImageAt(x, y, handle, 1);
}
}  // namespace

int32_t backgroundSpots(int32_t number, int32_t frame, LayerSpot spots[4]) {
    // 64 bits, so that products such as 20 * c can't overflow however long a background has run.
    const int64_t c = frame;
    const double cd = static_cast<double>(frame);
    int32_t n = 0;
    auto put = [&](int32_t layer, float x, float y) { spots[n++] = {layer, x, y}; };
    // Two copies side by side, one period apart, scrolling left without a gap: with w = 1000 and
    // period 1024 they stand at -1000 and 24. This needs w in 0..period-1 and a period at least as
    // wide as the 640-pixel screen.
    auto pair = [&](int32_t layer, int32_t w, int32_t period, float y) {
        put(layer, static_cast<float>(-w), y);
        put(layer, static_cast<float>(period - w), y);
    };
    switch (number) {
        case 0:
            put(0, -scaled(cd, 2.0f / 7.0f), 0.0f);
            pair(1, wrap(10 * c, 1024), 1024, 0.0f);
            break;
        case 1: {
            // Starts 544 above the screen, the cut's 1024 rows less the 480 visible, and slides
            // down to reach 0 after about 912 frames.
            put(0, 0.0f, scaled(cd, static_cast<float>(34.0 / 57.0)) - 544.0f);
            int32_t w = wrap(5 * c, 1024);
            put(1, 0.0f, static_cast<float>(w));
            put(1, 0.0f, static_cast<float>(w - 1024));
            break;
        }
        case 2: {
            // Both layers stay level for 720 frames, then rise one pixel every 12 frames. The 32
            // rows by which the cuts exceed the screen have passed by about frame 1104.
            float lift = c < 720 ? 0.0f : scaled(static_cast<double>(c - 720), static_cast<float>(1.0 / 12.0));
            put(0, -scaled(cd, static_cast<float>(8.0 / 23.0)), -lift);
            pair(1, wrap(10 * c, 1024), 1024, -lift);
            break;
        }
        case 3:
            put(0, 0.0f, -scaled(cd, static_cast<float>(17.0 / 24.0)));
            pair(1, wrap(10 * c, 1024), 1024, 0.0f);
            break;
        case 4:
            pair(0, wrap(10 * c, 1024), 1024, 0.0f);
            pair(1, wrap(15 * c, 1024), 1024, 0.0f);
            break;
        case 5: {
            float y = scaled(cd, static_cast<float>(17.0 / 15.0)) - 544.0f;
            pair(0, wrap(10 * c, 640), 640, y);
            pair(1, wrap(15 * c, 640), 640, y);
            break;
        }
        case 6:
            put(0, -scaled(cd, static_cast<float>(4.0 / 15.0)), 0.0f);
            pair(1, wrap(4 * c, 1024), 1024, 0.0f);
            break;
        case 7: {
            put(0, -scaled(cd, static_cast<float>(4.0 / 15.0)), 0.0f);
            // Layer b's height follows the view, not the frame count: scrollY 240 gives offset 0,
            // and 432 gives -32, the spare rows of its 512-high cut.
            float rise = view.scrollY - 240.0f;
            pair(1, wrap(4 * c, 1024), 1024, -scaled(rise, static_cast<float>(1.0 / 6.0)));
            break;
        }
        case 8:
            put(0, -scaled(cd, static_cast<float>(1.0 / 6.0)), 0.0f);
            pair(1, wrap(10 * c, 1024), 1024, 0.0f);
            break;
        case 9: {
            // Here the position depends on scrollX alone. At 432 k is 1 and both layers stand at
            // 0; at 528 k is 0 and they stand at -80 and -160, b moving twice as far as a.
            float k = (528.0f - view.scrollX) / 96.0f;
            put(0, 80.0f * k - 80.0f, 0.0f);
            put(1, 160.0f * k - 160.0f, 0.0f);
            break;
        }
        case 10:
            pair(0, wrap(15 * c, 1024), 1024, 0.0f);
            pair(1, wrap(20 * c, 1024), 1024, 0.0f);
            break;
        default:
            break;
    }
    return n;
}

bool backgroundPaths(int32_t n, char layerA[64], char layerB[64]) {
    if (n < 0 || n > 10) return false;
    // The storm sky's lightning is a flash too: with reduced flashing its
    // gentle twin is shown (the same size, the bolt at a quarter).
    const bool gentle = n == 10 && presentation.reduceFlashing;
    std::snprintf(layerA, 64, gentle ? "data/res/game/back%ds.jpg" : "data/res/game/back%da.jpg", n);
    std::snprintf(layerB, 64, "data/res/game/back%db.png", n);
    return true;
}

namespace {
// Loads the pictures of background b.number into b (none for -1).
void loadPictures(Background& b) {
    if (takeKeptPictures(b)) return;
    const int32_t n = b.number;
    char pathA[64], pathB[64];
    // Any number outside 0..10 leaves the handles as they were, and never gets to index kCuts.
    if (!backgroundPaths(n, pathA, pathB)) return;
    char note[32];
    std::snprintf(note, sizeof note, "background %d", n);
    NoteFrameEvent(note);
    SetTransparentColor(255, 0, 255);
    b.pictureA = LoadImageFile(pathA);
    b.cutA = DeriveSubImage(0, 0, kCuts[n].aWidth, kCuts[n].aHeight, b.pictureA);
    b.pictureB = LoadImageFile(pathB);
    b.cutB = DeriveSubImage(0, 0, kCuts[n].bWidth, kCuts[n].bHeight, b.pictureB);
}
}  // namespace

// A fade already under way is dropped: its incoming pictures are released and the fade restarts
// from step 0 over the unchanged current background. With n = -1 nothing is loaded and the fade
// goes to white.
void setBackground(int32_t n) {
    deletePictures(view.incomingBackground);
    view.incomingBackground.number = n;
    view.incomingBackground.frame = 0;
    view.fadeFrame = 0;
    loadPictures(view.incomingBackground);
}

void keepBackgroundPictures(bool keep) {
    keepingPictures = keep;
    if (keep) return;
    for (Background& k : keptBackgrounds) {
        dropPictures(k);
        k = Background{};
    }
}

// Both arguments and the view's slots are copied first, so the arguments may refer to the view's
// own backgrounds.
void showBackgrounds(const Background& current, const Background& incoming, int32_t fadeFrame) {
    Background shown[2] = {view.currentBackground, view.incomingBackground};
    Background wanted[2] = {current, incoming};
    for (Background& w : wanted) {
        w.pictureA = w.cutA = w.pictureB = w.cutB = -1;
        if (w.number == -1) continue;
        for (Background& s : shown) {
            if (s.number != w.number || s.pictureA == -1) continue;
            w.pictureA = s.pictureA;
            w.cutA = s.cutA;
            w.pictureB = s.pictureB;
            w.cutB = s.cutB;
            // A set of handles can be claimed only once. If both wanted backgrounds have the same
            // number and just one is shown, the second gets its own pictures from loadPictures.
            s.pictureA = s.cutA = s.pictureB = s.cutB = -1;
            break;
        }
        if (w.pictureA == -1) loadPictures(w);
    }
    // Only sets that were not claimed above still hold handles here.
    for (Background& s : shown) deletePictures(s);
    view.currentBackground = wanted[0];
    view.incomingBackground = wanted[1];
    view.fadeFrame = fadeFrame;
}

void drawBackground(int32_t number, int32_t opacity, int32_t cutA, int32_t cutB, int32_t frame) {
    // Number -1 has no pictures and is drawn as a plain white screen.
    if (number == -1) {
        drawColourBox(255, 255, 255, 0, 0, 640, 480, opacity, 1);
        return;
    }
    LayerSpot spots[4];
    int32_t count = backgroundSpots(number, frame, spots);
    for (int32_t i = 0; i < count; ++i) {
        drawLayer(spots[i].layer == 0 ? cutA : cutB, spots[i].x, spots[i].y, opacity);
    }
}

// Truncates: step 16 gives 123 and step 32 gives 247. Full opacity comes only once the background
// has become the current one.
int32_t crossfadeOpacity(int32_t step) { return static_cast<int32_t>(step * 255.0 / 33.0); }

void drawBackgrounds() {
    drawBackground(view.currentBackground.number, 255, view.currentBackground.cutA, view.currentBackground.cutB,
                   view.currentBackground.frame);
    view.currentBackground.frame += 1;
    if (view.fadeFrame == -1) return;
    drawBackground(view.incomingBackground.number, crossfadeOpacity(view.fadeFrame), view.incomingBackground.cutA,
                   view.incomingBackground.cutB, view.incomingBackground.frame);
    view.incomingBackground.frame += 1;
    view.fadeFrame += 1;
    // Step 32 has just been drawn. The incoming background takes over with its frame count, so its
    // scrolling goes on without a jump.
    if (view.fadeFrame >= 33) {
        deletePictures(view.currentBackground);
        view.currentBackground = view.incomingBackground;
        // Emptied without deleting, because the current slot now owns these handles.
        view.incomingBackground = {-1, -1, -1, -1, -1, 0};
        view.fadeFrame = -1;
    }
}

// While pictures are kept this moves them into the kept slots; keepBackgroundPictures(false) is
// what deletes them.
void releaseBackgrounds() {
    deletePictures(view.currentBackground);
    deletePictures(view.incomingBackground);
    view.currentBackground = {-1, -1, -1, -1, -1, 0};
    view.incomingBackground = {-1, -1, -1, -1, -1, 0};
    view.fadeFrame = -1;
}
