/*
 * Lets the user copy what channels hold at the current frame to another frame. The constructor
 * builds the controls, ValidateData checks the target and asks before a whole-document copy, and
 * UpdateData(true) chooses the scope and passes it down through CopyLayer and CopyChannel to
 * CopyValue, which picks the code for the channel's type. Storing does no range check of its own,
 * so it relies on ValidateData having passed. A box's index in fBoxes equals its channel's index
 * in the layer, which is how CopyLayer finds the ticks.
 */
#include "src/copyframedlog.h"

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
#include "rv_widgets/rv_staticpicture.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/dialog_buttons.h"

#include <algorithm>

namespace {

// Copies one value between two channels of the same class. Both casts must succeed before anything
// is written, so a mismatch returns false and leaves the target as it was.
template <typename Kind>
bool CopyAs(AnimChannel* from, int fromFrame, AnimChannel* to, int toFrame)
{
    auto* source = dynamic_cast<Kind*>(from);
    auto* target = dynamic_cast<Kind*>(to);
    if (!source || !target)
        return false;
    target->SetValue(toFrame, source->GetValue(fromFrame));
    return true;
}

}  // namespace

// The layer is fixed here, so the rows and the copy refer to the same one even if the selection
// changes later. Without a document or a selection it is null: no channel rows appear, and a copy
// without the whole-document box does nothing.
CopyFrameDlog::CopyFrameDlog(QuroDoc* doc, RV_Wnd* owner)
    : RV_Dialog(QuroAppString("/Dialogs/CopyFrame/Title=Copy Current Frame"), owner, 3),
      fDoc(doc),
      fLayer(doc ? doc->SelLayer() : nullptr)
{
    RestoreLocation("CopyFrameDlog");
    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), 3);
    fEntireBox = new RV_CheckBox(QuroAppString("/Dialogs/CopyFrame/CopyEntireDocument=Copy entire document"),
                                 kEntireDocument, 3);
    layout->AddChild(fEntireBox, 0, 0);
    layout->PushH(0, 8, RV_Point(0, 0), 3);
    layout->AddChild(new RV_StaticText(QuroAppString("/Dialogs/CopyFrame/CopyToFrame=Copy to frame"), 0, 3),
                     0, 0);
    fTargetField = new RV_TextControl(48, "", 0, FIELD_UINT, 3);
    layout->AddChild(fTargetField, 0, 0);
    layout->Pop();
    layout->AddChild(new RV_StaticText(
                         QuroAppString("/Dialogs/CopyFrame/CopyChannels=Copy the following channels:"), 0, 3),
                     0, 0);
    AddChannelRows(layout, fLayer, fBoxes);
    AddOkCancelRow(this, layout, 2);
    SetPreFocusView(fTargetField);
}

CopyFrameDlog::~CopyFrameDlog() = default;

void CopyFrameDlog::AddChannelRows(RV_LayoutView* layout, QuroLayer* layer, RV_CheckBox** boxes)
{
    // A layer with 70 channels gets 64 rows. Channels 64 to 69 have no box, count as unticked, and
    // are reached only by a whole-document copy.
    const int count = layer ? std::min(layer->NumChannels(), kMaxChannelBoxes) : 0;
    layout->PushH(0, 24, RV_Point(0, 0), 3);
    // The first column is opened before the loop, so the two pops at the end balance even when
    // there are no rows.
    layout->PushV(0, 4, RV_Point(0, 0), 3);
    bool newColumn = false;
    for (int i = 0; i < count; ++i) {
        QuroLayerChannel info;
        layer->GetChannelInfo(i, &info);
        if (i > 0 && newColumn) {
            layout->Pop();
            layout->PushV(0, 4, RV_Point(0, 0), 3);
        }
        // Remembered for the next pass, so a new column opens only when another row follows; a
        // group that ends with the last channel leaves no empty column.
        newColumn = info.separatorAfter;
        layout->PushH(0, 4, RV_Point(0, 0), 3);
        if (info.icon)
            layout->AddChild(new RV_StaticPicture(info.icon, info.name, 3), 0, 0);
        else
            layout->AddChild(new RV_StaticText(info.name, 0, 3), 0, 0);
        boxes[i] = new RV_CheckBox(nullptr, 0, 3);
        layout->AddChild(boxes[i], 0, 0);
        layout->Pop();
    }
    layout->Pop();
    layout->Pop();
}

void CopyFrameDlog::EnableChannelBoxes(RV_CheckBox* const* boxes, bool enable)
{
    for (int i = 0; i < kMaxChannelBoxes; ++i) {
        if (boxes[i])
            boxes[i]->Enable(enable);
    }
}

// Any row is accepted, and one outside the array gives null, so CopyLayer can ask about channels
// past the last box.
RV_CheckBox* CopyFrameDlog::ChannelBox(int row) const
{
    return row >= 0 && row < kMaxChannelBoxes ? fBoxes[row] : nullptr;
}

void CopyFrameDlog::HandleMessage(RV_Message* message)
{
    if (message->what == kEntireDocument) {
        // Only the enabled state changes, so ticks survive switching the option on and off. While
        // it is on they have no effect, because the copy is then made with all set.
        EnableChannelBoxes(fBoxes, !fEntireBox->Value());
        return;
    }
    RV_Dialog::HandleMessage(message);
}

void CopyFrameDlog::UpdateData(bool store)
{
    if (!store) {
        fTargetField->SetValue(0);
        fTargetField->SelectAll();
        return;
    }
    if (!fDoc)
        return;
    const int target = fTargetField->IntValue();
    if (fEntireBox->Value()) {
        fDoc->PrepUndo(nullptr);  // cannot be undone: the history goes
        fDoc->SetDirty(true);
        // Starts from the top-level layers; the last argument makes CopyLayer descend into groups.
        for (int i = 0; i < fDoc->CountLayers(); ++i)
            CopyLayer(fDoc->Layer(i), target, true, true);
        AnimChannel* camera[4];
        CameraChannels(fDoc, camera);
        // The camera belongs to no layer, so its channels are copied with a timing offset of 0.
        for (AnimChannel* channel : camera)
            CopyChannel(channel, target, 0);
        return;
    }
    if (!fLayer)
        return;
    // Comes before the first key is written and has to stay there, so that undo is prepared while
    // the layer is still unchanged.
    fDoc->PrepUndo(fLayer);
    fDoc->SetDirty(true);
    // Without recursion, copying a selected group leaves the layers inside it alone.
    CopyLayer(fLayer, target, false, false);
}

bool CopyFrameDlog::ValidateData()
{
    // The range comes first, so nobody is asked to confirm a copy to a frame that would be
    // refused.
    if (!ValidateInt(fTargetField, 0, 1000000))
        return false;
    if (!fEntireBox->Value())
        return true;
    return RV_Alert(
               Window(), 1,
               QuroAppString("/Dialogs/CopyFrame/AreYouSure=Are you sure you want to copy this frame for "
                             "the entire document?"),
               QuroAppString("/Dialogs/CopyFrame/NoUndo=This action cannot be undone."), nullptr,
               QuroAppString("/Strings/Yes=Yes"), QuroAppString("/Strings/No=No"), nullptr) == 0;
}

void CopyFrameDlog::CopyLayer(QuroLayer* layer, int targetFrame, bool all, bool recurse)
{
    if (!layer)
        return;
    // Taken afresh for each layer, since a nested layer can have a different offset from its
    // group.
    const int offset = layer->TotalTimingOffset();
    const int count = layer->NumChannels();
    for (int i = 0; i < count; ++i) {
        QuroLayerChannel info;
        layer->GetChannelInfo(i, &info);
        // The boxes were built for fLayer, so with all false the layer passed in has to be that
        // one; for another layer, index i would pick an unrelated tick.
        const bool ticked = ChannelBox(i) && ChannelBox(i)->Value();
        if (!all && !ticked)
            continue;
        // A selection-based row is covered by the row before it when that one is copied too.
        if (info.selectionBased && (all || (i > 0 && ChannelBox(i - 1) && ChannelBox(i - 1)->Value())))
            continue;
        // With rows 4 and 5, where 5 is selection-based: both ticked copies row 4 alone, while 5
        // ticked by itself is copied. A whole-document copy skips every selection-based row.
        for (AnimChannel* channel : layer->EntryChannels(i, all ? nullptr : fDoc))
            CopyChannel(channel, targetFrame, offset);
    }
    // The group's own channels are done by now; its children follow with the same target frame.
    if (recurse && layer->IsGroupType()) {
        if (auto* group = dynamic_cast<GroupLayer*>(layer)) {
            for (int i = 0; i < group->CountLayers(); ++i)
                CopyLayer(group->Layer(i), targetFrame, all, recurse);
        }
    }
}

void CopyFrameDlog::CopyChannel(AnimChannel* channel, int targetFrame, int offset)
{
    if (!channel || !fDoc)
        return;
    // Source and target are the same channel. At current frame 10 with target 25 and offset 3, the
    // value is read at 13 and written at 28.
    CopyValue(channel, fDoc->CurFrame() + offset, channel, targetFrame + offset);
}

bool CopyFrameDlog::CopyValue(AnimChannel* from, int fromFrame, AnimChannel* to, int toFrame)
{
    // Differing types are refused before the switch, so each case can take the type of `from` as
    // that of both.
    if (!from || !to || from->ChannelType() != to->ChannelType())
        return false;
    switch (from->ChannelType()) {
        case CHANNEL_VAL:
            return CopyAs<AnimVal>(from, fromFrame, to, toFrame);
        case CHANNEL_VEC2:
            return CopyAs<AnimVec2>(from, fromFrame, to, toFrame);
        case CHANNEL_COLOR: {
            auto* source = dynamic_cast<AnimColor*>(from);
            auto* target = dynamic_cast<AnimColor*>(to);
            if (!source || !target)
                return false;
            const rgb_color colour = source->GetValue(fromFrame);
            target->SetValue(toFrame, colour);
            return true;
        }
        case CHANNEL_BOOL:
            return CopyAs<AnimBool>(from, fromFrame, to, toFrame);
        case CHANNEL_STRING: {
            auto* source = dynamic_cast<AnimString*>(from);
            auto* target = dynamic_cast<AnimString*>(to);
            if (!source || !target)
                return false;
            const RV_String text(source->GetValue(fromFrame));  // the source may be the target
            target->SetValue(toFrame, static_cast<const char*>(text));
            return true;
        }
        case CHANNEL_VEC3:
            return CopyAs<AnimVec3>(from, fromFrame, to, toFrame);
        // CopyChannel ignores the result, so a channel of another type is left unchanged without a
        // message.
        default:
            return false;
    }
}

// `out` needs room for four pointers, and `doc` may not be null. The pointers refer to members of
// the document, so they are valid only as long as it exists.
void CopyFrameDlog::CameraChannels(QuroDoc* doc, AnimChannel** out)
{
    out[0] = &doc->fCameraTrack;
    out[1] = &doc->fCameraZoom;
    out[2] = &doc->fCameraRoll;
    out[3] = &doc->fCameraPanTilt;
}
