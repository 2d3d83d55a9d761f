/*
 * Replaces a shape's fill by random strokes that start and end on solid parts of the shape.
 * Process2 seeds the generators, asks StrokeCount how many tries the shape's box deserves, keeps
 * the shape's colours in a work image and uses the shape image itself as the canvas for one or two
 * stroke passes, whose alpha then cuts out the colours. LayOver joins the crayon with the
 * background strokes when erasing is on. Load and Save must keep one order of values, since the
 * text stream carries no names, and the editor also relies on that pair to move settings.
 */
#include "lib_quro/styles/ss_crayon.h"

#include "lib_quro/m_brush.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/quro_seed.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/styles/ss_common.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_math.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_statictext.h"
#include "rv_widgets/rv_textcontrol.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kSsCrayonSource = "lib_quro/styles/ss_crayon";
constexpr const char* kBrushName = "Brush002.png";
constexpr int kMinimizeFrom = 29;  // streams from this version hold the minimise flag
constexpr int kSeedFrom = 31;      // and from this one the seed
constexpr int kSubdivision = 2048;
constexpr float kJitter = 2.0f * RV_Math::kPi;
constexpr int kFieldWidth = 48;

// Pixel (x, y) of a 32-bit image, as a word: alpha in the low byte.
inline uint32_t* Row(const RV_image* image, int y)
{
    // The const covers the struct, not its pixels, so the row can be written. Neither y nor the
    // pixel size is checked here; Process2 has tested both images with ss::Usable.
    return reinterpret_cast<uint32_t*>(image->pixels + RVi_RowStride(image) * y);
}

// Every pixel of src over dst, both w x h from their top-left corners.
void CopyPixels(const RV_image* src, const RV_image* dst, int w, int h)
{
    // Copied row by row because the two images may have different strides. Nothing is clipped, so
    // both must be at least w x h.
    for (int y = 0; y < h; y++)
        std::memcpy(Row(dst, y), Row(src, y), static_cast<size_t>(w) * 4);
}

// The crayon over the background strokes: a work pixel of alpha a replaces, blends into or leaves
// the effect pixel; an effect pixel that is still transparent takes the work pixel as it is.
void LayOver(const RV_image* work, const RV_image* effect, int w, int h)
{
    for (int y = 0; y < h; y++) {
        const uint32_t* s = Row(work, y);
        uint32_t* d = Row(effect, y);
        for (int x = 0; x < w; x++) {
            const uint32_t a = s[x] & 0xFFu, ea = d[x] & 0xFFu;
            // A transparent effect pixel has no colour worth blending, so the work pixel is taken
            // whole, even when it is transparent too.
            if (ea == 0 || a == 255) {
                d[x] = s[x];
            } else if (a != 0) {
                // Work alpha 128 over effect alpha 100 gives 100 + 155 x 128 / 255 = 177.
                uint32_t out = (ea + (255u - ea) * a / 255u) & 0xFFu;
                for (int shift = 8; shift < 32; shift += 8) {
                    const uint32_t sc = (s[x] >> shift) & 0xFFu, dc = (d[x] >> shift) & 0xFFu;
                    // Both products are truncated before they are added: colour 200 at alpha 128
                    // over colour 100 gives 100 + 49 = 149. The sum cannot pass 255, so no carry
                    // reaches the next channel.
                    out |= ((sc * a / 255u + dc * (255u - a) / 255u) & 0xFFu) << shift;
                }
                d[x] = out;
            }
        }
    }
}

}  // namespace

SS_Crayon::SS_Crayon() : fRandomSeed(NewStoredSeed())
{
    fLineWidth.SetValue(0, 0.020576132f);
    fDensity.SetValue(0, 0.9f);
}

AnimChannel* SS_Crayon::GetChannel(int i)
{
    AnimChannel* const channels[] = {&fLineWidth, &fDensity};
    return ss::ChannelAt(i, channels);
}

// Returns false at the first value that cannot be read; values read before it have already
// replaced the old ones.
bool SS_Crayon::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    if (!ss::LoadChannel(stream, fLineWidth) || !ss::LoadChannel(stream, fDensity))
        return QuroReadError(stream, kSsCrayonSource, __LINE__);
    if (!stream->ReadBool(&fEraseToBackground))
        return QuroReadError(stream, kSsCrayonSource, __LINE__);
    // Reset first, so a stream without the flag gives false and not whatever this object held
    // before. The seed has no such reset: a stream older than kSeedFrom leaves the present one in
    // place.
    fMinimizeRandomness = false;
    if (stream->Version() >= kMinimizeFrom && !stream->ReadBool(&fMinimizeRandomness))
        return QuroReadError(stream, kSsCrayonSource, __LINE__);
    if (stream->Version() >= kSeedFrom && !stream->ReadInt(&fRandomSeed))
        return QuroReadError(stream, kSsCrayonSource, __LINE__);
    return true;
}

// The flag and the seed are written whatever the stream's version, while Load goes by Version(),
// so reading back all of it takes a version of at least kSeedFrom.
void SS_Crayon::Save(RV_IoStream* stream)
{
    if (!stream)
        return;
    ss::SaveChannel(stream, fLineWidth);
    ss::SaveChannel(stream, fDensity);
    stream->WriteBool(fEraseToBackground);
    stream->WriteString(" ");
    stream->WriteBool(fMinimizeRandomness);
    stream->WriteString(" ");
    stream->WriteInt(fRandomSeed);
    stream->WriteString(" ");
}

// Density 0.5, line width 0.03125 and a box of 0.5 x 0.5 at scale 1 give reach 0.125 and 0.5 x 3 x
// 0.25 / (0.03125 x 0.125) = 96 tries. These are tries and not strokes: a start point off the
// solid area draws nothing.
int SS_Crayon::StrokeCount(float density, float lineWidth, float bw, float bh, float scale)
{
    const double reach = (static_cast<double>(bw) + bh) * 0.5 * 0.25;
    // Written as negated comparisons so that NaN is turned away together with zero and negative
    // values.
    if (!(lineWidth > 0.0f) || !(reach > 0.0))
        return 0;
    const double n = static_cast<double>(density) * 3.0 * (static_cast<double>(bw) * bh) /
                     (static_cast<double>(lineWidth) * reach) * scale;
    if (!std::isfinite(n) || n <= 0.0)
        return 0;
    // Capped while still a double, because converting a value beyond the range of int is
    // undefined.
    return static_cast<int>(std::min(n, kMaxStrokes));
}

// Strokes run between random pairs of points on the solid part of a shrunk copy of the shape's
// alpha, so they keep clear of its edge:
//   [erase]  effect area = background colour, alpha shrunk by w; background strokes on it
//   crayon   work = shape copy, alpha shrunk by w / 8; crayon strokes give the work image its alpha
//   result   work (over the effect area when erasing) back into the shape image
void SS_Crayon::Process2(XGraphics* g, const RV_image* image, RV_Rect bounds, RV_BBox box,
                         const RV_image* scratch, QuroDoc* doc, MeshLayer* layer, float scale, M_Shape* shape,
                         bool)
{
    if (!g || !doc || !ss::Usable(image) || !ss::Usable(scratch))
        return;
    const int frame = layer ? layer->CurFrame() : doc->CurFrame();
    // Width and density are read through value further down, so the channels go to the layer's
    // frame first. Without a layer they stay at the frame they already have.
    if (layer) {
        fLineWidth.SetCurFrame(frame);
        fDensity.SetCurFrame(frame);
    }
    M_Brush* brush = M_Brush::FindBrush(kBrushName);
    if (!brush || !brush->fStamp.IsValid())
        return;
    const int w = image->width, h = image->height;
    if (scratch->width < w || scratch->height < h)
        return;
    const float width = fLineWidth.value * static_cast<float>(doc->Height());

    // A varying crayon still draws from this frame only, so any render thread draws the same.
    const uint32_t seed = fMinimizeRandomness
                              ? static_cast<uint32_t>(fRandomSeed)
                              : RVi_MixSeed(static_cast<uint32_t>(fRandomSeed), static_cast<uint32_t>(frame));
    // The sequence runs on through both passes, so each extra, missing or reordered draw below
    // changes all strokes after it, also in documents with a stored seed.
    fRandom.Seed(seed);
    g->SeedRandomNumber(seed);

    // With a layer and a shape the caller's box is replaced by one around the control points of
    // the shape's usable edges. If no edge qualifies the box stays empty, its size counts as 0,
    // StrokeCount returns 0 and the passes only clear the image.
    if (layer && shape) {
        box.Clear();
        const M_Mesh* mesh = layer->Mesh();
        for (int i = 0; i < shape->GetNumEdges(); i++) {
            int c, s;
            char flags = 0;
            M_Curve* curve = mesh->EdgeCurve(shape, i, &c, &s, &flags);
            if (!curve || (flags & 1) || curve->IsSegmentDeadEnd(s) || s >= curve->GetNumPoints())
                continue;
            RV_Vector2 q[4];
            curve->GetControlPoints(s, q, false);
            for (const RV_Vector2& point : q)
                box.AccumulatePoint(point);
        }
    }
    const float bw = box.IsEmpty() ? 0.0f : box.fMax.x - box.fMin.x;
    const float bh = box.IsEmpty() ? 0.0f : box.fMax.y - box.fMin.y;
    // The same (bw + bh) / 8 that StrokeCount uses; the two must change together. A box of 0.6 x
    // 0.2 gives 0.1.
    const float reach = (bw + bh) * 0.5f * 0.25f;
    const int tries = StrokeCount(fDensity.value, fLineWidth.value, bw, bh, scale);

    // A setting of the borrowed graphics object, so both exits after this point have to put it
    // back.
    const int savedSubdivision = g->BezierMaxSubdivision();
    g->SetBezierMaxSubdivision(kSubdivision);
    g->SetColorBrush(false);
    g->SetTexture(brush->fStamp.Image());
    g->SetColor(255, 255, 255, 255);
    const int strokeAlpha = std::clamp(static_cast<int>(fStrokeAlpha), 0, 255);

    RV_BaseImage workImage;
    // On failure the shape image is still untouched.
    if (workImage.Initialize(w, h, 32) != 0 || !workImage.IsValid()) {
        g->SetBezierMaxSubdivision(savedSubdivision);
        return;
    }
    const RV_image* work = workImage.Image();
    // The passes clear the shape image to draw in it, so its colours have to be kept here.
    CopyPixels(image, work, w, h);
    RV_image effect = *scratch;
    effect.width = w;
    effect.height = h;

    if (fEraseToBackground) {
        rgb_color back = doc->BackCol();
        RV_ImageOps::Clear(&effect, back);
        // Has to run while image still holds the shape's own alpha, before the first pass clears
        // it. For a width of 21.6 this shrinks by 21 and the crayon's mask below by 2.7, rounded
        // to 3.
        RV_ImageOps::AlphaMinFilter(image, &effect, static_cast<int>(width));
    }
    RV_ImageOps::AlphaMinFilter(image, work, std::max(1, ss::Round(width * 0.125f)));

    // One pass of strokes into the (cleared) shape image, their ends on solid pixels of mask.
    auto strokes = [&](const RV_image* mask) {
        RV_ImageOps::Clear(image, rgb_color{0, 0, 0, 0});
        auto solid = [&](const RV_Vector2& p) {
            RV_Point pixel;
            if (!g->WorldToScreen(p, pixel) || !bounds.Contains(pixel))
                return false;
            // The mask starts at the corner of bounds: with bounds.left at 100, screen column 130
            // is mask column 30. The range test is still needed because bounds may be larger than
            // the image.
            const int x = pixel.x - bounds.left, y = pixel.y - bounds.top;
            return x >= 0 && y >= 0 && x < w && y < h && (Row(mask, y)[x] & 0xFFu) >= 128;
        };
        for (int k = 0; k < tries; k++) {
            RV_Vector2 p;
            p.y = box.fMin.y + bh * fRandom.FRandom();
            p.x = box.fMin.x + bw * fRandom.FRandom();
            if (!solid(p))
                continue;
            bool found = false;
            RV_Vector2 q;
            // Looks for an end point up to tries times before giving up this start. Both signs are
            // drawn for horizontal strokes too, where s1 goes unused.
            for (int t = 0; t < tries && !found; t++) {
                const float s1 = fRandom.FRandomSgn();
                const float s2 = fRandom.FRandomSgn();
                q = fHorizontalStrokes ? RV_Vector2(p.x + reach * s2, p.y)
                                       : RV_Vector2(p.x + reach * s2, p.y + reach * s1);
                found = solid(q);
            }
            if (!found)
                continue;
            const RV_Vector2 d(q.x - p.x, q.y - p.y);
            // Control points at a third and two thirds make a straight stroke. Only p and q were
            // tested, so its middle may cross a hole or a notch of the shape.
            RV_Vector2 seg[4] = {p, RV_Vector2(p.x + 0.333f * d.x, p.y + 0.333f * d.y),
                                 RV_Vector2(p.x + 0.667f * d.x, p.y + 0.667f * d.y), q};
            if (!fHorizontalStrokes) {
                // n is square to the stroke and a quarter of its length: d = (0.4, 0) gives (0,
                // 0.1). b1 and b2 of equal sign bow the stroke, opposite signs bend it into an S.
                const RV_Vector2 n(-d.y * 0.25f, d.x * 0.25f);
                const float b1 = fRandom.FRandomSgn();
                const float b2 = fRandom.FRandomSgn();
                seg[1] = RV_Vector2(seg[1].x + n.x * b1, seg[1].y + n.y * b1);
                seg[2] = RV_Vector2(seg[2].x + n.x * b2, seg[2].y + n.y * b2);
            }
            if (fBrushStrokes)
                g->BrushBezier(seg, width, width, false, kJitter, 0.5f, -1.0f, 2.0f);
            else
                g->DrawBezierThick(seg, width, width, -1.0f, 2.0f);
        }
        // Translucent strokes: the pass's coverage scaled to the stroke alpha.
        if (strokeAlpha < 255)
            RV_ImageOps::RescaleAlpha(image, 0, 255, strokeAlpha);
    };
    if (fEraseToBackground && !fSkipFirstErase) {
        // The effect's alpha serves as the mask during the pass and is replaced by the strokes'
        // alpha only afterwards. That copy must come before the crayon pass, which clears the
        // image again.
        strokes(&effect);
        RV_ImageOps::CopyAlpha(image, &effect, 0, 0);
    }
    strokes(work);
    RV_ImageOps::CopyAlpha(image, work, 0, 0);
    if (fEraseToBackground) {
        LayOver(work, &effect, w, h);
        CopyPixels(&effect, image, w, h);
    } else {
        CopyPixels(work, image, w, h);
    }
    g->SetBezierMaxSubdivision(savedSubdivision);
    g->SetColor(255, 255, 255, 255);
}

void SS_Crayon::Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner, QuroDoc* doc)
{
    StyleDlog::Run(new SS_CrayonDlog(owner, doc, shapeColor, backColor, lineWidth, this), doc);
}

// ---------------------------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------------------------

SS_CrayonDlog::SS_CrayonDlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor,
                             float lineWidth, SS_Crayon* docStyle)
    : StyleDlog(QuroAppString("/Dialogs/Styles/Crayon/Title=Crayon"), owner, doc, shapeColor, backColor,
                lineWidth, &fStyleCopy),
      fDocStyle(docStyle)
{
    OpenCopy(fDocStyle, &fStyleCopy);
}

void SS_CrayonDlog::AddControls(RV_LayoutView* layout)
{
    layout->PushV(ALIGN_LEFT, 2, RV_Point(0, 0), 3);
    fLineWidth = AddNumberField(layout, "/Dialogs/Styles/Crayon/LineWidth=Line width");
    layout->AddChild(new RV_StaticText(QuroAppString("/Dialogs/Styles/Crayon/Density=Density (0-1)"),
                                       RV_Graphics::kAlignLeft, 3),
                     ALIGN_LEFT, 0);
    fDensity = new RV_TextControl(kFieldWidth, "", kStyleDlogChanged, FIELD_UFLOAT, 3);
    fDensity->SetWheelInc(0.025f);
    layout->AddChild(fDensity, ALIGN_LEFT, 0);
    fErase = AddCheckBox(layout, "/Dialogs/Styles/Crayon/EraseToBackground=Erase to background");
    fMinimize = AddCheckBox(
        layout, "/Dialogs/Styles/Crayon/MinimizeFrameToFrameRandomness=Minimize frame-to-frame randomness");
    layout->Pop();
}

void SS_CrayonDlog::UpdateData(bool store)
{
    SS_Crayon& s = fStyleCopy;
    if (store) {
        // Stored at the channel's own current frame, the one whose value the other branch shows.
        s.fLineWidth.SetValue(s.fLineWidth.CurFrame(), FromDocPixels(fLineWidth));
        s.fDensity.SetValue(s.fDensity.CurFrame(), fDensity->FloatValue());
        s.fEraseToBackground = fErase->Value();
        s.fMinimizeRandomness = fMinimize->Value();
    } else {
        fLineWidth->SetValue(DocPixels(s.fLineWidth.value, 0.0f));
        fDensity->SetValue(s.fDensity.value);
        fErase->SetValue(s.fEraseToBackground);
        fMinimize->SetValue(s.fMinimizeRandomness);
    }
}

bool SS_CrayonDlog::ValidateData()
{
    // Both checks run before they are combined, so a bad width does not keep the density from
    // being checked.
    const bool width = ValidateInt(fLineWidth, 1, 128);
    const bool density = ValidateFloat(fDensity, 0.0f, 1.0f);
    return width && density;
}

void SS_CrayonDlog::ApplyStyle()
{
    // Carries what Save writes, the seed included. Settings outside the stream, such as
    // fStrokeAlpha, keep the values of the document's effect.
    CopyThroughStream(&fStyleCopy, fDocStyle);
}
