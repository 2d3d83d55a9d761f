// CharacterWizardDialog: the modal dialog that designs a character with presets, sliders, part
// menus, swatches and a live walking preview, and on OK inserts it into the target document. Owns
// the wizard, the preview document, the user preset messages and the documents of the eight part
// catalogues; its widgets through the dialog's layer; borrows the target document and the owner.
#pragma once

#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_string.h"
#include "rv_platform/rv_eventstopwatch.h"
#include "rv_widgets/rv_dialog.h"
#include "src/characterwizard.h"

#include <memory>
#include <vector>

class LayerPreview;
class QuroDoc;
class QuroLayer;
class RV_Button;
class RV_CheckBox;
class RV_ColorSwatch;
class RV_DynamicText;
class RV_LayoutView;
class RV_Message;
class RV_PopupMenu;
class RV_Slider;
class RV_TabView;
class RV_TextControl;
class SwitchLayer;

// Call order:
//   constructor: folders, wizard, lists, layout (tabs, preview column, buttons), stopwatch,
//     view slider 1, Export all views, Man and Walk checked, 9810 to itself (preset, parts, preview)
//   DoModal: UpdateData(false), AttachedToWindow (the preview timer), the modal loop
//   HandleMessage: user presets 9900..9999 | menus 9840..9891 | then by code (9801 ... -1004)
//   OK: ValidateData -> UpdateData(true) (insertion, 1005 and 1006 to the window) -> closed
class CharacterWizardDialog : public RV_Dialog {
public:
    enum {
        kValueChanged = 9801,
        kSavePreset = 9802,
        kDeletePreset = 9803,
        kSetDefaultWidth = 9805,
        kPresetMan = 9810,  // to 9816, in CHAR_ order of the menu: Man ... Mannequin
        kPresetMannequin = 9816,
        kRandomize = 9817,
        kViewChanged = 9820,
        kNoDocument = 9840,     // first item of each part menu
        kFirstDocument = 9841,  // part menus: 9841 + index; clothing menus: 9840 + type
        kLastDocument = 9891,
        kUserPreset = 9900,  // to 9999
        kLastUserPreset = 9999,
        kPreviewTick = -1004
    };
    enum { kBodyTab = 0, kFaceTab = 1, kMovementTab = 2, kClothingTab = 3, kStyleTab = 4 };
    static constexpr int kSliderCount = 34;

    // catalogue: the folder of the eight part folders; null means RV_App::AppDir() +
    // "Character Wizard".
    CharacterWizardDialog(QuroDoc* doc, RV_Wnd* owner, const char* catalogue = nullptr);
    ~CharacterWizardDialog() override;

    void HandleMessage(RV_Message* message) override;
    void UpdateData(bool save) override;
    bool ValidateData() override;
    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;

    // ---- Preview (characterwizarddialog_preview.cpp) ----

    // Rebuilds the preview character (one view while dragging), frames and poses it.
    void UpdateCharacter();
    // Switches and mirrors the preview's top layer for the view slider; sets the view label.
    void UpdateCharacterRotation();
    // The preview timer's period: 0.5 / fps, fps taken as at least 1.
    static float TimerPeriod(float fps);

    // ---- Sliders (characterwizarddialog_tabs.cpp) ----

    // A 200-wide slider over the parameter's limits (x 1000), sending 9801.
    RV_Slider* NewSlider(CharacterWizardParam CharacterWizard::*param);
    static void ValueToSlider(RV_Slider* slider, const CharacterWizardParam& param);
    static void SliderToValue(RV_Slider* slider, CharacterWizardParam& param);

    // ---- Part-document catalogues (characterwizard_catalog.cpp) ----

    // A popup (width 128) whose menu is named after the folder: the optional first item (9840),
    // then one item (9841 + index) per document file of the folder, sorted by name.
    RV_PopupMenu* NewDocMenu(const char* folder, RV_ArrayList* list, bool withFirstItem,
                             const char* firstLabel);
    // The document, read from its path first while it has no layers; null when none or corrupt.
    static QuroDoc* ValidateDoc(QuroDoc* doc);
    // The last document of that exact name, else the first of the list; validated.
    static QuroDoc* DocByName(const char* name, RV_ArrayList& list);
    // A document drawn with the wizard's generator; validated.
    QuroDoc* RandomDoc(RV_ArrayList& list);
    static void DocToMenu(QuroDoc* doc, RV_PopupMenu* menu, RV_ArrayList& list);
    static QuroDoc* MenuToDoc(RV_PopupMenu* menu, RV_ArrayList& list);
    static void DeleteDocArray(RV_ArrayList& list);
    // The part document a built-in preset of the type takes, by file name, for part 0 hands, 1 feet,
    // 2 head, 3 mouth, 4 eyes, 5 nose; null for none.
    static const char* PresetPartName(int type, int part);

    // ---- Access for the window and tests ----

    CharacterWizard& Wizard() { return fWizard; }
    QuroDoc* PreviewDoc() const { return fPreviewDoc.get(); }
    QuroDoc* TargetDoc() const { return fTargetDoc; }
    LayerPreview* Preview() const { return fPreview; }
    RV_TabView* Tabs() const { return fTabs; }
    RV_Slider* ViewSlider() const { return fViewSlider; }
    RV_CheckBox* ExportAllViews() const { return fExportAllViews; }
    RV_DynamicText* ViewLabel() const { return fViewLabel; }
    RV_PopupMenu* PresetMenu() const { return fPresetMenu; }
    // The slider of a parameter, or null.
    RV_Slider* SliderOf(CharacterWizardParam CharacterWizard::*param) const;
    RV_Slider* SliderAt(int i) const { return i >= 0 && i < kSliderCount ? fSliders[i].slider : nullptr; }
    enum Catalogue { kHeads, kEyes, kMouths, kNoses, kHeadProps, kHands, kFeet, kActions, kCatalogueCount };
    RV_PopupMenu* PartMenu(int catalogue) const;
    RV_ArrayList& PartList(int catalogue);
    RV_PopupMenu* PantsTypeMenu() const { return fPantsTypeMenu; }
    RV_PopupMenu* ShirtTypeMenu() const { return fShirtTypeMenu; }
    RV_ColorSwatch* PantsSwatch() const { return fPantsColor; }
    RV_ColorSwatch* ShirtSwatch() const { return fShirtColor; }
    RV_ColorSwatch* SkinSwatch() const { return fSkinColor; }
    RV_ColorSwatch* HairSwatch() const { return fHairColor; }
    RV_ColorSwatch* LineSwatch() const { return fLineColor; }
    RV_TextControl* LineWidthField() const { return fLineWidth; }
    RV_CheckBox* RandomizeLineWidthBox() const { return fRandomizeLineWidth; }
    RV_CheckBox* ScaleCompensationBox() const { return fScaleCompensation; }
    RV_Button* RandomizeButton() const { return fRandomizeButton; }
    const RV_Path& PresetsDir() const { return fPresetsDir; }
    int CountUserPresets() const { return static_cast<int>(fPresets.size()); }
    RV_Message* UserPreset(int i) const;
    bool IsDragging() const { return fDragging; }
    // Seconds on the event clock since the dialog was built.
    double ElapsedSeconds() const { return fStopwatch.ElapsedTime(); }
    int RebuildCount() const { return fRebuilds; }

    // Tab builders (characterwizarddialog_tabs.cpp); each returns the page's layout view.
    RV_LayoutView* BodyTab();
    RV_LayoutView* HeadTab();
    RV_LayoutView* MovementTab();
    RV_LayoutView* ClothingTab();
    RV_LayoutView* StyleTab();
    void BuildPresetMenu();

private:
    struct SliderEntry {
        RV_Slider* slider = nullptr;  // borrows: in the view tree
        CharacterWizardParam CharacterWizard::*param = nullptr;
    };

    void SendToSelf(int code);
    void ApplyBuiltInPreset(int code);
    void ApplyUserPreset(int index);
    // The enabling rule after a preset, from the character type.
    void EnableForType();
    void EnableHeadShape();
    void ReadMenus();
    void StoreControls();
    // The clothing menus check the wizard's types (none for type 0).
    void ShowClothingTypes();
    void SavePresetAs();
    void DeleteCheckedPreset();
    // The catalogue documents of a built-in preset and of a user preset, and the random draws.
    void SetPresetDocs(int type);
    void SetUserPresetDocs(RV_Message& preset);
    void SetRandomDocs();
    SwitchLayer* PreviewTop() const;
    void Tick();
    int PlayFrame() const;

    QuroDoc* fTargetDoc;                   // borrows
    std::unique_ptr<QuroDoc> fPreviewDoc;  // owns
    CharacterWizard fWizard;
    RV_Path fCatalogueDir;
    RV_Path fPresetsDir;
    std::vector<std::unique_ptr<RV_Message>> fPresets;  // owns the loaded user presets
    // Each owns its documents (DeleteDocArray in the destructor).
    RV_ArrayList fHands, fFeet, fHeads, fMouths, fEyes, fNoses, fHeadProps, fActions;
    RVi_EventStopwatch fStopwatch;
    int fLastTab;
    bool fDragging;
    bool fRebuiltWhileDragging;
    unsigned int fTimer;  // the window timer id, 0 while none runs
    int fRebuilds;        // preview rebuilds so far

    // Controls: all borrowed, owned by the view tree.
    RV_PopupMenu* fPresetMenu;
    RV_TabView* fTabs;
    LayerPreview* fPreview;
    RV_Slider* fViewSlider;
    RV_CheckBox* fExportAllViews;
    RV_DynamicText* fViewLabel;
    SliderEntry fSliders[kSliderCount];
    int fSliderCount;
    RV_PopupMenu* fPartMenus[kCatalogueCount];
    RV_PopupMenu* fPantsTypeMenu;
    RV_PopupMenu* fShirtTypeMenu;
    RV_ColorSwatch* fPantsColor;
    RV_ColorSwatch* fShirtColor;
    RV_ColorSwatch* fSkinColor;
    RV_ColorSwatch* fHairColor;
    RV_ColorSwatch* fLineColor;
    RV_TextControl* fLineWidth;
    RV_CheckBox* fRandomizeLineWidth;
    RV_CheckBox* fScaleCompensation;
    RV_Button* fRandomizeButton;
};
