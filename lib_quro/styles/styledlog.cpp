/*
 * Provides the modal dialog that effect editors build on, with a live preview. OnPreModal lays out
 * the preview, the subclass's controls and the buttons; after that, a changed control sends a
 * message that makes HandleMessage validate the fields, store them in the edited style and redraw
 * the preview. Subclasses edit a private copy filled by OpenCopy, and OK leads to ApplyStyle
 * through OnEndDialog, after which Run marks the document. CastShadowDlog and TextureFileDlog add
 * groups of controls that several effects share.
 */
#include "lib_quro/styles/styledlog.h"

#include "lib_quro/animchannel.h"
#include "lib_quro/animcolor.h"
#include "lib_quro/animval.h"
#include "lib_quro/m_shapestyles.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/styles/ss_common.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_memstream.h"
#include "rv_base/rv_path.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_anglewidget.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_padview.h"
#include "rv_widgets/rv_radiobutton.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int kNumberFieldWidth = 48;
constexpr float kFillWidth = 1e-6f;      // line widths below this preview a filled disc
constexpr float kArcControl = 0.28125f;  // 9 / 32 of the size: a quarter circle as one cubic

}  // namespace

StyleDlog::StyleDlog(const char* title, RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor,
                     rgb_color backColor, float lineWidth, M_ShapeStyle* style)
    : RV_Dialog(title, owner, 3),
      fDoc(doc),
      fShapeColor(shapeColor),
      fBackColor(backColor),
      fLineWidth(lineWidth),
      fStyle(style),
      fPreview(nullptr)
{
    // The caller's alpha is discarded; DrawPreview clears the preview area with this colour at
    // alpha 0.
    fBackColor.a = 0;
}

StyleDlog::~StyleDlog() = default;

// ---------------------------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------------------------

void StyleDlog::OnPreModal()
{
    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), 3);
    layout->PushH(ALIGN_CENTER, 8, RV_Point(0, 0), 3);
    layout->PushV(ALIGN_LEFT, 8, RV_Point(0, 0), 3);
    // The pad just reserves the space: DrawPreview paints into the dialog's own image at this
    // view's frame.
    fPreview = new RV_PadView(kPreviewSize, kPreviewSize, 3);
    layout->AddChild(fPreview, ALIGN_CENTER, 0);
    layout->Pop();
    layout->AddChild(new RV_PadView(24, 8, 3), ALIGN_TOP, 0);
    // Subclass controls go into the open horizontal row, to the right of the preview. An override
    // must pop whatever it pushes, or the Pop below would close the wrong group and misplace the
    // buttons.
    AddControls(layout);
    layout->Pop();

    layout->PushH(ALIGN_RIGHT, 8, RV_Point(0, 0), 3);
    RV_Button* ok = new RV_Button(QuroAppString("/Strings/OK=OK"), MSG_OK, 64, true, 3);
    RV_Button* cancel = new RV_Button(QuroAppString("/Strings/Cancel=Cancel"), MSG_CANCEL, 64, false, 3);
    layout->AddChild(ok, ALIGN_CENTER, 0);
    layout->AddChild(cancel, ALIGN_CENTER, 0);
    layout->Pop();

    AddChild(layout);
    SetKeyButtons(ok, cancel);
    // One image holds the preview shape and the other is the scratch handed to the effect.
    // DrawPreview returns without drawing until both are usable.
    fShapeImage.Initialize(kPreviewSize, kPreviewSize, 32);
    fWorkImage.Initialize(kPreviewSize, kPreviewSize, 32);
}

void StyleDlog::AddControls(RV_LayoutView*) {}

void StyleDlog::ApplyStyle() {}

RV_TextControl* StyleDlog::AddNumberField(RV_LayoutView* layout, const char* labelKey)
{
    layout->AddChild(new RV_StaticText(QuroAppString(labelKey), RV_Graphics::kAlignLeft, 3), ALIGN_LEFT, 0);
    // The field reports edits as kStyleDlogChanged, like the other controls made by these helpers,
    // so one branch of HandleMessage serves them all. The text starts empty and is filled when the
    // subclass shows its values.
    RV_TextControl* field = new RV_TextControl(kNumberFieldWidth, "", kStyleDlogChanged, FIELD_UINT, 3);
    layout->AddChild(field, ALIGN_LEFT, 0);
    return field;
}

RV_AngleWidget* StyleDlog::AddAngle(RV_LayoutView* layout, const char* labelKey)
{
    layout->AddChild(new RV_StaticText(QuroAppString(labelKey), RV_Graphics::kAlignLeft, 3), ALIGN_LEFT, 0);
    RV_AngleWidget* angle = new RV_AngleWidget(kStyleDlogChanged, false, 3);
    layout->AddChild(angle, ALIGN_LEFT, 0);
    return angle;
}

RV_ColorSwatch* StyleDlog::AddColorSwatch(RV_LayoutView* layout, const char* labelKey)
{
    layout->AddChild(new RV_StaticText(QuroAppString(labelKey), RV_Graphics::kAlignLeft, 3), ALIGN_LEFT, 0);
    RV_ColorSwatch* swatch = new RV_ColorSwatch(rgb_color{0, 0, 0, 255}, kStyleDlogChanged, true, 3);
    layout->AddChild(swatch, ALIGN_LEFT, 0);
    return swatch;
}

RV_CheckBox* StyleDlog::AddCheckBox(RV_LayoutView* layout, const char* labelKey)
{
    RV_CheckBox* box = new RV_CheckBox(QuroAppString(labelKey), kStyleDlogChanged, 3);
    layout->AddChild(box, ALIGN_LEFT, 0);
    return box;
}

// ---------------------------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------------------------

int StyleDlog::OpenFrame() const
{
    if (!fDoc)
        return 0;
    // The selected layer's own frame comes first, since a layer's time can be offset from the
    // document's.
    if (QuroLayer* layer = fDoc->SelLayer())
        return layer->CurFrame();
    return fDoc->CurFrame();
}

// Fills the dialog's private copy and moves its channels to the frame being edited, so that their
// current values are the ones to show. UpdateShadow later reads this frame back from a channel to
// know where to store. The copy must not be null.
void StyleDlog::OpenCopy(M_ShapeStyle* docStyle, M_ShapeStyle* copy) const
{
    CopyThroughStream(docStyle, copy);
    const int frame = OpenFrame();
    for (int i = 0; i < copy->CountChannels(); i++)
        copy->GetChannel(i)->SetCurFrame(frame);
}

// Values are fractions of the document's height: 0.05 in a document 720 high shows as 36. The
// minimum is applied before rounding, and without a document the height counts as 0.
int StyleDlog::DocPixels(float value, float minimum) const
{
    const float pixels = static_cast<float>(fDoc ? fDoc->Height() : 0) * value;
    return ss::Round(pixels < minimum ? minimum : pixels);
}

// The reverse of DocPixels, limited to whole pixels: at height 720, a value of 0.031 shows as 22
// and is stored back as 22 / 720, about 0.0306. The height test avoids a division by zero.
float StyleDlog::FromDocPixels(RV_TextControl* field) const
{
    const int height = fDoc ? fDoc->Height() : 0;
    return height > 0 ? static_cast<float>(field->IntValue()) / static_cast<float>(height) : 0.0f;
}

void StyleDlog::Run(StyleDlog* dialog, QuroDoc* doc)
{
    // Cancelling leaves the undo history and the dirty flag as they were.
    if (dialog->DoModal() != MSG_OK || !doc)
        return;
    doc->PrepUndo(nullptr);
    doc->SetDirty();
}

// The second field of a read filter "Image Files|*.jpg;*.png|All Files|*".
std::string StyleDlog::ReadPatterns()
{
    char filter[512];
    RV_ImageIo::GetReadFilter(filter, sizeof(filter));
    const char* start = std::strchr(filter, '|');
    // For the filter above this yields "*.jpg;*.png". Without a first bar the result is empty;
    // without a second one the rest of the text is taken.
    if (!start)
        return std::string();
    start++;
    const char* end = std::strchr(start, '|');
    return end ? std::string(start, end) : std::string(start);
}

// Copies an effect by saving and reloading it, so the target receives what Save writes and nothing
// else; a loaded texture, for one, is not carried over. A null argument or a stream that does not
// open leaves the target unchanged.
void StyleDlog::CopyThroughStream(M_ShapeStyle* from, M_ShapeStyle* to)
{
    if (!from || !to)
        return;
    RV_MemStream stream;
    if (stream.OpenWrite(256) != 0)
        return;
    // Set ahead of Save, so that writing and reading see the same version.
    stream.SetVersion(gProjFileVersion);
    from->Save(&stream);
    stream.Rewind();
    to->Load(&stream);
}

// ---------------------------------------------------------------------------------------------
// Messages and ending
// ---------------------------------------------------------------------------------------------

void StyleDlog::HandleMessage(RV_Message* message)
{
    if (message->what == kStyleDlogChanged || message->what == kStyleDlogReread) {
        // Out-of-range fields are put back to their bounds first, so the preview shows the bound.
        ValidateData();
        // This stores the controls in the edited style, so it has to run before the preview draws
        // that style.
        UpdateData(true);
        UpdatePreview();
        return;
    }
    RV_Dialog::HandleMessage(message);
}

void StyleDlog::OnEndDialog(int code)
{
    // Any other ending code skips ApplyStyle, so edits held in a private copy do not reach the
    // document's effect.
    if (code == MSG_OK)
        ApplyStyle();
}

// ---------------------------------------------------------------------------------------------
// Preview
// ---------------------------------------------------------------------------------------------

RV_Rect StyleDlog::PreviewRect() const
{
    return fPreview ? fPreview->LayerFrame() : RV_Rect();
}

void StyleDlog::InitBackground()
{
    RV_Dialog::InitBackground();
    if (RV_Graphics* g = LayerGraphics()) {
        RV_Rect r = PreviewRect();
        // The frame grows by 2 pixels on each side: the outline takes the outer pixel and the
        // bevel the next, leaving the preview itself uncovered. Shadow at the top and left with
        // highlight at the bottom and right makes it look sunken.
        r.InsetBy(-2, -2);
        g->SetColor(RV_ColorOps::WidgetShadow);
        g->DrawLine(static_cast<float>(r.left + 1), static_cast<float>(r.top + 1),
                    static_cast<float>(r.right - 1), static_cast<float>(r.top + 1));
        g->DrawLine(static_cast<float>(r.left + 1), static_cast<float>(r.top + 1),
                    static_cast<float>(r.left + 1), static_cast<float>(r.bottom - 1));
        g->SetColor(RV_ColorOps::WidgetHighlight);
        g->DrawLine(static_cast<float>(r.left + 1), static_cast<float>(r.bottom - 1),
                    static_cast<float>(r.right - 1), static_cast<float>(r.bottom - 1));
        g->DrawLine(static_cast<float>(r.right - 1), static_cast<float>(r.top + 1),
                    static_cast<float>(r.right - 1), static_cast<float>(r.bottom - 1));
        g->SetColor(RV_ColorOps::WidgetOutline);
        g->FrameRect(r);
    }
    // The base class has just repainted the background, so the preview must be drawn into it
    // again.
    DrawPreview();
}

// The preview shape is drawn white on black and recoloured: its alpha is the coverage, so the
// effect sees exactly what a rendered shape of that colour gives it.
void StyleDlog::DrawPreview()
{
    const RV_image* dialogImage = LayerImage()->Image();
    if (!ss::Usable(dialogImage) || !ss::Usable(fShapeImage.Image()) || !ss::Usable(fWorkImage.Image()))
        return;
    RV_image part;
    // Makes part a view of the dialog's image limited to the preview, so drawing into part shows
    // up in the dialog. A result other than 0 means there is no such area.
    if (RV_ImageOps::FillImage(dialogImage, PreviewRect(), &part, false) != 0)
        return;
    XGraphics g;
    g.AttachToImage(&part);
    g.Clear(fBackColor);

    // The preview shape's box in view units (half the preview's height is one unit).
    const float w = static_cast<float>(kPreviewSize);
    // Half the line lies outside the circle on each side, so the box includes it. With a preview
    // of 100, an inset of 20 and a line of 4, k is (100 - 40 + 4) / 100 = 0.64.
    const float k = (w - 2.0f * kShapeInset + fLineWidth) / w;
    RV_BBox box;
    box.AccumulatePoint(RV_Vector3(-k, -k, 0.0f));
    box.AccumulatePoint(RV_Vector3(k, k, 0.0f));
    const RV_Rect f(kShapeInset, kShapeInset, kPreviewSize - 1 - kShapeInset, kPreviewSize - 1 - kShapeInset);

    g.AttachToImage(fShapeImage.Image());
    g.EnableExternalRaster(true);
    g.Clear(0, 0, 0, 255);
    g.SetSmoothing(true);
    g.SetBezierTolerance(2.0f);
    g.SetColor(255, 255, 255, 255);
    g.SetViewMode(RV_viewMode::kPixels);
    g.BeginDraw();
    if (fLineWidth < kFillWidth) {
        g.FillOval(f);
    } else {
        const float left = static_cast<float>(f.left), top = static_cast<float>(f.top);
        const float right = static_cast<float>(f.right), bottom = static_cast<float>(f.bottom);
        const float cx = (left + right) / 2.0f, cy = (top + bottom) / 2.0f;
        // For a circle 64 across, kw is 18, or 0.5625 of the radius 32, close to the 0.5523
        // commonly used to approximate a quarter circle.
        const float kw = kArcControl * (right - left), kh = kArcControl * (bottom - top);
        RV_Vector2 arcs[4][4] = {
            {RV_Vector2(left, cy), RV_Vector2(left, cy - kh), RV_Vector2(cx - kw, top), RV_Vector2(cx, top)},
            {RV_Vector2(cx, top), RV_Vector2(cx + kw, top), RV_Vector2(right, cy - kh),
             RV_Vector2(right, cy)},
            {RV_Vector2(left, cy), RV_Vector2(left, cy + kh), RV_Vector2(cx - kw, bottom),
             RV_Vector2(cx, bottom)},
            {RV_Vector2(cx, bottom), RV_Vector2(cx + kw, bottom), RV_Vector2(right, cy + kh),
             RV_Vector2(right, cy)},
        };
        for (RV_Vector2* arc : arcs)
            g.DrawBezierThick(arc, fLineWidth, fLineWidth, -1.0f, 2.0f);
    }
    g.EndDraw();

    // White-on-black coverage into the shape colour with that coverage as alpha.
    const RV_image* shape = fShapeImage.Image();
    // Packs blue, green and red from the top byte down and leaves the low byte free for alpha. The
    // shape colour's own alpha is held back until the effect has run.
    const uint32_t colour =
        (uint32_t(fShapeColor.b) << 24) | (uint32_t(fShapeColor.g) << 16) | (uint32_t(fShapeColor.r) << 8);
    for (int y = 0; y < shape->height; y++) {
        uint32_t* p = reinterpret_cast<uint32_t*>(shape->pixels + RVi_RowStride(shape) * y);
        // White on black makes red equal to the coverage: a pixel with red 128, in a pure red
        // shape colour, becomes 0x0000FF80, which is full red with alpha 128.
        for (int x = 0; x < shape->width; x++)
            p[x] = colour | ((p[x] >> 8) & 0xFFu);  // red is byte 1
    }

    if (fStyle) {
        // The box is given in units centred on 0, so the effect needs the centred view; the shape
        // above was drawn in pixels.
        g.SetViewMode(RV_viewMode::kCentred);
        g.BeginDraw();
        const RV_Rect bounds(0, 0, kPreviewSize - 1, kPreviewSize - 1);
        // There is no layer and no shape here, so effects must cope with null for both: SS_Texture
        // falls back to its flat Process, and SS_Texture2 takes its handles from the box.
        fStyle->Process2(&g, shape, bounds, box, fWorkImage.Image(), fDoc, nullptr, 1.0f, nullptr, true);
        g.EndDraw();
        g.SetViewMode(RV_viewMode::kPixels);
        g.BeginDraw();
        g.EndDraw();
    }
    // The shape colour's alpha comes in here, after the effect, so it fades the shape and the
    // effect together.
    RV_ImageOps::RescaleAlpha(shape, 0, 255, fShapeColor.a);
    RV_ImageOps::BlitAlpha(shape, &part, 0, 0, false);
}

void StyleDlog::UpdatePreview()
{
    DrawPreview();
    // The image is redrawn in any case; a repaint on screen needs a window.
    if (Window())
        Refresh(PreviewRect());
}

void StyleDlog::UpdateFileAndFillMode(bool store, const RV_Path& path, int* fillMode, RV_Button* select,
                                      RV_RadioButton* tile, RV_RadioButton* other)
{
    // An empty path leaves the button's prompt, "Select Texture..." in the texture dialogs, in
    // place of a file name.
    if (!path.IsEmpty()) {
        select->SetLabel(path.Name());
        select->Redraw(true);
    }
    if (store) {
        *fillMode = tile->Value() ? 0 : 1;
    } else {
        // Any mode but 1 shows as the first button, so exactly one is set; a loaded mode of 3
        // would then be stored as 0.
        other->SetValue(*fillMode == 1);
        tile->SetValue(*fillMode != 1);
    }
}

// ---- cast shadow controls ----

void CastShadowDlog::AddShadowControls(RV_LayoutView* layout, const char* angleKey, const char* offsetKey,
                                       const char* blurKey, const char* colorKey)
{
    fLightAngle = AddAngle(layout, angleKey);
    fOffset = AddNumberField(layout, offsetKey);
    fBlur = AddNumberField(layout, blurKey);
    fShadowColor = AddColorSwatch(layout, colorKey);
}

void CastShadowDlog::UpdateShadow(bool store, const ShadowChannels& channels, float offsetMinimum)
{
    if (store) {
        // The four channels are written at one frame, taken from the light angle; OpenCopy has put
        // an effect's channels on the same frame.
        const int frame = channels.lightAngle.CurFrame();
        channels.lightAngle.SetValue(frame, fLightAngle->Value());
        channels.offset.SetValue(frame, FromDocPixels(fOffset));
        channels.blur.SetValue(frame, FromDocPixels(fBlur));
        channels.color.SetValue(frame, fShadowColor->Value());
    } else {
        fLightAngle->SetValue(channels.lightAngle.value);
        fOffset->SetValue(DocPixels(channels.offset.value, offsetMinimum));
        fBlur->SetValue(DocPixels(channels.blur.value));
        fShadowColor->SetValue(channels.color.value);
    }
}

bool CastShadowDlog::ValidateShadow(int offsetMinimum)
{
    // Both calls are made before the results are combined: a direct && would skip the blur field
    // whenever the offset was out of range, leaving it uncorrected.
    const bool offset = ValidateInt(fOffset, offsetMinimum, 256);
    const bool blur = ValidateInt(fBlur, 0, 256);
    return offset && blur;
}

// ---- texture file controls ----

RV_RadioButton* TextureFileDlog::AddFileControls(RV_LayoutView* layout, const char* selectKey,
                                                 const char* fillModeKey, const char* tileKey,
                                                 const char* otherKey)
{
    layout->PushV(ALIGN_LEFT, 2, RV_Point(0, 0), 3);
    fSelectImage = new RV_Button(QuroAppString(selectKey), kSelectImageCode, 0, false, 3);
    layout->AddChild(fSelectImage, ALIGN_CENTER, 0);
    layout->AddChild(new RV_StaticText(QuroAppString(fillModeKey), RV_Graphics::kAlignLeft, 3), ALIGN_LEFT,
                     0);
    layout->Indent(DEFAULT_INDENT);
    fTile = new RV_RadioButton(QuroAppString(tileKey), kTileCode, 3);
    layout->AddChild(fTile, ALIGN_LEFT, 0);
    // Returned instead of kept here; HandleMessage reaches this button through OtherModeButton.
    auto* other = new RV_RadioButton(QuroAppString(otherKey), kOtherModeCode, 3);
    layout->AddChild(other, ALIGN_LEFT, 0);
    layout->Unindent(DEFAULT_INDENT);
    layout->Pop();
    return other;
}

void TextureFileDlog::HandleMessage(RV_Message* message)
{
    switch (message->what) {
        case kTileCode:
            // The two buttons are made exclusive by hand, each choice clearing the other.
            OtherModeButton()->SetValue(false);
            break;
        case kOtherModeCode:
            fTile->SetValue(false);
            break;
        case kSelectImageCode: {
            RV_String path;
            // This code arrives twice. The button's message has no path, so the file dialog is
            // opened with this object and the same code as its reply; the reply carries the path
            // and goes on to TakeFile. The first pass returns early because nothing has changed
            // yet.
            if (!message->Get("path", &path)) {
                if (RV_App::gApp)
                    RV_App::gApp->OpenFileDialog(Window(), "Open", this, kSelectImageCode, nullptr,
                                                 FilePatterns().c_str(), nullptr);
                return;
            }
            TakeFile(RV_Path(path));
            break;
        }
        default:
            StyleDlog::HandleMessage(message);
            return;
    }
    // A new mode or file is passed on as an ordinary control change, so the base class stores it
    // and redraws the preview.
    RV_Message reread(kStyleDlogChanged);
    StyleDlog::HandleMessage(&reread);
}
