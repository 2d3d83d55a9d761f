/*
 * Runs the Layers palette: a row of buttons, a scrolling LayerView under it and a menu of new
 * layer kinds, whose message codes HandleMessage routes to the command methods. The commands act
 * on the borrowed document and mostly on its selected layer. A new layer goes from MakeLayer
 * through ReadLayerFile to InsertNewLayer, and LayerNew fixes the order of these steps because
 * naming, placing and keying depend on each other. Duplicates and conversions are made by saving a
 * layer to memory and loading the text into a fresh one. Afterwards Tell passes refresh codes on
 * to the base class.
 */
#include "src/layerwnd.h"

#include "lib_quro/audiolayer.h"
#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/notelayer.h"
#include "lib_quro/particlelayer.h"
#include "lib_quro/patchlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_memstream.h"
#include "rv_base/rv_path.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_dockingwnd.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_dialog.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_scrollingview.h"
#include "src/layerdlog.h"
#include "src/layerview.h"
#include "src/mainlayer.h"
#include "src/patchtarget.h"
#include "src/quro.h"
#include "src/quro_messagecodes.h"
#include "src/qurownd.h"
#include "src/scripting/rv_pkg_quro.h"
#include "src/statusbar.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The argument holds a lookup key and the default English text, joined by an equals sign.
const char* LayerwndText(const char* keyAndDefault)
{
    return QuroAppString(keyAndDefault);
}

struct LayerwndButtonSpec {
    const char* image;
    const char* tip;
    int code;
};

// The order is fixed by use: the constructor lays the buttons out left to right, PopNewMenu hangs
// the menu under index 0 and Refresh greys the delete button at index 2.
const LayerwndButtonSpec kLayerwndButtons[LayerWnd::kButtonCount] = {
    {"layer_new", "/Windows/Layers/NewLayer=New Layer", kNewLayerMenuMsg},
    {"layer_dup", "/Windows/Layers/DuplicateLayer=Duplicate Layer", kDuplicateLayerMsg},
    {"layer_del", "/Windows/Layers/DeleteLayer=Delete Layer", kDeleteLayerMsg},
    {"layer_info", "/Windows/Layers/LayerSettings=Layer Settings", kLayerInfoMsg},
};

struct MenuSpec {
    const char* label;
    int code;
};

const MenuSpec kNewItems[] = {
    {"/Windows/Layers/Vector=Vector", kNewVectorLayerMsg},
    {"/Windows/Layers/Image=Image", kNewImageLayerMsg},
    {"/Windows/Layers/Group=Group", kNewGroupLayerMsg},
    {"/Windows/Layers/Bone=Bone", kNewBoneLayerMsg},
    {"/Windows/Layers/Switch=Switch", kNewSwitchLayerMsg},
    {"/Windows/Layers/Particle=Particle", kNewParticleLayerMsg},
    {"/Windows/Layers/Note=Note", kNewNoteLayerMsg},
    {"/Windows/Layers/Audio=Audio", kNewAudioLayerMsg},
    {"/Windows/Layers/Patch=Patch", kNewPatchLayerMsg},
};

// Null means the layer is at the top level or there is no layer; callers then work on the
// document's own list. The cast relies on a parent being a group.
GroupLayer* ParentGroup(QuroLayer* layer)
{
    return layer ? static_cast<GroupLayer*>(layer->Parent()) : nullptr;
}

// A sound inside a switch would be one of the shapes it switches between, and keyed as one: it
// goes beside the top-level layer that holds the switch instead.
QuroLayer* OutsideSwitches(QuroLayer* layer)
{
    // Only ancestors count, so a selected switch that lies in no other switch is returned as it
    // is. For a shape in a switch inside a top-level group, the walk ends at that group and
    // returns it.
    bool inSwitch = false;
    QuroLayer* top = layer;
    for (QuroLayer* up = layer ? layer->Parent() : nullptr; up; up = up->Parent()) {
        inSwitch = inSwitch || up->LayerType() == QuroLayer::LT_SWITCH;
        top = up;
    }
    return inSwitch ? top : layer;
}

// A particle group has to replay from frame 0 once its children change; null and other kinds of
// group are ignored, so callers need not test.
void LayerwndResetParticles(GroupLayer* group, int frame)
{
    if (!group || group->LayerType() != QuroLayer::LT_PARTICLE)
        return;
    group->SetCurFrame(0);
    if (frame != 0)
        group->SetCurFrame(frame);
}

// The layer's text at the current file version, for a copy or a conversion.
bool SaveLayer(QuroDoc* doc, QuroLayer* layer, RV_MemStream* stream)
{
    if (stream->OpenWrite() != 0)
        return false;
    // The version and the global document are set before Save, which may consult them; the global
    // is cleared again at once so that it does not outlast this save.
    stream->SetVersion(gProjFileVersion);
    gFileSaveDoc = doc;
    layer->Save(stream);
    gFileSaveDoc = nullptr;
    // The callers load from this same stream, so it has to stand at its start again.
    stream->Rewind();
    return true;
}

// Whether a vector layer shares the reference's group (the reference included), or the top level
// when the reference is there or missing.
bool HasVectorBeside(QuroDoc* doc, QuroLayer* reference)
{
    // Looks at direct siblings only: a vector layer inside a neighbouring group does not count.
    GroupLayer* parent = ParentGroup(reference);
    const int count = parent ? parent->CountLayers() : doc->CountLayers();
    for (int i = 0; i < count; ++i) {
        QuroLayer* layer = parent ? parent->Layer(i) : doc->Layer(i);
        if (layer && layer->LayerType() == QuroLayer::LT_VECTOR)
            return true;
    }
    return false;
}

void PlaceAbove(QuroDoc* doc, QuroLayer* layer, QuroLayer* reference)
{
    if (GroupLayer* parent = ParentGroup(reference)) {
        parent->InsertLayer(layer, reference, true, true);
        LayerwndResetParticles(parent, doc->CurFrame());
    } else {
        doc->InsertLayer(layer, reference, true, true);
    }
}

// A new layer of the kind code names, in doc but not yet in its list; null for a patch with no
// vector layer beside the selection to apply to.
QuroLayer* MakeLayer(int code, QuroDoc* doc, QuroLayer* selectedLayer, const char* path)
{
    QuroLayer* layer = nullptr;
    // A document height of zero or less is taken as 1, which keeps the divisions below defined.
    const float docHeight = static_cast<float>(doc->Height() > 0 ? doc->Height() : 1);
    switch (code) {
        case kNewVectorLayerMsg: {
            auto* mesh = new MeshLayer();
            mesh->SetDoc(doc);
            // Noise sizes are given in pixels and stored as fractions of the document height: at a
            // height of 480, 6 becomes 0.0125 and 48 becomes 0.1.
            mesh->fNoiseAmp = 6.0f / docHeight;
            mesh->fNoiseScale = 48.0f / docHeight;
            layer = mesh;
            break;
        }
        case kNewImageLayerMsg: {
            auto* image = new ImageLayer();
            image->SetDoc(doc);
            layer = image;
            break;
        }
        case kNewGroupLayerMsg:
        case kNewBoneLayerMsg:
        case kNewParticleLayerMsg: {
            GroupLayer* group = code == kNewGroupLayerMsg  ? new GroupLayer()
                                : code == kNewBoneLayerMsg ? static_cast<GroupLayer*>(new BoneLayer())
                                                           : static_cast<GroupLayer*>(new ParticleLayer());
            group->SetDoc(doc);
            // Starts expanded, so its children get rows in the list, and a drop on the lower half
            // of its row goes inside it.
            group->Expand(true);
            layer = group;
            break;
        }
        case kNewSwitchLayerMsg: {
            auto* sw = new SwitchLayer();
            sw->SetDoc(doc);
            sw->Expand(true);
            // The source file is optional; HandleMessage creates switches with a null path.
            if (path && *path)
                sw->SetSourceFile(path);
            layer = sw;
            break;
        }
        case kNew3DLayerMsg:
            layer = new Mesh3DLayer();
            layer->SetDoc(doc);
            break;
        case kNewNoteLayerMsg:
            layer = new NoteLayer();
            layer->SetDoc(doc);
            break;
        case kNewAudioLayerMsg: {
            auto* audio = new AudioLayer();
            audio->SetDoc(doc);
            layer = audio;
            break;
        }
        case kNewPatchLayerMsg:
            // A patch applies to a vector layer beside it; without one nothing is made.
            if (!HasVectorBeside(doc, selectedLayer))
                return nullptr;
            layer = new PatchLayer();
            layer->SetDoc(doc);
            break;
        // A code not listed above gives a vector layer without the noise sizes set for the regular
        // one.
        default:
            layer = new MeshLayer();
            layer->SetDoc(doc);
            break;
    }
    return layer;
}

// Reads an image or audio layer's file; false, with the user told over the window over, when it
// cannot be read.
bool ReadLayerFile(QuroLayer* layer, int code, const char* path, RV_Wnd* over, bool announce)
{
    // Kinds other than image and audio read no file and succeed at once. On failure the layer is
    // left to the caller, which deletes it.
    if (code == kNewImageLayerMsg) {
        auto* image = static_cast<ImageLayer*>(layer);
        // A file the user chose that reads as neither image nor movie is refused rather than shown
        // as the "missing" picture. A Photoshop file keeps it, its layers (announce off) and its
        // composite alike: the import question already read it as Photoshop, and a composite the
        // flat reader cannot decode still stands for the file.
        const bool photoshop = path != nullptr && RV_Path(path).Type() == "image/x-photoshop";
        // SetSourceImage must stay first in the condition: it does the reading, and the tests
        // after it only decide whether a failure is refused.
        if (image->SetSourceImage(path ? path : "") != 0 && announce && !photoshop) {
            LayerWnd::RefuseImage(over, path);
            return false;
        }
        image->SetShape(-1, -1);
    } else if (code == kNewAudioLayerMsg) {
        // Unlike an image, a sound that fails to load is refused whatever announce says.
        if (static_cast<AudioLayer*>(layer)->SetAudioFile(path ? path : "") != 0) {
            RV_Alert(
                over, 1,
                LayerwndText("/Windows/Layers/UnsupportedAudio=The selected audio file is not supported."),
                nullptr, nullptr, LayerwndText("/Strings/OK=OK"), nullptr, nullptr);
            return false;
        }
    }
    return true;
}

// Puts a new layer in the list beside the selection (in its group, if it has one); a drawn layer
// shows from the current frame; every layer gets the factory shadow and shading.
void InsertNewLayer(QuroDoc* doc, GroupLayer* parentGroup, QuroLayer* selectedLayer, QuroLayer* layer,
                    int frame, bool media)
{
    if (parentGroup) {
        parentGroup->InsertLayer(layer, selectedLayer, true, true);
        LayerwndResetParticles(parentGroup, frame);
        // A switch shows a child by name, so a layer added to one is keyed as its current shape.
        // The layer must therefore have its final name before it comes here.
        if (parentGroup->LayerType() == QuroLayer::LT_SWITCH)
            static_cast<SwitchLayer*>(parentGroup)->SetValue(frame, layer->Name());
    } else {
        doc->InsertLayer(layer, selectedLayer, true, true);
    }
    // At frame 12 this keys hidden at 0 and visible at 12; at frame 0 no keys are needed. Image
    // and audio layers are left out because LayerNew shifts their timing instead.
    if (frame > 0 && !media) {
        layer->fVisibility.SetValue(0, false);
        layer->fVisibility.SetValue(frame, true);
    }
    layer->fShadowOffset.SetValue(0, 1.0f / 30.0f);
    layer->fShadowBlur.SetValue(0, 1.0f / 60.0f);
    layer->fShadingOffset.SetValue(0, 1.0f / 30.0f);
    layer->fShadingBlur.SetValue(0, 1.0f / 15.0f);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

LayerWnd::LayerWnd(RV_Wnd* owner, QuroDoc* doc)
    : RV_DockingView(LayerwndText("/Windows/Layers/Title=Layers"), RV_Rect(600, 450, 820, 706), true, 5,
                     owner, "LayerWnd"),
      fDoc(nullptr),
      fOwnerWnd(owner),
      fButtons{},
      fOrient(true),
      fAnnounce(true)
{
    // Buttons run left to right, each starting two past the right edge of the one before, which
    // leaves a one-pixel gap as rectangles are inclusive.
    int x = 0;
    for (int i = 0; i < kButtonCount; ++i) {
        const RV_image* image =
            RV_App::gApp ? RV_App::gApp->ResourceImage(kLayerwndButtons[i].image) : nullptr;
        fButtons[i] = new RV_Button(image, LayerwndText(kLayerwndButtons[i].tip), false,
                                    kLayerwndButtons[i].code, false, 3);
        fButtons[i]->SetLocation(x, 0);
        AddChild(fButtons[i]);
        x = fButtons[i]->Frame().right + 2;
    }
    // The first button's height stands for the whole row: the scrolling view starts just below it
    // and takes the remaining height.
    const RV_Rect newFrame = fButtons[0]->Frame();
    const RV_Point size = Shape();
    fScroller = new RV_ScrollingView(size.x, size.y - newFrame.Height(), 15);
    fScroller->SetLocation(0, newFrame.bottom + 1);
    AddChild(fScroller);
    fList = new LayerView(fScroller);
    fScroller->AddScrollingChild(fList);

    fNewMenu = new RV_Menu(LayerwndText("/Windows/Layers/NewLayer=New Layer"));
    for (const MenuSpec& item : kNewItems)
        fNewMenu->AddItem(LayerwndText(item.label), 0, item.code, 0);
    // Chosen items and hover messages come to this object's HandleMessage, so the menu needs no
    // code of its own.
    fNewMenu->SetHandler(this);
    fNewMenu->SetHoverMessage(kNewMenuHoverMsg);
    // Comes last because SetDoc uses the buttons and the list, which have to exist by then.
    SetDoc(doc);
}

LayerWnd::~LayerWnd()
{
    // The menu is not added as a child view, unlike the buttons and the scrolling view, so it is
    // deleted here.
    delete fNewMenu;
}

// Null is allowed and leaves the palette with greyed buttons and a list without a document. The
// redraw message then lets Refresh settle the state of the delete button.
void LayerWnd::SetDoc(QuroDoc* doc)
{
    fDoc = doc;
    for (RV_Button* button : fButtons)
        button->Enable(doc != nullptr);
    fList->SetDoc(doc);
    SendMessage(kRedrawPalettesMsg);
}

void LayerWnd::InitBackground()
{
    if (RV_Graphics* g = ViewGraphics()) {
        g->Clear(RV_ColorOps::TabBackground);
        g->EndDraw();
    }
    RV_DockingView::InitBackground();
}

void LayerWnd::OnClose()
{
    if (QuroWnd* wnd = dynamic_cast<QuroWnd*>(fOwnerWnd))
        wnd->FloaterClosed(this);
}

// Covers both places the palette can be: inside the main window, where the first cast succeeds, or
// in a window of its own whose owner is the main window. Null if neither holds.
QuroWnd* LayerWnd::MainWindowOf(RV_View* view)
{
    RV_Wnd* wnd = view ? view->Window() : nullptr;
    if (auto* main = dynamic_cast<QuroWnd*>(wnd))
        return main;
    return wnd ? dynamic_cast<QuroWnd*>(wnd->Owner()) : nullptr;
}

// Goes straight to the base class and so skips the switch in this class's HandleMessage;
// SendMessage is used where one of this class's own commands is meant, as for a new note's
// settings.
void LayerWnd::Tell(int code)
{
    RV_Message message(code);
    RV_DockingView::HandleMessage(&message);
}

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

void LayerWnd::HandleMessage(RV_Message* message)
{
    const int code = message->what;
    switch (code) {
        case kRedrawPalettesMsg:
            Refresh(message);
            return;
        case kNewLayerMenuMsg:
            PopNewMenu();
            return;
        case kDuplicateLayerMsg:
            LayerDuplicate();
            return;
        case kDeleteLayerMsg:
            LayerDelete();
            return;
        case kLayerInfoMsg:
            LayerInfo();
            return;
        case kToBoneLayerMsg:
        case kToSwitchLayerMsg:
            Convert(code);
            return;
        case kNewImageLayerMsg:
        case kNewAudioLayerMsg: {
            // These two codes come in two rounds. From the menu there is no path, so the file
            // dialog opens; the dialog is given the same code, and the message that carries a path
            // creates the layer.
            RV_String path;
            if (message->Get("path", &path) && !path.IsEmpty())
                LayerNew(code, path);
            else if (fDoc)
                AskForFile(code);
            return;
        }
        case kToggleParticlesMsg:
            ToggleParticles();
            return;
        case kNewMenuHoverMsg: {
            // Stays -1 when the message names no item, and ExplainGreyedItem ignores negative
            // codes.
            int item = -1;
            message->Get("item", &item);
            ExplainGreyedItem(item);
            return;
        }
        default:
            break;
    }
    // Image and audio codes have already returned from the switch above, so they do not reach
    // LayerNew with a null path here. The range test relies on the numeric order of the new-layer
    // codes.
    if ((code >= kNewVectorLayerMsg && code <= kNewNoteLayerMsg) || code == kNewPatchLayerMsg) {
        LayerNew(code, nullptr);
        return;
    }
    // The child's index is encoded in the code: the first code stands for child 0, the next for
    // child 1.
    if (code >= kFirstSwitchChildMsg && code <= kLastSwitchChildMsg) {
        SwitchChild(code - kFirstSwitchChildMsg);
        return;
    }
    RV_DockingView::HandleMessage(message);
}

void LayerWnd::Refresh(RV_Message* message)
{
    QuroLayer* sel = fDoc ? fDoc->SelLayer() : nullptr;
    // Deleting is blocked only when the selection is the sole top-level layer, so the document is
    // not emptied. A layer nested in that sole group can still be deleted.
    const bool onlyTop = fDoc && fDoc->CountLayers() == 1 && sel && !sel->Parent();
    fButtons[2]->Enable(fDoc && !onlyTop);
    // Remains null when the message has no "showLayer", and the list is then drawn without
    // scrolling to a row.
    void* show = nullptr;
    message->GetPtr("showLayer", &show);
    fList->DrawMe(static_cast<QuroLayer*>(show));
    fScroller->Refresh();
}

void LayerWnd::PopNewMenu()
{
    if (!fDoc)
        return;
    // Image, note and audio are not in the list below and stay available at any frame. The states
    // are set on each opening because both the frame and the preference can change in between.
    const bool drawingLocked = fDoc->CurFrame() != 0 && QuroGlobals::DisableDrawingToolsNonZero;
    for (int code : {kNewVectorLayerMsg, kNewGroupLayerMsg, kNewBoneLayerMsg, kNewSwitchLayerMsg,
                     kNewParticleLayerMsg, kNew3DLayerMsg, kNewPatchLayerMsg})
        fNewMenu->SetEnabled(code, !drawingLocked);
    RV_Rect frame = fButtons[0]->Frame();
    RV_Point at(frame.left, frame.bottom + 1);
    RV_Wnd* wnd = Window();
    if (!wnd)
        return;
    // The point under the button is in this view's coordinates, while the menu is opened relative
    // to the window.
    ViewToWnd(at);
    fNewMenu->Go(wnd, at);
}

void LayerWnd::ExplainGreyedItem(int code)
{
    // An item that can be chosen needs no explanation; only greyed ones go on to the status bar.
    if (code < 0 || fNewMenu->IsEnabled(code))
        return;
    QuroWnd* wnd = MainWindowOf(this);
    MainLayer* main = wnd ? wnd->GetMainLayer() : nullptr;
    StatusBar* status = main ? main->GetStatusBar() : nullptr;
    if (!status)
        return;
    // The item's label leads the message, so hovering over Vector reads "Vector: layers of this
    // kind are added at frame 0 only..."
    RV_String text = fNewMenu->ItemLabel(code);
    text += ": ";
    text += LayerwndText(
        "/Windows/Layers/NewLayerFrameZero=layers of this kind are added at frame 0 only. Go to "
        "frame 0, or turn off \"Enable drawing tools only on frame 0\" in Preferences.");
    status->SetTextLeft(text);
}

void LayerWnd::AskForFile(int code)
{
    RV_App* app = RV_App::gApp;
    if (!app)
        return;
    if (code == kNewImageLayerMsg) {
        // Photoshop, TIFF and movie patterns are appended to the image library's own list with a
        // leading semicolon as separator.
        const std::string patterns = std::string(static_cast<const char*>(RV_ImageIo::ReadFormatList)) +
                                     ";*.psd;*.tif;*.tiff;*.mov;*.avi;*.mp4;*.m4v;*.mpg;*.mpeg";
        app->OpenFileDialog(Window(), LayerwndText("/Windows/Layers/SelectImage=Select Image"), this, code,
                            "Image Files", patterns.c_str(),
                            Quro::DialogFolderFor(fDoc ? fDoc->Path() : nullptr));
    } else {
        app->OpenFileDialog(Window(), LayerwndText("/Windows/Layers/SelectAudioFile=Select Audio File"), this,
                            code, "Audio Files",
                            "*.wav;*.aif;*.aiff;*.au;*.snd;*.mp3;*.m4a;*.mid;*.midi;*.m4p;*.m4b",
                            Quro::DialogFolderFor(fDoc ? fDoc->Path() : nullptr));
    }
}

// ---------------------------------------------------------------------------------------------
// New, duplicate, delete
// ---------------------------------------------------------------------------------------------

QuroLayer* LayerWnd::LayerNew(int code, const char* path)
{
    if (!fDoc)
        return nullptr;
    QuroDoc* doc = fDoc;
    QuroLayer* selectedLayer = doc->SelLayer();
    Tell(kFocusEditViewMsg);
    // Must come before the parent group is looked up, since the sibling count and the insertion
    // point both follow from this reference.
    if (code == kNewAudioLayerMsg)
        selectedLayer = OutsideSwitches(selectedLayer);
    GroupLayer* parentGroup = ParentGroup(selectedLayer);
    // Counted before the insertion, so with three siblings the new layer is called "Layer 4".
    const int siblings = parentGroup ? parentGroup->CountLayers() : doc->CountLayers();
    const int frame = doc->CurFrame();
    const bool media = code == kNewImageLayerMsg || code == kNewAudioLayerMsg;

    QuroLayer* layer = MakeLayer(code, doc, selectedLayer, path);
    if (!layer)
        return nullptr;
    // Makes the media start at the current frame. At frame 24 the offset is -23, so document frame
    // 24 falls on the layer's frame 1, the first visible one. At frames 0 and 1 it simply starts
    // with the document.
    if (media && frame >= 2) {
        layer->fVisibility.SetValue(0, false);
        layer->fVisibility.SetValue(1, true);
        layer->SetTimingOffset(1 - frame);
    }
    // The layer is not in any list yet, so deleting it is all the cleanup a failed read needs.
    if (!ReadLayerFile(layer, code, path, Window(), fAnnounce)) {
        delete layer;
        return nullptr;
    }
    layer->SetScaleCompensation(QuroGlobals::ScaleCompensation);
    if (fOrient)
        FaceCamera(doc, selectedLayer, layer);

    layer->SetName(("Layer " + std::to_string(siblings + 1)).c_str());
    // A file's name replaces the numbered one. Both are set before InsertNewLayer, which may key a
    // switch by this name.
    if (media && path)
        layer->SetName(RV_Path(path).Name());

    InsertNewLayer(doc, parentGroup, selectedLayer, layer, frame, media);

    doc->SetSelLayer(layer);
    // Stepping through frame 0 first makes the layer evaluate from its start before it settles on
    // the current frame.
    layer->SetCurFrame(0);
    layer->SetCurFrame(frame);
    doc->SetDirty();
    // With fAnnounce off, the selection and redraw messages and the name editor are left out, so a
    // caller adding several layers can refresh once itself.
    if (fAnnounce)
        Tell(kSelectedLayerChangedMsg);
    // The target is asked for once the patch is in the document. Cancel therefore has to take it
    // out through the script interface, and the caller gets null as if nothing had been made.
    if (code == kNewPatchLayerMsg && (new PatchTarget(doc, layer, Window()))->DoModal() == MSG_CANCEL) {
        ScriptInterface si(doc, nullptr);
        si.DeleteLayer(layer);
        Tell(kSelectedLayerChangedMsg);
        return nullptr;
    }
    // A new note opens its settings straight away. LayerInfo works on the selected layer, so this
    // depends on SetSelLayer above.
    if (code == kNewNoteLayerMsg)
        SendMessage(kLayerInfoMsg);
    if (fAnnounce)
        Tell(kRedrawPalettesMsg);
    const int type = layer->LayerType();
    // A Photoshop import (announce off) names its layers itself; no name editor is left open.
    if (type != QuroLayer::LT_IMAGE && type != QuroLayer::LT_AUDIO && type != QuroLayer::LT_PATCH &&
        QuroGlobals::InlineLayerNaming && fAnnounce)
        fList->EditLayerName(layer);
    return layer;
}

void LayerWnd::RefuseImage(RV_Wnd* over, const char* path)
{
    // Only the file's name is shown, not its folder; a null path is treated as an empty one.
    const RV_Path name = RV_Path(path ? path : "").Name();
    RV_Alert(over, 1,
             LayerwndText(
                 "/Windows/Layers/UnreadableImage=The selected file cannot be read as an image or a movie."),
             name, nullptr, LayerwndText("/Strings/OK=OK"), nullptr, nullptr);
}

// Counts up a number after the last space, or else appends one: "Layer 3" gives "Layer 4", while
// "Arm" and "Arm left" give "Arm 2" and "Arm left 2". Text after the digits is dropped, so "Leg
// 2b" gives "Leg 3".
std::string LayerWnd::DuplicateName(const char* name)
{
    const std::string text = name ? name : "";
    const size_t space = text.rfind(' ');
    if (space == std::string::npos || space + 1 == text.size())
        return text + " 2";
    const std::string tail = text.substr(space + 1);
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older value would be
    // mistaken for a failure.
    errno = 0;
    const long number = std::strtol(tail.c_str(), &end, 10);
    // As "%ld" reads: leading blanks and a sign are taken, digits as far as they go.
    if (end == tail.c_str() || errno == ERANGE || number < INT_MIN || number >= INT_MAX)
        return text + " 2";
    return text.substr(0, space + 1) + std::to_string(static_cast<int>(number) + 1);
}

void LayerWnd::LayerDuplicate()
{
    QuroLayer* L = fDoc ? fDoc->SelLayer() : nullptr;
    if (!L)
        return;
    QuroDoc* doc = fDoc;
    Tell(kFocusEditViewMsg);
    // The copy is made by saving and reloading, so it carries what the layer writes to a project
    // file and shares no objects through this step.
    RV_MemStream stream;
    if (!SaveLayer(doc, L, &stream))
        return;
    QuroLayer* copy = QuroLayer::CreateLayer(L->LayerType());
    if (!copy)
        return;
    if (!copy->Load(&stream)) {
        delete copy;
        return;
    }
    copy->SetDoc(doc);
    PlaceAbove(doc, copy, L);
    copy->UpdateFollowingCurve();
    if (copy->LayerType() == QuroLayer::LT_VECTOR)
        static_cast<MeshLayer*>(copy)->Mesh()->CacheProfileCurves(doc);
    // Named before the switch is keyed below, because the key is the copy's name; with the old
    // name it would point at the original.
    copy->SetName(DuplicateName(L->Name()).c_str());
    if (GroupLayer* parent = ParentGroup(L); parent && parent->LayerType() == QuroLayer::LT_SWITCH)
        static_cast<SwitchLayer*>(parent)->SetValue(doc->CurFrame(), copy->Name());
    doc->SetSelLayer(copy);
    doc->RelinkStyles(nullptr);
    copy->SetCurFrame(0);
    copy->SetCurFrame(doc->CurFrame());
    doc->SetDirty();
    Tell(kSelectedLayerChangedMsg);
    Tell(kRedrawPalettesMsg);
    if (copy->LayerType() != QuroLayer::LT_PATCH && QuroGlobals::InlineLayerNaming)
        fList->EditLayerName(copy);
}

void LayerWnd::LayerDelete()
{
    if (!fDoc || !fDoc->SelLayer())
        return;
    QuroDoc* doc = fDoc;
    Tell(kFocusEditViewMsg);
    const int answer =
        RV_Alert(Window(), 1,
                 LayerwndText("/Windows/Layers/AreYouSureDeleteLayer=Are you sure you want to delete the "
                              "selected layer(s)?"),
                 LayerwndText("/Windows/Layers/NoUndo=This action cannot be undone."), nullptr,
                 LayerwndText("/Strings/Yes=Yes"), LayerwndText("/Strings/No=No"), nullptr);
    // Answer 0 is the first button, Yes; any other answer leaves the document as it is.
    if (answer != 0)
        return;
    ScriptInterface si(doc, nullptr);
    const int n = doc->CountSelectedLayers();
    if (n < 2) {
        si.DeleteLayer(doc->SelLayer());
    } else {
        // The marked layers are copied out first because deleting changes the selection that
        // GetSelectedLayer reads.
        std::vector<QuroLayer*> marked;
        for (int i = 0; i < n; ++i)
            marked.push_back(doc->GetSelectedLayer(i));
        for (QuroLayer* layer : marked) {
            // Deleting a marked group can take a marked child with it, so each pointer is checked
            // against the document before it is used.
            if (doc->IsLayerValid(layer))
                si.DeleteLayer(layer);
        }
    }
    Tell(kSelectedLayerChangedMsg);
    Tell(kRedrawPalettesMsg);
}

void LayerWnd::LayerInfo()
{
    QuroLayer* layer = fDoc ? fDoc->SelLayer() : nullptr;
    if (!layer)
        return;
    // The dialog may replace a sound the mixer still plays from.
    if (QuroWnd* main = MainWindowOf(this))
        if (MainLayer* mainLayer = main->GetMainLayer())
            mainLayer->StopPlaybackAndEmptyMixer();
    LayerDlog* dialog = new LayerDlog(Window(), fDoc, layer);
    dialog->DoModal();
}

// ---------------------------------------------------------------------------------------------
// Conversions, particles, switch children
// ---------------------------------------------------------------------------------------------

void LayerWnd::Convert(int code)
{
    // Both results are groups, so only a group can be converted; its children come along in the
    // saved text.
    QuroLayer* L = fDoc ? fDoc->SelLayer() : nullptr;
    if (!L || !L->IsGroupType())
        return;
    QuroDoc* doc = fDoc;
    const int answer =
        RV_Alert(Window(), 1,
                 LayerwndText("/Windows/Layers/AreYouSureConvertLayer=Are you sure you want to convert the "
                              "selected layer?"),
                 LayerwndText("/Windows/Layers/NoUndo=This action cannot be undone."), nullptr,
                 LayerwndText("/Strings/Yes=Yes"), LayerwndText("/Strings/No=No"), nullptr);
    if (answer != 0)
        return;
    RV_MemStream stream;
    if (!SaveLayer(doc, L, &stream))
        return;
    GroupLayer* made =
        code == kToBoneLayerMsg ? static_cast<GroupLayer*>(new BoneLayer()) : new SwitchLayer();
    // Nothing has been inserted or removed yet, so a failed load leaves the document untouched.
    if (!made->Load(&stream)) {
        delete made;
        return;
    }
    made->SetDoc(doc);
    // The replacement goes in while L is still in the list, since L marks the position. The
    // selection moves to the new layer before L is removed, and L is deleted only after that.
    GroupLayer* parent = ParentGroup(L);
    if (parent)
        parent->InsertLayer(made, L, true, true);
    else
        doc->InsertLayer(made, L, true, true);
    doc->SetSelLayer(made);
    if (parent)
        parent->RemoveLayer(L, true);
    else
        doc->RemoveLayer(L, true);
    doc->RelinkStyles(made);
    doc->SetDirty();
    delete L;
    // The undo history may still hold the removed layer.
    doc->PrepUndo(nullptr);
    Tell(kRedrawPalettesMsg);
    Tell(kSelectedLayerChangedMsg);
    Tell(kRedrawViewsMsg);
}

void LayerWnd::ToggleParticles()
{
    QuroLayer* L = fDoc ? fDoc->SelLayer() : nullptr;
    if (!L || L->LayerType() != QuroLayer::LT_PARTICLE)
        return;
    auto* particles = static_cast<ParticleLayer*>(L);
    // Recorded before the key changes, so that undo returns to the earlier state.
    fDoc->PrepUndo(L);
    fDoc->SetDirty();
    const int frame = particles->CurFrame();
    AnimBool* running = particles->RunningTrack();
    // Keys the opposite of the value in effect at this frame, so the same command both starts and
    // stops the particles.
    running->SetValue(frame, !running->GetValue(frame));
    // The track influences the simulation along the way, so it is replayed from frame 0 up to the
    // current frame.
    particles->SetCurFrame(0);
    if (frame != 0)
        particles->SetCurFrame(frame);
    Tell(kRedrawViewsMsg);
    Tell(10075);
    Tell(kRefreshInterfaceMsg);
}

void LayerWnd::SwitchChild(int index)
{
    QuroLayer* L = fDoc ? fDoc->SelLayer() : nullptr;
    if (!L || L->LayerType() != QuroLayer::LT_SWITCH)
        return;
    auto* sw = static_cast<SwitchLayer*>(L);
    // The code range is fixed and can go past the children this switch has. The lower bound needs
    // no test, since HandleMessage passes only offsets from the first code.
    if (index >= sw->CountLayers())
        return;
    QuroLayer* child = sw->Layer(index);
    if (!child)
        return;
    const RV_String name = child->Name();
    fDoc->SetDirty();
    fDoc->PrepUndo(sw);
    // The switch is keyed by the child's name rather than its index, at the document's current
    // frame; the keys before it stay as they are.
    sw->SetValue(fDoc->CurFrame(), name);
    Tell(kRedrawViewsMsg);
    Tell(kRedrawPalettesMsg);
    Tell(10065);
    Tell(kRefreshInterfaceMsg);
}

// ---------------------------------------------------------------------------------------------
// Imports
// ---------------------------------------------------------------------------------------------

void LayerWnd::NewAudioLayer(const char* path)
{
    // Sends the same message as the file dialog, so a given path creates the layer directly. A
    // null or empty path makes HandleMessage open the dialog instead, provided there is a
    // document.
    RV_Message message(kNewAudioLayerMsg);
    message.Set("path", path ? path : "");
    SendMessage(&message);
}
