// Actor-wide keying: keys at the current frame (all channels, or rotations and translations
// only), interpolation types and breaks over a frame range (in the current animation layer's key
// lists when one is current), material keys, key reduction and interval keys, the timeline
// operations forwarded to every channel, the merged key list and unique channel names.
#include "QEngine/QEActor3D.h"

#include "Base/BMemory.h"
#include "QEngine/QEAnimationLayer.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QELayerInterp.h"
#include "QEngine/QEMaterialParm.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <cstring>

namespace {

// Edits the key lists of an actor's channels. The range operations run a callback on the channels,
// which asks RangeInterp for the list and its start frame, shifts movie frames into that list's
// own frames and edits it; OnEveryChannel then calls KeysChanged and Interpolate once.
// qeMergeInterpKeys goes the other way, shifting layer keys back to movie frames while gathering
// them in one list. The other actor-wide operations hand the work to channel methods or to the
// movie.
const QESceneObject::ID kMaterialParmKind = 0x280000;

// The key list the range operations edit: the current layer's (null when the channel has none
// there) with the layer's start, else the base list with 0.
QEInterp* RangeInterp(QEParm* channel, int* start)
{
    *start = 0;
    // A channel without a base list is left out even if a layer is current.
    if (channel == nullptr || channel->GetInterp() == nullptr)
        return nullptr;
    QEScene* scene = channel->GetActor() != nullptr ? channel->GetActor()->mScene : nullptr;
    QEAnimationLayer* layer = scene != nullptr ? scene->CurrentLayer() : nullptr;
    if (layer == nullptr)
        return channel->GetInterp();
    *start = layer->GetStartFrame();
    // Can be null with start already set, so callers test the list before using either.
    return channel->FindLayerInterp(layer);
}

enum class RangeKind { kLinear, kSpline, kConstant };

void SetRange(QEParm* channel, int first, int last, RangeKind kind)
{
    // Frames come in as movie frames: with a layer starting at 20, the range 30 to 45 becomes 10
    // to 25. Without a layer, start is 0 and nothing shifts.
    int start = 0;
    QEInterp* interp = RangeInterp(channel, &start);
    if (interp == nullptr)
        return;
    switch (kind) {
        case RangeKind::kLinear:
            interp->SetRangeLinear(first - start, last - start);
            break;
        case RangeKind::kSpline:
            interp->SetRangeSpline(first - start, last - start);
            break;
        case RangeKind::kConstant:
            interp->SetRangeStep(first - start, last - start);
            break;
    }
}

bool IsRotationOrTranslation(QESceneObject::ID type)
{
    // Both ranges are inclusive; ids 0x80027 to 0x80029 lie between them and are turned down.
    return (type >= 0x80024 && type <= 0x80026) || (type >= 0x8002a && type <= 0x8002c);
}

// A range callback on every channel with its two arguments, then the keys changed and the
// channels interpolated.
void OnEveryChannel(QEActor3D* actor, void (*fn)(void*, void*), int32_t a, int32_t b)
{
    // The pair sits on the stack, so a callback may read it during the call but must not keep the
    // pointer.
    int32_t args[2] = {a, b};
    QEForEachChannel(actor, [&](QEParm* p) { fn(p, args); });
    actor->KeysChanged();
    actor->Interpolate();
}

int QEActor3DKeysCurrentFrame()
{
    return gMovie != nullptr ? static_cast<int>(gMovie->GetCurrentFrame()) : 0;
}

}  // namespace

// ---- per-channel callbacks ------------------------------------------------------------------------

void qeParmDelKey(void* channel)
{
    if (auto* p = static_cast<QEParm*>(channel))
        p->DeleteKey(QEActor3DKeysCurrentFrame());
}

void qeParmSetRangeLinear(void* channel, void* range)
{
    // range points to two int32_t, the first and last frame, as OnEveryChannel packs them; null
    // does nothing. The spline and constant callbacks below read it the same way.
    const int32_t* r = static_cast<const int32_t*>(range);
    if (r != nullptr)
        SetRange(static_cast<QEParm*>(channel), r[0], r[1], RangeKind::kLinear);
}

void qeParmSetRangeSpline(void* channel, void* range)
{
    const int32_t* r = static_cast<const int32_t*>(range);
    if (r != nullptr)
        SetRange(static_cast<QEParm*>(channel), r[0], r[1], RangeKind::kSpline);
}

void qeParmSetRangeConstant(void* channel, void* range)
{
    const int32_t* r = static_cast<const int32_t*>(range);
    if (r != nullptr)
        SetRange(static_cast<QEParm*>(channel), r[0], r[1], RangeKind::kConstant);
}

void qeParmSetRangeBreak(void* channel, void* frameAndOn)
{
    const int32_t* f = static_cast<const int32_t*>(frameAndOn);
    int start = 0;
    QEInterp* interp = f != nullptr ? RangeInterp(static_cast<QEParm*>(channel), &start) : nullptr;
    if (interp == nullptr)
        return;
    const int frame = f[0] - start;
    // The list is changed by a toggle, so the state is compared first: asking for a break on a
    // frame that already has one changes nothing.
    if (interp->IsBrokenFrame(frame) != (f[1] != 0))
        interp->ToggleBreakKeyFrame(frame);
}

void MergeActorInterpKeys(QEInterp* dst, QEInterp* src, int offset, bool copyFlags)
{
    if (dst == nullptr || src == nullptr)
        return;
    for (int k = 0; k < src->GetNumbKeys(); ++k) {
        const INTERP_KEY* key = src->GetKey(k);
        // A key lands on its frame plus offset: 5 with offset 20 becomes 25. Its value is not
        // carried over. Flags and slack are read out before AddKey changes dst.
        const int frame = offset + key->frame;
        const uint32_t flags = key->flags;
        const float slack = key->slack;
        dst->AddKey(frame);
        if (!copyFlags)
            continue;
        // The key is looked up again by frame. Where several source lists have a key there, the
        // last one merged with copyFlags sets flags and slack.
        const int index = dst->FindKeyIndex(frame);
        if (index >= 0) {
            dst->GetKey(index)->flags = flags;
            dst->GetKey(index)->slack = slack;
        }
    }
}

void qeMergeInterpKeys(void* channel, void* dst)
{
    auto* p = static_cast<QEParm*>(channel);
    if (p == nullptr || dst == nullptr || p->IsHidden() || p->IsMetaParm())
        return;
    // The channel's base list decides this even when the keys come from a layer; without a base
    // list the flags are copied.
    const bool copyFlags = p->GetInterp() == nullptr || (p->GetInterp()->mFlags & kInterpKeepTypes) == 0;
    QEScene* scene = p->GetActor() != nullptr ? p->GetActor()->mScene : nullptr;
    QEAnimationLayer* layer = scene != nullptr ? scene->CurrentLayer() : nullptr;
    // Adding the start turns layer frames into movie frames. A channel with no list in the layer
    // adds nothing, as the merge ignores null.
    if (layer != nullptr)
        MergeActorInterpKeys(static_cast<QEInterp*>(dst), p->FindLayerInterp(layer), layer->GetStartFrame(),
                             copyFlags);
    else
        MergeActorInterpKeys(static_cast<QEInterp*>(dst), p->GetInterp(), 0, copyFlags);
}

void resetParmValue(QEMaterialParm* channel, const BString& materialName, QEActor3D* actor)
{
    if (channel == nullptr || actor == nullptr)
        return;
    // The channel gets its material name and its actor before VerifyMtl and UpdateValue run. The
    // value is read after them, so the keys and the initial value both take the updated one.
    channel->SetMtlName(materialName.c_str());
    actor->AddParm(channel, false);
    channel->VerifyMtl();
    channel->UpdateValue();
    const float v = channel->GetValue();
    channel->SetValueAllKeys(v);
    channel->SetInitValue(v);
    if (channel->GetInterp() != nullptr)
        channel->GetInterp()->SetRangeLinear(0, QEActor3DKeysCurrentFrame());
    channel->SetTrackingScale(0.01f);
}

bool forceUniqueActorParmName(QEActor3D* actor, const char* name, char* out, bool internal)
{
    if (out == nullptr)
        return false;
    // out needs room for 32 bytes: up to 31 characters and the closing zero. A longer name is cut
    // without being reported as renamed.
    std::strncpy(out, name != nullptr ? name : "", 31);
    out[31] = '\0';
    if (actor == nullptr)
        return false;
    bool renamed = false;
    // Repeats until a whole pass meets no clash, because a changed name may equal that of a
    // channel already passed.
    for (bool clash = true; clash;) {
        clash = false;
        QEForEachChannel(actor, [&](QEParm* p) {
            const char* own = internal ? p->GetInternalName() : p->GetName();
            if (std::strcmp(own, out) == 0) {
                FixSameName(out, own, 32);
                clash = renamed = true;
            }
        });
    }
    return renamed;
}

// ---- actor-wide keys ------------------------------------------------------------------------------

void QEActor3D::AddKeyRotsTransOnly()
{
    // With a limited range whose ends are both -1, no keys are added and KeysChanged is not
    // called.
    if (QEInterp::mInterpLimitedRange && QEInterp::mInterpStartFrame == -1 && QEInterp::mInterpEndFrame == -1)
        return;
    QEForEachChannel(this, [](QEParm* p) {
        if (IsRotationOrTranslation(p->GetType()))
            p->AddKey(-1);
    });
    KeysChanged();
}

void QEActor3D::SetRangeLinear(int first, int last)
{
    OnEveryChannel(this, qeParmSetRangeLinear, first, last);
}

void QEActor3D::SetRangeSpline(int first, int last)
{
    OnEveryChannel(this, qeParmSetRangeSpline, first, last);
}

void QEActor3D::SetRangeConstant(int first, int last)
{
    OnEveryChannel(this, qeParmSetRangeConstant, first, last);
}

void QEActor3D::SetRangeBreak(int frame, bool on)
{
    // Works on a single frame, not a range: the second argument carries the switch as 1 or 0.
    OnEveryChannel(this, qeParmSetRangeBreak, frame, on ? 1 : 0);
}

void QEActor3D::AddMaterialKey(MEMaterial* material)
{
    QEForEachChannel(this, [&](QEParm* p) {
        auto* m = p->IsKindOf(kMaterialParmKind) ? dynamic_cast<QEMaterialParm*>(p) : nullptr;
        // A null material matches nothing. UpdateValue comes before AddKey so that the key takes
        // the updated value.
        if (m != nullptr && material != nullptr && m->mMaterial == material) {
            m->UpdateValue();
            m->AddKey(-1);
        }
    });
    KeysChanged();
}

void QEActor3D::AutoReduceKeys(int first, int last)
{
    // Forwards without calling KeysChanged or Interpolate itself, as do the operations from here
    // to ReverseParmSenses.
    QEForEachChannel(this, [&](QEParm* p) { p->AutoReduceKeys(first, last); });
}

void QEActor3D::CreateIntervalKeys(int first, int last, int interval)
{
    QEForEachChannel(this, [&](QEParm* p) { p->CreateIntervalKeys(first, last, interval); });
}

void QEActor3D::PropagateParmsForwardFrame()
{
    QEForEachChannel(this, [](QEParm* p) { p->PropagateForwardFrame(); });
}

void QEActor3D::PropagateParmsAllFrames()
{
    QEForEachChannel(this, [](QEParm* p) { p->PropagateAllFrames(); });
}

void QEActor3D::PropagateParmsForwardKey()
{
    QEForEachChannel(this, [](QEParm* p) { p->PropagateForwardKey(); });
}

void QEActor3D::PropagateParmsPrevFrame()
{
    QEForEachChannel(this, [](QEParm* p) { p->PropagatePrevFrame(); });
}

void QEActor3D::PropagateParmsBack()
{
    QEForEachChannel(this, [](QEParm* p) { p->PropagateBack(); });
}

void QEActor3D::DeleteParmFrame()
{
    QEForEachChannel(this, [](QEParm* p) { p->DeleteFrame(); });
}

void QEActor3D::ReverseParmSenses()
{
    QEForEachChannel(this, [](QEParm* p) { p->ReverseSense(); });
}

bool QEActor3D::ExpandParms()
{
    QEForEachChannel(this, [](QEParm* p) {
        // After a failed allocation the remaining channels are skipped, while those already
        // expanded stay so. If the flag is set on entry, no channel is expanded and the result is
        // false.
        if (!gMemAllocFailed)
            p->ExpandParm();
    });
    // Brings the merged list to the movie's frame count; this runs after a failure too.
    if (mMergedInterp != nullptr && gMovie != nullptr)
        mMergedInterp->TotalFrames(gMovie->GetNumbFrames());
    KeysChanged();
    return !gMemAllocFailed;
}

void QEActor3D::AddActorKey()
{
    // The key goes through the movie, so without one the call does nothing.
    if (gMovie != nullptr)
        gMovie->AddKey(this, 0);
}
