// Interpreter of the sprite recipe files: every frame of a sprite re-runs
// its command list with the frame number, drawing shaded shapes, eyes and
// pixel grids, then rings the whole frame with the ink outline.
#include "tools/datagen/image_sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

// Never fails: a palette name wins, then a literal such as #ff8000 is split into 255, 128, 0.
// Anything else is reported and replaced by a fixed pink, so loading goes on and the gap shows in
// the picture.
Rgb Palette::get(const std::string& name) const {
    auto it = colours.find(name);
    if (it != colours.end()) return it->second;
    if (name.size() == 7 && name[0] == '#') {
        unsigned v = std::stoul(name.substr(1), nullptr, 16);
        return rgb8((v >> 16) & 255, (v >> 8) & 255, v & 255);
    }
    std::fprintf(stderr, "datagen: unknown colour %s\n", name.c_str());
    return {1, 0, 0.5f};
}

namespace {

// Exactly six hex digits after the '#'. tokens() relies on this to tell a colour from the start of
// a comment.
bool isHexColour(const std::string& t) {
    if (t.size() != 7 || t[0] != '#') return false;
    return std::all_of(t.begin() + 1, t.end(), [](char c) { return std::isxdigit(c); });
}

// Splits on whitespace and ends the line at a comment. "#ff8800" stays as a token, while "#" or
// "#note" drops itself and the rest of the line, so a comment-only line gives an empty list, which
// loadSprites() leaves out.
std::vector<std::string> tokens(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string t;
    while (in >> t) {
        if (t[0] == '#' && !isHexColour(t)) break;
        out.push_back(t);
    }
    return out;
}

// Keeps the source line number with the tokens, because blocks are copied out of the file and run
// later, when an error must still point at the recipe line.
struct Line {
    int number;
    std::vector<std::string> tok;
    std::string raw;
};

struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // x' = a x + b y + tx
    void apply(float& x, float& y) const {
        float nx = a * x + b * y + tx, ny = c * x + d * y + ty;
        x = nx; y = ny;
    }
    // this = this * m (m applied first)
    void then(const Affine& m) {
        // Each new step works inside the coordinate system built so far: after "shift 10 0" then
        // "scale 2 2", the point (1, 0) lands on (12, 0), since the scale acts first and the shift
        // second. The result is built apart because every term needs the old fields.
        Affine r;
        r.a = a * m.a + b * m.c; r.b = a * m.b + b * m.d;
        r.c = c * m.a + d * m.c; r.d = c * m.b + d * m.d;
        r.tx = a * m.tx + b * m.ty + tx; r.ty = c * m.tx + d * m.ty + ty;
        *this = r;
    }
    // Direction of the transformed x axis in degrees, the unit maskEllipse() takes.
    float angle() const { return std::atan2(c, a) * 180.f / 3.14159265f; }
    // sx() and sy() are lengths of the transformed axes, so they are never negative: "scale -2 3"
    // gives 2 and 3, with the flip showing up in angle() as 180.
    float sx() const { return std::sqrt(a * a + c * c); }
    float sy() const { return std::sqrt(b * b + d * d); }
};

// State of one run of a sprite's commands. loadSprites() builds a new one for every frame, so the
// transform and variables never carry over from one frame to the next. The parts pointer must be
// set before a "use" command can succeed.
struct Ctx {
    const Palette& pal;
    int frame, frames;
    Affine tr;
    std::string file;
    int line = 0;
    const std::map<std::string, std::vector<Line>>* parts = nullptr;
    std::map<std::string, std::string> vars;
    int depth = 0;
};

// Marks where the point list of "poly" ends, as that command takes any number of coordinates.
bool isOption(const std::string& t) {
    return t.find('=') != std::string::npos || t == "flat" || t == "gloss" || t == "dark";
}

// Turns a token into the number for the current frame, which is how recipes animate. Three forms
// exist: a plain number, "a|b|c" stepping through a list, and "base~amp" swinging on a sine. Text
// that is not a number is reported and read as 0, and the command still runs.
float value(const Ctx& cx, const std::string& t) {
    try {
        auto bar = t.find('|');
        if (bar != std::string::npos) {
            std::vector<std::string> parts;
            std::string cur;
            for (char ch : t) {
                if (ch == '|') { parts.push_back(cur); cur.clear(); } else cur += ch;
            }
            parts.push_back(cur);
            // The list wraps round: with "1|5|9", frames 0 to 3 read 1, 5, 9, 1. It may therefore
            // be shorter than the frame count.
            return std::stof(parts[size_t(cx.frame) % parts.size()]);
        }
        auto wave = t.find('~');
        if (wave != std::string::npos && wave > 0) {
            float base = std::stof(t.substr(0, wave)), amp = std::stof(t.substr(wave + 1));
            // One full swing over the sprite's frames, so the loop closes: "10~2" in 4 frames
            // gives 10, 12, 10, 8. The max() keeps a frame count of 0 from dividing by zero.
            return base + amp * std::sin(2.f * 3.14159265f * cx.frame / std::max(1, cx.frames));
        }
        return std::stof(t);
    } catch (...) {
        std::fprintf(stderr, "%s:%d: bad number '%s'\n", cx.file.c_str(), cx.line, t.c_str());
        return 0;
    }
}

struct Opts {
    float rot = 0, alpha = 1, rimWidth = 1.5f;
    bool flat = false, gloss = false;
    std::string rim;
};

// Reads the trailing options from index `from` on, in whatever order they come. Words it does not
// know are passed over without a message, which lets "rect" and "eye" pick up their own r= and
// lid= from the same tokens.
Opts options(const Ctx& cx, const std::vector<std::string>& tok, size_t from) {
    Opts o;
    for (size_t i = from; i < tok.size(); ++i) {
        const std::string& t = tok[i];
        if (t == "flat") o.flat = true;
        else if (t == "gloss") o.gloss = true;
        else if (t.rfind("rot=", 0) == 0) o.rot = value(cx, t.substr(4));
        else if (t.rfind("alpha=", 0) == 0) o.alpha = value(cx, t.substr(6));
        else if (t.rfind("rim=", 0) == 0) o.rim = t.substr(4);
        else if (t.rfind("rimw=", 0) == 0) o.rimWidth = value(cx, t.substr(5));
    }
    return o;
}

// Builds the colour function for a shape centred on (cx, cy) with half sizes rx, ry. The light
// comes from the upper left of the canvas, whatever the shape's rotation.
ColourFn litColour(Rgb col, float cx, float cy, float rx, float ry, bool flat) {
    if (flat) return [col](float, float) { return col; };
    Rgb hi{std::min(1.f, col.r * 1.2f + 0.1f), std::min(1.f, col.g * 1.2f + 0.1f),
           std::min(1.f, col.b * 1.2f + 0.1f)};
    Rgb lo = scaleRgb(col, 0.6f);
    return [=](float x, float y) {
        // Half sizes under one pixel count as 1, so very thin shapes do not divide by zero.
        float u = (x - cx) / std::max(1.f, rx), v = (y - cy) / std::max(1.f, ry);
        // y grows downwards, hence the minus sign. At the top centre (u 0, v -1) light is 0.8 and
        // the colour moves 0.44 of the way to hi; at the bottom centre it is -0.8 and moves 0.6
        // towards lo.
        float light = std::clamp(-(0.45f * u + 0.8f * v), -1.f, 1.f);
        return light > 0 ? mixRgb(col, hi, light * 0.55f) : mixRgb(col, lo, -light * 0.75f);
    };
}

// Common last step of the ellipse, polygon, line and rectangle commands. The mask, centre and half
// sizes must already be in canvas pixels, as the transform is only used here to tilt the gloss
// spot.
void paintShape(Canvas& c, const Ctx& cx, const Mask& m, Rgb col, const Opts& o, float mx, float my,
                float rx, float ry) {
    ColourFn fn = litColour(col, mx, my, rx, ry, o.flat);
    // A flat shape loses its rim too, unless a rim= colour asks for one.
    if (o.flat && o.rim.empty()) {
        paintMask(c, m, fn, o.alpha);
    } else {
        Rgb rim = o.rim.empty() ? scaleRgb(col, 0.5f) : cx.pal.get(o.rim);
        // paintMaskRimmed() takes no alpha, so a translucent shape is first drawn solid on an
        // empty canvas and then faded as a whole, rim and body together.
        if (o.alpha < 1) {
            Canvas tmp(c.w, c.h);
            paintMaskRimmed(tmp, m, fn, rim, o.rimWidth);
            compose(c, tmp, 0, 0, o.alpha);
        } else {
            paintMaskRimmed(c, m, fn, rim, o.rimWidth);
        }
    }
    if (o.gloss) {
        float ang = cx.tr.angle();
        Mask g = maskEllipse(mx - rx * 0.33f, my - ry * 0.45f, rx * 0.3f, ry * 0.17f, ang - 25.f);
        paintMask(c, g, Rgb{1, 1, 1}, 0.75f * o.alpha);
    }
}

// Paints back to front: ink ring, white, pupil, glint, lid. The centre goes through the transform,
// but the radius follows the x scale alone and the gaze (lx, ly) stays in canvas directions, so a
// rotated head does not turn the look.
void drawEye(Canvas& c, const Ctx& cx, float ex, float ey, float r, float lx, float ly, float lid) {
    float sx = cx.tr.sx();
    cx.tr.apply(ex, ey);
    r *= sx;
    Rgb ink = cx.pal.has("ink") ? cx.pal.get("ink") : Rgb{0.1f, 0.06f, 0.15f};
    Rgb white = cx.pal.has("eyewhite") ? cx.pal.get("eyewhite") : Rgb{1, 1, 1};
    Rgb pupil = cx.pal.has("pupil") ? cx.pal.get("pupil") : ink;
    if (lid >= 1.f) {  // closed: a curved lash line
        Mask m = maskCapsule(ex - r * 0.8f, ey, ex + r * 0.8f, ey, std::max(1.5f, r * 0.35f));
        paintMask(c, m, ink);
        return;
    }
    paintMask(c, maskEllipse(ex, ey, r * 0.78f + 1.2f, r + 1.2f), ink);
    paintMask(c, maskEllipse(ex, ey, r * 0.78f, r), white);
    // The gaze is in fractions of the eye: with r 10, lx 1 moves the pupil 3 pixels right and ly 1
    // moves it 3.5 down.
    float px = ex + lx * r * 0.3f, py = ey + ly * r * 0.35f;
    paintMask(c, maskEllipse(px, py, r * 0.5f, r * 0.62f), pupil);
    paintMask(c, maskEllipse(px - r * 0.18f, py - r * 0.28f, r * 0.2f, r * 0.22f), Rgb{1, 1, 1});
    if (lid > 0) {
        // The lid covers from the top down to `cut`: with ey 50, r 10 and lid 0.25 the edge lies
        // at 45, and 0.5 puts it on the eye's centre. The extra 1.5 above makes room for the ink
        // ring, which is 1.2 wider than the white.
        float top = ey - r - 1.5f, cut = ey - r + 2 * r * lid;
        Mask m = rasterise(ex - r - 2, top, ex + r + 2, cut, [=](float x, float y) {
            float u = (x - ex) / (r * 0.78f + 1.2f), v = (y - ey) / (r + 1.2f);
            return u * u + v * v <= 1.f && y <= cut;
        });
        Rgb lidc = cx.pal.has("lid") ? cx.pal.get("lid") : ink;
        paintMask(c, m, lidc);
        paintMask(c, maskCapsule(ex - r * 0.8f, cut, ex + r * 0.8f, cut, 1.6f), ink);
    }
}

// Runs the commands in order on one canvas, with cx carrying the transform and variables between
// them. Returns false at the first bad command, keeping what was already painted and leaving
// cx.line on the line that failed, which the caller prints.
bool runCommands(Canvas& c, Ctx& cx, const std::vector<Line>& body) {
    for (size_t li = 0; li < body.size(); ++li) {
        const Line& L = body[li];
        cx.line = L.number;
        // Variables are filled in on a copy, because the same body runs again for other frames
        // and, as a part, for other uses.
        std::vector<std::string> t = L.tok;
        for (auto& tk : t) {
            if (tk.size() > 1 && tk[0] == '$') {
                auto it = cx.vars.find(tk.substr(1));
                // An unknown name is left as it stands, so a number field then reports the token,
                // '$' included.
                if (it != cx.vars.end()) tk = it->second;
            }
            // options may carry a variable too: key=$name
            auto eq = tk.find("=$");
            if (eq != std::string::npos) {
                auto it = cx.vars.find(tk.substr(eq + 2));
                if (it != cx.vars.end()) tk = tk.substr(0, eq + 1) + it->second;
            }
        }
        const std::string& op = t[0];
        // Missing arguments read as 0, so "shift 5" moves in x only and "rotate 30" turns about
        // the origin. "scale" needs both factors, since a missing one flattens the shape to
        // nothing.
        auto num = [&](size_t i) { return i < t.size() ? value(cx, t[i]) : 0.f; };
        if (op == "ellipse" || op == "circle") {
            bool circ = op == "circle";
            // Index of the colour token: a circle has one radius and so its colour comes one place
            // earlier than an ellipse's.
            size_t ci = circ ? 4 : 5;
            if (t.size() <= ci) return false;
            float ex = num(1), ey = num(2), rx = num(3), ry = circ ? rx : num(4);
            Opts o = options(cx, t, ci + 1);
            cx.tr.apply(ex, ey);
            rx *= cx.tr.sx(); ry *= cx.tr.sy();
            Mask m = maskEllipse(ex, ey, rx, ry, o.rot + cx.tr.angle());
            paintShape(c, cx, m, cx.pal.get(t[ci]), o, ex, ey, rx, ry);
        } else if (op == "poly") {
            std::vector<float> xy;
            size_t i = 2;
            for (; i < t.size() && !isOption(t[i]); ++i) xy.push_back(num(i));
            // At least three points, in whole x, y pairs.
            if (xy.size() < 6 || xy.size() % 2) return false;
            float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
            for (size_t k = 0; k < xy.size(); k += 2) {
                // Points are moved first and measured after, so the shading box fits the polygon
                // as it lies on the canvas.
                cx.tr.apply(xy[k], xy[k + 1]);
                x0 = std::min(x0, xy[k]); x1 = std::max(x1, xy[k]);
                y0 = std::min(y0, xy[k + 1]); y1 = std::max(y1, xy[k + 1]);
            }
            Opts o = options(cx, t, i);
            paintShape(c, cx, maskPolygon(xy), cx.pal.get(t[1]), o, (x0 + x1) / 2, (y0 + y1) / 2,
                       (x1 - x0) / 2, (y1 - y0) / 2);
        } else if (op == "line") {
            if (t.size() < 7) return false;
            float x1 = num(1), y1 = num(2), x2 = num(3), y2 = num(4), w = num(5) * cx.tr.sx();
            cx.tr.apply(x1, y1); cx.tr.apply(x2, y2);
            Opts o = options(cx, t, 7);
            // Lines are plain strokes unless a rim= is given, which turns on shading as well.
            if (o.rim.empty() && !o.flat) o.flat = true;
            // Adding the width to the half sizes keeps the shading box from collapsing for a level
            // or upright line.
            paintShape(c, cx, maskCapsule(x1, y1, x2, y2, w), cx.pal.get(t[6]), o, (x1 + x2) / 2,
                       (y1 + y2) / 2, std::abs(x2 - x1) / 2 + w, std::abs(y2 - y1) / 2 + w);
        } else if (op == "rect") {
            if (t.size() < 6) return false;
            float x = num(1), y = num(2), w = num(3), h = num(4), r = 0;
            Opts o = options(cx, t, 6);
            // The corner radius is used as given, in canvas pixels; unlike the sides it does not
            // follow the scale.
            for (size_t i = 6; i < t.size(); ++i)
                if (t[i].rfind("r=", 0) == 0) r = value(cx, t[i].substr(2));
            // Rectangles follow the shift and scale, not rotations.
            float x2 = x + w, y2 = y + h;
            cx.tr.apply(x, y); cx.tr.apply(x2, y2);
            // A negative scale swaps the corners, so they are put back in order before the mask is
            // made.
            float rx0 = std::min(x, x2), ry0 = std::min(y, y2);
            float rw = std::abs(x2 - x), rh = std::abs(y2 - y);
            paintShape(c, cx, maskRect(rx0, ry0, rw, rh, r), cx.pal.get(t[5]), o, rx0 + rw / 2,
                       ry0 + rh / 2, rw / 2, rh / 2);
        } else if (op == "eye") {
            if (t.size() < 6) return false;
            float lid = 0;
            for (size_t i = 6; i < t.size(); ++i)
                if (t[i].rfind("lid=", 0) == 0) lid = value(cx, t[i].substr(4));
            drawEye(c, cx, num(1), num(2), num(3), num(4), num(5), lid);
        } else if (op == "shift") {
            Affine m; m.tx = num(1); m.ty = num(2);
            cx.tr.then(m);
        } else if (op == "rotate") {
            float a = num(1) * 3.14159265f / 180.f, px = num(2), py = num(3);
            Affine m1; m1.tx = px; m1.ty = py;
            Affine r; r.a = std::cos(a); r.b = -std::sin(a); r.c = std::sin(a); r.d = std::cos(a);
            Affine m2; m2.tx = -px; m2.ty = -py;
            // The last step added touches points first: move the pivot to the origin, turn, move
            // back. Swapping m1 and m2 would turn about the wrong point. "scale" below uses the
            // same order.
            cx.tr.then(m1); cx.tr.then(r); cx.tr.then(m2);
        } else if (op == "scale") {
            float sx = num(1), sy = num(2), px = num(3), py = num(4);
            Affine m1; m1.tx = px; m1.ty = py;
            Affine s; s.a = sx; s.d = sy;
            Affine m2; m2.tx = -px; m2.ty = -py;
            cx.tr.then(m1); cx.tr.then(s); cx.tr.then(m2);
        } else if (op == "reset") {
            cx.tr = Affine{};
        } else if (op == "set") {
            if (t.size() < 3) return false;
            char buf[32];
            // The value is worked out now, for this frame, and stored as plain text. After "set x
            // 10~2", $x is a fixed number for the rest of the frame, and %.6g keeps about six
            // digits of it.
            std::snprintf(buf, sizeof buf, "%.6g", num(2));
            cx.vars[t[1]] = buf;
        } else if (op == "use") {
            // The depth limit ends a part that uses itself, directly or through others: a "use" at
            // depth 9 fails, and the failure passes up through every caller.
            if (t.size() < 2 || !cx.parts || cx.depth > 8) return false;
            auto it = cx.parts->find(t[1]);
            if (it == cx.parts->end()) {
                std::fprintf(stderr, "%s:%d: unknown part %s\n", cx.file.c_str(), L.number, t[1].c_str());
                return false;
            }
            // Only the transform is put back afterwards. Variables are shared both ways, so a
            // caller can "set" values for a part to read, and whatever the part sets stays set in
            // the caller.
            Affine saved = cx.tr;
            ++cx.depth;
            bool ok = runCommands(c, cx, it->second);
            --cx.depth;
            cx.tr = saved;
            if (!ok) return false;
        } else if (op == "grid") {
            // grid X Y SCALE, then "key C COLOUR" lines and rows up to endgrid
            float gx = num(1), gy = num(2), gs = t.size() > 3 ? num(3) : 1.f;
            std::map<char, Rgb> keys;
            int row = 0;
            // Moves the outer loop's own index, so the grid's lines are not run as commands. It
            // stops on "endgrid", which the outer loop then steps past.
            for (++li; li < body.size() && body[li].tok[0] != "endgrid"; ++li) {
                const Line& R = body[li];
                // Keys take effect for the rows below them and do not count as rows, so a colour
                // can be redefined partway down.
                if (R.tok[0] == "key" && R.tok.size() >= 3 && R.tok[1].size() == 1) {
                    keys[R.tok[1][0]] = cx.pal.get(R.tok[2]);
                    continue;
                }
                const std::string& s = R.tok[0];
                for (size_t k = 0; k < s.size(); ++k) {
                    auto it = keys.find(s[k]);
                    // Characters without a key leave the canvas as it is but still take up their
                    // column, so a '.' can serve as a gap.
                    if (it == keys.end()) continue;
                    float x = gx + k * gs, y = gy + row * gs;
                    cx.tr.apply(x, y);
                    // The transform moves each cell's corner but does not resize its block. With X
                    // 10 and SCALE 2, untransformed, the fourth character fills columns 16 and 17;
                    // a scale under 1 paints nothing.
                    for (int py = 0; py < int(gs); ++py)
                        for (int px = 0; px < int(gs); ++px)
                            blendPixel(c, int(x) + px, int(y) + py, it->second, 1.f);
                }
                ++row;
            }
        } else {
            std::fprintf(stderr, "%s:%d: unknown command '%s'\n", cx.file.c_str(), L.number, op.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

bool loadPalette(const std::string& path, Palette& palette) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "datagen: cannot read %s\n", path.c_str());
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        auto t = tokens(line);
        // The value goes through get(), so a colour can be given as hex or as the name of one
        // defined earlier. A repeated name replaces the old entry, and other lines are ignored.
        if (t.size() >= 3 && t[0] == "colour") palette.colours[t[1]] = palette.get(t[2]);
    }
    return true;
}

// Works through the recipe from top to bottom and draws each sprite as soon as its block is read,
// so colours, imports and parts must stand above the sprites that need them. An error makes the
// result false, but the loop carries on, and the sprites that could be built are still added to
// `out`.
bool loadSprites(const std::string& path, const Palette& basePalette, std::vector<Sprite>& out) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "datagen: cannot read %s\n", path.c_str());
        return false;
    }
    // A private copy, so colours defined or imported by this recipe do not reach the caller's
    // palette.
    Palette pal = basePalette;
    std::vector<Line> lines;
    std::string raw;
    int n = 0;
    while (std::getline(in, raw)) {
        ++n;
        auto t = tokens(raw);
        if (!t.empty()) lines.push_back({n, t, raw});
    }
    bool ok = true;
    std::map<std::string, std::vector<Line>> parts;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Stays bound to the block's first line while the code below moves i to its "end", so the
        // name can still be read from it afterwards.
        const auto& t = lines[i].tok;
        if (t[0] == "colour" && t.size() >= 3) {
            pal.colours[t[1]] = pal.get(t[2]);
            continue;
        }
        if (t[0] == "import" && t.size() >= 2) {
            // parts and colours of another recipe file of the same folder
            std::string dir = path.substr(0, path.find_last_of('/') + 1);
            std::ifstream other(dir + t[1]);
            if (!other) {
                std::fprintf(stderr, "%s: cannot import %s\n", path.c_str(), t[1].c_str());
                ok = false;
                continue;
            }
            std::vector<Line> ol;
            int on = 0;
            while (std::getline(other, raw)) {
                ++on;
                auto ot = tokens(raw);
                if (!ot.empty()) ol.push_back({on, ot, raw});
            }
            for (size_t k = 0; k < ol.size(); ++k) {
                // Only colours and parts are taken over. Sprite blocks are skipped whole, and an
                // "import" line in the imported file has no effect, so imports do not chain.
                if (ol[k].tok[0] == "colour" && ol[k].tok.size() >= 3) pal.colours[ol[k].tok[1]] = pal.get(ol[k].tok[2]);
                if (ol[k].tok[0] == "part" && ol[k].tok.size() >= 2) {
                    std::vector<Line> body;
                    std::string pname = ol[k].tok[1];
                    for (++k; k < ol.size() && ol[k].tok[0] != "end"; ++k) body.push_back(ol[k]);
                    parts[pname] = body;
                } else if (ol[k].tok[0] == "sprite") {
                    for (++k; k < ol.size() && ol[k].tok[0] != "end"; ++k) {}
                }
            }
            continue;
        }
        if (t[0] == "part" && t.size() >= 2) {
            std::vector<Line> body;
            for (++i; i < lines.size() && lines[i].tok[0] != "end"; ++i) body.push_back(lines[i]);
            // Nothing in the body is checked until a sprite uses it, so a part may use another
            // defined further down, as long as both stand above the sprite. A second part of the
            // same name replaces the first.
            parts[t[1]] = body;
            continue;
        }
        if (t[0] != "sprite" || t.size() < 5) {
            std::fprintf(stderr, "%s:%d: expected 'sprite NAME W H FRAMES'\n", path.c_str(), lines[i].number);
            ok = false;
            continue;
        }
        Sprite sp;
        sp.name = t[1];
        int w = std::stoi(t[2]), h = std::stoi(t[3]), frames = std::stoi(t[4]);
        float outline = 2;
        std::string ink = "ink", mirror;
        for (size_t k = 5; k < t.size(); ++k) {
            if (t[k].rfind("at=", 0) == 0) sp.at = std::stoi(t[k].substr(3));
            else if (t[k].rfind("outline=", 0) == 0) outline = std::stof(t[k].substr(8));
            else if (t[k].rfind("ink=", 0) == 0) ink = t[k].substr(4);
            else if (t[k].rfind("mirror=", 0) == 0) mirror = t[k].substr(7);
        }
        std::vector<Line> body;
        // The body is gathered before the mirror check, so that i ends on "end" either way and a
        // mirrored sprite's lines are not taken for top-level ones.
        for (++i; i < lines.size() && lines[i].tok[0] != "end"; ++i) body.push_back(lines[i]);
        if (!mirror.empty()) {
            // The source must already be in `out`, from higher up in this recipe or from an
            // earlier call with the same list. The pointer leads into that vector, so it is
            // finished with before push_back() can move the elements.
            const Sprite* src = findSprite(out, mirror);
            if (!src) {
                std::fprintf(stderr, "%s: mirror of unknown sprite %s\n", path.c_str(), mirror.c_str());
                ok = false;
                continue;
            }
            // Size, frame count and outline all come from the source frames, which already carry
            // their ring; of this header only the name and at= count.
            for (const Canvas& f : src->frames) sp.frames.push_back(flipCanvas(f));
            out.push_back(sp);
            continue;
        }
        for (int f = 0; f < frames; ++f) {
            Canvas c(w, h);
            Ctx cx{pal, f, frames, {}, path, 0, nullptr, {}, 0};
            cx.parts = &parts;
            if (!runCommands(c, cx, body)) {
                std::fprintf(stderr, "%s:%d: bad command in sprite %s\n", path.c_str(), cx.line, sp.name.c_str());
                ok = false;
            }
            // Runs after all the commands, so the ring follows the joined silhouette and not each
            // shape. outline=0 turns it off.
            if (outline > 0) outlineCanvas(c, outline, pal.get(ink));
            // A frame whose commands failed is kept as far as it got, so the sprite still has the
            // number of frames its header gives.
            sp.frames.push_back(std::move(c));
        }
        out.push_back(std::move(sp));
    }
    return ok;
}

// The first match wins if a name occurs twice. The pointer is good only until the vector grows or
// is changed.
const Sprite* findSprite(const std::vector<Sprite>& sprites, const std::string& name) {
    for (const Sprite& s : sprites)
        if (s.name == name) return &s;
    return nullptr;
}
