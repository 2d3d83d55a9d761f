// Channel wrappers: the defaults of an unbound wrapper, keys handed over and back, values set at
// fractional frames, the owner marked dirty, and the type codes of the engine kinds.
#include "Plugin/KorvuSdk/KvrParm.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEParm.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/SceneFixtures.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

std::vector<int> Frames(const std::vector<_Kvrkey>& keys)
{
    std::vector<int> frames;
    for (const _Kvrkey& k : keys)
        frames.push_back(k.frame);
    return frames;
}

struct ParmTest : ::testing::Test {
    // A recording actor in the scene that logs its ApplyParms, with one plain channel.
    ParmTest()
    {
        actor = new RecordingActor("rec", &log, QESceneObject::kBodyPartID, &s.scene);
        s.scene.AddActorToEnd(actor, false, false);
        s.actors.push_back(actor);
        channel = s.Channel("dial", actor);
    }
    LayerScene s{30};
    CallLog log;
    RecordingActor* actor = nullptr;
    QEParm* channel = nullptr;
};

TEST(KvrParmUnbound, AnswersTheFixedDefaults)
{
    KvrParm parm;
    EXPECT_EQ(parm.Type(), kSOParm);
    EXPECT_EQ(parm.Parm(), nullptr);
    EXPECT_EQ(parm.MinValue(), -1000000.0f);
    EXPECT_EQ(parm.MaxValue(), 1000000.0f);
    EXPECT_EQ(parm.CurrentValue(), 0.0f);
    EXPECT_FALSE(parm.IsAnimated());
    EXPECT_FALSE(parm.IsHidden());
    EXPECT_EQ(parm.GetNumberKeys(), 0);
    EXPECT_FALSE(parm.IsKeyFrame(0));
    EXPECT_EQ(parm.RegisterOverrideCallback(nullptr), nullptr);
    float value = 42.0f;
    parm.GetFrameValue(3.0f, value);
    EXPECT_EQ(value, 42.0f);
    std::vector<_Kvrkey> keys{{1, 1, 2.0f}};
    parm.GetKeys(keys);
    EXPECT_TRUE(keys.empty());
    keys.push_back({1, 1, 2.0f});
    parm.SetKeys(keys);
    parm.SetFrameValue(1.0f, 1.0f);
    parm.SetDirty();
    EXPECT_STREQ(parm.InternalName(), "");
}

TEST_F(ParmTest, BindingCopiesTheNamesAndLimits)
{
    channel->SetName("Dial Name");
    channel->mMinValue = -2.0f;
    channel->mMaxValue = 3.0f;
    KvrParm parm(channel);
    EXPECT_EQ(parm.Type(), kSOParm);
    EXPECT_STREQ(parm.InternalName(), "dial");
    EXPECT_STREQ(parm.ExternalName(), "Dial Name");
    EXPECT_EQ(parm.MinValue(), -2.0f);
    EXPECT_EQ(parm.MaxValue(), 3.0f);
    EXPECT_EQ(parm.RegisterOverrideCallback(nullptr), channel);
}

TEST_F(ParmTest, SetKeysReplacesTheKeysAndGetKeysHandsThemBack)
{
    KvrParm parm(channel);
    std::vector<_Kvrkey> keys{{0, 1, 2.0f}, {5, 1, 7.0f}, {9, 1, -1.0f}};
    parm.SetKeys(keys);
    std::vector<_Kvrkey> back;
    parm.GetKeys(back);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(Frames(back), (std::vector<int>{0, 5, 9}));
    EXPECT_EQ(back[1].value, 7.0f);
    EXPECT_EQ(back[1].flags, 1);
    EXPECT_EQ(parm.GetNumberKeys(), 3);
    EXPECT_TRUE(parm.IsKeyFrame(5));
    EXPECT_FALSE(parm.IsKeyFrame(4));
    float v = 0.0f;
    parm.GetFrameValue(5.0f, v);
    EXPECT_FLOAT_EQ(v, 7.0f);

    // The same vector back changes nothing.
    parm.SetKeys(back);
    std::vector<_Kvrkey> again;
    parm.GetKeys(again);
    ASSERT_EQ(again.size(), back.size());
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].frame, back[i].frame);
        EXPECT_EQ(again[i].flags, back[i].flags);
        EXPECT_EQ(again[i].value, back[i].value);
    }
}

TEST_F(ParmTest, AnEmptyKeyListClearsTheKeysStillDropsTheCachesAndTellsTheActor)
{
    KvrParm parm(channel);
    std::vector<_Kvrkey> keyed{{3, 1, 2.0f}, {6, 1, 4.0f}};
    parm.SetKeys(keyed);
    channel->mRotCache.reset(new float[4]());
    channel->mRotCacheFirst = 0;
    channel->mRotCacheLast = 3;
    ASSERT_TRUE(channel->AllocCacheArray());
    actor->SetClean();
    log.clear();
    std::vector<_Kvrkey> none;
    parm.SetKeys(none);
    // A base key store always keeps the one key that holds its value; no key of the list stays.
    EXPECT_LE(parm.GetNumberKeys(), 1);
    EXPECT_FALSE(parm.IsKeyFrame(3));
    EXPECT_FALSE(parm.IsKeyFrame(6));
    std::vector<_Kvrkey> back;
    parm.GetKeys(back);
    EXPECT_LE(back.size(), 1u);
    EXPECT_EQ(channel->mRotCache, nullptr);
    EXPECT_EQ(channel->mRotCacheFirst, -1);
    EXPECT_EQ(channel->mRotCacheLast, -1);
    EXPECT_EQ(channel->mCache, nullptr);
    EXPECT_TRUE(actor->mFlags & kActorKeysChanged);
    EXPECT_TRUE(actor->CheckValuesChanged());
    EXPECT_EQ(log, (CallLog{"apply:rec"}));
}

TEST_F(ParmTest, FractionalFramesAreTruncatedTowardsZero)
{
    KvrParm parm(channel);
    struct Row {
        float frame;
        int keyed;
        float value;
    };
    for (const Row& row : {Row{2.9f, 2, 0.75f}, Row{-0.5f, 0, 0.25f}}) {
        SCOPED_TRACE(row.frame);
        parm.SetFrameValue(row.frame, row.value);
        EXPECT_TRUE(parm.IsKeyFrame(row.keyed));
        float v = 0.0f;
        parm.GetFrameValue(static_cast<float>(row.keyed), v);
        EXPECT_FLOAT_EQ(v, row.value);
    }
    EXPECT_FALSE(parm.IsKeyFrame(3));
}

TEST_F(ParmTest, SetDirtyMarksTheActorThatAppliesTheChange)
{
    QEActor3D* child = s.NewActor("hand");
    QEParm* childChannel = s.Channel("grip", child);
    child->mParent = actor;
    KvrParm(childChannel).SetDirty();
    EXPECT_TRUE(actor->mFlags & kActorNeedsApply);
    EXPECT_FALSE(child->mFlags & kActorNeedsApply);

    actor->mFlags &= ~kActorNeedsApply;
    actor->SetInternalName("UNIVERSE");
    KvrParm(childChannel).SetDirty();
    EXPECT_TRUE(child->mFlags & kActorNeedsApply);
    EXPECT_FALSE(actor->mFlags & kActorNeedsApply);
    child->mParent = nullptr;

    log.clear();
    s.scene.ApplyParmsMarkedActors();
    EXPECT_FALSE(child->mFlags & kActorNeedsApply);
}

TEST_F(ParmTest, TheTypeCodeFollowsTheEngineKind)
{
    struct Row {
        QESceneObject::ID id;
        bool clothChannel;
        E_SO_TYPE expected;
    };
    const Row rows[] = {
        {QESceneObject::kBodyPartID, false, kSOBodyPart},
        {QESceneObject::kPropID, false, kSOProp},
        {0x10C0076, false, kSOHairProp},
        {QESceneObject::kPropID, true, kSOClothProp},
        {0x10C0076, true, kSOClothProp},
        {QESceneObject::kCameraID, false, kSOCamera},
        {QESceneObject::kLightID, false, kSOLight},
        {QESceneObject::kFigureID, false, kSOUndetermined},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        QEActor3D* object = new QEActor3D(row.id, &s.scene, nullptr);
        object->SetInternalName("thing");
        s.scene.AddActorToEnd(object, false, false);
        s.actors.push_back(object);
        if (row.clothChannel) {
            QEParm* cloth = new QEParm(0x80001, &s.scene, nullptr);
            cloth->IParm("cloth", 0, 91, object, 0);
            object->AddParm(cloth);
        }
        KvrSceneObject wrapper;
        EXPECT_EQ(wrapper.Type(), kSOUndetermined);
        wrapper.SetTypeByQEType(object);
        EXPECT_EQ(wrapper.Type(), row.expected);
    }
    KvrSceneObject wrapper;
    wrapper.SetTypeByQEType(channel);
    EXPECT_EQ(wrapper.Type(), kSOParm);
    wrapper.SetTypeByQEType(nullptr);
    EXPECT_EQ(wrapper.Type(), kSOUndetermined);
}

}  // namespace
