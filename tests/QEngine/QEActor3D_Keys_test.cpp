// Actor-wide keys: ranges of interpolation types and breaks in the base or the current layer's
// key lists, deleting and adding keys at the current frame, merging keys and unique channel names.
#include "QEngine/QEActor3D.h"

#include "MEngine/source/MEMaterial.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEJointParm.h"
#include "QEngine/QEKeyFrameLayer.h"
#include "QEngine/QEMaterialParm.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/LayerFixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Keys of the channel's base list by SetValue at each frame.
void KeyAt(LayerScene& s, QEParm* p, const std::vector<int>& frames)
{
    // The frame is set before the value because SetValue keys at the scene's current frame. Each
    // key's value equals its frame number, so the key at frame 20 holds 20.
    for (int f : frames) {
        s.Frame(static_cast<float>(f));
        p->SetValue(static_cast<float>(f));
    }
}

std::vector<int> LinearFrames(const QEInterp* interp)
{
    // A null list and a list without linear keys both give an empty result, so an empty result
    // alone doesn't show that a list exists.
    std::vector<int> frames;
    for (int k = 0; interp != nullptr && k < interp->GetNumbKeys(); ++k) {
        if (interp->GetKey(k)->flags & kKeyLinear)
            frames.push_back(interp->GetKey(k)->frame);
    }
    return frames;
}

TEST(QEActor3DKeys, RangesGoToTheCurrentLayersKeysShiftedByItsStart)
{
    LayerScene s{40};
    QEParm* layered = s.Channel("layered");
    QEParm* plain = s.Channel("plain");
    KeyAt(s, layered, {0, 10, 20, 30});
    KeyAt(s, plain, {0, 10, 20, 30});
    QEKeyFrameLayer* layer = s.Layers().CreateNewLayer();
    // With start 5, a layer frame is the scene frame minus 5. The layer keys 0, 5, 10, 15 and 20
    // lie at scene frames 5 to 25, and the range 10 to 20 becomes layer frames 5 to 15, both ends
    // included.
    layer->SetStartFrame(5);
    s.Layers().SetCurrentLayer(layer);
    QELayerInterp* li = LayerScene::Keyed(layer, layered, {{0, 1}, {5, 2}, {10, 3}, {15, 4}, {20, 5}});
    s.actor->SetRangeLinear(10, 20);
    EXPECT_EQ(LinearFrames(li), (std::vector<int>{5, 10, 15}));  // scene frames 10 .. 20
    // The base list has keys at 10 and 20, inside the range, yet the current layer takes the
    // change in its place.
    EXPECT_EQ(LinearFrames(layered->GetInterp()), std::vector<int>{});
    EXPECT_EQ(LinearFrames(plain->GetInterp()), std::vector<int>{});  // no key list in the layer
    EXPECT_TRUE(s.actor->mFlags & kActorKeysChanged);

    // The break at scene frame 12 is layer frame 7.
    li->SetKeyFrame(7, 1.5f);
    s.actor->SetRangeBreak(12, true);
    EXPECT_TRUE(li->IsBrokenFrame(7));
    s.actor->SetRangeBreak(12, true);  // already broken: stays
    EXPECT_TRUE(li->IsBrokenFrame(7));
    s.actor->SetRangeBreak(12, false);
    EXPECT_FALSE(li->IsBrokenFrame(7));

    // Without a current layer the base lists.
    s.Layers().SetCurrentLayer(static_cast<QEAnimationLayer*>(nullptr));
    // No start shift applies now: of the base keys 0, 10, 20 and 30, just 10 and 20 fall in the
    // range.
    s.actor->SetRangeLinear(10, 20);
    EXPECT_EQ(LinearFrames(plain->GetInterp()), (std::vector<int>{10, 20}));
    // The range covers all four keys, and constant replaces the linear type set above instead of
    // adding to it.
    s.actor->SetRangeConstant(0, 40);
    EXPECT_EQ(LinearFrames(plain->GetInterp()), std::vector<int>{});
    EXPECT_TRUE(plain->GetInterp()->GetKey(0)->flags & kKeyConstant);
}

TEST(QEActor3DKeys, KeysAtTheCurrentFrame)
{
    LayerScene s{20};
    s.actor->AddStandardParms(nullptr);
    QEParm* joint = dynamic_cast<QEParm*>(QEScene::CreateObject(0x58002f, &s.scene, nullptr));
    ASSERT_NE(joint, nullptr);
    joint->IParm("jointx", 1, 30, s.actor, 0);
    s.actor->AddParm(joint, true);

    // Keys land on whole frames with the fraction dropped: 7.9 gives frame 7, not 8.
    s.Frame(7.9f);
    // Cleaning comes before keying, so the changed flag expected below is owed to the key call and
    // not to the setup.
    s.actor->SetClean();
    s.actor->AddKeyRotsTransOnly();
    EXPECT_TRUE(s.actor->mFlags & kActorKeysChanged);
    for (int code = 1; code <= 10; ++code) {
        QEParm* p = s.actor->FindParmByCode(code);
        ASSERT_NE(p, nullptr) << code;
        // FindKeyIndex is negative when no key sits on the frame; index 0 is a valid hit.
        const bool keyed = p->GetInterp()->FindKeyIndex(7) >= 0;
        EXPECT_EQ(keyed, code <= 6) << code;  // rotations 1-3, translations 4-6; no scales
    }
    // The joint channel, with code 30, belongs to the same actor but gets no key from this call.
    EXPECT_LT(joint->GetInterp()->FindKeyIndex(7), 0);

    // Deleting at 7.9 deletes the keys at frame 7.
    s.actor->DeleteKey(false);
    for (int code = 1; code <= 6; ++code)
        EXPECT_LT(s.actor->FindParmByCode(code)->GetInterp()->FindKeyIndex(7), 0) << code;
}

TEST(QEActor3DKeys, MergingKeepsFlagsUnlessTheStyleIsLocked)
{
    LayerScene s{20};
    QEParm* p = s.Channel("p");
    KeyAt(s, p, {0, 4, 8});
    // A range of one frame marks just the middle key, so the flag can be followed through the
    // merge.
    p->GetInterp()->SetRangeLinear(4, 4);
    QEInterp merged(true);
    // The offset 2 is added to each source frame: 0, 4 and 8 arrive as 2, 6 and 10.
    MergeActorInterpKeys(&merged, p->GetInterp(), 2, true);
    ASSERT_EQ(merged.GetNumbKeys(), 3);
    EXPECT_EQ(merged.GetKey(1)->frame, 6);
    EXPECT_TRUE(merged.GetKey(1)->flags & kKeyLinear);
    MergeActorInterpKeys(&merged, nullptr, 0, true);  // nothing to merge
    EXPECT_EQ(merged.GetNumbKeys(), 3);

    QEInterp locked(true);
    // The flag is set on the source list; the keys still arrive, but the linear type is not
    // carried over.
    p->GetInterp()->mFlags |= kInterpKeepTypes;
    qeMergeInterpKeys(p, &locked);
    ASSERT_EQ(locked.GetNumbKeys(), 3);
    EXPECT_FALSE(locked.GetKey(1)->flags & kKeyLinear);
    // The lock is lifted first, so hiding the channel is the one thing that differs from an
    // ordinary merge.
    p->GetInterp()->mFlags &= ~kInterpKeepTypes;
    QEInterp hidden(true);
    p->SetHidden(1);
    qeMergeInterpKeys(p, &hidden);
    EXPECT_EQ(hidden.GetNumbKeys(), 0);
}

TEST(QEActor3DKeys, UniqueChannelNames)
{
    LayerScene s;
    s.Channel("bend");
    s.Channel("bend 1");
    char out[32];
    // Both "bend" and "bend 1" are taken, so the first free number is 2. The result tells whether
    // the name had to change; a free name is still copied to the buffer, with false returned.
    EXPECT_TRUE(forceUniqueActorParmName(s.actor, "bend", out, true));
    EXPECT_STREQ(out, "bend 2");
    EXPECT_FALSE(forceUniqueActorParmName(s.actor, "twist", out, true));
    EXPECT_STREQ(out, "twist");
}

}  // namespace

namespace {

TEST(QEActor3DKeys, AMaterialChannelJoinsHoldingTheMaterialsValue)
{
    LayerScene s{20};
    s.actor->mFlags |= kActorCustomMaterial;
    auto* skin = new MEMaterial(1, nullptr);
    skin->SetInternalName("skin");
    // The four components differ, so a channel reading the wrong one would show.
    skin->mKd = MEMaterialColor4(0.25f, 0.5f, 0.75f, 1.0f);
    s.actor->mMaterials = skin;
    auto* red = dynamic_cast<QEMaterialParm*>(QEScene::CreateObject(0x280061, &s.scene, nullptr));
    ASSERT_NE(red, nullptr);
    red->IParm("skin_KdR", 1, 69, s.actor, 0);
    s.Frame(0);
    // The keyed values 0.9 and 0.1 both differ from the material's red of 0.25, so the checks
    // below prove that existing keys are overwritten.
    red->SetValue(0.9f);
    s.Frame(10);
    red->SetValue(0.1f);
    // Frame 6 lies between the keys at 0 and 10, so the reset has keys on both sides of the
    // current frame to treat differently.
    s.Frame(6);
    // The channel was never added with AddParm; this call puts it in the actor's list, ties it to
    // the material named "skin" and sets its initial value and its keys.
    resetParmValue(red, BString("skin"), s.actor);
    EXPECT_TRUE(s.actor->mParmList->Includes(red));
    EXPECT_EQ(red->mMaterial, skin);
    EXPECT_FLOAT_EQ(red->GetInitValue(), 0.25f);
    for (int k = 0; k < red->GetInterp()->GetNumbKeys(); ++k)
        EXPECT_FLOAT_EQ(red->GetInterp()->GetKey(k)->value, 0.25f) << k;
    EXPECT_TRUE(red->GetInterp()->GetKey(0)->flags & kKeyLinear);  // linear up to frame 6
    EXPECT_FALSE(red->GetInterp()->GetKey(red->GetInterp()->GetNumbKeys() - 1)->flags & kKeyLinear);

    // Keying the material reads its current value back into its channels.
    skin->mKd.r = 0.6f;
    // The scene is still at frame 6, where the key is written. The channel held 0.25 until now, so
    // 0.6 can come just from the material.
    s.actor->AddMaterialKey(skin);
    EXPECT_GE(red->GetInterp()->FindKeyIndex(6), 0);
    EXPECT_FLOAT_EQ(red->GetInterp()->GetKey(red->GetInterp()->FindKeyIndex(6))->value, 0.6f);
}

}  // namespace

namespace {

TEST(QEActor3DKeys, TheMergedKeysAreTheVisibleChannelsKeysOfTheCurrentLayer)
{
    LayerScene s{40};
    QEParm* shown = s.Channel("shown");
    QEParm* hidden = s.Channel("hidden");
    KeyAt(s, shown, {0, 10});
    // Frame 15 is keyed in the hidden channel alone, so its absence from the merged list shows
    // that the channel was skipped.
    KeyAt(s, hidden, {0, 15});
    hidden->SetHidden(1);
    s.actor->MergeInterpWithParms();
    EXPECT_EQ(LayerScene::KeyFrames(s.actor->mMergedInterp), (std::vector<int>{0, 10}));

    QEKeyFrameLayer* layer = s.Layers().CreateNewLayer();
    layer->SetStartFrame(5);
    s.Layers().SetCurrentLayer(layer);
    LayerScene::Keyed(layer, shown, {{0, 1}, {3, 2}});
    // The merged list is rebuilt, not extended: the earlier 0 and 10 are gone, and the layer keys
    // 0 and 3 appear at scene frames 5 and 8 after adding the start.
    s.actor->MergeInterpWithParms();
    EXPECT_EQ(LayerScene::KeyFrames(s.actor->mMergedInterp), (std::vector<int>{5, 8}));
}

}  // namespace
