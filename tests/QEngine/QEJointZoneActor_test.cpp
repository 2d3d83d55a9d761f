// Zone handles: the capsule mesh's rings, read back by assimp; the modifier channels; loading and
// writing back a zone matrix; which current zone a handle shows; the world matrix under its parent;
// and the scene's five handles.
#include "QEngine/QEJointZoneActor.h"

#include "Base/BMatrix.h"
#include "QEngine/QEDeformerParm.h"
#include "QEngine/QEDeformerZone.h"
#include "QEngine/QEOtherParms.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace qejointzoneactor_test {

namespace {

// Checks the handles through which a deformer channel's zones are shown and edited, each test in a
// small scene of its own. TestDeformer takes the place of a real joint channel: it holds zones and
// counts recalculations but weighs no vertices, so no body mesh is needed. Capsule puts a bare
// handle in the scene; a test then gives it a mesh or its standard channels, ties it to a channel
// with SetItsParm, and edits it. Edits travel from the handle's channels to the handle and on to
// the current zone, so the tests read both ends.
class TestDeformer : public QEDeformerParm {
public:
    explicit TestDeformer(QEScene* scene) : QEDeformerParm(0x58002f, scene, nullptr) {}
    // Only counts the calls. A setter's update flag can then be checked as a number, 0 or 1, and
    // the zones keep the values the handle wrote.
    void RecalcZones() override { ++recalcs; }
    void SetWeights() override {}
    int recalcs = 0;
};

// The handle joins the scene before IJointZoneActor runs on it. Tests that read the mesh or the
// standard channels call CreateZoneGeom or AddStandardParms themselves.
QECapsuleZoneActor* Capsule(LayerScene& s)
{
    auto* handle = dynamic_cast<QECapsuleZoneActor*>(QEScene::CreateObject(0x3040090, &s.scene, nullptr));
    EXPECT_NE(handle, nullptr);
    s.scene.AddActorToEnd(handle, 0, 0);
    handle->IJointZoneActor();
    return handle;
}

TEST(QEJointZoneActor, TheCapsuleMeshHasItsRings)
{
    LayerScene s;
    QECapsuleZoneActor* handle = Capsule(s);
    EXPECT_EQ(handle->mDisplayStyle, 2);
    EXPECT_TRUE(handle->mFlags & kActorCustomMaterial);
    handle->CreateZoneGeom();
    GEOM* mesh = handle->mGeom;
    ASSERT_NE(mesh, nullptr);
    // 13 rings a half of 24 points, joined by 25 x 24 quads; the two cylinder-end rings stay. The
    // quads next to each tip name its welded point twice and become triangles: 24 at each tip.
    int rings = 0, quads = 0, leftTip = 0, rightTip = 0;
    // Sorts the faces by corner count: 24 for a cylinder-end ring, 4 for a quad of the wall or
    // caps, 3 for a triangle at a tip.
    for (int32_t e = 0; e < mesh->numbElems; ++e) {
        const ELEMENT* el = mesh->Elem(e);
        rings += el->numCorners == 24;
        quads += el->numCorners == 4;
        if (el->numCorners != 3)
            continue;
        // The mean x of the three corners tells which tip a triangle belongs to. One centred on x
        // = 0 would count for neither side and leave a sum below 24.
        float x = 0.0f;
        for (int k = 0; k < 3; ++k)
            x += mesh->verts[mesh->sets[el->firstCorner + k]].x / 3.0f;
        leftTip += x < 0.0f;
        rightTip += x > 0.0f;
    }
    EXPECT_EQ(rings, 2);
    EXPECT_EQ(quads, 23 * 24);
    EXPECT_EQ(leftTip, 24);
    EXPECT_EQ(rightTip, 24);
    // 2 rings, 552 quads and 48 triangles make 602 faces. The counters pass over a face with any
    // other corner count; this total would show it.
    EXPECT_EQ(mesh->numbElems, 2 + 23 * 24 + 48);
    // 26 rings of 24 points are 624 vertices. Welding a tip changes the corner lists, not the size
    // of the vertex array.
    EXPECT_EQ(mesh->numbVerts, 26 * 24);
    EXPECT_FLOAT_EQ(handle->mEndPoint.z, -0.3f);

    // The skip leaves the test here, so without the tool the face and vertex counts above are
    // still checked.
    if (!testtools::HaveTool("assimp"))
        GTEST_SKIP() << "assimp-utils is not installed (tools/install-deps)";
    TempFolder folder;
    const std::string path = folder / "capsule.obj";
    ASSERT_EQ(GEOM_WriteWavefrontObjFile(path.c_str(), mesh), 1);
    // With -r assimp imports the file raw, without post-processing that could split or join faces,
    // so its face count can be compared with numbElems.
    const testtools::ToolResult r = testtools::RunTool({"assimp", "info", path, "-r"}, 60);
    ASSERT_EQ(r.status, 0) << r.out;
    char faces[64];
    // The search is for the exact text, so the label, its padding and the number must match
    // assimp's report character for character.
    std::snprintf(faces, sizeof faces, "Faces:              %d", mesh->numbElems);
    EXPECT_NE(r.out.find(faces), std::string::npos) << r.out;
    // The bounds of the corners the polygons use.
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (int32_t e = 0; e < mesh->numbElems; ++e) {
        const ELEMENT* el = mesh->Elem(e);
        for (int k = 0; k < el->numCorners; ++k) {
            // Goes through the corner lists and not straight over verts, since a vertex that no
            // face names must not widen the box.
            const VERTEX& v = mesh->verts[mesh->sets[el->firstCorner + k]];
            const float p[3] = {v.x, v.y, v.z};
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], p[a]);
                hi[a] = std::max(hi[a], p[a]);
            }
        }
    }
    EXPECT_FLOAT_EQ(hi[0], 0.75f);  // the right tip at length + cap
    char bound[96];
    std::snprintf(bound, sizeof bound, "Minimum point      (%f %f %f)", lo[0], lo[1], lo[2]);
    EXPECT_NE(r.out.find(bound), std::string::npos) << r.out;
    std::snprintf(bound, sizeof bound, "Maximum point      (%f %f %f)", hi[0], hi[1], hi[2]);
    EXPECT_NE(r.out.find(bound), std::string::npos) << r.out;
}

TEST(QEJointZoneActor, ModifiersEditTheCapsuleAndItsZone)
{
    LayerScene s;
    QECapsuleZoneActor* handle = Capsule(s);
    handle->CreateZoneGeom();
    ASSERT_EQ(handle->mParmList->Count(), 6);
    auto* rightCap = dynamic_cast<QECapsuleZoneModifierParm*>(handle->FindParmByCode(110));
    ASSERT_NE(rightCap, nullptr);
    EXPECT_STREQ(rightCap->GetInternalName(), "Right Length");
    // Taken by position, so this relies on the order in which the handle lists its six channels;
    // the mode check on the next line confirms that it is the right one.
    auto* cap = static_cast<QECapsuleZoneModifierParm*>(handle->mParmList->NthItem(3));
    EXPECT_EQ(cap->mModifierMode, 3);
    EXPECT_TRUE(cap->mFlags & kParmForceLimits);
    cap->SetValue(0.2f);
    // The channel passes its value on to the handle: mode 3 writes mCapRight, and GetValue below
    // gives the same 0.2 back.
    EXPECT_FLOAT_EQ(handle->mCapRight, 0.2f);
    float out = -1.0f;
    cap->GetValue(&out);
    EXPECT_FLOAT_EQ(out, 0.2f);
    // Holds when there is no key at frame 0 or the interpolator has at most one key. Setting the
    // value must not have piled up keys.
    EXPECT_FALSE(cap->HasKeyAtFrame(0.0f) && cap->GetInterp()->GetNumbKeys() > 1);
    // In mode 7 GetValue writes nothing, so the -1 put in out beforehand must survive.
    cap->mModifierMode = 7;
    out = -1.0f;
    cap->GetValue(&out);
    EXPECT_EQ(out, -1.0f);

    // A handle of the inner shape edits the channel's current capsule zone.
    auto* channel = new TestDeformer(&s.scene);
    channel->IDeformerParm(nullptr, "joint", 1, 31, s.actor, 0);
    s.actor->AddParm(channel);
    channel->AddSphereZone();
    // Tying the handle to a channel also moves it under the actor that owns the channel.
    handle->SetItsParm(channel);
    EXPECT_EQ(handle->mParent, s.actor);
    EXPECT_FALSE(handle->IsOn());  // the current zone is a sphere
    // A zone just added becomes the current one. The capsule handle was off while that was a
    // sphere and comes on now, with no call on the handle itself.
    channel->AddCapsuleZone();
    EXPECT_TRUE(handle->IsOn());
    // mInner picks which of the zone's two shapes an edit reaches: the left cap of the inner shape
    // becomes 0.2 while the outer one stays at 0.45.
    handle->mInner = true;
    // A new radius moves points but adds none, so the vertex count must be the same after the
    // edit.
    const int32_t before = handle->mGeom->numbVerts;
    handle->SetCapRadiusLeft(0.2f, false);
    auto* zone = static_cast<QECapsuleZone*>(channel->CurrentCapsuleZone());
    EXPECT_FLOAT_EQ(zone->mInnerShape.capLeft, 0.2f);
    EXPECT_FLOAT_EQ(zone->mOuterShape.capLeft, 0.45f);
    EXPECT_EQ(channel->recalcs, 0);  // no update asked
    EXPECT_EQ(handle->mGeom->numbVerts, before);
    // The second argument asks for an update: false above left the count at 0, true here calls
    // RecalcZones exactly once.
    handle->SetCylLengthLeft(0.5f, true);
    EXPECT_EQ(channel->recalcs, 1);
    // With mSegments at 1.5 CreateZoneGeom has to leave the handle the mesh it already had.
    handle->mSegments = 1.5f;
    GEOM* kept = handle->mGeom;
    handle->CreateZoneGeom();
    EXPECT_EQ(handle->mGeom, kept);
    handle->DetachFromParent();
}

TEST(QEJointZoneActor, ZoneMatricesGoThroughTheChannels)
{
    LayerScene s;
    QECapsuleZoneActor* handle = Capsule(s);
    // SetMatrix and the checks below go through the channels with codes 4, 5, 7 and 8, which must
    // exist first.
    handle->AddStandardParms(nullptr);
    auto* channel = new TestDeformer(&s.scene);
    channel->IDeformerParm(nullptr, "joint", 1, 31, s.actor, 0);
    s.actor->AddParm(channel);
    channel->AddCapsuleZone();
    auto* zone = static_cast<QECapsuleZone*>(channel->CurrentCapsuleZone());
    handle->SetItsParm(channel);

    float mirrored[4][4];
    MAT_Scale(-2.0f, 1.5f, 1.0f, mirrored);
    // Row 3 holds the translation, as points are row vectors here; this 0.5 is what channel 4 must
    // show.
    mirrored[3][0] = 0.5f;
    handle->SetMatrix(mirrored);
    EXPECT_FLOAT_EQ(handle->FindParmByCode(7)->GetValue(), 2.0f);  // a positive scale
    EXPECT_FLOAT_EQ(handle->FindParmByCode(8)->GetValue(), 1.5f);
    EXPECT_FLOAT_EQ(handle->FindParmByCode(4)->GetValue(), 0.5f);

    // SetMatrix does two things: it loads the channels from the matrix and makes that matrix the
    // target ApplyCurrentMatrix writes back to.
    handle->SetMatrix(zone->mInner);
    handle->FindParmByCode(5)->SetValue(0.25f);
    // ApplyParms has to come first: it takes the new channel value into the handle, and
    // ApplyCurrentMatrix then carries the handle's matrix to the zone.
    handle->ApplyParms();
    handle->ApplyCurrentMatrix();
    EXPECT_FLOAT_EQ(zone->mInner[3][1], 0.25f);
    // The stored inverse must be renewed along with the matrix. Without rotation, undoing y * s +
    // 0.25 gives (y - 0.25) / s, so the inverse moves by -0.25 times its own y scale.
    EXPECT_FLOAT_EQ(zone->mInverseInner[3][1], -0.25f * zone->mInverseInner[1][1]);

    handle->SetMatrix(nullptr);
    // Read after SetMatrix(nullptr), so the comparison below covers ApplyCurrentMatrix alone.
    const float y = handle->FindParmByCode(5)->GetValue();
    handle->ApplyCurrentMatrix();  // no zone matrix: nothing
    EXPECT_EQ(handle->FindParmByCode(5)->GetValue(), y);
    EXPECT_FLOAT_EQ(zone->mInner[3][1], 0.25f);
    handle->DetachFromParent();
}

// The point p through the row-vector matrix m.
VERTEX Through(const float m[4][4], VERTEX p)
{
    // The fourth column is left out and nothing is divided by w, which is enough for matrices that
    // only scale, turn and move.
    return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
            p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
            p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

TEST(QEJointZoneActor, TheWorldMatrixFollowsTheParentsFrameAndAttachment)
{
    LayerScene s;
    QECapsuleZoneActor* handle = Capsule(s);
    QEActor3D* parent = s.actor;
    handle->DetachFromParent();
    // Both sides of the link are set by hand, mParent here and the parent's child list next, so
    // that they agree.
    handle->mParent = parent;
    parent->mChildList->Append(handle);
    MAT_Identity(parent->mWorldMatrix);
    parent->mWorldMatrix[3][0] = 1.0f;
    parent->mWorldMatrix[3][1] = 2.0f;
    parent->mWorldMatrix[3][2] = 3.0f;
    // Stays set in every case but may count only while kActorOwnOrientation is on; the first and
    // third rows would come out wrong if it were used regardless.
    MAT_Scale(2.0f, 3.0f, 4.0f, parent->mOrientationMatrix);
    MAT_Identity(handle->mLocalMatrix);
    handle->mLocalMatrix[3][0] = handle->mLocalMatrix[3][1] = handle->mLocalMatrix[3][2] = 1.0f;
    MAT_Scale(0.5f, 0.5f, 0.5f, handle->mScaleMatrix);

    struct Case {
        bool orientation;
        VERTEX parentScale;
        VERTEX origin;    // the handle's attachment point
        VERTEX expected;  // where the handle's local origin lands in the world
    };
    // First row: (1, 1, 1) plus the parent's (1, 2, 3). Second: (2, 3, 4) plus (1, 2, 3). Third:
    // scale 2 takes the attachment from x = 1 to 2, a shift of 1, so x is 1 + 1 + 1 = 3; y and z
    // stay at 3 and 4, as the parent's scale does not stretch the local offset.
    const Case cases[] = {
        {false, {1, 1, 1}, {0, 0, 0}, {2, 3, 4}},  // local, then the parent
        {true, {1, 1, 1}, {0, 0, 0}, {3, 5, 7}},   // (1, 1, 1) scaled by the parent's frame (2, 3, 4)
        {false, {2, 2, 2}, {1, 0, 0}, {3, 3, 4}},  // the parent's scale moves the attachment by (1, 0, 0)
    };
    for (const Case& c : cases) {
        if (c.orientation)
            parent->mFlags |= kActorOwnOrientation;
        else
            parent->mFlags &= ~kActorOwnOrientation;
        MAT_Scale(c.parentScale.x, c.parentScale.y, c.parentScale.z, parent->mScaleMatrix);
        handle->mOrigin = c.origin;
        handle->mTranslation = {0, 0, 0};
        // Cleared first, so that Changed() at the end of the loop shows that CalcWorldMat itself
        // raised the mark.
        handle->SetChanged(false);
        handle->CalcWorldMat();
        const VERTEX w = Through(handle->mWorldMatrix, {0, 0, 0});
        EXPECT_FLOAT_EQ(w.x, c.expected.x) << c.orientation << c.origin.x;
        EXPECT_FLOAT_EQ(w.y, c.expected.y) << c.orientation << c.origin.x;
        EXPECT_FLOAT_EQ(w.z, c.expected.z) << c.orientation << c.origin.x;
        // The handle's own scale comes first in the full matrix and the current matrix.
        const VERTEX full = Through(handle->mFullWorldMatrix, {2, 0, 0});
        EXPECT_FLOAT_EQ(full.x, Through(handle->mWorldMatrix, {1, 0, 0}).x);
        const VERTEX current = Through(handle->mCurrentMatrix, {2, 0, 0});
        // The current matrix is scale, then local, without the parent: 2 * 0.5 + 1 = 2 in x and 0
        // + 1 = 1 in y.
        EXPECT_FLOAT_EQ(current.x, 2.0f);
        EXPECT_FLOAT_EQ(current.y, 1.0f);
        EXPECT_TRUE(handle->Changed());
    }
    // Without a parent the world matrix is the local one.
    handle->DetachFromParent();
    handle->CalcWorldMat();
    EXPECT_FLOAT_EQ(Through(handle->mWorldMatrix, {0, 0, 0}).y, 1.0f);
}

TEST(QEJointZoneActor, TheSceneMakesItsFiveHandlesOnce)
{
    LayerScene s;
    // The scene's handles are expected under the actor of this name, so it is made before they
    // are.
    QEActor3D* universe = s.NewActor("UNIVERSE");
    // One handle is there already and stays.
    auto* own = dynamic_cast<QESphereZoneActor*>(QEScene::CreateObject(0x3040007, &s.scene, nullptr));
    ASSERT_NE(own, nullptr);
    // The name is what identifies a handle to AddSphereZoneActors: with this one present it adds
    // four instead of five.
    own->SetInternalName("nullMatSphere");
    s.scene.AddActorToEnd(own, 0, 0);
    const int32_t before = s.scene.mActorList.Count();
    s.scene.AddSphereZoneActors();
    EXPECT_EQ(s.scene.mActorList.Count(), before + 4);
    EXPECT_EQ(s.scene.GetActorByExtactInternalName("nullMatSphere"), own);
    struct Expected {
        const char* name;
        QESceneObject::ID id;
        bool inner;
    };
    // The inner column is compared only for handles that are QECapsuleZoneActor objects, so false
    // beside innerMatSphere makes no statement about that sphere.
    const Expected handles[] = {{"innerMatSphere", 0x3040007, false},
                                {"outerMatSphere", 0x3040007, false},
                                {"innerMatCapsule", 0x3040090, true},
                                {"outerMatCapsule", 0x3040090, false}};
    for (const Expected& e : handles) {
        QEActor3D* handle = s.scene.GetActorByExtactInternalName(e.name);
        ASSERT_NE(handle, nullptr) << e.name;
        EXPECT_EQ(handle->GetType(), e.id) << e.name;
        EXPECT_EQ(handle->mParent, universe) << e.name;
        EXPECT_TRUE(handle->GetOnOff()) << e.name;
        EXPECT_TRUE(handle->GetStaticStatus()) << e.name;
        EXPECT_NE(handle->FindParmByCode(10), nullptr) << e.name;  // the standard channels
        EXPECT_EQ(handle->mDisplayStyle, 2) << e.name;
        EXPECT_STRNE(handle->GetName(), "") << e.name;
        if (auto* capsule = dynamic_cast<QECapsuleZoneActor*>(handle)) {
            EXPECT_EQ(capsule->mInner, e.inner) << e.name;
            EXPECT_NE(capsule->mGeom, nullptr) << e.name;
        }
        // Handles are never written.
        ScratchFile scratch;
        EXPECT_EQ(scratch.Written([&](BFile* f) { actorDoWrite(handle, f); }), "") << e.name;
    }
    s.scene.AddSphereZoneActors();  // all there: nothing more
    EXPECT_EQ(s.scene.mActorList.Count(), before + 4);
}

}  // namespace

}  // namespace qejointzoneactor_test
