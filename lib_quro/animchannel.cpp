/*
 * Keeps key frames and interpolation records in two parallel arrays sorted by frame, while the
 * derived kinds keep the values under the same indices. Key queries and edits first follow
 * fActivePose to the innermost channel and then bisect its frames. Keys play actions through a
 * list index held as a float in val1, so deleting an action means renumbering the records. Key
 * creation goes through the virtual AddKey, which is empty here, and SetCurFrame is called after a
 * change of the active action so that the value and the action's frame follow.
 */
#include "lib_quro/animchannel.h"

#include "lib_quro/animbool.h"
#include "lib_quro/animcolor.h"
#include "lib_quro/animstring.h"
#include "lib_quro/animval.h"
#include "lib_quro/animvec2.h"
#include "lib_quro/animvec3.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_messagesink.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

constexpr int kInitialCapacity = 2;

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Construction and helpers
// ---------------------------------------------------------------------------------------------------

AnimChannel::AnimChannel()
    : fCurFrame(0),
      fNumKeys(0),
      fCapacity(kInitialCapacity),
      fWhen(new int32_t[kInitialCapacity]()),
      fInterp(new InterpSetting[kInitialCapacity]()),
      fActivePose(nullptr)
{}

AnimChannel::~AnimChannel()
{
    fActivePose = nullptr;
    // The list holds untyped items, so each is cast back and deleted here; an action's own
    // destructor then deletes the actions nested in it.
    for (int i = 0; i < fPoseList.Count(); i++)
        delete static_cast<AnimChannel*>(fPoseList[i]);
    fPoseList.Clear();
}

// The copy owns everything anew; the source's active action is found again by its place in the list.
AnimChannel& AnimChannel::operator=(const AnimChannel& other)
{
    // Self-assignment has to stop here, because the steps below delete this channel's actions,
    // which would then be the source's too.
    if (&other == this || other.ChannelType() != ChannelType())
        return *this;
    const int capacity = std::max(other.fCapacity, std::max(other.fNumKeys, 1));
    // Both arrays are allocated before any member changes, so a failed allocation here leaves the
    // channel as it was.
    std::unique_ptr<int32_t[]> when(new int32_t[capacity]());
    std::unique_ptr<InterpSetting[]> interp(new InterpSetting[capacity]());
    for (int i = 0; i < other.fNumKeys; i++) {
        when[i] = other.fWhen[i];
        interp[i] = other.fInterp[i];
    }
    fWhen = std::move(when);
    fInterp = std::move(interp);
    fCapacity = capacity;
    fNumKeys = other.fNumKeys;
    fCurFrame = other.fCurFrame;
    // Comes after the count and capacity are set, since the override relies on them to size its
    // values.
    CopyValuesFrom(other);

    fActivePose = nullptr;
    for (int i = 0; i < fPoseList.Count(); i++)
        delete static_cast<AnimChannel*>(fPoseList[i]);
    fPoseList.Clear();
    for (int i = 0; i < other.fPoseList.Count(); i++) {
        const AnimChannel* source = static_cast<const AnimChannel*>(other.fPoseList[i]);
        AnimChannel* pose = NewChannelOfKind(source->ChannelType());
        if (!pose)
            continue;
        *pose = *source;
        // Assignment leaves names alone, so the action's name is copied separately; without it
        // FindPose could not find the copy.
        pose->fName = source->fName;
        fPoseList.Add(pose);
        if (source == other.fActivePose)
            fActivePose = pose;
    }
    return *this;
}

InterpSetting AnimChannel::DefaultRecord()
{
    return InterpSetting{QuroGlobals::DefaultInterp, 0.1f, 0.5f};
}

int AnimChannel::ClampToInt(int64_t v)
{
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

int AnimChannel::RoundToInt(float x)
{
    // Tested first because NaN fails every comparison below and converting it to int is undefined.
    if (std::isnan(x))
        return 0;
    double d = x;
    // Truncating after adding a half gives 2.5 -> 3 and -2.5 -> -3. Double keeps the sum exact
    // enough that a float just below 0.5 still gives 0, where a float sum could round up to 1.
    double r = d > 0.0 ? std::trunc(d + 0.5) : -std::trunc(0.5 - d);
    // The range is checked while still in double, as casting an out-of-range value to int is
    // undefined.
    if (r >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (r <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(r);
}

AnimChannel* AnimChannel::Innermost()
{
    // Actions can have active actions of their own, so the walk goes on until a channel has none.
    AnimChannel* channel = this;
    while (channel->fActivePose)
        channel = channel->fActivePose;
    return channel;
}

const AnimChannel* AnimChannel::Innermost() const
{
    const AnimChannel* channel = this;
    while (channel->fActivePose)
        channel = channel->fActivePose;
    return channel;
}

// Bisection for the last key whose frame is at or before the given frame.
int AnimChannel::ClosestOwn(int frame) const
{
    // The result is 0 even without keys, so callers must check fNumKeys before using it as an
    // index.
    if (fNumKeys <= 1 || frame <= fWhen[0])
        return 0;
    int last = fNumKeys - 1;
    if (frame >= fWhen[last])
        return last;
    int lo = 0;     // fWhen[lo] <= frame
    int hi = last;  // fWhen[hi] > frame
    // The early returns above establish both bounds, and each step keeps them. With keys at 0, 10,
    // 20, 30 and frame 25, lo goes 0, 1, 2 while hi stays 3, and the result is 2.
    while (hi - lo > 1) {
        int mid = lo + (hi - lo) / 2;
        if (fWhen[mid] <= frame)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

int AnimChannel::FindKeyOwn(int frame) const
{
    // Without this check, ClosestOwn's 0 would lead to comparing a slot that holds no key.
    if (fNumKeys == 0)
        return -1;
    int i = ClosestOwn(frame);
    return fWhen[i] == frame ? i : -1;
}

void AnimChannel::ExpandGenericsList()
{
    // Doubling stops at INT_MAX instead of overflowing, and a capacity below 1 starts again from
    // the initial size.
    ResizeGenerics(fCapacity < 1 ? kInitialCapacity : (fCapacity > INT_MAX / 2 ? INT_MAX : fCapacity * 2));
}

void AnimChannel::ResizeGenerics(int capacity)
{
    // A request too small for the present keys is raised, so resizing never drops a key.
    if (capacity < fNumKeys)
        capacity = fNumKeys;
    if (capacity < 1)
        capacity = 1;
    std::unique_ptr<int32_t[]> when(new int32_t[capacity]());
    std::unique_ptr<InterpSetting[]> interp(new InterpSetting[capacity]());
    for (int i = 0; i < fNumKeys; i++) {
        when[i] = fWhen[i];
        interp[i] = fInterp[i];
    }
    fWhen = std::move(when);
    fInterp = std::move(interp);
    fCapacity = capacity;
}

void AnimChannel::InsertGenerics(int index, int frame, const InterpSetting& interp)
{
    // Shifts from the end downwards so that no entry is overwritten before it has moved. An index
    // equal to fNumKeys simply appends. The caller picks the index that keeps the frames
    // ascending.
    for (int i = fNumKeys; i > index; i--) {
        fWhen[i] = fWhen[i - 1];
        fInterp[i] = fInterp[i - 1];
    }
    fWhen[index] = frame;
    fInterp[index] = interp;
    fNumKeys++;
}

void AnimChannel::RemoveGenerics(int index)
{
    // Shifts upwards, the reverse of the insertion; the capacity stays as it is.
    for (int i = index; i < fNumKeys - 1; i++) {
        fWhen[i] = fWhen[i + 1];
        fInterp[i] = fInterp[i + 1];
    }
    fNumKeys--;
}

AnimChannel* AnimChannel::PoseOfRecord(const InterpSetting& interp) const
{
    int index = RoundToInt(interp.val1);
    if (index < 0 || index >= fPoseList.Count())
        return nullptr;
    return static_cast<AnimChannel*>(fPoseList[index]);
}

int AnimChannel::CycleStart(int keyFrame, const InterpSetting& interp)
{
    // The threshold lies just below zero so that a tiny negative rounding error still counts as
    // frame 0. For a key at 30 with val1 10, val2 5 gives start 5, while val2 -1 gives 30 - 10 =
    // 20.
    if (interp.val2 > -0.000001f)
        return RoundToInt(interp.val2);
    return ClampToInt(static_cast<int64_t>(keyFrame) - RoundToInt(interp.val1));
}

int AnimChannel::FindPose(const char* name) const
{
    if (!name)
        return -1;
    for (int i = 0; i < fPoseList.Count(); i++) {
        // The first match wins, which matters because RenamePose can give two actions the same
        // name.
        if (static_cast<AnimChannel*>(fPoseList[i])->fName == name)
            return i;
    }
    return -1;
}

// The caller owns the new channel.
AnimChannel* AnimChannel::NewChannelOfKind(int type)
{
    switch (type) {
        case CHANNEL_VAL:
            return new AnimVal();
        case CHANNEL_VEC2:
            return new AnimVec2();
        case CHANNEL_COLOR:
            return new AnimColor();
        case CHANNEL_BOOL:
            return new AnimBool();
        case CHANNEL_STRING:
            return new AnimString();
        case CHANNEL_VEC3:
            return new AnimVec3();
        default:
            return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------------
// Virtual operations of the base
// ---------------------------------------------------------------------------------------------------

bool AnimChannel::Load(RV_IoStream*, bool)
{
    return true;
}

void AnimChannel::Save(RV_IoStream*, bool) {}

void AnimChannel::SetCurFrame(int frame)
{
    // The action moves first, so a kind that refreshes its value after this call finds the whole
    // chain at the new frame.
    if (fActivePose)
        fActivePose->SetCurFrame(frame);
    fCurFrame = frame;
}

void AnimChannel::AddKey(int) {}

void AnimChannel::Reset(int) {}

void AnimChannel::DeleteKey(int frame)
{
    if (fActivePose) {
        fActivePose->DeleteKey(frame);
        return;
    }
    if (fNumKeys < 2)
        return;
    int index = FindKeyOwn(frame);
    // This moves frames and records only; a kind must close the gap in its own values.
    if (index >= 0)
        RemoveGenerics(index);
}

void AnimChannel::InsertPose(const char*, int) {}

float AnimChannel::AddPose(const char* name, int frame, float)
{
    InsertPose(name, frame);
    return 0.0f;
}

void AnimChannel::ExpandList()
{
    if (fActivePose)
        fActivePose->ExpandList();
    else
        ExpandGenericsList();
}

void AnimChannel::StoreValue()
{
    AddKey(fCurFrame);
}

// ---------------------------------------------------------------------------------------------------
// Key queries and edits
// ---------------------------------------------------------------------------------------------------

int AnimChannel::CountKeys() const
{
    return Innermost()->fNumKeys;
}

int AnimChannel::CurFrame() const
{
    return Innermost()->fCurFrame;
}

int AnimChannel::GetClosestKeyID(int frame) const
{
    return Innermost()->ClosestOwn(frame);
}

bool AnimChannel::HasKey(int frame) const
{
    return Innermost()->FindKeyOwn(frame) >= 0;
}

int AnimChannel::GetKeyWhen(int id) const
{
    const AnimChannel* ch = Innermost();
    if (id < 0 || id >= ch->fNumKeys) {
        RV_ReportError("AnimChannel:GetKeyWhen - out of range");
        return 0;
    }
    return ch->fWhen[id];
}

void AnimChannel::SetKeyWhen(int id, int frame)
{
    AnimChannel* ch = Innermost();
    if (id < 0 || id >= ch->fNumKeys) {
        RV_ReportError("AnimChannel:SetKeyWhen - out of range");
        return;
    }
    // A move onto or past a neighbour is silently refused: with keys at 0, 10, 20 the middle one
    // can go to 1 ... 19. The first key has no lower limit and the last no upper one.
    if (id > 0 && frame <= ch->fWhen[id - 1])
        return;
    if (id < ch->fNumKeys - 1 && frame >= ch->fWhen[id + 1])
        return;
    ch->fWhen[id] = frame;
}

void AnimChannel::SetKeyInterp(int frame, int mode, float val1, float val2)
{
    SetKeyInterp(frame, InterpSetting{mode, val1, val2});
}

void AnimChannel::SetKeyInterp(int frame, const InterpSetting& interp)
{
    AnimChannel* ch = Innermost();
    int index = ch->FindKeyOwn(frame);
    if (index >= 0)
        ch->fInterp[index] = interp;
}

void AnimChannel::GetKeyInterp(int frame, InterpSetting& interp) const
{
    const AnimChannel* ch = Innermost();
    int index = ch->FindKeyOwn(frame);
    interp = index >= 0 ? ch->fInterp[index] : DefaultRecord();
}

void AnimChannel::GetKeyInterp(int frame, int* mode, float* val1, float* val2) const
{
    // Needs no initial value, since the call below fills it whether or not a key exists.
    InterpSetting interp;
    GetKeyInterp(frame, interp);
    if (mode)
        *mode = interp.interpMode;
    if (val1)
        *val1 = interp.val1;
    if (val2)
        *val2 = interp.val2;
}

int AnimChannel::GetKeyInterpMode(int frame) const
{
    const AnimChannel* ch = Innermost();
    int index = ch->FindKeyOwn(frame);
    return index >= 0 ? ch->fInterp[index].interpMode : QuroGlobals::DefaultInterp;
}

void AnimChannel::GetKeyInterpByID(int id, InterpSetting& interp) const
{
    const AnimChannel* ch = Innermost();
    // Out of range leaves interp untouched, so the caller should set it beforehand if it may be
    // read afterwards.
    if (id < 0 || id >= ch->fNumKeys) {
        RV_ReportError("AnimChannel:GetKeyInterpByID - out of range");
        return;
    }
    interp = ch->fInterp[id];
}

void AnimChannel::GetKeyInterpByID(int id, int* mode, float* val1, float* val2) const
{
    const AnimChannel* ch = Innermost();
    // As above, the outputs keep their old contents when the index is out of range.
    if (id < 0 || id >= ch->fNumKeys) {
        RV_ReportError("AnimChannel:GetKeyInterpByID - out of range");
        return;
    }
    const InterpSetting& interp = ch->fInterp[id];
    if (mode)
        *mode = interp.interpMode;
    if (val1)
        *val1 = interp.val1;
    if (val2)
        *val2 = interp.val2;
}

int AnimChannel::GetKeyInterpModeByID(int id) const
{
    const AnimChannel* ch = Innermost();
    if (id < 0 || id >= ch->fNumKeys) {
        RV_ReportError("AnimChannel:GetKeyInterpModeByID - out of range");
        return INTERP_SMOOTH;
    }
    return ch->fInterp[id].interpMode;
}

void AnimChannel::SetKeyInterpByID(int id, const InterpSetting& interp)
{
    AnimChannel* ch = Innermost();
    if (id < 0 || id >= ch->fNumKeys) {
        RV_ReportError("AnimChannel:SetKeyInterpByID - out of range");
        return;
    }
    ch->fInterp[id] = interp;
}

void AnimChannel::SetKeyInterpByID(int id, int mode, float val1, float val2)
{
    SetKeyInterpByID(id, InterpSetting{mode, val1, val2});
}

int AnimChannel::Duration() const
{
    const AnimChannel* ch = Innermost();
    if (ch->fNumKeys == 0)
        return 0;
    int last = ch->fNumKeys - 1;
    int frame = ch->fWhen[last];
    const InterpSetting& interp = ch->fInterp[last];
    if (interp.interpMode == INTERP_POSE) {
        // The key's own frame counts as one of the action's frames: a last key at 40 playing an
        // action of length 10 gives 49. An index that names no action falls through to the key's
        // frame.
        if (AnimChannel* pose = ch->PoseOfRecord(interp))
            return ClampToInt(static_cast<int64_t>(frame) + pose->Duration() - 1);
    }
    return frame;
}

// The remainder takes the sign of the dividend (C++ %), so frames after the key run start ... keyFrame.
int AnimChannel::VirtualTime(int frame, int keyFrame, int start)
{
    // Also keeps span at 2 or more below, so the remainder never divides by zero.
    if (start >= keyFrame)
        return keyFrame;
    int64_t span = static_cast<int64_t>(keyFrame) - start + 1;
    // With start 10 and key 14 the span is 5: frame 15 gives 10, 19 gives 14 and 20 gives 10
    // again. A frame not after the key can land below start, as 14 gives 9. The 64-bit arithmetic
    // avoids overflow for distant frames.
    int64_t offset = (static_cast<int64_t>(frame) - keyFrame - 1) % span;
    return ClampToInt(start + offset);
}

void AnimChannel::Clear(int frame)
{
    AnimChannel* ch = Innermost();
    if (ch->fNumKeys == 0)
        return;
    // Cutting the count first leaves the first key as the only one AddKey can evaluate from.
    ch->fNumKeys = 1;
    int first = ch->fWhen[0];
    if (first != frame) {
        // The new key must exist before the old one goes, because DeleteKey refuses to remove the
        // last key.
        ch->AddKey(frame);
        ch->DeleteKey(first);
    }
}

// ---------------------------------------------------------------------------------------------------
// Actions
// ---------------------------------------------------------------------------------------------------

AnimChannel* AnimChannel::Pose(int i) const
{
    return static_cast<AnimChannel*>(fPoseList[i]);
}

const char* AnimChannel::PoseName(int i) const
{
    AnimChannel* pose = Pose(i);
    return pose ? static_cast<const char*>(pose->fName) : nullptr;
}

const char* AnimChannel::ActivePose() const
{
    return fActivePose ? static_cast<const char*>(fActivePose->fName) : nullptr;
}

void AnimChannel::RenamePose(const char* oldName, const char* newName)
{
    int i = FindPose(oldName);
    if (i >= 0)
        Pose(i)->fName = newName;
}

void AnimChannel::SetActivePose(const char* name)
{
    // Switched off first so that the steps below work on the channel's own keys.
    fActivePose = nullptr;
    if (!name || !*name) {
        SetCurFrame(fCurFrame);
        return;
    }
    AnimChannel* pose = nullptr;
    int i = FindPose(name);
    if (i >= 0) {
        pose = Pose(i);
    } else {
        pose = NewChannelOfKind(ChannelType());
        if (!pose) {
            SetCurFrame(fCurFrame);
            return;
        }
        pose->fName = name;
        fPoseList.Add(pose);
    }
    // Runs for an existing action as well as a new one, and before fActivePose is set; afterwards
    // the key would go into the action instead.
    AddKey(0);
    fActivePose = pose;
    // Brings the newly active action to the channel's current frame.
    SetCurFrame(fCurFrame);
}

void AnimChannel::DeletePose(const char* name)
{
    int i = FindPose(name);
    if (i < 0)
        return;
    AnimChannel* pose = Pose(i);
    // Deactivated before the delete, or fActivePose would dangle. The action is still in the list
    // here, so records that name it still resolve during the refresh.
    if (pose == fActivePose)
        SetActivePose(nullptr);
    fPoseList.RemoveAt(i);
    delete pose;

    // Records hold list positions, so they must follow the removal. After deleting action 1, a key
    // with val1 2 gets 1, a key with 1 gets the default record and a key with 0 stays.
    for (int k = 0; k < fNumKeys; k++) {
        InterpSetting& interp = fInterp[k];
        if (interp.interpMode != INTERP_POSE)
            continue;
        int ref = RoundToInt(interp.val1);
        if (ref == i)
            interp = DefaultRecord();
        else if (ref > i)
            interp.val1 -= 1.0f;
    }
}

void AnimChannel::DeleteAllPoses()
{
    while (fPoseList.Count() > 0) {
        // Copied because PoseName points into the action that DeletePose is about to delete.
        RV_String name(PoseName(0));
        DeletePose(name);
    }
    SetActivePose(nullptr);
}

// With an action active, the reference is still keyed into the channel itself (where a key playing
// an action can work): the channel's own value is refreshed for the keys, and the action is made
// active again afterwards.
void AnimChannel::InsertPoseByReference(const char* name, int frame)
{
    int i = FindPose(name);
    if (i < 0)
        return;
    // An action whose last key is at frame 0 or earlier has nothing to play, so no reference is
    // made.
    int duration = Pose(i)->Duration();
    if (duration <= 0)
        return;

    AnimChannel* active = fActivePose;
    if (active) {
        fActivePose = nullptr;
        SetCurFrame(fCurFrame);
    }

    // Pins the channel's value just before the action starts. It has to precede the key at frame,
    // which would otherwise affect the value found here.
    if (frame >= 2 && duration >= 2)
        AddKey(frame - 1);
    AddKey(frame);
    // Must follow AddKey, as SetKeyInterp does nothing when the frame has no key.
    SetKeyInterp(frame, INTERP_POSE, static_cast<float>(i), -1.0f);
    if (duration >= 2) {
        int64_t end = static_cast<int64_t>(frame) + duration - 1;
        int index = FindKeyOwn(frame);
        // An end key is added only when a later key exists beyond the end. For frame 10 and length
        // 5 the end is 14: a next key at 20 leads to a key at 14, while one at 12, or none, does
        // not.
        if (index >= 0 && index + 1 < fNumKeys && fWhen[index + 1] > end)
            AddKey(ClampToInt(end));
    }

    if (active) {
        // The index stored above stays valid, since the action list has not changed; SetCurFrame
        // then brings the restored action and the value back in step.
        fActivePose = active;
        SetCurFrame(fCurFrame);
    }
}
