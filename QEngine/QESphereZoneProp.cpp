/*
 * Gives each vertex of an actor a factor from its distance to the centre of a sphere, measured in
 * the prop's own space, so moving, turning or stretching the prop reshapes the zone. The visible
 * ball is separate from that calculation: it is read from disk when first drawn and brought to
 * radius 1 to match the space the factors use. ISphereZoneProp completes the set-up after
 * construction.
 */
#include "QEngine/QESphereZoneProp.h"

#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEUniverse.h"

#include <cmath>
#include <new>
#include <string>
#include <vector>

namespace {

// Joined to the content root without a separator, so the root has to end with one.
const char kBallMesh[] = "Runtime/geometries/props/ball.obj";

// Gives null when memory for the object runs out.
QESceneObject* CreateSphereZoneProp(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    return new (std::nothrow) QESphereZoneProp(id, scene, handler);
}

}  // namespace

QESphereZoneProp::~QESphereZoneProp() = default;

void QESphereZoneProp::ISphereZoneProp()
{
    // Base set-up first, so that the settings below have the last word.
    IZoneProp();
    mDisplayStyle = 2;
    IncludeInDepthCalc(false);
    mFlags |= kActorCustomMaterial;
    mClampFalloff = false;
}

void QESphereZoneProp::BuildGeom()
{
    // The old mesh is dropped before the read, so a missing file leaves the prop without one;
    // UpdateDlist checks for that.
    SetGeom(nullptr, nullptr, false);
    const std::string path = std::string(KorvuContentRootPath().c_str()) + kBallMesh;
    GEOM* geom = GEOM_ReadWavefront(path.c_str(), nullptr);
    if (geom == nullptr) {
        QEWarnMissingGeometry(path.c_str());
        return;
    }
    // The shipped ball (radius 0.05 about (0, 0.05, 0)) becomes the unit sphere about the origin.
    float move[4][4], scale[4][4], m[4][4];
    MAT_Translate(0.0f, -0.05f, 0.0f, move);
    MAT_Scale(20.0f, 20.0f, 20.0f, scale);
    // The move comes first: the ball's top at (0, 0.1, 0) goes to (0, 0.05, 0) and then to (0, 1,
    // 0). In the other order it would end at y = 1.95.
    MAT_Concat4x4(move, scale, m);
    MAT_VertTransform(geom->verts, geom->verts, geom->numbVerts, m);
    SetGeom(geom, nullptr, true);
    mOwnsGeom = true;
    // Called after SetGeom because the tracking mesh is a copy of the display mesh; the sizes and
    // centre passed are ignored.
    MakeTrackingGeom(1.0f, 1.0f, 1.0f, VERTEX{0.0f, 0.0f, 0.0f});
    mGeomCenter = {0.0f, 0.0f, 0.0f};
    CalcBounds();
    InitDList();
    SetStorageInfo(6, 0, nullptr, ":Runtime:geometries:props:ball.obj");
    mEndPoint = {0.0f, 0.6f, 0.0f};
}

bool QESphereZoneProp::MakeTrackingGeom(float, float, float, VERTEX)
{
    return TrackingGeomAsCopy();
}

// On bad arguments or lack of memory the factors are left untouched. For a prop scaled evenly by
// 2, a vertex 1 unit from its centre is judged at distance 0.5.
void QESphereZoneProp::CalcVertFactors(VERTEX* vertices, int count, float* factors, QEActor3D* actor)
{
    if (vertices == nullptr || factors == nullptr || actor == nullptr || count <= 0)
        return;
    std::vector<VERTEX> local;
    try {
        local.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return;
    }
    // The actor's space into the zone's: actor to world, world to zone.
    float inverse[4][4], m[4][4];
    MAT_Inverse(4, mFullWorldMatrix, inverse);
    MAT_Concat4x4(actor->mFullWorldMatrix, inverse, m);
    MAT_VertTransform(vertices, local.data(), count, m);
    if (mUsingGroups)
        CalcGroupWeight(actor, factors, count);
    for (int i = 0; i < count; ++i) {
        // A group weight of exactly 0 shuts the vertex out and stays 0. Another weight only lets
        // it in: the falloff then replaces it.
        if (mUsingGroups && factors[i] == 0.0f)
            continue;
        const VERTEX& p = local[static_cast<size_t>(i)];
        factors[i] = GetFalloffValue(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
    }
}

int QESphereZoneProp::UpdateDlist(float (*view)[4])
{
    if (mGeom == nullptr)
        BuildGeom();
    // Tested again because BuildGeom may have failed.
    if (mGeom == nullptr || gCustomRendered)
        return 0;
    if (mScene != nullptr && mScene->mDisplayStyle == 2)
        return 0;
    return QEActor3D::UpdateDlist(view);
}

bool QESphereZoneProp::DoSave(BFile* file)
{
    // Skipping counts as success, so the caller does not take it for a failed write.
    if ((gIOFlags & kIOSelectedOnly) != 0 && (mFlags & kActorInSelection) == 0)
        return true;
    return file->printf("\nsphereZoneProp %s\n\t{\n", GetInternalName()) && WriteActorBlock(file) &&
           file->printf("\tbuildSphere\n") && SaveZoneStuff(file) && file->printf("\t}\n");
}

void RegisterZonePropObjects()
{
    QERegisterObjectCreator(QESphereZoneProp::kID, CreateSphereZoneProp);
}
