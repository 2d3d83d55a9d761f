// QuroLayer's actions: named alternative timelines kept inside every channel of the layer, applied
// through the channel list and, for the group kinds, to every child. A single-frame action is a
// pose; poses blend into the key at a frame. Whole-layer visits meet each channel twice (once through
// "All Channels"); the operations here are written so that the second meeting is harmless or, for
// blending, part of the result.
#include "lib_quro/qurolayer.h"

#include "lib_quro/animchannel.h"

#include <cmath>

namespace {

bool SameName(const char* a, const char* b)
{
    return RV_String(a) == (b ? b : "");
}

bool HasName(const char* name)
{
    return name && *name;
}

// ---- Blending of one numeric channel (value, 2D vector, colour, 3D vector) ----

template <class Traits>
struct NumericBlend {
    using Value = typename Traits::Value;

    static Value Zero()
    {
        Value v = Traits::Initial();
        for (int c = 0; c < Traits::kComponents; c++)
            Traits::Comp(v, c) = 0.0f;
        return v;
    }
    static Value Scaled(Value v, float s)
    {
        for (int c = 0; c < Traits::kComponents; c++)
            Traits::Comp(v, c) *= s;
        return v;
    }
    static Value Sum(Value a, const Value& b)
    {
        for (int c = 0; c < Traits::kComponents; c++)
            Traits::Comp(a, c) += Traits::Comp(b, c);
        return a;
    }
};

// A blend's sum on one channel: the earlier value e is taken out, the weighted poses are added,
// and weights summing to T < 1 are filled up with (1 - T) e; larger sums are normalised.
template <class Channel, class Traits, class AddPoses>
void BlendNumeric(Channel* channel, int frame, AddPoses addPoses)
{
    using B = NumericBlend<Traits>;
    auto e = channel->GetValue(frame);
    channel->SetValue(frame, B::Zero());
    float total = addPoses();
    if (total <= 1e-6f)
        return;
    if (total < 1.0f) {
        e = B::Scaled(e, 1.0f - total);
        total = 1.0f;
    } else {
        e = B::Zero();
    }
    channel->SetValue(frame, B::Scaled(B::Sum(channel->GetValue(frame), e), 1.0f / total));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The action list
// ---------------------------------------------------------------------------------------------------

const char* QuroLayer::PoseName(int index) const
{
    auto* name = static_cast<RV_String*>(fPoseList[index]);
    return name ? static_cast<const char*>(*name) : "";
}

int QuroLayer::GetPoseID(const char* name) const
{
    if (!name)
        return -1;
    for (int i = 0; i < fPoseList.Count(); i++) {
        if (*static_cast<RV_String*>(fPoseList[i]) == name)
            return i;
    }
    return -1;
}

int QuroLayer::PoseKey(int index) const
{
    return (index >= 0 && index < kMaxPoseKeys) ? fPoseKeys[index] : 0;
}

void QuroLayer::SetPoseKey(int index, int key)
{
    if (index >= 0 && index < kMaxPoseKeys)
        fPoseKeys[index] = key;
}

void QuroLayer::ClearPoseList()
{
    for (int i = 0; i < fPoseList.Count(); i++)
        delete static_cast<RV_String*>(fPoseList[i]);
    fPoseList.Clear();
    fCurrentPose = "";
    for (int32_t& key : fPoseKeys)
        key = 0;
}

// ---------------------------------------------------------------------------------------------------
// Switching, inserting, deleting, renaming
// ---------------------------------------------------------------------------------------------------

void QuroLayer::ActivatePose(const char* name, bool create)
{
    bool change;
    if (HasName(name)) {
        if (!HasPose(name)) {
            if (!create)
                return;
            fPoseList.Add(new RV_String(name));
            if (fPoseList.Count() <= kMaxPoseKeys)
                fPoseKeys[fPoseList.Count() - 1] = 0;
        }
        change = fCurrentPose != name;
        fCurrentPose = name;
    } else {
        name = nullptr;
        change = !fCurrentPose.IsEmpty();
        fCurrentPose = "";
    }
    if (change)
        ForEachChannel(true, [name](AnimChannel* channel) { channel->SetActivePose(name); });
    for (int i = 0; i < CountChildren(); i++)
        Child(i)->ActivatePose(name, true);
}

void QuroLayer::InsertPose(const char* name, int frame, bool byReference)
{
    if (!HasName(name) || fCurrentPose == name)
        return;
    const int f = LayerTime(frame);
    ForEachChannel(true, [&](AnimChannel* channel) {
        if (byReference)
            channel->InsertPoseByReference(name, f);
        else
            channel->InsertPose(name, f);
    });
    for (int i = 0; i < CountChildren(); i++)
        Child(i)->InsertPose(name, frame, byReference);
}

void QuroLayer::DeletePose(const char* name)
{
    if (!HasName(name))
        return;
    const int index = GetPoseID(name);
    if (index >= 0) {
        delete static_cast<RV_String*>(fPoseList.RemoveAt(index));
        // Keys after the removed action move down one place; the last slot keeps its value.
        for (int i = index; i < kMaxPoseKeys - 1; i++)
            fPoseKeys[i] = fPoseKeys[i + 1];
    }
    ForEachChannel(true, [name](AnimChannel* channel) { channel->DeletePose(name); });
    for (int i = 0; i < CountChildren(); i++)
        Child(i)->DeletePose(name);
    if (fCurrentPose == name)
        ActivatePose(nullptr, true);
}

void QuroLayer::RenamePose(const char* oldName, const char* newName)
{
    const int index = GetPoseID(oldName);
    if (index < 0 || !HasName(newName))
        return;
    *static_cast<RV_String*>(fPoseList[index]) = newName;
    ForEachChannel(true, [&](AnimChannel* channel) { channel->RenamePose(oldName, newName); });
    for (int i = 0; i < CountChildren(); i++)
        Child(i)->RenamePose(oldName, newName);
    if (fCurrentPose == oldName)
        ActivatePose(newName, true);
}

int QuroLayer::PoseDuration(const char* name)
{
    int duration = 0;
    ForEachChannel(true, [&](AnimChannel* channel) {
        for (int j = 0; j < channel->PoseCount(); j++) {
            if (SameName(channel->PoseName(j), name) && channel->Pose(j)->Duration() > duration)
                duration = channel->Pose(j)->Duration();
        }
    });
    for (int i = 0; i < CountChildren(); i++) {
        const int child = Child(i)->PoseDuration(name);
        if (child > duration)
            duration = child;
    }
    return duration;
}

// ---------------------------------------------------------------------------------------------------
// Blending
// ---------------------------------------------------------------------------------------------------

void QuroLayer::BlendPoses(int frame, int count, RV_String* names, float* weights)
{
    if (count <= 0 || !names || !weights)
        return;
    bool anyWeight = false;
    for (int k = 0; k < count; k++)
        anyWeight = anyWeight || weights[k] > 1e-6f;
    if (!anyWeight)
        return;
    const int f = LayerTime(frame);

    // A channel takes part when one of its single-frame actions is named with a weight, or when the
    // main timeline is blended in and such an action is named at all.
    auto takesPart = [&](AnimChannel* channel) {
        for (int j = 0; j < channel->PoseCount(); j++) {
            if (channel->Pose(j)->Duration() != 1)
                continue;
            const char* poseName = channel->PoseName(j);
            for (int k = 0; k < count; k++) {
                if (names[k] == poseName && weights[k] >= 1e-6f)
                    return true;
            }
            if (names[0].IsEmpty() && weights[0] >= 1e-6f) {
                for (int m = 1; m < count; m++) {
                    if (names[m] == poseName)
                        return true;
                }
            }
        }
        return false;
    };
    // Adds every weighted pose into the value at f; the total of the weights the channel used.
    auto addPoses = [&](AnimChannel* channel) {
        float total = 0.0f;
        for (int k = 0; k < count; k++) {
            if (weights[k] < 1e-6f)
                continue;
            if (names[k].IsEmpty()) {
                total += channel->AddPose(nullptr, f, weights[k]);
                continue;
            }
            for (int j = 0; j < channel->PoseCount(); j++) {
                if (names[k] == channel->PoseName(j))
                    total += channel->AddPose(names[k], f, weights[k]);
            }
        }
        return total;
    };

    ForEachChannel(true, [&](AnimChannel* channel) {
        if (!takesPart(channel))
            return;
        auto add = [&] { return addPoses(channel); };
        switch (channel->ChannelType()) {
            case CHANNEL_VAL:
                BlendNumeric<AnimVal, AnimValTraits>(static_cast<AnimVal*>(channel), f, add);
                break;
            case CHANNEL_VEC2:
                BlendNumeric<AnimVec2, AnimVec2Traits>(static_cast<AnimVec2*>(channel), f, add);
                break;
            case CHANNEL_COLOR:
                BlendNumeric<AnimColor, AnimColorTraits>(static_cast<AnimColor*>(channel), f, add);
                break;
            case CHANNEL_VEC3:
                BlendNumeric<AnimVec3, AnimVec3Traits>(static_cast<AnimVec3*>(channel), f, add);
                break;
            default:
                addPoses(channel);  // flags and texts take the action over instead of blending
                break;
        }
    });
    for (int i = 0; i < CountChildren(); i++)
        Child(i)->BlendPoses(frame, count, names, weights);
}

// ---------------------------------------------------------------------------------------------------
// Reset and clear
// ---------------------------------------------------------------------------------------------------

void QuroLayer::ResetAnimation(bool recursive)
{
    const int frame = fCurFrame;
    ForEachChannel(false, [frame](AnimChannel* channel) { channel->Reset(frame); });
    if (!recursive)
        return;
    for (int i = 0; i < CountChildren(); i++)
        Child(i)->ResetAnimation(true);
}

void QuroLayer::ClearAnimation(bool recursive)
{
    const int frame = TotalTimingOffset();
    ForEachChannel(false, [frame](AnimChannel* channel) { channel->Clear(frame); });
    if (!recursive)
        return;
    for (int i = 0; i < CountChildren(); i++)
        Child(i)->ClearAnimation(true);
}
