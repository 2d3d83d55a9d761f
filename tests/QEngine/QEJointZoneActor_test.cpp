// Zone handles: the capsule mesh's rings, read back by assimp; the modifier channels; loading and
// writing back a zone matrix; and which current zone a handle shows.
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

namespace {

class TestDeformer : public QEDeformerParm {
public:
    explicit TestDeformer(QEScene* scene) : QEDeformerParm(0x58002f, scene, nullptr) {}
    void RecalcZones() override { ++recalcs; }
    void SetWeights() override {}
    int recalcs = 0;
};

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
    // 13 rings a half of 24 points, joined by 25 x 24 quads; the two cylinder-end rings stay.
    int rings = 0, quads = 0;
    for (int32_t e = 0; e < mesh->numbElems; ++e) {
        const int corners = mesh->Elem(e)->numCorners;
        rings += corners == 24;
        quads += corners <= 4;
    }
    EXPECT_EQ(rings, 2);
    // Quads between the rings; those at a tip have its welded point twice, and the ones the
    // degenerate-data pass takes out are gone.
    EXPECT_GE(quads, 24 * 24);
    EXPECT_LE(quads, 25 * 24);
    EXPECT_EQ(mesh->numbVerts, 26 * 24);
    EXPECT_FLOAT_EQ(handle->mEndPoint.z, -0.3f);

    if (!testtools::HaveTool("assimp"))
        GTEST_SKIP() << "assimp-utils is not installed (tools/install-deps)";
    TempFolder folder;
    const std::string path = folder / "capsule.obj";
    ASSERT_EQ(GEOM_WriteWavefrontObjFile(path.c_str(), mesh), 1);
    const testtools::ToolResult r = testtools::RunTool({"assimp", "info", path, "-r"}, 60);
    ASSERT_EQ(r.status, 0) << r.out;
    char faces[64];
    std::snprintf(faces, sizeof faces, "Faces:              %d", mesh->numbElems);
    EXPECT_NE(r.out.find(faces), std::string::npos) << r.out;
    // The bounds of the corners the polygons use.
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (int32_t e = 0; e < mesh->numbElems; ++e) {
        const ELEMENT* el = mesh->Elem(e);
        for (int k = 0; k < el->numCorners; ++k) {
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
    auto* cap = static_cast<QECapsuleZoneModifierParm*>(handle->mParmList->NthItem(3));
    EXPECT_EQ(cap->mModifierMode, 3);
    EXPECT_TRUE(cap->mFlags & kParmForceLimits);
    cap->SetValue(0.2f);
    EXPECT_FLOAT_EQ(handle->mCapRight, 0.2f);
    float out = -1.0f;
    cap->GetValue(&out);
    EXPECT_FLOAT_EQ(out, 0.2f);
    EXPECT_FALSE(cap->HasKeyAtFrame(0.0f) && cap->GetInterp()->GetNumbKeys() > 1);
    cap->mModifierMode = 7;
    out = -1.0f;
    cap->GetValue(&out);
    EXPECT_EQ(out, -1.0f);

    // A handle of the inner shape edits the channel's current capsule zone.
    auto* channel = new TestDeformer(&s.scene);
    channel->IDeformerParm(nullptr, "joint", 1, 31, s.actor, 0);
    s.actor->AddParm(channel);
    channel->AddSphereZone();
    handle->SetItsParm(channel);
    EXPECT_EQ(handle->mParent, s.actor);
    EXPECT_FALSE(handle->IsOn());  // the current zone is a sphere
    channel->AddCapsuleZone();
    EXPECT_TRUE(handle->IsOn());
    handle->mInner = true;
    const int32_t before = handle->mGeom->numbVerts;
    handle->SetCapRadiusLeft(0.2f, false);
    auto* zone = static_cast<QECapsuleZone*>(channel->CurrentCapsuleZone());
    EXPECT_FLOAT_EQ(zone->mInnerShape.capLeft, 0.2f);
    EXPECT_FLOAT_EQ(zone->mOuterShape.capLeft, 0.45f);
    EXPECT_EQ(channel->recalcs, 0);  // no update asked
    EXPECT_EQ(handle->mGeom->numbVerts, before);
    handle->SetCylLengthLeft(0.5f, true);
    EXPECT_EQ(channel->recalcs, 1);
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
    handle->AddStandardParms(nullptr);
    auto* channel = new TestDeformer(&s.scene);
    channel->IDeformerParm(nullptr, "joint", 1, 31, s.actor, 0);
    s.actor->AddParm(channel);
    channel->AddCapsuleZone();
    auto* zone = static_cast<QECapsuleZone*>(channel->CurrentCapsuleZone());
    handle->SetItsParm(channel);

    float mirrored[4][4];
    MAT_Scale(-2.0f, 1.5f, 1.0f, mirrored);
    mirrored[3][0] = 0.5f;
    handle->SetMatrix(mirrored);
    EXPECT_FLOAT_EQ(handle->FindParmByCode(7)->GetValue(), 2.0f);  // a positive scale
    EXPECT_FLOAT_EQ(handle->FindParmByCode(8)->GetValue(), 1.5f);
    EXPECT_FLOAT_EQ(handle->FindParmByCode(4)->GetValue(), 0.5f);

    handle->SetMatrix(zone->mInner);
    handle->FindParmByCode(5)->SetValue(0.25f);
    handle->ApplyParms();
    handle->ApplyCurrentMatrix();
    EXPECT_FLOAT_EQ(zone->mInner[3][1], 0.25f);
    EXPECT_FLOAT_EQ(zone->mInverseInner[3][1], -0.25f * zone->mInverseInner[1][1]);

    handle->SetMatrix(nullptr);
    const float y = handle->FindParmByCode(5)->GetValue();
    handle->ApplyCurrentMatrix();  // no zone matrix: nothing
    EXPECT_EQ(handle->FindParmByCode(5)->GetValue(), y);
    EXPECT_FLOAT_EQ(zone->mInner[3][1], 0.25f);
    handle->DetachFromParent();
}

}  // namespace
