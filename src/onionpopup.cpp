/*
 * Ties three check boxes and a button to global onion skin state, so the popup holds no settings
 * of its own. HandleMessage changes the globals as soon as a control's code arrives. UpdateData
 * copies only the other way, from the globals to the controls, and greys out those that do not
 * apply. Redraws go through the timeline, which may be null.
 */
#include "src/onionpopup.h"

#include "lib_quro/quro_apptext.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_layoutview.h"
#include "src/quro_messagecodes.h"
#include "src/timelinewnd.h"

namespace {

constexpr unsigned kOnionpopupFlags = 3;
// Has to stay below kFreeOnionSlot, since AnyOnionInUse counts a frame from that value up as in
// use.
constexpr int kClearedFrame = -100000;

bool AnyOnionInUse()
{
    for (int frame : gOnionFrame) {
        if (frame >= kFreeOnionSlot)
            return true;
    }
    return false;
}

}  // namespace

OnionPopup::OnionPopup(TimelineWnd* timeline)
    : RV_Dialog("Onionskin Frames", nullptr, kOnionpopupFlags), fTimeline(timeline)
{
    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), kOnionpopupFlags);
    fEnable = new RV_CheckBox(QuroAppString("/Popups/Onionskins/EnableOnionSkins=Enable onion skins"),
                              kEnableCode, kOnionpopupFlags);
    fRelative = new RV_CheckBox(QuroAppString("/Popups/Onionskins/RelativeFrames=Relative frames"),
                                kRelativeCode, kOnionpopupFlags);
    fSelLayer = new RV_CheckBox(QuroAppString("/Popups/Onionskins/SelectedLayerOnly=Selected layer only"),
                                kSelLayerCode, kOnionpopupFlags);
    fClearAll = new RV_Button(QuroAppString("/Popups/Onionskins/ClearAll=Clear All"), kClearAllCode, 0, false,
                              kOnionpopupFlags);
    layout->AddChild(fEnable, ALIGN_LEFT, 0);
    layout->AddChild(fRelative, ALIGN_LEFT, 0);
    layout->AddChild(fSelLayer, ALIGN_LEFT, 0);
    layout->AddChild(fClearAll, ALIGN_CENTER, 0);
    AddChild(layout);
}

OnionPopup::~OnionPopup() = default;

void OnionPopup::HandleMessage(RV_Message* message)
{
    switch (message->what) {
        case kEnableCode:
            // Going through the popup's own message gives the frames, the button and the timeline
            // the same treatment as a click on Clear All.
            SendMessage(kClearAllCode);
            gOnionsEnabled = fEnable->Value();
            // The state of the other controls depends on gOnionsEnabled, so the reload has to
            // follow its change.
            UpdateData(false);
            return;
        case kRelativeCode:
            gOnionRelative = fRelative->Value();
            return;
        case kSelLayerCode:
            gOnionSelLayer = fSelLayer->Value();
            if (fTimeline)
                fTimeline->SendMessage(kRedrawViewsMsg);
            return;
        case kClearAllCode:
            for (int& frame : gOnionFrame)
                frame = kClearedFrame;
            // With no frame left to clear, the button stays grey until a later load finds one in
            // use.
            fClearAll->Enable(false);
            if (fTimeline) {
                fTimeline->DrawMe(false);
                fTimeline->Refresh();
                fTimeline->SendMessage(kRedrawViewsMsg);
            }
            return;
        default:
            // A code such as 7010 goes on to the timeline and -1006 to the base dialog; without a
            // timeline both go to the base.
            break;
    }
    // The framework's own codes (negative, among them OK and Cancel) stay with the dialog.
    if (fTimeline && message->what >= 0)
        fTimeline->HandleMessage(message);
    else
        RV_Dialog::HandleMessage(message);
}

void OnionPopup::UpdateData(bool store)
{
    if (store)
        return;
    fEnable->SetValue(gOnionsEnabled);
    fRelative->SetValue(gOnionRelative);
    fSelLayer->SetValue(gOnionSelLayer);
    // Only the boxes are greyed: both options keep their values while onion skins are off.
    fRelative->Enable(gOnionsEnabled);
    fSelLayer->Enable(gOnionsEnabled);
    fClearAll->Enable(gOnionsEnabled && AnyOnionInUse());
}
