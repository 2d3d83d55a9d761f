// Masses, the centre of mass of a figure, its balance goal over the feet, and the balancing
// iteration that moves the pose until the centre of mass stands over the goal.
//
// ReBalance
//   ResolveInkyChains, CalcCenterOfMass, ComputeGoalCenterOfMass
//   root.DoBalanceIteration: the hip translated, the other joints turned towards the goal
//   kept-aligned parts (head, neck, collars, shoulders) turned back towards their remembered frame
#include "QEngine/QEFigure.h"

#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParm.h"
#include "QEngine/QERenderOptions.h"
#include "QEngine/QEScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Step factors and switches of balancing; one figure is balanced at a time.
float fudgeMult = 1.0f;
// Scales only the joint rotations, while fudgeMult scales both these and the hip's translation.
float fudgeFactor = 1.0f;
// DoBalanceIteration overwrites this on every call, so a value set elsewhere does not last.
float hipFudgeFactor = 1.0f;
// Nonzero keeps selected actors out of balancing, so the part being posed is not moved by it.
unsigned char sStopSelectedBalance = 1;
// Share of the remaining misalignment that one alignment pass takes back; 1 would snap the part to
// its remembered frame at once.
float sAlignPct = 0.45f;
// Set by InitForBalancing when it switches on a leg chain that was off, so that EndBalancing
// switches off just those chains.
unsigned char turnoffLeftLeg = 0;
unsigned char turnoffRightLeg = 0;
// Running sum filled by CalcChildrenCenterOfMass, which only adds to it; CalcCenterOfMass has to
// zero it first and later divides by it.
float TotalNormMass = 0.0f;
// A stride of this many leg lengths counts as full in ComputeGoalCenterOfMass.
float legLengthMult = 2.0f;
float hipOffsetPct = 1.0f;
// Mass factors of the heavy parts, by internal name.
float abdomenHack = 1.33f, chestHack = 2.0f, handHack = 2.5f, neckHack = 2.5f, headHack = 5.0f;

namespace {

bool Named(const QEActor3D* actor, const char* name)
{
    return actor != nullptr && strInternalNameMatch(actor->GetInternalName(), name);
}

// Head and hands count their own mass, not their children's, and their children are not balanced.
bool EndsTheBody(const QEActor3D* actor)
{
    return Named(actor, "head") || Named(actor, "lHand") || Named(actor, "rHand");
}

bool IsControlProp(const QEActor3D* actor)
{
    return actor->GetType() == QEControlProp::kID;
}

template <class Fn>
void ForEachChildActor(const QEActor3D* actor, Fn fn)
{
    // The list counts from 1. Children that are not actors fail the cast and are passed over.
    for (int32_t i = 1; actor->mChildList != nullptr && i <= actor->mChildList->Count(); ++i) {
        if (QEActor3D* child = dynamic_cast<QEActor3D*>(actor->mChildList->NthItem(i)))
            fn(child);
    }
}

VERTEX QEFigureBalanceSub(const VERTEX& a, const VERTEX& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float QEFigureBalanceLength(const VERTEX& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

VERTEX QEFigureBalanceUnit(const VERTEX& v)
{
    const float n = QEFigureBalanceLength(v);
    // A zero vector comes back unchanged, so callers get no division by zero but cannot count on
    // unit length.
    return n > 0.0f ? VERTEX{v.x / n, v.y / n, v.z / n} : v;
}

float QEFigureBalanceDot(const VERTEX& a, const VERTEX& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

VERTEX World(const QEActor3D* actor, const VERTEX& p)
{
    VERTEX out;
    MAT_VertTransform(&p, &out, 1, actor->mFullWorldMatrix);
    return out;
}

bool ChainOn(const QEInkyChain* chain)
{
    return chain != nullptr && chain->GetOnOff() != 0;
}

// R pivoted about the world point o and carried into the parent's frame, then about the actor's
// own origin: the form AbsorbAdditionalRotMat takes.
void IntoParentFrame(const QEActor3D* actor, const VERTEX& o, float r[4][4])
{
    const QEActor3D* parent = actor->mParent;
    if (parent == nullptr)
        return;
    // Matrices are concatenated in the order they apply. The first two steps give T(-o) r T(o), a
    // turn about o in world space. Placing the parent's matrix before it and the inverse after it
    // makes the turn act on coordinates in the parent's frame. Without a parent, r is left as it
    // came.
    float a[4][4], b[4][4], t[4][4], inverse[4][4];
    MAT_Translate(-o.x, -o.y, -o.z, t);
    MAT_Concat4x3(t, r, a);
    MAT_Translate(o.x, o.y, o.z, t);
    MAT_Concat4x3(a, t, b);
    if (MAT_Inverse(4, &parent->mWorldMatrix[0][0], &inverse[0][0]) != 0)
        MAT_Identity(inverse);
    MAT_Concat4x3(parent->mWorldMatrix, b, a);
    MAT_Concat4x3(a, inverse, b);
    MAT_Translate(-actor->mOrigin.x, -actor->mOrigin.y, -actor->mOrigin.z, t);
    MAT_Concat4x3(t, b, a);
    MAT_Translate(actor->mOrigin.x, actor->mOrigin.y, actor->mOrigin.z, t);
    MAT_Concat4x3(a, t, r);
}

QEInkyChain* LegChain(const QEFigure* figure, bool left)
{
    static const char* const kNames[2][4] = {{"leftLeg", "LeftLeg", "Left Leg", "left Leg"},
                                             {"rightLeg", "RightLeg", "Right Leg", "right Leg"}};
    // The spellings are tried in order and the first chain found wins; null means the figure has
    // none under any of them.
    for (const char* name : kNames[left ? 0 : 1]) {
        if (QEInkyChain* chain = figure->GetInkyChainByInternalName(name))
            return chain;
    }
    return nullptr;
}

}  // namespace

// ==== masses =====================================================================================

float QEActor3D::GetMass() const
{
    // Mass grows with volume, so the three scales are multiplied: a head of mMass 1 scaled by 2 on
    // one axis gives 2 * 1 * 5 = 10 with the default headHack.
    float sx = 1.0f, sy = 1.0f, sz = 1.0f;
    MAT_ExtractScales(mFullWorldMatrix, &sx, &sy, &sz);
    float factor = 1.0f;
    if (Named(this, "abdomen"))
        factor = abdomenHack;
    else if (Named(this, "chest"))
        factor = chestHack;
    else if (Named(this, "lHand") || Named(this, "rHand"))
        factor = handHack;
    else if (Named(this, "neck"))
        factor = neckHack;
    else if (Named(this, "head"))
        factor = headHack;
    return static_cast<float>(sx * sy * sz * mMass * factor);
}

void QEActor3D::NormalizeMass(double total)
{
    // The result is this actor's share of the total, with the part factors already inside GetMass.
    // A zero total gives 1 instead of a division by zero.
    mNormalizedMass = total != 0.0 ? static_cast<float>(GetMass() / total) : 1.0f;
}

void QEActor3D::PlaceCenterOfMass()
{
    MAT_VertTransform(&mGeomCenter, &mCenterOfMass, 1, mFullWorldMatrix);
}

void QEActor3D::GetWorldSpaceCenterOfMass(VERTEX* out)
{
    PlaceCenterOfMass();
    if (out != nullptr)
        *out = mCenterOfMass;
}

void QEActor3D::CalcChildrenCenterOfMass()
{
    // The sums are cleared before the children run, because each child adds itself to its parent.
    // mChildrenCenterOfMass is a mass-weighted sum and not a point: children of 0.3 at x = 1 and
    // 0.1 at x = 3 give 0.6, which becomes x = 1.5 only after dividing by their mass 0.4.
    mChildrenMass = 0.0;
    mChildrenCenterOfMass = {0, 0, 0};
    // A control prop ends the branch: it adds nothing to its parent and its children are not
    // visited.
    if (IsControlProp(this))
        return;
    PlaceCenterOfMass();
    ForEachChildActor(this, [](QEActor3D* child) { child->CalcChildrenCenterOfMass(); });
    QEActor3D* parent = mParent;
    if (parent == nullptr)
        return;
    // The subtotal goes up whatever the actor's type is, so parts below an actor without mass of
    // its own still count. Only body parts, props and hair props then add their own share.
    parent->mChildrenMass += mChildrenMass;
    parent->mChildrenCenterOfMass.x += mChildrenCenterOfMass.x;
    parent->mChildrenCenterOfMass.y += mChildrenCenterOfMass.y;
    parent->mChildrenCenterOfMass.z += mChildrenCenterOfMass.z;
    if (mTypeId == kBodyPartID || mTypeId == kPropID || mTypeId == QESceneObject::kHairPropID) {
        parent->mChildrenMass += mNormalizedMass;
        TotalNormMass += mNormalizedMass;
        parent->mChildrenCenterOfMass.x += mNormalizedMass * mCenterOfMass.x;
        parent->mChildrenCenterOfMass.y += mNormalizedMass * mCenterOfMass.y;
        parent->mChildrenCenterOfMass.z += mNormalizedMass * mCenterOfMass.z;
    }
}

void qeActorAddMassRecursive(void* actorPtr, void* totalPtr)
{
    QEActor3D* actor = static_cast<QEActor3D*>(actorPtr);
    double* total = static_cast<double*>(totalPtr);
    if (actor == nullptr || total == nullptr || IsControlProp(actor))
        return;
    *total += actor->GetMass();
    // The head and hands stand for everything below them, so fingers, for instance, add nothing to
    // the total.
    if (!EndsTheBody(actor))
        ForEachChildActor(actor, [total](QEActor3D* child) { qeActorAddMassRecursive(child, total); });
}

void qeActorNormalizeMassRecursive(void* actorPtr, void* totalPtr)
{
    QEActor3D* actor = static_cast<QEActor3D*>(actorPtr);
    double* total = static_cast<double*>(totalPtr);
    if (actor == nullptr || total == nullptr || IsControlProp(actor) || actor->IsLight() ||
        actor->GetType() == QESceneObject::kCameraID)
        return;
    // The total must be complete before this pass starts, which is why InitForBalancing runs the
    // adding pass over the whole tree first.
    actor->NormalizeMass(*total);
    if (!EndsTheBody(actor))
        ForEachChildActor(actor, [total](QEActor3D* child) { qeActorNormalizeMassRecursive(child, total); });
}

// ==== centre of mass and the balance goal ========================================================

void QEFigure::CalcCenterOfMass()
{
    QEActor3D* root = mRootActor;
    if (root == nullptr)
        return;
    // Covers every listed actor, including control props, whose centres the recursion below does
    // not place.
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        if (QEActor3D* actor = mActorList.NthItem(i))
            actor->PlaceCenterOfMass();
    }
    TotalNormMass = 0.0f;
    root->CalcChildrenCenterOfMass();
    VERTEX c;
    root->GetWorldSpaceCenterOfMass(&c);
    // A root hanging from the scene's top actor has already counted itself towards its parent;
    // counting it twice would shrink the centre towards the origin.
    const QESceneObject::ID type = root->GetType();
    const bool counted =
        root->mParent != nullptr && (type == QESceneObject::kBodyPartID || type == QESceneObject::kPropID ||
                                     type == QESceneObject::kHairPropID);
    if (!counted)
        TotalNormMass += root->mNormalizedMass;
    const float m = root->mNormalizedMass;
    // Up to here this is a weighted sum. The root's own share is added because
    // mChildrenCenterOfMass holds only what lies below it.
    mCenterOfMass = {m * c.x + root->mChildrenCenterOfMass.x, m * c.y + root->mChildrenCenterOfMass.y,
                     m * c.z + root->mChildrenCenterOfMass.z};
    // Shares need not add up to 1, so the sum is divided by what was really counted: a sum of 0.4
    // in x with TotalNormMass 0.8 gives x = 0.5. With nothing counted the division is skipped.
    if (TotalNormMass != 1.0f && TotalNormMass != 0.0f) {
        const float k = 1.0f / TotalNormMass;
        mCenterOfMass = {mCenterOfMass.x * k, mCenterOfMass.y * k, mCenterOfMass.z * k};
    }
    mTotalMass = static_cast<float>(root->mChildrenMass) + root->GetMass();
}

float QEFigure::CalcThighLength() const
{
    // Measured on the left leg only, between the origins of thigh and shin; 0 if either part is
    // missing.
    const QEActor3D* thigh = FindBodyPartByInternalName("lThigh");
    const QEActor3D* shin = FindBodyPartByInternalName("lShin");
    if (thigh == nullptr || shin == nullptr)
        return 0.0f;
    VERTEX a, b;
    thigh->GetOrigin(&a);
    shin->GetOrigin(&b);
    return QEFigureBalanceLength(QEFigureBalanceSub(a, b));
}

void QEFigure::ComputeGoalCenterOfMass()
{
    const VERTEX zero = {0, 0, 0};
    // Offset of the centre marker from the goal marker in world space. It must be read before the
    // goal marker is moved further down, and it is added to the goal at the end.
    float ox = 0.0f, oz = 0.0f;
    if (mCenterOfMassActor != nullptr && mGoalCenterOfMassActor != nullptr) {
        const VERTEX c = World(mCenterOfMassActor, zero), g = World(mGoalCenterOfMassActor, zero);
        ox = c.x - g.x;
        oz = c.z - g.z;
    }
    QEActor3D* lFoot = FindBodyPartByInternalName("lFoot");
    QEActor3D* rFoot = FindBodyPartByInternalName("rFoot");
    // Length of the right leg in world space, so figure scaling is included. It stays 0 without
    // those parts, which turns off both the stride correction and the sideways nudge.
    float legLength = 0.0f;
    for (const char* name : {"rThigh", "rShin"}) {
        if (const QEActor3D* a = FindBodyPartByInternalName(name))
            legLength +=
                QEFigureBalanceLength(QEFigureBalanceSub(World(a, a->mOrigin), World(a, a->mEndPoint)));
    }

    float bx = 0.0f, bz = 0.0f, height = 0.0f;
    if (lFoot != nullptr && rFoot != nullptr) {
        const VERTEX lo = World(lFoot, lFoot->mOrigin), ro = World(rFoot, rFoot->mOrigin);
        VERTEX le = World(lFoot, lFoot->mEndPoint), re = World(rFoot, rFoot->mEndPoint);
        const float footSpan = 2.0f * QEFigureBalanceLength(QEFigureBalanceSub(lo, le));
        // A foot end below the floor counts as standing on it, so sinking feet do not look like a
        // lift of the other one.
        le.y = std::max(le.y, 0.0f);
        re.y = std::max(re.y, 0.0f);
        float leftLift = 0.0f, rightLift = 0.0f;
        // The higher foot end gets a lift from 0 to 1, measured against twice the left foot's
        // length. With le.y 0.3, re.y 0.1 and a span of 0.4, leftLift is 0.5 and rightLift stays
        // 0.
        if (footSpan > 0.0f) {
            if (le.y > re.y)
                leftLift = std::min(le.y - re.y, footSpan) / footSpan;
            else
                rightLift = std::min(re.y - le.y, footSpan) / footSpan;
        }
        float lift = std::max(leftLift > 0.0f ? leftLift : rightLift, 0.0f);
        const int planted =
            (ChainOn(lFoot->mGoalInkyChain) ? 1 : 0) + (ChainOn(rFoot->mGoalInkyChain) ? 1 : 0);
        if (planted == 2 && legLength > 0.0f) {
            // A long stride keeps the back foot's lift from pulling the goal.
            const float m = std::max(leftLift, rightLift);
            // s grows from 0 to 1 with the stride and shifts the lift to the foot with the smaller
            // z, while the nudge fades. Leg length 0.8, legLengthMult 2 and a gap of 0.4 give s =
            // 0.25; a leftLift of 0.4 then becomes 0.3, rightLift 0.1 and lift 0.3. m is taken
            // beforehand because both lifts change.
            if (le.z > re.z) {
                const float s = std::min((le.z - re.z) / (legLength * legLengthMult), 1.0f);
                rightLift += (m - rightLift) * s;
                leftLift += (0.0f - leftLift) * s;
                lift += s * (0.0f - lift);
            } else {
                const float s = std::min((re.z - le.z) / (legLength * legLengthMult), 1.0f);
                leftLift += (m - leftLift) * s;
                rightLift += (0.0f - rightLift) * s;
                lift += s * (0.0f - lift);
            }
        }
        // The corners run round the outline of both feet, flattened to the floor; listing both
        // origins first and then both ends would make the sides cross.
        const VERTEX support[4] = {{lo.x, 0, lo.z}, {le.x, 0, le.z}, {re.x, 0, re.z}, {ro.x, 0, ro.z}};
        VERTEX p = mCenterOfMass;
        GEOM_ClosestPointOnPoly(support, 4, &p);
        const float kx = (lo.x + le.x + re.x + ro.x) * 0.25f, kz = (lo.z + le.z + re.z + ro.z) * 0.25f;
        // With both foot chains on, the point is also drawn towards the middle of the four
        // corners, by half of mBalanceWeight: a weight of 1 moves it halfway. Otherwise it stays
        // where the polygon test put it.
        const float w = planted == 2 ? mBalanceWeight * 0.5f : 0.0f;
        bx = p.x + (kx - p.x) * w;
        bz = p.z + (kz - p.z) * w;
        // The height is the centre of mass's own, so the goal asks for horizontal movement only.
        mGoalCenterOfMass = {bx, mCenterOfMass.y, bz};
        // Moves the plain point (bx, bz) and the goal by the same fraction. Only the goal gets the
        // small extra push in x, away from the middle of the feet, so the hip can aim slightly
        // further out than the other joints. With lift 0.5 and leg length 1 that push is 0.004.
        auto towards = [&](float mx, float mz, float fraction) {
            bx += (mx - bx) * fraction;
            bz += (mz - bz) * fraction;
            mGoalCenterOfMass.x += (mx - mGoalCenterOfMass.x) * fraction;
            mGoalCenterOfMass.z += (mz - mGoalCenterOfMass.z) * fraction;
            if (mx != kx)
                mGoalCenterOfMass.x += (mx > kx ? 1.0f : -1.0f) * lift * 0.008f * legLength;
        };
        // A raised right foot draws the goal to the middle of the left foot, completely at a lift
        // of 1. After a stride correction both lifts can be above 0, and then both pulls apply in
        // this order.
        if (rightLift > 0.0f)
            towards((lo.x + le.x) * 0.5f, (lo.z + le.z) * 0.5f, rightLift);
        if (leftLift > 0.0f)
            towards((ro.x + re.x) * 0.5f, (ro.z + re.z) * 0.5f, leftLift);
        height = mCenterOfMass.y;
    }

    QEActor3D* goal = mGoalCenterOfMassActor;
    QEActor3D* root = mRootActor;
    if (goal != nullptr && root != nullptr) {
        // The marker's parameters are set in the root's frame below, so it has to hang from this
        // figure's root first.
        if (goal->mParent != root || goal->mFigure != this ||
            (mCenterOfMassActor != nullptr && mCenterOfMassActor->mFigure != nullptr &&
             mCenterOfMassActor->mFigure != this))
            goal->SetParentByActor(root, false, false, true, nullptr, true, false, true, -1);
        VERTEX v;
        // The goal is in world space but xtran and ztran are relative to the root, hence the
        // inverse matrix.
        MAT_VertTransform(&mGoalCenterOfMass, &v, 1, root->mInverseWorldMatrix);
        goal->SetParmValue("xtran", v.x);
        goal->SetParmValue("ztran", v.z);
        goal->ApplyParms();
        goal->SaveInitPosition();
        if (mCenterOfMassActor != nullptr)
            mCenterOfMassActor->ApplyParms();
    }
    // Added after the marker has been placed, so the marker shows the goal without this offset.
    mGoalCenterOfMass.x += ox * hipOffsetPct;
    mGoalCenterOfMass.z += oz * hipOffsetPct;
    // Target for the joints other than the hip. It leaves out the sideways push and takes the full
    // marker offset, not scaled by hipOffsetPct.
    mBalanceVec = {bx + ox, height, bz + oz};
}

// ==== the balancing iteration ====================================================================

unsigned char QEActor3D::WantsToBeBalanced() const
{
    // Parts driven by a chain that is on are left to that chain; turning them here would work
    // against it.
    if (ChainOn(mInkyChain) || ChainOn(mGoalInkyChain))
        return 0;
    if (sStopSelectedBalance != 0 && IsSelected())
        return 0;
    // DoBalanceIteration follows mParent->mParent without a check and depends on this test.
    if (mParent == nullptr || mParent->mParent == nullptr)
        return 0;
    return mFigure == nullptr || mFigure->mRootActor != this ? 1 : 0;
}

unsigned char QEActor3D::WantsBalanceKeepAlignment() const
{
    // A part that is selected, or whose child is selected, is free to follow the user's posing and
    // is not turned back.
    if (IsSelected() || (gSelectedActor != nullptr && gSelectedActor->mParent == this))
        return 0;
    for (const char* name : {"head", "neck", "lCollar", "rCollar", "lShldr", "rShldr"}) {
        if (Named(this, name))
            return 1;
    }
    return 0;
}

void qeActorDoBalance(void* actorPtr)
{
    QEActor3D* actor = static_cast<QEActor3D*>(actorPtr);
    if (actor != nullptr && actor->GetType() == QESceneObject::kBodyPartID)
        actor->DoBalanceIteration();
}

void QEActor3D::DoBalanceIteration()
{
    // The hip takes smaller steps while a control prop is selected.
    hipFudgeFactor =
        gSelectedActor != nullptr && gSelectedActor->GetType() == QEControlProp::kID ? 0.7f : 1.0f;
    QEFigure* figure = mFigure;
    if (figure != nullptr && WantsToBeBalanced()) {
        // An actor counts as the hip when its grandparent has no parent. The hip heads for
        // mGoalCenterOfMass, all others for mBalanceVec.
        const bool hip = mParent->mParent->mParent == nullptr;
        const float tx = hip ? figure->mGoalCenterOfMass.x : figure->mBalanceVec.x;
        const float tz = hip ? figure->mGoalCenterOfMass.z : figure->mBalanceVec.z;
        const float m = static_cast<float>(mNormalizedMass + mChildrenMass);
        // Nothing to balance and nothing to divide by; this return also leaves out the actor's
        // children.
        if (m == 0.0f)
            return;
        // Centre of this part together with everything below it. An own share of 0.1 at x = 0 and
        // children with mass 0.3 and weighted x 0.15 give 0.15 / 0.4 = 0.375.
        const VERTEX c = {(mNormalizedMass * mCenterOfMass.x + mChildrenCenterOfMass.x) / m,
                          (mNormalizedMass * mCenterOfMass.y + mChildrenCenterOfMass.y) / m,
                          (mNormalizedMass * mCenterOfMass.z + mChildrenCenterOfMass.z) / m};
        const VERTEX o = World(this, mOrigin);
        // The error is the whole figure's and not this part's, so CalcCenterOfMass and
        // ComputeGoalCenterOfMass must have run before the iteration.
        const float dx = tx - figure->mCenterOfMass.x;
        const float dz = tz - figure->mCenterOfMass.z;
        if (hip) {
            // The hip is moved, not turned, in proportion to the mass it carries: dx 0.1 with m 1
            // and a control prop selected shifts it by 0.07.
            const float f = fudgeMult * hipFudgeFactor;
            if (QEParm* x = FindParmByCode(4))
                x->SetValue(x->GetValue() + dx * m * f);
            if (QEParm* z = FindParmByCode(6))
                z->SetValue(z->GetValue() + dz * m * f);
        } else {
            // a points from the joint to the centre of the mass it carries, b to where that centre
            // would be after taking over at most half of the error. The turn from a to b is scaled
            // by m again, so light parts such as forearms move little.
            const VERTEX a = QEFigureBalanceUnit(QEFigureBalanceSub(c, o));
            const float w = std::min(m, 0.5f);
            const VERTEX b = QEFigureBalanceUnit(QEFigureBalanceSub({c.x + w * dx, c.y, c.z + w * dz}, o));
            float r[4][4];
            MAT_Identity(r);
            // Directions further apart than about 53 degrees are left for later steps.
            if (QEFigureBalanceDot(a, b) > 0.6f)
                INKIN_VectRotateAdjustable(&b, &a, fudgeMult * fudgeFactor * m, r);
            IntoParentFrame(this, o, r);
            AbsorbAdditionalRotMat(r, true, false);
        }
    }
    // Parents are handled before their children. The recursion also passes through parts that do
    // not want balancing, so a chained or selected part does not cut off those below it.
    if (!EndsTheBody(this))
        ForEachChildActor(this, [](QEActor3D* child) { qeActorDoBalance(child); });
}

void QEActor3D::RememberAlignment()
{
    // The frame is kept as three points. InitForBalancing stores them before the first iteration,
    // and the alignment pass later turns the part back towards them.
    if (WantsBalanceKeepAlignment())
        PlaceSpacePoints(&mRememberedAlignment[0], &mRememberedAlignment[1], &mRememberedAlignment[2]);
}

void qeRememberAlignment(void* actor)
{
    if (actor != nullptr)
        static_cast<QEActor3D*>(actor)->RememberAlignment();
}

void QE_ComputeAlignmentMat(VERTEX* from1, VERTEX* from2, VERTEX* from3, VERTEX* to1, VERTEX* to2,
                            VERTEX* to3, float out[4][4], float fraction)
{
    // Works in two turns. The first brings the line from point 1 to point 2 towards its target;
    // the second corrects the roll about that line using point 3.
    const VERTEX a = QEFigureBalanceUnit(QEFigureBalanceSub(*from2, *from1));
    const VERTEX b = QEFigureBalanceUnit(QEFigureBalanceSub(*to2, *to1));
    float r1[4][4], r2[4][4];
    MAT_Identity(r1);
    MAT_Identity(r2);
    INKIN_VectRotateAdjustable(&b, &a, fraction, r1);
    const VERTEX rel = QEFigureBalanceSub(*from3, *from1);
    VERTEX c;
    MAT_VertTransform(&rel, &c, 1, r1);
    // Point 3 is carried through the first turn, then its component along b is removed, so that
    // only the roll is left to compare.
    const float along = QEFigureBalanceDot(b, c);
    c = QEFigureBalanceUnit({c.x - b.x * along, c.y - b.y * along, c.z - b.z * along});
    const VERTEX d = QEFigureBalanceUnit(QEFigureBalanceSub(*to3, *to1));
    INKIN_VectRotateAdjustable(&d, &c, fraction, r2);
    // r1 comes first because r2 was derived from its result. The matrix holds no pivot; the caller
    // adds it through IntoParentFrame.
    MAT_Concat4x3(r1, r2, out);
}

void qeActorDoBalanceAlignmentRecursive(void* actorPtr)
{
    QEActor3D* actor = static_cast<QEActor3D*>(actorPtr);
    if (actor == nullptr || actor->GetType() != QESceneObject::kBodyPartID)
        return;
    // The frame is measured anew at each part, and ApplyParms runs before the children are
    // visited, so a neck's correction comes before the head is compared with its own remembered
    // frame.
    if (actor->WantsBalanceKeepAlignment()) {
        const VERTEX o = World(actor, actor->mOrigin);
        VERTEX c[3];
        actor->PlaceSpacePoints(&c[0], &c[1], &c[2]);
        float m[4][4];
        QE_ComputeAlignmentMat(&c[0], &c[1], &c[2], &actor->mRememberedAlignment[0],
                               &actor->mRememberedAlignment[1], &actor->mRememberedAlignment[2], m,
                               sAlignPct);
        IntoParentFrame(actor, o, m);
        actor->AbsorbAdditionalRotMat(m, true, false);
        actor->ApplyParms();
    }
    ForEachChildActor(actor, [](QEActor3D* child) { qeActorDoBalanceAlignmentRecursive(child); });
}

void QEFigure::InitForBalancing()
{
    if (gDoBalance == 0)
        return;
    // Mass shares are computed once here and ReBalance reuses them, so this has to run before the
    // first ReBalance.
    double total = 0.0;
    qeActorAddMassRecursive(mRootActor, &total);
    qeActorNormalizeMassRecursive(mRootActor, &total);
    turnoffLeftLeg = turnoffRightLeg = 0;
    // A leg chain that is off is switched on for the duration of balancing, which holds the feet
    // while the hip moves. One that is already on is left alone and not flagged.
    if (QEInkyChain* left = LegChain(this, true); left != nullptr && left->GetOnOff() == 0) {
        turnoffLeftLeg = 1;
        ActivateInkyChain(left, 0);
    }
    if (QEInkyChain* right = LegChain(this, false); right != nullptr && right->GetOnOff() == 0) {
        turnoffRightLeg = 1;
        ActivateInkyChain(right, 0);
    }
    // The chains are resolved before anything is measured, so that the centre, the goal and the
    // remembered frames all come from the same pose.
    ResolveInkyChains(nullptr);
    CalcCenterOfMass();
    ComputeGoalCenterOfMass();
    for (int32_t i = 1; i <= mActorList.Count(); ++i)
        qeRememberAlignment(mActorList.NthItem(i));
}

unsigned char QEFigure::ReBalance()
{
    QEActor3D* root = mRootActor;
    // With the root selected nothing is changed, and 0 tells the caller that no further pass is
    // needed.
    if (gDoBalance == 0 || root == nullptr || root->IsSelected())
        return 0;
    ResolveInkyChains(nullptr);
    CalcCenterOfMass();
    ComputeGoalCenterOfMass();
    const float limit = 0.001f;
    // Tested before the iteration, so 0 means the centre was within 0.001 of both targets on
    // entry. One more step is made even then, and 1 asks for another call.
    const bool settled = std::fabs(mBalanceVec.x - mCenterOfMass.x) < limit &&
                         std::fabs(mGoalCenterOfMass.x - mCenterOfMass.x) < limit &&
                         std::fabs(mGoalCenterOfMass.z - mCenterOfMass.z) < limit &&
                         std::fabs(mBalanceVec.z - mCenterOfMass.z) < limit;
    // The root itself is turned down by WantsToBeBalanced; the call serves to reach its children.
    root->DoBalanceIteration();
    root->ApplyParms();
    // Alignment follows the balance step because it undoes part of the turning that step gave to
    // the head, neck, collars and shoulders.
    qeActorDoBalanceAlignmentRecursive(root);
    root->ApplyParms();
    return settled ? 0 : 1;
}

void QEFigure::EndBalancing()
{
    // The switch must still be on, as it was for InitForBalancing, for the chains to be put back.
    if (gDoBalance == 0)
        return;
    // Only a chain flagged by InitForBalancing is switched off; one the user had on stays on.
    if (QEInkyChain* left = LegChain(this, true); turnoffLeftLeg != 0 && left != nullptr)
        DeactivateInkyChain(left, 0, 1, 0);
    if (QEInkyChain* right = LegChain(this, false); turnoffRightLeg != 0 && right != nullptr)
        DeactivateInkyChain(right, 0, 1, 0);
    turnoffLeftLeg = turnoffRightLeg = 0;
    if (mScene != nullptr) {
        mScene->MarkChanged();
        mScene->ApplySceneParmsFromFigure(this);
    }
}

// The scene's balance step: every displayed figure's goal marker on and its goal computed before
// its actors are, under gDoBalance; otherwise the goal markers are switched off.
void QEBalanceSceneFigures(QEScene* scene, bool)
{
    if (scene == nullptr)
        return;
    for (int32_t f = 1; f <= scene->mFigureList.Count(); ++f) {
        QEFigure* figure = scene->mFigureList.NthItem(f);
        if (figure == nullptr)
            continue;
        QEActor3D* goal = figure->mGoalCenterOfMassActor;
        // With balancing on, a hidden figure is skipped and its marker keeps its state; with
        // balancing off, the marker goes off whether or not the figure is displayed.
        if (gDoBalance == 0 || !figure->DisplayOn()) {
            if (goal != nullptr && gDoBalance == 0)
                goal->SetOnOff(false, false);
            continue;
        }
        if (goal != nullptr)
            goal->SetOnOff(true, false);
        // The goal is derived from mCenterOfMass, so the centre has to be computed first. No
        // balance iteration is run here.
        figure->CalcCenterOfMass();
        figure->ComputeGoalCenterOfMass();
    }
}
