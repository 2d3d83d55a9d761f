/*
 * Builds a tabbed preferences dialog from tables and moves values between its controls and the
 * program's global settings. UpdateData(false) fills the controls and UpdateData(true) writes them
 * back, walking the same option table both ways. Colours work differently: swatch edits, themes
 * and resets write the global colours at once so the dialog shows them live, and OnEndDialog puts
 * back the values captured at construction when the user cancels. Startup file and folder choices
 * pass through HandleMessage twice, first to open a chooser and then with the chosen path.
 */
#include "src/prefsdlog.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_colorops.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_box.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_dynamictext.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_radiobutton.h"
#include "rv_widgets/rv_scrollbar.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_tabview.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/dialog_buttons.h"
#include "src/quro.h"
#include "src/quro_messagecodes.h"
#include "src/qurownd.h"

#include <string>

namespace {

constexpr unsigned kPrefsdlogFlags = 3;

// Takes a key path and its default wording in one string, parted by an equals sign. The tables
// below hold these raw strings, and the lookup happens only when the controls are built.
const char* Text(const char* keyAndDefault)
{
    return QuroAppString(keyAndDefault);
}

// One option box: a flag, or an integer setting where checked means 0.
struct OptionRow {
    const char* label;
    // Each row sets exactly one of flag and number. UpdateData tests flag and otherwise
    // dereferences number without a check, so a row with neither would crash.
    bool* flag;
    int32_t* number;
    // The box shows the opposite of the setting: "Use old library" is checked while
    // UseKorvuLibrary is false.
    bool inverted;
};

using G = QuroGlobals;
// The row index is also the index into fOptions, and row order is screen order: the first nine
// rows form the left column, the other nine the right.
const OptionRow kOptions[PrefsDlog::kOptionCount] = {
    {"/Dialogs/Preferences/AutoAssistBoneLocking=Auto-assist with bone locking keyframes", &G::AutoLockKeys,
     nullptr, false},
    {"/Dialogs/Preferences/ScaleCompensation=Scale compensation for new layers", &G::ScaleCompensation,
     nullptr, false},
    {"/Dialogs/Preferences/ShowPathsForNewLayers=Show paths for new layers", &G::ConstructionCurvesOn,
     nullptr, false},
    {"/Dialogs/Preferences/AutoName=Auto-name bones and shapes", &G::AutoNaming, nullptr, false},
    {"/Dialogs/Preferences/BoxZoom=Zoom with drag box", &G::ZoomBox, nullptr, false},
    {"/Dialogs/Preferences/ConsolidateChannels=Consolidate timeline channels", &G::UseMasterAnimChannel,
     nullptr, false},
    {"/Dialogs/Preferences/StatusAtTopOfWindow=Status bar at top of window", &G::TopStatusBar, nullptr,
     false},
    {"/Dialogs/Preferences/UseOldLibrary=Use old library", &G::UseKorvuLibrary, nullptr, true},
    {"/Dialogs/Preferences/InlineLayerNaming=Inline layer naming", &G::InlineLayerNaming, nullptr, false},
    {"/Dialogs/Preferences/HighlightFrame0=Highlight frame 0", &G::MarkZero, nullptr, false},
    {"/Dialogs/Preferences/EnableDrawingToolsOnlyOnFrame0=Enable drawing tools only on frame 0",
     &G::DisableDrawingToolsNonZero, nullptr, false},
    {"/Dialogs/Preferences/SMPTE=Use SMPTE timecode", &G::UseSMPTE, nullptr, false},
    {"/Dialogs/Preferences/AnglesInDegrees=Show angles in degrees in timeline", &G::UseDegreesInTimeline,
     nullptr, false},
    {"/Dialogs/Preferences/DisableCustomCursors=Disable custom tool cursors", &RV_App::gDisableCursors,
     nullptr, false},
    {"/Dialogs/Preferences/DisableAudio=Disable audio feedback", &G::DisableAudioFeedback, nullptr, false},
    {"/Dialogs/Preferences/LegacyCurvesForNewLayers=Legacy curves for new layers", nullptr,
     &G::CurveInterpretation, true},
    {"/Dialogs/Preferences/NearestNeighborSampling=Nearest neighbor sampling for new image layers", nullptr,
     &G::ImageSamplingMode, true},
    {"/Dialogs/Preferences/AutoSaveForCrashRecovery=Auto save for crash recovery", &G::AutoSave, nullptr,
     false},
};

// Interpolation items in menu order and the mode each stands for.
const struct {
    const char* label;
    // The value kept in DefaultInterp, which differs from the menu position: Step is the third
    // item, index 2, but stores 3.
    int mode;
} kInterp[] = {
    {"/Dialogs/Preferences/Interpolation/Smooth=Smooth", 1},
    {"/Dialogs/Preferences/Interpolation/Linear=Linear", 0},
    {"/Dialogs/Preferences/Interpolation/Step=Step", 3},
    {"/Dialogs/Preferences/Interpolation/EaseInOut=Ease In/Out", 2},
    {"/Dialogs/Preferences/Interpolation/Noisy=Noisy", 4},
    {"/Dialogs/Preferences/Interpolation/EaseIn=Ease In", 7},
    {"/Dialogs/Preferences/Interpolation/EaseOut=Ease Out", 8},
};

// Ties an interface colour to its global variable and its theme presets, so that a theme is
// applied by writing through the pointers.
struct GuiColourRow {
    // Serves as the last part of the text key and also as the default label.
    const char* name;
    rgb_color* colour;
    // The first index is the theme number, in the order of the theme menu; the second is red,
    // green, blue. ThemeColour supplies the alpha.
    uint8_t theme[4][3];  // Light Gray, Dark Gray, Blue Gray, Light Green
};

using C = RV_ColorOps;
// Rows are laid out seven to a column, so WidgetHighlight at index 7 starts the second column.
// Moving a row moves its swatch, and it also changes the index that GuiColour, GuiColourName and
// ThemeColour take.
const GuiColourRow kGuiColours[PrefsDlog::kGuiColourCount] = {
    {"WindowBackground",
     &C::WindowBackground,
     {{207, 207, 207}, {57, 57, 57}, {183, 194, 197}, {234, 243, 213}}},
    {"Text", &C::Text, {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {0, 0, 0}}},
    {"DisabledText", &C::DisabledText, {{137, 137, 137}, {175, 175, 175}, {255, 255, 255}, {130, 153, 85}}},
    {"SelectedText", &C::SelectedText, {{245, 248, 250}, {120, 120, 120}, {59, 70, 75}, {174, 198, 128}}},
    {"WarningText", &C::WarningText, {{255, 0, 0}, {219, 219, 219}, {68, 100, 110}, {192, 0, 0}}},
    {"WidgetOutline", &C::WidgetOutline, {{123, 123, 123}, {113, 113, 113}, {133, 152, 159}, {130, 153, 85}}},
    {"WidgetFill", &C::WidgetFill, {{204, 204, 204}, {148, 148, 148}, {202, 211, 214}, {219, 229, 205}}},
    {"WidgetHighlight",
     &C::WidgetHighlight,
     {{228, 228, 228}, {209, 209, 209}, {246, 247, 248}, {226, 230, 218}}},
    {"WidgetShadow", &C::WidgetShadow, {{163, 163, 163}, {73, 73, 73}, {154, 174, 180}, {152, 168, 120}}},
    {"WidgetMark", &C::WidgetMark, {{179, 5, 5}, {255, 177, 25}, {46, 55, 58}, {47, 71, 1}}},
    {"ButtonGradient1",
     &C::ButtonGradient1,
     {{223, 223, 223}, {60, 60, 60}, {241, 242, 243}, {181, 198, 148}}},
    {"ButtonGradient2",
     &C::ButtonGradient2,
     {{170, 170, 170}, {100, 100, 100}, {132, 153, 158}, {236, 241, 225}}},
    {"TextBackground",
     &C::TextBackground,
     {{215, 214, 197}, {164, 164, 164}, {215, 221, 223}, {240, 244, 232}}},
    {"DisabledTextBackground",
     &C::DisabledTextBackground,
     {{176, 176, 176}, {102, 102, 102}, {88, 105, 110}, {142, 164, 98}}},
    {"Selection", &C::Selection, {{114, 121, 184}, {43, 43, 43}, {140, 166, 174}, {99, 124, 50}}},
    {"BoxOutline", &C::BoxOutline, {{150, 150, 150}, {164, 164, 164}, {117, 149, 159}, {203, 219, 171}}},
    {"BoxGradient1", &C::BoxGradient1, {{207, 207, 207}, {37, 37, 37}, {211, 220, 223}, {218, 231, 193}}},
    {"BoxGradient2", &C::BoxGradient2, {{186, 186, 186}, {101, 101, 101}, {131, 160, 171}, {240, 245, 231}}},
    {"TabBackground", &C::TabBackground, {{197, 197, 197}, {43, 43, 43}, {215, 221, 221}, {240, 247, 225}}},
    {"TabGradient1", &C::TabGradient1, {{216, 216, 216}, {60, 60, 60}, {238, 242, 244}, {181, 198, 148}}},
    {"TabGradient2", &C::TabGradient2, {{144, 144, 144}, {100, 100, 100}, {136, 152, 158}, {236, 241, 225}}},
    {"ToolTipBackground",
     &C::ToolTipBackground,
     {{238, 238, 186}, {110, 49, 0}, {85, 166, 193}, {187, 220, 124}}},
    {"ProgressBackground1",
     &C::ProgressBackground1,
     {{241, 245, 247}, {255, 228, 135}, {196, 206, 210}, {232, 240, 216}}},
    {"ProgressBackground2",
     &C::ProgressBackground2,
     {{234, 204, 204}, {255, 177, 25}, {177, 195, 201}, {188, 232, 102}}},
    {"ProgressGradient1",
     &C::ProgressGradient1,
     {{239, 243, 245}, {202, 202, 202}, {158, 184, 192}, {235, 247, 213}}},
    {"ProgressGradient2",
     &C::ProgressGradient2,
     {{161, 184, 201}, {96, 96, 96}, {119, 185, 207}, {249, 252, 242}}},
    {"ThumbGradient1",
     &C::ThumbGradient1,
     {{203, 205, 225}, {255, 177, 25}, {205, 212, 215}, {182, 198, 150}}},
    {"ThumbGradient2", &C::ThumbGradient2, {{101, 126, 145}, {255, 205, 5}, {165, 190, 199}, {48, 52, 40}}},
};

// Like GuiColourRow, but with a single preset, because the editor colours take no part in the
// themes.
struct EditorColourRow {
    const char* label;
    rgb_color* colour;
    // Written to the global by the Reset button of the Editor Colors tab; it plays no part in
    // cancelling, which goes back to the colours found at opening.
    rgb_color reset;
};

// The constructor lays these out as two columns of three, so its loop bounds depend on there being
// six rows.
const EditorColourRow kEditorColours[6] = {
    {"/Dialogs/Preferences/Background=Background", &G::BackCol, {241, 242, 228, 255}},
    {"/Dialogs/Preferences/Object=Object", &G::ElemCol, {51, 102, 102, 255}},
    {"/Dialogs/Preferences/Selection=Selection", &G::SelCol, {255, 0, 0, 255}},
    {"/Dialogs/Preferences/Inactive=Inactive", &G::InacCol, {203, 152, 152, 255}},
    {"/Dialogs/Preferences/DefaultFill=Default fill", &G::FillCol, {255, 255, 255, 255}},
    {"/Dialogs/Preferences/DefaultEdge=Default edge", &G::LineCol, {0, 0, 0, 255}},
};

// The menu is attached before returning, so the caller can add items through Menu() straight away.
RV_PopupMenu* MakePopup(const char* title, int width)
{
    auto* popup = new RV_PopupMenu(width, true, kPrefsdlogFlags);
    popup->SetMenu(new RV_Menu(title));
    return popup;
}

void PrefsdlogAddLabel(RV_LayoutView* layout, const char* text)
{
    layout->AddChild(new RV_StaticText(text, 0, kPrefsdlogFlags), 0, 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

PrefsDlog::PrefsDlog(RV_Wnd* owner)
    : RV_Dialog(Text("/Dialogs/Preferences/Title=Preferences"), owner, kPrefsdlogFlags),
      fSwatchCount(0),
      fSwatches()
{
    // On each page the PushH and PushV calls are matched by Pop before the page becomes a tab. A
    // missing Pop would leave later controls inside the inner group.
    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), kPrefsdlogFlags);
    fTabs = new RV_TabView(kPrefsdlogFlags);

    // Options
    auto* page = new RV_LayoutView(1, 8, RV_Point(0, 0), kPrefsdlogFlags);
    page->PushH(0, 16, RV_Point(0, 0), kPrefsdlogFlags);
    for (int column = 0; column < 2; ++column) {
        page->PushV(0, 4, RV_Point(0, 0), kPrefsdlogFlags);
        // Column 0 takes rows 0 to 8 and column 1 rows 9 to 17. If kOptionCount grows, these
        // bounds must grow too, since UpdateData uses every entry of fOptions up to that count.
        for (int i = column * 9; i < column * 9 + 9; ++i) {
            fOptions[i] = new RV_CheckBox(Text(kOptions[i].label), 0, kPrefsdlogFlags);
            page->AddChild(fOptions[i], 0, 0);
        }
        page->Pop();
    }
    page->Pop();
    page->PushH(0, 8, RV_Point(0, 0), kPrefsdlogFlags);
    // This column holds the captions and the next one their controls, in the same order, so that
    // each caption stands beside what it names.
    page->PushV(0, 4, RV_Point(0, 0), kPrefsdlogFlags);
    PrefsdlogAddLabel(page, Text("/Dialogs/Preferences/DefaultInterpolation=Default interpolation:"));
    PrefsdlogAddLabel(page, Text("/Dialogs/Preferences/StartupFile=Startup file:"));
    // Caption and button in one: its kLocation message opens the folder chooser for the text in
    // the next column.
    page->AddChild(new RV_Button(Text("/Dialogs/Preferences/KorvuLocation=Korvu Location:"), kLocation, 0,
                                 false, kPrefsdlogFlags),
                   0, 0);
    page->Pop();
    page->PushV(0, 4, RV_Point(0, 0), kPrefsdlogFlags);
    fInterp = MakePopup("Interpolation", 200);
    // The message code carries the table index, not the mode. UpdateData subtracts kInterpBase
    // again and looks the mode up in kInterp.
    for (int i = 0; i < 7; ++i)
        fInterp->Menu()->AddItem(Text(kInterp[i].label), 0, kInterpBase + i, 0);
    page->AddChild(fInterp, 0, 0);
    // Only the Other File item has a handler in this class. For the other two, the check mark is
    // all that matters, and it is read when the data is stored.
    fStartup = MakePopup("Startup", 200);
    fStartup->Menu()->AddItem(
        Text("/Dialogs/Preferences/StartupFileMenu/DefaultStartupFile=Default Startup File"), 0,
        kStartupDefault, 0);
    fStartup->Menu()->AddItem(Text("/Dialogs/Preferences/StartupFileMenu/EmptyDocument=Empty Document"), 0,
                              kStartupEmpty, 0);
    fStartup->Menu()->AddItem(Text("/Dialogs/Preferences/StartupFileMenu/OtherFile=Other File..."), 0,
                              kStartupOther, 0);
    page->AddChild(fStartup, 0, 0);
    // Empty until UpdateData(false) loads the stored folder or the user picks one.
    fFolder = new RV_DynamicText("", 400, 0, kPrefsdlogFlags);
    page->AddChild(fFolder, 0, 0);
    page->Pop();
    page->Pop();
    fTabs->AddTab(Text("/Dialogs/Preferences/Options=Options"), page);

    // Web uploads. The site's badge picture is not shipped, so the column stands alone.
    page = new RV_LayoutView(1, 8, RV_Point(0, 0), kPrefsdlogFlags);
    PrefsdlogAddLabel(
        page, Text("/Dialogs/Preferences/CreateAccount=In order to upload to a sharing website, you'll first "
                   "need to create an account with that site."));
    page->PushV(0, 4, RV_Point(0, 0), kPrefsdlogFlags);
    PrefsdlogAddLabel(page, Text("/Dialogs/Preferences/Username=Username:"));
    fUser = new RV_TextControl(256, "", 0, FIELD_TEXT, kPrefsdlogFlags);
    page->AddChild(fUser, 0, 0);
    PrefsdlogAddLabel(page, Text("/Dialogs/Preferences/Password=Password:"));
    fPassword = new RV_TextControl(256, "", 0, FIELD_PASSWORD, kPrefsdlogFlags);
    page->AddChild(fPassword, 0, 0);
    fPrivate =
        new RV_CheckBox(Text("/Dialogs/Preferences/PrivateUploads=Private uploads"), 0, kPrefsdlogFlags);
    page->AddChild(fPrivate, 0, 0);
    page->Pop();
    fTabs->AddTab(Text("/Dialogs/Preferences/WebUploads=Web Uploads"), page);

    // Editor colours
    page = new RV_LayoutView(1, 8, RV_Point(0, 0), kPrefsdlogFlags);
    page->PushH(0, 16, RV_Point(0, 0), kPrefsdlogFlags);
    for (int column = 0; column < 2; ++column) {
        page->PushV(0, 4, RV_Point(0, 0), kPrefsdlogFlags);
        // Editor and interface swatches are registered in one shared list, so a single
        // kSwatchChanged handler and a single restore loop serve both tabs.
        for (int i = column * 3; i < column * 3 + 3; ++i)
            AddSwatch(page, Text(kEditorColours[i].label), kEditorColours[i].colour);
        page->Pop();
    }
    page->Pop();
    page->AddChild(
        new RV_Button(Text("/Dialogs/Preferences/Reset=Reset"), kEditorReset, 0, false, kPrefsdlogFlags), 0,
        0);
    fTabs->AddTab(Text("/Dialogs/Preferences/EditorColors=Editor Colors"), page);

    // Interface colours
    page = new RV_LayoutView(1, 8, RV_Point(0, 0), kPrefsdlogFlags);
    // Kept in a local only, because a theme is applied as soon as its message arrives and
    // UpdateData has nothing to read from this menu.
    RV_PopupMenu* themes = new RV_PopupMenu(128, false, kPrefsdlogFlags);
    themes->SetMenu(new RV_Menu(Text("/Dialogs/Preferences/ColorTheme=Color Theme")));
    const char* themeLabels[4] = {
        "/Dialogs/Preferences/LightGray=Light Gray", "/Dialogs/Preferences/DarkGray=Dark Gray",
        "/Dialogs/Preferences/BlueGray=Blue Gray", "/Dialogs/Preferences/LightGreen=Light Green"};
    // The item order has to match the first index of GuiColourRow::theme: Blue Gray is item 2, and
    // its message leads to theme[2].
    for (int i = 0; i < 4; ++i)
        themes->Menu()->AddItem(Text(themeLabels[i]), 0, kThemeBase + i, 0);
    page->AddChild(themes, 0, 0);
    page->PushH(0, 16, RV_Point(0, 0), kPrefsdlogFlags);
    for (int column = 0; column < 4; ++column) {
        page->PushV(0, 4, RV_Point(0, 0), kPrefsdlogFlags);
        // Four columns of seven cover rows 0 to 27. A row left out here would have no swatch, so
        // cancelling could not restore its colour after a theme change.
        for (int i = column * 7; i < column * 7 + 7; ++i) {
            // The key is put together at run time from the row's name; row 1 gives
            // "/Dialogs/Preferences/Colors/Text=Text".
            const std::string key =
                std::string("/Dialogs/Preferences/Colors/") + kGuiColours[i].name + "=" + kGuiColours[i].name;
            AddSwatch(page, Text(key.c_str()), kGuiColours[i].colour);
        }
        page->Pop();
    }
    page->Pop();
    page->AddChild(
        new RV_Button(Text("/Dialogs/Preferences/Reset=Reset"), kGuiReset, 0, false, kPrefsdlogFlags), 0, 0);
    // The widgets in this box are there to be looked at: their message code is 0, where they take
    // one, and no pointer to them is kept. They give Repaint something to show the current colours
    // on.
    RV_Box* samples = new RV_Box(Text("/Dialogs/Preferences/SampleWidgets=Sample Widgets"), kPrefsdlogFlags);
    auto* sample = new RV_LayoutView(0, 8, RV_Point(0, 0), kPrefsdlogFlags);
    sample->PushV(0, 4, RV_Point(0, 0), kPrefsdlogFlags);
    sample->AddChild(new RV_Button("Button 1", 0, 0, false, kPrefsdlogFlags), 0, 0);
    // Disabled copies stand next to the enabled ones so that the colours for the disabled state
    // can be judged as well.
    auto* disabledButton = new RV_Button("Disabled", 0, 0, false, kPrefsdlogFlags);
    disabledButton->Enable(false);
    sample->AddChild(disabledButton, 0, 0);
    sample->AddChild(new RV_CheckBox("Checkbox", 0, kPrefsdlogFlags), 0, 0);
    sample->AddChild(new RV_RadioButton("Radio button", 0, kPrefsdlogFlags), 0, 0);
    sample->AddChild(new RV_TextControl(128, "Text control", 0, FIELD_TEXT, kPrefsdlogFlags), 0, 0);
    auto* disabledField = new RV_TextControl(128, "Text control", 0, FIELD_TEXT, kPrefsdlogFlags);
    disabledField->Enable(false);
    sample->AddChild(disabledField, 0, 0);
    sample->Pop();
    sample->AddChild(new RV_ScrollBar(128, true, 0, kPrefsdlogFlags), 0, 0);
    samples->AddChild(sample);
    page->AddChild(samples, 0, 0);
    // Unlike the other check boxes, this one is backed by the application's preferences under
    // "UseLargeFonts" and not by a global, so it stays out of kOptions.
    fLargeFonts =
        new RV_CheckBox(Text("/Dialogs/Preferences/UseLargeFonts=Use large fonts"), 0, kPrefsdlogFlags);
    page->AddChild(fLargeFonts, 0, 0);
    PrefsdlogAddLabel(
        page,
        Text("/Dialogs/Preferences/RestartApplication=NOTE: Restart Velmora if you make any changes here."));
    fTabs->AddTab(Text("/Dialogs/Preferences/GUI Colors=GUI Colors"), page);

    layout->AddChild(fTabs, 0, 0);
    AddOkCancelRow(this, layout, 2);
}

PrefsDlog::~PrefsDlog() = default;

// Adds a labelled swatch to the layout and records it together with the global it edits and that
// global's present value.
void PrefsDlog::AddSwatch(RV_LayoutView* layout, const char* label, rgb_color* colour)
{
    // With the list full, the swatch is left out silently. The two colour tabs ask for 6 + 28 = 34
    // entries, so kMaxSwatches must be at least that.
    if (!colour || fSwatchCount >= kMaxSwatches)
        return;
    layout->PushH(0, 8, RV_Point(0, 0), kPrefsdlogFlags);
    PrefsdlogAddLabel(layout, label);
    // White is only a starting value; UpdateData(false) sets the real colour.
    auto* swatch = new RV_ColorSwatch(rgb_color{255, 255, 255, 255}, kSwatchChanged, false, kPrefsdlogFlags);
    swatch->SetConstantMessages(true);
    layout->AddChild(swatch, 0, 0);
    layout->Pop();
    // The third member copies the colour as it is now, before the dialog can change it.
    // OnEndDialog relies on this copy.
    fSwatches[fSwatchCount++] = SwatchEntry{swatch, colour, *colour};
}

void PrefsDlog::ActivateTab(int index)
{
    fTabs->ActivateTab(index);
}

// Returns the address of the live global, not a copy, so writing through it changes the interface
// colour itself. An index out of range gives null.
rgb_color* PrefsDlog::GuiColour(int i)
{
    return i >= 0 && i < kGuiColourCount ? kGuiColours[i].colour : nullptr;
}

// An index out of range gives an empty string and not null, so the result can be used as text
// without a check.
const char* PrefsDlog::GuiColourName(int i)
{
    return i >= 0 && i < kGuiColourCount ? kGuiColours[i].name : "";
}

// Looks up a preset without applying it: theme 1 with index 1, Text in Dark Gray, gives opaque
// white. Either index out of range gives opaque black.
rgb_color PrefsDlog::ThemeColour(int theme, int i)
{
    if (theme < 0 || theme > 3 || i < 0 || i >= kGuiColourCount)
        return rgb_color{0, 0, 0, 255};
    const uint8_t* value = kGuiColours[i].theme[theme];
    return rgb_color{value[0], value[1], value[2], 255};
}

// ---------------------------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------------------------

void PrefsDlog::HandleMessage(RV_Message* message)
{
    const int code = message->what;
    switch (code) {
        // This code arrives from the menu item and again from the file dialog, which is given the
        // same code for its answer. The handler tells them apart by the "path" entry.
        case kStartupOther:
            OtherStartupFile(message);
            return;
        case kLocation:
            Location(message);
            return;
        // The globals are written first because UpdateData(false) fills the swatches from them.
        case kEditorReset:
            for (const EditorColourRow& row : kEditorColours)
                *row.colour = row.reset;
            UpdateData(false);
            Repaint();
            return;
        // All swatches share one code, so all are copied back, whichever one changed. They must
        // have been loaded before, or their white starting value would overwrite the colours.
        case kSwatchChanged:
            for (int i = 0; i < fSwatchCount; ++i)
                *fSwatches[i].colour = fSwatches[i].swatch->Value();
            Repaint();
            return;
        // Reset is the same as choosing the first theme, Light Gray.
        case kGuiReset:
            ApplyTheme(0);
            return;
        default:
            break;
    }
    // The four theme items have consecutive codes, so kThemeBase + 3 selects theme 3, Light Green.
    if (code >= kThemeBase && code < kThemeBase + 4) {
        ApplyTheme(code - kThemeBase);
        return;
    }
    // The base class gets everything not handled above, including the codes of the interpolation
    // items.
    RV_Dialog::HandleMessage(message);
}

// Writes the preset into every interface colour and then brings the swatches into line.
void PrefsDlog::ApplyTheme(int theme)
{
    for (int i = 0; i < kGuiColourCount; ++i)
        *kGuiColours[i].colour = ThemeColour(theme, i);
    // Without this reload the swatches would keep the old colours, and the next kSwatchChanged
    // would write them back over the theme. The editor swatches are reloaded too, from globals the
    // theme did not touch.
    for (int i = 0; i < fSwatchCount; ++i)
        fSwatches[i].swatch->SetValue(*fSwatches[i].colour);
    Repaint();
}

// Called after each change to the global colours, so that the dialog itself shows them.
void PrefsDlog::Repaint()
{
    InitBackground();
    // Refresh is skipped while the dialog has no window.
    if (Window())
        Refresh();
}

// Runs once when the menu item is chosen and again when the file dialog answers with a path.
void PrefsDlog::OtherStartupFile(RV_Message* message)
{
    RV_Menu* menu = fStartup->Menu();
    const char* path = nullptr;
    // The path is only remembered here; StartupFile itself changes when UpdateData(true) runs with
    // Other File checked.
    if (message->Get("path", &path) && path) {
        fOtherStartup = path;
        // Clearing comes first because storing asks for the first checked item, and an older mark
        // higher up in the menu would win.
        menu->UncheckAll();
        menu->SetChecked(kStartupOther, true);
        fStartup->Redraw(true);
        return;
    }
    // Until the file dialog answers, a cancelled choice leaves the empty document.
    menu->UncheckAll();
    menu->SetChecked(kStartupEmpty, true);
    fStartup->Redraw(true);
    if (RV_App* app = RV_App::gApp) {
        const std::string filter = std::string(static_cast<const char*>(gQuroAppName)) + " Files";
        // Patterns are separated by semicolons: the two document types first, then the movie
        // formats.
        const std::string patterns =
            std::string("*.vlmr;*.quro") + ";" + "*.mov;*.avi;*.mp4;*.m4v;*.mpg;*.mpeg";
        // Passing this dialog and kStartupOther brings the answer back to the branch above.
        app->OpenFileDialog(Window(), Text("/Windows/Main/Open=Open"), this, kStartupOther, filter.c_str(),
                            patterns.c_str(), nullptr);
    }
}

// Works in the same two steps as OtherStartupFile. The chosen folder goes into the text only, and
// KorvuAppDir follows when the data is stored.
void PrefsDlog::Location(RV_Message* message)
{
    const char* path = nullptr;
    if (message->Get("path", &path) && path) {
        fFolder->SetValue(path);
        return;
    }
    if (RV_App* app = RV_App::gApp)
        app->ChooseFolderDialog(Window(), Text("/Dialogs/Preferences/LocateKorvu=Locate Korvu"), this,
                                kLocation, fFolder->Value());
}

// ---------------------------------------------------------------------------------------------
// Data exchange
// ---------------------------------------------------------------------------------------------

void PrefsDlog::UpdateData(bool store)
{
    // May be null; then the large-fonts setting is neither read nor written, and everything else
    // still works.
    RV_App* app = RV_App::gApp;
    if (!store) {
        for (int i = 0; i < kOptionCount; ++i) {
            const OptionRow& row = kOptions[i];
            // A numeric setting counts as on for any value but 0. With an inverted row,
            // CurveInterpretation 0 therefore checks "Legacy curves" and 1 leaves it clear.
            const bool on = row.flag ? *row.flag : *row.number != 0;
            fOptions[i]->SetValue(row.inverted ? !on : on);
        }
        int item = 0;
        // The search can start at 1 because item 0, Smooth, is already the answer when nothing
        // matches. A stored mode of 3 finds item 2, Step; a mode missing from the table, such as
        // 5, shows Smooth.
        for (int i = 1; i < 7; ++i) {
            if (kInterp[i].mode == G::DefaultInterp)
                item = i;
        }
        fInterp->Menu()->UncheckAll();
        fInterp->Menu()->SetChecked(kInterpBase + item, true);
        fInterp->Redraw(true);

        // One string holds three cases: the word "Startup" stands for the default file, an empty
        // string for an empty document, and other text for a chosen file.
        const int startup = G::StartupFile == "Startup" ? kStartupDefault
                            : G::StartupFile.IsEmpty()  ? kStartupEmpty
                                                        : kStartupOther;
        fStartup->Menu()->UncheckAll();
        fStartup->Menu()->SetChecked(startup, true);
        fStartup->Redraw(true);

        fFolder->SetValue(G::KorvuAppDir);
        for (int i = 0; i < fSwatchCount; ++i)
            fSwatches[i].swatch->SetValue(*fSwatches[i].colour);
        // Remains false when there is no application object to ask.
        bool largeFonts = false;
        if (app)
            app->Prefs()->Get("UseLargeFonts", &largeFonts);
        fLargeFonts->SetValue(largeFonts);
        fUser->SetValue(G::YouTubeUsername);
        fPassword->SetValue(G::YouTubePassword);
        fPrivate->SetValue(G::YouTubePrivateUploads);
        return;
    }

    // Must be read before the loop overwrites the option flags; the comparison at the end needs
    // the old value.
    const bool webLibrary = G::UseKorvuLibrary;
    for (int i = 0; i < kOptionCount; ++i) {
        const OptionRow& row = kOptions[i];
        // Undoes the inversion made when loading, so a checked "Legacy curves" box gives false
        // here and stores 0. Numeric settings are only ever written as 0 or 1.
        const bool on = row.inverted ? !fOptions[i]->Value() : fOptions[i]->Value();
        if (row.flag)
            *row.flag = on;
        else
            *row.number = on ? 1 : 0;
    }
    const int checked = fInterp->Menu()->FirstCheckedMsg();
    // Turns the checked item back into its mode: kInterpBase + 5 gives 7, Ease In. The range test
    // also catches a result that is no interpolation item, which falls back to 1, Smooth.
    G::DefaultInterp =
        checked >= kInterpBase && checked < kInterpBase + 7 ? kInterp[checked - kInterpBase].mode : 1;
    switch (fStartup->Menu()->FirstCheckedMsg()) {
        case kStartupDefault:
            G::StartupFile = "Startup";
            break;
        case kStartupEmpty:
            G::StartupFile = "";
            break;
        case kStartupOther:
            G::StartupFile = fOtherStartup;
            break;
        // With no known item checked, the stored startup file stays as it was.
        default:
            break;
    }
    G::KorvuAppDir = fFolder->Value();
    if (app)
        app->Prefs()->Set("UseLargeFonts", fLargeFonts->Value());
    G::YouTubeUsername = fUser->Value();
    G::YouTubePassword = fPassword->Value();
    G::YouTubePrivateUploads = fPrivate->Value();
    // An open library window keeps the library it was made with: closed and opened again by the
    // main window's own command, it shows the one the setting now selects.
    if (G::UseKorvuLibrary != webLibrary) {
        // The owner need not be the main window. If the cast gives null, the application is asked
        // for its main window, which may be null as well.
        QuroWnd* main = dynamic_cast<QuroWnd*>(Owner());
        if (!main && Quro::QuroApp())
            main = Quro::QuroApp()->MainWnd();
        // The command toggles the window, so it is sent twice, and only if the window is open.
        // With a closed window the same pair would open it and close it again.
        if (main && main->LibraryWindow()) {
            main->SendMessage(kLibraryWindowMsg);
            main->SendMessage(kLibraryWindowMsg);
        }
    }
}

// Only cancelling needs work here: the colours were already written while the user edited them,
// whereas the other settings reach the globals only through UpdateData(true).
void PrefsDlog::OnEndDialog(int code)
{
    if (code != MSG_CANCEL)
        return;
    // Covers edits made by swatch, theme and reset alike, since each colour they can change was
    // saved along with its swatch.
    for (int i = 0; i < fSwatchCount; ++i)
        *fSwatches[i].colour = fSwatches[i].saved;
}
