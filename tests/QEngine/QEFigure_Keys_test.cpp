// Operations on a whole figure: its merged key list, rest poses, and full-body morphs made by
// name or loaded from a morph-target file.
#include "QEngine/QEFigure.h"

#include "Base/BGeom.h"
#include "Base/BPath.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEParm.h"
#include "QEngine/QETargetParm.h"
#include "QEngine/QEValueOperation.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/common/temp_folder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A figure BODY > hip > two forearms. The hip and forearms each own a mesh of one quadrilateral,
// while BODY has none and receives the full-body dials. The forearms' names matter, as the morph
// file addresses them by group.
struct FigureKeys : ::testing::Test {
    void SetUp() override
    {
        figure = fixture.NewFigure("Figure 1", 1);
        body = fixture.Root(figure, "BODY", {0, 0, 0}, {0, 0.1f, 0});
        hip = fixture.Part("hip", body, {0, 0.5f, 0}, {0, 0.6f, 0});
        lArm = fixture.Part("lForeArm", hip, {0.2f, 0.8f, 0}, {0.4f, 0.8f, 0});
        rArm = fixture.Part("rForeArm", hip, {-0.2f, 0.8f, 0}, {-0.4f, 0.8f, 0});
        for (QEActor3D* a : {lArm, rArm, hip}) {
            meshes.push_back(MakeMeshFromLists({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}));
            a->mGeom = meshes.back();
        }
    }
    void TearDown() override
    {
        // The scene is a member and outlives TearDown, so the actors must let go of the meshes
        // before these are freed.
        for (QEActor3D* a : {lArm, rArm, hip})
            a->mGeom = nullptr;
        for (GEOM* g : meshes)
            GEOM_Free(g);
    }
    QETargetParm* Morph(QEActor3D* a, const char* name)
    {
        // The target is a copy of the actor's mesh with one corner raised to z 0.5, so it differs
        // from the base in a single vertex. The copy lasts only until this returns.
        GeomPtr target(GEOM_Copy(a->mGeom, 0));
        target->verts[2].z = 0.5f;
        return a->AddMorphTargetGeom(target.get(), name, false, false);
    }
    static std::vector<int> Frames(const QEInterp* interp)
    {
        std::vector<int> frames;
        for (int i = 0; i < interp->GetNumbKeys(); ++i)
            frames.push_back(interp->GetKey(i)->frame);
        return frames;
    }
    static int DeltaAdds(QEParm* p)
    {
        int n = 0;
        // NthValueOperation counts from 1, as NthItem does on the lists, whereas BArray's brackets
        // count from 0.
        for (int32_t i = 1; i <= p->NumValueOperations(); ++i)
            n += p->NthValueOperation(i)->GetType() == QEValueOperation::kDeltaAddID ? 1 : 0;
        return n;
    }

    FigureScene fixture;
    QEFigure* figure = nullptr;
    QEActor3D* body = nullptr;
    QEActor3D* hip = nullptr;
    QEActor3D* lArm = nullptr;
    QEActor3D* rArm = nullptr;
    std::vector<GEOM*> meshes;
    TempFolder folder;
};

TEST_F(FigureKeys, TheMergedKeyListTakesEveryActorsKeysAfterFrameZero)
{
    QEInterp* merged = figure->mMergedKeyActor->mMergedInterp;
    ASSERT_NE(merged, nullptr);
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i) {
        QEInterp* own = figure->mActorList.NthItem(i)->mMergedInterp;
        // Cuts each actor's own list down to a key at frame 0, so that later keys in the merged
        // list can only come from this test.
        own->ClearKeys();
        own->AddKey(0);
    }
    // Announces the change before the merge. The merge then has to clear the mark, as
    // CheckKeysChanged shows.
    figure->KeysChanged();
    figure->MergeActorKeys();
    // A base key list always keeps its key at frame 0: nothing else was added.
    EXPECT_EQ(Frames(merged), std::vector<int>{0});
    EXPECT_FALSE(figure->CheckKeysChanged());

    // Frame 10 keyed by two actors with different flags: the later actor in the list wins.
    QEInterp* first = lArm->mMergedInterp;
    QEInterp* second = rArm->mMergedInterp;
    first->AddKey(10);
    first->SetKeyFlag(first->FindKeyIndex(10), 0x2);
    first->AddKey(20);
    second->AddKey(10);
    second->SetKeyFlag(second->FindKeyIndex(10), 0x4);
    // The expected winner depends on list order, so that order is confirmed before the merge.
    ASSERT_LT(figure->mActorList.FindIndex(lArm), figure->mActorList.FindIndex(rArm));
    figure->MergeActorKeys();
    EXPECT_EQ(Frames(merged), (std::vector<int>{0, 10, 20}));
    // Compared with what the actor's own list reports rather than with the bare number that was
    // set.
    EXPECT_EQ(merged->GetKeyFlags(merged->FindKeyIndex(10)), second->GetKeyFlags(second->FindKeyIndex(10)));
    EXPECT_EQ(merged->GetKeyFlags(merged->FindKeyIndex(20)), first->GetKeyFlags(first->FindKeyIndex(20)));
}

TEST_F(FigureKeys, RestPosesLeavePropsAlone)
{
    QEActor3D* prop = fixture.FreeActor("ball", {0, 0, 0}, {0, 0, 0}, QESceneObject::kPropID);
    // The prop joins the actor list so that the reset meets it and has to pass it over by type.
    figure->AppendActor(prop);
    for (QEActor3D* a : {hip, prop}) {
        a->FindParmByCode(1)->SetValue(30.0f);
        a->FindParmByCode(3)->SetValue(-20.0f);
    }
    figure->ZeroFigureRots(0);
    EXPECT_EQ(hip->FindParmByCode(1)->GetValue(), 0.0f);
    EXPECT_EQ(hip->FindParmByCode(3)->GetValue(), 0.0f);
    EXPECT_EQ(prop->FindParmByCode(1)->GetValue(), 30.0f);
    EXPECT_EQ(prop->FindParmByCode(3)->GetValue(), -20.0f);
    // Takes the borrowed prop out again, so the figure ends with its own parts.
    figure->mActorList.Remove(prop);
}

TEST_F(FigureKeys, AFullBodyMorphIsOneDialAndOneOperationPerTarget)
{
    QETargetParm* left = Morph(lArm, "Muscle");
    QETargetParm* right = Morph(rArm, "Muscle");
    // A target of another name on a third actor, to show that operations are matched by name.
    Morph(hip, "Other");
    BArray<QEValueOpDeltaAdd*> created;
    ASSERT_EQ(figure->CreateFullBodyMorph("Muscle", &created), 0);
    EXPECT_EQ(created.Count(), 2);
    QEParm* dial = body->FindParmByInternalName("Muscle");
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(dial->GetType(), 0x80055u);
    EXPECT_EQ(body->GetParmList()->NthItem(1), dial);  // at the front
    EXPECT_EQ(DeltaAdds(left), 1);
    EXPECT_EQ(DeltaAdds(right), 1);
    EXPECT_EQ(DeltaAdds(static_cast<QEParm*>(hip->FindParmByInternalName("Other"))), 0);

    // The dial drives both targets.
    dial->SetValue(0.75f);
    EXPECT_FLOAT_EQ(left->GetValue(), 0.75f);
    EXPECT_FLOAT_EQ(right->GetValue(), 0.75f);

    BArray<QEValueOpDeltaAdd*> again;
    const int32_t channels = body->GetParmList()->Count();
    // A second call finds the dial and the operations in place: it succeeds but adds no channel
    // and reports nothing created. A second operation would double the dial's effect.
    ASSERT_EQ(figure->CreateFullBodyMorph("Muscle", &again), 0);
    EXPECT_EQ(again.Count(), 0);
    EXPECT_EQ(body->GetParmList()->Count(), channels);
    EXPECT_EQ(DeltaAdds(left), 1);

    QEFigure* empty = fixture.NewFigure("Figure 2", 2);
    // A figure without actors has nowhere to put the dial, so the call fails.
    EXPECT_EQ(empty->CreateFullBodyMorph("Muscle", nullptr), -1);
}

TEST_F(FigureKeys, AMorphFileFillsTheNamedGroupsAndTheDial)
{
    // Face indices start at 1 and run through the whole file, so the right forearm uses 5 to 8.
    // The raised corner has a different height in each group, 0.5, 0.25 and 0.1, and the last
    // group names no actor.
    const std::string obj =
        "v 0 0 0\nv 1 0 0\nv 1 1 0.5\nv 0 1 0\n"
        "v 0 0 0\nv 1 0 0\nv 1 1 0.25\nv 0 1 0\n"
        "v 0 0 0\nv 1 0 0\nv 1 1 0.1\nv 0 1 0\n"
        "g lForeArm\nf 1 2 3 4\ng rForeArm\nf 5 6 7 8\ng nobody\nf 9 10 11 12\n";
    const std::string path = folder.Write("flex.obj", obj);
    BArray<QEParm*> made = figure->LoadMorphTargetFile(BPath(path.c_str()), "Flex", false);
    // Two targets and the dial, which comes last. The unmatched group adds nothing.
    ASSERT_EQ(made.Count(), 3);
    EXPECT_EQ(made[0]->mActor, lArm);
    EXPECT_EQ(made[1]->mActor, rArm);
    EXPECT_EQ(made[2], body->FindParmByInternalName("Flex"));
    EXPECT_EQ(hip->FindParmByInternalName("Flex"), nullptr);
    const auto* l = static_cast<QETargetParm*>(made[0]);
    // Only the third corner differs from the forearm's flat mesh, so one delta is stored: 0.5 - 0
    // = 0.5 in z.
    ASSERT_EQ(l->DeltaCount(), 1);
    EXPECT_FLOAT_EQ(l->Deltas()[0].z, 0.5f);
    EXPECT_EQ(DeltaAdds(made[1]), 1);

    // An unreadable file: nothing made.
    const int32_t channels = body->GetParmList()->Count();
    BArray<QEParm*> none = figure->LoadMorphTargetFile(BPath(folder.File("none.obj").c_str()), "Gone", false);
    EXPECT_EQ(none.Count(), 0);
    // The channel count shows that a failed load does not leave a dial behind on BODY.
    EXPECT_EQ(body->GetParmList()->Count(), channels);
}

}  // namespace
