// TimelineWnd mouse editing: the name column, the frame ruler, the onion strip, key selection and
// the rubber band, key, scale and cycle drags, click toggles, the key menu, Sequencer layer drags
// and the wheel.
#include "src/timelinewnd.h"

#include "lib_quro/animbool.h"
#include "lib_quro/animchannel.h"
#include "lib_quro/animval.h"
#include "lib_quro/animvec2.h"
#include "lib_quro/animvec3.h"
#include "lib_quro/audiolayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_math.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_scrollbar.h"
#include "rv_widgets/rv_tooltip.h"
#include "src/mainlayer.h"
#include "src/quro_messagecodes.h"
#include "src/qurownd.h"

#include <algorithm>
#include <cmath>

namespace {

// Negative, because the search for a free onion slot in OnMouseDown accepts any frame below zero.
constexpr int kTimelinewndMouseFreeSlotValue = -100000;
constexpr int kLayerVisibilityID = 10012;
constexpr float kRadToDeg = 180.0f / RV_Math::kPi;

// The interpolation modes in menu order.
constexpr int kInterpItems[][2] = {{0, kKeyLinearMsg}, {1, kKeySmoothMsg}, {2, kKeyEaseInOutMsg},
                                   {3, kKeyStepMsg},   {4, kKeyNoisyMsg},  {5, kKeyCycleMsg},
                                   {7, kKeyEaseInMsg}, {8, kKeyEaseOutMsg}};

}  // namespace

// Samples a channel at a channel frame, not a timeline frame, and returns how many entries of out
// it filled. Entries beyond that count are left untouched, and types that cannot be plotted return
// 0. The casts rely on ChannelType matching the real class. Curve drawing, hit testing and band
// selection share it, so they agree on component order.
int TimelineWnd::PlotValues(AnimChannel* channel, int frame, float out[3])
{
    switch (channel->ChannelType()) {
        case CHANNEL_VAL:
            out[0] = static_cast<AnimVal*>(channel)->GetValue(frame);
            return 1;
        case CHANNEL_BOOL:
            out[0] = static_cast<AnimBool*>(channel)->GetValue(frame) ? 1.0f : 0.0f;
            return 1;
        case CHANNEL_VEC2: {
            const RV_Vector2 v = static_cast<AnimVec2*>(channel)->GetValue(frame);
            out[0] = v.x;
            out[1] = v.y;
            return 2;
        }
        case CHANNEL_VEC3: {
            const RV_Vector3 v = static_cast<AnimVec3*>(channel)->GetValue(frame);
            out[0] = v.x;
            out[1] = v.y;
            out[2] = v.z;
            return 3;
        }
        default:
            return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------------------------

void TimelineWnd::GraphGeometry(int* top, int* height, float* k) const
{
    // k is pixels per value unit and is negative, since y grows downwards. Callers invert it as (y
    // - top - h / 2) / k - fGraphCenter: with height 220, scale 10 and centre 0, k is -20 and a
    // point 50 pixels below top reads as 3.
    RV_Rect area = KeyframeRect();
    area.top += fHeaderHeight;
    *top = area.top;
    *height = area.Height();
    *k = (*height * -0.5f) / (fGraphScale * 0.5f * 1.1f);
}

// fGraphActiveID is a channel id, not a row index, so the row is looked up on each call. Returns
// -1 when no curve is active or its channel has no row; callers test this before indexing fRows.
int TimelineWnd::ActiveGraphRow() const
{
    if (fGraphActiveID < 0)
        return -1;
    for (int row = 0; row < fRowCount; ++row) {
        if (fRows[row].channelID == fGraphActiveID)
            return row;
    }
    return -1;
}

// Turns stored radians into degrees when that setting is on. A value delta measured on screen has
// to be divided by kRadToDeg before it is applied to a channel, as OnMouseMove does.
float TimelineWnd::DisplayValue(int row, float v) const
{
    return (fRows[row].isAngle && QuroGlobals::UseDegreesInTimeline) ? v * kRadToDeg : v;
}

// Converts a view point to window coordinates for the menu and the tooltip, adding this view's
// frame and then that of its layer, if it has one.
RV_Point TimelineWnd::WindowPoint(RV_Point p) const
{
    const RV_Rect frame = LayerFrame();
    p.OffsetBy(frame.left, frame.top);
    if (RV_Layer* layer = Layer())
        p.OffsetBy(layer->Frame().left, layer->Frame().top);
    return p;
}

// ---------------------------------------------------------------------------------------------
// Mouse down
// ---------------------------------------------------------------------------------------------

void TimelineWnd::OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                              RV_Message* message)
{
    // The framework has already routed presses on child widgets to them.
    if (!fDoc)
        return;
    // OnMouseMove reads this to tell a drag from a hover, which may only show a tooltip.
    fMouseDown = true;
    const int frame = PickFrame(where);
    fDownFrame = frame;

    if (ChannelRect().Contains(where)) {
        const int row = PickChannel(where);
        if (row >= 0 && row < fRowCount && fMode == kChannelsMode) {
            // The mark on frame 0 decides for the whole row, so a partly selected row becomes
            // uniformly selected or unselected.
            const bool on = !(KeyMark(row, 0) & kSelectedBit);
            for (int f = 0; f < fFrameCapacity; ++f)
                SetMarkBits(row, f, kSelectedBit, on);
            DrawAndRefresh();
        } else if (row >= 0 && row < fRowCount && fMode == kGraphMode && fRows[row].showsInGraph) {
            for (GraphChannel& entry : fGraphChannels) {
                if (entry.id != fRows[row].channelID)
                    continue;
                // Stays false without a message, so the press then counts as a single click.
                bool doubleClick = false;
                if (message)
                    message->Get("doubleclick", &doubleClick);
                if (doubleClick) {
                    // Set rather than toggled, so a double click ends with the curve visible
                    // whatever its state before.
                    entry.shown = true;
                    fGraphActiveID = entry.id;
                    MaskAllMarks(static_cast<uint8_t>(~kSelectedBit));
                    SendMessage(kAutoZoomMsg);
                } else {
                    entry.shown = !entry.shown;
                    // Hiding the active curve also deactivates it; otherwise its undrawn keys
                    // could still be hit in PressKeyArea.
                    if (!entry.shown && fGraphActiveID == entry.id)
                        fGraphActiveID = -1;
                }
                break;
            }
            DrawAndRefresh();
        }
    } else if (TimeRect().Contains(where)) {
        PressRuler(frame, button, modifiers);
    } else if (OnionRect().Contains(where)) {
        if (gOnionsEnabled) {
            int slot = -1;
            // Pressing an existing marker frees its slot but remembers the index. Releasing
            // without a move therefore removes the marker, while a drag writes a new frame into
            // the same slot.
            for (int i = 0; i < kOnionSlots && slot < 0; ++i) {
                if (gOnionFrame[i] == frame) {
                    gOnionFrame[i] = kTimelinewndMouseFreeSlotValue;
                    slot = i;
                }
            }
            // Runs when no marker was hit and takes the first free slot. With all slots used, slot
            // stays -1 and no drag starts.
            for (int i = 0; i < kOnionSlots && slot < 0; ++i) {
                if (gOnionFrame[i] < 0) {
                    gOnionFrame[i] = frame;
                    slot = i;
                }
            }
            if (slot >= 0) {
                fDraggingOnion = true;
                fOnionIndex = slot;
            }
            DrawAndRefresh();
            SendToLayer(kRedrawViewsMsg);
        }
    } else if (KeyframeRect().Contains(where)) {
        PressKeyArea(where, frame, button, modifiers);
    }

    // PressRuler sets the flag for a plain left press. The current frame jumps to the pointer at
    // once, and OnMouseMove continues from there.
    if (fScrubbing) {
        SendMessage(kStopPlaybackMsg);
        if (RV_Layer* layer = Layer())
            layer->SetFocus(nullptr);
        fDoc->SetCurFrame(frame);
        SendMessage(kFrameChangedMsg);
    }
}

// Modifier bit 2 edits the playback range, bit 4 the document range. Without them the right button
// shifts the selected layer in time and the left one scrubs. Bit 2 is tested first and wins if
// both are held.
void TimelineWnd::PressRuler(int frame, unsigned button, unsigned modifiers)
{
    const bool right = button == 2;
    if (modifiers & 2) {
        if (frame > 0) {
            bool startSet = false;
            // Pressing a frame that is already a range mark clears that mark with either button;
            // -1 means unset.
            if (frame == gPlayStart) {
                gPlayStart = -1;
            } else if (frame == gPlayEnd) {
                gPlayEnd = -1;
            } else if (!right) {
                gPlayStart = frame;
                startSet = true;
            } else {
                gPlayEnd = frame;
            }
            // When the marks cross, the one just set wins. With 10 and 20 set, a left press on 30
            // makes the start 30 and unsets the end.
            if (gPlayStart > 0 && gPlayEnd > 0 && gPlayStart > gPlayEnd) {
                if (startSet)
                    gPlayEnd = -1;
                else
                    gPlayStart = -1;
            }
        }
        DrawAndRefresh();
    } else if (modifiers & 4) {
        const int start = fDoc->StartFrame();
        const int end = fDoc->EndFrame();
        if (!right) {
            // A press outside the range extends the nearer end instead of inverting it. With a
            // range of 1 to 100, a left press on 120 moves the end, not the start.
            if (frame > end)
                fDoc->SetEndFrame(frame);
            else
                fDoc->SetStartFrame(frame);
        } else {
            if (frame < start)
                fDoc->SetStartFrame(frame);
            else
                fDoc->SetEndFrame(frame);
        }
        fDoc->SetDirty();
        fEndFrame = fDoc->EndFrame();
        DrawAndRefresh();
        SendToLayer(kRefreshInterfaceMsg);
    } else if (right) {
        QuroLayer* layer = fDoc->SelLayer();
        // A layer with a current pose cannot be shifted. The undo state is taken here, before the
        // first offset change, so one undo covers the whole drag.
        if (layer && layer->CurrentPose()[0] == '\0') {
            fShiftingLayer = true;
            fDoc->PrepUndo(layer);
            fDoc->SetDirty();
        }
    } else {
        if (auto* wnd = dynamic_cast<QuroWnd*>(fOwnerWnd)) {
            if (MainLayer* main = wnd->GetMainLayer())
                main->UpdateSoundMixer();
        }
        fScrubbing = true;
    }
}

// Works out a row and whether a key was hit, in a way that depends on the mode, then shares the
// selection, drag and menu handling. Sequencer presses pick a layer and return early.
void TimelineWnd::PressKeyArea(RV_Point p, int frame, unsigned button, unsigned modifiers)
{
    const bool right = button == 2;
    int row = -1;
    bool onKey = false;
    if (fMode == kChannelsMode) {
        row = PickChannel(p);
        if (row >= 0 && row < fRowCount)
            onKey = KeyMark(row, frame) & kKeyBit;
    } else if (fMode == kGraphMode) {
        row = ActiveGraphRow();
        if (row >= 0 && fRows[row].subChannelCount == 1 && (KeyMark(row, frame) & kKeyBit)) {
            if (AnimChannel* channel = RowChannel(row, 0)) {
                int top, h;
                float k;
                GraphGeometry(&top, &h, &k);
                float values[3];
                const int n = PlotValues(channel, frame + RowShift(row), values);
                int hit = -1;
                for (int c = 0; c < n; ++c) {
                    // The same mapping as GraphY, but in view coordinates, hence the added top.
                    const float y = top + h * 0.5f + (DisplayValue(row, values[c]) + fGraphCenter) * k;
                    // The pointer may be up to 4 pixels off vertically, though the frame must
                    // match exactly. Where components overlap, the last one is kept.
                    if (std::fabs(y - p.y) <= 4.0f)
                        hit = c;
                }
                if (hit >= 0) {
                    onKey = true;
                    // The flags stand for x and z; neither set means y. OnMouseMove uses them to
                    // choose the component that follows the pointer.
                    if (n > 1)
                        SetGraphComponents(hit == 0, hit == 2);
                }
            }
        }
    } else {
        RV_Point q = p;
        // PickLayer is given the row position before scrolling, while DrawSeqMode draws rows
        // shifted up by this offset.
        q.y += fRowScrollOffset;
        fDragLayer = PickLayer(q);
        if (fDragLayer) {
            fDownFrame = frame;
            fDraggingLayer = true;
            // The undo state waits for the first frame change in OnMouseMove, so a click that just
            // selects a layer adds no undo step.
            fLayerUndoPending = true;
            fDoc->SetSelLayer(fDragLayer);
            SendToLayer(kRedrawPalettesMsg);
        }
        return;
    }

    if (row < 0 || row >= fRowCount) {
        // A press on no row can still start a rubber band in channels mode, as long as it is above
        // the frame scroll bar.
        if (fMode == kChannelsMode && p.y < fFrameScroll->Frame().top)
            StartBand(p, modifiers);
        return;
    }
    if (onKey) {
        const uint8_t mark = KeyMark(row, frame);
        // Without modifier bit 1, pressing an unselected key replaces the selection. Pressing a
        // selected one keeps it, so the whole set can be dragged together.
        if (!(modifiers & 1) && !(mark & kSelectedBit))
            MaskAllMarks(static_cast<uint8_t>(~kSelectedBit));
        bool select = true;
        if ((modifiers & 1) && (mark & kSelectedBit))
            select = false;
        // Overrides the deselect above, because RetargetCycles changes only keys whose mark is
        // selected.
        if ((modifiers & 2) && (mark & kCycleBit))
            select = true;
        SetMarkBits(row, frame, kSelectedBit, select);
        DrawAndRefresh();
        if (right) {
            ShowKeyMenu(p, row, frame, true);
        } else if ((modifiers & 2) && (mark & kCycleBit)) {
            if (QuroLayer* layer = fDoc->SelLayer())
                fDoc->PrepUndo(layer);
            fDoc->SetDirty();
            fDraggingCycle = true;
            fCycleKeyFrame = frame;
        } else {
            fDraggingKeys = true;
            fKeyUndoPending = true;
            fDragFrame = frame;
            if (modifiers & 4) {
                // Refreshes fSelCount and fSelFrames, which the loop below depends on; front and
                // back serve as the earliest and latest frame of a row.
                GatherSelectedFrames();
                int total = 0, first = -1, last = -1;
                for (int r = 0; r < fRowCount; ++r) {
                    total += fSelCount[r];
                    if (fSelCount[r] > 0) {
                        first = first < 0 ? fSelFrames[r].front() : std::min(first, fSelFrames[r].front());
                        last = std::max(last, fSelFrames[r].back());
                    }
                }
                // Scaling needs two selected keys on different frames and a grab at either end;
                // the opposite end stays fixed. With 10, 20 and 30 selected, grabbing 30 pivots on
                // 10 and grabbing 10 pivots on 30, while grabbing 20 remains a plain move.
                if (total >= 2 && first != last && (fDragFrame == first || fDragFrame == last)) {
                    fDraggingKeys = false;
                    fScalingKeys = true;
                    fScaleHandle = fDragFrame;
                    fScalePivot = fDragFrame == last ? first : last;
                }
            }
        }
        return;
    }
    if (right) {
        ShowKeyMenu(p, row, frame, false);
    } else if (fRows[row].drawSwitchBar && fMode != kGraphMode && fDoc->SelLayer()) {
        ToggleRow(row);
    } else {
        StartBand(p, modifiers);
    }
}

// Expects a selected layer, which PressKeyArea checks, and acts on the frame stored at mouse down.
void TimelineWnd::ToggleRow(int row)
{
    QuroLayer* layer = fDoc->SelLayer();
    const int frame = fDownFrame;
    fDoc->PrepUndo(layer);
    fDoc->SetDirty();
    const int cf = frame + RowShift(row);
    // Each bool channel flips its own value, so channels of one row that differ still differ
    // afterwards.
    for (AnimChannel* channel : RowChannels(row)) {
        if (channel->ChannelType() == CHANNEL_BOOL) {
            auto* c = static_cast<AnimBool*>(channel);
            c->SetValue(cf, !c->GetValue(cf));
        }
    }
    // Marks are indexed by timeline frame, so this takes frame and not cf.
    SetMarkBits(row, frame, kKeyBit, true);
    if (fRows[row].channelID == kLayerVisibilityID && dynamic_cast<AudioLayer*>(layer))
        UpdateAudioWaveform();
    DrawAndRefresh();
    SendToLayer(kRedrawViewsMsg);
    SendToLayer(kRefreshInterfaceMsg);
}

// The menu object is reused, so old check marks are cleared and each interpolation item is set
// again. Row and frame are stored because the choice arrives after this call.
void TimelineWnd::ShowKeyMenu(RV_Point p, int row, int frame, bool onKey)
{
    fKeyMenu->UncheckAll();
    fMenuRow = row;
    fMenuFrame = frame;
    fKeyMenu->SetEnabled(kAddKeyframeMsg, true);
    if (!onKey) {
        for (const auto& item : kInterpItems)
            fKeyMenu->SetEnabled(item[1], false);
    } else {
        // A row with several sub-channels has no single type; it counts as unknown and gets the
        // full set of modes.
        AnimChannel* channel = fRows[row].subChannelCount == 1 ? RowChannel(row, 0) : nullptr;
        const int type = channel ? channel->ChannelType() : CHANNEL_UNKNOWN;
        if (type == CHANNEL_BOOL || type == CHANNEL_STRING) {
            // Bool and string values cannot be blended, so step and cycle are the modes left
            // enabled.
            for (const auto& item : kInterpItems)
                fKeyMenu->SetEnabled(item[1], item[1] == kKeyStepMsg || item[1] == kKeyCycleMsg);
        } else {
            const int mode = SelectedKeysInterpType();
            for (const auto& item : kInterpItems) {
                fKeyMenu->SetEnabled(item[1], true);
                if (item[0] == mode)
                    fKeyMenu->SetChecked(item[1], true);
            }
        }
    }
    if (RV_Wnd* wnd = Window())
        fKeyMenu->Go(wnd, WindowPoint(p));
}

void TimelineWnd::StartBand(RV_Point p, unsigned modifiers)
{
    // Bit 1 keeps the earlier selection. EndBand toggles marks, so with a cleared selection the
    // band selects, and with a kept one it can also deselect.
    if (!(modifiers & 1))
        MaskAllMarks(static_cast<uint8_t>(~kSelectedBit));
    fBandStart = p;
    fBandEnd = p;
    fBandSelecting = true;
    DrawAndRefresh();
    if (RV_Graphics* g = ViewGraphics())
        g->SelectionRect(RV_Rect(p.x, p.y, p.x, p.y), true);
}

// ---------------------------------------------------------------------------------------------
// Mouse move
// ---------------------------------------------------------------------------------------------

void TimelineWnd::OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message*)
{
    if (!fDoc)
        return;
    const int frame = PickFrame(where);
    if (!fMouseDown) {
        if (ChannelRect().Contains(where)) {
            const int row = PickChannel(where);
            if (row >= 0 && row < fRowCount && IsChannelVisible(row) && Window() && fToolTip)
                fToolTip->Go(Window(), WindowPoint(where), fRows[row].name);
        }
        return;
    }
    if (fScrubbing && frame != fDoc->CurFrame()) {
        fDoc->SetCurFrame(frame);
        SendMessage(kFrameChangedMsg);
    }
    QuroLayer* layer = fDoc->SelLayer();
    if (fShiftingLayer && frame != fDownFrame && layer) {
        // Dragging right lowers the offset, which moves the layer later: from frame 10 to 13
        // changes it by -3. fDownFrame then advances, so the next move adds just its own step.
        layer->SetTimingOffset(layer->TimingOffset() + fDownFrame - frame);
        fDownFrame = frame;
        UpdatePalette(false);
        DrawAndRefresh();
        SendToLayer(kRedrawViewsMsg);
    }
    if (fDraggingOnion) {
        gOnionFrame[fOnionIndex] = frame;
        MakeFrameVisible(frame, false);
        DrawAndRefresh();
        SendToLayer(kRedrawViewsMsg);
    }
    if (fBandSelecting) {
        if (RV_Graphics* g = ViewGraphics()) {
            // The previous rectangle is passed again before the new one, so fBandEnd has to hold
            // the corner used last.
            RV_Rect old(fBandStart.x, fBandStart.y, fBandEnd.x, fBandEnd.y);
            old.Normalize();
            g->SelectionRect(old, true);
            RV_Rect now(fBandStart.x, fBandStart.y, where.x, where.y);
            now.Normalize();
            g->SelectionRect(now, true);
        }
        fBandEnd = where;
        Refresh();
    }
    if (fDraggingKeys) {
        if (fMode != kGraphMode) {
            MoveKeys(fDragFrame, frame, 0);
        } else {
            float d = 0;
            const int row = ActiveGraphRow();
            AnimChannel* channel = row >= 0 ? RowChannel(row, 0) : nullptr;
            if (channel) {
                int top, h;
                float k;
                GraphGeometry(&top, &h, &k);
                float values[3] = {0, 0, 0};
                const int n = PlotValues(channel, fDragFrame + RowShift(row), values);
                // Picks the grabbed component: the single value, x if flagged, z if flagged on a
                // three-part channel, otherwise y.
                const int c = n < 2 ? 0 : fGraphComponentX ? 0 : (n == 3 && fGraphComponentZ) ? 2 : 1;
                const float v = DisplayValue(row, values[c]) + fGraphCenter;
                // Both terms include fGraphCenter, so it cancels and d is the change that brings
                // the key under the pointer. With h 220, k -20 and the pointer 50 pixels below
                // top, the target is 3; a current value of 2 gives d = 1.
                d = ((where.y - top) - h * 0.5f) / k - v;
                if (fRows[row].isAngle && QuroGlobals::UseDegreesInTimeline)
                    d /= kRadToDeg;
            }
            // Bit 2 limits the drag to time and bit 4 to value; with neither, the key follows the
            // pointer both ways.
            if (modifiers & 2)
                MoveKeys(fDragFrame, frame, 0);
            else if (modifiers & 4)
                MoveKeys(fDragFrame, fDragFrame, d);
            else
                MoveKeys(fDragFrame, frame, d);
            fBandEnd = where;
        }
    }
    // The last argument is false during the drag and true for the final call in OnMouseUp.
    if (fScalingKeys)
        ScaleKeys(fScaleHandle, frame, fScalePivot, false);
    if (fDraggingCycle && layer)
        RetargetCycles(frame);
    if (fDraggingLayer && fMode == kSequencerMode && frame != fDownFrame && layer) {
        // Taken before the offset changes and once per drag, so all later steps fall under the
        // same undo.
        if (fLayerUndoPending) {
            fLayerUndoPending = false;
            fDoc->SetDirty();
            fDoc->PrepUndo(fDragLayer);
        }
        layer->SetTimingOffset(layer->TimingOffset() + fDownFrame - frame);
        fDownFrame = frame;
        UpdatePalette(false);
        DrawAndRefresh();
        SendToLayer(kRedrawViewsMsg);
    }
}

// Moves the cycle settings of all selected cycle keys by the frames dragged since the last call,
// while the keys themselves stay where they are.
void TimelineWnd::RetargetCycles(int frame)
{
    const int delta = fCycleKeyFrame - frame;
    for (int row = 0; row < fRowCount; ++row) {
        for (int t = 1; t < fFrameCapacity; ++t) {
            if ((KeyMark(row, t) & (kKeyBit | kSelectedBit | kCycleBit)) !=
                (kKeyBit | kSelectedBit | kCycleBit))
                continue;
            const int cf = t + RowShift(row);
            for (AnimChannel* channel : RowChannels(row)) {
                // A mark stands for the whole row, so each channel is checked for having a key
                // here in mode 5, the cycle mode.
                if (!channel->HasKey(cf) || channel->GetKeyInterpMode(cf) != 5)
                    continue;
                int mode;
                float back, target;
                channel->GetKeyInterp(cf, &mode, &back, &target);
                // A negative back or target is not in use and stays as it is. Dragging left from
                // 20 to 17 gives delta 3, so a back of 10 becomes 13 and a target of 8 becomes 5,
                // held at no less than 1 and 0.
                if (back >= 0)
                    back = std::max(back + delta, 1.0f);
                if (target >= 0)
                    target = std::max(target - delta, 0.0f);
                channel->SetKeyInterp(cf, 5, back, target);
                UpdateChannel(row, channel);
            }
        }
    }
    // Makes the next delta relative to this frame; without it each move would apply the whole
    // distance again.
    fCycleKeyFrame = frame;
    DrawAndRefresh();
    SendToLayer(kRedrawViewsMsg);
}

// ---------------------------------------------------------------------------------------------
// Mouse up
// ---------------------------------------------------------------------------------------------

void TimelineWnd::OnMouseUp(RV_Point where, unsigned int, unsigned int, RV_Message*)
{
    // Cleared before the document check, so the pressed state ends even without a document.
    fMouseDown = false;
    if (!fDoc)
        return;
    const int frame = PickFrame(where);
    if (fScrubbing) {
        SendMessage(kStopPlaybackMsg);
        fScrubbing = false;
        SendToLayer(kRefreshInterfaceMsg);
    }
    if (fShiftingLayer) {
        fShiftingLayer = false;
        DrawAndRefresh();
    }
    fDraggingOnion = false;
    fDraggingCycle = false;
    if (fBandSelecting) {
        fBandSelecting = false;
        EndBand(where);
        DrawAndRefresh();
    }
    if (fDraggingKeys) {
        fDraggingKeys = false;
        UpdatePalette(true);
        DrawAndRefresh();
    }
    if (fScalingKeys) {
        // A last scaling step at the release frame, with the final flag set, before the palette is
        // updated.
        ScaleKeys(fScaleHandle, frame, fScalePivot, true);
        fScalingKeys = false;
        UpdatePalette(true);
        DrawAndRefresh();
    }
    if (fDraggingLayer) {
        fDraggingLayer = false;
        UpdatePalette(true);
        DrawAndRefresh();
    }
    SendToLayer(kRedrawViewsMsg);
}

void TimelineWnd::EndBand(RV_Point p)
{
    RV_Rect band(fBandStart.x, fBandStart.y, p.x, p.y);
    band.Normalize();
    // Clamped to the range of the mark table, since the band may reach past either end.
    const int firstFrame = std::clamp(PickFrame(RV_Point(band.left, band.top)), 0, fFrameCapacity - 1);
    const int lastFrame = std::clamp(PickFrame(RV_Point(band.right, band.top)), 0, fFrameCapacity - 1);
    const RV_Rect b = Bounds();
    if (fMode != kGraphMode) {
        int topRow = -1, bottomRow = -1;
        // Scans pixel by pixel inwards from the band's top and bottom edges, so an edge lying
        // between rows still finds the nearest row on the inner side.
        for (int y = band.top; y <= b.bottom && topRow < 0; ++y)
            topRow = PickChannel(RV_Point(band.left, y));
        for (int y = band.bottom; y >= b.top && bottomRow < 0; --y)
            bottomRow = PickChannel(RV_Point(band.left, y));
        // A band below every row finds no row downwards and starts at the first.
        const int from = std::max(topRow, 0);
        // Nothing to select: no row at or above the bottom edge, or a band that fits entirely
        // between two rows.
        if (bottomRow < 0 || topRow >= fRowCount || (topRow >= 0 && bottomRow < topRow))
            return;
        for (int row = from; row <= std::min(bottomRow, fRowCount - 1); ++row) {
            if (!IsChannelVisible(row))
                continue;
            // Toggles each frame in the band, whether or not it holds a key.
            for (int f = firstFrame; f <= lastFrame; ++f)
                SetMarkBits(row, f, kSelectedBit, !(KeyMark(row, f) & kSelectedBit));
        }
        return;
    }
    const int row = ActiveGraphRow();
    AnimChannel* channel = row >= 0 ? RowChannel(row, 0) : nullptr;
    if (!channel)
        return;
    int top, h;
    float k;
    GraphGeometry(&top, &h, &k);
    // k is negative, so the upper edge gives the larger value. fGraphCenter is not removed here,
    // which is why it is added to v below.
    const float high = (band.top - top - h * 0.5f) / k;
    const float low = (band.bottom - top - h * 0.5f) / k;
    for (int f = firstFrame; f <= lastFrame; ++f) {
        if (!(KeyMark(row, f) & kKeyBit))
            continue;
        float values[3];
        const int n = PlotValues(channel, f + RowShift(row), values);
        for (int c = 0; c < n; ++c) {
            const float v = DisplayValue(row, values[c]) + fGraphCenter;
            if (v >= low && v <= high) {
                SetMarkBits(row, f, kSelectedBit, !(KeyMark(row, f) & kSelectedBit));
                // One toggle per key: if two components lie in the band, a second toggle would
                // undo the first.
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Wheel
// ---------------------------------------------------------------------------------------------

void TimelineWnd::OnMouseWheel(float delta, RV_Point, unsigned int, RV_Message* message)
{
    if (!fDoc)
        return;
    bool handled = false;
    // A child widget or other handler may have marked the event as used; stepping frames as well
    // would make one wheel turn act twice.
    if (message)
        message->Get("HandledMouseWheel", &handled);
    if (handled || delta == 0)
        return;
    // One frame per event whatever the size of delta; a positive delta steps back.
    const int step = delta > 0 ? -1 : 1;
    SendMessage(kStopPlaybackMsg);
    if (RV_Layer* layer = Layer())
        layer->SetFocus(nullptr);
    const int current = fDoc->CurFrame();
    const int next = std::max(current + step, 0);
    // At frame 0 a step back changes nothing and sends no frame message, though playback has
    // already been stopped.
    if (next != current) {
        fDoc->SetCurFrame(next);
        SendMessage(kFrameChangedMsg);
        // Entering or leaving frame 0 also refreshes the interface; steps between other frames do
        // not need it.
        if (next == 0 || current == 0)
            SendMessage(kRefreshInterfaceMsg);
    }
}
