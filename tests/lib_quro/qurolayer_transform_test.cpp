/*
 * Checks the matrices that place a layer, mostly by sending points through them and comparing
 * where they land. One call gives a layer's own transform, made from its channels and, depending
 * on the case, the camera, a followed curve or a parent bone; others combine the transforms up the
 * tree. The frame passed in is a document frame, to which the layer adds its timing offset.
 * Several tests set keys and then call SetCurFrame before asking for a matrix. Without a document
 * the camera plays no part.
 */
#include "lib_quro/qurolayer.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/notelayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_matrix.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Compares the 16 elements with a default-constructed matrix, which is the identity, and allows
// 1e-6 for rounding.
bool IsIdentity(const RV_Matrix& m)
{
    const RV_Matrix identity;
    for (int i = 0; i < 16; i++) {
        if (std::fabs(m.m[i] - identity.m[i]) > 1e-6f)
            return false;
    }
    return true;
}

// Takes a point in the plane z = 0. TransformHomo changes the point in place, so the result is the
// local copy and the matrix stays as it was.
RV_Vector3 Apply(const RV_Matrix& m, float x, float y)
{
    RV_Vector3 p(x, y, 0.0f);
    m.TransformHomo(p);
    return p;
}

}  // namespace

TEST(QuroLayerTransform, DefaultsWithoutDocumentGiveIdentity)
{
    NoteLayer layer;
    RV_Matrix m;
    // The matrix starts out shifted, so an identity result shows that the call replaces what is in
    // it instead of multiplying onto it.
    m.Translate(5.0f, 5.0f, 5.0f);
    layer.GetLayerTransform(0, &m, nullptr);
    EXPECT_TRUE(IsIdentity(m));
    layer.GetFullTransform(0, &m, nullptr);
    EXPECT_TRUE(IsIdentity(m));
}

TEST(QuroLayerTransform, ChannelsPlaceTheLayer)
{
    NoteLayer layer;
    layer.SetOrigin(RV_Vector2(1.0f, 0.0f));
    layer.fTranslation.SetValue(0, RV_Vector3(0.5f, 0.25f, 0.0f));
    layer.fRotationZ.SetValue(0, 3.14159265f / 2.0f);
    layer.fScale.SetValue(0, RV_Vector3(2.0f, 2.0f, 1.0f));
    layer.SetCurFrame(0);
    RV_Matrix m;
    layer.GetLayerTransform(0, &m, nullptr);
    // The origin is the pivot: it only moves by the translation.
    const RV_Vector3 pivot = Apply(m, 1.0f, 0.0f);
    EXPECT_NEAR(pivot.x, 1.5f, 1e-5f);
    EXPECT_NEAR(pivot.y, 0.25f, 1e-5f);
    // (2, 0) is one unit right of the pivot: scaled to two, turned a quarter up.
    const RV_Vector3 p = Apply(m, 2.0f, 0.0f);
    // Relative to the pivot the point is (1, 0). Scaling makes it (2, 0), the quarter turn (0, 2),
    // and adding the moved pivot (1.5, 0.25) gives (1.5, 2.25).
    EXPECT_NEAR(p.x, 1.5f, 1e-5f);
    EXPECT_NEAR(p.y, 2.25f, 1e-5f);

    layer.fFlipH.SetValue(0, true);
    layer.fRotationZ.SetValue(0, 0.0f);
    layer.fScale.SetValue(0, RV_Vector3(1.0f, 1.0f, 1.0f));
    // The keys were changed after the last SetCurFrame, so it is called again before the matrix is
    // read. The flip mirrors about the pivot: (1, 0) becomes (-1, 0), and 1.5 - 1 = 0.5.
    layer.SetCurFrame(0);
    layer.GetLayerTransform(0, &m, nullptr);
    EXPECT_NEAR(Apply(m, 2.0f, 0.0f).x, 0.5f, 1e-5f);
}

// With 3D off, a deeper layer moves faster as the camera tracks.
TEST(QuroLayerTransform, ParallaxWithoutThreeD)
{
    QuroDoc doc;
    doc.SetAllow3D(false);
    doc.fCameraTrack.SetValue(0, RV_Vector3(0.25f, 0.0f, 1.7321f));
    auto* near = new NoteLayer();
    auto* deep = new NoteLayer();
    deep->fTranslation.SetValue(0, RV_Vector3(0.0f, 0.0f, 0.5f));
    doc.AddLayer(near, false);
    doc.AddLayer(deep, false);
    doc.SetCurFrame(0);
    RV_Matrix m;
    near->GetLayerTransform(0, &m, &doc);
    const float nearShift = Apply(m, 0.0f, 0.0f).x;
    deep->GetLayerTransform(0, &m, &doc);
    const float deepShift = Apply(m, 0.0f, 0.0f).x;
    EXPECT_NEAR(nearShift, -0.25f, 1e-5f);
    // The camera moves right by 0.25, so the layer at depth 0 appears 0.25 to the left and the one
    // at depth 0.5 twice as far, at -0.5.
    EXPECT_NEAR(deepShift, 2.0f * nearShift, 1e-5f);
}

TEST(QuroLayerTransform, TwoDimensionalTurnImitation)
{
    // Builds a fresh document for each angle and returns the matrix by value, since the document
    // and its layer are gone when the lambda ends. The layer is immune to the camera, so the
    // matrix shows the turn alone.
    auto shape = [](float ry) {
        QuroDoc doc;
        doc.SetAllow3D(false);
        auto* layer = new NoteLayer();
        layer->SetImmuneToCamera(true);
        layer->fRotationY.SetValue(0, ry);
        doc.AddLayer(layer, false);
        doc.SetCurFrame(0);
        RV_Matrix m;
        layer->GetLayerTransform(0, &m, &doc);
        return m;
    };
    // An angle this small, 0.0005 radians, is treated as no turn at all.
    EXPECT_TRUE(IsIdentity(shape(0.0005f)));
    const RV_Matrix turned = shape(0.5f);
    EXPECT_FALSE(IsIdentity(turned));
    // The pivot stays put; a point beside it comes closer (foreshortened).
    EXPECT_NEAR(Apply(turned, 0.0f, 0.0f).x, 0.0f, 1e-5f);
    EXPECT_LT(std::fabs(Apply(turned, 0.5f, 0.0f).x), 0.5f);
    // Beyond 89.9 degrees the turn is held there.
    const RV_Matrix far = shape(3.0f);
    // 89.9 degrees is 89.9 * pi / 180, about 1.56905 radians. The 3.0 radians above, about 172
    // degrees, have to give the same matrix.
    const RV_Matrix limit = shape(1.5690511f);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(far.m[i], limit.m[i], 1e-5f) << i;
}

TEST(QuroLayerTransform, FollowingAClosedCurveWraps)
{
    QuroDoc doc;
    auto* path = new MeshLayer();
    M_Mesh* mesh = path->Mesh();
    RV_Vector2 start(0.0f, 0.0f);
    // AddPoint starts the curve and the two AppendPoint calls extend it, which makes three points
    // on a single curve.
    mesh->AddPoint(start, -1, 0);
    mesh->AppendPoint(RV_Vector2(1.0f, 0.0f), 0);
    mesh->AppendPoint(RV_Vector2(1.0f, 1.0f), 0);
    ASSERT_EQ(mesh->GetNumCurves(), 1);
    M_Curve* curve = mesh->GetCurve(0);
    auto* rider = new NoteLayer();
    doc.AddLayer(path, false);
    doc.AddLayer(rider, false);
    doc.SetCurFrame(0);

    // Has to be set before the position is used, because a closed curve wraps positions and an
    // open one clamps them.
    curve->fClosed = true;
    rider->SetFollowingCurve(path, curve, 0.25f, false);
    RV_Matrix m;
    rider->GetLayerTransform(0, &m, nullptr);
    const RV_Vector3 quarter = Apply(m, 0.0f, 0.0f);
    // Writes the channel directly, past the clamping in SetFollowingCurve. On the closed curve
    // 1.25 is one full round plus 0.25, so the rider lands where it was before.
    rider->fFollowing.SetValue(0, 1.25f);
    rider->SetCurFrame(0);
    rider->GetLayerTransform(0, &m, nullptr);
    const RV_Vector3 wrapped = Apply(m, 0.0f, 0.0f);
    EXPECT_NEAR(wrapped.x, quarter.x, 1e-4f);
    EXPECT_NEAR(wrapped.y, quarter.y, 1e-4f);

    // On an open curve the percentage is clamped when it is set.
    curve->fClosed = false;
    auto* second = new NoteLayer();
    doc.AddLayer(second, false);
    second->SetFollowingCurve(path, curve, 1.5f, false);
    EXPECT_FLOAT_EQ(second->fFollowing.GetValue(0), 1.0f);
    EXPECT_EQ(second->GetFollowingCurve(), curve);
}

TEST(QuroLayerTransform, FollowingIsRefusedForCycles)
{
    QuroDoc doc;
    auto* group = new GroupLayer();
    auto* child = new MeshLayer();
    auto* other = new MeshLayer();
    doc.AddLayer(group, false);
    doc.AddLayer(other, false);
    group->AddLayer(child, false);
    RV_Vector2 start(0.0f, 0.0f);
    child->Mesh()->AddPoint(start, -1, 0);
    other->Mesh()->AddPoint(start, -1, 0);

    // Following a curve of the layer itself is refused, as is a group following its own child
    // below. The followed layer stays null in both cases, with no other error.
    other->SetFollowingCurve(other, other->Mesh()->GetCurve(0), 0.5f, false);
    EXPECT_EQ(other->GetFollowingLayer(), nullptr);
    group->SetFollowingCurve(child, child->Mesh()->GetCurve(0), 0.5f, false);
    EXPECT_EQ(group->GetFollowingLayer(), nullptr);
    child->SetFollowingCurve(other, other->Mesh()->GetCurve(0), 0.5f, false);
    // Fatal, because the next step depends on this link: with the child following the other layer,
    // the reverse link would close a loop and has to be refused.
    ASSERT_EQ(child->GetFollowingLayer(), other);
    other->SetFollowingCurve(child, child->Mesh()->GetCurve(0), 0.5f, false);
    EXPECT_EQ(other->GetFollowingLayer(), nullptr);
}

// A layer bound to a bone moves with it at frame 0 only while a bone tool is current.
TEST(QuroLayerTransform, ParentBoneAtTheRestFrame)
{
    QuroDoc doc;
    auto* bones = new BoneLayer();
    doc.AddLayer(bones, false);
    for (int i = 0; i < 3; i++)
        bones->Skeleton()->AddBone(0);
    auto* child = new NoteLayer();
    bones->AddLayer(child, false);
    child->SetLayerParentBone(2);
    // Moves the bone by 0.5 and returns how far the child went along x. The bone matrix is reset
    // first, or the shifts of successive calls would add up. The check inside ties both calls
    // together: the bone transform is the identity exactly when the layer has not moved.
    auto moved = [&](int frame) {
        bones->Skeleton()->GetBone(2)->fPtMatrix.Identity();
        bones->Skeleton()->GetBone(2)->fPtMatrix.Translate(0.5f, 0.0f, 0.0f);
        RV_Matrix m;
        child->GetLayerTransform(frame, &m, nullptr);
        RV_Matrix bone;
        child->GetParentBoneTransform(frame, &bone, &doc);
        EXPECT_EQ(IsIdentity(bone), Apply(m, 0.0f, 0.0f).x == 0.0f) << frame;
        return Apply(m, 0.0f, 0.0f).x;
    };
    EXPECT_FLOAT_EQ(moved(0), 0.0f);
    EXPECT_FLOAT_EQ(moved(3), 0.5f);
    // The layer transform is asked for without a document, yet its result at frame 0 follows the
    // document's current tool: 0.5 with the bone tool, 0 again with the other one.
    doc.SetCurrentTool("RV_OffsetBone");
    EXPECT_FLOAT_EQ(moved(0), 0.5f);
    doc.SetCurrentTool("RV_Translate");
    EXPECT_FLOAT_EQ(moved(0), 0.0f);
}

// A top-level layer sees through the document's camera, or through the outside view when one is on.
TEST(QuroLayerTransform, TopLevelLayersSeeThroughTheCamera)
{
    QuroDoc doc;
    doc.fCameraZoom.SetValue(0, 2.0f);
    doc.fCameraRoll.SetValue(0, 0.3f);
    auto* layer = new NoteLayer();
    doc.AddLayer(layer, false);
    doc.SetCurFrame(0);
    auto same = [](const RV_Matrix& a, const RV_Matrix& b) {
        for (int i = 0; i < 16; i++) {
            if (std::fabs(a.m[i] - b.m[i]) > 1e-4f)
                return false;
        }
        return true;
    };
    RV_Matrix seen;
    // The layer's own channels are at their defaults, so what remains in its matrix is the
    // camera's alone.
    layer->GetLayerTransform(0, &seen, &doc);
    RV_Matrix camera;
    doc.GetCameraMatrix(0, &camera);
    EXPECT_TRUE(same(seen, camera));

    int view = 0;
    doc.SetCurView(&view);
    doc.EnableOutsideView(true);
    layer->GetLayerTransform(0, &seen, &doc);
    RV_Matrix outside;
    doc.GetOutsideViewMatrix(&outside);
    EXPECT_TRUE(same(seen, outside));
    // Switched off again so that the stereo checks below go through the document's camera.
    doc.EnableOutsideView(false);

    // The two stereo eyes converge on the picture plane: a point behind it shifts either way.
    doc.SetStereoSeparation(0.2f);
    // Leaves the matrix for the chosen eye in the captured variable, which lets the check after
    // the first call test a point on the picture plane with that same matrix.
    auto behind = [&](QuroStereoView eye) {
        doc.SetCurrentStereoView(eye);
        layer->GetLayerTransform(0, &seen, &doc);
        RV_Vector3 p(0.0f, 0.0f, -1.0f);
        seen.TransformHomo(p);
        return p.x;
    };
    const float first = behind(STEREO_VIEW_FIRST);
    EXPECT_NEAR(Apply(seen, 0.0f, 0.0f).x, 0.0f, 1e-5f);
    const float second = behind(STEREO_VIEW_SECOND);
    EXPECT_NEAR(first, -second, 1e-5f);
    // Two shifts of zero would also pass as opposites, so this makes sure that the eyes really
    // differ.
    EXPECT_GT(std::fabs(first), 1e-3f);

    // Immune layers and children do not.
    layer->SetImmuneToCamera(true);
    // The camera keys and the second eye are still set, so an identity matrix means that immunity
    // drops both.
    layer->GetLayerTransform(0, &seen, &doc);
    EXPECT_TRUE(IsIdentity(seen));
}

TEST(QuroLayerTransform, TimingOffsetAndRotateToFollow)
{
    NoteLayer layer;
    layer.fTranslation.SetValue(10, RV_Vector3(1.0f, 0.0f, 0.0f));
    // Makes the move from frame 0 to 10 even; the fixture that sets linear keys is not used here.
    layer.fTranslation.SetKeyInterp(0, INTERP_LINEAR, 0.0f, 0.0f);
    layer.SetTimingOffset(5);
    RV_Matrix m;
    layer.GetLayerTransform(5, &m, nullptr);  // layer frame 10
    EXPECT_NEAR(Apply(m, 0.0f, 0.0f).x, 1.0f, 1e-5f);

    // Moving right along x turns the layer to face its direction of travel (-90 degrees).
    layer.SetTimingOffset(0);
    // At frame 3 the layer has moved 0.3 along x. Subtracting the image of the origin removes that
    // shift, and what is left shows the turn alone: up, (0, 1), becomes (1, 0).
    layer.SetRotateToFollow(true);
    layer.GetLayerTransform(3, &m, nullptr);
    RV_Vector3 up = Apply(m, 0.0f, 1.0f);
    const RV_Vector3 base = Apply(m, 0.0f, 0.0f);
    EXPECT_NEAR(up.x - base.x, 1.0f, 1e-4f);
    EXPECT_NEAR(up.y - base.y, 0.0f, 1e-4f);
}

TEST(QuroLayerTransform, ParentAndFullTransformsCombineTheTree)
{
    QuroDoc doc;
    auto* group = new GroupLayer();
    auto* child = new NoteLayer();
    doc.AddLayer(group, false);
    group->AddLayer(child, false);
    group->SetImmuneToCamera(true);
    group->fTranslation.SetValue(0, RV_Vector3(1.0f, 0.0f, 0.0f));
    group->fScale.SetValue(0, RV_Vector3(2.0f, 2.0f, 2.0f));
    child->fTranslation.SetValue(0, RV_Vector3(0.0f, 0.5f, 0.0f));
    doc.SetCurFrame(0);

    RV_Matrix parent;
    child->GetParentTransform(0, &parent, &doc);
    // The group doubles and then shifts by 1, so x = 1 goes to 2 * 1 + 1 = 3.
    EXPECT_NEAR(Apply(parent, 1.0f, 0.0f).x, 3.0f, 1e-5f);
    RV_Matrix full;
    child->GetFullTransform(0, &full, &doc);
    // The child puts its origin at (0, 0.5); the group doubles that to (0, 1) and shifts it to (1,
    // 1).
    const RV_Vector3 p = Apply(full, 0.0f, 0.0f);
    EXPECT_NEAR(p.x, 1.0f, 1e-5f);
    EXPECT_NEAR(p.y, 1.0f, 1e-5f);
    // The placement matrix sits between the parent's transform and the layer's own.
    child->fPlacementMatrix.Translate(0.25f, 0.0f, 0.0f);
    child->GetFullTransform(0, &full, &doc);
    // The 0.25 is doubled by the group's scale before the group's own shift is added: 2 * 0.25 + 1
    // = 1.5.
    EXPECT_NEAR(Apply(full, 0.0f, 0.0f).x, 1.5f, 1e-5f);
}
