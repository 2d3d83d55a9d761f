/*
 * Keeps an editable Catmull-Rom curve in local space and derives two things from it: a mesh for
 * drawing and a world-space copy for callers. Edits touch only the control points, so samples and
 * mesh stay as they were until Resample or BuildGeomFromSpline runs. UpdateDlist builds the mesh
 * on first use, while GetTransformedSpline works from the current control points at each call.
 * CreateWalkPath shows the set-up order: create, initialise, add the channels, add to the scene,
 * apply the parameters.
 */
#include "QEngine/QECurveProp.h"

#include "Base/BCatmullRomSpline.h"
#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"

#include <new>
#include <vector>

namespace {

// A failed allocation gives null instead of an exception.
QESceneObject* CreateCurveProp(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    return new (std::nothrow) QECurveProp(id, scene, handler);
}

}  // namespace

QECurveProp::QECurveProp(ID id, QEScene* scene, QESceneObjectHandler* handler) : QEProp(id, scene, handler) {}

// Defined here because the header only declares CatmullRomSpline, and the unique_ptr members need
// the full type to delete their splines.
QECurveProp::~QECurveProp() = default;

void QECurveProp::ICurveProp()
{
    IProp();
    BArray<Point3Struct> keys;
    const Point3Struct kDefault[] = {{-0.04, 0, -0.2}, {0, 0, 0}, {0.2, 0, 1},
                                     {-0.2, 0, 2},     {0, 0, 3}, {0.04, 0, 3.2}};
    for (const Point3Struct& p : kDefault)
        keys.Append(p);
    mSpline.reset(new CatmullRomSpline(keys, CatmullRomSpline::ExplicitEnds));
    mSpline->UniformSampling(kSamples);
    mTransformedSpline.reset();
    mDisplayStyle = 3;
}

void QECurveProp::AddCurveParms()
{
    static const QEPropChannelSpec kChannels[] = {
        {0x80025, 2, 42, 0.0f, false, 1.0f},   {0x80019, 10, 37, 1.0f, true, 0.004f},
        {0x80027, 7, 38, 1.0f, true, 0.004f},  {0x80029, 9, 40, 1.0f, true, 0.004f},
        {0x8002a, 4, 44, 0.0f, false, 0.002f}, {0x8002c, 6, 46, 0.0f, false, 0.002f},
    };
    // The count is passed by hand and must change together with the rows of kChannels.
    QEAddPropChannels(this, kChannels, 6);
}

// The new point reaches the samples only at the next sampling. A curve started here has open ends,
// while the one from ICurveProp has explicit ends.
void QECurveProp::AddPoint(const VERTEX* p)
{
    if (p == nullptr)
        return;
    if (!mSpline) {
        BArray<Point3Struct> none;
        mSpline.reset(new CatmullRomSpline(none, CatmullRomSpline::OpenEnds));
    }
    mSpline->mCpts.Append(Point3Struct{double(p->x), double(p->y), double(p->z)});
}

// From here on ControlPointCount gives 0 and GetTransformedSpline gives null, until AddPoint
// starts a new curve.
void QECurveProp::EmptyCurve()
{
    mSpline.reset();
}

void QECurveProp::Resample()
{
    if (mSpline)
        mSpline->UniformSampling(kSamples);
}

int QECurveProp::ControlPointCount() const
{
    return mSpline ? int(mSpline->mCpts.Count()) : 0;
}

void QECurveProp::SetCtlPoint(int i, const VERTEX* p)
{
    // The count is 0 without a curve, so this range check also guards the use of mSpline below.
    if (p == nullptr || i < 0 || i >= ControlPointCount())
        return;
    mSpline->mCpts[i] = Point3Struct{double(p->x), double(p->y), double(p->z)};
}

void QECurveProp::GetCtlPoint(int i, VERTEX* p) const
{
    // On a bad index *p keeps its old value, so a caller should set it beforehand or check the
    // index.
    if (p == nullptr || i < 0 || i >= ControlPointCount())
        return;
    const Point3Struct& c = mSpline->mCpts[i];
    *p = {float(c.x), float(c.y), float(c.z)};
}

// Replaces the mesh with one made from freshly taken samples, so that earlier point edits are
// included. The old mesh is let go first; if there are no samples or the allocation fails, the
// prop is left without a mesh.
void QECurveProp::BuildGeomFromSpline()
{
    if (!mSpline)
        return;
    SetGeom(nullptr, nullptr, false);
    mSpline->UniformSampling(kSamples);
    const int32_t samples = mSpline->mSamples.Count();
    const int32_t points = mSpline->mCpts.Count();
    if (samples <= 0)
        return;
    // One record per vertex is allocated; two are used: the polyline and the point element.
    GEOM* g = GEOM_PreAllocate(samples + points, 1, 0);
    if (g == nullptr)
        return;
    for (int32_t i = 0; i < samples; ++i) {
        const Point4Struct& s = mSpline->mSamples[i];
        g->verts[i] = {float(s.x), float(s.y), float(s.z)};
    }
    for (int32_t i = 0; i < points; ++i) {
        const Point3Struct& c = mSpline->mCpts[i];
        g->verts[samples + i] = {float(c.x), float(c.y), float(c.z)};
    }
    // Corner k uses vertex k, which lets each element be a plain range of corners. With 300
    // samples and 6 control points, the line takes corners 0 to 299 and the points take 300 to
    // 305.
    for (int32_t k = 0; k < samples + points; ++k)
        g->sets[k] = k;
    // Without control points the second element is not counted, so no empty element is left in the
    // mesh.
    g->numbElems = points > 0 ? 2 : 1;
    ELEMENT* line = g->Elem(0);
    line->firstCorner = 0;
    line->numCorners = samples;
    line->type = kElemLine;
    if (points > 0) {
        ELEMENT* dots = g->Elem(1);
        dots->firstCorner = samples;
        dots->numCorners = points;
        dots->type = kElemPoints;
    }
    GEOM_MakeDefaultMaterial(g);
    GEOM_VerifyAndFix(g);
    VERTEX lo, hi, centre;
    GEOM_Stats(g, &lo.x, &lo.y, &lo.z, &hi.x, &hi.y, &hi.z, &centre.x, &centre.y, &centre.z);
    SetGeom(g, nullptr, false);
    // The mesh was allocated in this method, so the actor is marked as the one that must free it.
    mOwnsGeom = true;
    mGeomCenter = centre;
}

int QECurveProp::UpdateDlist(float (*view)[4])
{
    // Only a missing mesh is built. After AddPoint or SetCtlPoint the old shape goes on being
    // drawn until BuildGeomFromSpline is called.
    if (mGeom == nullptr)
        BuildGeomFromSpline();
    // Helpers are not drawn into host renders nor into the white emission pass.
    if (mGeom == nullptr || gCustomRendered ||
        (mScene != nullptr && (mScene->mFlags & kSceneWhiteEmission) != 0))
        return 0;
    return QEActor3D::UpdateDlist(view);
}

// Copies the control points, moves them to world space and loads them into a second spline,
// leaving mSpline untouched. The prop keeps ownership of the result, and the next call overwrites
// the curve that an earlier caller may still hold.
CatmullRomSpline* QECurveProp::GetTransformedSpline()
{
    const int32_t n = ControlPointCount();
    if (n <= 0)
        return nullptr;
    std::vector<VERTEX> points(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        GetCtlPoint(i, &points[size_t(i)]);
    // Transforms the array in place. The matrix is used as it stands, so it must be up to date
    // before the call.
    MAT_VertTransform(points.data(), points.data(), n, mFullWorldMatrix);
    BArray<Point3Struct> keys(n);
    for (const VERTEX& p : points)
        keys.Append(Point3Struct{double(p.x), double(p.y), double(p.z)});
    if (mTransformedSpline)
        mTransformedSpline->SetKeyPoints(keys, CatmullRomSpline::ExplicitEnds);
    else
        mTransformedSpline.reset(new CatmullRomSpline(keys, CatmullRomSpline::ExplicitEnds));
    // Sampling and arc length follow the change of keys, as they would otherwise still describe
    // the previous curve.
    mTransformedSpline->UniformSampling(kSamples);
    mTransformedSpline->UpdateArcLength();
    return mTransformedSpline.get();
}

bool QECurveProp::DoSave(BFile* file)
{
    // Skipping an unselected prop counts as success, so the caller does not take it for a failed
    // write.
    if ((gIOFlags & kIOSelectedOnly) != 0 && (mFlags & kActorInSelection) == 0)
        return true;
    bool ok = file->printf("\ncurveProp %s\n\t{\n", GetInternalName()) && WriteActorBlock(file);
    // Each write runs only if the ones before it succeeded. The number of points goes out ahead of
    // the points, which are in local space, and a prop without a curve writes just its actor
    // block.
    if (ok && mSpline) {
        ok = file->printf("\tnumControlPts\t\t%ld\n", long(mSpline->mCpts.Count()));
        for (int32_t i = 0; ok && i < mSpline->mCpts.Count(); ++i) {
            const Point3Struct& c = mSpline->mCpts[i];
            ok = file->printf("\tpt\t%f %f %f\n", c.x, c.y, c.z);
        }
        ok = ok && file->printf("\tcalcCurve\t\t\n");
    }
    return ok && file->printf("\t}\n");
}

QECurveProp* QEScene::CreateWalkPath()
{
    // Creation goes by id, so RegisterCurvePropObjects must have run before. The cast also gives
    // null for an object of another type.
    auto* path = dynamic_cast<QECurveProp*>(CreateObject(QECurveProp::kID, this, mHandler));
    if (path == nullptr)
        return nullptr;
    path->ICurveProp();
    path->SetInternalName("Walk Path");
    path->SetName("Walk Path");
    path->AddCurveParms();
    AddActorToEnd(path, false, false);
    // Comes last, when the channels exist and the prop is in the scene.
    path->ApplyParms();
    return path;
}

void RegisterCurvePropObjects()
{
    QERegisterObjectCreator(QECurveProp::kID, CreateCurveProp);
}
