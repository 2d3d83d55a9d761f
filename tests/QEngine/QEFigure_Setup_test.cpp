// Setup mode of a figure (entering, leaving, the question, the setup prop, the neck dummy),
// grouping polygons to the nearest bone, bendables and group pruning, on small made figures.
#include "QEngine/QEFigure.h"

#include "Base/BError.h"
#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using MeshPtr = std::unique_ptr<GEOM, int (*)(GEOM*)>;

// n separate quadrilaterals in a row along x from x0 at height y.
MeshPtr Quads(int n, float x0, float y)
{
    MeshPtr mesh(GEOM_Alloc(), GEOM_Free);
    for (int i = 0; i < n; ++i) {
        const float x = x0 + static_cast<float>(i);
        const VERTEX q[4] = {{x, y, 0}, {x + 0.5f, y, 0}, {x + 0.5f, y + 0.5f, 0}, {x, y + 0.5f, 0}};
        GEOM_AddCoords(mesh.get(), q, nullptr, 4, kElemFace, nullptr);
    }
    return mesh;
}

int GroupCount(GEOM* mesh, const char* group)
{
    int n = 0;
    for (int32_t e = 0; mesh != nullptr && e < mesh->numbElems; ++e)
        n += GEOM_GroupIncludesElem(mesh, group, e) ? 1 : 0;
    return n;
}

// A figure hip > chest > (head, neckDummy) with meshes of 3, 4 and 2 quadrilaterals; the
// neck dummy starts hidden and switched off, without a mesh.
struct SetupFigure : ::testing::Test {
    SetupFigure() : alerts(AlertLog::Installed())
    {
        alerts.Clear();
        alerts.answer = 0;
        figure = s.NewFigure("Fig", 1);
        hip = s.Root(figure, "hip", {0, 0.5f, 0}, {0, 0.6f, 0});
        chest = s.Part("chest", hip, {0, 0.6f, 0}, {0, 0.8f, 0});
        head = s.Part("head", chest, {0, 0.8f, 0}, {0, 0.9f, 0});
        neck = s.Part("neckDummy", chest, {0, 0.8f, 0}, {0, 0.82f, 0});
        neck->SetOnOff(false, false);
        neck->mFlags |= kActorHidden;
        Give(hip, 3, 0.0f);
        Give(chest, 4, 10.0f);
        Give(head, 2, 20.0f);
        s.scene.mCurrentFigure = figure;
        for (QEActor3D* a : {hip, chest, head, neck})
            MAT_Identity(a->mFullWorldMatrix);
    }
    ~SetupFigure() override
    {
        if (s.scene.mFlags & kSceneSetupMode)
            s.scene.EndSetupMode(1);
        alerts.answer = 0;
    }
    void Give(QEActor3D* actor, int n, float x0)
    {
        meshes.push_back(Quads(n, x0, 0.0f));
        actor->mGeom = meshes.back().get();
    }
    QEActor3D* SetupProp() const { return s.scene.mSetupActor; }

    AlertLog& alerts;
    FigureScene s;
    QEFigure* figure = nullptr;
    QEActor3D *hip = nullptr, *chest = nullptr, *head = nullptr, *neck = nullptr;
    std::vector<MeshPtr> meshes;
};

TEST_F(SetupFigure, EnteringMergesThePartsIntoTheSetupPropAndShowsBones)
{
    s.scene.BeginSetupMode(0);
    EXPECT_TRUE(s.scene.mFlags & kSceneSetupMode);
    EXPECT_TRUE(QEActor3D::sIgnoreVisibilityParm);
    EXPECT_EQ(s.scene.mSetupFigure, figure);
    QEActor3D* prop = SetupProp();
    ASSERT_NE(prop, nullptr);
    EXPECT_STREQ(prop->GetName(), "Fig_SETUP");
    EXPECT_EQ(prop->GetType(), QESceneObject::kPropID);
    EXPECT_EQ(figure->mActorList.NthItem(1), prop);
    EXPECT_EQ(prop->mParent, hip);
    EXPECT_EQ(prop->mFigure, figure);
    EXPECT_TRUE(prop->GetOnOff());
    ASSERT_NE(prop->mGeom, nullptr);
    EXPECT_EQ(prop->mGeom->numbElems, 9);
    EXPECT_EQ(GroupCount(prop->mGeom, "hip"), 3);
    EXPECT_EQ(GroupCount(prop->mGeom, "chest"), 4);
    EXPECT_EQ(GroupCount(prop->mGeom, "head"), 2);
    for (QEActor3D* a : {hip, chest, head})
        EXPECT_NE(a->mFlags & 0x40000, 0u) << a->GetName();
    // The neck dummy is shown in setup mode, with a bone like every part.
    EXPECT_TRUE(neck->GetOnOff());
    EXPECT_EQ(neck->mFlags & kActorHidden, 0u);
    EXPECT_NE(neck->mFlags & 0x40000, 0u);
}

TEST_F(SetupFigure, LeavingCutsThePartsByTheirGroupsAndKeepsUnassignedPolygonsInTheProp)
{
    s.scene.BeginSetupMode(0);
    QEActor3D* prop = SetupProp();
    ASSERT_NE(prop, nullptr);
    // The user takes every chest polygon out of the chest's group and gives one to the head.
    GEOM* merged = prop->mGeom;
    int32_t chestElem = -1;
    for (int32_t e = 0; e < merged->numbElems; ++e)
        if (GEOM_GroupIncludesElem(merged, "chest", e) && chestElem < 0)
            chestElem = e;
    ASSERT_GE(chestElem, 0);
    GEOM_GroupRemoveAll(merged, "chest");
    GEOM_GroupAddElem(merged, "head", chestElem, nullptr);

    // Answered with 2, the question keeps setup mode and nothing moves.
    alerts.answer = 2;
    s.scene.EndSetupMode(0);
    EXPECT_TRUE(s.scene.mFlags & kSceneSetupMode);
    EXPECT_EQ(SetupProp(), prop);
    EXPECT_EQ(prop->mGeom, merged);
    EXPECT_EQ(GroupCount(merged, "NO_BONE"), 0);
    EXPECT_NE(chest->mFlags & 0x40000, 0u);

    alerts.answer = 1;
    s.scene.EndSetupMode(0);
    EXPECT_FALSE(s.scene.mFlags & kSceneSetupMode);
    EXPECT_FALSE(QEActor3D::sIgnoreVisibilityParm);
    EXPECT_EQ(s.scene.mSetupFigure, nullptr);
    EXPECT_EQ(s.scene.mSetupActor, nullptr);
    ASSERT_NE(hip->mGeom, nullptr);
    EXPECT_EQ(hip->mGeom->numbElems, 3);
    ASSERT_NE(head->mGeom, nullptr);
    EXPECT_EQ(head->mGeom->numbElems, 3);
    EXPECT_EQ(chest->mGeom, nullptr) << "its group was empty";
    for (QEActor3D* a : {hip, chest, head})
        EXPECT_EQ(a->mFlags & 0x40000, 0u) << a->GetName();
    // The three chest polygons left over stay with the setup prop, first in the figure.
    ASSERT_EQ(figure->mActorList.NthItem(1), prop);
    ASSERT_NE(prop->mGeom, nullptr);
    EXPECT_EQ(prop->mGeom->numbElems, 3);
    EXPECT_EQ(prop->mParent, hip);
    // The neck dummy goes back to hidden, off and without a mesh.
    EXPECT_FALSE(neck->GetOnOff());
    EXPECT_NE(neck->mFlags & kActorHidden, 0u);
    EXPECT_EQ(neck->mGeom, nullptr);
}

TEST_F(SetupFigure, WhenEveryPolygonHasABoneThePropIsDeletedWithoutAsking)
{
    s.scene.BeginSetupMode(0);
    QEActor3D* prop = SetupProp();
    ASSERT_NE(prop, nullptr);
    gSelectedActor = prop;
    alerts.answer = 2;  // never asked: nothing is left over
    s.scene.EndSetupMode(0);
    EXPECT_FALSE(s.scene.mFlags & kSceneSetupMode);
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
        EXPECT_NE(figure->mActorList.NthItem(i), prop);
    EXPECT_EQ(s.scene.GetActorByInternalName("Fig_SETUP"), nullptr);
    EXPECT_EQ(gSelectedActor, hip) << "the root stands in for the deleted prop";
    gSelectedActor = nullptr;
    ASSERT_NE(chest->mGeom, nullptr);
    EXPECT_EQ(chest->mGeom->numbElems, 4);
    // Entering again finds no old prop and makes a new one from the cut parts.
    s.scene.BeginSetupMode(0);
    ASSERT_NE(SetupProp(), nullptr);
    EXPECT_EQ(SetupProp()->mGeom->numbElems, 9);
}

TEST_F(SetupFigure, EnteringWarnsWhenAskedThatMorphTargetsMayNotSurvive)
{
    ShippedStrings strings;
    struct Row {
        bool morph;
        unsigned char ask;
        bool warned;
    };
    // The scene save leaves and enters setup mode again without asking: no warning then.
    for (const Row& row : {Row{false, 1, false}, Row{true, 0, false}, Row{true, 1, true}}) {
        if (row.morph && !head->HasTargetParm()) {
            MeshPtr target(GEOM_Clone(head->mGeom), GEOM_Free);
            ASSERT_NE(head->AddMorphTargetGeom(target.get(), "Smile", false, false), nullptr);
        }
        alerts.Clear();
        s.scene.BeginSetupMode(row.ask);
        EXPECT_TRUE(s.scene.mFlags & kSceneSetupMode);
        ASSERT_EQ(alerts.warnings.size(), row.warned ? 1u : 0u) << row.morph << int(row.ask);
        if (row.warned) {
            EXPECT_EQ(alerts.warnings[0], "This figure has morph targets. They may not survive setup mode.");
        }
        s.scene.EndSetupMode(1);
    }
}

TEST_F(SetupFigure, ThePartsAsAnOutsideReaderSeesThem)
{
    if (!testtools::HaveTool("assimp"))
        GTEST_SKIP() << "assimp-utils is not installed (tools/install-deps)";
    s.scene.BeginSetupMode(0);
    GEOM* merged = SetupProp()->mGeom;
    // Two hip polygons move to the head; the chest keeps its four.
    int moved = 0;
    for (int32_t e = 0; e < merged->numbElems && moved < 2; ++e) {
        if (GEOM_GroupIncludesElem(merged, "hip", e)) {
            merged->Elem(e)->groupBits()[0] = 0;
            GEOM_GroupAddElem(merged, "head", e, nullptr);
            ++moved;
        }
    }
    s.scene.EndSetupMode(1);
    TempFolder folder;
    const struct {
        QEActor3D* part;
        int faces;
    } expected[] = {{hip, 3 - 2}, {chest, 4}, {head, 2 + 2}};
    for (const auto& c : expected) {
        ASSERT_NE(c.part->mGeom, nullptr) << c.part->GetName();
        const std::string path = folder / (std::string(c.part->GetName()) + ".obj");
        ASSERT_EQ(GEOM_WriteWavefrontObjFile(path.c_str(), c.part->mGeom), 1);
        const testtools::ToolResult r = testtools::RunTool({"assimp", "info", path, "-r"}, 60);
        ASSERT_EQ(r.status, 0) << r.out;
        char line[80];
        std::snprintf(line, sizeof line, "Faces:              %d\n", c.faces);
        EXPECT_NE(r.out.find(line), std::string::npos) << c.part->GetName() << "\n" << r.out;
        EXPECT_NE(r.out.find("Meshes:             1\n"), std::string::npos) << r.out;
    }
}

// ---- automatic grouping -----------------------------------------------------------------------

struct AutoGroup : ::testing::Test {
    AutoGroup()
    {
        figure = s.NewFigure("Fig", 1);
        hip = Bone(s.Root(figure, "hip", {0, 0, 0}, {0, 0, 0}), {0, 100, 0}, {0, 101, 0});
        // A long vertical bone, a short one beside its upper end, and two arms mirrored about
        // x = 0 below it, the right one listed first.
        longBone = Bone(s.Part("spine", hip, {0, 0, 0}, {0, 0, 0}), {0, 0, 0}, {0, 4, 0});
        shortBone = Bone(s.Part("hand", hip, {0, 0, 0}, {0, 0, 0}), {1.5f, 2.5f, 0}, {2.5f, 2.5f, 0});
        rArm = Bone(s.Part("rArm", hip, {0, 0, 0}, {0, 0, 0}), {2, -5, 0}, {3, -5, 0});
        lArm = Bone(s.Part("lArm", hip, {0, 0, 0}, {0, 0, 0}), {-3, -5, 0}, {-2, -5, 0});
        holder = s.FreeActor("skin", {0, 0, 0}, {0, 0, 0}, QESceneObject::kPropID);
        MAT_Identity(holder->mFullWorldMatrix);
        // Centroid (0.5, 2, 0): 0.25 from the long bone's line, 1.25 from the short bone's end,
        // 4.25 from the long bone's ends.
        const VERTEX beside[3] = {{0, 1, 0}, {1, 1, 0}, {0.5f, 4, 0}};
        // Centroid (0, -3, 0): 8 from either arm's inner end, 9 from the long bone's lower end.
        const VERTEX below[3] = {{-1, -4, 0}, {1, -4, 0}, {0, -1, 0}};
        GEOM_AddCoords(mesh.get(), beside, nullptr, 3, kElemFace, nullptr);
        GEOM_AddCoords(mesh.get(), below, nullptr, 3, kElemFace, nullptr);
        holder->mGeom = mesh.get();
    }
    ~AutoGroup() override { holder->mGeom = nullptr; }
    static QEActor3D* Bone(QEActor3D* a, VERTEX origin, VERTEX end)
    {
        a->mOriginalOrigin = origin;
        a->mOriginalEndPoint = end;
        return a;
    }

    FigureScene s;
    QEFigure* figure = nullptr;
    QEActor3D *hip = nullptr, *longBone = nullptr, *shortBone = nullptr, *rArm = nullptr, *lArm = nullptr;
    QEActor3D* holder = nullptr;
    MeshPtr mesh{GEOM_Alloc(), GEOM_Free};
};

TEST_F(AutoGroup, EachPolygonGoesToTheNearestBoneSegment)
{
    ASSERT_EQ(figure->AutoGroupActor(holder), 0);
    EXPECT_TRUE(GEOM_GroupIncludesElem(mesh.get(), "spine", 0))
        << "the line is nearer than the short bone's end";
    EXPECT_FALSE(GEOM_GroupIncludesElem(mesh.get(), "hand", 0));
    EXPECT_TRUE(GEOM_GroupIncludesElem(mesh.get(), "lArm", 1)) << "a tie goes to the smaller larger-x";
    EXPECT_FALSE(GEOM_GroupIncludesElem(mesh.get(), "rArm", 1));
    EXPECT_FLOAT_EQ(mesh->verts[2].y, 4.0f) << "vertices back in the actor's space";
}

TEST_F(AutoGroup, RegroupingDiscardsEarlierAssignmentsAndFollowsTheWorldPlacement)
{
    GEOM_GroupAddElem(mesh.get(), "hand", 0, nullptr);
    GEOM_GroupAddElem(mesh.get(), "hand", 1, nullptr);
    // The holder lies 100 units up: both polygons are nearest the hip's bone there.
    MAT_Translate(0, 100, 0, holder->mFullWorldMatrix);
    ASSERT_EQ(figure->AutoGroupActor(holder), 0);
    EXPECT_EQ(GroupCount(mesh.get(), "hand"), 0);
    EXPECT_EQ(GroupCount(mesh.get(), "hip"), 2);
    EXPECT_NEAR(mesh->verts[2].y, 4.0f, 1e-4f);
}

TEST_F(AutoGroup, MissingActorOrMeshAndTheSortOrder)
{
    EXPECT_EQ(figure->AutoGroupActor(nullptr), -1);
    QEActor3D* bare = s.FreeActor("bare", {0, 0, 0}, {0, 0, 0}, QESceneObject::kPropID);
    EXPECT_EQ(figure->AutoGroupActor(bare), -1);
    struct Rec {
        float origin[3], endPoint[3], xMax;
        void* actor;
    } a{{0, 0, 0}, {0, 0, 0}, 1.0f, nullptr}, b{{0, 0, 0}, {0, 0, 0}, 2.0f, nullptr};
    EXPECT_EQ(compareBonesXMax(&a, &b), -1);
    EXPECT_EQ(compareBonesXMax(&b, &a), 1);
    EXPECT_EQ(compareBonesXMax(&a, &a), 0);
}

// ---- bendables and pruning --------------------------------------------------------------------

TEST(FigureBendables, AddedWithUseParentStyleAndDeletedOnlyWithoutParent)
{
    FigureScene s;
    QEFigure* figure = s.NewFigure("Fig", 1);
    QEActor3D* hip = s.Root(figure, "hip", {0, 0, 0}, {0, 1, 0});
    QEActor3D* parented = s.Part("tail", hip, {0, 0, 0}, {0, 1, 0});
    parented->mFlags |= kActorCustomMaterial;
    // An actor in no list and under no parent, which tells when it goes.
    struct Watched : QEActor3D {
        Watched(QEScene* scene, bool* gone) : QEActor3D(QESceneObject::kPropID, scene, nullptr), mGone(gone)
        {}
        ~Watched() override { *mGone = true; }
        bool* mGone;
    };
    bool looseGone = false;
    QEActor3D* loose = new Watched(&s.scene, &looseGone);
    loose->DetachFromParent();  // made under "UNIVERSE"
    ASSERT_EQ(loose->mParent, nullptr);
    EXPECT_EQ(figure->AddBendable(nullptr), 0);
    EXPECT_EQ(figure->mBendables, nullptr);
    EXPECT_EQ(figure->AddBendable(parented), 0);
    EXPECT_EQ(figure->AddBendable(loose), 0);
    ASSERT_NE(figure->mBendables, nullptr);
    EXPECT_EQ(figure->mBendables->Count(), 2);
    EXPECT_EQ(parented->mFlags & kActorCustomMaterial, 0u);
    EXPECT_EQ(parented->mDisplayStyle, 9);
    EXPECT_EQ(loose->mFigure, figure);
    figure->DeleteBendables();
    EXPECT_EQ(figure->mBendables, nullptr);
    EXPECT_EQ(s.scene.GetActorByInternalName("tail"), parented);
    EXPECT_TRUE(looseGone);
    figure->DeleteBendables();  // a second time: nothing to do

    QEFigure orphan(QESceneObject::kFigureID, nullptr, nullptr);
    EXPECT_EQ(orphan.AddBendable(hip), -1);
    EXPECT_EQ(orphan.mBendables, nullptr);
}

TEST(FigureGroups, GroupsNoActorClaimsAreEmptiedAndUnnamed)
{
    FigureScene s;
    QEFigure* figure = s.NewFigure("Fig", 1);
    QEActor3D* hip = s.Root(figure, "hip", {0, 0, 0}, {0, 1, 0});
    std::strcpy(hip->mStorageName, "pelvis");
    MeshPtr mesh = Quads(2, 0, 0);
    // The internal name "hip:1" is already a valid group name.
    for (const char* g : {"hip:1", "pelvis", "stray"})
        for (int32_t e = 0; e < 2; ++e)
            GEOM_GroupAddElem(mesh.get(), g, e, nullptr);
    GEOM* m = mesh.get();
    MeshPtr copy(m->Clone(), GEOM_Free);

    RemoveNonInternalNamedGroups(m, figure);
    EXPECT_EQ(GroupCount(m, "hip:1"), 2);
    EXPECT_EQ(GEOM_FindGroupByName(m, "pelvis"), -1);
    EXPECT_EQ(GEOM_FindGroupByName(m, "stray"), -1);
    const int32_t kept = GEOM_FindGroupByName(m, "hip:1");
    ASSERT_GE(kept, 0);
    EXPECT_EQ(m->Elem(0)->groupBits()[0], 1u << kept) << "no other group bit left";

    RemoveExtraGroups(copy.get(), figure);
    EXPECT_EQ(GroupCount(copy.get(), "pelvis"), 2);
    EXPECT_EQ(GEOM_FindGroupByName(copy.get(), "hip:1"), -1);
    EXPECT_EQ(GEOM_FindGroupByName(copy.get(), "stray"), -1);

    RemoveExtraGroups(nullptr, figure);
    RemoveExtraGroups(copy.get(), nullptr);
}

}  // namespace
