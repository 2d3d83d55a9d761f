// Hair growth groups and the hair prop on a skin the test makes: areas, guide growth, population
// and its triangle shares, turbulence, re-sampling, guides following a bent skin, emptying and
// enumeration with populated hair.
#include "QEngine/QEHairGrowthGroup.h"

#include "Base/BEdgeList.h"
#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "Base/BMath.h"
#include "CXML_Tree/XMLStringRes.h"
#include "Plugin/KorvuSdk/KvrGeometryEnumerator.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEDynamicsSolver.h"
#include "QEngine/QEHairDynamicsParm.h"
#include "QEngine/QEHairProp.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneWrite.h"
#include "raytrace/QR_Noise.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/HairFixtures.h"
#include "tests/QEngine/NameFixtures.h"
#include "tests/common/temp_folder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace qehairgrowthgroup_test {

namespace {

// Stands in for an exporter and notes how many polygons the hair mesh had when it was handed over.
// The value stays -1 if no mesh with a name starting with "Scalp" arrives, which tells "not
// called" from "called with no hair".
struct CountingEnumerator : KvrGeometryEnumerator {
    long Geometry(const char* internalName, const char*, const char*, const char*, const char*, GEOM* mesh,
                  VERTEX*, VERTEX*) override
    {
        if (std::strncmp(internalName, "Scalp", 5) == 0)
            hairPolygons = mesh->numbElems;
        return 0;
    }
    int32_t hairPolygons = -1;
};

}  // namespace

TEST_F(HairGrowthTest, AreasCountRegionTrianglesOnlyAndAMissingGroupCountsAllButCannotGrow)
{
    // Two unit quads of which just polygon 1 belongs to the Scalp region, plus a line element that
    // has no area.
    SetUpSkin(MakeSkin(2, 1, {1}, true));
    std::vector<double> areas;
    EXPECT_DOUBLE_EQ(group->CalcTotalArea(&areas), 1.0);
    ASSERT_EQ(areas.size(), 2u) << "one quad, two fan triangles";
    EXPECT_DOUBLE_EQ(areas[0], 0.5);

    // No group of the name: every polygon with three corners or more counts, the line does not.
    std::strcpy(group->mName, "Beard");
    // The area falls back to the whole skin, two quads of 1.0 each, while growing and populating
    // refuse with -1 instead of putting hair everywhere.
    EXPECT_DOUBLE_EQ(group->CalcTotalArea(), 2.0);
    EXPECT_EQ(group->GrowGuides(), -1);
    EXPECT_EQ(group->Populate(nullptr, nullptr), -1);

    std::strcpy(group->mName, "Scalp");
    // The group stores a density, not a count: 50 hairs over an area of 1.0 give 50, and
    // NumbPopHairs multiplies back to 50.
    group->SetNumbPopHairs(50);
    EXPECT_FLOAT_EQ(group->PopulationDensity(), 50.0f);
    EXPECT_EQ(group->NumbPopHairs(false), 50);
    // Deleting the region's single polygon leaves an area of 0. The setter must then store 0,
    // since dividing 50 by it would give infinity.
    skin->Elem(1)->flags |= kElemDeleted;
    group->SetNumbPopHairs(50);
    EXPECT_EQ(group->PopulationDensity(), 0.0f) << "zero area";
}

TEST_F(HairGrowthTest, GuidesGrowAlongTheNormalInEqualStepsAndRepeatBitForBit)
{
    // Two by two quads share nine vertices, and one guide grows from each of them.
    SetUpSkin(MakeSkin(2, 2));
    // Equal ends of the range leave no room for chance, so the length is exactly 0.5.
    group->mLengthRange[0] = group->mLengthRange[1] = 0.5f;
    group->mVertsPerHair = 5;
    ASSERT_EQ(group->GrowGuides(), 0);
    QEHairProp* prop = Prop();
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->GetType(), QEHairProp::kID);
    EXPECT_STREQ(prop->GetInternalName(), "Scalp");
    EXPECT_EQ(prop->mParent, base);
    ASSERT_NE(prop->DynamicsParm(), nullptr);
    EXPECT_EQ(prop->DynamicsParm()->GetChannelCode(), 90);
    EXPECT_FLOAT_EQ(group->SpringK(), 2.0f);
    // The setter writes through to the prop's dynamics data, which is where the getter takes the
    // value from; the group holds no copy of its own to fall out of step.
    group->SetSpringK(3.0f);
    EXPECT_FLOAT_EQ(prop->DynamicsData()->springK, 3.0f);

    GEOM* hair = prop->mGeom;
    ASSERT_EQ(hair->numbElems, 9);
    EXPECT_EQ(hair->numbVerts, 45);
    EXPECT_EQ(prop->mNumGuideHairs, 9);
    EXPECT_EQ(prop->mNumGuideVerts, 45);
    for (int j = 0; j < 9; ++j) {
        const ELEMENT* el = hair->Elem(j);
        EXPECT_EQ(el->type, kElemLine);
        // Guide j belongs to skin vertex j, and its five vertices lie together at j * 5 to j * 5 +
        // 4. The index sums below rely on this layout.
        EXPECT_EQ(prop->mPerHairData[size_t(j)].baseVert, j);
        const VERTEX root = hair->verts[j * 5];
        EXPECT_EQ(root.x, skin->verts[j].x);
        for (int i = 1; i < 5; ++i) {
            const VERTEX a = hair->verts[j * 5 + i - 1], b = hair->verts[j * 5 + i];
            // One step is the length divided by the number of vertices, 0.5 / 5 = 0.1. Five
            // vertices have four steps between them, so a guide spans 0.4 and not the full 0.5.
            // The absolute value leaves open to which side the normal points.
            EXPECT_NEAR(std::fabs(b.y - a.y), 0.1f, 1e-6f) << "step " << i << " of guide " << j;
            EXPECT_EQ(b.x, a.x);
        }
        EXPECT_NEAR(std::fabs(hair->verts[j * 5 + 4].y - root.y), 0.4f, 1e-6f) << "four steps of 0.5 / 5";
        EXPECT_EQ(hair->tex->tverts[j * 5 + 4].v, 1.0f);
    }
    // A copy, because the next GrowGuides builds the hair anew and these vertices are needed for
    // the comparison at the end.
    const std::vector<VERTEX> first = HairVerts();
    group->mPullDown[0] = group->mPullDown[1] = 0.01f;
    // The range now runs from 0.5 to 0.9, so lengths vary between guides. Two runs can agree just
    // if the variation is drawn the same way each time.
    group->mLengthRange[1] = 0.9f;
    ASSERT_EQ(group->GrowGuides(), 0);
    const std::vector<VERTEX> pulled = HairVerts();
    ASSERT_EQ(group->GrowGuides(), 0);
    const std::vector<VERTEX> again = HairVerts();
    ASSERT_EQ(pulled.size(), again.size());
    // memcmp allows no tolerance: hair that changed in its last bits at each growth would differ
    // between a saved scene and its reload.
    EXPECT_EQ(std::memcmp(pulled.data(), again.data(), pulled.size() * sizeof(VERTEX)), 0);
    EXPECT_NE(std::memcmp(first.data(), pulled.data(), first.size() * sizeof(VERTEX)), 0);

    // One vertex per hair: texture coordinate (0, 0).
    group->mVertsPerHair = 1;
    ASSERT_EQ(group->GrowGuides(), 0);
    // With a single vertex there is no span from root to tip, so a fraction of the way along the
    // hair would be 0 / 0. The coordinate has to be a plain 0.
    EXPECT_EQ(Prop()->mGeom->tex->tverts[3].u, 0.0f);
    EXPECT_EQ(Prop()->mGeom->tex->tverts[3].v, 0.0f);
}

TEST_F(HairGrowthTest, EveryRegionTriangleGetsAtLeastOnePopulatedHair)
{
    SetUpSkin(MakeSkin(2, 1));
    group->mVertsPerHair = 4;
    ASSERT_EQ(group->GrowGuides(), 0);
    struct Case {
        const char* name;
        float density;
        int32_t expected;  // populated hairs over four triangles of area 0.5
    };
    // A triangle gets density times area, but at least one hair. Here 20 * 0.5 gives 10 on each of
    // four triangles, so 40; 0.8 * 0.5 gives 0.4, which is raised to 1, so 4.
    const Case cases[] = {
        {"density 0: one per triangle", 0.0f, 4},
        {"0.4 of a hair per triangle still gives one", 0.8f, 4},
        {"ten per triangle", 20.0f, 40},
    };
    for (const Case& c : cases) {
        group->mPopulationDensity = c.density;
        ASSERT_EQ(group->Populate(nullptr, nullptr), 0) << c.name;
        QEHairProp* prop = Prop();
        // Populated hairs are appended behind the six guides, so the guides keep their indices and
        // can be kept when the rest is dropped.
        EXPECT_EQ(prop->mGeom->numbElems, 6 + c.expected) << c.name;
        EXPECT_EQ(prop->mPerHairData.size(), size_t(6 + c.expected)) << c.name;
        // A base vertex of -1 marks a populated hair: it grows from a point within a triangle and
        // has no skin vertex of its own.
        EXPECT_EQ(prop->mPerHairData.back().baseVert, -1) << c.name;
        // Populated roots lie inside the skin.
        const VERTEX root = prop->mGeom->verts[(6 + c.expected - 1) * 4];
        EXPECT_GE(root.x, 0.0f);
        EXPECT_LE(root.x, 2.0f);
        // Takes the geometry back to the six guides, so each case counts from the same start.
        prop->ClearPopulated(true, true);
        EXPECT_EQ(prop->mGeom->numbElems, 6) << c.name;
    }
}

TEST_F(HairGrowthTest, TurbulenceWithoutDelayHasOneAmplitudeAlongTheHair)
{
    SetUpSkin(MakeSkin(1, 1));
    group->mLengthRange[0] = group->mLengthRange[1] = 0.37f;
    group->mVertsPerHair = 6;
    ASSERT_EQ(group->GrowGuides(), 0);
    const std::vector<VERTEX> rest = HairVerts();
    struct Case {
        float delay;
        bool equal;
    };
    for (const Case c : {Case{0.0f, true}, Case{0.3f, false}}) {
        group->mTurbDelay = c.delay;
        // A fresh copy for each case, so the shift of one delay is not added to that of the other.
        std::vector<VERTEX> shaped = rest;
        ASSERT_EQ(group->ShapeHairs(shaped.data(), rest.data()), 0);
        EXPECT_EQ(shaped[0].x, rest[0].x) << "roots stay";
        std::vector<float> amplitude;
        for (int i = 1; i < 6; ++i) {
            const VERTEX& r = rest[size_t(i)];
            // The shift is taken to be amplitude times the noise at 100 times the rest position.
            // Dividing by the same noise value leaves the amplitude, which can then be compared
            // from vertex to vertex.
            const float n = QR_noise_noise3({100 * r.x, 100 * r.y, 100 * r.z});
            // Where the noise is close to zero the division would blow up rounding errors, so
            // those vertices are left out.
            if (std::fabs(n) > 1e-3f)
                amplitude.push_back((shaped[size_t(i)].x - r.x) / n);
        }
        // The comparison of first and last needs two samples; with fewer it would compare an
        // amplitude with itself or read an empty vector.
        ASSERT_GE(amplitude.size(), 2u);
        if (c.equal) {
            for (float a : amplitude)
                EXPECT_NEAR(a, 0.003f, 1e-6f);
        } else {
            // With a delay the amplitude depends on the position along the hair, so root end and
            // tip end have to differ.
            EXPECT_GT(std::fabs(amplitude.back() - amplitude.front()), 1e-5f);
        }
    }
}

TEST_F(HairGrowthTest, GuidesFollowABentSkinVertexRigidly)
{
    SetUpSkin(MakeSkin(1, 1));
    group->mLengthRange[0] = group->mLengthRange[1] = 0.4f;
    group->mVertsPerHair = 4;
    ASSERT_EQ(group->GrowGuides(), 0);
    QEHairProp* prop = Prop();
    // Vertex 0 moves by (0.1, 0.2, 0) and the quad tilts about z: its normal leans.
    EDGELIST* list = base->mEdgeList;
    list->drawVerts[0] = {0.1f, 0.2f, 0.0f};
    // Vertices 0 and 2 form the edge at x = 0. Raising both by 0.2 while 1 and 3 stay tilts the
    // quad evenly.
    list->drawVerts[2] = {0.0f, 0.2f, 1.0f};
    // Both vertex arrays of the skin have to show the same bent pose, whichever of them the
    // alignment reads.
    std::memcpy(list->workVerts, list->drawVerts, sizeof(VERTEX) * 4);
    // The alignment needs normals of the bent skin, but the skin's own normals belong to its
    // drawing. This copy shows that they are unchanged afterwards.
    const VERTEX savedNormal = list->vertNormals[0];
    prop->AlignToBaseActor();
    EXPECT_EQ(std::memcmp(&list->vertNormals[0], &savedNormal, sizeof savedNormal), 0)
        << "base normals restored";
    // The geometry keeps the rest shape and the edge list receives the bent one, so each alignment
    // starts from rest and errors do not add up.
    const VERTEX* rest = prop->mGeom->verts;
    const VERTEX* moved = prop->mEdgeList->drawVerts;
    EXPECT_NEAR(moved[0].x, rest[0].x + 0.1f, 1e-5f);
    EXPECT_NEAR(moved[0].y, rest[0].y + 0.2f, 1e-5f);
    // Rigid means turned and moved but not stretched: vertex i stays i steps of 0.4 / 4 = 0.1 away
    // from its root.
    for (int i = 1; i < 4; ++i) {
        EXPECT_NEAR(std::sqrt(std::pow(moved[i].x - moved[0].x, 2) + std::pow(moved[i].y - moved[0].y, 2) +
                              std::pow(moved[i].z - moved[0].z, 2)),
                    0.1f * i, 1e-5f)
            << "distances kept at vertex " << i;
    }
    // At rest the guide stands straight along y, so its tip has no offset in x or z. An offset now
    // proves that it leaned with the normal and was not just shifted.
    EXPECT_GT(std::fabs(moved[3].x - moved[0].x) + std::fabs(moved[3].z - moved[0].z), 1e-3f) << "turned";
    // The guide of an unmoved vertex keeps its root and only turns with the tilted quad.
    EXPECT_NEAR(moved[3 * 4].x, rest[3 * 4].x, 1e-6f);
    EXPECT_NEAR(moved[3 * 4].y, rest[3 * 4].y, 1e-6f);
}

TEST_F(HairGrowthTest, HairTakesOnTheScaleAndPlaceOfItsSkin)
{
    SetUpSkin(MakeSkin(1, 1));
    group->mLengthRange[0] = group->mLengthRange[1] = 0.3f;
    group->mVertsPerHair = 3;
    group->mTurbStrength = 0.0f;
    ASSERT_EQ(group->GrowGuides(), 0);
    QEHairProp* prop = Prop();
    // The head is scaled by 2 (its own scale, not passed on to children) and moved by 0.5 along x.
    const int32_t kScaleCode = 10, kXTranCode = 4;
    base->FindParmByCode(kScaleCode)->SetValue(2.0f);
    base->FindParmByCode(kXTranCode)->SetValue(0.5f);
    // The head comes before the hair, whose placement builds on that of its parent.
    base->ApplyParms();
    prop->ApplyParms();
    // The skin is posed first, as the scene computes a parent before its children.
    base->mFlags |= kActorWorldVertsStale;
    base->ComputeWorldSpaceVerts(false);
    // The stale flag forces the world vertices to be computed anew; without it those of the
    // earlier pose could be kept.
    prop->mFlags |= kActorWorldVertsStale;
    prop->ComputeWorldSpaceVerts(false);
    const VERTEX* world = prop->mEdgeList->workVerts;
    for (int j = 0; j < 4; ++j) {
        const VERTEX& k = skin->verts[prop->mPerHairData[size_t(j)].baseVert];
        // Scale comes first, then the move: a root at x = 1 lands at 2 * 1 + 0.5 = 2.5. Moving
        // before scaling would give 3.0, and applying the head's scale twice 4.5.
        EXPECT_NEAR(world[j * 3].x, 2 * k.x + 0.5f, 1e-5f) << "root of guide " << j;
        EXPECT_NEAR(world[j * 3].y, 0.0f, 1e-5f) << "root of guide " << j;
        EXPECT_NEAR(world[j * 3].z, 2 * k.z, 1e-5f) << "root of guide " << j;
        // Two steps of 0.3 / 3 along the normal, doubled.
        EXPECT_NEAR(world[j * 3 + 2].y - world[j * 3].y, 0.4f, 1e-5f) << "tip of guide " << j;
    }
}

TEST_F(HairGrowthTest, EmptyingGuidesOnlyChangesTheFlagAndEnumerationRestoresShowPopulated)
{
    SetUpSkin(MakeSkin(1, 1));
    group->mVertsPerHair = 3;
    ASSERT_EQ(group->GrowGuides(), 0);
    QEHairProp* prop = Prop();
    // The flag is set by hand without populating anything, so there is a claim of populated hair
    // but nothing behind the guides to remove. ClearPopulated has to notice this and keep the same
    // geometry and edge list instead of rebuilding them.
    prop->mPopulated = true;
    GEOM* hair = prop->mGeom;
    const int32_t elems = hair->numbElems, verts = hair->numbVerts;
    EDGELIST* list = prop->mEdgeList;
    prop->ClearPopulated(true, true);
    EXPECT_FALSE(prop->mPopulated);
    EXPECT_EQ(prop->mGeom, hair);
    EXPECT_EQ(hair->numbElems, elems);
    EXPECT_EQ(hair->numbVerts, verts);
    EXPECT_EQ(prop->mEdgeList, list);

    CountingEnumerator enumerator;
    // The enumerator asks for populated hair although the group does not show it, so the prop has
    // to populate just for the length of the enumeration.
    enumerator.mOptions = kEnumPopulateHair;
    s.scene.mExportEnumerator = &enumerator;
    // Density 0 still gives one hair for each of the quad's two triangles, which keeps the
    // expected number small and exact.
    group->mPopulationDensity = 0.0f;
    prop->mFlags |= kActorWorldVertsStale;
    prop->ComputeWorldSpaceVerts(false);
    ASSERT_EQ(prop->EnumerateGeometry(), 0);
    EXPECT_EQ(enumerator.hairPolygons, 4 + 2) << "the guides and one hair per triangle";
    EXPECT_FALSE(group->mShowPopulated);
    EXPECT_EQ(prop->mGeom->numbElems, 4) << "emptied again";
    // The vertices were computed for the populated hair, which is gone again. The flag makes the
    // next use compute them for the guides alone.
    EXPECT_TRUE(prop->mFlags & kActorWorldVertsStale);
    // The enumerator is a local object, so the scene must not keep its address after the test.
    s.scene.mExportEnumerator = nullptr;
}

TEST_F(HairGrowthTest, ThePropBlockWrapsTheActorBlockUnlessASelectionLeavesThePropOut)
{
    SetUpSkin(MakeSkin(1, 1));
    group->mVertsPerHair = 3;
    ASSERT_EQ(group->GrowGuides(), 0);
    QEHairProp* prop = Prop();
    TempFolder folder;
    // Each call opens the file with "w" and so replaces the text of the call before. DoSave has to
    // report success also when the prop is left out: skipping is not an error.
    const auto written = [&folder, prop] {
        const std::string path = folder.Path() + "/prop.txt";
        {
            BFile out(path.c_str(), "w");
            EXPECT_TRUE(prop->DoSave(&out));
        }
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const uint32_t savedIO = gIOFlags;
    gIOFlags = kIOStandard;
    const std::string whole = written();
    EXPECT_EQ(whole.rfind("\nhairProp Scalp\n\t{\n\tname    Scalp\n", 0), 0u) << whole;
    EXPECT_EQ(whole.substr(whole.size() - 3), "\t}\n");
    struct Case {
        const char* name;
        bool inSelection;
        bool expected;
    };
    for (const Case c : {Case{"not selected", false, false}, Case{"selected", true, true}}) {
        gIOFlags = kIOStandard | kIOSelectedOnly;
        // Changes just the selection bit and leaves the prop's other flags as they were.
        prop->mFlags = c.inSelection ? prop->mFlags | kActorInSelection : prop->mFlags & ~kActorInSelection;
        const std::string text = written();
        // An unselected prop writes nothing at all, not even the opening line. An empty wrapper
        // would read back as a hair prop without an actor.
        EXPECT_EQ(!text.empty(), c.expected) << c.name;
        if (c.expected) {
            EXPECT_EQ(text.rfind("\nhairProp Scalp\n\t{\n", 0), 0u) << c.name;
        }
    }
    gIOFlags = savedIO;
}

TEST_F(HairGrowthTest, ResamplingKeepsTheGuidesEnds)
{
    SetUpSkin(MakeSkin(1, 1));
    group->mLengthRange[0] = group->mLengthRange[1] = 0.5f;
    group->mVertsPerHair = 5;
    ASSERT_EQ(group->GrowGuides(), 0);
    // Copied first, because re-sampling replaces the vertices these values come from.
    const std::vector<VERTEX> before = HairVerts();
    // Going from 5 to 9 vertices on each of four guides gives 36 in all, and the prop's guide
    // count has to follow, since it marks where the guides end.
    group->SetNumbVertsPerHair(9, true);
    GEOM* hair = Prop()->mGeom;
    ASSERT_EQ(hair->numbVerts, 36);
    EXPECT_EQ(Prop()->mNumGuideVerts, 36);
    for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(hair->verts[j * 9].y, before[size_t(j * 5)].y, 1e-5f);
        EXPECT_NEAR(hair->verts[j * 9 + 8].y, before[size_t(j * 5 + 4)].y, 1e-5f);
        // Vertex 4 of 0 to 8 lies halfway. On a straight guide with equal steps that is the mean
        // of root and tip.
        EXPECT_NEAR(hair->verts[j * 9 + 4].y, 0.5f * (before[size_t(j * 5)].y + before[size_t(j * 5 + 4)].y),
                    1e-4f);
    }
}

// A grown three-vertex hair on a one-quad skin whose scene path lies in a temporary folder,
// with its dynamics cache switched on; the engine's scene path comes back afterwards.
class CachedHairTest : public HairGrowthTest {
protected:
    void SetUp() override
    {
        // The path is a global buffer, so all of it is kept and put back in TearDown for the tests
        // that follow.
        std::memcpy(savedPath, gCurrentScenePath, sizeof savedPath);
        // Set before the cache is switched on, so that cache files land in the temporary folder.
        // Work.ws3 itself is not written here; just its path counts.
        std::snprintf(gCurrentScenePath, sizeof gCurrentScenePath, "%s/Work.ws3", folder.Path().c_str());
        SetUpSkin(MakeSkin(1, 1));
        group->mVertsPerHair = 3;
        group->mTurbStrength = 0.0f;
        ASSERT_EQ(group->GrowGuides(), 0);
        prop = Prop();
        dynamics = prop->DynamicsParm();
        ASSERT_NE(dynamics, nullptr);
        n = prop->mGeom->numbVerts;
        dynamics->SetCacheOn(true);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp stopped at an ASSERT, and dynamics is then still null. The
        // cache file is deleted while the scene path still points to the temporary folder.
        if (dynamics)
            dynamics->DeleteCacheFile();
        std::memcpy(gCurrentScenePath, savedPath, sizeof savedPath);
    }
    // Computes the prop at frame and gives its working (local) vertices.
    const VERTEX* ComputeAt(QEScene& scene, QEHairProp* hair, int frame)
    {
        // Scene and prop are parameters because the tests also play back a reopened scene. The
        // returned pointer goes into the prop's edge list, so it has to be read before the next
        // call computes another frame.
        scene.mMovie->SetCurrentFrame(float(frame), kFrameUnchanged, kFrameNoInterpolation,
                                      kFrameKeepMaterials);
        hair->mFlags |= kActorWorldVertsStale;
        hair->ComputeWorldSpaceVerts(false);
        return hair->mEdgeList->drawVerts;
    }

    // The channel names of the application's string table: a channel is read back by its name.
    InstalledStringTable names{ShippedStringTables(), "English", false};
    TempFolder folder;
    char savedPath[sizeof gCurrentScenePath];
    QEHairProp* prop = nullptr;
    QEHairDynamicsParm* dynamics = nullptr;
    int n = 0;
};

TEST_F(CachedHairTest, ASavedCacheFoundBesideTheScenePlaysBackAndLaterFramesShowThePosedHair)
{
    // Values that grown hair on this skin would not have, so cached vertices cannot be mistaken
    // for posed ones.
    std::vector<VERTEX> cached(size_t(n), VERTEX{0.25f, 0.5f, 0.75f});
    for (int f = 0; f < 3; ++f) {
        // The x of the first vertex holds the frame number, which later shows that frame 2 was
        // played and not merely some cached frame.
        cached[0].x = float(f);
        ASSERT_EQ(dynamics->SaveCachedVerts(cached.data(), n, f), 0);
    }
    const std::string scene = folder.Path() + "/Saved.ws3";
    QECopyDynamicsCacheFiles(&s.scene, scene.c_str());
    // As after reading the saved scene: no cache state yet, the saved file beside the scene.
    dynamics->CloseVertCacheFile();
    // Clears what the dynamics hold in memory, so the vertices shown below have to come from the
    // file.
    dynamics->ClearCachedVerts();
    dynamics->SetCacheOn(false);
    dynamics->SetInitialized(true);
    dynamics->SetValueFrame(1.0f, 0);

    const VERTEX* shown = ComputeAt(s.scene, prop, 2);
    // The cache was switched off above. Computing a frame has to find the file and switch it on
    // without a call from outside.
    EXPECT_TRUE(dynamics->CacheOn());
    EXPECT_TRUE(dynamics->Calculated(2));
    EXPECT_FLOAT_EQ(shown[0].x, 2.0f);
    EXPECT_FLOAT_EQ(shown[n - 1].z, 0.75f);
    // Frames 0 to 2 are cached, so 5 lies past the end. The hair goes back to its posed shape
    // instead of freezing on the last cached frame.
    shown = ComputeAt(s.scene, prop, 5);
    EXPECT_FALSE(dynamics->Calculated(5));
    EXPECT_FLOAT_EQ(shown[n - 1].z, prop->mGeom->verts[n - 1].z) << "posed";
}

TEST_F(CachedHairTest, ASceneSavedWithItsCacheReopensAndPlaysTheCachedFrames)
{
    dynamics->SetInitialized(true);
    // As a recalculation leaves it: every key and the initial value 1.
    dynamics->SetValueAllKeys(1.0f);
    dynamics->SetInitValue(1.0f);
    std::vector<VERTEX> cached(size_t(n), VERTEX{0.5f, -0.25f, 2.0f});
    ASSERT_EQ(dynamics->SaveCachedVerts(cached.data(), n, 0), 0);
    ASSERT_EQ(dynamics->SaveCachedVerts(cached.data(), n, 1), 0);
    const std::string path = folder.Path() + "/Saved.ws3";
    FigureScene reopened;
    ASSERT_TRUE(SaveWithCacheAndReopen(s.scene, path, reopened));
    // The cast gives null if the name belongs to an actor of another kind, so the check below
    // covers both a missing prop and one read as the wrong type.
    auto* hair = dynamic_cast<QEHairProp*>(reopened.scene.GetActorByInternalName("Scalp"));
    ASSERT_NE(hair, nullptr);
    ASSERT_NE(hair->mGeom, nullptr);
    EXPECT_EQ(hair->mGeom->numbVerts, n);
    QEHairDynamicsParm* read = hair->DynamicsParm();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(hair->mNumGuideHairs, hair->mGeom->numbElems) << "guides attached by the group read back";
    EXPECT_EQ(hair->mNumGuideVerts, n);
    // The cache is looked for on first use, not while the scene is read, so the state is still off
    // here and changes with the ComputeAt below.
    EXPECT_FALSE(read->CacheOn()) << "nothing found before the first playback";
    const VERTEX* shown = ComputeAt(reopened.scene, hair, 1);
    EXPECT_TRUE(read->Calculated(1));
    // A height of -0.25 is the cached value; these guides grow upward from a skin at y = 0.
    EXPECT_FLOAT_EQ(shown[n - 1].y, -0.25f) << "the cached frame, not recalculated";
    shown = ComputeAt(reopened.scene, hair, 4);
    EXPECT_FLOAT_EQ(shown[n - 1].y, hair->mGeom->verts[n - 1].y) << "after the last frame";
    // The reopened scene has a cache file of its own, which TearDown does not delete because it
    // knows just the first prop.
    read->DeleteCacheFile();
}

TEST_F(HairGrowthTest, WithoutAStringTableTheDynamicsChannelIsNamedAndReadsBack)
{
    // With no string table installed the channel takes the name "Parameters", which the reader
    // finds it under again; a nameless channel would read back nothing.
    ASSERT_EQ(gXMLStringRes, nullptr);
    SetUpSkin(MakeSkin(1, 1));
    group->mVertsPerHair = 3;
    ASSERT_EQ(group->GrowGuides(), 0);
    QEHairDynamicsParm* dynamics = Prop()->DynamicsParm();
    ASSERT_NE(dynamics, nullptr);
    EXPECT_STREQ(dynamics->GetInternalName(), "Parameters");
    // A single key with an uncommon value: if the channel were not found again by its name, 0.75
    // at frame 4 would be lost.
    dynamics->SetValueFrame(0.75f, 4);
    TempFolder folder;
    char savedPath[sizeof gCurrentScenePath];
    std::memcpy(savedPath, gCurrentScenePath, sizeof savedPath);
    FigureScene reopened;
    const bool done = SaveWithCacheAndReopen(s.scene, folder.Path() + "/Saved.ws3", reopened);
    // The path is put back before the ASSERT, which may leave the test at once and would otherwise
    // pass a changed path on to later tests.
    std::memcpy(gCurrentScenePath, savedPath, sizeof savedPath);
    ASSERT_TRUE(done);
    auto* hair = dynamic_cast<QEHairProp*>(reopened.scene.GetActorByInternalName("Scalp"));
    ASSERT_NE(hair, nullptr);
    QEHairDynamicsParm* read = hair->DynamicsParm();
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->GetInternalName(), "Parameters");
    EXPECT_FLOAT_EQ(read->GetValueFrame(4.0f), 0.75f);
}

namespace {
// Records the events the scene sends to its host, in order. The using line keeps the base class's
// other HandleEvent overloads visible, which the override would hide.
struct EventLog : QESceneObjectHandler {
    using QESceneObjectHandler::HandleEvent;
    long HandleEvent(QEScene*, long event, float (*)[4]) override
    {
        events.push_back(event);
        return 0;
    }
    std::vector<long> events;
};
}  // namespace

TEST_F(HairGrowthTest, GrowingIsBracketedForTheHostAndGuidesReattachAfterARead)
{
    SetUpSkin(MakeSkin(2, 1));
    EventLog log;
    s.scene.mHandler = &log;
    group->mVertsPerHair = 4;
    EXPECT_EQ(group->GrowHair(false), 0);
    // Guards front and back below, which may not be called on an empty vector, and makes sure that
    // they are two different events.
    ASSERT_GE(log.events.size(), 2u);
    EXPECT_EQ(log.events.front(), 1117);
    EXPECT_EQ(log.events.back(), 1119);
    // The log is a local object, so it is unhooked as soon as the growth is done.
    s.scene.mHandler = nullptr;

    // As after reading the prop: guides in the geometry, no per-hair table.
    QEHairProp* prop = Prop();
    // A copy, since the table is cleared next and has to serve as the expected result.
    const std::vector<QEPerHairData> grown = prop->mPerHairData;
    prop->mPerHairData.clear();
    prop->mNumGuideHairs = prop->mNumGuideVerts = 0;
    // The table is rebuilt from the geometry and the skin: 24 vertices at 4 for each hair are 6
    // guides, each matched again to the vertex it grew from.
    ASSERT_EQ(group->AttachGuides(), 0);
    EXPECT_EQ(prop->mNumGuideHairs, 6);
    EXPECT_EQ(prop->mNumGuideVerts, 24);
    ASSERT_EQ(prop->mPerHairData.size(), grown.size());
    for (size_t j = 0; j < grown.size(); ++j) {
        EXPECT_EQ(prop->mPerHairData[j].baseVert, grown[j].baseVert) << j;
        EXPECT_EQ(prop->mPerHairData[j].rootPos.x, grown[j].rootPos.x) << j;
    }
    // Without a base actor nothing is attached.
    QEHairGrowthGroup lone;
    EXPECT_EQ(lone.AttachGuides(), -1);
    // Without a scene there is nowhere to put the prop, so the result is null even though an actor
    // is given.
    EXPECT_EQ(lone.CreateHairProp(nullptr, base), nullptr);
    EXPECT_EQ(lone.GravityK(), 0.0f) << "no hair prop: settings read 0";
}

}  // namespace qehairgrowthgroup_test
