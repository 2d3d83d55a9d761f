/*
 * Paints a sample text onto a dialog view, in the fill colour new shapes would get, on whichever
 * of white or black stands out from it. The setters only store their text, so a change shows at
 * the next drawing. Both view overrides run Draw before handing over to RV_View, and Draw reads
 * the colour and opens the font anew each time.
 */
#include "src/scripting/rv_fontpreview.h"

#include "lib_quro/m_shape.h"
#include "lib_quro/m_style.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_app.h"
#include "src/textobj.h"

#include <memory>

namespace {

constexpr unsigned kPreviewFlags = FOLLOW_LEFT | FOLLOW_TOP;
// Half the length of (1, 1, 1): text colours below it are dark and get a white background.
constexpr float kHalfWhite = 0.8660254f;

}  // namespace

RV_FontPreview::RV_FontPreview(int width, int height) : RV_View(kPreviewFlags)
{
    SetShape(width, height);
}

void RV_FontPreview::SetFontName(const char* name)
{
    fFontName = name ? name : "";
}

void RV_FontPreview::SetPreviewText(const char* text)
{
    fPreviewText = text ? text : "";
}

void RV_FontPreview::Refresh()
{
    Draw();
    RV_View::Refresh();
}

void RV_FontPreview::InitBackground()
{
    Draw();
    RV_View::InitBackground();
}

rgb_color RV_FontPreview::TextColour()
{
    const M_Shape* shape = QuroGlobals::NewShapeProperties;
    if (!shape)
        return QuroGlobals::FillCol;
    // The own value is the starting point even when the own style defines no fill, so a shape
    // without a defined fill still yields a colour.
    const M_Style& own = shape->fMyStyle;
    rgb_color colour = own.fFillCol.value;
    for (const M_Style* inherited :
         {static_cast<M_Style*>(shape->fInheritedStyle), static_cast<M_Style*>(shape->fInheritedStyle2)}) {
        if (inherited && inherited->fDefineFillCol && !own.fDefineFillCol)
            colour = inherited->fFillCol.value;
    }
    return colour;
}

void RV_FontPreview::Draw()
{
    RV_Graphics* g = ViewGraphics();
    if (!g)
        return;
    const rgb_color colour = TextColour();
    const RV_Rect bounds = Bounds();
    // White text, (1, 1, 1), has length 1.73 and gets black; a grey of (0.4, 0.4, 0.4) has 0.69
    // and gets white.
    g->Clear(RV_ColorVector(colour).Mag() < kHalfWhite ? RV_ColorOps::White : RV_ColorOps::Black);

    std::unique_ptr<RV_Font> font(TextObj::CreateFontByName(fFontName.Buffer()));
    if (font && !fPreviewText.IsEmpty()) {
        const int h = bounds.Height();
        // Half the height rounded up: 41 gives 41 - 20 = 21, and a height of 1 still gives 1, not
        // 0.
        font->SetPixelSize(h - h / 2);
        g->SetFont(font.get());
        g->SetColor(colour);
        const int width = bounds.Width();
        if (g->StringWidth(fPreviewText.Buffer()) <= width) {
            g->DrawString(fPreviewText.Buffer(), bounds, RV_Graphics::kAlignCenter,
                          RV_Graphics::kAlignCenter);
        } else {
            // Wrapped lines start at the rectangle's top, so the block is centred by its height.
            const int textHeight = g->StringHeightWithWordWrap(fPreviewText.Buffer(), width);
            RV_Rect block = bounds;
            // In a view 100 high, a text of 60 moves the top down by 20; one of 140 moves it up by
            // 20, so both ends overflow equally.
            block.top = bounds.top + (bounds.Height() - textHeight) / 2;
            g->DrawString(fPreviewText.Buffer(), block, RV_Graphics::kAlignWordWrap, RV_Graphics::kAlignTop);
        }
        // The layer's surface is shared: it must not keep the font closed below.
        g->SetFont(RV_App::gRegularFont);
    }
    g->SetColor(RV_ColorOps::WidgetOutline);
    g->FrameRect(bounds);
}

RV_FontPreview* WF_FontPreview(int width, int height)
{
    return new RV_FontPreview(width, height);
}
