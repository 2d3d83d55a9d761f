/*
 * Moves animation keys so that an old frame range fills a new one, and shifts later keys by the
 * change of the end frame. The work starts when the dialog stores its data: UpdateData reads the
 * four frame fields and hands them to RescaleLayer, which picks the channels, and RescaleChannel
 * then rewrites the keys of one channel at a time. Validation has to come first, because the scale
 * factor divides by the length of the old range. The row number of a channel check box doubles as
 * the channel's index in the layer, which ties fBoxes to RescaleLayer.
 */
#include "src/scalekeysdlog.h"

#include "lib_quro/animbool.h"
#include "lib_quro/animcolor.h"
#include "lib_quro/animstring.h"
#include "lib_quro/animval.h"
#include "lib_quro/animvec2.h"
#include "lib_quro/animvec3.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/qurolayerchannel.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/dialog_buttons.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

RV_TextControl* FrameField()
{
    return new RV_TextControl(48, "", 0, FIELD_UINT, 3);
}

// An empty channel of the same kind (its constructor's frame-0 key included), or null.
std::unique_ptr<AnimChannel> ScratchLike(const AnimChannel* channel)
{
    // The scratch has to be of the same kind because CopyValue passes key values between it and
    // the channel. For other kinds the null makes RescaleChannel leave out its range step.
    switch (channel->ChannelType()) {
        case CHANNEL_VAL:
            return std::make_unique<AnimVal>();
        case CHANNEL_VEC2:
            return std::make_unique<AnimVec2>();
        case CHANNEL_COLOR:
            return std::make_unique<AnimColor>();
        case CHANNEL_BOOL:
            return std::make_unique<AnimBool>();
        case CHANNEL_STRING:
            return std::make_unique<AnimString>();
        case CHANNEL_VEC3:
            return std::make_unique<AnimVec3>();
        default:
            return nullptr;
    }
}

// Moves the key at `from` (value and interpolation) to `to` in another or the same channel; a
// move to frame 0 only deletes.
void MoveKey(AnimChannel* source, int from, AnimChannel* target, int to)
{
    // The interpolation is read first and written back last: it goes with the deleted key, and
    // setting it needs a key at the new frame.
    InterpSetting interp;
    source->GetKeyInterp(from, interp);
    if (to != 0) {
        if (source == target) {
            std::unique_ptr<AnimChannel> hold = ScratchLike(source);
            // Within one channel the value waits at frame 1 of the scratch, clear of the scratch's
            // own key at 0. Without a scratch, or when the copy fails, the return comes before the
            // delete, so the key stays at its old frame.
            if (!hold || !CopyFrameDlog::CopyValue(source, from, hold.get(), 1))
                return;
            source->DeleteKey(from);
            CopyFrameDlog::CopyValue(hold.get(), 1, target, to);
        } else {
            CopyFrameDlog::CopyValue(source, from, target, to);
            source->DeleteKey(from);
        }
        target->SetKeyInterp(to, interp);
    } else {
        source->DeleteKey(from);
    }
}

// Half away from zero.
int ScalekeysdlogRoundHalfAway(float x)
{
    // 2.5 gives 3 and -2.5 gives -3, where a plain cast would cut both toward zero.
    return static_cast<int>(std::lround(x));
}

}  // namespace

// The selected layer is read once, here, so the rows and the later rescale refer to the same layer
// even if the selection changes. Without a document both pointers are null and Duration reports 0.
ScaleKeysDlog::ScaleKeysDlog(QuroDoc* doc, RV_Wnd* owner)
    : RV_Dialog(QuroAppString("/Dialogs/ScaleKeys/Title=Rescale Keyframes"), owner, 3),
      fDoc(doc),
      fLayer(doc ? doc->SelLayer() : nullptr)
{
    RestoreLocation("ScaleKeysDlog");
    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), 3);
    fEntireBox =
        new RV_CheckBox(QuroAppString("/Dialogs/ScaleKeys/RescaleEntireDocument=Rescale entire document"),
                        kEntireDocument, 3);
    layout->AddChild(fEntireBox, 0, 0);
    // Four columns side by side: start labels, start fields, end labels, end fields, each with the
    // old frame above the new one. Every push needs its pop, or the next column would nest inside
    // the one before.
    layout->PushH(0, 8, RV_Point(0, 0), 3);
    layout->PushV(0, 8, RV_Point(0, 0), 3);
    layout->AddChild(new RV_StaticText(QuroAppString("/Dialogs/ScaleKeys/StartFrame=Start frame"), 0, 3), 0,
                     0);
    layout->AddChild(
        new RV_StaticText(QuroAppString("/Dialogs/ScaleKeys/NewStartFrame=New start frame"), 0, 3), 0, 0);
    layout->Pop();
    layout->PushV(0, 8, RV_Point(0, 0), 3);
    fStart = FrameField();
    fNewStart = FrameField();
    layout->AddChild(fStart, 0, 0);
    layout->AddChild(fNewStart, 0, 0);
    layout->Pop();
    layout->PushV(0, 8, RV_Point(0, 0), 3);
    layout->AddChild(new RV_StaticText(QuroAppString("/Dialogs/ScaleKeys/EndFrame=End frame"), 0, 3), 0, 0);
    layout->AddChild(new RV_StaticText(QuroAppString("/Dialogs/ScaleKeys/NewEndFrame=New end frame"), 0, 3),
                     0, 0);
    layout->Pop();
    layout->PushV(0, 8, RV_Point(0, 0), 3);
    fEnd = FrameField();
    fNewEnd = FrameField();
    layout->AddChild(fEnd, 0, 0);
    layout->AddChild(fNewEnd, 0, 0);
    layout->Pop();
    layout->Pop();
    layout->AddChild(
        new RV_StaticText(
            QuroAppString("/Dialogs/ScaleKeys/RescaleFollowingChannels=Rescale the following channels:"), 0,
            3),
        0, 0);
    CopyFrameDlog::AddChannelRows(layout, fLayer, fBoxes);
    AddOkCancelRow(this, layout, 2);
    SetPreFocusView(fStart);
}

ScaleKeysDlog::~ScaleKeysDlog() = default;

RV_CheckBox* ScaleKeysDlog::ChannelBox(int row) const
{
    // A row outside the array gives null just like an absent row, so RescaleLayer can ask for a
    // layer with more channels than boxes; such a channel counts as not ticked.
    return row >= 0 && row < CopyFrameDlog::kMaxChannelBoxes ? fBoxes[row] : nullptr;
}

int ScaleKeysDlog::Duration() const
{
    // Measures what the rescale would cover at this moment, so the result changes with the check
    // box and must be read again after a toggle.
    if (fEntireBox->Value())
        return fDoc ? fDoc->AnimDuration() : 0;
    return fLayer ? fLayer->AnimDuration() : 0;
}

void ScaleKeysDlog::HandleMessage(RV_Message* message)
{
    // Switching the scope changes the duration, so both end fields are refilled and values typed
    // there are replaced, while the start fields stay. The channel rows are disabled for the whole
    // document because that run does not consult them.
    if (message->what == kEntireDocument) {
        const int end = std::max(Duration(), 2);
        fEnd->SetValue(end);
        fNewEnd->SetValue(end);
        CopyFrameDlog::EnableChannelBoxes(fBoxes, !fEntireBox->Value());
        return;
    }
    RV_Dialog::HandleMessage(message);
}

void ScaleKeysDlog::UpdateData(bool store)
{
    if (!store) {
        // The end must exceed the start by at least one and the start is preset to 1, hence the
        // floor of 2 for a duration of 0 or 1.
        const int end = std::max(Duration(), 2);
        fStart->SetValue(1);
        fNewStart->SetValue(1);
        fEnd->SetValue(end);
        fNewEnd->SetValue(end);
        fStart->SelectAll();
        return;
    }
    if (!fDoc)
        return;
    int starts[2] = {fStart->IntValue(), fNewStart->IntValue()};
    int ends[2] = {fEnd->IntValue(), fNewEnd->IntValue()};
    if (fEntireBox->Value()) {
        fDoc->PrepUndo(nullptr);  // cannot be undone: the history goes
        fDoc->SetDirty(true);
        // Only the outermost layers are walked here; the recurse argument takes care of those
        // inside groups.
        for (int i = 0; i < fDoc->CountLayers(); ++i)
            RescaleLayer(fDoc->Layer(i), starts, ends, true, true);
        AnimChannel* camera[4];
        CopyFrameDlog::CameraChannels(fDoc, camera);
        // The camera channels are not reached through a layer, so they get offset 0: their key
        // frames are taken as document frames.
        for (AnimChannel* channel : camera)
            RescaleChannel(channel, starts, ends, 0);
        return;
    }
    if (!fLayer)
        return;
    // Undo is prepared before the first key moves, so that it can hold the old keys. With recurse
    // off, a selected group keeps the keys of its children.
    fDoc->PrepUndo(fLayer);
    fDoc->SetDirty(true);
    RescaleLayer(fLayer, starts, ends, false, false);
}

bool ScaleKeysDlog::ValidateData()
{
    // All three run, each against the value the one before may have clamped.
    const bool startOk = ValidateInt(fStart, 1, Duration());
    // A start of 10 requires an end of 11 or more, so the old range spans at least two frames and
    // the divisor in RescaleChannel cannot be zero.
    const bool endOk = ValidateInt(fEnd, fStart->IntValue() + 1, 1000000);
    const bool newEndOk = ValidateInt(fNewEnd, fNewStart->IntValue() + 1, 1000000);
    if (!startOk || !endOk || !newEndOk)
        return false;
    if (!fEntireBox->Value())
        return true;
    // Asked only once the numbers have passed; a result of 0 lets the rescale go ahead, and
    // another answer fails the validation.
    return RV_Alert(Window(), 1,
                    QuroAppString(
                        "/Dialogs/ScaleKeys/AreYouSure=Are you sure you want to rescale all animation in "
                        "the document?"),
                    QuroAppString("/Dialogs/ScaleKeys/NoUndo=This action cannot be undone."), nullptr,
                    QuroAppString("/Strings/Yes=Yes"), QuroAppString("/Strings/No=No"), nullptr) == 0;
}

void ScaleKeysDlog::RescaleLayer(QuroLayer* layer, int* starts, int* ends, bool all, bool recurse)
{
    if (!layer)
        return;
    // Key frames are document frames plus this offset: with offset 5, document frame 10 is key
    // frame 15. A child layer reads its own total in its own call, so the offset is not handed
    // down.
    const int offset = layer->TotalTimingOffset();
    const int count = layer->NumChannels();
    for (int i = 0; i < count; ++i) {
        QuroLayerChannel info;
        layer->GetChannelInfo(i, &info);
        bool process;
        if (all) {
            // The aggregate row would rescale every channel a second time.
            process = info.channelID != kAllChannelsID && !info.selectionBased;
        } else {
            const bool ticked = ChannelBox(i) && ChannelBox(i)->Value();
            // A selection-based row below a ticked row would scale the same keys again: with 1..24
            // going to 1..48, a key at 12 would move to 24 and then on to 48.
            const bool coveredAbove =
                info.selectionBased && i > 0 && ChannelBox(i - 1) && ChannelBox(i - 1)->Value();
            process = ticked && !coveredAbove;
        }
        if (!process)
            continue;
        for (AnimChannel* channel : layer->EntryChannels(i, all ? nullptr : fDoc))
            RescaleChannel(channel, starts, ends, offset);
    }
    if (recurse && layer->IsGroupType()) {
        if (auto* group = dynamic_cast<GroupLayer*>(layer)) {
            for (int i = 0; i < group->CountLayers(); ++i)
                RescaleLayer(group->Layer(i), starts, ends, all, recurse);
        }
    }
}

void ScaleKeysDlog::RescaleChannel(AnimChannel* channel, int* starts, int* ends, int offset)
{
    if (!channel)
        return;
    const int keys = channel->CountKeys();
    // The key at frame 0 is not remapped, so a channel with that key alone has nothing to move.
    if (keys == 0 || (keys == 1 && channel->GetKeyWhen(0) == 0))
        return;
    const int s0 = starts[0], s1 = starts[1], e0 = ends[0], e1 = ends[1];
    const int a = offset;
    // Both end frames count, hence the + 1: 1..24 onto 1..48 gives 48 / 24 = 2.
    const float r = static_cast<float>(e1 - s1 + 1) / static_cast<float>(e0 - s0 + 1);

    // Growing: from the last key down, so a moved key never lands on one not yet moved.
    if (e1 > e0) {
        for (int m = channel->Duration(); m >= e0 + a + 1; --m) {
            if (channel->HasKey(m))
                MoveKey(channel, m, channel, m + (e1 - e0));
        }
    }

    // The range itself, through a scratch channel so remapped keys never meet unmapped ones.
    if (std::unique_ptr<AnimChannel> scratch = ScratchLike(channel)) {
        for (int u = s0; u <= e0; ++u) {
            const int t = u + a;
            if (t == 0 || !channel->HasKey(t))
                continue;
            // Counting from the frame before the range puts the last frame exactly on e1: for
            // 1..24 onto 1..48, frame 1 goes to 2, 12 to 24 and 24 to 48. Halving to 1..12 sends
            // frame 1 to 0.5, rounded to 1, and frame 2 to 1 as well, so two keys can meet; the
            // later one is written last.
            const int w =
                ScalekeysdlogRoundHalfAway(static_cast<float>(s1 - 1) + static_cast<float>(u - s0 + 1) * r);
            // A moved key must not replace the one at frame 0. With offset 0, 1..24 onto 1..8 puts
            // frame 1 at 0.33, which rounds to 0, so that key is dropped.
            if (w + a == 0) {
                channel->DeleteKey(t);
                continue;
            }
            InterpSetting interp;
            channel->GetKeyInterp(t, interp);
            CopyFrameDlog::CopyValue(channel, t, scratch.get(), w + a);
            scratch->SetKeyInterp(w + a, interp);
            channel->DeleteKey(t);
        }
        for (int k = 0; k < scratch->CountKeys(); ++k) {
            const int frame = scratch->GetKeyWhen(k);
            // This is the key the scratch was constructed with; copying it would overwrite the
            // channel's own value at frame 0.
            if (frame == 0)
                continue;
            InterpSetting interp;
            scratch->GetKeyInterp(frame, interp);
            CopyFrameDlog::CopyValue(scratch.get(), frame, channel, frame);
            channel->SetKeyInterp(frame, interp);
        }
    }

    // Shrinking: upwards, for the same reason.
    if (e1 < e0) {
        // Runs after the range has left its old frames. With the end going from 48 to 24, a key at
        // 50 moves to 26; done earlier, it would be taken for a key of the range and scaled too.
        // The duration is read again on each pass because the moves can change it.
        for (int x = e0; x <= channel->Duration() - a; ++x) {
            if (channel->HasKey(x + a))
                MoveKey(channel, x + a, channel, x + a + (e1 - e0));
        }
    }
}
