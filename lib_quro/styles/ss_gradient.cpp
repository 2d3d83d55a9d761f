/*
 * Fills a shape with a two-colour gradient, either along an angle or outwards from the centre.
 * Process reads angle and colours at the document's current frame, builds polygons with a colour
 * at each vertex, rasterises them into the scratch image and blends that onto the shape image. The
 * box to cover is measured in a frame turned so that the gradient runs along x, and its corners
 * are turned back for drawing. The editor changes a private effect at the same frame and hands it
 * over through the stream form that Save and Load define.
 */
#include "lib_quro/styles/ss_gradient.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/styles/ss_common.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_raster.h"
#include "rv_base/rv_vector.h"
#include "rv_widgets/rv_anglewidget.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_colorswatch.h"
#include "rv_widgets/rv_layoutview.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kSsGradientSource = "lib_quro/styles/ss_gradient";
constexpr uint8_t kGouraudAlpha = 3;  // per-vertex colour and alpha, stored as they are

// Turns p about a point, counter-clockwise with y up: cosine 0 and sine 1 take (1, 0) about the
// origin to (0, 1). Passing -sn turns it the other way.
RV_Vector2 Rotated(RV_Vector2 p, RV_Vector2 about, float cs, float sn)
{
    const float x = p.x - about.x, y = p.y - about.y;
    return RV_Vector2(about.x + x * cs - y * sn, about.y + x * sn + y * cs);
}

void SetVertex(RV_poly& poly, int i, RV_Vector2 p, rgb_color c)
{
    float* v = poly.vertex[i];
    v[RV_poly::kX] = p.x;
    v[RV_poly::kY] = p.y;
    v[RV_poly::kW] = 1.0f;
    v[RV_poly::kR] = c.r / 255.0f;
    v[RV_poly::kG] = c.g / 255.0f;
    v[RV_poly::kB] = c.b / 255.0f;
    v[RV_poly::kA] = c.a / 255.0f;
}

}  // namespace

SS_Gradient::SS_Gradient()
{
    // Three quarters of a turn points the gradient downwards, so the default runs from white at
    // the top to black at the bottom.
    fAngle.SetValue(0, 1.5f * RV_Math::kPi);
    fColor1.SetValue(0, rgb_color{255, 255, 255, 255});
    fColor2.SetValue(0, rgb_color{0, 0, 0, 255});
}

// The order must match Save: angle, first colour, second colour, radial flag. Channels read before
// a failure keep their new contents.
bool SS_Gradient::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    if (!fAngle.Load(stream, false) || !fColor1.Load(stream, false) || !fColor2.Load(stream, false))
        return QuroReadError(stream, kSsGradientSource, __LINE__);
    if (!stream->ReadBool(&fRadial))
        return QuroReadError(stream, kSsGradientSource, __LINE__);
    return true;
}

void SS_Gradient::Save(RV_IoStream* stream)
{
    if (!stream)
        return;
    ss::SaveChannel(stream, fAngle);
    ss::SaveChannel(stream, fColor1);
    ss::SaveChannel(stream, fColor2);
    stream->WriteBool(fRadial);
    stream->WriteString(" ");
}

int SS_Gradient::Duration()
{
    return std::max({0, fAngle.Duration(), fColor1.Duration(), fColor2.Duration()});
}

// Drawn in rasteriser space (the image's height spans 2 units, origin at its centre, y up): the box of
// the bounds turned by -a, filled by a quadrilateral (linear) or 40 triangles (radial) turned back.
void SS_Gradient::Process(const RV_image* image, RV_Rect bounds, const RV_image* scratch, QuroDoc* doc, float)
{
    if (!doc || !ss::Usable(image) || !ss::Usable(scratch))
        return;
    const int frame = doc->CurFrame();
    // A radial gradient ignores the angle, so its box stays parallel to the image's sides.
    const float a = fRadial ? 0.0f : fAngle.GetValue(frame);
    const rgb_color c1 = fColor1.GetValue(frame).AsColorStruct();
    const rgb_color c2 = fColor2.GetValue(frame).AsColorStruct();
    const float hw = static_cast<float>(image->width / 2), hh = static_cast<float>(image->height / 2);
    // The height is halved as an integer, so an image one pixel high gives 0 here and would divide
    // by zero below.
    if (hh <= 0.0f)
        return;
    // Both axes are divided by hh, which keeps circles round: in a 200 x 100 image pixel (200, 0)
    // becomes (2, 1) and (0, 100) becomes (-2, -1).
    auto toRaster = [&](float px, float py) { return RV_Vector2((px - hw) / hh, -(py - hh) / hh); };
    const float L = static_cast<float>(bounds.left), T = static_cast<float>(bounds.top);
    const float R = static_cast<float>(bounds.right), B = static_cast<float>(bounds.bottom + 1);
    const RV_Vector2 K = toRaster((L + R) / 2.0f, (T + B) / 2.0f);
    const float cs = std::cos(a), sn = std::sin(a);
    // Start values beyond any raster coordinate, so the first corner replaces them. A box 2 wide
    // and 1 high turned by 90 degrees measures 1 x 2; at slanted angles the result is larger than
    // the bounds, which keeps their corners covered.
    RV_Vector2 lo(1e30f, 1e30f), hi(-1e30f, -1e30f);
    for (RV_Vector2 corner : {toRaster(L, T), toRaster(R, T), toRaster(L, B), toRaster(R, B)}) {
        const RV_Vector2 p = Rotated(corner, K, cs, -sn);
        lo = RV_Vector2(std::min(lo.x, p.x), std::min(lo.y, p.y));
        hi = RV_Vector2(std::max(hi.x, p.x), std::max(hi.y, p.y));
    }
    // A rectangle turned about its centre keeps that centre, so M equals K apart from rounding,
    // and turning back about M undoes the turn about K.
    const RV_Vector2 M((lo.x + hi.x) / 2.0f, (lo.y + hi.y) / 2.0f);

    RV_image work = *scratch;
    work.width = image->width;
    work.height = std::min(work.height, image->height);
    // The polygons cover the bounds; what they miss must not blend in undefined scratch pixels.
    RV_ImageOps::Clear(&work, rgb_color{0, 0, 0, 0});
    RV_Raster raster;
    raster.SetDest(&work, nullptr);
    raster.SetColor(255, 128, 0);
    RV_poly poly;
    poly.mode = kGouraudAlpha;
    // Both vertices at low x get the first colour and both at high x the second, so at angle 0 the
    // colours run from left to right. The vertices must follow the outline in order, or the
    // quadrilateral would cross itself.
    if (!fRadial) {
        poly.count = 4;
        SetVertex(poly, 0, Rotated(RV_Vector2(lo.x, lo.y), M, cs, sn), c1);
        SetVertex(poly, 1, Rotated(RV_Vector2(lo.x, hi.y), M, cs, sn), c1);
        SetVertex(poly, 2, Rotated(RV_Vector2(hi.x, hi.y), M, cs, sn), c2);
        SetVertex(poly, 3, Rotated(RV_Vector2(hi.x, lo.y), M, cs, sn), c2);
        raster.DrawPoly_f(&poly);
    } else {
        const float dxq = hi.x - lo.x, dyq = hi.y - lo.y;
        // Half the diagonal, so the circle passes through the corners of the box: 4 x 3 gives 2.5.
        // Between its vertices the 40-sided outline dips to about 0.997 of that.
        const float rho = std::sqrt(dxq * dxq + dyq * dyq) / 2.0f;
        poly.count = 3;
        constexpr int kSteps = 40;
        for (int i = 0; i < kSteps; i++) {
            // A step is a fortieth of a full turn. Angles come from the index and not from a
            // running sum, so t1 of one triangle equals t0 of the next and no gap opens between
            // them.
            const float t0 = static_cast<float>(i) * 0.15707964f,
                        t1 = static_cast<float>(i + 1) * 0.15707964f;
            SetVertex(poly, 0, M, c1);
            SetVertex(poly, 1, RV_Vector2(M.x - rho * std::sin(t0), M.y + rho * std::cos(t0)), c2);
            SetVertex(poly, 2, RV_Vector2(M.x - rho * std::sin(t1), M.y + rho * std::cos(t1)), c2);
            raster.DrawPoly_f(&poly);
        }
    }
    RV_ImageOps::BlitAlpha(&work, image, 0, 0, false);
}

void SS_Gradient::Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner,
                       QuroDoc* doc)
{
    StyleDlog::Run(new SS_GradientDlog(owner, doc, shapeColor, backColor, lineWidth, this), doc);
}

// ---------------------------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------------------------

SS_GradientDlog::SS_GradientDlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor,
                                 float lineWidth, SS_Gradient* docStyle)
    : StyleDlog(QuroAppString("/Dialogs/Styles/Gradient/Title=Gradient"), owner, doc, shapeColor, backColor,
                lineWidth, &fStyleCopy),
      fDocStyle(docStyle)
{
    CopyThroughStream(fDocStyle, &fStyleCopy);
}

void SS_GradientDlog::AddControls(RV_LayoutView* layout)
{
    layout->PushV(ALIGN_LEFT, 2, RV_Point(0, 0), 3);
    fAngle = AddAngle(layout, "/Dialogs/Styles/Gradient/Angle=Angle");
    fColor1 = AddColorSwatch(layout, "/Dialogs/Styles/Gradient/Color1=Color 1");
    fColor2 = AddColorSwatch(layout, "/Dialogs/Styles/Gradient/Color2=Color 2");
    fRadial = AddCheckBox(layout, "/Dialogs/Styles/Gradient/RadialGradient=Radial gradient");
    layout->Pop();
}

void SS_GradientDlog::UpdateData(bool store)
{
    SS_Gradient& s = fStyleCopy;
    // The values go in and out at the document's frame, the one Process draws, or at frame 0
    // without a document.
    const int frame = fDoc ? fDoc->CurFrame() : 0;
    if (store) {
        s.fAngle.SetValue(frame, fAngle->Value());
        s.fColor1.SetValue(frame, fColor1->Value());
        s.fColor2.SetValue(frame, fColor2->Value());
        s.fRadial = fRadial->Value();
    } else {
        fAngle->SetValue(s.fAngle.GetValue(frame));
        fColor1->SetValue(s.fColor1.GetValue(frame).AsColorStruct());
        fColor2->SetValue(s.fColor2.GetValue(frame).AsColorStruct());
        fRadial->SetValue(s.fRadial);
    }
}

bool SS_GradientDlog::ValidateData()
{
    // Nothing typed to check: the angle, the colours and the switch come from widgets.
    return true;
}

void SS_GradientDlog::ApplyStyle()
{
    // Replaces the whole of all three channels, not only the values at the current frame.
    CopyThroughStream(&fStyleCopy, fDocStyle);
}
