// DialogDriver: input for a modal dialog of the application under test, given as steps that run
// one every 250 ms once the dialog shows; with the pointer and key helpers the steps use.
#pragma once

#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_dialog.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"

#include <functional>
#include <string>
#include <vector>
#include <wx/timer.h>
#include <wx/uiaction.h>

// The screen point at the centre of a view of a window's layer, or of a rectangle inside it.
inline RV_Point ScreenCentre(RV_Wnd* wnd, RV_Layer* layer, RV_View* view, RV_Rect inView)
{
    RV_Rect r = inView;
    view->ViewToLayer(r);
    const RV_Rect content = wnd->GlobalContent();
    return RV_Point(content.left + layer->Frame().left + (r.left + r.right) / 2,
                    content.top + layer->Frame().top + (r.top + r.bottom) / 2);
}

// Drives the modal dialog of type T once it shows: every 250 ms one step runs on it; a dialog
// still open after 15 seconds is ended, so that missed input fails the test instead of hanging it.
template <typename T>
class DialogDriver {
public:
    using Step = std::function<void(T*, RV_Wnd*, wxUIActionSimulator&)>;
    DialogDriver(uint64_t firstSerial, std::vector<Step> steps)
        : fFirst(firstSerial), fSteps(std::move(steps))
    {
        fTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
        fTimer.Start(250);
    }
    ~DialogDriver() { fTimer.Stop(); }
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;
    bool Done() const { return fStep >= fSteps.size(); }
    bool GaveUp() const { return fGaveUp; }

private:
    void Tick()
    {
        RV_Wnd* wnd = nullptr;
        T* dialog = nullptr;
        for (uint64_t s = fFirst; s < fFirst + 400 && !dialog; ++s) {
            wnd = RV_Wnd::FromSerial(s);
            for (int i = 0; wnd && i < wnd->CountLayers() && !dialog; ++i)
                dialog = dynamic_cast<T*>(wnd->LayerAt(i));
        }
        if (!dialog)
            return;
        if (++fTicks > 60) {
            fGaveUp = true;
            wnd->EndModal(MSG_CANCEL, true);
            return;
        }
        if (fStep < fSteps.size()) {
            wxUIActionSimulator input;
            fSteps[fStep++](dialog, wnd, input);
        }
    }

    uint64_t fFirst;
    std::vector<Step> fSteps;
    size_t fStep = 0;
    int fTicks = 0;
    bool fGaveUp = false;
    wxTimer fTimer;
};

template <typename T>
inline void Click(RV_Wnd* wnd, T* dialog, RV_View* view, wxUIActionSimulator& input)
{
    const RV_Point p = ScreenCentre(wnd, dialog, view, view->Bounds());
    input.MouseMove(p.x, p.y);
    input.MouseClick();
}

// Clicks into the field, clears it and types the text.
template <typename T>
inline void Type(RV_Wnd* wnd, T* dialog, RV_TextControl* field, const char* text, wxUIActionSimulator& input)
{
    Click(wnd, dialog, field, input);
    input.Char(WXK_END);
    for (int i = 0; i < 8; ++i)
        input.Char(WXK_BACK);
    input.Text(text);
}

// The texts an alert shows.
inline std::vector<std::string> AlertTexts(AlertLayer* alert)
{
    std::vector<std::string> texts;
    std::function<void(RV_View*)> collect = [&](RV_View* view) {
        if (auto* text = dynamic_cast<RV_StaticText*>(view))
            texts.push_back(static_cast<const char*>(text->Text()));
        for (int i = 0; i < view->CountChildren(); ++i)
            collect(view->GetChild(i));
    };
    for (int i = 0; i < alert->CountChildren(); ++i)
        collect(alert->GetChild(i));
    return texts;
}
