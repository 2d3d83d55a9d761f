/*
 * Draws a multi-stop colour gradient over a shape and provides the dialog that edits it. The stops
 * are a list that SortEntries keeps in order of position at the current frame; ValueToColor relies
 * on that order, and both the renderer and the dialog's bar take their colours from it. Process2
 * turns each corner of the effect grid into a gradient value and hands triangles to the
 * rasteriser, which when rendering asks SS_Gradient2TextureCallback for the colour of each pixel.
 * The dialog works on a private copy of the style: mouse, key and colour events change that copy,
 * BarChanged redraws it, and ApplyStyle copies it back to the document's style.
 */
#include "lib_quro/styles/ss_gradient2.h"

#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/styles/ss_common.h"
#include "lib_quro/styles/ss_grid.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_raster.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_padview.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_statictext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr const char* kSsGradient2Source = "lib_quro/styles/ss_gradient2";
constexpr int kTransparencyFrom = 28;            // streams from this version hold the transparency flag
constexpr uint8_t kSsGradient2GouraudAlpha = 3;  // editing canvas: vertex colours interpolated
constexpr uint8_t kCallbackCopy = 5;             // render with transparency: callback colour written
constexpr uint8_t kCallbackBlend = 6;            // render: callback colour blended over the copied canvas
constexpr float kSeamSpan = 0.85f;               // an angle triangle this wide in value straddles the seam
constexpr unsigned kOptionKey = 4;
constexpr int kDeleteKey = -5;
constexpr int kBackspaceKey = -4;
constexpr float kDoubleClickSeconds = 1.0f;

uint8_t ToByte(float c)
{
    // Clamped after rounding, because a channel outside 0..1 would otherwise wrap in the cast: 1.2
    // gives 306 and is stored as 255, and -0.1 is stored as 0.
    const int v = ss::Round(c * 255.0f);
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

rgb_color ToColor(const RV_ColorVector& c)
{
    return rgb_color{ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
}

// Streams hold at most one stop per two channel blocks of at least a byte each.
bool PlausibleCount(RV_IoStream* stream, int count)
{
    // A read position past the reported size counts as nothing left instead of going negative.
    const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(stream->FileSize()) - stream->FilePos());
    // The product is taken in 64 bits so that a huge count from a damaged stream cannot overflow
    // and slip through. With 10 bytes left, 5 stops pass (10 <= 11) and 6 do not (12 > 11).
    return count >= 0 && static_cast<int64_t>(count) * 2 <= left + 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Stops
// ---------------------------------------------------------------------------------------------

SS_Gradient2::SS_Gradient2()
{
    // A new gradient runs from opaque white at 0 to opaque black at 1, both keyed at frame 0.
    AddEntry(0.0f, rgb_color{255, 255, 255, 255}, 0);
    AddEntry(1.0f, rgb_color{0, 0, 0, 255}, 0);
    SortEntries();
}

// Null for an index outside the list. The dialog depends on this: its fDragged is -1 when nothing
// is being dragged.
GradientEntry* SS_Gradient2::GetEntry(int i) const
{
    return (i >= 0 && i < CountEntries()) ? fEntries[static_cast<size_t>(i)].get() : nullptr;
}

// Appends without sorting, so the caller must run SortEntries before the next ValueToColor. The
// list holds pointers to separately allocated stops, so the returned address survives sorting and
// further additions, and ends with RemoveEntry or PurgeEntries.
GradientEntry* SS_Gradient2::AddEntry(float position, rgb_color color, int frame)
{
    auto entry = std::make_unique<GradientEntry>();
    entry->fPosition.SetValue(frame, position);
    entry->fColor.SetValue(frame, color);
    entry->fPosition.SetCurFrame(frame);
    entry->fColor.SetCurFrame(frame);
    fEntries.push_back(std::move(entry));
    return fEntries.back().get();
}

void SS_Gradient2::RemoveEntry(int i)
{
    if (i >= 0 && i < CountEntries())
        fEntries.erase(fEntries.begin() + i);
}

// Channels are numbered in pairs along the sorted list, position first and colour second: channel
// 5 is the colour of stop 2. Since sorting moves stops, the same number can mean another stop
// after a frame change.
AnimChannel* SS_Gradient2::GetChannel(int i)
{
    GradientEntry* entry = GetEntry(i / 2);
    // The sign needs its own test: -1 / 2 is 0 in C++, so GetEntry alone would accept -1 as the
    // first stop.
    if (i < 0 || !entry)
        return nullptr;
    return (i % 2 == 0) ? static_cast<AnimChannel*>(&entry->fPosition) : &entry->fColor;
}

// Colour at x, with x before the first stop or past the last one held at that stop's colour.
// Expects the stops sorted. With no stops, out is left as it was.
void SS_Gradient2::ValueToColor(float x, RV_ColorVector* out) const
{
    const int n = CountEntries();
    if (n == 0 || !out)
        return;
    if (x < fEntries[0]->fPosition.value) {
        out->Set(fEntries[0]->fColor.value);
        return;
    }
    // Finds the first stop beyond x. Its left neighbour is then at or before x, so p1 - p0 is
    // above zero even when several stops share a position. With stops at 0.2 and 0.6, x = 0.3
    // gives t = 0.25. Where two stops coincide, the colour jumps there from the earlier one to the
    // later one.
    for (int i = 0; i + 1 < n; i++) {
        const float p0 = fEntries[i]->fPosition.value, p1 = fEntries[i + 1]->fPosition.value;
        if (p1 > x) {
            const RV_ColorVector c0(fEntries[i]->fColor.value), c1(fEntries[i + 1]->fColor.value);
            const float t = (x - p0) / (p1 - p0);
            out->Set(c0.r + (c1.r - c0.r) * t, c0.g + (c1.g - c0.g) * t, c0.b + (c1.b - c0.b) * t,
                     c0.a + (c1.a - c0.a) * t);
            return;
        }
    }
    out->Set(fEntries[n - 1]->fColor.value);
}

// Insertion sort on the positions at the current frame. Only a strictly greater position is
// passed, so stops at equal positions keep their order and a hard edge between them does not flip
// from one sort to the next.
void SS_Gradient2::SortEntries()
{
    for (size_t i = 1; i < fEntries.size(); i++) {
        const float p = fEntries[i]->fPosition.value;
        for (size_t j = 0; j < i; j++) {
            if (fEntries[j]->fPosition.value > p) {
                // Moves stop i down to slot j and shifts those between up by one: 0, 0.6, 1, 0.3
                // becomes 0, 0.3, 0.6, 1.
                std::rotate(fEntries.begin() + static_cast<ptrdiff_t>(j),
                            fEntries.begin() + static_cast<ptrdiff_t>(i),
                            fEntries.begin() + static_cast<ptrdiff_t>(i) + 1);
                break;
            }
        }
    }
}

void SS_Gradient2::PurgeEntries()
{
    fEntries.clear();
}

// Brings the channels of each stop to the frame and sorts again, since animated positions can
// cross: a stop moving from 0.2 to 0.8 passes one resting at 0.5. A repeated call for the same
// frame costs nothing.
void SS_Gradient2::SetCurFrame(int frame)
{
    if (frame == fCachedFrame)
        return;
    for (auto& entry : fEntries) {
        entry->fPosition.SetCurFrame(frame);
        entry->fColor.SetCurFrame(frame);
    }
    fCachedFrame = frame;
    SortEntries();
}

// The longest duration among the position and colour channels of the stops, or 0 without stops.
int SS_Gradient2::Duration()
{
    int duration = 0;
    for (auto& entry : fEntries)
        duration = std::max({duration, entry->fPosition.Duration(), entry->fColor.Duration()});
    return duration;
}

// Replaces the stops with those of the stream, so pointers obtained from GetEntry or GetChannel
// end here. The old stops go before the first read; after a failure the list holds only what was
// read up to then.
bool SS_Gradient2::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    PurgeEntries();
    if (!stream->ReadInt(&fType))
        return QuroReadError(stream, kSsGradient2Source, __LINE__);
    // Set before the version test so that an older stream, which has no flag, also clears a value
    // left from before.
    fAllowTransparency = false;
    if (stream->Version() >= kTransparencyFrom && !stream->ReadBool(&fAllowTransparency))
        return QuroReadError(stream, kSsGradient2Source, __LINE__);
    int count;
    if (!stream->ReadInt(&count) || !PlausibleCount(stream, count))
        return QuroReadError(stream, kSsGradient2Source, __LINE__);
    for (int i = 0; i < count; i++) {
        fEntries.push_back(std::make_unique<GradientEntry>());
        GradientEntry& entry = *fEntries.back();
        if (!ss::LoadChannel(stream, entry.fPosition) || !ss::LoadChannel(stream, entry.fColor))
            return QuroReadError(stream, kSsGradient2Source, __LINE__);
    }
    // Forgets the cached frame, so that the next SetCurFrame evaluates the new channels even if
    // the frame is the one used before loading.
    fCachedFrame = -1;
    SortEntries();
    return true;
}

// Writes in the order Load reads: type, transparency flag, count, then position and colour for
// each stop. The count has to equal the number of pairs that follow, as Load reads exactly that
// many.
void SS_Gradient2::Save(RV_IoStream* stream)
{
    if (!stream)
        return;
    stream->WriteInt(fType);
    stream->WriteString(" ");
    stream->WriteBool(fAllowTransparency);
    stream->WriteString(" ");
    stream->WriteInt(CountEntries());
    stream->Newline();
    for (auto& entry : fEntries) {
        ss::SaveChannel(stream, entry->fPosition);
        ss::SaveChannel(stream, entry->fColor);
    }
}

// Called by the rasteriser with the interpolated U of a pixel. The void pointer is cast straight
// back to SS_Gradient2, so exactly that pointer type has to be registered with SetTextureCallback.
rgb_color SS_Gradient2TextureCallback(float u, float, void* gradient)
{
    const auto* g = static_cast<const SS_Gradient2*>(gradient);
    // Undoes the lift that Process2 gives to triangles across the angle seam: 1.01 becomes 0.01.
    // Other types keep values above 1, which take the last stop's colour.
    if (g->fType == SS_Gradient2::kAngle && u > 1.0f)
        u -= 1.0f;
    RV_ColorVector c;
    g->ValueToColor(u, &c);
    return ToColor(c);
}

// ---------------------------------------------------------------------------------------------
// Rendering
// ---------------------------------------------------------------------------------------------

// Each corner of the effect grid gets its gradient value from its undeformed point; the cells are
// triangles into the scratch over the shape's rectangle, then combined into the canvas:
//   editing canvas          vertex colours, painted where the canvas has coverage
//   render                  colour per pixel from the callback, blended over the copied canvas
//   render, transparency    colour per pixel written, alpha min(gradient, canvas)
void SS_Gradient2::Process2(XGraphics* g, const RV_image*, RV_Rect bounds, RV_BBox box,
                            const RV_image* scratch, QuroDoc* doc, MeshLayer* layer, float, M_Shape* shape,
                            bool rendering)
{
    if (fEntries.empty())
        return;
    // Positions and colours have to be at the layer's frame before any corner is evaluated.
    // Without a layer, the frame set last stays in use.
    if (layer)
        SetCurFrame(layer->CurFrame());
    // Begin, the polygon mode and the mode given to End all depend on the same two flags,
    // rendering and fAllowTransparency, and have to change together.
    SS_EffectGrid grid;
    if (!grid.Begin(g, scratch, bounds, box, doc, layer, rendering, rendering && !fAllowTransparency))
        return;
    RV_Raster raster;
    grid.BindRaster(&raster);
    raster.SetTextureCallback(SS_Gradient2TextureCallback, this);

    const float cx = grid.Cx(), cy = grid.Cy();
    RV_Vector2 h1, h2;
    // The two handles set origin, direction and length: the value is 0 at h1 and, except for the
    // angle type, 1 at h2. Without a shape they come from the box: radial and angle run from the
    // centre to fMax.y, reflected from the centre to fMax.x, linear across the full width.
    if (shape) {
        h1 = shape->EffectHandle1();
        h2 = shape->EffectHandle2();
    } else if (fType == kRadial || fType == kAngle) {
        h1 = RV_Vector2(cx, cy);
        h2 = RV_Vector2(cx, box.fMax.y);
    } else if (fType == kReflected) {
        h1 = RV_Vector2(cx, cy);
        h2 = RV_Vector2(box.fMax.x, cy);
    } else {
        h1 = RV_Vector2(box.fMin.x, cy);
        h2 = RV_Vector2(box.fMax.x, cy);
    }
    float len = std::sqrt((h2.x - h1.x) * (h2.x - h1.x) + (h2.y - h1.y) * (h2.y - h1.y));
    RV_Vector2 dir(1.0f, 0.0f);
    // Coinciding handles give no direction, so the x axis is kept and a tiny length avoids a
    // division by zero. Nearly every point then gets a value far outside 0..1 and takes an end
    // colour.
    if (len > 0.0f)
        dir = RV_Vector2((h2.x - h1.x) / len, (h2.y - h1.y) / len);
    else
        len = 1e-6f;
    const RV_Vector2 orth = dir.GetOrthogonal();

    // Grid fractions (a, b) to a rasteriser vertex; false when the point cannot be shown.
    auto corner = [&](float a, float b, float* vertex) {
        const RV_Vector2 p = grid.Point(a, b);
        const RV_Vector2 d(p.x - h1.x, p.y - h1.y);
        float v;
        // With h1 at (10, 0) and h2 at (110, 0), the point (60, 0) has the value 0.5 in the
        // linear, radial and reflected types. The point (-40, 0) is -0.5 when linear, which takes
        // the first stop's colour, and 0.5 in the other two.
        switch (fType) {
            case kRadial:
                v = std::sqrt(d.x * d.x + d.y * d.y) / len;
                break;
            case kReflected:
                v = std::fabs(d.x * dir.x + d.y * dir.y) / len;
                break;
            case kAngle: {
                const float dl = std::sqrt(d.x * d.x + d.y * d.y);
                // At the handle itself there is no direction; zero is used in place of a division
                // by zero.
                const RV_Vector2 e = dl > 0.0f ? RV_Vector2(d.x / dl, d.y / dl) : RV_Vector2(0.0f, 0.0f);
                // Both arguments are negated and half a turn is added, which brings the result
                // into 0..1 and puts the seam between 1 and 0 along dir. A quarter turn towards
                // orth gives 0.25, the direction opposite to dir 0.5.
                v = (std::atan2(-(e.x * orth.x + e.y * orth.y), -(e.x * dir.x + e.y * dir.y)) +
                     RV_Math::kPi) /
                    (2.0f * RV_Math::kPi);
                break;
            }
            default:
                v = (d.x * dir.x + d.y * dir.y) / len;
                break;
        }
        if (!grid.Vertex(p, vertex))
            return false;
        RV_ColorVector colour;
        ValueToColor(v, &colour);
        // The callback modes read the value from U and look the colour up per pixel; the editing
        // canvas interpolates the corner colours instead. There, a stop that falls between two
        // corners shows only through the colours at those corners.
        vertex[RV_poly::kU] = v;
        vertex[RV_poly::kV] = v;
        vertex[RV_poly::kR] = colour.r;
        vertex[RV_poly::kG] = colour.g;
        vertex[RV_poly::kB] = colour.b;
        vertex[RV_poly::kA] = colour.a;
        return true;
    };
    RV_poly poly;
    poly.mode = !rendering ? kSsGradient2GouraudAlpha : (fAllowTransparency ? kCallbackCopy : kCallbackBlend);
    poly.count = 3;
    float c[4][RV_poly::kSlots];
    // The triangle of cell corners i, j, k. The angle type wraps from 1 to 0: when the first `span`
    // corners straddle that seam, the triangle's low values are lifted by 1 (the callback takes 1
    // off again per pixel), so it does not sweep through the whole gradient.
    auto draw = [&](int i, int j, int k, int span) {
        // The corners are copied because the lift below changes the values; c must stay as
        // computed for the cell's second triangle.
        std::memcpy(poly.vertex[0], c[i], sizeof(c[i]));
        std::memcpy(poly.vertex[1], c[j], sizeof(c[j]));
        std::memcpy(poly.vertex[2], c[k], sizeof(c[k]));
        if (fType == kAngle) {
            // For the second triangle the span is 4, so c[3] must have been filled before the
            // call.
            float lo = c[0][RV_poly::kU], hi = lo;
            for (int n = 1; n < span; n++) {
                lo = std::min(lo, c[n][RV_poly::kU]);
                hi = std::max(hi, c[n][RV_poly::kU]);
            }
            // For values 0.95, 0.02 and 0.97 the spread is 0.95, so 0.02 is raised to 1.02 and the
            // pixels run from 0.95 to 1.02 instead of back through the middle of the gradient.
            if (hi - lo > kSeamSpan) {
                for (int n = 0; n < 3; n++) {
                    if (poly.vertex[n][RV_poly::kU] < 0.5f) {
                        poly.vertex[n][RV_poly::kU] += 1.0f;
                        poly.vertex[n][RV_poly::kV] += 1.0f;
                    }
                }
            }
        }
        raster.DrawPoly_f(&poly);
    };
    const float sx = 1.0f / static_cast<float>(grid.Columns()), sy = 1.0f / static_cast<float>(grid.Rows());
    // The bound sits just under 1 because repeated addition of the step may end a hair short of 1,
    // which would start an extra row outside the shape. It suits grids of fewer than 10000 cells a
    // side.
    for (float b = 0.0f; b < 0.9999f; b += sy) {
        for (float a = 0.0f; a < 0.9999f; a += sx) {
            // A cell is split along the diagonal from corner 0 to corner 1. If one of the first
            // three corners cannot be shown the whole cell is skipped; if only the fourth cannot,
            // the first triangle is still drawn.
            if (!corner(a, b, c[0]) || !corner(a + sx, b + sy, c[1]) || !corner(a + sx, b, c[2]))
                continue;
            draw(0, 1, 2, 3);
            if (corner(a, b + sy, c[3]))
                draw(0, 1, 3, 4);
        }
    }
    grid.End(!rendering ? SS_EffectGrid::kOnCoverage
                        : (fAllowTransparency ? SS_EffectGrid::kMinAlpha : SS_EffectGrid::kBlend));
}

void SS_Gradient2::Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner,
                        QuroDoc* doc)
{
    StyleDlog::Run(new SS_Gradient2Dlog(owner, doc, shapeColor, backColor, lineWidth, this), doc);
}

// ---------------------------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------------------------

SS_Gradient2Dlog::SS_Gradient2Dlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor,
                                   float lineWidth, SS_Gradient2* docStyle)
    : StyleDlog(QuroAppString("/Dialogs/Styles/Gradient2/Title=Gradient"), owner, doc, shapeColor, backColor,
                lineWidth, &fStyleCopy),
      fDocStyle(docStyle)
{
    // The base constructor was given the address of fStyleCopy before that member was built; from
    // here on the copy exists and can be filled.
    CopyThroughStream(fDocStyle, &fStyleCopy);
    const int frame = OpenFrame();
    for (int i = 0; i < fStyleCopy.CountEntries(); i++) {
        GradientEntry* entry = fStyleCopy.GetEntry(i);
        // The selection is not part of the stream, so it is set afresh. The first stop starts
        // selected, which gives the swatch and the delete key a target at once.
        entry->fSelected = i == 0;
        entry->fPosition.SetCurFrame(frame);
        entry->fColor.SetCurFrame(frame);
    }
}

void SS_Gradient2Dlog::AddControls(RV_LayoutView* layout)
{
    const char* typeTitle = QuroAppString("/Dialogs/Styles/Gradient2/Type=Type");
    layout->PushV(ALIGN_LEFT, 2, RV_Point(0, 0), 3);
    layout->AddChild(new RV_StaticText(typeTitle, RV_Graphics::kAlignLeft, 3), ALIGN_LEFT, 0);
    // Each item's code is kTypeCode plus the type number, which UpdateData subtracts again.
    // HandleMessage accepts the codes up to kTypeCode + 3, so a further type needs that range
    // widened too.
    RV_Menu* menu = new RV_Menu(typeTitle);
    menu->AddItem(QuroAppString("/Dialogs/Styles/Gradient2/Linear=Linear"), 0, kTypeCode + 0, 0);
    menu->AddItem(QuroAppString("/Dialogs/Styles/Gradient2/Radial=Radial"), 0, kTypeCode + 1, 0);
    menu->AddItem(QuroAppString("/Dialogs/Styles/Gradient2/Reflected=Reflected"), 0, kTypeCode + 2, 0);
    menu->AddItem(QuroAppString("/Dialogs/Styles/Gradient2/Angle=Angle"), 0, kTypeCode + 3, 0);
    fTypeMenu = new RV_PopupMenu(128, true, 3);
    fTypeMenu->SetMenu(menu);
    layout->AddChild(fTypeMenu, ALIGN_LEFT, 0);
    fTransparency = AddCheckBox(layout, "/Dialogs/Styles/Gradient2/AllowTransparency=Allow transparency");
    layout->AddChild(new RV_StaticText(QuroAppString("/Dialogs/Styles/Gradient2/Color=Color "),
                                       RV_Graphics::kAlignLeft, 3),
                     ALIGN_LEFT, 0);
    fColor = new RV_ColorSwatch(rgb_color{255, 255, 255, 255}, kColorCode, true, 3);
    layout->AddChild(fColor, ALIGN_LEFT, 0);
    layout->AddChild(new RV_PadView(8, 8, 3), ALIGN_LEFT, 0);
    // The pad only reserves the place: DrawGradient paints the bar into the dialog's layer at this
    // view's frame, and the mouse handlers measure against the same frame.
    fBar = new RV_PadView(kBarWidth, kBarHeight, 3);
    layout->AddChild(fBar, ALIGN_LEFT, 0);
    // Room for the markers under the bar.
    layout->AddChild(new RV_PadView(kBarWidth, 20, 3), ALIGN_LEFT, 0);
    layout->Pop();
}

// Carries only the type and the transparency flag. The stops need no transfer, because the mouse,
// key and colour handlers write them into fStyleCopy directly. If no menu item is checked, storing
// leaves the type as it was.
void SS_Gradient2Dlog::UpdateData(bool store)
{
    RV_Menu* menu = fTypeMenu->Menu();
    if (store) {
        for (int i = 0; i < menu->CountItems(); i++) {
            if (menu->IsChecked(menu->ItemMessage(i))) {
                fStyleCopy.fType = menu->ItemMessage(i) - kTypeCode;
                break;
            }
        }
        fStyleCopy.fAllowTransparency = fTransparency->Value();
    } else {
        menu->UncheckAll();
        menu->SetChecked(kTypeCode + fStyleCopy.fType, true);
        fTypeMenu->Redraw(true);
        fTransparency->SetValue(fStyleCopy.fAllowTransparency);
    }
}

void SS_Gradient2Dlog::ApplyStyle()
{
    CopyThroughStream(&fStyleCopy, fDocStyle);
}

void SS_Gradient2Dlog::InitBackground()
{
    // The base background comes first, as it would otherwise cover the bar and the markers.
    StyleDlog::InitBackground();
    DrawGradient();
}

RV_Rect SS_Gradient2Dlog::BarRect() const
{
    return fBar ? fBar->LayerFrame() : RV_Rect();
}

// The last pixel column stands for 1, hence Width() - 1, and the bar has to be wider than one
// pixel. With left 10 and a width of 201, x = 110 gives 0.5, and LocationToX turns 0.5 back into
// 110. Points beside the bar are held at 0 or 1, so a drag cannot take a stop outside that range.
float SS_Gradient2Dlog::XToLocation(int x) const
{
    const RV_Rect bar = BarRect();
    const float v = static_cast<float>(x - bar.left) / static_cast<float>(bar.Width() - 1);
    return std::clamp(v, 0.0f, 1.0f);
}

int SS_Gradient2Dlog::LocationToX(float v) const
{
    const RV_Rect bar = BarRect();
    const int x = bar.left + ss::Round(static_cast<float>(bar.Width() - 1) * v);
    // A stop positioned outside 0..1 keeps its marker at the nearer end of the bar.
    return std::clamp(x, bar.left, bar.right);
}

// The index must be a valid one, since the stop is used without a null test.
int SS_Gradient2Dlog::MarkerX(int i) const
{
    return LocationToX(fStyleCopy.GetEntry(i)->fPosition.value);
}

namespace {

// c over the opaque background pixel by c's alpha.
uint32_t Over(rgb_color c, uint32_t back)
{
    // Adding 127 before the division rounds to nearest: white at alpha 128 over grey 128 gives
    // 49023 / 255 = 192, where plain truncation would give 191. Red, green and blue sit at shifts
    // 8, 16 and 24, and the low byte stays 0xFF, so the result is opaque.
    const uint32_t a = c.a;
    uint32_t out = 0xFFu;
    const uint32_t channels[3] = {c.r, c.g, c.b};
    for (int k = 0; k < 3; k++) {
        const int shift = 8 * (k + 1);
        const uint32_t bc = (back >> shift) & 0xFFu;
        out |= ((channels[k] * a + bc * (255u - a) + 127u) / 255u) << shift;
    }
    return out;
}

// Packs a colour in the pixel layout that Over expects, blue in the top byte and alpha in the
// lowest: red 255, green 128, blue 0, alpha 255 becomes 0x0080FFFF.
uint32_t Word(rgb_color c)
{
    return (uint32_t(c.b) << 24) | (uint32_t(c.g) << 16) | (uint32_t(c.r) << 8) | c.a;
}

}  // namespace

void SS_Gradient2Dlog::DrawGradient()
{
    RV_Graphics* g = LayerGraphics();
    const RV_image* canvas = LayerImage()->Image();
    if (!g || !ss::Usable(canvas) || !fBar)
        return;
    const RV_Rect bar = BarRect();
    const uint32_t grey = Word(rgb_color{128, 128, 128, 255}), white = 0xFFFFFFFFu;
    // Pixels of the canvas inside r, each from f(x, y).
    auto paint = [&](RV_Rect r, auto f) {
        // Clipped to the canvas because the pixels are written directly, and the markers reach
        // beyond the bar on three sides.
        r.left = std::max(r.left, 0);
        r.top = std::max(r.top, 0);
        r.right = std::min(r.right, canvas->width - 1);
        r.bottom = std::min(r.bottom, canvas->height - 1);
        for (int y = r.top; y <= r.bottom; y++) {
            uint32_t* row = reinterpret_cast<uint32_t*>(canvas->pixels + RVi_RowStride(canvas) * y);
            for (int x = r.left; x <= r.right; x++)
                row[x] = f(x, y, row[x]);
        }
    };
    const uint32_t background = Word(RV_ColorOps::WindowBackground);
    // Erases the previous markers first, or a dragged one would leave a trail. They extend 5
    // pixels past either end and 17 below the bar, within the 10 and 20 cleared here.
    paint(RV_Rect(bar.left - 10, bar.top, bar.right + 10, bar.bottom + 20),
          [&](int, int, uint32_t) { return background; });
    // One colour per bar column, worked out once and reused for every row. Clipping only narrows
    // the painted range, so x - bar.left stays a valid index.
    std::vector<uint32_t> columns(static_cast<size_t>(bar.Width()));
    for (int x = bar.left; x <= bar.right; x++) {
        RV_ColorVector c;
        fStyleCopy.ValueToColor(XToLocation(x), &c);
        const rgb_color colour = ToColor(c);
        columns[static_cast<size_t>(x - bar.left)] = Word(colour);
    }
    paint(bar, [&](int x, int y, uint32_t) {
        // Squares of 8 by 8 pixels that let a stop's transparency show: (8, 0) is grey, (0, 0) and
        // (8, 8) are white.
        const uint32_t checker = (((y >> 3) ^ (x >> 3)) & 1) ? grey : white;
        const uint32_t w = columns[static_cast<size_t>(x - bar.left)];
        return Over(rgb_color{uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24), uint8_t(w)}, checker);
    });
    RV_Rect frame = bar;
    frame.InsetBy(-1, -1);
    g->SetColor(RV_ColorOps::WidgetOutline);
    g->FrameRect(frame);
    const int B = frame.bottom;
    for (int i = 0; i < fStyleCopy.CountEntries(); i++) {
        const GradientEntry* entry = fStyleCopy.GetEntry(i);
        const int x = MarkerX(i);
        const rgb_color colour = entry->fColor.value;
        // Eleven pixels wide around the stop's column, which is the same reach of 5 either way
        // that OnMouseDown uses to hit a marker.
        const RV_Rect marker(x - 5, B + 6, x + 5, B + 16);
        paint(marker, [&](int px, int py, uint32_t) {
            const bool topLeft = px < x && py < B + 11, bottomRight = px >= x && py >= B + 11;
            return Over(colour, (topLeft || bottomRight) ? grey : white);
        });
        g->SetColor(RV_ColorOps::WidgetOutline);
        g->FrameRect(marker);
        // The caret above the marker: open for an unselected stop, filled for the selected one.
        if (entry->fSelected) {
            // The filled caret widens by a pixel on each side per row, from the single pixel x at
            // B + 1 to x - 5 .. x + 5 at B + 6; pixels outside it keep their old value.
            paint(RV_Rect(x - 5, B + 1, x + 5, B + 6), [&](int px, int py, uint32_t old) {
                return std::abs(px - x) <= py - (B + 1) ? Word(RV_ColorOps::WidgetOutline) : old;
            });
        } else {
            g->DrawLine(static_cast<float>(x), static_cast<float>(B + 1), static_cast<float>(x - 5),
                        static_cast<float>(B + 6));
            g->DrawLine(static_cast<float>(x), static_cast<float>(B + 1), static_cast<float>(x + 5),
                        static_cast<float>(B + 6));
        }
    }
}

// The bar redrawn and shown; with notify the preview follows.
void SS_Gradient2Dlog::BarChanged(bool notify)
{
    DrawGradient();
    if (Window())
        Refresh();
    if (notify) {
        // Sent through HandleMessage, which passes this code on to StyleDlog, so the dialog reacts
        // as it does to a change of type.
        RV_Message changed(kStyleDlogChanged);
        HandleMessage(&changed);
    }
}

void SS_Gradient2Dlog::OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                                   RV_Message* message)
{
    const RV_Rect bar = BarRect();
    // Only the strip of carets and markers below the bar is handled here, with 5 pixels to spare
    // at each end for markers of stops at 0 and 1. Presses elsewhere, the bar itself included, go
    // to the base class.
    if (!fBar || where.x < bar.left - 5 || where.x > bar.right + 5 || where.y < bar.bottom + 1 ||
        where.y > bar.bottom + 16) {
        StyleDlog::OnMouseDown(where, button, modifiers, message);
        return;
    }
    // Each path below selects exactly one stop, so the old selection is cleared first.
    for (int i = 0; i < fStyleCopy.CountEntries(); i++)
        fStyleCopy.GetEntry(i)->fSelected = false;
    fDragged = -1;
    int hit = -1;
    // Where markers overlap, the stop with the lowest index is taken.
    for (int i = 0; i < fStyleCopy.CountEntries() && hit < 0; i++) {
        if (std::abs(MarkerX(i) - where.x) <= 5)
            hit = i;
    }
    // A new stop is keyed at the frame the existing ones are showing, or at 0 if there are none.
    const int frame = fStyleCopy.GetEntry(0) ? fStyleCopy.GetEntry(0)->fPosition.CurFrame() : 0;
    // The new stop is found again after sorting by its address.
    auto addStop = [&](float position, rgb_color colour) {
        GradientEntry* added = fStyleCopy.AddEntry(position, colour, frame);
        added->fSelected = true;
        fStyleCopy.SortEntries();
        for (int i = 0; i < fStyleCopy.CountEntries(); i++) {
            if (fStyleCopy.GetEntry(i) == added)
                fDragged = i;
        }
        fColor->SetValue(colour);
    };
    if (hit >= 0 && !(modifiers & kOptionKey)) {
        GradientEntry* entry = fStyleCopy.GetEntry(hit);
        entry->fSelected = true;
        fColor->SetValue(entry->fColor.value);
        fColor->Enable(true);
        fDragged = hit;
        // Counts presses on the same stop within a second of the first one; the timer is not
        // restarted by the second press. OnMouseUp opens the colour picker when the count is
        // exactly 2.
        if (hit == fLastClicked && fClickTimer.ElapsedTime() <= kDoubleClickSeconds) {
            fClickCount++;
        } else {
            fClickCount = 1;
            fLastClicked = hit;
            fClickTimer.Start();
        }
    } else if (hit >= 0) {
        // With the option key, a press on a marker duplicates that stop in place, and the drag
        // that follows moves the duplicate.
        const GradientEntry* entry = fStyleCopy.GetEntry(hit);
        addStop(entry->fPosition.value, entry->fColor.value);
    } else {
        // A press on an empty part of the strip adds a stop in the colour the gradient already has
        // there, so the gradient looks the same until the stop is moved or recoloured.
        const float position = XToLocation(where.x);
        RV_ColorVector c;
        fStyleCopy.ValueToColor(position, &c);
        addStop(position, ToColor(c));
    }
    BarChanged(false);
}

void SS_Gradient2Dlog::OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message)
{
    GradientEntry* dragged = fStyleCopy.GetEntry(fDragged);
    if (!dragged) {
        StyleDlog::OnMouseMove(where, modifiers, message);
        return;
    }
    // Sets the position at the frame being edited. Sorting may then change the stop's index, as
    // when stop 1 is dragged past stop 2, so fDragged is looked up again by address; otherwise the
    // next move would drag the neighbour.
    dragged->fPosition.SetValue(dragged->fPosition.CurFrame(), XToLocation(where.x));
    fStyleCopy.SortEntries();
    for (int i = 0; i < fStyleCopy.CountEntries(); i++) {
        if (fStyleCopy.GetEntry(i) == dragged)
            fDragged = i;
    }
    BarChanged(true);
}

void SS_Gradient2Dlog::OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers,
                                 RV_Message* message)
{
    if (fDragged < 0) {
        StyleDlog::OnMouseUp(where, button, modifiers, message);
        return;
    }
    // The drag ends before the picker is opened, so mouse moves arriving meanwhile do not shift
    // the stop.
    fDragged = -1;
    if (fClickCount == 2 && fClickTimer.ElapsedTime() < kDoubleClickSeconds) {
        // The swatch opens its picker on the release of a press inside it.
        const RV_Point corner(fColor->Bounds().left, fColor->Bounds().top);
        RV_Message press(0), release(0);
        fColor->OnMouseDown(corner, 1, 0, &press);
        fColor->OnMouseUp(corner, 1, 0, &release);
        // HandleMessage then writes the swatch's value into the selected stop and updates the bar
        // and the preview.
        RV_Message picked(kColorCode);
        HandleMessage(&picked);
    }
}

void SS_Gradient2Dlog::OnKeyDown(int key, unsigned int modifiers)
{
    if (key != kDeleteKey && key != kBackspaceKey) {
        StyleDlog::OnKeyDown(key, modifiers);
        return;
    }
    // Two stops always remain: with three, one can be deleted, and with two the key is taken but
    // does nothing.
    if (fStyleCopy.CountEntries() < 3)
        return;
    for (int i = 0; i < fStyleCopy.CountEntries(); i++) {
        if (fStyleCopy.GetEntry(i)->fSelected) {
            fStyleCopy.RemoveEntry(i);
            // Both are indices into the list and would point at a different stop after the
            // removal. No stop is selected now, so another delete has no effect until a marker is
            // pressed or a stop added.
            fDragged = -1;
            fLastClicked = -1;
            BarChanged(true);
            return;
        }
    }
}

void SS_Gradient2Dlog::HandleMessage(RV_Message* message)
{
    // A chosen type changes nothing on the bar, which shows the stops alone, so only the general
    // change message goes to the base class.
    if (message->what >= kTypeCode && message->what <= kTypeCode + 3) {
        RV_Message changed(kStyleDlogChanged);
        StyleDlog::HandleMessage(&changed);
        return;
    }
    if (message->what == kColorCode) {
        // The swatch's colour goes to the selected stop as a value at its current frame; with
        // nothing selected the stops stay as they are.
        for (int i = 0; i < fStyleCopy.CountEntries(); i++) {
            GradientEntry* entry = fStyleCopy.GetEntry(i);
            if (entry->fSelected)
                entry->fColor.SetValue(entry->fColor.CurFrame(), fColor->Value());
        }
        BarChanged(true);
        return;
    }
    StyleDlog::HandleMessage(message);
}
