// XdndSource: files dropped on a window as a file manager drops them, through the X server's
// drag-and-drop protocol (XDND 5): the source owns the drag selection, offers the files as a
// text/uri-list at a point of the screen and answers the target's request for them. Step() runs
// it from the test's event loop, because the target may be this very process. Include it after the
// wx fixture (Xlib macros).
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstdio>
#include <string>
#include <vector>

// A file:// URI of an absolute path, every byte outside the unreserved characters and "/"
// percent-encoded as a file manager writes it.
inline std::string FileUri(const std::string& path)
{
    std::string uri = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof(escaped), "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

class XdndSource {
public:
    enum class State { kNoTarget, kOffered, kDropped, kRefused, kFinished };

    // rootX, rootY: the drop point on the screen.
    XdndSource(int rootX, int rootY, const std::vector<std::string>& uris) : fX(rootX), fY(rootY)
    {
        for (const std::string& uri : uris)
            fList += uri + "\r\n";
        fDisplay = XOpenDisplay(nullptr);
        if (!fDisplay)
            return;
        fSource = XCreateSimpleWindow(fDisplay, DefaultRootWindow(fDisplay), 0, 0, 1, 1, 0, 0, 0);
        fTime = ServerTime();
        XSetSelectionOwner(fDisplay, Intern("XdndSelection"), fSource, fTime);
        fTarget = AwareWindowAt(fX, fY);
        if (!fTarget)
            return;
        Send(Intern("XdndEnter"), 5L << 24, static_cast<long>(Intern("text/uri-list")), 0, 0);
        Send(Intern("XdndPosition"), 0, (static_cast<long>(fX) << 16) | fY, static_cast<long>(fTime),
             static_cast<long>(Intern("XdndActionCopy")));
        fState = State::kOffered;
    }
    ~XdndSource()
    {
        if (fDisplay) {
            XDestroyWindow(fDisplay, fSource);
            XCloseDisplay(fDisplay);
        }
    }
    XdndSource(const XdndSource&) = delete;
    XdndSource& operator=(const XdndSource&) = delete;

    State Now() const { return fState; }
    // Whether the target's end of the drop said it took the files.
    bool FinishedAccepted() const { return fFinishedAccepted; }

    // Answers what the X server has for the source: the target's status (drop, or leave when
    // refused), its request for the files, its end of the drop.
    void Step()
    {
        while (fDisplay && XPending(fDisplay)) {
            XEvent event;
            XNextEvent(fDisplay, &event);
            if (event.type == SelectionRequest)
                Answer(event.xselectionrequest);
            if (event.type != ClientMessage)
                continue;
            const XClientMessageEvent& message = event.xclient;
            if (message.message_type == Intern("XdndStatus") && fState == State::kOffered) {
                if (message.data.l[1] & 1) {
                    Send(Intern("XdndDrop"), 0, static_cast<long>(fTime), 0, 0);
                    fState = State::kDropped;
                } else {
                    Send(Intern("XdndLeave"), 0, 0, 0, 0);
                    fState = State::kRefused;
                }
            } else if (message.message_type == Intern("XdndFinished") && fState == State::kDropped) {
                fFinishedAccepted = (message.data.l[1] & 1) != 0;
                fState = State::kFinished;
            }
        }
    }

private:
    Atom Intern(const char* name) { return XInternAtom(fDisplay, name, False); }

    // A timestamp of the server's, for the selection and the messages.
    Time ServerTime()
    {
        XSelectInput(fDisplay, fSource, PropertyChangeMask);
        XChangeProperty(fDisplay, fSource, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>("drag"), 4);
        XEvent event;
        do
            XNextEvent(fDisplay, &event);
        while (event.type != PropertyNotify);
        return event.xproperty.time;
    }

    // The window under the point that takes drops: the nearest on the way from the root down.
    Window AwareWindowAt(int x, int y)
    {
        const Window root = DefaultRootWindow(fDisplay);
        Window at = root;
        for (;;) {
            int localX = 0, localY = 0;
            Window child = 0;
            if (!XTranslateCoordinates(fDisplay, root, at, x, y, &localX, &localY, &child))
                return 0;
            if (at != root && Aware(at))
                return at;
            if (!child)
                return 0;
            at = child;
        }
    }
    bool Aware(Window window)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool has =
            XGetWindowProperty(fDisplay, window, Intern("XdndAware"), 0, 1, False, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success &&
            type != None;
        if (data)
            XFree(data);
        return has;
    }

    void Send(Atom type, long l1, long l2, long l3, long l4)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = fDisplay;
        event.xclient.window = fTarget;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(fSource);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(fDisplay, fTarget, False, NoEventMask, &event);
        XFlush(fDisplay);
    }

    void Answer(const XSelectionRequestEvent& request)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        if (request.target == Intern("text/uri-list")) {
            XChangeProperty(fDisplay, request.requestor, request.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(fList.data()),
                            static_cast<int>(fList.size()));
            reply.xselection.property = request.property;
        }
        XSendEvent(fDisplay, request.requestor, False, NoEventMask, &reply);
        XFlush(fDisplay);
    }

    int fX, fY;
    std::string fList;
    Display* fDisplay = nullptr;  // owns: the source's own connection
    Window fSource = 0;
    Window fTarget = 0;
    Time fTime = CurrentTime;
    State fState = State::kNoTarget;
    bool fFinishedAccepted = false;
};
