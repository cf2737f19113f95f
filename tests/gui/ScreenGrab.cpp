// What a window looks like on the screen: read back from the X server, for
// tests of what the toolkit really drew (a native control draws outside the
// program's own pictures).  GUI tests of other processes share the virtual
// display, so the window waits until none of theirs covers it.
#include <chrono>
#include <cstring>
#include <thread>

#include <unistd.h>

#include "GuiTest.h"
// Last: Xlib's macros clash with the C++ headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace guitest {

namespace {

// The process id a top-level X window belongs to (0 when it does not say).
unsigned long WindowPid(Display* d, Window w)
{
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
    if (pidAtom == 0)
        return 0;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long pid = 0;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
            Success &&
        data && items == 1 && format == 32)
        pid = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return pid;
}

// True when a viewable window of another process lies above our topmost
// window and overlaps the rectangle.
bool Covered(Display* d, const wxRect& rect)
{
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count))
        return false;
    bool covered = false;
    bool aboveOurs = false;
    const unsigned long self = static_cast<unsigned long>(getpid());
    for (unsigned int i = 0; i < count; ++i) {  // bottom to top
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable)
            continue;
        const wxRect area(a.x, a.y, a.width, a.height);
        if (WindowPid(d, children[i]) == self) {
            if (area.Intersects(rect)) {
                aboveOurs = true;  // a window of ours: only what lies above it counts
                covered = false;
            }
            continue;
        }
        if (aboveOurs && area.Intersects(rect))
            covered = true;
    }
    if (children)
        XFree(children);
    return covered;
}

}  // namespace

wxImage ScreenPixels(const wxWindow* window)
{
    // Let the toolkit finish what it draws.
    Pump(std::chrono::milliseconds(300));
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return {};
    const wxRect rect = window->GetScreenRect();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Covered(d, rect) && std::chrono::steady_clock::now() < end)
        Pump(std::chrono::milliseconds(100));
    XImage* pixels = XGetImage(d, DefaultRootWindow(d), rect.x, rect.y, static_cast<unsigned>(rect.width),
                               static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
    wxImage image;
    if (pixels) {
        image.Create(rect.width, rect.height);
        for (int y = 0; y < rect.height; ++y)
            for (int x = 0; x < rect.width; ++x) {
                const unsigned long p = XGetPixel(pixels, x, y);
                image.SetRGB(x, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            }
        XDestroyImage(pixels);
    }
    XCloseDisplay(d);
    return image;
}

bool SamePixels(const wxImage& a, const wxImage& b)
{
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
           std::memcmp(a.GetData(), b.GetData(), static_cast<std::size_t>(a.GetWidth()) * a.GetHeight() * 3) == 0;
}

}  // namespace guitest
