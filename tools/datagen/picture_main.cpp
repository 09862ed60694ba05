// Entry of the picture generators: every PNG and JPEG of data/res and the
// text files that go with picture sheets (novel script, roll timing, music
// room list).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/datagen/datagen.h"
#include "tools/datagen/picture_common.h"

// Supplies the helpers that the picture groups share and runs those groups one after another. A
// helper that meets an error reports it through fail and still hands back something usable, such
// as an empty list or a blank sprite, so one run can report several problems. The count kept in
// the job then decides the result of generatePictures; only a bad palette or missing fonts end the
// run early.
void PictureJob::fail(const std::string& what) {
    std::fprintf(stderr, "datagen pictures: %s\n", what.c_str());
    ++failures;
}

void savePicture(PictureJob& job, const std::string& relPath, const Canvas& c) {
    std::filesystem::path p = std::filesystem::path(job.out) / relPath;
    std::filesystem::create_directories(p.parent_path());
    // The length test comes first because substr would throw on a name shorter than four
    // characters. The match is case-sensitive, and any other ending is written as PNG.
    bool ok = relPath.size() > 4 && relPath.substr(relPath.size() - 4) == ".jpg"
                  ? writeJpeg(p.string(), c, 90)
                  : writePng(p.string(), c, true);
    if (!ok) job.fail("cannot write " + p.string());
}

void saveText(PictureJob& job, const std::string& relPath, const std::string& text) {
    std::filesystem::path p = std::filesystem::path(job.out) / relPath;
    std::filesystem::create_directories(p.parent_path());
    // Binary mode keeps line ends as written on every platform.
    std::ofstream f(p, std::ios::binary);
    f << text;
    if (!f) job.fail("cannot write " + p.string());
}

std::vector<Sprite> loadSpriteFile(PictureJob& job, const std::string& file) {
    std::vector<Sprite> sprites;
    if (!loadSprites(job.src + "/pictures/sprites/" + file, job.palette, sprites))
        job.fail("errors in sprite recipe " + file);
    return sprites;
}

const Sprite& needSprite(PictureJob& job, const std::vector<Sprite>& sprites, const std::string& name) {
    // Static because a reference to it is returned; its single blank frame keeps frames[0] valid.
    // A sprite that is found is returned by reference into the caller's vector, which must outlive
    // it.
    static const Sprite empty{"", -1, {Canvas(1, 1)}};
    const Sprite* s = findSprite(sprites, name);
    if (!s) {
        job.fail("missing sprite " + name);
        return empty;
    }
    return *s;
}

std::vector<std::string> readSourceLines(PictureJob& job, const std::string& relPath) {
    std::vector<std::string> out;
    std::ifstream in(job.src + "/" + relPath);
    if (!in) {
        job.fail("cannot read " + relPath);
        return out;
    }
    std::string line;
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a CRLF file on the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '#') continue;
        size_t a = line.find_first_not_of(" \t"), b = line.find_last_not_of(" \t");
        if (a == std::string::npos) continue;
        // With two leading spaces and one trailing, "a b" gives a = 2 and b = 4, so three
        // characters are kept.
        out.push_back(line.substr(a, b - a + 1));
    }
    return out;
}

TextStyle headingStyle(float size) {
    TextStyle s;
    s.size = size;
    s.top = rgb8(255, 250, 220);
    s.bottom = rgb8(255, 190, 60);
    // Size 26 gets a 2-pixel outline and shadow, size 32 gets 3.
    s.outline = size >= 30 ? 3.f : 2.f;
    s.outlineColour = rgb8(28, 20, 48);
    s.shadow = size >= 30 ? 3.f : 2.f;
    return s;
}

TextStyle bodyStyle(float size) {
    TextStyle s;
    s.font = "DejaVuSansCondensed-Bold.ttf";
    s.size = size;
    s.top = rgb8(255, 255, 255);
    s.bottom = rgb8(190, 225, 255);
    s.outline = size >= 24 ? 2.f : 1.5f;
    s.outlineColour = rgb8(28, 20, 48);
    return s;
}

TextStyle plainStyle(float size, Rgb colour) {
    TextStyle s = bodyStyle(size);
    // Equal top and bottom colours turn the gradient into a flat fill; font and outline stay those
    // of bodyStyle.
    s.top = s.bottom = colour;
    return s;
}

int generatePictures(const DatagenPaths& paths) {
    PictureJob job;
    job.src = paths.source;
    job.out = paths.output;
    if (!loadPalette(job.src + "/pictures/palette.txt", job.palette)) return 1;
    // Checked before any group runs, so nothing is written when the fonts are missing.
    if (!fontsAvailable()) {
        std::fprintf(stderr, "datagen pictures: DejaVu fonts not found (fonts-dejavu-core)\n");
        return 1;
    }
    makeCharaAndEffects(job);
    makeEnemySheets(job);
    makeBlocks(job);
    makeBackgrounds(job);
    makeScreens(job);
    makeStoryPictures(job);
    return job.failures ? 1 : 0;
}
