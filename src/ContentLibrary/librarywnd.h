// LibraryWnd: the content library window. The command server only needs it as the owner of its
// alerts; the window with its front-end host builds on this declaration.
#pragma once

#include "rv_platform/rv_wnd.h"

class LibraryWnd : public RV_Wnd {
public:
    using RV_Wnd::RV_Wnd;
};
