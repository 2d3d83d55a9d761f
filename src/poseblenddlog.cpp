/*
 * Builds one slider per blendable morph and turns the slider values into weights for a single
 * blend on the layer. The constructor collects the names and stops before making controls if none
 * qualifies. Names, weights and sliders share one index, so the three lists must keep the same
 * order and length. UpdateData performs the blend both for storing and for the preview, which
 * HandleMessage takes back afterwards.
 */
#include "src/poseblenddlog.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_slider.h"
#include "rv_widgets/rv_statictext.h"
#include "src/dialog_buttons.h"
#include "src/quro_messagecodes.h"

#include <cstring>

PoseBlendDlog::PoseBlendDlog(QuroDoc* doc, RV_Wnd* owner)
    : RV_Dialog(QuroAppString("/Dialogs/PoseBlendDlog/Title=Blend Morphs"), owner, 3),
      fDoc(doc),
      fLayer(doc ? doc->SelLayer() : nullptr)
{
    RestoreLocation("PoseBlendDlog");
    // This entry is always present, so a list of size 1 means that no morph was found.
    fNames.emplace_back("");
    if (fLayer) {
        const char* edited = fLayer->CurrentPose();
        for (int i = 0; i < fLayer->CountPoses(); ++i) {
            const char* name = fLayer->PoseName(i);
            // The pose being edited is skipped. A null current name is compared as an empty string
            // because strcmp needs a real pointer.
            if (std::strcmp(name, edited ? edited : "") == 0)
                continue;
            if (fLayer->PoseDuration(name) == 1)
                fNames.emplace_back(name);
        }
    }
    if (fNames.size() < 2) {
        RV_Alert(
            owner, 0,
            QuroAppString(
                "/Dialogs/PoseBlendDlog/NoBlendableMorphs=There are no blendable morphs for this layer."),
            nullptr, nullptr, QuroAppString("/Strings/OK=OK"), nullptr, nullptr);
        // Leaves fSliders empty, which HandleMessage and UpdateData test before they touch the
        // layer.
        return;
    }
    fWeights.assign(fNames.size(), 0.0f);
    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), 3);
    layout->PushH(0, 8, RV_Point(0, 0), 3);
    layout->PushV(0, 8, RV_Point(0, 0), 3);
    for (size_t i = 0; i < fNames.size(); ++i) {
        const char* label = i == 0 ? QuroAppString("/Dialogs/PoseBlendDlog/Default=Default")
                                   : static_cast<const char*>(fNames[i]);
        layout->AddChild(new RV_StaticText(label, 0, 3), 0, 0);
    }
    layout->Pop();
    layout->PushV(0, 8, RV_Point(0, 0), 3);
    for (size_t i = 0; i < fNames.size(); ++i) {
        layout->PushH(0, 8, RV_Point(0, 0), 3);
        auto* slider = new RV_Slider(256, false, false, kSliderCode, 3);
        slider->SetRange(0, 100);
        slider->SetValue(0);
        slider->SetConstantMessages(true);
        layout->AddChild(slider, 0, 0);
        layout->AddChild(new RV_StaticText(" ", 0, 3), 0, 0);
        layout->Pop();
        fSliders.push_back(slider);
    }
    layout->Pop();
    layout->Pop();
    AddOkCancelRow(this, layout, 2);
}

PoseBlendDlog::~PoseBlendDlog() = default;

void PoseBlendDlog::HandleMessage(RV_Message* message)
{
    if (message->what != kSliderCode) {
        RV_Dialog::HandleMessage(message);
        return;
    }
    // Same conditions as in UpdateData: if the blend were skipped there, the Undo below would take
    // back an unrelated earlier step.
    if (!fDoc || !fLayer || fSliders.empty())
        return;
    UpdateData(true);
    if (RV_Wnd* wnd = Window())
        wnd->SendMessage(kRedrawViewsMsg);
    fDoc->Undo();
}

void PoseBlendDlog::UpdateData(bool store)
{
    if (!store || !fDoc || !fLayer || fSliders.empty())
        return;
    // A slider at 25 gives 0.25. The weights are not normalised, so two sliders at 100 pass 1.0
    // each.
    for (size_t i = 0; i < fSliders.size(); ++i)
        fWeights[i] = static_cast<float>(fSliders[i]->Value()) / 100.0f;
    fDoc->SetDirty(true);
    // Must come before BlendPoses, so that the undo step holds the layer as it was.
    fDoc->PrepUndo(fLayer);
    const int frame = fDoc->CurFrame();
    fLayer->BlendPoses(frame, EntryCount(), fNames.data(), fWeights.data());
    // Every layer evaluated again at the frame.
    fDoc->SetCurFrame(0);
    fDoc->SetCurFrame(frame);
}
