/*
 * Solves inverse kinematics for a chain of links, turning them step by step until the end of the
 * last link meets a goal point. The links are records in one growable block, addressed by index,
 * and each keeps a world matrix together with the world points derived from it. A caller adds
 * links, sets their matrices and parents and calls PrimeTree; then for each frame it sets the goal
 * and root matrices, runs DoInverseKinematicsFrame and reads the pose back through Decompose.
 * Points are row vectors, so translation sits in row 3 and a later transform is multiplied on the
 * right.
 */
#include "QEngine/QEInkyChain.h"

#include "Base/BMath.h"
#include "Base/BMatrix.h"
#include "Base/BMemory.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMovie.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// Angles come out of acos in radians, while MAT_AxisRot is given degrees.
constexpr float kRadToDeg = 57.295776f;

VERTEX QEInkyChainSub(const VERTEX& a, const VERTEX& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
VERTEX QEInkyChainAdd(const VERTEX& a, const VERTEX& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
VERTEX QEInkyChainScale(const VERTEX& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
float QEInkyChainDot(const VERTEX& a, const VERTEX& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float Length(const VERTEX& a)
{
    return std::sqrt(QEInkyChainDot(a, a));
}
// Multiplies by the exact inverse square root of the squared length: a zero vector stays zero.
VERTEX QEInkyChainNormalise(const VERTEX& a)
{
    return QEInkyChainScale(a, MATH_FastSqrtInv(QEInkyChainDot(a, a)));
}
VERTEX QEInkyChainTransform(const VERTEX& p, const float m[4][4])
{
    VERTEX out;
    MAT_VertTransform(&p, &out, 1, m);
    return out;
}

// m = m x Translate(d).
void PostTranslate(float m[4][4], const VERTEX& d)
{
    // Column 3 is 0 in the rotation rows of an affine matrix and 1 in row 3, so there only the
    // translation row changes.
    for (int r = 0; r < 4; ++r) {
        m[r][0] += m[r][3] * d.x;
        m[r][1] += m[r][3] * d.y;
        m[r][2] += m[r][3] * d.z;
    }
}

// Translate(-o) x r x Translate(o): r turning about the point o.
void PivotAbout(const float r[4][4], const VERTEX& o, float out[4][4])
{
    MAT_Copy(r, out);
    // The translation is chosen so that o lands on itself. With o = (1, 0, 0) and a quarter turn
    // that takes it to (0, 1, 0), the translation is (1, -1, 0), which brings it back to (1, 0,
    // 0).
    const VERTEX turned = {o.x * r[0][0] + o.y * r[1][0] + o.z * r[2][0],
                           o.x * r[0][1] + o.y * r[1][1] + o.z * r[2][1],
                           o.x * r[0][2] + o.y * r[1][2] + o.z * r[2][2]};
    out[3][0] = o.x - turned.x + r[3][0];
    out[3][1] = o.y - turned.y + r[3][1];
    out[3][2] = o.z - turned.z + r[3][2];
}

void CopyName(char dst[32], const char* text)
{
    // strncpy copies at most 31 characters and adds no terminator when the text fills them, hence
    // the explicit zero in the last place.
    std::strncpy(dst, text != nullptr ? text : "", 31);
    dst[31] = '\0';
}

}  // namespace

// Does not touch normWeight or rots, so a new record should be value-initialised first, as NewLink
// and AddLink do.
void StuffLinkDefaults(INKIN_LINK* link)
{
    MAT_Identity(link->worldMat);
    MAT_Identity(link->parentMat);
    MAT_Identity(link->parentOffsetMat);
    link->origin = link->endPoint = link->worldOrigin = link->worldEndPoint = VERTEX{0, 0, 0};
    link->hingePoint = link->worldHingePoint = VERTEX{0, 0, 0};
    // Limits this wide leave a hinge free to turn until SetLinkConstraints narrows them.
    link->minAngle = -FLT_MAX;
    link->maxAngle = FLT_MAX;
    link->hingeAngle = 0.0f;
    link->weight = 1.0f;
    link->jointType = 0;
    link->parent = -1;
    link->data = nullptr;
    link->parentStatus = 0;
}

// ==== the chain object ==========================================================================

QEInkyChain::QEInkyChain()
    : name{},
      internalName{},
      flags(0),
      totalLength(0.0f),
      goalWorldPoint{0, 0, 0},
      residual{0, 0, 0},
      links(static_cast<INKIN_LINK*>(MEM_Alloc(0, sizeof(INKIN_LINK), 3))),
      linkCount(0),
      goalVert{0, 0, 0},
      absoluteWeight(0),
      maxIters(100),
      goalData(nullptr)
{
    MAT_Identity(goalWorldMat);
    MAT_Identity(prevGoalWorldMat);
    MAT_Identity(rootWorldMat);
    MAT_Identity(prevRootWorldMat);
}

// Frees the link block but not the objects that the links or the goal point to through their data
// pointers.
QEInkyChain::~QEInkyChain()
{
    if (links != nullptr)
        MEM_Free(links);
}

bool QEInkyChain::AppendRecord(const INKIN_LINK& record)
{
    if (links == nullptr)
        links = static_cast<INKIN_LINK*>(MEM_Alloc(0, sizeof(INKIN_LINK), 3));
    if (links == nullptr)
        return false;
    short err = 0;
    // Appending can move the block, so a pointer or reference to a link must not be kept across
    // this call. links and linkCount change only after it succeeds.
    INKIN_LINK* grown = static_cast<INKIN_LINK*>(MEM_Append(links, &record, 1, &err));
    if (err != 0 || grown == nullptr)
        return false;
    links = grown;
    ++linkCount;
    return true;
}

int QEInkyChain::NewLink()
{
    INKIN_LINK record{};
    StuffLinkDefaults(&record);
    AppendRecord(record);
    return linkCount - 1;
}

// A null point leaves that point at the origin. The new link has no parent until
// SetLinkParentStatus or ChainParents gives it one.
int QEInkyChain::AddLink(float weight, const VERTEX* origin, const VERTEX* endPoint, const VERTEX* hingePoint,
                         int jointType)
{
    INKIN_LINK record{};
    StuffLinkDefaults(&record);
    record.weight = weight;
    if (origin != nullptr)
        record.origin = *origin;
    if (endPoint != nullptr)
        record.endPoint = *endPoint;
    if (hingePoint != nullptr)
        record.hingePoint = *hingePoint;
    record.jointType = jointType;
    AppendRecord(record);
    return linkCount - 1;
}

// The hinge axis runs from the link's origin to this point, so the two must differ: equal points
// give a zero axis. The index is not checked.
void QEInkyChain::ConvertLinkToHinge(int link, const VERTEX* hingePoint)
{
    links[link].hingePoint = hingePoint != nullptr ? *hingePoint : VERTEX{0, 0, 0};
    links[link].jointType = 1;
}

void QEInkyChain::SetLinkHingeAngles(int link, float min, float max)
{
    SetLinkConstraints(link, min, max);
}

// Degrees, read only for hinge links. They bound the turn added up during one solve, counted from
// the pose at its start, not an absolute joint angle.
void QEInkyChain::SetLinkConstraints(int link, float min, float max)
{
    links[link].minAngle = min;
    links[link].maxAngle = max;
}

void QEInkyChain::InsertLink(float weight, const VERTEX* origin, const VERTEX* endPoint,
                             const VERTEX* hingePoint, int jointType, int index)
{
    if (index < 0 || index > linkCount)
        return;
    if (index == linkCount) {
        AddLink(weight, origin, endPoint, hingePoint, jointType);
        return;
    }
    INKIN_LINK* grown = static_cast<INKIN_LINK*>(MEM_TotalSize(links, linkCount + 1));
    if (grown == nullptr || MEM_NumbBlocks(grown) != linkCount + 1)
        return;
    links = grown;
    // Works from the back so that no record is overwritten before it is copied: inserting at 1
    // into three links copies 2 to 3, then 1 to 2, and then fills 1.
    for (int f = linkCount; f >= index + 1; --f) {
        CopyLinkInfo(f, f - 1);
        if (links[f].parent > index)
            ++links[f].parent;
    }
    INKIN_LINK& at = links[index];
    at.weight = weight;
    at.origin = origin != nullptr ? *origin : VERTEX{0, 0, 0};
    at.endPoint = endPoint != nullptr ? *endPoint : VERTEX{0, 0, 0};
    at.hingePoint = hingePoint != nullptr ? *hingePoint : VERTEX{0, 0, 0};
    at.jointType = jointType;
    at.parent = -1;
    // Raised before ChainParents, which would otherwise miss the last record.
    ++linkCount;
    ChainParents();
}

void QEInkyChain::ChainParents()
{
    // Each link hangs from the one before it, as the figure links them when it adds them; the
    // shifted records would otherwise keep indices that point past their neighbours.
    for (int i = 0; i < linkCount; ++i) {
        // Gives link 0 the parent -1, the mark for no parent.
        links[i].parent = i - 1;
        if (i > 0)
            links[i].parentStatus = 1;
    }
}

int QEInkyChain::DeleteLink(int link)
{
    if (link < 0 || link >= linkCount)
        return -1;
    // Closes the gap from the front: deleting link 1 of four copies 2 to 1, then 3 to 2.
    for (int i = link; i <= linkCount - 2; ++i) {
        CopyLinkInfo(i, i + 1);
        if (links[i].parent >= link)
            --links[i].parent;
    }
    --linkCount;
    // If the block cannot be resized the old one stays in use; linkCount decides how many records
    // count.
    if (INKIN_LINK* shrunk = static_cast<INKIN_LINK*>(MEM_TotalSize(links, linkCount)))
        links = shrunk;
    ChainParents();
    return 0;
}

// Copies everything but the parent index, which belongs to the slot and not to the link moved into
// it.
int QEInkyChain::CopyLinkInfo(int dst, int src)
{
    const int32_t parent = links[dst].parent;
    links[dst] = links[src];
    links[dst].parent = parent;
    return 0;
}

// Must follow a change of a link's worldMat, because the solver measures with these world points
// and not with the matrix.
void QEInkyChain::PlaceOriginEndpoint(int link)
{
    INKIN_LINK& l = links[link];
    l.worldOrigin = QEInkyChainTransform(l.origin, l.worldMat);
    l.worldEndPoint = QEInkyChainTransform(l.endPoint, l.worldMat);
    l.worldHingePoint = QEInkyChainTransform(l.hingePoint, l.worldMat);
}

// Turns the weights into shares for the solver. Weights 1, 1, 2 give 0.25, 0.25, 0.5. With
// absoluteWeight on, each link is divided by what is left from itself onwards, giving 1/4, 1/3 and
// 1.
void QEInkyChain::NormaliseWeights(bool placePoints)
{
    float sum = 0.0f;
    for (int i = 0; i < linkCount; ++i)
        sum += links[i].weight;
    for (int i = 0; i < linkCount; ++i) {
        if (placePoints)
            PlaceOriginEndpoint(i);
        // The floor of 1e-6 avoids dividing by a vanishing sum and keeps each share above zero.
        float w = sum <= 1e-6f ? 1e-6f : links[i].weight / sum;
        links[i].normWeight = w <= 1e-6f ? 1e-6f : w;
        if (absoluteWeight)
            sum -= links[i].weight;
    }
}

// One new weight changes the shares of the other links too, so they are all worked out again. The
// chain must have at least one link, as the root matrices are taken from link 0.
void QEInkyChain::SetLinkWeight(int link, float weight)
{
    links[link].weight = std::fabs(weight);
    NormaliseWeights(false);
    MAT_Copy(goalWorldMat, prevGoalWorldMat);
    MAT_Copy(links[0].worldMat, rootWorldMat);
    MAT_Copy(links[0].worldMat, prevRootWorldMat);
}

// Call it once the world and parent matrices are set and before GetLinkLocalMat, which relies on
// the offsets stored here. A link with parentStatus 1 needs no offset, because it is measured
// directly against its parent link.
void QEInkyChain::PrimeTree()
{
    NormaliseWeights(true);
    for (int i = 0; i < linkCount; ++i) {
        INKIN_LINK& l = links[i];
        if (l.parent == -1) {
            MAT_Inverse(4, l.parentMat, l.parentOffsetMat);
        } else if (l.parentStatus == 0) {
            float inv[4][4];
            MAT_Inverse(4, links[l.parent].worldMat, inv);
            // Stores the parent frame relative to the parent link, so that GetLinkLocalMat can
            // rebuild it after that link has moved.
            MAT_Concat4x4(l.parentMat, inv, l.parentOffsetMat);
        }
    }
    if (linkCount > 0) {
        MAT_Copy(links[0].worldMat, rootWorldMat);
        MAT_Copy(links[0].worldMat, prevRootWorldMat);
    }
    MAT_Copy(goalWorldMat, prevGoalWorldMat);
}

// Belongs before the new frame's root and goal matrices are set; afterwards the previous matrices
// would equal the new ones.
void QEInkyChain::ReadyNewFrame()
{
    MAT_Copy(rootWorldMat, prevRootWorldMat);
    MAT_Copy(goalWorldMat, prevGoalWorldMat);
}

void QEInkyChain::SetGoalWorldMat(const float m[4][4])
{
    MAT_Copy(m, goalWorldMat);
}

void QEInkyChain::SetLinkParentStatus(int link, int parent, unsigned char status)
{
    links[link].parent = parent;
    links[link].parentStatus = status;
}

void QEInkyChain::SetLinkParentMat(int link, const float m[4][4])
{
    MAT_Copy(m, links[link].parentMat);
}

// The solver uses this matrix only to place the origin of link 0, and shifts the whole chain to
// it. It does not take the rotation over into the links.
void QEInkyChain::SetRootWorldMat(const float m[4][4])
{
    MAT_Copy(m, rootWorldMat);
}

void QEInkyChain::SetLinkWorldMat(int link, const float m[4][4])
{
    MAT_Copy(m, links[link].worldMat);
}

void QEInkyChain::GetLinkWorldMat(int link, float out[4][4]) const
{
    MAT_Copy(links[link].worldMat, out);
}

// Gives the link's matrix relative to its parent: world matrix times the inverse of the parent
// frame. For a link without a parent, PrimeTree has stored that inverse already. With status 1 the
// frame is the parent link itself; otherwise it is the stored offset carried along by the parent
// link.
void QEInkyChain::GetLinkLocalMat(int link, float out[4][4]) const
{
    const INKIN_LINK& l = links[link];
    float inv[4][4];
    if (l.parent == -1) {
        MAT_Concat4x4(l.worldMat, l.parentOffsetMat, out);
    } else if (l.parentStatus == 1) {
        MAT_Inverse(4, links[l.parent].worldMat, inv);
        MAT_Concat4x4(l.worldMat, inv, out);
    } else {
        float frame[4][4];
        MAT_Concat4x4(l.parentOffsetMat, links[l.parent].worldMat, frame);
        MAT_Inverse(4, frame, inv);
        MAT_Concat4x4(l.worldMat, inv, out);
    }
}

int QEInkyChain::Decompose(int link, float* rx, float* ry, float* rz, float* tx, float* ty, float* tz,
                           const long* order) const
{
    float local[4][4];
    GetLinkLocalMat(link, local);
    const int32_t axes[3] = {static_cast<int32_t>(order[0]), static_cast<int32_t>(order[1]),
                             static_cast<int32_t>(order[2])};
    const float* rots = links[link].rots;
    float angles[3] = {0, 0, 0};
    MAT_FindGimbalRotsSmart(local, angles, axes, rots[0], rots[1], rots[2]);
    // angles follows the rotation order, not x, y, z: with order {2, 0, 1} the first angle goes to
    // rz, the second to rx and the third to ry.
    for (int k = 0; k < 3; ++k)
        *(axes[k] == 0 ? rx : axes[k] == 1 ? ry : rz) = angles[k];
    *tx = local[3][0];
    *ty = local[3][1];
    *tz = local[3][2];
    return 0;
}

// The solver divides by this, so it must be above 0. It counts from pass 0, so a limit of 100
// allows 101 passes.
int QEInkyChain::SetMaxIters(int n)
{
    maxIters = n;
    return 0;
}

// Takes effect when the weights are next normalised, by SetLinkWeight or PrimeTree.
int QEInkyChain::SetAbsoluteWeight(int on)
{
    absoluteWeight = static_cast<uint8_t>(on);
    return 0;
}

void QEInkyChain::SetName(const char* text)
{
    CopyName(name, text);
}

void QEInkyChain::SetInternalName(const char* text)
{
    CopyName(internalName, text);
}

void QEInkyChain::SetOnOff(unsigned char on)
{
    if (on)
        flags |= kInkyOn;
    else
        flags &= ~kInkyOn;
}

// A chain without links reports off even while its flag is set.
unsigned char QEInkyChain::GetOnOff() const
{
    return linkCount > 0 && (flags & kInkyOn) != 0 ? 1 : 0;
}

int QEInkyChain::FindLinkByData(const void* data) const
{
    for (int i = 0; i < linkCount; ++i) {
        if (links[i].data == data)
            return i;
    }
    return -1;
}

void QEInkyChain::SetLinkRots(int link, float x, float y, float z)
{
    links[link].rots[0] = x;
    links[link].rots[1] = y;
    links[link].rots[2] = z;
}

void QEInkyChain::AddKeys(int start, int end)
{
    if (end < 0)
        return;
    const unsigned char savedRedraw = reDrawOff;
    reDrawOff = 1;
    // A negative start is raised to 0, and a start beyond end keys nothing. The movie is moved to
    // each frame before its keys are added, and stays on the last one.
    for (int f = std::max(start, 0); f <= end; ++f) {
        if (gMovie != nullptr)
            gMovie->SetCurrentFrame(static_cast<float>(f), kFrameUnchanged, kFrameNoInterpolation,
                                    kFrameKeepMaterials);
        // The data pointers are untyped, so for this call each must be null or a QEActor3D.
        for (int i = 0; i < linkCount; ++i) {
            if (links[i].data != nullptr)
                static_cast<QEActor3D*>(links[i].data)->AddActorKey();
        }
        if (goalData != nullptr)
            static_cast<QEActor3D*>(goalData)->AddActorKey();
    }
    reDrawOff = savedRedraw;
}

// ==== the solver ================================================================================

void QEInkyChain::SnapLink(int j)
{
    // Needs j of at least 1. Moves the link without turning it, so that its origin meets the end
    // of the link before it.
    INKIN_LINK& l = links[j];
    l.worldOrigin = QEInkyChainTransform(l.origin, l.worldMat);
    PostTranslate(l.worldMat, QEInkyChainSub(links[j - 1].worldEndPoint, l.worldOrigin));
    PlaceOriginEndpoint(j);
}

// Leaves its result in the links' world matrices, residual and the out-of-reach flag. tolerance
// ends the solve early; reachTolerance decides whether the goal counts as missed once the passes
// are used up.
void QEInkyChain::DoInverseKinematicsFrame(int, float tolerance, float reachTolerance)
{
    if (linkCount < 1)
        return;
    const int n = linkCount;
    INKIN_LINK& tip = links[n - 1];
    // Hinge limits count from the pose at the start of this solve, so the accumulated turn begins
    // at 0.
    for (int i = 0; i < n; ++i)
        links[i].hingeAngle = 0.0f;
    goalWorldPoint = QEInkyChainTransform(goalVert, goalWorldMat);

    // The chain follows its root and is made contiguous.
    const VERTEX d =
        QEInkyChainSub(QEInkyChainTransform(links[0].origin, rootWorldMat), links[0].worldOrigin);
    PostTranslate(links[0].worldMat, d);
    PlaceOriginEndpoint(0);
    // Each link first takes the root's shift and then closes the gap to the link before it. The
    // points are refreshed in between because the gap is measured from them.
    for (int j = 1; j < n; ++j) {
        PostTranslate(links[j].worldMat, d);
        PlaceOriginEndpoint(j);
        PostTranslate(links[j].worldMat, QEInkyChainSub(links[j - 1].worldEndPoint, links[j].worldOrigin));
        PlaceOriginEndpoint(j);
    }

    totalLength = 0.0f;
    for (int i = 0; i < n; ++i)
        totalLength += Length(QEInkyChainSub(links[i].worldEndPoint, links[i].worldOrigin));
    // Links of 3 and 2 reach at most 5, so a goal 6 away sets the flag. The passes still run and
    // stretch the chain towards it.
    if (Length(QEInkyChainSub(links[0].worldOrigin, goalWorldPoint)) > totalLength)
        flags |= kInkyOutOfReach;
    else
        flags &= ~kInkyOutOfReach;

    for (int k = 0;; ++k) {
        float e = Length(QEInkyChainSub(tip.worldEndPoint, goalWorldPoint));
        if (k > maxIters) {
            if (e > reachTolerance)
                flags |= kInkyOutOfReach;
            break;
        }
        if (e <= tolerance)
            break;
        const float ratio = static_cast<float>(k) / static_cast<float>(maxIters);
        // Rises from 0 on the first pass to 1 on the last: with 100 iterations, pass 25 gives 0.5.
        // A link with a share of 0.25 then turns by 0.25 + 0.75 * 0.5 = 0.625 of its angle, so
        // weights matter most in the early passes.
        const float t = static_cast<float>(std::pow(static_cast<double>(ratio), 0.5));
        const VERTEX rootOrigin = links[0].worldOrigin;
        for (int i = 0; i < n; ++i) {
            INKIN_LINK& l = links[i];
            // Copied, since worldOrigin is rewritten below while the pivot must stay fixed. The
            // tip is read again for each link because the links before it have already moved it.
            const VERTEX o = l.worldOrigin;
            const VERTEX end = tip.worldEndPoint;
            const VERTEX goal = goalWorldPoint;
            VERTEX cur = QEInkyChainNormalise(QEInkyChainSub(end, o));
            VERTEX tgt = QEInkyChainNormalise(QEInkyChainSub(goal, o));
            const float f = l.normWeight + (1.0f - l.normWeight) * t;
            float r[4][4];
            if (l.jointType == 0) {
                // Near the goal each link turns its own end rather than the far tip.
                const float gap = Length(QEInkyChainSub(goal, end));
                const float len = Length(QEInkyChainSub(l.worldEndPoint, o));
                if (len != 0.0f) {
                    const float q = gap / len;
                    if (q > 0.0f && q < 0.3f) {
                        // The blend grows as the gap closes: a gap of 0.15 on a link of length 1
                        // gives s = 0.5, and a gap near 0 gives almost 1.
                        const float s = 1.0f - q / 0.3f;
                        const VERTEX own = QEInkyChainScale(QEInkyChainSub(l.worldEndPoint, o), 1.0f / len);
                        const VERTEX shifted = QEInkyChainNormalise(
                            QEInkyChainSub(QEInkyChainAdd(l.worldEndPoint, QEInkyChainSub(goal, end)), o));
                        cur = QEInkyChainNormalise(
                            QEInkyChainAdd(cur, QEInkyChainScale(QEInkyChainSub(own, cur), s)));
                        tgt = QEInkyChainNormalise(
                            QEInkyChainAdd(tgt, QEInkyChainScale(QEInkyChainSub(shifted, tgt), s)));
                    }
                }
                INKIN_VectRotateAdjustable(&tgt, &cur, f, r);
            } else if (l.jointType == 1) {
                // The axis is taken from the current world points, since earlier links may have
                // turned this one.
                const VERTEX axis = QEInkyChainNormalise(QEInkyChainSub(l.worldHingePoint, o));
                INKIN_VectRotateAxisCloseApproach(&tgt, &cur, &axis, f, l.minAngle, l.maxAngle, r,
                                                  &l.hingeAngle);
            } else {
                // Any other joint type does not turn by itself; it is carried along by the links
                // before it.
                MAT_Identity(r);
            }
            float m[4][4];
            PivotAbout(r, o, m);
            // Multiplied on the right, because m turns in world space about the joint and not in
            // the link's own space.
            MAT_Concat4x4(l.worldMat, m, l.worldMat);
            // Rounding could let the root creep over many passes, so it is pulled back to its
            // saved origin.
            if (i == 0) {
                l.worldOrigin = QEInkyChainTransform(l.origin, l.worldMat);
                PostTranslate(l.worldMat, QEInkyChainSub(rootOrigin, l.worldOrigin));
                PlaceOriginEndpoint(0);
            } else {
                SnapLink(i);
            }
            // The links further out follow the same turn as a rigid piece and are then snapped
            // together. Without this the next link would work from an old origin and tip.
            for (int j = i + 1; j < n; ++j) {
                MAT_Concat4x4(links[j].worldMat, m, links[j].worldMat);
                SnapLink(j);
            }
        }
        e = Length(QEInkyChainSub(tip.worldEndPoint, goalWorldPoint));
        if (k > maxIters && e > reachTolerance)
            flags |= kInkyOutOfReach;
        if (e < tolerance || k > maxIters)
            break;
    }
    // Points from the tip to the goal, so it is close to zero after a successful solve.
    residual = QEInkyChainSub(goalWorldPoint, tip.worldEndPoint);
}

// ==== rotation functions ========================================================================

int INKIN_VectRotateAdjustable(const VERTEX* target, const VERTEX* current, float fraction, float out[4][4])
{
    // Both vectors must have unit length, as their dot product is used as a cosine. No turn asked
    // for returns 1, while vectors already aligned return 0 below.
    if (fraction > -1e-5f && fraction < 1e-5f) {
        MAT_Identity(out);
        return 1;
    }
    float c = QEInkyChainDot(*current, *target);
    if (std::fabs(1.0f - c) <= 5e-7f) {
        MAT_Identity(out);
        return 0;
    }
    c = std::max(c, -0.999995f);  // keeps the axis of an almost opposite pair defined
    // The fraction scales the angle: vectors 90 degrees apart with a fraction of 0.25 turn by 22.5
    // degrees.
    return INKIN_vectRotate(target, current, fraction * std::acos(c), out);
}

int INKIN_vectRotate(const VERTEX* v, const VERTEX* w, float angleRadians, float out[4][4])
{
    if (std::fabs(angleRadians) < 1e-5f) {
        MAT_Identity(out);
        return 0;
    }
    VERTEX axis;
    // Opposite vectors have no usable cross product, so a half turn takes an axis perpendicular to
    // w. {0, w.z, -w.y} is one, but it vanishes when w lies along x, where the z axis is used.
    if (std::fabs(kMathPiF - angleRadians) <= 1e-6f) {
        if (std::fabs(w->y) < 1e-5f && std::fabs(w->z) < 1e-5f)
            axis = {0.0f, 0.0f, 1.0f};
        else
            axis = {0.0f, w->z, -w->y};
    } else {
        // w cross v, so that a positive angle turns w towards v: x towards y turns about +z.
        axis = {w->y * v->z - w->z * v->y, w->z * v->x - w->x * v->z, w->x * v->y - w->y * v->x};
    }
    axis = QEInkyChainNormalise(axis);
    MAT_AxisRot(&axis, angleRadians * kRadToDeg, out);
    return 1;
}

int INKIN_VectRotateAxisCloseApproach(const VERTEX* target, const VERTEX* current, const VERTEX* axis,
                                      float fraction, float minAngle, float maxAngle, float out[4][4],
                                      float* accumulated)
{
    if (fraction > -1e-5f && fraction < 1e-5f) {
        MAT_Identity(out);
        return 0;
    }
    // A target along the axis is equally far from current at every angle, so there is nothing to
    // search for.
    const float g = QEInkyChainDot(*axis, *target);
    if (std::fabs(1.0f - g) <= 1e-6f || std::fabs(-1.0f - g) <= 1e-6f) {
        MAT_Identity(out);
        return 0;
    }
    // The cosine between the target and the turned vector; larger means closer.
    auto agreement = [&](float degrees) {
        float r[4][4];
        MAT_AxisRot(axis, degrees, r);
        return QEInkyChainDot(*target, QEInkyChainTransform(*current, r));
    };
    // Searches by three samples: it steps to the better side, or halves the step when the middle
    // is best. For a best angle of 100 it goes 0, 45, 90 and then refines. It stops with the
    // middle best at a step of about 0.35 degrees, or after 51 rounds.
    float low = -45.0f, mid = 0.0f, high = 45.0f, step = 45.0f;
    for (int count = 1; count <= 51; ++count) {
        const float dLow = agreement(low), dMid = agreement(mid), dHigh = agreement(high);
        if (dMid > dHigh && dMid > dLow) {
            if (step < 0.5f)
                break;
            step *= 0.5f;
        } else if (dLow > dMid && dLow > dHigh) {
            mid = low;
        } else {
            // Ties end here too, so a vector exactly opposite the target still moves off, in the
            // positive direction.
            mid = high;
        }
        low = mid - step;
        high = mid + step;
    }
    float a = fraction * mid;
    // The limits apply to the sum over the passes: with 20 degrees turned so far and a maximum of
    // 30, a step of 15 is cut to 10 and the total becomes 30.
    const float h = *accumulated;
    if (a + h > maxAngle)
        a = maxAngle - h;
    else if (a + h < minAngle)
        a = minAngle - h;
    *accumulated = h + a;
    MAT_AxisRot(axis, a, out);
    return 0;
}
