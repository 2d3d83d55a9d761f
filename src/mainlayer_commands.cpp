// The main layer's command dispatch: content items, menu scripts, button tools and tool widgets,
// the Edit, Draw, Bone, Animation and View commands, the notifications 1000, 1002 and 1004, the
// menu states, the controls' states and the attaching of a document.
//
// HandleMessage(code)
//   11000 .. 19999    content item                           ChooseContentItem
//   3400 .. 3599      menu script (then on to the window, which ignores it)
//   3600 .. 3799      button tool; other tools on to the window, which activates them
//   -10000 .. -9000   the current tool's option widgets
//   the table below; every other code goes on to the window
// Codes the window hands back (1000, 1004, 1103, 1105, 3211, -1010, tool widgets) never go back to
// it, and neither do the commands whose dialogs or playback are not part of this build.
#include "src/mainlayer.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_math.h"
#include "rv_movieio/rv_soundmixer.h"
#include "rv_platform/rv_dockingview.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_messagecodes.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_menubar.h"
#include "rv_widgets/rv_popupdialog.h"
#include "rv_widgets/rv_textcontrol.h"
#include "rv_widgets/rv_toolbar.h"
#include "src/copyframedlog.h"
#include "src/ctrlview.h"
#include "src/genericprogress.h"
#include "src/gridsettingsdlog.h"
#include "src/motiontrackingdlog.h"
#include "src/nudgedlog.h"
#include "src/poseblenddlog.h"
#include "src/prefsdlog.h"
#include "src/quro.h"
#include "src/quro_messagecodes.h"
#include "src/quroview.h"
#include "src/qurownd.h"
#include "src/randomthickness.h"
#include "src/scalekeysdlog.h"
#include "src/scripting/rv_pkg_quro.h"
#include "src/scripting/scriptmanager.h"
#include "src/statusbar.h"
#include "src/stylewnd.h"
#include "src/textdlog.h"
#include "src/textobj.h"
#include "src/toolwnd.h"
#include "src/tracedlog.h"

#include <cmath>
#include <string>

namespace {

// The selection context of a command: the selected layer and its parts.
struct Context {
    // The pointers are borrowed from the document and looked up afresh for each command; a Context
    // owns nothing and lives no longer than the call that made it.
    QuroLayer* sel = nullptr;
    M_Mesh* mesh = nullptr;      // sel's mesh when sel is a vector layer
    M_Skeleton* skel = nullptr;  // sel's skeleton when sel is of a bone kind
    // Taken from the immediate parent alone: a bone layer further up the tree leaves this null.
    M_Skeleton* parentSkel = nullptr;
};

// With no document or no selected layer all four members stay null, so callers can test just the
// member they need instead of testing the document first.
Context ContextOf(QuroDoc* doc)
{
    Context c;
    if (!doc)
        return c;
    c.sel = doc->SelLayer();
    if (!c.sel)
        return c;
    if (c.sel->LayerType() == QuroLayer::LT_VECTOR)
        c.mesh = static_cast<MeshLayer*>(c.sel)->Mesh();
    // The cast is unchecked and rests on the kind test, as with the mesh above. IsCopyable() and
    // IsPasteable() ask for LT_BONE as well, so a skeleton here does not by itself mean that the
    // menus offer Copy.
    if (c.sel->IsBoneType())
        c.skel = static_cast<BoneLayer*>(c.sel)->Skeleton();
    QuroLayer* parent = c.sel->Parent();
    if (parent && parent->IsBoneType())
        c.parentSkel = static_cast<BoneLayer*>(parent)->Skeleton();
    return c;
}

// The playback codes the window hands back: HandleMessage takes them without effect.
bool MainlayerCommandsIsUnavailable(int code)
{
    return code == kUnlistedPlaybackMsg || code == kStopPlaybackMsg || code == kStepForwardMsg ||
           code == kPlaybackTickMsg;
}

// With nothing focused FocusView() is null, and dynamic_cast of a null pointer gives null, so that
// case reads as false.
bool TextFieldFocused(RV_Layer* layer)
{
    return dynamic_cast<RV_TextControl*>(layer->FocusView()) != nullptr;
}

// A skeleton read back from its own text, saved with the project version.
bool DuplicateSkeleton(M_Skeleton* from, M_Skeleton* to)
{
    // A failed open returns before anything is read, which leaves the target skeleton as the
    // caller made it. CopyPoints() relies on this: it ignores the result and looks at the number
    // of bones instead.
    RV_MemStream stream;
    if (stream.OpenWrite() != 0)
        return false;
    // The version is set before the first write, and the same stream is then read, so saving and
    // loading work from one version number.
    stream.SetVersion(gProjFileVersion);
    from->Save(&stream);
    stream.Rewind();
    return to->Load(&stream);
}

// A frame as the control bar's fields show it: SMPTE text when that setting is on, else the number.
void ShowFrameIn(RV_TextControl* field, QuroDoc* doc, int frame)
{
    // The current frame and the end frame both pass through here, which keeps the two fields in
    // the same notation. The cast picks the text form of SetValue() over the numeric one.
    if (QuroGlobals::UseSMPTE) {
        RV_String text;
        doc->FrameToSMPTE(frame, text);
        field->SetValue(static_cast<const char*>(text));
    } else {
        field->SetValue(frame);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Dispatch
// ---------------------------------------------------------------------------------------------

void MainLayer::HandleMessage(RV_Message* message)
{
    // The numbered ranges are tested first, then playback and the single commands, and last the
    // ranges that go to the command methods. A branch that does not return lets its code travel on
    // to the base class at the end.
    const int code = message->what;
    if (code >= kFirstContentItemMsg && code <= kLastContentItemMsg) {
        // The item's index is its distance from the first code, so 11005 chooses item 5.
        ChooseContentItem(code - kFirstContentItemMsg);
        return;
    }
    ScriptManager* manager = Quro::GetScriptManager();
    if (code >= kFirstMenuScriptMsg && code <= kLastMenuScriptMsg && fDoc && manager) {
        const int index = code - kFirstMenuScriptMsg;
        // Codes past the end of the list run nothing: with five scripts loaded, 3404 runs the last
        // one and 3405 is ignored here. There is no return after the run, so the code still
        // reaches the base class.
        if (index < manager->fMenuScripts.Count()) {
            ScriptInterface si(fDoc, fCurView);
            static_cast<MenuScript*>(manager->fMenuScripts[index])->Run(&si);
            // The script may have changed anything in the document, so the document is refreshed
            // first and the views and palettes are redrawn from the result.
            fDoc->Refresh();
            SendMessage(kRedrawViewsMsg);
            SendMessage(kRedrawPalettesMsg);
        }
    }
    if (code >= kFirstToolMsg && code <= kLastToolMsg && fDoc && manager) {
        const int index = code - kFirstToolMsg;
        // An index past the list gives a null tool, which is treated like a tool that is not a
        // button: the code falls through and ends at the base class.
        auto* tool = index < manager->fRelevantTools.Count()
                         ? static_cast<ToolScript*>(manager->fRelevantTools[index])
                         : nullptr;
        if (tool && tool->fButton) {
            ScriptInterface si(fDoc, fCurView);
            tool->Run(&si);
            SendMessage(kRedrawViewsMsg);
            SendMessage(kRedrawPalettesMsg);
            // A button tool has done its whole work by running once. Without this return the code
            // would go on to the window, which would activate the tool as well.
            return;
        }
    }
    // The return stands outside the inner test, so a widget code that arrives with no document,
    // tool or view is dropped here and does not reach the window.
    if (code >= kFirstScriptWidgetMsg && code <= kLastScriptWidgetMsg) {
        if (fDoc && fCurTool && fCurView) {
            ScriptInterface si(fDoc, fCurView);
            fCurTool->HandleMessage(&si, fCurView, code);
            SendMessage(kRedrawViewsMsg);
        }
        return;
    }
    // Playback gets the first chance at the message. What it declines among the playback codes is
    // then stopped by the test further down, so the order of the two matters.
    if (PlaybackCommand(message))
        return;
    if (code == kPreferencesMsg) {
        OpenPreferences(message);
        return;
    }
    if (MainlayerCommandsIsUnavailable(code))
        return;
    if (code == kTraceImageMsg) {
        QuroLayer* sel = fDoc ? fDoc->SelLayer() : nullptr;
        // The layer's kind is tested before the dialog is built because the cast to ImageLayer is
        // unchecked.
        if (sel && sel->LayerType() == QuroLayer::LT_IMAGE) {
            (new TraceDlog(fDoc, static_cast<ImageLayer*>(sel), Window()))->DoModal();
            // The dialog hides itself before it traces, while the main window is still locked by
            // its run: the desktop gives the keys to no view of ours, so they are taken back here.
            if (RV_Wnd* wnd = Window()) {
                wnd->SetFocus();
                wnd->SendMessage(kFocusEditViewMsg);
            }
        }
        return;
    }
    if (code == kTrackBoneToVideoMsg || code == kTrackLayerToVideoMsg) {
        // fDoc is tested again after the call because the tracking step can run for a while with
        // its own window; RecomputeFrame() uses the document without a test of its own.
        if (fDoc &&
            ApplyMotionTrackingPoints(fDoc, Window(), code == kTrackBoneToVideoMsg ? 1 : 0) == MSG_OK &&
            fDoc) {
            RecomputeFrame();
            RedrawEditViews();
            SendMessage(kRedrawPalettesMsg);
        }
        return;
    }

    switch (code) {
        // Selection changes end with this message: Disenable() brings the controls in line with
        // the new state, then the current view is focused and the Style window redrawn.
        case kRefreshInterfaceMsg:
            Disenable();
            if (fCurView)
                fCurView->Focus(true);
            if (QuroWnd* wnd = MainWindow()) {
                if (RV_DockingView* style = wnd->StyleWindow())
                    style->SendMessage(kRedrawPalettesMsg);
            }
            return;
        case kRedrawOtherViewsMsg:
            // The current view is skipped, and a slot in fViews may be empty.
            for (QuroView* view : fViews) {
                if (view && view != fCurView)
                    view->DrawMe();
            }
            return;
        case kFrameChangedMsg:
            FrameChanged();
            return;
        case kSingleViewMsg:
        case kSideBySideViewMsg:
        case kOverUnderViewMsg:
        case kFourWayViewMsg:
            // The four codes are consecutive and become the layout numbers 1 to 4. This is a
            // layout, not a count of views: over/under gives 3. OnFileOpen() passes 1 directly for
            // the single view.
            CreateViewports(code - kSingleViewMsg + 1);
            InitBackground();
            Refresh();
            return;
        case kPathsBoxMsg: {
            // One bit changes and the other quality flags are kept: 0x005 with the box ticked
            // becomes 0x007, and unticking it gives 0x005 again. Disenable() goes the other way
            // and sets the box from the flags.
            int flags = QualityFlags();
            if (fPathsCheckBox->Value())
                flags |= 0x002;
            else
                flags &= ~0x002;
            SetQualityFlags(flags);
            SendMessage(kRedrawViewsMsg);
            return;
        }
        case kResetToolMsg:
        case kResetAllToolsMsg:
        case kBeginnerModeMsg:
            ToolCommand(code);
            return;
        default:
            break;
    }
    // This test and the ones below depend on each group of commands being numbered in one unbroken
    // run. A new code placed inside a run is sent to that group's method whether or not the method
    // has a case for it.
    if (code >= kUndoMsg && code <= kSelectConnectedMsg) {
        if (code == kCutMsg || code == kCopyMsg)
            CopyPoints(message, code == kCutMsg);
        else if (code == kPasteMsg)
            Paste(message);
        else
            SelectCommand(code);
        return;
    }
    if (code >= kInsertTextMsg && code <= kResetAllPointsMsg) {
        // The mesh is null when there is no document or the selected layer is not a vector layer.
        // DrawCommand() returns on a null mesh, and that is what lets it use fDoc without a test.
        DrawCommand(code, ContextOf(fDoc).mesh);
        return;
    }
    if (code >= kReleasePointsMsg && code <= kResetAllBonesMsg) {
        BoneCommand(code);
        return;
    }
    if (code >= kAllowFrameSkippingMsg && code <= kAudioLevelMsg) {
        AnimationCommand(code);
        return;
    }
    if (code >= kViewResetMsg && code <= kStereoMsg) {
        ViewCommand(code);
        return;
    }
    RV_Layer::HandleMessage(message);
}

void MainLayer::OpenPreferences(RV_Message* message)
{
    auto* dialog = new PrefsDlog(Window());
    // When the message carries no tab, Get() fails and the dialog opens on the tab it chose
    // itself.
    int tab = 0;
    if (message->Get("ActivateTab", &tab))
        dialog->ActivateTab(tab);
    dialog->DoModal();
    // The status bar goes where the setting now says, whatever the dialog's result.
    if (fStatusBar && fToolOptionsBar) {
        // At the top the bar sits one pixel under the tool options; at the bottom it is placed by
        // its own height. In a layer 800 high, a bar 20 high goes to 780, while a tool options bar
        // ending at 60 puts it at 61.
        const int top = QuroGlobals::TopStatusBar ? fToolOptionsBar->Frame().bottom + 1
                                                  : Shape().y - fStatusBar->Shape().y;
        fStatusBar->SetLocation(0, top);
    }
    // The size is passed as both old and new: nothing has been resized, but the layout has to run
    // again so that the other parts make room for the status bar in its new place.
    OnResize(Shape(), Shape());
    Refresh();
}

// Call this before the first change, while the layer still holds the state to return to, and only
// with a document attached. A null layer is passed when the change covers the whole document, as
// in clearing all animation.
void MainLayer::RecordUndo(QuroLayer* layer)
{
    fDoc->PrepUndo(layer);
    fDoc->SetDirty();
}

// Goes to frame 0 and back so that everything shown at the current frame is evaluated again after
// keys were changed behind it. The caller must have a document; at frame 0 both steps set 0.
void MainLayer::RecomputeFrame()
{
    const int frame = fDoc->CurFrame();
    fDoc->SetCurFrame(0);
    fDoc->SetCurFrame(frame);
}

// ---------------------------------------------------------------------------------------------
// Edit
// ---------------------------------------------------------------------------------------------

void MainLayer::CopyPoints(RV_Message* message, bool cut)
{
    // While a text field has the focus the geometry is left alone, so a Cut meant for the text
    // cannot remove points or bones.
    if (!fDoc || TextFieldFocused(this))
        return;
    const Context c = ContextOf(fDoc);
    M_Mesh* mesh = c.mesh;
    void* pointer = nullptr;
    // A sender may name a mesh of its own, which then takes the place of the selected layer's. An
    // absent or null pointer keeps the selection.
    if (message->GetPtr("mesh", &pointer) && pointer)
        mesh = static_cast<M_Mesh*>(pointer);
    bool alternate = false;
    // Chooses between the two point clipboards; without the entry it is the main one. Bones have a
    // single clipboard and ignore it.
    message->Get("alternate", &alternate);
    const int frame = fDoc->CurFrame();

    // The whole mesh is duplicated through a stream and the duplicate is then cut down to the
    // selection, so the layer's own mesh is not touched. Edges go first, then points, then groups.
    if (mesh) {
        M_Mesh copy;
        RV_MemStream stream;
        if (stream.OpenWrite() == 0) {
            stream.SetVersion(gProjFileVersion);
            mesh->Save(&stream);
            stream.Rewind();
            // True is for reading into a fresh mesh; Paste() passes false, since its mesh already
            // has content that must stay.
            copy.Load(&stream, true);
        }
        // The index advances only past a curve whose segments are all selected. After an edge is
        // deleted the same index is looked at again, because the curve there may have been
        // shortened, split or replaced by the next one. Each such pass removes one unselected
        // edge, so the loop ends.
        for (int curve = 0; curve < copy.GetNumCurves();) {
            M_Curve* crv = copy.GetCurve(curve);
            int unselected = -1;
            for (int s = 0; crv && s < crv->GetNumSegments() && unselected < 0; ++s) {
                if (!crv->IsSegmentSelected(s))
                    unselected = s;
            }
            if (unselected < 0)
                ++curve;
            else
                copy.DeleteEdge(curve, unselected, frame);
        }
        // Runs backwards so that deleting a point cannot shift the index of one still to be
        // visited.
        for (int i = copy.GetNumPoints() - 1; i >= 0; --i) {
            M_Point* point = copy.GetPoint(i);
            // A value of 0 or more names a bone of the skeleton the points came from, which means
            // nothing in the layer they are pasted into, so it becomes -1, unbound. The flexible
            // binding, -2, names no bone and is kept.
            if (point->fParent >= 0)
                point->fParent = -1;
            if (!point->fSelected)
                copy.DeletePoint(i);
        }
        for (int g = copy.GetNumGroups() - 1; g >= 0; --g)
            copy.DeleteGroup(g);
        // With nothing selected the clipboard keeps its earlier content and a Cut removes nothing.
        if (copy.GetNumPoints() > 0) {
            RV_MemStream* clipboard = PointClipboard(alternate);
            // The stream is opened once, at the first copy, and rewound for each later one. Its
            // being open also serves as the sign that there is something to paste, so it must not
            // be opened before there are points to save.
            if (!clipboard->IsOpen()) {
                clipboard->OpenWrite();
                clipboard->SetVersion(gProjFileVersion);
            }
            clipboard->Rewind();
            copy.Save(clipboard);
            // The removal comes after the copy has been saved, and goes through the Clear command,
            // which deletes from the selected layer.
            if (cut)
                SendMessage(kClearMsg);
        }
        RedrawEditViews();
        SendMessage(kRefreshInterfaceMsg);
    }
    // A separate test, not an else: when the message names a mesh while a bone layer is selected,
    // both the points and the bones are copied.
    if (c.skel) {
        M_Skeleton copy;
        DuplicateSkeleton(c.skel, &copy);
        // The matrices are brought up to date while the hierarchy is still whole, ahead of the
        // deletions below.
        for (int i = 0; i < copy.GetNumBones(); ++i)
            copy.UpdateBoneMatrix(i);
        for (int i = 0; i < copy.GetNumBones();) {
            if (!copy.GetBone(i)->fSelected) {
                copy.DeleteBone(i, 0);
                i = 0;
            } else {
                ++i;
            }
        }
        // The same rule as for points: an empty result leaves the bone clipboard as it was, and
        // the stream is opened at the first real copy.
        if (copy.GetNumBones() > 0) {
            if (!fBoneClipboard.IsOpen()) {
                fBoneClipboard.OpenWrite();
                fBoneClipboard.SetVersion(gProjFileVersion);
            }
            fBoneClipboard.Rewind();
            copy.Save(&fBoneClipboard);
            if (cut)
                SendMessage(kClearMsg);
        }
        RedrawEditViews();
        SendMessage(kRefreshInterfaceMsg);
    }
    if (cut)
        SendMessage(kRedrawPalettesMsg);
}

void MainLayer::Paste(RV_Message* message)
{
    if (!fDoc || TextFieldFocused(this))
        return;
    // An abbreviated paste does little more than load the clipboard: no undo step, no change of
    // selection, no relinking of styles, no change of tool and no redrawing.
    bool abbreviated = false;
    message->Get("abbreviatedPaste", &abbreviated);
    bool alternate = false;
    message->Get("alternate", &alternate);
    const Context c = ContextOf(fDoc);
    if (c.mesh) {
        // Loading may bring in the setting stored with the copied points, so the mesh's own is
        // remembered here and put back after the load.
        const int interpretation = c.mesh->CurveInterpretation();
        RV_MemStream* clipboard = PointClipboard(alternate);
        if (clipboard->IsOpen()) {
            if (!abbreviated) {
                // Undo is recorded first, then the old selection is dropped. The copied points
                // were selected when they were saved, so afterwards the translate tool moves what
                // was pasted and not what was there before.
                RecordUndo(c.sel);
                SendMessage(kSelectNoneMsg);
            }
            clipboard->Rewind();
            c.mesh->Load(clipboard, false);
        }
        c.mesh->SetCurveInterpretation(interpretation);
        if (!abbreviated) {
            // Comes after the load so that the pasted shapes are included.
            fDoc->RelinkStyles();
            ActivateToolByName("RV_TranslatePoints");
            RedrawEditViews();
        }
    } else if (c.skel && fBoneClipboard.IsOpen()) {
        if (!abbreviated) {
            RecordUndo(c.sel);
            SendMessage(kSelectNoneMsg);
        }
        fBoneClipboard.Rewind();
        c.skel->Load(&fBoneClipboard);
        if (!abbreviated) {
            // As with points, the pasted bones can be moved straight away with the tool activated
            // here.
            ActivateToolByName("RV_TranslateBone");
            RedrawEditViews();
        }
    }
    if (!abbreviated)
        SendMessage(kRedrawPalettesMsg);
}

void MainLayer::SelectCommand(int code)
{
    if (code == kUndoMsg || code == kRedoMsg) {
        // With no document or nothing to restore the method leaves before touching sound, focus or
        // views, so an idle Undo has no side effects.
        if (!fDoc || !(code == kUndoMsg ? fDoc->IsUndoable() : fDoc->IsRedoable()))
            return;
        // The sound tracks and the focus are given up before the restore, so that neither still
        // refers to what the document held before it.
        if (fSoundMixer)
            fSoundMixer->RemoveAllTracks();
        SetFocus(nullptr);
        if (code == kUndoMsg)
            fDoc->Undo();
        else
            fDoc->Redo();
        // The restored picture is on the screen before the palettes rebuild, which on a large
        // document takes longer than the restore and would hold the repaint back until it ends.
        RedrawEditViews();
        PresentNow();
        // The layer-change handling draws the views again once the tools follow the restored layer.
        SendMessage(kSelectedLayerChangedMsg);
        SendMessage(kRedrawPalettesMsg);
        return;
    }
    // Deletion is left to the key handling instead of being written out again here. Cut arrives by
    // this way too, through the message that CopyPoints() sends.
    if (code == kClearMsg) {
        OnKeyDown(-5, 0);
        return;
    }
    // With a text field focused the command is turned into a key press for the base class, so that
    // the text is selected and not the points or bones behind it.
    if (code == kSelectAllMsg && TextFieldFocused(this)) {
        RV_Layer::OnKeyDown('a', 2);
        return;
    }
    const Context c = ContextOf(fDoc);
    if (c.mesh) {
        switch (code) {
            case kSelectAllMsg:
                c.mesh->SelectAll();
                break;
            case kSelectNoneMsg:
                c.mesh->SelectNone();
                break;
            case kSelectInverseMsg:
                c.mesh->SelectInverse();
                break;
            // The default takes every remaining code of the range, not just Select Connected. A
            // command added to the range needs its own case before this point, here and in the
            // bone switch below.
            default:
                c.mesh->SelectConnected();
                break;
        }
        RedrawEditViews();
        SendMessage(kRefreshInterfaceMsg);
    }
    if (c.skel) {
        switch (code) {
            case kSelectAllMsg:
                c.skel->SelectAll();
                break;
            case kSelectNoneMsg:
                c.skel->SelectNone();
                break;
            case kSelectInverseMsg:
                c.skel->SelectInverse();
                break;
            default:
                c.skel->SelectConnected();
                break;
        }
        RedrawEditViews();
        SendMessage(kRefreshInterfaceMsg);
    }
}

// ---------------------------------------------------------------------------------------------
// Draw
// ---------------------------------------------------------------------------------------------

void MainLayer::InsertText(M_Mesh* mesh)
{
    TextDlog* dialog = new TextDlog(fDoc, Window());
    // A cancelled dialog returns before undo is recorded, so it leaves neither an undo step nor a
    // changed document.
    if (dialog->DoModal() != MSG_OK)
        return;
    TextObj builder(mesh, fDoc->CurFrame(), -1);
    RV_Wnd* wnd = Window();
    if (wnd) {
        wnd->AddLayer(new GenericProgress(QuroAppString("/Windows/MainLayer/InsertText=Insert Text"), wnd));
        // The text is built here on the event thread, so the window lock stays as it is: the
        // command may also come from a script, which holds no lock to give up.
        wnd->Redraw(wnd->Bounds());
    }
    // Recorded at the last moment before the mesh changes. The text, font and fill choices are
    // then read from QuroGlobals and not from the dialog object.
    RecordUndo(fDoc->SelLayer());
    builder.CreateTextObject(QuroGlobals::InsertText_FontName.Buffer(), QuroGlobals::InsertText_Text.Buffer(),
                             fDoc->Height(), QuroGlobals::InsertText_Fill, QuroGlobals::InsertText_Stroke,
                             QuroGlobals::InsertText_OneFill, QuroGlobals::InsertText_CenterH, 0,
                             GenericProgressProc);
    fDoc->Refresh();
    RedrawEditViews();
    SendMessage(kRedrawPalettesMsg);
}

// A mesh handed in here belongs to the selected layer, so a non-null one also means that there is
// a document and a selection. The cases below use fDoc and the layer on that basis.
void MainLayer::DrawCommand(int code, M_Mesh* mesh)
{
    if (!mesh)
        return;
    QuroLayer* sel = fDoc->SelLayer();
    const int frame = fDoc->CurFrame();
    // Read once for the loops below, none of which adds or removes a point.
    const int points = mesh->GetNumPoints();
    switch (code) {
        case kInsertTextMsg:
            InsertText(mesh);
            return;
        case kRandomLineWidthMsg:
            if (sel && sel->LayerType() == QuroLayer::LT_VECTOR) {
                (new RandomThickness(fDoc, Window()))->DoModal();
                SendMessage(kRedrawPalettesMsg);
            }
            return;
        case kSnapToGridMsg: {
            // With the grid off the command stops before recording undo, so no empty undo step
            // appears.
            if (!QuroGlobals::GridOn)
                return;
            RecordUndo(sel);
            ScriptInterface si(fDoc, fCurView);
            for (int i = 0; i < points; ++i) {
                M_Point* p = mesh->GetPoint(i);
                // Snapping moves the point's position in place. The keyframe added after the loop
                // then stores the new positions in the animation at the layer's own frame; without
                // it they would be mere working values.
                if (p->fSelected)
                    si.SnapToGrid(p->fPos);
            }
            si.AddPointKeyframe(si.fLayerFrame);
            RedrawEditViews();
            SendMessage(kRedrawPalettesMsg);
            return;
        }
        case kResetLineWidthMsg:
            RecordUndo(sel);
            for (int i = 0; i < points; ++i) {
                M_Point* p = mesh->GetPoint(i);
                // Away from frame 0 the width goes back to its value there: with 0.5 at frame 0
                // and 0.9 at frame 24, a reset at 24 stores 0.5. At frame 0 there is no earlier
                // value to go back to, so -1 is stored.
                if (p->fSelected)
                    p->fWidth.SetValue(frame, frame != 0 ? p->fWidth.GetValue(0) : -1.0f);
            }
            RedrawEditViews();
            SendMessage(kRedrawPalettesMsg);
            return;
        case kPeakMsg:
        case kSmoothMsg:
            RecordUndo(sel);
            for (int i = 0; i < points; ++i) {
                M_Point* p = mesh->GetPoint(i);
                // Both commands write one fixed value at the current frame, whatever curvature
                // each point had: 0.001 for Peak and 0.3 for Smooth.
                if (p->fSelected)
                    p->SetCurvature(code == kPeakMsg ? 0.001f : 0.3f, frame);
            }
            RedrawEditViews();
            SendMessage(kRedrawPalettesMsg);
            return;
        case kRaiseShapeMsg:
        case kLowerShapeMsg:
        case kRaiseToFrontMsg:
        case kLowerToBackMsg: {
            // Only one shape is moved, the selected one with the highest index, because the loop
            // keeps the last match. With shapes 1 and 3 selected, shape 3 moves and shape 1 stays
            // where it is.
            int top = -1;
            for (int i = 0; i < mesh->GetNumShapes(); ++i) {
                if (mesh->GetShape(i)->fSelected)
                    top = i;
            }
            // Nothing selected leaves -1, and the command ends before an undo step is made.
            if (top < 0)
                return;
            RecordUndo(sel);
            // Each pair shares one call; the second argument tells a move all the way to the end
            // from a single step.
            if (code == kRaiseShapeMsg || code == kRaiseToFrontMsg)
                mesh->RaiseShape(top, code == kRaiseToFrontMsg);
            else
                mesh->LowerShape(top, code == kLowerToBackMsg);
            RedrawEditViews();
            return;
        }
        case kHideShapeMsg:
        case kShowAllShapesMsg:
            RecordUndo(sel);
            // Hiding adds to what is already hidden and touches the selected shapes alone, while
            // Show All ignores the selection.
            for (int i = 0; i < mesh->GetNumShapes(); ++i) {
                M_Shape* shape = mesh->GetShape(i);
                if (code == kShowAllShapesMsg)
                    shape->fHidden = false;
                else if (shape->fSelected)
                    shape->fHidden = true;
            }
            RedrawEditViews();
            return;
        case kResetPointsMsg:
        case kResetAllPointsMsg:
            RecordUndo(sel);
            for (int i = 0; i < points; ++i) {
                M_Point* p = mesh->GetPoint(i);
                // The position at frame 0 is written at the layer's own frame, which can differ
                // from the document's when the layer has a timing offset. A point at 0.2 on frame
                // 0 and 0.7 now is back at 0.2 here, with its keys at other frames unchanged.
                if (code == kResetAllPointsMsg || p->fSelected)
                    p->SetPos(p->fAnimPos.GetValue(0), sel->CurFrame());
            }
            RedrawEditViews();
            SendMessage(kRedrawPalettesMsg);
            return;
        default:
            return;
    }
}

// ---------------------------------------------------------------------------------------------
// Bone
// ---------------------------------------------------------------------------------------------

void MainLayer::BoneCommand(int code)
{
    const Context c = ContextOf(fDoc);
    switch (code) {
        case kReleasePointsMsg:
        case kFlexiBindPointsMsg:
            // Binding needs a vector layer placed directly under a bone layer. Anything else
            // leaves before undo is recorded.
            if (!c.mesh || !c.parentSkel)
                return;
            RecordUndo(c.sel);
            for (int i = 0; i < c.mesh->GetNumPoints(); ++i) {
                M_Point* p = c.mesh->GetPoint(i);
                // The two negative values are markers and not bone indices: -1 releases the point
                // and -2 gives it the flexible binding. CopyPoints() depends on the same
                // convention when it clears values from 0 up.
                if (p->fSelected)
                    p->fParent = code == kReleasePointsMsg ? -1 : -2;
            }
            for (int i = 0; i < c.parentSkel->GetNumBones(); ++i) {
                if (M_Bone* bone = c.parentSkel->GetBone(i))  // a deleted bone leaves an empty slot
                    bone->fSelected = false;
            }
            RedrawEditViews();
            return;
        case kReleaseLayerMsg:
        case kFlexiBindLayerMsg:
            if (!c.sel)
                return;
            RecordUndo(c.sel);
            // The same two values as for points, applied to the layer as a whole.
            c.sel->SetLayerParentBone(code == kReleaseLayerMsg ? -1 : -2);
            RedrawEditViews();
            return;
        case kHideControlledBonesMsg:
            QuroGlobals::HideControlledBones = !QuroGlobals::HideControlledBones;
            RedrawEditViews();
            return;
        case kFreezePoseMsg:
        case kResetBoneMsg:
        case kResetAllBonesMsg:
            if (!c.sel)
                return;
            RecordUndo(c.sel);
            // Freezing takes every bone, whatever is selected. Resetting takes the selected bones
            // for the single command and all of them for the other.
            if (code == kFreezePoseMsg)
                KeyframeBone(false);
            else
                ResetBone(code == kResetBoneMsg);
            RedrawEditViews();
            SendMessage(kRedrawPalettesMsg);
            return;
        default:
            return;
    }
}

// Both act on the bones of a bone layer away from frame 0, then recompute the frame: a key at
// the layer's frame for the angle, and for the position and scale only once they are animated.
template <typename Act>
void MainLayer::ForEachPosedBone(bool selectedOnly, Act act)
{
    // These conditions are tested here once for both callers. Frame 0 is excluded because it holds
    // the rest values that ResetBone() copies from.
    QuroLayer* sel = fDoc ? fDoc->SelLayer() : nullptr;
    if (!sel || sel->LayerType() != QuroLayer::LT_BONE || sel->CurFrame() == 0)
        return;
    M_Skeleton* skel = static_cast<BoneLayer*>(sel)->Skeleton();
    const int frame = sel->CurFrame();
    for (int i = 0; i < skel->GetNumBones(); ++i) {
        M_Bone* bone = skel->GetBone(i);
        // The slot of a deleted bone is null and has to be skipped before the selection is read.
        if (bone && (!selectedOnly || bone->fSelected))
            act(bone, frame);
    }
    RecomputeFrame();
    SendMessage(kRedrawPalettesMsg);
}

void MainLayer::KeyframeBone(bool selectedOnly)
{
    // Adding a key without giving a value holds the pose as it stands at this frame, so later
    // changes to neighbouring keys do not alter it.
    ForEachPosedBone(selectedOnly, [](M_Bone* bone, int frame) {
        bone->fAnimAngle.AddKey(frame);
        // More than one key means that the channel is animated beyond its first one. A channel
        // with a single key is constant, and a second key would turn it into an animated one for
        // no gain.
        if (bone->fAnimPos.CountKeys() > 1)
            bone->fAnimPos.AddKey(frame);
        if (bone->fAnimScale.CountKeys() > 1)
            bone->fAnimScale.AddKey(frame);
    });
}

void MainLayer::ResetBone(bool selectedOnly)
{
    ForEachPosedBone(selectedOnly, [](M_Bone* bone, int frame) {
        // The frame 0 value is read first and then stored at this frame: with an angle of 0.3 at
        // frame 0 and 1.1 at frame 12, a reset at 12 stores 0.3 there and leaves the other keys
        // alone.
        bone->fAnimAngle.SetValue(frame, bone->fAnimAngle.GetValue(0));
        if (bone->fAnimPos.CountKeys() > 1)
            bone->fAnimPos.SetValue(frame, bone->fAnimPos.GetValue(0));
        if (bone->fAnimScale.CountKeys() > 1)
            bone->fAnimScale.SetValue(frame, bone->fAnimScale.GetValue(0));
    });
}

// ---------------------------------------------------------------------------------------------
// Animation
// ---------------------------------------------------------------------------------------------

void MainLayer::AnimationCommand(int code)
{
    // Handled ahead of the document test because it is a program setting and not a property of the
    // document. The menu's check mark is set at once, without waiting for UpdateMenus().
    if (code == kAllowFrameSkippingMsg) {
        QuroGlobals::FrameSkipping = !QuroGlobals::FrameSkipping;
        if (fMenuBar)
            fMenuBar->SetChecked(kAllowFrameSkippingMsg, QuroGlobals::FrameSkipping);
        return;
    }
    if (!fDoc)
        return;
    QuroLayer* sel = fDoc->SelLayer();
    switch (code) {
        case kClearLayerAnimationMsg:
        case kResetAllChannelsMsg: {
            if (!sel)
                return;
            RecordUndo(sel);
            bool subLayers = false;
            // The question about sub-layers is put only for a group; other layers go on with
            // false. The alert returns 0 for its first button, Yes, so any other answer confines
            // the command to the layer itself.
            if (ScriptInterface::LayerAsGroup(sel)) {
                const bool clear = code == kClearLayerAnimationMsg;
                subLayers = RV_Alert(Window(), 2,
                                     QuroAppString(clear ? "/Windows/MainLayer/ClearSubLayers1=The selected "
                                                           "layer may contain sub-layers."
                                                         : "/Windows/MainLayer/ResetAllChannels1=The "
                                                           "selected layer may contain sub-layers."),
                                     QuroAppString(clear ? "/Windows/MainLayer/ClearSubLayers2=Do you want "
                                                           "to clear the sub-layers too?"
                                                         : "/Windows/MainLayer/ResetAllChennels2=Do you want "
                                                           "to reset the sub-layers too?"),
                                     nullptr, QuroAppString("/Strings/Yes=Yes"),
                                     QuroAppString("/Strings/No=No"), nullptr) == 0;
            }
            if (code == kClearLayerAnimationMsg)
                sel->ClearAnimation(subLayers);
            else
                sel->ResetAnimation(subLayers);
            RecomputeFrame();
            RedrawEditViews();
            SendMessage(kRedrawPalettesMsg);
            return;
        }
        case kClearDocumentAnimationMsg:
            // Any result other than 0, the first button, leaves the document as it is.
            if (RV_Alert(Window(), 2,
                         QuroAppString("/Windows/MainLayer/ClearDocument1=Are you sure you want to clear all "
                                       "animation from the document?"),
                         QuroAppString("/Windows/MainLayer/ClearDocument2=This action cannot be undone."),
                         nullptr, QuroAppString("/Strings/Yes=Yes"), QuroAppString("/Strings/No=No"),
                         nullptr) != 0)
                return;
            RecordUndo(nullptr);
            fDoc->ClearAnimation();
            RecomputeFrame();
            RedrawEditViews();
            SendMessage(kRedrawPalettesMsg);
            return;
        case kSetLayerStartTimeMsg: {
            if (!sel)
                return;
            RecordUndo(sel);
            // The parent's offset is cancelled so that the layer's own start lands where it
            // should. With a parent offset of 5 at frame 24 the result is 1 - 5 - 24 = -28, which
            // makes -23 in total, and document frame 24 becomes frame 1 of the layer. At frame 0
            // the result is -5, a total of 0.
            const int p = sel->Parent() ? sel->Parent()->TotalTimingOffset() : 0;
            const int frame = fDoc->CurFrame();
            sel->SetTimingOffset(frame != 0 ? 1 - p - frame : -p);
            RedrawEditViews();
            SendMessage(kRedrawPalettesMsg);
            return;
        }
        case kSelectAllKeyframesMsg:
            // The selection of keys belongs to the timeline, so the command is passed to it and
            // does nothing when there is no such palette.
            if (RV_DockingView* timeline = TimelinePalette())
                timeline->SendMessage(kSelectAllKeyframesMsg);
            return;
        case kRescaleKeyframesMsg:
        case kCopyCurrentFrameMsg: {
            RV_Dialog* dialog = code == kRescaleKeyframesMsg
                                    ? static_cast<RV_Dialog*>(new ScaleKeysDlog(fDoc, Window()))
                                    : static_cast<RV_Dialog*>(new CopyFrameDlog(fDoc, Window()));
            // The document is tested again after the dialog has run, because RecomputeFrame() uses
            // it without a test.
            if (dialog->DoModal() != MSG_OK || !fDoc)
                return;
            RecomputeFrame();
            RedrawEditViews();
            SendMessage(kRedrawPalettesMsg);
            return;
        }
        case kBlendMorphsMsg: {
            auto* blend = new PoseBlendDlog(fDoc, Window());
            // Fewer than two entries: the dialog has said so already and is not shown.
            if (blend->EntryCount() < 2) {
                // This dialog never runs, so it has to be deleted by hand. Dialogs in these
                // commands that do run are not deleted after DoModal().
                delete blend;
                return;
            }
            blend->DoModal();
            RedrawEditViews();
            SendMessage(kRedrawPalettesMsg);
            return;
        }
        case kNudgePhysicsObjectMsg:
            if (!sel)
                return;
            (new NudgeDlog(fDoc, Window()))->DoModal();
            RedrawEditViews();
            SendMessage(kRedrawPalettesMsg);
            return;
        default:
            return;
    }
}

// ---------------------------------------------------------------------------------------------
// View
// ---------------------------------------------------------------------------------------------

void MainLayer::ViewCommand(int code)
{
    // These commands change settings or open dialogs and work without a view. The ones that act on
    // the current view come after the test of fCurView, in the second switch.
    switch (code) {
        case kEnableGridMsg:
            QuroGlobals::GridOn = !QuroGlobals::GridOn;
            SendMessage(kRedrawViewsMsg);
            SendMessage(kRefreshInterfaceMsg);
            return;
        // The command is worded the other way round from the setting: UpdateMenus() shows the
        // check mark while GridSnapping is false.
        case kDisableGridSnappingMsg:
            QuroGlobals::GridSnapping = !QuroGlobals::GridSnapping;
            return;
        case kVideoSafeZonesMsg:
            QuroGlobals::NTSCSafe = !QuroGlobals::NTSCSafe;
            RedrawEditViews();
            return;
        case kShowOutputOnlyMsg:
            QuroGlobals::HideOffscreen = !QuroGlobals::HideOffscreen;
            RedrawEditViews();
            return;
        case kSelectTracingImageMsg:
            SendMessage(kSelectTracingImageFileMsg);
            return;
        case kGridSettingsMsg:
            (new GridSettingsDlog(Window()))->DoModal();
            SendMessage(kRedrawViewsMsg);
            return;
        default:
            break;
    }
    if (!fCurView)
        return;
    // The outside view's directions, 3182 to 3187: (angle1, angle2) in radians.
    static constexpr float kDirections[6][2] = {{0, 0},
                                                {-RV_Math::kPi / 2, RV_Math::kPi},
                                                {0, RV_Math::kPi / 2},
                                                {0, RV_Math::kPi},
                                                {RV_Math::kPi / 2, RV_Math::kPi},
                                                {0, -RV_Math::kPi / 2}};
    switch (code) {
        case kViewResetMsg:
        case kViewCameraMsg:
            fCurView->ResetView(2);
            return;
        case kShowTracingImageMsg:
            fCurView->TurnTracingOn(!fCurView->IsTracingOn());
            return;
        case kStereoMsg:
            fCurView->TurnStereoOn(!fCurView->IsStereoOn());
            return;
        default:
            // The range test keeps the index inside the table, whose rows must stay in the order
            // of the codes. Code 3185 is 3 past the first and takes the fourth row, an angle of 0
            // and one of pi.
            if (code >= kViewFrontMsg && code <= kViewLeftMsg)
                fCurView->SetOutsideView(kDirections[code - kViewFrontMsg][0],
                                         kDirections[code - kViewFrontMsg][1]);
            return;
    }
}

// ---------------------------------------------------------------------------------------------
// Frame changes
// ---------------------------------------------------------------------------------------------

void MainLayer::FrameChanged()
{
    if (!fDoc)
        return;
    const int frame = fDoc->CurFrame();
    // Which tools apply depends on whether the frame is 0, so the list is rebuilt only on crossing
    // that border: going from 0 to 5 or from 5 to 0 does it, going from 5 to 6 does not. This
    // keeps playback from rebuilding it at each frame.
    if ((frame == 0) != (fLastFrame == 0)) {
        UpdateRelevantTools();
        SendMessage(kRefreshInterfaceMsg);
    }
    fLastFrame = frame;
    // Times the drawing and the updates below it, but not the tool rebuild above, which would
    // distort the rate whenever frame 0 is crossed.
    RVi_EventStopwatch watch;
    watch.Start();
    RedrawEditViews();
    FrameChangedPlayback(frame);
    if (QuroWnd* wnd = MainWindow()) {
        if (RV_DockingView* layers = wnd->LayerWindow())
            layers->SendMessage(kRedrawPalettesMsg);
        // The figure parameters' sliders show their values at the new frame; playback refreshes
        // them when it stops, not at every frame.
        if (RV_Wnd* korvu = wnd->KorvuWindow(); korvu && !fPlaying)
            korvu->SendMessage(kRedrawPalettesMsg);
        // The Style window is held as a general docking view; the cast gives null when there is
        // none or it is of another type, and the colours are then skipped.
        if (auto* style = dynamic_cast<StyleWnd*>(wnd->StyleWindow()))
            style->UpdateAnimatedColors();
    }
    ShowFrameIn(fFrameField, fDoc, frame);
    std::string right;
    // The rate shown is the one measured at the previous frame change, since the new one is worked
    // out at the end of this method. It is rounded, so 23.6 appears as 24.
    if (fPlaying)
        right = std::to_string(static_cast<int>(std::lround(fMeasuredFps))) +
                QuroAppString("/Windows/MainLayer/FramesPerSecond= fps");
    else
        right = std::string(QuroAppString("/Windows/MainLayer/Frame=Frame: ")) + std::to_string(frame);
    fStatusBar->SetTextRight(right.c_str());
    if (fCurTool) {
        ScriptInterface si(fDoc, fCurView);
        fCurTool->UpdateWidgets(&si);
    }
    const double elapsed = watch.ElapsedTime();
    // The rate is the inverse of the time taken, so 0.04 seconds gives 25. An elapsed time of 0
    // would divide by zero, and the previous rate is kept instead.
    if (elapsed > 0)
        fMeasuredFps = static_cast<float>(1.0 / elapsed);
}

// ---------------------------------------------------------------------------------------------
// States
// ---------------------------------------------------------------------------------------------

bool MainLayer::IsCopyable()
{
    const Context c = ContextOf(fDoc);
    if (c.mesh) {
        int selected = 0;
        // Two selected points are the least that can be copied, and the count stops there because
        // the exact number does not matter. A large mesh is scanned to its end only when it has
        // fewer.
        for (int i = 0; i < c.mesh->GetNumPoints() && selected < 2; ++i)
            selected += c.mesh->GetPoint(i)->fSelected ? 1 : 0;
        return selected >= 2;
    }
    if (c.sel && c.sel->LayerType() == QuroLayer::LT_BONE && c.skel)
        return c.skel->SelectedBoneID() >= 0;
    return false;
}

bool MainLayer::IsPasteable()
{
    const Context c = ContextOf(fDoc);
    // CopyPoints() opens this stream when it first has points to save, so an open stream means
    // that there is something to paste.
    if (c.mesh)
        return fPointClipboard.IsOpen();
    if (c.sel && c.sel->LayerType() == QuroLayer::LT_BONE && c.skel)
        return fBoneClipboard.IsOpen();
    return false;
}

void MainLayer::UpdateMenus()
{
    RV_MenuBar* bar = fMenuBar;
    if (!bar)
        return;
    QuroWnd* wnd = MainWindow();
    // A palette is checked while it floats. A docked one and a missing one both show no check
    // mark.
    auto floats = [](RV_DockingView* palette) { return palette && !palette->IsDocked(); };
    bar->SetChecked(kToolsPaletteMsg, wnd && floats(wnd->ToolWindow()));
    bar->SetChecked(kLayersPaletteMsg, wnd && floats(wnd->LayerWindow()));
    bar->SetChecked(kTimelinePaletteMsg, wnd && floats(wnd->TimelineWindow()));
    bar->SetChecked(kStylePaletteMsg, wnd && floats(wnd->StyleWindow()));
    bar->SetChecked(kActionsWindowMsg, wnd && wnd->ActionWindow());
    bar->SetChecked(kKorvuPaletteMsg, wnd && wnd->KorvuWindow());
    auto range = [bar](int first, int last, bool on) {
        for (int code = first; code <= last; ++code)
            bar->SetEnabled(code, on);
    };
    ScriptManager* manager = Quro::GetScriptManager();
    // The limit of 200 matches the codes set aside for menu scripts, 3400 to 3599; scripts beyond
    // it have no code of their own. Without a manager the count is 0 and the loops over scripts do
    // nothing.
    const int scripts = manager ? std::min(manager->fMenuScripts.Count(), 200) : 0;

    // Without a document nearly everything is switched off and the check marks of view settings
    // are cleared, though the settings themselves keep their values. The return is needed because
    // everything after this block uses fDoc.
    if (!fDoc) {
        range(kFileCloseMsg, kUploadFacebookMsg, false);
        range(kImportDocumentMsg, kSelectConnectedMsg, false);
        range(kInsertTextMsg, kResetAllPointsMsg, false);
        range(kReleasePointsMsg, kResetAllBonesMsg, false);
        range(kViewResetMsg, kStereoMsg, false);
        for (int code : {kHideControlledBonesMsg, kEnableGridMsg, kDisableGridSnappingMsg, kVideoSafeZonesMsg,
                         kShowOutputOnlyMsg, kShowTracingImageMsg, kStereoMsg})
            bar->SetChecked(code, false);
        bar->SetEnabled(kAllowFrameSkippingMsg, false);
        bar->SetChecked(kAllowFrameSkippingMsg, QuroGlobals::FrameSkipping);
        range(kClearLayerAnimationMsg, kAudioLevelMsg, false);
        // With no scripts the last code lies one before the first, so the range is empty.
        range(kFirstMenuScriptMsg, kFirstMenuScriptMsg + scripts - 1, false);
        QuroWnd::DisableUnavailableCommands(bar);
        return;
    }

    ScriptInterface si(fDoc, fCurView);
    const Context c = ContextOf(fDoc);
    const int frame = fDoc->CurFrame();
    const int points = si.CountPoints();
    const int selPoints = si.CountSelectedPoints(false);
    const int bones = si.CountBones();
    const int selBones = si.CountSelectedBones(false);
    const int shapes = si.CountShapes();
    const int selShapes = si.CountSelectedShapes(false);

    range(kFileCloseMsg, kExportAnimationMsg, true);
    range(kUploadYouTubeMsg, kAnimationPreviewMsg, true);
    bar->SetEnabled(kClearMsg, true);
    bar->SetEnabled(kSelectNoneMsg, true);
    // The list is gathered just for its size: the two exports are offered when it is not empty.
    RV_ArrayList layers3D;
    fDoc->Gather3DLayers(layers3D);
    bar->SetEnabled(kExportObjMsg, layers3D.Count() > 0);
    bar->SetEnabled(kExportPovMsg, layers3D.Count() > 0);
    bar->SetEnabled(kUndoMsg, fDoc->IsUndoable());
    bar->SetEnabled(kRedoMsg, fDoc->IsRedoable());
    bar->SetEnabled(kCutMsg, IsCopyable());
    bar->SetEnabled(kCopyMsg, IsCopyable());
    bar->SetEnabled(kPasteMsg, IsPasteable());
    bar->SetEnabled(kSelectAllMsg, points > 0 || bones > 0);
    bar->SetEnabled(kSelectInverseMsg, points > 0 || bones > 0);
    bar->SetEnabled(kSelectConnectedMsg, selPoints > 0 || selBones > 0);
    range(kViewResetMsg, kGridSettingsMsg, true);
    bar->SetChecked(kEnableGridMsg, QuroGlobals::GridOn);
    // Snapping can be switched only while the grid is on. The check mark shows the opposite of the
    // setting because the item is worded as a disabling.
    bar->SetEnabled(kDisableGridSnappingMsg, QuroGlobals::GridOn);
    bar->SetChecked(kDisableGridSnappingMsg, !QuroGlobals::GridSnapping);
    range(kVideoSafeZonesMsg, kSelectTracingImageMsg, true);
    bar->SetChecked(kVideoSafeZonesMsg, QuroGlobals::NTSCSafe);
    bar->SetChecked(kShowOutputOnlyMsg, QuroGlobals::HideOffscreen);
    // Tracing and stereo belong to the current view, so without one the items are both disabled
    // and unchecked.
    bar->SetEnabled(kShowTracingImageMsg, fCurView && fCurView->IsTracingEnabled());
    bar->SetChecked(kShowTracingImageMsg, fCurView && fCurView->IsTracingOn());
    bar->SetEnabled(kStereoMsg, fCurView && fCurView->IsStereoEnabled());
    bar->SetChecked(kStereoMsg, fCurView && fCurView->IsStereoOn());
    bar->SetEnabled(kAllowFrameSkippingMsg, true);
    bar->SetChecked(kAllowFrameSkippingMsg, QuroGlobals::FrameSkipping);
    bar->SetEnabled(kClearLayerAnimationMsg, true);
    bar->SetEnabled(kClearDocumentAnimationMsg, true);
    range(kSetLayerStartTimeMsg, kSelectAllKeyframesMsg, true);
    for (int i = 0; i < scripts; ++i) {
        auto* script = static_cast<MenuScript*>(manager->fMenuScripts[i]);
        // Each script decides for itself from the current document and view. The manager is not
        // tested here because a count above 0 already implies one.
        bar->SetEnabled(kFirstMenuScriptMsg + i, script->IsEnabled(&si));
    }
    if (c.mesh) {
        bar->SetEnabled(kInsertTextMsg, true);
        bar->SetEnabled(kSnapToGridMsg, selPoints > 0 && QuroGlobals::GridOn);
        range(kResetLineWidthMsg, kSmoothMsg, selPoints > 0);
        // At frame 0 the points already have the values that a reset would give them, so the
        // command is offered at other frames only.
        bar->SetEnabled(kResetPointsMsg, frame != 0 && selPoints > 0);
        bar->SetEnabled(kResetAllPointsMsg, points > 0);
    } else {
        range(kInsertTextMsg, kSmoothMsg, false);
    }
    range(kRaiseShapeMsg, kLowerToBackMsg, selShapes > 0);
    bar->SetEnabled(kHideShapeMsg, selShapes > 0);
    bar->SetEnabled(kShowAllShapesMsg, shapes > 0);
    // The same conditions that BoneCommand() tests, with the addition that a point must be
    // selected.
    bar->SetEnabled(kReleasePointsMsg, c.parentSkel && c.mesh && selPoints > 0);
    bar->SetEnabled(kFlexiBindPointsMsg, c.parentSkel && c.mesh && selPoints > 0);
    bar->SetEnabled(kReleaseLayerMsg, c.parentSkel != nullptr);
    bar->SetEnabled(kFlexiBindLayerMsg, c.parentSkel != nullptr);
    bar->SetEnabled(kHideControlledBonesMsg, frame != 0);
    bar->SetChecked(kHideControlledBonesMsg, QuroGlobals::HideControlledBones);
    bar->SetEnabled(kFreezePoseMsg, frame != 0 && bones > 0);
    bar->SetEnabled(kResetBoneMsg, selBones > 0);
    bar->SetEnabled(kResetAllBonesMsg, bones > 0);
    bar->SetEnabled(kResetAllChannelsMsg, frame > 0);
    bar->SetEnabled(kBlendMorphsMsg, frame > 0 && c.sel && c.sel->CountPoses() > 0);
    const bool pushable =
        c.sel && (c.sel->LayerType() == QuroLayer::LT_VECTOR || c.sel->LayerType() == QuroLayer::LT_BONE);
    // The order of the conditions matters: pushable is true only with a selected layer, so the
    // call on c.sel after it cannot meet a null pointer.
    bar->SetEnabled(kNudgePhysicsObjectMsg, frame > 0 && pushable && c.sel->IsPhysicsInEffect(frame));
    bar->SetEnabled(kAudioLevelMsg, c.sel && c.sel->LayerType() == QuroLayer::LT_AUDIO);
    bar->SetChecked(kMuteAudioMsg, QuroGlobals::MuteSoundtrack);
    bar->SetEnabled(kMuteAudioMsg, true);
    bar->SetEnabled(kRestartAudioTrackMsg, c.sel && c.sel->LayerType() == QuroLayer::LT_AUDIO);
    bar->SetEnabled(kTraceImageMsg, c.sel && c.sel->LayerType() == QuroLayer::LT_IMAGE);
    // Worked out once for both commands. Tracking a bone also needs a skeleton with exactly one
    // bone selected, since the motion goes to a single bone.
    const bool trackable = HasTrackableMovie(fDoc);
    bar->SetEnabled(kTrackLayerToVideoMsg, trackable);
    bar->SetEnabled(kTrackBoneToVideoMsg, trackable && c.skel && selBones == 1);
    // Comes last so that it overrides whatever was enabled above; the branch without a document
    // ends the same way.
    QuroWnd::DisableUnavailableCommands(bar);
}

void MainLayer::Disenable()
{
    if (ToolWnd* tools = Tools())
        tools->Disenable();
    if (fCurTool && fDoc) {
        ScriptInterface si(fDoc, fCurView);
        fCurTool->UpdateWidgets(&si);
    }
    RV_Button* playback[7] = {fPrevKeyButton,     fRewindButton,  fStepBackButton, fPlayButton,
                              fStepForwardButton, fForwardButton, fNextKeyButton};
    // Everything tied to a document goes off together, and the return keeps the code below from
    // using a null fDoc.
    if (!fDoc) {
        for (RV_Button* button : playback)
            button->Enable(false);
        fFrameField->Enable(false);
        fEndFrameField->Enable(false);
        fMuteButton->Enable(false);
        fPathsCheckBox->Enable(false);
        return;
    }
    const int frame = fDoc->CurFrame();
    // Stepping and jumping between keys are blocked during playback, which moves the frame itself.
    // Rewind and Forward depend on the frame alone and stay usable.
    fPrevKeyButton->Enable(frame > 0 && !fPlaying);
    fStepBackButton->Enable(frame > 0 && !fPlaying);
    fRewindButton->Enable(frame > 0);
    fPlayButton->Enable(true);
    fStepForwardButton->Enable(!fPlaying);
    fNextKeyButton->Enable(!fPlaying);
    // Has to come before the Forward button, because it refreshes fEndFrame, which the comparison
    // on the next line uses.
    ShowEndFrame();
    fForwardButton->Enable(frame < fEndFrame);
    fFrameField->Enable(true);
    fEndFrameField->Enable(true);
    fMuteButton->SetImage(QuroResourceImage(QuroGlobals::MuteSoundtrack ? "mute" : "nomute"));
    fMuteButton->Enable(true);
    // The box follows the flags here; the opposite direction, from a click to the flags, is in
    // HandleMessage().
    fPathsCheckBox->SetValue((QualityFlags() & QuroLayer::QUALITY_PATHS) != 0);
    fPathsCheckBox->Enable(true);
    QuroLayer* sel = fDoc->SelLayer();
    if (!sel)
        return;
    if (sel->LayerType() == QuroLayer::LT_VECTOR)
        static_cast<MeshLayer*>(sel)->Mesh()->EvaluateDeadEnds(false);
    const bool optimized = sel->OptimizedForSWF();
    // This method runs at each refresh of the interface, so the last state is kept and the Layers
    // palette is redrawn only when it changes.
    if (optimized != fSWFOptimized) {
        fSWFOptimized = optimized;
        if (QuroWnd* wnd = MainWindow()) {
            if (RV_DockingView* layers = wnd->LayerWindow())
                layers->SendMessage(kRedrawPalettesMsg);
        }
    }
}

// Stores the end frame as well as showing it, so fEndFrame is current after the call. A document
// must be attached.
void MainLayer::ShowEndFrame()
{
    fEndFrame = fDoc->EndFrame();
    ShowFrameIn(fEndFrameField, fDoc, fEndFrame);
}

// ---------------------------------------------------------------------------------------------
// Documents
// ---------------------------------------------------------------------------------------------

void MainLayer::OnLayerChange()
{
    if (!fDoc)
        return;
    // The list of tools is rebuilt first, because the refresh that follows sets the states of the
    // tools in it.
    UpdateRelevantTools();
    SendMessage(kRefreshInterfaceMsg);
    if (RV_DockingView* timeline = TimelinePalette())
        timeline->SendMessage(kRedrawPalettesMsg);
    RedrawEditViews();
}

void MainLayer::OnFileOpen(QuroDoc* doc)
{
    fViewportBar->UnsetAllButtons(kSingleViewMsg);
    fDoc = doc;
    // The Tools palette asks the document which tools are enabled: it must never keep a closed one.
    if (ToolWnd* tools = Tools())
        tools->SetDoc(doc);
    fUsesPhysics = false;
    // A starting value from the document until FrameChanged() has measured a real rate. A null
    // document is allowed here and gets 24 frames per second and an end frame of 1.
    fMeasuredFps = doc ? doc->Fps() : 24;
    fEndFrame = doc ? doc->EndFrame() : 1;
    fSWFOptimized = false;
    // The views are created after fDoc has been set, and opening a document starts with the single
    // layout, number 1.
    CreateViewports(1);
    fDisplayQualityButton->Enable(true);
    for (int code = kSingleViewMsg; code <= kFourWayViewMsg; ++code)
        fViewportBar->EnableButton(code, true);
    InitBackground();
    Refresh();
    OnLayerChange();
    // OnLayerChange() has just updated the tools, so the frame is counted as 0 from here. If the
    // document opens at another frame, the message below sees a crossing of frame 0 and updates
    // them again.
    fLastFrame = 0;
    SendMessage(kRedrawPalettesMsg);
    SendMessage(kFrameChangedMsg);
}

void MainLayer::OnFileClose()
{
    // Sound and playback are stopped first, while the document is still attached; the Tools
    // palette and the views let go of it next, and fDoc itself is cleared last.
    if (fSoundMixer) {
        fSoundMixer->Stop();
        fSoundMixer->RemoveAllTracks();
    }
    SendMessage(kStopPlaybackMsg);
    // Set directly as well, so the state no longer depends on how the stop message was handled.
    fPlaying = false;
    if (ToolWnd* tools = Tools())
        tools->SetDoc(nullptr);
    fStatusBar->SetTextLeft("");
    fStatusBar->SetTextRight("");
    DeleteViews();
    fDisplayQualityButton->Enable(false);
    fViewportBar->DisableAllButtons();
    // The background is rebuilt after fDoc is null, so it is set up for the empty state. A close
    // with no document attached skips this.
    if (fDoc) {
        fDoc = nullptr;
        fUsesPhysics = false;
        fEndFrame = 1;
        InitBackground();
        Refresh();
    }
    // Sent with fDoc already null, so Disenable() takes its branch without a document and switches
    // off the playback controls and fields.
    SendMessage(kRefreshInterfaceMsg);
}
