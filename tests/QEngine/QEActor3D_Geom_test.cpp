// An actor's mesh and its display meshes: installing meshes through the cache, bounds, the tracking
// box, alternates, attachments, the origin marker and the setup-mode bone, origin and end point
// from the mesh, vertex groups, dynamic properties and the materials bound to the mesh slots.
#include "QEngine/QEActor3D.h"

#include "Base/BEdgeList.h"
#include "Base/BMatrix.h"
#include "Base/BPropertyRegistery.h"
#include "Base/BVertGroupProperty.h"
#include "MEngine/source/MEMaterial.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEScene.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/temp_folder.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Puts a private mesh cache in the place of the global one for each test, so the tests can count
// exactly which meshes are still held.
struct GeomTest : testing::Test {
    void SetUp() override
    {
        saved = gGeomHandler;
        gGeomHandler = &cache;
    }
    void TearDown() override
    {
        // The actor must go while the test's cache is still the global one, because it gives its
        // mesh back on destruction. Tests that use only local actors leave this null, and deleting
        // null does nothing.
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
            // The bits of i choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. For i = 5
            // (binary 101) that is high x, low y, high z.
            std::snprintf(line, sizeof line, "v %g %g %g\n", i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y,
                          i & 4 ? hi.z : lo.z);
            obj += line;
        }
        // OBJ indices start at 1, so "1 3 4 2" names corners 0, 2, 3, 1, the side at low z. When
        // lo.y equals hi.y there are still eight vertices and six faces, some of them without
        // area.
        obj += "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
        const std::string path = folder.Write(name, obj);
        EXPECT_EQ(cache.LoadOneGeomFromObjFile(path.c_str(), 0), 1);
        // The holder taken here passes to the actor that installs the mesh. When that actor lets
        // go, the mesh leaves the cache, which the tests see through Count and ItemOf.
        return cache.FindGeomByNameAndType(path.c_str(), 0, 0, 1, 1, path.c_str(), 0, 0);
    }
    // Null means that the cache no longer has the mesh. The pointer is compared and never
    // followed, so a mesh that has already been let go can be asked about. Items are numbered from
    // 1.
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
    // Without a mesh the actor has small default bounds, and it returns to them when its mesh is
    // taken away below.
    EXPECT_FLOAT_EQ(actor->mBoundsMax.y, 0.2f);
    GEOM* box = CachedBox("box.obj", {-1, 0, -0.5f}, {1, 2, 0.5f});
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(actor->SetGeom(box, nullptr, false), 0);
    EXPECT_EQ(actor->mTrackingGeom, box);  // no tracking box asked for: the mesh itself
    EXPECT_FLOAT_EQ(actor->mBoundsMin.x, -1.0f);
    EXPECT_FLOAT_EQ(actor->mBoundsMax.y, 2.0f);
    // The middle of the bounds: (0 + 2) / 2 = 1.
    EXPECT_FLOAT_EQ(actor->mGeomCenter.y, 1.0f);
    // The mass is the volume of the bounds: 2 wide, 2 high and 1 deep gives 4.
    EXPECT_DOUBLE_EQ(actor->mMass, 2.0 * 2.0 * 1.0);
    EXPECT_FLOAT_EQ(actor->mGeomOffset.y, 0.3487f);  // the cache's default offset
    ASSERT_NE(actor->mEdgeList, nullptr);
    // As the tracking mesh is the mesh itself, one edge list serves both. Anything that frees them
    // has to allow for the two pointers being equal.
    EXPECT_EQ(actor->mTrackingEdgeList, actor->mEdgeList);

    // A flat mesh gets a box 0.2 high; the old mesh goes back to the cache.
    GEOM* flat = CachedBox("flat.obj", {0, 1, 0}, {1, 1, 1});
    VERTEX offset = {0, 0, 0};
    // An offset passed in replaces the cache's default, even when it is all zero; only a null
    // pointer asks for the default.
    ASSERT_EQ(actor->SetGeom(flat, &offset, false), 0);
    EXPECT_EQ(ItemOf(box), nullptr);  // its only holder let go
    EXPECT_FLOAT_EQ(actor->mBoundsMin.y, 1.0f);
    // Low and high y are both 1 in the mesh, so the upper bound is raised by 0.2 to 1.2 and the
    // bounds keep some height.
    EXPECT_FLOAT_EQ(actor->mBoundsMax.y, 1.2f);
    EXPECT_FLOAT_EQ(actor->mGeomOffset.y, 0.0f);

    // Removing the mesh answers 1 where installing one answers 0. The edge list goes too, and the
    // cache ends up empty.
    ASSERT_EQ(actor->SetGeom(nullptr, nullptr, false), 1);
    EXPECT_EQ(actor->mEdgeList, nullptr);
    EXPECT_FLOAT_EQ(actor->mBoundsMax.x, 0.2f);
    EXPECT_EQ(cache.Count(), 0);
}

TEST_F(GeomTest, TrackingBoxes)
{
    // The scale is the size of the tracking box relative to the mesh; faces is the number of
    // polygons expected in it.
    struct Case {
        QESceneObject::ID id;
        const char* name;
        float scale;
        int faces;
    };
    // Props get a box of full size, while body parts, lights and cameras get three quarters.
    // GROUND is a prop like "ball" and differs by its internal name alone, yet it gets two faces
    // instead of six.
    const Case cases[] = {{QESceneObject::kPropID, "ball", 1.0f, 6},
                          {QESceneObject::kBodyPartID, "hip", 0.75f, 6},
                          {QESceneObject::kLightID, "light", 0.75f, 6},
                          {QESceneObject::kCameraID, "camera", 0.75f, 6},
                          {QESceneObject::kPropID, "GROUND", 1.0f, 2}};
    for (const Case& c : cases) {
        QEActor3D a(c.id, nullptr, nullptr);
        // The name has to be set before the mesh, since SetGeom builds the tracking mesh and its
        // shape depends on the name.
        a.SetInternalName(c.name);
        GEOM* box = CachedBox(std::string(c.name) + ".obj", {0, 0, 0}, {2, 4, 6});
        ASSERT_EQ(a.SetGeom(box, nullptr, true), 0) << c.name;
        ASSERT_NE(a.mTrackingGeom, nullptr);
        ASSERT_NE(a.mTrackingGeom, box);
        EXPECT_EQ(a.mTrackingGeom->numbElems, c.faces) << c.name;
        float lo[3], hi[3], centre[3];
        GEOM_Stats(a.mTrackingGeom, &lo[0], &lo[1], &lo[2], &hi[0], &hi[1], &hi[2], &centre[0], &centre[1],
                   &centre[2]);
        // For "hip" the height is 4 * 0.75 = 3; for "ball" it stays 4.
        EXPECT_FLOAT_EQ(hi[1] - lo[1], 4.0f * c.scale) << c.name;
        // The centre stays at (0 + 6) / 2 = 3 for each scale, so the box shrinks about its middle
        // and not towards a corner.
        EXPECT_FLOAT_EQ(centre[2], 3.0f) << c.name;
        // Bounds follow the tracking box.
        EXPECT_FLOAT_EQ(a.mBoundsMax.x - a.mBoundsMin.x, 2.0f * c.scale) << c.name;
        // The ground is the one case here that does not ask for a tracking display list.
        EXPECT_EQ(a.mWantsTrackingDList, std::strcmp(c.name, "GROUND") == 0 ? 0 : 1) << c.name;
        ASSERT_NE(a.mTrackingEdgeList, nullptr);
        // A tracking mesh of its own needs its own edge list, unlike the shared one of an actor
        // without a tracking box.
        EXPECT_NE(a.mTrackingEdgeList, a.mEdgeList);
    }
    EXPECT_EQ(cache.Count(), 0);  // every actor gave its mesh back
}

TEST_F(GeomTest, WorldBoundsAndTheBoundingBox)
{
    QEScene scene(nullptr, nullptr);
    // Makes a unit cube in the scene, moved by 10 in x, so its world bounds run from 10 to 11.
    // Both matrices are set before the world vertices are computed from the pose.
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
    // The first three values are the low corner and the next three the high one, so v[0] and v[3]
    // are the two ends in x.
    crate->GetPositionedBounds(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]);
    EXPECT_FLOAT_EQ(v[0], 10.0f);
    EXPECT_FLOAT_EQ(v[3], 11.0f);
    QEActor3D empty(QESceneObject::kPropID, nullptr, nullptr);
    empty.GetPositionedBounds(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]);
    // Without a mesh the bounds come back reversed, low above high. Merging them with real bounds
    // by minimum and maximum leaves the real ones as they were.
    EXPECT_EQ(v[0], 100000.0f);
    EXPECT_EQ(v[5], -100000.0f);

    BOUNDING_BOX box;
    // A fresh box is reversed in the same way, so minX > maxX is the test for "nothing has been
    // added".
    GEOM_InitBBox(&box);
    crate->AddToBBox(&box);
    EXPECT_FLOAT_EQ(box.minX, 10.0f);
    EXPECT_FLOAT_EQ(box.maxX, 11.0f);
    // These have a mesh and a pose just as the crate does, so it is their name or kind alone that
    // keeps them out of the box.
    for (QEActor3D* none : {posed("GROUND", QESceneObject::kPropID), posed("cam", QESceneObject::kCameraID),
                            posed("lamp", QESceneObject::kLightID)}) {
        BOUNDING_BOX untouched;
        GEOM_InitBBox(&untouched);
        none->AddToBBox(&untouched);
        EXPECT_GT(untouched.minX, untouched.maxX) << none->GetInternalName();
    }
    // The crate that was counted above adds nothing once it casts no shadow, so this box does not
    // cover everything visible.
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
    // Marker values, set by hand to show that switching to an alternate and back leaves the
    // actor's storage record alone.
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

    // Alternates are numbered from 1 in the order they were added; 0 stands for the actor's own
    // mesh.
    ASSERT_TRUE(actor->UseAlternateGeom(1));
    EXPECT_NE(actor->mGeom, own);
    // The alternate file has a single triangle, whereas the actor's own box has six faces.
    EXPECT_EQ(actor->mGeom->numbElems, 1);
    EXPECT_EQ(actor->mOwnGeom, own);
    EXPECT_NE(ItemOf(own), nullptr);  // kept while the alternate is shown
    EXPECT_STREQ(actor->mStorageName, "own storage");
    EXPECT_FALSE(actor->UseAlternateGeom(2));  // a resource alternate: not switched to
    // A refused switch changes nothing: the first alternate stays the current one.
    EXPECT_EQ(actor->mCurAltGeom, 1);
    ASSERT_TRUE(actor->UseAlternateGeom(0));
    EXPECT_EQ(actor->mGeom, own);
    EXPECT_EQ(actor->mCurAltGeom, 0);
    // Exactly one holder again: going to the alternate and back neither kept an extra one nor gave
    // away the actor's own.
    EXPECT_EQ(ItemOf(own)->mUseCount, 1);
    EXPECT_EQ(actor->mStorageKind, 3);
    EXPECT_STREQ(actor->mStorageName, "own storage");

    QEActor3D other(QESceneObject::kPropID, nullptr, nullptr);
    actor->AddAttachment(&other);
    actor->AddAttachment(&other);
    actor->AddAttachment(nullptr);
    // Adding the same actor twice counts once, and null is ignored.
    EXPECT_EQ(actor->mAttachments->Count(), 1);
    // Also needed for the clean-up: the attached actor is a local and is destroyed before TearDown
    // deletes the actor that lists it.
    actor->DeleteAttachment(&other);
    EXPECT_EQ(actor->mAttachments->Count(), 0);
}

TEST_F(GeomTest, OriginMarkersAndTheSetupBone)
{
    QEScene scene(nullptr, nullptr);
    actor = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
    // Bounds this small bring the marker down to its least size, which the reference made with
    // 0.05 is compared against.
    actor->mBoundsMax = {0.1f, 0.1f, 0.1f};
    GEOM* marker = actor->MakeOriginGeom();
    ASSERT_NE(marker, nullptr);
    float lo[3], hi[3], c[3];
    GEOM_Stats(marker, &lo[0], &lo[1], &lo[2], &hi[0], &hi[1], &hi[2], &c[0], &c[1], &c[2]);
    GeomPtr reference(GEOM_MakeOriginGeom(0.05f));  // a tiny actor: the least marker
    float rlo[3], rhi[3];
    GEOM_Stats(reference.get(), &rlo[0], &rlo[1], &rlo[2], &rhi[0], &rhi[1], &rhi[2], &c[0], &c[1], &c[2]);
    EXPECT_FLOAT_EQ(hi[0] - lo[0], rhi[0] - rlo[0]);
    // The marker is made once, and later calls return the same mesh.
    EXPECT_EQ(actor->MakeOriginGeom(), marker);

    // The marker is placed only while shown.
    actor->mOrigin = {1, 2, 3};
    actor->DisplayOrigin(true, false);
    ASSERT_NE(actor->mOriginEdgeList, nullptr);
    actor->RemakeOriginDList(nullptr);
    // The placed copy is the marker's vertex plus the origin, here + 1 in x. The marker mesh
    // itself keeps its local vertices.
    EXPECT_FLOAT_EQ(actor->mOriginEdgeList->workVerts[0].x, marker->verts[0].x + 1.0f);
    actor->DisplayOrigin(false, false);
    actor->mOrigin = {5, 5, 5};
    actor->RemakeOriginDList(nullptr);
    // Still at + 1 and not + 5: while the marker is hidden, a remake leaves the old placement as
    // it is.
    EXPECT_FLOAT_EQ(actor->mOriginEdgeList->workVerts[0].x, marker->verts[0].x + 1.0f);

    // Setup-mode bones: a bone of no length opens 0.05 down; two body-part children add branches.
    actor->CreateSkeletonGeom();  // not in setup mode: nothing
    EXPECT_EQ(actor->mGeom, nullptr);
    scene.mFlags |= kSceneSetupMode;
    // Origin and end point coincide, so the bone has no direction until one is made up for it.
    actor->mOriginalOrigin = actor->mOriginalEndPoint = {0, 1, 0};
    actor->mOrigin = actor->mEndPoint = {0, 1, 0};
    actor->CreateSkeletonGeom();
    ASSERT_NE(actor->mGeom, nullptr);
    // 1 - 0.05 = 0.95. Both the original and the current end point are moved, so the two stay in
    // step.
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
    // Two points 0.1 from the same centre and a quarter turn apart are the hypotenuse of a right
    // triangle away from each other: 0.1 * sqrt(2), about 0.141.
    EXPECT_NEAR(distance(v[0], v[3]), 0.1f * std::sqrt(2.0f), 1e-4f);

    QEActor3D* left = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
    QEActor3D* right = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
    QEActor3D* prop = new QEActor3D(QESceneObject::kPropID, &scene, nullptr);
    // The prop is a child like the other two, but it is there to show that only body parts get a
    // branch.
    for (QEActor3D* child : {left, right, prop}) {
        child->mParent = actor;
        actor->mChildList->Append(child);
        scene.AddActorToEnd(child, 0, 0);
    }
    left->mOriginalOrigin = {-1, 0, 0};
    right->mOriginalOrigin = {1, 0, 0};
    actor->CreateSkeletonGeom();
    // Calling it again replaces the bone instead of adding to it: the five vertices and four faces
    // of before, then five more vertices and one line for each of the two body parts.
    EXPECT_EQ(actor->mGeom->numbVerts, 5 + 5);
    ASSERT_EQ(actor->mGeom->numbElems, 6);
    EXPECT_EQ(actor->mGeom->Elem(4)->numCorners, 5);
    EXPECT_EQ(actor->mGeom->Elem(4)->type, kElemLine);
    // Two steps of lookup: the element's firstCorner is an index into sets, and the entry there is
    // an index into verts. The second corner of each line has the x of its child's original
    // origin, -1 for left and 1 for right.
    EXPECT_EQ(actor->mGeom->verts[actor->mGeom->sets[actor->mGeom->Elem(4)->firstCorner + 1]].x, -1.0f);
    EXPECT_EQ(actor->mGeom->verts[actor->mGeom->sets[actor->mGeom->Elem(5)->firstCorner + 1]].x, 1.0f);
    // Both ends of each link are cut, so that no parent or child pointer outlives the actor it
    // names.
    for (QEActor3D* child : {left, right, prop}) {
        actor->mChildList->Remove(child);
        child->mParent = nullptr;
    }
    // TearDown would be too late, as it runs after the local scene is gone. Clearing the pointer
    // afterwards keeps TearDown from deleting the actor a second time.
    delete actor;  // before its scene
    actor = nullptr;
}

}  // namespace

namespace {

TEST_F(GeomTest, OriginAndEndPointComeFromTheMesh)
{
    struct Case {
        VERTEX lo, hi;
        VERTEX origin, end;
    };
    // The origin is the middle of the bounds. A mesh with height ends at the middle of its top; a
    // flat one ends at the high side of its wider direction. In the second case x spans 2 and z
    // only 1, so the end is (2, 1, 0.5). Equal widths go to z.
    const Case cases[] = {
        {{-1, 0, -0.5f}, {1, 2, 0.5f}, {0, 1, 0}, {0, 2, 0}},   // the top of the mesh
        {{0, 1, 0}, {2, 1, 1}, {1, 1, 0.5f}, {2, 1, 0.5f}},     // flat, wider in x
        {{0, 1, 0}, {1, 1, 3}, {0.5f, 1, 1.5f}, {0.5f, 1, 3}},  // flat, deeper in z
        {{0, 1, 0}, {1, 1, 1}, {0.5f, 1, 0.5f}, {0.5f, 1, 1}},  // flat and square: z
    };
    int n = 0;
    for (const Case& c : cases) {
        LayerScene s;
        // The counter moves on here, so the messages below number the cases from 1 while the file
        // names start at m0.
        GEOM* mesh = CachedBox("m" + std::to_string(n++) + ".obj", c.lo, c.hi);
        ASSERT_EQ(s.actor->SetGeom(mesh, nullptr, false), 0);
        // Must come after the mesh is installed, because both points are worked out from its
        // bounds.
        s.actor->AddOriginEndPoint();
        VERTEX origin, end;
        s.actor->GetOrigin(&origin);
        s.actor->GetEndPoint(&end);
        EXPECT_FLOAT_EQ(origin.x, c.origin.x) << n;
        EXPECT_FLOAT_EQ(origin.y, c.origin.y) << n;
        EXPECT_FLOAT_EQ(origin.z, c.origin.z) << n;
        EXPECT_FLOAT_EQ(s.actor->FindParmByCode(19)->GetValue(), c.origin.y) << n;  // the offset channel
        EXPECT_FLOAT_EQ(end.x, c.end.x) << n;
        EXPECT_FLOAT_EQ(end.y, c.end.y) << n;
        EXPECT_FLOAT_EQ(end.z, c.end.z) << n;
    }
    LayerScene bare;
    // AddOriginEndPoint works by adding channels to the actor, so an unchanged count shows that it
    // did nothing.
    const int before = bare.actor->mParmList->Count();
    bare.actor->AddOriginEndPoint();  // no mesh: nothing
    EXPECT_EQ(bare.actor->mParmList->Count(), before);
}

TEST_F(GeomTest, VertexGroupsByName)
{
    actor = new QEActor3D(QESceneObject::kBodyPartID, nullptr, nullptr);
    EXPECT_EQ(actor->FindVertsGroupByName("lip"), nullptr);
    // Removing a group that does not exist is answered with false and is not an error.
    EXPECT_FALSE(actor->RemoveVertsGroupByName("lip"));
    BVertGroupProperty* early = actor->AddVertsGroupByName("lip");  // no mesh yet: no bits
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->mVerts.BitCount(), 0);
    actor->SetGeom(CachedBox("g.obj", {0, 0, 0}, {1, 1, 1}), nullptr, false);
    // Adding an existing name never makes a duplicate, so pointers to a group stay good when it is
    // asked for again. This call is also what gives a group made before the mesh its bits, one for
    // each of the box's 8 vertices.
    EXPECT_EQ(actor->AddVertsGroupByName("lip"), early);  // the same group, sized to the mesh
    EXPECT_EQ(early->mVerts.BitCount(), 8);
    BVertGroupProperty* brow = actor->AddVertsGroupByName("brow");
    EXPECT_EQ(brow->mVerts.BitCount(), 8);
    EXPECT_EQ(actor->FindVertsGroupByName("Lip"), nullptr);  // case counts
    EXPECT_EQ(actor->FindVertsGroupByName("brow"), brow);
    EXPECT_TRUE(actor->RemoveVertsGroupByName("lip"));
    EXPECT_EQ(actor->FindVertsGroupByName("lip"), nullptr);
    EXPECT_EQ(actor->mVertGroups, (std::vector<BVertGroupProperty*>{brow}));
    // A hundred groups made and removed again: the storage shrinks with the count.
    for (int i = 0; i < 100; ++i)
        actor->AddVertsGroupByName(("g" + std::to_string(i)).c_str());
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(actor->RemoveVertsGroupByName(("g" + std::to_string(i)).c_str()));
    EXPECT_EQ(actor->mVertGroups.size(), 1u);
    // Erasing from a std::vector does not reduce its capacity, which had to reach at least 101
    // here. A value below 8 is possible only if removal gives storage back.
    EXPECT_LT(actor->mVertGroups.capacity(), 8u);
}

// A property that counts its set-up and tear-down against its owner.
struct CountingProperty : BDynamicProperty {
    // Construction does not count; only Initialize and Terminate do. A property that was refused
    // therefore leaves the count as it was.
    CountingProperty(uint32_t id, int* live, void** owner) : BDynamicProperty(id), live(live), owner(owner) {}
    bool Initialize(void* o) override
    {
        ++*live;
        *owner = o;
        return true;
    }
    bool Terminate(void*) override
    {
        --*live;
        return true;
    }
    // Both point at variables of the test, which must outlive the property because Terminate still
    // writes through the first.
    int* live;
    void** owner;
};

TEST_F(GeomTest, DynamicPropertiesLiveInARegistryMadeOnFirstUse)
{
    actor = new QEActor3D(QESceneObject::kPropID, nullptr, nullptr);
    EXPECT_FALSE(actor->HasProperty(1));
    EXPECT_EQ(actor->GetProperty(1), nullptr);
    // Looking up a property does not create the registry; only attaching the first one does.
    EXPECT_EQ(actor->mProperties, nullptr);
    int live = 0;
    void* owner = nullptr;
    // Made with new and never deleted here, as the registry takes it over when it is attached.
    auto* first = new CountingProperty(1, &live, &owner);
    EXPECT_TRUE(actor->AttachProperty(first, true));
    ASSERT_NE(actor->mProperties, nullptr);
    EXPECT_EQ(owner, actor);
    EXPECT_TRUE(actor->HasProperty(1));
    EXPECT_EQ(actor->GetProperty(1), first);
    EXPECT_TRUE(actor->SetProperty(1, first));
    // The id is taken: a second property is not attached, whatever the flag; the caller keeps it.
    CountingProperty second(1, &live, &owner);
    EXPECT_FALSE(actor->AttachProperty(&second, true));
    EXPECT_EQ(actor->GetProperty(1), first);
    // Still 1, so the refused property was not even initialized.
    EXPECT_EQ(live, 1);
    delete actor;  // the registry goes with its properties
    actor = nullptr;
    EXPECT_EQ(live, 0);
}

TEST_F(GeomTest, MeshMaterialsAreBoundOnAMeshChange)
{
    // Writes the same quad once under each material name, so the mesh gets a slot for each name.
    auto MaterialBox = [&](const std::string& name, const std::vector<std::string>& materials) {
        std::string obj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
        for (const std::string& m : materials)
            obj += "usemtl " + m + "\nf 1 2 3 4\n";
        const std::string path = folder.Write(name, obj);
        EXPECT_EQ(cache.LoadOneGeomFromObjFile(path.c_str(), 0), 1);
        return cache.FindGeomByNameAndType(path.c_str(), 0, 0, 1, 1, path.c_str(), 0, 0);
    };
    // Follows the chain from its head, so the comparisons below check the order of the materials
    // as well as their names.
    auto Names = [](const MEMaterial* head) {
        std::vector<std::string> names;
        for (const MEMaterial* m = head; m != nullptr; m = m->mNext)
            names.push_back(m->mInternalName.c_str());
        return names;
    };
    // Null stands both for a slot with no material bound and for a name without a slot.
    auto SlotMaterial = [](GEOM* mesh, const char* name) -> MEMaterial* {
        for (int32_t i = 0; i < mesh->NumMaterials(); ++i)
            if (std::strcmp(mesh->Material(i)->name.c_str(), name) == 0)
                return mesh->Material(i)->mtl;
        return nullptr;
    };

    // A prop binds its own materials, made once per name and kept over mesh changes.
    actor = new QEActor3D(QESceneObject::kPropID, nullptr, nullptr);
    GEOM* first = MaterialBox("first.obj", {"skin", "cloth"});
    ASSERT_EQ(actor->SetGeom(first, nullptr, false), 0);
    EXPECT_EQ(Names(actor->mMaterials), (std::vector<std::string>{"skin", "cloth"}));
    MEMaterial* skin = actor->FindMaterialByInternalName("skin");
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(SlotMaterial(first, "skin"), skin);
    EXPECT_EQ(skin->Supervisor(), actor);
    // Only ranges are checked for the first two colours, as the test does not count on exact
    // values for a newly made material.
    EXPECT_GE(skin->mKd.r, 0.0f);
    EXPECT_LE(skin->mKd.r, 1.0f);
    EXPECT_LE(skin->mKs.g, 0.2f);
    EXPECT_EQ(skin->mKa.b, 0.0f);
    GEOM* second = MaterialBox("second.obj", {"skin", "hair"});
    ASSERT_EQ(actor->SetGeom(second, nullptr, false), 0);
    // "skin" is found by name and used again, "hair" is added at the end, and "cloth" stays
    // although the new mesh has no slot for it.
    EXPECT_EQ(Names(actor->mMaterials), (std::vector<std::string>{"skin", "cloth", "hair"}));
    EXPECT_EQ(SlotMaterial(second, "skin"), skin);
    // A value that is neither null nor a real material, so the null seen afterwards proves that a
    // failed search writes its result. It is never followed.
    MEMaterial* found = reinterpret_cast<MEMaterial*>(1);
    BGeomMaterial unnamed;
    EXPECT_FALSE(actor->FindMaterial(&unnamed, &found));
    EXPECT_EQ(found, nullptr);

    // Body parts of a figure share the figure's materials; their own lists stay empty.
    QEFigure figure(QESceneObject::kFigureID, nullptr, nullptr);
    QEActor3D arm(QESceneObject::kBodyPartID, nullptr, nullptr),
        leg(QESceneObject::kBodyPartID, nullptr, nullptr);
    arm.mFigure = leg.mFigure = &figure;
    GEOM* armMesh = MaterialBox("arm.obj", {"skin", "sleeve"});
    GEOM* legMesh = MaterialBox("leg.obj", {"skin", "trousers"});
    arm.SetGeom(armMesh, nullptr, false);
    leg.SetGeom(legMesh, nullptr, false);
    // Both meshes name "skin", but the figure has it once; each part adds only the names that are
    // still missing.
    EXPECT_EQ(Names(figure.mMaterials), (std::vector<std::string>{"skin", "sleeve", "trousers"}));
    EXPECT_EQ(arm.mMaterials, nullptr);
    EXPECT_EQ(SlotMaterial(armMesh, "skin"), SlotMaterial(legMesh, "skin"));
    EXPECT_EQ(SlotMaterial(armMesh, "skin"), figure.FindMaterialByInternalName("skin"));

    // A custom-material part keeps its own; with redrawing off nothing is bound.
    QEActor3D custom(QESceneObject::kBodyPartID, nullptr, nullptr);
    custom.mFigure = &figure;
    // Set before the mesh is installed, because SetGeom is what binds the materials and chooses
    // between the part's list and the figure's.
    custom.mFlags |= kActorCustomMaterial;
    custom.SetGeom(MaterialBox("custom.obj", {"skin"}), nullptr, false);
    EXPECT_EQ(Names(custom.mMaterials), (std::vector<std::string>{"skin"}));
    EXPECT_EQ(Names(figure.mMaterials).size(), 3u);
    QEActor3D quiet(QESceneObject::kPropID, nullptr, nullptr);
    const unsigned char redraw = reDrawOff;
    // This is a global, so the old value is put back straight after the one call that needs it,
    // with no ASSERT in between that could leave the test early.
    reDrawOff = 1;
    quiet.SetGeom(MaterialBox("quiet.obj", {"skin"}), nullptr, false);
    reDrawOff = redraw;
    EXPECT_EQ(quiet.mMaterials, nullptr);
    // The four local actors let go of their meshes here, while the test's cache is still installed
    // and the figure still holds the shared materials.
    arm.SetGeom(nullptr, nullptr, false);
    leg.SetGeom(nullptr, nullptr, false);
    custom.SetGeom(nullptr, nullptr, false);
    quiet.SetGeom(nullptr, nullptr, false);
}

}  // namespace
