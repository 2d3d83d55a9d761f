// Test world for the widgets on a real X server (run under xvfb-run): scripted steps run from a
// backend timer inside whatever loop runs (modal loops included), and screen points of widgets.
// The script owns its steps and its timer.
#pragma once

#include "rv_base/rv_point.h"
#include "rv_platform/rv_view.h"
#include "rv_platform/rv_wnd.h"

#include <functional>
#include <vector>
#include <wx/uiaction.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/rv_platform/rv_wx_fixture.h"

// Steps run one by one, 0.4 s apart, from a backend timer inside whatever loop runs (a modal loop
// too), so that the toolkit handles each step's synthetic events before the next one starts.
class Script {
public:
    explicit Script(std::vector<std::function<void()>> steps) : fSteps(std::move(steps))
    {
        fTimer = gWx->AddTimer(0.4, [this] {
            if (fNext < fSteps.size())
                fSteps[fNext++]();
        });
    }
    ~Script() { gWx->RemoveTimer(fTimer); }
    bool Finished() const { return fNext >= fSteps.size(); }

private:
    std::vector<std::function<void()>> fSteps;
    size_t fNext = 0;
    unsigned fTimer = 0;
};

// The global screen point of a widget's point (the dialog's layer fills its window).
inline RV_Point ScreenPoint(RV_View* view, int x, int y)
{
    const RV_Rect content = view->Window()->GlobalContent();
    const RV_Rect frame = view->LayerFrame();
    return RV_Point(content.left + frame.left + x, content.top + frame.top + y);
}

// The first window made after the one with the serial that runs a modal loop, or null.
inline RV_Wnd* ModalWindowAfter(uint64_t serial)
{
    for (uint64_t next = serial + 1; next <= serial + 16; ++next) {
        RV_Wnd* wnd = RV_Wnd::FromSerial(next);
        if (wnd && wnd->IsRunningModal())
            return wnd;
    }
    return nullptr;
}

inline void ClickAt(wxUIActionSimulator& input, RV_Point p)
{
    input.MouseMove(p.x, p.y);
    input.MouseClick();
}
