// The repose transfer: the target figure corrected over the tool's frames after both figures took
// the same pose. The hip's translations scale by the ratio of the hip heights, every body part
// takes its counterpart's angles and is turned to point the way it points, and the hip's and
// feet's keys follow the reference's. Angles are degrees; positions world units.
#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEMorphReader.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParm.h"
#include "QEngine/QERepose.h"
#include "QEngine/QEScene.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Channel codes: rotation about x, y, z; translation along x, y, z.
const int kTranslationCodes[3] = {4, 5, 6};
// Stock figures' parts differ from ours: their geometry file carries this name.
const char kStockFigureGeometry[] = "TestFigure.obj";
// An aligned angle further than this from its copy (degrees) means the alignment flipped the part.
const float kAlignmentLimit = 50.0f;
// Collars of meshes this size or above are detailed; coarse ones turn a tenth as far.
const int32_t kDetailedCollarVerts = 500;

// The figure's actor whose display name is slot `slot` of the legacy names; null when none.
QEActor3D* ActorNamed(const QEFigure* figure, int slot)
{
    // An empty slot counts as not found; without this test it would match an actor whose display
    // name is empty.
    const char* name = gStrArray[slot];
    if (figure == nullptr || name[0] == '\0')
        return nullptr;
    // Actor lists count from 1, so the loop runs from 1 to Count() inclusive.
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i) {
        QEActor3D* a = figure->mActorList.NthItem(i);
        if (a != nullptr && std::strcmp(a->GetName(), name) == 0)
            return a;
    }
    return nullptr;
}

QEActor3D* Hip(const QEFigure* figure)
{
    return ActorNamed(figure, 5);
}

QEActor3D* Body(const QEFigure* figure)
{
    return ActorNamed(figure, 0);
}

QEActor3D* FindByInternalName(const QEFigure* figure, const char* name)
{
    // The null test stands in the loop condition ahead of Count(), so a null figure falls straight
    // through to the null result. FindFeetSize relies on this, as it does not test its figure.
    for (int32_t i = 1; figure != nullptr && i <= figure->mActorList.Count(); ++i) {
        QEActor3D* a = figure->mActorList.NthItem(i);
        if (a != nullptr && actorInternalNameMatch(a, const_cast<char*>(name)))
            return a;
    }
    return nullptr;
}

int SceneFrame(const QEScene* scene)
{
    return scene != nullptr && scene->mMovie != nullptr ? static_cast<int>(scene->mMovie->GetCurrentFrame())
                                                        : 0;
}

void GoToFrame(QEScene* scene, int frame)
{
    if (scene != nullptr && scene->mMovie != nullptr)
        scene->mMovie->SetCurrentFrame(static_cast<float>(frame), kFrameUnchanged, kFrameNoInterpolation,
                                       kFrameKeepMaterials);
}

// The rotation channels of the actor by axis (x, y, z), and its rotation order.
struct Gimbal {
    // These defaults stay for a null actor: the order is x, y, z and the three channels are null,
    // so At() gives null and callers need no separate test for a missing foot or part.
    long order[3] = {0, 1, 2};
    QEParm* axis[3] = {nullptr, nullptr, nullptr};
    explicit Gimbal(const QEActor3D* actor)
    {
        if (actor != nullptr)
            actor->GetGimbal(order, &axis[0], &axis[1], &axis[2]);
    }
    // The channel of the axis at a position of an order (another actor's order may be given).
    QEParm* At(const long* byOrder, int position) const
    {
        // The order holds axis numbers, so position 0 of the order {1, 2, 0} gives the y channel.
        // A number outside 0 to 2 gives null instead of reading past the array.
        const long a = byOrder[position];
        return a >= 0 && a <= 2 ? axis[a] : nullptr;
    }
};

bool Contains(const BArrayString& list, const BString& name)
{
    return list.Index(name.c_str()) >= 0;
}

int32_t VertexCount(const QEActor3D* actor)
{
    // A part without geometry counts as 0 vertices, so SpecialCases treats a reference collar
    // without a mesh as a coarse one.
    return actor != nullptr && actor->mGeom != nullptr ? actor->mGeom->numbVerts : 0;
}

void SetInterpRange(int frame)
{
    QEInterp::mInterpStartFrame = frame;
    QEInterp::mInterpEndFrame = frame;
}

}  // namespace

// ==== the transfer ================================================================================

void QERepose::Apply()
{
    if (mRefFig == nullptr || mTargetFig == nullptr)
        return;
    // The default figure joins the scene's list for the length of the transfer and is taken out
    // again near the end. The Includes test keeps it from being listed twice.
    if (mDefaultFig != nullptr && mRefFig->mScene != nullptr &&
        !mRefFig->mScene->mFigureList.Includes(mDefaultFig))
        mRefFig->mScene->mFigureList.Append(mDefaultFig);
    QEActor3D* refRoot = mRefFig->mRootActor;
    QEActor3D* targetRoot = mTargetFig->mRootActor;
    QEScene* scene = mTargetFig->mScene;
    if (refRoot == nullptr || targetRoot == nullptr || scene == nullptr)
        return;

    // The frame, the redraw flag and the view setting are saved here and put back at the end.
    // Restoring the saved values rather than fixed ones keeps redrawing off for a caller that had
    // already switched it off. An early return added below this point would have to restore them
    // too.
    const int frame = SceneFrame(scene);
    const unsigned char redraw = reDrawOff;
    reDrawOff = 1;
    const int views = scene->AllowViewUpdates(2, 0);
    BDynamicArray<QEActor3D*> parts;
    // The list is built once and reused for each frame. Its order matters: ReposeActor measures
    // directions in world space, so a part has to be turned after the parts that carry it.
    CreateChildrenList(targetRoot, parts);
    GoToFrame(scene, 0);
    MatchFigs();

    // The chains go off with the keying switches up, so that switching bakes no layer keys.
    QEInterp::mInterpLimitedRange = true;
    SetInterpRange(-1);
    QEInterp::mDisAllowCreateLayerKeys = true;
    const int chains = mTargetFig->mNumInkyChains > 0 ? mTargetFig->mNumInkyChains : 0;
    // The extra byte keeps the array from being empty when there are no chains, and the trailing
    // () zeroes it. If the call below returns early, the zeros tell the restore that no chain was
    // on. The unique_ptr owns the bytes; the plain pointer only borrows them and must not be used
    // after record.reset().
    std::unique_ptr<unsigned char[]> record(new unsigned char[static_cast<size_t>(chains) + 1]());
    unsigned char* bytes = record.get();
    FigureTempSetNonInkyParents(mTargetFig, &bytes);
    QEInterp::mDisAllowCreateLayerKeys = false;
    QEInterp::mInterpLimitedRange = false;

    // Both ends are included: 10 to 12 handles three frames, and a last frame below the first
    // handles none.
    for (int f = mFirstFrame; f <= mLastFrame; ++f) {
        GoToFrame(scene, f);
        // Both figures must be brought up to date for the new frame before anything is read from
        // them. The hip is then moved before the parts are turned, because its translation shifts
        // the world positions that ReposeActor measures.
        refRoot->ApplyParmsAsNeccessary();
        targetRoot->ApplyParmsAsNeccessary();
        MatchHip();
        for (int32_t i = 1; i <= parts.Count(); ++i)
            if (QEActor3D* part = parts.NthItem(i);
                part != nullptr && part->GetType() == QESceneObject::kBodyPartID)
                ReposeActor(part);
    }

    QEInterp::mInterpLimitedRange = true;
    QEInterp::mInterpLimitedRange = false;
    QEInterp::mDisAllowCreateLayerKeys = true;
    SetInterpRange(-1);
    FigureTempRestoreInkyParents(mTargetFig, bytes);
    QEInterp::mDisAllowCreateLayerKeys = false;
    record.reset();

    // This has to follow the loop, which writes hip translations at each frame and stores the two
    // hips used here. It also runs before the default figure leaves the scene, as that figure may
    // be the reference.
    SyncKeys();
    if (mDefaultFig != nullptr) {
        for (QEActor3D* marker : {mDefaultFig->mGoalCenterOfMassActor, mDefaultFig->mCenterOfMassActor})
            if (marker != nullptr)
                marker->SetOnOff(false, false);
        // Once out of the list the figure belongs to the tool again, so deleting the scene does
        // not take it along.
        scene->mFigureList.Remove(mDefaultFig);
    }
    reDrawOff = redraw;
    scene->AllowViewUpdates(2, views);
    GoToFrame(scene, frame);
    scene->ApplySceneParms();
    scene->NotifyHandler(kEventRedrawViews);
}

// The ratio divides the rest heights of the hips: a target hip at 0.50 over a reference hip at
// 0.40 gives 1.25. It stays 1 when a hip is missing or the reference height is not above 1e-6,
// which avoids dividing by zero. The feet count as matched only when both figures have both;
// otherwise the foot members may be unset or left from an earlier call, so mFeetMatched must be
// tested before they are used.
void QERepose::MatchFigs()
{
    QEActor3D* refHip = Hip(mRefFig);
    QEActor3D* targetHip = Hip(mTargetFig);
    mHeightRatio = 1.0f;
    if (refHip != nullptr && targetHip != nullptr && refHip->mOrigin.y > 1e-6f)
        mHeightRatio = targetHip->mOrigin.y / refHip->mOrigin.y;
    mFeetMatched = FindFeetSize(mRefFig, nullptr, true) && FindFeetSize(mTargetFig, nullptr, false) ? 1 : 0;
}

bool QERepose::FindFeetSize(QEFigure* figure, float*, bool isReference)
{
    // Both feet are looked up before anything is stored, so a figure with one foot does not leave
    // a half-filled side.
    QEActor3D* left = FindByInternalName(figure, "lFoot");
    QEActor3D* right = FindByInternalName(figure, "rFoot");
    if (left == nullptr || right == nullptr)
        return false;
    QEActor3D*& leftSlot = isReference ? mRefLeftFoot : mTargetLeftFoot;
    QEActor3D*& rightSlot = isReference ? mRefRightFoot : mTargetRightFoot;
    QEParm** channels = isReference ? mRefFootParms : mTargetFootParms;
    leftSlot = left;
    rightSlot = right;
    for (int k = 0; k < 3; ++k) {
        // A foot may lack a channel, which leaves a null in its place; the code that uses these
        // arrays tests each entry.
        channels[k] = left->FindParmByCode(kTranslationCodes[k]);
        channels[3 + k] = right->FindParmByCode(kTranslationCodes[k]);
    }
    return true;
}

void QERepose::MatchHip()
{
    // The hips are stored even when null, and SyncKeys reads them after the last frame.
    mRefHip = Hip(mRefFig);
    mTargetHip = Hip(mTargetFig);
    if (mRefHip == nullptr || mTargetHip == nullptr)
        return;
    // Scaling keeps the movement in proportion to the body: with a ratio of 1.25, a reference hip
    // lowered by 0.08 lowers the target's by 0.10. The value is written whether or not the
    // reference has a key at this frame; SyncKeys later deletes the target keys that have no
    // counterpart.
    for (int code : kTranslationCodes) {
        QEParm* from = mRefHip->FindParmByCode(code);
        QEParm* to = mTargetHip->FindParmByCode(code);
        if (from != nullptr && to != nullptr)
            to->SetValue(mHeightRatio * from->GetValue());
    }
}

void QERepose::ReposeActor(QEActor3D* target)
{
    // Without target data no direction can be measured, so the part is left alone altogether
    // rather than given unaligned angles.
    if (target == nullptr || mTargetData.IsEmpty() || mRefFig == nullptr)
        return;
    QEActor3D* reference = MatchReferenceActor(target->GetInternalName());
    if (reference == nullptr)
        return;
    const Gimbal ref(reference);
    // A part is changed only at frames where the reference has a key on at least one rotation
    // channel. One keyed channel is enough for all three angles to be carried over.
    const float frame = static_cast<float>(SceneFrame(target->mScene));
    bool keyed = false;
    for (QEParm* channel : ref.axis)
        keyed = keyed || (channel != nullptr && channel->HasKeyAtFrame(frame));
    if (!keyed)
        return;
    // These names must be set before SpecialCases and the four position lookups, which read them
    // instead of taking a name. They are trimmed because the data maps are keyed by trimmed names.
    mTargetActorName = BString(target->GetInternalName());
    TrimInternalName(mTargetActorName);
    mRefActorName = BString(reference->GetInternalName());
    TrimInternalName(mRefActorName);

    // A position without a reference channel keeps the target's own angle.
    const Gimbal own(target);
    float angles[3];
    // The angles are indexed by position in the reference's rotation order, not by x, y, z, and
    // the target's channels are fetched through that same order. With the reference order {1, 2,
    // 0}, angles[0] is the y angle and goes to the target's y channel, whatever the target's own
    // order is.
    for (int k = 0; k < 3; ++k) {
        QEParm* from = ref.At(ref.order, k);
        QEParm* to = own.At(ref.order, k);
        angles[k] = from != nullptr ? from->GetValue() : to != nullptr ? to->GetValue() : 0.0f;
    }
    SpecialCases(target, reference, angles);
    for (int k = 0; k < 3; ++k)
        if (QEParm* to = own.At(ref.order, k); to != nullptr && ref.At(ref.order, k) != nullptr)
            to->SetValue(angles[k]);
    if (Contains(mRotOnlyList, mTargetActorName))
        return;

    // The world matrix must reflect the angles just set, since the target lookups and the inverse
    // below both use it.
    target->ApplyParmsAsNeccessary();
    VERTEX pa, pb, pc, pd;
    // When a point is missing, the part keeps the copied angles without alignment.
    if (!RefOriginWDisp(reference, &pa, false) || !RefEndWDisp(reference, &pb, false) ||
        !TargetOriginWDisp(target, &pc, false) || !TargetEndWDisp(target, &pd, false))
        return;
    // Both directions in the target's own frame: the turn that lays the one onto the other.
    float ownFromWorld[4][4];
    MAT_Inverse(4, target->mFullWorldMatrix, ownFromWorld);
    VERTEX world[4] = {pa, pb, pc, pd};
    VERTEX own4[4];
    MAT_VertTransform(world, own4, 4, ownFromWorld);
    // u is the direction from the target's origin to its end and v the same for the reference.
    // Taking differences drops the positions, so two figures standing apart still compare by
    // direction alone.
    VERTEX u = {own4[3].x - own4[2].x, own4[3].y - own4[2].y, own4[3].z - own4[2].z};
    VERTEX v = {own4[1].x - own4[0].x, own4[1].y - own4[0].y, own4[1].z - own4[0].z};
    float turn[4][4];
    MAT_AlignVectors(&u, &v, turn);
    // The turn is folded into the target's rotation channels, so the angles have to be read back
    // before they can be compared with the copies.
    target->AbsorbAdditionalRotMat(turn, true, false);

    float aligned[3], kept[3];
    for (int k = 0; k < 3; ++k) {
        QEParm* to = own.At(ref.order, k);
        // A missing channel reports the copied angle, so it shows no difference and cannot count
        // as a flip.
        aligned[k] = to != nullptr ? to->GetValue() : angles[k];
    }
    ReposeKeptAngles(angles, aligned, kept);
    for (int k = 0; k < 3; ++k)
        if (QEParm* to = own.At(ref.order, k); to != nullptr && kept[k] != aligned[k])
            to->SetValue(kept[k]);
}

// With copies {10, 20, 30} and aligned angles {12, 25, 28}, the largest move is 5 degrees and the
// result is {10, 25, 28}. With {12, 75, 28} the second angle moved 55, so all three copies come
// back. A move of exactly 50 still passes. The first angle takes part in the test although its
// aligned value is never kept.
void ReposeKeptAngles(const float copied[3], const float aligned[3], float out[3])
{
    bool flipped = false;
    for (int k = 0; k < 3; ++k)
        flipped = flipped || std::fabs(aligned[k] - copied[k]) > kAlignmentLimit;
    out[0] = copied[0];
    out[1] = flipped ? copied[1] : aligned[1];
    out[2] = flipped ? copied[2] : aligned[2];
}

bool QERepose::SpecialCases(QEActor3D* target, QEActor3D* reference, float* angles)
{
    if (target == nullptr || reference == nullptr || angles == nullptr)
        return false;
    const char* name = target->GetInternalName();
    // Collars are handled first and for all figures, stock or not; both branches return, so the
    // list rules below do not reach them. With a reference mesh of 300 vertices and a target mesh
    // of 1,200, an angle of 30 becomes 3.
    if (std::strstr(name, "lCollar") != nullptr || std::strstr(name, "rCollar") != nullptr) {
        if (VertexCount(reference) < kDetailedCollarVerts && VertexCount(target) > kDetailedCollarVerts) {
            for (int k = 0; k < 3; ++k)
                angles[k] *= 0.1f;
            return true;
        }
        return false;
    }
    // The remaining rules apply only when the target uses the stock geometry and the reference
    // does not. Two stock figures, or two others, keep the plain copies.
    const QEFigure* targetFigure = target->mFigure;
    const QEFigure* refFigure = reference->mFigure;
    if (targetFigure == nullptr || refFigure == nullptr ||
        std::strstr(targetFigure->mFigureResFile, kStockFigureGeometry) == nullptr ||
        std::strstr(refFigure->mFigureResFile, kStockFigureGeometry) != nullptr)
        return false;
    // Positions 1 and 2 of the reference's order trade places: {5, 10, 20} becomes {5, 20, 10}.
    // The list tests use mTargetActorName, so ReposeActor must have set it for this same target.
    if (Contains(mFingerList, mTargetActorName)) {
        std::swap(angles[1], angles[2]);
        return true;
    }
    if (Contains(mThumbList, mTargetActorName)) {
        angles[2] = -angles[2];
        return true;
    }
    if (Contains(mForeArmList, mTargetActorName)) {
        // {10, 5, 7} becomes {42, 0, 0}. The alignment in ReposeActor may still move the two
        // zeroed angles afterwards, unless the part is also in mRotOnlyList.
        angles[0] += 32.0f;
        angles[1] = angles[2] = 0.0f;
        return true;
    }
    return false;
}

void QERepose::SyncKeys()
{
    // The hip keys depend on this test as well: without matched feet they are not synchronized
    // either.
    if (!mFeetMatched || mTargetFig == nullptr)
        return;
    // When a hip is missing these stay null, and the pairs built from them below are skipped.
    QEParm* refHip[3] = {nullptr, nullptr, nullptr};
    QEParm* targetHip[3] = {nullptr, nullptr, nullptr};
    if (mRefHip != nullptr && mTargetHip != nullptr)
        for (int k = 0; k < 3; ++k) {
            refHip[k] = mRefHip->FindParmByCode(kTranslationCodes[k]);
            targetHip[k] = mTargetHip->FindParmByCode(kTranslationCodes[k]);
        }
    const Gimbal refLeft(mRefLeftFoot), refRight(mRefRightFoot);
    QEScene* scene = mTargetFig->mScene;
    for (int f = mFirstFrame; f <= mLastFrame; ++f) {
        // Values are read and written at the scene's current frame, so the scene has to move along
        // with f.
        GoToFrame(scene, f);
        const float frame = static_cast<float>(f);
        // For translations k is the axis; for the foot rotations below it is a position in the
        // reference foot's rotation order.
        for (int k = 0; k < 3; ++k) {
            const std::pair<QEParm*, QEParm*> translations[3] = {
                {mRefFootParms[k], mTargetFootParms[k]},
                {mRefFootParms[3 + k], mTargetFootParms[3 + k]},
                {refHip[k], targetHip[k]}};
            // Translations only lose keys here. Where the reference has a key, the target's value
            // from the earlier steps stands.
            for (const auto& [from, to] : translations)
                if (from != nullptr && to != nullptr && !from->HasKeyAtFrame(frame))
                    to->DeleteKey(f);
            const std::pair<const Gimbal*, QEActor3D*> feet[2] = {{&refLeft, mTargetLeftFoot},
                                                                  {&refRight, mTargetRightFoot}};
            for (const auto& [gimbal, targetFoot] : feet) {
                QEParm* from = gimbal->At(gimbal->order, k);
                if (from == nullptr)
                    continue;
                // The target channel is found by the name of the reference channel, so the two
                // feet may have different rotation orders.
                QEParm* to = targetFoot != nullptr
                                 ? targetFoot->FindParmByInternalName(from->GetInternalName())
                                 : nullptr;
                if (to == nullptr)
                    continue;
                // At a keyed frame the reference foot's angle is copied unchanged, replacing the
                // aligned angle that ReposeActor left on this channel.
                if (from->HasKeyAtFrame(frame))
                    to->SetValue(from->GetValue());
                else
                    to->DeleteKey(f);
            }
        }
    }
}

void QERepose::MatchBody()
{
    QEActor3D* from = Body(mRefFig);
    QEActor3D* to = Body(mTargetFig);
    if (from == nullptr || to == nullptr)
        return;
    // Rotations and translations are copied as they are, without the height ratio that MatchHip
    // applies. A channel missing on either figure is skipped.
    for (int code = 1; code <= 6; ++code) {
        QEParm* a = from->FindParmByCode(code);
        QEParm* b = to->FindParmByCode(code);
        if (a != nullptr && b != nullptr)
            b->SetValue(a->GetValue());
    }
}

void QERepose::MatchFeet()
{
    // MatchFigs must have run first, as it finds the feet and sets the flag and the ratio used
    // here.
    if (!mFeetMatched || mTargetLeftFoot == nullptr)
        return;
    const float frame = static_cast<float>(SceneFrame(mTargetLeftFoot->mScene));
    const struct {
        QEActor3D* ref;
        QEActor3D* target;
        int first;
    } feet[2] = {{mRefLeftFoot, mTargetLeftFoot, 0}, {mRefRightFoot, mTargetRightFoot, 3}};
    for (const auto& foot : feet) {
        if (foot.ref == nullptr || foot.target == nullptr)
            continue;
        bool keyed = false;
        // One keyed translation channel is enough to move the whole foot; keys on its rotations do
        // not count.
        for (int k = 0; k < 3; ++k)
            keyed = keyed || (mRefFootParms[foot.first + k] != nullptr &&
                              mRefFootParms[foot.first + k]->HasKeyAtFrame(frame));
        if (!keyed)
            continue;
        const float refOrigin[3] = {foot.ref->mOrigin.x, foot.ref->mOrigin.y, foot.ref->mOrigin.z};
        const float targetOrigin[3] = {foot.target->mOrigin.x, foot.target->mOrigin.y,
                                       foot.target->mOrigin.z};
        for (int k : {1, 0, 2}) {
            QEParm* from = mRefFootParms[foot.first + k];
            QEParm* to = mTargetFootParms[foot.first + k];
            if (from != nullptr && to != nullptr)
                to->SetValue((refOrigin[k] + from->GetValue() - targetOrigin[k]) * mHeightRatio);
        }
    }
}

// ==== IK suspension and resets ====================================================================

void FigureTempSetNonInkyParents(QEFigure* figure, unsigned char** record)
{
    if (figure == nullptr || figure->mRootActor == nullptr || figure->mNumInkyChains < 1 ||
        record == nullptr || *record == nullptr)
        return;
    // Chains count from 0, unlike actors. The caller's array needs mNumInkyChains bytes, and a
    // null or inactive chain is recorded as 0.
    for (int i = 0; i < figure->mNumInkyChains; ++i) {
        QEInkyChain* chain = figure->GetInkyChain(i);
        const bool on = chain != nullptr && chain->GetOnOff() != 0;
        (*record)[i] = on ? 1 : 0;
        if (on)
            figure->DeactivateInkyChain(chain, 0, 1, 0);
    }
}

void FigureTempRestoreInkyParents(QEFigure* figure, unsigned char* record)
{
    if (figure == nullptr || record == nullptr || figure->mRootActor == nullptr)
        return;
    // Bytes are matched to chains by index alone, so chains must not be added, removed or
    // reordered between the two calls. Those that were off beforehand stay off.
    for (int i = 0; i < figure->mNumInkyChains; ++i) {
        QEInkyChain* chain = figure->GetInkyChain(i);
        if (chain == nullptr || record[i] == 0)
            continue;
        figure->ActivateInkyChain(chain, 0);
        chain->SetOnOff(1);
    }
}

void InitRotsTrans(void* object, long)
{
    // The cast checks nothing, so the pointer passed in must be a QEActor3D pointer or null; the
    // type test after it only sorts out actors that are not body parts.
    QEActor3D* actor = static_cast<QEActor3D*>(object);
    if (actor == nullptr || actor->GetType() != QESceneObject::kBodyPartID)
        return;
    for (int code = 1; code <= 6; ++code)
        if (QEParm* channel = actor->FindParmByCode(code))
            channel->SetValue(0.0f);
}
