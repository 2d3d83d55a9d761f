// The main layer's menu bar: the nine menus in bar order, the recent files, the menu scripts and
// the content items of the Import sub-menu.
#include "src/mainlayer.h"

#include "lib_quro/quro_apptext.h"
#include "rv_base/rv_path.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_filelister.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_messagecodes.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_menubar.h"
#include "src/quro.h"
#include "src/quro_messagecodes.h"
#include "src/scripting/scriptmanager.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Caps the content items over all folders together, so their codes run from kFirstContentItemMsg
// to kFirstContentItemMsg + 8998. A larger cap lengthens that range, and it must not reach into
// codes used for other commands.
constexpr int kMaxContentItems = 8999;
// Caps the script items in the same way: the last one that can appear has the code
// kFirstMenuScriptMsg + 199.
constexpr int kMaxScriptItems = 200;

// One row of a menu table. code 0 is a separator; the negative codes mark the sub-menus.
struct MenuRow {
    // Outside the markers, this is the message code handed to the menu item. Since 0 and the
    // negative markers have their own meaning, a command in these tables needs a positive code.
    int code;
    const char* label;
    unsigned modifiers;  // 0 Ctrl, 1 Ctrl+Shift, 4 Ctrl+Alt
};
// BuildMenus tests for these three markers while it walks the File and View tables. AddRows does
// not know them and would add such a row as an ordinary item with a negative code, so a table
// holding one must not go through AddRows.
constexpr int kRecentSubMenu = -1;
constexpr int kImportSubMenu = -2;
constexpr int kDirectionSubMenu = -3;
// Ends each table. The loops have no other stop condition, so a table without this row would be
// read past its end.
constexpr int kEnd = -100;

// Each label is a lookup key, an equals sign and the English text. In command rows the text ends
// with one extra character, the shortcut key, or a space when there is none. "NewN" shows as New
// with the key N, and "Save As... " has no key. Sub-menu rows carry no extra character, because
// their text is used whole.
const MenuRow kFileMenu[] = {
    {kFileNewMsg, "/Menus/File/New=NewN", 0},
    {kFileOpenMsg, "/Menus/File/Open=Open...O", 0},
    {kRecentSubMenu, "/Menus/File/OpenRecent/OpenRecent=Open Recent", 0},
    {kFileCloseMsg, "/Menus/File/Close=CloseW", 0},
    {0, nullptr, 0},
    {kFileSaveMsg, "/Menus/File/Save=SaveS", 0},
    {kFileSaveAsMsg, "/Menus/File/SaveAs=Save As... ", 0},
    {kGatherMediaMsg, "/Menus/File/GatherMedia=Gather Media... ", 0},
    {0, nullptr, 0},
    {kProjectSettingsMsg, "/Menus/File/ProjectSettings=Project Settings...P", 1},
    {0, nullptr, 0},
    {kImportSubMenu, "/Menus/File/Import/Import=Import", 0},
    {0, nullptr, 0},
    {kFileRenderMsg, "/Menus/File/Preview=PreviewR", 0},
    {kExportAnimationMsg, "/Menus/File/ExportAnimation=Export Animation...E", 0},
    {kExportObjMsg, "/Menus/File/ExportOBJ=Export OBJ... ", 0},
    {kExportPovMsg, "/Menus/File/ExportPOV=Export POV... ", 0},
    {kUploadYouTubeMsg, "/Menus/File/UploadToYouTube=Upload To YouTube... ", 0},
    {kUploadFacebookMsg, "/Menus/File/UploadToFacebook=Upload To Facebook®... ", 0},
    {kBatchExportMsg, "/Menus/File/BatchExport=Batch Export...B", 0},
    // The Mac application menu's two commands, where a Linux desktop program has them.
    {0, nullptr, 0},
    {kQuitMsg, "/Menus/File/Quit=QuitQ", 0},
    {kEnd, nullptr, 0},
};

// These fixed rows follow the library content in the Import sub-menu, below a separator.
const MenuRow kImportItems[] = {
    {kImportDocumentMsg, "/Menus/File/Import/VelmoraObject=Velmora Object... ", 0},
    {kImportImageMsg, "/Menus/File/Import/Image=Image... ", 0},
    {kImportMovieMsg, "/Menus/File/Import/Movie=Movie... ", 0},
    {kImportArtworkMsg, "/Menus/File/Import/IllustratorFile=Adobe Illustrator File... ", 0},
    {kImportEpsMsg, "/Menus/File/Import/EPSFile=EPS File... ", 0},
    {kSelectTracingImageFileMsg, "/Menus/File/Import/TracingImage=Tracing Image... ", 0},
    {kImportSoundMsg, "/Menus/File/Import/AudioFile=Audio File... ", 0},
    {kImportModelMsg, "/Menus/File/Import/3DModel=OBJ 3D Model... ", 0},
    {kImportSceneMsg, "/Menus/File/Import/KorvuScene=Korvu Scene... ", 0},
    {kEnd, nullptr, 0},
};

// A key may appear twice across the tables only with different modifiers: Z with 0 is Undo and Z
// with 1 is Redo. Check all the tables before giving a new row a shortcut.
const MenuRow kEditMenu[] = {
    {kUndoMsg, "/Menus/Edit/Undo=UndoZ", 0},
    {kRedoMsg, "/Menus/Edit/Redo=RedoZ", 1},
    {0, nullptr, 0},
    {kCutMsg, "/Menus/Edit/Cut=CutX", 0},
    {kCopyMsg, "/Menus/Edit/Copy=CopyC", 0},
    {kPasteMsg, "/Menus/Edit/Paste=PasteV", 0},
    {kClearMsg, "/Menus/Edit/Clear=Clear ", 0},
    {0, nullptr, 0},
    {kSelectAllMsg, "/Menus/Edit/SelectAll=Select AllA", 0},
    {kSelectNoneMsg, "/Menus/Edit/SelectNone=Select None ", 0},
    {kSelectInverseMsg, "/Menus/Edit/SelectInverse=Select InverseI", 0},
    {kSelectConnectedMsg, "/Menus/Edit/SelectConnected=Select Connected ", 0},
    {0, nullptr, 0},
    {kPreferencesMsg, "/Menus/Edit/Preferences=Preferences...,", 0},
    {kEnd, nullptr, 0},
};

const MenuRow kDrawMenu[] = {
    {kInsertTextMsg, "/Menus/Draw/InsertText=Insert Text...T", 0},
    {0, nullptr, 0},
    {kSnapToGridMsg, "/Menus/Draw/SnapToGrid=Snap To Grid ", 0},
    {kResetLineWidthMsg, "/Menus/Draw/ResetLineWidth=Reset Line WidthL", 0},
    {kRandomLineWidthMsg, "/Menus/Draw/RandomLineWidth=Random Line Width...D", 0},
    {0, nullptr, 0},
    {kPeakMsg, "/Menus/Draw/Peak=PeakP", 0},
    {kSmoothMsg, "/Menus/Draw/Smooth=SmoothM", 0},
    {0, nullptr, 0},
    {kRaiseShapeMsg, "/Menus/Draw/RaiseShape=Raise Shape ", 0},
    {kLowerShapeMsg, "/Menus/Draw/LowerShape=Lower Shape ", 0},
    {kRaiseToFrontMsg, "/Menus/Draw/RaiseToFront=Raise To Front ", 0},
    {kLowerToBackMsg, "/Menus/Draw/LowerToBack=Lower To Back ", 0},
    {0, nullptr, 0},
    {kTraceImageMsg, "/Menus/Draw/TraceImage=Trace Image... ", 0},
    {0, nullptr, 0},
    {kHideShapeMsg, "/Menus/Draw/HideShape=Hide ShapeH", 1},
    {kShowAllShapesMsg, "/Menus/Draw/ShowAllShapes=Show All ShapesS", 1},
    {0, nullptr, 0},
    {kResetPointsMsg, "/Menus/Draw/ResetPoints=Reset Points ", 0},
    {kResetAllPointsMsg, "/Menus/Draw/ResetAllPoints=Reset All Points ", 0},
    {kEnd, nullptr, 0},
};

const MenuRow kBoneMenu[] = {
    {kReleasePointsMsg, "/Menus/Bone/ReleasePoints=Release Points ", 0},
    {kFlexiBindPointsMsg, "/Menus/Bone/FlexiBindPoints=Flexi-Bind Points ", 0},
    {0, nullptr, 0},
    {kReleaseLayerMsg, "/Menus/Bone/ReleaseLayer=Release Layer ", 0},
    {kFlexiBindLayerMsg, "/Menus/Bone/FlexiBindLayer=Flexi-Bind Layer ", 0},
    {0, nullptr, 0},
    {kHideControlledBonesMsg, "/Menus/Bone/HideControlledBones=Hide Controlled Bones ", 0},
    {0, nullptr, 0},
    {kTrackBoneToVideoMsg, "/Menus/Bone/TrackBoneToVideo=Track Bone To Video... ", 0},
    {0, nullptr, 0},
    {kFreezePoseMsg, "/Menus/Bone/FreezePose=Freeze PoseF", 0},
    {kResetBoneMsg, "/Menus/Bone/ResetBone=Reset Bone ", 0},
    {kResetAllBonesMsg, "/Menus/Bone/ResetAllBones=Reset All Bones ", 0},
    {kEnd, nullptr, 0},
};

const MenuRow kAnimationMenu[] = {
    {kAllowFrameSkippingMsg, "/Menus/Animation/AllowFrameSkipping=Allow Frame Skipping ", 0},
    {0, nullptr, 0},
    {kClearLayerAnimationMsg, "/Menus/Animation/ClearLayerAnimation=Clear Animation From Layer ", 0},
    {kClearDocumentAnimationMsg, "/Menus/Animation/ClearDocumentAnimation=Clear Animation From Document ", 0},
    {kResetAllChannelsMsg, "/Menus/Animation/ResetAllChannels=Reset All Layer Channels ", 0},
    {kSetLayerStartTimeMsg, "/Menus/Animation/SetLayerStartTime=Set Layer Start Time ", 0},
    {0, nullptr, 0},
    {kSelectAllKeyframesMsg, "/Menus/Animation/SelectAllKeyframes=Select All Keyframes ", 0},
    {kRescaleKeyframesMsg, "/Menus/Animation/RescaleKeyframes=Rescale Keyframes... ", 0},
    {kCopyCurrentFrameMsg, "/Menus/Animation/CopyCurrentFrame=Copy Current Frame... ", 0},
    {0, nullptr, 0},
    {kBlendMorphsMsg, "/Menus/Animation/BlendMorphs=Blend Morphs...B", 1},
    {0, nullptr, 0},
    {kTrackLayerToVideoMsg, "/Menus/Animation/TrackLayerToVideo=Track Layer To Video... ", 0},
    {0, nullptr, 0},
    {kNudgePhysicsObjectMsg, "/Menus/Animation/NudgePhysicsObject=Nudge Physics Object...N", 1},
    {0, nullptr, 0},
    {kMuteAudioMsg, "/Menus/Animation/MuteAudio=Mute Audio ", 0},
    {kRestartAudioTrackMsg, "/Menus/Animation/RestartAudioTrack=Restart Audio Track ", 0},
    {kAudioLevelMsg, "/Menus/Animation/AudioLevel=Audio Level... ", 0},
    {kEnd, nullptr, 0},
};

// The Direction row makes this table need its own loop in BuildMenus; its children come from
// kDirectionItems.
const MenuRow kViewMenu[] = {
    {kViewResetMsg, "/Menus/View/Reset=Reset ", 0},
    {kDirectionSubMenu, "/Menus/View/Direction/Direction=Direction", 0},
    {0, nullptr, 0},
    {kEnableGridMsg, "/Menus/View/EnableGrid=Enable GridG", 0},
    {kGridSettingsMsg, "/Menus/View/GridSettings=Grid Settings...G", 1},
    {kDisableGridSnappingMsg, "/Menus/View/DisableGridSnapping=Disable Grid Snapping ", 0},
    {kVideoSafeZonesMsg, "/Menus/View/VideoSafeZones=Video Safe ZonesF", 1},
    {kShowOutputOnlyMsg, "/Menus/View/ShowOutputOnly=Show Output OnlyJ", 0},
    {0, nullptr, 0},
    {kSelectTracingImageMsg, "/Menus/View/SelectTracingImage=Select Tracing Image...Y", 0},
    {kShowTracingImageMsg, "/Menus/View/ShowTracingImage=Show Tracing ImageU", 0},
    {0, nullptr, 0},
    {kStereoMsg, "/Menus/View/Stereo=Stereo2", 1},
    {kEnd, nullptr, 0},
};

const MenuRow kDirectionItems[] = {
    {kViewCameraMsg, "/Menus/View/Direction/Camera=Camera ", 0},
    {kViewFrontMsg, "/Menus/View/Direction/Front=Front ", 0},
    {kViewTopMsg, "/Menus/View/Direction/Top=Top ", 0},
    {kViewRightMsg, "/Menus/View/Direction/Right=Right ", 0},
    {kViewBackMsg, "/Menus/View/Direction/Back=Back ", 0},
    {kViewBottomMsg, "/Menus/View/Direction/Bottom=Bottom ", 0},
    {kViewLeftMsg, "/Menus/View/Direction/Left=Left ", 0},
    {kEnd, nullptr, 0},
};

const MenuRow kWindowMenu[] = {
    {kToolsPaletteMsg, "/Menus/Window/Tools=Tools ", 0},
    {kLayersPaletteMsg, "/Menus/Window/Layers=Layers ", 0},
    {kTimelinePaletteMsg, "/Menus/Window/Timeline=Timeline[", 0},
    {kStylePaletteMsg, "/Menus/Window/Style=Style]", 0},
    {kActionsWindowMsg, "/Menus/Window/Actions=ActionsK", 0},
    {kLibraryWindowMsg, "/Menus/Window/Library=LibraryL", 1},
    {kAudioRecordingWindowMsg, "/Menus/Window/AudioRecording=Audio Recording ", 0},
    {kKorvuPaletteMsg, "/Menus/Window/KorvuParameters=Korvu Parameters ", 0},
    {kEnd, nullptr, 0},
};

const MenuRow kHelpMenu[] = {
    {kQuickStartGuideMsg, "/Menus/Help/QuickStartGuide...=Quick Start Guide... ", 0},
    {kHelpMsg, "/Menus/Help/Help...=Help... ", 0},
    {kOpenContentLibraryMsg, "/Menus/Help/OpenContentLibrary=Open Content Library... ", 0},
    {kOnlineTutorialsMsg, "/Menus/Help/OnlineTutorials=Online Tutorials... ", 0},
    {kWelcomeScreenMsg, "/Menus/Help/WelcomeScreen=Welcome Screen... ", 0},
    {kDownloadBonusContentMsg, "/Menus/Help/DownloadBonusContentPack=Download Bonus Content Pack... ", 0},
    {0, nullptr, 0},
    {kAboutMsg, "/Menus/Help/AboutVelmoraPro=About Velmora Pro... ", 0},
    {kAboutScriptsMsg, "/Menus/Help/AboutScripts=About Scripts... ", 0},
    {0, nullptr, 0},
    {kBuyContentMsg, "/Menus/Help/BuyContent=Buy Content... ", 0},
    {kCheckForUpdatesMsg, "/Menus/Help/CheckForUpdates=Check For Updates... ", 0},
    {kEnd, nullptr, 0},
};

// Appends the rows in table order, up to kEnd. Separators go straight to the menu and commands
// pass through AddMenuItem, which splits off the shortcut character.
void AddRows(RV_Menu* menu, const MenuRow* rows)
{
    for (const MenuRow* row = rows; row->code != kEnd; ++row) {
        if (row->code == 0)
            menu->AddItem("", 0, 0, 0);
        else
            MainLayer::AddMenuItem(menu, QuroAppString(row->label), row->code, row->modifiers);
    }
}

// A folder entry that is itself a folder, not reached through a symbolic link (a link loop would
// recurse without end).
bool IsRealFolder(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Unlike IsRealFolder, this follows symbolic links, so a link counts when its target exists and a
// dangling link does not. Any failure of stat, such as a folder that may not be searched, also
// reads as absent.
bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Returns the text after the last dot in lower case, without the dot: "Tree.VLMR" gives "vlmr",
// "a.b.mov" gives "mov" and "Props" gives an empty string. BuildContentMenu relies on the empty
// result to pick out possible folders.
std::string LowerExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of non-ASCII names can have where char is signed.
    for (char& c : ext)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Cuts at the last dot only, so "walk.cycle.quro" becomes "walk.cycle". A name without a dot comes
// back whole.
std::string WithoutExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Items
// ---------------------------------------------------------------------------------------------

void MainLayer::AddMenuItem(RV_Menu* menu, const char* label, int code, unsigned int modifiers)
{
    // A null menu is ignored, and a null label becomes an empty text.
    if (!menu)
        return;
    std::string text = label ? label : "";
    char shortcut = 0;
    // Splits the last byte off as the shortcut: "UndoZ" becomes "Undo" with Z, and "Reset "
    // becomes "Reset" with none. A translated label must keep this extra character, and it must be
    // a single byte, or part of the visible text is cut off. Texts of one character or less stay
    // whole, which lets the "-" of an empty recent file slot through.
    if (text.size() > 1) {
        shortcut = text.back() == ' ' ? 0 : text.back();
        text.pop_back();
    }
    menu->AddItem(text.c_str(), shortcut, code, modifiers);
}

// ---------------------------------------------------------------------------------------------
// The bar
// ---------------------------------------------------------------------------------------------

void MainLayer::BuildMenus()
{
    fMenuBar = new RV_MenuBar();
    // The bar takes the width of this layer and keeps its own height.
    fMenuBar->SetShape(Shape().x, fMenuBar->Shape().y);

    RV_Menu* file = new RV_Menu(QuroAppString("/Menus/File/File=File"));
    // The File table is walked here rather than by AddRows because two of its rows open sub-menus
    // with contents of their own.
    for (const MenuRow* row = kFileMenu; row->code != kEnd; ++row) {
        if (row->code == kRecentSubMenu) {
            fRecentMenu = new RV_Menu(QuroAppString(row->label));
            // Creates the five slots once with consecutive codes. Later updates change only their
            // labels and enabled state, so the items themselves stay in place.
            for (int i = 0; i < 5; ++i)
                AddMenuItem(fRecentMenu, "-", kFirstRecentFileMsg + i, 0);
            file->AddSubMenu(QuroAppString(row->label), fRecentMenu);
        } else if (row->code == kImportSubMenu) {
            RV_Menu* import = new RV_Menu(QuroAppString(row->label));
            // The library content goes in while the sub-menu is still empty. Its alphabetical
            // insertion therefore sorts only among content entries, and the separator and fixed
            // rows stay below them.
            if (Quro* app = dynamic_cast<Quro*>(RV_App::gApp))
                BuildContentMenu(import, app->LibraryFolder());
            import->AddItem("", 0, 0, 0);
            AddRows(import, kImportItems);
            file->AddSubMenu(QuroAppString(row->label), import);
        } else if (row->code == 0) {
            file->AddItem("", 0, 0, 0);
        } else {
            AddMenuItem(file, QuroAppString(row->label), row->code, row->modifiers);
        }
    }
    // Needs fRecentMenu and its five items, so it can run only after the loop above.
    UpdateRecentFilesMenu();
    fMenuBar->AddMenu(file);

    // These four menus have no sub-menus, so a title and a table are enough. Their order here is
    // their order of insertion, after File and before Scripts.
    const struct {
        const char* title;
        const MenuRow* rows;
    } plain[] = {{"/Menus/Edit/Edit=Edit", kEditMenu},
                 {"/Menus/Draw/Draw=Draw", kDrawMenu},
                 {"/Menus/Bone/Bone=Bone", kBoneMenu},
                 {"/Menus/Animation/Animation=Animation", kAnimationMenu}};
    for (const auto& menu : plain) {
        RV_Menu* m = new RV_Menu(QuroAppString(menu.title));
        AddRows(m, menu.rows);
        fMenuBar->AddMenu(m);
    }

    // Filled from the loaded scripts instead of a table, so the script manager must have its list
    // ready before BuildMenus runs. Without a manager the menu is still added, but empty.
    RV_Menu* scripts = new RV_Menu(QuroAppString("/Menus/Scripts/Scripts=Scripts"));
    BuildScriptMenu(scripts);
    fMenuBar->AddMenu(scripts);

    RV_Menu* view = new RV_Menu(QuroAppString("/Menus/View/View=View"));
    // Same walk as for File, with Direction as the one sub-menu.
    for (const MenuRow* row = kViewMenu; row->code != kEnd; ++row) {
        if (row->code == kDirectionSubMenu) {
            RV_Menu* direction = new RV_Menu(QuroAppString(row->label));
            AddRows(direction, kDirectionItems);
            view->AddSubMenu(QuroAppString(row->label), direction);
        } else if (row->code == 0) {
            view->AddItem("", 0, 0, 0);
        } else {
            AddMenuItem(view, QuroAppString(row->label), row->code, row->modifiers);
        }
    }
    fMenuBar->AddMenu(view);

    RV_Menu* window = new RV_Menu(QuroAppString("/Menus/Window/Window=Window"));
    AddRows(window, kWindowMenu);
    fMenuBar->AddMenu(window);
    RV_Menu* help = new RV_Menu(QuroAppString("/Menus/Help/Help=Help"));
    AddRows(help, kHelpMenu);
    fMenuBar->AddMenu(help);

    // The bar is attached last, once all nine menus are in it.
    AddChild(fMenuBar);
    AddMenuBar(fMenuBar);
}

void MainLayer::UpdateRecentFilesMenu()
{
    // Before BuildMenus has made the sub-menu there is nothing to update.
    if (!fRecentMenu)
        return;
    for (int i = 1; i <= 5; ++i) {
        RV_String path;
        // The preference keys count from 1, RecentFile1 to RecentFile5, and the item codes below
        // follow the same count.
        const std::string key = "RecentFile" + std::to_string(i);
        // A missing application, a missing key and an empty path all make the slot count as
        // unused. The order of the tests matters, since gApp is checked before it is used.
        const bool present =
            RV_App::gApp && RV_App::gApp->Prefs()->Get(key.c_str(), &path) && !path.IsEmpty();
        if (present) {
            const RV_Path name = RV_Path(static_cast<const char*>(path)).Name();
            // With i from 1 to 5 this addresses codes 3300 to 3304. BuildMenus numbers the same
            // items from kFirstRecentFileMsg, so the two must agree: that constant has to be 3300.
            // The label is only the file name; the full path stays in the preferences.
            fRecentMenu->SetLabel(3299 + i, name);
        } else {
            fRecentMenu->SetLabel(3299 + i, "-");
        }
        // An unused slot remains visible as a disabled "-". Enabling is set on both paths, so a
        // slot that was empty before becomes usable again once it has a path.
        fRecentMenu->SetEnabled(3299 + i, present);
    }
}

void MainLayer::BuildScriptMenu(RV_Menu* menu)
{
    ScriptManager* manager = Quro::GetScriptManager();
    if (!menu || !manager)
        return;
    // Scripts from index 200 on get no item, which keeps the codes inside their range.
    const int count = std::min(manager->fMenuScripts.Count(), kMaxScriptItems);
    for (int i = 0; i < count; ++i) {
        // The cast is unchecked, so fMenuScripts must hold nothing but MenuScript objects.
        auto* script = static_cast<MenuScript*>(manager->fMenuScripts[i]);
        RV_Menu* target = menu;
        if (!script->fSubMenu.IsEmpty()) {
            // Looks for an existing sub-menu first, so scripts that name the same one share it.
            // The first script to name it creates it; a script with no sub-menu name goes directly
            // into the Scripts menu.
            target = menu->FindSubMenu(script->fSubMenu);
            if (!target) {
                target = new RV_Menu(script->fSubMenu);
                menu->AddSubMenuAlphabetically(script->fSubMenu, target);
            }
        }
        // The code carries the index in fMenuScripts, not the position in the menu. Script 7 gets
        // kFirstMenuScriptMsg + 7 wherever its label sorts, so reordering that list after the menu
        // is built would make items refer to other scripts.
        target->AddItemAlphabetically(script->fUILabel, 0, kFirstMenuScriptMsg + i, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Content items
// ---------------------------------------------------------------------------------------------

void MainLayer::BuildContentMenu(RV_Menu* menu, const char* folder)
{
    // A null or empty folder adds nothing.
    if (!menu || !folder || !*folder)
        return;
    RV_FileLister lister(folder, RV_FileLister::kSorted);
    std::string base = folder;
    // Entry names are appended directly to base, so it must end in exactly one added slash when
    // the caller gave none: "/lib" and "/lib/" both give "/lib/Tree.vlmr".
    if (base.back() != '/')
        base += '/';
    while (const char* entry = lister.GetNextFile()) {
        const std::string name = entry;
        const std::string path = base + name;
        const std::string ext = LowerExtension(name);
        const RV_Path asPath(path.c_str());
        const RV_String super = asPath.Supertype();
        // Documents are recognised by extension, media by the general type of the path. Anything
        // else is either a folder to descend into or is left out.
        const bool document = ext == "vlmr" || ext == "quro";
        const bool media = super == "video" || super == "audio" || super == "image";
        if (!document && !media) {
            // Only a name without an extension is tried as a folder, so a folder called
            // "Props.old" is not entered.
            if (ext.empty() && IsRealFolder(path)) {
                RV_Menu* sub = new RV_Menu(name.c_str());
                BuildContentMenu(sub, path.c_str());
                // The sub-menu is filled before it is attached, so a folder with nothing usable at
                // any depth leaves no empty entry. In that case it was never given to the parent
                // and is deleted here.
                if (sub->CountItems() > 0)
                    menu->AddSubMenuAlphabetically(name.c_str(), sub);
                else
                    delete sub;
            }
            continue;
        }
        // A PNG is taken for the thumbnail of a file with the same stem beside it and gets no
        // item. With Tree.vlmr and Tree.png in one folder, only Tree.vlmr is listed; Sky.png alone
        // is listed as an image.
        if (asPath.Type() == "image/png") {
            const std::string stem = base + WithoutExtension(name);
            bool thumbnail = false;
            for (const char* other : {".vlmr", ".quro", ".mov", ".jpg"})
                thumbnail = thumbnail || FileExists(stem + other);
            if (thumbnail)
                continue;
        }
        // At the cap the walk goes on but adds no more items. Folders visited after that come out
        // empty, and their sub-menus are deleted.
        if (static_cast<int>(fContentPaths.size()) >= kMaxContentItems)
            continue;
        // The code is the first content code plus the index the path is about to take in
        // fContentPaths. That list is a member, so numbering runs on through the recursion: if a
        // sub-folder used indexes 0 to 2, the next file in its parent gets index 3. Code and path
        // must be added together, or later items would open the wrong file.
        const int code = kFirstContentItemMsg + static_cast<int>(fContentPaths.size());
        // Enlarges the list before it is full, to 4 and then by doubling, so the push_back below
        // does not have to reallocate.
        if (fContentCodes.size() == fContentCodes.capacity())
            fContentCodes.reserve(std::max<size_t>(4, fContentCodes.capacity() * 2));
        fContentCodes.push_back(code);
        fContentPaths.emplace_back(path.c_str());
        // The name goes to the menu directly, because AddMenuItem would take its last letter as a
        // shortcut and show "Tree" as "Tre". Files that differ only in extension share a label but
        // keep separate codes.
        menu->AddItemAlphabetically(WithoutExtension(name).c_str(), 0, code, 0);
    }
}

void MainLayer::ChooseContentItem(int n)
{
    // n is the index in fContentPaths, that is, the item code less kFirstContentItemMsg. Values
    // outside the list are ignored.
    if (n < 0 || n >= static_cast<int>(fContentPaths.size()))
        return;
    const RV_Path& path = fContentPaths[n];
    const RV_String super = path.Supertype();
    // Document import is the default, which covers the vlmr and quro files; the three media types
    // replace it below.
    int code = kImportDocumentMsg;
    if (super == "video")
        code = kImportMovieMsg;
    else if (super == "audio")
        code = kImportSoundMsg;
    else if (super == "image")
        code = kImportImageMsg;
    // Sends the same command as the matching fixed Import item, with the path added so that the
    // receiver can tell which file was chosen.
    RV_Message message(code);
    message.Set("path", static_cast<const char*>(path));
    // Without a window the choice has no effect.
    if (RV_Wnd* wnd = Window())
        wnd->SendMessage(&message);
}
