// PoseBlendDlog: the modal Blend Morphs dialog: one slider per single-frame action of the selected
// layer (and the main timeline, "Default"); each slider change previews the weighted blend at the
// current frame and undoes it at once, OK applies it with one undo step. Borrows the document and
// the layer; owns the entry names and weights; the sliders belong to the view tree.
#pragma once

#include "rv_base/rv_string.h"
#include "rv_widgets/rv_dialog.h"

#include <vector>

class QuroDoc;
class QuroLayer;
class RV_Slider;

class PoseBlendDlog : public RV_Dialog {
public:
    static constexpr int kSliderCode = 9101;

    // With no blendable action the alert is shown here and no controls are built; the opener then
    // discards the dialog (EntryCount() below 2).
    PoseBlendDlog(QuroDoc* doc, RV_Wnd* owner);
    ~PoseBlendDlog() override;

    // A slider change previews: the blend, a redraw request, the undo.
    void HandleMessage(RV_Message* message) override;
    // Loading: nothing (the sliders start at 0). Storing: the blend with its undo step.
    void UpdateData(bool store) override;
    bool ValidateData() override { return true; }

    int EntryCount() const { return static_cast<int>(fNames.size()); }
    // The entry's action name; "" for the main timeline.
    const RV_String& EntryName(int index) const { return fNames[static_cast<size_t>(index)]; }
    RV_Slider* Slider(int index) const { return fSliders[static_cast<size_t>(index)]; }

private:
    QuroDoc* fDoc;                     // borrows
    QuroLayer* fLayer;                 // borrows: selected at opening
    std::vector<RV_String> fNames;     // owns: "" first, then the blendable actions in layer order
    std::vector<float> fWeights;       // owns: slider value / 100, per entry
    std::vector<RV_Slider*> fSliders;  // borrows: in the view tree; empty without controls
};
