/*
 * Shows a quality flag word as check boxes and writes it back at every click, with no OK step.
 * Button and box clicks arrive as message codes in HandleMessage, which builds a new flag word,
 * passes it through Apply to the main layer and then asks for a repaint. Three parallel tables
 * drive this: an index picks the label, the bit and the box pointer alike, so they must be kept in
 * the same order.
 */
#include "src/displaypopup.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_box.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_layoutview.h"
#include "src/mainlayer.h"
#include "src/quro_messagecodes.h"

// Entry i belongs to kBoxLabels[i] and fBoxes[i]; moving one entry alone would make a box switch
// another box's bit.
const int DisplayPopup::kQualityBits[kBoxes] = {QuroLayer::QUALITY_PATHS,   QuroLayer::QUALITY_FILLS,
                                                QuroLayer::QUALITY_STROKES, QuroLayer::QUALITY_SHAPE_EFFECTS,
                                                QuroLayer::QUALITY_IMAGES,  QuroLayer::QUALITY_SMOOTH_IMAGES,
                                                QuroLayer::QUALITY_MASKING, QuroLayer::QUALITY_TRANSPARENCY,
                                                QuroLayer::QUALITY_BRUSHES, QuroLayer::QUALITY_ANTIALIASING};
// Wireframe, Low, Medium, High, Preview.
const int DisplayPopup::kQualityPresets[5] = {
    QuroLayer::QUALITY_PATHS, QuroLayer::QUALITY_PATHS | QuroLayer::QUALITY_FILLS | QuroLayer::QUALITY_IMAGES,
    QuroLayer::QUALITY_PATHS | QuroLayer::QUALITY_FILLS | QuroLayer::QUALITY_STROKES |
        QuroLayer::QUALITY_SMOOTH_IMAGES | QuroLayer::QUALITY_MASKING,
    QuroLayer::QUALITY_PREVIEW | QuroLayer::QUALITY_PATHS, QuroLayer::QUALITY_PREVIEW};

namespace {

// Same order as kQualityPresets, since the button's message code is made from this index.
const char* const kPresetLabels[5] = {
    "/Popups/DisplayQuality/Wireframe=Wireframe", "/Popups/DisplayQuality/Low=Low",
    "/Popups/DisplayQuality/Medium=Medium", "/Popups/DisplayQuality/High=High",
    "/Popups/DisplayQuality/Preview=Preview"};

const char* const kBoxLabels[DisplayPopup::kBoxes] = {
    "/Popups/DisplayQuality/Paths=Paths",     "/Popups/DisplayQuality/Fills=Fills",
    "/Popups/DisplayQuality/Strokes=Strokes", "/Popups/DisplayQuality/ShapeEffects=Shape effects",
    "/Popups/DisplayQuality/Images=Images",   "/Popups/DisplayQuality/SmoothImages=Smooth images",
    "/Popups/DisplayQuality/Masking=Masking", "/Popups/DisplayQuality/Transparency=Transparency",
    "/Popups/DisplayQuality/Brushes=Brushes", "/Popups/DisplayQuality/Antialiasing=Antialiasing"};

}  // namespace

DisplayPopup::DisplayPopup(MainLayer* mainLayer)
    : RV_Dialog(QuroAppString("/Popups/DisplayQuality/Title=Display Quality"), nullptr, 3),
      fMainLayer(mainLayer),
      fFlags(0),
      fBoxes{}
{
    RV_LayoutView* layout = new RV_LayoutView(0, 8, RV_Point(8, 8), 3);
    layout->PushV(3, 8, RV_Point(0, 0), 1);
    // The loop index becomes the message code: index 2, Medium, sends 4003.
    for (int i = 0; i < 5; ++i)
        layout->AddChild(new RV_Button(QuroAppString(kPresetLabels[i]), kFirstPreset + i, 0, false, 3), 3, 0);
    layout->Pop();

    RV_Box* details = new RV_Box(QuroAppString("/Popups/DisplayQuality/Details=Details:"), 3);
    RV_LayoutView* column = new RV_LayoutView(1, 0, RV_Point(8, 8), 3);
    for (int i = 0; i < kBoxes; ++i) {
        fBoxes[i] = new RV_CheckBox(QuroAppString(kBoxLabels[i]), kBoxToggled, 3);
        column->AddChild(fBoxes[i], 0, 0);
    }
    details->AddChild(column);
    layout->AddChild(details, 0, 0);
    AddChild(layout);
}

void DisplayPopup::UpdateCheckbox(RV_CheckBox* box, int value)
{
    if (box)
        box->SetValue(value != 0);
}

// Storing returns at once because each click has already been applied.
void DisplayPopup::UpdateData(bool store)
{
    if (store)
        return;
    // Without a main layer the application-wide word is shown instead.
    fFlags = fMainLayer ? fMainLayer->QualityFlags() : QuroGlobals::QualityFlags;
    for (int i = 0; i < kBoxes; ++i)
        UpdateCheckbox(fBoxes[i], fFlags & kQualityBits[i]);
}

// The working copy is set before the main layer is told, so both hold the same word.
void DisplayPopup::Apply(int flags)
{
    fFlags = flags;
    if (fMainLayer)
        fMainLayer->SetQualityFlags(fFlags);
}

void DisplayPopup::HandleMessage(RV_Message* message)
{
    const int code = message->what;
    // The code maps straight to a table index: 4003 - 4001 = 2 picks Medium. The range test keeps
    // the index within 0 to 4.
    if (code >= kFirstPreset && code < kFirstPreset + 5) {
        QuroGlobals::QualityFlags &= ~0x001;
        Apply(kQualityPresets[code - kFirstPreset]);
        // A preset changes several bits at once, so the boxes are loaded again to match it.
        UpdateData(false);
        SendMessage(kRepaintBackgroundMsg);
        return;
    }
    if (code == kBoxToggled) {
        QuroGlobals::QualityFlags &= ~0x001;
        // The word is rebuilt from zero out of all ten boxes, so the result doesn't depend on
        // which box was clicked: with only Paths and Fills ticked it is QUALITY_PATHS |
        // QUALITY_FILLS.
        int flags = 0;
        for (int i = 0; i < kBoxes; ++i) {
            if (fBoxes[i]->Value())
                flags |= kQualityBits[i];
        }
        Apply(flags);
        SendMessage(kRepaintBackgroundMsg);
        return;
    }
    RV_Dialog::HandleMessage(message);
}
