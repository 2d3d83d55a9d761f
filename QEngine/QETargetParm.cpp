/*
 * Stores a morph target as sparse deltas, two parallel arrays holding a vertex index and that
 * vertex's offset from the base mesh, and adds them, scaled by the channel's value, to an actor's
 * vertices. The arrays come from comparing a target mesh with the base, from single edits, or from
 * a morph reader on first use. They may be shared with another owner, so edits take a private copy
 * first. An optional map from vertex to array position speeds up lookups and has to follow the
 * arrays when they change. Pending reads and the vertex pass run under one lock common to all
 * morph targets.
 */
#include "QEngine/QETargetParm.h"

#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEMorphCreationMode.h"
#include "QEngine/QEMorphReaderManager.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEScene.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <strings.h>

namespace {

QESceneObject* CreateTargetParm(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    return new (std::nothrow) QETargetParm(id, scene, handler);
}

// One morph target reads or applies its deltas at a time.
std::mutex& MorphRegion()
{
    // A function-local static is built on first use, even when threads race for it, and is the
    // same mutex for every channel. It is not recursive: code that holds it must not reach
    // ReadPendingDeltas or DoVertMunge.
    static std::mutex region;
    return region;
}

// A private copy of count elements of a block (or a fresh block when src is null).
template <class T>
T* CopyBlock(const T* src, int32_t count)
{
    // At least one element is requested, so a count of zero still gives a real block and null can
    // only mean failure. An empty morph therefore passes the null checks in SetTargetGeom.
    T* out = static_cast<T*>(MEM_Alloc(count > 0 ? count : 1, static_cast<int>(sizeof(T)), 0));
    if (out != nullptr && src != nullptr && count > 0)
        std::memcpy(out, src, static_cast<size_t>(count) * sizeof(T));
    if (out != nullptr)
        out = static_cast<T*>(MEM_TotalSize(out, count));
    return out;
}

// The block resized to count used elements (a new block when there was none); null on failure.
template <class T>
T* Resize(T* block, int32_t count)
{
    if (block == nullptr)
        return CopyBlock<T>(nullptr, count);
    T* grown = static_cast<T*>(MEM_TotalSize(block, count));
    return MEM_NumbBlocks(grown) >= count ? grown : nullptr;
}

// A suffix of string table 85, or the fallback.
BString Suffix(int minor, const char* fallback)
{
    BString text;
    // An empty table entry counts as missing, since an empty suffix would give a split half the
    // same name as its source.
    if (gXMLStringRes != nullptr && gXMLStringRes->GetStringResNoAssert(85, minor, text, false, false) &&
        text.c_str()[0] != '\0')
        return text;
    return BString(fallback);
}

}  // namespace

// A new channel has no arrays, no map and nothing pending to read. The -1 in mInvMagnitude marks
// the value as not yet computed.
QETargetParm::QETargetParm(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEParm(id, scene, handler),
      mTargetActor(nullptr),
      mDeltas(nullptr),
      mIndices(nullptr),
      mTargetVertCount(0),
      mDeltaCount(0),
      mVertToDelta(nullptr),
      mMorphFileState(kDeltasInMemory),
      mBound{},
      mInvMagnitude(-1.0f),
      mLimitedBlend(false),
      mShared(false),
      mOwnArrays(false),
      mBinarySource(0)
{}

QETargetParm::~QETargetParm()
{
    FreeArrays();
    delete[] mVertToDelta;
    mVertToDelta = nullptr;
    mMorphReader.Release();
    QEMorphReaderManager::Inst().ForgetChannel(this);
}

// Shared blocks belong to someone else, so only the pointers are dropped. mDeltaCount is left
// alone; a caller that goes on using the channel has to reset it, because the loops index the
// arrays up to that count.
void QETargetParm::FreeArrays()
{
    if (!mShared) {
        if (mDeltas != nullptr)
            MEM_Free(mDeltas);
        if (mIndices != nullptr)
            MEM_Free(mIndices);
    }
    mDeltas = nullptr;
    mIndices = nullptr;
    mShared = false;
}

// Brings the channel back to an empty state before taking any geometry, so it can also be called
// on a channel already in use.
void QETargetParm::ITargetParm(const char* name, int creationTag, int channelCode, QEActor3D* actor,
                               int flags, GEOM* geometry)
{
    IParm(name, creationTag, channelCode, actor, flags);
    SetTrackingScale(0.02f);
    SetInitTrackingScale(0.02f);
    mTargetActor = actor;
    FreeArrays();
    mDeltaCount = 0;
    delete[] mVertToDelta;
    mVertToDelta = nullptr;
    mInvMagnitude = -1.0f;
    mMorphFileState = kDeltasInMemory;
    mMorphReader.Release();
    mLimitedBlend = false;
    mOwnArrays = false;
    mBinarySource = 0;
    // Comes last because SetTargetGeom needs mTargetActor for the base mesh and sets
    // mMorphFileState itself, which the resets above would overwrite.
    if (geometry != nullptr)
        SetTargetGeom(geometry);
}

// Rebuilds the deltas as target minus base for the vertices that differ. Returns 0 on success and
// 1 otherwise; null clears the channel and also returns 1. A mesh whose vertex count differs from
// the base is refused before anything changes. For example, base (1, 0, 0) and target (1.5, 0, 0)
// store the delta (0.5, 0, 0).
int QETargetParm::SetTargetGeom(GEOM* geometry)
{
    if (geometry == nullptr) {
        FreeArrays();
        mDeltaCount = 0;
        mTargetVertCount = 0;
        return 1;
    }
    GEOM* base = mTargetActor != nullptr ? mTargetActor->mGeom : nullptr;
    if (base == nullptr || geometry->numbVerts != base->numbVerts)
        return 1;
    mFlags &= ~kParmHidden;
    mTargetVertCount = geometry->numbVerts;
    // A vertex counts as moved when at least one component differs by 1e-6 or more. The same test
    // serves the counting pass and the filling pass, so the arrays are exactly as long as the
    // entries written.
    auto moved = [&](int32_t v) {
        const VERTEX& t = geometry->verts[v];
        const VERTEX& b = base->verts[v];
        return std::fabs(static_cast<double>(t.x) - b.x) >= 1e-6 ||
               std::fabs(static_cast<double>(t.y) - b.y) >= 1e-6 ||
               std::fabs(static_cast<double>(t.z) - b.z) >= 1e-6;
    };
    int32_t count = 0;
    for (int32_t v = 0; v < mTargetVertCount; ++v)
        count += moved(v) ? 1 : 0;
    // Forgetting shared pointers first makes Resize allocate new blocks instead of resizing ones
    // that another owner still uses. The old contents are not needed, as every entry is rewritten.
    if (mShared) {
        mDeltas = nullptr;
        mIndices = nullptr;
        mShared = false;
    }
    VERTEX* deltas = Resize(mDeltas, count);
    int32_t* indices = deltas != nullptr ? Resize(mIndices, count) : nullptr;
    if (deltas == nullptr || indices == nullptr) {
        // Whatever blocks exist are kept for FreeArrays or a later resize, while the zero count
        // keeps the loops from reading them.
        mDeltas = deltas;
        mIndices = indices;
        mDeltaCount = 0;
        return 1;
    }
    mDeltas = deltas;
    mIndices = indices;
    int32_t n = 0;
    for (int32_t v = 0; v < mTargetVertCount; ++v) {
        if (!moved(v))
            continue;
        const VERTEX& t = geometry->verts[v];
        const VERTEX& b = base->verts[v];
        mIndices[n] = v;
        mDeltas[n] = {t.x - b.x, t.y - b.y, t.z - b.z};
        ++n;
    }
    mDeltaCount = count;
    mMorphFileState = kDeltasFromTargetGeom;
    return 0;
}

// Does not read the mesh: a non-null geometry only makes the channel visible again, and the deltas
// stay as they are.
void QETargetParm::ChangeGeom(GEOM* geometry)
{
    if (geometry != nullptr)
        mFlags &= ~kParmHidden;
}

// Has to run before any write to or resize of the arrays. The copies keep the order of the
// entries, so positions found beforehand, and those in mVertToDelta, stay valid.
void QETargetParm::Unshare()
{
    if (!mShared)
        return;
    mDeltas = CopyBlock(mDeltas, mDeltaCount);
    mIndices = CopyBlock(mIndices, mDeltaCount);
    mShared = false;
}

// Loads the deltas through the reader if they are still outstanding, which a null mIndices
// signals. Returns false only when the reader reports an error; having nothing to read counts as
// success.
bool QETargetParm::ReadPendingDeltas()
{
    std::lock_guard<std::mutex> hold(MorphRegion());
    if (mIndices == nullptr && (mMorphFileState != kDeltasInMemory || mBinarySource != 0) && mMorphReader)
        return mMorphReader->ReadMorphParmData(this) == 0;
    return true;
}

// Returns null when the vertex has no delta. The pointer leads into mDeltas itself, possibly a
// shared block, so it should not be kept across calls that add, remove or unshare deltas. Without
// a map the search is linear and finds the first match.
VERTEX* QETargetParm::GetDelta(int32_t vertexIndex, bool useMap)
{
    if (useMap && mVertToDelta != nullptr) {
        if (vertexIndex < 0 || vertexIndex >= mTargetVertCount)
            return nullptr;
        const int32_t at = mVertToDelta[vertexIndex];
        return at >= 0 ? &mDeltas[at] : nullptr;
    }
    for (int32_t i = 0; i < mDeltaCount; ++i) {
        if (mIndices[i] == vertexIndex)
            return &mDeltas[i];
    }
    return nullptr;
}

void QETargetParm::ChangeDelta(int32_t vertexIndex, const VERTEX* offset, bool useMap)
{
    int32_t at = -1;
    if (useMap && mVertToDelta != nullptr && vertexIndex >= 0 && vertexIndex < mTargetVertCount)
        at = mVertToDelta[vertexIndex];
    // Runs only when the map gave no position. A vertex without a delta is left without one;
    // AddDelta is the call that creates entries.
    for (int32_t i = 0; at < 0 && i < mDeltaCount; ++i) {
        if (mIndices[i] == vertexIndex)
            at = i;
    }
    if (at < 0)
        return;
    Unshare();
    mDeltas[at] = *offset;
}

bool QETargetParm::Grow(int32_t count)
{
    VERTEX* deltas = Resize(mDeltas, count);
    if (deltas == nullptr)
        return false;
    // Stored before the second resize because the block may have moved. If the indices then fail,
    // mDeltas is still valid and merely longer than mDeltaCount, which the caller has not raised
    // yet.
    mDeltas = deltas;
    int32_t* indices = Resize(mIndices, count);
    if (indices == nullptr)
        return false;
    mIndices = indices;
    return true;
}

// Appends without looking for an existing entry. Two entries for one vertex are both applied by
// DoVertMunge, so a caller wanting to replace an offset should use ChangeDelta.
void QETargetParm::AddDelta(int32_t vertexIndex, const VERTEX* offset, bool useMap)
{
    Unshare();
    if (!Grow(mDeltaCount + 1))
        return;
    mDeltas[mDeltaCount] = *offset;
    mIndices[mDeltaCount] = vertexIndex;
    ++mDeltaCount;
    if (!useMap)
        return;
    // The count is already raised, so a map built here includes the new entry. A map that existed
    // before needs just the one slot set below.
    if (mVertToDelta == nullptr && !BuildMapFromTargetIndexToVertexIndex())
        return;
    if (vertexIndex >= 0 && vertexIndex < mTargetVertCount)
        mVertToDelta[vertexIndex] = mDeltaCount - 1;
}

// Closes the gap in both arrays and keeps the order. With indices {3, 7, 9}, removing vertex 7
// gives at = 1 and leaves {3, 9}; in the map, vertex 7 becomes -1 and vertex 9 goes from 2 to 1.
void QETargetParm::RemoveDelta(int32_t vertexIndex)
{
    int32_t at = -1;
    for (int32_t i = 0; at < 0 && i < mDeltaCount; ++i) {
        if (mIndices[i] == vertexIndex)
            at = i;
    }
    if (at < 0)
        return;
    Unshare();
    const size_t after = static_cast<size_t>(mDeltaCount - at - 1);
    std::memmove(&mDeltas[at], &mDeltas[at + 1], after * sizeof(VERTEX));
    std::memmove(&mIndices[at], &mIndices[at + 1], after * sizeof(int32_t));
    --mDeltaCount;
    MEM_TotalSize(mDeltas, mDeltaCount);
    MEM_TotalSize(mIndices, mDeltaCount);
    if (mVertToDelta != nullptr) {
        for (int32_t v = 0; v < mTargetVertCount; ++v) {
            if (mVertToDelta[v] == at)
                mVertToDelta[v] = -1;
            else if (mVertToDelta[v] > at)
                --mVertToDelta[v];
        }
    }
}

// Boxes the base positions of the affected vertices, not their morphed positions. The first three
// entries are the minimum, the last three the maximum; without deltas or a mesh all six are zero.
void QETargetParm::CalcBound()
{
    GEOM* geom = mActor != nullptr ? mActor->mGeom : nullptr;
    if (geom == nullptr || geom->verts == nullptr || mDeltaCount <= 0) {
        for (float& b : mBound)
            b = 0.0f;
        return;
    }
    mBound[0] = mBound[1] = mBound[2] = FLT_MAX;
    mBound[3] = mBound[4] = mBound[5] = -FLT_MAX;
    const int32_t n = mDeltaCount < geom->numbVerts ? mDeltaCount : geom->numbVerts;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t k = mIndices[i];
        if (k < 0 || k >= geom->numbVerts)
            continue;
        const VERTEX& v = geom->verts[k];
        const float c[3] = {v.x, v.y, v.z};
        for (int a = 0; a < 3; ++a) {
            mBound[a] = c[a] < mBound[a] ? c[a] : mBound[a];
            mBound[a + 3] = c[a] > mBound[a + 3] ? c[a] : mBound[a + 3];
        }
    }
}

// Also refreshes the bound. Vertices without a delta map to -1, and if a vertex is listed twice
// the later entry wins. Returns 0 with a null map when there are no vertices or memory runs out;
// lookups then fall back to the linear search.
int QETargetParm::BuildMapFromTargetIndexToVertexIndex()
{
    CalcBound();
    delete[] mVertToDelta;
    mVertToDelta =
        mTargetVertCount > 0 ? new (std::nothrow) int32_t[static_cast<size_t>(mTargetVertCount)] : nullptr;
    if (mVertToDelta == nullptr)
        return 0;
    for (int32_t v = 0; v < mTargetVertCount; ++v)
        mVertToDelta[v] = -1;
    for (int32_t j = 0; j < mDeltaCount; ++j) {
        if (mIndices[j] >= 0 && mIndices[j] < mTargetVertCount)
            mVertToDelta[mIndices[j]] = j;
    }
    return 1;
}

// Gives one over the largest absolute delta component, so a largest component of 0.25 gives 4.
// Without any movement the result is infinity, which callers must expect. Real results are never
// negative, so -1 can serve as the not-computed mark.
float QETargetParm::FindMagnitudeInv()
{
    if (std::fabs(mInvMagnitude + 1.0f) <= 1e-6f) {
        float largest = 0.0f;
        for (int32_t i = 0; i < mDeltaCount; ++i) {
            for (float c : {mDeltas[i].x, mDeltas[i].y, mDeltas[i].z})
                largest = std::fabs(c) > largest ? std::fabs(c) : largest;
        }
        mInvMagnitude = largest > 0.0f ? 1.0f / largest : std::numeric_limits<float>::infinity();
    }
    return mInvMagnitude;
}

// ==== values and the vertex pass ===================================================================

void QETargetParm::SetValue(float value)
{
    // Set before the base call so that QEParm::SetValue already sees the flag.
    mFlags |= kParmForceLimits;
    QEParm::SetValue(value);
}

void QETargetParm::GetValue(float* out)
{
    if (out == nullptr)
        return;
    QEFigure* figure = mActor != nullptr ? mActor->mFigure : nullptr;
    QEActor3D* target = mActor != nullptr ? mActor->mConformingTarget : nullptr;
    QEParm* followed = nullptr;
    if (figure != nullptr && target != nullptr && (figure->mFlags & kFigureConforming) != 0 &&
        figure->mConformTarget != figure && (figure->mFlags & kFigureConformMorphs) != 0)
        followed = target->FindParmByName(GetInternalName());
    // Excluding the channel itself prevents endless recursion through the sum below.
    if (followed == nullptr || followed == this) {
        QEParm::GetValue(out);
        return;
    }
    // A conforming figure's morph follows the same-named morph of its target: its own part is
    // read bare of value operations, and never from a cache that would hide the target's changes.
    SetUseCache(false);
    if (mScene != nullptr) {
        // The earlier state is restored rather than cleared, so a call made while value operations
        // are already suspended leaves them suspended. The followed morph is read after that,
        // under the caller's own setting.
        const bool suspended = mScene->mValueOpsSuspended;
        mScene->mValueOpsSuspended = true;
        QEParm::GetValue(out);
        mScene->mValueOpsSuspended = suspended;
    } else {
        QEParm::GetValue(out);
    }
    *out += followed->GetValue();
}

void QETargetParm::DoVertMunge(VERTEX* vertices, int count, VERTEX*)
{
    mFlags |= kParmForceLimits;
    if (count != mTargetVertCount || vertices == nullptr)
        return;
    // While a morph is sculpted the actor under the brush may show that morph alone.
    const QEMorphCreationModeData& brush = QEScene::smMorphCreationModeData;
    if (brush.modeOn && !brush.showOtherMorphs && mActor != nullptr && mActor == brush.actor &&
        strcasecmp(GetInternalName(), "Custom_Morph") != 0)
        return;
    // A zero value returns before the lock and the reader, so a morph that is not dialled in never
    // causes its deltas to be loaded here.
    const float v = GetValue();
    if (v == 0.0f)
        return;
    std::lock_guard<std::mutex> hold(MorphRegion());
    // Repeats the test from ReadPendingDeltas instead of calling it, because that method would
    // lock the mutex already held here.
    if (mIndices == nullptr && (mMorphFileState != kDeltasInMemory || mBinarySource != 0) && mMorphReader) {
        if (mMorphReader->ReadMorphParmData(this) != 0)
            return;
    }
    if (mIndices == nullptr || mDeltas == nullptr)
        return;
    GEOM* geom = mActor != nullptr ? mActor->mGeom : nullptr;
    const int32_t limit = geom != nullptr ? geom->numbVerts : count;
    // The blend measures displacement from the base mesh, so it needs one with matching vertices;
    // otherwise the deltas are simply added.
    const bool limited = mLimitedBlend && geom != nullptr && geom->numbVerts == mTargetVertCount;
    // Plain addition or the blend is settled once, not per delta.
    if (!limited) {
        const uint32_t bound = static_cast<uint32_t>(limit);
        const VERTEX* d = mDeltas;
        const int32_t* index = mIndices;
        for (int32_t i = 0; i < mDeltaCount; ++i) {
            const uint32_t k = static_cast<uint32_t>(index[i]);  // a negative index fails the bound
            if (k >= bound)
                continue;
            VERTEX& p = vertices[k];
            p.x += v * d[i].x;
            p.y += v * d[i].y;
            p.z += v * d[i].z;
        }
        return;
    }
    for (int32_t i = 0; i < mDeltaCount; ++i) {
        const int32_t k = mIndices[i];
        if (k < 0 || k >= limit)
            continue;
        const VERTEX& d = mDeltas[i];
        VERTEX& p = vertices[k];
        // The limited blend: the part of d along the vertex's present displacement fades as the
        // vertex has already moved along d (N in units of d), smoothstep-like, gone at N = 1.
        const VERTEX& a = geom->verts[k];
        const double length = std::sqrt(static_cast<double>(d.x) * d.x + static_cast<double>(d.y) * d.y +
                                        static_cast<double>(d.z) * d.z);
        VERTEX add = d;
        // A delta this short has no usable direction and would lead to a division by nearly zero,
        // so it is added unchanged.
        if (!(length <= 1e-7)) {
            const VERTEX disp = {p.x - a.x, p.y - a.y, p.z - a.z};
            const double h =
                std::sqrt(static_cast<double>(disp.x) * disp.x + static_cast<double>(disp.y) * disp.y +
                          static_cast<double>(disp.z) * disp.z);
            const float m = disp.x * d.x + disp.y * d.y + disp.z * d.z;
            // A vertex that has not moved yet, or has moved against d, gets the full delta.
            if (!(h < 1e-7) && !(m <= 0.0f)) {
                const float hf = static_cast<float>(h), lf = static_cast<float>(length);
                const float scale = m / hf / hf;
                // Splits d into the part along the displacement and the rest; only the first part
                // fades. With d = (2, 0, 0) and disp = (1, 0, 0), m is 2, par is (2, 0, 0), perp
                // is zero and n is 0.5. The falloff is 1 - 0.25 * 2 = 0.5, so (1, 0, 0) is added
                // before scaling by v. Since p holds what earlier morphs did, the order of morphs
                // matters.
                const VERTEX par = {disp.x * scale, disp.y * scale, disp.z * scale};
                const VERTEX perp = {d.x - par.x, d.y - par.y, d.z - par.z};
                const float n = m / lf / lf;
                float falloff;
                if (n <= 0.0f)
                    falloff = 1.0f;
                else if (n > 1.0f)
                    falloff = 0.0f;
                else
                    falloff = static_cast<float>(1.0 - static_cast<double>(n) * n * (3.0 - 2.0 * n));
                add = {perp.x + falloff * par.x, perp.y + falloff * par.y, perp.z + falloff * par.z};
            }
        }
        p.x += v * add.x;
        p.y += v * add.y;
        p.z += v * add.z;
    }
}

BString QETargetParm::DefaultGroupName()
{
    return QEParmGroupName(51);
}

// ==== splitting into left and right ================================================================

BString QETargetParm::SplitMorphLeftName()
{
    return BString((std::string(GetName()) + Suffix(95, "_l").c_str()).c_str());
}

BString QETargetParm::SplitMorphRightName()
{
    return BString((std::string(GetName()) + Suffix(96, "_r").c_str()).c_str());
}

// Creates two new channels on the same actor whose weights add up to 1 at each vertex, so both at
// equal values reproduce this morph. Returns -1 when the mesh does not match; a half that cannot
// be made is skipped and the other is still tried.
int QETargetParm::SplitMorphLeftRight()
{
    GEOM* geom = mActor != nullptr ? mActor->mGeom : nullptr;
    if (geom == nullptr || geom->numbVerts != mTargetVertCount)
        return -1;
    for (int side = 0; side < 2; ++side) {
        const BString name = side == 0 ? SplitMorphLeftName() : SplitMorphRightName();
        QETargetParm* half = dynamic_cast<QETargetParm*>(QEScene::CreateObject(kID, mScene, mHandler));
        if (half == nullptr)
            continue;
        half->SetInternalName(name.c_str());
        half->ITargetParm(name.c_str(), 1, 42, mActor, 0, nullptr);
        half->SetTrackingScale(mTrackingScale);
        half->SetInitTrackingScale(mInitTrackingScale);
        GEOM* copy = GEOM_Copy(geom, 0);
        if (copy == nullptr) {
            delete half;
            continue;
        }
        for (int32_t i = 0; i < mDeltaCount; ++i) {
            const int32_t k = mIndices[i];
            if (k < 0 || k >= copy->numbVerts)
                continue;
            const float x = geom->verts[k].x;
            // The weight ramps linearly across x from -0.004 to 0.004, with the left half on the
            // positive side. At x = 0.002 the left gets 0.006 / 0.008 = 0.75 and the right 0.25;
            // at x = 0 both get 0.5.
            float w;
            if (side == 0)
                w = x < -0.004f ? 0.0f : (x < 0.004f ? (x + 0.004f) / 0.008f : 1.0f);
            else
                w = x >= 0.004f ? 0.0f : (x > -0.004f ? 1.0f - (x + 0.004f) / 0.008f : 1.0f);
            copy->verts[k].x += w * mDeltas[i].x;
            copy->verts[k].y += w * mDeltas[i].y;
            copy->verts[k].z += w * mDeltas[i].z;
        }
        // Comparing the weighted copy with the base drops the vertices whose weight came out as
        // zero, so each half stores only its own side and the seam. The deltas are stored
        // separately, so the copy can be freed at once.
        half->SetTargetGeom(copy);
        GEOM_Free(copy);
        mActor->AddParm(half, false);
    }
    return 0;
}

// Has to run before channels of this kind can be created by ID, which SplitMorphLeftRight relies
// on.
void RegisterTargetParmObjects()
{
    QERegisterObjectCreator(QETargetParm::kID, CreateTargetParm);
}
