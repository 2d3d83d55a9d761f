/*
 * Runs the character insertion from end to end and inspects the layer tree it leaves in the
 * document. Depending on the view and the forced switch, the result is a switch layer with one
 * bone layer per view or a single bone layer, and the tests walk down from there to parts,
 * patches, points and keys. Part documents and action documents are built in memory and handed to
 * the wizard as raw pointers, so they have to outlive the insertion. Other tests turn the finished
 * character with the view slider or call the copying and patch helpers directly. The last one
 * saves a walking character, loads it again and compares rendered frames.
 */
#include "src/characterwizard.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/patchlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_filestream.h"
#include "tests/src/vector_shapes.h"
#include "tests/src/velmora_run.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace cw_insert_test {

// Yellow, cyan and black are placeholders in part documents: yellow fills become the skin colour,
// cyan fills the hair colour and black outlines the line colour. Red has no such role and must
// survive the copy.
const rgb_color kYellow{255, 255, 0, 255};
const rgb_color kCyan{0, 255, 255, 255};
const rgb_color kRed{255, 0, 0, 255};
const rgb_color kBlack{0, 0, 0, 255};

// Alpha is left out of the comparison; only the three colour channels count.
bool SameRgb(rgb_color a, rgb_color b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// A part-document layer: a yellow, a cyan and a red square, each with a black outline, and one
// point with an explicit width.
MeshLayer* PartLayer(const char* name)
{
    auto* layer = new MeshLayer();
    layer->SetName(name);
    const rgb_color fills[3] = {kYellow, kCyan, kRed};
    // The shapes keep the order of fills, so later checks can rely on index 0 for yellow, 1 for
    // cyan and 2 for red. The step of 0.3 sets the squares apart.
    for (int i = 0; i < 3; i++) {
        AddPolygon(layer, Square(0.3f * i, 0, 0.1f), fills[i]);
        M_Shape* shape = layer->Mesh()->GetShape(i);
        shape->fHasOutline = true;
        shape->fMyStyle.fDefineLineCol = true;
        shape->fMyStyle.fLineCol.SetValue(0, kBlack);
    }
    layer->Mesh()->GetPoint(0)->fWidth.SetValue(0, 0.02f);
    return layer;
}

// Layers are added in the order of the names. The caller holds the only owner and must keep it
// alive while a wizard points to the document.
std::unique_ptr<QuroDoc> PartDoc(const std::vector<const char*>& names)
{
    auto doc = std::make_unique<QuroDoc>();
    for (const char* name : names)
        doc->AddLayer(PartLayer(name));
    return doc;
}

struct Scene {
    Scene()
    {
        // The height of 240 enters the line width: 3 pixels at scale 0.5 give 3 / 240 / 0.5 =
        // 0.025.
        doc.SetShape(320, 240);
        doc.SetFps(24);
    }
    // The forced switch defaults to true, so even a single view arrives wrapped in a switch layer.
    // Tests that cast the result straight to a bone layer pass false.
    QuroLayer* Insert(CharacterDirection direction, bool forceSwitch = true, RV_ArrayList* actions = nullptr,
                      bool walkOnMain = false)
    {
        // The argument order differs from Insert: InsertCharacter takes walkOnMain before
        // forceSwitch.
        return w.InsertCharacter(&doc, true, direction, true, walkOnMain, forceSwitch, actions);
    }
    QuroDoc doc;
    CharacterWizard w;
};

std::vector<std::string> ChildNames(GroupLayer* group)
{
    std::vector<std::string> names;
    for (int i = 0; i < group->CountLayers(); i++)
        names.push_back(group->Layer(i)->Name());
    return names;
}

TEST(CharacterWizardInsert, AllViewsInASwitchLayer)
{
    Scene s;
    QuroLayer* top = s.Insert(DIR_ALL_VIEWS);
    // Checked with ASSERT because the cast below is only valid for a switch layer.
    ASSERT_EQ(top->LayerType(), QuroLayer::LT_SWITCH);
    auto* sw = static_cast<SwitchLayer*>(top);
    EXPECT_STREQ(sw->Name(), "Man");
    EXPECT_EQ(ChildNames(sw), (std::vector<std::string>{"Front", "Front 3/4", "Side", "Back 3/4", "Back"}));
    // The view shown at frame 0 is the three-quarter one, although "Front" is the first child.
    EXPECT_STREQ(sw->GetValue(0), "Front 3/4");
    EXPECT_EQ(s.doc.CountLayers(), 1);
    EXPECT_EQ(s.doc.Layer(0), top);
    EXPECT_FLOAT_EQ(sw->fScale.GetValue(0).x, 1.0f);
    // The origin lies below zero by the leg's share of the total height: 0.423 / 0.923, about
    // 0.458.
    EXPECT_NEAR(sw->Origin().y, -0.423f / (0.2f + 0.3f + 0.423f), 1e-6);
    for (int i = 0; i < 5; i++) {
        auto* bones = static_cast<BoneLayer*>(sw->Layer(i));
        ASSERT_EQ(bones->LayerType(), QuroLayer::LT_BONE);
        EXPECT_EQ(bones->Skeleton()->GetNumBones(), 15);
        EXPECT_TRUE(bones->HasPose("Walk")) << i;
        // The layers end on the main timeline.
        EXPECT_STREQ(bones->CurrentPose(), "");
    }
}

TEST(CharacterWizardInsert, PreviewKeysTheWalkOnTheMainTimeline)
{
    Scene s;
    // The second argument is false here, which makes this the preview variant: the walk is keyed
    // directly on the main timeline and no action is created on the switch or on its views.
    auto* sw = static_cast<SwitchLayer*>(
        s.w.InsertCharacter(&s.doc, false, DIR_ALL_VIEWS, true, true, true, nullptr));
    EXPECT_EQ(sw->CountPoses(), 0);
    for (int i = 0; i < sw->CountLayers(); i++) {
        auto* bones = static_cast<BoneLayer*>(sw->Layer(i));
        EXPECT_FALSE(bones->HasPose("Walk"));
        // Bone 8 is a thigh. Its keys at 6 and 30 lie 24 frames apart, the length after which the
        // rendered walk repeats.
        AnimVal& thigh = bones->Skeleton()->GetBone(8)->fAnimAngle;
        EXPECT_TRUE(thigh.HasKey(6)) << i;
        EXPECT_TRUE(thigh.HasKey(30)) << i;
    }
    // Inserted for the document, the keys lie in the "Walk" action and the main timeline keeps
    // only the rest pose.
    Scene inserted;
    auto* top = static_cast<SwitchLayer*>(inserted.Insert(DIR_ALL_VIEWS));
    auto* front = static_cast<BoneLayer*>(top->Layer(0));
    EXPECT_EQ(front->Skeleton()->GetBone(8)->fAnimAngle.CountKeys(), 1);
    // The angle channel answers for whichever action is active. Before this call it shows the main
    // timeline with its single key, afterwards the keys of the walk, so the two checks can't trade
    // places.
    front->ActivatePose("Walk", false);
    EXPECT_TRUE(front->Skeleton()->GetBone(8)->fAnimAngle.HasKey(30));
}

TEST(CharacterWizardInsert, SingleViews)
{
    struct Case {
        const char* name;
        CharacterDirection view;
        bool forceSwitch;
        int type;
        const char* topName;
        int bones;
    };
    // A lone bone layer is named after type and view, as in "Man - Side". The creature is the only
    // type listed with 14 bones instead of 15.
    const Case cases[] = {
        {"side alone", DIR_SIDE, false, CharacterWizard::CHAR_MAN, "Man - Side", 15},
        {"front 3/4 alone", DIR_FRONT_34, false, CharacterWizard::CHAR_MAN, "Man - Front 3/4", 15},
        {"creature front", DIR_FRONT, false, CharacterWizard::CHAR_CREATURE, "Creature - Front", 14},
        {"mannequin back", DIR_BACK, false, CharacterWizard::CHAR_MANNEQUIN, "Mannequin - Back", 15},
        {"woman back 3/4", DIR_BACK_34, false, CharacterWizard::CHAR_WOMAN, "Woman - Back 3/4", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        // The preset has to be loaded before the insert; each case gets a fresh scene so that no
        // setting carries over from the one before.
        s.w.InitializePreset(c.type);
        QuroLayer* top = s.Insert(c.view, c.forceSwitch);
        ASSERT_EQ(top->LayerType(), QuroLayer::LT_BONE);
        EXPECT_STREQ(top->Name(), c.topName);
        EXPECT_EQ(static_cast<BoneLayer*>(top)->Skeleton()->GetNumBones(), c.bones);
        EXPECT_GT(static_cast<GroupLayer*>(top)->CountLayers(), 20);
    }
    Scene forced;
    QuroLayer* top = forced.Insert(DIR_SIDE, true);
    ASSERT_EQ(top->LayerType(), QuroLayer::LT_SWITCH);
    auto* sw = static_cast<SwitchLayer*>(top);
    // Inside a switch the child is called plain "Side", without the type, because the switch value
    // selects a child by its name.
    EXPECT_EQ(ChildNames(sw), std::vector<std::string>{"Side"});
    EXPECT_STREQ(sw->GetValue(0), "Side");
}

TEST(CharacterWizardInsert, FrontViewStackWithoutPartDocuments)
{
    Scene s;
    auto* bones = static_cast<BoneLayer*>(s.Insert(DIR_FRONT, false));
    // The body comes first, then the legs, belt, head and arms. Each thigh is followed by a pelvis
    // patch and each upper arm by a torso patch, so the joint is covered by the part it grows
    // from; further down the limb, "Shin L" is followed by "Thigh L-Patch" in the same way.
    const std::vector<std::string> expected = {"Pelvis",
                                               "Torso",
                                               "Pelvis-Patch",
                                               "Thigh L",
                                               "Pelvis-Patch",
                                               "Shin L",
                                               "Thigh L-Patch",
                                               "Foot L",
                                               "Shin L-Patch",
                                               "Thigh R",
                                               "Pelvis-Patch",
                                               "Shin R",
                                               "Thigh R-Patch",
                                               "Foot R",
                                               "Shin R-Patch",
                                               "Belt",
                                               "Head",
                                               "Upper Arm L",
                                               "Torso-Patch",
                                               "Forearm L",
                                               "Upper Arm L-Patch",
                                               "Hand L",
                                               "Forearm L-Patch",
                                               "Upper Arm R",
                                               "Torso-Patch",
                                               "Forearm R",
                                               "Upper Arm R-Patch",
                                               "Hand R",
                                               "Forearm R-Patch"};
    EXPECT_EQ(ChildNames(bones), expected);
    // Hands are switch layers holding one vector layer; the head group holds the generic head.
    auto* hand = static_cast<GroupLayer*>(bones->LayerByName("Hand L"));
    ASSERT_EQ(hand->LayerType(), QuroLayer::LT_SWITCH);
    ASSERT_EQ(hand->CountLayers(), 1);
    EXPECT_EQ(hand->Layer(0)->LayerType(), QuroLayer::LT_VECTOR);
    auto* head = static_cast<GroupLayer*>(bones->LayerByName("Head"));
    EXPECT_EQ(ChildNames(head), std::vector<std::string>{"Head"});
    EXPECT_GT(static_cast<MeshLayer*>(head->Layer(0))->Mesh()->GetNumShapes(), 0);

    // The pelvis: a shirt part and a trouser part, and a belt line from point 3 to point 11.
    auto* pelvis = static_cast<MeshLayer*>(bones->LayerByName("Pelvis"));
    M_Mesh* mesh = pelvis->Mesh();
    ASSERT_EQ(mesh->GetNumShapes(), 2);
    EXPECT_TRUE(SameRgb(mesh->GetShape(0)->fMyStyle.fFillCol.GetValue(0), s.w.ShirtColor));
    EXPECT_TRUE(SameRgb(mesh->GetShape(1)->fMyStyle.fFillCol.GetValue(0), s.w.PantsColor));
    EXPECT_EQ(mesh->GetNumPoints(), 12);
    auto* belt = static_cast<MeshLayer*>(bones->LayerByName("Belt"));
    ASSERT_EQ(belt->Mesh()->GetNumShapes(), 1);
    EXPECT_FALSE(belt->Mesh()->GetShape(0)->fHasFill);
    const RV_Vector2 b0 = belt->Mesh()->GetPoint(0)->fAnimPos.GetValue(0);
    const RV_Vector2 b1 = belt->Mesh()->GetPoint(1)->fAnimPos.GetValue(0);
    // The ends of the belt are compared with outline points of the pelvis, so the line must meet
    // the outline exactly. Changing the order of the pelvis points would break this link.
    EXPECT_NEAR((b0 - mesh->GetPoint(3)->fAnimPos.GetValue(0)).Mag(), 0.0, 1e-6);
    EXPECT_NEAR((b1 - mesh->GetPoint(11)->fAnimPos.GetValue(0)).Mag(), 0.0, 1e-6);
    auto* torso = static_cast<MeshLayer*>(bones->LayerByName("Torso"));
    ASSERT_EQ(torso->Mesh()->GetNumShapes(), 1);
    EXPECT_TRUE(SameRgb(torso->Mesh()->GetShape(0)->fMyStyle.fFillCol.GetValue(0), s.w.ShirtColor));
    // Patch layers: radius 0.25 at the torso base is a scale of 2.5.
    auto* patch = static_cast<PatchLayer*>(bones->Layer(2));
    EXPECT_FLOAT_EQ(patch->fScale.GetValue(0).x, 2.5f);
    EXPECT_EQ(patch->TargetLayer(), pelvis);
}

TEST(CharacterWizardInsert, NoClothingMakesNoBelt)
{
    for (CharacterDirection view : {DIR_FRONT, DIR_SIDE, DIR_BACK_34, DIR_BACK}) {
        SCOPED_TRACE(view);
        Scene s;
        // With both types at 0 the pelvis is a single shape. In the dressed figure it is split
        // into a shirt part and a trouser part, and the belt runs between them.
        s.w.PantsType = s.w.ShirtType = 0;
        auto* bones = static_cast<BoneLayer*>(s.Insert(view, false));
        EXPECT_EQ(bones->LayerByName("Belt"), nullptr);
        EXPECT_EQ(static_cast<MeshLayer*>(bones->LayerByName("Pelvis"))->Mesh()->GetNumShapes(), 1);
    }
}

TEST(CharacterWizardInsert, PartDocumentsAreCopiedAndRecoloured)
{
    // The blanks around the first name are deliberate: they have to be trimmed before the lookup
    // for "Left Front" can succeed.
    auto hands = PartDoc({" Left Front ", "Right Front"});
    struct Case {
        CharacterDirection view;
        bool hasHands;
    };
    // The document has front hands only. The side view and both three-quarter views make do with
    // them, while the back view gets no hand layers at all.
    const Case cases[] = {
        {DIR_FRONT, true}, {DIR_FRONT_34, true}, {DIR_SIDE, true}, {DIR_BACK_34, true}, {DIR_BACK, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        Scene s;
        // None of the three colours equals a placeholder, so a match further down can only come
        // from the replacement.
        s.w.SkinColor = rgb_color{10, 20, 30, 255};
        s.w.HairColor = rgb_color{40, 50, 60, 255};
        s.w.LineColor = rgb_color{70, 80, 90, 255};
        s.w.HandDoc = hands.get();
        auto* bones = static_cast<BoneLayer*>(s.Insert(c.view, false));
        auto* hand = static_cast<MeshLayer*>(bones->LayerByName("Hand L"));
        ASSERT_EQ(hand != nullptr, c.hasHands);
        EXPECT_EQ(bones->LayerByName("Hand R") != nullptr, c.hasHands);
        if (!hand)
            continue;
        // With a hand document the hand is the copied vector layer itself. Without one it is a
        // switch layer around a generic hand.
        ASSERT_EQ(hand->LayerType(), QuroLayer::LT_VECTOR);
        M_Mesh* mesh = hand->Mesh();
        ASSERT_EQ(mesh->GetNumShapes(), 3);
        EXPECT_TRUE(SameRgb(mesh->GetShape(0)->fMyStyle.fFillCol.GetValue(0), s.w.SkinColor));
        EXPECT_TRUE(SameRgb(mesh->GetShape(1)->fMyStyle.fFillCol.GetValue(0), s.w.HairColor));
        EXPECT_TRUE(SameRgb(mesh->GetShape(2)->fMyStyle.fFillCol.GetValue(0), kRed));
        for (int i = 0; i < 3; i++)
            EXPECT_TRUE(SameRgb(mesh->GetShape(i)->fMyStyle.fLineCol.GetValue(0), s.w.LineColor));
        // Explicit widths go back to the shape's width.
        EXPECT_FLOAT_EQ(mesh->GetPoint(0)->fWidth.GetValue(0), -1.0f);
        EXPECT_EQ(hand->LayerParentBone(), s.w.fBoneId[CharacterWizard::B_HAND_L]);
    }
    // Names compare exactly after trimming.
    CharacterWizard w;
    auto lower = PartDoc({"left front"});
    EXPECT_EQ(w.DuplicateLayer(lower.get(), "Left Front"), nullptr);
    // The copy belongs to the caller, hence the unique_ptr. A name that isn't found, as with the
    // lower-case document or the empty one, gives a null pointer.
    std::unique_ptr<QuroLayer> copy(w.DuplicateLayer(hands.get(), "Left Front"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->LayerType(), QuroLayer::LT_VECTOR);
    QuroDoc empty;
    EXPECT_EQ(w.DuplicateLayer(&empty, "Front"), nullptr);
}

TEST(CharacterWizardInsert, HeadWithAMouthClearsTheMouthChoice)
{
    auto head = PartDoc({"Front", "Side", "Mouth", "Hair Front"});
    auto mouth = PartDoc({"Front", "Back"});
    Scene s;
    // The head document brings a layer called "Mouth" of its own, so a separately chosen mouth
    // would be a second one.
    s.w.HeadDoc = head.get();
    s.w.MouthDoc = mouth.get();
    s.w.NoseDoc = mouth.get();
    auto* bones = static_cast<BoneLayer*>(s.Insert(DIR_FRONT, false));
    // The insert changes the wizard itself, so a later insert with the same wizard starts without
    // a mouth document. The nose choice points to the same document and must stay, which shows
    // that only the one field is cleared.
    EXPECT_EQ(s.w.MouthDoc, nullptr);
    EXPECT_EQ(s.w.NoseDoc, mouth.get());
    auto* group = static_cast<GroupLayer*>(bones->LayerByName("Head"));
    EXPECT_EQ(ChildNames(group), (std::vector<std::string>{"Head", "Nose", "Hair"}));
}

TEST(CharacterWizardInsert, ActionDocumentsBecomeActions)
{
    std::vector<std::unique_ptr<QuroDoc>> docs;
    RV_ArrayList list;
    // Nothing is read from these paths. They supply the action names: the folder and the extension
    // drop out, and "/nowhere/Jump.vlmr" becomes "Jump".
    for (const char* path : {"/nowhere/Jump.vlmr", "/nowhere/Wave.vlmr"}) {
        auto doc = std::make_unique<QuroDoc>();
        doc->SetPath(path);
        // A reference figure per view with one keyed pelvis move.
        for (const char* view : {"Front", "Front 3/4", "Side", "Back 3/4", "Back"}) {
            auto* bones = new BoneLayer();
            bones->SetName(view);
            CharacterWizard reference;
            // The order is fixed: the derived sizes come first, then the bones are created, then
            // they are placed. Only after that does fBone lead to a pelvis that can take the key
            // at frame 10. All five figures get the front placement and differ by layer name only.
            reference.ComputeDerivedFields(doc.get());
            reference.BuildBoneHierarchy(bones->Skeleton());
            reference.SetupFrontBones();
            reference.fBone[CharacterWizard::B_PELVIS]->fAnimPos.SetValue(10, RV_Vector2(0.1f, 0.2f));
            doc->AddLayer(bones);
        }
        // The raw pointer has to be taken before the move, which leaves doc empty. The document
        // itself stays where it is, so the list entry remains valid as long as docs lives.
        list.Add(doc.get());
        docs.push_back(std::move(doc));
    }
    Scene s;
    auto* sw = static_cast<SwitchLayer*>(s.Insert(DIR_ALL_VIEWS, true, &list));
    for (int i = 0; i < sw->CountLayers(); i++) {
        QuroLayer* bones = sw->Layer(i);
        // The built-in walk comes first and the documents follow in list order, which makes three
        // actions in every view.
        ASSERT_EQ(bones->CountPoses(), 3);
        EXPECT_STREQ(bones->PoseName(0), "Walk");
        EXPECT_STREQ(bones->PoseName(1), "Jump");
        EXPECT_STREQ(bones->PoseName(2), "Wave");
    }
    EXPECT_TRUE(sw->HasPose("Jump"));
    // The side view copies positions unchanged horizontally (h = 1) and scales them vertically by
    // the leg fraction over 0.458.
    auto* side = static_cast<BoneLayer*>(sw->LayerByName("Side"));
    // Without this call, frame 10 would be read from the main timeline instead of the action.
    side->ActivatePose("Jump", false);
    M_Bone* pelvis = side->Skeleton()->GetBone(0);
    const RV_Vector2 moved = pelvis->fAnimPos.GetValue(10);
    const float leg = 0.423f / (0.2f + 0.3f + 0.423f);
    EXPECT_NEAR(moved.x, 0.1f, 1e-5);
    EXPECT_NEAR(moved.y, 0.2f * leg / 0.458f, 1e-5);
    // Front: the hip half-width over 0.075; three-quarter: the turned hip over 0.0649.
    struct Case {
        const char* view;
        double h;
    };
    // The front factor is 0.051 / 0.075 = 0.68 and the three-quarter factor about 0.68054. Applied
    // to 0.1 they give 0.068 and 0.068054, which differ by more than the tolerance of 1e-5, so a
    // mix-up of the two would still be noticed.
    const Case cases[] = {{"Front", 0.102 * 0.5 / 0.075},
                          {"Back", 0.102 * 0.5 / 0.075},
                          {"Front 3/4", std::sin(60 * 3.14159265358979 / 180) * 0.051 / 0.0649},
                          {"Back 3/4", std::sin(60 * 3.14159265358979 / 180) * 0.051 / 0.0649}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        auto* bones = static_cast<BoneLayer*>(sw->LayerByName(c.view));
        bones->ActivatePose("Wave", false);
        const RV_Vector2 p = bones->Skeleton()->GetBone(0)->fAnimPos.GetValue(10);
        EXPECT_NEAR(p.x, 0.1 * c.h, 1e-5);
        EXPECT_NEAR(p.y, 0.2f * leg / 0.458f, 1e-5);
    }
}

TEST(CharacterWizardInsert, GoesIntoTheSelectedLayersGroup)
{
    Scene s;
    auto* group = new GroupLayer();
    group->SetName("Group");
    auto* first = new MeshLayer();
    first->SetName("first");
    auto* second = new MeshLayer();
    second->SetName("second");
    s.doc.AddLayer(group);
    group->AddLayer(first, true);
    group->AddLayer(second, true);
    // The selection decides the place: the character goes into the parent of the selected layer,
    // directly after it, and not to the top level or the end of the group.
    s.doc.SetSelLayer(first);
    QuroLayer* top = s.Insert(DIR_SIDE, false);
    EXPECT_EQ(top->Parent(), group);
    EXPECT_EQ(ChildNames(group), (std::vector<std::string>{"first", "Man - Side", "second"}));
    EXPECT_EQ(s.doc.CountLayers(), 1);
}

TEST(CharacterWizardInsert, ViewSlider)
{
    Scene s;
    auto* sw = static_cast<SwitchLayer*>(s.Insert(DIR_ALL_VIEWS));
    struct Case {
        int position;
        const char* child;
        bool mirrored;
    };
    // Positions 0 to 4 turn the figure from front to back. Beyond 4 the views come back in reverse
    // order and mirrored, so position 6 shows the view of position 2 and position 8 that of
    // position 0.
    const Case cases[] = {{0, "Front", false},
                          {1, "Front 3/4", false},
                          {4, "Back", false},
                          {6, "Side", true},
                          {8, "Front", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_STREQ(s.w.UpdateCharacterRotation(sw, c.position), c.child);
        EXPECT_STREQ(sw->GetValue(0), c.child);
        EXPECT_EQ(sw->fFlipH.GetValue(0), c.mirrored);
    }
    Scene one;
    auto* single = static_cast<SwitchLayer*>(one.Insert(DIR_SIDE, true));
    // Position 7 stands for a mirrored "Front 3/4", which this switch doesn't have. The mirroring
    // is still applied and the value stays on the one child there is.
    one.w.UpdateCharacterRotation(single, 7);
    EXPECT_TRUE(single->fFlipH.GetValue(0));
    EXPECT_STREQ(single->GetValue(0), "Side");
    EXPECT_EQ(CharacterWizard::SliderDirection(5), DIR_BACK_34);
}

TEST(CharacterWizardInsert, LineWidthsAndRandomWidths)
{
    // A fixed seed makes the random widths repeat from run to run. It must be set before the
    // insert, which is where the widths are drawn.
    const unsigned seed = 1798506347u;
    std::printf("seed %u\n", seed);
    Scene s;
    s.w.SeedRandom(seed);
    s.doc.SetShape(320, 240);
    s.w.LineWidth = 3.0f;
    s.w.Scale.value = 0.5f;
    s.w.RandomizeLineWidth = true;
    auto* bones = static_cast<BoneLayer*>(s.Insert(DIR_FRONT, false));
    EXPECT_FLOAT_EQ(s.w.fDocLineWidth, 0.025f);
    auto* torso = static_cast<MeshLayer*>(bones->LayerByName("Torso"));
    // Only the points are varied; the width of the shape stays at the computed 3 / 240 / 0.5.
    EXPECT_FLOAT_EQ(torso->Mesh()->GetShape(0)->fMyStyle.fLineWidth, 0.025f);
    int checked = 0;
    for (int i = 0; i < bones->CountLayers(); i++) {
        QuroLayer* layer = bones->Layer(i);
        // Patches, the hand switches and the head group are skipped and not searched for nested
        // vector layers.
        if (layer->LayerType() != QuroLayer::LT_VECTOR)
            continue;
        M_Mesh* mesh = static_cast<MeshLayer*>(layer)->Mesh();
        for (int p = 0; p < mesh->GetNumPoints(); p++, checked++) {
            const float width = mesh->GetPoint(p)->fWidth.GetValue(0);
            // The limits are 0.75 and 1.5 times the document line width of 0.025. The lower one is
            // included, the upper one is not.
            ASSERT_GE(width, 0.01875f);
            ASSERT_LT(width, 0.0375f);
        }
    }
    // Guards against a loop that found no points and so passed without testing anything.
    EXPECT_GT(checked, 0);
    // A patch sits at its bone's base, scaled so the disc of 0.1 gets the radius; without a target
    // it stays unlinked.
    CharacterWizard w;
    BoneLayer patchHost;
    M_Bone* bone = patchHost.Skeleton()->AddBone(0);
    bone->fLength = 0.5f;
    bone->fAnimPos.SetValue(0, RV_Vector2(0.3f, 0.4f));
    bone->fPos = RV_Vector2(0.3f, 0.4f);
    // The bone has to be moved before its matrix is refreshed, and both must happen before the
    // patch is placed, since the patch is expected at (0.3, 0.4).
    patchHost.Skeleton()->UpdateBoneMatrix(-1);
    // A null target is allowed: the layer is still added and placed. The radius 0.05 over the
    // disc's 0.1 gives the scale of 0.5.
    w.AddPatchLayer(&patchHost, nullptr, 0, 0.05f);
    ASSERT_EQ(patchHost.CountLayers(), 1);
    auto* patch = static_cast<PatchLayer*>(patchHost.Layer(0));
    EXPECT_EQ(patch->TargetLayer(), nullptr);
    EXPECT_FLOAT_EQ(patch->fScale.GetValue(0).x, 0.5f);
    EXPECT_NEAR(patch->fTranslation.GetValue(0).x, 0.3f, 1e-6);
    EXPECT_NEAR(patch->fTranslation.GetValue(0).y, 0.4f, 1e-6);
}

// The layer tree as text: type and name, children indented.
void Tree(QuroLayer* layer, int depth, std::string& out)
{
    // The indentation is part of the text, so a layer that ends up under another parent changes
    // the result even if its type and name stay the same.
    out += std::string(depth, ' ') + std::to_string(layer->LayerType()) + " " + layer->Name() + "\n";
    // Bone and switch layers count as groups too, so the walk reaches the body parts inside each
    // view.
    if (layer->IsGroupType()) {
        auto* group = static_cast<GroupLayer*>(layer);
        for (int i = 0; i < group->CountLayers(); i++)
            Tree(group->Layer(i), depth + 1, out);
    }
}

TEST(CharacterWizardInsert, SavedAndReadBackThenRenderedWalking)
{
    velmoratest::Sandbox box;
    // Kept outside the block below, because the document is destroyed at its end. What is compared
    // later can then come only from the saved file.
    std::string before;
    {
        QuroDoc doc;
        doc.SetShape(160, 120);
        doc.SetFps(24);
        doc.SetStartFrame(1);
        doc.SetEndFrame(40);
        CharacterWizard w;
        // As the preview does: the walk keyed on the main timeline.
        QuroLayer* top = w.InsertCharacter(&doc, false, DIR_ALL_VIEWS, true, true, true, nullptr);
        auto* sw = static_cast<SwitchLayer*>(top);
        // Selects the side view in place of the default "Front 3/4" before saving, so the frames
        // rendered later come from this setting.
        sw->SetValue(0, "Side");
        top->fScale.SetValue(0, RV_Vector3(1.6f, 1.6f, 1.6f));
        Tree(top, 0, before);
        doc.SetPath(box.File("walk.vlmr").c_str());
        ASSERT_EQ(doc.Save(nullptr), 0);
    }
    QuroDoc reread;
    {
        RV_FileStream stream;
        ASSERT_EQ(stream.Open(box.File("walk.vlmr").c_str(), true), 0);
        ASSERT_TRUE(reread.Load(&stream)) << stream.ErrorMessage();
    }
    ASSERT_EQ(reread.CountLayers(), 1);
    std::string after;
    Tree(reread.Layer(0), 0, after);
    EXPECT_EQ(after, before);
    EXPECT_FLOAT_EQ(reread.Fps(), 24.0f);

    const velmoratest::Result r = box.Run({"-r", "walk.vlmr", "-f", "png", "-start", "6", "-end", "31"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> files = box.Files();
    const auto frame = [&](int f) {
        char name[32];
        // Frame files carry the document's name and a frame number padded to five digits, for
        // example walk00006.png.
        std::snprintf(name, sizeof name, "walk%05d.png", f);
        return box.Read(name);
    };
    // Without this check, two frames that were never written could compare as equal below.
    ASSERT_FALSE(frame(6).empty()) << ::testing::PrintToString(files);
    // Frames 6 and 12 fall on different moments of one step cycle and must differ. Frames 7 and 31
    // are 24 frames apart, a full cycle, and must match to the byte; 31 also lies past the key at
    // 30, so the walk has to go on after it.
    EXPECT_NE(frame(6), frame(12));
    EXPECT_EQ(frame(31), frame(7));
}

}  // namespace cw_insert_test
