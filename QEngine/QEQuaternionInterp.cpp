// Quaternion mode of an actor's three rotation channels: at every key the three angles become one
// orientation; in-between frames are slerped (linear keys) or splined (spline keys) and turned
// back into angles near the per-channel linear estimate, a window of frames at a time, into each
// channel's rotation cache.
//
// QuaternioncacheInterpolation(start, count)
//   merged keys: X gains the key frames of Y and Z, then Y and Z gain X's
//   window [start, min(start + count - 1, N - 1)]
//     key frame            each channel's own key value
//     segment set-up       P, F, T, A and the angle steps from X's key type at k
//     constant segment     the key values
//     in between           Slerp / Spline with the segment's whole turns -> gimbal angles
#include "Base/BMatrix.h"
#include "Base/BQuaternion.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

const char kQEQuaternionInterpSrc[] = "QEngine/QEQuaternionInterp";
const float kQEQuaternionInterpDegToRad = 0.017453292f;

int TimelineFrames()
{
    return gMovie != nullptr ? gMovie->GetNumbFrames() : 0;
}

void ReleaseRotCache(QEParm* parm)
{
    if (parm->mRotCache) {
        parm->mRotCacheFirst = -1;
        parm->mRotCache.reset();
    }
}

// One key of a merged list.
struct MergedKey {
    int32_t frame;
    float value;
    uint32_t flags;
};

std::vector<MergedKey> CopyKeys(QEInterp* interp)
{
    std::vector<MergedKey> keys;
    for (int i = 0; interp != nullptr && i < interp->GetNumbKeys(); ++i) {
        const INTERP_KEY* k = interp->GetKey(i);
        keys.push_back({k->frame, k->value, k->flags});
    }
    return keys;
}

size_t LowerBound(const std::vector<MergedKey>& keys, int32_t frame)
{
    return static_cast<size_t>(std::lower_bound(keys.begin(), keys.end(), frame,
                                                [](const MergedKey& k, int32_t f) { return k.frame < f; }) -
                               keys.begin());
}

bool HasFrame(const std::vector<MergedKey>& keys, int32_t frame)
{
    const size_t i = LowerBound(keys, frame);
    return i < keys.size() && keys[i].frame == frame;
}

// Adds a key at frame with the channel's interpolated value; its flags are those of the key
// before it in the list, or `firstFlags` when it comes first.
void AddMergedKey(std::vector<MergedKey>& keys, QEInterp* interp, int32_t frame, uint32_t firstFlags)
{
    const size_t i = LowerBound(keys, frame);
    const uint32_t flags = i > 0 ? keys[i - 1].flags : firstFlags;
    keys.insert(keys.begin() + static_cast<long>(i),
                MergedKey{frame, interp->FrameValue(static_cast<float>(frame)), flags});
}

}  // namespace

// ---- rotation order -----------------------------------------------------------------------------

void QEActor3D::GetGimbal(long order[3], QEParm** x, QEParm** y, QEParm** z) const
{
    QEParm* found[3] = {FindParmByCode(1), FindParmByCode(2), FindParmByCode(3)};
    long pos[3] = {0, 0, 0};
    for (int a = 0; a < 3; ++a) {
        if (found[a] != nullptr && mParmList != nullptr)
            pos[a] = mParmList->FindIndex(found[a]);
    }
    const long px = pos[0], py = pos[1], pz = pos[2];
    auto set = [order](long a, long b, long c) {
        order[0] = a;
        order[1] = b;
        order[2] = c;
    };
    if (px < py) {
        if (px >= pz)
            set(2, 0, 1);
        else if (py >= pz)
            set(0, 2, 1);
        else
            set(0, 1, 2);
    } else {
        if (py >= pz)
            set(2, 1, 0);
        else if (px >= pz)
            set(1, 2, 0);
        else
            set(1, 0, 2);
    }
    if (x != nullptr)
        *x = found[0];
    if (y != nullptr)
        *y = found[1];
    if (z != nullptr)
        *z = found[2];
}

// ---- switching the mode -------------------------------------------------------------------------

void QEActor3D::QuaternionEnable(unsigned char on)
{
    QEParm* rot[3] = {FindParmByCode(1), FindParmByCode(2), FindParmByCode(3)};
    if (rot[0] == nullptr || rot[1] == nullptr || rot[2] == nullptr) {
        mFlags &= ~kActorQuaternion;
        return;
    }
    bool allOneKey = true;
    for (QEParm* p : rot)
        allOneKey = allOneKey && p->GetInterp() != nullptr && p->GetInterp()->GetNumbKeys() == 1;
    const bool enable = on != 0 && TimelineFrames() >= 2 && !allOneKey;
    for (QEParm* p : rot) {
        if (QEInterp* interp = p->GetInterp()) {
            if (enable)
                interp->mFlags |= kInterpQuaternion;
            else
                interp->mFlags &= ~kInterpQuaternion;
        }
    }
    if (enable)
        mFlags |= kActorQuaternion;
    else
        mFlags &= ~kActorQuaternion;
    for (QEParm* p : rot)
        ReleaseRotCache(p);
}

void QEFigure::QuaternionEnable(unsigned char on)
{
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        if (QEActor3D* actor = mActorList.NthItem(i))
            actor->QuaternionEnable(on);
    }
}

void QEActor3D::QuaternionInterpolateAll()
{
    const int frames = TimelineFrames();
    if (frames < 2 || (mFlags & kActorQuaternion) == 0)
        return;
    for (int32_t i = 1; mParmList != nullptr && i <= mParmList->Count(); ++i) {
        QEParm* parm = dynamic_cast<QEParm*>(mParmList->NthItem(i));
        if (parm != nullptr && parm->GetInterp() != nullptr) {
            parm->GetInterp()->TotalFrames(frames);
            parm->GetInterp()->mValueArrayLength = frames;
        }
    }
    long order[3];
    QEParm *x = nullptr, *y = nullptr, *z = nullptr;
    GetGimbal(order, &x, &y, &z);
    if (x == nullptr || y == nullptr || z == nullptr)
        return;
    if (!(x->GetInterp() == y->GetInterp() && y->GetInterp() == z->GetInterp()))
        QuaternionEnable(1);
    // The runs of linear and spline keys have no per-run work of their own.
}

// ---- the cache fill -----------------------------------------------------------------------------

bool QEActor3D::QuaternioncacheInterpolation(int start, int count)
{
    if (start == 1)
        start = 0;
    long gimbal[3];
    QEParm* rot[3] = {nullptr, nullptr, nullptr};
    GetGimbal(gimbal, &rot[0], &rot[1], &rot[2]);
    if (rot[0] == nullptr || rot[1] == nullptr || rot[2] == nullptr || count <= 0) {
        PB_CallAssert_(kQEQuaternionInterpSrc, __LINE__);
        return false;
    }
    QEInterp* interp[3] = {rot[0]->GetInterp(), rot[1]->GetInterp(), rot[2]->GetInterp()};
    if (interp[0] == nullptr || interp[1] == nullptr || interp[2] == nullptr)
        return false;
    const int32_t order[3] = {static_cast<int32_t>(gimbal[0]), static_cast<int32_t>(gimbal[1]),
                              static_cast<int32_t>(gimbal[2])};

    // Merged keys: X takes Y's and Z's frames, then Y and Z take X's.
    std::vector<MergedKey> keys[3] = {CopyKeys(interp[0]), CopyKeys(interp[1]), CopyKeys(interp[2])};
    for (int other = 1; other <= 2; ++other) {
        for (const MergedKey& k : CopyKeys(interp[other])) {
            if (!HasFrame(keys[0], k.frame))
                AddMergedKey(keys[0], interp[0], k.frame, k.flags);
        }
    }
    for (int a = 1; a <= 2; ++a) {
        for (size_t i = 0; i < keys[0].size(); ++i) {
            if (!HasFrame(keys[a], keys[0][i].frame))
                AddMergedKey(keys[a], interp[a], keys[0][i].frame, 0);
        }
    }
    const int n = static_cast<int>(keys[0].size());
    if (n == 0 || static_cast<int>(keys[1].size()) != n || static_cast<int>(keys[2].size()) != n)
        return false;

    const int frames = TimelineFrames();
    const int last = std::min(start + count - 1, frames - 1);
    for (QEParm* p : rot) {
        if (!p->mRotCache || p->mRotCacheCapacity != count) {
            p->mRotCache.reset(new (std::nothrow) float[static_cast<size_t>(count)]);
            if (!p->mRotCache)
                return false;
            p->mRotCacheCapacity = count;
        }
    }

    auto frameOf = [&](int k) { return keys[0][k].frame; };
    auto value = [&](int a, int k) { return keys[a][k].value; };
    auto orientation = [&](int k) {
        float m[4][4];
        MAT_RotateGimbal(value(0, k) * kQEQuaternionInterpDegToRad, value(1, k) * kQEQuaternionInterpDegToRad,
                         value(2, k) * kQEQuaternionInterpDegToRad, order, m);
        BQuaternion q;
        q.SetByMatrix(m);
        return q;
    };
    auto holdKey = [&](int k, int i) {
        for (int a = 0; a < 3; ++a)
            rot[a]->mRotCache[i] = value(a, k);
    };

    // The last merged key at or before start; key 0 before the first.
    int k = 0;
    for (int lo = 0, hi = n - 1; lo <= hi;) {
        const int mid = (lo + hi) / 2;
        if (frameOf(mid) <= start) {
            k = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    bool setUp = true;
    enum { kNone, kSpline, kLinear } kind = kNone;
    BQuaternion P, F, T, A;
    float r = 0.0f, step[3] = {0.0f, 0.0f, 0.0f};
    for (int m = start; m <= last; ++m) {
        const int i = m - start;
        if (k < n - 1 && m >= frameOf(k + 1)) {
            ++k;
            setUp = true;
        }
        if (m == frameOf(k)) {
            holdKey(k, i);
            continue;
        }
        const uint32_t flags = keys[0][k].flags;
        if (setUp) {
            setUp = false;
            kind = kNone;
            // Past the last key the segment runs to the last frame (towards key 0 when looping).
            const bool lastKey = k == n - 1;
            const int span = lastKey ? frames - frameOf(k) - 1 : frameOf(k + 1) - frameOf(k);
            r = span > 0 ? 1.0f / static_cast<float>(span) : 0.0f;
            const int next = !lastKey ? k + 1 : (gLoopInterp ? 0 : k);
            F = orientation(k);
            T = next == k ? F : orientation(next);
            for (int a = 0; a < 3; ++a)
                step[a] = value(a, next) - value(a, k);
            if ((flags & kKeySpline) != 0) {
                kind = kSpline;
                A = k + 2 < n ? orientation(k + 2) : 2.0f * T - F;
                if (lastKey)
                    A = 2.0f * T - F;
                const float dot = F.w * T.w + F.x * T.x + F.y * T.y + F.z * T.z;
                P = k == 0 ? (2.0f * dot) * F - T : orientation(k - 1);
            } else if ((flags & kKeyLinear) != 0) {
                kind = kLinear;
            }
        }
        // Constant segments, and segments of no orientation type (TCB, none), hold the key.
        if ((flags & kKeyConstant) != 0 || kind == kNone) {
            holdKey(k, i);
            continue;
        }
        // The segment's whole turns: the largest step of the three, in turns, truncated.
        float dominant = std::fabs(step[0]) >= std::fabs(step[1]) ? step[0] : step[1];
        if (std::fabs(dominant) < std::fabs(step[2]))
            dominant = step[2];
        // Held to the int range (a far or non-finite key would overflow the conversion).
        const float turns = dominant / 360.0f;
        const int spins = std::isfinite(turns) ? static_cast<int>(std::clamp(turns, -1e9f, 1e9f)) : 0;
        const float t = r * static_cast<float>(m - frameOf(k));
        BQuaternion R;
        if (kind == kSpline) {
            R.Spline(P, F, T, A, t, spins);
            R.Normalize();
        } else {
            R.Slerp(F, T, t, spins);
        }
        float matrix[4][4];
        R.Matrix(matrix);
        float angles[3];
        MAT_FindGimbalRotsSmart(matrix, angles, order, value(0, k) + t * step[0], value(1, k) + t * step[1],
                                value(2, k) + t * step[2]);
        for (int j = 0; j < 3; ++j)
            rot[order[j]]->mRotCache[i] = angles[j];
    }
    for (QEParm* p : rot) {
        p->mRotCacheFirst = start;
        p->mRotCacheLast = last;
    }
    return true;
}

void FrameSetRotsValue(int frame, long* order, float* angles, float* x, float* y, float* z)
{
    float* arrays[3] = {x, y, z};
    for (int j = 0; j < 3; ++j) {
        const long axis = order[j];
        if (axis >= 0 && axis <= 2 && arrays[axis] != nullptr)
            arrays[axis][frame] = angles[j];
    }
}
