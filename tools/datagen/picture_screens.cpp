// Pictures of the shell screens: logo splash strips, title picture and menu
// sheet, the two information pages, the shared system background, pause,
// configuration, options page, FPS, score and playback-label sheets, and the music room
// background. Words come from data-src/text/ui.txt.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "tools/datagen/picture_common.h"

namespace {

std::map<std::string, std::string> loadUi(PictureJob& job) {
    std::map<std::string, std::string> ui;
    for (const std::string& line : readSourceLines(job, "text/ui.txt")) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        auto trim = [](std::string s) {
            size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
            return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
        };
        ui[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    return ui;
}

struct Words {
    PictureJob& job;
    std::map<std::string, std::string> map;
    std::string operator()(const std::string& key) {
        auto it = map.find(key);
        if (it == map.end()) {
            job.fail("missing text " + key + " in text/ui.txt");
            return key;
        }
        return it->second;
    }
};

void panel(Canvas& c, float x, float y, float w, float h, float alpha) {
    paintMask(c, maskRect(x, y, w, h, 14), rgb8(20, 14, 44), alpha);
    Mask ring = maskRect(x, y, w, h, 14);
    Mask inner = maskRect(x + 3, y + 3, w - 6, h - 6, 11);
    for (size_t i = 0; i < ring.cov.size(); ++i) {
        int px = ring.x0 + int(i % ring.w), py = ring.y0 + int(i / ring.w);
        ring.cov[i] = std::max(0.f, ring.cov[i] - inner.get(px, py));
    }
    paintMask(c, ring, rgb8(255, 210, 63), 0.9f);
}

// A key cap: light rim, dark face. Its name in the body style, or none when
// the game draws it (a key the player chooses).
void keyCap(Canvas& c, float x, float y, float w, const std::string& text) {
    paintMask(c, maskRect(x, y + 3, w, 30, 6), rgb8(20, 14, 44));
    paintMask(c, maskRect(x, y, w, 30, 6), rgb8(150, 160, 200));
    paintMask(c, maskRect(x + 2, y + 2, w - 4, 24, 5), rgb8(44, 38, 86));
    if (text.find('{') != std::string::npos) return;
    drawTextInBox(c, x + 2, y + 1, w - 4, 25, text, bodyStyle(17));
}

Canvas makeCircleSheet(PictureJob& job, Words& W, const Sprite& mark) {
    Canvas c(512, 320);
    Canvas small = halveCanvas(mark.frames[0]);
    // strip 0: the mark alone
    compose(c, small, 256 - 32, 0);
    // strip 1: the mark turned, with the first word
    Canvas small1 = halveCanvas(mark.frames[1]);
    compose(c, small1, 96, 64);
    std::string studio = W("studio");
    std::string first = studio.substr(0, studio.find(' '));
    drawText(c, 176, 64 + 47, first, headingStyle(44));
    // strip 2: the studio's name
    drawTextInBox(c, 0, 128, 512, 64, studio, headingStyle(46));
    // strip 3: the whole mark
    compose(c, mark.frames[2], 8, 192);
    TextStyle big = headingStyle(54);
    big.size = fitTextSize(studio, big, 512 - 146, 80);
    drawText(c, 142, 192 + 78, studio, big);
    TextStyle sub = bodyStyle(24);
    drawText(c, 142 + measureText(studio, big) * 0.5f, 192 + 112, W("studio.small"), sub, Align::Centre);
    (void)job;
    return c;
}

// The hints that name keys, which the game lays out with the player's own
// keys (spine/key_hints.h): a glyph sheet a font, hints/<font>.png, the
// printable ASCII characters 32..126 in cells 16 a row; and hints/hints.txt:
// "font NAME CELL_W CELL_H BASELINE PAD" and each glyph's advance in quarter
// pixels, "key CODE NAME" for every key of text/keys.txt, and
// "hint NAME TEXT" for every text of ui.txt that names an action ({lift}...).
void makeKeyHints(PictureJob& job, Words& W) {
    const struct {
        const char* name;
        TextStyle style;
    } fonts[] = {
        {"small", [] { TextStyle s = bodyStyle(11); s.outline = 1.5f; return s; }()},
        {"medium", bodyStyle(15)},
        {"body", bodyStyle(20)},
        {"large", bodyStyle(28)},
        {"prompt", [] { TextStyle s = headingStyle(36); s.tracking = 3; return s; }()},
        {"banner", [] {  // the caption banners' look (picture_story.cpp)
             TextStyle s = headingStyle(22);
             s.font = bodyStyle(22).font;
             s.shadow = 0;
             return s;
         }()},
    };
    std::string text = "# The hints with the player's keys: fonts, key names, texts (made by datagen).\n";
    for (const auto& font : fonts) {
        const TextStyle& st = font.style;
        const int pad = int(std::ceil(st.outline + st.shadow)) + 2;
        float widest = 0;
        std::string advances;
        for (int c = 32; c < 127; ++c) {
            const float advance = measureText(std::string(1, char(c)), st) + st.tracking;
            widest = std::max(widest, advance);
            advances += " " + std::to_string(int(std::lround(advance * 4)));
        }
        const int cellW = int(std::ceil(widest)) + 2 * pad;
        const int baseline = pad + int(std::ceil(st.size * 0.95f));
        const int cellH = baseline + int(std::ceil(st.size * 0.3f)) + pad;
        Canvas sheet(16 * cellW, 6 * cellH);
        for (int c = 33; c < 127; ++c) {
            const int i = c - 32;
            drawText(sheet, float(cellW * (i % 16) + pad), float(cellH * (i / 16) + baseline), std::string(1, char(c)), st);
        }
        savePicture(job, std::string("hints/") + font.name + ".png", sheet);
        text += "font " + std::string(font.name) + " " + std::to_string(cellW) + " " + std::to_string(cellH) + " " +
                std::to_string(baseline) + " " + std::to_string(pad) + advances + "\n";
    }
    for (const std::string& line : readSourceLines(job, "text/keys.txt")) {
        if (line.empty() || line[0] == '#') continue;
        text += "key " + line + "\n";
    }
    for (const auto& [name, words] : W.map)
        if (words.find('{') != std::string::npos) text += "hint " + name + " " + words + "\n";
    // A caption banner that names a key is hint banner.N (N: its strip).
    const std::vector<std::string> banners = readSourceLines(job, "text/banners.txt");
    for (size_t i = 0; i < banners.size(); ++i)
        if (banners[i].find('{') != std::string::npos) text += "hint banner." + std::to_string(i) + " " + banners[i] + "\n";
    saveText(job, "hints/hints.txt", text);
}

}  // namespace

void makeScreens(PictureJob& job) {
    Words W{job, loadUi(job)};
    auto scenes = renderSceneFile(job, "pictures/scenes.txt");
    auto need = [&](const std::string& name) -> Canvas {
        auto it = scenes.find(name);
        if (it == scenes.end()) {
            job.fail("missing scene " + name);
            return Canvas(640, 480);
        }
        return it->second;
    };
    auto screens = loadSpriteFile(job, "screens.txt");
    auto enemies0 = loadSpriteFile(job, "enemy0.txt");
    auto chara = loadSpriteFile(job, "chara.txt");

    // logo splash
    savePicture(job, "circle/circle.png", makeCircleSheet(job, W, needSprite(job, screens, "studiomark")));

    // title picture
    {
        Canvas t = need("title");
        compose(t, needSprite(job, enemies0, "walkA").frames[0], 120, 350);
        compose(t, needSprite(job, enemies0, "bee").frames[0], 60, 190);
        compose(t, needSprite(job, enemies0, "swallowR").frames[1], 200, 230);
        compose(t, needSprite(job, enemies0, "cloudpuff").frames[0], 330, 160);
        compose(t, needSprite(job, screens, "herobig").frames[0], 430, 60);
        drawText(t, 320, 94, W("game.title"), [] {
            TextStyle s = headingStyle(86);
            s.outline = 5;
            s.shadow = 5;
            s.tracking = 4;
            return s;
        }(), Align::Centre);
        drawText(t, 320, 123, W("game.subtitle"), bodyStyle(24), Align::Centre);
        savePicture(job, "title/title.jpg", t);
    }

    // menu sheet: prompt, item panel, cursor
    {
        Canvas m(512, 512);
        // (the prompt names the lift key: the game draws it, hints/)
        for (int i = 0; i < 6; ++i)
            drawTextInBox(m, 0, 80 + 24.5f + 43.f * i - 18, 220, 36, W("menu." + std::to_string(i)), headingStyle(30),
                          Align::Left);
        compose(m, needSprite(job, screens, "cursor").frames[0], 0, 480);
        savePicture(job, "title/menu.png", m);
    }

    // information pages
    {
        Canvas h = need("info");
        panel(h, 24, 84, 592, 350, 0.78f);
        drawText(h, 320, 62, W("howto.heading"), headingStyle(46), Align::Centre);
        compose(h, needSprite(job, chara, "ready").frames[0], 548, -28);
        TextStyle hs = bodyStyle(22);
        for (int i = 0; i < 5; ++i) {
            std::string line = W("howto." + std::to_string(i));
            hs.size = fitTextSize(line.substr(line.find('|') + 1), hs, 396, 36);
        }
        for (int i = 0; i < 5; ++i) {
            std::string line = W("howto." + std::to_string(i));
            auto bar = line.find('|');
            std::string key = line.substr(0, bar), what = bar == std::string::npos ? "" : line.substr(bar + 1);
            float y = 110 + i * 60;
            keyCap(h, 44, y, 150, key);
            drawTextInBox(h, 208, y - 4, 396, 36, what, hs, Align::Left);
        }
        savePicture(job, "title/howto.jpg", h);

        Canvas p = need("info");
        panel(p, 24, 84, 592, 350, 0.78f);
        drawText(p, 320, 62, W("purpose.heading"), headingStyle(46), Align::Centre);
        auto blocks = loadSpriteFile(job, "blocks.txt");
        auto boss = loadSpriteFile(job, "enemy3.txt");
        const Canvas* icons[] = {&needSprite(job, chara, "wait").frames[0], &needSprite(job, enemies0, "bee").frames[0],
                                 &needSprite(job, blocks, "gem").frames[0], &needSprite(job, blocks, "panelR").frames[0],
                                 &needSprite(job, boss, "stand").frames[0], &needSprite(job, chara, "hit").frames[0]};
        TextStyle ps = bodyStyle(22);
        for (int i = 0; i < 6; ++i) ps.size = fitTextSize(W("purpose." + std::to_string(i)), ps, 494, 36);
        for (int i = 0; i < 6; ++i) {
            float y = 96 + i * 55;
            Canvas icon = halveCanvas(*icons[i]);
            int ox = 70 - icon.w / 2, oy = int(y + 24) - icon.h / 2;
            if (i == 0 || i == 5) oy = int(y + 24) - 50;  // the drifter's body sits low in its cell
            compose(p, icon, ox, oy);
            drawTextInBox(p, 112, y + 6, 494, 36, W("purpose." + std::to_string(i)), ps, Align::Left);
        }
        savePicture(job, "title/purpose.jpg", p);
    }

    // shared background of the pause menu and the score screens
    {
        Canvas b = need("sysback");
        const Sprite& mark = needSprite(job, screens, "studiomark");
        const int spots[][3] = {{-30, 20, 0}, {520, -10, 1}, {470, 300, 2}, {40, 330, 1}};
        for (const auto& s : spots) compose(b, mark.frames[size_t(s[2]) % mark.frames.size()], s[0], s[1], 0.22f);
        savePicture(job, "system/back.jpg", b);
    }

    // pause sheet: heading 389x57, items 230x160 (58 apart), cursor 30x33
    {
        Canvas s(400, 280);
        drawTextInBox(s, 0, 0, 389, 57, W("pause.heading"), headingStyle(50));
        for (int i = 0; i < 3; ++i)
            drawTextInBox(s, 0, 60 + 20.5f + 58.f * i - 20, 230, 40, W("pause." + std::to_string(i)), headingStyle(32),
                          Align::Left);
        compose(s, needSprite(job, screens, "pausecursor").frames[0], 0, 240);
        savePicture(job, "pause/pause.png", s);
    }

    // configuration: background, heading 232x45, five rows 491x23 (the last
    // one tells that the buttons could not be saved)
    {
        Canvas b = need("configback");
        panel(b, 56, 110, 528, 150, 0.7f);
        savePicture(job, "config/back.jpg", b);
        Canvas s(512, 176);
        drawTextInBox(s, 0, 0, 232, 45, W("config.heading"), headingStyle(40));
        // (rows 0..3 name the player's keys: the game draws them, hints/)
        TextStyle warning = bodyStyle(20);
        warning.size = fitTextSize(W("config.4"), warning, 491, 23);
        warning.top = rgb8(255, 220, 120);
        warning.bottom = rgb8(255, 150, 90);
        drawTextInBox(s, 0, 150, 491, 23, W("config.4"), warning, Align::Left);
        savePicture(job, "config/config.png", s);
    }

    // options page: background with heading and hint; sheet with six row
    // labels 250x32 (34 apart), the display words 200x32 at y 210 and 244,
    // scale cells 56x32 (60 apart) at y 278, volume pips 16x26 (lit at x 0,
    // unlit at x 20) and arrows 16x26 (left at x 40, right at x 60) at y 314,
    // the menu cursor 22x25 at y 350, and the line that the options could
    // not be saved 491x23 at y 376
    {
        Canvas b = need("configback");
        panel(b, 56, 92, 528, 326, 0.7f);
        drawText(b, 320, 74, W("options.heading"), headingStyle(46), Align::Centre);
        paintMask(b, maskRect(30, 421, 580, 34, 12), rgb8(20, 14, 44), 0.6f);
        // (the hint names the player's keys: the options page draws it, hints/)
        savePicture(job, "options/back.jpg", b);

        Canvas s(512, 400);
        TextStyle label = headingStyle(26);
        for (int i = 0; i < 6; ++i) label.size = fitTextSize(W("options." + std::to_string(i)), label, 250, 32);
        for (int i = 0; i < 6; ++i)
            drawTextInBox(s, 0, 34.f * i, 250, 32, W("options." + std::to_string(i)), label, Align::Left);
        TextStyle value = bodyStyle(24);
        drawTextInBox(s, 0, 210, 200, 32, W("options.fullscreen"), value);
        drawTextInBox(s, 0, 244, 200, 32, W("options.window"), value);
        for (int k = 0; k < 4; ++k) drawTextInBox(s, 60.f * k, 278, 56, 32, std::to_string(k + 1) + "x", value);
        paintMask(s, maskRect(1, 315, 14, 24, 4), rgb8(28, 20, 48));
        paintMask(s, maskRect(3, 317, 10, 20, 3), rgb8(255, 210, 63));
        paintMask(s, maskRect(21, 315, 14, 24, 4), rgb8(28, 20, 48));
        paintMask(s, maskRect(23, 317, 10, 20, 3), rgb8(70, 80, 120));
        paintMask(s, maskPolygon({54, 316, 54, 338, 41, 327}), rgb8(255, 240, 200));
        paintMask(s, maskPolygon({62, 316, 62, 338, 75, 327}), rgb8(255, 240, 200));
        compose(s, needSprite(job, screens, "cursor").frames[0], 0, 350);
        TextStyle warning = bodyStyle(20);
        warning.size = fitTextSize(W("options.notsaved"), warning, 491, 23);
        warning.top = rgb8(255, 220, 120);
        warning.bottom = rgb8(255, 150, 90);
        drawTextInBox(s, 0, 376, 491, 23, W("options.notsaved"), warning, Align::Left);
        savePicture(job, "options/options.png", s);

        // the rows added later: three labels 250x32 (34 apart), the words
        // ON and OFF 200x32 at y 102 and 136, the game speeds 60% to 100%
        // in cells 72x32 (76 apart) at y 170, and the BOARD label 250x32 at
        // y 210
        Canvas more(400, 244);
        TextStyle moreLabel = headingStyle(26);
        for (int i = 6; i < 9; ++i) moreLabel.size = fitTextSize(W("options." + std::to_string(i)), moreLabel, 250, 32);
        for (int i = 6; i < 9; ++i)
            drawTextInBox(more, 0, 34.f * (i - 6), 250, 32, W("options." + std::to_string(i)), moreLabel, Align::Left);
        drawTextInBox(more, 0, 102, 200, 32, W("options.on"), value);
        drawTextInBox(more, 0, 136, 200, 32, W("options.off"), value);
        for (int k = 0; k < 5; ++k) drawTextInBox(more, 76.f * k, 170, 72, 32, std::to_string(60 + 10 * k) + "%", value);
        drawTextInBox(more, 0, 210, 250, 32, W("options.9"), moreLabel, Align::Left);
        savePicture(job, "options/more.png", more);

        // the keys screen: background with heading and hint; nine row labels
        // 250x32 (34 apart) and the call for a key 240x32 at y 310
        Canvas kb = need("configback");
        panel(kb, 56, 92, 528, 326, 0.7f);
        drawText(kb, 320, 74, W("keys.heading"), headingStyle(46), Align::Centre);
        paintMask(kb, maskRect(30, 421, 580, 34, 12), rgb8(20, 14, 44), 0.6f);
        TextStyle keysHint = bodyStyle(18);
        keysHint.size = fitTextSize(W("keys.hint"), keysHint, 600, 30);
        drawText(kb, 320, 440, W("keys.hint"), keysHint, Align::Centre);
        savePicture(job, "options/keysback.jpg", kb);
        Canvas ks(256, 344);
        TextStyle keyLabel = headingStyle(26);
        for (int i = 0; i < 9; ++i) keyLabel.size = fitTextSize(W("keys." + std::to_string(i)), keyLabel, 250, 32);
        for (int i = 0; i < 9; ++i)
            drawTextInBox(ks, 0, 34.f * i, 250, 32, W("keys." + std::to_string(i)), keyLabel, Align::Left);
        TextStyle press = bodyStyle(24);
        press.top = rgb8(255, 220, 120);
        press.bottom = rgb8(255, 150, 90);
        press.size = fitTextSize(W("keys.press"), press, 240, 32);
        drawTextInBox(ks, 0, 310, 240, 32, W("keys.press"), press, Align::Left);
        savePicture(job, "options/keys.png", ks);

        // key names: the name of key code c in the cell 120x28 at
        // ((c mod 8) 120, (c div 8) 28); codes without a name stay empty
        Canvas names(960, 896);
        TextStyle nameStyle = bodyStyle(24);
        for (const std::string& line : readSourceLines(job, "text/keys.txt")) {
            if (line.empty() || line[0] == '#') continue;
            size_t space = line.find(' ');
            int code = std::atoi(line.substr(0, space).c_str());
            if (space == std::string::npos || code <= 0 || code > 255) {
                job.fail("bad line in text/keys.txt: " + line);
                continue;
            }
            std::string name = line.substr(space + 1);
            TextStyle st = nameStyle;
            st.size = fitTextSize(name, st, 116, 28);
            drawTextInBox(names, 120.f * (code % 8), 28.f * (code / 8), 120, 28, name, st, Align::Left);
        }
        savePicture(job, "options/keynames.png", names);
    }

    // practice: background with heading and hint; sheet with the five stage
    // names, the replay row and BACK (300x32, 34 apart), the line shown when
    // no stage has been reached (500x24 at y 240) and the cursor 22x25 at
    // y 270
    {
        Canvas b = need("configback");
        panel(b, 56, 92, 528, 326, 0.7f);
        drawText(b, 320, 74, W("practice.heading"), headingStyle(46), Align::Centre);
        paintMask(b, maskRect(30, 421, 580, 34, 12), rgb8(20, 14, 44), 0.6f);
        TextStyle hint = bodyStyle(18);
        hint.size = fitTextSize(W("practice.hint"), hint, 600, 30);
        drawText(b, 320, 440, W("practice.hint"), hint, Align::Centre);
        savePicture(job, "practice/back.jpg", b);
        Canvas s(512, 300);
        TextStyle label = headingStyle(26);
        for (int i = 0; i < 7; ++i) label.size = fitTextSize(W("practice." + std::to_string(i)), label, 300, 32);
        for (int i = 0; i < 7; ++i)
            drawTextInBox(s, 0, 34.f * i, 300, 32, W("practice." + std::to_string(i)), label, Align::Left);
        TextStyle none = bodyStyle(20);
        none.size = fitTextSize(W("practice.none"), none, 500, 24);
        drawTextInBox(s, 0, 240, 500, 24, W("practice.none"), none, Align::Left);
        compose(s, needSprite(job, screens, "cursor").frames[0], 0, 270);
        savePicture(job, "practice/practice.png", s);
    }

    // FPS display: digits 20x28, label 45x28 at (0, 32), percent 23x28 at (60, 32)
    {
        Canvas s(200, 60);
        TextStyle st = bodyStyle(24);
        for (int d = 0; d < 10; ++d) drawTextInBox(s, 20.f * d, 0, 20, 28, std::string(1, char('0' + d)), st);
        drawTextInBox(s, 0, 32, 45, 28, W("fps.label"), st);
        drawTextInBox(s, 60, 32, 23, 28, "%", st);
        savePicture(job, "fps/fps.png", s);
    }

    // score sheet
    {
        Canvas s(512, 384);
        drawTextInBox(s, 0, 0, 375, 40, W("score.heading"), headingStyle(38));
        TextStyle place = headingStyle(22);
        place.shadow = 0;
        for (int p = 0; p < 5; ++p) place.size = fitTextSize(W("score.place." + std::to_string(p)), place, 55, 25);
        for (int p = 0; p < 5; ++p)
            drawTextInBox(s, 55.f * p, 80, 55, 25, W("score.place." + std::to_string(p)), place);
        compose(s, needSprite(job, screens, "scorearrow").frames[0], 275, 80);
        for (int d = 0; d < 10; ++d)
            drawTextInBox(s, 20.f * d, 110, 17, 23, std::string(1, char('0' + d)), bodyStyle(24));
        // (the footer names the player's keys: the game draws it, hints/)
        TextStyle banner = headingStyle(52);
        banner.top = rgb8(255, 255, 255);
        banner.bottom = rgb8(255, 120, 110);
        drawTextInBox(s, 0, 200, 379, 63, W("score.new"), banner);
        drawTextInBox(s, 1, 351, 78, 25, W("score.current"), headingStyle(22));
        // two lines 498x26 at y 282 and 310: the record could not be written
        TextStyle warning = headingStyle(24);
        warning.top = rgb8(255, 230, 140);
        warning.bottom = rgb8(255, 140, 90);
        drawTextInBox(s, 0, 282, 498, 26, W("score.unsaved.0"), warning);
        TextStyle reason = bodyStyle(20);
        reason.size = fitTextSize(W("score.unsaved.1"), reason, 498, 26);
        drawTextInBox(s, 0, 310, 498, 26, W("score.unsaved.1"), reason);
        savePicture(job, "score/score.png", s);
    }

    // shareable replay notices: six lines 498x24 at y 0, 26, 52, 76, 100
    // and 126 (saved, not saved, not written, not made, making, on the
    // page; the practice screen's hint names a key: the game draws it); then the printable ASCII characters
    // 32..126 in one monospaced style, cells 11x18, 32 a row from y 180
    {
        Canvas s(512, 240);
        TextStyle saved = headingStyle(20);
        saved.shadow = 0;
        TextStyle warning = headingStyle(20);
        warning.shadow = 0;
        warning.top = rgb8(255, 230, 140);
        warning.bottom = rgb8(255, 140, 90);
        TextStyle body = bodyStyle(18);
        const struct {
            const char* key;
            float y;
            TextStyle style;
        } lines[] = {{"share.saved", 0, saved},       {"share.unsaved", 26, warning}, {"share.unwritten", 52, body},
                     {"share.unmade", 76, body},      {"share.making", 100, saved},   {"share.page", 126, saved}};
        for (const auto& line : lines) {
            TextStyle st = line.style;
            st.size = fitTextSize(W(line.key), st, 498, 24);
            drawTextInBox(s, 0, line.y, 498, 24, W(line.key), st, Align::Left);
        }
        TextStyle mono = bodyStyle(15);
        mono.font = "DejaVuSansMono-Bold.ttf";
        mono.outline = 1.2f;
        for (int c = 32; c < 127; ++c) {
            const int i = c - 32;
            drawText(s, 11.f * (i % 32) + 5.5f, 180.f + 18.f * (i / 32) + 14.f, std::string(1, char(c)), mono,
                     Align::Centre);
        }
        savePicture(job, "score/share.png", s);
    }

    // playback labels (505x173)
    for (const char* which : {"replay", "demo"}) {
        Canvas s(512, 176);
        TextStyle big = headingStyle(86);
        big.outline = 5;
        big.shadow = 4;
        big.tracking = 4;
        drawTextInBox(s, 0, 10, 505, 110, W(std::string(which) + ".label"), big);
        // (the hint under it names the lift key: the frame service draws it, hints/)
        savePicture(job, std::string("replay/") + which + ".png", s);
    }

    // replay position bar: five stage titles 320x26 at (0, 26i); seven
    // speeds 64x24 at (64k, 136); "paused" 120x24 at (0, 164); digits 14x20
    // at (14d, 192), then ':' and '/' at (140, 192) and (154, 192); the key hints 620x18 at (0, 220)
    {
        Canvas s(640, 240);
        TextStyle title = headingStyle(22);
        for (int i = 0; i < 5; ++i) title.size = fitTextSize(W("viewer.stage." + std::to_string(i)), title, 320, 26);
        for (int i = 0; i < 5; ++i)
            drawTextInBox(s, 0, 26.f * i, 320, 26, W("viewer.stage." + std::to_string(i)), title, Align::Left);
        const char* speeds[6] = {"1/2x", "1x", "2x", "4x", "8x", "16x"};
        TextStyle speed = bodyStyle(20);
        for (int k = 0; k < 7; ++k)
            drawTextInBox(s, 64.f * k, 136, 64, 24, k < 6 ? std::string(speeds[k]) : W("viewer.speed.6"), speed);
        drawTextInBox(s, 0, 164, 120, 24, W("viewer.held"), headingStyle(20), Align::Left);
        TextStyle digit = bodyStyle(18);
        for (int d = 0; d < 10; ++d) drawTextInBox(s, 14.f * d, 192, 14, 20, std::string(1, char('0' + d)), digit);
        drawTextInBox(s, 140, 192, 14, 20, ":", digit);
        digit.size = 16;  // the slash reaches below the line: drawn on a baseline, not fitted
        drawText(s, 161, 207, "/", digit, Align::Centre);
        // (the key hints name the lift key: the viewer draws them, hints/)
        savePicture(job, "replay/bar.png", s);
    }

    makeKeyHints(job, W);

    // music room background
    {
        Canvas b = need("listenback");
        panel(b, 172, 156, 296, 168, 0.6f);
        drawText(b, 320, 90, W("listen.heading"), headingStyle(50), Align::Centre);
        // (the hint names the player's keys: the music room draws it, hints/)
        savePicture(job, "listen/back.jpg", b);
    }
}
