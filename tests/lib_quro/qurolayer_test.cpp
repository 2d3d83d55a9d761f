/*
 * Exercises what layers of different kinds have in common: creation by type code, defaults,
 * timing, visibility, effects, duration, bones, physics, media gathering and loading. The tests
 * build small layer trees, change flags or keys through a layer's setters and channels, and read
 * the outcome back. A layer's frame is the document frame plus the offsets of the layer and its
 * ancestors, so document frames and layer frames are kept apart in the expected numbers. The
 * default interpolation, quality flags and script console are shared by the whole process, which
 * is why tests that depend on them use a fixture that resets them. A tree without a document is
 * held by a unique_ptr on its root, and children go with their parent.
 */
#include "lib_quro/qurolayer.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/particlelayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_memstream.h"
#include "rv_scripting/rv_lua.h"
#include "tests/common/temp_folder.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The downcast is unchecked, so the type has to be a code whose layer derives from GroupLayer,
// such as the default or the particle code. The caller holds the raw pointer until it passes the
// layer to a document or parent group, or wraps it in a unique_ptr.
GroupLayer* NewGroup(int type = QuroLayer::LT_GROUP)
{
    return static_cast<GroupLayer*>(QuroLayer::CreateLayer(type));
}

// Keeps the application-wide settings the layer reads as they were, with linear keys.
class LayerTest : public ::testing::Test {
protected:
    // The old values are stored before the interpolation is overwritten, as TearDown puts back
    // what it finds in the members. The quality flags are saved but not set here; a test that
    // depends on them assigns its own. Clearing the console means that text found in it later was
    // printed during the test.
    void SetUp() override
    {
        fSavedInterp = QuroGlobals::DefaultInterp;
        fSavedQuality = QuroGlobals::QualityFlags;
        QuroGlobals::DefaultInterp = INTERP_LINEAR;
        RV_Lua::ClearConsoleLog();
    }
    // Runs after a failed assertion too, so a test can assign the globals and return early without
    // leaking its settings into the next one.
    void TearDown() override
    {
        QuroGlobals::DefaultInterp = fSavedInterp;
        QuroGlobals::QualityFlags = fSavedQuality;
        RV_Lua::ClearConsoleLog();
    }

private:
    // These starting values are replaced in SetUp before a test body runs, so they do not reach
    // the globals.
    int fSavedInterp = 1;
    int fSavedQuality = 0;
};

// ---------------------------------------------------------------------------------------------------
// Factory and kind tests
// ---------------------------------------------------------------------------------------------------

TEST(QuroLayerFactory, TypeCodes)
{
    // One factory code with the layer type it gives and the answers expected from the kind
    // predicates.
    struct Row {
        int code;
        int type;
        bool group, bone, threeD;
    };
    // Codes 0, -1 and 42 give a vector layer just as 1 does, so an unknown code does not end in a
    // null pointer. Bone and switch layers answer yes to both the group and the bone question,
    // while a particle layer is a group without being a bone layer.
    const Row rows[] = {
        {0, QuroLayer::LT_VECTOR, false, false, false},  {1, QuroLayer::LT_VECTOR, false, false, false},
        {42, QuroLayer::LT_VECTOR, false, false, false}, {-1, QuroLayer::LT_VECTOR, false, false, false},
        {2, QuroLayer::LT_IMAGE, false, false, false},   {3, QuroLayer::LT_GROUP, true, false, false},
        {4, QuroLayer::LT_BONE, true, true, false},      {5, QuroLayer::LT_SWITCH, true, true, false},
        {6, QuroLayer::LT_PARTICLE, true, false, false}, {7, QuroLayer::LT_NOTE, false, false, false},
        {8, QuroLayer::LT_3D, false, false, true},       {9, QuroLayer::LT_AUDIO, false, false, false},
        {10, QuroLayer::LT_PATCH, false, false, false},
    };
    for (const Row& row : rows) {
        std::unique_ptr<QuroLayer> layer(QuroLayer::CreateLayer(row.code));
        // A fatal assertion, because the lines below dereference the pointer.
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->LayerType(), row.type) << row.code;
        EXPECT_EQ(layer->IsGroupType(), row.group) << row.code;
        EXPECT_EQ(layer->IsBoneType(), row.bone) << row.code;
        EXPECT_EQ(layer->Is3DType(), row.threeD) << row.code;
        EXPECT_EQ(layer->IsAudioType(), row.type == QuroLayer::LT_AUDIO) << row.code;
        EXPECT_FALSE(layer->IsVideoType()) << row.code;
        // Own channels before the base layer's 26: a vector layer 18, a group 2, a bone layer 12
        // more than a group, a switch one more than a bone layer,
        // a particle layer one more than a group, an audio layer 2, an image layer 2 more than that,
        // a 3D layer 2.
        int channels = row.group ? 28 : 26;
        // Kinds with further channels replace the starting count. A switch layer comes to 26 + 2 +
        // 12 + 1 = 41 and an image layer to 26 + 2 + 2 = 30, while note and patch layers stay at
        // 26. Adding a channel to the base layer shifts all of these numbers together.
        if (row.type == QuroLayer::LT_VECTOR)
            channels = 44;
        else if (row.type == QuroLayer::LT_BONE)
            channels = 40;
        else if (row.type == QuroLayer::LT_SWITCH)
            channels = 41;
        else if (row.type == QuroLayer::LT_3D)
            channels = 28;
        else if (row.type == QuroLayer::LT_PARTICLE)
            channels = 29;
        else if (row.type == QuroLayer::LT_AUDIO)
            channels = 28;
        else if (row.type == QuroLayer::LT_IMAGE)
            channels = 30;
        EXPECT_EQ(layer->NumChannels(), channels) << row.code;
    }
}

// For a vector layer the 3D answer depends on its mode and not on its type code: the table above
// expects false from a fresh one, and setting the mode to 1 turns it to true.
TEST(QuroLayerFactory, VectorLayerInA3DModeIsA3DType)
{
    std::unique_ptr<QuroLayer> layer(QuroLayer::CreateLayer(QuroLayer::LT_VECTOR));
    static_cast<MeshLayer*>(layer.get())->f3DMode = 1;
    EXPECT_TRUE(layer->Is3DType());
}

// ---------------------------------------------------------------------------------------------------
// A new layer
// ---------------------------------------------------------------------------------------------------

TEST(QuroLayer, NewLayerDefaults)
{
    // Constructed directly instead of through the factory, so the type is still LT_UNKNOWN and the
    // channel count is the bare 26 on which the other kinds build.
    QuroLayer layer;
    EXPECT_EQ(layer.LayerType(), QuroLayer::LT_UNKNOWN);
    // 2046 is 0x7FE, bits 1 to 10 set and bit 0 clear. Bit 1 is the one that
    // ShowConstructionCurves switches.
    EXPECT_EQ(layer.QualityFlags(), 2046);
    // -2 is not a bone index: deleting a bone leaves this value alone, where a real index may be
    // renumbered.
    EXPECT_EQ(layer.LayerParentBone(), -2);
    EXPECT_TRUE(layer.IsVisible());
    EXPECT_TRUE(layer.HasScaleCompensation());
    EXPECT_FALSE(layer.IsRenderOnly());
    EXPECT_FALSE(layer.IsEditOnly());
    EXPECT_FALSE(layer.HasAnimatedLayerEffects());
    EXPECT_EQ(layer.MaskingMode(), QuroLayer::MM_MASKED);
    EXPECT_EQ(layer.BlendingMode(), QuroLayer::BM_NORMAL);
    EXPECT_EQ(layer.CurFrame(), 0);
    EXPECT_EQ(layer.Parent(), nullptr);
    EXPECT_EQ(layer.CountPoses(), 0);
    EXPECT_STREQ(layer.Name(), "");
    EXPECT_EQ(layer.LayerDuration(), -1);
    EXPECT_EQ(layer.CountRenderPasses(), 0);
    EXPECT_EQ(layer.NumChannels(), 26);
    EXPECT_NE(QuroLayer::gScriptLock, nullptr);
    // Elements 0, 5, 10 and 15 form the diagonal of the 4x4 matrix, so i % 5 == 0 picks the ones
    // and the expected matrix is the identity.
    for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(layer.fPlacementMatrix.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;

    // Every effect switch is off.
    for (AnimBool* effect : {&layer.fLayerShadow, &layer.fLayerShading, &layer.fPerspectiveShadow,
                             &layer.fMotionBlur, &layer.fLayerOutline, &layer.fFlipH, &layer.fFlipV})
        EXPECT_FALSE(effect->GetValue(0));
    EXPECT_TRUE(layer.fVisibility.GetValue(0));

    // Pairs a channel of the layer above with its default; the name is there to identify the row
    // when a check fails.
    struct Row {
        const char* name;
        AnimVal* channel;
        float value;
    };
    const Row rows[] = {
        {"alpha", &layer.fAlpha, 1.0f},
        {"blur", &layer.fBlur, 0.0f},
        {"shadow angle", &layer.fShadowAngle, 5.497787f},
        {"shadow offset", &layer.fShadowOffset, 0.033333335f},
        {"shadow blur", &layer.fShadowBlur, 0.016666668f},
        {"shadow noise scale", &layer.fShadowNoiseScale, 64.0f},
        {"shading blur", &layer.fShadingBlur, 0.06666667f},
        {"perspective scale", &layer.fPerspectiveScale, 1.0f},
        {"motion blur frames", &layer.fMotionBlurFrames, 2.0f},
        {"motion blur alpha start", &layer.fMotionBlurAlphaStart, 0.3f},
        {"motion blur alpha end", &layer.fMotionBlurAlphaEnd, 0.1f},
        {"motion blur radius", &layer.fMotionBlurRadius, 0.008333334f},
        {"outline width", &layer.fOutlineWidth, 0.004115226f},
        {"motor speed", &layer.PhysicsOptions()->fMotorSpeed, 3.1415927f},
    };
    for (const Row& row : rows) {
        EXPECT_FLOAT_EQ(row.channel->GetValue(0), row.value) << row.name;
        // A new channel is not empty: one key holds its default. Setting a value at a later frame
        // therefore gives two keys, which the flattening and SWF tests rely on.
        EXPECT_EQ(row.channel->CountKeys(), 1) << row.name;
    }
    const RV_Vector3 scale = layer.fScale.GetValue(0);
    EXPECT_FLOAT_EQ(scale.x, 1.0f);
    EXPECT_FLOAT_EQ(scale.z, 1.0f);
    const rgb_color shadow = layer.fShadowColor.value;
    // The default shadow is about half transparent, 128 of 255, whereas the outline below is
    // opaque.
    EXPECT_EQ(shadow.a, 128);
    EXPECT_EQ(layer.fOutlineColor.value.a, 255);
    EXPECT_FLOAT_EQ(layer.PhysicsOptions()->fForceVector.GetValue(0).y, 1.0f);
    EXPECT_TRUE(layer.PhysicsOptions()->fPhysicsEnabled);
}

// Quotes are dropped wherever they stand and not just as a surrounding pair. A null name is stored
// as an empty one, so Name() still returns a string that can be compared.
TEST(QuroLayer, NameLosesEveryDoubleQuote)
{
    QuroLayer layer;
    layer.SetName("\"Arm\"");
    EXPECT_STREQ(layer.Name(), "Arm");
    layer.SetName("Left \"upper\" arm");
    EXPECT_STREQ(layer.Name(), "Left upper arm");
    layer.SetName(nullptr);
    EXPECT_STREQ(layer.Name(), "");
}

// The setting is the single bit 0x2 of the layer's quality flags. Switching it off gives 2046 - 2
// = 2044 with the other bits untouched, so switching it on again restores exactly 2046.
TEST(QuroLayer, ConstructionCurveBit)
{
    QuroLayer layer;
    layer.ShowConstructionCurves(false);
    EXPECT_EQ(layer.QualityFlags(), 2046 & ~0x2);
    layer.ShowConstructionCurves(true);
    EXPECT_EQ(layer.QualityFlags(), 2046);
}

// ---------------------------------------------------------------------------------------------------
// Timing
// ---------------------------------------------------------------------------------------------------

TEST_F(LayerTest, OffsetsAddUpTheTree)
{
    QuroDoc doc;
    GroupLayer* group = NewGroup();
    QuroLayer* child = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    doc.AddLayer(group, true);
    group->AddLayer(child, true);
    group->SetTimingOffset(5);
    child->SetTimingOffset(3);
    EXPECT_EQ(child->TotalTimingOffset(), 8);
    // One call on the document reaches nested layers too. Frame 10 becomes 10 + 5 = 15 in the
    // group and 10 + 5 + 3 = 18 in the child.
    doc.SetCurFrame(10);
    EXPECT_EQ(group->CurFrame(), 15);
    EXPECT_EQ(child->CurFrame(), 18);
}

// Offsets stay bounded, so layer frames never overflow, however large or deep the offsets are.
TEST_F(LayerTest, HugeOffsetsAreBounded)
{
    QuroLayer single;
    // The limit is symmetric. INT_MIN has no positive counterpart in an int, so it has to be
    // clamped by comparison and not by negating it.
    single.SetTimingOffset(INT_MAX);
    EXPECT_EQ(single.TimingOffset(), QuroLayer::kMaxTimingOffset);
    single.SetTimingOffset(INT_MIN);
    EXPECT_EQ(single.TimingOffset(), -QuroLayer::kMaxTimingOffset);

    QuroDoc doc;
    GroupLayer* outer = NewGroup();
    doc.AddLayer(outer, true);
    GroupLayer* parent = outer;
    // Builds a chain of 42 layers: the outer group, 40 nested groups and the leaf. With the
    // largest single offset on each of them the plain sum would pass the limit for the total.
    for (int depth = 0; depth < 40; depth++) {
        GroupLayer* inner = NewGroup();
        parent->AddLayer(inner, false);
        parent = inner;
    }
    QuroLayer* leaf = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    parent->AddLayer(leaf, false);
    // Climbs from the leaf to the top-level group, whose Parent() is null, and gives each layer on
    // the way the largest offset it accepts.
    for (QuroLayer* layer = leaf; layer; layer = layer->Parent())
        layer->SetTimingOffset(QuroLayer::kMaxTimingOffset);
    EXPECT_EQ(leaf->TotalTimingOffset(), QuroLayer::kMaxTotalTimingOffset);
    // INT_MAX plus a positive offset does not fit in an int, so the layer frame stops at INT_MAX
    // instead of wrapping to a negative one.
    leaf->SetCurFrame(INT_MAX);
    EXPECT_EQ(leaf->CurFrame(), INT_MAX);
    // For an ordinary frame the bounded total is added in full, with no further clamping.
    doc.SetCurFrame(10);
    EXPECT_EQ(leaf->CurFrame(), 10 + QuroLayer::kMaxTotalTimingOffset);
}

// A new offset is applied to the document frame and not to the layer frame already shifted by the
// old one. Document frame 10 gives 10 + 4 = 14 and then 10 - 2 = 8; adding -2 to 14 would have
// given 12.
TEST_F(LayerTest, OffsetChangeKeepsTheDocumentFrame)
{
    QuroLayer layer;
    layer.SetCurFrame(10);
    layer.SetTimingOffset(4);
    EXPECT_EQ(layer.TimingOffset(), 4);
    EXPECT_EQ(layer.CurFrame(), 14);
    layer.SetTimingOffset(-2);
    EXPECT_EQ(layer.CurFrame(), 8);
}

TEST_F(LayerTest, EditingAnActionStopsTheOffset)
{
    GroupLayer* group = NewGroup();
    std::unique_ptr<QuroLayer> owner(group);
    QuroLayer* child = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    group->AddLayer(child, false);
    group->SetTimingOffset(5);
    child->SetTimingOffset(3);
    // While a named action is active the layer reports no offset at all: its own 3 and the group's
    // 5 both drop out of the total.
    child->ActivatePose("run", true);
    EXPECT_EQ(child->TimingOffset(), 0);
    EXPECT_EQ(child->TotalTimingOffset(), 0);
    // An offset set during an action does not last. After the action is left with a null name the
    // old 3 is back, not 9, and the total is 3 + 5 = 8 again.
    child->SetTimingOffset(9);
    child->ActivatePose(nullptr, false);
    EXPECT_EQ(child->TimingOffset(), 3);
    EXPECT_EQ(child->TotalTimingOffset(), 8);
    // The ancestors' action state is not consulted.
    group->ActivatePose("run", true);
    // The child leaves its action while the group stays in one. The group's 5 is still added, so
    // the total is 8 and not 3.
    child->ActivatePose(nullptr, false);
    EXPECT_EQ(child->TotalTimingOffset(), 8);
}

TEST_F(LayerTest, UpdateCurFrameStepsFromThePreviousFrame)
{
    // A layer whose channels record the frames they were set to.
    struct Recorder : QuroLayer {
        // Notes each frame before passing it on, so the order of calls can be checked while the
        // base class still moves the layer.
        void SetCurFrame(int frame) override
        {
            frames += std::to_string(frame) + " ";
            QuroLayer::SetCurFrame(frame);
        }
        std::string frames;
    } layer;
    layer.SetCurFrame(6);
    // Drops the entry made by the setup call, leaving just the frames set by UpdateCurFrame.
    layer.frames.clear();
    // With true the layer is taken to the frame before, 6 - 1 = 5, and then to 6 again; with false
    // it is set to 6 alone. Either way it ends on the frame where it started.
    layer.UpdateCurFrame(true);
    EXPECT_EQ(layer.frames, "5 6 ");
    layer.frames.clear();
    layer.UpdateCurFrame(false);
    EXPECT_EQ(layer.frames, "6 ");
    layer.SetCurFrame(0);
    layer.frames.clear();
    // Frame 0 has no frame before it, so the step back is left out and no negative frame is set.
    layer.UpdateCurFrame(true);
    EXPECT_EQ(layer.frames, "0 ");
}

TEST_F(LayerTest, FrameFromDocument)
{
    QuroDoc doc;
    QuroLayer* plain = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    GroupLayer* particles = NewGroup(QuroLayer::LT_PARTICLE);
    QuroLayer* inside = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    doc.AddLayer(plain, true);
    doc.AddLayer(particles, true);
    particles->AddLayer(inside, true);
    doc.SetCurFrame(0);
    inside->SetCurFrame(3);
    // Moving the document frame without telling the layers, as the editing view does.
    doc.SetCurFrame(20);
    // Both layers are put on frames other than the document's 20, so the next calls show which of
    // them takes the document frame: the plain one goes from 2 to 20, the one in the particle
    // layer stays on 3.
    inside->SetCurFrame(3);
    plain->SetCurFrame(2);
    plain->SetCurFrameFromDoc(&doc);
    EXPECT_EQ(plain->CurFrame(), 20);
    inside->SetCurFrameFromDoc(&doc);
    EXPECT_EQ(inside->CurFrame(), 3);  // a particle layer sets its children itself
}

// ---------------------------------------------------------------------------------------------------
// Visibility
// ---------------------------------------------------------------------------------------------------

TEST_F(LayerTest, VisibilityFlagsAndChannels)
{
    QuroDoc doc;
    QuroLayer* layer = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    doc.AddLayer(layer, true);
    EXPECT_TRUE(layer->IsFullyVisible(&doc, false, false, -1));
    // The second argument asks about rendering. A render-only layer counts as visible when it is
    // true and not when it is false; an edit-only layer is hidden when it is true.
    layer->SetRenderOnly(true);
    EXPECT_FALSE(layer->IsFullyVisible(&doc, false, false, -1));
    EXPECT_TRUE(layer->IsFullyVisible(&doc, true, false, -1));
    layer->SetRenderOnly(false);
    layer->SetEditOnly(true);
    EXPECT_FALSE(layer->IsFullyVisible(&doc, true, false, -1));
    layer->SetEditOnly(false);
    // With linear keys alpha runs from 1 at frame 0 to 0 at frame 10. At frame 5 it is about 0.5
    // and the layer still counts as visible; only when alpha reaches 0 does it hide the layer.
    layer->fAlpha.SetValue(10, 0.0f);
    EXPECT_TRUE(layer->IsFullyVisible(&doc, false, false, 5));
    EXPECT_FALSE(layer->IsFullyVisible(&doc, false, false, 10));
    // At frame 4 alpha is still about 0.6, so the false answer comes from the visibility key at
    // frame 3 and not from transparency.
    layer->fVisibility.SetValue(3, false);
    EXPECT_FALSE(layer->IsFullyVisible(&doc, false, false, 4));
    // The keys that hide the layer, at frames 3 and 10, are still there; frame 0 lies before both.
    EXPECT_TRUE(layer->IsFullyVisible(nullptr, false, false, -1));  // frame 0
}

TEST_F(LayerTest, HiddenAncestorHidesTheLayer)
{
    GroupLayer* group = NewGroup();
    std::unique_ptr<QuroLayer> owner(group);
    QuroLayer* child = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    group->AddLayer(child, false);
    EXPECT_TRUE(child->IsFullyVisible());
    // The child's own flag stays on, yet it is reported hidden because the answer takes in its
    // ancestors. Asking about rendering makes no difference.
    group->SetVisible(false);
    EXPECT_FALSE(child->IsFullyVisible());
    EXPECT_FALSE(child->IsFullyVisible(nullptr, true, false, 0));
    // Inside a particle layer only the layer's own flags count.
    GroupLayer* particles = NewGroup(QuroLayer::LT_PARTICLE);
    std::unique_ptr<QuroLayer> particleOwner(particles);
    QuroLayer* spark = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    particles->AddLayer(spark, false);
    particles->SetVisible(false);
    // Alpha 0 would hide a layer elsewhere, as the test above shows, and so would the hidden
    // parent. Neither counts for a child of a particle layer.
    spark->fAlpha.SetValue(0, 0.0f);
    EXPECT_TRUE(spark->IsFullyVisible(nullptr, false, false, 0));
}

TEST_F(LayerTest, SwitchShowsItsActiveChildOnly)
{
    QuroDoc doc;
    auto* mouth = static_cast<SwitchLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_SWITCH));
    doc.AddLayer(mouth, true);
    QuroLayer* open = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    QuroLayer* closed = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    open->SetName("open");
    closed->SetName("closed");
    mouth->AddLayer(open, true);
    mouth->AddLayer(closed, true);
    // The switch channel holds the name of the active child, so the children need their names for
    // the key to pick one.
    mouth->SwitchValues()->SetValue(0, "open");

    EXPECT_TRUE(open->IsFullyVisible(&doc, true, true, 0));
    EXPECT_FALSE(closed->IsFullyVisible(&doc, true, true, 0));
    EXPECT_FALSE(closed->IsFullyVisible(&doc, false, false, 0));  // not the selected layer
    // An inactive child becomes visible in the editing view once it is the selected layer. The
    // third argument, when true, withdraws that exception.
    doc.SetSelLayer(closed);
    EXPECT_TRUE(closed->IsFullyVisible(&doc, false, false, 0));
    EXPECT_FALSE(closed->IsFullyVisible(&doc, false, true, 0));     // strict
    EXPECT_TRUE(closed->IsFullyVisible(nullptr, false, false, 0));  // no document
    // The selection moves back to the other child, so the answer below comes from the
    // interpolation mode alone. In that mode an inactive child counts as visible even in a strict
    // rendering query.
    doc.SetSelLayer(open);
    mouth->SetInterpMode(true);
    EXPECT_TRUE(closed->IsFullyVisible(&doc, true, true, 0));
}

TEST_F(LayerTest, ConstructionCurves)
{
    QuroDoc doc;
    GroupLayer* group = NewGroup();
    QuroLayer* child = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    doc.AddLayer(group, true);
    group->AddLayer(child, true);

    // 0x66E contains the paths bit 0x2 along with other bits. In that state the curves depend on
    // the layer's own bit or on the layer being selected.
    QuroGlobals::QualityFlags = 0x66E;
    EXPECT_TRUE(child->ConstructionCurvesOn());  // its own paths bit
    child->ShowConstructionCurves(false);
    EXPECT_FALSE(child->ConstructionCurvesOn());  // fills and strokes are shown
    doc.SetSelLayer(child);
    EXPECT_TRUE(child->ConstructionCurvesOn());  // the selected layer
    // Selecting the parent does not help while other parts are shown too. The same selection gives
    // true below, once the flags are down to 0x2.
    doc.SetSelLayer(group);
    EXPECT_FALSE(child->ConstructionCurvesOn());
    QuroGlobals::QualityFlags = 0x2;             // paths only
    EXPECT_TRUE(child->ConstructionCurvesOn());  // its parent is selected
    // An unrelated layer takes the selection, so neither the child nor its parent is selected and
    // the child's own bit is still off.
    QuroLayer* other = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    doc.AddLayer(other, true);
    doc.SetSelLayer(other);
    EXPECT_FALSE(child->ConstructionCurvesOn());
    // Without the application's bit the layer's own one has no effect, so the curves stay off even
    // though it is switched on again.
    QuroGlobals::QualityFlags = 0x0;
    child->ShowConstructionCurves(true);
    EXPECT_FALSE(child->ConstructionCurvesOn());  // the application shows no paths
}

// ---------------------------------------------------------------------------------------------------
// Effects, duration, SWF
// ---------------------------------------------------------------------------------------------------

TEST_F(LayerTest, FlatteningEffectsKeepsCurrentValues)
{
    QuroLayer layer;
    layer.SetAnimatedLayerEffects(true);
    // Alpha now runs from 1 at frame 0 to 0 at frame 10, which is about 0.5 at frame 5.
    layer.fAlpha.SetValue(10, 0.0f);
    layer.fShadowOffset.SetValue(10, 0.5f);
    layer.fShadowNoiseAmp.SetValue(10, 0.2f);
    layer.fVisibility.SetValue(10, false);
    // Flattening takes the values at the layer's current frame, so the layer has to be on frame 5
    // before the effects are switched off. The expected values are read first because the later
    // keys are then gone.
    layer.SetCurFrame(5);
    const float alphaAt5 = layer.fAlpha.GetValue(5);
    const float offsetAt5 = layer.fShadowOffset.GetValue(5);
    layer.SetAnimatedLayerEffects(false);
    EXPECT_FALSE(layer.HasAnimatedLayerEffects());
    EXPECT_EQ(layer.fAlpha.CountKeys(), 1);
    EXPECT_FLOAT_EQ(layer.fAlpha.GetValue(0), alphaAt5);
    // Frame 30 lies past the removed key, where the animated channel would have given 0. The value
    // of frame 5 now holds throughout.
    EXPECT_FLOAT_EQ(layer.fAlpha.GetValue(30), alphaAt5);
    EXPECT_FLOAT_EQ(layer.fShadowOffset.GetValue(10), offsetAt5);
    // Noise and visibility keep their keys.
    EXPECT_EQ(layer.fShadowNoiseAmp.CountKeys(), 2);
    EXPECT_EQ(layer.fVisibility.CountKeys(), 2);
}

TEST_F(LayerTest, AnimDurationInDocumentFrames)
{
    QuroLayer layer;
    // The default keys sit at frame 0 and add nothing to the duration.
    EXPECT_EQ(layer.AnimDuration(), 0);
    layer.fTranslation.SetValue(30, RV_Vector3(1.0f, 0.0f, 0.0f));
    layer.fOutlineColor.SetValue(42, rgb_color{1, 2, 3, 255});
    EXPECT_EQ(layer.AnimDuration(), 42);
    // The last key across the channels is at layer frame 42, and with an offset of 5 the layer
    // gets there at document frame 42 - 5 = 37.
    layer.SetTimingOffset(5);
    EXPECT_EQ(layer.AnimDuration(), 37);
}

// The group's own last key is at 20 and the child's at 50. The later one wins, so a group lasts as
// long as what it contains.
TEST_F(LayerTest, GroupDurationCoversItsChildren)
{
    GroupLayer* group = NewGroup();
    std::unique_ptr<QuroLayer> owner(group);
    QuroLayer* child = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    group->AddLayer(child, false);
    child->fRotationZ.SetValue(50, 1.0f);
    group->fScale.SetValue(20, RV_Vector3(2.0f, 2.0f, 1.0f));
    EXPECT_EQ(group->AnimDuration(), 50);
}

TEST_F(LayerTest, SwfNeedsFlatTransforms)
{
    QuroDoc doc;
    GroupLayer* group = NewGroup();
    // A note layer answers with the base rules alone (a vector layer adds its own and caches them).
    QuroLayer* child = QuroLayer::CreateLayer(QuroLayer::LT_NOTE);
    doc.AddLayer(group, true);
    group->AddLayer(child, true);
    EXPECT_TRUE(child->OptimizedForSWF());
    // Turning about Z keeps the layer in its plane, so even an animated roll is accepted. A shear
    // key is accepted as well while its value is zero; a z part of 0.01 is enough to refuse the
    // layer.
    child->fRotationZ.SetValue(10, 1.0f);
    child->fShear.SetValue(0, RV_Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(child->OptimizedForSWF());
    child->fShear.SetValue(0, RV_Vector3(0.0f, 0.0f, 0.01f));
    EXPECT_FALSE(child->OptimizedForSWF());
    child->fShear.SetValue(0, RV_Vector3(0.0f, 0.0f, 0.0f));
    // An ancestor's channels count for the child too. Here the number of keys decides and not
    // their values, and clearing the channel brings the layer back to the accepted state.
    group->fRotationY.SetValue(4, 0.0f);  // a second key, even holding 0
    EXPECT_FALSE(child->OptimizedForSWF());
    group->fRotationY.Clear(0);
    EXPECT_TRUE(child->OptimizedForSWF());
    doc.fCameraPanTilt.SetValue(0, RV_Vector2(0.0f, 0.1f));
    EXPECT_FALSE(child->OptimizedForSWF());
    // The camera tilt key is still set, but with 3D off in the document it no longer counts
    // against the layer.
    doc.SetAllow3D(false);
    EXPECT_TRUE(child->OptimizedForSWF());
}

// ---------------------------------------------------------------------------------------------------
// Bones and physics
// ---------------------------------------------------------------------------------------------------

TEST_F(LayerTest, ParentBoneFollowsBoneDeletion)
{
    auto* rig = static_cast<BoneLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_BONE));
    std::unique_ptr<QuroLayer> owner(rig);
    for (int i = 0; i < 3; i++)
        rig->Skeleton()->AddBone(0);
    QuroLayer* arm = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    QuroLayer* flexible = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    rig->AddLayer(arm, false);
    rig->AddLayer(flexible, false);
    // Three bones have the indices 0 to 2. When bone 0 goes, the ones above it move down by one
    // and the binding changes from 2 to 1, so it still means the same bone. The skeleton itself is
    // not changed here; the layer is just told which index is being deleted.
    arm->SetLayerParentBone(2);
    arm->DeleteParentBone(0);
    EXPECT_EQ(arm->LayerParentBone(), rig->Skeleton()->RemapBoneOnDelete(0, 2));
    EXPECT_EQ(arm->LayerParentBone(), 1);
    flexible->SetLayerParentBone(-2);
    flexible->DeleteParentBone(0);
    EXPECT_EQ(flexible->LayerParentBone(), -2);

    // Without a parent bone layer there is no skeleton to renumber against, so the index is left
    // at 2.
    QuroLayer loose;
    loose.SetLayerParentBone(2);
    loose.DeleteParentBone(0);
    EXPECT_EQ(loose.LayerParentBone(), 2);
}

TEST_F(LayerTest, PhysicsParents)
{
    GroupLayer* outer = NewGroup();
    std::unique_ptr<QuroLayer> owner(outer);
    GroupLayer* inner = NewGroup();
    QuroLayer* ball = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    outer->AddLayer(inner, false);
    inner->AddLayer(ball, false);

    EXPECT_FALSE(ball->IsPhysicsInEffect(0));
    EXPECT_EQ(ball->PhysicsParent(0), nullptr);
    // Switching physics on in the outer group reaches two levels down: both the inner group and
    // the ball report it.
    outer->fEnablePhysics.SetValue(0, true);
    EXPECT_TRUE(ball->IsPhysicsInEffect(0));
    EXPECT_TRUE(inner->IsPhysicsInEffect(0));
    EXPECT_EQ(ball->PhysicsParent(0), outer);
    // A layer can opt out on its own, and its group's switch does not override that.
    ball->PhysicsOptions()->fPhysicsEnabled = false;
    EXPECT_FALSE(ball->IsPhysicsInEffect(0));
    ball->PhysicsOptions()->fPhysicsEnabled = true;

    // With two groups enabled the nearest one wins. Once the inner group uses baked physics, the
    // search from the ball passes over it and ends at the outer group.
    inner->fEnablePhysics.SetValue(0, true);
    EXPECT_EQ(ball->PhysicsParent(0), inner);
    inner->UseBakedPhysics(true);
    EXPECT_EQ(ball->PhysicsParent(0), outer);   // baked groups do not simulate
    EXPECT_EQ(inner->PhysicsParent(0), inner);  // ... but are their own physics parent

    // The search stops at an ancestor that is not a plain group.
    auto* rig = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_BONE));
    std::unique_ptr<QuroLayer> rigOwner(rig);
    QuroLayer* limb = QuroLayer::CreateLayer(QuroLayer::LT_VECTOR);
    rig->AddLayer(limb, false);
    rig->fEnablePhysics.SetValue(0, true);
    // The two questions part here: physics is in effect for the limb, yet there is no physics
    // parent, so code that gets true from one still has to expect null from the other.
    EXPECT_EQ(limb->PhysicsParent(0), nullptr);
    EXPECT_TRUE(limb->IsPhysicsInEffect(0));
}

TEST_F(LayerTest, PhysicsSwitchAtAnyKey)
{
    GroupLayer* group = NewGroup();
    std::unique_ptr<QuroLayer> owner(group);
    // Frame -1 asks whether physics is on at some key and not at a certain time. It is false while
    // the default key is the only one and becomes true once the key at frame 30 exists.
    EXPECT_FALSE(group->IsPhysicsEnabled(-1));
    group->fEnablePhysics.SetValue(30, true);
    group->fEnablePhysics.SetValue(40, false);
    EXPECT_TRUE(group->IsPhysicsEnabled(-1));
    EXPECT_TRUE(group->IsPhysicsEnabled(35));
    EXPECT_FALSE(group->IsPhysicsEnabled(45));
    // The frame passed in is a document frame. With an offset of 10, frame 25 is layer frame 35,
    // which lies between the key that switches on at 30 and the one that switches off at 40.
    group->SetTimingOffset(10);
    EXPECT_TRUE(group->IsPhysicsEnabled(25));
}

// ---------------------------------------------------------------------------------------------------
// Media and the layer section
// ---------------------------------------------------------------------------------------------------

TEST_F(LayerTest, GatherWithoutDocumentUsesTheFileName)
{
    TempFolder temp("qurolayer_test");
    ASSERT_TRUE(temp.Made());
    const std::string folder = temp.Path();
    const std::string source = folder + "/tint.png";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is gathered.
    std::ofstream(source) << "image";
    QuroLayer layer;
    layer.SetHsvImage(source.c_str());
    layer.GatherMediaFiles((folder + "/out").c_str());  // the gathering folder itself is missing
    EXPECT_EQ(std::string(layer.HsvImage()), source);   // nothing could be copied
    // The test makes just the gathering folder; the Images folder inside it appears as part of
    // gathering. After a successful copy the layer refers to the copy, while the failed attempt
    // above kept the old path.
    ASSERT_EQ(mkdir((folder + "/out").c_str(), 0700), 0);
    layer.GatherMediaFiles((folder + "/out").c_str());
    EXPECT_EQ(std::string(layer.HsvImage()), folder + "/out/Images/tint.png");
    EXPECT_EQ(access((folder + "/out/Images/tint.png").c_str(), F_OK), 0);
    EXPECT_STREQ(layer.LayerScript(), "");
}

TEST_F(LayerTest, LayerScriptPathWithoutScriptHost)
{
    QuroLayer layer;
    layer.SetLayerScript("/scripts/sway.lua");
    EXPECT_STREQ(layer.LayerScript(), "/scripts/sway.lua");
    layer.RunLayerScript();  // no script manager: nothing runs, nothing is printed
    // The console was emptied in SetUp, so text found here would come from this test.
    EXPECT_EQ(std::string(RV_Lua::ConsoleLog()), "");
}

TEST_F(LayerTest, BaseSectionReader)
{
    // A layer section as text, whether loading it succeeds, and the exact message left in the
    // stream, which is empty on success.
    struct Row {
        const char* text;
        bool ok;
        const char* error;
    };
    const Row rows[] = {
        {"{\n### generic layer values\n}\n", true, ""},
        // A section the data ends before (or inside of) is a cut-off file.
        {"\n\n", false, "The file ends before a layer is complete."},
        {"{\n\tname \"x\"\n", false, "The file ends before the layer 'x' is complete."},
        {"{\n\tfoo 1\n}\n", false, "Unknown keyword: foo at line 2"},
    };
    for (const Row& row : rows) {
        RV_MemStream stream;
        stream.OpenRead(row.text, static_cast<int>(std::string(row.text).size()));
        QuroLayer layer;
        // Gives the action list something to lose. The count of 0 is expected for the failing rows
        // too, so a failed load does not leave the old actions in place.
        layer.ActivatePose("walk", true);
        EXPECT_EQ(layer.Load(&stream), row.ok) << row.text;
        EXPECT_STREQ(stream.ErrorMessage(), row.error) << row.text;
        EXPECT_EQ(layer.CountPoses(), 0);  // the action list is cleared first
    }
}

}  // namespace
