// Deformer props and their channels: attaching, zones linked to every channel, what goes when a
// zone, base or prop is deleted, the ten standard channels, the channel's weights and switches,
// the magnet's two modes, the scene's magnet, and the magnet and channel blocks written and read.
#include "QEngine/QEDeformerProp.h"

#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "Base/BMapStringToString.h"
#include "Base/BMatrix.h"
#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEActorBlockCommands.h"
#include "QEngine/QEBaseProp.h"
#include "QEngine/QEChannelsBlockCommands.h"
#include "QEngine/QECurveProp.h"
#include "QEngine/QEDeformerPropParm.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QELocalize.h"
#include "QEngine/QEMagnetDeformerProp.h"
#include "QEngine/QEMorphPuttyProperty.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneWrite.h"
#include "QEngine/QESphereZoneProp.h"
#include "QEngine/QEUniverse.h"
#include "QEngine/QEZoneProp.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/QEngine/TopLevelReader.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qedeformerprop_test {

namespace {

// A zone whose factor for vertex i is mFactors[i] (0 past them).
class TableZone : public QEZoneProp {
public:
    // The ID can be chosen so that a test can pass a type the figure check rejects, as the log
    // test does with 0x80c00f. With mFactors left empty, every vertex gets factor 0.
    TableZone(QEScene* scene, const char* name, ID id = 0x8c00f0) : QEZoneProp(id, scene, nullptr)
    {
        IZoneProp();
        SetInternalName(name);
    }
    void CalcVertFactors(VERTEX*, int count, float* factors, QEActor3D*) override
    {
        for (int i = 0; i < count; ++i)
            factors[i] = size_t(i) < mFactors.size() ? mFactors[size_t(i)] : 0.0f;
    }
    std::vector<float> mFactors;
};

// A deformer prop that records the weights and strength it was handed.
class RecordingDeformer : public QEDeformerProp {
public:
    explicit RecordingDeformer(QEScene* scene) : QEDeformerProp(0x4c00f1, scene, nullptr) { IDeformerProp(); }
    // Moves no vertex: the tests judge a channel by what it hands over and by how often it calls.
    // w is read for count floats, so the channel has to supply a real array even when no zone is
    // linked. The values are copied, since the array belongs to the zone or the channel and may
    // change before a test looks at them.
    void MungeVerts(VERTEX*, int count, float strength, VERTEX*, float* w, QEActor3D*, VERTEX*) override
    {
        ++calls;
        lastStrength = strength;
        weights.assign(w, w + count);
    }
    int calls = 0;
    float lastStrength = 0.0f;
    std::vector<float> weights;
};

void Identity(float m[4][4])
{
    MAT_Identity(m);
}

// The fixture's actor gets a mesh of four vertices and the bend flag. Both matter to the channel
// tests: DoVertMunge does nothing when the flag is off or when the vertex count differs from the
// channel's own.
struct DeformerPropTest : ::testing::Test {
    DeformerPropTest()
    {
        GiveMesh(s.actor, 4);
        s.actor->mFlags |= kActorBend;
    }
    // count vertices at (i, i mod 2, 0), owned by the actor.
    static void GiveMesh(QEActor3D* actor, int count)
    {
        GEOM* g = GEOM_PreAllocate(1, count, 0);
        for (int i = 0; i < count; ++i)
            g->verts[i] = {float(i), float(i % 2), 0.0f};
        actor->SetGeom(g, nullptr, false);
        // Set after SetGeom, so the mesh allocated here has an owner and no test has to free it.
        actor->mOwnsGeom = true;
    }
    // Adopted by the scene, which deletes it.
    template <class T>
    T* Adopt(T* object)
    {
        s.scene.AddActorToEnd(object, false, false);
        return object;
    }
    // Runs the channel on its own row of vertices at (i, 0, 0), not on the actor's mesh, which
    // stays as it was. count can differ from the mesh's four, to try a mismatch.
    std::vector<VERTEX> Munge(QEDeformerPropParm* channel, int count = 4)
    {
        std::vector<VERTEX> v;
        for (int i = 0; i < count; ++i)
            v.push_back({float(i), 0.0f, 0.0f});
        channel->DoVertMunge(v.data(), count, nullptr);
        return v;
    }

    LayerScene s;
};

}  // namespace

TEST_F(DeformerPropTest, AttachingTwiceGivesOneChannelAndLateZonesLinkToEveryChannel)
{
    auto* prop = Adopt(new RecordingDeformer(&s.scene));
    prop->SetInternalName("mag");
    QEActor3D* other = s.NewActor("hip");
    QEDeformerPropParm* first = prop->AttachToActor(s.actor);
    ASSERT_NE(first, nullptr);
    // The second attach hands back the existing channel. The loop below also counts it in the
    // actor's parm list, since a duplicate entry there would not show in the returned pointer.
    EXPECT_EQ(prop->AttachToActor(s.actor), first);
    int onActor = 0;
    // NthItem counts from 1, so the loop runs up to and including Count().
    for (int32_t i = 1; i <= s.actor->GetParmList()->Count(); ++i)
        onActor += s.actor->GetParmList()->NthItem(i) == first;
    EXPECT_EQ(onActor, 1);
    EXPECT_STREQ(first->GetInternalName(), "mag");
    EXPECT_EQ(first->GetChannelCode(), 49);
    EXPECT_EQ(first->GetValue(), 1.0f);
    // A prop can pull several actors, with one channel for each. mLastTarget follows the latest
    // attach, while mDeformerParms keeps both channels.
    QEDeformerPropParm* second = prop->AttachToActor(other);
    EXPECT_EQ(prop->mLastTarget, other);
    EXPECT_EQ(prop->mDeformerParms.Count(), 2);

    auto* zone = Adopt(new TableZone(&s.scene, "zone"));
    // The zone arrives after both channels exist, so AddZone has to reach back into channels
    // already made. Each gets one entry with style 1, yet the use count rises by one only, for the
    // prop and not for its channels.
    prop->AddZone(zone);
    EXPECT_EQ(zone->mUseCount, 1);
    for (QEDeformerPropParm* c : {first, second}) {
        ASSERT_EQ(c->mZoneWeights.size(), 1u);
        EXPECT_EQ(c->mZoneWeights[0].mZone, zone);
        EXPECT_EQ(c->mZoneWeights[0].mStyle, 1);
    }
    EXPECT_TRUE(findDeformerPropParm(first));
    EXPECT_FALSE(findDeformerPropParm(zone));
}

TEST_F(DeformerPropTest, DeletedZonesBasesAndPropsAreForgottenEverywhere)
{
    auto* prop = Adopt(new RecordingDeformer(&s.scene));
    QEDeformerPropParm* channel = prop->AttachToActor(s.actor);
    // Neither the zone nor the base is adopted: the test deletes both itself, and the scene would
    // otherwise delete them a second time.
    auto* zone = new TableZone(&s.scene, "zone");
    prop->AddZone(zone);
    auto* base = new QEProp(QESceneObject::kPropID, &s.scene, nullptr);
    prop->SetBase(base);
    // Deleting the zone must clear two links, the prop's zone list and the channel's weight entry.
    // Either one left behind would point at freed memory at the next deformation.
    delete zone;
    EXPECT_EQ(prop->mZones.Count(), 0);
    EXPECT_TRUE(channel->mZoneWeights.empty());
    delete base;
    EXPECT_EQ(prop->mBase, nullptr);

    const int before = s.actor->GetParmList()->Count();
    // The scene still lists the prop through Adopt, so it is taken out before the delete;
    // otherwise the scene would delete it again at teardown. From the delete on, channel dangles
    // as well, so only the count of the actor's parms is compared.
    s.scene.mActorList.Remove(prop);
    delete prop;
    EXPECT_EQ(s.actor->GetParmList()->Count(), before - 1) << "the prop deletes its channels";
}

// Attached without a zone, a channel is sized for its actor's mesh at once: every vertex at weight 1.
TEST_F(DeformerPropTest, AChannelAttachedWithoutAZoneDeformsEveryVertexAtOnce)
{
    auto* prop = Adopt(new RecordingDeformer(&s.scene));
    QEDeformerPropParm* channel = prop->AttachToActor(s.actor);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->mNumVerts, 4);
    Munge(channel);
    ASSERT_EQ(prop->calls, 1);
    EXPECT_EQ(prop->weights, std::vector<float>(4, 1.0f));
}

TEST_F(DeformerPropTest, TheTenStandardChannels)
{
    auto* prop = Adopt(new RecordingDeformer(&s.scene));
    prop->AddDeformerParms();
    // The rows stand in the order in which AddDeformerParms puts the channels into the list, so
    // the test fixes the order as well as the IDs, codes and start values. The four rows that
    // start at 1 are the scales, the six that start at 0 are not.
    const struct {
        QESceneObject::ID id;
        int code;
        float value;
    } expected[] = {{0x80018, 10, 1}, {0x80021, 7, 1}, {0x80022, 8, 1}, {0x80023, 9, 1}, {0x80025, 2, 0},
                    {0x80024, 1, 0},  {0x80026, 3, 0}, {0x8002a, 4, 0}, {0x8002b, 5, 0}, {0x8002c, 6, 0}};
    // Fatal on purpose: with fewer than ten channels the loop below would use list items that do
    // not exist.
    ASSERT_EQ(prop->GetParmList()->Count(), 10);
    for (int i = 0; i < 10; ++i) {
        auto* parm = static_cast<QEParm*>(prop->GetParmList()->NthItem(i + 1));
        EXPECT_EQ(parm->GetType(), expected[i].id) << i;
        EXPECT_EQ(parm->GetChannelCode(), expected[i].code) << i;
        EXPECT_EQ(parm->GetValue(), expected[i].value) << i;
        if (expected[i].value == 1.0f) {
            // A scale of 0 would flatten the magnet and leave its matrix without an inverse.
            // Setting 0 therefore reads back as 0.001; the six other channels may hold 0 and are
            // not tried here.
            parm->SetValue(0.0f);
            EXPECT_FLOAT_EQ(parm->GetValue(), 0.001f) << "scales stop at 0.001";
        }
    }
}

TEST_F(DeformerPropTest, TheChannelsWeightsAndSwitches)
{
    auto* prop = Adopt(new RecordingDeformer(&s.scene));
    QEDeformerPropParm* channel = prop->AttachToActor(s.actor);
    channel->ChangeGeom(s.actor->mGeom);
    Munge(channel);
    ASSERT_EQ(prop->calls, 1);
    EXPECT_EQ(prop->weights, std::vector<float>(4, 1.0f)) << "no zone: every vertex at weight 1";

    // The cut-off works on the size of the value, not its sign: 0.000005 and -0.000005 both count
    // as zero, while 0.00001 already deforms. The last row leaves the channel at 0.5, which the
    // strength check and the switch tests after the loop rely on.
    const struct {
        float value;
        bool deforms;
    } values[] = {{0.0f, false}, {0.000005f, false}, {-0.000005f, false}, {0.00001f, true}, {0.5f, true}};
    for (const auto& v : values) {
        // Calls are compared as a difference, because the recorder's counter runs on through the
        // whole test.
        const int calls = prop->calls;
        channel->SetValueAllKeys(v.value);
        Munge(channel);
        EXPECT_EQ(prop->calls - calls, v.deforms ? 1 : 0) << v.value;
    }
    EXPECT_FLOAT_EQ(prop->lastStrength, 0.5f);

    s.actor->mFlags &= ~kActorBend;
    const int calls = prop->calls;
    Munge(channel);
    EXPECT_EQ(prop->calls, calls) << "the bend flag off";
    s.actor->mFlags |= kActorBend;
    // Three vertices against weights made for four: the channel skips the deformation instead of
    // reading weights that belong to other vertices. The bend flag is back on, so the count is the
    // sole reason for the skip.
    Munge(channel, 3);
    EXPECT_EQ(prop->calls, calls) << "a vertex count the weights do not have";

    auto* zone = Adopt(new TableZone(&s.scene, "zone:1"));
    zone->mFactors = {0.0f, 0.25f, 1.0f, 0.5f};
    // The part after the last ':' does not tell zones apart, so "zone:2" is taken for the zone
    // already linked and is refused. Its empty table would add nothing to a maximum, which is why
    // the entry count is checked and not just the weights.
    auto* sameName = Adopt(new TableZone(&s.scene, "zone:2"));
    channel->AddZone(zone, 1);
    channel->AddZone(sameName, 1);
    EXPECT_EQ(channel->mZoneWeights.size(), 1u) << "names equal up to their last ':'";
    Munge(channel);
    EXPECT_EQ(prop->weights, zone->mFactors);
    EXPECT_TRUE(channel->WeightsBorrowed()) << "one zone: its own array";

    auto* wider = Adopt(new TableZone(&s.scene, "wider"));
    wider->mFactors = {0.5f, 0.0f, 0.0f, 0.75f};
    // With two zones the channel needs an array of its own, since writing the maximum into a
    // borrowed one would spoil that zone's factors. Vertex by vertex: max(0, 0.5) = 0.5, max(0.25,
    // 0) = 0.25, max(1, 0) = 1 and max(0.5, 0.75) = 0.75.
    channel->AddZone(wider, 1);
    Munge(channel);
    EXPECT_EQ(prop->weights, (std::vector<float>{0.5f, 0.25f, 1.0f, 0.75f})) << "the largest factor";
    EXPECT_FALSE(channel->WeightsBorrowed());
    channel->RemoveZone(wider);
    channel->RemoveZone(zone);
    // Without zones there is no combined array, yet the deformer still receives a full row of
    // ones. CombinedWeights() can thus be null while the deformation works, and callers have to
    // allow for that.
    EXPECT_EQ(channel->CombinedWeights(), nullptr);
    Munge(channel);
    EXPECT_EQ(prop->weights, std::vector<float>(4, 1.0f));

    // The normals exist only while the switch is on; turning it off makes Normals() null again, so
    // a pointer fetched earlier must not be kept across the switch.
    channel->SetUsesNormals(true);
    EXPECT_NE(channel->Normals(), nullptr);
    channel->SetUsesNormals(false);
    EXPECT_EQ(channel->Normals(), nullptr);
}

// A magnet under its base, both at the world's origin, pulling the fixture's actor.
struct MagnetTest : DeformerPropTest {
    // Builds by hand what AddDeformer does for a real scene. The ten channels must exist before
    // SetChannel looks one up by code. The base is linked in three ways: as the magnet's parent,
    // through the base's child list, and by SetBase, which the pull itself depends on.
    MagnetTest()
    {
        base = Adopt(static_cast<QEBaseProp*>(QEScene::CreateObject(QEBaseProp::kID, &s.scene, nullptr)));
        base->IBaseProp();
        magnet = Adopt(static_cast<QEMagnetDeformerProp*>(
            QEScene::CreateObject(QEMagnetDeformerProp::kID, &s.scene, nullptr)));
        magnet->IMagnetDeformerProp();
        magnet->SetInternalName("magnet");
        magnet->AddDeformerParms();
        magnet->mParent = base;
        base->mChildList->Append(magnet);
        magnet->SetBase(base);
        // The tests call MungeVerts without any scene update, so all three world matrices are set
        // here. With each at identity, local and world coordinates agree and the expected
        // positions can be worked out by hand.
        for (QEActor3D* a : {static_cast<QEActor3D*>(base), static_cast<QEActor3D*>(magnet), s.actor}) {
            Identity(a->mWorldMatrix);
            Identity(a->mFullWorldMatrix);
            Identity(a->mInverseWorldMatrix);
        }
    }
    // Where a vertex at (1, 2, 3) goes at weight w and strength value.
    VERTEX Pull(float w, float value)
    {
        VERTEX v = {1.0f, 2.0f, 3.0f};
        magnet->MungeVerts(&v, 1, value, nullptr, &w, s.actor, nullptr);
        return v;
    }
    // Setting the value alone does not bring the matrices up to date. CalcLocalMat comes first,
    // then scale and local matrix are joined into the full world matrix. The base's matrix can be
    // left out of the product because it is identity in this fixture.
    void SetChannel(int code, float value)
    {
        magnet->FindParmByCode(code)->SetValueAllKeys(value);
        magnet->CalcLocalMat();
        MAT_Concat4x4(magnet->mScaleMatrix, magnet->mLocalMatrix, magnet->mFullWorldMatrix);
    }

    QEBaseProp* base = nullptr;
    QEMagnetDeformerProp* magnet = nullptr;
};

TEST_F(MagnetTest, AtRestNothingMoves)
{
    // Rest means that magnet and base coincide, so even full weight at full value leaves the
    // vertex at (1, 2, 3).
    for (float w : {0.0f, 0.5f, 1.0f}) {
        const VERTEX v = Pull(w, 1.0f);
        EXPECT_FLOAT_EQ(v.x, 1.0f);
        EXPECT_FLOAT_EQ(v.y, 2.0f);
        EXPECT_FLOAT_EQ(v.z, 3.0f);
    }
}

TEST_F(MagnetTest, PerVertexTheDisplacementGrowsWithWeightAndValue)
{
    SetChannel(4, 1.0f);   // x translation 1
    SetChannel(10, 2.0f);  // uniform scale 2
    EXPECT_FLOAT_EQ(Pull(0.0f, 1.0f).x, 1.0f);
    // At full weight x goes to 1 * 2 + 1 = 3 and y to 2 * 2 = 4. At weight 0.5 the transform
    // itself is halved, to scale 1.5 and move 0.5, which takes x to 1.5 + 0.5 = 2.
    const VERTEX full = Pull(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(full.x, 3.0f) << "scaled 2 then moved 1";
    EXPECT_FLOAT_EQ(full.y, 4.0f);
    const VERTEX half = Pull(0.5f, 1.0f);
    EXPECT_FLOAT_EQ(half.x, 1.0f * 1.5f + 0.5f) << "half the scale and half the move";
    // The value works on the displacement: x moves by (3 - 1) * 0.5 = 1 and y by (4 - 2) * 0.5 =
    // 1.
    const VERTEX halfValue = Pull(1.0f, 0.5f);
    EXPECT_FLOAT_EQ(halfValue.x - 1.0f, (full.x - 1.0f) * 0.5f);
    EXPECT_FLOAT_EQ(halfValue.y - 2.0f, (full.y - 2.0f) * 0.5f);
    EXPECT_FLOAT_EQ(Pull(1.0f, 0.0f).x, 1.0f) << "value 0";
    // Row 3 holds the translation, so [3][0] is the x move of 1 set above. A matrix left scaled by
    // the last weight or value would make each later pull start from the wrong place.
    EXPECT_FLOAT_EQ(magnet->mLocalMatrix[3][0], 1.0f) << "the magnet's own matrix comes back";
}

TEST_F(MagnetTest, BlendedTheValueOnlySwitches)
{
    // In this mode the weight still blends, 1 + 0.5 * 1 = 1.5, but the value is merely tested for
    // zero: 0.5 pulls x to 2 just as 1 does, and 0 leaves it at 1.
    magnet->mTransformPerVertex = 0;
    SetChannel(4, 1.0f);
    EXPECT_FLOAT_EQ(Pull(1.0f, 1.0f).x, 2.0f);
    EXPECT_FLOAT_EQ(Pull(1.0f, 0.5f).x, 2.0f) << "0.5 moves as far as 1";
    EXPECT_FLOAT_EQ(Pull(0.5f, 1.0f).x, 1.5f);
    EXPECT_FLOAT_EQ(Pull(1.0f, 0.0f).x, 1.0f);
    // The pull is measured against the base, so without one MungeVerts has to leave the vertices
    // alone instead of using a null pointer.
    magnet->SetBase(nullptr);
    EXPECT_FLOAT_EQ(Pull(1.0f, 1.0f).x, 1.0f) << "no base, no pull";
}

TEST_F(MagnetTest, TheSceneMakesAMagnetWithBaseAndZone)
{
    // This magnet is separate from the fixture's own. One call must give a complete rig: base
    // under the actor, magnet under the base, the ten channels, one zone, and a channel on the
    // actor that is already linked to that zone.
    QEDeformerProp* made =
        s.scene.AddDeformer(s.actor, "Magnet 1", QEMagnetDeformerProp::kID, QESphereZoneProp::kID);
    auto* m = dynamic_cast<QEMagnetDeformerProp*>(made);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->mBase, nullptr);
    EXPECT_EQ(m->mBase->GetType(), QEBaseProp::kID);
    EXPECT_EQ(m->mParent, m->mBase);
    EXPECT_EQ(m->mBase->mParent, s.actor);
    EXPECT_EQ(m->GetParmList()->Count(), 10);
    ASSERT_EQ(m->mZones.Count(), 1);
    ASSERT_NE(m->ParmForAttachedToActor(s.actor), nullptr);
    EXPECT_EQ(m->ParmForAttachedToActor(s.actor)->mZoneWeights.size(), 1u);
    EXPECT_EQ(m->mTransformPerVertex, 1);
    EXPECT_NE(m->mGeom, nullptr) << "the shipped magnet.obj";
    EXPECT_FLOAT_EQ(m->mEndPoint.y, 0.9f);
}

TEST_F(MagnetTest, AMeshPulledAtFullWeightReadsInAnOutsideReader)
{
    SetChannel(4, 1.0f);
    QEDeformerPropParm* channel = magnet->AttachToActor(s.actor);
    channel->ChangeGeom(s.actor->mGeom);
    // A copy is deformed, so the actor's mesh keeps its rest shape. The test owns the copy and
    // frees it on both paths, before the skip and before the first assertion that could leave the
    // test early.
    GEOM* mesh = GEOM_Copy(s.actor->mGeom, 0);
    ASSERT_NE(mesh, nullptr);
    channel->DoVertMunge(mesh->verts, mesh->numbVerts, nullptr);
    // The reference: every vertex of the fixture's mesh moved by 1 along x.
    float hi[3] = {-1e9f, -1e9f, -1e9f};
    // Worked out from the fixture's formula and not from the deformed mesh, so an error in the
    // magnet cannot hide in the reference. The last vertex, i = 3, gives x = 4, the odd ones give
    // y = 1, and z stays 0.
    for (int i = 0; i < 4; ++i) {
        hi[0] = std::max(hi[0], float(i) + 1.0f);
        hi[1] = std::max(hi[1], float(i % 2));
        hi[2] = std::max(hi[2], 0.0f);
    }
    if (!testtools::HaveTool("assimp")) {
        GEOM_Free(mesh);
        GTEST_SKIP() << "assimp-utils is not installed (tools/install-deps)";
    }
    TempFolder folder;
    const std::string path = folder / "pulled.obj";
    GEOM_WriteWavefrontObjFile(path.c_str(), mesh);
    GEOM_Free(mesh);
    const testtools::ToolResult r = testtools::RunTool({"assimp", "info", path, "-r"}, 60);
    ASSERT_EQ(r.status, 0) << r.out;
    // Scanning starts at the label, since sscanf matches from the beginning of the string it is
    // given and the report has other text before it.
    const size_t at = r.out.find("Maximum point");
    ASSERT_NE(at, std::string::npos) << r.out;
    float got[3] = {};
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "Maximum point (%f %f %f)", &got[0], &got[1], &got[2]), 3)
        << r.out;
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(got[a], hi[a], 2e-5) << a;
}

namespace {

// Scene texts read with the scene's top-level table; the blocks of a magnet and its target
// written back.
struct DeformerBlocksTest : ::testing::Test {
    DeformerBlocksTest()
    {
        gIOFlags = kIOStandard;
        gIOFlags2 = 0;
        AlertLog::Installed().Clear();
    }
    // A failed ASSERT leaves just this helper, and the test body carries on. Tests must therefore
    // check the objects they fetch afterwards before using them.
    void Read(const std::string& text) { ASSERT_TRUE(reader.Read(text)); }
    void Close() { reader.Close(); }
    QEActor3D* Item(const char* keyword, const char* name) { return reader.Item(keyword, name); }
    // The magnet's block and its target's channels block, as written.
    std::string Written(QEMagnetDeformerProp* magnet, QEActor3D* target)
    {
        const std::string path = folder / "blocks.txt";
        {
            BFile file(path.c_str(), "w");
            EXPECT_TRUE(magnet->DoSave(&file));
            EXPECT_TRUE(WriteChannelsBlock(&file, target));
        }
        return FileText(path);
    }

    // Members are initialised before the constructor's body runs, so both guards save the old
    // flags before the body overwrites them. Declared first, they are destroyed last and put the
    // flags back after the reader and the scene are gone.
    Restore<uint32_t> flags{gIOFlags};
    Restore<uint32_t> flags2{gIOFlags2};
    LayerScene s;
    TempFolder folder;
    TopLevelReader reader{s.scene};  // after the scene: it goes first
};

// These blocks come ahead of the magnet's in each text, so the actor, zone and base it refers to
// by name exist by the time they are looked up.
const char kProps[] = "actor chest\n{\n}\nsphereZoneProp zone\n{\n}\nbaseProp base\n{\n}\n";

}  // namespace

TEST_F(DeformerBlocksTest, AMagnetAndItsChannelWriteAndReadBackTheSame)
{
    // The channel's block holds three awkward lines: a zone the prop has already linked, a zone
    // name that does not exist, and the prop's name with a ':2' suffix. None of them may add an
    // entry or break the link to the magnet.
    Read(std::string(kProps) +
         "magnetDeformerProp mag\n{\ndeformTarget chest\nbaseProp base\naddZone zone\ntransformPerVertex "
         "0\n}\n"
         "actor chest\n{\nchannels\n{\ndeformerPropChan mag\n{\nstaticValue 0.5\n"
         "addZone 1 zone\naddZone 3 nosuch\ndeformerProp mag:2\n}\n}\n}\n");
    auto* magnet = dynamic_cast<QEMagnetDeformerProp*>(Item("magnetDeformerProp", "mag"));
    QEActor3D* chest = Item("actor", "chest");
    auto* zone = dynamic_cast<QEZoneProp*>(Item("sphereZoneProp", "zone"));
    ASSERT_TRUE(magnet != nullptr && chest != nullptr && zone != nullptr);
    EXPECT_EQ(magnet->mBase, Item("baseProp", "base"));
    EXPECT_EQ(magnet->mTransformPerVertex, 0);
    ASSERT_EQ(magnet->mZones.Count(), 1);
    QEDeformerPropParm* channel = magnet->ParmForAttachedToActor(chest);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->mDeformer, magnet) << "\"mag:2\" keeps the link";
    ASSERT_EQ(channel->mZoneWeights.size(), 1u) << "the prop's zone; the same zone again is refused";
    EXPECT_EQ(channel->mZoneWeights[0].mZone, zone);

    const std::string text = Written(magnet, chest);
    // rfind with position 0 can match at the start only, so this says that the text begins with
    // the magnet's block.
    EXPECT_EQ(text.rfind("\nmagnetDeformerProp mag\n\t{\n", 0), 0u) << text;
    EXPECT_NE(
        text.find("\tdeformTarget chest\n\tbaseProp base\n\taddZone zone\n\ttransformPerVertex 0\n\t}\n"),
        std::string::npos)
        << text;
    const size_t block = text.find("\t\tdeformerPropChan mag\n\t\t\t{\n");
    ASSERT_NE(block, std::string::npos) << text;
    // What is written reflects the objects, not the text that was read: the unknown zone is gone
    // and "mag:2" has become "mag".
    EXPECT_NE(text.find("\t\t\taddZone 1 zone\n\t\t\tdeformerProp mag\n\t\t\t}\n", block), std::string::npos)
        << text;

    // The written blocks read into a fresh set of objects write the same text again.
    const size_t end = text.find("\t}\n", text.find("\ttransformPerVertex"));
    ASSERT_NE(end, std::string::npos);
    // The first closing brace after transformPerVertex ends the magnet's block, and 3 is the
    // length of "\t}\n". The channels block that follows was written without its actor, so it
    // needs the "actor chest" wrapper before it can be read.
    const size_t channels = end + 3;
    Read(std::string(kProps) + text.substr(0, channels) + "actor chest\n{\n" + text.substr(channels) + "}\n");
    auto* again = dynamic_cast<QEMagnetDeformerProp*>(Item("magnetDeformerProp", "mag"));
    ASSERT_NE(again, nullptr);
    // Shows that the lookup returned the newly read magnet; comparing the first one with itself
    // would prove nothing.
    ASSERT_NE(again, magnet);
    EXPECT_EQ(Written(again, Item("actor", "chest")), text);
}

TEST_F(DeformerBlocksTest, DeformerNamesAndShaderNodeNames)
{
    // The ending that is ignored is '_' with any digits after it, or ':' with a number, or both in
    // turn as in "Magnet_1:2". A letter after the digits makes "Magnet_12a" a name of its own.
    const struct {
        const char* a;
        const char* b;
        bool match;
    } cases[] = {{"Magnet_", "Magnet", true},    {"Magnet_12", "Magnet", true},
                 {"Magnet:3", "Magnet", true},   {"Magnet_12a", "Magnet", false},
                 {"Magnet_1:2", "Magnet", true}, {"Wave", "Magnet", false}};
    for (const auto& c : cases)
        EXPECT_EQ(DeformParmInternalNameMatch(c.a, c.b), c.match) << c.a << " " << c.b;
    Restore<BMapStringToString*> maps{gK5MaterialNativeToLocalNames};
    gK5MaterialNativeToLocalNames = nullptr;
    char name[] = "Diffuse_Color";
    char out[256] = "kept";
    EXPECT_FALSE(localizeShaderNodeParmName(name, out)) << "no material maps";
    EXPECT_STREQ(out, "kept");
    BMapStringToString map(10, 17);
    map["diffuse"] = BString("Streuung");
    gK5MaterialNativeToLocalNames = &map;
    // Splits into "DIFFUSE", an empty piece and "Color". The first finds the entry "diffuse", the
    // last has none and stays as it is, and the join puts a single '_' between them.
    char twice[] = "DIFFUSE__Color";
    EXPECT_TRUE(localizeShaderNodeParmName(twice, out));
    EXPECT_STREQ(out, "Streuung_Color") << "pieces looked up without case, empty ones dropped";
    // map is destroyed before the guard declared above it, so the global is cleared first and
    // never points at a dead map.
    gK5MaterialNativeToLocalNames = nullptr;
}

namespace {

// Whole scenes saved by the scene writer and read back by the scene reader.
struct DeformerSceneTest : ::testing::Test {
    // Three globals are saved before the body replaces them. The string table has a guard, while
    // the geometry handler and the selected actor are put back by the destructor.
    // ReadGlobalStrings has to follow the change of table, as the strings come from it.
    DeformerSceneTest() : table(gXMLStringRes), handler(gGeomHandler), selected(gSelectedActor)
    {
        gXMLStringRes = strings.IsOpen() ? &strings : nullptr;
        ReadGlobalStrings();
        gGeomHandler = &cache;
        gSelectedActor = nullptr;
        AlertLog::Installed().Clear();
    }
    ~DeformerSceneTest() override
    {
        // The destructor's body runs before the members are destroyed, so the global stops
        // pointing at cache while cache is still alive.
        gGeomHandler = handler;
        gSelectedActor = selected;
    }
    std::string Saved(QEScene& scene)
    {
        const std::string path = folder / "saved.ws3";
        gIOFlags = kIOStandard;
        // The writer reports success with 1, whereas ReadScript in Read below reports it with 0.
        EXPECT_EQ(QESaveSceneFile(&scene, path.c_str(), false, &QEScene::DoSaveV2), 1);
        gIOFlags = kIOIdle;
        return FileText(path);
    }
    void Read(QEScene& scene, const std::string& text)
    {
        const std::string path = folder / "read.ws3";
        {
            BFile file(path.c_str(), "w");
            // The text goes through "%s" so that a percent sign in a scene is not taken for a
            // format.
            file.printf("%s", text.c_str());
        }
        gIOFlags = kIOStandard;
        EXPECT_EQ(scene.ReadScript(path.c_str(), 0, nullptr, 1, 0, 0), 0);
        gIOFlags = kIOIdle;
    }

    // Declared ahead of the table guard, so it outlives it: the global pointer is restored before
    // these strings are destroyed.
    XMLStringRes strings{XMLStringRes::DefaultFilePath().c_str(), false};
    Restore<XMLStringRes*> table;
    Restore<uint32_t> flags{gIOFlags};
    Restore<uint32_t> flags2{gIOFlags2};
    QEGeomHandler* handler;
    QEActor3D* selected;
    QEGeomHandler cache;
    TempFolder folder;
};

}  // namespace

TEST_F(DeformerSceneTest, AMagnetAWalkPathAndMorphPuttyReadBackAndWriteTheSame)
{
    // Only this text leaves the block. The first scene is destroyed before the second is built, so
    // whatever the second holds must have come from the file.
    std::string first;
    {
        FigureScene s(10);
        QEActor3D* ball = s.FreeActor("ball");
        QEDeformerProp* magnet =
            s.scene.AddDeformer(ball, "Magnet", QEMagnetDeformerProp::kID, QESphereZoneProp::kID);
        ASSERT_NE(magnet, nullptr);
        magnet->FindParmByCode(4)->SetValueAllKeys(0.5f);
        QECurveProp* path = s.scene.CreateWalkPath();
        ASSERT_NE(path, nullptr);
        const VERTEX p = {0.5f, 0.0f, 0.25f};
        path->SetCtlPoint(1, &p);
        auto* putty = new QEMorphPuttyProperty();
        putty->AddPin(12);
        putty->AddPin(40);
        ASSERT_TRUE(ball->AttachProperty(putty, false));
        first = Saved(s.scene);
    }
    EXPECT_NE(first.find("\nmagnetDeformerProp Magnet\n"), std::string::npos) << first;
    EXPECT_NE(first.find("\ncurveProp Walk Path\n"), std::string::npos) << first;
    EXPECT_NE(first.find("\t\tdeformerPropChan Magnet\n"), std::string::npos) << first;
    EXPECT_NE(first.find("\tmorphPutty \n\t\t{\n\t\tpin\t12\n\t\tpin\t40\n\t\t}\n"), std::string::npos)
        << first;

    FigureScene s(10);
    Read(s.scene, first);
    auto* magnet = dynamic_cast<QEMagnetDeformerProp*>(s.scene.GetActorByInternalName("Magnet"));
    QEActor3D* ball = s.scene.GetActorByInternalName("ball");
    auto* path = dynamic_cast<QECurveProp*>(s.scene.GetActorByInternalName("Walk Path"));
    ASSERT_TRUE(magnet != nullptr && ball != nullptr && path != nullptr);
    ASSERT_NE(magnet->mBase, nullptr);
    EXPECT_STREQ(magnet->mBase->GetInternalName(), "Magnet Base");
    ASSERT_EQ(magnet->mZones.Count(), 1);
    QEDeformerPropParm* channel = magnet->ParmForAttachedToActor(ball);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->mDeformer, magnet);
    EXPECT_EQ(channel->mZoneWeights.size(), 1u);
    EXPECT_FLOAT_EQ(magnet->FindParmByCode(4)->GetValue(), 0.5f);
    VERTEX back;
    path->GetCtlPoint(1, &back);
    EXPECT_FLOAT_EQ(back.x, 0.5f);
    auto* putty = dynamic_cast<QEMorphPuttyProperty*>(ball->GetProperty(QEMorphPuttyProperty::kID));
    ASSERT_NE(putty, nullptr);
    EXPECT_EQ(putty->mConstraints.size(), 3u);
    // Once read, the scene writes the same text through every further read.
    const std::string second = Saved(s.scene);
    FigureScene again(10);
    Read(again.scene, second);
    EXPECT_EQ(Saved(again.scene), second);
}

TEST(DeformerPropDiagnostics, TheFiguresMagnetChannelsAreCheckedIntoTheLog)
{
    TempFolder temp;
    // The check writes its log into this folder. The path is reset once the scene is gone, before
    // the folder's own lifetime ends.
    QEUniverse::SetKorvuTempPath(BPath(temp.Path().c_str()));
    {
        FigureScene s(10);
        QEFigure* figure = s.NewFigure("Figure", 1);
        QEActor3D* hip = s.Root(figure, "hip", {0, 0, 0}, {0, 1, 0});
        QEActor3D* chest = s.Part("chest", hip, {0, 1, 0}, {0, 2, 0});
        auto* magnet = new RecordingDeformer(&s.scene);
        magnet->SetInternalName("mag");
        s.scene.AddActorToEnd(magnet, false, false);
        QEDeformerPropParm* pulled = magnet->AttachToActor(chest);
        auto* odd = new TableZone(&s.scene, "odd", 0x80c00f);
        s.scene.AddActorToEnd(odd, false, false);
        // Linked through the channel and not the prop, so the zone is listed with the channel's
        // weights alone, which is where the check has to find it.
        pulled->AddZone(odd, 1);
        // Made without AttachToActor, so no deformer stands behind this channel; that gives the
        // first line of the log. The recording deformer was never given a base, and the zone "odd"
        // has a type the check does not accept, which give the other two.
        auto* loose = static_cast<QEDeformerPropParm*>(
            QEScene::CreateObject(QEDeformerPropParm::kID, &s.scene, nullptr));
        loose->IParm("loose", 1, 49, hip, 0);
        hip->AddParm(loose, false);
        ValidateFigureMagnets(figure);
    }
    QEUniverse::SetKorvuTempPath(BPath());
    // The hip's channel is reported before the chest's, from the root outwards. The separators are
    // part of the format: a space follows each line break except the last.
    EXPECT_EQ(FileText(temp.Path() + "/checkFigureMagnets.log"),
              "deformerPropChan loose is missing magnet deformer prop\r\n "
              "deformerPropChan mag missing base \r\n "
              "deformerPropChan mag missing has illegal zone prop odd\r\n");
}

}  // namespace qedeformerprop_test
