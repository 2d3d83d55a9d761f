/*
 * Draws a sample stroke with the dialog's current brush and control values, so settings show
 * before they are stored. InitBackground makes the whole picture in order: stroke, inversion where
 * needed, outline, then the base class call. It keeps no copy of the settings, so it has to run
 * again after a change.
 */
#include "src/brushpreview.h"

#include "lib_quro/m_brush.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_vector.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/brushdlog.h"

BrushPreview::BrushPreview(BrushDlog* dialog) : RV_View(0), fDialog(dialog)
{
    SetShapeEventless(kWidth, kHeight);
}

BrushPreview::~BrushPreview() = default;

void BrushPreview::InitBackground()
{
    RV_image* view = ViewImage();
    if (!fDialog || !view || !view->pixels || view->width <= 0 || view->height <= 0)
        return;
    RV_image pixels = *view;
    XGraphics g;
    if (g.AttachToImage(&pixels) != 0)
        return;
    const M_Brush* brush = fDialog->SelectedBrush();
    const bool colour = brush && brush->fIsColor;
    if (brush) {
        g.SetColorBrush(colour);
        g.SetTexture(colour ? brush->fImage.Image() : brush->fStamp.Image());
    }
    const bool align = fDialog->AlignBox()->Value();
    // These are the conversions the dialog uses when storing, so the preview matches what OK
    // writes.
    const float jitter = fDialog->JitterField()->FloatValue() * RV_Math::kPi / 180.0f;
    const float spacing = fDialog->SpacingField()->FloatValue() / 100.0f;

    // Drawn white on black and inverted afterwards unless the brush paints its own colours.
    g.Clear(colour ? rgb_color{255, 255, 255, 255} : rgb_color{0, 0, 0, 255});
    g.SetViewMode(RV_viewMode::kCentred);  // two units tall, origin in the centre, y up
    g.SetViewZoom(0.9f);
    g.SetBezierTolerance(2.0f);
    g.SetSmoothing(true);
    g.SetColor(255, 255, 255, 255);
    g.BeginDraw();
    // The view is two units tall, so its half width is the aspect ratio: 300 by 100 gives x from
    // -3 to 3 before the zoom.
    const float a = static_cast<float>(pixels.width) / static_cast<float>(pixels.height);
    // The two curves meet at the origin, and the control points beside it, (-a/2, -1) and (a/2,
    // 1), lie on one line through it, so the join is smooth.
    RV_Vector2 first[4] = {RV_Vector2(-a, 1.0f), RV_Vector2(-a, -1.0f), RV_Vector2(-a / 2.0f, -1.0f),
                           RV_Vector2(0.0f, 0.0f)};
    RV_Vector2 second[4] = {RV_Vector2(0.0f, 0.0f), RV_Vector2(a / 2.0f, 1.0f), RV_Vector2(a, 1.0f),
                            RV_Vector2(a, -1.0f)};
    if (brush) {
        g.BrushBezier(first, 0.0f, 24.0f, align, jitter, spacing, -1.0f, 2.0f);
        g.BrushBezier(second, 24.0f, 0.0f, align, jitter, spacing, -1.0f, 2.0f);
    } else {
        g.DrawBezierThick(first, 0.0f, 24.0f, -1.0f, 2.0f);
        g.DrawBezierThick(second, 24.0f, 0.0f, -1.0f, 2.0f);
    }
    g.EndDraw();
    g.SetSmoothing(false);
    g.SetTexture(nullptr);
    // Runs before the outline is drawn, so the outline keeps its own colour.
    if (!colour)
        RV_ImageOps::Invert(&pixels);
    g.SetViewMode(RV_viewMode::kPixels);
    g.SetViewZoom(1.0f);
    g.BeginDraw();
    g.SetColor(RV_ColorOps::WidgetOutline);
    g.FrameRect(RV_Rect(0, 0, pixels.width - 1, pixels.height - 1));
    g.EndDraw();
    RV_View::InitBackground();
}
