// The character wizard dialog on the headless backend with a manual clock: how it opens, the
// enabling rules, presets, part catalogues read from folders the tests write, the live preview and
// its timer, and the insertion on OK and through the main window's command.
#include "src/characterwizarddialog.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_filestream.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_box.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_shortbutton.h"
#include "rv_widgets/rv_slider.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_tabview.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/layerpreview.h"
#include "src/quro_messagecodes.h"
#include "tests/src/app_window_fixture.h"
#include "tests/src/vector_shapes.h"
// The sandbox runs the part-document tool, not the application.
#define VELMORA_RUN_PROGRAM treepaths::MakeWizardParts()
#include "tests/common/tree_paths.h"
#include "tests/src/velmora_run.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using W = CharacterWizard;
using D = CharacterWizardDialog;

// Counts the preview ticks that reach the dialog.
class CountingDialog : public CharacterWizardDialog {
public:
    using CharacterWizardDialog::CharacterWizardDialog;
    // The tick is counted and then passed on, because the base class still has to advance the
    // preview with it.
    void HandleMessage(RV_Message* message) override
    {
        if (message->what == kPreviewTick)
            ++ticks;
        CharacterWizardDialog::HandleMessage(message);
    }
    int ticks = 0;
};

// A part document: one yellow square with a black outline per layer name.
void WritePartDoc(const std::string& path, const std::vector<const char*>& layers)
{
    QuroDoc doc;
    for (const char* name : layers) {
        auto* layer = new MeshLayer();
        layer->SetName(name);
        // Yellow is the marker colour for skin and black the one for outlines, the same values as
        // kSkinPlaceholder and kLinePlaceholder below.
        AddPolygon(layer, Square(0, 0.5f, 0.5f), rgb_color{255, 255, 0, 255});
        doc.AddLayer(layer, true);
    }
    RV_FileStream stream;
    // A failed ASSERT leaves just this helper, not the test that called it, so the path is added
    // to the message to show which document is absent later on.
    ASSERT_EQ(stream.Open(path.c_str(), false), 0) << path;
    doc.Save(&stream, nullptr);
    stream.Close();
}

void WriteText(const std::string& path, const char* text)
{
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    std::fputs(text, file);
    std::fclose(file);
}

// These are folder names on disk. The fixture creates them empty in its own catalogue, and the
// tests of the shipped parts walk the same list, so a spelling must match in both places.
const char* const kFolders[] = {"Heads", "Eyes", "Mouths", "Noses", "Head Props", "Hands", "Feet", "Actions"};

int CheckedCode(RV_PopupMenu* popup)
{
    // Returns -2 when there is no popup or menu, which keeps that case apart from the -1 of a menu
    // without a checked item.
    return popup && popup->Menu() ? popup->Menu()->FirstCheckedMsg() : -2;
}

// SetUp opens a main window and makes an empty catalogue; a test may fill its folders and then
// calls Open, because the dialog lists the catalogue as it opens. Send and Choose drive the dialog
// directly, and Top and CheckedCode read the outcome.
class CharacterWizardDialogTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        fOwner = OpenWindow();
        fCatalogue = fFolder.File("catalogue");
        // The parent has to exist before the folders inside it, as mkdir creates one level at a
        // time.
        mkdir(fCatalogue.c_str(), 0755);
        for (const char* folder : kFolders)
            mkdir((fCatalogue + "/" + folder).c_str(), 0755);
    }
    // The dialog's window goes before its owner.
    void TearDown() override
    {
        // The window is found by its serial rather than through fDialogWnd, so one that is already
        // gone, or a test that opened no dialog and left the serial at 0, deletes nothing.
        if (RV_Wnd* wnd = RV_Wnd::FromSerial(fDialogSerial))
            delete wnd;
        AppWindowTest::TearDown();
    }
    std::string Part(const char* folder, const char* file) const
    {
        return fCatalogue + "/" + folder + "/" + file;
    }
    // The dialog on a window of its own owned by the main window, as the modal loop shows it.
    template <class Dialog = CharacterWizardDialog>
    Dialog* Open(const char* catalogue = "")
    {
        // A path without characters is replaced by the fixture's own catalogue. Null is passed on
        // and makes the dialog use the application's catalogue; any other path goes through as
        // given.
        const char* folder = catalogue && !*catalogue ? fCatalogue.c_str() : catalogue;
        auto* dialog = new Dialog(&fDoc, fOwner, folder);
        dialog->OnPreModal();
        dialog->DoLayout();
        // The window below takes its size from this frame, so it is read after the layout.
        const RV_Rect frame = dialog->Frame();
        fDialogWnd =
            new RV_Wnd("wizard", RV_Rect(50, 50, 50 + frame.Width(), 50 + frame.Height()), false, 0, fOwner);
        fDialogSerial = fDialogWnd->Serial();
        fDialogWnd->AddLayer(dialog);
        fDialogWnd->Show();
        // False fills the controls from the wizard. The OK tests later call the same method with
        // true, which inserts the character.
        dialog->UpdateData(false);
        return dialog;
    }
    static void Send(RV_Handler* dialog, int code)
    {
        // The handler runs directly, without a queue, so the result can be checked on the next
        // line.
        RV_Message message(code);
        dialog->HandleMessage(&message);
    }
    // A menu choice as the popup delivers it: the item checked, then the code to the dialog (the
    // popup's page may not be the shown tab, so the message does not climb through it).
    static void Choose(D* dialog, RV_PopupMenu* popup, int code)
    {
        // Several menus share codes such as kFirstDocument, so the code alone doesn't tell which
        // choice was made; the dialog reads the check marks. Clearing the old mark first leaves
        // one item checked.
        popup->Menu()->UncheckAll();
        popup->Menu()->SetChecked(code, true);
        Send(dialog, code);
    }
    static SwitchLayer* Top(D* dialog)
    {
        QuroDoc* doc = dialog->PreviewDoc();
        // Null for an empty preview or for a first layer that isn't a switch, so tests assert on
        // it before they look at the views.
        return doc->CountLayers() ? dynamic_cast<SwitchLayer*>(doc->Layer(0)) : nullptr;
    }
    // The next text-entry alert gets the text and OK.
    void TypeIntoNextEntry(const char* text)
    {
        // This must be called before the message that opens the alert, since that call doesn't
        // return until the alert is closed. The lambda keeps just the pointer, so the text has to
        // stay valid until then; literals do.
        During([this, text](RV_Wnd* wnd) {
            RV_TextControl* field = FindField(wnd->LayerAt(0));
            ASSERT_NE(field, nullptr);
            field->SetValue(text);
            fBackend.KeyDown(wnd, 13);
        });
    }
    static RV_TextControl* FindField(RV_Layer* layer)
    {
        // The layer's children are searched in order, each one depth first, and the first text
        // field found wins.
        for (int i = 0; layer && i < layer->CountChildren(); ++i) {
            if (RV_TextControl* found = FindField(layer->GetChild(i)))
                return found;
        }
        return nullptr;
    }
    static RV_TextControl* FindField(RV_View* view)
    {
        if (auto* field = dynamic_cast<RV_TextControl*>(view))
            return field;
        for (int i = 0; view && i < view->CountChildren(); ++i) {
            if (RV_TextControl* found = FindField(view->GetChild(i)))
                return found;
        }
        return nullptr;
    }
    std::string PresetFile(const char* name) const
    {
        // Saved presets lie under the preferences folder, one file per preset with the preset's
        // name as the file name and no extension.
        return std::string(fApp->PrefsDir().Buffer()) + "/Character Wizard Presets/" + name;
    }

    // The document the dialog inserts into. The window command test doesn't use it and works on
    // the window's own document instead.
    QuroDoc fDoc;
    TestQuroWnd* fOwner = nullptr;
    RV_Wnd* fDialogWnd = nullptr;
    uint64_t fDialogSerial = 0;
    std::string fCatalogue;
};

// ---- Opening and enabling ----

TEST_F(CharacterWizardDialogTest, OpensOnManWithTheShippedPartsViewSliderOneAndWalk)
{
    D* dialog = Open(nullptr);  // the application's own catalogue
    EXPECT_EQ(dialog->Wizard().CharacterType, W::CHAR_MAN);
    // Slider positions 0 to 4 turn from front to back and 5 to 8 come back mirrored, so 1 is the
    // front 3/4 view.
    EXPECT_EQ(dialog->ViewSlider()->Value(), 1);
    EXPECT_TRUE(dialog->ExportAllViews()->Value());
    EXPECT_EQ(CheckedCode(dialog->PresetMenu()), D::kPresetMan);
    RV_PopupMenu* actions = dialog->PartMenu(D::kActions);
    EXPECT_EQ(CheckedCode(actions), D::kNoDocument);
    // In the actions menu the item without a document stands for the built-in walk, while a parts
    // menu such as the noses labels the same code <None>.
    EXPECT_STREQ(actions->Menu()->ItemLabel(D::kNoDocument), "Walk");
    const struct {
        QuroDoc* W::*field;
        const char* name;
    } parts[] = {{&W::HandDoc, "Square.vlmr"},        {&W::FeetDoc, "Bowling Shoes.vlmr"},
                 {&W::HeadDoc, "Boy Spiky.vlmr"},     {&W::MouthDoc, "Velmora Boy.vlmr"},
                 {&W::EyesDoc, "Basic Velmora.vlmr"}, {&W::NoseDoc, "Velmora Basic.vlmr"}};
    for (const auto& part : parts) {
        SCOPED_TRACE(part.name);
        QuroDoc* doc = dialog->Wizard().*(part.field);
        ASSERT_NE(doc, nullptr);
        EXPECT_STREQ(doc->Name(), part.name);
        // Layers are present only once a document has been read, so a count above zero shows that
        // the chosen parts were loaded and not merely listed.
        EXPECT_GT(doc->CountLayers(), 0);
    }
    EXPECT_EQ(dialog->Wizard().HeadPropDoc, nullptr);
    // The preview holds the character with its five views.
    ASSERT_NE(Top(dialog), nullptr);
    EXPECT_EQ(Top(dialog)->CountLayers(), 5);
    EXPECT_EQ(dialog->PreviewDoc()->CountLayers(), 1);
}

TEST_F(CharacterWizardDialogTest, TheCharacterTypeEnablesClothingHeadsAndHeadProps)
{
    D* dialog = Open();
    struct Row {
        int preset;
        bool clothing, heads, headProps;
    };
    // The rows run in order on one dialog, so each starts from the state the previous type left.
    // That shows controls being enabled again after the Creature as well as disabled by it.
    const Row rows[] = {{9814, false, false, true},  // Creature
                        {9816, false, true, false},  // Mannequin after the Creature
                        {9810, true, true, false},   // Man
                        {9814, false, false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.preset);
        Send(dialog, row.preset);
        EXPECT_EQ(dialog->PantsTypeMenu()->IsEnabled(), row.clothing);
        EXPECT_EQ(dialog->ShirtTypeMenu()->IsEnabled(), row.clothing);
        EXPECT_EQ(dialog->PantsSwatch()->IsEnabled(), row.clothing);
        EXPECT_EQ(dialog->ShirtSwatch()->IsEnabled(), row.clothing);
        EXPECT_EQ(dialog->PartMenu(D::kHeads)->IsEnabled(), row.heads);
        EXPECT_EQ(dialog->PartMenu(D::kHeadProps)->IsEnabled(), row.headProps);
        EXPECT_EQ(dialog->SliderOf(&W::HeadPropSize)->IsEnabled(), row.headProps);
        EXPECT_EQ(dialog->SliderOf(&W::HeadPropHeight)->IsEnabled(), row.headProps);
    }
}

TEST_F(CharacterWizardDialogTest, AnActionDocumentDisablesTheMovementSlidersAndPlaysTheAction)
{
    // The shipped catalogue is needed here, as the fixture's own Actions folder is empty and would
    // offer no first document.
    D* dialog = Open(nullptr);
    RV_PopupMenu* actions = dialog->PartMenu(D::kActions);
    ASSERT_GE(dialog->PartList(D::kActions).Count(), 1);
    const auto movement = {&W::StepsPerSecond, &W::StepDistance, &W::StepHeight, &W::ArmSwing, &W::TorsoBend};
    Choose(dialog, actions, D::kFirstDocument);
    ASSERT_NE(dialog->Wizard().fActionDoc, nullptr);
    for (auto param : movement)
        EXPECT_FALSE(dialog->SliderOf(param)->IsEnabled());
    // Playback loops over the copied action.
    QuroDoc* preview = dialog->PreviewDoc();
    // An action has a finite length and playback wraps one frame after it. For the walk the end
    // frame is 32768, far beyond the last walk key, because the cycling keys keep supplying
    // values.
    EXPECT_EQ(preview->EndFrameValue(), preview->AnimDuration() + 1);
    EXPECT_LT(preview->EndFrameValue(), 32768);
    Choose(dialog, actions, D::kNoDocument);
    EXPECT_EQ(dialog->Wizard().fActionDoc, nullptr);
    EXPECT_EQ(preview->EndFrameValue(), 32768);
    for (auto param : movement)
        EXPECT_TRUE(dialog->SliderOf(param)->IsEnabled());
}

TEST_F(CharacterWizardDialogTest, OnlyTheSideViewsEnableNeckWidthAndHorizontalAdjustment)
{
    D* dialog = Open();
    for (int position = 0; position <= 8; ++position) {
        SCOPED_TRACE(position);
        dialog->ViewSlider()->SetValue(position);
        Send(dialog, D::kViewChanged);
        // A position p shows view p up to 4 and view 8 - p after that, so the side view, number 2,
        // appears at 2 and, mirrored, at 8 - 2 = 6.
        const bool side = position == 2 || position == 6;
        EXPECT_EQ(dialog->SliderOf(&W::NeckWidth)->IsEnabled(), side);
        EXPECT_EQ(dialog->SliderOf(&W::FacialHorizontalCorrection)->IsEnabled(), side);
        // The slider only turns the character: five views stay, mirrored past the back.
        ASSERT_NE(Top(dialog), nullptr);
        EXPECT_EQ(Top(dialog)->CountLayers(), 5);
        // Position 4, the back view itself, isn't flipped; mirroring starts at 5.
        EXPECT_EQ(Top(dialog)->fFlipH.GetValue(0), position > 4);
    }
}

// Every label and box title of a page, top to bottom.
void PageTexts(RV_View* view, std::vector<std::string>* texts)
{
    if (auto* box = dynamic_cast<RV_Box*>(view))
        texts->push_back(static_cast<const char*>(box->Title()));
    if (auto* text = dynamic_cast<RV_StaticText*>(view))
        texts->push_back(static_cast<const char*>(text->Text()));
    if (auto* check = dynamic_cast<RV_CheckBox*>(view))
        texts->push_back(static_cast<const char*>(check->Label()));
    if (auto* button = dynamic_cast<RV_ShortButton*>(view))
        texts->push_back(static_cast<const char*>(button->Label()));
    // The children come after the view's own text, so a box title precedes the labels inside it.
    // The expected lists depend on this order and on the order in which controls were added.
    for (int i = 0; i < view->CountChildren(); ++i)
        PageTexts(view->GetChild(i), texts);
}

TEST_F(CharacterWizardDialogTest, EachPageHoldsItsBoxesLabelsAndControls)
{
    D* dialog = Open();
    using Texts = std::vector<std::string>;
    // The comparison is exact, so repeated entries such as the several "Size" and "Height" labels
    // on the second page each have to appear in their place.
    const Texts pages[5] = {
        {"Proportions", "Height", "Torso height", "Leg length", "Head height", "Belly width", "Arms",
         "Arm length", "Shoulder width", "Arm width", "Arm muscles", "Hand length", "Hands", "Legs",
         "Hip width", "Leg width", "Leg muscles", "Foot length", "Feet"},
        {"Head",
         "Head",
         "Neck width",
         "Head top",
         "Head middle",
         "Head bottom",
         "Eyes",
         "Eyes",
         "Size",
         "Height",
         "Spacing",
         "Mouth",
         "Mouth",
         "Size",
         "Height",
         "Nose",
         "Nose",
         "Size",
         "Height",
         "Head Prop",
         "Prop",
         "Size",
         "Height",
         "Horizontal adjustment:",
         "Vertical adjustment:"},
        {"Actions", "Steps per second", "Step distance", "Step height", "Arm swing", "Torso bend",
         "To view and use these actions, bring up the", "Actions palette from the Window menu."},
        {"Pants", "Type", "Color", "Shirt", "Type", "Color"},
        {"Skin color", "Hair color", "Stroke color", "Stroke width", "Set As Default", "Randomize line width",
         "Scale compensation"}};
    // The count is asserted first because the loop below indexes five pages.
    ASSERT_EQ(dialog->Tabs()->CountTabs(), 5);
    for (int tab = 0; tab < 5; ++tab) {
        SCOPED_TRACE(tab);
        Texts texts;
        PageTexts(dialog->Tabs()->Page(tab), &texts);
        EXPECT_EQ(texts, pages[tab]);
    }
    // One slider per parameter, each over its limits x 1000.
    int sliders = 0;
    // Each comparison adds 1 for a slider that exists, so a parameter without a slider makes the
    // sum fall short.
    for (int i = 0; i < D::kSliderCount; ++i)
        sliders += dialog->SliderAt(i) != nullptr;
    EXPECT_EQ(sliders, D::kSliderCount);
    struct Limit {
        CharacterWizardParam W::*param;
        int min, max;
    } limits[] = {{&W::Scale, 300, 1000}, {&W::BellyWidth, 79, 400}, {&W::ArmMuscles, 250, 2390}};
    // Sliders hold whole numbers, a thousand times the parameter: a scale of 0.3 to 1.0 becomes
    // 300 to 1000, and arm muscles up to 2.39 become 2390.
    for (const Limit& limit : limits) {
        EXPECT_EQ(dialog->SliderOf(limit.param)->Min(), limit.min);
        EXPECT_EQ(dialog->SliderOf(limit.param)->Max(), limit.max);
    }
    EXPECT_EQ(dialog->ViewSlider()->Min(), 0);
    EXPECT_EQ(dialog->ViewSlider()->Max(), 8);
    EXPECT_EQ(dialog->Preview()->Frame().Width(), 300);
    EXPECT_EQ(dialog->Preview()->Frame().Height(), 500);
}

// ---- Presets ----

TEST_F(CharacterWizardDialogTest, SavingAPresetWritesItsFileAndKeepsOneMenuItemPerName)
{
    D* dialog = Open();
    // The second round saves under the same name. It must replace the file, the loaded preset and
    // the menu item rather than add another of any of them.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TypeIntoNextEntry("Hero");
        Send(dialog, D::kSavePreset);
        // A preset file is a saved RV_Message, so it can be read back without the dialog.
        RV_Message saved;
        saved.Load(PresetFile("Hero").c_str());
        const char* name = "";
        ASSERT_TRUE(saved.Get("PresetName", &name));
        EXPECT_STREQ(name, "Hero");
        // The file holds the name plus the wizard's own keys. The path is no part of it; a loaded
        // preset carries PresetPath in memory, as a later test reads it.
        EXPECT_EQ(saved.CountKeys(), 1 + W::kSaveKeyCount);
        EXPECT_FALSE(saved.Get("PresetPath", &name));
        ASSERT_EQ(dialog->CountUserPresets(), 1);
        RV_Menu* menu = dialog->PresetMenu()->Menu();
        int items = 0;
        for (int i = 0; i < menu->CountItems(); ++i)
            items += std::string(menu->ItemLabelByID(i)) == "Hero";
        EXPECT_EQ(items, 1);
        EXPECT_EQ(menu->FirstCheckedMsg(), D::kUserPreset);
    }
    // The preset loads back with its part documents (none here: the catalogue is empty).
    Send(dialog, 9814);
    // The dialog was switched to the Creature just before, so finding Man again proves that the
    // preset was applied.
    Send(dialog, D::kUserPreset);
    EXPECT_EQ(dialog->Wizard().CharacterType, W::CHAR_MAN);
}

TEST_F(CharacterWizardDialogTest, MinusDeletesOnlyACheckedUserPreset)
{
    D* dialog = Open();
    TypeIntoNextEntry("Hero");
    Send(dialog, D::kSavePreset);
    ASSERT_EQ(dialog->CountUserPresets(), 1);
    RV_Menu* menu = dialog->PresetMenu()->Menu();
    // The loop relies on the built-in preset codes being consecutive from Man to Mannequin.
    for (int builtIn = D::kPresetMan; builtIn <= D::kPresetMannequin; ++builtIn) {
        menu->UncheckAll();
        menu->SetChecked(builtIn, true);
        Send(dialog, D::kDeletePreset);
    }
    EXPECT_TRUE(fAlerts.empty());
    EXPECT_TRUE(RV_Path(PresetFile("Hero").c_str()).FileExists());
    // A user preset asks first; No keeps it, Yes deletes it and goes back to Man.
    menu->UncheckAll();
    menu->SetChecked(D::kUserPreset, true);
    // Code 27 answers No and 13 answers Yes. The answer is registered before the message, because
    // the alert runs while Send is still executing.
    AnswerNextAlert(27);
    Send(dialog, D::kDeletePreset);
    // A count of exactly one also confirms that the built-in presets in the loop above raised no
    // question.
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "Delete this character preset?"));
    EXPECT_TRUE(RV_Path(PresetFile("Hero").c_str()).FileExists());
    AnswerNextAlert(13);
    Send(dialog, D::kDeletePreset);
    EXPECT_FALSE(RV_Path(PresetFile("Hero").c_str()).FileExists());
    EXPECT_EQ(dialog->CountUserPresets(), 0);
    // The menu is fetched again from the popup, so the check doesn't depend on the earlier pointer
    // still being the current menu after the deletion.
    EXPECT_EQ(dialog->PresetMenu()->Menu()->FirstCheckedMsg(), D::kPresetMan);
}

TEST_F(CharacterWizardDialogTest, PresetFilesWithoutANameAreLeftOut)
{
    const std::string folder = std::string(fApp->PrefsDir().Buffer()) + "/Character Wizard Presets";
    mkdir(folder.c_str(), 0755);
    // This line can be read as a key and a value but gives no PresetName, which is what makes the
    // dialog pass the file over.
    WriteText(folder + "/stray", "Something 1\n");
    CharacterWizard wizard;
    wizard.InitializeBoy();
    // The wizard itself writes the second file, before the dialog opens and reads the folder. A
    // Boy is used because the dialog starts on Man, so the type shows whether the preset was
    // applied.
    ASSERT_EQ(wizard.SavePreset(folder.c_str(), "Kid"), 0);
    D* dialog = Open();
    ASSERT_EQ(dialog->CountUserPresets(), 1);
    const char* path = "";
    ASSERT_TRUE(dialog->UserPreset(0)->Get("PresetPath", &path));
    EXPECT_EQ(std::string(path), folder + "/Kid");
    Send(dialog, D::kUserPreset);
    // User presets are addressed as kUserPreset plus their index; with one preset loaded, the next
    // code is already out of range.
    EXPECT_EQ(dialog->Wizard().CharacterType, W::CHAR_BOY);
    // Codes past the loaded presets do nothing.
    Send(dialog, D::kUserPreset + 1);
    EXPECT_EQ(dialog->Wizard().CharacterType, W::CHAR_BOY);
}

TEST_F(CharacterWizardDialogTest, AStrokeWidthOutsideTheRangeIsClampedAndRefused)
{
    D* dialog = Open();
    struct Row {
        const char* text;
        bool valid;
        float shown;
    } rows[] = {{"300", false, 255.0f}, {"255", true, 255.0f}, {"0", true, 0.0f}, {"2.5", true, 2.5f}};
    // Both ends of 0 to 255 are accepted. For 300 the validation fails but leaves 255 in the
    // field, so the user sees the value that would pass on the next attempt.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        dialog->LineWidthField()->SetValue(row.text);
        EXPECT_EQ(dialog->ValidateData(), row.valid);
        EXPECT_FLOAT_EQ(dialog->LineWidthField()->FloatValue(), row.shown);
    }
}

TEST_F(CharacterWizardDialogTest, TheCreaturesNeckWidthShowsAtTheSliderEndAndIsStoredOnTheNextChange)
{
    D* dialog = Open();
    Send(dialog, 9814);
    // The Creature's neck width of 1.0 lies beyond the slider's maximum of 500, which stands for
    // 0.5. Showing it at the end of the slider doesn't alter the wizard's value.
    EXPECT_FLOAT_EQ(dialog->Wizard().NeckWidth.value, 1.0f);
    EXPECT_EQ(dialog->SliderOf(&W::NeckWidth)->Value(), 500);
    dialog->SliderOf(&W::Scale)->SetValue(800);
    // A change message makes the dialog read its controls back, not just the slider that moved, so
    // changing the scale also stores the 0.5 at which the neck slider stands.
    Send(dialog, D::kValueChanged);
    EXPECT_FLOAT_EQ(dialog->Wizard().NeckWidth.value, 0.5f);
    EXPECT_FLOAT_EQ(dialog->Wizard().Scale.value, 0.8f);
}

TEST_F(CharacterWizardDialogTest, ValueChangesReachTheWizardFromEveryKindOfControl)
{
    D* dialog = Open();
    const rgb_color red{250, 10, 20, 255};
    dialog->SkinSwatch()->SetValue(red);
    dialog->LineWidthField()->SetValue("7");
    dialog->RandomizeLineWidthBox()->SetValue(true);
    dialog->ScaleCompensationBox()->SetValue(false);
    // One message covers the swatch, the text field and both check boxes, which were set without
    // notifying the dialog.
    Send(dialog, D::kValueChanged);
    CharacterWizard& w = dialog->Wizard();
    EXPECT_EQ(w.SkinColor.r, 250);
    EXPECT_EQ(w.SkinColor.g, 10);
    EXPECT_FLOAT_EQ(w.LineWidth, 7.0f);
    EXPECT_TRUE(w.RandomizeLineWidth);
    EXPECT_FALSE(w.ScaleCompensation);
    Send(dialog, D::kSetDefaultWidth);
    EXPECT_FLOAT_EQ(QuroGlobals::CharWizLineWidth, 7.0f);
    // The default width is a global that outlives the dialog, so it is put back for the tests that
    // run later in the same process.
    QuroGlobals::CharWizLineWidth = 1.0f;
}

// ---- Catalogues ----

TEST_F(CharacterWizardDialogTest, APresetFallsBackToTheFirstDocumentOfItsFolder)
{
    // The Man preset asks for Square.vlmr, which this folder lacks, so the fallback to the first
    // document has to supply the hands.
    WritePartDoc(Part("Hands", "Simple.vlmr"), {"Left Front", "Right Front"});
    D* dialog = Open();
    ASSERT_NE(dialog->Wizard().HandDoc, nullptr);
    EXPECT_STREQ(dialog->Wizard().HandDoc->Name(), "Simple.vlmr");
    EXPECT_EQ(CheckedCode(dialog->PartMenu(D::kHands)), D::kFirstDocument);
    // Empty folders give none, and their menus only the first item.
    EXPECT_EQ(dialog->Wizard().FeetDoc, nullptr);
    // The single item is the one that stands for no document.
    EXPECT_EQ(dialog->PartMenu(D::kFeet)->Menu()->CountItems(), 1);
    EXPECT_EQ(CheckedCode(dialog->PartMenu(D::kFeet)), D::kNoDocument);
}

TEST_F(CharacterWizardDialogTest, OfTwoEqualNamesTheLaterWins)
{
    const std::string a = fFolder.File("a");
    const std::string b = fFolder.File("b");
    mkdir(a.c_str(), 0755);
    mkdir(b.c_str(), 0755);
    WritePartDoc(a + "/Round.vlmr", {"Front"});
    WritePartDoc(b + "/Round.vlmr", {"Front", "Side"});
    WritePartDoc(a + "/Other.vlmr", {"Front"});
    RV_ArrayList list;
    // The two Round.vlmr files differ in folder and number of layers, so the layer count tells
    // which one was read.
    const std::string paths[] = {a + "/Other.vlmr", a + "/Round.vlmr", b + "/Round.vlmr"};
    for (const std::string& path : paths) {
        auto* doc = new QuroDoc();
        // A document gets just its path here and stays without layers until it is validated, as in
        // a catalogue that hasn't been used yet.
        doc->SetPath(path.c_str());
        list.Add(doc);
    }
    // The search compares file names without their folders and reads the winner alone: it ends up
    // with two layers, while the earlier namesake stays at 0.
    EXPECT_EQ(D::DocByName("Round.vlmr", list), list[2]);
    EXPECT_EQ(static_cast<QuroDoc*>(list[2])->CountLayers(), 2);
    EXPECT_EQ(static_cast<QuroDoc*>(list[1])->CountLayers(), 0);  // never read
    // An unknown name falls back to the first entry, and an empty list gives null.
    EXPECT_EQ(D::DocByName("Missing.vlmr", list), list[0]);
    RV_ArrayList empty;
    EXPECT_EQ(D::DocByName("Round.vlmr", empty), nullptr);
    // The documents were allocated above without an owner other than the list, so this call
    // disposes of them and leaves the list empty.
    D::DeleteDocArray(list);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(CharacterWizardDialogTest, OnlyTheHeadThePresetNamesIsRead)
{
    // Nineteen fillers and the head that the Man preset names make 20 entries. Reading each one on
    // opening would be slow, so unread documents are expected to have no layers.
    for (int i = 0; i < 19; ++i)
        WritePartDoc(Part("Heads", ("Head " + std::to_string(i) + ".vlmr").c_str()), {"Front"});
    WritePartDoc(Part("Heads", "Boy Spiky.vlmr"), {"Front", "Hair Front"});
    D* dialog = Open();
    RV_ArrayList& heads = dialog->PartList(D::kHeads);
    ASSERT_EQ(heads.Count(), 20);
    int read = 0;
    for (int i = 0; i < heads.Count(); ++i) {
        auto* doc = static_cast<QuroDoc*>(heads[i]);
        if (doc->CountLayers() > 0) {
            ++read;
            EXPECT_STREQ(doc->Name(), "Boy Spiky.vlmr");
        }
    }
    EXPECT_EQ(read, 1);
    // Twenty documents and the item for none.
    EXPECT_EQ(dialog->PartMenu(D::kHeads)->Menu()->CountItems(), 21);
}

TEST_F(CharacterWizardDialogTest, FilesThatAreNotDocumentsAreNotListed)
{
    WritePartDoc(Part("Noses", "Round.vlmr"), {"Front"});
    WriteText(Part("Noses", "notes.txt"), "not a document\n");
    WriteText(Part("Noses", "nose.png"), "not an image either\n");
    // The file has the extension and the opening lines of a document but an unreadable body, so it
    // is listed and fails only when it is loaded.
    WriteText(Part("Noses", "Broken.vlmr"), "application/x-vnd.rv_qurodoc\nversion 31\ngarbage [\n");
    D* dialog = Open();
    RV_Menu* menu = dialog->PartMenu(D::kNoses)->Menu();
    std::vector<std::string> labels;
    for (int i = 0; i < menu->CountItems(); ++i)
        labels.push_back(menu->ItemLabelByID(i));
    // Labels drop the extension, and the names are in alphabetical order after the item for none,
    // so Broken takes kFirstDocument and Round the code after it.
    EXPECT_EQ(labels, (std::vector<std::string>{"<None>", "Broken", "Round"}));
    // A document that does not load counts as none, wherever it is chosen.
    Choose(dialog, dialog->PartMenu(D::kNoses), D::kFirstDocument);
    EXPECT_EQ(dialog->Wizard().NoseDoc, nullptr);
    Choose(dialog, dialog->PartMenu(D::kNoses), D::kFirstDocument + 1);
    ASSERT_NE(dialog->Wizard().NoseDoc, nullptr);
    EXPECT_STREQ(dialog->Wizard().NoseDoc->Name(), "Round.vlmr");
}

TEST_F(CharacterWizardDialogTest, RandomizeGivesACreatureNoNoseAndKeepsItsHeadProp)
{
    // Two documents per folder give the random choice something to choose from.
    for (const char* folder : {"Hands", "Feet", "Heads", "Mouths", "Eyes", "Noses", "Head Props"}) {
        WritePartDoc(Part(folder, "One.vlmr"), {"Front"});
        WritePartDoc(Part(folder, "Two.vlmr"), {"Front"});
    }
    D* dialog = Open();
    // Fixed seeds keep the runs repeatable, and several of them make it unlikely that a missing
    // nose or a kept prop is mere chance.
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        Send(dialog, 9814);
        // The second prop is picked on purpose: a dialog that fell back to the first document
        // would be noticed.
        Choose(dialog, dialog->PartMenu(D::kHeadProps), D::kFirstDocument + 1);
        QuroDoc* prop = dialog->Wizard().HeadPropDoc;
        ASSERT_NE(prop, nullptr);
        // The generator is seeded right before Randomize, so that nothing done earlier in the
        // round uses up its numbers.
        dialog->Wizard().SeedRandom(seed);
        Send(dialog, D::kRandomize);
        EXPECT_EQ(dialog->Wizard().CharacterType, W::CHAR_CREATURE);
        EXPECT_EQ(dialog->Wizard().NoseDoc, nullptr);
        // The pointers are compared, so it has to be the same document and not just one of the
        // same name.
        EXPECT_EQ(dialog->Wizard().HeadPropDoc, prop);
        EXPECT_NE(dialog->Wizard().HandDoc, nullptr);
        EXPECT_EQ(CheckedCode(dialog->PartMenu(D::kNoses)), D::kNoDocument);
    }
    // Other types draw a nose and drop the prop.
    Send(dialog, 9810);
    Send(dialog, D::kRandomize);
    EXPECT_NE(dialog->Wizard().NoseDoc, nullptr);
    EXPECT_EQ(dialog->Wizard().HeadPropDoc, nullptr);
}

TEST_F(CharacterWizardDialogTest, ClothingMenusReadBackOnlyShortAndLong)
{
    D* dialog = Open();
    Choose(dialog, dialog->PantsTypeMenu(), D::kFirstDocument);
    // The clothing menus reuse the document codes: the first gives type 1, short, and the next
    // gives type 2, long.
    EXPECT_EQ(dialog->Wizard().PantsType, 1);
    Choose(dialog, dialog->ShirtTypeMenu(), D::kFirstDocument + 1);
    EXPECT_EQ(dialog->Wizard().ShirtType, 2);
    // Nothing checked (as after a Creature) leaves the types as they are.
    dialog->PantsTypeMenu()->Menu()->UncheckAll();
    // The code sent is that of the item for none, yet the type stays at 1, because the dialog goes
    // by the check marks and finds nothing checked.
    Send(dialog, D::kNoDocument);
    EXPECT_EQ(dialog->Wizard().PantsType, 1);
    // A Creature wears no clothes: type 0, no item checked, and a part choice keeps it so.
    Send(dialog, 9814);
    // Choosing eyes makes the dialog read its menus back; the unchecked clothing menus must not
    // turn the Creature's type 0 into something else.
    Choose(dialog, dialog->PartMenu(D::kEyes), D::kNoDocument);
    EXPECT_EQ(dialog->Wizard().PantsType, 0);
    EXPECT_EQ(dialog->Wizard().ShirtType, 0);
    EXPECT_EQ(CheckedCode(dialog->PantsTypeMenu()), -1);
    EXPECT_EQ(CheckedCode(dialog->ShirtTypeMenu()), -1);
}

// ---- Preview ----

TEST_F(CharacterWizardDialogTest, TheTimerTicksAtTwiceTheFrameRateAndTheMovementTabPlaysTheWalk)
{
    // The period is 1 / (2 x fps), with rates below 1 counted as 1. That is 1/48 of a second at 24
    // frames and 0.5 at both 0 and 0.25.
    EXPECT_FLOAT_EQ(D::TimerPeriod(24.0f), 1.0f / 48.0f);
    EXPECT_FLOAT_EQ(D::TimerPeriod(0.0f), 0.5f);
    EXPECT_FLOAT_EQ(D::TimerPeriod(0.25f), 0.5f);
    auto* dialog = Open<CountingDialog>();
    ASSERT_FLOAT_EQ(dialog->PreviewDoc()->Fps(), 24.0f);
    fBackend.AdvanceClock(0.5);
    // Half a second holds 24 periods of 1/48. The tolerance of one allows for rounding at the edge
    // of the interval.
    EXPECT_NEAR(dialog->ticks, 24, 1);
    EXPECT_EQ(dialog->PreviewDoc()->CurFrame(), 0);  // the Body tab shows frame 0
    dialog->Tabs()->ActivateTab(D::kMovementTab);
    const int rebuilds = dialog->RebuildCount();
    fBackend.AdvanceClock(2.0);
    EXPECT_DOUBLE_EQ(dialog->ElapsedSeconds(), 2.5);
    // The elapsed time runs on across the tab change: 2.5 seconds at 24 frames make 60, and the
    // walk is shown one frame further, at 61.
    EXPECT_EQ(dialog->PreviewDoc()->CurFrame(), 61);
    EXPECT_EQ(dialog->RebuildCount(), rebuilds);  // playing needs no rebuild
    dialog->Tabs()->ActivateTab(D::kStyleTab);
    // Longer than two timer periods, about 0.042 seconds, so at least one tick sees the new tab.
    fBackend.AdvanceClock(0.05);
    EXPECT_EQ(dialog->PreviewDoc()->CurFrame(), 0);
}

TEST_F(CharacterWizardDialogTest, EnteringOrLeavingTheFaceTabRebuildsAndReframes)
{
    D* dialog = Open();
    CharacterWizard& w = dialog->Wizard();
    const float t = w.HeadHeight.value + w.TorsoHeight.value + w.LegLength.value;
    // On the Face tab the head is enlarged to 0.9 of the unit height. A head that takes up a fifth
    // of the body gives 0.9 / 0.2 = 4.5.
    const float k = 0.9f / (w.HeadHeight.value / t);
    // The rows follow one another on the same dialog, starting from the Body tab. Going to
    // Movement or from Clothing to Body keeps the framing; entering and leaving Face each need a
    // rebuild.
    struct Row {
        int tab;
        bool rebuilds;
        float scale;
    } rows[] = {{D::kMovementTab, false, 1.25f * w.Scale.value},
                {D::kFaceTab, true, k},
                {D::kClothingTab, true, 1.25f * w.Scale.value},
                {D::kBodyTab, false, 1.25f * w.Scale.value}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tab);
        const int before = dialog->RebuildCount();
        dialog->Tabs()->ActivateTab(row.tab);
        // The tab change takes effect on a timer tick, so the clock has to move before the rebuild
        // can be seen.
        fBackend.AdvanceClock(0.05);
        EXPECT_EQ(dialog->RebuildCount() > before, row.rebuilds);
        ASSERT_NE(Top(dialog), nullptr);
        EXPECT_NEAR(Top(dialog)->fScale.GetValue(0).x, row.scale, 1e-4);
    }
    // On the Face tab the side view moves a little to the left.
    dialog->Tabs()->ActivateTab(D::kFaceTab);
    fBackend.AdvanceClock(0.05);
    // The framed point lies three quarters of a head height above the neck. With heights of 0.2,
    // 0.3 and 0.5 and k = 4.5 that is 0.5 - (0.15 + 0.8) x 4.5 = -3.775.
    const float y = w.LegLength.value / t -
                    (1.5f * w.HeadHeight.value * 0.5f + (w.TorsoHeight.value + w.LegLength.value)) * k / t;
    EXPECT_NEAR(Top(dialog)->fTranslation.GetValue(0).y, y, 1e-4);
    // Layer 2 is the side view in the order front, front 3/4, side, back 3/4, back.
    EXPECT_NEAR(Top(dialog)->Layer(2)->fTranslation.GetValue(0).x, -0.05f, 1e-6);
}

TEST_F(CharacterWizardDialogTest, TheCreatureKeepsBodyFramingOnTheFaceTab)
{
    D* dialog = Open();
    Send(dialog, 9814);
    dialog->Tabs()->ActivateTab(D::kFaceTab);
    fBackend.AdvanceClock(0.05);
    CharacterWizard& w = dialog->Wizard();
    const float t = w.HeadHeight.value + w.TorsoHeight.value + w.LegLength.value;
    ASSERT_NE(Top(dialog), nullptr);
    // Both expected values are those of the body framing: the scale factor of 1.25 and an offset
    // that depends on the leg's share alone, for example 0.5 - 0.7 = -0.2 for legs of half the
    // height.
    EXPECT_NEAR(Top(dialog)->fScale.GetValue(0).x, 1.25f * w.Scale.value, 1e-5);
    EXPECT_NEAR(Top(dialog)->fTranslation.GetValue(0).y, w.LegLength.value / t - 0.7f, 1e-5);
}

TEST_F(CharacterWizardDialogTest, ADragBuildsOnlyTheSliderViewAndTheReleaseRebuildsAllFive)
{
    D* dialog = Open();
    dialog->ViewSlider()->SetValue(6);
    Send(dialog, D::kViewChanged);
    // The mouse press on the dialog starts the drag; while it lasts, a rebuild is limited to the
    // view the slider shows.
    dialog->OnMouseDown(RV_Point(1, 1), 1, 0, nullptr);
    EXPECT_TRUE(dialog->IsDragging());
    dialog->SliderOf(&W::LegLength)->SetValue(600);
    Send(dialog, D::kValueChanged);
    SwitchLayer* top = Top(dialog);
    ASSERT_NE(top, nullptr);
    // Position 6 is the mirrored side view, so the single layer must be named Side and the flip
    // sits on the switch layer above it.
    ASSERT_EQ(top->CountLayers(), 1);
    EXPECT_STREQ(top->Layer(0)->Name(), "Side");
    EXPECT_TRUE(top->fFlipH.GetValue(0));
    dialog->OnMouseUp(RV_Point(1, 1), 1, 0, nullptr);
    EXPECT_FALSE(dialog->IsDragging());
    // The top layer is fetched again, because the release rebuilt the preview and the pointer
    // taken during the drag may no longer be valid.
    ASSERT_NE(Top(dialog), nullptr);
    EXPECT_EQ(Top(dialog)->CountLayers(), 5);
    EXPECT_TRUE(Top(dialog)->fFlipH.GetValue(0));
    // A click without a change does not rebuild.
    const int rebuilds = dialog->RebuildCount();
    dialog->OnMouseDown(RV_Point(1, 1), 1, 0, nullptr);
    dialog->OnMouseUp(RV_Point(1, 1), 1, 0, nullptr);
    EXPECT_EQ(dialog->RebuildCount(), rebuilds);
}

// ---- OK ----

TEST_F(CharacterWizardDialogTest, OkClearsTheUndoHistoryAndInsertsTheSelectedCharacter)
{
    fDoc.SetShape(320, 240);
    auto* existing = new MeshLayer();
    existing->SetName("Existing");
    fDoc.AddLayer(existing, true);
    // An undo step is prepared first, since otherwise the check that the history is empty after OK
    // would pass without proving anything.
    fDoc.PrepUndo(existing);
    ASSERT_TRUE(fDoc.IsUndoable());
    D* dialog = Open(nullptr);
    Choose(dialog, dialog->PartMenu(D::kActions), D::kFirstDocument);  // the preview plays an action
    // OK goes through validation and then UpdateData(true), and the test keeps that order.
    ASSERT_TRUE(dialog->ValidateData());
    // Messages seen while the windows were opening are dropped, so 1005 and 1006 below must come
    // from the insertion.
    fOwner->fSeen.clear();
    dialog->UpdateData(true);
    EXPECT_FALSE(fDoc.IsUndoable());
    EXPECT_TRUE(fDoc.IsDirty());
    QuroLayer* man = fDoc.LayerByName("Man");
    ASSERT_NE(man, nullptr);
    EXPECT_EQ(fDoc.SelLayer(), man);
    ASSERT_EQ(man->LayerType(), QuroLayer::LT_SWITCH);
    auto* views = static_cast<SwitchLayer*>(man);
    ASSERT_EQ(views->CountLayers(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        QuroLayer* view = views->Layer(i);
        EXPECT_EQ(view->LayerType(), QuroLayer::LT_BONE);
        // Each view carries the walk and the catalogue's action as poses, even though the preview
        // was playing the action alone.
        EXPECT_TRUE(view->HasPose("Walk"));
        EXPECT_TRUE(view->HasPose("Wave"));
    }
    EXPECT_TRUE(fOwner->Saw(1005));
    EXPECT_TRUE(fOwner->Saw(1006));
}

TEST_F(CharacterWizardDialogTest, OkWithOneViewInsertsThatViewFlippedPastTheBack)
{
    D* dialog = Open();
    dialog->ExportAllViews()->SetValue(false);
    // Position 7 is view 8 - 7 = 1, the front 3/4 view, mirrored. With a single view there is no
    // switch layer, so the bone layer itself goes into the document and carries the flip.
    dialog->ViewSlider()->SetValue(7);
    dialog->UpdateData(true);
    ASSERT_EQ(fDoc.CountLayers(), 1);
    QuroLayer* layer = fDoc.Layer(0);
    EXPECT_EQ(fDoc.SelLayer(), layer);
    EXPECT_EQ(layer->LayerType(), QuroLayer::LT_BONE);
    EXPECT_STREQ(layer->Name(), "Man - Front 3/4");
    EXPECT_TRUE(layer->fFlipH.GetValue(0));
}

TEST_F(CharacterWizardDialogTest, TheWindowCommandMakesADocumentAndRunsTheDialog)
{
    // Closing the file first leaves the window without a document, so the command has to create
    // one before it can open the dialog.
    fOwner->OnFileClose();
    ASSERT_EQ(fOwner->Doc(), nullptr);
    MainLayer* main = fOwner->GetMainLayer();
    main->UpdateMenus();
    bool sawDialog = false;
    // The callback is registered before the command because the dialog is modal. It runs inside
    // SendMessage, so capturing the local variables by reference is valid.
    During([&](RV_Wnd* wnd) {
        auto* dialog = dynamic_cast<CharacterWizardDialog*>(wnd->LayerAt(0));
        sawDialog = dialog != nullptr;
        if (dialog) {
            EXPECT_EQ(dialog->TargetDoc(), fOwner->Doc());
        }
        // Sent even if the window isn't the expected dialog, so that its modal loop ends and the
        // test can report the failure.
        wnd->SendMessage(MSG_OK);
    });
    fOwner->SendMessage(kCharacterWizardMsg);
    EXPECT_TRUE(sawDialog);
    ASSERT_NE(fOwner->Doc(), nullptr);
    EXPECT_NE(fOwner->Doc()->LayerByName("Man"), nullptr);
}

}  // namespace

// ---- The shipped part documents ----

namespace {

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps the bytes as they are for the comparison. A file that can't be opened
    // gives an empty string rather than an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::string kShippedParts = std::string(treepaths::SourceDir()) + "/share/velmora/Character Wizard/";

// A shipped document read as a catalogue reads it: an empty document with its path, validated.
std::unique_ptr<QuroDoc> Shipped(const std::string& folder, const std::string& file)
{
    auto doc = std::make_unique<QuroDoc>();
    doc->SetPath((kShippedParts + folder + "/" + file).c_str());
    // Null when the document doesn't load, which callers assert on. On success the caller owns the
    // document and has to keep it while a wizard holds the raw pointer to it.
    return D::ValidateDoc(doc.get()) ? std::move(doc) : nullptr;
}

bool SameRgb(rgb_color a, rgb_color b)
{
    // Alpha is left out, so a colour counts as equal whatever its transparency.
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// Part documents are drawn in these marker colours. On insertion the wizard puts its own skin,
// hair and line colours in their place, which the tests below check shape by shape.
const rgb_color kSkinPlaceholder{255, 255, 0, 255};
const rgb_color kHairPlaceholder{0, 255, 255, 255};
const rgb_color kLinePlaceholder{0, 0, 0, 255};

// The layer names the artwork looks a part up by, per view (front, front 3/4, side, back 3/4, back),
// tried left to right; an empty list looks up nothing.
using Chains = std::array<std::vector<const char*>, 5>;
// A document without a back 3/4 hand is served by its side hand and then by the front one. The
// plain back view has no such fallback, so Left Back has to exist.
const Chains kHandL = {{{"Left Front"},
                        {"Left Front 3/4", "Left Side", "Left Front"},
                        {"Left Side", "Left Front"},
                        {"Left Back 3/4", "Left Side", "Left Front"},
                        {"Left Back"}}};
const Chains kHandR = {{{"Right Front"},
                        {"Right Front 3/4", "Right Side", "Right Front"},
                        {"Right Side", "Right Front"},
                        {"Right Back 3/4", "Right Side", "Right Front"},
                        {"Right Back"}}};
// Unlike a hand, a head finds a substitute in the full back view too: first the front layer, then
// the side.
const Chains kHead = {{{"Front", "Side"},
                       {"Front 3/4", "Side", "Front"},
                       {"Side", "Front"},
                       {"Back 3/4", "Side", "Front"},
                       {"Back", "Front", "Side"}}};
// Hair has a single name per view, so a head document needs its own hair layer for each of the
// five.
const Chains kHair = {{{"Hair Front"}, {"Hair Front 3/4"}, {"Hair Side"}, {"Hair Back 3/4"}, {"Hair Back"}}};
// From behind at an angle, Back is tried before the side and front layers.
const Chains kMouth = {{{"Front"},
                        {"Front 3/4", "Side", "Front"},
                        {"Side", "Front"},
                        {"Back 3/4", "Back", "Side", "Front"},
                        {"Back"}}};
const Chains kNose = {
    {{"Front"}, {"Front 3/4", "Side", "Front"}, {"Side", "Front"}, {"Back 3/4", "Side", "Front"}, {"Back"}}};
// The left eye has an empty list for the side view, where it is hidden behind the head; the right
// eye is the one looked up there.
const Chains kEyeL = {{{"Left Front"},
                       {"Left Front 3/4", "Left Side", "Left Front"},
                       {},
                       {"Left Back 3/4", "Left Back", "Left Side", "Left Front"},
                       {"Left Back"}}};
const Chains kEyeR = {{{"Right Front"},
                       {"Right Front 3/4", "Right Side", "Right Front"},
                       {"Right Side", "Right Front"},
                       {"Right Back 3/4", "Right Back", "Right Side", "Right Front"},
                       {"Right Back"}}};
const Chains kProp = {{{"Front"},
                       {"Front 3/4", "Side", "Front"},
                       {"Side", "Front"},
                       {"Back 3/4", "Side", "Front"},
                       {"Back", "Front"}}};

// One part the wizard takes from a document: its name chains, the views in which the document must
// draw it (the face is free to stay blank from behind), the placeholder fill it must carry (none:
// any fill), and the layer the character gets (inHead: inside the head group).
struct Lookup {
    // Points to one of the constant tables above, so a Lookup can be copied freely.
    const Chains* chains;
    std::array<bool, 5> drawn;
    // Has to point to one of the placeholder constants themselves, because a later test compares
    // the address and not the colour to decide which wizard colour to expect.
    const rgb_color* fill;
    // The name in the finished character, which differs from the names in the chains: a hand found
    // as Left Side becomes Hand L.
    const char* built;
    bool inHead;
};
constexpr std::array<bool, 5> kEveryView = {true, true, true, true, true};
constexpr std::array<bool, 5> kFaceViews = {true, true, true, false, false};

enum class Kind { kHands, kFeet, kHead, kEyes, kMouth, kNose, kHeadProp, kAction };

// Returns the parts that one document of the given kind supplies: two for hands, feet, heads and
// eyes, one for a mouth, nose or head prop, and none for an action, which brings movement instead
// of artwork.
std::vector<Lookup> LookupsOf(Kind kind)
{
    switch (kind) {
        case Kind::kHands:
            return {{&kHandL, kEveryView, &kSkinPlaceholder, "Hand L", false},
                    {&kHandR, kEveryView, &kSkinPlaceholder, "Hand R", false}};
        // Shoes may have any colour, so no marker fill is demanded.
        case Kind::kFeet:  // the hand's names
            return {{&kHandL, kEveryView, nullptr, "Foot L", false},
                    {&kHandR, kEveryView, nullptr, "Foot R", false}};
        case Kind::kHead:
            return {{&kHead, kEveryView, &kSkinPlaceholder, "Head", true},
                    {&kHair, kEveryView, &kHairPlaceholder, "Hair", true}};
        case Kind::kEyes:
            return {{&kEyeL, kFaceViews, nullptr, "Eye L", true},
                    {&kEyeR, kFaceViews, nullptr, "Eye R", true}};
        case Kind::kMouth:
            return {{&kMouth, kFaceViews, nullptr, "Mouth", true}};
        case Kind::kNose:
            return {{&kNose, kFaceViews, nullptr, "Nose", true}};
        case Kind::kHeadProp:
            return {{&kProp, kEveryView, nullptr, "Head Prop", true}};
        case Kind::kAction:
            break;
    }
    return {};
}

struct ShippedPart {
    const char* folder;
    const char* file;
    Kind kind;
};
// Every shipped document; the six of the Man preset among them.
const ShippedPart kShippedPartTable[] = {
    {"Hands", "Female Red Nails.vlmr", Kind::kHands},
    {"Hands", "Long Fingers.vlmr", Kind::kHands},
    {"Hands", "Simple.vlmr", Kind::kHands},
    {"Hands", "Square.vlmr", Kind::kHands},
    {"Feet", "Bowling Shoes.vlmr", Kind::kFeet},
    {"Feet", "Female Sandals.vlmr", Kind::kFeet},
    {"Feet", "Simple.vlmr", Kind::kFeet},
    {"Heads", "Boy Spiky.vlmr", Kind::kHead},
    {"Heads", "Woman Curls.vlmr", Kind::kHead},
    {"Eyes", "Basic Velmora.vlmr", Kind::kEyes},
    {"Eyes", "Cartoon Simple.vlmr", Kind::kEyes},
    {"Mouths", "Cartoon Red.vlmr", Kind::kMouth},
    {"Mouths", "Velmora Boy.vlmr", Kind::kMouth},
    {"Noses", "Round.vlmr", Kind::kNose},
    {"Noses", "Velmora Basic.vlmr", Kind::kNose},
    {"Head Props", "Cap.vlmr", Kind::kHeadProp},
    {"Actions", "Wave.vlmr", Kind::kAction},
};

std::string Trim(const char* text)
{
    // A null name counts as empty, and a name of blanks alone becomes empty. Otherwise the text
    // from the first to the last visible character stays: for " Side " these are positions 1 and
    // 4, so the length is 4 - 1 + 1 = 4.
    const std::string s = text ? text : "";
    const size_t first = s.find_first_not_of(" \t\r\n\f\v");
    return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// The first top-level layer named by the chain (names compare after trimming), or null.
QuroLayer* Resolve(QuroDoc* doc, const std::vector<const char*>& chain)
{
    // Names form the outer loop, so their order decides and not the order of the layers: with Side
    // before Front in the chain, Side is returned even if Front comes first in the document.
    for (const char* name : chain) {
        for (int i = 0; i < doc->CountLayers(); ++i) {
            if (Trim(doc->Layer(i)->Name()) == name)
                return doc->Layer(i);
        }
    }
    return nullptr;
}

// Whether some shape of the vector layer is filled with the colour at frame 0.
bool HasFill(QuroLayer* layer, rgb_color colour)
{
    // A null layer or one of another type leaves mesh null, the loop doesn't run and the answer is
    // false.
    auto* mesh =
        layer && layer->LayerType() == QuroLayer::LT_VECTOR ? static_cast<MeshLayer*>(layer) : nullptr;
    for (int i = 0; mesh && i < mesh->Mesh()->GetNumShapes(); ++i) {
        if (SameRgb(mesh->Mesh()->GetShape(i)->fMyStyle.fFillCol.GetValue(0), colour))
            return true;
    }
    return false;
}

// Whether every outlined shape of the vector layer is outlined in the colour at frame 0.
bool OutlinedIn(MeshLayer* layer, rgb_color colour)
{
    for (int i = 0; i < layer->Mesh()->GetNumShapes(); ++i) {
        M_Shape* shape = layer->Mesh()->GetShape(i);
        // Shapes without an outline are passed over, so a layer with no outlined shape counts as
        // correct.
        if (shape->fHasOutline && !SameRgb(shape->fMyStyle.fLineCol.GetValue(0), colour))
            return false;
    }
    return true;
}

// The index is the view number used in the chains and in Lookup::drawn. The same texts name the
// view layers of an inserted character and of the action document.
const char* const kViewNames[5] = {"Front", "Front 3/4", "Side", "Back 3/4", "Back"};

}  // namespace

TEST(WizardPartsTest, TheToolWritesTheShippedDocumentsAgain)
{
    velmoratest::Sandbox sandbox;
    const velmoratest::Result run = sandbox.Run({"parts"}, nullptr, treepaths::MakeWizardParts());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string shipped = std::string(treepaths::SourceDir()) + "/share/velmora/Character Wizard/";
    for (const char* folder : kFolders) {
        SCOPED_TRACE(folder);
        const std::vector<std::string> files = sandbox.Files(std::string("parts/") + folder);
        // Without this check two empty folders would compare as equal.
        EXPECT_FALSE(files.empty());
        std::vector<std::string> shippedFiles;
        for (const auto& entry : std::filesystem::directory_iterator(shipped + folder))
            shippedFiles.push_back(entry.path().filename().string());
        // A directory iterator gives no fixed order, so the names are sorted before the lists are
        // compared.
        std::sort(shippedFiles.begin(), shippedFiles.end());
        EXPECT_EQ(files, shippedFiles);
        for (const std::string& file : files)
            EXPECT_EQ(sandbox.Read(std::string("parts/") + folder + "/" + file),
                      ReadFile(shipped + folder + "/" + file))
                << file;
    }
}

TEST(WizardPartsTest, TheTableNamesEveryShippedDocument)
{
    for (const char* folder : kFolders) {
        SCOPED_TRACE(folder);
        std::vector<std::string> shipped, listed;
        for (const auto& entry : std::filesystem::directory_iterator(kShippedParts + folder))
            shipped.push_back(entry.path().filename().string());
        for (const ShippedPart& part : kShippedPartTable) {
            if (std::string(part.folder) == folder)
                listed.push_back(part.file);
        }
        std::sort(shipped.begin(), shipped.end());
        // The table's own rows aren't sorted here, so the files of each folder have to stand in
        // alphabetical order in kShippedPartTable.
        EXPECT_EQ(shipped, listed);
    }
}

TEST(WizardPartsTest, EveryPartDocumentHoldsTheLayersTheArtworkLooksUp)
{
    for (const ShippedPart& part : kShippedPartTable) {
        if (part.kind == Kind::kAction)
            continue;
        SCOPED_TRACE(std::string(part.folder) + "/" + part.file);
        std::unique_ptr<QuroDoc> doc = Shipped(part.folder, part.file);
        ASSERT_NE(doc, nullptr);
        for (const Lookup& lookup : LookupsOf(part.kind)) {
            for (int view = 0; view < 5; ++view) {
                SCOPED_TRACE(std::string(lookup.built) + " in the view " + kViewNames[view]);
                const std::vector<const char*>& chain = (*lookup.chains)[view];
                // An empty chain means that the part isn't shown in this view, so there is nothing
                // to look up.
                if (chain.empty())
                    continue;
                QuroLayer* layer = Resolve(doc.get(), chain);
                // Where a part needn't be drawn, a missing layer is accepted; if there is one, its
                // outlines are still checked below.
                if (lookup.drawn[view]) {
                    ASSERT_NE(layer, nullptr);
                    ASSERT_EQ(layer->LayerType(), QuroLayer::LT_VECTOR);
                    EXPECT_GT(static_cast<MeshLayer*>(layer)->Mesh()->GetNumShapes(), 0);
                    if (lookup.fill) {
                        EXPECT_TRUE(HasFill(layer, *lookup.fill));
                    }
                }
                if (layer && layer->LayerType() == QuroLayer::LT_VECTOR) {
                    EXPECT_TRUE(OutlinedIn(static_cast<MeshLayer*>(layer), kLinePlaceholder));
                }
            }
        }
        // A head with a layer of one of these names would clear the face part a preset chose.
        if (part.kind == Kind::kHead) {
            for (const char* own : {"Mouth", "Nose", "Eyes"})
                EXPECT_EQ(Resolve(doc.get(), {own}), nullptr) << own;
        }
    }
}

TEST(WizardPartsTest, EveryPartDocumentReachesEveryViewOfAnInsertedCharacter)
{
    for (const ShippedPart& part : kShippedPartTable) {
        if (part.kind == Kind::kAction)
            continue;
        SCOPED_TRACE(std::string(part.folder) + "/" + part.file);
        std::unique_ptr<QuroDoc> source = Shipped(part.folder, part.file);
        ASSERT_NE(source, nullptr);
        CharacterWizard w;
        // The three colours differ from each other and from the placeholders, so a marker colour
        // left in place or a mixed-up replacement shows.
        w.SkinColor = rgb_color{10, 20, 30, 255};
        w.HairColor = rgb_color{40, 50, 60, 255};
        w.LineColor = rgb_color{70, 80, 90, 255};
        // The wizard gets this one part document and no other. It holds a plain pointer, so source
        // has to live until the insertion is done.
        switch (part.kind) {
            case Kind::kHands:
                w.HandDoc = source.get();
                break;
            case Kind::kFeet:
                w.FeetDoc = source.get();
                break;
            case Kind::kHead:
                w.HeadDoc = source.get();
                break;
            case Kind::kEyes:
                w.EyesDoc = source.get();
                break;
            case Kind::kMouth:
                w.MouthDoc = source.get();
                break;
            case Kind::kNose:
                w.NoseDoc = source.get();
                break;
            case Kind::kHeadProp:
                w.HeadPropDoc = source.get();
                break;
            case Kind::kAction:
                break;
        }
        QuroDoc target;
        target.SetShape(320, 240);
        // With all views requested the result is a switch layer holding five bone layers; another
        // kind of layer gives null in the cast and stops the test.
        auto* views = dynamic_cast<SwitchLayer*>(
            w.InsertCharacter(&target, true, DIR_ALL_VIEWS, false, true, true, nullptr));
        ASSERT_NE(views, nullptr);
        ASSERT_EQ(views->CountLayers(), 5);
        for (int view = 0; view < 5; ++view) {
            auto* bones = dynamic_cast<BoneLayer*>(views->Layer(view));
            ASSERT_NE(bones, nullptr);
            EXPECT_STREQ(bones->Name(), kViewNames[view]);
            auto* head = dynamic_cast<GroupLayer*>(bones->LayerByName("Head"));
            // The head group is expected in each view even when the document under test supplies
            // hands or feet.
            ASSERT_NE(head, nullptr);
            for (const Lookup& lookup : LookupsOf(part.kind)) {
                if (!lookup.drawn[view] || (*lookup.chains)[view].empty())
                    continue;
                SCOPED_TRACE(std::string(lookup.built) + " in the view " + kViewNames[view]);
                // Face parts, hair and props lie inside the head group, while hands and feet are
                // direct children of the view's bone layer.
                QuroLayer* layer =
                    (lookup.inHead ? head : static_cast<GroupLayer*>(bones))->LayerByName(lookup.built);
                ASSERT_NE(layer, nullptr);
                ASSERT_EQ(layer->LayerType(), QuroLayer::LT_VECTOR);
                EXPECT_GT(static_cast<MeshLayer*>(layer)->Mesh()->GetNumShapes(), 0);
                if (lookup.fill == &kSkinPlaceholder) {
                    EXPECT_TRUE(HasFill(layer, w.SkinColor));
                }
                if (lookup.fill == &kHairPlaceholder) {
                    EXPECT_TRUE(HasFill(layer, w.HairColor));
                }
                // After insertion no outlined shape of the part may still have the black
                // placeholder.
                EXPECT_TRUE(OutlinedIn(static_cast<MeshLayer*>(layer), w.LineColor));
            }
        }
    }
}

TEST(WizardPartsTest, TheActionDocumentHoldsTheReferenceFigureInEveryView)
{
    std::unique_ptr<QuroDoc> doc = Shipped("Actions", "Wave.vlmr");
    ASSERT_NE(doc, nullptr);
    // Skeleton indices of the thighs and shins; the reference figure's hips sit 0.075 either side of
    // the pelvis in the front view (swapped in the back view) and its legs are 0.458 long.
    const int thighL = 8, shinL = 9, thighR = 11, shinR = 12;
    for (int view = 0; view < 5; ++view) {
        SCOPED_TRACE(kViewNames[view]);
        QuroLayer* layer = doc->LayerByName(kViewNames[view]);
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->LayerType(), QuroLayer::LT_BONE);
        M_Skeleton* skeleton = static_cast<BoneLayer*>(layer)->Skeleton();
        ASSERT_EQ(skeleton->GetNumBones(), 15);
        for (const auto& leg : {std::make_pair(thighL, shinL), std::make_pair(thighR, shinR)})
            EXPECT_NEAR(skeleton->GetBone(leg.first)->fLength + skeleton->GetBone(leg.second)->fLength,
                        0.458f, 1e-3f);
        if (view == 0 || view == 4) {
            // From behind, left and right swap sides, which reverses the sign: the left thigh sits
            // at -0.075 in the front view and at 0.075 in the back view.
            const float side = view == 0 ? 1.0f : -1.0f;
            EXPECT_NEAR(skeleton->GetBone(thighL)->fAnimPos.GetValue(0).y, -0.075f * side, 1e-5f);
            EXPECT_NEAR(skeleton->GetBone(thighR)->fAnimPos.GetValue(0).y, 0.075f * side, 1e-5f);
        }
        bool animated = false;
        // One key is just the rest value, so a bone with more than one key is taken as animated.
        // One such bone per view is enough.
        for (int b = 0; b < skeleton->GetNumBones(); ++b)
            animated = animated || skeleton->GetBone(b)->fAnimAngle.CountKeys() > 1;
        EXPECT_TRUE(animated);
    }

    // Inserted as an action, it moves the character's arm in every view.
    RV_ArrayList actions;
    // The list holds a plain pointer to the document that doc owns, so doc has to outlive the
    // insertion.
    actions.Add(doc.get());
    CharacterWizard w;
    QuroDoc target;
    target.SetShape(320, 240);
    auto* views = dynamic_cast<SwitchLayer*>(
        w.InsertCharacter(&target, true, DIR_ALL_VIEWS, true, false, true, &actions));
    ASSERT_NE(views, nullptr);
    ASSERT_EQ(views->CountLayers(), 5);
    for (int view = 0; view < 5; ++view) {
        SCOPED_TRACE(kViewNames[view]);
        auto* bones = static_cast<BoneLayer*>(views->Layer(view));
        ASSERT_TRUE(bones->HasPose("Wave"));
        // The action is stored as a pose, so it is activated before the bone channels are read;
        // passing null afterwards returns the layer to its state without a pose.
        bones->ActivatePose("Wave", false);
        bool moves = false;
        for (int b = 0; b < bones->Skeleton()->GetNumBones(); ++b)
            moves = moves || bones->Skeleton()->GetBone(b)->fAnimAngle.CountKeys() > 1;
        EXPECT_TRUE(moves);
        bones->ActivatePose(nullptr, false);
    }
}
