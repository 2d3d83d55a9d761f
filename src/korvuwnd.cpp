/*
 * Shows the selected 3D actor's parameters as labelled sliders and turns slider changes into keys
 * on the layer's channels. UpdateParms rebuilds the whole column of views, and Figure looks the
 * actor up afresh for each refresh, label click and slider change. Clicks and slider changes come
 * back as numeric codes, which HandleMessage turns into a row index. The mouse handlers and
 * OnSlider share two flags that limit a drag to one undo step and hold the palette refresh back
 * until release. The window creates the layer in OnCreate, passes it the document and has it
 * rebuilt on kRedrawPalettesMsg.
 */
#include "src/korvuwnd.h"

#include "Plugin/KorvuSdk/KvrParm.h"
#include "lib_quro/animval.h"
#include "lib_quro/korvuactorgroup.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_dockingview.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_screen.h"
#include "rv_widgets/rv_divider.h"
#include "rv_widgets/rv_dynamictext.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_scrollingview.h"
#include "rv_widgets/rv_slider.h"
#include "src/quro_messagecodes.h"
#include "src/qurownd.h"

#include <algorithm>
#include <cmath>

namespace {

// The selected actor group of a figure layer.
class ActorGroupFigure : public KorvuFigure {
public:
    ActorGroupFigure(Mesh3DLayer* layer, KorvuActorGroup* group) : fLayer(layer), fGroup(group) {}
    QuroLayer* Layer() override { return fLayer; }
    const char* FigureName() override { return fGroup->fFigureName; }
    const char* PartName() override { return fGroup->fExternalName; }
    int CountParameters() override { return fGroup->CountParameters(); }
    const char* ParameterName(int index) override { return fGroup->ParameterName(index); }
    float ParameterMinVal(int index) override { return fGroup->ParameterMinVal(index); }
    float ParameterMaxVal(int index) override { return fGroup->ParameterMaxVal(index); }
    AnimVal* Parameter(int index, bool create) override { return fGroup->Parameter(index, create); }
    // The scene's value at the scene frame of the document's current frame.
    float SceneValue(int index, int layerFrame) override
    {
        // Held until the function returns, so both the lookup of the parameter and the reading of
        // its value happen under the lock.
        Mesh3DLayer::KorvuLockHold hold;
        KvrParm* parm = fGroup->KorvuParm(index);
        float value = 0.0f;
        // A missing parameter leaves the value at 0. The layer frame already contains the timing
        // offset, so it is taken off again before KorvuFrame maps it: document frame 20 with
        // offset 5 arrives as 25 and goes in as 20.
        if (parm)
            parm->GetFrameValue(
                static_cast<float>(fLayer->KorvuFrame(layerFrame - fLayer->TotalTimingOffset())), value);
        return value;
    }
    int MarkedParameter() override { return fGroup->fSelectedParameter; }
    void SetMarkedParameter(int index) override { fGroup->fSelectedParameter = index; }
    void PushParameters() override { fLayer->UpdateKorvuParameters(false); }

private:
    Mesh3DLayer* fLayer;      // borrows
    KorvuActorGroup* fGroup;  // borrows: owned by the layer
};

// Sliders work in whole numbers, so values are scaled by 1000: 0.0625 gives 62.5 and becomes 63,
// -0.0625 becomes -63. OnSlider divides by the same 1000.
int Thousandths(float value)
{
    return static_cast<int>(std::lround(static_cast<double>(value) * 1000.0));
}

}  // namespace

// ===============================================================================================
// KorvuLayer
// ===============================================================================================

KorvuLayer::KorvuLayer()
    : RV_Layer(15),
      fDoc(nullptr),
      fRoot(nullptr),
      fFigureText(nullptr),
      fPartText(nullptr),
      fScroller(nullptr),
      fUndoArmed(true),
      fKeyedInPress(false)
{
    // The same root and texts that UpdateParms later takes apart, so the first rebuild needs no
    // special case. The scroller stays null until there is a figure to show.
    fRoot = new RV_LayoutView(1, 8, RV_Point(0, 0), 15);
    fFigureText = new RV_DynamicText("", kRowWidth, RV_Graphics::kAlignLeft, 3);
    fPartText = new RV_DynamicText("", kRowWidth, RV_Graphics::kAlignLeft, 3);
    fRoot->AddChild(fFigureText, 0, 0);
    fRoot->AddChild(fPartText, 0, 0);
    AddChild(fRoot);
}

KorvuLayer::~KorvuLayer() = default;

RV_DynamicText* KorvuLayer::Label(int index) const
{
    // An index outside the rows gives null, which lets callers pass a marked index of -1 or one
    // left from a longer list.
    return index >= 0 && index < fLabels.Count() ? static_cast<RV_DynamicText*>(fLabels[index]) : nullptr;
}

RV_Slider* KorvuLayer::Slider(int index) const
{
    return index >= 0 && index < fSliders.Count() ? static_cast<RV_Slider*>(fSliders[index]) : nullptr;
}

KorvuFigure* KorvuLayer::Figure()
{
    // Drops the previous adapter first, so a pointer from an earlier call is dead after this line,
    // even when the result is null. Callers fetch the figure once and use it only within their own
    // call.
    fActor.reset();
    QuroLayer* sel = fDoc ? fDoc->SelLayer() : nullptr;
    // The layer type has to be tested before the downcast below, which does no check of its own.
    if (!sel || sel->LayerType() != QuroLayer::LT_3D)
        return nullptr;
    auto* mesh = static_cast<Mesh3DLayer*>(sel);
    const int selected = mesh->SelectedKorvuActorGroup();
    if (!mesh->IsKorvuLayer() || selected < 0)
        return nullptr;
    KorvuActorGroup* group = mesh->GetKorvuActorGroup(selected);  // reconnected there
    if (!group)
        return nullptr;
    fActor = std::make_unique<ActorGroupFigure>(mesh, group);
    return fActor.get();
}

KorvuSliderRange KorvuLayer::SliderRange(float lo, float hi, float v)
{
    // A slider over a huge span would be too coarse to use: limits 0 to 20000 with value 5 become
    // 3 to 7, returned as 3000, 7000 and 5000. Limits given high-to-low have a negative span and
    // do not come here.
    if (hi - lo > 10000.0f) {
        lo = v - 2.0f;
        hi = v + 2.0f;
    }
    // The limits are put in order before the value widens them: limits given high-to-low with the
    // value between them would otherwise shrink the range to the value alone.
    float low = std::min(v, std::min(lo, hi));
    float high = std::max(v, std::max(lo, hi));
    // Keeps the slider from having no travel: limits and value all at 1 give 900 to 1100 with the
    // value at 1000.
    if (high - low < 0.000001f) {
        low -= 0.1f;
        high += 0.1f;
    }
    return KorvuSliderRange{Thousandths(low), Thousandths(high), Thousandths(v)};
}

// Converts the document's current frame to the frame count that the layer's channels are keyed in.
// Reading in UpdateParms and keying in OnSlider both go through here, so the slider shows the
// value at the frame it would change. It needs a document, which a non-null figure implies.
int KorvuLayer::LayerFrame(KorvuFigure* figure) const
{
    QuroLayer* layer = figure->Layer();
    return fDoc->CurFrame() + (layer ? layer->TotalTimingOffset() : 0);
}

void KorvuLayer::UpdateParms()
{
    // The two texts outlive the root they sit in; everything else of it goes.
    if (fRoot) {
        // The texts must be detached before the root is deleted, since the root would take its
        // children with it and they are added to the new root below.
        for (RV_DynamicText* text : {fFigureText, fPartText}) {
            if (RV_View* parent = text->Parent())
                parent->RemoveChild(text);
        }
        RemoveChild(fRoot);
        delete fRoot;
    }
    // The lists still point at labels and sliders that went with the old root, so they are emptied
    // before anything can look up a row.
    fLabels.Clear();
    fSliders.Clear();
    fScroller = nullptr;

    fRoot = new RV_LayoutView(1, 8, RV_Point(0, 0), 15);
    AddChild(fRoot);
    fRoot->AddChild(fFigureText, 0, 0);
    fRoot->AddChild(fPartText, 0, 0);
    fRoot->AddChild(new RV_Divider(false, 3), ALIGN_FILL, 0);

    KorvuFigure* figure = fDoc ? Figure() : nullptr;
    if (!figure) {
        fFigureText->SetValue(QuroAppString("/Windows/Korvu/NoActorSelected=(No Actor Selected)"));
        fPartText->SetValue("");
    } else {
        fFigureText->SetValue(figure->FigureName());
        fPartText->SetValue(figure->PartName());
        const int layerFrame = LayerFrame(figure);
        const int marked = figure->MarkedParameter();
        const int count = figure->CountParameters();
        for (int i = 0; i < count; ++i) {
            auto* label = new RV_DynamicText(figure->ParameterName(i), 0, RV_Graphics::kAlignLeft, 3);
            if (i == marked)
                label->SetColor(RV_ColorOps::WidgetMark);
            // Labels from index 49 on get no message, so clicking them marks nothing; their codes
            // would run past the range that HandleMessage accepts.
            if (i < kLabelCodes)
                label->SetMessage(kFirstLabelCode + i);
            // Code 0 past the slider codes: 9510 + 40 onwards would be taken for label clicks.
            auto* slider =
                new RV_Slider(kRowWidth, false, false, i < kSliderCodes ? kFirstSliderCode + i : 0, 3);
            // Asks without creating, so that merely showing the panel adds no channel to the
            // layer. Without a channel the slider shows the scene's own value.
            AnimVal* channel = figure->Parameter(i, false);
            const float v = channel ? channel->GetValue(layerFrame) : figure->SceneValue(i, layerFrame);
            // The range is widened to contain the value, so a key outside the parameter's limits
            // is shown as it is and not clamped.
            const KorvuSliderRange range =
                SliderRange(figure->ParameterMinVal(i), figure->ParameterMaxVal(i), v);
            slider->SetRange(range.min, range.max);
            slider->SetValue(range.value);
            fLabels.Add(label);
            fSliders.Add(slider);
        }
        fScroller = new RV_ScrollingView(612, 512, 15);
        fScroller->SetContainsChildWidgets(true);
        auto* rows = new RV_LayoutView(0, 8, RV_Point(8, 8), 7);
        // Labels and sliders go into two separate vertical groups. Both lists were filled in the
        // same loop, so position i in each group belongs to parameter i.
        rows->PushV(0, 8, RV_Point(0, 0), 3);
        for (int i = 0; i < fLabels.Count(); ++i)
            rows->AddChild(Label(i), 0, 0);
        rows->Pop();
        rows->PushV(0, 8, RV_Point(0, 0), 3);
        for (int i = 0; i < fSliders.Count(); ++i)
            rows->AddChild(Slider(i), 0, 0);
        rows->Pop();
        rows->DoLayout();
        fScroller->AddScrollingChild(rows);
        fRoot->AddChild(fScroller, 0, 0);
    }
    fRoot->DoLayout();
    fRoot->SetShape(Bounds().Width(), Bounds().Height());
    InitBackground();
    Refresh();
}

void KorvuLayer::MarkParameter(KorvuFigure* figure, int index)
{
    // The old label is reset before the new one is coloured; in the other order, marking the same
    // parameter again would leave it unmarked.
    if (RV_DynamicText* previous = Label(figure->MarkedParameter()))
        previous->SetColor(RV_ColorOps::Text);
    figure->SetMarkedParameter(index);
    if (RV_DynamicText* label = Label(index))
        label->SetColor(RV_ColorOps::WidgetMark);
}

void KorvuLayer::TellTimeline()
{
    // Does nothing when the layer is in no window, the window's owner is not a QuroWnd, or there
    // is no timeline window.
    RV_Wnd* wnd = Window();
    auto* main = dynamic_cast<QuroWnd*>(wnd ? wnd->Owner() : nullptr);
    if (main && main->TimelineWindow())
        main->TimelineWindow()->SendMessage(kRedrawPalettesMsg);
}

void KorvuLayer::OnLabel(int index)
{
    KorvuFigure* figure = Figure();
    // The selection may have changed since the rows were built, so the index is checked against
    // the rows as well as the figure.
    if (!figure || index >= fLabels.Count())
        return;
    MarkParameter(figure, index);
    SendMessage(kRefreshInterfaceMsg);
    TellTimeline();
}

void KorvuLayer::OnSlider(int index)
{
    KorvuFigure* figure = Figure();
    RV_Slider* slider = Slider(index);
    if (!figure || !slider)
        return;
    QuroLayer* layer = figure->Layer();
    // The undo step must be taken before Parameter creates a channel or SetValue changes one, or
    // undo would bring back the edited state. Disarming it here lets the remaining changes of the
    // drag share that step.
    if (fUndoArmed) {
        fDoc->PrepUndo(layer);
        fDoc->SetDirty(true);
        fUndoArmed = false;
        fKeyedInPress = true;
    }
    const int layerFrame = LayerFrame(figure);
    AnimVal* channel = figure->Parameter(index, true);
    MarkParameter(figure, index);
    // The slider's thousandths are turned back into the parameter's unit: 1250 keys 1.25.
    if (channel)
        channel->SetValue(layerFrame, static_cast<float>(slider->Value()) / 1000.0f);
    // The scene is updated after the key is set and before the views are asked to redraw, so they
    // draw the new pose. The palettes wait for mouse-up, because a rebuild by UpdateParms would
    // delete the slider being dragged.
    figure->PushParameters();
    SendMessage(kRedrawViewsMsg);
}

void KorvuLayer::HandleMessage(RV_Message* message)
{
    const int code = message->what;
    // Accepts 9550 to 9598 for labels and 9510 to 9548 for sliders. The base class gets the
    // message in either case.
    if (code >= kFirstLabelCode && code < kFirstLabelCode + kLabelCodes)
        OnLabel(code - kFirstLabelCode);
    else if (code >= kFirstSliderCode && code < kFirstSliderCode + kSliderCodes)
        OnSlider(code - kFirstSliderCode);
    RV_Layer::HandleMessage(message);
}

void KorvuLayer::OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    // Both flags are reset before the base class handles the press, so a slider change made while
    // it does so already belongs to this drag.
    fUndoArmed = true;
    fKeyedInPress = false;
    RV_Layer::OnMouseDown(where, button, modifiers, message);
}

void KorvuLayer::OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message)
{
    RV_Layer::OnMouseMove(where, modifiers, message);
}

void KorvuLayer::OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    // The base class goes first, so a last slider change made on release is still counted by the
    // test below.
    RV_Layer::OnMouseUp(where, button, modifiers, message);
    // A slider keyed something during this press: the palettes show the new keys.
    if (fKeyedInPress) {
        fKeyedInPress = false;
        SendMessage(kRefreshInterfaceMsg);
        TellTimeline();
    }
}

void KorvuLayer::InitBackground()
{
    if (RV_Graphics* g = LayerGraphics())
        g->Clear(RV_ColorOps::WindowBackground);
    RV_Layer::InitBackground();
}

// ===============================================================================================
// KorvuWnd
// ===============================================================================================

KorvuWnd::KorvuWnd(RV_Wnd* owner, QuroDoc* doc)
    : RV_Wnd(QuroAppString("/Windows/Korvu/Title=Korvu Parameters"), RV_Rect(32, 32, 287, 159), true, 5,
             owner),
      fDoc(doc),
      fLayer(nullptr)
{
    // The default placement comes first, so that a restored location or shape can replace it.
    ArrangeMe();
    RestoreLocation("KorvuWnd");
    RestoreShape("KorvuWnd");
    Show();
    // The layer exists only once OnCreate has run, hence the test. It has no document until this
    // point.
    if (fLayer) {
        fLayer->SetDoc(fDoc);
        fLayer->UpdateParms();
    }
}

KorvuWnd::~KorvuWnd() = default;

void KorvuWnd::ArrangeMe()
{
    const RV_Rect screen = RV_Screen::MainScreenBounds();
    SetShape(512, 512);
    // 544 is the window height of 512 plus a margin of 32; a screen bottom of 1080 gives a y of
    // 536.
    SetLocation(screen.left + 100, screen.bottom - 544);
}

void KorvuWnd::GetMinMaxSize(RV_Point* minSize, RV_Point* maxSize)
{
    if (minSize)
        minSize->Set(256, 256);
    if (maxSize)
        maxSize->Set(8192, 8192);
}

void KorvuWnd::OnCreate()
{
    fLayer = new KorvuLayer();
    fLayer->DoLayout();
    fLayer->SetShape(Bounds().Width(), Bounds().Height());
    AddLayer(fLayer);
}

void KorvuWnd::SetDoc(QuroDoc* doc)
{
    fDoc = doc;
    if (!fLayer)
        return;
    // The document must be set before the rebuild, which reads it. Null is allowed and leads to
    // the text for no selected actor.
    fLayer->SetDoc(doc);
    fLayer->UpdateParms();
}

void KorvuWnd::HandleMessage(RV_Message* message)
{
    if (message->what == kRedrawPalettesMsg) {
        if (fLayer)
            fLayer->UpdateParms();
        // The message ends here and is not passed to the base class.
        return;
    }
    RV_Wnd::HandleMessage(message);
}

void KorvuWnd::OnClose()
{
    Hide();
    // The owner is told before the base class closes the window, while the pointer it receives
    // still refers to a live window.
    if (QuroWnd* wnd = dynamic_cast<QuroWnd*>(Owner()))
        wnd->FloaterClosed(this);
    RV_Wnd::OnClose();
}
