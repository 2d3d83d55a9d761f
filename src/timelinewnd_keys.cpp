// TimelineWnd key editing: moving, scaling, copying, pasting, deleting and keying the channels behind
// the rows, and the interpolation of the selection. Rows are read by timeline frame; a channel is
// edited at its own frame, timeline frame + RowShift(row).
#include "src/timelinewnd.h"

#include "lib_quro/animbool.h"
#include "lib_quro/animchannel.h"
#include "lib_quro/animcolor.h"
#include "lib_quro/animstring.h"
#include "lib_quro/animval.h"
#include "lib_quro/animvec2.h"
#include "lib_quro/animvec3.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "src/quro_messagecodes.h"

#include <algorithm>
#include <cmath>

namespace {

// Halves round away from zero on both sides, 2.5 to 3 and -2.5 to -3, so scaling treats keys
// before and after the pivot alike.
int TimelinewndKeysRoundHalfAway(double v)
{
    return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

bool IsSelectedKey(uint8_t mark)
{
    return (mark & TimelineWnd::kKeyBit) && (mark & TimelineWnd::kSelectedBit);
}

// The cast is unchecked, so Channel has to agree with the channel's ChannelType(). The value is
// read in full before the write, which lets both frames be the same, as AddNewKey needs.
template <class Channel>
void CopyTypedValue(AnimChannel* channel, int fromFrame, int toFrame)
{
    auto* c = static_cast<Channel*>(channel);
    const auto value = c->GetValue(fromFrame);
    c->SetValue(toFrame, value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared steps
// ---------------------------------------------------------------------------------------------

void TimelineWnd::CopyValue(AnimChannel* channel, int fromFrame, int toFrame)
{
    switch (channel->ChannelType()) {
        case CHANNEL_VAL:
            CopyTypedValue<AnimVal>(channel, fromFrame, toFrame);
            break;
        case CHANNEL_VEC2:
            CopyTypedValue<AnimVec2>(channel, fromFrame, toFrame);
            break;
        case CHANNEL_COLOR:
            CopyTypedValue<AnimColor>(channel, fromFrame, toFrame);
            break;
        case CHANNEL_BOOL:
            CopyTypedValue<AnimBool>(channel, fromFrame, toFrame);
            break;
        case CHANNEL_STRING: {
            auto* c = static_cast<AnimString*>(channel);
            const RV_String text(c->GetValue(fromFrame));
            c->SetValue(toFrame, static_cast<const char*>(text));
            break;
        }
        case CHANNEL_VEC3:
            CopyTypedValue<AnimVec3>(channel, fromFrame, toFrame);
            break;
        default:
            break;
    }
}

// Call this before the first change, so that the undo state holds the layer as it was. It uses
// fDoc without a test; callers check the document and layer first.
void TimelineWnd::RecordKeyUndo()
{
    fDoc->PrepUndo(fDoc->SelLayer());
    fDoc->SetDirty();
}

// Passing through frame 0 makes the layer arrive at the current frame anew, even if it was already
// there, after its channels have changed.
void TimelineWnd::Reevaluate()
{
    QuroLayer* layer = fDoc->SelLayer();
    layer->SetCurFrame(0);
    layer->SetCurFrame(fDoc->CurFrame());
}

// Common ending for edits that leave the channels changed but the window's own data stale. The
// layer is evaluated first so that what follows sees the new values.
void TimelineWnd::Finish()
{
    Reevaluate();
    UpdatePalette(false);
    InitBackground();
    Refresh();
    SendToLayer(kRedrawViewsMsg);
    SendToLayer(kRefreshInterfaceMsg);
}

// ---------------------------------------------------------------------------------------------
// Moving and scaling
// ---------------------------------------------------------------------------------------------

void TimelineWnd::MoveKeys(int from, int to, float delta)
{
    QuroLayer* layer = fDoc ? fDoc->SelLayer() : nullptr;
    if (!layer)
        return;
    // The drag target never goes below frame 1. Dragging from 5 to -3 gives target 1 and a move of
    // -4 for every selected key.
    const int target = std::max(1, to);
    const int move = target - from;
    // In graph mode a drag may be purely vertical, so a zero move still has to go on and apply
    // delta.
    if (move == 0 && fMode != kGraphMode)
        return;
    MakeFrameVisible(target, false);

    // Every selected key is tested before any is changed, so a blocked move leaves all of them in
    // place. The scan starts at 1 because a key on frame 0 never moves in time.
    if (move != 0) {
        const int dir = move > 0 ? 1 : -1;
        for (int row = 0; row < fRowCount; ++row) {
            if (!IsChannelVisible(row))
                continue;
            const std::vector<uint8_t>& marks = fKeyMarks[row];
            for (int f = 1; f < fFrameCapacity; ++f) {
                if (!IsSelectedKey(marks[f]))
                    continue;
                // The bound lies one frame past the destination and is computed in 64 bits so that
                // it cannot overflow. Going left, this keeps destinations at frame 1 or later:
                // frame 3 moved by -3 gives -1 and is refused.
                const int64_t end = static_cast<int64_t>(f) + move + dir;
                if (end < 0 || end >= fFrameCapacity)
                    return;
                // The path is checked up to and including the destination: from frame 10 with a
                // move of 3, frames 11, 12 and 13. Selected keys on the way do not block, as they
                // move too; an unselected key stops the whole move.
                for (int g = f + dir; g != f + move + dir; g += dir) {
                    if ((marks[g] & kKeyBit) && !(marks[g] & kSelectedBit))
                        return;
                }
            }
        }
    }

    fDragFrame = target;
    // The flag lets a drag made of many calls record a single undo step. It is spent only after
    // the checks above, so a refused move records nothing.
    if (fKeyUndoPending) {
        fKeyUndoPending = false;
        RecordKeyUndo();
        SendToLayer(kRefreshInterfaceMsg);
    }

    auto visit = [&](int f) {
        for (int row = 0; row < fRowCount; ++row) {
            if (!IsChannelVisible(row) || !IsSelectedKey(fKeyMarks[row][f]))
                continue;
            const int shift = RowShift(row);
            const int cf = f + shift;
            for (AnimChannel* channel : RowChannels(row)) {
                if (!channel->HasKey(cf))
                    continue;
                // The value is changed while the key is still at cf; after SetKeyWhen that frame
                // would no longer be the key's. Keys on frame 0 can be nudged although they cannot
                // be moved.
                if (fMode == kGraphMode && delta != 0)
                    NudgeValue(channel, cf, delta);
                if (f != 0 && move != 0)
                    channel->SetKeyWhen(channel->GetClosestKeyID(cf), cf + move);
            }
            if (move != 0 && f != 0) {
                const int t = f + move;
                fKeyMarks[row][t] = fKeyMarks[row][f];
                int extent = fKeyExtent[row][f];
                // Extents from -9999 upward travel with the key, so 20 becomes 25 for a move of 5.
                // Lower values are carried over unchanged.
                if (extent >= -9999)
                    extent += move;
                fKeyExtent[row][t] = extent;
                fKeyInterp[row][t] = fKeyInterp[row][f];
                fKeyMarks[row][f] = 0;
                fKeyExtent[row][f] = 0;
                fKeyInterp[row][f] = kNoInterp;
            }
        }
    };
    // Keys at the leading edge go first. With frames 5 and 6 selected and a move of 1, 6 goes to 7
    // before 5 goes to 6. In the other order, the key from 5 would land on the one at 6 and then
    // be visited again.
    if (move >= 0) {
        for (int f = fFrameCapacity - 1; f >= 0; --f)
            visit(f);
    } else {
        for (int f = 0; f < fFrameCapacity; ++f)
            visit(f);
    }

    Reevaluate();
    DrawAndRefresh();
    SendToLayer(kRedrawViewsMsg);
}

// For vectors, delta goes to the one component picked by the graph flags: X wins over Z, and Y is
// the default. Colour and string channels are left unchanged.
void TimelineWnd::NudgeValue(AnimChannel* channel, int frame, float delta)
{
    switch (channel->ChannelType()) {
        case CHANNEL_VAL: {
            auto* c = static_cast<AnimVal*>(channel);
            c->SetValue(frame, c->GetValue(frame) + delta);
            break;
        }
        case CHANNEL_VEC2: {
            auto* c = static_cast<AnimVec2*>(channel);
            RV_Vector2 v = c->GetValue(frame);
            (fGraphComponentX ? v.x : v.y) += delta;
            c->SetValue(frame, v);
            break;
        }
        case CHANNEL_VEC3: {
            auto* c = static_cast<AnimVec3*>(channel);
            RV_Vector3 v = c->GetValue(frame);
            (fGraphComponentX ? v.x : fGraphComponentZ ? v.z : v.y) += delta;
            c->SetValue(frame, v);
            break;
        }
        case CHANNEL_BOOL: {
            auto* c = static_cast<AnimBool*>(channel);
            // The switch counts as 0 or 1 and is compared with 0.5 after the nudge: true with -0.6
            // gives 0.4 and turns false, while true with -0.5 stays true.
            c->SetValue(frame, (c->GetValue(frame) ? 1.0f : 0.0f) + delta >= 0.5f);
            break;
        }
        default:
            break;
    }
}

// Takes the snapshot that ScaleKeys works from. Frames are stored in ascending order, and the loop
// covers kMaxRows so that hidden and unused rows end up with empty lists instead of old ones.
void TimelineWnd::GatherSelectedFrames()
{
    for (int row = 0; row < kMaxRows; ++row) {
        fSelFrames[row].clear();
        if (row < fRowCount && IsChannelVisible(row)) {
            for (int f = 0; f < fFrameCapacity; ++f) {
                if (IsSelectedKey(fKeyMarks[row][f]))
                    fSelFrames[row].push_back(f);
            }
        }
        fSelCount[row] = static_cast<int>(fSelFrames[row].size());
    }
}

// Frames are mapped from the GatherSelectedFrames snapshot, never from the previous preview, so
// rounding does not build up during a drag. Without commit only the row marks change; with commit
// the channels' keys are moved. A handle on the pivot is refused because the factor divides by
// their distance.
void TimelineWnd::ScaleKeys(int handle, int newHandle, int pivot, bool commit)
{
    QuroLayer* layer = fDoc ? fDoc->SelLayer() : nullptr;
    if (!layer || handle == pivot)
        return;
    if (fKeyUndoPending) {
        fKeyUndoPending = false;
        RecordKeyUndo();
    }
    const double factor = static_cast<double>(newHandle - pivot) / (handle - pivot);
    // With pivot 10 and the handle going from 20 to 25 the factor is 1.5: frame 13 maps to 15 and
    // frame 7 to 5.
    auto mapped = [factor, pivot](int s) {
        return pivot + TimelinewndKeysRoundHalfAway((s - pivot) * factor);
    };
    for (int row = 0; row < fRowCount; ++row) {
        if (!IsChannelVisible(row))
            continue;
        // Preview marks carry the selected bit as well, so this also wipes those drawn by the
        // preceding call.
        for (uint8_t& mark : fKeyMarks[row]) {
            if (IsSelectedKey(mark))
                mark = 0;
        }
        const std::vector<int>& frames = fSelFrames[row];
        const int count = std::min(fSelCount[row], static_cast<int>(frames.size()));
        if (!commit) {
            for (int i = 0; i < count; ++i) {
                const int m = mapped(frames[i]);
                // Frames scaled outside the arrays get no preview mark, but stay in the snapshot
                // and reappear when the handle comes back.
                if (m >= 0 && m < fFrameCapacity) {
                    fKeyMarks[row][m] = kKeyBit | kSelectedBit;
                    fKeyInterp[row][m] = INTERP_SMOOTH;
                }
            }
            continue;
        }
        const int shift = RowShift(row);
        for (AnimChannel* channel : RowChannels(row)) {
            for (int i = 0; i < count; ++i) {
                // The order lets keys after the pivot move out of each other's way. With pivot 10
                // and the handle going from 20 to 30, the key at 20 goes to 30 before the one at
                // 15 takes frame 20. This relies on the snapshot being ascending.
                const int s = frames[newHandle >= handle ? count - 1 - i : i];
                if (channel->HasKey(s + shift))
                    channel->SetKeyWhen(channel->GetClosestKeyID(s + shift), mapped(s) + shift);
            }
        }
    }
    DrawAndRefresh();
}

// ---------------------------------------------------------------------------------------------
// Copy, paste, delete, add
// ---------------------------------------------------------------------------------------------

void TimelineWnd::CopyKeys()
{
    // Copying only flags the marks; no values are stored. PasteKeys reads the channels at the
    // flagged frames, so it pastes the values they hold at that moment. Marks that are not
    // selected lose the flag, which makes each copy replace the one before.
    for (int row = 0; row < kMaxRows; ++row) {
        const bool skip = IsMasterRow(row) && !QuroGlobals::UseMasterAnimChannel;
        for (uint8_t& mark : fKeyMarks[row]) {
            if (!skip && IsSelectedKey(mark))
                mark |= kCopiedBit;
            else
                mark &= static_cast<uint8_t>(~kCopiedBit);
        }
    }
}

// The earliest copied key lands on the current frame and the rest keep their distance from it
// across all rows. Copied frames 10 to 14 pasted at 30 fill 30 to 34.
void TimelineWnd::PasteKeys()
{
    QuroLayer* layer = fDoc ? fDoc->SelLayer() : nullptr;
    if (!layer)
        return;
    auto skipped = [this](int row) { return IsMasterRow(row) && !QuroGlobals::UseMasterAnimChannel; };
    auto copied = [](uint8_t mark) { return (mark & kKeyBit) && (mark & kCopiedBit); };
    int first = -1;
    int last = -1;
    for (int row = 0; row < fRowCount; ++row) {
        if (skipped(row))
            continue;
        for (int f = 0; f < fFrameCapacity; ++f) {
            if (copied(fKeyMarks[row][f])) {
                first = first < 0 ? f : std::min(first, f);
                last = std::max(last, f);
            }
        }
    }
    // With nothing copied, the function leaves before an undo step is recorded.
    if (first < 0)
        return;
    RecordKeyUndo();
    const int c = fDoc->CurFrame();
    // The arrays must reach the last destination frame before the loop below writes to them.
    if (c + last - first >= fFrameCapacity)
        ExpandFrameList(c + last - first + kGrowMargin);
    const int offset = c - first;
    // Visiting away from the target keeps every source unread-before-written when the ranges overlap.
    const int span = last - first;
    for (int step = 0; step <= span; ++step) {
        // With sources 10 to 14 pasted at 12, the offset is 2 and the loop runs 14 to 16, then 13
        // to 15, down to 10 to 12.
        const int k = offset > 0 ? span - step : step;
        const int src = first + k;
        const int dst = c + k;
        for (int row = 0; row < fRowCount; ++row) {
            if (skipped(row) || !copied(fKeyMarks[row][src]))
                continue;
            const uint8_t mark = fKeyMarks[row][src];
            ++fRowKeyCount[row];
            int extent = fKeyExtent[row][src];
            // An extent that names a frame has to follow the paste: a reference key's is always
            // shifted, a cycle key's only from -9999 upward.
            if (((mark & kCycleBit) && extent >= -9999) || (mark & kReferenceBit))
                extent += offset;
            // Pasted keys arrive neither selected nor copied, so a later paste does not take them
            // as sources.
            fKeyMarks[row][dst] = mark & static_cast<uint8_t>(~(kSelectedBit | kCopiedBit));
            fKeyExtent[row][dst] = extent;
            fKeyInterp[row][dst] = fKeyInterp[row][src];
            const int shift = RowShift(row);
            for (AnimChannel* channel : RowChannels(row)) {
                InterpSetting interp;
                channel->GetKeyInterp(src + shift, interp);
                CopyValue(channel, src + shift, dst + shift);
                // The interpolation goes on after CopyValue has written the destination frame, so
                // it applies to the pasted key.
                channel->SetKeyInterp(dst + shift, interp);
            }
        }
    }
    Reevaluate();
    UpdateAudioWaveform();
    InitBackground();
    Refresh();
    SendToLayer(kRedrawViewsMsg);
    SendToLayer(kRefreshInterfaceMsg);
}

void TimelineWnd::DeleteSel()
{
    if (!fDoc || !fDoc->SelLayer())
        return;
    RecordKeyUndo();
    for (int row = 0; row < fRowCount; ++row) {
        const int shift = RowShift(row);
        for (AnimChannel* channel : RowChannels(row)) {
            // A channel with a single key is left alone. The frame loop starts at 1, so a key on
            // timeline frame 0 also survives.
            if (channel->CountKeys() <= 1)
                continue;
            for (int f = 1; f < fFrameCapacity; ++f) {
                if (fKeyMarks[row][f] & kSelectedBit)
                    channel->DeleteKey(f + shift);
            }
        }
    }
    Finish();
}

// The channel's own value at the frame is written back to the same frame, which pins it there as a
// key without changing what the channel shows at that point. Each channel behind the row gets one.
void TimelineWnd::AddNewKey(int row, int frame)
{
    if (!fDoc || !fDoc->SelLayer() || row < 0 || row >= fRowCount)
        return;
    RecordKeyUndo();
    const int cf = frame + RowShift(row);
    for (AnimChannel* channel : RowChannels(row)) {
        CopyValue(channel, cf, cf);
    }
    Finish();
}

// ---------------------------------------------------------------------------------------------
// Interpolation
// ---------------------------------------------------------------------------------------------

void TimelineWnd::SetInterp(int mode, float p1, float p2)
{
    QuroLayer* layer = fDoc ? fDoc->SelLayer() : nullptr;
    if (!layer)
        return;
    RecordKeyUndo();
    for (int row = 0; row < fRowCount; ++row) {
        const int shift = RowShift(row);
        // For a cycle, a positive p2 is a timeline frame and needs the row's shift: 12 with a
        // shift of 5 becomes 17. Zero and negative values, and p2 in other modes, are not frames
        // to convert and pass unchanged.
        const float target = mode == INTERP_CYCLE && p2 > 0.000001f ? p2 + shift : p2;
        for (int f = 0; f < fFrameCapacity; ++f) {
            if (!(fKeyMarks[row][f] & kSelectedBit))
                continue;
            for (AnimChannel* channel : RowChannels(row)) {
                channel->SetKeyInterp(f + shift, mode, p1, target);
            }
            // The row keeps the mode in a byte, so it is limited to 0–254 here; the channels
            // receive it as given.
            fKeyInterp[row][f] = static_cast<uint8_t>(std::clamp(mode, 0, 254));
        }
    }
    Finish();
}

// Returns the mode shared by all selected keys, or -1 if they differ or none is selected. Without
// a layer the answer is INTERP_POSE.
int TimelineWnd::SelectedKeysInterpType()
{
    QuroLayer* layer = fDoc ? fDoc->SelLayer() : nullptr;
    if (!layer)
        return INTERP_POSE;
    int result = -1;
    for (int row = 0; row < fRowCount; ++row) {
        const int shift = RowShift(row);
        for (int f = 0; f < fFrameCapacity; ++f) {
            if (!IsSelectedKey(fKeyMarks[row][f]))
                continue;
            for (AnimChannel* channel : RowChannels(row)) {
                const int mode = channel->GetKeyInterpMode(f + shift);
                // A negative result means that no key has been read yet, so the first one sets the
                // mode to compare with.
                if (result >= 0 && mode != result)
                    return -1;
                result = mode;
            }
        }
    }
    return result;
}

// The defaults are set first, so both outputs are usable on every path. Averages replace them only
// when SelectedKeysInterpType finds every selected key noisy.
void TimelineWnd::SelectedKeysNoiseValues(float& amplitude, float& scale)
{
    amplitude = 0.1f;
    scale = 2.0f;
    if (SelectedKeysInterpType() != INTERP_NOISY)
        return;
    double sumAmplitude = 0;
    double sumScale = 0;
    int count = 0;
    for (int row = 0; row < fRowCount; ++row) {
        const int shift = RowShift(row);
        for (int f = 0; f < fFrameCapacity; ++f) {
            if (!IsSelectedKey(fKeyMarks[row][f]))
                continue;
            for (AnimChannel* channel : RowChannels(row)) {
                InterpSetting interp;
                channel->GetKeyInterp(f + shift, interp);
                if (interp.interpMode != INTERP_NOISY)
                    continue;
                sumAmplitude += interp.val1;
                sumScale += interp.val2;
                ++count;
            }
        }
    }
    if (count > 0) {
        amplitude = static_cast<float>(sumAmplitude / count);
        // val2 holds the reciprocal of the scale, so the scale returned is one over the mean: 0.25
        // and 0.75 sum to 1 over two keys and give 2. A zero sum keeps the default and avoids the
        // division.
        if (sumScale != 0)
            scale = static_cast<float>(count / sumScale);
    }
}
