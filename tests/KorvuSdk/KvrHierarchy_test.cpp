// The scene's wrapper tree: building it twice, look-ups, channel lists, snapshots, weld goals,
// joint queries, IK chains, the zero pose for joint matrices, and the walk of the scene tree.
#include "MEngine/source/MEMaterial.h"
#include "Plugin/KorvuSdk/KvrActor.h"
#include "Plugin/KorvuSdk/KvrFigure.h"
#include "Plugin/KorvuSdk/KvrParm.h"
#include "Plugin/KorvuSdk/KvrSceneEnumerator.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QEJointParm.h"
#include "QEngine/QEOtherParms.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESmoothScaleParm.h"
#include "tests/KorvuSdk/AssertCounter.h"
#include "tests/KorvuSdk/SceneFixtures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr const char* kFigure = "Figure 1";

struct HierarchyTest : FigureSceneTest {
    QEActor3D* Engine(const char* name)
    {
        char figure[] = "Figure 1";
        std::string part = name;
        return scene.FindActorByInternalName(figure, part.data());
    }
    // Each figure and actor of no figure with its parent and children, as text.
    std::string Shape()
    {
        std::string out;
        auto actor = [&out](const KvrActor* a) {
            out += std::string(a->InternalName()) + "<" + (a->Parent() ? a->Parent()->InternalName() : "-") +
                   ">";
            for (const KvrActor* child : a->Children())
                out += std::string(" ") + child->InternalName();
            out += " parms " + std::to_string(a->Parms().size()) + "; ";
        };
        for (const KvrFigure* figure : scene.Figures()) {
            out += std::string("[") + figure->InternalName() + " root " +
                   figure->RootActorWrapper()->InternalName() + "] ";
            for (const KvrActor* a : figure->Actors())
                actor(a);
        }
        for (const KvrActor* a : scene.FreeActors())
            actor(a);
        return out;
    }
};

TEST_F(HierarchyTest, TheQueryBuildsTheTreeAndASecondQueryBuildsTheSameOne)
{
    EXPECT_EQ(scene.QueryActorByInternalName(kFigure, "chest"), nullptr) << "before any query";
    scene.QuerySceneHierarchy();
    EXPECT_FALSE(KvrActor::sdkQueryMode);
    KvrActor* chest = scene.QueryActorByInternalName(kFigure, "chest");
    KvrActor* hip = scene.QueryActorByInternalName(kFigure, "hip");
    ASSERT_NE(chest, nullptr);
    ASSERT_NE(hip, nullptr);
    EXPECT_EQ(chest->Type(), kSOBodyPart);
    EXPECT_EQ(chest->Actor(), Engine("chest"));
    EXPECT_EQ(chest->Parent(), hip);
    ASSERT_EQ(hip->Children().size(), 1u);
    EXPECT_EQ(hip->Children()[0], chest);
    size_t own = 0;
    for (MEMaterial* m = chest->Actor()->mMaterials; m; m = m->mNext)
        ++own;
    EXPECT_EQ(chest->Materials().size(), own);
    ASSERT_EQ(scene.Figures().size(), 1u);
    const KvrFigure* figure = scene.Figures()[0];
    EXPECT_EQ(figure->Type(), kSOFigure);
    KvrActor* body = scene.QueryActorByInternalName(kFigure, "BODY");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(figure->RootActorWrapper(), body) << "the root body part, the hip below it";
    EXPECT_EQ(hip->Parent(), body);
    EXPECT_EQ(figure->NumBodyParts(), static_cast<long>(figure->Actors().size()));
    EXPECT_EQ(figure->Materials().size(), 1u) << "the figure's material skin";
    EXPECT_EQ(scene.QueryActorByInternalName(kFigure, "nobody"), nullptr);
    EXPECT_EQ(scene.QueryActorByInternalName(nullptr, nullptr), nullptr);

    // The scene's camera and light are actors of no figure.
    long cameras = 0, lights = 0;
    for (KvrActor* a : scene.FreeActors()) {
        cameras += a->Type() == kSOCamera;
        lights += a->Type() == kSOLight;
        EXPECT_EQ(scene.QueryActorByInternalName(nullptr, a->InternalName()), a);
        EXPECT_EQ(scene.QueryActorByInternalName("", a->InternalName()), a);
    }
    EXPECT_EQ(cameras, 1);
    EXPECT_EQ(lights, 1);

    // Every channel wrapper in the actor's order; the test figure hides none.
    std::vector<QEParm*> channels;
    QEForEachChannel(chest->Actor(), [&](QEParm* p) { channels.push_back(p); });
    ASSERT_EQ(chest->Parms().size(), channels.size());
    for (size_t i = 0; i < channels.size(); ++i)
        EXPECT_EQ(chest->Parms()[i]->Parm(), channels[i]);
    for (const KvrActor* a : figure->Actors()) {
        bool hidden = false;
        QEForEachChannel(a->Actor(), [&](QEParm* p) { hidden = hidden || p->IsHidden(); });
        if (!hidden) {
            EXPECT_EQ(a->NumParms(), static_cast<long>(a->Parms().size())) << a->InternalName();
        }
    }

    const std::string first = Shape();
    scene.QuerySceneHierarchy();
    EXPECT_EQ(Shape(), first);
    EXPECT_NE(scene.QueryActorByInternalName(kFigure, "chest"), nullptr);
}

TEST_F(HierarchyTest, WrappersOutsideTheQueryCarryNoChannelsAndSnapshotTheActor)
{
    KvrActor chest;
    char figure[] = "Figure 1";
    char part[] = "chest";
    ASSERT_EQ(scene.GetActorByInternalName(figure, part, &chest), 0);
    EXPECT_TRUE(chest.Parms().empty());
    EXPECT_GT(chest.NumParms(), 0);
    QEActor3D* engine = Engine("chest");
    EXPECT_EQ(std::memcmp(chest.mMatrices[0], engine->mLocalMatrix, sizeof chest.mMatrices[0]), 0);
    EXPECT_EQ(std::memcmp(chest.mMatrices[2], engine->mScaleMatrix, sizeof chest.mMatrices[2]), 0);
    EXPECT_EQ(std::memcmp(chest.mMatrices[3], engine->mWorldMatrix, sizeof chest.mMatrices[3]), 0);
    EXPECT_EQ(chest.mOrigin[1], engine->mOrigin.y);
    EXPECT_EQ(chest.mWorldEndPoint[1], engine->mWorldEndPoint.y);
    EXPECT_EQ(chest.mGeom, engine->mGeom);
    EXPECT_EQ(chest.mEngineParent, Engine("hip"));
    EXPECT_EQ(chest.mChildCount, 0);

    KvrActor unbound;
    EXPECT_EQ(unbound.Type(), kSOUndetermined);
    EXPECT_EQ(unbound.mGeom, nullptr);
    EXPECT_EQ(unbound.mMatrices[3][3][3], 0.0f);
    EXPECT_EQ(unbound.NumParms(), 0);
    EXPECT_EQ(unbound.GetUnimeshVertsOffset(), 0);
    KvrParm parm;
    char yrot[] = "yrot";
    EXPECT_EQ(unbound.GetParmByInternalName(yrot, &parm), -2);
    EXPECT_EQ(chest.GetParmByInternalName(nullptr, &parm), -1);
    EXPECT_EQ(chest.GetParmByInternalName(yrot, nullptr), -1);
    ASSERT_EQ(chest.GetParmByInternalName(yrot, &parm), 0);
    EXPECT_STREQ(parm.InternalName(), "yrot");
    float x = 7, y = 7, z = 7;
    unbound.QueryJECenterPoint(x, y, z);
    unbound.QueryJEEndPoint(x, y, z);
    unbound.QueryJEOrientation(x, y, z);
    EXPECT_EQ(x + y + z, 21.0f);

    KvrCamera camera = scene.CurrentCamera();
    EXPECT_EQ(camera.Type(), kSOCamera);
    EXPECT_EQ(camera.Actor(), reinterpret_cast<QEActor3D*>(scene.EngineScene()->mCurrentCamera));
    EXPECT_TRUE(camera.Parms().empty());

    KvrLight light(scene.EngineScene()->mLightList.NthItem(1));
    EXPECT_EQ(light.Type(), kSOLight);
    EXPECT_GE(light.LightType(), 0);
    float r = -1, g = -1, b = -1, i = -1;
    EXPECT_EQ(light.GetLightColor(&r, &g, &b, &i), 0);
    EXPECT_GE(r, 0.0f);
    EXPECT_EQ(light.LightPosition()[1], light.Actor()->mWorldMatrix[3][1]);
    EXPECT_EQ(KvrLight().LightType(), -1);
    EXPECT_EQ(KvrLight().GetLightColor(&r, &g, &b, &i), -1);
    EXPECT_EQ(KvrLight().FalloffStart(), 0.0f);
}

TEST_F(HierarchyTest, WeldGoalsStopAtEightSlots)
{
    QEActor3D* chest = Engine("chest");
    QEActor3D* hip = Engine("hip");
    chest->mWeldGoals.actors[0] = hip;
    chest->mWeldGoals.count = 9;  // more than the slots: the wrapper must not read beyond them
    KvrActor wrapper(chest);
    EXPECT_EQ(wrapper.NumWeldGoalActors(), 9);
    EXPECT_STREQ(wrapper.WeldGoalActorInternalName(0), hip->GetInternalName());
    EXPECT_EQ(wrapper.WeldGoalActorInternalName(1), nullptr) << "an empty slot";
    EXPECT_EQ(wrapper.WeldGoalActorInternalName(8), nullptr);
    EXPECT_EQ(wrapper.WeldGoals(8), nullptr);
    chest->mWeldGoals.count = 1;
    EXPECT_EQ(wrapper.WeldGoalActorInternalName(1), nullptr) << "beyond the count";
    chest->mWeldGoals.actors[0] = nullptr;
    chest->mWeldGoals.count = 0;
}

TEST_F(HierarchyTest, JointQueriesAnswerOnlyForTheirChannelKinds)
{
    QEActor3D* chest = Engine("chest");
    const float centre[3] = {0, 0, 0};
    const char* names[] = {"jointz", "twistx", "twisty", "twistz"};
    for (int code : {32, 33, 34, 35}) {
        auto* joint =
            dynamic_cast<QEJointParm*>(QEScene::CreateObject(0x58002f, scene.EngineScene(), nullptr));
        ASSERT_NE(joint, nullptr);
        joint->IJoint(Engine("hip"), names[code - 32], 1, code, chest, 0, nullptr, centre, 270, 180, 90, 0,
                      0.0f, 0.1f);
        joint->SetInternalName(names[code - 32]);
        joint->mWeights.assign(static_cast<size_t>(chest->mGeom->numbVerts), code * 0.01f);
        joint->mTwistStart = static_cast<float>(code);
        joint->mTwistEnd = code + 0.5f;
        chest->AddParm(joint);
    }
    auto* smooth =
        dynamic_cast<QESmoothScaleParm*>(QEScene::CreateObject(0x38002d, scene.EngineScene(), nullptr));
    ASSERT_NE(smooth, nullptr);
    smooth->ISmoothScale(Engine("hip"), "smooth", 1, 36, chest, 0, nullptr, centre, 1, 1, 2, 3, 4);
    chest->AddParm(smooth);
    QESimpleFloatParm* special[2] = {};
    for (int i = 0; i < 2; ++i) {
        special[i] =
            dynamic_cast<QESimpleFloatParm*>(QEScene::CreateObject(0x80087, scene.EngineScene(), nullptr));
        ASSERT_NE(special[i], nullptr);
        special[i]->IParm(i ? "special3" : "special2", 1, 103, chest, 0);
        special[i]->mSubType = 2 + i;
        chest->AddParm(special[i]);
    }
    const float z[4] = {smooth->mZones4[0], smooth->mZones4[1], smooth->mZones4[2], smooth->mZones4[3]};

    scene.QuerySceneHierarchy();
    KvrActor* wrapper = scene.QueryActorByInternalName(kFigure, "chest");
    ASSERT_NE(wrapper, nullptr);
    for (int code : {32, 33, 34, 35}) {
        SCOPED_TRACE(code);
        KvrParm* parm = wrapper->QueryFirstParmByCode(code);
        ASSERT_NE(parm, nullptr);
        float start = -1, end = -1;
        const bool twist = code >= 33;
        EXPECT_EQ(wrapper->QueryJETwist(parm, start, end), twist);
        EXPECT_EQ(start, twist ? static_cast<float>(code) : -1.0f);
        EXPECT_EQ(end, twist ? code + 0.5f : -1.0f);
        float a = -1, b = -1, c = -1, d = -1;
        EXPECT_FALSE(wrapper->QueryJESmoothScale(parm, a, b, c, d));
        EXPECT_EQ(a + b + c + d, -4.0f) << "outputs untouched";
        float angles[4];
        EXPECT_TRUE(wrapper->QueryJEJointAngles(code, angles[0], angles[1], angles[2], angles[3]));
        std::vector<float> weights;
        ASSERT_TRUE(wrapper->QueryJEJointVertexWeights(code, weights));
        ASSERT_EQ(weights.size(), static_cast<size_t>(chest->mGeom->numbVerts));
        EXPECT_EQ(weights.back(), code * 0.01f);
        std::vector<KvrParm*> all{nullptr, nullptr};
        EXPECT_EQ(wrapper->QueryAllParmsByCode(code, all), 1);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0], parm);
    }
    float s = -1, e = -1;
    EXPECT_FALSE(wrapper->QueryJETwist(nullptr, s, e));
    EXPECT_FALSE(wrapper->QueryJETwist(wrapper->QueryFirstParmByCode(36), s, e));
    float a = -1, b = -1, c = -1, d = -1;
    ASSERT_TRUE(wrapper->QueryJESmoothScale(wrapper->QueryFirstParmByCode(36), a, b, c, d));
    EXPECT_EQ(a, z[2]);
    EXPECT_EQ(b, z[3]);
    EXPECT_EQ(c, z[1]);
    EXPECT_EQ(d, z[0]);
    float angles[4];
    EXPECT_FALSE(wrapper->QueryJEJointAngles(99, angles[0], angles[1], angles[2], angles[3]));
    std::vector<float> weights{1.0f};
    EXPECT_FALSE(wrapper->QueryJEJointVertexWeights(30, weights)) << "no joint of that code";
    EXPECT_TRUE(weights.empty());
    EXPECT_EQ(wrapper->QueryFirstParmByCode(99), nullptr);
    ASSERT_NE(wrapper->QuerySpecialSimpleParmByType(3), nullptr);
    EXPECT_EQ(wrapper->QuerySpecialSimpleParmByType(3)->Parm(), special[1]);
    EXPECT_EQ(wrapper->QuerySpecialSimpleParmByType(2)->Parm(), special[0]);
    EXPECT_EQ(wrapper->QuerySpecialSimpleParmByType(4), nullptr);
    std::vector<KvrParm*> none{nullptr};
    EXPECT_EQ(wrapper->QueryAllParmsByCode(99, none), 0);
    EXPECT_TRUE(none.empty());
}

TEST_F(HierarchyTest, FiguresAnswerTheirRootAndIkChains)
{
    QEFigure* engine = scene.EngineScene()->GetFigureByInternalName(kFigure);
    ASSERT_NE(engine, nullptr);
    QEInkyChain* chain = engine->GetInkyChain(engine->NewInkyChain());
    ASSERT_NE(chain, nullptr);
    chain->SetName("spine");
    engine->AddActorToInkyChain(chain, Engine("hip"), 0);
    engine->AddActorToInkyChain(chain, Engine("chest"), 1);
    scene.QuerySceneHierarchy();
    KvrFigure* figure = scene.Figures()[0];
    KvrActor* hip = scene.QueryActorByInternalName(kFigure, "hip");
    KvrActor* chest = scene.QueryActorByInternalName(kFigure, "chest");

    KvrActor root;
    EXPECT_EQ(figure->GetRootActor(nullptr), -1);
    EXPECT_EQ(KvrFigure().GetRootActor(&root), -2);
    ASSERT_EQ(figure->GetRootActor(&root), 0);
    EXPECT_EQ(root.Actor(), Engine("BODY"));
    EXPECT_TRUE(root.Parms().empty());

    ASSERT_EQ(figure->GetNumIkChains(), engine->mNumInkyChains);
    const int last = static_cast<int>(figure->GetNumIkChains()) - 1;
    EXPECT_STREQ(figure->GetIkChainName(last), "spine");
    EXPECT_EQ(figure->GetIkChainName(last + 1), nullptr);
    std::vector<KvrActor*> actors{nullptr};
    figure->GetIKChainActors(last, actors);
    std::vector<KvrActor*> expected;
    for (int i = 0; i < chain->GetNumberLinks(); ++i)
        expected.push_back(chain->GetLinkData(i) == Engine("hip") ? hip : chest);
    expected.push_back(chest);
    EXPECT_EQ(actors, expected);
    figure->GetIKChainActors(last + 1, actors);
    EXPECT_TRUE(actors.empty());

    EXPECT_EQ(figure->QueryActorNonIKParent(chest), hip);
    KvrActor* body = scene.QueryActorByInternalName(kFigure, "BODY");
    EXPECT_EQ(figure->QueryActorNonIKParent(hip), body);
    EXPECT_EQ(figure->QueryActorNonIKParent(body), nullptr) << "the root hangs from no figure actor";
    EXPECT_EQ(figure->QueryActorNonIKParent(nullptr), nullptr);
    Engine("chest")->mNonInkyParent = Engine("chest");
    EXPECT_EQ(figure->QueryActorNonIKParent(chest), chest);
    // A parent outside the figure's wrappers: null after an internal check.
    QEActor3D* camera = reinterpret_cast<QEActor3D*>(scene.EngineScene()->mCurrentCamera);
    Engine("chest")->mNonInkyParent = camera;
    const unsigned long before = FailedInternalChecks();
    EXPECT_EQ(figure->QueryActorNonIKParent(chest), nullptr);
    EXPECT_EQ(FailedInternalChecks(), before + 1);
    Engine("chest")->mNonInkyParent = nullptr;
    // A chain link without wrapper is reported and skipped.
    chain->SetLinkData(0, camera);
    figure->GetIKChainActors(last, actors);
    EXPECT_EQ(FailedInternalChecks(), before + 2);
    EXPECT_EQ(actors.size(), expected.size() - 1);
}

TEST_F(HierarchyTest, JointMatricesAreReadInTheZeroPoseAndThePoseComesBack)
{
    scene.QuerySceneHierarchy();
    KvrActor* chest = scene.QueryActorByInternalName(kFigure, "chest");
    float zero[4][4];
    std::memcpy(zero, chest->mMatrices[3], sizeof zero);

    char figureName[] = "Figure 1";
    char part[] = "chest";
    char channel[] = "yrot";
    KvrActor bound;
    ASSERT_EQ(scene.GetActorByInternalName(figureName, part, &bound), 0);
    KvrParm yrot;
    ASSERT_EQ(bound.GetParmByInternalName(channel, &yrot), 0);
    std::vector<_Kvrkey> keys{{0, 1, 30.0f}, {2, 1, 40.0f}};
    yrot.SetKeys(keys);
    ASSERT_EQ(scene.SetFrame(1.0f), 0);
    QEActor3D* engine = chest->Actor();
    float posed[4][4];
    std::memcpy(posed, engine->mWorldMatrix, sizeof posed);
    const float posedValue = yrot.CurrentValue();
    ASSERT_NE(posed[0][2], zero[0][2]);

    KvrFigure* figure = scene.Figures()[0];
    figure->BeginQueryJointMatrices();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(chest->mMatrices[3][r][c], zero[r][c], 1e-5f) << r << c;
    figure->EndQueryJointMatrices();
    EXPECT_EQ(std::memcmp(engine->mWorldMatrix, posed, sizeof posed), 0);
    EXPECT_EQ(yrot.CurrentValue(), posedValue);
    std::vector<_Kvrkey> after;
    yrot.GetKeys(after);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].value, 30.0f);
    EXPECT_EQ(after[1].value, 40.0f);
    const unsigned long before = FailedInternalChecks();
    KvrFigure().BeginQueryJointMatrices();  // unbound: nothing but the check
    KvrFigure().EndQueryJointMatrices();
    EXPECT_EQ(FailedInternalChecks(), before + 2);
}

// Records every call as text; one call can be made to answer a code.
struct Recorder : KvrSceneEnumerator {
    long Note(const std::string& what, const char* name = "")
    {
        calls.push_back(what + " " + name);
        return what == stopAt ? stopCode : 0;
    }
    long BeginScene(const KvrScene*) override { return Note("BeginScene"); }
    long EndScene(const KvrScene*) override { return Note("EndScene"); }
    long BeginFigure(const KvrFigure& f) override { return Note("BeginFigure", f.InternalName()); }
    long EndFigure(const KvrFigure& f) override { return Note("EndFigure", f.InternalName()); }
    long BeginBodyPart(const KvrBodyPart& a) override { return Note("BeginBodyPart", a.InternalName()); }
    long EndBodyPart(const KvrBodyPart& a) override { return Note("EndBodyPart", a.InternalName()); }
    long BeginProp(const KvrProp& a) override { return Note("BeginProp", a.InternalName()); }
    long EndProp(const KvrProp& a) override { return Note("EndProp", a.InternalName()); }
    long BeginLight(const KvrLight& a) override { return Note("BeginLight", a.InternalName()); }
    long EndLight(const KvrLight& a) override { return Note("EndLight", a.InternalName()); }
    long BeginCamera(const KvrCamera& a) override { return Note("BeginCamera", a.InternalName()); }
    long EndCamera(const KvrCamera& a) override { return Note("EndCamera", a.InternalName()); }
    long BeginParms(const KvrActor& a) override
    {
        EXPECT_TRUE(a.Parms().empty());
        return Note("BeginParms", a.InternalName());
    }
    long Parm(KvrParm& p) override { return Note("Parm", p.InternalName()); }
    long EndParms(const KvrActor& a) override { return Note("EndParms", a.InternalName()); }
    size_t Count(const std::string& prefix) const
    {
        size_t n = 0;
        for (const std::string& c : calls)
            n += c.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    std::vector<std::string> calls;
    std::string stopAt;
    long stopCode = 0;
};

TEST_F(HierarchyTest, TheSceneWalkReportsEveryObjectAndStopsAtTheFirstNonZeroAnswer)
{
    Recorder all;
    ASSERT_EQ(scene.EnumerateScene(&all), 0);
    ASSERT_GE(all.calls.size(), 4u);
    EXPECT_EQ(all.calls.front(), "BeginScene ");
    EXPECT_EQ(all.calls.back(), "EndScene ");
    EXPECT_EQ(all.Count("BeginFigure Figure 1"), 1u);
    EXPECT_EQ(all.Count("EndFigure Figure 1"), 1u);
    EXPECT_EQ(all.Count("BeginBodyPart chest:1"), 1u);
    EXPECT_EQ(all.Count("EndBodyPart chest:1"), 1u);
    EXPECT_EQ(all.Count("BeginCamera"), 1u);
    EXPECT_EQ(all.Count("BeginLight"), 1u);
    // The chest's calls lie within the hip's, and within the figure's.
    auto at = [&](const std::string& call) {
        for (size_t i = 0; i < all.calls.size(); ++i) {
            if (all.calls[i] == call)
                return i;
        }
        return all.calls.size();
    };
    EXPECT_LT(at("BeginFigure Figure 1"), at("BeginBodyPart hip:1"));
    EXPECT_LT(at("BeginBodyPart hip:1"), at("BeginParms hip:1"));
    EXPECT_LT(at("EndParms hip:1"), at("BeginBodyPart chest:1"));
    EXPECT_LT(at("EndBodyPart chest:1"), at("EndBodyPart hip:1"));
    EXPECT_LT(at("EndBodyPart hip:1"), at("EndFigure Figure 1"));
    size_t channels = 0;
    QEForEachChannel(Engine("chest"), [&](QEParm*) { ++channels; });
    EXPECT_EQ(at("EndParms chest:1") - at("BeginParms chest:1") - 1, channels);
    EXPECT_EQ(all.calls[at("BeginParms chest:1") + 1].substr(0, 5), "Parm ");

    Recorder stopped;
    stopped.stopAt = "BeginFigure";
    stopped.stopCode = 5;
    EXPECT_EQ(scene.EnumerateScene(&stopped), 5);
    EXPECT_EQ(stopped.calls.back(), "BeginFigure Figure 1");
    EXPECT_EQ(stopped.Count("BeginBodyPart"), 0u);
    EXPECT_EQ(stopped.Count("End"), 0u);

    EXPECT_EQ(scene.EnumerateScene(nullptr), -1);
}

}  // namespace
