/*
 * Builds the character wizard's window and turns what the user does in it into the state of one
 * CharacterWizard, fWizard, from which both the preview and the inserted character are made.
 * Sliders, swatches and menus send codes to HandleMessage, which copies the controls into fWizard
 * and rebuilds the preview. Presets and Randomize run the other way: they change fWizard first,
 * then UpdateData(false) pushes the values back into the controls. UpdateData(true) inserts the
 * result into the target document. The constructor has to create the menus, tabs and preview
 * before it sends itself the first preset, because that preset writes to them.
 */
#include "src/characterwizarddialog.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/switchlayer.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_filelister.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_divider.h"
#include "rv_widgets/rv_dynamictext.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_padview.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_shortbutton.h"
#include "rv_widgets/rv_slider.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_tabview.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/layerpreview.h"
#include "src/quro_messagecodes.h"

#include <string>

namespace {

constexpr unsigned kCharacterwizarddialogFlags = 3;

// Takes one string that holds the lookup key and the default text, split by the equals sign: in
// "/Strings/OK=OK" the key is "/Strings/OK" and the default "OK".
const char* CharacterwizarddialogText(const char* keyAndDefault)
{
    return QuroAppString(keyAndDefault);
}

RV_Path CatalogueFolder(const char* catalogue)
{
    if (catalogue)
        return RV_Path(catalogue);
    RV_Path dir = RV_App::AppDir();
    dir.Append("Character Wizard");
    return dir;
}

RV_Path PresetsFolder()
{
    // An empty path stands for "no presets folder". It is returned when there is no application
    // object or no preferences folder; BuildPresetMenu then lists just the built-in presets and
    // SavePresetAs gives up without writing.
    RV_App* app = RV_App::gApp;
    if (!app)
        return RV_Path();
    RV_Path dir = app->PrefsDir();
    if (dir.IsEmpty())
        return dir;
    dir.Append("Character Wizard Presets");
    // The folder is made as soon as a dialog is constructed, so that it is there for the lister in
    // BuildPresetMenu and for a later save.
    dir.CreateDir();
    return dir;
}

}  // namespace

// The control pointers start null and fSliderCount at 0; they are filled while the layout is built
// below. Code that can run before that point must not use them.
CharacterWizardDialog::CharacterWizardDialog(QuroDoc* doc, RV_Wnd* owner, const char* catalogue)
    : RV_Dialog(CharacterwizarddialogText("/Dialogs/CharacterWizardDialog/Title=Character Wizard"), owner,
                kCharacterwizarddialogFlags),
      fTargetDoc(doc),
      fCatalogueDir(CatalogueFolder(catalogue)),
      fPresetsDir(PresetsFolder()),
      fLastTab(0),
      fDragging(false),
      fRebuiltWhileDragging(false),
      fTimer(0),
      fRebuilds(0),
      fPresetMenu(nullptr),
      fTabs(nullptr),
      fPreview(nullptr),
      fViewSlider(nullptr),
      fExportAllViews(nullptr),
      fViewLabel(nullptr),
      fSliderCount(0),
      fPartMenus{},
      fPantsTypeMenu(nullptr),
      fShirtTypeMenu(nullptr),
      fPantsColor(nullptr),
      fShirtColor(nullptr),
      fSkinColor(nullptr),
      fHairColor(nullptr),
      fLineColor(nullptr),
      fLineWidth(nullptr),
      fRandomizeLineWidth(nullptr),
      fScaleCompensation(nullptr),
      fRandomizeButton(nullptr)
{
    // The wizard draws from its own generator, seeded when the wizard was made.
    RestoreLocation("CharacterWizardDialog");
    // The preview has a document of its own, so trying out settings does not alter fTargetDoc
    // before the user confirms with OK.
    fPreviewDoc = std::make_unique<QuroDoc>();

    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), kCharacterwizarddialogFlags);
    layout->PushH(0, 8, RV_Point(0, 0), kCharacterwizarddialogFlags);
    layout->AddChild(
        new RV_StaticText(CharacterwizarddialogText("/Dialogs/CharacterWizardDialog/Presets=Presets:"), 0,
                          kCharacterwizarddialogFlags),
        0, 0);
    fPresetMenu = new RV_PopupMenu(128, true, kCharacterwizarddialogFlags);
    // Needs fPresetMenu, created just above, and fPresetsDir, set in the initializer list.
    BuildPresetMenu();
    layout->AddChild(fPresetMenu, 0, 0);
    layout->AddChild(new RV_ShortButton("+", kSavePreset, 0, kCharacterwizarddialogFlags), 0, 0);
    layout->AddChild(new RV_ShortButton("-", kDeletePreset, 0, kCharacterwizarddialogFlags), 0, 0);
    layout->Pop();
    layout->AddChild(new RV_Divider(false, kCharacterwizarddialogFlags), ALIGN_FILL, 0);

    // This row holds two things side by side: the tabs, and a column with the preview, view
    // slider, checkbox and label. The column is pushed inside the row, hence the two Pop calls in
    // succession further down: the first closes the column, the second the row.
    layout->PushH(0, 8, RV_Point(0, 0), kCharacterwizarddialogFlags);
    fTabs = new RV_TabView(kCharacterwizarddialogFlags);
    fTabs->AddTab(CharacterwizarddialogText("/Dialogs/CharacterWizardDialog/Body=Body"), BodyTab());
    fTabs->AddTab(CharacterwizarddialogText("/Dialogs/CharacterWizardDialog/Face=Face"), HeadTab());
    fTabs->AddTab(CharacterwizarddialogText("/Dialogs/CharacterWizardDialog/Movement=Movement"),
                  MovementTab());
    fTabs->AddTab(CharacterwizarddialogText("/Dialogs/CharacterWizardDialog/Clothing=Clothing"),
                  ClothingTab());
    fTabs->AddTab(CharacterwizarddialogText("/Dialogs/CharacterWizardDialog/Style=Style"), StyleTab());
    layout->AddChild(fTabs, 0, 0);
    layout->PushV(0, 8, RV_Point(0, 0), kCharacterwizarddialogFlags);
    fPreview = new LayerPreview(false);
    fPreview->EnableAntialiasing(false);
    fPreview->SetShapeEventless(300, 500);
    fPreview->SetPreferredSize(300, 500);
    layout->AddChild(fPreview, 0, 0);
    fViewSlider = new RV_Slider(300, false, false, kViewChanged, kCharacterwizarddialogFlags);
    // Nine positions, 0 to 8. Elsewhere in this file 2 and 6 count as the side views, and
    // positions above 4 are the mirrored ones.
    fViewSlider->SetRange(0, 8);
    layout->AddChild(fViewSlider, 0, 0);
    fExportAllViews = new RV_CheckBox(
        CharacterwizarddialogText("/Dialogs/CharacterWizardDialog/ExportAllViews=Export all views"), 0,
        kCharacterwizarddialogFlags);
    layout->AddChild(fExportAllViews, 0, 0);
    layout->AddChild(new RV_PadView(96, 0, kCharacterwizarddialogFlags), 0, 0);
    fViewLabel =
        new RV_DynamicText(CharacterwizarddialogText("/Dialogs/CharacterWizardDialog/Front34=Front 3/4"), 96,
                           0, kCharacterwizarddialogFlags);
    layout->AddChild(fViewLabel, 0, 0);
    layout->Pop();
    layout->Pop();

    layout->PushH(0, 8, RV_Point(0, 0), kCharacterwizarddialogFlags);
    RV_Button* ok = new RV_Button(CharacterwizarddialogText("/Strings/OK=OK"), MSG_OK, 64, true,
                                  kCharacterwizarddialogFlags);
    RV_Button* cancel = new RV_Button(CharacterwizarddialogText("/Strings/Cancel=Cancel"), MSG_CANCEL, 64,
                                      false, kCharacterwizarddialogFlags);
    fRandomizeButton =
        new RV_Button(CharacterwizarddialogText("/Dialogs/CharacterWizardDialog/Randomize=Randomize"),
                      kRandomize, 0, false, kCharacterwizarddialogFlags);
    layout->AddChild(ok, 0, 0);
    layout->AddChild(cancel, 0, 0);
    layout->AddChild(fRandomizeButton, 0, 0);
    layout->Pop();
    AddChild(layout);
    SetKeyButtons(ok, cancel);

    fStopwatch.Start();
    // The view position and the checkmarks are set before the closing SendToSelf, so the first
    // preview is built with the starting state already in place.
    fViewSlider->SetValue(1);
    fExportAllViews->SetValue(true);
    // Applying a preset does not touch the preset menu's checkmark. A user's click goes through
    // the popup, but SendToSelf bypasses it, so the item has to be checked by hand here and in
    // DeleteCheckedPreset.
    if (RV_Menu* menu = fPresetMenu->Menu()) {
        menu->UncheckAll();
        menu->SetChecked(kPresetMan, true);
    }
    // UpdateData(false) sets the other seven part menus from fWizard but leaves the actions menu
    // alone, so its first item has to be checked here.
    if (RV_Menu* menu = fPartMenus[kActions]->Menu()) {
        menu->UncheckAll();
        menu->SetChecked(kNoDocument, true);
    }
    // Runs ApplyBuiltInPreset before the constructor returns: it fills fWizard, the controls and
    // the preview. The virtual call inside resolves to this class's own HandleMessage, since a
    // constructor does not dispatch to a further derived class.
    SendToSelf(kPresetMan);
}

CharacterWizardDialog::~CharacterWizardDialog()
{
    // A timer can be killed only through the window it runs on, so the call is skipped when the
    // dialog has no window.
    if (fTimer && Window())
        Window()->KillTimer(fTimer);
    fTimer = 0;
    // The preview view draws the preview document's layer: let go of it before the document goes.
    if (fPreview)
        fPreview->SetLayer(nullptr, nullptr);
    fPreviewDoc.reset();
    fPresets.clear();
    for (RV_ArrayList* list : {&fHands, &fFeet, &fHeads, &fMouths, &fEyes, &fNoses, &fHeadProps, &fActions})
        DeleteDocArray(*list);
}

// Handles the code synchronously on a stack message, without a queue: when this returns, the
// handler has finished and the caller can rely on its effects.
void CharacterWizardDialog::SendToSelf(int code)
{
    RV_Message message(code);
    HandleMessage(&message);
}

RV_PopupMenu* CharacterWizardDialog::PartMenu(int catalogue) const
{
    return catalogue >= 0 && catalogue < kCatalogueCount ? fPartMenus[catalogue] : nullptr;
}

RV_ArrayList& CharacterWizardDialog::PartList(int catalogue)
{
    // The order must match the Catalogue enum, as the value is used directly as the index. Since a
    // reference cannot be null, an index out of range yields the heads list, unlike PartMenu,
    // which returns null.
    RV_ArrayList* lists[kCatalogueCount] = {&fHeads,     &fEyes,  &fMouths, &fNoses,
                                            &fHeadProps, &fHands, &fFeet,   &fActions};
    return *lists[catalogue >= 0 && catalogue < kCatalogueCount ? catalogue : 0];
}

RV_Message* CharacterWizardDialog::UserPreset(int i) const
{
    return i >= 0 && i < CountUserPresets() ? fPresets[i].get() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Presets
// ---------------------------------------------------------------------------------------------

void CharacterWizardDialog::BuildPresetMenu()
{
    // Can be called again at any time to reread the folder. The menu object is created once and
    // then emptied and refilled. Clearing fPresets destroys the loaded messages, so a pointer
    // obtained from UserPreset earlier is dangling afterwards.
    RV_Menu* menu = fPresetMenu->Menu();
    if (!menu) {
        menu = new RV_Menu("Presets");
        fPresetMenu->SetMenu(menu);
    }
    menu->RemoveAllItems();
    fPresets.clear();
    // The position gives the message code, kPresetMan + i, and ApplyBuiltInPreset turns that code
    // back into an index into kTypes. Both tables must keep the same order: Creature is entry 4
    // here, code 9814, and kTypes[4].
    static const char* const kBuiltIn[7] = {"/Dialogs/CharacterWizardDialog/Man=Man",
                                            "/Dialogs/CharacterWizardDialog/Woman=Woman",
                                            "/Dialogs/CharacterWizardDialog/Boy=Boy",
                                            "/Dialogs/CharacterWizardDialog/Girl=Girl",
                                            "/Dialogs/CharacterWizardDialog/Creature=Creature",
                                            "/Dialogs/CharacterWizardDialog/Bighead=Bighead",
                                            "/Dialogs/CharacterWizardDialog/Mannequin=Mannequin"};
    for (int i = 0; i < 7; ++i)
        menu->AddItem(CharacterwizarddialogText(kBuiltIn[i]), 0, kPresetMan + i, 0);
    if (fPresetsDir.IsEmpty())
        return;
    RV_FileLister lister(fPresetsDir, RV_FileLister::kSorted);
    while (const char* name = lister.GetNextFile()) {
        RV_Path path = fPresetsDir;
        path.Append(name);
        auto preset = std::make_unique<RV_Message>();
        preset->Load(path);
        RV_String presetName;
        // A file without a PresetName is not taken as a preset. It uses up no index either: if the
        // second of three files is skipped, the third gets code 9901 and sits at fPresets[1].
        if (!preset->Get("PresetName", &presetName))
            continue;
        // Remembered in the loaded message only, so that DeleteCheckedPreset knows which file to
        // remove.
        preset->Set("PresetPath", path.Buffer());
        // The unlabelled item divides built-in from user presets. It is added just before the
        // first user preset, so a menu without any does not end in one.
        if (fPresets.empty())
            menu->AddItem(nullptr, 0, 0, 0);
        // The code must be computed before push_back, while size() still equals the index this
        // preset is about to get.
        menu->AddItem(presetName, 0, kUserPreset + static_cast<int>(fPresets.size()), 0);
        fPresets.push_back(std::move(preset));
    }
}

void CharacterWizardDialog::ApplyBuiltInPreset(int code)
{
    // Menu order: Man, Woman, Boy, Girl, Creature, Bighead, Mannequin.
    static const int kTypes[7] = {CharacterWizard::CHAR_MAN,      CharacterWizard::CHAR_WOMAN,
                                  CharacterWizard::CHAR_BOY,      CharacterWizard::CHAR_GIRL,
                                  CharacterWizard::CHAR_CREATURE, CharacterWizard::CHAR_BIGHEAD,
                                  CharacterWizard::CHAR_MANNEQUIN};
    // Expects a code from kPresetMan to kPresetMannequin; the range test in HandleMessage ensures
    // it, and nothing here checks it again.
    const int type = kTypes[code - kPresetMan];
    // The order matters. The parameters and part documents must be in fWizard before
    // UpdateData(false) shows them and UpdateCharacter builds from them. Enabling comes last and
    // follows the new character type.
    fWizard.InitializePreset(type);
    SetPresetDocs(type);
    UpdateData(false);
    UpdateCharacter();
    EnableForType();
}

void CharacterWizardDialog::ApplyUserPreset(int index)
{
    // The menu range covers 100 codes, usually more than there are presets loaded, so an index
    // without a preset is ignored here.
    RV_Message* preset = UserPreset(index);
    if (!preset)
        return;
    fWizard.Load(*preset);
    SetUserPresetDocs(*preset);
    UpdateData(false);
    UpdateCharacter();
    EnableForType();
}

void CharacterWizardDialog::SavePresetAs()
{
    RV_String text = CharacterwizarddialogText("/Dialogs/CharacterWizardDialog/Untitled=Untitled");
    const char* prompt = CharacterwizarddialogText("/Dialogs/CharacterWizardDialog/NewPreset=New preset:");
    if (!RV_TextEntryAlert(Window(), prompt, text) || text.IsEmpty())
        return;
    // An entry can be non-empty and still have nothing left after cleaning, so the cleaned name is
    // tested on its own before saving.
    const RV_String clean = CharacterWizard::CleanPresetName(text);
    if (clean.IsEmpty() || fPresetsDir.IsEmpty())
        return;
    fWizard.SavePreset(fPresetsDir, text);
    BuildPresetMenu();
    RV_Menu* menu = fPresetMenu->Menu();
    menu->UncheckAll();
    // The rebuild has just reread all presets in sorted file order, so the new one may be anywhere
    // in the list. It is found by comparing the stored PresetName with the cleaned name, not with
    // the text as typed.
    for (int i = 0; i < CountUserPresets(); ++i) {
        RV_String name;
        fPresets[i]->Get("PresetName", &name);
        if (name == clean) {
            menu->SetChecked(kUserPreset + i, true);
            break;
        }
    }
    fPresetMenu->Redraw(true);
}

void CharacterWizardDialog::DeleteCheckedPreset()
{
    RV_Menu* menu = fPresetMenu->Menu();
    // With a built-in preset checked the result is negative, for example 9810 - 9900 = -90 for
    // Man. UserPreset then returns null and nothing is deleted, so built-in presets need no test
    // of their own.
    const int index = menu ? menu->FirstCheckedMsg() - kUserPreset : -1;
    RV_Message* preset = UserPreset(index);
    if (!preset)
        return;
    const int answer = RV_Alert(
        Window(), 2,
        CharacterwizarddialogText(
            "/Dialogs/CharacterWizardDialog/DeleteThisCharacterPreset=Delete this character preset?"),
        nullptr, nullptr, CharacterwizarddialogText("/Strings/Yes=Yes"),
        CharacterwizarddialogText("/Strings/No=No"), nullptr);
    // Answer 0 is the first button, Yes; with another answer the file is kept.
    if (answer != 0)
        return;
    // The path is copied out and the file deleted before BuildPresetMenu, which destroys the
    // message that preset points to.
    RV_String path;
    preset->Get("PresetPath", &path);
    RV_Path(path).DeleteFile();
    BuildPresetMenu();
    menu = fPresetMenu->Menu();
    menu->UncheckAll();
    menu->SetChecked(kPresetMan, true);
    fPresetMenu->Redraw(true);
    // The wizard falls back to Man, which replaces the current settings as well as the checkmark.
    SendToSelf(kPresetMan);
}

// ---------------------------------------------------------------------------------------------
// Enabling
// ---------------------------------------------------------------------------------------------

void CharacterWizardDialog::EnableForType()
{
    // Three cases: a creature gets head props but neither a head menu nor clothing; a mannequin
    // gets the head menu but neither clothing nor props; the other types get clothing and the head
    // menu.
    const int type = fWizard.CharacterType;
    const bool creature = type == CharacterWizard::CHAR_CREATURE;
    const bool clothing = !creature && type != CharacterWizard::CHAR_MANNEQUIN;
    // The casts give the four different widget pointers one common type, without which the braced
    // list could not be deduced.
    for (RV_View* view : {static_cast<RV_View*>(fPantsTypeMenu), static_cast<RV_View*>(fShirtTypeMenu),
                          static_cast<RV_View*>(fPantsColor), static_cast<RV_View*>(fShirtColor)})
        view->Enable(clothing);
    fPartMenus[kHeadProps]->Enable(creature);
    SliderOf(&CharacterWizard::HeadPropSize)->Enable(creature);
    SliderOf(&CharacterWizard::HeadPropHeight)->Enable(creature);
    fPartMenus[kHeads]->Enable(!creature);
}

void CharacterWizardDialog::EnableHeadShape()
{
    RV_Menu* menu = fPartMenus[kHeads]->Menu();
    // The three head scales can be adjusted only while the first item of the heads menu is
    // checked. Picking a document, say code 9841, disables them.
    const bool generic = menu && menu->FirstCheckedMsg() == kNoDocument;
    SliderOf(&CharacterWizard::TopHeadScale)->Enable(generic);
    SliderOf(&CharacterWizard::MiddleHeadScale)->Enable(generic);
    SliderOf(&CharacterWizard::BottomHeadScale)->Enable(generic);
}

// ---------------------------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------------------------

void CharacterWizardDialog::HandleMessage(RV_Message* message)
{
    // Ranges that carry an index in the code are tested first, then single codes. What matches
    // nothing here, such as MSG_OK and MSG_CANCEL, goes on to RV_Dialog.
    const int code = message->what;
    if (code >= kUserPreset && code <= kLastUserPreset) {
        ApplyUserPreset(code - kUserPreset);
        return;
    }
    // Part menus and clothing menus share this range, so the code alone does not tell which menu
    // was used. That is why ReadMenus is called for the menus as a whole instead of decoding the
    // one message.
    if (code >= kNoDocument && code <= kLastDocument) {
        ReadMenus();
        UpdateCharacter();
        SendToSelf(kViewChanged);
        EnableHeadShape();
        RV_Menu* actions = fPartMenus[kActions]->Menu();
        // The stepping parameters are adjustable only while the first action, Walk, is checked; an
        // action document disables them.
        const bool walk = actions && actions->FirstCheckedMsg() == kNoDocument;
        for (auto param :
             {&CharacterWizard::StepsPerSecond, &CharacterWizard::StepDistance, &CharacterWizard::StepHeight,
              &CharacterWizard::ArmSwing, &CharacterWizard::TorsoBend})
            SliderOf(param)->Enable(walk);
        return;
    }
    switch (code) {
        case kValueChanged:
            // Must come before UpdateCharacter, which builds from fWizard and not from the
            // controls.
            StoreControls();
            UpdateCharacter();
            SendToSelf(kViewChanged);
            return;
        case kSavePreset:
            SavePresetAs();
            return;
        case kDeletePreset:
            DeleteCheckedPreset();
            return;
        case kSetDefaultWidth:
            // Read from the field itself, so the default is what the user sees there, whether or
            // not fWizard has taken it over yet.
            QuroGlobals::CharWizLineWidth = fLineWidth->FloatValue();
            return;
        case kRandomize:
            // Parameters first, then the part documents, and only then the controls, so that
            // sliders and menus show the same character the preview is built from.
            fWizard.Randomize();
            SetRandomDocs();
            UpdateData(false);
            UpdateCharacter();
            return;
        case kViewChanged: {
            UpdateCharacterRotation();
            fPreview->Refresh();
            const int position = fViewSlider->Value();
            // Neck width and the horizontal face correction are adjustable only in the two side
            // views: 2 and its mirrored counterpart 6.
            const bool side = position == 2 || position == 6;
            SliderOf(&CharacterWizard::NeckWidth)->Enable(side);
            SliderOf(&CharacterWizard::FacialHorizontalCorrection)->Enable(side);
            return;
        }
        case kPreviewTick:
            Tick();
            return;
        default:
            break;
    }
    // kRandomize, 9817, lies directly above this range, so an eighth built-in preset could not
    // simply take the next code.
    if (code >= kPresetMan && code <= kPresetMannequin) {
        ApplyBuiltInPreset(code);
        return;
    }
    RV_Dialog::HandleMessage(message);
}

// ---------------------------------------------------------------------------------------------
// Data exchange
// ---------------------------------------------------------------------------------------------

void CharacterWizardDialog::StoreControls()
{
    // Runs to fSliderCount, the number of entries in use, since entries beyond it hold null
    // pointers. Each entry pairs a slider with a pointer to member, so a slider added to the table
    // is stored and shown without further code here.
    for (int i = 0; i < fSliderCount; ++i)
        SliderToValue(fSliders[i].slider, fWizard.*(fSliders[i].param));
    fWizard.PantsColor = fPantsColor->Value();
    fWizard.ShirtColor = fShirtColor->Value();
    fWizard.SkinColor = fSkinColor->Value();
    fWizard.HairColor = fHairColor->Value();
    fWizard.LineColor = fLineColor->Value();
    fWizard.LineWidth = fLineWidth->FloatValue();
    fWizard.RandomizeLineWidth = fRandomizeLineWidth->Value();
    fWizard.ScaleCompensation = fScaleCompensation->Value();
}

void CharacterWizardDialog::UpdateData(bool save)
{
    // Loading copies fWizard into the controls. Saving does not read the controls back: it inserts
    // fWizard as the earlier messages left it.
    if (!save) {
        for (int i = 0; i < fSliderCount; ++i)
            ValueToSlider(fSliders[i].slider, fWizard.*(fSliders[i].param));
        DocToMenu(fWizard.HeadDoc, fPartMenus[kHeads], fHeads);
        DocToMenu(fWizard.EyesDoc, fPartMenus[kEyes], fEyes);
        DocToMenu(fWizard.MouthDoc, fPartMenus[kMouths], fMouths);
        DocToMenu(fWizard.NoseDoc, fPartMenus[kNoses], fNoses);
        DocToMenu(fWizard.HeadPropDoc, fPartMenus[kHeadProps], fHeadProps);
        DocToMenu(fWizard.HandDoc, fPartMenus[kHands], fHands);
        DocToMenu(fWizard.FeetDoc, fPartMenus[kFeet], fFeet);
        ShowClothingTypes();
        fPantsColor->SetValue(fWizard.PantsColor);
        fShirtColor->SetValue(fWizard.ShirtColor);
        fSkinColor->SetValue(fWizard.SkinColor);
        fHairColor->SetValue(fWizard.HairColor);
        fLineColor->SetValue(fWizard.LineColor);
        fLineWidth->SetValue(fWizard.LineWidth);
        fRandomizeLineWidth->SetValue(fWizard.RandomizeLineWidth);
        fScaleCompensation->SetValue(fWizard.ScaleCompensation);
        // Depends on the heads menu's checkmark, so it must follow the DocToMenu call for the
        // heads above.
        EnableHeadShape();
        return;
    }

    // Action documents are read from disk only when first needed. All of them are passed to
    // InsertCharacter below, so those without layers yet have to be read now.
    for (int i = 0; i < fActions.Count(); ++i)
        ValidateDoc(static_cast<QuroDoc*>(fActions[i]));
    if (!fTargetDoc)
        return;
    // The undo state has to be taken before InsertCharacter changes the document.
    fTargetDoc->PrepUndo(nullptr);
    fTargetDoc->SetDirty(true);
    // Drops the single action chosen for the preview; the insertion receives the whole fActions
    // list instead.
    fWizard.fActionDoc = nullptr;
    QuroLayer* layer = nullptr;
    const int position = fViewSlider->Value();
    if (fExportAllViews->Value()) {
        layer = fWizard.InsertCharacter(fTargetDoc, true, DIR_ALL_VIEWS, true, false, true, &fActions);
        fTargetDoc->SetSelLayer(layer);
        // Only a switch layer holds several views to turn between. It is set to the view the
        // slider shows, so the inserted character faces the same way as the preview.
        if (layer && layer->LayerType() == QuroLayer::LT_SWITCH)
            fWizard.UpdateCharacterRotation(static_cast<SwitchLayer*>(layer), position);
    } else {
        layer = fWizard.InsertCharacter(fTargetDoc, true, CharacterWizard::SliderDirection(position), true,
                                        false, false, &fActions);
        fTargetDoc->SetSelLayer(layer);
        // A single view is built for one direction and then mirrored at frame 0 for slider
        // positions 5 to 8: position 6 gives 6 > 4 and is flipped, position 2 is not.
        if (layer)
            layer->fFlipH.SetValue(0, position > 4);
    }
    // The insertion has changed the selection and the layer list, so the window is told to update.
    // Without a window the character is still inserted.
    if (RV_Wnd* wnd = Window()) {
        wnd->SendMessage(kSelectedLayerChangedMsg);
        wnd->SendMessage(kRedrawPalettesMsg);
    }
}

void CharacterWizardDialog::ShowClothingTypes()
{
    RV_PopupMenu* clothing[2] = {fPantsTypeMenu, fShirtTypeMenu};
    const int types[2] = {fWizard.PantsType, fWizard.ShirtType};
    for (int i = 0; i < 2; ++i) {
        // Type 0 (a Creature after its build) has no item: nothing is checked.
        if (RV_Menu* menu = clothing[i]->Menu()) {
            menu->UncheckAll();
            // The clothing codes are 9840 + type, so type 2 checks item 9842.
            menu->SetChecked(types[i] + kNoDocument, true);
        }
        clothing[i]->Redraw(true);
    }
}

bool CharacterWizardDialog::ValidateData()
{
    // Runs on OK before UpdateData(true), so a line width outside 0 to 255 stops the insertion.
    return ValidateFloat(fLineWidth, 0.0f, 255.0f);
}
