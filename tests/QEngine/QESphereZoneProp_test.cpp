// Zone props: the falloff curve and its clamp, zone groups, group weights, the place on the
// parent, the zone lines written and read back; the sphere zone's factors, mesh and block; the
// use counts of the deformers that take a zone.
#include "QEngine/QESphereZoneProp.h"

#include "Base/BAcmSpline.h"
#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "QEngine/QEDeformerProp.h"
#include "QEngine/QEDeformerPropParm.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEUniverse.h"
#include "tests/QEngine/LayerFixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Gives each test its own scene with one zone prop in it, already named, set up, given its
// channels and entered in the scene's actor list.
struct ZoneTest : ::testing::Test {
    void SetUp() override
    {
        zone = static_cast<QESphereZoneProp*>(
            QEScene::CreateObject(QESphereZoneProp::kID, &fixture.scene, nullptr));
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use zone
        // without checking it.
        ASSERT_NE(zone, nullptr);
        zone->SetInternalName("zone_1");
        zone->ISphereZoneProp();
        zone->AddZoneParms();
        fixture.scene.AddActorToEnd(zone, false, false);
    }
    LayerScene fixture;
    QESphereZoneProp* zone = nullptr;
};

TEST_F(ZoneTest, TheFalloffIsFullAtTheCentreNoneBeyondTheSurface)
{
    // The argument is a distance in units of the zone's radius: 0 is the centre and 1 the surface.
    // Past 1 the result is exactly 0, and a negative distance reads as the centre.
    EXPECT_NEAR(zone->GetFalloffValue(0.0f), 1.0f, 1e-5);
    EXPECT_NEAR(zone->GetFalloffValue(1.0f), 0.0f, 1e-5);
    EXPECT_EQ(zone->GetFalloffValue(1.5f), 0.0f);
    EXPECT_EQ(zone->GetFalloffValue(-0.5f), zone->GetFalloffValue(0.0f));
    const float middle = zone->GetFalloffValue(0.5f);
    // The bounds are loose: they require a real transition halfway out, not a particular curve
    // shape.
    EXPECT_GT(middle, 0.07f);
    EXPECT_LT(middle, 0.93f);
    // A curve above 1 is clamped only when asked.
    zone->mFalloffCurve->AddSplinePoint(0.5f, 1.5f, 1);
    EXPECT_GT(zone->GetFalloffValue(0.5f), 1.0f);
    zone->mClampFalloff = true;
    EXPECT_EQ(zone->GetFalloffValue(0.5f), 1.0f);
}

TEST_F(ZoneTest, SetUpGivesAnOutlinedShadowlessPropWithTenChannels)
{
    EXPECT_EQ(zone->mDisplayStyle, 2);
    EXPECT_EQ(zone->mIncludeInDepthCue, 0);
    EXPECT_EQ(zone->mFlags & kActorCastsShadow, 0u);
    EXPECT_NE(zone->mFlags & kActorCustomMaterial, 0u);
    EXPECT_EQ(zone->mUseCount, 0);
    // The order matters as well as the set, since channels apply in list order: overall scale, the
    // x, y and z scales, then the y, x and z rotations, then the translations.
    const int codes[] = {10, 7, 8, 9, 2, 1, 3, 4, 5, 6};
    ASSERT_EQ(zone->GetParmList()->Count(), 10);
    // NthItem counts from 1, hence i + 1.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(static_cast<QEParm*>(zone->GetParmList()->NthItem(i + 1))->GetChannelCode(), codes[i]) << i;
    zone->IncrementUse();
    zone->IncrementUse();
    zone->DecrementUse();
    EXPECT_EQ(zone->mUseCount, 1);
}

TEST_F(ZoneTest, ZoneGroupsAreListedOnceAndFoundByPosition)
{
    zone->AddZoneGroup("head");
    zone->AddZoneGroup("head");
    zone->AddZoneGroup("neck");
    // A null name is ignored and the second "head" is dropped, which leaves two groups.
    zone->AddZoneGroup(nullptr);
    EXPECT_EQ(zone->ZoneGroupCount(), 2);
    int index = -1;
    EXPECT_TRUE(zone->IncludesZoneGroup("neck", &index));
    // The position counts from 0, so "neck", added after "head", is at 1. The index argument may
    // be left out, as further down.
    EXPECT_EQ(index, 1);
    // Removing a name that is not listed changes nothing.
    zone->RemoveZoneGroup("chest");
    EXPECT_EQ(zone->ZoneGroupCount(), 2);
    zone->RemoveZoneGroup("head");
    EXPECT_FALSE(zone->IncludesZoneGroup("head"));
    // Removing "head" closes the gap, so "neck" moves from position 1 to 0.
    EXPECT_STREQ(zone->ZoneGroup(0), "neck");
}

TEST_F(ZoneTest, ItIsCentredOnItsParentAtEightTenthsOfItsSize)
{
    QEActor3D* parent = fixture.NewActor("chest");
    parent->mBoundsMin = {0.0f, 0.0f, 0.0f};
    // The x extent, here also the largest, is 2, so the overall scale becomes 0.8 x 2 = 1.6. The
    // translations become the middle of the box: 1, 0.5 and 0.25.
    parent->mBoundsMax = {2.0f, 1.0f, 0.5f};
    zone->mParent = parent;
    zone->PositionToParent();
    EXPECT_FLOAT_EQ(zone->FindParmByCode(10)->GetValue(), 1.6f);
    // The size must hold at the channel's keys too, not just at the current frame.
    EXPECT_TRUE(zone->FindParmByCode(10)->IsValueAllKeys(1.6f));
    EXPECT_FLOAT_EQ(zone->FindParmByCode(4)->GetValue(), 1.0f);
    EXPECT_FLOAT_EQ(zone->FindParmByCode(5)->GetValue(), 0.5f);
    EXPECT_FLOAT_EQ(zone->FindParmByCode(6)->GetValue(), 0.25f);
    // The parent was set from the zone's side alone, with no entry in the parent's child list, so
    // clearing this pointer undoes the link.
    zone->mParent = nullptr;
}

TEST_F(ZoneTest, SphereFactorsFollowTheDistanceInTheZonesSpace)
{
    QEActor3D* actor = fixture.NewActor("head");
    MAT_Scale(2.0f, 2.0f, 2.0f, zone->mFullWorldMatrix);  // the zone is a sphere of radius 2
    // Divided by the radius of 2, the distances are 0, 1, 0.5 and 2.5. The last is beyond the
    // surface and gets 0.
    std::vector<VERTEX> verts = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 5}};
    // Starting from -1, which is no valid factor, shows up any entry that CalcVertFactors fails to
    // write.
    std::vector<float> factors(4, -1.0f);
    zone->CalcVertFactors(verts.data(), 4, factors.data(), actor);
    EXPECT_NEAR(factors[0], zone->GetFalloffValue(0.0f), 1e-6);
    EXPECT_NEAR(factors[1], zone->GetFalloffValue(1.0f), 1e-6);
    EXPECT_NEAR(factors[2], zone->GetFalloffValue(0.5f), 1e-6);
    EXPECT_EQ(factors[3], 0.0f);

    // Groups the actor's mesh lacks leave every factor at 0.
    GEOM* mesh = GEOM_ReadWavefront(
        (std::string(KorvuContentRootPath().c_str()) + "Runtime/geometries/props/box.obj").c_str(), nullptr);
    ASSERT_NE(mesh, nullptr);
    actor->mGeom = mesh;
    zone->AddZoneGroup("noSuchGroup");
    // The list of names and this switch are separate settings; the test sets both so that the
    // groups limit the zone.
    zone->mUsingGroups = true;
    factors.assign(4, -1.0f);
    zone->CalcVertFactors(verts.data(), 4, factors.data(), actor);
    EXPECT_EQ(factors, (std::vector<float>(4, 0.0f)));
    // The test frees the mesh itself, so the actor has to let go of it first or it would be left
    // with a dangling pointer.
    actor->mGeom = nullptr;
    GEOM_Free(mesh);
}

TEST_F(ZoneTest, TheBallBecomesTheUnitSphere)
{
    zone->BuildGeom();
    ASSERT_NE(zone->mGeom, nullptr);
    float largest = 0.0f;
    for (int32_t v = 0; v < zone->mGeom->numbVerts; ++v) {
        const VERTEX& p = zone->mGeom->verts[v];
        // The farthest vertex from the origin gives the radius of the built ball, which must be 1
        // for distances in the zone's space to run from 0 to 1.
        largest = std::fmax(largest, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
    }
    EXPECT_NEAR(largest, 1.0f, 1e-4);
    EXPECT_EQ(zone->mEndPoint.y, 0.6f);
    ASSERT_NE(zone->mTrackingGeom, nullptr);
    // The tracking mesh must be an object of its own, not a second pointer to the display mesh.
    EXPECT_NE(zone->mTrackingGeom, zone->mGeom);
}

TEST_F(ZoneTest, ZoneLinesAreWrittenAndReadBack)
{
    ScratchFile scratch;
    std::string text = scratch.Written([&](BFile* f) { EXPECT_TRUE(zone->DoSave(f)); });
    // With no groups listed the zoneGroups line is left out altogether, while usingGroups is
    // written even when it is 0.
    EXPECT_EQ(text.find("zoneGroups"), std::string::npos);
    // rfind with start position 0 can match only at the beginning, so this tests that the text
    // starts with the block header.
    EXPECT_EQ(text.rfind("\nsphereZoneProp zone_1\n\t{\n\tname    ", 0), 0u) << text;
    EXPECT_NE(text.find("\tsmoothPolys 1\n\tbuildSphere\n\tnewFalloffCurve\n\tfalloffCpt 0 1\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\tendFalloffCurve\n\tusingGroups 0\n\t}\n"), std::string::npos);

    const uint32_t saved = gIOFlags;
    gIOFlags = 0x21 | kIOSelectedOnly;
    // Under the selected-only flag this zone is skipped: nothing is written, yet DoSave still
    // returns true, so being skipped does not count as a failure.
    EXPECT_EQ(scratch.Written([&](BFile* f) { EXPECT_TRUE(zone->DoSave(f)); }), "");
    // The flags are global and would otherwise affect whatever is saved next.
    gIOFlags = saved;

    // Both curve points have the value 0.5, so the curve read in is flat and gives 0.5 at 0.3 as
    // well, where no point lies.
    std::unique_ptr<BFile> in = scratch.Reading(
        "{\n\tnewFalloffCurve\n\tfalloffCpt 0 0.5\n\tfalloffCpt 1 0.5\n\tendFalloffCurve\n"
        "\tzoneGroups\t head\t neck\n\tusingGroups 1\n}\n");
    QEParser parser;
    // The commands act on the object handed over here, so it is set before the stream is parsed.
    parser.SetData(zone);
    parser.AddCommand("newFalloffCurve", zoneBlockCmd_newFalloffCurve, 0);
    parser.AddCommand("falloffCpt", zoneBlockCmd_falloffCpt, 0);
    parser.AddCommand("endFalloffCurve", zoneBlockCmd_endFalloffCurve, 0);
    parser.AddCommand("zoneGroups", zoneBlockCmd_zoneGroups, 0);
    parser.AddCommand("usingGroups", zoneBlockCmd_usingGroups, 0);
    ASSERT_EQ(parser.ParseAsciiStream(in.get()), 0);
    EXPECT_NEAR(zone->GetFalloffValue(0.3f), 0.5f, 1e-5);
    EXPECT_TRUE(zone->mUsingGroups);
    EXPECT_TRUE(zone->IncludesZoneGroup("head"));
    EXPECT_TRUE(zone->IncludesZoneGroup("neck"));
    // Writing the zone again must give the group line in the same form as it was read, with a tab
    // and a space before each name.
    text = scratch.Written([&](BFile* f) { EXPECT_TRUE(zone->SaveZoneStuff(f)); });
    EXPECT_NE(text.find("\tzoneGroups\t head\t neck\n\tusingGroups 1\n"), std::string::npos) << text;
}

}  // namespace

namespace {

TEST_F(ZoneTest, DeformersCountTheZonesTheyTake)
{
    {
        // The deformer lives in an inner block so that its destructor has run before the last
        // check on the use count.
        QEDeformerProp deformer(0x4c0043, &fixture.scene, nullptr);
        deformer.IDeformerProp();
        deformer.AddZone(zone);
        // Adding the same zone twice lists and counts it once, and a null zone is ignored.
        deformer.AddZone(zone);
        deformer.AddZone(nullptr);
        EXPECT_EQ(deformer.mZones.Count(), 1);
        EXPECT_EQ(zone->mUseCount, 1);
        deformer.RemoveZone(zone);
        // The second removal finds nothing to remove, so the count stays at 0 and does not drop to
        // -1.
        deformer.RemoveZone(zone);
        EXPECT_EQ(zone->mUseCount, 0);
        // This use is left open on purpose: the count is 1 again when the block ends, and the
        // destructor has to bring it back to 0.
        deformer.AddZone(zone);
        QEDeformerPropParm* channel = deformer.AttachToActor(fixture.actor);
        // After attaching and then adding the same channel, the list holds it once.
        deformer.AddDeformerParm(channel);
        EXPECT_EQ(deformer.mDeformerParms.Count(), 1);
        EXPECT_EQ(deformer.mBase, nullptr);
    }
    EXPECT_EQ(zone->mUseCount, 0) << "a deformer that goes gives its zones back";
}

}  // namespace
