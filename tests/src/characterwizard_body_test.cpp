/*
 * Builds complete characters in an in-memory document and compares the resulting layer order, mesh
 * outlines and styles with known numbers. A fixture creates one character of a given type in one
 * view and keeps the document, the wizard and the resulting bone layer together, so a test can
 * look up body parts by name and read their points at frame 0. Tests that need other proportions
 * or a head document take the finished character out, change the wizard and insert again, because
 * the preset is loaded only while the fixture is constructed. The last test leaves insertion out
 * and calls the styling step on hand-made layers.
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
#include "tests/src/vector_shapes.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace cw_body_test {

// One character in one view. The bones pointer refers to a layer inside doc, so it holds only
// until that layer is removed. A test that rebuilds the character has to assign it again, since
// the helpers below all read through it.
struct View {
    explicit View(CharacterDirection view, int type = CharacterWizard::CHAR_MAN)
    {
        // The size comes first because line widths are derived from the document height, and the
        // preset has to be in place before InsertCharacter reads the proportions.
        doc.SetShape(320, 240);
        w.InitializePreset(type);
        // The cast relies on asking for a single view with the sixth argument, the forced switch,
        // set to false. With that argument true, or with all views, the result would be a switch
        // layer instead.
        bones = static_cast<BoneLayer*>(w.InsertCharacter(&doc, true, view, false, false, false, nullptr));
    }
    // The cast is unchecked, so the name must belong to a vector layer. It should also be a name
    // that occurs once, such as "Pelvis" or "Torso"; patch names repeat within a stack.
    MeshLayer* Mesh(const char* name) { return static_cast<MeshLayer*>(bones->LayerByName(name)); }
    std::vector<RV_Vector2> Points(const char* name)
    {
        std::vector<RV_Vector2> points;
        M_Mesh* mesh = Mesh(name)->Mesh();
        for (int i = 0; i < mesh->GetNumPoints(); i++)
            points.push_back(mesh->GetPoint(i)->fAnimPos.GetValue(0));
        return points;
    }
    // Names in index order with repeats kept, so a comparison catches a wrong order and a missing
    // or extra patch alike.
    std::vector<std::string> Children()
    {
        std::vector<std::string> names;
        for (int i = 0; i < bones->CountLayers(); i++)
            names.push_back(bones->Layer(i)->Name());
        return names;
    }
    QuroDoc doc;
    CharacterWizard w;
    BoneLayer* bones = nullptr;
};

TEST(CharacterWizardBody, StacksOfTheOtherViews)
{
    struct Case {
        CharacterDirection view;
        std::vector<std::string> names;
    };
    // A patch carries the name of the layer it shows. In the side view "Pelvis-Patch" follows
    // "Thigh L", so the pelvis covers the hip joint, and the L limbs precede the pelvis and torso
    // while the R limbs follow them. The back view builds its limbs the other way round: "Shin R"
    // comes after "Foot R" and is followed by "Foot R-Patch".
    const Case cases[] = {
        {DIR_SIDE,
         {"Upper Arm L",
          "Torso-Patch",
          "Forearm L",
          "Upper Arm L-Patch",
          "Hand L",
          "Forearm L-Patch",
          "Thigh L",
          "Pelvis-Patch",
          "Shin L",
          "Thigh L-Patch",
          "Foot L",
          "Shin L-Patch",
          "Pelvis",
          "Torso",
          "Pelvis-Patch",
          "Head",
          "Thigh R",
          "Pelvis-Patch",
          "Belt",
          "Shin R",
          "Thigh R-Patch",
          "Foot R",
          "Shin R-Patch",
          "Upper Arm R",
          "Torso-Patch",
          "Forearm R",
          "Upper Arm R-Patch",
          "Hand R",
          "Forearm R-Patch"}},
        {DIR_FRONT_34, {"Upper Arm L",   "Forearm L",       "Upper Arm L-Patch",
                        "Hand L",        "Forearm L-Patch", "Thigh L",
                        "Shin L",        "Thigh L-Patch",   "Foot L",
                        "Shin L-Patch",  "Pelvis",          "Torso",
                        "Thigh L-Patch", "Pelvis-Patch",    "Upper Arm L-Patch",
                        "Head",          "Thigh R",         "Pelvis-Patch",
                        "Belt",          "Shin R",          "Thigh R-Patch",
                        "Foot R",        "Shin R-Patch",    "Upper Arm R",
                        "Torso-Patch",   "Forearm R",       "Upper Arm R-Patch",
                        "Hand R",        "Forearm R-Patch"}},
        {DIR_BACK,
         {"Forearm R",
          "Hand R",
          "Forearm R-Patch",
          "Upper Arm R",
          "Forearm R-Patch",
          "Forearm L",
          "Hand L",
          "Forearm L-Patch",
          "Upper Arm L",
          "Forearm L-Patch",
          "Head",
          "Foot R",
          "Shin R",
          "Foot R-Patch",
          "Thigh R",
          "Shin R-Patch",
          "Foot L",
          "Shin L",
          "Foot L-Patch",
          "Thigh L",
          "Shin L-Patch",
          "Pelvis",
          "Torso",
          "Thigh R-Patch",
          "Thigh L-Patch",
          "Pelvis-Patch",
          "Belt",
          "Upper Arm R-Patch",
          "Upper Arm L-Patch"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        View v(c.view);
        EXPECT_EQ(v.Children(), c.names);
        // Every patch shows a layer of its own bone layer.
        for (int i = 0; i < v.bones->CountLayers(); i++) {
            QuroLayer* layer = v.bones->Layer(i);
            if (layer->LayerType() == QuroLayer::LT_PATCH) {
                // The name comparison above can't tell which layer a patch really points at, so
                // the link itself is checked through the target's parent.
                EXPECT_EQ(static_cast<PatchLayer*>(layer)->TargetLayer()->Parent(), v.bones) << i;
            }
        }
    }
}

TEST(CharacterWizardBody, FrontAndBackShareThePelvisAndTorso)
{
    View front(DIR_FRONT), back(DIR_BACK);
    for (const char* part : {"Pelvis", "Torso"}) {
        SCOPED_TRACE(part);
        const auto a = front.Points(part), b = back.Points(part);
        // A hard stop, because the loop runs to a.size() and indexes b with the same counter.
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); i++)
            EXPECT_NEAR((a[i] - b[i]).Mag(), 0.0, 1e-6) << i;
    }
}

TEST(CharacterWizardBody, NarrowHipsTakeThreeQuartersOfTheBelly)
{
    View v(DIR_FRONT);
    // Built again with hips narrower than 0.75 of the half belly.
    View narrow(DIR_FRONT);
    // RemoveLayer with false only detaches the layer, which leaves the delete to the test. The
    // order matters: the layer must be out of the document before it is destroyed, and the next
    // insert then finds an empty document.
    narrow.doc.RemoveLayer(narrow.bones, false);
    delete narrow.bones;
    // Set after construction, as InitializePreset would overwrite them. The belly of 0.3 has a
    // half width of 0.15, and three quarters of that is 0.1125, far more than hips of 0.02 would
    // give, so the lower limit decides the outline.
    narrow.w.HipWidth.value = 0.02f;
    narrow.w.LegWidth.value = 0.01f;
    narrow.w.BellyWidth.value = 0.3f;
    narrow.bones = static_cast<BoneLayer*>(
        narrow.w.InsertCharacter(&narrow.doc, true, DIR_FRONT, false, false, false, nullptr));
    const auto points = narrow.Points("Pelvis");
    M_Bone* pelvis = narrow.bones->Skeleton()->GetBone(0);
    // Points 0 and 2 lie at -h and +h across the pelvis base, h = 0.75 x 0.15.
    EXPECT_NEAR((points[0] - pelvis->fRestBase).Mag(), 0.75f * 0.15f, 1e-6);
    EXPECT_NEAR((points[2] - pelvis->fRestBase).Mag(), 0.75f * 0.15f, 1e-6);
}

TEST(CharacterWizardBody, SideViewOutlines)
{
    View v(DIR_SIDE);
    const auto torso = v.Points("Torso");
    ASSERT_EQ(torso.size(), 20u);
    EXPECT_EQ(v.Points("Pelvis").size(), 10u);
    M_Bone* bone = v.bones->Skeleton()->GetBone(1);
    // The expected height of the neck end above the torso base: a quarter more than the bone's
    // length plus a tenth of the head fraction.
    const float rtop = 1.25f * bone->fLength + 0.1f * v.w.fHeadFraction;
    // The first point lies on the torso's axis at Rtop, without the neck shift.
    const RV_Vector2 axis = (bone->fRestTip - bone->fRestBase).Norm();
    const RV_Vector2 p = torso[0] - bone->fRestBase;
    // The dot product measures how far the point lies along the torso, the cross product below how
    // far it lies beside it. With an axis of (0, 1), a point shifted sideways by 0.02 would give a
    // cross product of -0.02 and fail.
    EXPECT_NEAR(axis.Dot(p), rtop, 1e-5);
    EXPECT_NEAR(axis.x * p.y - axis.y * p.x, 0.0, 1e-6);
}

// The front view serves as the reference and the other four are compared with it point by point.
// The creature also has no belt and no trousers, and its head group is empty and hangs on the
// torso bone.
TEST(CharacterWizardBody, CreatureIsTheSameInEveryView)
{
    View front(DIR_FRONT, CharacterWizard::CHAR_CREATURE);
    for (CharacterDirection view : {DIR_FRONT_34, DIR_SIDE, DIR_BACK_34, DIR_BACK}) {
        SCOPED_TRACE(view);
        View other(view, CharacterWizard::CHAR_CREATURE);
        for (const char* part : {"Pelvis", "Torso"}) {
            const auto a = front.Points(part), b = other.Points(part);
            ASSERT_EQ(a.size(), b.size()) << part;
            for (size_t i = 0; i < a.size(); i++)
                EXPECT_NEAR((a[i] - b[i]).Mag(), 0.0, 1e-6) << part << i;
        }
        EXPECT_EQ(other.bones->LayerByName("Belt"), nullptr);
        EXPECT_EQ(other.w.PantsType, 0);
        auto* head = static_cast<GroupLayer*>(other.bones->LayerByName("Head"));
        EXPECT_EQ(head->LayerParentBone(), other.w.fBoneId[CharacterWizard::B_TORSO]);
        EXPECT_EQ(head->CountLayers(), 0);
        // The patch count is checked in the three-quarter views only. Each comparison adds 0 or 1
        // to the sum.
        if (view == DIR_FRONT_34 || view == DIR_BACK_34) {
            int pelvisPatches = 0;
            for (int i = 0; i < other.bones->CountLayers(); i++)
                pelvisPatches += std::string(other.bones->Layer(i)->Name()) == "Pelvis-Patch";
            // The large one, the 0.25 one at the torso and the far hip's.
            EXPECT_EQ(pelvisPatches, 3);
        }
    }
}

TEST(CharacterWizardBody, MannequinJoints)
{
    View v(DIR_FRONT, CharacterWizard::CHAR_MANNEQUIN);
    // LegWidth 0.05 by the preset; 0.055 here.
    View thick(DIR_FRONT, CharacterWizard::CHAR_MANNEQUIN);
    thick.doc.RemoveLayer(thick.bones, false);
    delete thick.bones;
    // The value has to exceed 0.05 to show the limit at work. With the preset's 0.05, min(0.05,
    // 0.05) would give the same radius whether the limit existed or not.
    thick.w.LegWidth.value = 0.055f;
    thick.bones = static_cast<BoneLayer*>(
        thick.w.InsertCharacter(&thick.doc, true, DIR_FRONT, false, false, false, nullptr));
    M_Mesh* pelvis = thick.Mesh("Pelvis")->Mesh();
    // Three bars, then the hip joint circle of radius min(0.055, 0.05) at the pelvis base.
    ASSERT_EQ(pelvis->GetNumPoints(), 5 * 4);
    ASSERT_EQ(pelvis->GetNumShapes(), 5);
    const RV_Vector2 base = thick.bones->Skeleton()->GetBone(0)->fRestBase;
    // Each of the five shapes has four points. The three bars use 0 to 11, so the circle around
    // the pelvis base starts at 12 and ends at 15.
    for (int i = 12; i < 16; i++)
        EXPECT_NEAR((pelvis->GetPoint(i)->fAnimPos.GetValue(0) - base).Mag(), 0.05, 1e-6) << i;
}

TEST(CharacterWizardBody, BackViewFallsBackToTheFrontHead)
{
    // Declared before the View so that it is destroyed after it; the wizard keeps only a raw
    // pointer to this document. It holds a "Front" layer and no "Back" layer, which forces the
    // fallback.
    auto head = std::make_unique<QuroDoc>();
    auto* front = new MeshLayer();
    front->SetName("Front");
    AddPolygon(front, Square(0, 0, 0.5f), rgb_color{255, 255, 0, 255});
    head->AddLayer(front);
    View v(DIR_BACK);
    v.doc.RemoveLayer(v.bones, false);
    delete v.bones;
    v.w.HeadDoc = head.get();
    v.bones =
        static_cast<BoneLayer*>(v.w.InsertCharacter(&v.doc, true, DIR_BACK, false, false, false, nullptr));
    auto* group = static_cast<GroupLayer*>(v.bones->LayerByName("Head"));
    ASSERT_EQ(group->CountLayers(), 1);
    auto* copy = static_cast<MeshLayer*>(group->Layer(0));
    EXPECT_STREQ(copy->Name(), "Head");
    ASSERT_EQ(copy->Mesh()->GetNumShapes(), 1);
    // Recoloured to the skin and scaled by half the head length.
    const rgb_color fill = copy->Mesh()->GetShape(0)->fMyStyle.fFillCol.GetValue(0);
    EXPECT_EQ(fill.r, v.w.SkinColor.r);
    EXPECT_NEAR(copy->fScale.GetValue(0).x, v.w.fHeadFraction * 0.5f, 1e-6);
    EXPECT_EQ(v.w.fHeadLayer, nullptr);
}

TEST(CharacterWizardBody, StylesOfCopiedLayers)
{
    QuroDoc doc;
    doc.SetShape(320, 240);
    CharacterWizard w;
    // Set by hand because ApplyStyle is called without a preceding insert and needs the document
    // height for the line width.
    w.fDoc = &doc;
    w.LineWidth = 3.0f;
    w.Scale.value = 0.5f;
    MeshLayer layer;
    AddPolygon(&layer, Square(0, 0, 0.1f), rgb_color{255, 255, 0, 255});
    layer.Mesh()->GetPoint(0)->fWidth.SetValue(0, 0.02f);
    layer.fScale.SetValue(0, RV_Vector3(2, 2, 2));
    w.ApplyStyle(&layer);
    // w = 3 / 240 / 0.5, divided by the layer's own scale 2.
    EXPECT_FLOAT_EQ(layer.Mesh()->GetShape(0)->fMyStyle.fLineWidth, 0.0125f);
    EXPECT_FLOAT_EQ(layer.Mesh()->GetPoint(0)->fWidth.GetValue(0), -1.0f);
    EXPECT_FLOAT_EQ(layer.Mesh()->GetPoint(1)->fWidth.GetValue(0), -1.0f);
    EXPECT_TRUE(layer.HasScaleCompensation());

    // Scale 0.5 and the layer scale 2 cancel out, so 3 / 240 = 0.0125 is the expected width in
    // both halves of the test. The compensation flag is what tells them apart.
    w.ScaleCompensation = false;
    MeshLayer plain;
    AddPolygon(&plain, Square(0, 0, 0.1f), rgb_color{0, 0, 255, 255});
    plain.fScale.SetValue(0, RV_Vector3(2, 2, 2));
    w.ApplyStyle(&plain);
    EXPECT_FLOAT_EQ(plain.Mesh()->GetShape(0)->fMyStyle.fLineWidth, 3.0f / 240.0f);
    EXPECT_FALSE(plain.HasScaleCompensation());
    // Blue is not one of the placeholder colours, so the fill must come through unchanged, unlike
    // yellow, which turns into the skin colour.
    const rgb_color blue = plain.Mesh()->GetShape(0)->fMyStyle.fFillCol.GetValue(0);
    EXPECT_EQ(blue.b, 255);
    EXPECT_EQ(blue.r, 0);
}

}  // namespace cw_body_test
