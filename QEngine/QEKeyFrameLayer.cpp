/*
 * Keeps, for one animation layer, a key interpolator per animated channel and merges such layers
 * into each other. Key frames are stored relative to the layer's start, so code that compares
 * layers or moves the movie first converts them to absolute frames. Each key carries the value in
 * force plus a full and a delta form, which lets the edit type change without loss once
 * UpdateKeysForAllEditTypes has refreshed them. The layer owns its interpolators but not the
 * channels, and the object list, the interpolator list and the channel's own list must change
 * together.
 */
#include "QEngine/QEKeyFrameLayer.h"

#include "Base/BFile.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEAnimationLayerManager.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QELayerInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <new>

namespace {
const char kQEKeyFrameLayerFile[] = "QEngine/QEKeyFrameLayer";

// Removes the first slot holding item; shrinks the storage to the count when it falls below half
// the capacity. False when the item is not listed.
template <class T>
bool RemoveAndShrink(BArray<T>& list, T item)
{
    for (int32_t i = 0; i < list.Count(); ++i) {
        if (list[i] == item) {
            list.RemoveAt(i);
            // With a capacity of 32, a removal that leaves 16 items keeps the storage and one that
            // leaves 15 shrinks it.
            if (list.Count() < list.Capacity() / 2)
                list.Resize(list.Count(), true);
            return true;
        }
    }
    return false;
}

int TimelineFrameCount()
{
    // Without a movie the count is 0, so callers get an empty timeline and not an error.
    return gMovie != nullptr ? gMovie->GetNumbFrames() : 0;
}

// The channel a merged layer's interpolator drives; every listed interpolator should have one.
QEParm* SourceChannel(QELayerInterp* o)
{
    QEParm* p = o != nullptr ? o->mChannel : nullptr;
    PB_ASSERT(p != nullptr, kQEKeyFrameLayerFile);
    return p;
}
}  // namespace

QEKeyFrameLayer::QEKeyFrameLayer(const char* name, QEScene* scene)
    : QEAnimationLayer(name, scene), mInterps(8, 32)
{
    mKind = kKeyFrameKind;
}

QEKeyFrameLayer::~QEKeyFrameLayer()
{
    // Each interpolator's end makes its channel drop it from the channel's list.
    for (int32_t i = 0; i < mInterps.Count(); ++i) {
        QELayerInterp* li = mInterps[i];
        // The slot and the back pointer are cleared before the delete, so nothing that runs during
        // the interpolator's end can reach this layer through it, or find the dying interpolator
        // in the list.
        mInterps[i] = nullptr;
        if (li != nullptr) {
            li->mLayer = nullptr;
            delete li;
        }
    }
    mInterps.RemoveAll();
    mObjects.RemoveAll();
}

// Swaps in the stored form of each key. Over an underlying value of 10, a key with full 15 and
// delta 5 goes from 15 to 5 on replace to add, and back to 15 on the return. Changes from or to
// weighted add leave the key values alone.
void QEKeyFrameLayer::SetEditType(EditType t)
{
    if (t == mEditType)
        return;
    for (int32_t i = 0; i < mInterps.Count(); ++i) {
        QELayerInterp* li = mInterps[i];
        if (li == nullptr)
            continue;
        for (int k = 0; k < li->GetNumbKeys(); ++k) {
            INTERP_KEY* key = li->GetKey(k);
            if (mEditType == kReplace && t == kAdd)
                key->value = key->deltaValue;
            else if (mEditType == kAdd && t == kReplace)
                key->value = key->fullValue;
        }
        // The values were written directly into the keys, so the interpolator has to be told that
        // its computed pieces no longer match.
        li->FlagPiecesStale();
    }
    // Assigned last, because the loop still needs the old type to choose the conversion.
    mEditType = t;
}

// When the switch is off, neither the keys nor the frame range changes.
bool QEKeyFrameLayer::IncludeFrame(float x)
{
    if (!msIncludeFrames)
        return false;
    // Keys are relative to the start, so they are pushed back by the distance the start moves
    // forward in time. With start 10 and x = 4, a key at 5 (absolute 15) goes to 11, and 4 + 11 is
    // 15 again. This must precede the base call, since the distance comes from the old start.
    if (x < static_cast<float>(mStartFrame) && mInterps.Count() > 0) {
        const int d = static_cast<int>(static_cast<float>(mStartFrame) - x);
        for (int32_t i = 0; i < mInterps.Count(); ++i)
            if (mInterps[i] != nullptr)
                mInterps[i]->OffsetKeys(0, TimelineFrameCount(), d, false);
    }
    return QEAnimationLayer::IncludeFrame(x);
}

void QEKeyFrameLayer::AutoAdjustLength()
{
    for (int32_t i = 0; i < mInterps.Count(); ++i) {
        QELayerInterp* li = mInterps[i];
        if (li == nullptr)
            continue;
        // The start is read anew for each key because IncludeFrame may move it and shift the keys.
        // With start 10, a key at -3 asks for frame 7, after which the keys are shifted by 3 and
        // that key sits at 0. The sum is taken in 64 bits to avoid integer overflow.
        for (int k = 0; k < li->GetNumbKeys(); ++k)
            IncludeFrame(static_cast<float>(int64_t{mStartFrame} + li->GetKey(k)->frame));
    }
}

// The result tells whether a block was attempted: 0 for a weighted add layer or no file, else 1. A
// failed write shows only in gSaveDiskProblem, so callers must look there as well.
int QEKeyFrameLayer::DoSave(BFile* file)
{
    if (mEditType == kWeightedAdd || file == nullptr)
        return 0;
    if (!file->printf("\nkeyLayer %s\n\t{\n", mName))
        gSaveDiskProblem = 1;
    WriteLayerInfo(file);
    if (!file->printf("\t}\n"))
        gSaveDiskProblem = 1;
    return 1;
}

// Accepts channels only and gives null for other objects or when memory runs out. It does not test
// for duplicates; callers check IsObjectIncluded first, otherwise the channel would be listed
// twice.
QELayerInterp* QEKeyFrameLayer::AddObject(QESceneObject* object)
{
    QEParm* channel = dynamic_cast<QEParm*>(object);
    if (channel == nullptr)
        return nullptr;
    QELayerInterp* li = new (std::nothrow) QELayerInterp(this, channel);
    if (li == nullptr)
        return nullptr;
    // The layer's interpolator takes over the flags of the channel's base interpolator, with the
    // layer flag added.
    if (channel->GetInterp() != nullptr)
        li->mFlags = channel->GetInterp()->mFlags | kInterpLayer;
    mObjects.Append(channel);
    mInterps.Append(li);
    channel->AddLayeredInterpolator(li);
    return li;
}

// Seeds the layer from the channel's base keys between from and to, both included, and rebases
// them: with from = 20 a key at 25 is stored at 5. Gives -1 without a channel or base
// interpolator, -2 when memory runs out and 0 on success.
int QEKeyFrameLayer::AddParmObject(QEParm* p, long from, long to)
{
    PB_ASSERT(p != nullptr, kQEKeyFrameLayerFile);
    if (p == nullptr || p->GetInterp() == nullptr)
        return -1;
    QELayerInterp* li = new (std::nothrow) QELayerInterp(this, p);
    if (li == nullptr)
        return -2;
    QEInterp* base = p->GetInterp();
    for (int k = 0; k < base->GetNumbKeys(); ++k) {
        const INTERP_KEY src = *base->GetKey(k);
        if (src.frame < from || src.frame > to)
            continue;
        const int i = li->SetKeyFrame(static_cast<int>(src.frame - from), src.value);
        if (i < 0)
            continue;
        li->SetKeyFlag(i, static_cast<int>(src.flags));
        li->SetKeySlack(i, src.slack);
        const float below = p->GetValueBelowLayer(this);
        li->GetKey(i)->fullValue = src.value;
        li->GetKey(i)->deltaValue = src.value - below;
    }
    // Listed and handed to the channel only now, so the channel does not see this interpolator
    // while its keys are being filled in.
    mObjects.Append(p);
    mInterps.Append(li);
    p->AddLayeredInterpolator(li);
    return 0;
}

// Returns 0 whether or not something was removed. The search runs from the end, so of two entries
// for one channel the later interpolator goes first.
int QEKeyFrameLayer::RemoveObject(QESceneObject* object)
{
    if (object == nullptr)
        return 0;
    QELayerInterp* li = nullptr;
    for (int32_t i = mInterps.Count() - 1; i >= 0 && li == nullptr; --i)
        if (mInterps[i] != nullptr && static_cast<QESceneObject*>(mInterps[i]->mChannel) == object)
            li = mInterps[i];
    if (li == nullptr)
        return 0;
    // Both lists drop their entry before the delete, then the channel lets go, so no list is left
    // holding a dangling pointer. The asserts check that the object list and the interpolator list
    // were still in step.
    const bool listed = RemoveAndShrink(mObjects, object);
    PB_ASSERT(listed, kQEKeyFrameLayerFile);
    const bool owned = RemoveAndShrink(mInterps, li);
    PB_ASSERT(owned, kQEKeyFrameLayerFile);
    if (li->mChannel != nullptr)
        li->mChannel->RemoveLayeredInterpolator(li);
    li->mLayer = nullptr;
    delete li;
    return 0;
}

void QEKeyFrameLayer::Clear()
{
    // Goes backwards because each removal shortens the list, and tests the index again in case the
    // list has become shorter than expected.
    for (int32_t i = mObjects.Count() - 1; i >= 0; --i)
        if (i < mObjects.Count())
            RemoveObject(mObjects[i]);
}

// Gives the first entry for the channel and passes over empty slots. The result still belongs to
// the layer; null means the channel is not in it.
QELayerInterp* QEKeyFrameLayer::FindInterp(QEParm* channel) const
{
    for (int32_t i = 0; i < mInterps.Count(); ++i)
        if (mInterps[i] != nullptr && mInterps[i]->mChannel == channel)
            return mInterps[i];
    return nullptr;
}

// Searches from the end, as RemoveObject does, so it differs from FindInterp only when a channel
// is listed twice. An empty slot counts as an error here.
QELayerInterp* QEKeyFrameLayer::FindLayerInterp(QEParm* channel) const
{
    for (int32_t i = mInterps.Count() - 1; i >= 0; --i) {
        PB_ASSERT(mInterps[i] != nullptr, kQEKeyFrameLayerFile);
        if (mInterps[i] != nullptr && mInterps[i]->mChannel == channel)
            return mInterps[i];
    }
    return nullptr;
}

// Fills in the form of each key that the present edit type does not use, which SetEditType later
// relies on. Over an underlying value of 10, an add key of 5 gets the full value 15, and a replace
// key of 15 gets the delta 5. Weighted add layers are skipped.
void QEKeyFrameLayer::UpdateKeysForAllEditTypes()
{
    if (gMovie == nullptr || (mEditType != kReplace && mEditType != kAdd))
        return;
    const int back = static_cast<int>(gMovie->GetCurrentFrame());
    for (int32_t i = 0; i < mInterps.Count(); ++i) {
        QELayerInterp* li = mInterps[i];
        if (li == nullptr)
            continue;
        for (int k = 0; k < li->GetNumbKeys(); ++k) {
            // The value below the layer depends on the movie's frame, so the movie is moved to
            // each key in turn. That makes the pass costly on long layers, and the frame has to be
            // put back at the end.
            gMovie->SetCurrentFrame(static_cast<float>(int64_t{mStartFrame} + li->GetKey(k)->frame),
                                    kFrameUnchanged, kFrameNoInterpolation, kFrameUpdateMaterials);
            const float below = li->mChannel != nullptr ? li->mChannel->GetValueBelowLayer(this) : 0.0f;
            const float value = li->GetKey(k)->value;
            if (mEditType == kAdd)
                li->SetKeyFullValue(k, below + value);
            else
                li->SetKeyDeltaValue(k, value - below);
        }
    }
    gMovie->SetCurrentFrame(static_cast<float>(back), kFrameUnchanged, kFrameNoInterpolation,
                            kFrameUpdateMaterials);
}

// Merges the other layer's keys into this one without altering the other layer. A replace layer
// overrides the keys it covers; an add or weighted add layer is summed in, scaled by its weight.
// On false after a failed allocation, the channels handled before it stay merged.
bool QEKeyFrameLayer::AbsorbLayer(QEKeyFrameLayer* other, bool endKey)
{
    if (other == nullptr)
        return false;
    // This layer's range is the window for the transfers below: source keys that fall outside it
    // are dropped, and the range is not extended to hold them.
    const int first = mStartFrame;
    const int last = mEndFrame;
    const int srcStart = other->mStartFrame;
    const int srcEnd = other->mEndFrame;
    float w = 1.0f;
    if (other->mEditType == kReplace) {
        for (int32_t i = 0; i < other->mInterps.Count(); ++i) {
            QELayerInterp* o = other->mInterps[i];
            QEParm* p = SourceChannel(o);
            if (p == nullptr)
                continue;
            if (IsObjectIncluded(p)) {
                QELayerInterp* mine = FindInterp(p);
                if (mine != nullptr)
                    ReplaceInterpKeys(o, mine, 1.0f, srcStart, srcEnd, first, last);
            } else {
                QELayerInterp* made = AddObject(p);
                if (made == nullptr)
                    return false;
                CopyInterpKeys(o, made, 1.0f, srcStart, srcEnd, first, last);
            }
        }
    } else if (other->mEditType == kAdd || other->mEditType == kWeightedAdd) {
        w = other->mEditType == kAdd ? 1.0f : other->mWeight;
        for (int32_t i = 0; i < other->mInterps.Count(); ++i) {
            QELayerInterp* o = other->mInterps[i];
            QEParm* p = SourceChannel(o);
            if (p == nullptr)
                continue;
            if (IsObjectIncluded(p)) {
                MergeInterpKeys(o, FindInterp(p), w, srcStart, srcEnd, first, last);
            } else {
                // Plain, without the channel's interpolator flags.
                QELayerInterp* made = new (std::nothrow) QELayerInterp(this, p);
                if (made == nullptr)
                    return false;
                mObjects.Append(p);
                mInterps.Append(made);
                p->AddLayeredInterpolator(made);
                CopyInterpKeys(o, made, w, srcStart, srcEnd, first, last);
            }
        }
    } else {
        PB_ASSERT(false, kQEKeyFrameLayerFile);
        return false;
    }
    // Carries the source's last key to this layer's final frame, adding its weighted value to what
    // is there: an existing 10 with a source value of 4 at weight 0.5 gives 12. Channels without
    // source keys are left out.
    if (endKey) {
        if (other->mEditType != kWeightedAdd) {
            PB_ASSERT(false, kQEKeyFrameLayerFile);
            w = 1.0f;
        }
        for (int32_t i = 0; i < other->mInterps.Count(); ++i) {
            QELayerInterp* o = other->mInterps[i];
            QEParm* p = SourceChannel(o);
            if (p == nullptr || !IsObjectIncluded(p) || o->GetNumbKeys() == 0)
                continue;
            const INTERP_KEY z = *o->GetKey(o->GetNumbKeys() - 1);
            for (int32_t j = 0; j < mInterps.Count(); ++j) {
                QELayerInterp* t = mInterps[j];
                if (t == nullptr || t->mChannel != p)
                    continue;
                const int k = t->AddKey(mEndFrame - mStartFrame);
                if (k < 0)
                    continue;
                INTERP_KEY* key = t->GetKey(k);
                key->flags = z.flags;
                key->slack = z.slack;
                key->spare = z.spare;
                key->value = key->value + w * z.value;
                key->fullValue = w * z.fullValue;
                key->deltaValue = w * z.deltaValue;
                t->FlagPiecesStale();
            }
        }
    }
    return true;
}

void QEKeyFrameLayer::SetupKeysFromPoseSet(long, char*, char*, bool)
{
    PB_ASSERT(false, kQEKeyFrameLayerFile);
}

// ---- key transfers -------------------------------------------------------------------------------

void CopyInterpKeys(QEInterp* src, QEInterp* dst, float scale, int srcStart, int, int first, int last)
{
    if (src == nullptr || dst == nullptr)
        return;
    for (int k = 0; k < src->GetNumbKeys(); ++k) {
        const INTERP_KEY key = *src->GetKey(k);
        const int f = srcStart + key.frame;
        if (f < first || f > last)
            continue;
        const int i = dst->SetKeyFrame(f - first, scale * key.value);
        if (i < 0)
            continue;
        dst->GetKey(i)->fullValue = scale * key.fullValue;
        dst->GetKey(i)->deltaValue = scale * key.deltaValue;
        dst->SetKeyFlag(i, static_cast<int>(key.flags));
        dst->SetKeySlack(i, key.slack);
    }
}

void ReplaceInterpKeys(QEInterp* src, QEInterp* dst, float scale, int srcStart, int srcEnd, int first,
                       int last)
{
    if (src == nullptr)
        return;
    PB_ASSERT(dst != nullptr, kQEKeyFrameLayerFile);
    if (dst == nullptr)
        return;
    // Runs backwards because deleting a key moves the later ones down. DeleteKey takes a frame,
    // not an index, so the frame is read before the call.
    for (int k = dst->GetNumbKeys() - 1; k >= 0; --k) {
        if (k >= dst->GetNumbKeys())
            continue;
        const int frame = dst->GetKey(k)->frame;
        // Converts the other way, from the destination's frames to the source's: 15 + 20 - 30 is
        // 5. Only keys inside the source's span go; those before and after it survive.
        if (src->IsFrameIncluded(static_cast<float>(frame + first - srcStart)))
            dst->DeleteKey(frame);
    }
    CopyInterpKeys(src, dst, scale, srcStart, srcEnd, first, last);
}

void MergeInterpKeys(QEInterp* src, QEInterp* dst, float scale, int srcStart, int, int first, int last)
{
    if (src == nullptr)
        return;
    PB_ASSERT(dst != nullptr, kQEKeyFrameLayerFile);
    if (dst == nullptr || last < first)
        return;
    // Walks every frame of the window but writes only where either side has a key, so the result
    // has the keys of both and no others in between.
    for (int f = first; f <= last; ++f) {
        const int k = f - first;
        const int s = f - srcStart;
        if (src->FindKeyIndex(s) < 0 && dst->FindKeyIndex(k) < 0)
            continue;
        // A layer acts only within its key span, so outside it adds nothing.
        const float layerValue =
            src->IsFrameIncluded(static_cast<float>(s)) ? src->FrameValue(static_cast<float>(s)) : 0.0f;
        // The destination is evaluated before its key is set, so the sum uses its value from
        // before this write: 10 plus a source value of 4 at scale 0.5 stores 12.
        dst->SetKeyFrame(k, scale * layerValue + dst->FrameValue(static_cast<float>(k)));
    }
}

// Gives the channel's interpolator on the scene's current layer, adding the channel when needed.
// Null means there is no scene, no current layer, a layer of another kind, or that the channel
// could not be added. The layer keeps ownership, so callers must not delete the result.
QELayerInterp* LayerFindOrCreateInterp(QEScene* scene, QEParm* channel)
{
    if (scene == nullptr)
        return nullptr;
    QEAnimationLayer* current = scene->CurrentLayer();
    PB_ASSERT(scene->mLayerManager != nullptr && current != nullptr, kQEKeyFrameLayerFile);
    // The kind test is what makes the static cast below valid.
    if (current == nullptr || !current->IsKeyFrameLayer())
        return nullptr;
    QEKeyFrameLayer* layer = static_cast<QEKeyFrameLayer*>(current);
    if (!layer->IsObjectIncluded(channel) && layer->AddObject(channel) == nullptr)
        return nullptr;
    return layer->FindInterp(channel);
}
