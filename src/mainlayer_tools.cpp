// The main layer's tools, keys and file drops: the current tool with its options bar, the
// current tool list, the key routing with the space bar's tap and hold, the performance keys, the
// script reload and the files dropped on the window.
//
// OnKeyDown(key, flags)
//   1 playing: performance keys, else stop (a space press ends there); stopped: a space press
//     starts the space stopwatch
//   2 a text field of the options has the focus: Return, Escape to the view; else to the field
//   3 tool shortcuts (no Alt, no Ctrl)                    continues
//   4 "]" "[" line width (no Ctrl)                         consumed
//   5 Alt+C, Alt+V, Alt+Delete to the timeline            consumed
//   6 F5, arrows, page keys, Home, Tab, Escape, Return, Ctrl+= and Ctrl+-   consumed
//   7 the current tool (not the space bar), then the layer base
#include "src/mainlayer.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_path.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_dockingview.h"
#include "rv_platform/rv_dockingwnd.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"
#include "rv_scripting/rv_luaconsole.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_menubar.h"
#include "rv_widgets/rv_staticpicture.h"
#include "src/ctrlview.h"
#include "src/layerwnd.h"
#include "src/quro.h"
#include "src/quro_messagecodes.h"
#include "src/quroview.h"
#include "src/qurownd.h"
#include "src/scripting/rv_pkg_quro.h"
#include "src/scripting/scriptmanager.h"
#include "src/statusbar.h"
#include "src/stylewnd.h"
#include "src/toolwnd.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace {

// Keys that carry no character are negative, so the tests for 0 < key < 256 in the shortcut and
// performance key code leave them out.
constexpr int kReturn = -1;
constexpr int kEscape = -2;
constexpr int kTab = -3;
constexpr int kBackspace = -4;
constexpr int kDelete = -5;
constexpr int kHome = -6;
constexpr int kMainlayerToolsEnd = -7;
constexpr int kPageUp = -8;
constexpr int kPageDown = -9;
constexpr int kLeft = -10;
constexpr int kRight = -12;
constexpr int kF5 = -24;

// The tools that draw on a space tap instead of playing, at frame 0.
bool KeepsSpaceTapAtFrameZero(const ToolScript* tool)
{
    // No current tool counts as not keeping the tap.
    if (!tool)
        return false;
    for (const char* name : {"RV_AddPoint", "RV_TranslatePoints", "RV_CreateShape", "RV_BindPoints"}) {
        if (tool->fTableName == name)
            return true;
    }
    return false;
}

// The C key, also as the characters Alt+C gives on the keyboard layouts we know.
bool IsCopyKey(int key)
{
    return key == 'c' || key == 'C' || key == 0x82 || key == 0x8D || key == 0xC387 || key == 0xC3A7;
}

bool IsPasteKey(int key)
{
    return key == 'v' || key == 'V' || key == 0xC3 || key == 0xE2889A;
}

// Copy, paste and delete of the timeline's selected keys; true when the key was one of them.
bool EditTimelineKeys(RV_DockingView* timeline, int key)
{
    // OnKeyDown calls this with Alt held and a timeline present. A false result lets the key go on
    // to the special keys and the tool.
    if (IsCopyKey(key)) {
        timeline->SendMessage(kCopyMsg);
        return true;
    }
    if (IsPasteKey(key)) {
        timeline->SendMessage(kPasteMsg);
        return true;
    }
    // Backspace counts as Delete here.
    if (key == kDelete || key == kBackspace) {
        timeline->SendMessage(kClearMsg);
        return true;
    }
    return false;
}

// Rounds halves away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. Negative values occur
// when a tool's layout is taller than the options bar.
int MainlayerToolsRoundHalfAway(float v)
{
    return static_cast<int>(v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Palettes of the window
// ---------------------------------------------------------------------------------------------

ToolWnd* MainLayer::Tools() const
{
    // The result is null without a window, without a tool palette, or when the palette is of
    // another class, so callers have to test it.
    QuroWnd* wnd = MainWindow();
    return wnd ? dynamic_cast<ToolWnd*>(wnd->ToolWindow()) : nullptr;
}

RV_DockingView* MainLayer::TimelinePalette() const
{
    QuroWnd* wnd = MainWindow();
    return wnd ? wnd->TimelineWindow() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The current tool
// ---------------------------------------------------------------------------------------------

void MainLayer::ActivateTool(ToolScript* tool)
{
    // Refused before anything changes, so the earlier tool stays current with its options. A null
    // tool passes: ReloadScripts uses it to clear the current tool.
    if (QuroGlobals::BeginnerMode && tool && !tool->IsBeginnerScript())
        return;

    // Focus goes to the view while the old tool is still current and before the loop below deletes
    // the option widgets, one of which may hold it.
    if (fCurView)
        fCurView->Focus(true);
    fCurTool = tool;
    fStatusBar->SetTextLeft(tool ? static_cast<const char*>(tool->fDescription) : "");
    if (fDoc)
        fDoc->SetCurrentTool(tool ? static_cast<const char*>(tool->fTableName) : "");
    for (QuroView* view : fViews) {
        if (view)
            view->SetCurTool(tool);
    }
    // Without a current view the focus is cleared, so that it does not stay on a widget about to
    // be deleted.
    if (fCurView)
        fCurView->Focus(true);
    else
        SetFocus(nullptr);

    // Runs from the last child down, because removing a child moves the later ones forward and an
    // upward loop would skip some. The library and wizard buttons belong to the bar and not to a
    // tool, so they stay.
    for (int i = fToolOptionsBar->CountChildren() - 1; i >= 0; --i) {
        RV_View* child = fToolOptionsBar->GetChild(i);
        if (child == fLibraryButton || child == fWizardButton)
            continue;
        // Taken out of the bar before it is deleted, so the bar does not keep a pointer to a freed
        // view.
        fToolOptionsBar->RemoveChild(child);
        delete child;
    }

    if (tool) {
        const int barHeight = fToolOptionsBar->Shape().y;
        RV_LayoutView* layout = new RV_LayoutView(0, 8, RV_Point(0, 0), 3);
        int left = 8;
        if (tool->fIcon.IsValid()) {
            RV_StaticPicture* picture = new RV_StaticPicture(tool->fIcon.Image(), tool->fUILabel, 3);
            // The icon's top margin is also used as its left margin: a bar 30 high with an icon 20
            // high gives 15 - 10 = 5 for both. The layout then starts 8 past the picture's right
            // edge instead of at 8.
            const int m = barHeight / 2 - tool->fIcon.Height() / 2;
            picture->SetLocation(m, m);
            fToolOptionsBar->AddChild(picture);
            left = picture->Frame().right + 1 + 8;
        }
        {
            ScriptInterface si(fDoc, fCurView);
            tool->DoLayout(&si, layout);
        }
        // The layout's height is read next, so the widgets that DoLayout of the tool added have to
        // be arranged first.
        layout->DoLayout();
        // Centres the layout and lifts it by one: a bar of 30 and a layout of 21 give 15 - 10.5 -
        // 1 = 3.5, rounded to 4. A layout of 33 gives -2.5, rounded to -3, so it overlaps the top
        // and bottom alike.
        const float middle = barHeight * 0.5f - layout->Shape().y * 0.5f - 1;
        layout->SetLocation(left, MainlayerToolsRoundHalfAway(middle));
        fToolOptionsBar->AddChild(layout);
        // The widgets are filled from the document after they exist and sit in the bar.
        ScriptInterface si(fDoc, fCurView);
        tool->UpdateWidgets(&si);
    }

    // Also runs for a null tool, so that the emptied bar is drawn without the old widgets.
    fToolOptionsBar->InitBackground();
    fToolOptionsBar->Refresh();
    RedrawEditViews();
}

void MainLayer::ChooseTool(int index, ToolScript* tool)
{
    // The tool travels as its position in the manager's fRelevantTools: index 5 becomes
    // kFirstToolMsg + 5. The index must come from the list as it is now, since UpdateRelevantTools
    // can change it.
    const int code = kFirstToolMsg + index;
    // A tool with a button is chosen by a message to this layer, one without by a message to the
    // tool palette. With no palette to ask, the tool is activated directly.
    if (tool->fButton)
        SendMessage(code);
    else if (ToolWnd* tools = Tools())
        tools->SendMessage(code);
    else
        ActivateTool(tool);
}

void MainLayer::ActivateToolByName(const char* name)
{
    ScriptManager* manager = Quro::GetScriptManager();
    // Does nothing for a name that is not in the relevant list, so callers cannot count on the
    // tool being current afterwards.
    if (!fDoc || !manager || !name)
        return;
    RV_ArrayList& list = manager->fRelevantTools;
    for (int i = 0; i < list.Count(); ++i) {
        auto* tool = static_cast<ToolScript*>(list[i]);
        if (!(tool->fTableName == name))
            continue;
        ScriptInterface si(fDoc, nullptr);
        // A disabled tool is explained in the status bar. An enabled one that beginner mode
        // excludes is passed over without a word.
        if (!tool->IsEnabled(&si))
            ExplainDisabledTool(tool);
        else if (!QuroGlobals::BeginnerMode || tool->IsBeginnerScript())
            ChooseTool(i, tool);
        // The first tool with the name settles the matter, even when it was refused.
        return;
    }
}

void MainLayer::ExplainDisabledTool(ToolScript* tool)
{
    if (!tool || !fDoc || !fStatusBar)
        return;
    ScriptInterface si(fDoc, nullptr);
    // The bone tools that add or delete bones work at frame 0 whatever the preference says.
    const bool bones = tool->fGroup == QuroAppString("/Windows/Tools/Bone=Bone");
    // Silent when the tool is enabled after all, or when the frame rule is not what disables it:
    // bone tools are always explained, other tools only while the interface reports drawing tools
    // as disabled.
    if (tool->IsEnabled(&si) || (!bones && !si.DisableDrawingTools()))
        return;
    // The text reads as the tool's label, a colon and the reason.
    RV_String text = tool->fUILabel;
    text += ": ";
    text += bones ? QuroAppString(
                        "/Windows/MainLayer/BoneToolsFrameZero=tools that add or delete bones "
                        "work at frame 0 only. Go to frame 0.")
                  : QuroAppString(
                        "/Windows/MainLayer/DrawingToolsFrameZero=tools that add or delete "
                        "points work at frame 0 only. Go to frame 0, or turn off \"Enable "
                        "drawing tools only on frame 0\" in Preferences.");
    fStatusBar->SetTextLeft(text);
}

void MainLayer::ChannelsChanged()
{
    // The same message that UpdateRelevantTools sends, for a change of channels while the tool
    // list stays the same.
    if (RV_DockingView* timeline = TimelinePalette())
        timeline->SendMessage(kToolsChangedMsg);
}

void MainLayer::UpdateRelevantTools()
{
    ScriptManager* manager = Quro::GetScriptManager();
    if (!manager)
        return;
    ScriptInterface si(fDoc, nullptr);
    // The manager rebuilds its list and tells whether it differs. The palettes are touched only on
    // a difference, but the check of the current tool further down runs either way.
    const bool changed = manager->UpdateRelevantTools(&si);
    ToolWnd* tools = Tools();
    if (changed && tools) {
        if (RV_DockingView* timeline = TimelinePalette())
            timeline->SendMessage(kToolsChangedMsg);
        tools->SetupToolbars();
        // A docked palette is drawn with this layer, so this layer's background is rebuilt. A
        // floating one has a window of its own, which must take the new size of the toolbars.
        if (tools->IsDocked()) {
            InitBackground();
            Refresh();
        } else if (RV_DockingWnd* floating = tools->FloatingWindow()) {
            // Read after SetupToolbars, which can change the palette's size, then given to both
            // the window and the palette so that they agree.
            const RV_Point size = tools->Shape();
            floating->SetShape(size.x, size.y);
            tools->SetShape(size.x, size.y);
            if (RV_Layer* layer = tools->Layer()) {
                layer->InitBackground();
                layer->Refresh();
            }
        }
    }
    // A current tool that has a button needs no more. One without is looked up by pointer in the
    // new list and chosen again under its new index, provided it is enabled there.
    if (!fCurTool || fCurTool->fButton)
        return;
    for (int i = 0; i < manager->fRelevantTools.Count(); ++i) {
        if (manager->fRelevantTools[i] != fCurTool)
            continue;
        if (fCurTool->IsEnabled(&si)) {
            if (tools)
                tools->SendMessage(kFirstToolMsg + i);
            else
                ActivateTool(fCurTool);
        }
        return;
    }
}

// 3008 Reset Tool, 3009 Reset All Tools, 3010 beginner mode.
void MainLayer::ToolCommand(int code)
{
    ScriptManager* manager = Quro::GetScriptManager();
    ScriptInterface si(fDoc, fCurView);
    switch (code) {
        case kResetToolMsg:
            if (fCurTool) {
                // The preferences are reset before the widgets are refreshed, or the options bar
                // would go on showing the old values.
                fCurTool->ResetPrefs();
                fCurTool->UpdateWidgets(&si);
            }
            return;
        case kResetAllToolsMsg:
            for (int i = 0; manager && i < manager->fTools.Count(); ++i)
                static_cast<ToolScript*>(manager->fTools[i])->ResetPrefs();
            // Only the current tool has widgets in the options bar, so one refresh is enough for
            // all the resets.
            if (fCurTool)
                fCurTool->UpdateWidgets(&si);
            return;
        case kBeginnerModeMsg:
            if (ToolWnd* tools = Tools()) {
                // The palette floats while its contents change and is docked again at the end,
                // whether or not it was docked before.
                if (tools->IsDocked())
                    tools->Float();
                // The mode flips before the list is rebuilt. SetupToolbars is then called
                // outright, because UpdateRelevantTools does so only when the list has changed.
                QuroGlobals::BeginnerMode = !QuroGlobals::BeginnerMode;
                UpdateRelevantTools();
                tools->SetupToolbars();
                tools->Dock(this, 3);
                // The tool current until now may be one that the new mode does not offer, so a
                // known one is asked for by name.
                ActivateToolByName("RV_TranslateLayer");
            } else {
                QuroGlobals::BeginnerMode = !QuroGlobals::BeginnerMode;
                UpdateRelevantTools();
            }
            Disenable();
            return;
        default:
            return;
    }
}

// ---------------------------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------------------------

void MainLayer::SendKeyToTool(int key, unsigned int modifiers)
{
    // Needs a current tool, which is used without a test: both callers check the document, the
    // view and the tool first.
    KeyEvent event;
    event.SetKey(fCurView, key, modifiers);
    ScriptInterface si(fDoc, fCurView);
    fCurTool->OnKeyDown(&si, &event);
    // The tool may have changed the document, so the palettes are drawn again after each key.
    SendMessage(kRedrawPalettesMsg);
}

void MainLayer::OnKeyDown(int key, unsigned int modifiers)
{
    // Bit 2 is Ctrl and bit 4 is Alt in the key table at the top.
    const bool command = (modifiers & 2) != 0;
    const bool option = (modifiers & 4) != 0;

    // Playback.
    if (fPlaying) {
        // A key that inserts a pose leaves playback running. Any other key stops it, and all but
        // the space bar then go on below: the right arrow stops playback and also steps a frame.
        if (ProcessPerformanceKey(key, modifiers))
            return;
        SendMessage(kStopPlaybackMsg);
        if (key == ' ') {
            // Marks the press as used up while the stopwatch stands still. Key repeats then cannot
            // start the watch, and OnKeyUp, which acts only on a running watch, does not start
            // playback again.
            fSpaceTap = true;
            fSpaceWatch.Stop();
            return;
        }
    } else if (key == ' ' && fDoc && !fSpaceTap && !fSpaceWatch.IsRunning()) {
        // Only the first press starts the watch. Repeats of a held key find fSpaceTap set, so the
        // time runs from the real press.
        fSpaceTap = true;
        fSpaceWatch.Start();
    }

    // A text field of the tool options has the focus.
    RV_View* focus = FocusView();
    if (focus && focus != fCurView) {
        // Return and Escape leave the field for the first view, which need not be the current one.
        // The key itself goes no further.
        if (key == kReturn || key == kEscape) {
            if (fViews[0])
                fViews[0]->Focus(true);
        } else {
            RV_Layer::OnKeyDown(key, modifiers);
        }
        // A space typed into the field started the watch above. Stopping it keeps the release from
        // toggling playback.
        fSpaceWatch.Stop();
        return;
    }

    // Tool shortcuts; the key goes on to the tool that becomes current.
    if (!option && !command && fDoc && key > 0 && key < 256)
        ChooseToolByShortcut(key);

    // Line width, through the style palette's width field.
    if (!command && (key == ']' || key == '[')) {
        // The bracket is consumed even when there is no style palette, so a tool does not see it
        // unless Ctrl is held.
        QuroWnd* wnd = MainWindow();
        if (auto* style = dynamic_cast<StyleWnd*>(wnd ? wnd->StyleWindow() : nullptr)) {
            if (key == ']')
                style->IncreaseLineWidth();
            else
                style->DecreaseLineWidth();
        }
        return;
    }

    // Key editing in the timeline.
    RV_DockingView* timeline = TimelinePalette();
    // Without a document or a timeline, Alt+C and the others are not consumed here and go on as
    // ordinary keys.
    if (option && fDoc && timeline && EditTimelineKeys(timeline, key))
        return;

    // Special keys.
    if (SpecialKey(key, modifiers, timeline))
        return;

    // The current tool, then the layer base.
    if (fDoc && fCurView && fCurTool && key != ' ') {
        // Delete and Backspace are kept from the tool away from frame 0 while drawing is limited
        // to that frame: with the preference on, Delete reaches the tool at frame 0 but not at
        // frame 12. The tracking tool is exempt. A withheld key still goes to the layer base.
        const bool withheld = (key == kDelete || key == kBackspace) && fDoc->CurFrame() != 0 &&
                              QuroGlobals::DisableDrawingToolsNonZero &&
                              !(fCurTool->fTableName == "RV_VideoTracking");
        if (!withheld)
            SendKeyToTool(key, modifiers);
    }
    // The base also gets keys the tool has already had, and the space bar, which is not sent to
    // the tool on a press.
    RV_Layer::OnKeyDown(key, modifiers);
}

// The first enabled tool of the current list whose shortcut is the key (any case) becomes current;
// a disabled one with that shortcut says why it is disabled.
void MainLayer::ChooseToolByShortcut(int key)
{
    ScriptManager* manager = Quro::GetScriptManager();
    if (!manager)
        return;
    // The caller has limited the key to 1 .. 255, the range tolower can take. The result is above
    // 0, so a tool whose shortcut is 0 does not match.
    const int lower = tolower(key);
    RV_ArrayList& list = manager->fRelevantTools;
    ScriptInterface si(fDoc, nullptr);
    // Keeps the first disabled match for an explanation in case no enabled tool shares the
    // shortcut. If the first of two tools on one key is disabled and the second enabled, the
    // second is chosen and nothing is said.
    ToolScript* refused = nullptr;
    bool chosen = false;
    for (int i = 0; i < list.Count() && !chosen; ++i) {
        auto* tool = static_cast<ToolScript*>(list[i]);
        if (tool->fShortcut != lower)
            continue;
        if (tool->IsEnabled(&si)) {
            ChooseTool(i, tool);
            chosen = true;
        } else if (!refused) {
            refused = tool;
        }
    }
    if (!chosen && refused)
        ExplainDisabledTool(refused);
}

// F5, the arrows, the page keys, Home, Escape, Tab, Return and zoom; true when the key was taken.
bool MainLayer::SpecialKey(int key, unsigned int modifiers, RV_DockingView* timeline)
{
    const bool command = (modifiers & 2) != 0;
    const bool option = (modifiers & 4) != 0;
    // Just the three low bits count, so the exact comparisons below are not upset by other flags.
    const unsigned mods = modifiers & 7;
    switch (key) {
        case kF5:
            // Alt wins whatever else is held. Other modifiers do nothing, but the key is still
            // consumed.
            if (option)
                ReloadScripts();
            else if (mods == 0)
                SendMessage(kAnimationPreviewMsg);
            return true;
        case kRight:
        case kLeft:
            // A plain arrow steps one frame, bit 1 alone jumps to the end or rewinds, and Ctrl
            // with Alt goes to a keyframe. Other combinations fall through to the current tool.
            // PlaybackCommand queues these codes while a tool is being dragged.
            if (fDoc && (mods == 0 || mods == 1 || mods == 6)) {
                const int step = key == kRight ? kStepForwardMsg : kStepBackMsg;
                const int far = key == kRight ? kJumpToEndMsg : kRewindMsg;
                const int keyframe = key == kRight ? kNextKeyframeMsg : kPrevKeyframeMsg;
                SendMessage(mods == 0 ? step : mods == 1 ? far : keyframe);
                return true;
            }
            break;
        case kPageDown:
        case kPageUp:
        case kMainlayerToolsEnd:
            // The timeline handles these keys itself and gets the full modifiers. They count as
            // taken even when there is no timeline.
            if (timeline)
                timeline->OnKeyDown(key, modifiers);
            return true;
        case kHome:
            if (fCurView)
                fCurView->ResetView(2);
            return true;
        case kEscape:
            if (fCurView)
                fCurView->ResetView((mods & 1) ? 1 : 0);
            return true;
        case kTab:
            // Tab with a modifier is consumed without effect.
            if (mods == 0)
                SendMessage(kSelectConnectedMsg);
            return true;
        case kReturn:
            // Return in an option field does not get here: OnKeyDown has already used it to leave
            // the field.
            SendMessage(kSelectNoneMsg);
            return true;
        case '=':
        case '-':
            // Without Ctrl, or without a view to zoom, both characters are left to the current
            // tool.
            if (command && fCurView) {
                if (key == '=')
                    fCurView->ZoomIn();
                else
                    fCurView->ZoomOut();
                return true;
            }
            break;
        default:
            break;
    }
    return false;
}

void MainLayer::OnKeyUp(int key, unsigned int modifiers)
{
    if (key != ' ') {
        RV_Layer::OnKeyUp(key, modifiers);
        return;
    }
    // A tap is a release less than a second after a press made while stopped: 0.4 s is a tap, 1.5
    // s a hold, which goes to the tool below. The watch does not run after a press that stopped
    // playback, so that release matches neither case.
    if (fDoc && !fPlaying && fSpaceWatch.IsRunning() && fSpaceWatch.ElapsedTime() < 1.0) {
        if (fDoc->CurFrame() != 0 || !KeepsSpaceTapAtFrameZero(fCurTool))
            SendMessage(kPlayStopMsg);
        fSpaceWatch.Stop();
        fSpaceTap = false;
        return;
    }
    // A hold reaches the tool here, on release, because the press cannot yet tell a tap from a
    // hold.
    if (fDoc && fCurView && fCurTool && fSpaceWatch.IsRunning())
        SendKeyToTool(' ', modifiers);
    // Reset on each release of the space bar, even when nothing was done. With fSpaceTap left set,
    // the next press would not start the watch.
    fSpaceWatch.Stop();
    fSpaceTap = false;
}

bool MainLayer::ProcessPerformanceKey(int key, unsigned int)
{
    QuroLayer* sel = fDoc ? fDoc->SelLayer() : nullptr;
    if (!sel)
        return false;
    // Pose keys are compared in upper case, so a typed "a" matches a pose stored under "A". Codes
    // outside 1 .. 255 stay as they are, since toupper cannot take them.
    const int upper = key > 0 && key < 256 ? toupper(key) : key;
    // The sound mixer's clock replaces the frame while it plays; it comes with the playback.
    const int frame = fDoc->CurFrame();
    // At most the first 128 poses are searched: with 200 poses, those from 128 on have no effect
    // here.
    const int count = sel->CountPoses() < 128 ? sel->CountPoses() : 128;
    for (int i = 0; i < count; ++i) {
        const int poseKey = sel->PoseKey(i);
        // A pose key of 0 means that no key is assigned. When two poses share a key, the first one
        // is inserted.
        if (poseKey != 0 && poseKey == upper) {
            sel->InsertPose(sel->PoseName(i), frame, true);
            return true;
        }
    }
    return false;
}

void MainLayer::ReloadScripts()
{
    // Brushes go off globally and in each view before ReleaseBrushes below lets them go.
    QuroGlobals::QualityFlags &= ~(QuroLayer::QUALITY_BRUSHES | QuroLayer::QUALITY_SHAPE_EFFECTS);
    for (QuroView* view : fViews) {
        if (view)
            view->SetQualityFlags(view->QualityFlags() & ~QuroLayer::QUALITY_BRUSHES);
    }
    // The reload replaces the tool scripts, so first the layer, the views and the options bar have
    // to let go of the current one.
    ActivateTool(nullptr);
    RV_LuaConsole::ShutdownConsole();
    if (ScriptManager* manager = Quro::GetScriptManager())
        manager->ReloadScripts();
    // The script menu is found by its position, so this index has to follow any change in the
    // order of the menu bar. It is emptied first, or the entries would appear twice.
    if (RV_Menu* scripts = fMenuBar ? fMenuBar->Menu(5) : nullptr) {
        scripts->RemoveAllItems();
        BuildScriptMenu(scripts);
    }
    if (Quro* app = dynamic_cast<Quro*>(RV_App::gApp)) {
        app->ReleaseBrushes();
        app->ArmBrushes();
    }
    // The first message changes the palette's state and the second puts it back.
    SendMessage(kToolsPaletteMsg);
    SendMessage(kToolsPaletteMsg);
    // Floating and docking the palette again keeps its bars, which still show the old scripts.
    if (ToolWnd* tools = Tools())
        tools->SetupToolbars();
    UpdateRelevantTools();
    Disenable();
}

// ---------------------------------------------------------------------------------------------
// File drops
// ---------------------------------------------------------------------------------------------

void MainLayer::OnFileDrop(const char* path, RV_Point, unsigned int)
{
    if (!path)
        return;
    // With no document the drop becomes an open command with the path as dropped. The kind of file
    // is not examined here.
    if (!fDoc) {
        RV_Message open(kFileOpenMsg);
        open.Set("path", path);
        SendMessage(&open);
        return;
    }
    // An image drop needs the layer palette, so it is asked for before the palette is looked up
    // below.
    QuroWnd* wnd = MainWindow();
    if (wnd && !wnd->LayerWindow())
        SendMessage(kLayersPaletteMsg);
    // The kind is judged from the original file, and its path is the one imported.
    const RV_Path original = RV_Path(path).OriginalFile();
    const RV_String super = original.Supertype();
    RV_String ext = original.Extension();
    // Lower case, so that a name ending in .OBJ matches too.
    ext.ToLower();
    int code = 0;
    if (super == "image") {
        auto* layers = dynamic_cast<LayerWnd*>(wnd ? wnd->LayerWindow() : nullptr);
        if (layers && CurView())
            layers->NewImageLayer(original);
        return;
    } else if (super == "video") {
        // The other kinds only pick a message code here and share the sending code at the end. An
        // image is handed straight to the layer palette instead.
        code = kImportMovieMsg;
    } else if (super == "audio") {
        code = kImportSoundMsg;
    } else if (ext == "obj" || ext == "ws3" || ext == "wsz") {
        code = kImportModelMsg;
    } else if (original.Type() == "application/x-vnd.rv_qurodoc") {
        code = kImportDocumentMsg;
    }
    if (code == 0) {
        // A drop the window takes without a word looks done: say why nothing came of it.
        RV_String reason = QuroWnd::UnreadableReason(original);
        // Taken before the reason is filled in: an empty reason means the file can be read but is
        // of no known kind, and then the alert also lists the kinds that work. Otherwise the
        // reason stands alone.
        const bool ofAKind = reason.IsEmpty();
        if (ofAKind)
            reason = QuroAppString("/Windows/Main/DropKindUnknown=This kind of file cannot be opened.");
        RV_Alert(Window(), 1, reason, original.Name(),
                 ofAKind ? QuroAppString("/Windows/Main/DropKinds=Drop images, movies, sounds, 3D models or "
                                         "Velmora documents.")
                         : nullptr,
                 QuroAppString("/Strings/OK=OK"), nullptr, nullptr);
        return;
    }
    RV_Message message(code);
    message.Set("path", static_cast<const char*>(original));
    // Documents are imported by the window when there is one. The other imports are handled by
    // this layer.
    if (code == kImportDocumentMsg && wnd)
        wnd->SendMessage(&message);
    else
        SendMessage(&message);
}

// ---------------------------------------------------------------------------------------------
// The top bar's Reset Tool menu
// ---------------------------------------------------------------------------------------------

void CtrlView::OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message)
{
    // The button is found as the third child, so adding a view before it would move the menu to
    // another control. The count is tested first because GetChild(2) needs three children.
    if (fResetMenu && CountChildren() > 2 && GetChild(2)->Frame().Contains(where) && Window()) {
        if (!fResetToolMenu) {
            // Built on the first press and kept for later ones. The two codes are those
            // ToolCommand handles.
            fResetToolMenu = std::make_unique<RV_Menu>("Reset Tool");
            fResetToolMenu->AddItem(QuroAppString("/Menus/ResetTool/ResetTool=Reset Tool"), 0, kResetToolMsg,
                                    0);
            fResetToolMenu->AddItem(QuroAppString("/Menus/ResetTool/ResetAllTools=Reset All Tools"), 0,
                                    kResetAllToolsMsg, 0);
        }
        // Set on each press rather than once at creation, so the commands go to the layer the bar
        // is in now.
        fResetToolMenu->SetHandler(Layer());
        // A copy, because ViewToWnd converts in place and the base class below still needs the
        // point in view coordinates.
        RV_Point at = where;
        ViewToWnd(at);
        fResetToolMenu->Go(Window(), at);
    }
    RV_View::OnMouseDown(where, button, modifiers, message);
}
