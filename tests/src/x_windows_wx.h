// The X server's and the window manager's view of top-level windows, as a desktop tool reads it:
// a window by title, whom it is transient for, the stacking order, the outer frame's place, and
// the close request a close box or a task bar sends. Include it after the wx fixture (Xlib macros).
#pragma once

#include "tests/src/app_window_wx_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <string>
#include <vector>

class XWindows {
public:
    XWindows() : fDisplay(XOpenDisplay(nullptr)) {}
    ~XWindows()
    {
        if (fDisplay)
            XCloseDisplay(fDisplay);
    }
    XWindows(const XWindows&) = delete;
    XWindows& operator=(const XWindows&) = delete;

    bool Open() const { return fDisplay != nullptr; }
    // The client window titled exactly so; 0 when none.
    Window Named(const std::string& title) const
    {
        return fDisplay ? FindNamedWindow(fDisplay, DefaultRootWindow(fDisplay), title) : 0;
    }
    // How many shown windows are titled exactly so.
    int CountNamed(const std::string& title) const
    {
        return fDisplay ? CountNamedUnder(DefaultRootWindow(fDisplay), title) : 0;
    }
    bool Mapped(Window w) const
    {
        XWindowAttributes attributes;
        return w && XGetWindowAttributes(fDisplay, w, &attributes) && attributes.map_state == IsViewable;
    }
    // WM_TRANSIENT_FOR; 0 when unset.
    Window TransientFor(Window w) const
    {
        Window owner = 0;
        return w && XGetTransientForHint(fDisplay, w, &owner) ? owner : 0;
    }
    // The managed client windows from the bottom up (_NET_CLIENT_LIST_STACKING).
    std::vector<Window> Stacking() const
    {
        std::vector<Window> list;
        for (unsigned long w : Property(DefaultRootWindow(fDisplay), "_NET_CLIENT_LIST_STACKING", XA_WINDOW))
            list.push_back(static_cast<Window>(w));
        return list;
    }
    // The window the window manager gave the keyboard (_NET_ACTIVE_WINDOW); 0 when none.
    Window Active() const
    {
        const std::vector<unsigned long> active =
            Property(DefaultRootWindow(fDisplay), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        return active.empty() ? 0 : static_cast<Window>(active[0]);
    }
    // Whether the X server's keyboard focus is w or a window inside it: where a key typed now goes,
    // which the window manager's _NET_ACTIVE_WINDOW can say only after it has seen the change.
    bool HasFocus(Window w) const
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(fDisplay, &focus, &revert);
        const Window root = DefaultRootWindow(fDisplay);
        while (w && focus && focus != PointerRoot && focus != root) {
            if (focus == w)
                return true;
            Window parent = 0, top = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(fDisplay, focus, &top, &parent, &children, &count))
                return false;
            if (children)
                XFree(children);
            focus = parent;
        }
        return false;
    }
    // Whether a is stacked above b.
    bool StackedAbove(Window a, Window b) const
    {
        int ia = -1, ib = -1;
        const std::vector<Window> list = Stacking();
        for (int i = 0; i < static_cast<int>(list.size()); ++i) {
            if (list[i] == a)
                ia = i;
            if (list[i] == b)
                ib = i;
        }
        return ia >= 0 && ib >= 0 && ia > ib;
    }
    // The top-left corner of the window manager's frame around the client on the screen: the
    // client's place less the frame's left and top extents.
    bool FrameCorner(Window w, int* x, int* y) const
    {
        Window child = 0;
        if (!w || !XTranslateCoordinates(fDisplay, w, DefaultRootWindow(fDisplay), 0, 0, x, y, &child))
            return false;
        const std::vector<unsigned long> extents = Property(w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        if (extents.size() == 4) {
            *x -= static_cast<int>(extents[0]);
            *y -= static_cast<int>(extents[2]);
        }
        return true;
    }
    // The top-left corner of the client (the content) on the screen.
    bool ContentCorner(Window w, int* x, int* y) const
    {
        Window child = 0;
        return w && XTranslateCoordinates(fDisplay, w, DefaultRootWindow(fDisplay), 0, 0, x, y, &child);
    }
    int ScreenWidth() const { return DisplayWidth(fDisplay, DefaultScreen(fDisplay)); }
    int ScreenHeight() const { return DisplayHeight(fDisplay, DefaultScreen(fDisplay)); }
    // The size of the client (its content).
    bool ClientSize(Window w, int* width, int* height) const
    {
        XWindowAttributes attributes;
        if (!w || !XGetWindowAttributes(fDisplay, w, &attributes))
            return false;
        *width = attributes.width;
        *height = attributes.height;
        return true;
    }
    // Asks the window manager to close the window, as its close box does (_NET_CLOSE_WINDOW).
    void RequestClose(Window w) const { SendRoot(w, "_NET_CLOSE_WINDOW", {CurrentTime, 2, 0, 0, 0}); }
    // Asks the window manager to move the frame's corner to (x, y) (_NET_MOVERESIZE_WINDOW, from a
    // pager: gravity north-west, x and y given).
    void RequestMove(Window w, int x, int y) const
    {
        SendRoot(w, "_NET_MOVERESIZE_WINDOW", {1 | (1 << 8) | (1 << 9) | (2 << 12), x, y, 0, 0});
    }

private:
    int CountNamedUnder(Window under, const std::string& title) const
    {
        int found = 0;
        char* name = nullptr;
        if (XFetchName(fDisplay, under, &name) && name) {
            found = title == name && Mapped(under) ? 1 : 0;
            XFree(name);
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(fDisplay, under, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i)
                found += CountNamedUnder(children[i], title);
            if (children)
                XFree(children);
        }
        return found;
    }

    std::vector<unsigned long> Property(Window w, const char* name, Atom type) const
    {
        std::vector<unsigned long> values;
        const Atom atom = XInternAtom(fDisplay, name, True);
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (atom &&
            XGetWindowProperty(fDisplay, w, atom, 0, 4096, False, type, &actual, &format, &count, &after,
                               &data) == Success &&
            data) {
            if (format == 32) {
                const auto* longs = reinterpret_cast<const unsigned long*>(data);
                values.assign(longs, longs + count);
            }
            XFree(data);
        }
        return values;
    }
    void SendRoot(Window w, const char* message, std::vector<long> data) const
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = XInternAtom(fDisplay, message, False);
        event.xclient.format = 32;
        for (size_t i = 0; i < data.size() && i < 5; ++i)
            event.xclient.data.l[i] = data[i];
        XSendEvent(fDisplay, DefaultRootWindow(fDisplay), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(fDisplay);
    }

    Display* fDisplay;
};
