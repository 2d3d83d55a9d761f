/*
 * Redraw is the one path to the screen: it puts back the kept background, lets the virtual
 * RedrawMe paint over it and ends the drawing. InitBackground fills that background from the
 * layer's image before the widget is first painted over it. TrackMouse turns mouse steps into
 * fPressed and a result, and leaves it to the derived widget to change its value and send its
 * message.
 */
#include "rv_widgets/rv_basewidget.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_tooltip.h"

#include <algorithm>
#include <cstring>

RV_BaseWidget::RV_BaseWidget(bool saveBackground, unsigned int flags)
    : RV_View(flags),
      fFont(RV_App::gRegularFont),
      fSaveBackground(saveBackground),
      fHandler(nullptr),
      fPressed(false)
{}

RV_BaseWidget::~RV_BaseWidget() = default;

// ---------------------------------------------------------------------------------------------
// Shared sizes and idioms
// ---------------------------------------------------------------------------------------------

int RV_BaseWidget::Round(float value)
{
    return RVi_GfxRound(value);
}

int RV_BaseWidget::RegularFontHeight()
{
    RV_Font* font = RV_App::gRegularFont;
    return font ? font->FontHeight() : 11;
}

// The sizes scale from a font height of 11: that gives a radius of 1, as does 16 (1.45), while 17
// (1.55) gives 2.
int RV_BaseWidget::TinyCornerRadius()
{
    return Round(static_cast<float>(RegularFontHeight()) / 11.0f);
}

int RV_BaseWidget::SmallCornerRadius()
{
    return TinyCornerRadius();
}

int RV_BaseWidget::BigCornerRadius()
{
    return Round(2.0f * static_cast<float>(RegularFontHeight()) / 11.0f);
}

// A font height of 11 gives 20, and 13 gives 260 / 11 = 23.6, so 24.
int RV_BaseWidget::BaseWidgetHeight()
{
    return Round(20.0f * static_cast<float>(RegularFontHeight()) / 11.0f);
}

void RV_BaseWidget::DrawWidgetFrame(RV_Graphics* g, RV_Rect r, int radius, bool enabled,
                                    const rgb_color& outline)
{
    // The shadow is drawn first so that the outline covers it where the two cross. A disabled
    // widget keeps the shadow alone, which makes it look flat.
    RV_Rect shadow = r;
    shadow.InsetBy(1, 0);
    g->SetColor(RV_ColorOps::WidgetShadow);
    g->FrameRoundedRect(shadow, radius);
    if (!enabled)
        return;
    RV_Rect outer = r;
    outer.InsetBy(0, 1);
    g->SetColor(outline);
    g->FrameRoundedRect(outer, radius);
}

// ---------------------------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------------------------

void RV_BaseWidget::SendMessage(int code)
{
    if (fHandler) {
        fHandler->SendMessage(code);
        return;
    }
    RV_Handler::SendMessage(code);
}

void RV_BaseWidget::SendMessage(RV_Message* message)
{
    if (fHandler) {
        fHandler->SendMessage(message);
        return;
    }
    HandleMessage(message);
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

void RV_BaseWidget::RedrawMe(RV_Graphics*) {}

void RV_BaseWidget::Redraw(bool refresh)
{
    RV_Graphics* g = ViewGraphics();
    if (!g)
        return;
    // Putting the saved pixels back erases the previous drawing; without this, blended edges and
    // moved content would pile up from one redraw to the next.
    if (fBackground.IsValid())
        g->Blit(fBackground.Image(), 0, 0);
    g->SetBezierTolerance(2);
    g->SetFont(fFont);
    RedrawMe(g);
    g->EndDraw();
    if (refresh)
        Refresh();
}

void RV_BaseWidget::InitBackground()
{
    RV_image* view = ViewImage();
    if (view) {
        const RV_Point size = Shape();
        // Allocated in the layer image's own depth, so that the rows below can be copied without
        // conversion.
        if (fSaveBackground && !fBackground.IsValid())
            fBackground.Initialize(size.x, size.y, view->depth);
        if (fBackground.IsValid()) {
            // The visible part lies at its offset inside the widget when the layer clips it.
            int dx = 0, dy = 0;
            // With the widget's left edge at -30 in the layer and the visible part starting at 0,
            // dx is 30: the first visible column belongs in column 30 of the copy.
            if (view->width != size.x || view->height != size.y) {
                RV_Rect visible = Bounds();
                ClipToLayer(visible);
                const RV_Rect frame = LayerFrame();
                dx = visible.left - frame.left;
                dy = visible.top - frame.top;
            }
            const RV_image* kept = fBackground.Image();
            const int bytes = view->pixelBytes;
            // Rows are copied as raw bytes, which only works when both images use the same number
            // of bytes per pixel.
            if (bytes == kept->pixelBytes) {
                for (int y = 0; y < view->height && y + dy < kept->height; ++y) {
                    // Limits the row to what fits right of dx: a copy 100 wide with dx 30 takes at
                    // most 70 pixels.
                    const int n = std::min(view->width, kept->width - dx);
                    if (n <= 0)
                        break;
                    memcpy(kept->pixels + static_cast<ptrdiff_t>(y + dy) * kept->rowBytes + dx * bytes,
                           view->pixels + static_cast<ptrdiff_t>(y) * view->rowBytes,
                           static_cast<size_t>(n) * bytes);
                }
            }
        }
        // Must follow the copying, or the kept background would contain the widget itself.
        Redraw(false);
    }
    RV_View::InitBackground();
}

void RV_BaseWidget::OnResize(RV_Point oldSize, RV_Point newSize)
{
    RV_View::OnResize(oldSize, newSize);
    // InitBackground allocates only when there is no valid copy, so an existing one has to be
    // given its new size here.
    if (fSaveBackground && fBackground.IsValid() && newSize.x > 0 && newSize.y > 0) {
        const int depth = fBackground.PixelBits();
        fBackground.Initialize(newSize.x, newSize.y, depth);
    }
}

void RV_BaseWidget::OnEnable(bool)
{
    // A parent's redraw would paint over its children, so only a widget without any redraws
    // itself.
    if (CountChildren() == 0)
        Redraw(true);
}

// ---------------------------------------------------------------------------------------------
// Press tracking
// ---------------------------------------------------------------------------------------------

RV_BaseWidget::Tracked RV_BaseWidget::TrackMouse(MouseStep step, RV_Point where)
{
    if (!IsEnabled())
        return Tracked::kIgnored;
    switch (step) {
        case MouseStep::kDown:
            fPressed = true;
            Redraw(true);
            return Tracked::kPressed;
        case MouseStep::kMove:
            // Plain hovering sets fPressed too, which is why ShowsPressed also asks for a held
            // button. Sliding off during a press clears the pressed look, and sliding back
            // restores it.
            fPressed = Bounds().Contains(where);
            if (IsMouseDragging(0))
                Redraw(true);
            return Tracked::kMoved;
        // No redraw here: the caller can first change its value, then show the new value and the
        // released look together.
        case MouseStep::kUp: {
            const bool inside = Bounds().Contains(where);
            fPressed = false;
            return inside ? Tracked::kReleasedInside : Tracked::kReleasedOutside;
        }
    }
    return Tracked::kIgnored;
}

void RV_BaseWidget::HoverToolTip(RV_ToolTip* tip, const RV_String& text, RV_Point where)
{
    RV_Wnd* wnd = Window();
    // The layer's leave notice is a move outside the widget: it must not ask for the tooltip there.
    if (!tip || IsMouseDragging(0) || !wnd || text.IsEmpty() || !Bounds().Contains(where))
        return;
    ViewToWnd(where);
    tip->Go(wnd, where, text);
}
