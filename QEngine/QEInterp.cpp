/*
 * Keeps a list of keys for one animated number and works out the values between them by two
 * separate routes. FrameValue answers for a single frame from the values stored in the keys, using
 * curve pieces that are built on demand and reused until an edit marks them stale.
 * InterpolateValues fills a caller's per-frame array instead: it takes the values at key frames
 * from that array, and only the frames, types, breaks and slack from the keys. Searches and fills
 * rely on keys in ascending frame order, so code that changes mKeys must keep that order and call
 * MarkStale.
 */
#include "QEngine/QEInterp.h"

#include "Base/BAcmSpline.h"
#include "Base/BFile.h"
#include "Base/BSpline.h"
#include "Base/BTCBSpline.h"
#include "QEngine/QEAnimationLayer.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Both evaluation routes read this: with it set, the stretch after the last key leads back to the
// first key instead of holding the last value. IterateInterpolate switches it off for the length
// of its own recursive call.
bool gLoopInterp = false;

// While this is set, FrameValue picks its key only from those lying between the start and end
// frames, both included. The array route does not look at it.
bool QEInterp::mInterpLimitedRange = false;
int32_t QEInterp::mInterpStartFrame = 0;
int32_t QEInterp::mInterpEndFrame = 0;
bool QEInterp::mDisAllowCreateLayerKeys = false;

namespace {

// The timeline frame of a layer interpolator's key frame 0 while the engine's scene has a current
// layer: the timeline-as-cursor edits move the timeline to scene frames.
int CursorOffset(const QEInterp* interp)
{
    if ((interp->mFlags & kInterpLayer) == 0 || QEScene::msCurrentScene == nullptr)
        return 0;
    const QEAnimationLayer* layer = QEScene::msCurrentScene->CurrentLayer();
    return layer != nullptr ? layer->mStartFrame : 0;
}

// The timeline's frame count; 0 without a timeline, which turns off every end-of-timeline rule.
int FrameCount()
{
    return gMovie != nullptr ? gMovie->GetNumbFrames() : 0;
}

// The full value starts out equal to the value and the delta at zero, so a new key gives sensible
// answers to FrameLayerValue before either has been set.
INTERP_KEY MakeKey(int frame, uint32_t flags, float slack, float value)
{
    INTERP_KEY key;
    key.frame = frame;
    key.flags = flags;
    key.slack = slack;
    key.value = value;
    key.fullValue = value;
    key.deltaValue = 0.0f;
    key.spare = 0;
    return key;
}

// fullValue and deltaValue take no part, so two keys that differ only in their layer values count
// as the same.
bool SameKey(const INTERP_KEY& a, const INTERP_KEY& b)
{
    // Plain comparisons, so that a NaN differs from itself.
    return a.frame == b.frame && a.flags == b.flags && a.slack == b.slack && a.value == b.value &&
           a.spare == b.spare;
}

}  // namespace

// The use count starts at zero, so each holder, the first one included, has to call IncrementUse.
// A layer interpolator starts with no keys at all; any other gets a key at frame 0 straight away.
QEInterp::QEInterp(bool layer)
    : mFlags(layer ? kInterpLayer : 0u),
      mUseCount(0),
      mValueArrayLength(0),
      mHasUndo(false),
      mSplinesStale(true),
      mTCBsStale(true)
{
    if (!layer)
        AddDefaultKey();
}

QEInterp::~QEInterp() = default;

// Replaces the whole list with one spline key of value 0 at frame 0. Methods that find a non-layer
// interpolator empty call this to restore the rule that it has at least one key.
void QEInterp::AddDefaultKey()
{
    mKeys.assign(1, MakeKey(0, kKeySpline, 1.0f, 0.0f));
    MarkStale();
}

// Only flags the pieces. The rebuild waits until FrameValue next needs a curve, so a long series
// of edits costs one rebuild.
void QEInterp::MarkStale()
{
    mSplinesStale = true;
    mTCBsStale = true;
}

QEInterp* QEInterp::IncrementUse()
{
    ++mUseCount;
    return this;
}

// Deletes the object when the last use goes, and also when the count was still zero. The
// interpolator must therefore live on the heap, and the caller must not touch it after this call.
void QEInterp::DecrementUse()
{
    if (mUseCount-- <= 1)
        delete this;
}

// ---- search --------------------------------------------------------------------------------------

int QEInterp::FindKeyIndex(int frame) const
{
    for (int i = 0; i < GetNumbKeys(); ++i) {
        if (mKeys[i].frame == frame)
            return i;
        // Keys ascend by frame, so once a later one turns up the frame cannot be found any more.
        if (mKeys[i].frame > frame)
            break;
    }
    return -1;
}

// Gives the key whose span holds the frame, that is the last key at or before it, or -1 when the
// frame lies before the first key. With keys at 0, 10 and 20, frame 15 gives index 1.
int QEInterp::FindValidKeyIndex(int frame) const
{
    int found = -1;
    for (int i = 0; i < GetNumbKeys() && mKeys[i].frame <= frame; ++i)
        found = i;
    return found;
}

// This is more than a lookup: with a timeline present it first fits the keys to its length, which
// can move or delete keys and marks the curves stale. With no later key it returns the frame it
// was given.
int QEInterp::NextKey(int frame)
{
    if (gMovie != nullptr)
        TotalFrames(FrameCount());
    for (const INTERP_KEY& key : mKeys)
        if (key.frame > frame)
            return key.frame;
    return frame;
}

int QEInterp::PrevKey(int frame)
{
    if (gMovie != nullptr)
        TotalFrames(FrameCount());
    for (int i = GetNumbKeys() - 1; i >= 0; --i)
        if (mKeys[i].frame < frame)
            return mKeys[i].frame;
    return frame;
}

// Lowers *frame only if this interpolator has a nearer key after the current frame. The caller can
// pass the same variable to many interpolators in turn, starting from a large number, and end up
// with the nearest key of all.
void QEInterp::FindNextKey(long* frame)
{
    if (gMovie == nullptr || frame == nullptr)
        return;
    const long current = static_cast<long>(gMovie->GetCurrentFrame());
    const long k = NextKey(static_cast<int>(current));
    // NextKey returns the current frame itself when nothing follows, and the first test keeps that
    // from being taken for a key.
    if (current < k && k < *frame)
        *frame = k;
}

void QEInterp::FindPrevKey(long* frame)
{
    if (gMovie == nullptr || frame == nullptr)
        return;
    const long k = PrevKey(static_cast<int>(gMovie->GetCurrentFrame()));
    if (k > *frame)
        *frame = k;
}

bool QEInterp::IsFrameIncluded(float frame) const
{
    return !mKeys.empty() && mKeys.front().frame <= frame && frame <= mKeys.back().frame;
}

// ---- timeline length -------------------------------------------------------------------------------

void QEInterp::TotalFrames(int n)
{
    if (n < 1)
        n = 1;
    MarkStale();
    if (mKeys.empty()) {
        if ((mFlags & kInterpLayer) == 0)
            AddDefaultKey();
        return;
    }
    for (int i = GetNumbKeys() - 1; i >= 0 && mKeys[i].frame >= n; --i) {
        if (i > 0 && mKeys[i - 1].frame < n - 1) {
            mKeys[i].frame = n - 1;
            break;
        }
        // DeleteKey keeps the last remaining key, so a lone first key past the end stays.
        DeleteKey(mKeys[i].frame);
    }
}

// ---- adding and deleting keys ------------------------------------------------------------------------

int QEInterp::InsertKey(int frame, float value, bool emptySlackZero)
{
    int at = 0;
    while (at < GetNumbKeys() && mKeys[at].frame < frame)
        ++at;
    INTERP_KEY key = MakeKey(frame, kKeySpline, emptySlackZero ? 0.0f : 1.0f, value);
    if (at > 0) {
        key.slack = mKeys[at - 1].slack;
        key.flags = mKeys[at - 1].flags & ~kKeyBreak;
    } else if (at < GetNumbKeys()) {
        key.slack = 1.0f;
        key.flags = mKeys[at].flags & ~kKeyBreak;
    }
    mKeys.insert(mKeys.begin() + at, key);
    MarkStale();
    return at;
}

// Returns the index of the key at this frame, adding one if needed, or -1 when the interpolator is
// static or locked. An index got earlier is out of date if the new key goes in before it.
int QEInterp::AddKey(int frame)
{
    if (Static() || Locked())
        return -1;
    if (mKeys.empty()) {
        if ((mFlags & kInterpLayer) == 0) {
            AddDefaultKey();
        } else {
            // An empty layer has no curve to take a value from, so its first key goes exactly
            // where asked, with value 0.
            mKeys.push_back(MakeKey(frame, kKeySpline, 1.0f, 0.0f));
            MarkStale();
            return 0;
        }
    }
    // The value is read from the curve before the key goes in, so the new key lies on the curve as
    // it was. On a line from 0 at frame 0 to 10 at frame 10, a key added at frame 4 gets the value
    // 4.
    const float v = FrameValue(static_cast<float>(frame));
    const int existing = FindKeyIndex(frame);
    if (existing >= 0)
        return existing;
    return InsertKey(frame, v, false);
}

// Unlike AddKey, this overwrites the value of an existing key and refuses negative frames. The
// created flag is set to 0 before any test, so it is valid after a refusal too, and becomes 1 only
// when a key is really inserted.
int QEInterp::SetKeyFrame(int frame, float value, unsigned char* created)
{
    if (created != nullptr)
        *created = 0;
    if (Locked() || Static() || frame < 0)
        return -1;
    const int existing = FindKeyIndex(frame);
    if (existing >= 0) {
        mKeys[existing].value = value;
        MarkStale();
        return existing;
    }
    if (created != nullptr)
        *created = 1;
    // The very first key of an empty list gets slack 0 here, where AddKey would give it 1.
    return InsertKey(frame, value, mKeys.empty());
}

void QEInterp::DeleteKey(int frame)
{
    if (Locked())
        return;
    if (mKeys.empty()) {
        if ((mFlags & kInterpLayer) == 0)
            AddDefaultKey();
        return;
    }
    // The key at frame 0 and the last remaining key cannot be deleted. Such requests are dropped
    // without notice, so loops such as the one in DeleteKeyRange need no special case for them.
    if (GetNumbKeys() < 2 || frame == 0)
        return;
    const int key = FindKeyIndex(frame);
    if (key < 0)
        return;
    mKeys.erase(mKeys.begin() + key);
    MarkStale();
}

void QEInterp::AddKeyRange(int first, int last)
{
    if (Locked() || first > last)
        return;
    for (int f = first; f <= last; ++f)
        AddKey(f);
}

void QEInterp::DeleteKeyRange(int first, int last)
{
    if (Locked() || first > last)
        return;
    for (int f = first; f <= last; ++f)
        DeleteKey(f);
}

// A layer may become truly empty; any other interpolator keeps its first key with its value and
// flags as they are.
void QEInterp::ClearKeys()
{
    if (Locked())
        return;
    if (mKeys.empty()) {
        if ((mFlags & kInterpLayer) == 0)
            AddDefaultKey();
        return;
    }
    mKeys.resize((mFlags & kInterpLayer) != 0 ? 0 : 1);
    MarkStale();
}

// ---- flags and slack ---------------------------------------------------------------------------------

void QEInterp::ClearFlags(int key)
{
    if (!Locked() && ValidKey(key)) {
        mKeys[key].flags = 0;
        MarkStale();
    }
}

void QEInterp::ClearSplineFlags(int key)
{
    if (!Locked() && ValidKey(key)) {
        mKeys[key].flags &= ~kKeyTypeMask;
        MarkStale();
    }
}

void QEInterp::SetKeyFlag(int key, int flag)
{
    if (Locked() || !ValidKey(key))
        return;
    // Only the type bits are replaced, so flags outside the type mask stay as they were. The type
    // of a key governs the span from that key to the next one.
    mKeys[key].flags = (mKeys[key].flags & ~kKeyTypeMask) | static_cast<uint32_t>(flag);
    MarkStale();
}

void QEInterp::BreakKey(int key)
{
    if (Locked() || !ValidKey(key))
        return;
    mKeys[key].flags |= kKeyBreak;
    if (mKeys[key].flags & kKeySpline)
        mSplinesStale = true;
    if (mKeys[key].flags & kKeyTCB)
        mTCBsStale = true;
}

void QEInterp::BlendKey(int key)
{
    if (Locked() || !ValidKey(key))
        return;
    mKeys[key].flags &= ~kKeyBreak;
    if (mKeys[key].flags & kKeySpline)
        mSplinesStale = true;
    if (mKeys[key].flags & kKeyTCB)
        mTCBsStale = true;
}

void QEInterp::SetFrameFlag(int frame, int flag)
{
    const int key = FindKeyIndex(frame);
    if (key >= 0)
        SetKeyFlag(key, flag);
}

void QEInterp::SetFrameSlack(int frame, float slack)
{
    const int key = FindKeyIndex(frame);
    if (key >= 0)
        SetKeySlack(key, slack);
}

void QEInterp::BreakKeyFrame(int frame)
{
    const int key = FindKeyIndex(frame);
    if (key >= 0)
        BreakKey(key);
}

void QEInterp::BlendKeyFrame(int frame)
{
    const int key = FindKeyIndex(frame);
    if (key >= 0)
        BlendKey(key);
}

void QEInterp::ToggleBreakKeyFrame(int frame)
{
    const int key = FindKeyIndex(frame);
    if (key < 0)
        return;
    if (mKeys[key].flags & kKeyBreak)
        BlendKey(key);
    else
        BreakKey(key);
}

void QEInterp::SetKeySlack(int key, float slack)
{
    // Slack only shapes the per-frame array path, so the pieces stay.
    if (!Locked() && ValidKey(key))
        mKeys[key].slack = slack;
}

// Slack runs in a straight line from key to key. With slack 0 at frame 10 and slack 1 at frame 20,
// frame 15 gives 0.5. Frames before the first key take its slack, and frames after the last key
// take 1.
float QEInterp::GetFrameSlack(int frame) const
{
    if (mKeys.empty())
        return 1.0f;
    const int k = FindValidKeyIndex(frame);
    if (k < 0)
        return mKeys.front().slack;
    if (mKeys[k].frame == frame)
        return mKeys[k].slack;
    if (k == GetNumbKeys() - 1)
        return 1.0f;
    const INTERP_KEY& a = mKeys[k];
    const INTERP_KEY& b = mKeys[k + 1];
    // Returning early for equal slacks also gives back the exact number, with no rounding from the
    // division.
    if (a.slack == b.slack)
        return a.slack;
    return a.slack +
           (b.slack - a.slack) * static_cast<float>(frame - a.frame) / static_cast<float>(b.frame - a.frame);
}

uint32_t QEInterp::GetKeyFlags(int key) const
{
    return ValidKey(key) ? mKeys[key].flags : 0u;
}

// Gives the flags of the key that governs the frame, not just of a key lying on it. Frames before
// the first key have no flags, so the type tests below answer false for them.
uint32_t QEInterp::GetFrameFlags(int frame) const
{
    const int k = FindValidKeyIndex(frame);
    return k >= 0 ? mKeys[k].flags : 0u;
}

bool QEInterp::IsLinearFrame(int frame) const
{
    return !mKeys.empty() && frame <= mKeys.back().frame && (GetFrameFlags(frame) & kKeyLinear);
}

bool QEInterp::IsSplineFrame(int frame) const
{
    return !mKeys.empty() && frame <= mKeys.back().frame && (GetFrameFlags(frame) & (kKeySpline | kKeyTCB));
}

bool QEInterp::IsTCBSplineFrame(int frame) const
{
    return !mKeys.empty() && frame <= mKeys.back().frame && (GetFrameFlags(frame) & kKeyTCB);
}

// Frames past the last key count as constant whatever that key's type, while the line and spline
// tests answer false there.
bool QEInterp::IsConstantFrame(int frame) const
{
    return !mKeys.empty() && (frame > mKeys.back().frame || (GetFrameFlags(frame) & kKeyConstant));
}

bool QEInterp::IsBrokenFrame(int frame) const
{
    return !mKeys.empty() && (GetFrameFlags(frame) & kKeyBreak);
}

void QEInterp::SetStatic(unsigned char isStatic)
{
    if (isStatic)
        mFlags |= kInterpStatic;
    else
        mFlags &= ~kInterpStatic;
}

unsigned char QEInterp::GetStaticStatus() const
{
    return Static() ? 1 : 0;
}

// ---- range setters -----------------------------------------------------------------------------------

namespace {
// Puts keys on both ends and gives each key from the first to the last the type. The last key is
// included, so the span that follows the range takes the type as well, up to the next key.
void SetRangeType(QEInterp* interp, int first, int last, uint32_t type)
{
    if (interp->mFlags & kInterpLocked)
        return;
    const int i = interp->AddKey(first);
    const int j = interp->AddKey(last);
    if (i < 0 || j < 0)
        return;
    // An interpolator that keeps its types still gets the two end keys and loses its breaks; only
    // the type change is left out.
    if ((interp->mFlags & kInterpKeepTypes) == 0)
        for (int k = i; k <= j; ++k)
            interp->SetKeyFlag(k, static_cast<int>(type));
    // Starts one past the first key, so a break there survives and still parts the range from what
    // comes before it.
    for (int k = i + 1; k <= j; ++k)
        interp->BlendKey(k);
}
}  // namespace

void QEInterp::SetRangeSpline(int first, int last)
{
    SetRangeType(this, first, last, kKeySpline);
}

void QEInterp::SetRangeTCBSpline(int first, int last)
{
    SetRangeType(this, first, last, kKeyTCB);
}

void QEInterp::SetRangeLinear(int first, int last)
{
    SetRangeType(this, first, last, kKeyLinear);
}

void QEInterp::SetRangeStep(int first, int last)
{
    SetRangeType(this, first, last, kKeyConstant);
}

void QEInterp::SetRangeInterpType(int first, int last, int type)
{
    switch (type) {
        case kKeySpline:
            SetRangeSpline(first, last);
            break;
        case kKeyTCB:
            SetRangeTCBSpline(first, last);
            break;
        case kKeyLinear:
            SetRangeLinear(first, last);
            break;
        case kKeyConstant:
            SetRangeStep(first, last);
            break;
        default:
            break;
    }
}

// ---- layer values ------------------------------------------------------------------------------------

bool QEInterp::SetKeyFullValue(int key, float value)
{
    if (Locked() || Static() || !ValidKey(key))
        return false;
    // The curve pieces are built from the plain value, so they stay valid here. FrameLayerValue
    // marks them stale itself when it needs the full or delta values.
    mKeys[key].fullValue = value;
    return true;
}

bool QEInterp::SetKeyDeltaValue(int key, float value)
{
    if (Locked() || Static() || !ValidKey(key))
        return false;
    mKeys[key].deltaValue = value;
    return true;
}

// Puts the full or delta values in place of the plain ones, evaluates the frame and puts the plain
// ones back. The curves must be marked stale twice: before, so that FrameValue does not use pieces
// of the plain values, and after, so that pieces of the borrowed values do not outlive the call.
// Each call can thus cost a full rebuild.
float QEInterp::FrameLayerValue(float frame, bool full)
{
    std::vector<float> saved(mKeys.size());
    for (size_t i = 0; i < mKeys.size(); ++i) {
        saved[i] = mKeys[i].value;
        mKeys[i].value = full ? mKeys[i].fullValue : mKeys[i].deltaValue;
    }
    MarkStale();
    const float v = FrameValue(frame);
    for (size_t i = 0; i < mKeys.size(); ++i)
        mKeys[i].value = saved[i];
    MarkStale();
    return v;
}

// The target is the timeline's current frame, turned into a key frame by taking off the start of
// the current layer. With the timeline at 42 and a layer starting at 30, the key at frame 12 is
// overwritten. Both keys must exist already. All fields are copied, values included, except the
// frame, which has to stay to keep the list in order.
void QEInterp::CopyKeyInfoFromFrame(int src)
{
    if (gMovie == nullptr)
        return;
    const int dst = static_cast<int>(gMovie->GetCurrentFrame()) - CursorOffset(this);
    const int s = FindKeyIndex(src);
    const int d = FindKeyIndex(dst);
    if (s < 0 || d < 0 || s == d)
        return;
    const int frame = mKeys[d].frame;
    mKeys[d] = mKeys[s];
    mKeys[d].frame = frame;
    MarkStale();
}

// ---- evaluation --------------------------------------------------------------------------------------

float QEInterp::FrameValue(float f)
{
    const int n = GetNumbKeys();
    if (n == 0)
        return 0.0f;
    if (n == 1)
        return mKeys[0].value;
    int lo = 0;
    int hi = n - 1;
    if (mInterpLimitedRange) {
        lo = 0;
        // The range becomes a first and a last key index. With keys at 0, 10, 20 and 30 and a
        // range of 5 to 25, lo becomes 1 and hi becomes 2. A range with no key on one side falls
        // back to the first or the last key of the list.
        while (lo < n && mKeys[lo].frame < mInterpStartFrame)
            ++lo;
        if (lo == n)
            lo = 0;
        hi = FindValidKeyIndex(mInterpEndFrame);
        if (hi < 0)
            hi = n - 1;
        if (hi < lo)
            hi = lo;
    }
    // The bisection below moves hi, so the last usable key is noted here for the test for frames
    // beyond it.
    const int last = hi;
    // Bisect for frame(k) <= f < frame(k + 1); the lower bound otherwise.
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (static_cast<float>(mKeys[mid].frame) <= f)
            lo = mid;
        else
            hi = mid;
    }
    int k = lo;
    // The loop never tests the starting hi itself, so a frame on or after the last key is caught
    // here.
    if (hi != lo && static_cast<float>(mKeys[hi].frame) <= f)
        k = hi;
    const INTERP_KEY& key = mKeys[k];
    if (static_cast<float>(key.frame) == f)
        return key.value;
    if (k == last && f > key.frame && !gLoopInterp)
        return key.value;
    if (key.flags & kKeySpline) {
        if (mSplines.empty() || mSplinesStale)
            SetUpSpline();
        return SplineValue(f);
    }
    if (key.flags & kKeyTCB) {
        if (mTCBs.empty() || mTCBsStale)
            SetUpTCBSpline();
        return TCBSplineValue(f);
    }
    if (key.flags & kKeyLinear) {
        float slope = 0.0f;
        if (k + 1 < n && (k != last || f <= key.frame)) {
            slope = (mKeys[k + 1].value - key.value) / static_cast<float>(mKeys[k + 1].frame - key.frame);
        } else {
            // Looping back to the first key at the end of the timeline.
            const float span = static_cast<float>((FrameCount() - 1) - key.frame);
            // The line reaches the first key's value on the last frame. With a last key of value 5
            // at frame 20, a first key of value 0 and 31 frames, the span is 10 and the slope
            // -0.5, so frame 30 gives 0. A key already on the last frame has span 0 and stays
            // flat.
            slope = span != 0.0f ? (mKeys[0].value - key.value) / span : 0.0f;
        }
        return key.value + (f - key.frame) * slope;
    }
    if (key.flags & kKeyConstant)
        return key.value;
    return 0.0f;
}

// Pieces are searched from the last to the first, so where two of them cover a frame the later one
// wins. The frame is turned into a fraction from 0 to 1 across the piece, while TCBSplineValue
// passes the frame itself.
float QEInterp::SplineValue(float f) const
{
    for (auto it = mSplines.rbegin(); it != mSplines.rend(); ++it) {
        const BSpline& s = **it;
        if (f >= s.mFirstX && f <= s.mLastX) {
            const float span = s.mLastX - s.mFirstX;
            return s.SplineValue(span != 0.0f ? (f - s.mFirstX) / span : 0.0f);
        }
    }
    return 0.0f;
}

float QEInterp::TCBSplineValue(float f) const
{
    for (auto it = mTCBs.rbegin(); it != mTCBs.rend(); ++it) {
        const BTCBSpline& s = **it;
        if (f >= s.FirstKeyTime() && f <= s.LastKeyTime())
            return s.SplineValue(f);
    }
    return 0.0f;
}

// Cuts the keys into runs of one spline type and makes a piece from each. A run takes in the key
// that stops it, whether broken or of another type, because the curve has to end on that key. With
// spline keys at 0 and 10, a line key at 20 and spline keys at 30 and 40, the first piece covers 0
// to 20 and the next 30 to 40.
template <class Piece, class Make>
void QEInterp::BuildRuns(uint32_t type, std::vector<std::unique_ptr<Piece>>& pieces, Make make)
{
    pieces.clear();
    const int n = GetNumbKeys();
    const int count = FrameCount();
    auto lineOrStep = [&](int i) { return (mKeys[i].flags & (kKeyLinear | kKeyConstant)) != 0; };
    std::vector<float> x;
    std::vector<float> y;
    int s = 0;
    while (s < n) {
        if ((mKeys[s].flags & type) == 0) {
            ++s;
            continue;
        }
        int e = s + 1;
        while (e < n && (mKeys[e].flags & type) && !(mKeys[e].flags & kKeyBreak))
            ++e;
        if (e >= n)
            e = n - 1;
        x.clear();
        y.clear();
        for (int i = s; i <= e; ++i) {
            x.push_back(static_cast<float>(mKeys[i].frame));
            y.push_back(mKeys[i].value);
        }
        bool hasStart = false, hasEnd = false;
        float sx = 0, sy = 0, ex = 0, ey = 0;
        // The line or step key in front of the run is handed over separately, as a neighbour and
        // not as a point of the run. A break on the first key cuts that link.
        if (s > 0 && !(mKeys[s].flags & kKeyBreak) && lineOrStep(s - 1)) {
            hasStart = true;
            sx = static_cast<float>(mKeys[s - 1].frame);
            sy = mKeys[s - 1].value;
        }
        if (s == n - 1) {
            // The last key alone runs on to the end of the timeline.
            if (count <= 0 || mKeys[s].frame >= count - 1)
                break;
            x.push_back(static_cast<float>(count - 1));
            y.push_back(gLoopInterp ? mKeys[0].value : mKeys[s].value);
        } else if (e == n - 1) {
            // When looping, the first key is repeated one timeline length later and the second key
            // serves as the neighbour behind it. With 100 frames and keys at 0 and 10, these lie
            // at 100 and 110.
            if (gLoopInterp && count > 0 && mKeys[e].frame < count - 1) {
                x.push_back(static_cast<float>(count));
                y.push_back(mKeys[0].value);
                if (n >= 2 && !((mKeys[0].flags & type) && (mKeys[0].flags & kKeyBreak))) {
                    hasEnd = true;
                    ex = static_cast<float>(count + mKeys[1].frame);
                    ey = mKeys[1].value;
                }
            } else if (!gLoopInterp && count > 0 && mKeys[e].frame < count - 1 &&
                       !(mKeys[e].flags & kKeyBreak)) {
                // Without looping, the last value is repeated on the final frame as the neighbour,
                // so that the held stretch after the last key is known to the curve.
                hasEnd = true;
                ex = static_cast<float>(count - 1);
                ey = mKeys[e].value;
            }
        } else if (lineOrStep(e + 1) && mKeys[e + 1].frame - mKeys[e].frame >= 3) {
            hasEnd = true;
            ex = static_cast<float>(mKeys[e + 1].frame);
            ey = mKeys[e + 1].value;
        }
        if (x.size() >= 2)
            pieces.push_back(
                make(x.data(), y.data(), static_cast<int>(x.size()), hasStart, sx, sy, hasEnd, ex, ey));
        // This happens only when the run started on the last key; going on from e would then
        // repeat the same run forever.
        if (e == s)
            break;
        // The stopping key can itself begin the next run, as a broken spline key does, so the
        // search resumes on it and not after it.
        s = e;
    }
}

void QEInterp::SetUpSpline()
{
    BuildRuns(kKeySpline, mSplines,
              [](const float* x, const float* y, int m, bool hs, float sx, float sy, bool he, float ex,
                 float ey) { return std::make_unique<BSpline>(x, y, m, hs, sx, sy, he, ex, ey); });
    mSplinesStale = false;
}

void QEInterp::SetUpTCBSpline()
{
    BuildRuns(
        kKeyTCB, mTCBs,
        [](const float* x, const float* y, int m, bool hs, float sx, float sy, bool he, float ex, float ey) {
            return std::make_unique<BTCBSpline>(x, y, m, 1.0f, 0.0f, 0.0f, hs, sx, sy, he, ex, ey);
        });
    mTCBsStale = false;
}

// ---- the per-frame array path ------------------------------------------------------------------

int QEInterp::RunEnd(int i, uint32_t type) const
{
    const int n = GetNumbKeys();
    int e = i + 1;
    if (type == kKeySpline) {
        while (e < n && (mKeys[e].flags & kKeySpline) && !(mKeys[e].flags & kKeyBreak))
            ++e;
    } else {
        while (e < n && (mKeys[e].flags & type))
            ++e;
    }
    return std::min(e, n - 1);
}

// The caller must have filled in the values at the key frames; the frames between are overwritten.
// The limits are applied after the fill, so they shape no curve but do cut key frames too. If min
// is above max and both are in use, max wins, being applied last.
void QEInterp::InterpolateValues(float* values, int n, float min, float max, unsigned char useMin,
                                 unsigned char useMax)
{
    if (values == nullptr || n < 1)
        return;
    mValueArrayLength = n;
    IterateInterpolate(values);
    for (int f = 0; f < n; ++f) {
        if (useMin)
            values[f] = std::max(values[f], min);
        if (useMax)
            values[f] = std::min(values[f], max);
    }
}

// Copies the last key's value to the end of the array, or the first value throughout when there
// are no keys. A lone key beyond the array makes the loop empty, so its frame is never used as an
// index.
void QEInterp::FillEndFrames(float* values)
{
    const int n = mValueArrayLength;
    if (mKeys.empty()) {
        for (int f = 1; f < n; ++f)
            values[f] = values[0];
        return;
    }
    const int last = mKeys.back().frame;
    for (int f = std::max(last + 1, 0); f < n; ++f)
        values[f] = values[last];
}

void QEInterp::IterateInterpolate(float* values)
{
    const int n = mValueArrayLength;
    if (values == nullptr || n <= 1)
        return;
    // Fitting the keys comes first, because everything below uses key frames as positions in the
    // array.
    TotalFrames(n);
    if (gLoopInterp && GetNumbKeys() >= 2) {
        // Three copies of the animation, so that the middle one sees its neighbours on both ends.
        const std::vector<INTERP_KEY> saved = mKeys;
        std::vector<float> tripled(static_cast<size_t>(n) * 3);
        mKeys.clear();
        for (int copy = 0; copy < 3; ++copy) {
            for (INTERP_KEY key : saved) {
                // With n = 100, keys at 0 and 90 become 0, 90, 100, 190, 200 and 290. The gap from
                // 190 to 200 in the middle copy then leads into the first key of the next copy,
                // which is the wrap being sought.
                key.frame += copy * n;
                mKeys.push_back(key);
            }
            std::copy(values, values + n, tripled.begin() + static_cast<ptrdiff_t>(copy) * n);
        }
        // The length must be tripled before the recursive call, which fits the keys to it and
        // would otherwise drop the outer copies. Looping is off meanwhile, so the call takes the
        // plain path and does not triple again.
        mValueArrayLength = 3 * n;
        const bool loop = gLoopInterp;
        gLoopInterp = false;
        IterateInterpolate(tripled.data());
        gLoopInterp = loop;
        // Only the middle copy is taken back, as it alone has neighbours on both sides. Keys and
        // length then return to their former state, so the tripling leaves no trace.
        std::copy(tripled.begin() + n, tripled.begin() + 2 * n, values);
        mKeys = saved;
        mValueArrayLength = n;
        MarkStale();
        return;
    }
    // The tail is filled before the runs because a spline run ending on the last key may look one
    // frame beyond it.
    FillEndFrames(values);
    int i = 0;
    while (i < GetNumbKeys() - 1) {
        const uint32_t flags = mKeys[i].flags;
        int j = i + 1;
        if (flags & kKeySpline) {
            j = RunEnd(i, kKeySpline);
            DoSplineInterp(i, j, values, -1);
        } else if (flags & kKeyLinear) {
            j = RunEnd(i, kKeyLinear);
            DoLinearInterp(i, j, values, -1);
        } else if (flags & kKeyConstant) {
            j = RunEnd(i, kKeyConstant);
            DoStepInterp(i, j, values, -1);
        }
        // The next run starts on the key that closed this one. The lower limit of i + 1 keeps the
        // loop moving past a key without a type.
        i = std::max(j, i + 1);
    }
}

// Takes both ends from the array and not from the keys' stored values. A frame of -1 fills each
// gap in the run, and a frame of 0 or more writes that one frame only. With 0 at frame 10 and 5 at
// frame 20 the slope is 0.5, so frame 14 gets 2.
void QEInterp::DoLinearInterp(int first, int last, float* values, int frame)
{
    for (int k = first; k < last; ++k) {
        const int a = mKeys[k].frame;
        const int b = mKeys[k + 1].frame;
        if (b <= a || a < 0 || b >= mValueArrayLength)
            continue;
        const float slope = (values[b] - values[a]) / static_cast<float>(b - a);
        if (frame >= 0) {
            if (a < frame && frame < b)
                values[frame] = values[a] + slope * static_cast<float>(frame - a);
            continue;
        }
        for (int f = a + 1; f < b; ++f)
            values[f] = values[f - 1] + slope;
    }
}

// Holds each key's array value up to the frame before the next key, whose own value stays
// untouched.
void QEInterp::DoStepInterp(int first, int last, float* values, int frame)
{
    for (int k = first; k < last; ++k) {
        const int a = mKeys[k].frame;
        const int b = std::min(mKeys[k + 1].frame, mValueArrayLength);
        if (a < 0)
            continue;
        if (frame >= 0) {
            if (a < frame && frame < b)
                values[frame] = values[a];
            continue;
        }
        for (int f = a + 1; f < b; ++f)
            values[f] = values[a];
    }
}

// Fits one curve through the run's array values and evaluates it with the slack of each frame. An
// unbroken end that has frames beyond it adds the value just outside the run as an extra point, so
// the curve follows on from its neighbour.
void QEInterp::DoSplineInterp(int first, int last, float* values, int frame)
{
    const int lastFrame = mValueArrayLength - 1;
    const INTERP_KEY& a = mKeys[first];
    const INTERP_KEY& b = mKeys[last];
    const bool before = a.frame > 0 && !(a.flags & kKeyBreak);
    const bool after = b.frame < lastFrame && !(b.flags & kKeyBreak);
    // Two points with no neighbour on either side give only a straight line, so no curve is set
    // up.
    if (!before && !after && last - first == 1) {
        DoLinearInterp(first, last, values, frame);
        return;
    }
    BAcmSpline curve;
    if (before) {
        // The neighbouring frame may not be filled yet, so it is worked out now, before its value
        // is read. While keys carry one type each, this does not lead into another spline run: two
        // spline runs meet only at a broken key, and a break switches the neighbour off.
        InterpolateFrame(values, a.frame - 1);
        curve.AddSplinePoint(static_cast<float>(a.frame - 1), values[a.frame - 1], false);
    }
    for (int k = first; k <= last; ++k)
        curve.AddSplinePoint(static_cast<float>(mKeys[k].frame), values[mKeys[k].frame], false);
    if (after) {
        InterpolateFrame(values, b.frame + 1);
        curve.AddSplinePoint(static_cast<float>(b.frame + 1), values[b.frame + 1], false);
    }
    curve.CreateCoefficients();
    auto fill = [&](int f) { values[f] = curve.GetYValueWithSlack(static_cast<float>(f), GetFrameSlack(f)); };
    if (frame >= 0) {
        // Frames that hold a key are skipped, as the array already has the caller's value for
        // them.
        if (a.frame < frame && frame < b.frame && FindKeyIndex(frame) < 0)
            fill(frame);
        return;
    }
    for (int k = first; k < last; ++k)
        for (int f = mKeys[k].frame + 1; f < mKeys[k + 1].frame; ++f)
            fill(f);
}

// Fills a single frame by finding the one run around it and asking for that frame alone. Key
// frames stay as the caller set them, and frames past the last key copy its value. The array must
// already hold the values at the key frames.
void QEInterp::InterpolateFrame(float* values, int frame)
{
    if (values == nullptr || mValueArrayLength == 1 || mKeys.empty() || frame < 0 ||
        frame >= mValueArrayLength)
        return;
    if (frame > mKeys.back().frame) {
        values[frame] = values[mKeys.back().frame];
        return;
    }
    if (FindKeyIndex(frame) >= 0)
        return;
    int i = 0;
    while (i < GetNumbKeys() - 1) {
        const uint32_t flags = mKeys[i].flags;
        int j = i + 1;
        if (flags & kKeySpline)
            j = RunEnd(i, kKeySpline);
        else if (flags & kKeyLinear)
            j = RunEnd(i, kKeyLinear);
        else if (flags & kKeyConstant)
            j = RunEnd(i, kKeyConstant);
        // Strict tests are enough here, since a frame lying on a key has already returned above.
        if (mKeys[i].frame < frame && frame < mKeys[j].frame) {
            if (flags & kKeySpline)
                DoSplineInterp(i, j, values, frame);
            else if (flags & kKeyLinear)
                DoLinearInterp(i, j, values, frame);
            else if (flags & kKeyConstant)
                DoStepInterp(i, j, values, frame);
            return;
        }
        i = std::max(j, i + 1);
    }
}

// ---- retiming and offsetting -------------------------------------------------------------------------

void QEInterp::PrepareRetime()
{
    mFlags &= ~kInterpRetimed;
}

// Stretches or shrinks the keys of the source range onto the target range. It first plans on a
// copy which key lands where, then writes the keys and deletes the leftovers last. The copy is
// needed because writing a key may replace one that has yet to be moved.
void QEInterp::RetimeKeys(int srcFirst, int srcLast, int dstFirst, int dstLast)
{
    if (mFlags & (kInterpRetimed | kInterpStatic | kInterpLocked))
        return;
    // When no key after the second position marks the end of the source range, one is added there,
    // so that the end of the curve moves along with the rest.
    if (srcLast >= 0 && (GetNumbKeys() < 2 || srcLast <= mKeys[1].frame))
        AddKey(srcLast);
    const int m = std::max(srcLast, dstLast);
    if (m < 0 || mKeys.empty())
        return;
    std::vector<int> source(m + 1, -1);
    std::vector<char> doomed(m + 1, 0);
    const std::vector<INTERP_KEY> copy = mKeys;
    // Every deletion note first, so that a moved key is never lost to a later key's note.
    for (const INTERP_KEY& key : copy)
        if (key.frame >= 0 && key.frame <= m && dstFirst <= key.frame && key.frame <= dstLast)
            doomed[key.frame] = 1;
    for (int i = 0; i < static_cast<int>(copy.size()); ++i) {
        const int g = copy[i].frame;
        if (g > m || g < 0)
            continue;
        if (srcFirst <= g && g <= srcLast) {
            const double t =
                srcLast != srcFirst ? static_cast<double>(g - srcFirst) / (srcLast - srcFirst) : 0.0;
            // Rounds to the nearest frame, with exact halves going down. From 0-10 onto 0-5, the
            // key at 5 gives 2.5 + 0.49 and lands on 2, while the key at 7 gives 3.5 + 0.49 and
            // lands on 3. If two keys land on one frame, the later one replaces the earlier.
            int d = static_cast<int>(t * (dstLast - dstFirst) + dstFirst + 0.49);
            d = std::min(std::max(d, 0), m);
            source[d] = i;
            doomed[d] = 0;
        }
    }
    // Frame 0 is always given the original first key, even if another key was moved there.
    source[0] = 0;
    for (int d = 0; d <= m; ++d) {
        if (source[d] < 0)
            continue;
        // AddKey only makes room or finds the key already there; the value and flags it gives are
        // overwritten by the copied key.
        const int k = AddKey(d);
        if (k < 0)
            continue;
        mKeys[k] = copy[source[d]];
        mKeys[k].frame = d;
    }
    // When the range shrinks, the old frames behind the new end are cleared too. From 0-20 onto
    // 0-10, this covers frames 11 to 20.
    for (int d = dstLast + 1; d <= srcLast && d <= m; ++d)
        if (d >= 0)
            doomed[d] = 1;
    for (int d = 1; d <= m; ++d)
        if (doomed[d])
            DeleteKey(d);
    MarkStale();
    mFlags |= kInterpRetimed;
}

// Moves or copies the keys of a range by a number of frames. Frames without a key count as well:
// they clear the key at their target, so the target range ends up with the same pattern of keys as
// the source.
void QEInterp::OffsetKeys(int first, int last, int offset, unsigned char keepSource)
{
    if (offset == 0 || gMovie == nullptr)
        return;
    const float entry = gMovie->GetCurrentFrame();
    const int count = FrameCount();
    const int cursor = CursorOffset(this);
    auto visit = [&](int f) {
        const int g = f + offset;
        if (g < 0 || g >= count) {
            // A key pushed off the timeline is deleted when moving and left alone when copying;
            // frame 0 is kept in both cases.
            if (!keepSource && f != 0 && f < count)
                DeleteKey(f);
        } else if (FindKeyIndex(f) >= 0) {
            // CopyKeyInfoFromFrame takes its target from the timeline's current frame, so the
            // timeline has to stand on the new frame first. SetKeyFrame then creates the key,
            // since the copy works only between two existing keys.
            gMovie->SetCurrentFrame(static_cast<float>(g + cursor), kFrameUnchanged, kFrameNoInterpolation,
                                    kFrameKeepMaterials);
            SetKeyFrame(g, FrameValue(static_cast<float>(g)));
            CopyKeyInfoFromFrame(f);
            if (!keepSource)
                DeleteKey(f);
        } else {
            DeleteKey(g);
        }
    };
    // Frames are visited from the side the keys move towards. With an offset of 5 and keys at 10
    // and 15, the key at 15 goes to 20 before the one at 10 takes its place; the other order would
    // overwrite 15 and then move the same key again.
    if (offset < 0)
        for (int f = first; f <= last; ++f)
            visit(f);
    else
        for (int f = last; f >= first; --f)
            visit(f);
    // Puts the timeline back where it was, this time with interpolation, which the moves inside
    // the loop had left out.
    gMovie->SetCurrentFrame(entry, kFrameUnchanged, kFrameInterpolate, kFrameKeepMaterials);
}

// ---- undo and merging --------------------------------------------------------------------------------

void QEInterp::ReplaceKeys(std::vector<INTERP_KEY> keys)
{
    mKeys = std::move(keys);
    MarkStale();
}

// There is one level of undo: each call overwrites the keys remembered before.
void QEInterp::RememberForUndo()
{
    mUndoKeys = mKeys;
    mHasUndo = true;
}

void QEInterp::Undo(unsigned char redo)
{
    // With redo set, the two lists change places, so a second call brings back the edited keys.
    // Otherwise the remembered keys are copied and stay available for another undo.
    if (redo)
        std::swap(mKeys, mUndoKeys);
    else
        mKeys = mUndoKeys;
    MarkStale();
}

bool QEInterp::TempUndoSameAsMainData() const
{
    if (mKeys.size() != mUndoKeys.size())
        return false;
    for (size_t i = 0; i < mKeys.size(); ++i)
        if (!SameKey(mKeys[i], mUndoKeys[i]))
            return false;
    return true;
}

// Gives this interpolator a key on each key frame of the other and, unless the other keeps its
// types, takes over flags and slack. Values are not taken over: AddKey reads a new key's value
// from this interpolator's own curve.
void QEInterp::MergeInterpKeys(QEInterp* other)
{
    if (other == nullptr || other->mKeys.empty())
        return;
    const bool keepTypes = (other->mFlags & kInterpKeepTypes) != 0;
    if (!keepTypes && !mKeys.empty()) {
        mKeys[0].flags = other->mKeys[0].flags;
        mKeys[0].slack = other->mKeys[0].slack;
        MarkStale();
    }
    // The other's key frames, walked directly so that its keys are not refitted to a timeline.
    for (const INTERP_KEY& src : std::vector<INTERP_KEY>(other->mKeys)) {
        const int k = AddKey(src.frame);
        if (k >= 0 && !keepTypes) {
            mKeys[k].flags = src.flags;
            mKeys[k].slack = src.slack;
            MarkStale();
        }
    }
}

// ---- legacy text form --------------------------------------------------------------------------------

void QEInterp::DoSave(BFile* file)
{
    if (file == nullptr)
        return;
    auto put = [&](bool ok) {
        if (!ok)
            gSaveDiskProblem = 1;
        return ok;
    };
    if (!put(file->printf("INTERPINFO \n")) ||
        !put(file->printf("NUMKEYS %ld\n", static_cast<long>(mKeys.size()))))
        return;
    for (const INTERP_KEY& key : mKeys)
        if (!put(file->printf("%ld \n", static_cast<long>(key.frame))))
            return;
    for (const INTERP_KEY& key : mKeys)
        if (!put(file->printf("%ld \n", static_cast<long>(key.flags))))
            return;
    for (const INTERP_KEY& key : mKeys)
        if (!put(file->printf("%f \n", static_cast<double>(key.slack))))
            return;
}

int QEInterp::DoRead(BFile* file)
{
    if (file == nullptr)
        return -1;
    char word[65];
    int count = 0;
    // One word is read before the count, so the caller must already have consumed INTERPINFO, and
    // the word read here is NUMKEYS. A missing or negative count returns before the present keys
    // are touched.
    if (!file->getword(word, sizeof word) || !file->getint(&count) || count < 0)
        return -1;
    std::vector<INTERP_KEY> keys;
    // The count comes from the file, so it sets the reserved space only up to 65536 keys. Longer
    // lists still load, as the vector grows while reading.
    keys.reserve(static_cast<size_t>(std::min(count, 1 << 16)));
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        int frame = 0;
        if (!file->getint(&frame)) {
            failed = -1;
            break;
        }
        keys.push_back(MakeKey(frame, kKeySpline, 1.0f, 0.0f));
    }
    // Keys read so far stay in place even when a later read fails.
    if (failed == 0) {
        for (int i = 0; i < count; ++i) {
            long flags = 0;
            if (!file->getlong(&flags)) {
                failed = -1;
                break;
            }
            keys[i].flags = static_cast<uint32_t>(flags);
        }
    }
    // Files of version 1.3 or lower have no slack block, and their keys keep the slack of 1 set
    // when the frames were read.
    if (failed == 0 && gFileVersion > 1.3) {
        for (int i = 0; i < count; ++i) {
            if (!file->getfloat(&keys[i].slack)) {
                failed = -1;
                break;
            }
        }
    }
    // A file with no keys leaves a layer empty but gives any other interpolator its default key.
    // Loaded keys have value 0, as the text form holds no values.
    if (!keys.empty() || (mFlags & kInterpLayer)) {
        mKeys = keys;
    } else {
        AddDefaultKey();
    }
    MarkStale();
    return failed;
}
