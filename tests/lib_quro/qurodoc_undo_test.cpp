/*
 * Checks the undo and redo history of QuroDoc on a small tree: a vector layer beside a group that
 * holds another vector layer. PrepUndo stores the state as it is at the call, so a test records,
 * edits, then steps back with Undo, which in turn keeps the state it leaves for Redo. Undoing a
 * group replaces its children with new objects, and several tests follow what this does to other
 * steps, the selection and layers that follow a curve.
 */
#include "lib_quro/qurodoc.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurolayer.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// GoogleTest builds a new fixture for each test, so the document, its history and the layers start
// fresh.
class UndoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        layer = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
        layer->SetName("Layer");
        doc.AddLayer(layer, true);
        group = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
        group->SetName("Group");
        doc.AddLayer(group, true);
        child = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
        child->SetName("Child");
        group->AddLayer(child, true);
    }

    QuroDoc doc;
    QuroLayer* layer = nullptr;
    GroupLayer* group = nullptr;
    // Dangles once an undo of the group has replaced its children; from then on reach the child
    // through group->Layer(0).
    QuroLayer* child = nullptr;
};

TEST_F(UndoTest, ThirtyThreeRecordingsKeepTheNewestThirtyTwo)
{
    EXPECT_FALSE(doc.IsUndoable());
    for (int i = 0; i < QuroDoc::kUndoSteps + 1; i++) {
        layer->SetName(("v" + std::to_string(i)).c_str());
        // Step i holds the name "v" plus i. The 33rd call, with v32, pushes out v0, so v1 becomes
        // the oldest name that can come back.
        doc.PrepUndo(layer);
    }
    EXPECT_EQ(doc.CountUndoSteps(), 32);
    layer->SetName("final");
    for (int i = 0; i < QuroDoc::kUndoSteps; i++)
        doc.Undo();
    EXPECT_FALSE(doc.IsUndoable());
    EXPECT_STREQ(layer->Name(), "v1") << "the first recording was dropped";
    // One undo more than there are steps must leave the layer as it is.
    doc.Undo();
    EXPECT_STREQ(layer->Name(), "v1");
    // Redo walks forward again through all 32 steps, up to the state before the first undo.
    for (int i = 0; i < QuroDoc::kUndoSteps; i++)
        doc.Redo();
    EXPECT_STREQ(layer->Name(), "final");
    EXPECT_FALSE(doc.IsRedoable());
}

TEST_F(UndoTest, ANewRecordingEndsRedo)
{
    doc.PrepUndo(layer);
    layer->SetName("changed");
    doc.Undo();
    EXPECT_TRUE(doc.IsRedoable());
    doc.PrepUndo(layer);
    EXPECT_FALSE(doc.IsRedoable());
    EXPECT_EQ(doc.CountUndoSteps(), 1);
    // A null layer adds no step and empties the history in both directions.
    doc.PrepUndo(nullptr);
    EXPECT_FALSE(doc.IsUndoable());
    EXPECT_FALSE(doc.IsRedoable());
}

TEST_F(UndoTest, UndoAndRedoRestoreTheLayerTheCameraAndTheAction)
{
    // With "walk" active the key at frame 4 goes into that action, so the reads after Undo depend
    // on "walk" being active too.
    layer->ActivatePose("walk", true);
    layer->fRotationZ.SetValue(4, 0.5f);
    doc.fCameraZoom.SetValue(0, 1.0f);
    doc.PrepUndo(layer);

    layer->SetName("After");
    layer->fRotationZ.SetValue(4, 1.5f);
    doc.fCameraZoom.SetValue(0, 2.0f);

    doc.Undo();
    EXPECT_STREQ(layer->Name(), "Layer");
    EXPECT_FLOAT_EQ(layer->fRotationZ.GetValue(4), 0.5f);
    EXPECT_FLOAT_EQ(doc.fCameraZoom.GetValue(0), 1.0f);
    EXPECT_STREQ(layer->CurrentPose(), "walk");
    EXPECT_EQ(doc.SelLayer(), layer);
    EXPECT_TRUE(doc.IsDirty());

    doc.Redo();
    EXPECT_STREQ(layer->Name(), "After");
    EXPECT_FLOAT_EQ(layer->fRotationZ.GetValue(4), 1.5f);
    EXPECT_FLOAT_EQ(doc.fCameraZoom.GetValue(0), 2.0f);
    EXPECT_STREQ(layer->CurrentPose(), "walk");
    EXPECT_TRUE(doc.IsUndoable());
    EXPECT_FALSE(doc.IsRedoable());
}

// Steps: 0 layer, 1 child, 2 layer, 3 group, 4 child, 5 layer. Undoing 5 and 4, then the group's
// step 3 replaces the child: step 1 (and the older step 0) and the redo step 4 must go.
TEST_F(UndoTest, UndoingAGroupDropsEveryStepThatHoldsOneOfItsChildren)
{
    QuroLayer* recorded[] = {layer, child, layer, group, child, layer};
    for (QuroLayer* l : recorded)
        doc.PrepUndo(l);
    doc.SetSelLayer(child);
    doc.Undo();
    doc.Undo();
    EXPECT_EQ(doc.CountUndoSteps(), 4);

    group->SetName("Renamed");
    child->SetName("Child renamed");
    // Undoes step 3. Step 0 holds another layer but is older than the dropped step 1, so it goes
    // too and step 2 alone remains.
    doc.Undo();
    EXPECT_STREQ(group->Name(), "Group");
    ASSERT_EQ(group->CountLayers(), 1);
    EXPECT_STREQ(group->Layer(0)->Name(), "Child") << "the group's children were read anew";
    EXPECT_EQ(doc.SelLayer(), group) << "the selection is not left on the destroyed child";
    EXPECT_EQ(doc.CountUndoSteps(), 1) << "steps 0 and 1 dropped";

    EXPECT_TRUE(doc.IsRedoable()) << "the group's own step can be redone";
    doc.Redo();
    EXPECT_STREQ(group->Name(), "Renamed");
    EXPECT_FALSE(doc.IsRedoable()) << "the redo step of the old child is gone";
    // Nothing is left to redo, so the count below stays at 2: steps 2 and 3.
    doc.Redo();
    EXPECT_EQ(doc.CountUndoSteps(), 2);
    doc.Undo();
    doc.Undo();
    EXPECT_FALSE(doc.IsUndoable());
}

TEST_F(UndoTest, LayersFollowingARestoredChildFollowItsNewCopy)
{
    auto* path = static_cast<MeshLayer*>(child);
    RV_Vector2 start(0.0f, 0.0f);
    path->Mesh()->AddPoint(start, -1, 0);
    path->Mesh()->AppendPoint(RV_Vector2(1.0f, 0.0f), 0);
    ASSERT_EQ(path->Mesh()->GetNumCurves(), 1);
    // The layer now holds a pointer to the child and one to a curve inside its mesh; replacing the
    // child must redirect both.
    layer->SetFollowingCurve(path, path->Mesh()->GetCurve(0), 0.5f, false);
    ASSERT_EQ(layer->GetFollowingLayer(), child);

    doc.PrepUndo(group);
    doc.Undo();
    QuroLayer* copy = group->Layer(0);
    EXPECT_EQ(layer->GetFollowingLayer(), copy);
    // Without this check, two null curves would pass as equal below.
    ASSERT_NE(layer->GetFollowingCurve(), nullptr);
    EXPECT_EQ(layer->GetFollowingCurve(), static_cast<MeshLayer*>(copy)->Mesh()->GetCurve(0));
}

TEST_F(UndoTest, MultipleSelectionStepsRecordEverySelectedLayer)
{
    // Nothing selected: a step of the camera only.
    doc.fCameraRoll.SetValue(0, 0.25f);
    doc.PrepMultiUndo();
    doc.fCameraRoll.SetValue(0, 1.0f);
    doc.Undo();
    EXPECT_EQ(doc.SelLayer(), nullptr);
    EXPECT_FLOAT_EQ(doc.fCameraRoll.GetValue(0), 0.25f);
    // A step recorded with no layer selected leaves nothing to redo.
    EXPECT_FALSE(doc.IsRedoable());

    layer->SetSecondarySelection(true);
    child->SetSecondarySelection(true);
    doc.SetSelLayer(layer);
    doc.PrepMultiUndo();
    layer->SetName("L2");
    child->SetName("C2");
    // A single undo takes back both renames. The child was recorded itself, not through its group,
    // so its pointer is still good here.
    doc.Undo();
    EXPECT_STREQ(layer->Name(), "Layer");
    EXPECT_STREQ(child->Name(), "Child");
}

}  // namespace
