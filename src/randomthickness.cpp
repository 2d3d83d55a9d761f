/*
 * Gives the selected points of the document's selected vector layer random widths drawn from a
 * typed range. UpdateData(false) fills the two fields and sends kApply through HandleMessage; an
 * edit in a field sends the same code, so both routes end in the loop of UpdateData(true). That
 * loop writes straight to the points, which is why the constructor prepares the undo step first
 * and OnEndDialog can take everything back with one Undo.
 */
#include "src/randomthickness.h"

#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_math.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/dialog_buttons.h"
#include "src/quro_messagecodes.h"

#include <cmath>
#include <cstdlib>
#include <random>

float RandomThickness::gMin = 2.0f;
float RandomThickness::gMax = 8.0f;

namespace {

// Both fields carry kApply, so a change in either one applies the whole range again.
RV_TextControl* WidthField()
{
    auto* field = new RV_TextControl(0, "000.00", RandomThickness::kApply, FIELD_UFLOAT, 3);
    field->SetWheelInc(1.0f);
    field->SetConstantMessages(true);
    return field;
}

// Null when there is no document, no selected layer or a layer of another type; UpdateData then
// leaves fields and points alone.
MeshLayer* VectorLayer(QuroDoc* doc)
{
    QuroLayer* layer = doc ? doc->SelLayer() : nullptr;
    return layer && layer->LayerType() == QuroLayer::LT_VECTOR ? dynamic_cast<MeshLayer*>(layer) : nullptr;
}

}  // namespace

RandomThickness::RandomThickness(QuroDoc* doc, RV_Wnd* owner)
    : RV_Dialog(QuroAppString("/Dialogs/RandomLineWidth/Title=Random Line Width"), owner, 3), fDoc(doc)
{
    RestoreLocation("RandomThicknessDlog");
    if (fDoc) {
        // Must come before the first application: the step has to hold the old widths, and later
        // applications record none of their own.
        fDoc->PrepUndo(fDoc->SelLayer());
        fDoc->SetDirty(true);
    }
    // A seed of our own: the process-wide random() stays untouched for whoever else draws from it.
    fSeed = static_cast<int>(std::random_device()() & 0x7fffffffu);

    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), 3);
    layout->PushH(0, 8, RV_Point(0, 0), 3);
    layout->PushV(0, 8, RV_Point(0, 0), 3);
    layout->AddChild(
        new RV_StaticText(QuroAppString("/Dialogs/RandomLineWidth/MinWidth=Minimum width"), 0, 3), 0, 0);
    layout->AddChild(
        new RV_StaticText(QuroAppString("/Dialogs/RandomLineWidth/MaxWidth=Maximum width"), 0, 3), 0, 0);
    layout->Pop();
    layout->PushV(0, 8, RV_Point(0, 0), 3);
    fMinField = WidthField();
    fMaxField = WidthField();
    layout->AddChild(fMinField, 0, 0);
    layout->AddChild(fMaxField, 0, 0);
    layout->Pop();
    layout->Pop();
    AddOkCancelRow(this, layout, 0);
    SetPreFocusView(fMinField);
}

RandomThickness::~RandomThickness() = default;

void RandomThickness::HandleMessage(RV_Message* message)
{
    if (message->what == kApply) {
        UpdateData(true);
        return;
    }
    RV_Dialog::HandleMessage(message);
}

void RandomThickness::UpdateData(bool store)
{
    if (!store) {
        if (!VectorLayer(fDoc))
            return;
        // The fields are filled before the message goes out, because the storing branch reads the
        // range back from them.
        fMinField->SetValue(gMin);
        fMaxField->SetValue(gMax);
        fMinField->SelectAll();
        RV_Message apply(kApply);
        HandleMessage(&apply);
        return;
    }
    MeshLayer* layer = VectorLayer(fDoc);
    if (!layer)
        return;
    M_Mesh* mesh = layer->Mesh();
    const float height = static_cast<float>(fDoc->Height());
    const float lo = fMinField->FloatValue();
    const float hi = fMaxField->FloatValue();
    // An empty range changes nothing and leaves gMin and gMax as they were; the height is a
    // divisor below, so it must be positive.
    if (RV_Math::RealEqual(lo, hi, 0.000001f) || height <= 0.0f)
        return;
    gMin = lo;
    gMax = hi;

    // Restarted from the dialog's seed each time, so one point keeps its place in the range.
    random_data state{};
    char stateBuffer[64] = {};
    // The state was zeroed above because initstate_r looks at the buffer pointer already in it.
    initstate_r(static_cast<unsigned>(fSeed), stateBuffer, sizeof stateBuffer, &state);
    for (int i = 0; i < mesh->GetNumPoints(); ++i) {
        M_Point* point = mesh->GetPoint(i);
        // Unselected points draw no number, so a point's number depends on its place among the
        // selected ones.
        if (!point || !point->fSelected)
            continue;
        int32_t drawn = 0;
        random_r(&state, &drawn);
        const float r = static_cast<float>(static_cast<double>(drawn) / 2147483648.0);
        // With 2 to 8 and r = 0.25 this is 3 * -0.5 + 5 = 3.5, which rounds to 4.
        float w = (hi - lo) / 2.0f * (2.0f * r - 1.0f) + (lo + hi) / 2.0f;
        w = static_cast<float>(std::lround(w));
        // Rounding can leave a fractional range: with a minimum of 2.4, 2.45 rounds to 2 and is
        // put back to 2.4.
        if (lo > w)
            w = lo;
        else if (w > hi)
            w = hi;
        AnimVal& width = point->fWidth;
        // Widths are kept as a fraction of the document height: 4 pixels at a height of 400 are
        // 0.01.
        width.value = w / height;
        width.StoreValue();
        if (width.CountKeys() >= 2) {
            // The "style's width" marker keys go once a real width is keyed.
            for (int k = width.CountKeys() - 1; k >= 0; --k) {
                const int frame = width.GetKeyWhen(k);
                if (width.GetValue(frame) < 0.0f)
                    width.DeleteKey(frame);
            }
        }
    }
    if (RV_Wnd* window = Window())
        window->SendMessage(kRedrawViewsMsg);
}

bool RandomThickness::ValidateData()
{
    // Both results are taken before they are combined, so the maximum is checked even when the
    // minimum fails.
    const bool minOk = ValidateFloat(fMinField, 0.0f, 255.0f);
    const bool maxOk = ValidateFloat(fMaxField, fMinField->FloatValue(), 256.0f);
    return minOk && maxOk;
}

void RandomThickness::OnEndDialog(int code)
{
    if (code != MSG_CANCEL || !fDoc)
        return;
    fDoc->Undo();
    if (RV_Wnd* window = Window())
        window->SendMessage(kRedrawViewsMsg);
}
