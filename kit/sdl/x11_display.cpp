// What the X display offers, asked before the window opens: whether its
// server renders directly on a graphics card (the DRI3 or DRI2 extension),
// and whether a window manager runs (one that follows the EWMH conventions
// names its check window on the root window). A display without direct
// rendering can only give OpenGL in software, which takes about half a
// second to start and a hundred megabytes to hold, to do what SDL's software
// renderer does at once; and a display without a window manager never
// answers a full-screen request, which SDL then waits a tenth of a second
// for. Asked through a second, short-lived connection.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "kit/sdl/sdl_front.h"

namespace {
bool hasExtension(Display* display, const char* name) {
    int opcode, event, error;
    return XQueryExtension(display, name, &opcode, &event, &error) != 0;
}

// The window the root's _NET_SUPPORTING_WM_CHECK names, if any; a manager
// that has died leaves the property behind, so the window must also name
// itself.
Window checkWindowOf(Display* display, Window window, Atom check) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    Window named = 0;
    if (XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data)
        named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return named;
}

// A property read of a window that is gone must not end the program.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }
}  // namespace

X11DisplayTraits probeX11Display() {
    X11DisplayTraits traits;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return traits;
    traits.known = true;
    traits.directRendering = hasExtension(display, "DRI3") || hasExtension(display, "DRI2");
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check != None) {
        auto* previous = XSetErrorHandler(ignoreErrors);
        const Window named = checkWindowOf(display, DefaultRootWindow(display), check);
        traits.windowManager = named != 0 && checkWindowOf(display, named, check) == named;
        XSync(display, False);
        XSetErrorHandler(previous);
    }
    XCloseDisplay(display);
    return traits;
}
