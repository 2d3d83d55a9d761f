/*
 * Turns an angle and an amount into one vector and writes it as a key into fPhysicsNudge of each
 * selected layer. The two values live in static members shared by all instances, so a new dialog
 * opens with what was last stored. Storing updates these first, builds the vector from them,
 * prepares the undo and only then changes the layers.
 */
#include "src/nudgedlog.h"

#include "lib_quro/animvec2.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_vector.h"
#include "rv_widgets/rv_anglewidget.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/dialog_buttons.h"

float NudgeDlog::fSavedDirection = 0.0f;
float NudgeDlog::fSavedMagnitude = 2.0f;

NudgeDlog::NudgeDlog(QuroDoc* doc, RV_Wnd* owner)
    : RV_Dialog(QuroAppString("/Dialogs/NudgeDlog/Title=Physics Nudge"), owner, 3), fDoc(doc)
{
    RestoreLocation("NudgeDlog");
    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), 3);
    layout->PushH(0, 8, RV_Point(0, 0), 3);
    layout->AddChild(new RV_StaticText(QuroAppString("/Dialogs/NudgeDlog/Direction=Direction"), 0, 3), 0, 0);
    fDirection = new RV_AngleWidget(0, false, 3);
    layout->AddChild(fDirection, 0, 0);
    layout->AddChild(new RV_StaticText(QuroAppString("/Dialogs/NudgeDlog/Amount=Amount"), 0, 3), 0, 0);
    fAmount = new RV_TextControl(64, "1000.00", 0, FIELD_FLOAT, 3);
    layout->AddChild(fAmount, 0, 0);
    layout->Pop();
    AddOkCancelRow(this, layout, 2);
    SetPreFocusView(fAmount);
}

NudgeDlog::~NudgeDlog() = default;

void NudgeDlog::UpdateData(bool store)
{
    if (!store) {
        fDirection->SetValue(fSavedDirection);
        fAmount->SetValue(fSavedMagnitude);
        fAmount->SelectAll();
        return;
    }
    fSavedDirection = fDirection->Value();
    fSavedMagnitude = fAmount->FloatValue();
    // Without a document the values are still remembered; only the keying is dropped.
    if (!fDoc)
        return;
    // The vector starts along the x axis: amount 2 at direction 0 stays (2, 0), and a half turn
    // makes it (-2, 0).
    RV_Vector2 push(fSavedMagnitude, 0.0f);
    push.Rotate(fSavedDirection);
    // This has to come before the first key is set, so that undo returns to the layers as they
    // were.
    fDoc->PrepMultiUndo();
    fDoc->SetDirty(true);
    const int frame = fDoc->CurFrame();
    const int count = fDoc->CountSelectedLayers(nullptr);
    for (int i = 0; i < count; ++i) {
        QuroLayer* layer = fDoc->GetSelectedLayer(i);
        if (!layer)
            continue;
        // The key goes in at the layer's shifted time: at document frame 24, a total offset of 6
        // puts it at 30. SetCurFrame takes the document frame without the offset.
        layer->fPhysicsNudge.SetValue(frame + layer->TotalTimingOffset(), push);
        layer->SetCurFrame(frame);
    }
}

bool NudgeDlog::ValidateData()
{
    return ValidateFloat(fAmount, 0.01f, 1000.0f);
}
