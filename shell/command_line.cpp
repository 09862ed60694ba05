// Reading the game's command line. Options take their value as the next
// argument or after "=" (--scale 2, --scale=2); "--" ends the options and
// the game takes no other arguments.
#include "shell/command_line.h"

#include <cstring>

#include "build_config.h"
#include "shell/options.h"

namespace {
// The value of an option that takes one, or nullptr when it is missing.
const char* optionValue(const char* arg, const char* name, int argc, const char* const* argv, int& i,
                        bool& matched) {
    size_t n = std::strlen(name);
    matched = false;
    // A matching prefix is not enough: the character after the name decides. "=" gives the rest of
    // the argument, the end of the text calls for the next argument, and anything else, as in
    // "--scaled", is another option.
    if (std::strncmp(arg, name, n) != 0) return nullptr;
    if (arg[n] == '=') {
        matched = true;
        return arg + n + 1;
    }
    if (arg[n] != 0) return nullptr;
    // Set before the check for a next argument, so that the caller can tell a missing value from
    // an option that did not match.
    matched = true;
    if (i + 1 >= argc) return nullptr;
    // Moves the caller's loop index past the value. The next argument is taken whatever it looks
    // like: "--data --window" names a folder "--window".
    return argv[++i];
}

// Takes exactly one digit from 1 to kMaxWindowScale: "2" gives 2, while "0", "5", "12" and an
// empty text are refused and leave out as it was. Comparing single characters works only while the
// maximum is at most 9.
bool parseScale(const char* text, int& out) {
    if (!text || std::strlen(text) != 1 || text[0] < '1' || text[0] > '0' + kMaxWindowScale) return false;
    out = text[0] - '0';
    return true;
}
}  // namespace

// Arguments are read from left to right and the first error, help or version request ends the
// reading. So "--help --nonsense" shows the help, but "--nonsense --help" is an error. A repeated
// option keeps its last value.
CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine cl;
    // Returns a copy of cl with the error set; options read before the error keep their values in
    // it.
    auto bad = [&](const std::string& why) {
        cl.action = BadCommandLine;
        cl.error = why;
        return cl;
    };
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        bool matched = false;
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            cl.action = ShowHelp;
            return cl;
        }
        if (!std::strcmp(arg, "--version")) {
            cl.action = ShowVersion;
            return cl;
        }
        // Shares one field with --fullscreen, so the later of the two wins; with neither, the
        // field stays -1 and the options decide.
        if (!std::strcmp(arg, "--window")) {
            cl.windowed = 1;
            continue;
        }
        if (!std::strcmp(arg, "--fullscreen")) {
            cl.windowed = 0;
            continue;
        }
        if (!std::strcmp(arg, "--")) {
            if (i + 1 < argc) return bad(std::string("unexpected argument '") + argv[i + 1] + "'");
            break;
        }
        const char* value = optionValue(arg, "--scale", argc, argv, i, matched);
        if (matched) {
            // Only a missing value comes here. "--scale=" gives an empty text, which parseScale
            // refuses with the message about the range.
            if (!value) return bad("--scale needs a number");
            if (!parseScale(value, cl.windowScale))
                return bad(std::string("--scale takes 1 to ") + std::to_string(kMaxWindowScale) + ", not '" +
                           value + "'");
            continue;
        }
        value = optionValue(arg, "--data", argc, argv, i, matched);
        if (matched) {
            // Both a missing value and an empty one, as in "--data=", are refused, because an
            // empty dataDir means that the option was not given.
            if (!value || !value[0]) return bad("--data needs a folder");
            cl.dataDir = value;
            continue;
        }
        value = optionValue(arg, "--saves", argc, argv, i, matched);
        if (matched) {
            if (!value || !value[0]) return bad("--saves needs a folder");
            cl.savesDir = value;
            continue;
        }
        value = optionValue(arg, "--frame-log", argc, argv, i, matched);
        if (matched) {
            if (!value || !value[0]) return bad("--frame-log needs a file");
            cl.frameLog = value;
            continue;
        }
        value = optionValue(arg, "--board", argc, argv, i, matched);
        if (matched) {
            if (!value || !value[0]) return bad("--board needs an address (http://HOST:PORT)");
            if (!isBoardAddress(value))
                return bad(std::string("--board takes an http:// or https:// address, not '") + value + "'");
            cl.board = value;
            continue;
        }
        value = optionValue(arg, "--watch", argc, argv, i, matched);
        if (matched) {
            if (!value || !value[0]) return bad("--watch needs a shareable replay file (.tvr)");
            cl.watchFile = value;
            continue;
        }
        // Comes after all the known options, so the leading dash only selects the wording of the
        // error.
        if (arg[0] == '-') return bad(std::string("unknown option '") + arg + "'");
        return bad(std::string("unexpected argument '") + arg + "'");
    }
    return cl;
}

std::string commandLineUsage() {
    // Also built into the full help below, so a new option's short form is added here once.
    return "usage: torvane [--window | --fullscreen] [--scale N] [--data DIR] [--saves DIR]\n"
           "              [--frame-log FILE] [--board URL] [--watch FILE.tvr]\n"
           "       torvane --help | --version\n";
}

std::string commandLineHelp() {
    // The version is joined to its neighbours as adjacent literals, so TORVANE_VERSION must be a
    // string literal. The scale range in the text below is written out by hand and has to follow
    // kMaxWindowScale.
    return std::string("Torvane " TORVANE_VERSION " - steer the drifter through the drifting view.\n\n") +
           commandLineUsage() +
           "\n"
           "Options:\n"
           "  --window        play in a window (this time only)\n"
           "  --fullscreen    play full screen (this time only)\n"
           "  --scale N       a window N times 640x480, N from 1 to 4 (this time only)\n"
           "  --data DIR      read the game's resources from DIR/data/ (res.am or res/)\n"
           "  --saves DIR     keep the saves in DIR\n"
           "  --frame-log FILE  write a line per frame shown to FILE (timing, loads,\n"
           "                  memory; TORVANE_FRAME_LOG=FILE does the same)\n"
           "  --board URL     send games to the board at URL (http:// or https://)\n"
           "                  this time only; options.txt's board = URL keeps one\n"
           "  --watch FILE.tvr  check a shareable replay against this game and watch\n"
           "                  it in the replay viewer (T takes over), after the title\n"
           "  --help          show this help and exit\n"
           "  --version       show the version and exit\n"
           "\n"
           "Where files live:\n"
           "  A portable copy is a folder with the game and data/res.am (or data/res/)\n"
           "  beside it, such as the build's game folder: it reads its resources there\n"
           "  and keeps its saves and options.txt in its own data/sd/.\n"
           "  Any other copy is an installed one (PREFIX/bin/torvane): it reads its\n"
           "  resources from PREFIX/share/torvane/data/, keeps its saves in\n"
           "  $XDG_DATA_HOME/torvane/ (~/.local/share/torvane/) and its options in\n"
           "  $XDG_CONFIG_HOME/torvane/options.txt (~/.config/torvane/options.txt).\n"
           "\n"
           "Keys: arrows move, Z lifts and confirms, X cancels, Esc pauses,\n"
           "Alt+Enter switches between full screen and a window.\n";
}
