/*
 * Builds a small character rig and checks the outline meshes that CharacterWizard draws on its
 * bones: circles, tapered bars, limb sections with clothing, a head, a hand and a foot. The tests
 * make a fresh Rig, hand empty mesh layers to the wizard's Create methods and read points, curves,
 * shapes and colours back from the mesh. Expected positions are worked out from the rig's bone
 * lengths, so a change to the rig's heights shifts the numbers in several tests. The wizard finds
 * bones through ids and pointers stored while the hierarchy is built, so building comes before
 * drawing.
 */
#include "src/characterwizard.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/patchlayer.h"
#include "lib_quro/qurodoc.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace cw_outline_test {

// A front-view Man skeleton in a bone layer, with heights 0.2, 0.3 and 0.5.
struct Rig {
    Rig()
    {
        doc.SetShape(320, 240);
        // The three heights add up to 1, so dividing each by their sum leaves it unchanged and
        // bone lengths follow directly: the pelvis takes a third of 0.3 and the torso the other
        // two thirds.
        w.HeadHeight.value = 0.2f;
        w.TorsoHeight.value = 0.3f;
        w.LegLength.value = 0.5f;
        w.ComputeDerivedFields(&doc);
        w.BuildBoneHierarchy(bones.Skeleton());
        w.SetupFrontBones();
        // Runs after the front view has set the bones' angles and offsets, so that the matrices
        // match the pose the outlines are drawn on.
        bones.Skeleton()->UpdateBoneMatrix(-1);
    }
    // Maps a B_ index to the id that GetBone takes. The skeleton numbers bones in creation order,
    // so the two numberings are not interchangeable.
    int Id(int b) const { return w.fBoneId[b]; }
    QuroDoc doc;
    CharacterWizard w;
    // The wizard's fBone array points into this layer's skeleton, so the layer has to live as long
    // as bones are reached through w.
    BoneLayer bones;
};

// Alpha is left out on purpose of the comparison: two colours that differ only in opacity count as
// equal.
bool SameRgb(rgb_color a, rgb_color b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

TEST(CharacterWizardOutline, ShapeMakerNeedsThreeLiveSegmentsToFill)
{
    struct Case {
        const char* name;
        bool closed;
        bool fill;
        int shapes;
    };
    const Case cases[] = {{"closed filled", true, true, 1},
                          {"open line stroked", false, false, 1},
                          {"open line filled", false, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        MeshLayer layer;
        M_Mesh* mesh = layer.Mesh();
        if (c.closed) {
            rig.w.CreateBoneBar(&layer, 0.02f, 0.01f, &rig.bones, rig.Id(CharacterWizard::B_TORSO), 0.0f);
            // The bar arrives with a shape of its own. Deleting it leaves the closed curve but
            // brings the count to 0, so the shape counted below can only come from CreateShape.
            mesh->DeleteShape(0);
            mesh->SelectAll();
        } else {
            // Two points joined by one segment: enough for a stroke, but with no area to fill,
            // hence the expected count of 0 when a fill is requested.
            mesh->AddLonePoint(RV_Vector2(0, 0), 0);
            mesh->AppendPoint(RV_Vector2(1, 0), 0);
            mesh->SelectAll();
        }
        rig.w.CreateShape(c.fill, mesh, nullptr);
        ASSERT_EQ(mesh->GetNumShapes(), c.shapes);
        if (c.shapes) {
            M_Shape* shape = mesh->GetShape(0);
            EXPECT_EQ(shape->fHasFill, c.fill);
            EXPECT_TRUE(shape->fHasOutline);
            // Whether a fill is allowed depends on the curve being closed, while fHasFill above
            // follows the argument.
            EXPECT_EQ(shape->fFillAllowed, c.closed);
            EXPECT_FLOAT_EQ(shape->fMyStyle.fLineWidth, rig.w.fDocLineWidth);
            EXPECT_TRUE(SameRgb(shape->fMyStyle.fFillCol.GetValue(0), rig.w.SkinColor));
        }
    }
}

TEST(CharacterWizardOutline, CircleAndBarPoints)
{
    Rig rig;
    MeshLayer layer;
    // The torso runs straight up from the pelvis tip (0, 0.1) to (0, 0.3).
    rig.w.CreateCircle(&layer, 0.05f, &rig.bones, rig.Id(CharacterWizard::B_TORSO), 0.5f);
    M_Mesh* mesh = layer.Mesh();
    ASSERT_EQ(mesh->GetNumPoints(), 4);
    ASSERT_EQ(mesh->GetNumCurves(), 1);
    EXPECT_TRUE(mesh->GetCurve(0)->fClosed);
    // The pelvis is 0.3 * 0.333333 = 0.0999999 long, which is 0.1 * 0.999999, and half the torso
    // adds 0.1, so the centre lies at about 0.2.
    const float cy = 0.1f * 0.999999f + 0.1f;
    const RV_Vector2 expected[4] = {{0, cy + 0.05f}, {0.05f, cy}, {0, cy - 0.05f}, {-0.05f, cy}};
    const char* const where[4] = {"top", "right", "bottom", "left"};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(where[i]);
        const RV_Vector2 p = mesh->GetPoint(i)->fAnimPos.GetValue(0);
        EXPECT_NEAR(p.x, expected[i].x, 1e-5);
        EXPECT_NEAR(p.y, expected[i].y, 1e-5);
        EXPECT_NEAR(mesh->GetCurve(0)->GetCurvature(i, 0), 0.391379f, 1e-6);
    }
    EXPECT_EQ(mesh->GetNumShapes(), 1);

    // A bar along the torso: the normal points to -x (a quarter turn left of up).
    MeshLayer bar;
    rig.w.CreateBoneBar(&bar, 0.04f, 0.02f, &rig.bones, rig.Id(CharacterWizard::B_TORSO), 0.001f);
    M_Mesh* b = bar.Mesh();
    ASSERT_EQ(b->GetNumPoints(), 4);
    const float base = 0.3f * 0.333333f, tip = base + 0.3f * 0.666667f;
    // The corners run up the left side and down the right. The half-width goes from 0.04 at the
    // base, y = 0.1, to 0.02 at the tip, y = 0.3.
    const RV_Vector2 corners[4] = {{-0.04f, base}, {-0.02f, tip}, {0.02f, tip}, {0.04f, base}};
    for (int i = 0; i < 4; i++) {
        const RV_Vector2 p = b->GetPoint(i)->fAnimPos.GetValue(0);
        EXPECT_NEAR(p.x, corners[i].x, 1e-5) << i;
        EXPECT_NEAR(p.y, corners[i].y, 1e-5) << i;
    }
}

// Measures how far single outline points lie from the shin's axis. The plain taper gives a
// half-width for the point's place along the bone, and the muscle value scales it: point 5 at a
// quarter has 0.04 - 0.25 * 0.02 = 0.035, and muscle 2 doubles that to 0.07.
TEST(CharacterWizardOutline, LimbSectionMuscles)
{
    struct Case {
        const char* name;
        float muscle;
        bool flip;
        int point;
        float factor;
    };
    // Half-widths a = 0.04 at the base, d = 0.02 at the tip.
    const Case cases[] = {{"straight taper point 4", 1.0f, false, 4, 1.0f},
                          {"straight taper point 5", 1.0f, false, 5, 1.0f},
                          {"muscle 2 point 4", 2.0f, false, 4, 1.75f},
                          {"muscle 2 point 5", 2.0f, false, 5, 2.0f},
                          {"muscle 2 flipped point 0", 2.0f, true, 0, 1.75f},
                          {"muscle 2 flipped point 13", 2.0f, true, 13, 2.0f},
                          {"thin point 6", 0.5f, false, 6, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        MeshLayer layer;
        const int bone = rig.Id(CharacterWizard::B_SHIN_R);
        rig.w.CreateLimbSection(&layer, 0.04f, 0.02f, &rig.bones, bone, c.muscle, false, c.flip);
        M_Mesh* mesh = layer.Mesh();
        // Index 13 is the highest one read here. A lower bound is enough because clothing can
        // append points after the section's 14.
        ASSERT_GE(mesh->GetNumPoints(), 14);
        // The point's distance from the bone's axis, from the inverse of its rest matrix.
        M_Bone* b = rig.bones.Skeleton()->GetBone(bone);
        const RV_Vector2 base = b->fRestBase, tipPoint = b->fRestTip;
        const RV_Vector2 axis = (tipPoint - base).Norm();
        const RV_Vector2 p = mesh->GetPoint(c.point)->fAnimPos.GetValue(0) - base;
        // The cross product with a unit axis is the perpendicular distance. Taking its absolute
        // value drops the side, so flipped and unflipped sections can share one formula.
        const float across = std::fabs(axis.x * p.y - axis.y * p.x);
        const float along = axis.Dot(p) / b->fLength;
        // Points 5 and 13 sit a quarter of the way along, point 6 three quarters, and points 0 and
        // 4 at the base.
        const float t = c.point == 5 || c.point == 13 ? 0.25f : c.point == 6 ? 0.75f : 0.0f;
        EXPECT_NEAR(along, t, 1e-4);
        EXPECT_NEAR(across, (0.04f + t * (0.02f - 0.04f)) * c.factor, 1e-5);
    }
}

TEST(CharacterWizardOutline, ClothingOfTheManLimbs)
{
    // Man: PantsType 2, ShirtType 1.
    struct Case {
        const char* name;
        int bone;
        int shapes;
        bool sectionIsSkin;
    };
    const Case cases[] = {{"upper arm: skin and short sleeve", CharacterWizard::B_UPPERARM_L, 2, true},
                          {"forearm: skin", CharacterWizard::B_FOREARM_L, 1, true},
                          {"thigh: trousers", CharacterWizard::B_THIGH_R, 1, false},
                          {"shin: skin and trouser leg", CharacterWizard::B_SHIN_R, 2, true},
                          {"torso: no section", CharacterWizard::B_TORSO, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        MeshLayer layer;
        rig.w.CreateLimbSection(&layer, 0.03f, 0.02f, &rig.bones, rig.Id(c.bone), 1.2f, true, false);
        M_Mesh* mesh = layer.Mesh();
        ASSERT_EQ(mesh->GetNumShapes(), c.shapes);
        if (c.shapes == 0)
            continue;
        EXPECT_EQ(SameRgb(mesh->GetShape(0)->fMyStyle.fFillCol.GetValue(0), rig.w.SkinColor),
                  c.sectionIsSkin);
        if (c.shapes == 2) {
            const rgb_color cloth =
                c.bone == CharacterWizard::B_UPPERARM_L ? rig.w.ShirtColor : rig.w.PantsColor;
            EXPECT_TRUE(SameRgb(mesh->GetShape(1)->fMyStyle.fFillCol.GetValue(0), cloth));
            // The section contributes 14 points and the garment over it 9 more.
            EXPECT_EQ(mesh->GetNumPoints(), 14 + 9);
        }
    }
    // The type is set directly on a rig built as the Man, so it still has trousers and a shirt
    // when CreateLimbSection starts. The call itself resets both clothing types to 0, and the
    // thigh comes out in skin colour.
    Rig creature;
    creature.w.CharacterType = CharacterWizard::CHAR_CREATURE;
    MeshLayer layer;
    creature.w.CreateLimbSection(&layer, 0.03f, 0.02f, &creature.bones,
                                 creature.Id(CharacterWizard::B_THIGH_L), 1.0f, false, false);
    EXPECT_EQ(creature.w.PantsType, 0);
    EXPECT_EQ(creature.w.ShirtType, 0);
    ASSERT_EQ(layer.Mesh()->GetNumShapes(), 1);
    EXPECT_TRUE(SameRgb(layer.Mesh()->GetShape(0)->fMyStyle.fFillCol.GetValue(0), creature.w.SkinColor));
}

TEST(CharacterWizardOutline, GenericHeadOnACircle)
{
    Rig rig;
    rig.w.TopHeadScale.value = rig.w.MiddleHeadScale.value = rig.w.BottomHeadScale.value = 1.0f;
    MeshLayer head;
    // CreateMannequinHead takes no layer argument and draws into fHeadLayer, so this must be set
    // first.
    rig.w.fHeadLayer = &head;
    rig.w.CreateMannequinHead(&rig.bones);
    M_Mesh* mesh = head.Mesh();
    ASSERT_EQ(mesh->GetNumPoints(), 8);
    ASSERT_EQ(mesh->GetNumShapes(), 1);
    M_Bone* bone = rig.w.fBone[CharacterWizard::B_HEAD];
    // With all three scales at 1 the head is a circle around the bone's middle, and its radius is
    // half the bone length of 0.2.
    const RV_Vector2 centre = (bone->fRestBase + bone->fRestTip) * 0.5f;
    for (int i = 0; i < 8; i++)
        EXPECT_NEAR((mesh->GetPoint(i)->fAnimPos.GetValue(0) - centre).Mag(), 0.1f, 1e-5) << i;
}

TEST(CharacterWizardOutline, GenericHandHasAThumb)
{
    Rig rig;
    MeshLayer hand;
    // The hand and foot methods are given the B_ index itself, unlike CreateLimbSection and
    // CreateBoneBar, which get an id from rig.Id.
    rig.w.CreateGenericHand(&hand, &rig.bones, CharacterWizard::B_HAND_L, DIR_FRONT);
    M_Mesh* mesh = hand.Mesh();
    EXPECT_EQ(mesh->GetNumPoints(), 6);
    ASSERT_EQ(mesh->GetNumCurves(), 1);
    EXPECT_EQ(mesh->GetCurve(0)->GetNumPoints(), 6);
    EXPECT_EQ(mesh->GetNumShapes(), 1);
    MeshLayer foot;
    rig.w.CreateGenericFoot(&foot, &rig.bones, CharacterWizard::B_FOOT_L, DIR_SIDE);
    EXPECT_EQ(foot.Mesh()->GetNumPoints(), 4);
}

}  // namespace cw_outline_test
