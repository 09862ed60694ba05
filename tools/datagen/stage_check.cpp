// Checks of the generated stages: the files read back with the game's token
// rules, the known spawn codes, the stage flow, the boss arenas, and a walk of
// the scrolling view that keeps track of the free cells the player can still
// reach inside the view; if that set ever runs empty the stage cannot be played.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/datagen/stage_data.h"

namespace {

// Reads the stage text files back and replays each stage to find out whether it can be played.
// checkStages loads the map and the schedule of a stage, tests the events against kFlow, then
// steps the view frame by frame. In each frame the due events come first, then stepReach updates
// the set of reachable cells, and only then does the view move. Faults are printed and counted
// instead of ending the run, so one pass reports problems from several stages. Tables of used
// codes, banners and backgrounds are filled across the stages and judged after the last one.
bool isSeparator(unsigned char c) { return c == 0 || c == '\n' || c == '\r' || c == ' ' || c == ','; }

// Both readers share pos, and token() also consumes the one separator that ends it. A symbol()
// call after a token() therefore starts right behind that separator, which is how a schedule row
// switches from its time to its code.
struct ByteStream {
    std::string data;
    size_t pos = 0;
    bool atEnd() const { return pos >= data.size(); }
    // The game's readToken.
    std::string token() {
        // Leading separators are skipped, so an empty result means that no token was left. The
        // file readers below rely on this to detect both missing and surplus data.
        std::string out;
        while (!atEnd()) {
            unsigned char c = static_cast<unsigned char>(data[pos++]);
            if (isSeparator(c)) {
                if (out.empty()) continue;
                break;
            }
            out += static_cast<char>(c);
        }
        return out;
    }
    // The game's readSymbol.
    char symbol() {
        if (atEnd()) return 0;
        for (;;) {
            char c = data[pos++];
            if (!isSeparator(static_cast<unsigned char>(c))) return c;
            // When nothing but separators remains, the last of them is returned; 0 comes back only
            // if the stream was already at its end on entry.
            if (atEnd()) return c;
        }
    }
};

bool load(const std::string& path, ByteStream& s) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    s.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Cells are 96 units wide and high, and the cast drops the fraction first: 442.999 becomes 442 and
// gives row 4, while 480 gives row 5.
int cellIndex(float v) { return static_cast<int>(v) / 96; }

struct Flow {
    int transitionKind;  // 'e' kind the stage must end with, -1 for boss stages
    char boss;           // boss code the stage must spawn, or 0
};
// Indexed by stage number. A negative transitionKind marks a boss stage, and checkStages branches
// on that sign.
const Flow kFlow[5] = {{0, 0}, {1, 0}, {2, 0}, {-1, 'X'}, {-1, 'Y'}};

// Foot offsets of the placements (what the game subtracts from the row's floor).
int footOffset(char code) {
    // With the default of 37, a figure on the floor of row 4 stands at 4 * 96 + 96 - 37 - 0.001 =
    // 442.999, just inside that row.
    switch (code) {
    case 'C': case 'D': return 36;
    case 'F': return 25;
    default: return 37;
    }
}
// Only these codes have their spawn cell tested against walls in checkStages.
bool isGroundKind(char code) { return code == 'B' || code == 'C' || code == 'M' || code == 'S'; }

// The centre of the view in map units; the view reaches 320 to each side and 240 up and down.
struct View {
    float x, y;
};

// Free cells the player can stand in while in play with the view at v.
bool inPlay(const StageMap& m, int c, int r, View v) {
    // Walls are ruled out first, so a flood through cells that pass this test cannot cross one.
    if (isWallCell(m.at(c, r))) return false;
    // The cell's box is inset by 20 on each side, so column 1 covers x 116 to 172.
    float x0 = c * 96.0f + 20, x1 = c * 96.0f + 76, y0 = r * 96.0f + 20, y1 = r * 96.0f + 76;
    // Any overlap with the view counts, widened by 32 sideways and 64 up and down. With v.x at 480
    // the range is 128 to 832: column 1 (116 to 172) still counts, column 0 (20 to 76) does not.
    return x1 >= v.x - 352 && x0 <= v.x + 352 && y1 >= v.y - 304 && y0 <= v.y + 304;
}

// One step of the reachable set: keep what is still in play and spread through
// connected free cells in play.
void stepReach(const StageMap& m, std::vector<char>& reach, View v) {
    // A fresh set is built, so a cell that has left play is dropped and returns only if the flood
    // reaches it from a surviving cell.
    std::vector<char> next(reach.size(), 0);
    std::deque<int> queue;
    for (size_t i = 0; i < reach.size(); ++i) {
        // Cells are stored row by row: index 25 in a map 10 wide is column 5, row 2.
        int c = static_cast<int>(i) % m.width, r = static_cast<int>(i) / m.width;
        if (reach[i] && inPlay(m, c, r, v)) {
            next[i] = 1;
            queue.push_back(static_cast<int>(i));
        }
    }
    // The flood runs until nothing new is found, so one frame is enough to cross a whole connected
    // area; the player's speed is not modelled.
    while (!queue.empty()) {
        int i = queue.front();
        queue.pop_front();
        int c = i % m.width, r = i / m.width;
        const int dc[4] = {1, -1, 0, 0}, dr[4] = {0, 0, 1, -1};
        for (int k = 0; k < 4; ++k) {
            int nc = c + dc[k], nr = r + dr[k];
            // Must come before the index is formed: column -1 would otherwise become the last cell
            // of the row above.
            if (nc < 0 || nr < 0 || nc >= m.width || nr >= m.height) continue;
            int j = nr * m.width + nc;
            if (!next[j] && inPlay(m, nc, nr, v)) {
                // Marked when queued, not when taken out, so a cell enters the queue at most once.
                next[j] = 1;
                queue.push_back(j);
            }
        }
    }
    reach.swap(next);
}

int visibleReach(const StageMap& m, const std::vector<char>& reach, View v) {
    int n = 0;
    for (size_t i = 0; i < reach.size(); ++i) {
        if (!reach[i]) continue;
        float cx = (static_cast<int>(i) % m.width) * 96.0f + 48, cy = (static_cast<int>(i) / m.width) * 96.0f + 48;
        // Tests the cell's centre against the bare view, which is stricter than inPlay. The count
        // can be 0 while reachable cells remain, so it feeds only the printed summary.
        if (std::fabs(cx - v.x) <= 320 && std::fabs(cy - v.y) <= 240) ++n;
    }
    return n;
}

// Adds to the caller's running count through the reference, which is how arena faults reach the
// result of checkStages.
bool checkArena(int n, const StageMap& m, View start, int& faults) {
    auto fault = [&](const char* what) {
        std::fprintf(stderr, "datagen: stage %d: %s\n", n, what);
        ++faults;
    };
    // Both bosses spawn at (912, 442.999) standing on a floor whose top is 480.
    if (isWallCell(m.at(9, 4))) fault("the boss spawn cell (9, 4) is a wall");
    // Column 9 spans x 864 to 960 and so holds 912; row 5 begins at y 480, the floor's top.
    if (!isWallCell(m.at(9, 5))) fault("no floor under the boss spawn (cell (9, 5))");
    if (n == 3) {
        // The jumper rises to y <= 59 and pulls the view between x 432 and 624.
        bool wall = false;
        for (int c = 3; c <= 9; ++c)
            for (int r = 0; r <= 4; ++r) wall = wall || isWallCell(m.at(c, r));
        if (wall) fault("the guardian arena (columns 3-9, rows 0-4) has a wall");
        // Half the view height is 240, so this centre shows y 0 to 480. Start positions are cell
        // centres, which makes the exact comparison work: 2 * 96 + 48 = 240, a start in row 2.
        if (start.y != 240.0f) fault("the guardian arena's view must start at y 240 (rows 0-4)");
        // As cell centres, these limits admit a start in columns 4 to 6 (432, 528, 624).
        if (start.x < 432 || start.x > 624) fault("the guardian arena's view must start between x 432 and 624");
    } else {
        // The phantom reappears in columns 2 to 8, rows 1 to 5.
        bool wall = false;
        for (int c = 2; c <= 8; ++c)
            for (int r = 1; r <= 5; ++r) wall = wall || isWallCell(m.at(c, r));
        if (wall) fault("the phantom arena (columns 2-8, rows 1-5) has a wall");
        // The view must span x 240 to 816, the centres of columns 2 and 8, and y 155 to 539. Among
        // cell centres only (528, 336) meets all four limits, so the start cell has to be column
        // 5, row 3.
        if (start.x - 320 > 240 || start.x + 320 < 816 || start.y - 240 > 96 + 59 || start.y + 240 < 5 * 96 + 59)
            fault("the phantom's reappearing places are not all in view");
    }
    return faults == 0;
}

}  // namespace

// The test of c is needed because strchr also finds the string's terminator, which would turn a
// NUL cell into a wall.
bool isWallCell(char c) { return c && std::strchr("abcopqrxyz", c) != nullptr; }

bool readStageMap(const std::string& path, StageMap& map) {
    ByteStream s;
    if (!load(path, s)) return false;
    map.reserved = std::atoi(s.token().c_str());
    map.width = std::atoi(s.token().c_str());
    map.height = std::atoi(s.token().c_str());
    // atoi gives 0 for an empty or non-numeric token, so a cut-off header is rejected here, before
    // the sizes are used.
    if (map.width <= 0 || map.height <= 0) return false;
    map.cells.resize(static_cast<size_t>(map.width) * map.height);
    for (auto& c : map.cells) c = s.symbol();
    return s.token().empty();  // nothing may follow the cells
}

bool readStageSchedule(const std::string& path, std::vector<StageEventRow>& events) {
    ByteStream s;
    if (!load(path, s)) return false;
    int n = std::atoi(s.token().c_str());
    float scale = static_cast<float>(std::atoi(s.token().c_str()));
    int32_t frame = 0;
    for (int i = 0; i < n; ++i) {
        std::string d = s.token();
        // The file ended before the announced number of events was read.
        if (d.empty()) return false;
        float delta = static_cast<float>(std::atof(d.c_str()));
        // Times are stored as differences and summed up here. Each one is scaled and cut toward
        // zero by itself: 2.5 at scale 10 adds 25 frames, 1.26 adds 12.
        frame += static_cast<int32_t>(std::trunc(static_cast<double>(delta) * static_cast<double>(scale)));
        StageEventRow e;
        e.frame = static_cast<uint32_t>(frame);
        e.code = s.symbol();
        for (;;) {
            std::string t = s.token();
            if (t.empty()) return false;  // every event must end with its 'e' token
            // Only the first letter is compared. An event whose own code is 'e' is not cut short,
            // because symbol() has already taken that code.
            if (t[0] == 'e') break;
            e.params.push_back(std::atoi(t.c_str()));
        }
        if (e.params.size() > 32) return false;
        events.push_back(e);
    }
    return s.token().empty();
}

bool checkStages(const std::string& dataDir) {
    int faults = 0;
    auto fault = [&](int n, const std::string& what) {
        std::fprintf(stderr, "datagen: stage %d: %s\n", n, what.c_str());
        ++faults;
    };
    // One entry for each 7-bit code, banner 0 to 12 and background 0 to 10.
    std::vector<bool> codeUsed(128, false), bannerUsed(13, false), backgroundUsed(11, false);
    for (int n = 0; n < 5; ++n) {
        StageMap m;
        std::vector<StageEventRow> ev;
        std::string base = dataDir + "/game/";
        if (!readStageMap(base + "stage" + std::to_string(n) + ".txt", m)) {
            fault(n, "block map unreadable or malformed");
            // The remaining stages are still checked, but what this one uses is not marked, so
            // coverage faults may follow at the end.
            continue;
        }
        if (!readStageSchedule(base + "stagee" + std::to_string(n) + ".txt", ev)) {
            fault(n, "schedule unreadable or malformed");
            continue;
        }
        // The start cell.
        int starts = 0;
        View view{0, 0};
        for (int r = 0; r < m.height; ++r)
            for (int c = 0; c < m.width; ++c)
                if (m.at(c, r) == 's') {
                    // With several start cells the first in row order is used, and the walk still
                    // runs.
                    if (!starts) view = {c * 96.0f + 48, r * 96.0f + 48};
                    ++starts;
                }
        if (starts != 1) fault(n, "needs exactly one start cell, has " + std::to_string(starts));
        View start = view;

        // Codes, parameters and order.
        uint32_t endFrame = 0;
        bool ended = false, bossSeen = false;
        for (size_t i = 0; i < ev.size(); ++i) {
            const auto& e = ev[i];
            // A missing first parameter reads as 0.
            int p0 = e.params.empty() ? 0 : e.params[0];
            codeUsed[static_cast<unsigned char>(e.code) & 127] = true;
            if (i && e.frame < ev[i - 1].frame) fault(n, "events out of order");
            if (!std::strchr("BCDFGHKLMOSTUWXYbemst", e.code)) fault(n, std::string("unknown code ") + e.code);
            if (e.code == 'b') {
                if (p0 < -1 || p0 > 10) fault(n, "background number out of range");
                else if (p0 >= 0) backgroundUsed[p0] = true;
            }
            if (e.code == 'm' && (p0 < 0 || p0 > 4)) fault(n, "music track out of range");
            if (e.code == 't') {
                if (p0 < 0 || p0 > 12) fault(n, "banner out of range");
                else bannerUsed[p0] = true;
            }
            if (e.code == 's' && (e.params.size() != 2)) fault(n, "drift needs two parameters");
            if (e.code == 'e') {
                if (p0 != kFlow[n].transitionKind) fault(n, "transition of the wrong kind " + std::to_string(p0));
                if (!ended) endFrame = e.frame;
                ended = true;
            }
            if (e.code == 'X' || e.code == 'Y') {
                if (e.code != kFlow[n].boss) fault(n, std::string("boss ") + e.code + " in the wrong stage");
                // A boss stage has no transition, so its first boss spawn serves as the end of the
                // stage.
                if (!bossSeen) endFrame = e.frame;
                bossSeen = true;
            }
        }
        if (kFlow[n].transitionKind >= 0 && !ended) fault(n, "never reaches its transition");
        if (kFlow[n].transitionKind < 0 && (ended || !bossSeen)) fault(n, "boss stage must spawn its boss and no transition");

        // Walk the view along the drift; keep the reachable free cells.
        std::vector<char> reach(m.cells.size(), 0);
        // Without a start cell the set stays empty and the walk stops with a fault at frame 0.
        if (starts) reach[static_cast<size_t>(cellIndex(start.y)) * m.width + cellIndex(start.x)] = 1;
        float driftX = 0, driftY = 0;
        size_t next = 0;
        int minVisible = 1 << 30;
        uint32_t minFrame = 0;
        // The walk goes on for 30 frames after a transition, about 0.9 s, or 60 after a boss
        // spawn.
        uint32_t lastFrame = endFrame + (ended ? 30 : 60);
        bool lost = false;
        for (uint32_t f = 0; f <= lastFrame && !lost; ++f) {
            // Due events are applied first, so a drift change already moves the view at the end of
            // the same frame.
            while (next < ev.size() && ev[next].frame <= f) {
                const auto& e = ev[next++];
                if (e.code == 's') {
                    // Drift is given in tenths of a unit per frame: 25 moves the view by 2.5 each
                    // frame until the next 's' event.
                    driftX = static_cast<float>(e.params[0]) / 10;
                    driftY = static_cast<float>(e.params[1]) / 10;
                }
                // Ground enemies must not appear inside a wall.
                if (isGroundKind(e.code) || std::strchr("DFGHKLOTUW", e.code)) {
                    int p0 = e.params.empty() ? 0 : e.params[0];
                    int p1 = e.params.size() > 1 ? e.params[1] : 0;
                    float k = static_cast<float>(footOffset(e.code));
                    // By default an enemy enters 64 beyond the right edge, and p1 is the row whose
                    // floor it stands on.
                    float x = view.x + 320 + 64, y = p1 * 96.0f + 96 - k - 0.001f;
                    bool fromAbove = (p0 == 1 && (e.code == 'B' || e.code == 'C' || e.code == 'D'));
                    bool fromBelow = (p0 == 3 && e.code == 'C');
                    if (e.code == 'F' && p0 != 0) x = view.x - 320 - 64;
                    // For entries from above or below, p1 is a column instead of a row.
                    if (fromAbove) { x = p1 * 96.0f + 48; y = view.y - 240 - k - 0.001f; }
                    if (fromBelow) { x = p1 * 96.0f + 48; y = view.y + 240 + 96 - k - 0.001f; }
                    // at() clamps its indices, so a spawn point outside the map is tested against
                    // the nearest edge cell.
                    if (isGroundKind(e.code) && isWallCell(m.at(cellIndex(x), cellIndex(y))))
                        fault(n, std::string("ground enemy ") + e.code + " appears inside a wall at frame " + std::to_string(e.frame));
                }
            }
            stepReach(m, reach, view);
            int vis = visibleReach(m, reach, view);
            // The strict comparison keeps the first frame on which the minimum occurs.
            if (vis < minVisible) {
                minVisible = vis;
                minFrame = f;
            }
            if (std::find(reach.begin(), reach.end(), 1) == reach.end()) {
                fault(n, "the view leaves the player no reachable place at frame " + std::to_string(f) + " (view " +
                             std::to_string(static_cast<int>(view.x)) + ", " + std::to_string(static_cast<int>(view.y)) + ")");
                // An empty set has no cell to spread from and can never fill again, so the walk
                // ends here.
                lost = true;
            }
            view.x += driftX;
            view.y += driftY;
        }
        // Gets the saved start, since view has been moved by the walk.
        if (n >= 3) checkArena(n, m, start, faults);
        std::printf("stage %d: %dx%d cells, %zu events, %s at frame %u (%.0f s), fewest reachable cells in view %d (frame %u)\n",
                    n, m.width, m.height, ev.size(), n >= 3 ? "boss" : "transition", endFrame, endFrame * 0.031,
                    minVisible, minFrame);
    }
    // Leaves out b, e, m, s and t, which are accepted above but need not occur. Stage -1 in the
    // message means the fault belongs to no single stage.
    for (const char* c = "BCDFGHKLMOSTUWXY"; *c; ++c)
        if (!codeUsed[static_cast<unsigned char>(*c)]) fault(-1, std::string("enemy code never used: ") + *c);
    // Banners 0, 1 and 2 may stay unused without a fault.
    for (int b = 0; b < 13; ++b)
        if (!bannerUsed[b] && b != 0 && b != 1 && b != 2) fault(-1, "banner never shown: " + std::to_string(b));
    for (int b = 0; b < 11; ++b)
        if (!backgroundUsed[b]) fault(-1, "background never used: " + std::to_string(b));
    return faults == 0;
}
