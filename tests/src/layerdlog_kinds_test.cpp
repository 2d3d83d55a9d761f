// The Layer Settings pages of physics, switch, 3D, audio and patch layers on the headless backend:
// filling, enabling, the range checks and applying; and the file choices behind the HSV, script,
// source image and switch data controls.
#include "lib_quro/audiolayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/m_mesh3d.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/particlelayer.h"
#include "lib_quro/patchlayer.h"
#include "lib_quro/switchlayer.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_anglewidget.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_radiobutton.h"
#include "rv_widgets/rv_textcontrol.h"
#include "tests/common/temp_folder.h"
#include "tests/rv_movieio/movie_fixture.h"
#include "tests/src/layerdlog_fixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.14159265f;

// Hands the dialog a control's message directly. With a path it stands for a file already chosen;
// without one the entry is left out altogether, and a handler that needs a file has to ask for it
// through the backend's file dialog.
void Send(LayerDlog& dialog, int code, const char* path = nullptr)
{
    RV_Message message(code);
    if (path)
        message.Set("path", path);
    dialog.HandleMessage(&message);
}

// Ticks a box as a click would: the box changes, then its code reaches the dialog.
void TickBox(LayerDlog& dialog, RV_CheckBox* box, bool on, int code)
{
    // The box has to change before the message goes out, because the handler works from the box's
    // present state: ticking gravity this way is what enables its field.
    box->SetValue(on);
    Send(dialog, code);
}

// Picks a popup item as the menu would: the old check mark is cleared first so that one item is
// left checked, then the code is sent. The handler thus sees the new choice already marked and has
// to undo the mark itself if it refuses the choice.
void Choose(LayerDlog& dialog, RV_PopupMenu* popup, int code)
{
    popup->Menu()->UncheckAll();
    popup->Menu()->SetChecked(code, true);
    Send(dialog, code);
}

class LayerDlogKindsTest : public LayerDlogTest {
protected:
    void SetUp() override
    {
        LayerDlogTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
        // folder for their files.
        ASSERT_TRUE(fFiles.Made());
        fDoc.SetShape(640, 480);
    }
    // Writes half a second of a constant level at 8000 Hz, which is 4000 samples of 6553 (0.2 *
    // 32767, cut to a whole number), and gives back the path for SetAudioFile or a file dialog's
    // answer.
    std::string Wav(const char* name)
    {
        const std::string path = fFiles.File(name);
        // EXPECT and not ASSERT, since ASSERT returns without a value and so cannot stand in a
        // function that returns a string. After a failed write the path is still returned and the
        // test is marked as failed.
        EXPECT_TRUE(WriteWav(path, 0.5, 8000, [](double) { return 0.2f; }));
        return path;
    }
    TempFolder fFiles{"velmora-layerdlog"};
};

TEST_F(LayerDlogKindsTest, SoundLayersAnd3DLayersGetTheirTabs)
{
    struct Row {
        const char* name;
        QuroLayer* layer;
        // The tabs expected after the three that every row shares, in display order.
        std::vector<std::string> more;
        bool sourceAudio;
    };
    auto* image = static_cast<ImageLayer*>(Add(nullptr, new ImageLayer(), "I"));
    auto* silentImage = Add(nullptr, new ImageLayer(), "I2");
    // A soundtrack decoded into the image layer, as a movie with sound gives it.
    ASSERT_EQ(image->SetAudioFile(Wav("track.wav").c_str()), 0);
    // The mask is set on the group, yet it shows in the child: the particle layer inside gets a
    // Masking tab, while the one at the top of the document does not.
    auto* masking = static_cast<GroupLayer*>(Add(nullptr, new GroupLayer(), "M"));
    masking->SetGroupMask(1);
    // The layers are added while this table is being built, so the whole document stands before
    // the first dialog opens.
    const Row rows[] = {
        {"image with a soundtrack", image, {"Image", "Audio"}, false},
        {"image without sound", silentImage, {"Image"}, false},
        {"audio", Add(nullptr, new AudioLayer(), "A"), {"Audio"}, true},
        {"3D", Add(nullptr, new Mesh3DLayer(), "3"), {"3D Options"}, false},
        {"particles in a masking group",
         Add(masking, new ParticleLayer(), "P"),
         {"Masking", "Particles"},
         false},
        {"particles", Add(nullptr, new ParticleLayer(), "P2"), {"Particles"}, false},
    };
    for (const Row& row : rows) {
        // UpdateData is not called here: the tabs and the source audio button have to be there
        // once the dialog is constructed, before it is filled.
        LayerDlog dialog(nullptr, &fDoc, row.layer);
        std::vector<std::string> tabs = {"General", "Shadows", "Motion Blur"};
        tabs.insert(tabs.end(), row.more.begin(), row.more.end());
        // Comparing whole vectors checks the order and the number of tabs, so an extra tab fails
        // just as a missing one does.
        EXPECT_EQ(dialog.TabLabels(), tabs) << row.name;
        EXPECT_EQ(dialog.SourceAudioButton() != nullptr, row.sourceAudio) << row.name;
    }
}

TEST_F(LayerDlogKindsTest, GroupPhysicsIsKeyedAtTheDocumentFrameWithItsGravity)
{
    auto* group = static_cast<GroupLayer*>(Add(nullptr, new GroupLayer(), "G"));
    // The page shows this vector as a length and an angle: (0, -5) becomes 5 at 1.5 pi, the angle
    // kept positive instead of -0.5 pi.
    group->SetPhysicsGravity(RV_Vector2(0.0f, -5.0f));
    fDoc.SetCurFrame(7);
    {
        LayerDlog dialog(nullptr, &fDoc, group);
        dialog.UpdateData(false);
        EXPECT_FALSE(dialog.GravityEnableBox()->Value());
        EXPECT_FLOAT_EQ(dialog.GravityField()->FloatValue(), 5.0f);
        EXPECT_NEAR(dialog.GravityDirection()->Value(), 1.5f * kPi, 1e-4f);
        EXPECT_FALSE(dialog.GravityDirection()->IsEnabled());
        // Baking needs physics stored in the group, whatever the box says.
        TickBox(dialog, dialog.GravityEnableBox(), true, LayerDlog::kPhysics);
        EXPECT_TRUE(dialog.GravityField()->IsEnabled());
        EXPECT_FALSE(dialog.BakedBox()->IsEnabled());
        // Length 2 at angle pi must come back as the vector (-2, 0). The y part is sin(pi) in
        // floats, which is not exactly zero, hence the tolerance in the checks.
        dialog.GravityField()->SetValue(2.0f);
        dialog.GravityDirection()->SetValue(kPi);
        ASSERT_TRUE(PressOk(dialog));
    }
    EXPECT_TRUE(group->fEnablePhysics.HasKey(7));
    EXPECT_TRUE(group->IsPhysicsEnabled(7));
    // The key at frame 7 must leave the frames before it alone: at 6 the group still has its
    // physics off.
    EXPECT_FALSE(group->IsPhysicsEnabled(6));
    EXPECT_NEAR(group->PhysicsGravity().x, -2.0f, 1e-4f);
    EXPECT_NEAR(group->PhysicsGravity().y, 0.0f, 1e-4f);
    // A new dialog reads the group after the first OK, at the same frame 7, so physics now counts
    // as stored and baking can be offered.
    LayerDlog again(nullptr, &fDoc, group);
    again.UpdateData(false);
    EXPECT_TRUE(again.BakedBox()->IsEnabled());
    again.GravityField()->SetValue(20000.0f);
    // A failed check also repairs the field: 20000 is refused and replaced by the limit of 10000.
    // The range tests below rely on both halves of this.
    EXPECT_FALSE(again.ValidateData());
    EXPECT_FLOAT_EQ(again.GravityField()->FloatValue(), 10000.0f);
}

// Puts a vector layer into a group with physics switched on, so that the dialog has body options
// to show for fLayer.
class BodyPhysicsTest : public LayerDlogKindsTest {
protected:
    void SetUp() override
    {
        LayerDlogKindsTest::SetUp();
        auto* group = static_cast<GroupLayer*>(Add(nullptr, new GroupLayer(), "G"));
        group->EnablePhysics(1, true);
        fLayer = Add(group, new MeshLayer(), "V");
    }
    QuroLayer* fLayer = nullptr;
};

TEST_F(BodyPhysicsTest, EnablingFollowsTheBodyBoxes)
{
    LayerDlog dialog(nullptr, &fDoc, fLayer);
    dialog.UpdateData(false);
    enum { E, N, P, M, F };
    // The order must match the columns of Row::on, since the loop sets box i from on[i]: enable,
    // static, pivot, motor, force.
    const int boxes[] = {LayerDlog::kPhysEnable, LayerDlog::kPhysStatic, LayerDlog::kPhysPivot,
                         LayerDlog::kPhysMotor, LayerDlog::kPhysForce};
    struct Row {
        bool on[5];
        // Some flags stand for several controls: asleep also covers density and the initial
        // direction, motorSpeed also the torque, and forceMagnitude also the force direction.
        bool asleep, staticBox, pivot, motor, motorSpeed, force, forceMagnitude;
    };
    // The rows pin down a chain. Without the enable box everything is off, whatever else is ticked
    // (last row). Static turns off asleep, pivot and motor but not force (second row). The motor
    // box needs a ticked pivot, and the motor speed needs the motor box as well. The force
    // magnitude needs just the enable and force boxes.
    const Row rows[] = {
        {{false, false, false, false, false}, false, false, false, false, false, false, false},
        {{true, false, false, false, false}, true, true, true, false, false, true, false},
        {{true, true, true, true, true}, false, true, false, false, false, true, true},
        {{true, false, true, false, false}, true, true, true, true, false, true, false},
        {{true, false, true, true, false}, true, true, true, true, true, true, false},
        {{false, false, true, true, true}, false, false, false, false, false, false, false},
    };
    for (const Row& row : rows) {
        for (int i = 0; i < 5; ++i)
            dialog.PhysicsBox(boxes[i])->SetValue(row.on[i]);
        // One message follows after all five boxes are set, so the dialog must work out the
        // enabling from the whole combination. The dialog is shared by the rows, which means
        // controls also have to come back on after a row that disabled them.
        Send(dialog, LayerDlog::kPhysics);
        // The row's index, from its distance to the start of the table, names the failing row in
        // the output.
        const std::string at = std::to_string(&row - rows);
        EXPECT_EQ(dialog.PhysicsBox(LayerDlog::kPhysAsleep)->IsEnabled(), row.asleep) << at;
        EXPECT_EQ(dialog.PhysicsField(LayerDlog::kPhysDensity)->IsEnabled(), row.asleep) << at;
        EXPECT_EQ(dialog.InitialDirection()->IsEnabled(), row.asleep) << at;
        EXPECT_EQ(dialog.PhysicsBox(LayerDlog::kPhysStatic)->IsEnabled(), row.staticBox) << at;
        EXPECT_EQ(dialog.PhysicsBox(LayerDlog::kPhysPivot)->IsEnabled(), row.pivot) << at;
        EXPECT_EQ(dialog.PhysicsBox(LayerDlog::kPhysMotor)->IsEnabled(), row.motor) << at;
        EXPECT_EQ(dialog.PhysicsField(LayerDlog::kPhysMotorSpeed)->IsEnabled(), row.motorSpeed) << at;
        EXPECT_EQ(dialog.PhysicsField(LayerDlog::kPhysTorque)->IsEnabled(), row.motorSpeed) << at;
        EXPECT_EQ(dialog.PhysicsBox(LayerDlog::kPhysForce)->IsEnabled(), row.force) << at;
        EXPECT_EQ(dialog.ForceDirection()->IsEnabled(), row.forceMagnitude) << at;
        EXPECT_EQ(dialog.PhysicsField(LayerDlog::kPhysForceMagnitude)->IsEnabled(), row.forceMagnitude) << at;
    }
}

TEST_F(BodyPhysicsTest, OptionsAreWrittenAndMotorAndForceKeyedOnlyWhenChanged)
{
    // Points at the layer's own options, so the checks below see what each OK wrote without
    // fetching them again.
    QuroPhysicsOptions* P = fLayer->PhysicsOptions();
    fDoc.SetCurFrame(4);
    {
        LayerDlog dialog(nullptr, &fDoc, fLayer);
        dialog.UpdateData(false);
        // The page uses other units than the layer: speeds are typed in degrees and stored in
        // radians, and torque is stored a thousand times larger, so the 10 shown here is the 10000
        // checked after OK.
        EXPECT_FLOAT_EQ(dialog.PhysicsField(LayerDlog::kPhysMotorSpeed)->FloatValue(), 180.0f);
        EXPECT_FLOAT_EQ(dialog.PhysicsField(LayerDlog::kPhysTorque)->FloatValue(), 10.0f);
        EXPECT_NEAR(dialog.ForceDirection()->Value(), 0.5f * kPi, 1e-4f);
        ASSERT_TRUE(PressOk(dialog));
    }
    // OK on an untouched page must not key frame 4. Otherwise merely opening and confirming the
    // dialog would animate the motor speed and the force.
    EXPECT_FALSE(P->fMotorSpeed.HasKey(4));
    EXPECT_FALSE(P->fForceVector.HasKey(4));
    EXPECT_FLOAT_EQ(P->fMotorTorque, 10000.0f);

    LayerDlog dialog(nullptr, &fDoc, fLayer);
    dialog.UpdateData(false);
    dialog.PhysicsBox(LayerDlog::kPhysStatic)->SetValue(true);
    dialog.PhysicsField(LayerDlog::kPhysLifetime)->SetValue(30);
    // Speed and direction are joined into one velocity on OK: 2 at half pi gives (0, 2).
    dialog.PhysicsField(LayerDlog::kPhysSpeed)->SetValue(2.0f);
    dialog.InitialDirection()->SetValue(0.5f * kPi);
    dialog.PhysicsField(LayerDlog::kPhysDensity)->SetValue(3.0f);
    dialog.PhysicsField(LayerDlog::kPhysMotorSpeed)->SetValue(90.0f);
    dialog.PhysicsField(LayerDlog::kPhysTorque)->SetValue(2.0f);
    // The force direction is left as filled in, half pi, so a magnitude of 4 ends up wholly in y.
    // Changing the magnitude alone is enough to key the vector.
    dialog.PhysicsField(LayerDlog::kPhysForceMagnitude)->SetValue(4.0f);
    ASSERT_TRUE(PressOk(dialog));
    EXPECT_TRUE(P->fStaticBody);
    EXPECT_EQ(P->fRespawnInterval, 30);
    EXPECT_NEAR(P->fInitialVelocity.x, 0.0f, 1e-4f);
    EXPECT_NEAR(P->fInitialVelocity.y, 2.0f, 1e-4f);
    EXPECT_FLOAT_EQ(P->fDensity, 3.0f);
    EXPECT_FLOAT_EQ(P->fMotorTorque, 2000.0f);
    EXPECT_TRUE(P->fMotorSpeed.HasKey(4));
    // The 90 degrees typed above, in radians.
    EXPECT_NEAR(P->fMotorSpeed.GetValue(4), 0.5f * kPi, 1e-4f);
    EXPECT_TRUE(P->fForceVector.HasKey(4));
    EXPECT_NEAR(P->fForceVector.GetValue(4).y, 4.0f, 1e-4f);
}

TEST_F(BodyPhysicsTest, FieldsOutsideTheirRangesAreClamped)
{
    LayerDlog dialog(nullptr, &fDoc, fLayer);
    dialog.UpdateData(false);
    struct Row {
        int field;
        float typed, kept;
    };
    // Each value lies just past one end of its field's range, and kept is that end. Density stops
    // at 0.01, so a body cannot be given a density of zero.
    const Row rows[] = {
        {LayerDlog::kPhysSpeed, 101.0f, 100.0f},
        {LayerDlog::kPhysDensity, 0.0f, 0.01f},
        {LayerDlog::kPhysFriction, 6.0f, 5.0f},
        {LayerDlog::kPhysSpring, 1.5f, 1.0f},
        {LayerDlog::kPhysMotorSpeed, -4000.0f, -3600.0f},
        {LayerDlog::kPhysTorque, 1001.0f, 1000.0f},
        {LayerDlog::kPhysForceMagnitude, 2000.0f, 1000.0f},
    };
    for (const Row& row : rows) {
        RV_TextControl* field = dialog.PhysicsField(row.field);
        // The old text is put back after each row, so the final check runs on the values the
        // dialog was filled with and proves that these pass.
        const std::string old = field->Value();
        field->SetValue(row.typed);
        EXPECT_FALSE(dialog.ValidateData()) << row.field;
        EXPECT_FLOAT_EQ(field->FloatValue(), row.kept) << row.field;
        field->SetValue(old.c_str());
    }
    EXPECT_TRUE(dialog.ValidateData());
}

TEST_F(LayerDlogKindsTest, VectorConversionAndShadingRoundTrip)
{
    auto* M = static_cast<MeshLayer*>(Add(nullptr, new MeshLayer(), "V"));
    // Menu codes and stored modes are matched in both directions. Conversion 2 shows as 6163, and
    // choosing 6164 stores 3. For shading the order is not the same: stored 3 shows as 6166, while
    // 6168 stores 2, so the code cannot be had by adding the mode to a base.
    M->f3DMode = 2;
    M->f3DOptions.fShadingMode = 3;
    {
        LayerDlog dialog(nullptr, &fDoc, M);
        dialog.UpdateData(false);
        EXPECT_EQ(dialog.ConversionPopup()->Menu()->FirstCheckedMsg(), 6163);
        EXPECT_EQ(dialog.ShadingPopup()->Menu()->FirstCheckedMsg(), 6166);
        // The density applies to some shadings and not to others: it is off for 6166 and comes on
        // with 6168, together with the color.
        EXPECT_FALSE(dialog.ShadingDensityField()->IsEnabled());
        Choose(dialog, dialog.ShadingPopup(), 6168);
        EXPECT_TRUE(dialog.ShadingDensityField()->IsEnabled());
        EXPECT_TRUE(dialog.ShadingColorSwatch()->IsEnabled());
        // "None" disables every 3D option.
        Choose(dialog, dialog.ConversionPopup(), 6161);
        for (RV_View* view :
             {static_cast<RV_View*>(dialog.ShadingPopup()),
              static_cast<RV_View*>(dialog.ShadingDensityField()), static_cast<RV_View*>(dialog.EdgeBox(0)),
              static_cast<RV_View*>(dialog.ThresholdField()),
              static_cast<RV_View*>(dialog.EdgeExtensionField()), static_cast<RV_View*>(dialog.ResetZBox())})
            EXPECT_FALSE(view->IsEnabled());
        // Leaving "None" must bring the options back, with the shading picked earlier still in
        // place: OK below stores shading 2, from the 6168 chosen before "None".
        Choose(dialog, dialog.ConversionPopup(), 6164);
        EXPECT_TRUE(dialog.ThresholdField()->IsEnabled());
        // The threshold is typed in degrees and stored in radians, 45 as pi / 4. The edge
        // extension is scaled too: 40 is stored as 0.1.
        dialog.ThresholdField()->SetValue(45.0f);
        dialog.EdgeExtensionField()->SetValue(40);
        dialog.ShadingDensityField()->SetValue(70);
        dialog.EdgeBox(1)->SetValue(false);
        ASSERT_TRUE(PressOk(dialog));
    }
    EXPECT_EQ(M->f3DMode, 3);
    EXPECT_EQ(M->f3DOptions.fShadingMode, 2);
    EXPECT_EQ(M->f3DOptions.fShadingDensity, 70);
    EXPECT_NEAR(M->f3DOptions.fCreaseAngle, kPi / 4.0f, 1e-5f);
    EXPECT_FLOAT_EQ(M->f3DOptions.fEdgeExtension, 0.1f);
    EXPECT_FALSE(M->f3DOptions.fMaterialEdges);

    LayerDlog dialog(nullptr, &fDoc, M);
    dialog.UpdateData(false);
    // The threshold's whole degrees are checked; a fraction in range stays as typed.
    dialog.ThresholdField()->SetValue("45.5");
    EXPECT_TRUE(dialog.ValidateData());
    EXPECT_STREQ(dialog.ThresholdField()->Value(), "45.5");
    struct Row {
        RV_TextControl* field;
        int typed, kept;
    };
    // Nothing is put back between these rows. The failed check leaves each field at its limit, so
    // the next failure can come from that row's own field alone.
    const Row rows[] = {{dialog.ThresholdField(), 95, 90},
                        {dialog.EdgeExtensionField(), 101, 100},
                        {dialog.ShadingDensityField(), 150, 100}};
    for (const Row& row : rows) {
        row.field->SetValue(row.typed);
        EXPECT_FALSE(dialog.ValidateData()) << row.typed;
        EXPECT_EQ(row.field->IntValue(), row.kept) << row.typed;
    }
}

TEST_F(LayerDlogKindsTest, A3DLayerKeepsItsOrientationBackfacesAndBoneWarp)
{
    auto* L = static_cast<Mesh3DLayer*>(Add(nullptr, new Mesh3DLayer(), "3"));
    // Radio 0 stands for clockwise and radio 1 for the opposite.
    L->Mesh()->SetClockwise(true);
    L->SetLayerParentBone(5);
    LayerDlog dialog(nullptr, &fDoc, L);
    dialog.UpdateData(false);
    // The conversion choice belongs to vector layers; a layer that is already 3D has no such
    // popup, and callers get null.
    EXPECT_EQ(dialog.ConversionPopup(), nullptr);
    EXPECT_TRUE(dialog.ClockwiseRadio(0)->Value());
    EXPECT_FALSE(dialog.Warp3DBox()->Value());
    // The values are set directly and not by a click, so both radios are written to leave one of
    // them on.
    dialog.ClockwiseRadio(0)->SetValue(false);
    dialog.ClockwiseRadio(1)->SetValue(true);
    // Turned over from whatever the layer holds, so the check after OK cannot pass on an unchanged
    // default.
    dialog.BackfacesBox()->SetValue(!L->f3DOptions.fBackfaceRemoval);
    const bool backfaces = dialog.BackfacesBox()->Value();
    dialog.ResetZBox()->SetValue(true);
    ASSERT_TRUE(PressOk(dialog));
    EXPECT_FALSE(L->Mesh()->Clockwise());
    EXPECT_EQ(L->f3DOptions.fBackfaceRemoval, backfaces);
    EXPECT_TRUE(L->f3DOptions.fResetZ);
    // An unticked warp leaves a binding of its own.
    EXPECT_EQ(L->LayerParentBone(), 5);
}

TEST_F(LayerDlogKindsTest, AudioLevelIsKeyedOnlyWhenChanged)
{
    auto* A = static_cast<AudioLayer*>(Add(nullptr, new AudioLayer(), "A"));
    ASSERT_EQ(A->SetAudioFile(Wav("voice.wav").c_str()), 0);
    fDoc.SetCurFrame(6);
    {
        LayerDlog dialog(nullptr, &fDoc, A);
        dialog.UpdateData(false);
        EXPECT_FLOAT_EQ(dialog.AudioLevelField()->FloatValue(), 1.0f);
        // The first OK changes nothing and must leave frame 6 without a key; the second, with a
        // level of 0.5, must add one.
        ASSERT_TRUE(PressOk(dialog));
    }
    EXPECT_FALSE(A->fAudioLevel.HasKey(6));
    LayerDlog dialog(nullptr, &fDoc, A);
    dialog.UpdateData(false);
    dialog.AudioLevelField()->SetValue(2000.0f);
    EXPECT_FALSE(dialog.ValidateData());
    EXPECT_FLOAT_EQ(dialog.AudioLevelField()->FloatValue(), 1000.0f);
    dialog.AudioLevelField()->SetValue(0.5f);
    dialog.SpatialBox()->SetValue(true);
    // Quotation marks are dropped from the text on OK, so the layer keeps: say hello.
    dialog.AudioTextField()->SetValue("say \"hello\"");
    ASSERT_TRUE(PressOk(dialog));
    EXPECT_TRUE(A->fAudioLevel.HasKey(6));
    EXPECT_FLOAT_EQ(A->fAudioLevel.GetValue(6), 0.5f);
    EXPECT_TRUE(A->SpatialPositioning());
    EXPECT_STREQ(A->AudioText(), "say hello");
}

TEST_F(LayerDlogKindsTest, SourceAudioIsChosenThroughTheFileDialog)
{
    auto* A = static_cast<AudioLayer*>(Add(nullptr, new AudioLayer(), "A"));
    ASSERT_EQ(A->SetAudioFile(Wav("old.wav").c_str()), 0);
    const std::string next = Wav("new.wav");
    LayerDlog dialog(nullptr, &fDoc, A);
    dialog.UpdateData(false);
    // The answer has to be queued before the message, because the file dialog opens while the
    // message is being handled.
    fBackend.AnswerDialog(next.c_str());
    Send(dialog, LayerDlog::kSourceAudio);
    // The choice waits in the dialog; the layer's own file is compared after OK.
    EXPECT_EQ(std::string(dialog.AudioPath()), next);
    ASSERT_TRUE(PressOk(dialog));
    EXPECT_EQ(std::string(A->AudioFile()), next);
}

TEST_F(LayerDlogKindsTest, PatchTargetsAreTheVectorSiblings)
{
    auto* group = static_cast<GroupLayer*>(Add(nullptr, new GroupLayer(), "G"));
    QuroLayer* first = Add(group, new MeshLayer(), "First");
    Add(group, new GroupLayer(), "Not a vector");
    QuroLayer* second = Add(group, new MeshLayer(), "Second");
    auto* patch = static_cast<PatchLayer*>(Add(group, new PatchLayer(), "P"));
    Add(nullptr, new MeshLayer(), "Elsewhere");
    LayerDlog dialog(nullptr, &fDoc, patch);
    dialog.UpdateData(false);
    // Of the five other layers, two qualify. The group beside the patch is no vector layer, and
    // "Elsewhere" is one but lies outside the patch's group.
    ASSERT_EQ(dialog.Targets().Count(), 2);
    RV_Menu* menu = dialog.TargetPopup()->Menu();
    ASSERT_EQ(menu->CountItems(), 2);
    // Child order: the last added child comes first or last as the group keeps it.
    const int firstIndex = dialog.Targets().IndexOf(first);
    const int secondIndex = dialog.Targets().IndexOf(second);
    ASSERT_GE(firstIndex, 0);
    ASSERT_GE(secondIndex, 0);
    EXPECT_STREQ(menu->ItemLabel(LayerDlog::kListBase + secondIndex), "Second");
    // The patch has no target yet, and the menu then starts with its first item checked.
    EXPECT_EQ(menu->FirstChecked(), 0);
    Choose(dialog, dialog.TargetPopup(), LayerDlog::kListBase + secondIndex);
    ASSERT_TRUE(PressOk(dialog));
    EXPECT_EQ(patch->TargetLayer(), second);

    LayerDlog again(nullptr, &fDoc, patch);
    again.UpdateData(false);
    EXPECT_EQ(again.TargetPopup()->Menu()->FirstCheckedMsg(), LayerDlog::kListBase + secondIndex);
}

TEST_F(LayerDlogKindsTest, SwitchDataFileIsCheckedOnlyOnceChosen)
{
    auto* S = static_cast<SwitchLayer*>(Add(nullptr, new SwitchLayer(), "S"));
    Add(S, new MeshLayer(), "one");
    Add(S, new MeshLayer(), "two");
    const std::string data = fFiles.File("keys.txt");
    {
        // The inner block closes the stream, so the text is on disk before the dialog reads it.
        // After the heading, each line gives a frame and the name of one of the children added
        // above.
        std::ofstream out(data);
        out << "QuroSwitch1\n3 two\n9 one\n";
    }
    LayerDlog dialog(nullptr, &fDoc, S);
    dialog.UpdateData(false);
    RV_Menu* menu = dialog.SyncPopup()->Menu();
    // Cancelling the file dialog leaves "None".
    Choose(dialog, dialog.SyncPopup(), LayerDlog::kSwitchDataFile);
    // Choose had already moved the mark to the data file, so the handler must take it off again
    // and restore "None".
    EXPECT_TRUE(menu->IsChecked(LayerDlog::kSwitchNone));
    EXPECT_FALSE(menu->IsChecked(LayerDlog::kSwitchDataFile));
    fBackend.AnswerDialog(data.c_str());
    Choose(dialog, dialog.SyncPopup(), LayerDlog::kSwitchDataFile);
    EXPECT_TRUE(menu->IsChecked(LayerDlog::kSwitchDataFile));
    EXPECT_FALSE(menu->IsChecked(LayerDlog::kSwitchNone));
    dialog.InterpolateBox()->SetValue(true);
    ASSERT_TRUE(PressOk(dialog));
    EXPECT_STREQ(S->SwitchValues()->GetValue(3), "two");
    EXPECT_STREQ(S->SwitchValues()->GetValue(9), "one");
    EXPECT_TRUE(S->InterpMode());
}

TEST_F(LayerDlogKindsTest, HsvImageAndScriptBoxesTickOnlyForFilesOfTheirKind)
{
    QuroLayer* layer = Add(nullptr, new MeshLayer(), "V");
    LayerDlog dialog(nullptr, &fDoc, layer);
    dialog.UpdateData(false);
    struct Row {
        RV_CheckBox* box;
        int code;
        const char* good;
        const char* bad;
        // A reference to the dialog's own path, so each check in the loop reads its state after
        // the latest message.
        const RV_Path& path;
    };
    const Row rows[] = {
        {dialog.HsvBox(), LayerDlog::kHsvImage, "/x/hues.png", "/x/notes.txt", dialog.HsvPath()},
        {dialog.ScriptBox(), LayerDlog::kScript, "/x/wiggle.lua", "/x/wiggle.py", dialog.ScriptPath()},
    };
    for (const Row& row : rows) {
        // Ticking asks for a file; cancelled, the box stays unticked.
        const size_t asked = fBackend.DialogRequests().size();
        TickBox(dialog, row.box, true, row.code);
        EXPECT_FALSE(row.box->Value()) << row.code;
        EXPECT_EQ(fBackend.DialogRequests().size(), asked + 1) << row.code;
        // The files under /x are not created by the test, so the choice goes by the name's ending:
        // .txt is no image and .py no script, and the box and path stay as they were.
        Send(dialog, row.code, row.bad);
        EXPECT_FALSE(row.box->Value()) << row.bad;
        EXPECT_TRUE(row.path.IsEmpty()) << row.bad;
        Send(dialog, row.code, row.good);
        EXPECT_TRUE(row.box->Value()) << row.good;
        EXPECT_EQ(std::string(row.path), row.good);
    }
    ASSERT_TRUE(PressOk(dialog));
    EXPECT_STREQ(layer->HsvImage(), "/x/hues.png");
    EXPECT_STREQ(layer->LayerScript(), "/x/wiggle.lua");

    LayerDlog again(nullptr, &fDoc, layer);
    again.UpdateData(false);
    EXPECT_TRUE(again.HsvBox()->Value());
    // Unticking asks for no file: it clears the path, and OK then stores an empty one. The script,
    // not touched here, must survive that OK.
    TickBox(again, again.HsvBox(), false, LayerDlog::kHsvImage);
    EXPECT_TRUE(again.HsvPath().IsEmpty());
    ASSERT_TRUE(PressOk(again));
    EXPECT_STREQ(layer->HsvImage(), "");
    EXPECT_STREQ(layer->LayerScript(), "/x/wiggle.lua");
}

TEST_F(LayerDlogKindsTest, ANewSourceRenamesALayerNamedAfterItsOldFile)
{
    struct Row {
        const char* name;
        const char* chosen;
        const char* shown;
        bool avi, video;
    };
    // The layer's source is old.png in the test's folder. A name equal to that file name follows
    // the new file, while "My drawing" stays. The movie fields open for both clips, the alpha box
    // just for the .avi.
    const Row rows[] = {
        {"old.png", "/pics/new.png", "new.png", false, false},
        {"My drawing", "/pics/new.png", "My drawing", false, false},
        {"old.png", "/clips/take.avi", "take.avi", true, true},
        {"old.png", "/clips/take.mp4", "take.mp4", false, true},
    };
    for (const Row& row : rows) {
        auto* I = static_cast<ImageLayer*>(Add(nullptr, new ImageLayer(), row.name));
        I->SetSourceImage(fFiles.File("old.png").c_str());
        LayerDlog dialog(nullptr, &fDoc, I);
        dialog.UpdateData(false);
        // Ticked beforehand so that the check below shows the new source resetting it, even for a
        // movie that could loop.
        dialog.LoopMovieBox()->SetValue(true);
        Send(dialog, LayerDlog::kSourceImage, row.chosen);
        EXPECT_STREQ(dialog.NameField()->Value(), row.shown) << row.chosen;
        EXPECT_EQ(std::string(dialog.SourcePath()), row.chosen);
        EXPECT_EQ(dialog.AviAlphaBox()->IsEnabled(), row.avi) << row.chosen;
        EXPECT_EQ(dialog.LoopMovieBox()->IsEnabled(), row.video) << row.chosen;
        EXPECT_EQ(dialog.MovieFpsField()->IsEnabled(), row.video) << row.chosen;
        EXPECT_FALSE(dialog.LoopMovieBox()->Value());
        EXPECT_STREQ(dialog.MovieFpsField()->Value(), "");
    }
}

TEST_F(LayerDlogKindsTest, AnEmptyMovieFpsFieldStoresTheMoviesOwnRate)
{
    // Without movie support the clip could not be written or read, so the test is skipped instead
    // of failing.
    if (RV_InitQuickTime() != 0)
        GTEST_SKIP() << "the movie library lacks the mov format or MPEG-4";
    const std::string movie = fFiles.File("clip.mov");
    ASSERT_TRUE(mediatest::WriteFlatMovie(movie, 5, 25.0f, 16, 16));
    struct Row {
        const char* typed;
        float stored;
    };
    // The clip runs at 25 fps; the layer starts interpreted at 10.
    const Row rows[] = {{"", 25.0f}, {"12.5", 12.5f}};
    for (const Row& row : rows) {
        auto* I = static_cast<ImageLayer*>(Add(nullptr, new ImageLayer(), "I"));
        ASSERT_EQ(I->SetSourceImage(movie.c_str()), 0);
        // Differs from the clip's rate, so the 25 expected for an empty field must come from the
        // movie and cannot be the old setting left in place.
        I->SetMovieFps(10.0f);
        LayerDlog dialog(nullptr, &fDoc, I);
        dialog.UpdateData(false);
        EXPECT_TRUE(dialog.MovieFpsField()->IsEnabled());
        EXPECT_FLOAT_EQ(dialog.MovieFpsField()->FloatValue(), 10.0f);
        dialog.MovieFpsField()->SetValue(row.typed);
        ASSERT_TRUE(PressOk(dialog));
        EXPECT_FLOAT_EQ(I->MovieFps(), row.stored) << row.typed;
    }
}

TEST_F(LayerDlogKindsTest, ToonFieldsAreRangeChecked)
{
    auto* I = static_cast<ImageLayer*>(Add(nullptr, new ImageLayer(), "I"));
    LayerDlog dialog(nullptr, &fDoc, I);
    dialog.UpdateData(false);
    struct Row {
        int field, typed, kept;
    };
    // Field 3 is tried below its range and the others above it. Field 5 has a much smaller limit:
    // 13 becomes 12.
    const Row rows[] = {{0, 300, 255},   {1, 256, 255}, {2, 999, 255},
                        {3, -300, -255}, {4, 300, 255}, {5, 13, 12}};
    for (const Row& row : rows) {
        RV_TextControl* field = dialog.ToonField(row.field);
        const int old = field->IntValue();
        field->SetValue(row.typed);
        EXPECT_FALSE(dialog.ValidateData()) << row.field;
        EXPECT_EQ(field->IntValue(), row.kept) << row.field;
        // The field gets its old number back, so the last check shows that the values the dialog
        // was filled with are all in range.
        field->SetValue(old);
    }
    EXPECT_TRUE(dialog.ValidateData());
}

}  // namespace
