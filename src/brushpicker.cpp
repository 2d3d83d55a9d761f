/*
 * Paints the brush grid and turns a click into a choice. Painting and hit testing share one
 * numbering, cell 0 for no brush and cell k + 1 for brush k, row by row, so a change to the layout
 * has to be made in both. The picker keeps no selection of its own: it reads the dialog's when
 * painting and hands clicks to SelectBrush, which repaints it.
 */
#include "src/brushpicker.h"

#include "lib_quro/m_brush.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_app.h"
#include "src/brushdlog.h"

#include <algorithm>

namespace {

constexpr rgb_color kBlack = {0, 0, 0, 255};
constexpr rgb_color kWhite = {255, 255, 255, 255};

// Blends colour over the pixel rectangle (inclusive corners, clipped to the image) at alpha/255.
// Pixels are bytes A, R, G, B.
void Tint(const RV_image& image, RV_Rect r, rgb_color colour, int alpha)
{
    const int x0 = std::max(0, r.left), y0 = std::max(0, r.top);
    const int x1 = std::min(image.width - 1, r.right), y1 = std::min(image.height - 1, r.bottom);
    for (int y = y0; y <= y1; ++y) {
        uint8_t* p = image.pixels + static_cast<ptrdiff_t>(y) * image.rowBytes + x0 * 4;
        for (int x = x0; x <= x1; ++x, p += 4) {
            // Adding 127 rounds to nearest: 200 over 0 at alpha 128 gives 25727 / 255 = 100. The
            // alpha byte p[0] is left as it was.
            p[1] = static_cast<uint8_t>((p[1] * (255 - alpha) + colour.r * alpha + 127) / 255);
            p[2] = static_cast<uint8_t>((p[2] * (255 - alpha) + colour.g * alpha + 127) / 255);
            p[3] = static_cast<uint8_t>((p[3] * (255 - alpha) + colour.b * alpha + 127) / 255);
        }
    }
}

}  // namespace

BrushPicker::BrushPicker(BrushDlog* dialog) : RV_View(0), fDialog(dialog)
{
    // The size is fixed from the brush count at construction: 25 brushes need 3 rows, so the view
    // is 320 by 96.
    SetShapeEventless(kCell * kPerRow, kCell * Rows(QuroGlobals::Brushes().Count()));
}

BrushPicker::~BrushPicker() = default;

int BrushPicker::Rows(int brushes)
{
    // Rounds up after counting the None cell: 9 brushes give 19 / 10 = 1 row, 10 give 20 / 10 = 2.
    return std::max(1, (brushes + 1 + kPerRow - 1) / kPerRow);
}

int BrushPicker::CellAt(RV_Point where)
{
    if (where.x < 0 || where.y < 0 || where.x >= kCell * kPerRow)
        return -1;
    // Point (70, 40) is row 1, column 2, so cell 12, which is brush 11. Rows have no upper limit
    // here, so the caller compares the result with the brush count.
    return (where.y / kCell) * kPerRow + where.x / kCell;
}

void BrushPicker::InitBackground()
{
    RV_image* view = ViewImage();
    if (!view || !view->pixels || view->width <= 0 || view->height <= 0)
        return;
    RV_image pixels = *view;
    RV_Graphics g;
    if (g.AttachToImage(&pixels) != 0)
        return;
    g.SetViewMode(RV_viewMode::kPixels);
    g.BeginDraw();
    g.SetFont(RV_App::gRegularSmallFont ? RV_App::gRegularSmallFont : RV_App::gRegularFont);
    const M_Brush* selected = fDialog ? fDialog->SelectedBrush() : nullptr;
    const RV_ArrayList& brushes = QuroGlobals::Brushes();
    int x = 0;
    int y = 0;
    for (int cell = 0; cell <= brushes.Count(); ++cell) {
        const RV_Rect r(x, y, x + kCell - 1, y + kCell - 1);
        const M_Brush* brush = cell == 0 ? nullptr : static_cast<const M_Brush*>(brushes[cell - 1]);
        if (cell == 0) {
            g.SetColor(kWhite);
            g.FillRect(r);
            g.SetColor(kBlack);
            g.DrawString(QuroAppString("/Dialogs/BrushPicker/None=None"), r, RV_Graphics::kAlignCenter,
                         RV_Graphics::kAlignCenter);
        } else if (brush && brush->fIsColor) {
            g.SetColor(kWhite);
            g.FillRect(r);
            g.StretchBlitAlpha(brush->fImage.Image(), x, y, kCell, kCell, true, false);
        } else if (brush) {
            g.StretchBlit(brush->fImage.Image(), x, y, kCell, kCell, true);
        }
        // Done after the cell is drawn, so the tint blends over the picture. In cell 0 brush is
        // null, so None is highlighted when nothing is selected.
        if (brush == selected)
            Tint(pixels, r, RV_ColorOps::Selection, 128);
        g.SetColor(kBlack);
        g.HLine(x, x + kCell - 1, y);
        g.VLine(y, y + kCell - 1, x);
        x += kCell;
        if ((cell + 1) % kPerRow == 0) {
            x = 0;
            y += kCell;
        }
    }
    g.SetColor(kBlack);
    g.HLine(0, pixels.width - 1, 0);
    g.VLine(0, pixels.height - 1, 0);
    g.EndDraw();
    RV_View::InitBackground();
}

void BrushPicker::OnMouseDown(RV_Point where, unsigned int, unsigned int, RV_Message*)
{
    const int cell = CellAt(where);
    const int count = QuroGlobals::Brushes().Count();
    if (cell < 0 || cell > count || !fDialog)
        return;
    fDialog->SelectBrush(cell == 0 ? nullptr : static_cast<M_Brush*>(QuroGlobals::Brushes()[cell - 1]));
}
