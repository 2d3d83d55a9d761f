// The commands the Layer Settings dialog reacts to while it is open: enabling controls by the boxes
// that govern them, the file choices behind the HSV, script, source, switch data and audio
// controls, the toon preview, and the end of the dialog.
#include "src/layerdlog.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_path.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_anglewidget.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_radiobutton.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/quro.h"
#include "src/quro_messagecodes.h"

#include <string>

namespace {

// The "path" a file dialog answered with; empty when the message came from the control itself.
RV_String PathOf(RV_Message* message)
{
    RV_String path;
    message->Get("path", &path);
    return path;
}

// Accepts null because EnableConversion passes a list in which some controls exist only for
// certain layer kinds.
void EnableIf(RV_View* view, bool on)
{
    if (view)
        view->Enable(on);
}

// A missing box counts as unchecked, so a caller can combine several boxes without testing each
// pointer first.
bool Checked(RV_CheckBox* box)
{
    return box && box->Value();
}

}  // namespace

// Runs the handler directly instead of queueing, so the enabled states are settled when the call
// returns. The Fill methods use it after setting a box, which gives a freshly filled dialog the
// same states as a click would. The message carries no "path".
void LayerDlog::SendToSelf(int code)
{
    RV_Message message(code);
    HandleMessage(&message);
}

// Index 0 is the shadow and 1 the shading, the same numbering ShadeOf uses in the data half. The
// five dependent controls follow the check box; without the box nothing is touched.
void LayerDlog::EnableShade(int i)
{
    const ShadeControls& c = fShade[i];
    if (!c.on)
        return;
    const bool on = c.on->Value();
    c.offset->Enable(on);
    c.blur->Enable(on);
    c.size->Enable(on);
    c.color->Enable(on);
    c.direction->Enable(on);
}

void LayerDlog::EnableMaskingExtras()
{
    if (!fExcludeStrokes)
        return;
    // Excluding strokes matters only when the layer adds to a mask, so the box is live for the
    // four adding modes alone. The loop maps each button through MaskingModeOf, because a button's
    // position need not equal its mode number.
    bool adding = false;
    for (int i = 0; i < kMaskingCount; ++i) {
        const int mode = MaskingModeOf(i);
        if (fMasking[i]->Value() &&
            (mode == QuroLayer::MM_ADD_MASK || mode == QuroLayer::MM_ADD_MASK_INVIS ||
             mode == QuroLayer::MM_CLEAR_ADD_MASK || mode == QuroLayer::MM_CLEAR_ADD_MASK_INVIS))
            adding = true;
    }
    fExcludeStrokes->Enable(adding);
}

// Boxes 0 to 3 are noisy lines, noisy shapes, animated noise and extra sketchy; fields 0 to 2 are
// offset, scale and line count. With only shapes checked, animation, offset and scale are enabled,
// while line count and sketchy stay disabled because they need noisy lines.
void LayerDlog::EnableNoise()
{
    if (!fNoiseBox[0] || fLayer->LayerType() != QuroLayer::LT_VECTOR)
        return;
    const bool lines = fNoiseBox[0]->Value();
    const bool any = lines || fNoiseBox[1]->Value();
    fNoiseBox[2]->Enable(any);
    fNoiseField[0]->Enable(any);
    fNoiseField[1]->Enable(any);
    fNoiseField[2]->Enable(lines);
    fNoiseBox[3]->Enable(lines);
}

// A file code arrives twice: first from the control, without a path, which opens the file dialog,
// and then from that dialog under the same code with the chosen path. Codes not listed here go on
// to RV_Dialog.
void LayerDlog::HandleMessage(RV_Message* message)
{
    switch (message->what) {
        case kOutlineOn:
            if (fOutlineOn) {
                fOutlineWidth->Enable(fOutlineOn->Value());
                fOutlineColor->Enable(fOutlineOn->Value());
            }
            return;
        case kShadowOn:
            EnableShade(0);
            return;
        case kShadingOn:
            EnableShade(1);
            return;
        case kPerspectiveOn:
            if (fPerspOn) {
                const bool on = fPerspOn->Value();
                fPerspBlur->Enable(on);
                fPerspScale->Enable(on);
                fPerspShear->Enable(on);
                fPerspColor->Enable(on);
            }
            return;
        case kMotionBlurOn:
            if (fMotionOn)
                for (RV_TextControl* field : fMotion)
                    field->Enable(fMotionOn->Value());
            return;
        case kMaskingRadio:
            EnableMaskingExtras();
            return;
        // Distance sorting refines depth sorting, so it needs that box checked; layer ordering is
        // the alternative and is enabled only while the box is unchecked.
        case kSortByDepth:
            if (fSortDepth) {
                fSortDistance->Enable(fSortDepth->Value());
                fLayerOrder->Enable(!fSortDepth->Value());
            }
            return;
        case kNoisyOutlines:
        case kNoisyOutlines + 1:
        case kNoisyOutlines + 2:
        case kNoisyOutlines + 3:
            EnableNoise();
            return;
        // Switching the effect changes the picture as well as the fields, so the preview is
        // refreshed here too. On layers without toon controls both steps do nothing.
        case kToonOn:
            if (fToonOnBox)
                for (RV_TextControl* field : fToonField)
                    field->Enable(fToonOnBox->Value());
            PreviewToon();
            return;
        case kToonEdited:
            PreviewToon();
            return;
        case kOnAtStart:
            if (fParticleBox[0])
                fParticleBox[1]->Enable(fParticleBox[0]->Value());
            return;
        case kHsvImage:
            ChooseHsv(message);
            return;
        case kScript:
            ChooseScript(message);
            return;
        case kSourceImage:
            ChooseSource(message);
            return;
        case kSwitchDataFile:
            ChooseSwitchData(message);
            return;
        // Clearing the path makes StoreSwitch skip the data file even if one had been chosen
        // earlier in this dialog.
        case kSwitchNone:
            fSwitchDataPath = "";
            return;
        case kEdges:
        case kShadingBase:
        case kShadingBase + 1:
        case kShadingBase + 2:
        case kShadingBase + 3:
            Enable3D();
            return;
        case kConversionBase:
        case kConversionBase + 1:
        case kConversionBase + 2:
        case kConversionBase + 3:
            EnableConversion(message->what);
            return;
        // Cancelling the file dialog leaves fAudioPath as it was, since only a path that is not
        // empty replaces it. StoreSwitch plays no part here; Store hands the path to the audio
        // layer.
        case kSourceAudio: {
            const RV_String path = PathOf(message);
            if (!path.IsEmpty())
                fAudioPath = path;
            else
                OpenFile("/Dialogs/LayerSettings/SelectAudioFile=Select Audio File", kSourceAudio,
                         "Audio Files", "*.wav;*.aif;*.aiff;*.au;*.snd;*.mp3;*.m4a;*.mid;*.midi;*.m4p;*.m4b");
            return;
        }
        case kPhysics:
            EnablePhysics();
            return;
        // The patch target menu numbers its items from kListBase as well, so the test for
        // fSyncPopup keeps a patch choice from being taken for a sound.
        default:
            // A sound picked in the switch's sync menu keys the switch on OK.
            if (fSyncPopup && message->what >= kListBase && message->what <= kListLast)
                fSyncChosen = true;
            RV_Dialog::HandleMessage(message);
    }
}

// The preview has to end before the values are put back. Restoring is done on Cancel only: after
// an OK the layer already holds what StoreImage wrote, and RestoreToon would undo it.
void LayerDlog::OnEndDialog(int code)
{
    if (fLayer && fLayer->LayerType() == QuroLayer::LT_IMAGE) {
        static_cast<ImageLayer*>(fLayer)->EndToonPreview();
        if (code == MSG_CANCEL)
            RestoreToon();
    }
    if (fOwner)
        fOwner->SendMessage(kRedrawViewsMsg);
    RV_Dialog::OnEndDialog(code);
}

// The dialog passes itself and the code along, so the answer comes back through HandleMessage
// under the code that asked. The starting folder is derived from the document's path, or from null
// without a document.
void LayerDlog::OpenFile(const char* prompt, int code, const char* description, const char* patterns)
{
    if (RV_App* app = RV_App::gApp)
        app->OpenFileDialog(Window(), QuroAppString(prompt), this, code, description, patterns,
                            Quro::DialogFolderFor(fDoc ? fDoc->Path() : nullptr));
}

// The box is checked only once a file of the right kind has been chosen.
void LayerDlog::ChooseHsv(RV_Message* message)
{
    if (!fHsvBox)
        return;
    const RV_String path = PathOf(message);
    // Three cases follow: a path is the file dialog's answer, a checked box without a path is a
    // request to choose, and an unchecked box drops the file.
    if (!path.IsEmpty()) {
        fHsvPath = path;
        const bool image = fHsvPath.Supertype() == "image";
        if (!image)
            fHsvPath = "";
        fHsvBox->SetValue(image);
    } else if (fHsvBox->Value()) {
        // The click has already checked the box. It is unchecked again before the dialog opens, so
        // that cancelling leaves it matching the empty choice.
        fHsvBox->SetValue(false);
        OpenFile("/Dialogs/LayerSettings/SelectHSVImage=Select Image", kHsvImage, "Image Files",
                 RV_ImageIo::ReadFormatList);
    } else {
        fHsvPath = "";
    }
}

// Follows the same three cases as ChooseHsv, but decides by the file extension: only "lua" is
// kept, and another extension clears both the path and the box.
void LayerDlog::ChooseScript(RV_Message* message)
{
    if (!fScriptBox)
        return;
    const RV_String path = PathOf(message);
    if (!path.IsEmpty()) {
        fScriptPath = path;
        const bool lua = fScriptPath.Extension() == "lua";
        if (!lua)
            fScriptPath = "";
        fScriptBox->SetValue(lua);
    } else if (fScriptBox->Value()) {
        fScriptBox->SetValue(false);
        OpenFile("/Dialogs/LayerSettings/SelectLuaScript=Select Lua Script", kScript, "Lua Files", "*.lua");
    } else {
        fScriptPath = "";
    }
}

void LayerDlog::ChooseSource(RV_Message* message)
{
    if (!fAviAlpha || fLayer->LayerType() != QuroLayer::LT_IMAGE)
        return;
    const RV_String path = PathOf(message);
    // The movie patterns are appended to the image formats because an image layer can also show a
    // video.
    if (path.IsEmpty()) {
        const std::string patterns = std::string(static_cast<const char*>(RV_ImageIo::ReadFormatList)) +
                                     ";*.mov;*.avi;*.mp4;*.m4v;*.mpg;*.mpeg";
        OpenFile("/Dialogs/LayerSettings/SelectLayerImage=Select Image", kSourceImage, "Image Files",
                 patterns.c_str());
        return;
    }
    // A layer still named after its old file takes the new file's name; a custom name stays.
    const RV_Path old(static_cast<ImageLayer*>(fLayer)->SourceImage());
    // The name is compared with the old file before fSourcePath changes. A second choice in the
    // same dialog is still compared with the layer's stored source, which stays unchanged until
    // OK.
    const RV_Path chosen(path);
    if (RV_String(fName->Value()) == old.Name())
        fName->SetValue(chosen.Name());
    fSourcePath = chosen;
    const bool video = chosen.Supertype() == "video";
    // The alpha option applies to AVI files alone, while looping and frame rate apply to any
    // video. An MP4 therefore enables the last two and leaves alpha disabled.
    fAviAlpha->Enable(chosen.Type() == "video/x-msvideo");
    fLoopMovie->Enable(video);
    fMovieFps->Enable(video);
    // Settings of the previous movie do not carry over to the new file. The empty rate field is
    // stored as -1 by StoreImage.
    fAviAlpha->SetValue(false);
    fLoopMovie->SetValue(false);
    fMovieFps->SetValue("");
}

void LayerDlog::ChooseSwitchData(RV_Message* message)
{
    if (!fSyncPopup || fLayer->LayerType() != QuroLayer::LT_SWITCH)
        return;
    RV_Menu* menu = fSyncPopup->Menu();
    const RV_String path = PathOf(message);
    // Source items exclude one another, so the old check mark goes before either branch sets a new
    // one.
    menu->UncheckAll();
    if (!path.IsEmpty()) {
        fSwitchDataPath = path;
        menu->SetChecked(kSwitchDataFile, true);
        fSyncPopup->Redraw(true);
        return;
    }
    // Until a file is chosen the switch keeps "None".
    menu->SetChecked(kSwitchNone, true);
    fSyncPopup->Redraw(true);
    OpenFile("/Dialogs/LayerSettings/SelectSwitchData=Select Data", kSwitchDataFile, "Switch Data Files",
             "*.dat;*.txt");
}

// Each dependent control needs its box both checked and enabled. The enabled test matters for a
// vector layer whose conversion is off: its boxes may be checked, yet threshold and extension must
// stay disabled.
void LayerDlog::Enable3D()
{
    if (!fEdgeBox[0])
        return;
    fThreshold->Enable(fEdgeBox[2]->Value() && fEdgeBox[2]->IsEnabled());
    const bool anyEdge = fEdgeBox[0]->Value() || fEdgeBox[1]->Value() || fEdgeBox[2]->Value();
    fEdgeExtension->Enable(anyEdge && fEdgeBox[0]->IsEnabled());
    // Item 3 of the shading popup is Hatched, the one style for which colour and density are
    // enabled.
    const bool hatched =
        fShadingPopup->IsEnabled() && fShadingPopup->Menu()->FirstCheckedMsg() == kShadingBase + 3;
    fShadingColor3D->Enable(hatched);
    fShadingDensity->Enable(hatched);
}

void LayerDlog::EnableConversion(int code)
{
    if (!fEdgeBox[0])
        return;
    // The first conversion item means no 3D form, and it disables the whole set.
    const bool on = code != kConversionBase;
    RV_View* views[] = {fShadingPopup, fShadingColor3D, fShadingDensity, fEdgeBox[0], fEdgeBox[1],
                        fEdgeBox[2],   fThreshold,      fEdgeExtension,  fResetZ};
    for (RV_View* view : views)
        EnableIf(view, on);
    // The loop enables everything alike, so Enable3D has to run afterwards to narrow it. In the
    // reverse order the threshold would end up enabled even with the crease box unchecked.
    SendToSelf(kEdges);
}

// A group has the gravity controls and a vector or bone layer has the body controls; the first
// test tells them apart, and a layer with neither is left alone.
void LayerDlog::EnablePhysics()
{
    if (fGravityOn) {
        const bool on = fGravityOn->Value();
        fGravityDir->Enable(on);
        fGravityMagnitude->Enable(on);
        // The physics stored in the group, not the box: baking needs a run to bake.
        fBaked->Enable(static_cast<GroupLayer*>(fLayer)->IsPhysicsEnabled(-1));
        return;
    }
    if (!fPhysBox[kPhysEnable])
        return;
    const bool E = Checked(fPhysBox[kPhysEnable]);
    const bool N = Checked(fPhysBox[kPhysStatic]);
    const bool P = Checked(fPhysBox[kPhysPivot]);
    const bool M = Checked(fPhysBox[kPhysMotor]);
    const bool F = Checked(fPhysBox[kPhysForce]);
    // A static body does not move by itself, so the motion settings need physics on and static
    // off. With both boxes checked, the body list and the motor are disabled, while static and
    // force stay available.
    const bool moving = E && !N;
    fPhysBox[kPhysStatic]->Enable(E);
    RV_View* body[] = {fPhysBox[kPhysAsleep],   fPhysField[kPhysLifetime], fPhysInitialDir,
                       fPhysField[kPhysSpeed],  fPhysField[kPhysDensity],  fPhysField[kPhysFriction],
                       fPhysField[kPhysSpring], fPhysBox[kPhysPivot]};
    for (RV_View* view : body)
        view->Enable(moving);
    // The motor turns the body about its pivot, so it needs the pivot box, and its speed and
    // torque need the motor box as well. Unchecking pivot disables all three without clearing the
    // motor's check mark.
    fPhysBox[kPhysMotor]->Enable(moving && P);
    fPhysField[kPhysMotorSpeed]->Enable(moving && P && M);
    fPhysField[kPhysTorque]->Enable(moving && P && M);
    fPhysBox[kPhysForce]->Enable(E);
    fPhysForceDir->Enable(E && F);
    fPhysField[kPhysForceMagnitude]->Enable(E && F);
}
