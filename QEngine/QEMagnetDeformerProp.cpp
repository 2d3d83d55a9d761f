/*
 * Moves the vertices of other actors along with the magnet's displacement from its base, and shows
 * the magnet as a small mesh. MungeVerts does the work and picks one of two ways by
 * mTransformPerVertex. The per-vertex way runs CalcPartialLocal for each weight, which overwrites
 * the prop's own local and scale matrices, so they serve as scratch space during the loop and are
 * recomputed after it. The other way transforms the vertices with one matrix and blends the result
 * by weight. The mesh is loaded when UpdateDlist first needs it.
 */
#include "QEngine/QEMagnetDeformerProp.h"

#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "MEngine/source/MEMaterial.h"
#include "QEngine/QEDeformerPropParm.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEUniverse.h"
#include "QEngine/QEZoneProp.h"

#include <new>
#include <string>
#include <vector>

namespace {

const char kMagnetMesh[] = "Runtime/geometries/deform/magnet.obj";

QESceneObject* CreateMagnet(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    // Gives null rather than an exception when there is no memory for the object.
    return new (std::nothrow) QEMagnetDeformerProp(id, scene, handler);
}

bool Negligible(float v)
{
    return v > -0.00001f && v < 0.00001f;
}

}  // namespace

void QEMagnetDeformerProp::IMagnetDeformerProp()
{
    IDeformerProp();
    // Nonzero selects the per-vertex branch of MungeVerts; DoSave writes the value with the block.
    mTransformPerVertex = 1;
}

void QEMagnetDeformerProp::BuildGeom()
{
    if (!LoadOwnMesh(kMagnetMesh, ":Runtime:geometries:deform:magnet.obj", 0.9f))
        return;
    if (MEMaterial* m = FindMaterialByInternalName("magnet1")) {
        m->mModeSurfaceColor = MEMaterialColor4(0.764965f, 0.135012f, 0.166598f, 1.0f);
        m->mModeLineColor = MEMaterialColor4(0.112627f, 0.105592f, 0.114382f, 1.0f);
    }
    if (MEMaterial* m = FindMaterialByInternalName("magnet2")) {
        m->mModeSurfaceColor = MEMaterialColor4(0.695796f, 0.575662f, 0.524193f, 1.0f);
        m->mModeLineColor = MEMaterialColor4(0.069993f, 0.067201f, 0.072785f, 1.0f);
    }
}

bool QEMagnetDeformerProp::MakeTrackingGeom(float, float, float, VERTEX)
{
    return TrackingGeomAsCopy();
}

int QEMagnetDeformerProp::UpdateDlist(float (*view)[4])
{
    // A failed load leaves mGeom null, so the test is repeated below and the next call tries the
    // file again.
    if (mGeom == nullptr)
        BuildGeom();
    // Helpers are not drawn into host renders nor into the white emission pass.
    if (mGeom == nullptr || gCustomRendered ||
        (mScene != nullptr && (mScene->mFlags & kSceneWhiteEmission) != 0))
        return 0;
    return QEActor3D::UpdateDlist(view);
}

bool QEMagnetDeformerProp::DoSave(BFile* file)
{
    return SaveDeformerBlock(file, "magnetDeformerProp", "transformPerVertex", int(mTransformPerVertex));
}

void QEMagnetDeformerProp::CalcPartialLocal(float w)
{
    // Both matrices restart from identity, or the partial transform of the previous vertex would
    // carry over into this one.
    MAT_Identity(mLocalMatrix);
    MAT_Identity(mScaleMatrix);
    QEForEachChannel(this, [w](QEParm* parm) { parm->DoFunction(w); });
}

void QEMagnetDeformerProp::CalcPartialMat(const float m[4][4], float out[4][4], float w)
{
    // Weight 0 gives identity and weight 1 gives m. At w = 0.5 a diagonal element 2 becomes 1 +
    // 0.5 x 1 = 1.5 and an offset of 4 becomes 2.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = r == c ? 1.0f + w * (m[r][c] - 1.0f) : w * m[r][c];
}

void QEMagnetDeformerProp::MungeVerts(VERTEX* vertices, int count, float strength, VERTEX*, float* weights,
                                      QEActor3D* target, VERTEX*)
{
    if (mBase == nullptr || target == nullptr || vertices == nullptr || count <= 0 || Negligible(strength))
        return;
    if (mTransformPerVertex != 0) {
        // baseFromTarget carries the target's mesh into the base's space, targetFromBase back.
        float baseFromTarget[4][4], targetFromBase[4][4];
        MAT_Concat4x4(target->mFullWorldMatrix, mBase->mInverseWorldMatrix, baseFromTarget);
        MAT_Concat4x4(mBase->mFullWorldMatrix, target->mInverseWorldMatrix, targetFromBase);
        CacheParmValues();
        SetCachedOn();
        for (int i = 0; i < count; ++i) {
            const float w = weights != nullptr ? weights[i] : 1.0f;
            CalcPartialLocal(w);
            float l[4][4], t[4][4], m[4][4];
            MAT_Concat4x3(mScaleMatrix, mLocalMatrix, l);
            // A parent other than the base adds its placement relative to the base, weakened by w
            // as well. With the base as parent the two matrices would cancel at full weight, so
            // they are left out.
            if (mParent != nullptr && mParent != mBase) {
                float parentPart[4][4], basePart[4][4];
                CalcPartialMat(mParent->mWorldMatrix, parentPart, w);
                CalcPartialMat(mBase->mInverseWorldMatrix, basePart, w);
                MAT_Concat4x3(l, parentPart, t);
                MAT_Concat4x3(t, basePart, l);
            }
            MAT_Concat4x3(baseFromTarget, l, t);
            MAT_Concat4x3(t, targetFromBase, m);
            VERTEX q;
            MAT_VertTransform(&vertices[i], &q, 1, m);
            VERTEX& p = vertices[i];
            // With p.x = 2, q.x = 6 and strength 0.25 the vertex lands at 2 + 4 x 0.25 = 3.
            p = {p.x + (q.x - p.x) * strength, p.y + (q.y - p.y) * strength, p.z + (q.z - p.z) * strength};
        }
        SetCachedOff();
        // The loop leaves the last vertex's partial matrices in the prop; this recomputes them.
        CalcLocalMat();
        return;
    }
    // One transform: the magnet's world placement seen from its base.
    float t[4][4];
    MAT_Concat4x4(mBase->mInverseWorldMatrix, mFullWorldMatrix, t);
    if (QEActor3D* baseParent = mBase->mParent) {
        float inverseParent[4][4], u[4][4];
        // Wraps the movement in the base parent's frame: out through the parent's world matrix,
        // the movement itself, then back through the inverse.
        MAT_Inverse(4, baseParent->mWorldMatrix, inverseParent);
        MAT_Concat4x4(baseParent->mWorldMatrix, t, u);
        MAT_Concat4x4(u, inverseParent, t);
    }
    // The blend needs old and new positions together, hence a second buffer; if it cannot be had,
    // the vertices stay as they came.
    std::vector<VERTEX> moved;
    try {
        moved.resize(size_t(count));
    } catch (const std::bad_alloc&) {
        return;
    }
    MAT_VertTransform(vertices, moved.data(), count, t);
    for (int i = 0; i < count; ++i) {
        const float w = weights != nullptr ? weights[i] : 1.0f;
        VERTEX& p = vertices[i];
        const VERTEX& q = moved[size_t(i)];
        p = {p.x + (q.x - p.x) * w, p.y + (q.y - p.y) * w, p.z + (q.z - p.z) * w};
    }
}

void RegisterMagnetDeformerObjects()
{
    QERegisterObjectCreator(QEMagnetDeformerProp::kID, CreateMagnet);
}
