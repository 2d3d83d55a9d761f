/*
 * Builds the settings controls and moves values between a QuroDoc, the widgets and the QuroGlobals
 * project defaults. The constructor puts no document values in the controls; UpdateData(false)
 * loads them and UpdateData(true) writes them back. In between, HandleMessage turns widget codes
 * into changes to linked controls and to a separate preview document, so the edited document keeps
 * its old values until the store. Menu choices travel as a base code plus a position, which ties
 * the label tables to the preset sizes and to the style and stereo values. fAspect, the ratio
 * behind constrained sizes, is shared by the load, preset, size-edit and restore paths.
 */
#include "src/projdlog.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_path.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_box.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/dialog_buttons.h"
#include "src/layerpreview.h"

#include <algorithm>

// Row i belongs to label i in kProjdlogPresetLabels, so both tables must change together. Row 0
// stands for Custom and holds no usable size. Two sizes occur twice, 1280 x 720 in rows 5 and 12
// and 640 x 480 in rows 8 and 11; a search by size finds the lower row.
const int32_t gPresetDimensions[gNumPresets][2] = {
    {0, 0},     {720, 534}, {872, 486}, {788, 576}, {1050, 576}, {1280, 720}, {1440, 1080}, {1920, 1080},
    {640, 480}, {320, 240}, {426, 240}, {640, 480}, {1280, 720}, {480, 320},  {1024, 768},  {854, 480},
};

namespace {

constexpr unsigned kProjdlogFlags = 3;
// Shared by the text fields through AddField, so fields stacked in one column have the same width.
constexpr int kFieldWidth = 64;
// About 1.794. It matches the 872 x 486 size written by RestoreDefaults; if one changes, the other
// has to follow.
constexpr float kFactoryAspect = 872.0f / 486.0f;

// BuildMenu gives entry i the code kPresetBase + i, and HandleMessage subtracts the base to get
// the row in gPresetDimensions. The extra slot holds the null that ends BuildMenu's loop.
const char* const kProjdlogPresetLabels[gNumPresets + 1] = {
    "/Dialogs/ProjectSettings/PresetsMenu/Custom=Custom",
    "/Dialogs/ProjectSettings/PresetsMenu/NTSCD1=NTSC D1",
    "/Dialogs/ProjectSettings/PresetsMenu/NTSCD1Widescreen=NTSC D1 Widescreen",
    "/Dialogs/ProjectSettings/PresetsMenu/PALD1DV=PAL D1/DV",
    "/Dialogs/ProjectSettings/PresetsMenu/PALD1DVWidescreen=PAL D1/DV Widescreen",
    "/Dialogs/ProjectSettings/PresetsMenu/HDVHDTV720p=HDV/HDTV 720p",
    "/Dialogs/ProjectSettings/PresetsMenu/HDV1080p=HDV 1080p",
    "/Dialogs/ProjectSettings/PresetsMenu/HDTV1080p=HDTV 1080p",
    "/Dialogs/ProjectSettings/PresetsMenu/VGA=VGA",
    "/Dialogs/ProjectSettings/PresetsMenu/Web=Web",
    "/Dialogs/ProjectSettings/PresetsMenu/WebWidescreen=Web Widescreen",
    "/Dialogs/ProjectSettings/PresetsMenu/YouTube=YouTube",
    "/Dialogs/ProjectSettings/PresetsMenu/YouTubeHD=YouTube HD",
    "/Dialogs/ProjectSettings/PresetsMenu/iPhone=iPhone",
    "/Dialogs/ProjectSettings/PresetsMenu/iPad=iPad",
    "/Dialogs/ProjectSettings/PresetsMenu/Droid=Droid",
    nullptr,
};

// The position in each of the three style tables is the number stored in the render style, for
// example Crayon = 4 here. Reordering or inserting entries would change what existing style
// numbers show as.
const char* const kFillLabels[] = {
    "/Dialogs/ProjectSettings/FillStyle/Normal=Normal",
    "/Dialogs/ProjectSettings/FillStyle/None=None",
    "/Dialogs/ProjectSettings/FillStyle/Background=Background",
    "/Dialogs/ProjectSettings/FillStyle/BackTransparent=Back Transparent",
    "/Dialogs/ProjectSettings/FillStyle/Crayon=Crayon",
    "/Dialogs/ProjectSettings/FillStyle/Hatched=Hatched",
    "/Dialogs/ProjectSettings/FillStyle/Pen=Pen",
    nullptr,
};
const char* const kStrokeLabels[] = {
    "/Dialogs/ProjectSettings/StrokeStyle/Normal=Normal",
    "/Dialogs/ProjectSettings/StrokeStyle/None=None",
    "/Dialogs/ProjectSettings/StrokeStyle/BasicBlack=Basic Black",
    "/Dialogs/ProjectSettings/StrokeStyle/Sketchy=Sketchy",
    "/Dialogs/ProjectSettings/StrokeStyle/Crayon=Crayon",
    "/Dialogs/ProjectSettings/StrokeStyle/Pen=Pen",
    "/Dialogs/ProjectSettings/StrokeStyle/Chalk=Chalk",
    nullptr,
};
const char* const kLayerLabels[] = {
    "/Dialogs/ProjectSettings/LayerStyle/Normal=Normal",
    "/Dialogs/ProjectSettings/LayerStyle/HeavyOutline=Heavy Outline",
    "/Dialogs/ProjectSettings/LayerStyle/Cutout=Cutout",
    nullptr,
};
// The position is cast to QuroStereoMode on store, so the order must agree with that enum.
// HandleMessage and UpdateData also hard-code four entries; a fifth would need their ranges
// widened.
const char* const kStereoLabels[] = {
    "/Dialogs/ProjectSettings/StereoMenu/None=None",
    "/Dialogs/ProjectSettings/StereoMenu/RedBlueAnaglyph=Red/Blue Anaglyph",
    "/Dialogs/ProjectSettings/StereoMenu/SideBySide=Side By Side (YouTube friendly)",
    "/Dialogs/ProjectSettings/StereoMenu/Crosseyed=Cross-eyed",
    nullptr,
};

const char* ProjdlogText(const char* keyAndDefault)
{
    return QuroAppString(keyAndDefault);
}

// Measures the text as it will be shown, after the lookup, so a popup sized from it follows the
// displayed wording. Without a font the result is 0, and the callers' extra 40 becomes the whole
// popup width.
int LabelWidth(const char* keyAndDefault)
{
    RV_Font* font = RV_App::gRegularFont;
    return font ? font->StringWidth(ProjdlogText(keyAndDefault)) : 0;
}

// labels ends with a null entry.
RV_Menu* BuildMenu(const char* title, const char* const* labels, int baseCode)
{
    // Codes are consecutive from baseCode, so entry 3 of a menu based at 4340 sends 4343. The
    // handlers rely on this to recover the position by subtraction.
    auto* menu = new RV_Menu(title);
    for (int i = 0; labels[i]; ++i)
        menu->AddItem(ProjdlogText(labels[i]), 0, baseCode + i, 0);
    return menu;
}

RV_PopupMenu* MakePopup(int width, RV_Menu* menu)
{
    auto* popup = new RV_PopupMenu(width, true, kProjdlogFlags);
    popup->SetMenu(menu);
    return popup;
}

void AddLabel(RV_LayoutView* layout, const char* keyAndDefault)
{
    layout->AddChild(new RV_StaticText(ProjdlogText(keyAndDefault), RV_textAlignment(0), kProjdlogFlags), 0,
                     0);
}

// A message of 0 is used for fields that need no reaction while being edited; only width and
// height pass a code of their own, because each can change the other.
RV_TextControl* AddField(RV_LayoutView* layout, unsigned kind, int message = 0)
{
    auto* field = new RV_TextControl(kFieldWidth, "", message, kind, kProjdlogFlags);
    layout->AddChild(field, 0, 0);
    return field;
}

// The height a field names, never below 1, so that fractions of the height stay finite.
float SafeHeight(int height)
{
    // A height of 0 gives 1.0, so 12 blur pixels become 12.0 instead of an infinite fraction.
    return static_cast<float>(std::max(1, height));
}

// The document the style preview draws; a missing or damaged one leaves the preview empty (null).
QuroDoc* LoadStylePreview()
{
    // The caller owns the returned document and must delete it. Failure is silent: the dialog
    // works without a preview, and the code that touches fPreviewDoc tests it for null first.
    RV_Path path = RV_App::ResourceDir();
    path.Append("StylePreview.vlmr");
    RV_FileStream stream;
    if (stream.Open(path, true) != 0)
        return nullptr;
    // A document object exists even when the data is bad, so the corrupt case has to delete it
    // before returning null.
    auto* preview = new QuroDoc(&stream);
    if (preview->IsCorrupt()) {
        delete preview;
        return nullptr;
    }
    return preview;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

ProjDlog::ProjDlog(QuroDoc* doc, RV_Wnd* owner)
    : RV_Dialog(ProjdlogText("/Dialogs/ProjectSettings/Title=Project Settings"), owner, kProjdlogFlags),
      fDoc(doc),
      fPreviewDoc(nullptr),
      fAspect(kFactoryAspect)
{
    RestoreLocation("ProjDlog");
    // Each PushH or PushV opens a nested row or column that receives the children added until its
    // Pop. The calls must stay balanced, or later controls land in the wrong group.
    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), kProjdlogFlags);
    layout->PushH(0, 8, RV_Point(0, 0), kProjdlogFlags);

    layout->AddChild(DimensionsBox(), 0, 0);

    // Background colour
    RV_Box* box =
        new RV_Box(ProjdlogText("/Dialogs/ProjectSettings/BackgroundColor=Background Color"), kProjdlogFlags);
    fBackground = new RV_ColorSwatch(rgb_color{255, 255, 255, 255}, kBackground, false, kProjdlogFlags);
    box->AddChild(fBackground);
    layout->AddChild(box, 0, 0);

    layout->AddChild(DepthOfFieldBox(), 0, 0);

    layout->AddChild(RenderStyleBox(), 0, 0);
    layout->Pop();

    layout->PushH(0, 8, RV_Point(0, 0), kProjdlogFlags);
    fDepthSort = new RV_CheckBox(ProjdlogText("/Dialogs/ProjectSettings/SortByDepth=Sort layers by depth"),
                                 kDepthSort, kProjdlogFlags);
    fDistanceSort = new RV_CheckBox(
        ProjdlogText("/Dialogs/ProjectSettings/SortByDistance=Sort by true distance"), 0, kProjdlogFlags);
    layout->AddChild(fDepthSort, 0, 0);
    layout->AddChild(fDistanceSort, 0, 0);
    layout->Pop();

    layout->PushH(0, 8, RV_Point(0, 0), kProjdlogFlags);
    AddLabel(layout, "/Dialogs/ProjectSettings/NoiseGrain=Noise grain");
    fNoise = AddField(layout, FIELD_UINT);
    layout->Pop();

    layout->PushH(0, 8, RV_Point(0, 0), kProjdlogFlags);
    AddLabel(layout, "/Dialogs/ProjectSettings/StereoRendering=Stereo rendering:");
    // Sized from the Red/Blue Anaglyph entry rather than the longest one, plus 40 units of extra
    // room.
    fStereo = MakePopup(LabelWidth(kStereoLabels[1]) + 40,
                        BuildMenu(ProjdlogText("/Dialogs/ProjectSettings/StereoMode=StereoMode"),
                                  kStereoLabels, kStereoBase));
    layout->AddChild(fStereo, 0, 0);
    AddLabel(layout, "/Dialogs/ProjectSettings/EyeSeparation=Eye separation:");
    fSeparation = AddField(layout, FIELD_UFLOAT);
    layout->Pop();

    fExtraSwf = new RV_CheckBox(ProjdlogText("/Dialogs/ProjectSettings/ExtraSWFFrame=Extra SWF frame"), 0,
                                kProjdlogFlags);
    layout->AddChild(fExtraSwf, 0, 0);

    layout->PushH(0, 8, RV_Point(0, 0), kProjdlogFlags);
    layout->AddChild(new RV_Button(ProjdlogText("/Dialogs/ProjectSettings/SaveDefaults=Save As Defaults"),
                                   kSaveDefaults, 0, false, kProjdlogFlags),
                     0, 0);
    layout->AddChild(new RV_Button(ProjdlogText("/Dialogs/ProjectSettings/RestoreDefaults=Restore Defaults"),
                                   kRestoreDefaults, 0, false, kProjdlogFlags),
                     0, 0);
    layout->Pop();

    AddOkCancelRow(this, layout, 2);

    // Has to come after RenderStyleBox, which creates fPreview. The view gets the document's first
    // layer, or null when the document has no layers.
    fPreviewDoc = LoadStylePreview();
    if (fPreviewDoc)
        fPreview->SetLayer(fPreviewDoc, fPreviewDoc->CountLayers() > 0 ? fPreviewDoc->Layer(0) : nullptr);
}

// The size presets, the width, height, frame rate and frame range.
RV_Box* ProjDlog::DimensionsBox()
{
    RV_Box* box = new RV_Box(ProjdlogText("/Dialogs/ProjectSettings/Dimensions=Dimensions"), kProjdlogFlags);
    RV_LayoutView* inner = new RV_LayoutView(1, 8, RV_Point(0, 0), kProjdlogFlags);
    RV_Menu* presets = BuildMenu(ProjdlogText("/Dialogs/ProjectSettings/Presets=Presets"),
                                 kProjdlogPresetLabels, kPresetBase);
    // The popup is sized from one long preset label plus 40 units, so it keeps its width whichever
    // preset is checked.
    fPresets = MakePopup(
        LabelWidth("/Dialogs/ProjectSettings/PresetsMenu/PALD1DVWidescreen=PAL D1/DV Widescreen") + 40,
        presets);
    inner->AddChild(fPresets, 0, 0);
    fConstrain =
        new RV_CheckBox(ProjdlogText("/Dialogs/ProjectSettings/ConstrainProportions=Constrain proportions"),
                        0, kProjdlogFlags);
    // Proportions start out constrained on each opening; the setting is not read from the document
    // or from the defaults.
    fConstrain->SetValue(true);
    inner->AddChild(fConstrain, 0, 0);
    inner->PushH(0, 8, RV_Point(0, 0), kProjdlogFlags);
    inner->PushV(0, 4, RV_Point(0, 0), kProjdlogFlags);
    AddLabel(inner, "/Dialogs/ProjectSettings/Width=Width");
    AddLabel(inner, "/Dialogs/ProjectSettings/Height=Height");
    AddLabel(inner, "/Dialogs/ProjectSettings/FrameRate=Frame rate");
    // The same padding is repeated in the field column below, which keeps the start and end frame
    // labels level with their fields.
    inner->AddPadding(8);
    AddLabel(inner, "/Dialogs/ProjectSettings/StartFrame=Start frame");
    AddLabel(inner, "/Dialogs/ProjectSettings/EndFrame=End frame");
    inner->Pop();
    inner->PushV(0, 4, RV_Point(0, 0), kProjdlogFlags);
    fWidth = AddField(inner, FIELD_UINT, kWidthChanged);
    fHeight = AddField(inner, FIELD_UINT, kHeightChanged);
    fFps = AddField(inner, FIELD_UFLOAT);
    inner->AddPadding(8);
    fStart = AddField(inner, FIELD_UINT);
    fEnd = AddField(inner, FIELD_UINT);
    inner->Pop();
    inner->Pop();
    box->AddChild(inner);
    return box;
}

// Depth of field: focus distance and range, the largest blur in pixels.
RV_Box* ProjDlog::DepthOfFieldBox()
{
    RV_Box* box =
        new RV_Box(ProjdlogText("/Dialogs/ProjectSettings/DepthOfField=Depth of Field"), kProjdlogFlags);
    RV_LayoutView* inner = new RV_LayoutView(1, 8, RV_Point(0, 0), kProjdlogFlags);
    // Sends kDofEnabled when used, and HandleMessage then enables or disables the three fields
    // below to match.
    fDofEnabled = new RV_CheckBox(ProjdlogText("/Dialogs/ProjectSettings/Enabled=Enabled"), kDofEnabled,
                                  kProjdlogFlags);
    inner->AddChild(fDofEnabled, 0, 0);
    inner->PushH(0, 8, RV_Point(0, 0), kProjdlogFlags);
    inner->PushV(0, 4, RV_Point(0, 0), kProjdlogFlags);
    AddLabel(inner, "/Dialogs/ProjectSettings/FocusDistance=Focus distance");
    AddLabel(inner, "/Dialogs/ProjectSettings/FocusRange=Focus range");
    AddLabel(inner, "/Dialogs/ProjectSettings/MaxBlurRadius=Max blur radius");
    inner->Pop();
    inner->PushV(0, 4, RV_Point(0, 0), kProjdlogFlags);
    fDofDistance = AddField(inner, FIELD_UFLOAT);
    fDofRange = AddField(inner, FIELD_UFLOAT);
    fDofBlur = AddField(inner, FIELD_UINT);
    inner->Pop();
    inner->Pop();
    box->AddChild(inner);
    return box;
}

// The render style's fill, stroke and layer looks over the preview of the style.
RV_Box* ProjDlog::RenderStyleBox()
{
    RV_Box* box =
        new RV_Box(ProjdlogText("/Dialogs/ProjectSettings/RenderStyle=Render Style"), kProjdlogFlags);
    RV_LayoutView* inner = new RV_LayoutView(1, 8, RV_Point(0, 0), kProjdlogFlags);
    inner->PushH(0, 8, RV_Point(0, 0), kProjdlogFlags);
    inner->PushV(0, 4, RV_Point(0, 0), kProjdlogFlags);
    AddLabel(inner, "/Dialogs/ProjectSettings/FillStyle=Fill style");
    AddLabel(inner, "/Dialogs/ProjectSettings/StrokeStyle=Stroke style");
    AddLabel(inner, "/Dialogs/ProjectSettings/LayerStyle=Layer style");
    inner->Pop();
    inner->PushV(0, 4, RV_Point(0, 0), kProjdlogFlags);
    const char* const* styleLabels[3] = {kFillLabels, kStrokeLabels, kLayerLabels};
    const char* styleTitles[3] = {"Fill Style", "Stroke Style", "Layer Style"};
    for (int i = 0; i < 3; ++i) {
        fStyles[i] = MakePopup(128, BuildMenu(styleTitles[i], styleLabels[i], kStyleBase));
        inner->AddChild(fStyles[i], 0, 0);
    }
    inner->Pop();
    inner->Pop();
    fMinimizeRandomness = new RV_CheckBox(
        ProjdlogText(
            "/Dialogs/ProjectSettings/MinimizeFrameToFrameRandomness=Minimize frame-to-frame randomness"),
        0, kProjdlogFlags);
    inner->AddChild(fMinimizeRandomness, 0, 0);
    fPreview = new LayerPreview(true);
    fPreview->SetShapeEventless(150, 150);
    inner->AddChild(fPreview, 0, 0);
    box->AddChild(inner);
    return box;
}

ProjDlog::~ProjDlog()
{
    // The preview borrows the document: it goes with the view tree, so it must draw nothing now.
    if (fPreview)
        fPreview->SetLayer(nullptr, nullptr);
    // Must follow the detaching above; in the other order the view would for a moment hold a
    // pointer to a deleted document.
    delete fPreviewDoc;
}

// The cast cuts towards zero, so negative values are mirrored first: -2.7 becomes 0.5 + 2.7 = 3.2,
// cut to 3, negated to -3. Adding 0.5 directly would give -2.2 and then -2.
int ProjDlog::Round(float value)
{
    return value >= 0.0f ? static_cast<int>(value + 0.5f) : -static_cast<int>(0.5f - value);
}

// ---------------------------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------------------------

void ProjDlog::HandleMessage(RV_Message* message)
{
    const int code = message->what;
    // The lower bound is exclusive, so Custom (4301) applies nothing, and codes 4302 to 4316 map
    // to rows 1 to 15. Preset and style messages go on to RV_Dialog afterwards; the other codes
    // handled here stop at their return.
    if (code > kPresetBase && code < kPresetBase + gNumPresets) {
        ApplyPreset(code - kPresetBase);
    } else if (code == kWidthChanged || code == kHeightChanged) {
        SizeChanged(code == kWidthChanged);
        return;
    } else if (code == kBackground) {
        UpdatePreview(false);
        return;
    } else if (code == kDofEnabled) {
        // Only reads the check box, so UpdateData and RestoreDefaults can set the box and then
        // send this code themselves to bring the fields in line.
        const bool on = fDofEnabled->Value();
        fDofDistance->Enable(on);
        fDofRange->Enable(on);
        fDofBlur->Enable(on);
        return;
    } else if (code == kDepthSort) {
        // Sorting by true distance is a refinement of depth sorting, so its box can be used only
        // while depth sorting is on. Its own check mark is left as it was.
        fDistanceSort->Enable(fDepthSort->Value());
        return;
    } else if (code == kSaveDefaults) {
        SaveDefaults();
        return;
    } else if (code == kRestoreDefaults) {
        RestoreDefaults();
        return;
    } else if (code >= kStyleBase && code < kStyleBase + 20) {
        // The style range ends at 4359, just below kStereoBase (4360). A larger style range would
        // swallow stereo codes, because this branch is tested first.
        UpdatePreview(true);
    } else if (code >= kStereoBase && code < kStereoBase + 4) {
        StereoChosen(code - kStereoBase);
        return;
    }
    RV_Dialog::HandleMessage(message);
}

// Keeps the other side in proportion or, when unconstrained, learns a new ratio. With 872 / 486
// constrained, a width of 1280 gives 713.4, so the height becomes 713 and the preset falls to
// Custom. Unconstrained, 1000 x 500 sets fAspect to 2.0, which applies once the box is checked
// again.
void ProjDlog::SizeChanged(bool widthEdited)
{
    const bool constrained = fConstrain->Value();
    int width = 0;
    int height = 0;
    if (widthEdited) {
        width = fWidth->IntValue();
        if (constrained)
            fHeight->SetValue(Round(static_cast<float>(width) / fAspect));
        // Read after the possible SetValue, so the preset search below sees the size now in the
        // fields. While constrained, fAspect itself is left alone, so rounding to whole pixels
        // does not drift the ratio over repeated edits.
        height = fHeight->IntValue();
    } else {
        height = fHeight->IntValue();
        if (constrained)
            fWidth->SetValue(Round(static_cast<float>(height) * fAspect));
        width = fWidth->IntValue();
    }
    // A zero side would make the ratio 0 or infinite; the old one stays.
    if (!constrained && width > 0 && height > 0)
        fAspect = static_cast<float>(width) / static_cast<float>(height);
    // CheckPreset only adds a mark, so the earlier one has to go first or two presets would appear
    // checked.
    if (RV_Menu* menu = fPresets->Menu())
        menu->UncheckAll();
    CheckPreset(width, height);
}

// Finds the first preset with exactly this size and checks it. Without a match, found stays 0 and
// Custom is checked. For 1280 x 720 the mark goes to row 5 (HDV/HDTV 720p), even if the user had
// picked the identical row 12 and then edited the size.
void ProjDlog::CheckPreset(int width, int height)
{
    RV_Menu* menu = fPresets->Menu();
    if (!menu)
        return;
    int found = 0;
    for (int i = 1; i < gNumPresets; ++i) {
        if (gPresetDimensions[i][0] == width && gPresetDimensions[i][1] == height) {
            found = i;
            break;
        }
    }
    menu->SetChecked(kPresetBase + found, true);
    fPresets->Redraw(true);
}

// index must be 1 to 15: row 0 would divide 0 by 0 and leave fAspect as NaN. Row 7 gives 1920 x
// 1080 and a ratio of 1.778. The ratio is replaced even when proportions are constrained, so later
// edits follow the chosen preset.
void ProjDlog::ApplyPreset(int index)
{
    const int width = gPresetDimensions[index][0];
    const int height = gPresetDimensions[index][1];
    fWidth->SetValue(width);
    fHeight->SetValue(height);
    fAspect = static_cast<float>(width) / static_cast<float>(height);
}

// Changes only the preview's own document. With styles true it copies the three menu choices,
// otherwise only the background colour, and then it redraws.
void ProjDlog::UpdatePreview(bool styles)
{
    if (!fPreviewDoc)
        return;
    if (styles) {
        QuroRenderStyle* style = fPreviewDoc->GlobalRenderStyle();
        style->fFillStyle = StyleCode(0);
        style->fLineStyle = StyleCode(1);
        style->fLayerStyle = StyleCode(2);
    } else {
        fPreviewDoc->SetBackCol(fBackground->Value());
    }
    fPreview->Refresh();
}

void ProjDlog::StereoChosen(int mode)
{
    // Each choice of a stereo mode puts 0.02 into the field, replacing a typed separation even
    // when switching between two active modes. None blanks and disables the field.
    ShowSeparation(mode != 0, 0.02f);
}

// A blank field, not 0, shows that no separation applies while stereo is off.
void ProjDlog::ShowSeparation(bool on, float separation)
{
    fSeparation->Enable(on);
    if (on)
        fSeparation->SetValue(separation);
    else
        fSeparation->SetValue("");
}

// With 4343 checked the result is 3. A missing menu or no mark gives -1 from the lookup and so 0,
// the Normal entry.
int ProjDlog::StyleCode(int menu) const
{
    const RV_Menu* items = fStyles[menu]->Menu();
    const int checked = items ? items->FirstCheckedMsg() : -1;
    return checked >= kStyleBase ? checked - kStyleBase : 0;
}

// Inverse of StyleCode. The old mark is cleared first because StyleCode takes the first checked
// entry it finds.
void ProjDlog::CheckStyle(int menu, int code)
{
    if (RV_Menu* items = fStyles[menu]->Menu()) {
        items->UncheckAll();
        items->SetChecked(kStyleBase + code, true);
    }
    fStyles[menu]->Redraw(true);
}

void ProjDlog::CheckStereo(int mode)
{
    if (RV_Menu* items = fStereo->Menu()) {
        items->UncheckAll();
        items->SetChecked(kStereoBase + mode, true);
    }
    fStereo->Redraw(true);
}

// ---------------------------------------------------------------------------------------------
// Project defaults
// ---------------------------------------------------------------------------------------------

void ProjDlog::SaveDefaults()
{
    ValidateData();  // clamps; the result does not matter here
    using G = QuroGlobals;
    // Goes to the globals at once and does not depend on OK; the open document is left alone.
    G::ProjWidth = fWidth->IntValue();
    G::ProjHeight = fHeight->IntValue();
    G::ProjFPS = fFps->FloatValue();
    G::ProjStart = fStart->IntValue();
    G::ProjEnd = fEnd->IntValue();
    G::ProjBackCol = fBackground->Value();
    G::ProjDofEnabled = fDofEnabled->Value();
    G::ProjDofDistance = fDofDistance->FloatValue();
    G::ProjDofRange = fDofRange->FloatValue();
    // Stored as a fraction of the height, so the blur scales with the frame: 12 pixels at 486 is
    // about 0.0247, which at 1080 means about 27 pixels. ProjHeight must already hold the new
    // height at this point.
    G::ProjDofBlur = static_cast<float>(fDofBlur->IntValue()) / SafeHeight(G::ProjHeight);
    G::ProjNoise = fNoise->IntValue();
    G::ProjDepthSort = fDepthSort->Value();
    G::ProjDistanceSort = fDistanceSort->Value();
    G::ProjRenderStyleFill = StyleCode(0);
    G::ProjRenderStyleLine = StyleCode(1);
    G::ProjRenderStyleLayer = StyleCode(2);
}

void ProjDlog::RestoreDefaults()
{
    using G = QuroGlobals;
    // The factory values replace the globals immediately, then fill the widgets from them. The
    // document itself changes only when the dialog is stored.
    G::ProjWidth = 872;
    G::ProjHeight = 486;
    G::ProjFPS = 24.0f;
    G::ProjStart = 1;
    G::ProjEnd = 240;
    G::ProjBackCol = rgb_color{234, 234, 234, 255};
    G::ProjDofEnabled = false;
    G::ProjDofDistance = 2.0f;
    G::ProjDofRange = 1.0f;
    G::ProjDofBlur = 12.0f / 486.0f;
    G::ProjEnable3D = true;
    G::ProjDepthSort = false;
    G::ProjDistanceSort = false;
    G::ProjNoise = 0;
    G::ProjRenderStyleFill = 0;
    G::ProjRenderStyleLine = 0;
    G::ProjRenderStyleLayer = 0;
    // Must be set before the width message sent at the end. With an old 4:3 ratio, that message
    // would turn the height from 486 into 654.
    fAspect = kFactoryAspect;

    fWidth->SetValue(G::ProjWidth);
    fHeight->SetValue(G::ProjHeight);
    fFps->SetValue(G::ProjFPS);
    fStart->SetValue(G::ProjStart);
    fEnd->SetValue(G::ProjEnd);
    fBackground->SetValue(G::ProjBackCol);
    fDofEnabled->SetValue(G::ProjDofEnabled);
    fDofDistance->SetValue(G::ProjDofDistance);
    fDofRange->SetValue(G::ProjDofRange);
    // Turns the fraction back into pixels: 486 * (12 / 486) is 12.
    fDofBlur->SetValue(Round(static_cast<float>(G::ProjHeight) * G::ProjDofBlur));
    fNoise->SetValue(G::ProjNoise);
    // Stereo has no counterpart among the globals set above, so it simply goes to None with a
    // blank separation.
    CheckStereo(0);
    ShowSeparation(false, 0.0f);
    CheckStyle(0, G::ProjRenderStyleFill);
    CheckStyle(1, G::ProjRenderStyleLine);
    CheckStyle(2, G::ProjRenderStyleLayer);
    fDepthSort->SetValue(G::ProjDepthSort);
    fDistanceSort->SetValue(G::ProjDistanceSort);
    fExtraSwf->SetValue(false);

    // Runs the same reactions as user edits: the depth of field fields and the distance box become
    // disabled, and the width message recomputes the height as 486 and moves the preset mark to
    // row 2, 872 x 486.
    for (int code : {kDofEnabled, kDepthSort, kWidthChanged}) {
        RV_Message message(code);
        HandleMessage(&message);
    }
}

// ---------------------------------------------------------------------------------------------
// Data exchange
// ---------------------------------------------------------------------------------------------

void ProjDlog::UpdateData(bool store)
{
    // Without a document neither direction does anything, so the widgets stay as they were built.
    if (!fDoc)
        return;
    if (!store) {
        const int width = fDoc->Width();
        const int height = fDoc->Height();
        // A document with an empty side keeps the factory ratio, so constrained edits never divide
        // by zero.
        if (width > 0 && height > 0)
            fAspect = static_cast<float>(width) / static_cast<float>(height);
        CheckPreset(width, height);
        fWidth->SetValue(width);
        fHeight->SetValue(height);
        fFps->SetValue(fDoc->Fps());
        fStart->SetValue(fDoc->StartFrame());
        fEnd->SetValue(fDoc->EndFrameValue());
        fBackground->SetValue(fDoc->BackCol());

        float distance = 0.0f;
        float range = 0.0f;
        float blur = 0.0f;
        // The call also fills the three locals. The blur arrives as a fraction of the height and
        // is shown in whole pixels, for example 0.025 * 720 = 18.
        fDofEnabled->SetValue(fDoc->GetDepthOfField(&distance, &range, &blur));
        fDofDistance->SetValue(distance);
        fDofRange->SetValue(range);
        fDofBlur->SetValue(Round(blur * static_cast<float>(height)));

        fNoise->SetValue(fDoc->NoiseGrain());
        fDepthSort->SetValue(fDoc->IsDepthSorted());
        fDistanceSort->SetValue(fDoc->IsDistanceSorted());
        fDistanceSort->Enable(fDoc->IsDepthSorted());

        const QuroRenderStyle* style = fDoc->GlobalRenderStyle();
        CheckStyle(0, style->fFillStyle);
        CheckStyle(1, style->fLineStyle);
        CheckStyle(2, style->fLayerStyle);
        fMinimizeRandomness->SetValue(style->fMinimizeRandomness);
        // Brings the preview's style and background in line with the loaded document, so its first
        // drawing already shows the current look.
        if (fPreviewDoc) {
            QuroRenderStyle* previewStyle = fPreviewDoc->GlobalRenderStyle();
            previewStyle->fFillStyle = style->fFillStyle;
            previewStyle->fLineStyle = style->fLineStyle;
            previewStyle->fLayerStyle = style->fLayerStyle;
            fPreviewDoc->SetBackCol(fBackground->Value());
            fPreview->Refresh();
        }

        const int mode = fDoc->StereoMode();
        // Stereo is shown as active only for modes 1 to 3 with a positive separation in a document
        // that allows 3D; other combinations appear as None. The popup is disabled only when 3D is
        // not allowed, so otherwise the user can still turn stereo on.
        if (mode > 0 && mode < 4 && fDoc->StereoSeparation() > 0.0f && fDoc->Allow3D()) {
            CheckStereo(mode);
            ShowSeparation(true, fDoc->StereoSeparation());
        } else {
            CheckStereo(0);
            ShowSeparation(false, 0.0f);
            if (!fDoc->Allow3D())
                fStereo->Enable(false);
        }
        fExtraSwf->SetValue(fDoc->ExtraSWFFrame());

        // Sent by hand so the three depth of field fields match the box just loaded.
        RV_Message message(kDofEnabled);
        HandleMessage(&message);
        fWidth->SelectAll();
        SetPreFocusView(fWidth);
        SetFocus(fWidth);
        return;
    }

    SetFocus(nullptr);  // ends an edit in progress
    const int height = fHeight->IntValue();
    // Comes before the blur is stored, because the division below uses the document's new height.
    // With the old height, 12 pixels would be turned into the wrong fraction whenever the size
    // changed.
    fDoc->SetShape(fWidth->IntValue(), height);
    fDoc->SetFps(fFps->FloatValue());
    fDoc->SetStartFrame(fStart->IntValue());
    fDoc->SetEndFrame(fEnd->IntValue());
    fDoc->SetDepthOfField(fDofEnabled->Value(), fDofDistance->FloatValue(), fDofRange->FloatValue(),
                          static_cast<float>(fDofBlur->IntValue()) / SafeHeight(fDoc->Height()));
    QuroRenderStyle* style = fDoc->GlobalRenderStyle();
    style->fFillStyle = StyleCode(0);
    style->fLineStyle = StyleCode(1);
    style->fLayerStyle = StyleCode(2);
    style->fMinimizeRandomness = fMinimizeRandomness->Value();
    fDoc->SetBackCol(fBackground->Value());
    fDoc->SetNoiseGrain(fNoise->IntValue());
    fDoc->SetDepthSorted(fDepthSort->Value());
    fDoc->SetDistanceSorted(fDistanceSort->Value());
    // Follows both sort settings, so the document is not sorted while it still holds the old ones.
    fDoc->FullDepthSort();
    const RV_Menu* stereo = fStereo->Menu();
    const int checked = stereo ? stereo->FirstCheckedMsg() : -1;
    // None, no mark or a missing menu all give 0; only 4361 to 4363 become modes 1 to 3.
    const int mode = checked > kStereoBase && checked < kStereoBase + 4 ? checked - kStereoBase : 0;
    fDoc->SetStereoMode(static_cast<QuroStereoMode>(mode));
    // Without stereo a separation of -1 is stored, which the load path, asking for a value above
    // 0, also treats as off.
    fDoc->SetStereoSeparation(mode >= 1 ? fSeparation->FloatValue() : -1.0f);
    fDoc->SetExtraSWFFrame(fExtraSwf->Value());
    // Set on every store, even when no value differs from before.
    fDoc->SetDirty();
}

// Each check stands to the left of "&& valid", so it runs even after an earlier failure and every
// listed field gets its turn. Written the other way round, the first bad field would skip the
// rest, and SaveDefaults relies on them all being checked.
bool ProjDlog::ValidateData()
{
    bool valid = ValidateInt(fWidth, 8, 9000);
    valid = ValidateInt(fHeight, 8, 9000) && valid;
    valid = ValidateInt(fStart, 0, 1000000) && valid;
    // An end frame of 0 is accepted as it is, whatever the start. Any other end must not lie
    // before the start, which was checked just above: with start 100, an end of 50 fails.
    if (fEnd->IntValue() != 0)
        valid = ValidateInt(fEnd, fStart->IntValue(), 1000000) && valid;
    valid = ValidateFloat(fFps, 1.0f, 120.0f) && valid;
    // Checked even while depth of field is switched off, so a blur of 0 does not pass in either
    // state.
    valid = ValidateInt(fDofBlur, 1, 256) && valid;
    valid = ValidateInt(fNoise, 0, 128) && valid;
    return valid;
}
