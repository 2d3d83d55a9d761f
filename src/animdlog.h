// AnimDlog: the modal Export Animation dialog: the frame range, eleven render switches and the output
// format of one export, and the save dialog for the output file. Edits the caller's options record
// (borrowed); owns its widgets through the dialog's layer; borrows the document.
#pragma once

#include "lib_quro/quro_records.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_string.h"
#include "rv_widgets/rv_dialog.h"

#include <string>

class QuroDoc;
class RV_CheckBox;
class RV_Menu;
class RV_PopupMenu;
class RV_TextControl;

// The menu positions, with n image write formats and m movie formats (format indices as
// QuroOutputFormat numbers them):
//   menu position p  0 .. n-1    n      n+1 .. n+m    n+m+1 (last)
//   format          image p      PSD    movie p-n-1   SWF
// Every menu item sends baseCode + its position.
struct ExportFormatChoice {
    int format = 0;       // the options' output format index
    RV_String extension;  // without the dot
    bool swf = false;     // the last entry
};

// The format menu (named "Format"): the image formats, "PSD", the movie formats, "Flash (SWF)".
// Image and movie entries at position 50 or beyond are left out; PSD and SWF are always there.
RV_Menu* BuildExportFormatMenu(int baseCode);
// What the menu position stands for; a position past the last entry counts as SWF.
ExportFormatChoice ExportFormatAt(int position);
// Whether a format index names an AVI movie: never, there is no AVI writer.
bool IsAVIFormat(int format);
// Ticks the entry of QuroGlobals::PreferredFormat in popup's menu (the first entry when that is
// missing) and redraws the popup.
void CheckPreferredFormat(RV_PopupMenu* popup, int baseCode);
// Whether the menu's last entry (SWF) is ticked.
bool IsSwfChosen(const RV_PopupMenu* popup);
// The document's name up to its last "." with the extension (none when empty).
std::string ExportFileName(const char* docName, const char* extension);
// A frame field of the export and batch windows: a click in it selects its text, so that a number
// typed replaces the frame shown instead of adding to it, as in the main window's frame fields.
RV_TextControl* NewExportFrameField(int message, unsigned flags);
// The last frame an export of the document may name: its end frame, or 0 for a document ending
// before 0.
int ExportLastFrame(QuroDoc& doc);

// The render switches of the export dialog and the batch window, in the order shown; the batch
// window shows all but the last.
enum ExportSwitch {
    kExportAntialias,
    kExportShapeEffects,
    kExportLayerEffects,
    kExportHalfSize,
    kExportHalfFrameRate,
    kExportFewParticles,
    kExportExtraSmooth,
    kExportNtscSafe,
    kExportNoPremultiply,
    kExportVariableWidths,
    kExportUseThreads,
    kExportSwitchCount
};
// The option a switch edits.
bool* ExportSwitchField(QuroRenderOptions* options, int index);
// Switches that only raster output reads: off for SWF.
bool IsRasterOnlySwitch(int index);

// OK: ValidateData (a beep, or an alert for a frame past the document's end, and the dialog stays
// when it fails) -> UpdateData(true), which also
// remembers the options -> the save dialog with the suggested name -> its answer comes back as
// MSG_OK with "path" -> the dialog ends. Cancelling the save dialog leaves this one open.
class AnimDlog : public RV_Dialog {
public:
    static constexpr int kEntireAnimation = 6401;
    static constexpr int kFormatBase = 6450;
    static constexpr int kSwitchCount = kExportSwitchCount;

    // The document the remembered options belong to; null at start and after the main window
    // closed its document.
    static QuroDoc* fSavedDoc;
    // That document's path when it had one: the same file opened again (Open, Open Recent, a
    // hand-over) is the same document and keeps its options, though its object is new.
    static RV_String fSavedPath;
    // The options last confirmed, output path included.
    static QuroRenderOptions fSavedOptions;
    // The confirmed end frame was the document's end frame: a grown animation is exported whole.
    static bool fEndAnimFrame;

    // Copies the remembered options into options (after resetting them for another document: neither
    // the object nor the file the options were confirmed for).
    AnimDlog(QuroDoc* doc, QuroRenderOptions* options, RV_Wnd* owner);

    void HandleMessage(RV_Message* message) override;
    void UpdateData(bool store) override;
    // Start in 0..1,000,000, end in start..1,000,000; each failing field takes the bound.
    bool ValidateData() override;

    RV_TextControl* StartField() const { return fStart; }
    RV_TextControl* EndField() const { return fEnd; }
    RV_PopupMenu* FormatPopup() const { return fFormat; }
    // In the order shown: antialias, shape effects, layer effects, half size, half frame rate, few
    // particles, extra smooth, NTSC-safe, no premultiply, variable widths (SWF), threads.
    RV_CheckBox* Switch(int index) const
    {
        return index >= 0 && index < kSwitchCount ? fSwitches[index] : nullptr;
    }
    // The position of the ticked format entry, -1 when none.
    int ChosenPosition() const;
    // What OK suggests to the save dialog: the document's name up to its last "." with the chosen
    // format's extension, in the document's folder.
    RV_String SuggestedName() const;
    RV_Path SuggestedFolder() const;

private:
    // SWF enables the variable-width switch and disables the six raster-only ones; else the reverse.
    void ApplyEnabling();
    // The threads box: not for a document that shows a figure, which renders on one thread.
    bool ThreadsOffered() const;
    bool SwfChosen() const;
    void FocusStart();
    // The last frame the fields take: the document's end.
    int LastFrame() const;

    QuroDoc* fDoc;                // borrows
    int fDocEndFrame;             // the document's end frame when the dialog was built
    QuroRenderOptions* fOptions;  // borrows: the caller's record
    RV_TextControl* fStart;       // borrows: in the view tree (so do the rest)
    RV_TextControl* fEnd;
    RV_PopupMenu* fFormat;
    RV_CheckBox* fSwitches[kSwitchCount];
};
