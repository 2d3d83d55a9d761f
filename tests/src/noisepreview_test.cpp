// The noise preview of the Vectors tab, drawn headless into images of its own size: the outline
// count, the still and the animated phase, and the colours.
#include "src/noisepreview.h"

#include "lib_quro/meshlayer.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_graphics.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_textcontrol.h"
#include "tests/src/layerdlog_fixture.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// 32-bit pixels hold alpha, red, green, blue.
rgb_color PixelOf(const RV_BaseImage& image, int x, int y)
{
    const uint8_t* p = image.PixelPtr(x, y);
    return rgb_color{p[1], p[2], p[3], p[0]};
}

class NoisePreviewTest : public LayerDlogTest {
protected:
    void SetUp() override
    {
        LayerDlogTest::SetUp();
        fDoc.SetShape(640, 480);
        fLayer = Add(nullptr, new MeshLayer(), "V");
        fDialog = std::make_unique<LayerDlog>(nullptr, &fDoc, fLayer);
        fDialog->UpdateData(false);
    }
    void TearDown() override
    {
        fDialog.reset();
        LayerDlogTest::TearDown();
    }
    void Set(bool outlines, bool fills, bool animated, int offset, int scale, int lines)
    {
        fDialog->NoiseBox(0)->SetValue(outlines);
        fDialog->NoiseBox(1)->SetValue(fills);
        fDialog->NoiseBox(2)->SetValue(animated);
        fDialog->NoiseField(0)->SetValue(offset);
        fDialog->NoiseField(1)->SetValue(scale);
        fDialog->NoiseField(2)->SetValue(lines);
    }
    // One tick drawn into a fresh 160 x 32 image; false when the image takes no drawing.
    bool DrawTick(RV_BaseImage* image)
    {
        image->Initialize(NoisePreview::kWidth, NoisePreview::kHeight, 32);
        RV_Graphics g;
        if (g.AttachToImage(image->Image()) != 0)
            return false;
        g.ResetState();
        g.SetViewMode(RV_viewMode::kPixels);
        g.BeginDraw();
        fDialog->Preview()->DrawFrame(&g, 0, 0.0f, 24.0f);
        return true;
    }
    // One tick's pixels.
    std::string Tick()
    {
        RV_BaseImage image;
        EXPECT_TRUE(DrawTick(&image));
        return Pixels(image);
    }
    static std::string Pixels(const RV_BaseImage& image)
    {
        std::string bytes;
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x) {
                const rgb_color c = PixelOf(image, x, y);
                bytes += {char(c.r), char(c.g), char(c.b)};
            }
        return bytes;
    }
    QuroLayer* fLayer = nullptr;
    std::unique_ptr<LayerDlog> fDialog;
};

TEST_F(NoisePreviewTest, IsTheSizeOfTheStripAndRunsAtTheDocumentRate)
{
    NoisePreview* preview = fDialog->Preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->Shape(), RV_Point(160, 32));
    EXPECT_FLOAT_EQ(preview->Rate(), fDoc.Fps());
}

TEST_F(NoisePreviewTest, LineCountIsClampedToSixteenAndOneWithoutNoisyOutlines)
{
    struct Row {
        bool outlines;
        int typed;
        int drawn;
    };
    const Row rows[] = {{true, 20, 16}, {true, 5, 5}, {true, 0, 1}, {false, 5, 1}, {false, 20, 1}};
    for (const Row& row : rows) {
        Set(row.outlines, false, false, 8, 20, row.typed);
        Tick();
        EXPECT_EQ(fDialog->Preview()->LastLineCount(), row.drawn) << row.typed;
    }
    // Sixteen noisy outlines look the same whether 16 or 20 was typed, and unlike fifteen.
    Set(true, false, false, 8, 20, 20);
    const std::string twenty = Tick();
    Set(true, false, false, 8, 20, 16);
    EXPECT_EQ(Tick(), twenty);
    Set(true, false, false, 8, 20, 15);
    EXPECT_NE(Tick(), twenty);
}

TEST_F(NoisePreviewTest, StillNoiseDrawsTheSameEveryTick)
{
    Set(true, true, false, 8, 20, 3);
    const std::string first = Tick();
    EXPECT_EQ(Tick(), first);
    EXPECT_EQ(fDialog->Preview()->Phase(), 0);
}

TEST_F(NoisePreviewTest, AnimatedNoiseRunsThePhaseToTheEndAndBackToZero)
{
    Set(true, false, true, 8, 20, 2);
    const std::string first = Tick();
    EXPECT_EQ(fDialog->Preview()->Phase(), 1);
    EXPECT_NE(Tick(), first);
    EXPECT_EQ(fDialog->Preview()->Phase(), 2);
    for (int i = 3; i < NoisePreview::kPhaseEnd; ++i)
        Tick();
    EXPECT_EQ(fDialog->Preview()->Phase(), 1023);
    Tick();
    EXPECT_EQ(fDialog->Preview()->Phase(), 1024);
    Tick();
    EXPECT_EQ(fDialog->Preview()->Phase(), 0);
    Tick();
    EXPECT_EQ(fDialog->Preview()->Phase(), 1);
}

TEST_F(NoisePreviewTest, OutlineInTheTextColourOnTheTextBackground)
{
    Set(false, false, false, 8, 20, 1);
    RV_BaseImage image;
    ASSERT_TRUE(DrawTick(&image));
    auto same = [](rgb_color a, rgb_color b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    // The frame, the background beside the ring and the fill inside it.
    EXPECT_TRUE(same(PixelOf(image, 0, 0), RV_ColorOps::WidgetOutline));
    EXPECT_TRUE(same(PixelOf(image, 10, 16), RV_ColorOps::TextBackground));
    EXPECT_TRUE(same(PixelOf(image, 80, 16), RV_ColorOps::Selection));
    // The ring is smoothed: its pixels on the centre column lie nearer the text colour than the
    // background or the fill.
    auto distance = [](rgb_color a, rgb_color b) {
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    };
    std::vector<int> ring;
    for (int y = 1; y < 31; ++y) {
        const rgb_color c = PixelOf(image, 80, y);
        const int text = distance(c, RV_ColorOps::Text);
        if (text < distance(c, RV_ColorOps::TextBackground) && text < distance(c, RV_ColorOps::Selection))
            ring.push_back(y);
    }
    // Radius 0.625 of the half height (16 pixels): 10 pixels above and below the centre.
    EXPECT_EQ(ring, (std::vector<int>{6, 26}));
}

}  // namespace
