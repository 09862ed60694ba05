// Helper of the smoke test of the real program under Xvfb:
//   smoke_helper data DIR MARKER   writes a minimal data set (marker file,
//                                  logo sheet and FPS digits) under DIR/data/res
//   smoke_helper shot FILE.png     saves the X screen as PNG; exit 0 when it
//                                  shows more than one colour, 1 when blank
//   smoke_helper close TITLE       asks the window whose title contains TITLE
//                                  to close (WM_DELETE_WINDOW); 1 if not found
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_media.h"

namespace {
// Returns 0 once the marker file and both sheets are written, and 1 when the marker file cannot be
// opened or a PNG cannot be written. Both sheets go through writeTestPng as 0xAARRGGBB pixels
// stored row by row.
int makeData(const std::string& dir, const char* markerText) {
    // Base 0 lets the argument be decimal, 0x hex or octal with a leading 0. The file gets the
    // value plus 3, so "0x10" is stored as 0x13; the unsigned sum wraps at 32 bits.
    uint32_t marker = static_cast<uint32_t>(std::strtoul(markerText, nullptr, 0)) + 3u;
    std::string res = dir + "/data/res";
    // mkdir makes one level at a time, so parents come before children and dir itself must already
    // exist.
    for (const std::string& d : {dir + "/data", res, res + "/circle", res + "/fps"}) mkdir(d.c_str(), 0755);
    FILE* f = std::fopen((res + "/velto.vlt").c_str(), "wb");
    if (!f) return 1;
    // The shifts store the low byte first whatever the byte order of the host: 0x01020304 becomes
    // 04 03 02 01.
    unsigned char bytes[4] = {static_cast<unsigned char>(marker), static_cast<unsigned char>(marker >> 8),
                              static_cast<unsigned char>(marker >> 16), static_cast<unsigned char>(marker >> 24)};
    std::fwrite(bytes, 1, 4, f);
    std::fclose(f);
    // Logo sheet: four strips of coloured stripes on the key colour.
    std::vector<uint32_t> logo(512 * 320);
    // Cells are 16 by 16 pixels, and those whose column plus row is a multiple of 3 get the key
    // colour. Elsewhere red grows with x and green with y from 0 to 255, while blue stays at 0xC0,
    // so no such pixel can equal the key, whose blue is 0xFF.
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 512; ++x)
            logo[y * 512 + x] = ((x / 16 + y / 16) % 3 == 0) ? 0xFFFF00FFu : 0xFF000000u | ((x * 255 / 511) << 16) | ((y * 255 / 319) << 8) | 0xC0u;
    // FPS sheet: digit cells and label as white blocks on the key colour.
    std::vector<uint32_t> fps(240 * 64, 0xFFFF00FFu);
    // In each cell of 20 by 32 pixels the block covers columns 4 to 15 and rows 5 to 23, which
    // leaves a key-coloured border between neighbours.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 240; ++x)
            if ((x % 20 > 3 && x % 20 < 16 && y % 32 > 4 && y % 32 < 24)) fps[y * 240 + x] = 0xFFFFFFFFu;
    if (!writeTestPng((res + "/circle/circle.png").c_str(), 512, 320, logo) || !writeTestPng((res + "/fps/fps.png").c_str(), 240, 64, fps)) return 1;
    return 0;
}

// Returns 2 when the display, the image or the PNG fails, so that a blank screen (1) can be told
// from a broken setup. The PNG is written before the verdict and is therefore there to look at for
// a blank screen too.
int shot(const char* path) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return 2;
    std::vector<uint32_t> pixels(static_cast<size_t>(attributes.width) * attributes.height);
    std::set<uint32_t> colours;
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            // The fixed shifts expect a visual with red, green and blue in bits 16, 8 and 0, eight
            // bits each. A pixel 0x123456 then becomes 0xFF123456, with alpha forced to opaque.
            uint32_t c = 0xFF000000u | ((p & image->red_mask) >> 16 & 255) << 16 | ((p & image->green_mask) >> 8 & 255) << 8 |
                         (p & image->blue_mask & 255);
            pixels[static_cast<size_t>(y) * attributes.width + x] = c;
            // The verdict needs only two colours, so the set stops growing at 16 and the count is
            // then printed as "16+".
            if (colours.size() < 16) colours.insert(c);
        }
    XDestroyImage(image);
    XCloseDisplay(display);
    if (!writeTestPng(path, attributes.width, attributes.height, pixels)) return 2;
    std::printf("%zu%s colours\n", colours.size(), colours.size() >= 16 ? "+" : "");
    return colours.size() > 1 ? 0 : 1;
}

bool titleContains(Display* display, Window w, const char* text) {
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    bool found = false;
    // The length counts 32-bit units, so up to 4096 bytes of the title are read. A window without
    // the property still yields Success but no data, hence the second check. Xlib puts a zero byte
    // after the data, which lets strstr read it as a string.
    if (XGetWindowProperty(display, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data) {
        found = std::strstr(reinterpret_cast<char*>(data), text) != nullptr;
        XFree(data);
    }
    char* name = nullptr;
    // Falls back to the older WM_NAME when the UTF-8 title is absent or does not match.
    if (!found && XFetchName(display, w, &name) && name) {
        found = std::strstr(name, text) != nullptr;
        XFree(name);
    }
    return found;
}

// Searches depth first, testing a window before its children, and returns the first match or 0.
// When several titles contain the text, the order of XQueryTree decides.
Window findWindow(Display* display, Window w, const char* text) {
    if (titleContains(display, w, text)) return w;
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display, w, &root, &parent, &children, &n)) return 0;
    Window hit = 0;
    for (unsigned int i = 0; i < n && !hit; ++i) hit = findWindow(display, children[i], text);
    if (children) XFree(children);
    return hit;
}

// A result of 0 means that the request was sent, not that the window has closed; the caller has to
// wait for that itself.
int closeWindow(const char* text) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    Window w = findWindow(display, DefaultRootWindow(display), text);
    if (!w) {
        XCloseDisplay(display);
        return 1;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the event to the client that created the
    // window.
    XSendEvent(display, w, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    // The argument count must match exactly, so a title with spaces has to be quoted as one
    // argument. Anything else ends in the usage text and exit code 2.
    if (argc == 4 && std::strcmp(argv[1], "data") == 0) return makeData(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "shot") == 0) return shot(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "close") == 0) return closeWindow(argv[2]);
    std::fprintf(stderr, "usage: smoke_helper data DIR MARKER | shot FILE.png | close TITLE\n");
    return 2;
}
