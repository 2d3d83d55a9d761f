// Kept apart from the wx code: Xlib's macros (None, Bool, Status...) would hide its names.
#include "rv_platform/rv_backend_x11_presses_linux.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <string_view>

// GDK 3, through the toolkit wx is built on: a filter sees every X event before GDK translates it.
extern "C" {
enum RVi_GdkFilterReturn { kGdkFilterContinue = 0 };
using RVi_GdkFilter = RVi_GdkFilterReturn (*)(void* xevent, void* event, void* data);
void gdk_window_add_filter(void* window, RVi_GdkFilter function, void* data);
void* gtk_widget_get_window(void* widget);
const char* g_type_name_from_instance(void* instance);
unsigned long gdk_x11_window_get_xid(void* window);
}

namespace rvi_x11 {
namespace {

PressWatcher gWatcher = nullptr;
int gInputOpcode = -1;  // the X input extension's, once a press came through it

RVi_GdkFilterReturn Filter(void* xevent, void*, void*)
{
    auto* event = static_cast<XEvent*>(xevent);
    if (!gWatcher)
        return kGdkFilterContinue;
    if (event->type == ButtonPress) {
        gWatcher(event->xbutton.window, event->xbutton.button);
        return kGdkFilterContinue;
    }
    // GDK takes the pointer through the input extension; it has fetched the event's data by now.
    const XGenericEventCookie& cookie = event->xcookie;
    if (event->type != GenericEvent || cookie.evtype != XI_ButtonPress || !cookie.data)
        return kGdkFilterContinue;
    if (gInputOpcode < 0) {
        int firstEvent = 0, firstError = 0;
        if (!XQueryExtension(cookie.display, "XInputExtension", &gInputOpcode, &firstEvent, &firstError))
            gInputOpcode = -2;
    }
    if (cookie.extension != gInputOpcode)
        return kGdkFilterContinue;
    const auto* press = static_cast<const XIDeviceEvent*>(cookie.data);
    // Presses the server makes up from touches are the touch events' own business.
    if (press->flags & XIPointerEmulated)
        return kGdkFilterContinue;
    gWatcher(press->event, static_cast<unsigned int>(press->detail));
    return kGdkFilterContinue;
}

}  // namespace

void WatchButtonPresses(PressWatcher watcher)
{
    if (gWatcher)
        return;
    gWatcher = watcher;
    // A null window: the filter sees the events of every window. Other display servers pass no X
    // events through it.
    gdk_window_add_filter(nullptr, Filter, nullptr);
}

unsigned long WindowOf(void* gtkWidget)
{
    void* window = gtkWidget ? gtk_widget_get_window(gtkWidget) : nullptr;
    if (!window)
        return 0;
    // Only an X display's windows have an X id (GDK's class names them so).
    const char* type = g_type_name_from_instance(window);
    if (!type || std::string_view(type).find("X11") == std::string_view::npos)
        return 0;
    return gdk_x11_window_get_xid(window);
}

}  // namespace rvi_x11
