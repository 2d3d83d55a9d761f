// Name tags (kinds, matching, emptying, copying) and the channel and actor undo records: two
// swaps restore the state, layer key lists come and go with the keys a record holds, and the
// actor record skips channels that did not change.
#include "QEngine/QEActor3D.h"
#include "QEngine/QEActorUndoData.h"
#include "QEngine/QEDeformerParmUndoData.h"
#include "QEngine/QEDeformerZone.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEJointParm.h"
#include "QEngine/QEKeyFrameLayer.h"
#include "QEngine/QELayerInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParmUndoData.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneObjectNameTag.h"
#include "QEngine/QESmoothScaleParm.h"
#include "tests/QEngine/LayerFixtures.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// The nested figure tag is filled too, so two tags can agree in both names and still differ in the
// figure number. A caller with no figure passes an empty name and -1, the number an emptied figure
// tag has.
QEActorNameTag ActorTag(const char* actor, const char* figure, int number)
{
    QEActorNameTag t;
    t.mName = BString(actor);
    t.mFigure.mName = BString(figure);
    t.mFigure.mFigureNum = number;
    return t;
}

// A derived actor that counts the point setters a swap calls.
class CountingActor : public QEActor3D {
public:
    CountingActor(QEScene* scene) : QEActor3D(kBodyPartID, scene, nullptr) {}
    // Counts the call and then forwards it, so the actor's points really change and the values can
    // be checked beside the counts.
    void SetOffset(const VERTEX* p, bool asOriginal) override
    {
        ++offsets;
        QEActor3D::SetOffset(p, asOriginal);
    }
    void SetEndPoint(const VERTEX* p) override
    {
        ++ends;
        QEActor3D::SetEndPoint(p);
    }
    // The counters also run during a test's own edits, so they are set to zero right before the
    // swap whose calls are to be counted.
    int offsets = 0;
    int ends = 0;
};

}  // namespace

TEST(NameTags, KindsMatchingEmptyingAndCopying)
{
    // Same actor and figure names, other figure numbers.
    EXPECT_FALSE(ActorTag("hip", "Ann", 1).Matches(ActorTag("hip", "Ann", 2)));
    EXPECT_TRUE(ActorTag("hip", "Ann", 1) == ActorTag("hip", "Ann", 1));
    // An actor tag and a channel tag of one name, through the base.
    QEParmNameTag channel;
    channel.mName = BString("hip");
    // Binding the returned temporary to a const reference keeps it alive to the end of the test,
    // so asBase stays valid in the lines below.
    const QESceneObjectNameTag& asBase = ActorTag("hip", "", -1);
    // Both tags are named "hip", so the name cannot tell them apart; their kinds are 1 for the
    // actor and 2 for the channel.
    EXPECT_FALSE(asBase.Matches(static_cast<const QESceneObjectNameTag&>(channel)));
    EXPECT_EQ(channel.mKind, 2);
    // Value-operation tags differing only in the source channel.
    QEValueOpNameTag a, b;
    a.mName = b.mName = BString("plus");
    a.mOwner.mName = b.mOwner.mName = BString("xTran");
    a.mSource.mName = BString("yTran");
    b.mSource.mName = BString("zRot");
    // The operation type differs as well, and the tags still match: a common name and a common
    // owner are enough here.
    b.mOpType = 7;
    EXPECT_TRUE(a.Matches(b));
    EXPECT_EQ(a.mKind, 4);
    // Empty keeps the kind; assignment keeps the receiving kind.
    QEFigureNameTag figure;
    figure.mName = BString("Ann");
    figure.mFigureNum = 3;
    figure.Empty();
    EXPECT_TRUE(figure.mName.IsEmpty());
    EXPECT_EQ(figure.mFigureNum, -1);
    EXPECT_EQ(figure.mKind, 0);
    QEFigureNameTag copy;
    QEFigureNameTag source;
    source.mName = BString("Bob");
    source.mFigureNum = 4;
    // A kind no figure tag has by itself: if assignment copied the kind, the copy would show 9
    // instead of its own 0.
    source.mKind = 9;
    copy = source;
    EXPECT_STREQ(copy.mName.c_str(), "Bob");
    EXPECT_EQ(copy.mFigureNum, 4);
    EXPECT_EQ(copy.mKind, 0);
    // The tags stand in the order of their kinds, so the index is the expected value: figure 0,
    // actor 1, channel 2, and so on to 7. A new kind needs its entry at the matching place and a
    // higher loop limit.
    const int kinds[] = {QEFigureNameTag().mKind,
                         QEActorNameTag().mKind,
                         QEParmNameTag().mKind,
                         QEIkChainsRootNameTag().mKind,
                         QEValueOpNameTag().mKind,
                         QEMaterialNameTag().mKind,
                         QEQuenfelShaderNodeNameTag().mKind,
                         QEQuenfelInputNameTag().mKind};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(kinds[k], k);
}

TEST(NameTags, TheSceneFillsAndFinds)
{
    LayerScene s(10);
    QEParm* p = s.Channel("xTran");
    QEParmNameTag tag;
    // Filling the tag also names the actor that owns the channel, and the lookup in the other
    // direction relies on that to find this very channel again.
    s.scene.FillOutSceneObjectNameTag(p, tag);
    EXPECT_STREQ(tag.mName.c_str(), "xTran");
    EXPECT_STREQ(tag.mActor.mName.c_str(), "chest");
    EXPECT_EQ(s.scene.FindSceneObjectFromNameTag(tag), p);
    // Through the base reference the lookup has no static channel type to go by, yet it must reach
    // the same object as the typed call above.
    EXPECT_EQ(s.scene.FindSceneObjectFromNameTag(static_cast<const QESceneObjectNameTag&>(tag)), p);
    std::unique_ptr<QESceneObjectNameTag> made(s.scene.CreateSceneObjectNameTag(s.actor));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mKind, 1);
    EXPECT_EQ(s.scene.FindSceneObjectFromNameTag(*made), s.actor);
    QEActorNameTag empty;
    EXPECT_EQ(s.scene.FindSceneObjectFromNameTag(empty), nullptr) << "an empty actor name finds nothing";
}

TEST(ParmUndo, TwoSwapsRestoreKeysValueAndTimeline)
{
    LayerScene s(30);
    QEParm* p = s.Channel("xTran");
    p->GetInterp()->SetKeyFrame(5, 2.0f);
    p->mStaticValue = 2.0f;
    // The record is taken from the live state before the edit, with keys at 0 and 5, the value 2
    // and a timeline of 30 frames. Taken any later, it would already hold part of the edit.
    std::unique_ptr<QEParmUndoData> record(p->CreateUndoData(false));
    const std::vector<int> before = LayerScene::KeyFrames(p->GetInterp());
    // The edit.
    p->GetInterp()->SetKeyFrame(9, 4.0f);
    p->mStaticValue = 99.0f;  // outside any limits: comes back as it was stored
    p->SetMinValue(-1.0f);
    p->SetMaxValue(1.0f);
    // The record covers the length of the movie too, not just the channel: the first swap has to
    // bring 40 back to 30 and the second 30 to 40.
    s.scene.mMovie->SetNumbFrames(40, kFrameCountQuiet);
    const std::vector<int> after = LayerScene::KeyFrames(p->GetInterp());
    // A swap exchanges the two states: the channel gets the stored one and the record keeps the
    // edited one. That is why one record serves both undo and redo, and why the same call is made
    // again below.
    record->SwapValues();
    EXPECT_EQ(LayerScene::KeyFrames(p->GetInterp()), before);
    EXPECT_EQ(p->mStaticValue, 2.0f);
    EXPECT_EQ(s.scene.mMovie->GetNumbFrames(), 30);
    record->SwapValues();
    EXPECT_EQ(LayerScene::KeyFrames(p->GetInterp()), after);
    EXPECT_EQ(p->mStaticValue, 99.0f);
    EXPECT_EQ(s.scene.mMovie->GetNumbFrames(), 40);
    // The channel that made the record also destroys it. It is released first, since the
    // unique_ptr would otherwise delete it a second time.
    p->DestroyUndoData(record.release());
}

TEST(ParmUndo, LayerKeyListsComeAndGo)
{
    LayerScene s(30);
    QEParm* p = s.Channel("xTran");
    QEKeyFrameLayer* layer = s.Layers().CreateNewLayer();
    // The layer covers frames 0 to 20, so a record made at frame 5 refers to the layer's list and
    // one made at frame 25 to the base list.
    layer->SetStartFrame(0);
    layer->SetEndFrame(20);
    // A record without keys swapped into the layer's list empties it and takes it out.
    QEParmUndoData none;
    // The channel has no list in the layer yet, so the record starts out without keys. It still
    // remembers the layer, which decides where its swaps go.
    none.SetFromParm(p, false, layer, 5);
    EXPECT_FALSE(none.HoldsKeys());
    LayerScene::Keyed(layer, p, {{2, 1.0f}, {6, 3.0f}});
    ASSERT_TRUE(layer->IsObjectIncluded(p));
    none.SwapValues();
    EXPECT_FALSE(layer->IsObjectIncluded(p));
    EXPECT_TRUE(none.HoldsKeys()) << "it holds what the list had";
    // Swapped back: the layer makes a list for the channel again and fills it.
    none.SwapValues();
    ASSERT_TRUE(layer->IsObjectIncluded(p));
    EXPECT_EQ(LayerScene::KeyFrames(layer->FindInterp(p)), (std::vector<int>{2, 6}));

    // A frame outside the layer's range works on the base list.
    QEParmUndoData outside;
    // Frame 25 lies past the layer's end at 20, so the record takes the base list with its single
    // key at 0, although a layer was passed.
    outside.SetFromParm(p, false, layer, 25);
    EXPECT_EQ(outside.mNumKeys, p->GetInterp()->GetNumbKeys());
    p->GetInterp()->SetKeyFrame(12, 5.0f);
    outside.SwapValues();
    // The key set at 12 after the recording is gone again, and the layer's own keys at 2 and 6
    // were not touched by this swap.
    EXPECT_EQ(LayerScene::KeyFrames(p->GetInterp()), (std::vector<int>{0}));
    EXPECT_EQ(LayerScene::KeyFrames(layer->FindInterp(p)), (std::vector<int>{2, 6}));

    // A layer name that finds no layer works on the base list.
    QEParmUndoData gone;
    gone.SetFromParm(p, false, layer, 5);
    // The layer is looked up by name at the time of the swap. The record was filled from the
    // layer's list, so its keys 2 and 6 now land in the base list instead.
    gone.mLayerName = BString("no such layer");
    gone.SwapValues();
    EXPECT_EQ(LayerScene::KeyFrames(p->GetInterp()), (std::vector<int>{2, 6}));
}

TEST(ParmUndo, NoTimelineStoresFrameMinusOneAndCountZero)
{
    QEScene scene(nullptr, nullptr);
    QEMovie* movie = scene.mMovie;
    // The scene makes a movie of its own; it is taken away for this test and put back at the end,
    // so the scene is destroyed with the movie it had.
    scene.mMovie = nullptr;
    QEActor3D* actor = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
    actor->SetInternalName("a");
    scene.AddActorToEnd(actor, false, false);
    QEParm* p = new QEParm(0x80001, &scene, nullptr);
    p->IParm("x", 0, 1, actor, 0);
    actor->AddParm(p);
    QEParmUndoData record(p, false, nullptr, -1);
    EXPECT_EQ(record.mFrame, -1);
    EXPECT_EQ(record.mFrameCount, 0);
    // A swap must also manage without a movie: there is no length to read or set, and the stored
    // count stays 0.
    record.SwapValues();
    EXPECT_EQ(record.mFrameCount, 0);
    scene.mMovie = movie;
}

TEST(ActorUndo, SwapsPointsAndChangedChannels)
{
    LayerScene s(30);
    auto* actor = new CountingActor(&s.scene);
    actor->SetInternalName("arm");
    s.scene.AddActorToEnd(actor, false, false);
    s.actors.push_back(actor);
    QEParm* bend = s.Channel("bend", actor);
    QEParm* still = s.Channel("still", actor);
    bend->mStaticValue = 1.0f;
    still->mStaticValue = 7.0f;
    const VERTEX origin{1, 2, 3}, end{4, 5, 6};
    // The points are written straight to the fields, so the starting state is known exactly and
    // does not pass through the counted setters.
    actor->mOriginalOrigin = origin;
    actor->mOriginalEndPoint = end;

    // Nothing changed since the preparation: only null entries.
    actor->PrepareForUndo();
    {
        // With true, the record compares the present state with what PrepareForUndo remembered. A
        // channel that did not change is entered as a null pointer, so code that walks the list
        // has to expect nulls.
        std::unique_ptr<QEActorUndoData> same(actor->CreateUndoData(true));
        EXPECT_FALSE(same->mChanged);
        for (QEParmUndoData* r : same->mParmUndoDataList)
            EXPECT_EQ(r, nullptr);
    }
    // Without fromRemembered every channel has a record.
    {
        std::unique_ptr<QEActorUndoData> live(actor->CreateUndoData(false));
        EXPECT_TRUE(live->mChanged);
        // The list has one entry for each channel of the actor.
        ASSERT_EQ(live->mParmUndoDataList.size(), static_cast<size_t>(actor->GetParmList()->Count()));
        for (QEParmUndoData* r : live->mParmUndoDataList)
            EXPECT_NE(r, nullptr);
    }
    // The edit: the end point and one channel.
    actor->PrepareForUndo();
    const VERTEX moved{7, 8, 9};
    actor->SetEndPoint(&moved);
    bend->SetValue(3.0f);
    // The static value is also written directly, so it is 3 for certain when the record is made,
    // wherever SetValue stored the number.
    bend->mStaticValue = 3.0f;
    std::unique_ptr<QEActorUndoData> record(actor->CreateUndoData(true));
    EXPECT_TRUE(record->mChanged);
    actor->offsets = actor->ends = 0;
    // Just the end point and "bend" differ from the remembered state: the end point returns to 4,
    // 5, 6 and "bend" to 1, while "still" keeps its 7.
    record->SwapValues();
    EXPECT_EQ(actor->mOriginalEndPoint.x, 4.0f);
    EXPECT_EQ(actor->mOriginalOrigin.z, 3.0f);
    EXPECT_EQ(bend->mStaticValue, 1.0f);
    EXPECT_EQ(still->mStaticValue, 7.0f);
    EXPECT_EQ(actor->offsets, 0) << "the offset did not change";
    EXPECT_EQ(actor->ends, 1);
    record->SwapValues();
    EXPECT_EQ(actor->mOriginalEndPoint.z, 9.0f);
    EXPECT_EQ(bend->mStaticValue, 3.0f);

    // The same for the offset: two swaps bring the old origin back and then the new one.
    actor->PrepareForUndo();
    const VERTEX shifted{0, -1, 2};
    // With true the offset becomes the original origin, which is the field the record stores and
    // the checks below read.
    actor->SetOffset(&shifted, true);
    ASSERT_EQ(actor->mOriginalOrigin.y, -1.0f);
    std::unique_ptr<QEActorUndoData> offsetRecord(actor->CreateUndoData(true));
    EXPECT_TRUE(offsetRecord->mChanged);
    actor->offsets = actor->ends = 0;
    offsetRecord->SwapValues();
    EXPECT_EQ(actor->mOriginalOrigin.x, origin.x);
    EXPECT_EQ(actor->mOriginalOrigin.y, origin.y);
    EXPECT_EQ(actor->mOriginalOrigin.z, origin.z);
    EXPECT_EQ(actor->offsets, 1);
    EXPECT_EQ(actor->ends, 0) << "the end point did not change";
    offsetRecord->SwapValues();
    EXPECT_EQ(actor->mOriginalOrigin.y, -1.0f);
    EXPECT_EQ(actor->mOriginalOrigin.z, 2.0f);
    actor->DestroyUndoData(offsetRecord.release());

    // A swap with unchanged points calls neither setter but still tells the actor.
    QEActorUndoData plain(actor, false);
    actor->offsets = actor->ends = 0;
    // The changed state is cleared first, so the true result of CheckValuesChanged after the swap
    // can come from the swap alone.
    actor->SetClean();
    plain.SwapValues();
    EXPECT_EQ(actor->offsets, 0);
    EXPECT_EQ(actor->ends, 0);
    EXPECT_TRUE(actor->CheckValuesChanged());

    // An empty actor name matches nothing.
    QEActorUndoData empty;
    EXPECT_FALSE(empty.ActorMatchesNameTag(actor));
    EXPECT_TRUE(plain.ActorMatchesNameTag(actor));
    actor->DestroyUndoData(record.release());
}

TEST(ActorUndo, StorageRecordCutsTheNameAt31)
{
    LayerScene s(5);
    QEActor3D* a = s.actor;
    QEActorStorageInfoUndoData info;
    EXPECT_EQ(info.mStorageKind, 1);
    info.mStorageKind = 6;
    info.mStorageNumber = 12;
    info.mCustomMaterial = true;
    // Of the 40 characters the actor keeps 31, so 9 are lost on the way through it. The record
    // itself holds a longer name, and the cut shows when a second record is read from the actor.
    info.mStorageName = BString(std::string(40, 'n').c_str());
    info.mStorageFile = BString("/content/arm.obj");
    info.ApplyToActor(a);
    QEActorStorageInfoUndoData back(a);
    EXPECT_EQ(back.mStorageKind, 6);
    EXPECT_EQ(back.mStorageNumber, 12);
    EXPECT_TRUE(back.mCustomMaterial);
    EXPECT_EQ(std::string(back.mStorageName.c_str()), std::string(31, 'n'));
    EXPECT_STREQ(back.mStorageFile.c_str(), "/content/arm.obj");
}

TEST(DeformerUndo, JointRecordsSwapAnglesCentreAndZones)
{
    LayerScene s(10);
    QEActor3D* other = s.NewActor("thigh");
    auto* j = dynamic_cast<QEJointParm*>(QEScene::CreateObject(0x58002f, &s.scene, nullptr));
    ASSERT_NE(j, nullptr);
    const float centre[3] = {1, 2, 3};
    j->IJoint(other, "bend", 1, 1, s.actor, 0, nullptr, centre, 270, 180, 90, 0, 0.0f, 0.1f);
    s.actor->AddParm(j);
    auto* zone = new QESphereZone();
    zone->mActive = true;
    j->AddZone(zone);
    j->mCenter[1] = 2.0f;
    j->RememberForUndo();
    // The zones are remembered one by one beside the joint, because the record made with true
    // relies on the remembered state of the zones as well.
    for (QEDeformerZone* z : j->mZones)
        z->RememberForUndo();
    // The angles are copied as the joint holds them after its setup, so the checks do not depend
    // on how IJoint arranges the values passed to it.
    const float angles[4] = {j->mAngles[0], j->mAngles[1], j->mAngles[2], j->mAngles[3]};
    // The edit.
    j->mAngles[0] += 15.0f;
    j->mCenter[1] = 8.0f;
    j->mBulge[2] = 0.5f;
    zone->mActive = false;
    QEParmUndoData* record = j->CreateUndoData(true);
    // The virtual call must return the joint's own record type; a plain channel record would not
    // bring back angles, centre, bulge and zones.
    ASSERT_NE(dynamic_cast<QEJointParmUndoData*>(record), nullptr);
    record->SwapValues();
    EXPECT_EQ(j->mAngles[0], angles[0]);
    EXPECT_EQ(j->mCenter[1], 2.0f);
    EXPECT_EQ(j->mBulge[2], 0.0f);
    EXPECT_TRUE(j->mZones[0]->mActive);
    record->SwapValues();
    EXPECT_EQ(j->mAngles[0], angles[0] + 15.0f);
    EXPECT_EQ(j->mCenter[1], 8.0f);
    EXPECT_FALSE(j->mZones[0]->mActive);
    j->DestroyUndoData(record);
}

TEST(DeformerUndo, SmoothScaleRecordsSwapAxisAndZones)
{
    LayerScene s(10);
    auto* sc = dynamic_cast<QESmoothScaleParm*>(QEScene::CreateObject(0x38002d, &s.scene, nullptr));
    ASSERT_NE(sc, nullptr);
    sc->IParm("sy", 1, 1, s.actor, 0);
    s.actor->AddParm(sc);
    sc->mAxis = 1;
    sc->mZones4[2] = 0.25f;
    // With false the record takes the live axis 1 and zone value 0.25, so no remembering step is
    // needed before the edit.
    std::unique_ptr<QEParmUndoData> record(sc->CreateUndoData(false));
    ASSERT_NE(dynamic_cast<QESmoothScaleParmUndoData*>(record.get()), nullptr);
    sc->mAxis = 2;
    sc->mZones4[2] = 0.75f;
    record->SwapValues();
    EXPECT_EQ(sc->mAxis, 1);
    EXPECT_EQ(sc->mZones4[2], 0.25f);
    record->SwapValues();
    EXPECT_EQ(sc->mAxis, 2);
}
