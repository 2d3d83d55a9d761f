/*
 * Lets the user choose a frame range, an output format and rendering switches for exporting an
 * animation, then asks where to save. The free functions hold the rules on formats, switches and
 * file names; the dialog calls them to fill its controls and read them back. The position of an
 * item in the format menu is the common key: it yields the message code, the remembered preference
 * and the output format. OK checks the fields, stores them in the caller's options and opens the
 * save dialog, whose answer returns as a second OK message. Static members carry the stored
 * choices from one dialog to the next.
 */
#include "src/animdlog.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_outputformat.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurorendermgr.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_thread.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_movieio/rv_movieio.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_box.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/animwnd.h"
#include "src/dialog_buttons.h"
#include "src/quro.h"

#include <algorithm>

namespace {

constexpr unsigned kAnimdlogFlags = 3;
constexpr unsigned kFarSide = 2;
// Highest frame number accepted when the dialog has no document to take an end from.
constexpr int kFrameLimit = 1000000;
// Message codes base .. base + 49 belong to the menu.
constexpr int kMenuCodes = 50;

// Entry i labels fSwitches[i], which shows the option that ExportSwitchField returns for i. The
// two tables and the kExport switch constants must stay in the same order, or a box would change
// another option than the one it names.
const char* const kSwitchLabels[AnimDlog::kSwitchCount] = {
    "/Dialogs/Animation/AntialiasedEdges=Antialiased edges",
    "/Dialogs/Animation/ApplyShapeEffects=Apply shape effects",
    "/Dialogs/Animation/ApplyLayerEffects=Apply layer effects",
    "/Dialogs/Animation/RenderHalfSize=Render at half dimensions",
    "/Dialogs/Animation/RenderHalfFrameRate=Render at half frame rate",
    "/Dialogs/Animation/ReducedParticles=Reduced particles",
    "/Dialogs/Animation/ExtraSmoothImages=Extra-smooth images",
    "/Dialogs/Animation/NTSCSafe=Use NTSC-safe colors",
    "/Dialogs/Animation/NonPremultipliedAlpha=Do not premultiply alpha channel",
    "/Dialogs/Animation/VariableLineWidthForSWF=Variable line widths (SWF)",
    "/Dialogs/Animation/EnableMultithreadedRendering=Enable multi-threaded rendering",
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The format menu
// ---------------------------------------------------------------------------------------------

RV_Menu* BuildExportFormatMenu(int baseCode)
{
    // Items are appended in position order: images, PSD, movies, SWF. With 5 image formats and 1
    // movie format, PSD is at 5, the movie at 6 and SWF at 7. ExportFormatAt takes positions apart
    // by the same order, and IsSwfChosen relies on SWF being last, so a change here must be made
    // in all three.
    const int images = RV_ImageIo::CountWriteFormats();
    const int movies = RV_CountMovieFormats();
    auto* menu = new RV_Menu("Format");
    // The bounds of this loop and the movie loop keep their items' codes below baseCode +
    // kMenuCodes, the range HandleMessage takes as a format choice.
    for (int p = 0; p < images && p < kMenuCodes; ++p)
        menu->AddItem(RV_ImageIo::GetWriteFormatName(p), 0, baseCode + p, 0);
    menu->AddItem("PSD", 0, baseCode + images, 0);
    for (int i = 0; i < movies && images + 1 + i < kMenuCodes; ++i)
        menu->AddItem(RV_GetMovieFormatName(i), 0, baseCode + images + 1 + i, 0);
    menu->AddItem(QuroAppString("/Dialogs/Animation/Flash=Flash (SWF)"), 0, baseCode + images + movies + 1,
                  0);
    return menu;
}

// Turns a menu position into a format. The menu has PSD between the images and the movies, while
// FromIndex counts movies straight after the images, hence position - 1: with 5 images, the first
// movie is at position 6 and has index 5. A position that matches no range, negative ones
// included, gives SWF, so callers clamp -1 to 0 first.
ExportFormatChoice ExportFormatAt(int position)
{
    const int images = RV_ImageIo::CountWriteFormats();
    const int movies = RV_CountMovieFormats();
    QuroOutputFormat format = QuroOutputFormat::Swf();
    if (position >= 0 && position < images)
        format = QuroOutputFormat::Image(position);
    else if (position == images)
        format = QuroOutputFormat::Psd();
    else if (position > images && position <= images + movies)
        format = QuroOutputFormat::FromIndex(position - 1);
    ExportFormatChoice choice;
    choice.format = format.Index();
    choice.extension = format.Extension();
    choice.swf = format.IsSwf();
    return choice;
}

bool IsAVIFormat(int /*format*/)
{
    // The one movie format writes QuickTime files; images, PSD and SWF are no movies at all.
    return false;
}

void CheckPreferredFormat(RV_PopupMenu* popup, int baseCode)
{
    if (RV_Menu* menu = popup->Menu()) {
        menu->UncheckAll();
        menu->SetChecked(baseCode + QuroGlobals::PreferredFormat, true);
        // The preferred position may match no item, which leaves nothing checked; the first item
        // is checked then, so that a menu with items has a choice.
        if (menu->FirstChecked() < 0 && menu->CountItems() > 0)
            menu->SetChecked(menu->ItemMessage(0), true);
    }
    popup->Redraw(true);
}

// True when the last item is the checked one, as BuildExportFormatMenu adds SWF last. The count is
// tested first because in an empty menu the count less one is -1, which a "nothing checked" answer
// could equal.
bool IsSwfChosen(const RV_PopupMenu* popup)
{
    const RV_Menu* menu = popup->Menu();
    return menu && menu->CountItems() > 0 && menu->FirstChecked() == menu->CountItems() - 1;
}

// Replaces whatever follows the last dot: "walk.v2.abc" with "png" gives "walk.v2.png". A name
// without a dot is kept whole, a null name counts as empty, and without an extension nothing is
// appended.
std::string ExportFileName(const char* docName, const char* extension)
{
    std::string name = docName ? docName : "";
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    if (extension && *extension)
        name += std::string(".") + extension;
    return name;
}

RV_TextControl* NewExportFrameField(int message, unsigned flags)
{
    // Pressing in the field selects its whole text, so typing replaces the number.
    auto* field = new RV_TextControl(64, "", message, FIELD_UINT, flags);
    field->SetSelectAllOnPress(true);
    return field;
}

// A negative end frame counts as 0, so the range 0 to last is never empty.
int ExportLastFrame(QuroDoc& doc)
{
    return std::max(doc.EndFrame(), 0);
}

// Returns a pointer into o, used both to read and to write the option, and valid only as long as o
// is. The index is not checked: it must be from 0 to kExportSwitchCount - 1.
bool* ExportSwitchField(QuroRenderOptions* o, int index)
{
    bool* const fields[kExportSwitchCount] = {
        &o->fAntialias,          &o->fShapeEffects,  &o->fLayerEffects,
        &o->fHalfSize,           &o->fHalfFrameRate, &o->fFewParticles,
        &o->fExtraSmooth,        &o->fNtscSafe,      &o->fTransparentBackground,
        &o->fVariableLineWidths, &o->fUseThreads,
    };
    return fields[index];
}

// Switches that ApplyEnabling greys out for SWF. Half size, half frame rate and reduced particles
// are left out and so stay enabled for every format; variable line widths and threads have rules
// of their own there.
bool IsRasterOnlySwitch(int index)
{
    switch (index) {
        case kExportAntialias:
        case kExportShapeEffects:
        case kExportLayerEffects:
        case kExportExtraSmooth:
        case kExportNtscSafe:
        case kExportNoPremultiply:
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------
// AnimDlog
// ---------------------------------------------------------------------------------------------

QuroDoc* AnimDlog::fSavedDoc = nullptr;
// Path of the last document the dialog was opened for, empty if it had none. An empty path never
// counts as the same file, so two unsaved documents are not taken for each other.
RV_String AnimDlog::fSavedPath;
// The choices of the last accepted OK, or the defaults made for a newly met document.
QuroRenderOptions AnimDlog::fSavedOptions;
// True when the stored end frame was the document's end. The range then follows the document:
// stored as 120 of 120, it is shown as 150 once the document ends at 150.
bool AnimDlog::fEndAnimFrame = false;

// The caller's options are overwritten with the remembered ones. Both doc and options may be null;
// without options, nothing the user enters is stored.
AnimDlog::AnimDlog(QuroDoc* doc, QuroRenderOptions* options, RV_Wnd* owner)
    : RV_Dialog(QuroAppString("/Dialogs/Animation/Title=Export Animation"), owner, kAnimdlogFlags),
      fDoc(doc),
      fDocEndFrame(doc ? doc->EndFrame() : 0),
      fOptions(options)
{
    RestoreLocation("AnimDlog");
    // A file that was closed and opened again is a new object with the same path, and keeps its
    // choices. Only a document that differs in both pointer and path gets fresh defaults. This
    // must come before fSavedDoc and fSavedPath are overwritten below.
    const bool sameFile = fDoc && fDoc->HasPath() && !fSavedPath.IsEmpty() && fSavedPath == fDoc->Path();
    if (fDoc && fDoc != fSavedDoc && !sameFile) {
        QuroRenderMgr::InitRenderOptions(&fSavedOptions);
        fSavedOptions.fStartFrame = fDoc->StartFrame();
        // Keeps the range from running backwards: start 10 with document end 5 gives 10 to 10.
        fSavedOptions.fEndFrame = std::max(fDocEndFrame, fSavedOptions.fStartFrame);
        fEndAnimFrame = false;
    }
    if (fDoc) {
        fSavedDoc = fDoc;
        fSavedPath = fDoc->HasPath() ? fDoc->Path() : "";
    }
    if (fOptions)
        *fOptions = fSavedOptions;

    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), kAnimdlogFlags);
    layout->PushH(0, 8, RV_Point(0, 0), kAnimdlogFlags);
    layout->AddChild(
        new RV_StaticText(QuroAppString("/Dialogs/Animation/StartFrame=Start frame"), 0, kAnimdlogFlags), 0,
        0);
    fStart = NewExportFrameField(0, kAnimdlogFlags);
    layout->AddChild(fStart, 0, 0);
    layout->AddChild(
        new RV_StaticText(QuroAppString("/Dialogs/Animation/EndFrame=End frame"), 0, kAnimdlogFlags), 0, 0);
    fEnd = NewExportFrameField(0, kAnimdlogFlags);
    layout->AddChild(fEnd, 0, 0);
    layout->AddChild(new RV_Button(QuroAppString("/Dialogs/Animation/EntireAnimation=Entire Animation"),
                                   kEntireAnimation, 0, false, kAnimdlogFlags),
                     0, 0);
    layout->Pop();

    layout->PushH(0, 8, RV_Point(0, 0), kAnimdlogFlags);
    layout->AddChild(
        new RV_StaticText(QuroAppString("/Dialogs/Animation/OutputFormat=Output format"), 0, kAnimdlogFlags),
        0, 0);
    fFormat = new RV_PopupMenu(160, true, kAnimdlogFlags);
    fFormat->SetMenu(BuildExportFormatMenu(kFormatBase));
    layout->AddChild(fFormat, 0, 0);
    layout->Pop();

    RV_Box* quality =
        new RV_Box(QuroAppString("/Dialogs/Animation/RenderQuality=Render Quality"), kAnimdlogFlags);
    RV_LayoutView* column = new RV_LayoutView(1, 0, RV_Point(8, 8), kAnimdlogFlags);
    for (int i = 0; i < kSwitchCount; ++i) {
        fSwitches[i] = new RV_CheckBox(QuroAppString(kSwitchLabels[i]), 0, kAnimdlogFlags);
        column->AddChild(fSwitches[i], 0, 0);
    }
    quality->AddChild(column);
    layout->AddChild(quality, 0, 0);

    AddOkCancelRow(this, layout, kFarSide);
    SetPreFocusView(fStart);
}

// The checked menu position, negative when there is no menu or nothing is checked.
int AnimDlog::ChosenPosition() const
{
    return fFormat->Menu() ? fFormat->Menu()->FirstChecked() : -1;
}

bool AnimDlog::SwfChosen() const
{
    return IsSwfChosen(fFormat);
}

bool AnimDlog::ThreadsOffered() const
{
    // The figure engine poses and enumerates through process-wide state (its geometry cache, file
    // search roots and current scene): a document with a figure renders on one thread.
    return !fDoc || !fDoc->UsesKorvu(nullptr);
}

void AnimDlog::ApplyEnabling()
{
    const bool swf = SwfChosen();
    for (int i = 0; i < kSwitchCount; ++i) {
        if (IsRasterOnlySwitch(i))
            fSwitches[i]->Enable(!swf);
        else if (i == kExportVariableWidths)
            fSwitches[i]->Enable(swf);
        else if (i == kExportUseThreads)
            fSwitches[i]->Enable(ThreadsOffered());
    }
}

void AnimDlog::FocusStart()
{
    // Focusing moves the caret, so the whole text is selected afterwards.
    fStart->Focus(true);
    fStart->SelectAll();
}

// With store true, copies the controls into the options and the remembered state; otherwise fills
// the controls from the options.
void AnimDlog::UpdateData(bool store)
{
    if (!fOptions)
        return;
    if (store) {
        fOptions->fStartFrame = fStart->IntValue();
        fOptions->fEndFrame = fEnd->IntValue();
        fEndAnimFrame = fDocEndFrame == fOptions->fEndFrame;
        // Without the clamp, a position of -1 would be stored as the preference and exported as
        // SWF.
        const int position = std::max(ChosenPosition(), 0);
        QuroGlobals::PreferredFormat = position;
        fOptions->fOutputFormat = ExportFormatAt(position).format;
        for (int i = 0; i < kSwitchCount; ++i) {
            // When threads are not offered the box shows unchecked whatever the option says, so
            // reading it back would overwrite the user's earlier choice. The option keeps its
            // value instead.
            if (i != kExportUseThreads || ThreadsOffered())
                *ExportSwitchField(fOptions, i) = fSwitches[i]->Value();
        }
        // Remembered on OK, before a file is chosen, so the choices do not depend on how the save
        // dialog ends. The path picked there is set on fOptions later and is not part of this
        // copy.
        fSavedOptions = *fOptions;
        return;
    }
    fStart->SetValue(static_cast<int>(fOptions->fStartFrame));
    if (fEndAnimFrame)
        fOptions->fEndFrame = fDocEndFrame;
    fEnd->SetValue(static_cast<int>(fOptions->fEndFrame));
    CheckPreferredFormat(fFormat, kFormatBase);
    for (int i = 0; i < kSwitchCount; ++i)
        fSwitches[i]->SetValue(*ExportSwitchField(fOptions, i) &&
                               (i != kExportUseThreads || ThreadsOffered()));
    // Must follow CheckPreferredFormat, since the enabling depends on which format is checked.
    ApplyEnabling();
    FocusStart();
}

int AnimDlog::LastFrame() const
{
    return fDoc ? std::max(fDocEndFrame, 0) : kFrameLimit;
}

bool AnimDlog::ValidateData()
{
    // Frames past the document's end render nothing it holds, and a number typed after the one
    // shown asks for thousands of them.
    const int last = LastFrame();
    // Both checks run before their results are combined, so a bad start does not keep the end
    // field from being checked. The end may equal the start, which gives one frame; with last 120,
    // start 30 and end 20 fails.
    const bool startOK = ValidateInt(fStart, 0, last);
    const bool endOK = ValidateInt(fEnd, fStart->IntValue(), last);
    return startOK && endOK;
}

RV_String AnimDlog::SuggestedName() const
{
    const RV_String extension = ExportFormatAt(std::max(ChosenPosition(), 0)).extension;
    return RV_String(ExportFileName(fDoc ? fDoc->Name() : "", extension).c_str());
}

RV_Path AnimDlog::SuggestedFolder() const
{
    return Quro::DialogFolderFor(fDoc ? fDoc->Path() : nullptr);
}

void AnimDlog::HandleMessage(RV_Message* message)
{
    const int code = message->what;
    if (code >= kFormatBase && code < kFormatBase + kMenuCodes) {
        // A new format only changes which switches are enabled; the preference is stored on OK.
        ApplyEnabling();
        return;
    }
    // Fills the fields only; the range is stored on OK. Without a document it becomes 0 to 0.
    if (code == kEntireAnimation) {
        const int start = fDoc ? fDoc->StartFrame() : 0;
        fStart->SetValue(start);
        fEnd->SetValue(std::max(fDocEndFrame, start));
        FocusStart();
        return;
    }
    // Arrives twice in an export: from the OK button without a path, then from the save dialog,
    // which is given this same code, with one. Only the second is passed on to RV_Dialog.
    if (code == MSG_OK) {
        RV_String path;
        if (message->Get("path", &path)) {
            // The save dialog's answer ends in the format's extension (RV_Path::WithOwnExtension)
            // and is what the export writes, the name its replace question was about.
            if (fOptions)
                fOptions->fOutputPath = path;
            RV_Dialog::HandleMessage(message);
            return;
        }
        // Taken from the numbers as typed, before validation runs, to choose the answer. With last
        // frame 120, an end of 500 brings the alert saying where the document ends, while start 50
        // with end 40 only beeps.
        const bool pastTheEnd = fStart->IntValue() > LastFrame() || fEnd->IntValue() > LastFrame();
        if (!ValidateData()) {
            if (pastTheEnd)
                RV_Alert(Window(), 1, QuroDocumentEndsText(LastFrame()).c_str(), nullptr, nullptr,
                         QuroAppString("/Strings/OK=OK"), nullptr, nullptr);
            else
                RV_Beep(0);
            return;
        }
        // Must come before the SWF range test and the save dialog: both work from the options, not
        // from the fields.
        UpdateData(true);
        // A range the SWF format cannot hold is told before a file is chosen, as every export
        // road refuses it.
        const RV_String tooLong = SwfChosen() && fOptions ? ExportSwfRangeRefusal(*fOptions) : RV_String();
        if (!tooLong.IsEmpty()) {
            const RV_String text = RV_String(QuroAppString(
                                       "/Dialogs/Animation/NotAsSwf=This range cannot be exported as SWF:")) +
                                   " " + tooLong + ".";
            RV_Alert(Window(), 1, text, nullptr, nullptr, QuroAppString("/Strings/OK=OK"), nullptr, nullptr);
            return;
        }
        if (RV_App* app = RV_App::gApp) {
            // Image and PSD frames are written under numbered names: those are asked about.
            const QuroRenderOptions* options = fOptions;
            RV_ReplacedFiles replaced;
            if (options) {
                // Captures the pointer, not a copy, so the options must outlive the save dialog,
                // and the format and range are read when a path is chosen. Without options the
                // callback stays empty.
                replaced = [options](const RV_Path& chosen) {
                    return QuroRenderMgr::ExistingOutputFiles(*options, chosen);
                };
            }
            app->SaveFileDialog(Window(), QuroAppString("/Dialogs/Animation/SaveAs=Save As"), this, MSG_OK,
                                SuggestedName(), SuggestedFolder(), nullptr, replaced);
        }
        return;
    }
    RV_Dialog::HandleMessage(message);
}
