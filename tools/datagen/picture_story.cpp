// Pictures and text files of the story and extras: the banner strips
// (game/tip.png), the prologue's pictures, line sheet and script
// (novel/*.jpg, novel/novel.png, game/nv0.txt), the staff roll picture,
// credits sheet and timing (game/roll.jpg, roll/roll.png, roll/roll.txt),
// and the music room's title sheet and list (listen/listen.png, .txt).
#include <algorithm>
#include <sstream>

#include "tools/datagen/picture_common.h"

namespace {

// Builds the story's pictures together with text files that point into them by row number or by
// order. makeStoryPictures loads the scenes and screen sprites once and hands both to the novel
// and roll builders, while banners and music titles need just their own text. For banners, novel
// lines and music titles a first pass fits the text size and a second pass draws. Problems go to
// job.fail and the builders are written to carry on after it, so counts must match what was really
// stored.
void makeBanners(PictureJob& job) {
    auto lines = readSourceLines(job, "text/banners.txt");
    if (lines.size() != 13) job.fail("text/banners.txt must hold 13 banners");
    Canvas c(256, 32 * 13);
    TextStyle st = headingStyle(26);
    st.font = bodyStyle(26).font;
    st.shadow = 0;
    // Each result feeds the next call through st, and drawing starts after the loop, so the drawn
    // banners share the final size. Banners with a brace are not measured because they are not
    // drawn.
    for (const std::string& l : lines)
        if (l.find('{') == std::string::npos) st.size = fitTextSize(l, st, 256, 32);
    // A banner that names a key ({lift}) is left empty: the game draws it
    // with the player's own key (hints/, banner.N).
    for (size_t i = 0; i < lines.size() && i < 13; ++i)
        if (lines[i].find('{') == std::string::npos) drawTextInBox(c, 0, 32.f * i, 256, 32, lines[i], st);
    savePicture(job, "game/tip.png", c);
}

// Turns source lines into script commands: picture becomes b with its path, line becomes m with a
// row number in novel.png. A picture A followed by lines X and Y gives the header 3 2, then b A, m
// 0 and m 1.
void makeNovel(PictureJob& job, std::map<std::string, Canvas>& scenes, const std::vector<Sprite>& screens) {
    std::vector<std::string> lines;
    std::ostringstream script;
    int commands = 0;
    for (const std::string& l : readSourceLines(job, "text/novel.txt")) {
        if (l.rfind("picture ", 0) == 0) {
            std::string path = l.substr(8);
            if (path.size() > 31) job.fail("novel picture path longer than 31 characters: " + path);
            script << "b " << path << "\n";
        } else if (l.rfind("line ", 0) == 0) {
            script << "m " << lines.size() << "\n";
            lines.push_back(l.substr(5));
        } else {
            job.fail("text/novel.txt: unknown line: " + l);
            // Skipping the count here keeps the header equal to the number of commands written.
            continue;
        }
        ++commands;
    }
    saveText(job, "game/nv0.txt", std::to_string(commands) + " " + std::to_string(lines.size()) + "\n" + script.str());

    Canvas sheet(512, std::max<int>(30, int(30 * lines.size())));
    TextStyle st = bodyStyle(21);
    for (const std::string& l : lines) st.size = fitTextSize(l, st, 512, 30);
    for (size_t i = 0; i < lines.size(); ++i) drawTextInBox(sheet, 0, 30.f * i, 512, 30, lines[i], st, Align::Left);
    savePicture(job, "novel/novel.png", sheet);

    // Indexing the map adds a default entry for a name it lacks, which is why scenes is not const.
    Canvas nv0 = scenes["nv0"], nv1 = scenes["nv1"], nv2 = scenes["nv2"];
    // the still morning: the village's great vane stands at the centre
    for (Canvas* c : {&nv0, &nv1}) {
        const Sprite& mark = needSprite(job, screens, "studiomark");
        paintMask(*c, maskRect(314, 150, 12, 240), rgb8(107, 74, 58));
        compose(*c, mark.frames[0], 256, 86);
    }
    compose(nv2, needSprite(job, screens, "herohope").frames[0], 224, 40);
    savePicture(job, "novel/nv0.jpg", nv0);
    savePicture(job, "novel/nv1.jpg", nv1);
    savePicture(job, "novel/nv2.jpg", nv2);
}

void makeRoll(PictureJob& job, std::map<std::string, Canvas>& scenes, const std::vector<Sprite>& screens) {
    Canvas pic = scenes["roll"];
    // the drifter resting on the hill at the left, looking at the sunset
    compose(pic, halveCanvas(needSprite(job, screens, "herohope").frames[0]), 50, 208);
    // a shade behind the credits column
    for (int y = 0; y < 480; ++y)
        for (int x = 176; x < 464; ++x) {
            // Opacity climbs over 24 pixels from either side: x 176 gives 0, x 188 gives 0.225,
            // and from x 200 it holds 0.45 until the far edge nears.
            float edge = std::min({x - 176, 463 - x}) / 24.f;
            blendPixel(pic, x, y, rgb8(20, 14, 44), std::min(1.f, edge) * 0.45f);
        }
    savePicture(job, "game/roll.jpg", pic);

    Canvas column(256, 2000);
    float y = 0;
    bool timing = false;
    for (const std::string& l : readSourceLines(job, "text/credits.txt")) {
        std::istringstream in(l);
        std::string kind;
        in >> kind;
        std::string rest;
        std::getline(in, rest);
        // One separating space is dropped; further leading spaces stay part of the text.
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        if (kind == "timing") {
            std::istringstream t(rest);
            int hold, frames, extent;
            if (!(t >> hold >> frames >> extent)) job.fail("credits.txt: bad timing line");
            saveText(job, "roll/roll.txt", std::to_string(hold) + " " + std::to_string(frames) + " " +
                                               std::to_string(extent) + "\n");
            timing = true;
        } else if (kind == "gap") {
            y += std::stof(rest);
        } else if (kind == "title") {
            drawTextInBox(column, 0, y, 256, 48, rest, headingStyle(40));
            // y moves by slightly more than the box height for each kind of text, here 50 for 48,
            // so neighbouring boxes do not overlap.
            y += 50;
        } else if (kind == "heading") {
            drawTextInBox(column, 0, y, 256, 30, rest, headingStyle(24));
            y += 32;
        } else if (kind == "text") {
            drawTextInBox(column, 0, y, 256, 26, rest, bodyStyle(20));
            y += 27;
        } else {
            job.fail("credits.txt: unknown line: " + l);
        }
    }
    if (!timing) job.fail("credits.txt has no timing line");
    if (y > 2000) job.fail("the credits are taller than 2000 pixels");
    Canvas sheet(512, 1000);
    // The tall column is cut into halves set side by side: a line drawn at y 1500 ends up at x
    // 256, y 500.
    compose(sheet, cropCanvas(column, 0, 0, 256, 1000), 0, 0);
    compose(sheet, cropCanvas(column, 0, 1000, 256, 1000), 256, 0);
    savePicture(job, "roll/roll.png", sheet);
}

void makeMusicRoom(PictureJob& job) {
    std::vector<std::pair<std::string, std::string>> tracks;
    for (const std::string& l : readSourceLines(job, "text/music.txt")) {
        auto bar = l.find('|');
        if (bar == std::string::npos) {
            job.fail("text/music.txt: expected 'PATH | TITLE': " + l);
            continue;
        }
        // Blanks around the bar are trimmed: in "a.ogg | Sea" the bar is at index 6 and the last
        // non-blank before it at 4, so the path is the first 5 characters.
        std::string path = l.substr(0, l.find_last_not_of(" \t", bar - 1) + 1);
        std::string title = l.substr(l.find_first_not_of(" \t", bar + 1));
        if (path.size() > 31) job.fail("music path longer than 31 characters: " + path);
        tracks.push_back({path, title});
    }
    if (tracks.empty()) job.fail("text/music.txt lists no track");
    std::string list = std::to_string(tracks.size()) + "\n";
    // The list and the sheet both follow the order of tracks, so title row i belongs to path i.
    for (auto& t : tracks) list += t.first + "\n";
    saveText(job, "listen/listen.txt", list);
    Canvas sheet(256, std::max<int>(30, int(30 * tracks.size())));
    TextStyle st = headingStyle(24);
    st.shadow = 0;
    for (auto& t : tracks) st.size = fitTextSize(t.second, st, 256, 28);
    for (size_t i = 0; i < tracks.size(); ++i) drawTextInBox(sheet, 0, 30.f * i, 256, 28, tracks[i].second, st);
    savePicture(job, "listen/listen.png", sheet);
}

}  // namespace

void makeStoryPictures(PictureJob& job) {
    makeBanners(job);
    auto scenes = renderSceneFile(job, "pictures/scenes.txt");
    auto screens = loadSpriteFile(job, "screens.txt");
    makeNovel(job, scenes, screens);
    makeRoll(job, scenes, screens);
    makeMusicRoom(job);
}
