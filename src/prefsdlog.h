// PrefsDlog: the modal Preferences dialog: editing options, start-up document, the 3D figure
// program's folder, the upload account, editor and interface colours with ready-made themes.
// Colour edits act at once and Cancel takes them back; everything else is stored on OK.
// Its widgets belong to the dialog's layer; the swatch table borrows the colour settings.
#pragma once

#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_string.h"
#include "rv_widgets/rv_dialog.h"

class RV_CheckBox;
class RV_ColorSwatch;
class RV_DynamicText;
class RV_LayoutView;
class RV_PopupMenu;
class RV_TabView;

class PrefsDlog : public RV_Dialog {
public:
    static constexpr int kOptionCount = 18;
    static constexpr int kMaxSwatches = 256;
    static constexpr int kInterpBase = 4201;
    static constexpr int kStartupDefault = 4210;
    static constexpr int kStartupEmpty = 4211;
    static constexpr int kStartupOther = 4212;
    static constexpr int kLocation = 4215;
    static constexpr int kEditorReset = 4230;
    static constexpr int kThemeBase = 4250;  // Light Gray, Dark Gray, Blue Gray, Light Green
    static constexpr int kSwatchChanged = 4260;
    static constexpr int kGuiReset = 4261;

    explicit PrefsDlog(RV_Wnd* owner);
    ~PrefsDlog() override;

    void HandleMessage(RV_Message* message) override;
    void UpdateData(bool store) override;
    void OnEndDialog(int code) override;

    // 0 Options, 1 Web Uploads, 2 Editor Colors, 3 GUI Colors; larger indices show the last.
    void ActivateTab(int index);
    // A label and a swatch for one colour setting, remembered with the setting's present value.
    void AddSwatch(RV_LayoutView* layout, const char* label, rgb_color* colour);

    // ---- For tests ----
    RV_TabView* Tabs() const { return fTabs; }
    RV_CheckBox* Option(int i) const { return i >= 0 && i < kOptionCount ? fOptions[i] : nullptr; }
    RV_PopupMenu* InterpPopup() const { return fInterp; }
    RV_PopupMenu* StartupPopup() const { return fStartup; }
    RV_DynamicText* FolderText() const { return fFolder; }
    RV_CheckBox* LargeFontsBox() const { return fLargeFonts; }
    RV_TextControl* UserField() const { return fUser; }
    RV_TextControl* PasswordField() const { return fPassword; }
    RV_CheckBox* PrivateBox() const { return fPrivate; }
    int CountSwatches() const { return fSwatchCount; }
    RV_ColorSwatch* Swatch(int i) const { return i >= 0 && i < fSwatchCount ? fSwatches[i].swatch : nullptr; }
    rgb_color* SwatchSetting(int i) const
    {
        return i >= 0 && i < fSwatchCount ? fSwatches[i].colour : nullptr;
    }

    // The 28 interface colours in tab order, and a theme's values (theme 0 Light Gray ... 3).
    static constexpr int kGuiColourCount = 28;
    static rgb_color* GuiColour(int i);
    static const char* GuiColourName(int i);
    static rgb_color ThemeColour(int theme, int i);

private:
    struct SwatchEntry {
        RV_ColorSwatch* swatch;  // borrows: in the view tree
        rgb_color* colour;       // borrows: a static setting
        rgb_color saved;         // the setting's value when the swatch was added
    };

    void ApplyTheme(int theme);
    void Repaint();
    void OtherStartupFile(RV_Message* message);
    void Location(RV_Message* message);

    RV_TabView* fTabs;  // borrows: in the view tree, like every widget below
    RV_CheckBox* fOptions[kOptionCount];
    RV_PopupMenu* fInterp;
    RV_PopupMenu* fStartup;
    RV_String fOtherStartup;  // chosen while the dialog is open
    RV_DynamicText* fFolder;
    RV_CheckBox* fLargeFonts;
    RV_TextControl* fUser;
    RV_TextControl* fPassword;
    RV_CheckBox* fPrivate;
    int fSwatchCount;
    SwatchEntry fSwatches[kMaxSwatches];
};
