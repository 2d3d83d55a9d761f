// The pointer's button presses as the X server delivers them to the program's windows, before the
// toolkit sees them: GTK drops presses on a window a modal run disabled, and the backend still needs
// to know of them. Nothing is reported under another display server.
#pragma once

namespace rvi_x11 {

// Called on the main thread with the X window the press went to and X's button number (1 the left).
using PressWatcher = void (*)(unsigned long window, unsigned int button);

// Installs the watcher once; later calls do nothing.
void WatchButtonPresses(PressWatcher watcher);

// The X window of a toplevel GTK widget (wx's GetHandle()); 0 when it has none yet or the display
// is not X.
unsigned long WindowOf(void* gtkWidget);

}  // namespace rvi_x11
