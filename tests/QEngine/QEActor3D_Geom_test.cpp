// An actor's mesh and its display meshes: installing meshes through the cache, bounds, the tracking
// box, alternates, attachments, the origin marker and the setup-mode bone.
#include "QEngine/QEActor3D.h"

#include "Base/BEdgeList.h"
#include "Base/BMatrix.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEScene.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/temp_folder.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

struct GeomTest : testing::Test {
    void SetUp() override
    {
        saved = gGeomHandler;
        gGeomHandler = &cache;
    }
    void TearDown() override
    {
        delete actor;
        actor = nullptr;
        gGeomHandler = saved;
    }
    // A cached whole-file mesh of a box from lo to hi, one holder given to the caller.
    GEOM* CachedBox(const std::string& name, VERTEX lo, VERTEX hi)
    {
        std::string obj;
        char line[96];
        for (int i = 0; i < 8; ++i) {
            std::snprintf(line, sizeof line, "v %g %g %g\n", i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y,
                          i & 4 ? hi.z : lo.z);
            obj += line;
        }
        obj += "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
        const std::string path = folder.Write(name, obj);
        EXPECT_EQ(cache.LoadOneGeomFromObjFile(path.c_str(), 0), 1);
        return cache.FindGeomByNameAndType(path.c_str(), 0, 0, 1, 1, path.c_str(), 0, 0);
    }
    QEGeomItem* ItemOf(GEOM* mesh)
    {
        for (int32_t i = 1; i <= cache.Count(); ++i)
            if (cache.NthItem(i)->mGeom == mesh)
                return cache.NthItem(i);
        return nullptr;
    }

    QEGeomHandler cache;
    QEGeomHandler* saved = nullptr;
    TempFolder folder;
    QEActor3D* actor = nullptr;
};

TEST_F(GeomTest, InstallingAMeshSetsBoundsCentreAndMass)
{
    actor = new QEActor3D(QESceneObject::kBodyPartID, nullptr, nullptr);
    EXPECT_FLOAT_EQ(actor->mBoundsMax.y, 0.2f);
    GEOM* box = CachedBox("box.obj", {-1, 0, -0.5f}, {1, 2, 0.5f});
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(actor->SetGeom(box, nullptr, false), 0);
    EXPECT_EQ(actor->mTrackingGeom, box);  // no tracking box asked for: the mesh itself
    EXPECT_FLOAT_EQ(actor->mBoundsMin.x, -1.0f);
    EXPECT_FLOAT_EQ(actor->mBoundsMax.y, 2.0f);
    EXPECT_FLOAT_EQ(actor->mGeomCenter.y, 1.0f);
    EXPECT_DOUBLE_EQ(actor->mMass, 2.0 * 2.0 * 1.0);
    EXPECT_FLOAT_EQ(actor->mGeomOffset.y, 0.3487f);  // the cache's default offset
    ASSERT_NE(actor->mEdgeList, nullptr);
    EXPECT_EQ(actor->mTrackingEdgeList, actor->mEdgeList);

    // A flat mesh gets a box 0.2 high; the old mesh goes back to the cache.
    GEOM* flat = CachedBox("flat.obj", {0, 1, 0}, {1, 1, 1});
    VERTEX offset = {0, 0, 0};
    ASSERT_EQ(actor->SetGeom(flat, &offset, false), 0);
    EXPECT_EQ(ItemOf(box), nullptr);  // its only holder let go
    EXPECT_FLOAT_EQ(actor->mBoundsMin.y, 1.0f);
    EXPECT_FLOAT_EQ(actor->mBoundsMax.y, 1.2f);
    EXPECT_FLOAT_EQ(actor->mGeomOffset.y, 0.0f);

    ASSERT_EQ(actor->SetGeom(nullptr, nullptr, false), 1);
    EXPECT_EQ(actor->mEdgeList, nullptr);
    EXPECT_FLOAT_EQ(actor->mBoundsMax.x, 0.2f);
    EXPECT_EQ(cache.Count(), 0);
}

TEST_F(GeomTest, TrackingBoxes)
{
    struct Case {
        QESceneObject::ID id;
        const char* name;
        float scale;
        int faces;
    };
    const Case cases[] = {{QESceneObject::kPropID, "ball", 1.0f, 6},
                          {QESceneObject::kBodyPartID, "hip", 0.75f, 6},
                          {QESceneObject::kLightID, "light", 0.75f, 6},
                          {QESceneObject::kCameraID, "camera", 0.75f, 6},
                          {QESceneObject::kPropID, "GROUND", 1.0f, 2}};
    for (const Case& c : cases) {
        QEActor3D a(c.id, nullptr, nullptr);
        a.SetInternalName(c.name);
        GEOM* box = CachedBox(std::string(c.name) + ".obj", {0, 0, 0}, {2, 4, 6});
        ASSERT_EQ(a.SetGeom(box, nullptr, true), 0) << c.name;
        ASSERT_NE(a.mTrackingGeom, nullptr);
        ASSERT_NE(a.mTrackingGeom, box);
        EXPECT_EQ(a.mTrackingGeom->numbElems, c.faces) << c.name;
        float lo[3], hi[3], centre[3];
        GEOM_Stats(a.mTrackingGeom, &lo[0], &lo[1], &lo[2], &hi[0], &hi[1], &hi[2], &centre[0], &centre[1],
                   &centre[2]);
        EXPECT_FLOAT_EQ(hi[1] - lo[1], 4.0f * c.scale) << c.name;
        EXPECT_FLOAT_EQ(centre[2], 3.0f) << c.name;
        // Bounds follow the tracking box.
        EXPECT_FLOAT_EQ(a.mBoundsMax.x - a.mBoundsMin.x, 2.0f * c.scale) << c.name;
        EXPECT_EQ(a.mWantsTrackingDList, std::strcmp(c.name, "GROUND") == 0 ? 0 : 1) << c.name;
        ASSERT_NE(a.mTrackingEdgeList, nullptr);
        EXPECT_NE(a.mTrackingEdgeList, a.mEdgeList);
    }
    EXPECT_EQ(cache.Count(), 0);  // every actor gave its mesh back
}

TEST_F(GeomTest, WorldBoundsAndTheBoundingBox)
{
    QEScene scene(nullptr, nullptr);
    auto posed = [&](const char* name, QESceneObject::ID id) {
        QEActor3D* a = new QEActor3D(id, &scene, nullptr);
        a->SetInternalName(name);
        scene.AddActorToEnd(a, 0, 0);
        a->SetGeom(CachedBox(std::string(name) + ".obj", {0, 0, 0}, {1, 1, 1}), nullptr, false);
        MAT_Translate(10, 0, 0, a->mFullWorldMatrix);
        MAT_Translate(10, 0, 0, a->mWorldMatrix);
        a->SetChanged(true);
        a->ComputeWorldSpaceVerts(false);
        return a;
    };
    QEActor3D* crate = posed("crate", QESceneObject::kPropID);
    float v[9];
    crate->GetPositionedBounds(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]);
    EXPECT_FLOAT_EQ(v[0], 10.0f);
    EXPECT_FLOAT_EQ(v[3], 11.0f);
    QEActor3D empty(QESceneObject::kPropID, nullptr, nullptr);
    empty.GetPositionedBounds(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]);
    EXPECT_EQ(v[0], 100000.0f);
    EXPECT_EQ(v[5], -100000.0f);

    BOUNDING_BOX box;
    GEOM_InitBBox(&box);
    crate->AddToBBox(&box);
    EXPECT_FLOAT_EQ(box.minX, 10.0f);
    EXPECT_FLOAT_EQ(box.maxX, 11.0f);
    for (QEActor3D* none : {posed("GROUND", QESceneObject::kPropID), posed("cam", QESceneObject::kCameraID),
                            posed("lamp", QESceneObject::kLightID)}) {
        BOUNDING_BOX untouched;
        GEOM_InitBBox(&untouched);
        none->AddToBBox(&untouched);
        EXPECT_GT(untouched.minX, untouched.maxX) << none->GetInternalName();
    }
    crate->mFlags &= ~kActorCastsShadow;
    GEOM_InitBBox(&box);
    crate->AddToBBox(&box);
    EXPECT_GT(box.minX, box.maxX);
}

TEST_F(GeomTest, AlternatesAndBack)
{
    actor = new QEActor3D(QESceneObject::kPropID, nullptr, nullptr);
    GEOM* own = CachedBox("own.obj", {0, 0, 0}, {1, 1, 1});
    actor->SetGeom(own, nullptr, false);
    std::strcpy(actor->mStorageName, "own storage");
    actor->mStorageKind = 3;
    const std::string altPath = folder.Write("alt.obj", "v 0 0 0\nv 5 0 0\nv 0 5 0\nf 1 2 3\n");
    auto* alt = new ALTERNATE_ACTOR_GEOM{};
    std::strcpy(alt->internalName, "big");
    std::snprintf(alt->objFile, sizeof alt->objFile, "%s", altPath.c_str());
    actor->AddAltGeom(alt);
    auto* resource = new ALTERNATE_ACTOR_GEOM{};
    std::strcpy(resource->internalName, "fromResource");
    actor->AddAltGeom(resource);
    EXPECT_EQ(actor->FindAltGeomByInternalName("big"), alt);
    EXPECT_EQ(actor->FindAltGeomByInternalName("Big"), nullptr);

    ASSERT_TRUE(actor->UseAlternateGeom(1));
    EXPECT_NE(actor->mGeom, own);
    EXPECT_EQ(actor->mGeom->numbElems, 1);
    EXPECT_EQ(actor->mOwnGeom, own);
    EXPECT_NE(ItemOf(own), nullptr);  // kept while the alternate is shown
    EXPECT_STREQ(actor->mStorageName, "own storage");
    EXPECT_FALSE(actor->UseAlternateGeom(2));  // a resource alternate: not switched to
    EXPECT_EQ(actor->mCurAltGeom, 1);
    ASSERT_TRUE(actor->UseAlternateGeom(0));
    EXPECT_EQ(actor->mGeom, own);
    EXPECT_EQ(actor->mCurAltGeom, 0);
    EXPECT_EQ(ItemOf(own)->mUseCount, 1);
    EXPECT_EQ(actor->mStorageKind, 3);
    EXPECT_STREQ(actor->mStorageName, "own storage");

    QEActor3D other(QESceneObject::kPropID, nullptr, nullptr);
    actor->AddAttachment(&other);
    actor->AddAttachment(&other);
    actor->AddAttachment(nullptr);
    EXPECT_EQ(actor->mAttachments->Count(), 1);
    actor->DeleteAttachment(&other);
    EXPECT_EQ(actor->mAttachments->Count(), 0);
}

TEST_F(GeomTest, OriginMarkersAndTheSetupBone)
{
    QEScene scene(nullptr, nullptr);
    actor = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
    actor->mBoundsMax = {0.1f, 0.1f, 0.1f};
    GEOM* marker = actor->MakeOriginGeom();
    ASSERT_NE(marker, nullptr);
    float lo[3], hi[3], c[3];
    GEOM_Stats(marker, &lo[0], &lo[1], &lo[2], &hi[0], &hi[1], &hi[2], &c[0], &c[1], &c[2]);
    GeomPtr reference(GEOM_MakeOriginGeom(0.05f));  // a tiny actor: the least marker
    float rlo[3], rhi[3];
    GEOM_Stats(reference.get(), &rlo[0], &rlo[1], &rlo[2], &rhi[0], &rhi[1], &rhi[2], &c[0], &c[1], &c[2]);
    EXPECT_FLOAT_EQ(hi[0] - lo[0], rhi[0] - rlo[0]);
    EXPECT_EQ(actor->MakeOriginGeom(), marker);

    // The marker is placed only while shown.
    actor->mOrigin = {1, 2, 3};
    actor->DisplayOrigin(true, false);
    ASSERT_NE(actor->mOriginEdgeList, nullptr);
    actor->RemakeOriginDList(nullptr);
    EXPECT_FLOAT_EQ(actor->mOriginEdgeList->workVerts[0].x, marker->verts[0].x + 1.0f);
    actor->DisplayOrigin(false, false);
    actor->mOrigin = {5, 5, 5};
    actor->RemakeOriginDList(nullptr);
    EXPECT_FLOAT_EQ(actor->mOriginEdgeList->workVerts[0].x, marker->verts[0].x + 1.0f);

    // Setup-mode bones: a bone of no length opens 0.05 down; two body-part children add branches.
    actor->CreateSkeletonGeom();  // not in setup mode: nothing
    EXPECT_EQ(actor->mGeom, nullptr);
    scene.mFlags |= kSceneSetupMode;
    actor->mOriginalOrigin = actor->mOriginalEndPoint = {0, 1, 0};
    actor->mOrigin = actor->mEndPoint = {0, 1, 0};
    actor->CreateSkeletonGeom();
    ASSERT_NE(actor->mGeom, nullptr);
    EXPECT_FLOAT_EQ(actor->mOriginalEndPoint.y, 0.95f);
    EXPECT_FLOAT_EQ(actor->mEndPoint.y, 0.95f);
    EXPECT_EQ(actor->mGeom->numbVerts, 5);
    EXPECT_EQ(actor->mGeom->numbElems, 4);
    EXPECT_TRUE(actor->mFlags & 0x40000);
    // The fins: vertices 0 and 1 lie 0.1 off the origin, 3 and 4 a quarter turn about the bone.
    const VERTEX* v = actor->mGeom->verts;
    auto distance = [](const VERTEX& a, const VERTEX& b) {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    };
    EXPECT_NEAR(distance(v[0], actor->mOriginalOrigin), 0.1f, 1e-5f);
    EXPECT_NEAR(distance(v[3], actor->mOriginalOrigin), 0.1f, 1e-5f);
    EXPECT_NEAR(distance(v[0], v[3]), 0.1f * std::sqrt(2.0f), 1e-4f);

    QEActor3D* left = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
    QEActor3D* right = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
    QEActor3D* prop = new QEActor3D(QESceneObject::kPropID, &scene, nullptr);
    for (QEActor3D* child : {left, right, prop}) {
        child->mParent = actor;
        actor->mChildList->Append(child);
        scene.AddActorToEnd(child, 0, 0);
    }
    left->mOriginalOrigin = {-1, 0, 0};
    right->mOriginalOrigin = {1, 0, 0};
    actor->CreateSkeletonGeom();
    EXPECT_EQ(actor->mGeom->numbVerts, 5 + 5);
    ASSERT_EQ(actor->mGeom->numbElems, 6);
    EXPECT_EQ(actor->mGeom->Elem(4)->numCorners, 5);
    EXPECT_EQ(actor->mGeom->Elem(4)->type, kElemLine);
    EXPECT_EQ(actor->mGeom->verts[actor->mGeom->sets[actor->mGeom->Elem(4)->firstCorner + 1]].x, -1.0f);
    EXPECT_EQ(actor->mGeom->verts[actor->mGeom->sets[actor->mGeom->Elem(5)->firstCorner + 1]].x, 1.0f);
    for (QEActor3D* child : {left, right, prop}) {
        actor->mChildList->Remove(child);
        child->mParent = nullptr;
    }
    delete actor;  // before its scene
    actor = nullptr;
}

}  // namespace
