// QEParm's edits over ranges of keys: reduction, interval keys, moves in time, negation, one
// value at every key, key searches, adding and deleting keys frame by frame. Range edits work on
// the current layer's interpolator when the channel is in that layer, in layer frames.
#include "Base/BGeom.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEAnimationLayer.h"
#include "QEngine/QEAnimationLayerManager.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QELayerInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <cmath>
#include <vector>

namespace {
const char kQEParmKeyEditFile[] = "QEngine/QEParmKeyEdit";

// One flag per propagating edit, so that a mirror pair does not bounce forever.
bool sUpdatingAutoReduce = false;
bool sUpdatingOffset = false;

// Moves the scene to another frame and leaves the other frame settings to the "unchanged"
// constants. Without a movie nothing moves, and TimelineFrame answers 0, so the save and restore
// pairs below still run.
void MoveTimeline(float frame)
{
    if (gMovie != nullptr)
        gMovie->SetCurrentFrame(frame, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
}

float TimelineFrame()
{
    return gMovie != nullptr ? gMovie->GetCurrentFrame() : 0.0f;
}

// Before the first key, a key at frame takes the first key's value and data; then frame is keyed.
void EnsureKeyed(QEInterp* t, int frame)
{
    if (t->GetNumbKeys() > 0 && frame < t->GetKey(0)->frame) {
        // Copied by value, since a pointer to the first key would no longer name the same record
        // once SetKeyFrame has put a new key before it.
        const INTERP_KEY first = *t->GetKey(0);
        if (t->SetKeyFrame(frame, first.value) == 0) {
            // The new key lies before all the others, so it is now key 0. With a first key at 10
            // and frame 4, the key at 4 gets the value and data of the key at 10.
            INTERP_KEY* k = t->GetKey(0);
            k->flags = first.flags;
            k->fullValue = first.fullValue;
            k->deltaValue = first.deltaValue;
            t->FlagPiecesStale();
        }
    }
    t->AddKey(frame);
}
}  // namespace

// Squares the cross product and divides by the squared length of a-b, using x and y alone. For a
// (0,0), b (10,0) and p (5,2), c is 20 and n is 100, giving 400 / 100 = 4, the square of the
// distance 2. When a and b coincide the answer is 0, so p counts as on the line.
float Vertex2ToLineSquareDistance(VERTEX& p, VERTEX& a, VERTEX& b)
{
    const float c = (p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y);
    const float n = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    return n == 0.0f ? 0.0f : c * c / n;
}

// Callers subtract the offset from a scene frame to get a frame of the returned list, and add it
// to go back. It is 0 for the base list, which may itself be null.
QEInterp* QEParm::TargetInterp(int* offset) const
{
    *offset = 0;
    QEAnimationLayer* layer = CurrentLayer();
    if (layer != nullptr) {
        if (QELayerInterp* li = FindLayerInterp(layer)) {
            *offset = layer->mStartFrame;
            return li;
        }
    }
    return mInterp;
}

void QEParm::AddKeyRange(int first, int last)
{
    for (int f = first; f <= last; ++f)
        AddKey(f);
}

void QEParm::DeleteKeyRange(int first, int last)
{
    for (int f = last; f >= first; --f)
        DeleteKey(f);
}

void QEParm::DeleteLayerKeyRange(QEAnimationLayer* layer, int first, int last)
{
    for (int f = last; f >= first; --f)
        DeleteLayerKey(layer, f);
}

// SetValue acts at the current frame, so the timeline visits each base key in turn. During the
// loop no layer is current and kSceneCurrentLayerOnly is set; both are put back afterwards.
void QEParm::SetValueAllKeys(float value)
{
    if (mInterp == nullptr)
        return;
    const float back = TimelineFrame();
    QEAnimationLayerManager* manager = mScene != nullptr ? mScene->mLayerManager : nullptr;
    QEAnimationLayer* layer = manager != nullptr ? manager->GetCurrentLayer() : nullptr;
    // Keeps just this one bit, so that any other scene flag changed during the loop survives the
    // restore at the end.
    const uint32_t layerOnly = mScene != nullptr ? (mScene->mFlags & kSceneCurrentLayerOnly) : 0;
    if (manager != nullptr)
        manager->SetCurrentLayer(static_cast<QEAnimationLayer*>(nullptr));
    if (mScene != nullptr)
        mScene->mFlags |= kSceneCurrentLayerOnly;
    for (int i = 0; i < mInterp->GetNumbKeys(); ++i) {
        MoveTimeline(static_cast<float>(mInterp->GetKey(i)->frame));
        SetValue(value);
    }
    MoveTimeline(back);
    if (manager != nullptr)
        manager->SetCurrentLayer(layer);
    if (mScene != nullptr)
        mScene->mFlags = (mScene->mFlags & ~kSceneCurrentLayerOnly) | layerOnly;
}

bool QEParm::IsValueAllKeys(float value)
{
    if (mInterp == nullptr)
        return true;
    const float back = TimelineFrame();
    for (int i = 0; i < mInterp->GetNumbKeys(); ++i) {
        MoveTimeline(static_cast<float>(mInterp->GetKey(i)->frame));
        // Written as a negated equality, so a NaN counts as different. A channel without keys
        // answers true.
        if (!(GetValue() == value)) {
            MoveTimeline(back);
            return false;
        }
    }
    MoveTimeline(back);
    return true;
}

void QEParm::NegateValueRange(float first, float last)
{
    if (mInterp == nullptr)
        return;
    const float back = TimelineFrame();
    for (int i = 0; i < mInterp->GetNumbKeys(); ++i) {
        const float f = static_cast<float>(mInterp->GetKey(i)->frame);
        if (f < first || f > last)
            continue;
        MoveTimeline(f);
        SetValue(-GetValue());
    }
    MoveTimeline(back);
}

// The caller presets the frame with an upper bound, and a key replaces it only when it is nearer.
// Passing the same pointer to several channels therefore leaves the nearest key of them all. At
// frame 10 in a layer starting at 4, with a bound of 100 and the next key at layer frame 9, 6 < 9
// < 96 holds and the result is 13.
void QEParm::FindNextKey(void* frame)
{
    int32_t* best = static_cast<int32_t*>(frame);
    if (best == nullptr)
        return;
    const int c = static_cast<int>(TimelineFrame());
    int o = 0;
    QEInterp* t = TargetInterp(&o);
    if (t == nullptr)
        return;
    const int k = t->NextKey(c - o);
    if (c - o < k && k < *best - o)
        *best = k + o;
}

void QEParm::FindPrevKey(void* frame)
{
    int32_t* best = static_cast<int32_t*>(frame);
    if (best == nullptr)
        return;
    const int c = static_cast<int>(TimelineFrame());
    int o = 0;
    QEInterp* t = TargetInterp(&o);
    if (t == nullptr)
        return;
    // PrevKey answers the frame itself when no key lies before it: that is no key.
    const int k = t->PrevKey(c - o);
    if (k < c - o && k > *best - o)
        *best = k + o;
}

void QEParm::AutoReduceKeys(int first, int last)
{
    if (mInterp == nullptr || mInterp->GetNumbKeys() < 3)
        return;
    int o = 0;
    QEInterp* t = TargetInterp(&o);
    const int s0 = first - o;
    const int e0 = last - o;
    const int n = t->GetNumbKeys();
    int s = 0;
    int e = n - 1;
    // Narrows the work to keys s to e. With keys at 0, 10, 20 and 30, a range of 12 to 25 gives s
    // = 1 and e = 2; that is two keys, too few to drop one between them.
    for (int i = 0; i <= n - 2; ++i)
        if (s0 < t->GetKey(i + 1)->frame) {
            s = i;
            break;
        }
    for (int i = 0; i <= n - 2; ++i)
        if (e0 < t->GetKey(i + 1)->frame) {
            e = i;
            break;
        }
    if (e - s + 1 >= 3) {
        auto point = [t](int i) {
            return VERTEX{static_cast<float>(t->GetKey(i)->frame), t->GetKey(i)->value, 0.0f};
        };
        VERTEX p = point(s);
        VERTEX q = point(s + 1);
        // Frames are collected first and deleted after the scan, because a deletion would shift
        // the indices that point() reads.
        std::vector<int> doomed;
        for (int i = s + 2; i <= e; ++i) {
            VERTEX k = point(i);
            // The limit is compared with a squared distance. While keys stay near the line through
            // p and q, each key before them is dropped; the first key off the line starts a new
            // line from its predecessor, which stays. Keys (0,0), (1,1), (2,2), (3,0) with a limit
            // of 0.01 lose just the key at 1.
            if (Vertex2ToLineSquareDistance(k, p, q) <= ReductionError()) {
                doomed.push_back(t->GetKey(i - 1)->frame);
            } else {
                p = point(i - 1);
                q = k;
            }
        }
        for (int frame : doomed)
            t->DeleteKey(frame);
        const float steep = 50.0f * ReductionError();
        // This pass covers the whole list, not just the range, since any neighbouring keys may be
        // steep.
        for (int k = 0; k + 1 < t->GetNumbKeys(); ++k) {
            const INTERP_KEY* a = t->GetKey(k);
            const INTERP_KEY* b = t->GetKey(k + 1);
            const float slope = (b->value - a->value) / static_cast<float>(b->frame - a->frame);
            if (std::fabs(slope) > steep && (a->flags & kKeySpline))
                t->SetKeyFlag(k, static_cast<int>(kKeySpline | kKeyBreak));
        }
    }
    if (mLinked != nullptr && !sUpdatingAutoReduce) {
        sUpdatingAutoReduce = true;
        mLinked->AutoReduceKeys(first, last);
        sUpdatingAutoReduce = false;
    }
}

void QEParm::CreateIntervalKeys(int first, int last, int interval)
{
    if (mInterp == nullptr || first >= last)
        return;
    int o = 0;
    QEInterp* t = TargetInterp(&o);
    const int s = first - o;
    EnsureKeyed(t, s);
    // The counter is 0 on frames to key. Range 0 to 10 with interval 3 keys 0, 3, 6 and 9 and
    // clears the frames between; frame 10 itself is not touched. An interval of 1 or less keys
    // every frame before the last.
    int c = interval > 1 ? 1 : 0;
    for (int f = s + 1; f <= s + (last - first) - 1; ++f) {
        if (c == 0)
            EnsureKeyed(t, f);
        else
            t->DeleteKey(f);
        if (++c >= interval)
            c = 0;
    }
}

void QEParm::OffsetKeys(int first, int last, int offset, unsigned char keepSource)
{
    if (offset == 0)
        return;
    const float back = TimelineFrame();
    int o = 0;
    QEInterp* t = TargetInterp(&o);
    if (t == nullptr)
        return;
    if (t != mInterp) {
        // The layer must reach the farthest destination: moving 10 to 20 by -5 includes frame 5,
        // moving it by 5 includes frame 25.
        CurrentLayer()->IncludeFrame(static_cast<float>(offset + (offset < 0 ? first : last)));
        // Growing the layer earlier moves its start: the layer frames follow it.
        o = CurrentLayer()->mStartFrame;
    }
    // The link is taken off during the move, so nothing that looks at it meanwhile reaches the
    // partner; the partner is moved explicitly below.
    QEParm* linked = mLinked;
    mLinked = nullptr;
    PB_ASSERT(first - o >= 0, kQEParmKeyEditFile);
    t->OffsetKeys(first - o, last - o, offset, keepSource);
    mLinked = linked;
    if (mActor != nullptr)
        mActor->KeysChanged();
    if (mLinked != nullptr && !sUpdatingOffset) {
        sUpdatingOffset = true;
        mLinked->OffsetKeys(first, last, offset, keepSource);
        sUpdatingOffset = false;
    }
    MoveTimeline(back);
}
