/*
 * Lets the zones of a deformer channel be placed and shaped by dragging actors in the scene.
 * SetItsParm ties a handle to a channel, SetMatrix unpacks one zone matrix into the handle's own
 * move, turn and scale channels, and ApplyCurrentMatrix packs the edited placement back into that
 * same matrix and has the channel update. Capsule shape values take a second path through
 * SetShape, which writes them straight into the zone's inner or outer shape. AddSphereZoneActors
 * creates the handles unattached, so their IsOn stays false until a channel with an active zone is
 * set.
 */
#include "QEngine/QEJointZoneActor.h"

#include "Base/BMath.h"
#include "Base/BMatrix.h"
#include "CXML_Tree/XMLStringRes.h"
#include "MEngine/source/MEMaterial.h"
#include "QEngine/QEDeformerParm.h"
#include "QEngine/QEDeformerZone.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEOtherParms.h"
#include "QEngine/QEScene.h"

#include <cmath>
#include <cstring>
#include <vector>

// ==== the handle ================================================================================

void QEJointZoneActor::IJointZoneActor()
{
    // The base set-up has to come first, because the lines below adjust the flags, materials and
    // display style of an actor that is already initialised.
    IActor3D();
    mFlags |= kActorCustomMaterial;
    mItsParm = nullptr;
    mZoneMatrix = nullptr;
    if (mMaterials != nullptr) {
        const MEMaterialColor4 cyan(0.0f, 1.0f, 1.0f, 1.0f);
        mMaterials->mKd = mMaterials->mKs = mMaterials->mKa = cyan;
    }
    mDisplayStyle = 2;
}

// Null detaches the handle: the pointer is stored before the test, so IsOn turns false at once
// while the parent and the on/off state stay as they were.
void QEJointZoneActor::SetItsParm(QEDeformerParm* channel)
{
    mItsParm = channel;
    if (channel == nullptr || channel->GetActor() == nullptr)
        return;
    SetParentByActor(channel->GetActor(), false, false, false, nullptr, false, false, true, -1);
    SetOnOff(true, true);
}

// The matrix is borrowed and later written by ApplyCurrentMatrix, so it must outlive the
// attachment; pass null before the zone that holds it goes away. Null leaves the standard channels
// as they are.
void QEJointZoneActor::SetMatrix(float (*matrix)[4])
{
    mZoneMatrix = matrix;
    if (matrix == nullptr)
        return;
    long gimbal[3];
    // The angles must be split in the handle's own rotation order. With another order the same
    // three numbers would rebuild a different rotation when ApplyParms runs.
    GetGimbal(gimbal, nullptr, nullptr, nullptr);
    const int32_t order[3] = {static_cast<int32_t>(gimbal[0]), static_cast<int32_t>(gimbal[1]),
                              static_cast<int32_t>(gimbal[2])};
    float s[3], r[3], t[3];
    MAT_DecomposeGimbal(order, matrix, &s[0], &s[1], &s[2], &r[0], &r[1], &r[2], &t[0], &t[1], &t[2]);
    // A code the actor has no channel for is skipped without notice, so AddStandardParms must have
    // run before a matrix can be loaded.
    auto set = [this](int code, float value) {
        if (QEParm* p = FindParmByCode(code))
            p->SetValue(value);
    };
    set(10, 1.0f);
    // Axis a uses three codes: for a = 1 the size goes to code 8, the translation to code 5 and
    // the rotation to code 2.
    for (int a = 0; a < 3; ++a) {
        set(7 + a, std::fabs(s[a]));
        set(4 + a, t[a]);
        set(1 + a, r[a]);
    }
    ApplyParms();
}

// The counterpart of SetMatrix. The zone matrix must be written before UpdateMatrices, since the
// channel derives its own matrices from the zone's; without a channel, its actor or a matrix
// nothing is touched.
void QEJointZoneActor::ApplyCurrentMatrix()
{
    if (mItsParm == nullptr || mZoneMatrix == nullptr || mItsParm->GetActor() == nullptr)
        return;
    SetChanged(true);
    MAT_Concat4x4(mScaleMatrix, mLocalMatrix, mCurrentMatrix);
    MAT_Copy(mCurrentMatrix, mZoneMatrix);
    mItsParm->UpdateMatrices();
}

bool QEJointZoneActor::MakeTrackingGeom(float, float, float, VERTEX)
{
    // The tracking mesh can be the display mesh itself. It is freed only when it is a separate
    // one, as the display mesh is still needed for the copy below.
    if (mTrackingGeom != mGeom)
        FreeTrackingGeom();
    mTrackingGeom = mGeom != nullptr ? GEOM_Copy(mGeom, 0) : nullptr;
    mOwnsTrackingGeom = mTrackingGeom != nullptr;
    return InitDList();
}

void QEJointZoneActor::CalcWorldMat()
{
    float m[4][4];
    MAT_Copy(mLocalMatrix, m);
    // The turn works on a copy, so mLocalMatrix itself never picks up the parent's orientation.
    if (mParent != nullptr && (mParent->mFlags & kActorOwnOrientation) != 0) {
        float turned[4][4];
        MAT_Concat4x3(m, mParent->mOrientationMatrix, turned);
        MAT_Copy(turned, m);
    }
    QEAttachToParent(this, m, mWorldMatrix);
    MAT_Concat4x3(mScaleMatrix, mWorldMatrix, mFullWorldMatrix);
    SetChanged(true);
    // Built from the unturned local matrix, so what reaches the zone stays relative to the parent,
    // without its orientation frame or world placement.
    MAT_Concat4x3(mScaleMatrix, mLocalMatrix, mCurrentMatrix);
}

// ==== sphere handle ==============================================================================

bool QESphereZoneActor::IsOn()
{
    return mItsParm != nullptr && GetOnOff() && mItsParm->SphereActive();
}

// Without the resource mesh the handle is left without new geometry and the end point is not
// changed.
void QESphereZoneActor::CreateZoneGeom()
{
    GetGeomFromResource(4);
    if (mGeom == nullptr)
        return;
    float scale[4][4], m[4][4];
    MAT_Translate(0.0f, -0.05f, 0.0f, m);
    MAT_Scale(20.0f, 20.0f, 20.0f, scale);
    float t[4][4];
    // The shift comes first and the scale second, so y becomes (y - 0.05) * 20: 0 goes to -1, 0.05
    // to 0 and 0.1 to 1. In the other order the shift would be only a twentieth of what is needed.
    MAT_Concat4x4(m, scale, t);
    MAT_VertTransform(mGeom->verts, mGeom->verts, mGeom->numbVerts, t);
    // A tracking mesh shared with the display mesh has already been transformed in place; a second
    // pass would shift and scale it twice.
    if (mTrackingGeom != nullptr && mTrackingGeom != mGeom)
        MAT_VertTransform(mTrackingGeom->verts, mTrackingGeom->verts, mTrackingGeom->numbVerts, t);
    mEndPoint = {0.0f, 0.5f, 0.0f};
}

// ==== capsule handle =============================================================================

void QECapsuleZoneActor::IJointZoneActor()
{
    // Set before the table below is built, because it reads these members as the initial values of
    // the modifier channels.
    mLengthRight = mLengthLeft = 0.3f;
    mRadiusRight = mRadiusLeft = mCapRight = mCapLeft = 0.45f;
    mSegments = 24.0f;
    QEJointZoneActor::IJointZoneActor();
    struct Modifier {
        const char* name;
        int entry;
        int mode;
        float value;
        bool atLeastZero;
    };
    // The third column is the modifier mode, which is numbered differently from the index of
    // SetShape: mode 3 is the right cap, while index 2 is the right radius and index 4 the right
    // cap. Radii and caps are held at zero or above; the two lengths may go negative.
    const Modifier modifiers[] = {
        {"Right Length", 50, 1, mLengthRight, false}, {"Right Radius", 51, 5, mRadiusRight, true},
        {"Right Cap", 52, 3, mCapRight, true},        {"Left Length", 53, 2, mLengthLeft, false},
        {"Left Radius", 54, 6, mRadiusLeft, true},    {"Left Cap", 55, 4, mCapLeft, true},
    };
    for (const Modifier& m : modifiers) {
        auto* p = dynamic_cast<QECapsuleZoneModifierParm*>(QEScene::CreateObject(0x80091, mScene, nullptr));
        if (p == nullptr)
            continue;
        p->IParm(m.name, 1, 110, this, 0);
        p->SetName(XMLStringResGetLocStr(3012, m.entry, m.name).c_str());
        p->mModifierMode = m.mode;
        p->SetInitValue(m.value);
        p->SetTrackingScale(0.01f);
        p->SetInitTrackingScale(0.01f);
        if (m.atLeastZero) {
            p->SetMinValue(0.0f);
            p->mFlags |= kParmForceLimits;
        }
        AddParm(p, false);
    }
}

bool QECapsuleZoneActor::IsOn()
{
    return mItsParm != nullptr && GetOnOff() && mItsParm->CapsuleActive();
}

namespace {

// The weld turns each tip ring into one point, so the quads next to a tip name it twice (as
// corners k, k + 1 on one tip, as the last and first corner on the other). Dropping a corner equal
// to the one before it, around the polygon, leaves those quads as triangles: without it the
// degenerate-data pass deletes one tip's quads and the capsule is open there.
void DropRepeatedCorners(GEOM* mesh)
{
    // Compacts each polygon in place: kept never passes k, so no corner is overwritten before it
    // is read. Corners 7 7 8 9 become 7 8 9 in the first loop, and 7 8 9 7 become 7 8 9 in the
    // closing one. Normals move with their corners to keep both lists parallel.
    for (int32_t e = 0; e < mesh->numbElems; ++e) {
        ELEMENT* el = mesh->Elem(e);
        // Skips elements whose corner range does not fit the set list; the sum is taken in 64 bits
        // so that it cannot overflow before the comparison.
        if (el->numCorners < 2 || el->firstCorner < 0 ||
            static_cast<int64_t>(el->firstCorner) + el->numCorners > mesh->numbSets)
            continue;
        int32_t* corners = mesh->sets + el->firstCorner;
        int32_t* normals = mesh->normSets ? mesh->normSets + el->firstCorner : nullptr;
        int32_t kept = 0;
        for (int32_t k = 0; k < el->numCorners; ++k) {
            if (kept > 0 && corners[k] == corners[kept - 1])
                continue;
            corners[kept] = corners[k];
            if (normals)
                normals[kept] = normals[k];
            ++kept;
        }
        while (kept > 1 && corners[kept - 1] == corners[0])
            --kept;
        el->numCorners = kept;
    }
}

}  // namespace

// Builds the capsule along x as a stack of rings, right tip to left tip. On an early return the
// mesh set before stays in place.
void QECapsuleZoneActor::CreateZoneGeom()
{
    const int n = static_cast<int>(mSegments);
    if (mSegments < 2.0f || n < 2)
        return;
    GEOM* mesh = GEOM_Alloc();
    if (mesh == nullptr)
        return;
    // With 24 segments half is 13, giving 13 rings per cap, 26 in all, and a step beta of 90 / 13,
    // about 6.9 degrees.
    const float half = mSegments / 2.0f + 1.0f;
    const int rings = static_cast<int>(half);
    const float beta = kMathPiF / 2.0f / half;
    std::vector<float> angles;
    // Ends on the number of points and not on the angle, so rounding in the summed angle cannot
    // give a ring one point too many or too few.
    for (float theta = 0.0f; static_cast<int>(angles.size()) < n;
         theta += 2.0f * kMathPiF / (mSegments + 1.0f))
        angles.push_back(theta);
    std::vector<VERTEX> ring(static_cast<size_t>(n));
    auto addRing = [&](float x, float radius) {
        for (int i = 0; i < n; ++i)
            ring[static_cast<size_t>(i)] = {x, std::sin(angles[i]) * radius, std::cos(angles[i]) * radius};
        GEOM_AddCoords(mesh, ring.data(), nullptr, n, kElemFace, nullptr);
    };
    // Right cap from its tip to the right end of the cylinder part.
    float phi = 0.0f;
    for (int k = 0; k < rings; ++k, phi += beta) {
        // Twelve steps of beta reach only about 83 degrees, so the last ring is set to the exact
        // quarter turn. With the default shape the cap runs from x = 0.75 at radius 0 to x = 0.3
        // at radius 0.45, flush with the cylinder.
        const bool last = k == rings - 1;
        const float c = last ? 1.0f : 1.0f - std::cos(phi), s = last ? 1.0f : std::sin(phi);
        addRing(mLengthRight + mCapRight - c * mCapRight, mRadiusRight * s);
    }
    // Left cap from the left end of the cylinder part to its tip.
    for (int j = 0; j < rings; ++j) {
        const float psi = static_cast<float>(rings - 1 - j) * beta;
        float c = std::cos(psi), s = std::sin(psi);
        // Mirrors the right cap: the first ring is forced to full radius at the cylinder's end,
        // and the last to radius exactly 0, so that its points coincide and can be welded into the
        // tip.
        if (j == 0) {
            c = 0.0f;
            s = 1.0f;
        } else if (j == rings - 1) {
            c = 1.0f;
            s = 0.0f;
        }
        addRing(-mLengthLeft - c * mCapLeft, mRadiusLeft * s);
    }
    // Read before linking, which adds the quads as further elements; afterwards the count would no
    // longer tell rings from quads.
    const int32_t ringCount = mesh->numbElems;
    GEOM_LinkElements(mesh, 0, ringCount);
    GEOM_GroupReverseNormals(mesh, nullptr);
    // Only the rings at the two ends of the cylinder part stay as polygons.
    for (int32_t e = 0; e < ringCount; ++e) {
        if (e != rings - 1 && e != rings)
            mesh->Elem(e)->flags |= kElemDeleted;
    }
    GEOM_PurgeDeletedElems(mesh);
    // Sized after the purge and before the weld, which fills one entry per vertex present at that
    // moment.
    std::vector<int32_t> map(static_cast<size_t>(mesh->numbVerts));
    GEOM_Weld(mesh, nullptr, nullptr, map.data());
    DropRepeatedCorners(mesh);
    Geom_RemoveDegeneratedData(mesh);
    GEOM_PurgeDeletedElems(mesh);
    GEOM_VerifyAndFix(mesh);
    GEOM_MakeDefaultMaterial(mesh);
    SetGeom(mesh, nullptr, false);
    mOwnsGeom = true;
    mEndPoint = {0.0f, 0.0f, -mLengthLeft};
}

// The two pointer tables must list the six values in the same order, and index must be 0 to 5, as
// it is not checked. Without update the value is only stored, and the mesh, matrices and weights
// keep their former state until a call with update.
void QECapsuleZoneActor::SetShape(int index, float v, bool update)
{
    float* fields[6] = {&mLengthRight, &mLengthLeft, &mRadiusRight, &mRadiusLeft, &mCapRight, &mCapLeft};
    *fields[index] = v;
    if (update)
        CreateZoneGeom();
    if (mItsParm != nullptr) {
        if (auto* capsule = static_cast<QECapsuleZone*>(mItsParm->CurrentCapsuleZone())) {
            QECapsuleShape& shape = mInner ? capsule->mInnerShape : capsule->mOuterShape;
            float* values[6] = {&shape.lengthRight, &shape.lengthLeft, &shape.radiusRight,
                                &shape.radiusLeft,  &shape.capRight,   &shape.capLeft};
            *values[index] = v;
        }
        // Runs after the zone's shape has been written, so the channel recomputes from the new
        // value.
        if (update) {
            mItsParm->UpdateMatrices();
            mItsParm->RecalcZones();
        }
    }
}

void QECapsuleZoneActor::SetCylLengthRight(float v, bool update)
{
    SetShape(0, v, update);
}

void QECapsuleZoneActor::SetCylLengthLeft(float v, bool update)
{
    SetShape(1, v, update);
}

void QECapsuleZoneActor::SetCylRadiusRight(float v, bool update)
{
    SetShape(2, v, update);
}

void QECapsuleZoneActor::SetCylRadiusLeft(float v, bool update)
{
    SetShape(3, v, update);
}

void QECapsuleZoneActor::SetCapRadiusRight(float v, bool update)
{
    SetShape(4, v, update);
}

void QECapsuleZoneActor::SetCapRadiusLeft(float v, bool update)
{
    SetShape(5, v, update);
}

// ==== the scene's handles ========================================================================

void QEScene::AddSphereZoneActors()
{
    struct Handle {
        const char* name;
        QESceneObject::ID id;
        int table, entry;
    };
    const Handle handles[] = {
        {"innerMatSphere", 0x3040007, 1024, 103}, {"outerMatSphere", 0x3040007, 1024, 104},
        {"nullMatSphere", 0x3040007, 1024, 105},  {"innerMatCapsule", 0x3040090, 3012, 56},
        {"outerMatCapsule", 0x3040090, 3012, 57},
    };
    for (const Handle& h : handles) {
        if (GetActorByExtactInternalName(h.name) != nullptr)
            continue;
        auto* handle = dynamic_cast<QEJointZoneActor*>(CreateObject(h.id, this, mHandler));
        if (handle == nullptr)
            continue;
        // Virtual, so a capsule gets its shape defaults here; CreateZoneGeom below builds the mesh
        // from them and must come later.
        handle->IJointZoneActor();
        if (auto* capsule = dynamic_cast<QECapsuleZoneActor*>(handle))
            capsule->mInner = std::strcmp(h.name, "innerMatCapsule") == 0;
        handle->SetInternalName(h.name);
        handle->SetName(XMLStringResGetLocStr(h.table, h.entry, h.name).c_str());
        handle->CreateZoneGeom();
        handle->AddStandardParms(nullptr);
        handle->ApplyParms();
        // The construction put it under "UNIVERSE" when the scene has one.
        if (handle->mParent == nullptr) {
            if (QEActor3D* universe = GetActorByExtactInternalName("UNIVERSE")) {
                handle->mParent = universe;
                universe->mChildList->Append(handle);
            }
        }
        handle->SetStatic(1, true);
        handle->SetOnOff(true, true);
        AddActorToEnd(handle, false, false);
    }
}

// These ids are the ones AddSphereZoneActors asks the factory for, so registration has to happen
// before a scene adds its handles.
void RegisterJointZoneActorObjects()
{
    QERegisterObjectCreator(0x3040007, QECreateObjectOf<QESphereZoneActor>);
    QERegisterObjectCreator(0x3040090, QECreateObjectOf<QECapsuleZoneActor>);
}
