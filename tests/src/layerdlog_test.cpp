// The Layer Settings dialog on the headless backend: which tabs a layer gets, filling and
// applying (keys at the right frames, lengths over the document height, one undo step), the
// range checks and the enabling commands.
#include "src/layerdlog.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/notelayer.h"
#include "lib_quro/particlelayer.h"
#include "lib_quro/patchlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_memstream.h"
#include "rv_widgets/rv_anglewidget.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_radiobutton.h"
#include "rv_widgets/rv_tabview.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/layerwnd.h"
#include "tests/src/app_window_fixture.h"
#include "tests/src/layerdlog_fixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Labels = std::vector<std::string>;

// A table-driven check: a row builds its layers, opens the dialog on the returned layer and
// compares the tab labels as an ordered list, so a tab in the wrong place fails just like a
// missing one.
TEST_F(LayerDlogTest, TabsFollowTheLayerKindAndItsAncestors)
{
    // `make` builds the layer tree inside the document it is handed and returns the layer to open
    // the dialog on. `name` serves to identify the row in a failure message.
    struct Row {
        const char* name;
        std::function<QuroLayer*(QuroDoc*)> make;
        Labels tabs;
    };
    const Labels base = {"General", "Shadows", "Motion Blur"};
    // Copies the three common tabs before appending, so `base` stays the same for the next row.
    // For example, with({"Note"}) gives General, Shadows, Motion Blur, Note.
    auto with = [&base](Labels more) {
        Labels all = base;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const Row rows[] = {
        {"top-level vector", [](QuroDoc* d) { return AddTo(d, nullptr, new MeshLayer(), "V"); },
         with({"Vectors", "3D Options"})},
        {"vector in a group with physics keyed on",
         [](QuroDoc* d) {
             auto* group = static_cast<GroupLayer*>(AddTo(d, nullptr, new GroupLayer(), "G"));
             // This call is what brings in the Physics tab for the child. The next row builds the
             // same tree without it and expects the tab to be gone.
             group->EnablePhysics(10, true);
             return AddTo(d, group, new MeshLayer(), "V");
         },
         with({"Physics", "Vectors", "3D Options"})},
        {"vector in a group without physics",
         [](QuroDoc* d) {
             auto* group = static_cast<GroupLayer*>(AddTo(d, nullptr, new GroupLayer(), "G"));
             return AddTo(d, group, new MeshLayer(), "V");
         },
         with({"Vectors", "3D Options"})},
        {"unbound vector in a bone layer under physics",
         [](QuroDoc* d) {
             auto* group = static_cast<GroupLayer*>(AddTo(d, nullptr, new GroupLayer(), "G"));
             group->EnablePhysics(10, true);
             // The bone layer stands between the vector and the physics group. A child that is not
             // bound to a bone gets no Physics tab here, even though the group further up has
             // physics enabled.
             auto* bones = static_cast<GroupLayer*>(AddTo(d, group, new BoneLayer(), "B"));
             return AddTo(d, bones, new MeshLayer(), "V");
         },
         with({"Vectors", "3D Options"})},
        {"bound vector in a bone layer under physics",
         [](QuroDoc* d) {
             auto* group = static_cast<GroupLayer*>(AddTo(d, nullptr, new GroupLayer(), "G"));
             group->EnablePhysics(10, true);
             auto* bones = static_cast<GroupLayer*>(AddTo(d, group, new BoneLayer(), "B"));
             QuroLayer* v = AddTo(d, bones, new MeshLayer(), "V");
             // The one difference from the row before: binding the vector to a bone brings the
             // Physics tab back, so the ancestor walk has to consider the parent bone as well as
             // the layer kinds.
             v->SetLayerParentBone(2);
             return v;
         },
         with({"Physics", "Vectors", "3D Options"})},
        {"vector in a masking group",
         [](QuroDoc* d) {
             auto* group = static_cast<GroupLayer*>(AddTo(d, nullptr, new GroupLayer(), "G"));
             // A nonzero group mask gives the child a Masking tab. The earlier rows with a plain
             // group leave the mask alone and expect no such tab.
             group->SetGroupMask(2);
             return AddTo(d, group, new MeshLayer(), "V");
         },
         with({"Masking", "Vectors", "3D Options"})},
        {"group", [](QuroDoc* d) { return AddTo(d, nullptr, new GroupLayer(), "G"); },
         with({"Masking", "Physics", "Depth Sort"})},
        {"bone", [](QuroDoc* d) { return AddTo(d, nullptr, new BoneLayer(), "B"); },
         with({"Masking", "Depth Sort", "Bones"})},
        {"switch", [](QuroDoc* d) { return AddTo(d, nullptr, new SwitchLayer(), "S"); },
         with({"Bones", "Switch"})},
        {"note", [](QuroDoc* d) { return AddTo(d, nullptr, new NoteLayer(), "N"); }, with({"Note"})},
        {"patch", [](QuroDoc* d) { return AddTo(d, nullptr, new PatchLayer(), "P"); }, with({"Patch"})},
    };
    for (const Row& row : rows) {
        // A new document for the row keeps layers of earlier rows out of the ancestor walk. It is
        // declared before the dialog, so the dialog is destroyed first, while its document and
        // layer still exist.
        QuroDoc doc;
        QuroLayer* layer = row.make(&doc);
        LayerDlog dialog(nullptr, &doc, layer);
        EXPECT_EQ(dialog.TabLabels(), row.tabs) << row.name;
        // Compares the tab view itself with the expected list, so the labels reported by
        // TabLabels() cannot drift from the tabs really added.
        EXPECT_EQ(dialog.Tabs()->CountTabs(), static_cast<int>(row.tabs.size())) << row.name;
        // The patch layer is the exception: its name field is disabled, while the other kinds in
        // the table can be renamed.
        EXPECT_EQ(dialog.NameField()->IsEnabled(), layer->LayerType() != QuroLayer::LT_PATCH) << row.name;
    }
}

// Guards against rounding through the fields. Opening the dialog and pressing OK must write back
// nothing that the user did not edit, for a group as well as for a masked child.
TEST_F(LayerDlogTest, OkWithoutChangesLeavesTheSavedDocumentAlone)
{
    fDoc.SetShape(640, 480);
    auto* group = static_cast<GroupLayer*>(Add(nullptr, new GroupLayer(), "G"));
    group->SetGroupMask(1);
    QuroLayer* layer = Add(group, new MeshLayer(), "V");
    // Values that do not show exactly as pixels or percent.
    layer->fBlur.SetValue(0, 3.3f / 480.0f);
    // If the field were written back as whole percent, 0.333 would return as 0.33 and the saved
    // text would differ. The pixel lengths work the same way: 3.3 pixels would come back as 3.
    layer->fAlpha.SetValue(0, 0.333f);
    layer->fShadowAngle.SetValue(0, 1.0f);
    layer->fLayerShadow.SetValue(0, true);
    layer->fShadowOffset.SetValue(0, 7.4f / 480.0f);
    layer->fOutlineWidth.SetValue(0, 2.6f / 480.0f);
    layer->fMotionBlurAlphaStart.SetValue(0, 0.777f);
    // The keys above sit at frame 0, so moving to frame 5 lets the comparison catch a stray key
    // added at the current frame. `before` is saved after this move, so the move itself cannot
    // count as a difference.
    fDoc.SetCurFrame(5);
    const std::string before = Saved();
    // The cast gives both list entries the same type, which the braced list needs for its element
    // type to be deduced.
    for (QuroLayer* target : {static_cast<QuroLayer*>(group), layer}) {
        LayerDlog dialog(nullptr, &fDoc, target);
        // UpdateData(false) fills the fields from the layer. It has to run before OK, because
        // otherwise the dialog would be applying fields that were never loaded.
        dialog.UpdateData(false);
        ASSERT_TRUE(PressOk(dialog));
    }
    EXPECT_EQ(Saved(), before);
}

// Particle layers: OK always keys the running channel at frame 0 with "On at start". Where that
// key exists it keeps its value; where the channel's first key is later, the one difference is a
// new key at frame 0 holding the value the channel held there.
TEST_F(LayerDlogTest, OkWithoutChangesOnParticlesOnlyKeysTheRunningChannelAtFrameZero)
{
    fDoc.SetShape(640, 480);
    auto* plain = static_cast<ParticleLayer*>(Add(nullptr, new ParticleLayer(), "Defaults"));
    auto* keyed = static_cast<ParticleLayer*>(Add(nullptr, new ParticleLayer(), "Keyed"));
    auto* late = static_cast<ParticleLayer*>(Add(nullptr, new ParticleLayer(), "Starts later"));
    for (ParticleLayer* particles : {plain, keyed, late})
        Add(particles, new MeshLayer(), "Shape");
    // Settings as their fields show them: degrees and decimals that read back as stored.
    keyed->RunningTrack()->SetValue(0, false);
    // With keys at 0 and 12 this channel already has the key that OK sets, so the layer must come
    // through with the same two keys and values.
    keyed->RunningTrack()->SetValue(12, true);
    keyed->SetNumParticles(37, 9);
    keyed->SetLifetime(50);
    keyed->SetDirection(1.0f, 0.3f);
    keyed->SetAcceleration(2.0f, 3.3f);
    keyed->SetVelocity(2.5f, 0.75f);
    keyed->SetDamping(0.1f);
    keyed->SetSourceDimensions(RV_Vector3(0.25f, 0.3f, 0.05f));
    keyed->SetFullSpeedStart(false);
    keyed->SetEvenlySpaced(true);
    keyed->FinalizeSettings();
    // The key at 12 is added before the one at 0 is deleted, so the channel still holds a key
    // afterwards and its first key is later than frame 0.
    late->RunningTrack()->SetValue(12, false);
    late->RunningTrack()->DeleteKey(0);
    // Confirms the starting point the rest relies on: no key at frame 0, yet the channel reads
    // false there. That false is the value the new key has to hold.
    ASSERT_FALSE(late->RunningTrack()->HasKey(0));
    ASSERT_TRUE(late->RunningTrack()->GetValue(0) == false);
    fDoc.SetCurFrame(5);
    const std::string before = Saved();
    for (ParticleLayer* particles : {plain, keyed, late}) {
        SCOPED_TRACE(particles->Name());
        LayerDlog dialog(nullptr, &fDoc, particles);
        dialog.UpdateData(false);
        ASSERT_TRUE(PressOk(dialog));
    }
    // The saved text must differ here because the third layer gained a key. The checks below
    // narrow the difference down to that key.
    EXPECT_NE(Saved(), before);
    ASSERT_TRUE(late->RunningTrack()->HasKey(0));
    // The two keys are the new one at 0 and the old one at 12. A key at the current frame 5 would
    // make it three.
    EXPECT_EQ(late->RunningTrack()->CountKeys(), 2);
    EXPECT_TRUE(late->RunningTrack()->GetValue(0) == false);
    // Removing the new key must bring back the saved text exactly, which shows that nothing else
    // changed in the three particle layers.
    late->RunningTrack()->DeleteKey(0);
    EXPECT_EQ(Saved(), before);
}

TEST_F(LayerDlogTest, PixelLengthsAreStoredOverTheDocumentHeight)
{
    // Width and height differ so that dividing by the wrong one shows: 54 / 1080 is 0.05, while 54
    // / 1920 would be about 0.028.
    fDoc.SetShape(1920, 1080);
    QuroLayer* layer = Add(nullptr, new MeshLayer(), "V");
    LayerDlog dialog(nullptr, &fDoc, layer);
    dialog.UpdateData(false);
    dialog.BlurField()->SetValue(54);
    dialog.OutlineBox()->SetValue(true);
    dialog.OutlineWidthField()->SetValue(3);
    // Shade(0) is the shadow group of controls and Shade(1) the shading group. The box is switched
    // on along with the blur, and both must reach the layer's shadow channels.
    dialog.Shade(0).on->SetValue(true);
    dialog.Shade(0).blur->SetValue(10);
    ASSERT_TRUE(PressOk(dialog));
    EXPECT_FLOAT_EQ(layer->fBlur.GetValue(0), 0.05f);
    EXPECT_TRUE(layer->fLayerOutline.GetValue(0));
    EXPECT_FLOAT_EQ(layer->fOutlineWidth.GetValue(0), 3.0f / 1080.0f);
    EXPECT_TRUE(layer->fLayerShadow.GetValue(0));
    EXPECT_FLOAT_EQ(layer->fShadowBlur.GetValue(0), 10.0f / 1080.0f);
}

// Runs the same edits with animated effects off and on. Opacity follows that switch, while
// visibility is keyed at the layer's frame in both runs.
TEST_F(LayerDlogTest, EffectsKeyAtFrameZeroUnlessAnimatedAndVisibilityAtTheLayerFrame)
{
    for (bool animated : {false, true}) {
        QuroDoc doc;
        doc.SetShape(640, 480);
        QuroLayer* layer = new MeshLayer();
        doc.AddLayer(layer, true);
        doc.SetCurFrame(12);
        // The frame is set on the document but the keys below are expected at the layer's own
        // frame, so the test first makes sure that both are 12.
        ASSERT_EQ(layer->CurFrame(), 12);
        LayerDlog dialog(nullptr, &doc, layer);
        dialog.UpdateData(false);
        dialog.AnimatedEffectsBox()->SetValue(animated);
        dialog.OpacityField()->SetValue(40);
        dialog.VisibleBox()->SetValue(false);
        ASSERT_TRUE(PressOk(dialog));
        // Where the opacity key should land: frame 12 when effects are animated, otherwise frame
        // 0, so that the value holds for the whole layer.
        const int effects = animated ? 12 : 0;
        EXPECT_TRUE(layer->fAlpha.HasKey(effects)) << animated;
        // Checks both directions at once: a key at 12 must exist in the animated run and must be
        // absent in the other one.
        EXPECT_EQ(layer->fAlpha.HasKey(12), animated);
        EXPECT_FLOAT_EQ(layer->fAlpha.GetValue(effects), 0.4f) << animated;
        EXPECT_TRUE(layer->fVisibility.HasKey(12)) << animated;
        EXPECT_FALSE(layer->fVisibility.GetValue(12)) << animated;
        // Hiding the layer at frame 12 must not reach back to the start, so frame 0 still reads
        // visible.
        EXPECT_TRUE(layer->fVisibility.GetValue(0)) << animated;
    }
}

// The shadow is keyed as a unit: an edit to one of its settings keys all six channels at that
// frame, while the shading, perspective, motion blur and outline channels listed below stay
// without a key there.
TEST_F(LayerDlogTest, ChangingOnlyTheShadowColourKeysAllSixShadowChannels)
{
    fDoc.SetShape(640, 480);
    QuroLayer* layer = Add(nullptr, new MeshLayer(), "V");
    // Without animated effects the keys would go to frame 0, and the checks at frame 7 would say
    // nothing about the grouping.
    layer->SetAnimatedLayerEffects(true);
    fDoc.SetCurFrame(7);
    LayerDlog dialog(nullptr, &fDoc, layer);
    dialog.UpdateData(false);
    dialog.Shade(0).color->SetValue(rgb_color{200, 10, 20, 128});
    ASSERT_TRUE(PressOk(dialog));
    AnimChannel* shadow[] = {&layer->fLayerShadow, &layer->fShadowAngle,     &layer->fShadowOffset,
                             &layer->fShadowBlur,  &layer->fShadowExpansion, &layer->fShadowColor};
    for (AnimChannel* channel : shadow)
        EXPECT_TRUE(channel->HasKey(7));
    EXPECT_EQ(layer->fShadowColor.GetValue(7).AsColorStruct().r, 200);
    AnimChannel* untouched[] = {&layer->fLayerShading, &layer->fShadingColor, &layer->fPerspectiveShadow,
                                &layer->fMotionBlur, &layer->fLayerOutline};
    for (AnimChannel* channel : untouched)
        EXPECT_FALSE(channel->HasKey(7));
}

TEST_F(LayerDlogTest, OutOfRangeFieldsAreClampedAndTheDialogStays)
{
    QuroLayer* layer = Add(nullptr, new MeshLayer(), "V");
    LayerDlog dialog(nullptr, &fDoc, layer);
    dialog.UpdateData(false);
    struct Row {
        RV_TextControl* field;
        int typed, kept;
    };
    // The rows cover both ends of the ranges: 0 rises to a minimum of 1, and 150 percent falls to
    // 100. Several use a value just one past the limit, such as 31 for 30 or 257 for 256, to catch
    // an off-by-one.
    const Row rows[] = {
        {dialog.MotionField(0), 0, 1},        {dialog.OpacityField(), 150, 100},
        {dialog.BlurField(), 300, 256},       {dialog.OutlineWidthField(), 0, 1},
        {dialog.Shade(0).offset, 2000, 1024}, {dialog.Shade(1).size, 31, 30},
        {dialog.MotionField(2), 101, 100},    {dialog.MotionField(4), 257, 256},
    };
    for (const Row& row : rows) {
        row.field->SetValue(row.typed);
        // ValidateData() returns false when it had to correct a field, even though the field is
        // valid afterwards. Because the correction stays in place, the false for the next row can
        // come only from that row's own field.
        EXPECT_FALSE(dialog.ValidateData()) << row.typed;
        EXPECT_EQ(row.field->IntValue(), row.kept) << row.typed;
    }
    // Every field is corrected in one pass, and then the check passes.
    dialog.MotionField(0)->SetValue(0);
    dialog.OpacityField()->SetValue(150);
    EXPECT_FALSE(dialog.ValidateData());
    EXPECT_EQ(dialog.MotionField(0)->IntValue(), 1);
    EXPECT_EQ(dialog.OpacityField()->IntValue(), 100);
    EXPECT_TRUE(dialog.ValidateData());
}

// The one case here where OK without an edit changes the layer: the subtracting mode has no radio
// of its own, shows under radio 0 and is written back as that radio's mode.
TEST_F(LayerDlogTest, SubtractMaskShowsAsMaskThisLayerAndIsStoredAsMasked)
{
    auto* group = static_cast<GroupLayer*>(Add(nullptr, new GroupLayer(), "G"));
    // The parent's mask must be on for the layer to have a Masking tab, and with it the radios
    // that the test looks up.
    group->SetGroupMask(1);
    QuroLayer* layer = Add(group, new MeshLayer(), "V");
    layer->SetMaskingMode(QuroLayer::MM_SUB_MASK);
    LayerDlog dialog(nullptr, &fDoc, layer);
    dialog.UpdateData(false);
    ASSERT_NE(dialog.MaskingRadio(0), nullptr);
    EXPECT_TRUE(dialog.MaskingRadio(0)->Value());
    EXPECT_FALSE(dialog.ExcludeStrokesBox()->IsEnabled());
    ASSERT_TRUE(PressOk(dialog));
    EXPECT_EQ(layer->MaskingMode(), QuroLayer::MM_MASKED);
}

TEST_F(LayerDlogTest, MaskingRadiosRoundTripTheirModes)
{
    auto* group = static_cast<GroupLayer*>(Add(nullptr, new GroupLayer(), "G"));
    group->SetGroupMask(2);
    QuroLayer* layer = Add(group, new MeshLayer(), "V");
    // Both tables are indexed by radio. This one tells for which radios the exclude strokes box is
    // enabled: 2, 3, 5 and 6.
    const bool adds[LayerDlog::kMaskingCount] = {false, false, true, true, false, true, true};
    // The radio number is not the mode: the list skips 3, so radio 3 stands for mode 4 and radio 6
    // for mode 7.
    const int modes[LayerDlog::kMaskingCount] = {0, 1, 2, 4, 5, 6, 7};
    for (int i = 0; i < LayerDlog::kMaskingCount; ++i) {
        layer->SetMaskingMode(modes[i]);
        LayerDlog dialog(nullptr, &fDoc, layer);
        dialog.UpdateData(false);
        EXPECT_TRUE(dialog.MaskingRadio(i)->Value()) << modes[i];
        EXPECT_EQ(dialog.ExcludeStrokesBox()->IsEnabled(), adds[i]) << modes[i];
        // The test clears the old radio itself before it sets the next, so exactly one is on when
        // OK reads them. The modulo wraps the last step: from radio 6 it goes to radio 0, and mode
        // 0 must be stored.
        dialog.MaskingRadio(i)->SetValue(false);
        dialog.MaskingRadio((i + 1) % LayerDlog::kMaskingCount)->SetValue(true);
        ASSERT_TRUE(PressOk(dialog));
        EXPECT_EQ(layer->MaskingMode(), modes[(i + 1) % LayerDlog::kMaskingCount]);
    }
    // The group's own mask uses a different set of radios, and there the radio number equals the
    // stored value: 2 on opening, 0 after the change.
    LayerDlog dialog(nullptr, &fDoc, group);
    dialog.UpdateData(false);
    EXPECT_TRUE(dialog.GroupMaskRadio(2)->Value());
    dialog.GroupMaskRadio(2)->SetValue(false);
    dialog.GroupMaskRadio(0)->SetValue(true);
    ASSERT_TRUE(PressOk(dialog));
    EXPECT_EQ(group->GetGroupMask(), 0);
}

// Edits the name, opacity, shading, motion blur and flip together, because a setting that is
// applied outside the common undo step would survive the single Undo.
TEST_F(LayerDlogTest, OneUndoAfterOkRestoresTheLayer)
{
    fDoc.SetShape(640, 480);
    QuroLayer* layer = Add(nullptr, new MeshLayer(), "Before");
    const std::string before = Saved();
    LayerDlog dialog(nullptr, &fDoc, layer);
    dialog.UpdateData(false);
    dialog.NameField()->SetValue("After");
    dialog.OpacityField()->SetValue(20);
    dialog.Shade(1).on->SetValue(true);
    dialog.MotionBlurBox()->SetValue(true);
    dialog.FlipHBox()->SetValue(true);
    ASSERT_TRUE(PressOk(dialog));
    EXPECT_STREQ(layer->Name(), "After");
    // Asserted before Undo() so that a failure below means an incomplete step, not a second step
    // left on the stack.
    ASSERT_EQ(fDoc.CountUndoSteps(), 1);
    fDoc.Undo();
    EXPECT_EQ(Saved(), before);
}

// Setting a box from code is followed by sending its command by hand, since the handler for that
// command is what enables or disables the dependent controls.
TEST_F(LayerDlogTest, EnablingFollowsTheBoxes)
{
    QuroLayer* layer = Add(nullptr, new MeshLayer(), "V");
    LayerDlog dialog(nullptr, &fDoc, layer);
    dialog.UpdateData(false);
    struct Row {
        RV_CheckBox* box;
        int code;
        RV_View* follower;
    };
    const Row rows[] = {
        {dialog.OutlineBox(), LayerDlog::kOutlineOn, dialog.OutlineWidthField()},
        {dialog.OutlineBox(), LayerDlog::kOutlineOn, dialog.OutlineColorSwatch()},
        {dialog.Shade(0).on, LayerDlog::kShadowOn, dialog.Shade(0).direction},
        {dialog.Shade(1).on, LayerDlog::kShadingOn, dialog.Shade(1).blur},
        {dialog.PerspectiveBox(), LayerDlog::kPerspectiveOn, dialog.PerspectiveShearField()},
        {dialog.MotionBlurBox(), LayerDlog::kMotionBlurOn, dialog.MotionField(3)},
    };
    for (const Row& row : rows) {
        // On comes first and off second, so a follower that merely starts out in the right state
        // cannot pass both rounds.
        for (bool on : {true, false}) {
            row.box->SetValue(on);
            RV_Message message(row.code);
            dialog.HandleMessage(&message);
            EXPECT_EQ(row.follower->IsEnabled(), on) << row.code;
        }
    }
}

// Covers the settings that are plain layer state and not keyed effects. The first dialog lives in
// its own block, so it is gone before the note's dialog is opened.
TEST_F(LayerDlogTest, GroupBoneAndNoteSettingsAreWritten)
{
    auto* bones = static_cast<BoneLayer*>(Add(nullptr, new BoneLayer(), "B"));
    {
        LayerDlog dialog(nullptr, &fDoc, bones);
        dialog.UpdateData(false);
        dialog.SortByDepthBox()->SetValue(true);
        RV_Message sort(LayerDlog::kSortByDepth);
        dialog.HandleMessage(&sort);
        // Depth sorting opens up the distance option and locks the layer order box, so the
        // distance box can be ticked only after this command has been handled.
        EXPECT_TRUE(dialog.SortByDistanceBox()->IsEnabled());
        EXPECT_FALSE(dialog.LayerOrderBox()->IsEnabled());
        dialog.SortByDistanceBox()->SetValue(true);
        dialog.BindingRadio(0)->SetValue(false);
        dialog.BindingRadio(1)->SetValue(true);
        ASSERT_TRUE(PressOk(dialog));
    }
    EXPECT_TRUE(bones->IsDepthSorted());
    EXPECT_TRUE(bones->IsDistanceSorted());
    EXPECT_EQ(bones->Skeleton()->fBindingMode, REGION_BINDING);

    auto* note = static_cast<NoteLayer*>(Add(nullptr, new NoteLayer(), "N"));
    LayerDlog dialog(nullptr, &fDoc, note);
    dialog.UpdateData(false);
    // Tabs 0 to 2 are the three common ones, so index 3 is the Note tab. A note's dialog comes up
    // with its text in front.
    EXPECT_EQ(dialog.Tabs()->ActiveTab(), 3);
    EXPECT_STREQ(dialog.NoteField()->Value(), note->NoteText());
    dialog.NoteField()->SetValue("Remember the lighting");
    ASSERT_TRUE(PressOk(dialog));
    EXPECT_STREQ(note->NoteText(), "Remember the lighting");
}

TEST_F(LayerDlogTest, NoiseSettingsAreCheckedEnabledAndStoredOverTheHeight)
{
    fDoc.SetShape(640, 480);
    auto* layer = static_cast<MeshLayer*>(Add(nullptr, new MeshLayer(), "V"));
    LayerDlog dialog(nullptr, &fDoc, layer);
    dialog.UpdateData(false);
    // The field shows the total number of lines while the layer stores the extra ones, so the two
    // differ by one in both directions.
    EXPECT_EQ(dialog.NoiseField(2)->IntValue(), layer->fExtraLines + 1);
    // Enabling: outlines open everything, fills all but the line count and extra sketchy.
    struct Row {
        bool lines, fills, animated, offset, lineCount;
    };
    const Row rows[] = {
        {false, false, false, false, false},
        {true, false, true, true, true},
        {false, true, true, true, false},
    };
    for (const Row& row : rows) {
        dialog.NoiseBox(0)->SetValue(row.lines);
        dialog.NoiseBox(1)->SetValue(row.fills);
        // The same code is sent for every row, also when the outline box was the one that changed.
        // The handler therefore has to read both boxes and not just the one the command belongs
        // to.
        RV_Message message(LayerDlog::kNoisyOutlines + 1);
        dialog.HandleMessage(&message);
        EXPECT_EQ(dialog.NoiseBox(2)->IsEnabled(), row.animated);
        EXPECT_EQ(dialog.NoiseField(0)->IsEnabled(), row.offset);
        EXPECT_EQ(dialog.NoiseField(1)->IsEnabled(), row.offset);
        EXPECT_EQ(dialog.NoiseField(2)->IsEnabled(), row.lineCount);
        EXPECT_EQ(dialog.NoiseBox(3)->IsEnabled(), row.lineCount);
    }
    // The last row leaves outlines off, so the line count field is disabled at this point. Its
    // value is still clamped, from 20 to 16, and still stored by OK.
    dialog.NoiseField(2)->SetValue(20);
    dialog.NoiseField(0)->SetValue(0);
    EXPECT_FALSE(dialog.ValidateData());
    EXPECT_EQ(dialog.NoiseField(2)->IntValue(), 16);
    EXPECT_EQ(dialog.NoiseField(0)->IntValue(), 1);
    dialog.NoiseField(0)->SetValue(12);
    dialog.NoiseField(1)->SetValue(48);
    dialog.NoiseBox(2)->SetValue(true);
    dialog.LegacyCurvesBox()->SetValue(true);
    ASSERT_TRUE(PressOk(dialog));
    // Noise lengths are also divided by the height: 12 / 480 is 0.025 and 48 / 480 is 0.1.
    EXPECT_FLOAT_EQ(layer->fNoiseAmp, 12.0f / 480.0f);
    EXPECT_FLOAT_EQ(layer->fNoiseScale, 48.0f / 480.0f);
    // The clamped total of 16 lines is stored as 15 extra ones.
    EXPECT_EQ(layer->fExtraLines, 15);
    EXPECT_TRUE(layer->fAnimatedNoise);
    // Comes from the fills box, which the last row of the enabling loop left ticked.
    EXPECT_TRUE(layer->fNoisyShapes);
    EXPECT_EQ(layer->Mesh()->CurveInterpretation(), 0);
}

TEST_F(LayerDlogTest, WarpUsingBonesOnlyTakesBackItsOwnBinding)
{
    struct Row {
        int bone;
        bool warp;
        int stored;
    };
    // A parent bone of -3 means warping by bones and -1 means no binding. Leaving the box unticked
    // turns -3 into -1 but must keep a real bone such as 5. Ticking it replaces that bone with -3.
    const Row rows[] = {{5, false, 5}, {-3, false, -1}, {5, true, -3}, {-1, false, -1}};
    for (const Row& row : rows) {
        QuroDoc doc;
        auto* image = static_cast<ImageLayer*>(AddTo(&doc, nullptr, new ImageLayer(), "I"));
        image->SetLayerParentBone(row.bone);
        LayerDlog dialog(nullptr, &doc, image);
        dialog.UpdateData(false);
        EXPECT_EQ(dialog.BoneWarpBox()->Value(), row.bone == -3) << row.bone;
        dialog.BoneWarpBox()->SetValue(row.warp);
        ASSERT_TRUE(PressOk(dialog));
        EXPECT_EQ(image->LayerParentBone(), row.stored) << row.bone << " " << row.warp;
    }
}

// The preview writes to the image while the dialog is still open. It must therefore be undone on
// Cancel, and also before OK records its undo step, or Undo would return to the previewed values.
TEST_F(LayerDlogTest, ToonPreviewIsTakenBackOnCancelAndBeforeTheUndoStep)
{
    auto* image = static_cast<ImageLayer*>(Add(nullptr, new ImageLayer(), "I"));
    image->SetToonEffect(false, 20, 24, 30, 40, 5, 6, 3);
    auto settings = [image] {
        // Gathers the on/off state and the seven numbers into one vector for comparison. The
        // vector has its full size from the start, so the element pointers handed to the call stay
        // valid.
        std::vector<int> values(8);
        values[0] = image->HasToonEffect(&values[1], &values[2], &values[3], &values[4], &values[5],
                                         &values[6], &values[7]);
        return values;
    };
    const std::vector<int> before = settings();
    // Follows the order of a real edit: the box and its command first, which switches the effect
    // on, then two fields and the edit command that passes their values to the image.
    auto preview = [](LayerDlog& dialog) {
        dialog.ToonBox()->SetValue(true);
        RV_Message on(LayerDlog::kToonOn);
        dialog.HandleMessage(&on);
        dialog.ToonField(0)->SetValue(100);
        dialog.ToonField(5)->SetValue(7);
        RV_Message edited(LayerDlog::kToonEdited);
        dialog.HandleMessage(&edited);
    };
    {
        LayerDlog dialog(nullptr, &fDoc, image);
        dialog.UpdateData(false);
        EXPECT_EQ(dialog.ToonField(0)->IntValue(), 20);
        EXPECT_FALSE(dialog.ToonField(0)->IsEnabled());
        preview(dialog);
        EXPECT_TRUE(image->ToonEffect());
        EXPECT_EQ(image->ToonSetting(0), 100);
        // Field 1 was not touched and started at 24. Raising setting 0 to 100 pushes setting 1 up
        // to 104, four above it.
        EXPECT_EQ(image->ToonSetting(1), 104);
        dialog.OnEndDialog(MSG_CANCEL);
    }
    EXPECT_EQ(settings(), before);
    {
        LayerDlog dialog(nullptr, &fDoc, image);
        dialog.UpdateData(false);
        preview(dialog);
        ASSERT_TRUE(PressOk(dialog));
        // Ending with OK must leave the applied values alone. The same call with MSG_CANCEL above
        // takes them back.
        dialog.OnEndDialog(MSG_OK);
    }
    // Field 0 lands in the second value, and field 5 in the last one, where 3 became 7. The 104 is
    // the pushed-up value, and the four in between are unchanged.
    EXPECT_EQ(settings(), (std::vector<int>{1, 100, 104, 30, 40, 5, 6, 7}));
    fDoc.Undo();
    // Equality with the values from before the preview shows that the undo step was not recorded
    // from the previewed state, which already had the effect on.
    EXPECT_EQ(settings(), before);
}

TEST_F(LayerDlogTest, ParticleSettingsRoundTripWithTheSpreadAsAWholeConeInDegrees)
{
    auto* particles = static_cast<ParticleLayer*>(Add(nullptr, new ParticleLayer(), "P"));
    // The layer stores half of the cone in radians. 0.25 is a whole cone of 0.5 radians, so the
    // field shows about 28.65 degrees.
    particles->SetDirection(1.0f, 0.25f);
    particles->SetLifetime(33);
    {
        LayerDlog dialog(nullptr, &fDoc, particles);
        dialog.UpdateData(false);
        EXPECT_EQ(dialog.ParticleField(2)->IntValue(), 33);
        EXPECT_NEAR(dialog.ParticleSpreadField()->FloatValue(), 0.5f * 180.0f / 3.14159265f, 0.01f);
        EXPECT_NEAR(dialog.ParticleDirection()->Value(), 1.0f, 1e-3f);
        for (bool on : {false, true}) {
            dialog.ParticleBox(0)->SetValue(on);
            RV_Message message(LayerDlog::kOnAtStart);
            dialog.HandleMessage(&message);
            // The second box depends on the first: it can be used only while the particles are on
            // at the start.
            EXPECT_EQ(dialog.ParticleBox(1)->IsEnabled(), on);
        }
        dialog.ParticleSpreadField()->SetValue(90);
        dialog.ParticleField(0)->SetValue(12);
        dialog.ParticleField(1)->SetValue(5);
        // Unlike the pixel lengths of other layers, the source size is stored as typed: 0.5
        // arrives as 0.5, with no division by the height.
        dialog.ParticleField(3)->SetValue(0.5f);
        // The loop above left this box ticked, so it is cleared here for the check that the
        // running channel reads false at frame 0.
        dialog.ParticleBox(0)->SetValue(false);
        dialog.ParticleBox(4)->SetValue(true);
        ASSERT_TRUE(PressOk(dialog));
    }
    float direction = 0.0f, spread = 0.0f;
    particles->GetDirection(&direction, &spread);
    // The way back halves the cone: 90 degrees typed gives 45 degrees, which is pi / 4 in radians.
    EXPECT_NEAR(spread, 3.14159265f / 4.0f, 1e-5f);
    int count = 0, preview = 0;
    particles->GetNumParticles(&count, &preview);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(preview, 5);
    EXPECT_FLOAT_EQ(particles->SourceDimensions().x, 0.5f);
    EXPECT_FALSE(particles->RunningTrack()->GetValue(0));
    EXPECT_TRUE(particles->EvenlySpaced());
}

}  // namespace
