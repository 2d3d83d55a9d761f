// The wave deformer: its channels and what they set, the wave's shapes at known phase positions,
// radial and planar distances, the axis scales of the target's space, the weights, the place on
// the parent, the scene's creation with a zone, the block written, and the wave mesh moved and
// read by an outside reader.
#include "QEngine/QEWaveDeformerProp.h"

#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESphereZoneProp.h"
#include "QEngine/QEUniverse.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

void Identity(float m[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = r == c ? 1.0f : 0.0f;
}

// Both actors start at the identity, so a vertex's own coordinates are world coordinates and its
// distance from the wave's centre is simply its length. The expected numbers in the tests lean on
// that.
struct WaveTest : ::testing::Test {
    void SetUp() override
    {
        wave = static_cast<QEWaveDeformerProp*>(
            QEScene::CreateObject(QEWaveDeformerProp::kID, &fixture.scene, nullptr));
        ASSERT_NE(wave, nullptr);
        wave->IWaveDeformerProp();
        wave->SetInternalName("wave_1");
        wave->AddDeformerParms();
        fixture.scene.AddActorToEnd(wave, false, false);
        Apply();
        target = fixture.actor;
        Place(wave, 1.0f);
        Place(target, 1.0f);
    }
    // The channels' values into the prop's fields.
    void Apply()
    {
        for (int i = 1; i <= wave->GetParmList()->Count(); ++i)
            static_cast<QEParm*>(wave->GetParmList()->NthItem(i))->DoFunction(1.0f);
    }
    void Set(int code, float value)
    {
        QEParm* parm = wave->FindParmByCode(code);
        ASSERT_NE(parm, nullptr) << code;
        // A new channel value reaches the prop's field through DoFunction, so the channels are
        // applied before a test reads a field or deforms a vertex.
        parm->SetValueAllKeys(value);
        Apply();
    }
    // An actor at the origin of the world scaled by s.
    static void Place(QEActor3D* actor, float s)
    {
        Identity(actor->mWorldMatrix);
        Identity(actor->mFullWorldMatrix);
        for (int i = 0; i < 3; ++i)
            actor->mFullWorldMatrix[i][i] = s;
    }
    // How far a vertex at p moves along y, deformed at strength 1 with weight w.
    float MoveY(VERTEX p, float w = 1.0f)
    {
        // The copy is deformed in place while p keeps the rest position for the difference. One
        // weight is enough for one vertex, so the address of w serves as the weight array.
        // Movement along x or z does not show here.
        VERTEX v = p;
        wave->MungeVerts(&v, 1, 1.0f, nullptr, &w, target, nullptr);
        return v.y - p.y;
    }

    LayerScene fixture;
    QEWaveDeformerProp* wave = nullptr;
    QEActor3D* target = nullptr;
};

}  // namespace

TEST_F(WaveTest, ChannelsComeInOrderAndSetTheirFields)
{
    const int codes[] = {62, 50, 52, 53, 63, 51, 54, 55, 56, 57, 64, 10, 10, 2, 1, 3, 4, 5, 6};
    ASSERT_EQ(wave->GetParmList()->Count(), 19);
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(static_cast<QEParm*>(wave->GetParmList()->NthItem(i + 1))->GetChannelCode(), codes[i]) << i;
    EXPECT_EQ(wave->FindParmByCode(10)->GetValue(), 0.8f) << "code 10 finds the uniform scale first";
    // Items 12 and 13 both carry code 10 and the lookup by code stops at item 12, so the second is
    // fetched by its position. Its equal limits pin it to 0.6.
    QEParm* depth = static_cast<QEParm*>(wave->GetParmList()->NthItem(13));
    EXPECT_TRUE(depth->IsHidden());
    EXPECT_EQ(depth->GetMinValue(), 0.6f);
    EXPECT_EQ(depth->GetMaxValue(), 0.6f);
    EXPECT_STREQ(wave->FindParmByCode(62)->GetInternalName(), "Phase");
    EXPECT_STREQ(wave->FindParmByCode(63)->GetInternalName(), "Amp Noise");
    EXPECT_NE(wave->FindParmByCode(50)->mFlags & kParmForceLimits, 0u);
    EXPECT_EQ(wave->FindParmByCode(64)->mFlags & kParmForceLimits, 0u) << "the offset is not forced";

    EXPECT_EQ(wave->mAmplitude, 0.05f);
    EXPECT_EQ(wave->mWavelength, 0.25f);
    EXPECT_EQ(wave->mSinusoidalMix, 1.0f);
    EXPECT_EQ(wave->mOffset, 0.5f);
    Set(62, 0.75f);
    // One whole wave is 2 long in t, so a phase of 1 shifts the pattern by one full wave and 0.75
    // is kept as 1.5.
    EXPECT_EQ(wave->mPhase, 1.5f) << "the prop keeps twice the phase";
    // A wave channel on another actor sets nothing and breaks nothing.
    QEParm* stray =
        static_cast<QEParm*>(QEScene::CreateObject(QEWaveTurbulenceParm::kID, &fixture.scene, nullptr));
    ASSERT_NE(stray, nullptr);
    // Code 57 is a wave channel, but this one is bound to the target actor, so DoFunction finds no
    // wave deformer to write to.
    stray->IParm("Turbulence", 1, 57, fixture.actor, 0);
    stray->SetValueAllKeys(3.0f);
    stray->DoFunction(1.0f);
    EXPECT_EQ(wave->mTurbulence, 0.0f);
    delete stray;
}

TEST_F(WaveTest, DefaultWaveAtKnownPhasePositions)
{
    // k = 2 / 0.25 = 8: t = 0.5 at distance 0.0625, t = 1 at 0.125 (sinusoidal value 1).
    EXPECT_NEAR(MoveY({0.0625f, 0.0f, 0.0f}), 0.0f, 1e-6);
    // At t = 1 the curve (3 - 2t) * t * t gives 1; less the offset 0.5 and times twice the
    // amplitude, 0.1, that is 0.05.
    EXPECT_NEAR(MoveY({0.0f, 0.0f, 0.125f}), 0.05f, 1e-6);
    EXPECT_NEAR(MoveY({0.0f, 0.25f, 0.0f}), -0.05f, 1e-6) << "t = 2: the trough";
    EXPECT_EQ(MoveY({0.0f, 0.0f, 0.125f}, 0.0f), 0.0f) << "weight 0 never moves";
    // Phase 0.5 moves the pattern by half a wavelength.
    Set(62, 0.5f);
    // Phase 0.5 is kept as 1, so distance 0.125 goes from the crest at t = 1 to a trough, and
    // distance 0.25 from the trough at t = 2 to a crest.
    EXPECT_NEAR(MoveY({0.125f, 0.0f, 0.0f}), -0.05f, 1e-6);
    EXPECT_NEAR(MoveY({0.25f, 0.0f, 0.0f}), 0.05f, 1e-6);
    // Nothing without a target; null weights count as 1.
    VERTEX v{0.125f, 0.0f, 0.0f};
    wave->MungeVerts(&v, 1, 1.0f, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(v.y, 0.0f);
    Set(62, 0.0f);
    wave->MungeVerts(&v, 1, 0.5f, nullptr, nullptr, target, nullptr);
    EXPECT_NEAR(v.y, 0.025f, 1e-6) << "half strength";
}

TEST_F(WaveTest, ShapesOverOneWave)
{
    Set(54, 0.0f);
    struct Case {
        const char* shape;
        int mixCode;
        float stretch;
        double t;
        double expected;  // the displacement, amplitude 0.05
    };
    // t is folded into one wave of length 2 and mirrored about 1, so 1.25 reads like 0.75, and
    // both 1.75 and -0.25 read like 0.25. For the unstretched triangle the folded t is the height
    // itself: 0.25 gives 0.1 * (0.25 - 0.5) = -0.025. Stretch -1 holds the tested positions at the
    // trough, 1 at the crest.
    const Case cases[] = {
        {"square", 55, 0.0f, 0.25, -0.05},     {"square", 55, 0.0f, 0.75, 0.05},
        {"square", 55, 0.0f, 1.25, 0.05},      {"square", 55, 0.0f, 1.75, -0.05},
        {"square", 55, 0.0f, -0.25, -0.05},    {"triangular", 56, 0.0f, 0.25, -0.025},
        {"triangular", 56, 0.0f, 1.5, 0.0},    {"triangular", 56, -1.0f, 0.3, -0.05},
        {"triangular", 56, -1.0f, 0.9, -0.05}, {"triangular", 56, 1.0f, 0.3, 0.05},
        {"triangular", 56, 1.0f, 1.6, 0.05},   {"sinusoidal", 54, 0.0f, 0.25, 0.05 * 2 * (0.15625 - 0.5)},
    };
    for (const Case& c : cases) {
        // One mix is 1 and the other two are 0, so WaveValue returns a single pure shape. The
        // zeros matter because the case before may have left another mix at 1.
        for (int code : {54, 55, 56})
            Set(code, code == c.mixCode ? 1.0f : 0.0f);
        Set(53, c.stretch);
        EXPECT_NEAR(wave->WaveValue(c.t), c.expected, 1e-9)
            << c.shape << " stretch " << c.stretch << " t " << c.t;
    }
}

TEST_F(WaveTest, IrregularWavesStayWithinTheAmplitude)
{
    Set(54, 0.0f);
    Set(56, 1.0f);
    // Without frequency noise every half wave is 1 long in t.
    for (double t = 0.05; t < 6; t += 0.37)
        EXPECT_NEAR(wave->WaveValue(t), wave->WaveValue(t + 2.0), 1e-9) << t;
    Set(51, 0.8f);
    Set(63, 0.6f);
    double low = 1, high = -1;
    bool periodic = true;
    for (double t = -5; t < 5; t += 0.01) {
        const double v = wave->WaveValue(t);
        low = std::min(low, v);
        high = std::max(high, v);
        periodic = periodic && std::fabs(v - wave->WaveValue(t + 2.0)) < 1e-9;
    }
    EXPECT_GE(low, -0.05 - 1e-9);
    EXPECT_LE(high, 0.05 + 1e-9);
    EXPECT_LT(high, 0.05 - 1e-4) << "amplitude noise lowers the peaks";
    EXPECT_FALSE(periodic) << "frequency noise changes the half waves' lengths";
}

TEST_F(WaveTest, PlanarDistanceAndTheTargetsScale)
{
    // Radial: the distance from the centre; planar: from the prop's x = 0 plane only.
    const VERTEX p{0.125f, 0.3f, 0.7f};
    // p is about 0.772 from the centre, so t is about 6.17 and folds to 0.17, near the trough: the
    // move is about -0.042. The planar distance is x alone, 0.125, which gives t = 1 and the
    // crest.
    const float radial = MoveY(p);
    wave->mWaveType = QEWaveDeformerProp::kPlanar;
    EXPECT_NEAR(MoveY(p), 0.05f, 1e-6);
    EXPECT_GT(std::fabs(radial - 0.05f), 1e-3);
    // A target scaled by 2: the vertex moves 0.025 in its own space, 0.05 in the world.
    wave->mWaveType = QEWaveDeformerProp::kRadial;
    Place(target, 2.0f);
    // The scale counts twice: it doubles the distance, which makes t = 1, and the world move of
    // 0.05 is halved on its way back into the target's space.
    EXPECT_NEAR(MoveY({0.0625f, 0.0f, 0.0f}), 0.025f, 1e-6) << "world distance 0.125";
    // Turned so the prop's y axis is the target's x axis: the vertex moves along x.
    Place(target, 1.0f);
    MAT_Rotate('z', float(-M_PI / 2), wave->mFullWorldMatrix);
    // A turn about z leaves a point on the z axis where it is, so the vertex still sits on the
    // crest and just the direction of its move changes.
    VERTEX v{0.0f, 0.0f, 0.125f};
    wave->MungeVerts(&v, 1, 1.0f, nullptr, nullptr, target, nullptr);
    EXPECT_NEAR(std::fabs(v.x), 0.05f, 1e-6);
    EXPECT_NEAR(v.y, 0.0f, 1e-6);
}

TEST_F(WaveTest, TheScenePlacesANewDeformerWithItsZone)
{
    // The box is 2 by 4 by 1, so its largest extent is 4 along y; the deformer's scale and the
    // zone's are both taken from it. The positions 2 and 0.5 are the box's middle in y and z.
    target->mBoundsMin = {-1.0f, 0.0f, 0.0f};
    target->mBoundsMax = {1.0f, 4.0f, 1.0f};
    EXPECT_EQ(fixture.scene.AddDeformer(target, "other", 0x12345, 0), nullptr);
    EXPECT_EQ(fixture.scene.AddDeformer(nullptr, "wave", QEWaveDeformerProp::kID, 0), nullptr);
    QEDeformerProp* made =
        fixture.scene.AddDeformer(target, "Wave 1", QEWaveDeformerProp::kID, QESphereZoneProp::kID);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mParent, target);
    EXPECT_STREQ(made->GetInternalName(), "Wave 1");
    EXPECT_EQ(made->FindParmByCode(10)->GetValue(), 5.0f) << "1.25 x the largest extent 4";
    EXPECT_FLOAT_EQ(made->FindParmByCode(4)->GetValue(), -1.8f) << "just before the smallest x";
    EXPECT_EQ(made->FindParmByCode(5)->GetValue(), 2.0f);
    EXPECT_EQ(made->FindParmByCode(6)->GetValue(), 0.5f);
    ASSERT_EQ(made->mZones.Count(), 1);
    QEZoneProp* zone = made->mZones.NthItem(1);
    EXPECT_EQ(zone->mUseCount, 1);
    // The zone hangs on the target beside the deformer, not below the deformer, which refers to it
    // through mZones.
    EXPECT_EQ(zone->mParent, target);
    EXPECT_FLOAT_EQ(zone->FindParmByCode(10)->GetValue(), 3.2f) << "the zone's own place: 0.8 x 4";
}

TEST_F(WaveTest, TheBlockNamesTargetsZonesAndType)
{
    auto* zone =
        static_cast<QESphereZoneProp*>(QEScene::CreateObject(QESphereZoneProp::kID, &fixture.scene, nullptr));
    ASSERT_NE(zone, nullptr);
    zone->ISphereZoneProp();
    zone->SetInternalName("zone_1");
    fixture.scene.AddActorToEnd(zone, false, false);
    wave->AddZone(zone);
    wave->AttachToActor(target);
    wave->mWaveType = QEWaveDeformerProp::kPlanar;
    TempFolder folder;
    const std::string path = folder / "wave.txt";
    auto write = [&] {
        BFile file(path.c_str(), "w");
        EXPECT_TRUE(file.IsOpen());
        EXPECT_TRUE(wave->DoSave(&file));
    };
    write();
    std::string text = FileText(path);
    EXPECT_EQ(text.rfind("\nwaveDeformerProp wave_1\n\t{\n", 0), 0u) << text;
    const std::string tail = "\tdeformTarget chest\n\taddZone zone_1\n\twaveType 2\n\t}\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    // Without static props the block closes after the actor's lines.
    gIOFlags = kIOIdle | IO_NO_STATIC;
    write();
    // The flags are global, so they are put back right after the write; a later save would
    // otherwise leave out its static props too.
    gIOFlags = kIOIdle;
    text = FileText(path);
    EXPECT_EQ(text.find("waveType"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 3), "\t}\n") << text;
    wave->RemoveZone(zone);
}

TEST_F(WaveTest, TheWaveMeshMovedReadsInAnOutsideReader)
{
    wave->BuildGeom();
    ASSERT_NE(wave->mGeom, nullptr) << "the shipped wave2Sided.obj";
    EXPECT_EQ(wave->mEndPoint.y, 0.1f);
    // MungeVerts writes over the vertices it is given, so a copy is moved and the prop's own mesh
    // stays as loaded. The copy is freed on the skipped path as well as the normal one.
    GEOM* mesh = GEOM_Copy(wave->mGeom, 0);
    ASSERT_NE(mesh, nullptr);
    std::vector<VERTEX> before(mesh->verts, mesh->verts + mesh->numbVerts);
    wave->MungeVerts(mesh->verts, mesh->numbVerts, 1.0f, nullptr, nullptr, target, nullptr);
    // The test's own maximum: each vertex moved by the sinusoid of its distance.
    float hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const VERTEX& p : before) {
        const double d = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
        // 8 is 2 over the default wavelength 0.25. The remainder lies between 0 and 2 and is then
        // mirrored about 1: distance 0.1875 gives 1.5, which becomes 0.5.
        double f = std::fmod(8.0 * d, 2.0);
        if (f > 1.0)
            f = 2.0 - f;
        const double y = p.y + 0.1 * ((3 - 2 * f) * f * f - 0.5);
        hi[0] = std::max(hi[0], p.x);
        hi[1] = std::max(hi[1], float(y));
        hi[2] = std::max(hi[2], p.z);
    }
    if (!testtools::HaveTool("assimp")) {
        GEOM_Free(mesh);
        GTEST_SKIP() << "assimp-utils is not installed (tools/install-deps)";
    }
    TempFolder folder;
    const std::string path = folder / "wave.obj";
    GEOM_WriteWavefrontObjFile(path.c_str(), mesh);
    GEOM_Free(mesh);
    const testtools::ToolResult r = testtools::RunTool({"assimp", "info", path, "-r"}, 60);
    ASSERT_EQ(r.status, 0) << r.out;
    const size_t at = r.out.find("Maximum point");
    ASSERT_NE(at, std::string::npos) << r.out;
    float got[3] = {};
    // A space in the format matches any run of blanks, so padding in the tool's output does not
    // matter. Fewer than three numbers fail here, before got is compared.
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "Maximum point (%f %f %f)", &got[0], &got[1], &got[2]), 3)
        << r.out;
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(got[a], hi[a], 2e-5) << a;
}
