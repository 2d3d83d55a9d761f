// The Motion Graph's value axis labels and which rows it plots, read back from the palette's image
// on the headless backend. Reference labels are drawn with the same font into an image of their own.
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/meshlayer.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_app.h"
#include "tests/src/timeline_panel_fixture.h"
#include "tests/src/vector_shapes.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

// A bitmap font whose every glyph is 3 columns wide and shows the bits of its character code
// down its rows, so that different texts leave different ink.
class CodeFont : public RV_Font {
public:
    static constexpr int kGlyph = 3;
    static constexpr int kHeight = 8;

    CodeFont()
    {
        fKind = kBitmap;
        fOwnsTables = true;
        fFontWidth = 256 * kGlyph;
        fFontHeight = kHeight + 2;
        fFontBaseHeight = kHeight;
        fCharOffset = new int32_t[256];
        fCharWidth = new int32_t[256];
        fCharAdvance = new int32_t[256];
        fCharDelta = new int32_t[256]();
        fFontBmp = new uint8_t[fFontHeight * fFontWidth]();
        for (int c = 0; c < 256; ++c) {
            fCharOffset[c] = c * kGlyph;
            fCharWidth[c] = kGlyph;
            fCharAdvance[c] = kGlyph + 1;
            for (int row = 0; row < kHeight; ++row) {
                if (c & (1 << row))
                    fFontBmp[row * fFontWidth + c * kGlyph + row % kGlyph] = 255;
            }
        }
    }
};

class TimelineGraphTest : public TimelinePanelTest {
protected:
    void DrawGraph()
    {
        fTimeline->SetMode(TimelineWnd::kGraphMode);
        fTimeline->DrawMe(false);
    }
    // The graph area in the palette's image.
    RV_Rect GraphRect() const
    {
        const RV_Rect k = fTimeline->KeyframeRect();
        return RV_Rect(k.left, k.top + fTimeline->HeaderHeight(), k.right, k.bottom);
    }
    rgb_color At(int x, int y) const
    {
        RV_image* image = fTimeline->ViewImage();
        const uint8_t* p = image->pixels + y * image->rowBytes + x * 4;
        return rgb_color{p[1], p[2], p[3], p[0]};
    }
    bool GraphShows(rgb_color c) const
    {
        const RV_Rect g = GraphRect();
        for (int y = g.top; y <= g.bottom; ++y) {
            for (int x = g.left + 32; x <= g.right; ++x) {
                if (Same(At(x, y), c))
                    return true;
            }
        }
        return false;
    }
};

}  // namespace

TEST_F(TimelineGraphTest, TheReferenceLinesAreLabelledWithTheValuesTheyStandFor)
{
    CodeFont font;
    RV_Font* const saved = RV_App::gRegularFont;
    RV_App::gRegularFont = &font;
    DrawGraph();
    RV_App::gRegularFont = saved;
    const RV_Rect g = GraphRect();
    const int h = g.Height();
    const float scale = fTimeline->GraphScale();
    ASSERT_FLOAT_EQ(scale, 6.0f);
    struct Line {
        float u;
        const char* label;
    };
    const Line lines[] = {{0, "0.00"}, {3, "3.00"}, {-3, "-3.00"}, {1.5f, "1.50"}, {-1.5f, "-1.50"}};
    for (const Line& line : lines) {
        SCOPED_TRACE(line.label);
        const int y = static_cast<int>(std::lround(h * 0.5 - line.u * h * 0.5 / (scale * 0.5 * 1.1)));
        // The label alone, drawn black on white with the pen where the palette puts it.
        RV_BaseImage reference;
        ASSERT_EQ(reference.Initialize(g.Width(), h, 32), 0);
        RV_Graphics r(const_cast<RV_image*>(reference.Image()));
        r.BeginDraw();
        r.Clear(RV_ColorOps::White);
        r.SetFont(&font);
        r.SetColor(RV_ColorOps::Black);
        r.MoveTo(2, y + 6);
        r.DrawString(line.label, RV_Graphics::kAlignTop, RV_Graphics::kAlignTop);
        r.EndDraw();
        // Near the label, the palette shows the ink colour exactly where the reference has ink.
        const rgb_color shadow = RV_ColorOps::WidgetShadow;
        auto dim = [](uint8_t v) { return static_cast<uint8_t>(std::lround(v * 0.65)); };
        const rgb_color ink{dim(shadow.r), dim(shadow.g), dim(shadow.b), 255};
        int inked = 0, mismatched = 0;
        const int bandTop = std::max(0, y + 6 - 12), bandBottom = std::min(h - 1, y + 6 + 2);
        for (int yy = bandTop; yy <= bandBottom; ++yy) {
            for (int xx = 0; xx < 32; ++xx) {
                // Columns crossed from top to bottom in that colour are the frame grid, not text.
                if (Same(At(g.left + xx, g.top + bandTop), ink) &&
                    Same(At(g.left + xx, g.top + bandBottom), ink))
                    continue;
                const bool want = reference.PixelPtr(xx, yy)[1] < 128;
                inked += want ? 1 : 0;
                mismatched += want != Same(At(g.left + xx, g.top + yy), ink) ? 1 : 0;
            }
        }
        EXPECT_GT(inked, 0);
        EXPECT_EQ(mismatched, 0);
    }
}

TEST_F(TimelineGraphTest, ARowWithSeveralSubChannelsIsNeverPlotted)
{
    auto* layer = new MeshLayer();
    Doc()->AddLayer(layer, false);
    Doc()->SetSelLayer(layer);
    AddLine(layer, RV_Vector2(0.5f, 0.5f), RV_Vector2(0.5f, 0.5f));
    M_Mesh* mesh = layer->Mesh();
    ASSERT_EQ(mesh->GetNumPoints(), 2);
    for (int i = 0; i < 2; ++i)
        mesh->GetPoint(i)->SetPos(RV_Vector2(0.5f, 0.5f), 10);

    struct Case {
        int selected;
        bool plotted;
    };
    const Case cases[] = {{1, true}, {2, false}};
    bool shown = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        for (int i = 0; i < 2; ++i)
            mesh->GetPoint(i)->fSelected = i < c.selected;
        fTimeline->SetMode(TimelineWnd::kGraphMode);
        fTimeline->UpdatePalette(false);
        const int row = RowOf(10031);  // Selected Point Motion
        ASSERT_GE(row, 0);
        EXPECT_EQ(fTimeline->Row(row).subChannelCount, c.selected);
        if (!shown) {
            // A click on the row's name switches its curve on.
            const RV_Rect column = fTimeline->ChannelRect();
            int y = -1;
            for (int j = column.top; j <= column.bottom && y < 0; ++j) {
                if (fTimeline->PickChannel(RV_Point(column.left + 4, j)) == row)
                    y = j + 2;
            }
            ASSERT_GE(y, 0);
            RV_Message message(0);
            fTimeline->OnMouseDown(RV_Point(column.left + 4, y), 1, 0, &message);
            fTimeline->OnMouseUp(RV_Point(column.left + 4, y), 1, 0, &message);
            shown = true;
        }
        rgb_color colour;
        ASSERT_TRUE(fTimeline->GetChannelColor(10031, &colour));
        DrawGraph();
        EXPECT_EQ(GraphShows(colour), c.plotted);
    }
}
