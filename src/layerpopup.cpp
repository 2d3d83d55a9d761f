/*
 * Shows the selected layer's name, visibility, editing states and quality bits in a pop-up and
 * writes the edited values back together. The constructor builds the widgets once; UpdateData then
 * copies in either direction and asks the document for its selected layer at each call. The two
 * tables and fQuality share one index, so box i has label i and stands for bit i.
 */
#include "src/layerpopup.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_string.h"
#include "rv_widgets/rv_box.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_padview.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/quro_messagecodes.h"

#include <cstring>

// The order must match kQualityLabels: index 3 is the shape effects bit here and the shape effects
// label there. Moving an entry in one table alone would make a box change another box's setting.
const int LayerPopup::kQualityBits[kQualityBoxes] = {
    QuroLayer::QUALITY_PATHS,         QuroLayer::QUALITY_FILLS,        QuroLayer::QUALITY_STROKES,
    QuroLayer::QUALITY_SHAPE_EFFECTS, QuroLayer::QUALITY_IMAGES,       QuroLayer::QUALITY_SMOOTH_IMAGES,
    QuroLayer::QUALITY_MASKING,       QuroLayer::QUALITY_TRANSPARENCY, QuroLayer::QUALITY_BRUSHES,
    QuroLayer::QUALITY_ANTIALIASING};

namespace {

const char* const kQualityLabels[LayerPopup::kQualityBoxes] = {
    "/Popups/Layer/Paths=Paths",     "/Popups/Layer/Fills=Fills",
    "/Popups/Layer/Strokes=Strokes", "/Popups/Layer/ShapeEffects=Shape effects",
    "/Popups/Layer/Images=Images",   "/Popups/Layer/SmoothImages=Smooth images",
    "/Popups/Layer/Masking=Masking", "/Popups/Layer/Transparency=Transparency",
    "/Popups/Layer/Brushes=Brushes", "/Popups/Layer/Antialiasing=Antialiasing"};

RV_CheckBox* Box(const char* keyAndDefault)
{
    return new RV_CheckBox(QuroAppString(keyAndDefault), 0, 3);
}

}  // namespace

LayerPopup::LayerPopup()
    : RV_Dialog(QuroAppString("/Popups/Layer/Title=Layer Settings"), nullptr, 3), fDoc(nullptr), fQuality{}
{
    RV_LayoutView* layout = new RV_LayoutView(1, 0, RV_Point(8, 8), 3);
    layout->AddChild(new RV_StaticText(QuroAppString("/Popups/Layer/Name=Name:"), 0, 3), 0, 0);
    fName = new RV_TextControl(32, "", 0, FIELD_TEXT, 3);
    layout->AddChild(fName, 3, 0);
    fVisible = Box("/Popups/Layer/Visible=Visible");
    fHidden = Box("/Popups/Layer/HideInEditing=Hidden in editing view");
    fDontRender = Box("/Popups/Layer/DontRender=Don't render this layer");
    for (RV_CheckBox* box : {fVisible, fHidden, fDontRender})
        layout->AddChild(box, 0, 32);
    layout->AddChild(new RV_PadView(8, 8, 3), 0, 0);

    RV_Box* details = new RV_Box(QuroAppString("/Popups/Layer/Details=Details:"), 3);
    RV_LayoutView* columns = new RV_LayoutView(0, 8, RV_Point(8, 8), 3);
    for (int column = 0; column < 2; ++column) {
        columns->Push(1, 0, 0, RV_Point(0, 0), 3);
        // Column 0 takes indices 0 to 4 and column 1 takes 5 to 9, which fills fQuality exactly.
        // The literal 5 is half of kQualityBoxes and has to change with it.
        for (int i = column * 5; i < column * 5 + 5; ++i) {
            fQuality[i] = Box(kQualityLabels[i]);
            columns->AddChild(fQuality[i], 0, 0);
        }
        columns->Pop();
    }
    details->AddChild(columns);
    layout->AddChild(details, 3, 0);
    AddChild(layout);
    SetPreFocusView(fName);
}

// Takes an int so that a masked flag can be passed straight in: flags & bit may give 64, which the
// comparison turns into true. A null box is skipped.
void LayerPopup::UpdateCheckbox(RV_CheckBox* box, int value)
{
    if (box)
        box->SetValue(value != 0);
}

void LayerPopup::UpdateData(bool store)
{
    // L is null without a document or a selection. Loading then shows an empty name; storing
    // changes no layer but still sends the two redraw messages.
    QuroLayer* L = fDoc ? fDoc->SelLayer() : nullptr;
    if (!store) {
        if (L) {
            fName->SetValue(L->Name());
            const bool patch = L->LayerType() == QuroLayer::LT_PATCH;
            // A patch layer's name can't be edited here, so the field is disabled and also dropped
            // as the first focus. Other layers turn both back on, as one dialog serves many
            // layers.
            fName->Enable(!patch);
            SetPreFocusView(patch ? nullptr : fName);
            UpdateCheckbox(fVisible, L->fVisibility.value);
            UpdateCheckbox(fHidden, L->IsRenderOnly());
            UpdateCheckbox(fDontRender, L->IsEditOnly());
            for (int i = 0; i < kQualityBoxes; ++i)
                UpdateCheckbox(fQuality[i], L->QualityFlags() & kQualityBits[i]);
        } else {
            fName->SetValue("");
            UpdateCheckbox(fVisible, 0);
            UpdateCheckbox(fHidden, 0);
            for (RV_CheckBox* box : fQuality)
                UpdateCheckbox(box, 0);
        }
        return;
    }
    if (L) {
        int quality = 0;
        for (int i = 0; i < kQualityBoxes; ++i) {
            if (fQuality[i]->Value())
                quality |= kQualityBits[i];
        }
        const char* name = fName->Value();
        const bool visible = fVisible->Value();
        const bool changed = quality != L->QualityFlags() || fHidden->Value() != L->IsRenderOnly() ||
                             fDontRender->Value() != L->IsEditOnly() || visible != L->fVisibility.value ||
                             std::strcmp(name, L->Name()) != 0;
        if (changed) {
            const RV_String text = name;  // the undo step must not see a half-set layer
            fDoc->SetDirty();
            // Comes before the first setter, so the step is recorded while the layer still has its
            // old name, states and flags.
            fDoc->PrepUndo(L);
            L->SetName(text);
            // StoreValue runs just when the visibility differs, so a rename alone stores no
            // visibility value.
            if (visible != L->fVisibility.value) {
                L->fVisibility.value = visible;
                L->fVisibility.StoreValue();
            }
            L->SetRenderOnly(fHidden->Value());
            L->SetEditOnly(fDontRender->Value());
            L->SetQualityFlags(quality);
        }
    }
    SendMessage(kRedrawViewsMsg);
    SendMessage(kRedrawPalettesMsg);
}
