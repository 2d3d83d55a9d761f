// The layer and image previews on the headless backend: nothing before a document, the whole
// document against the render manager's frame 0, one layer with and without anti-aliasing, and an
// image blended over the window background and cut at the view's edges.
#include "src/layerpreview.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurorendermgr.h"
#include "rv_base/rv_colorops.h"
#include "src/imagepreview.h"
#include "tests/rv_widgets/rv_widget_fixture.h"
#include "tests/src/vector_shapes.h"

#include <gtest/gtest.h>
#include <set>
#include <tuple>

namespace {

// Differs from kFill in each of the three colour channels, so background and drawn shape cannot be
// confused in a pixel comparison.
constexpr rgb_color kPreviewBack = {30, 60, 90, 255};
constexpr rgb_color kFill = {220, 40, 10, 255};
// Odd sizes give a true middle pixel: kW / 2 = 20 and kH / 2 = 15 lie equally far from both edges.
constexpr int kW = 41;
constexpr int kH = 31;

// Pixel (x, y) of a 32-bit image: bytes A, R, G, B.
std::tuple<int, int, int> Rgb(const RV_image* image, int x, int y)
{
    // Rows are rowBytes apart, so the offset uses that instead of width * 4; the cast makes the
    // product pointer-sized. Byte 0, the alpha, is left out of the result.
    const uint8_t* p = image->pixels + static_cast<ptrdiff_t>(y) * image->rowBytes + x * 4;
    return {p[1], p[2], p[3]};
}

// Gives colour constants the same tuple form as pixels, so EXPECT_EQ can compare the two; alpha is
// dropped here too.
std::tuple<int, int, int> Rgb(rgb_color c)
{
    return {c.r, c.g, c.b};
}

// Writes alpha as well as colour, which the blending test relies on for its opaque pixels.
void Fill(const RV_image* image, rgb_color c)
{
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            uint8_t* p = image->pixels + static_cast<ptrdiff_t>(y) * image->rowBytes + x * 4;
            p[0] = c.a;
            p[1] = c.r;
            p[2] = c.g;
            p[3] = c.b;
        }
    }
}

}  // namespace

class PreviewTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        fDoc.SetBackCol(kPreviewBack);
        fLayer = new MeshLayer();
        fDoc.AddLayer(fLayer, true);
        AddPolygon(fLayer, Square(0.1f, 0.0f, 0.4f), kFill);
    }
    // The preview's pixels in the layer's image.
    static RV_image* Pixels(RV_View* view) { return view->ViewImage(); }

    QuroDoc fDoc;
    // Set anew in SetUp for each test and added to fDoc there; the fixture never deletes it
    // itself.
    MeshLayer* fLayer = nullptr;
};

TEST_F(PreviewTest, NothingIsDrawnBeforeSetLayer)
{
    for (bool whole : {true, false}) {
        auto* preview = new LayerPreview(whole);
        preview->SetShapeForced(kW, kH);
        Host(preview);
        RV_image* image = Pixels(preview);
        ASSERT_NE(image, nullptr);
        // Magenta acts as a marker: if Refresh or InitBackground painted anything, the corner or
        // the middle pixel would lose it.
        Fill(image, RV_ColorOps::Magenta);
        preview->Refresh();
        preview->InitBackground();
        EXPECT_EQ(Rgb(image, 0, 0), Rgb(RV_ColorOps::Magenta)) << whole;
        EXPECT_EQ(Rgb(image, kW / 2, kH / 2), Rgb(RV_ColorOps::Magenta)) << whole;
        CloseWindows();
    }
}

TEST_F(PreviewTest, SingleLayerModeWithoutALayerShowsBackgroundAndFrame)
{
    auto* preview = new LayerPreview(false);
    preview->SetShapeForced(kW, kH);
    Host(preview);
    // A null layer in single-layer mode must still paint the background and frame, unlike the
    // state before SetLayer.
    preview->SetLayer(&fDoc, nullptr);
    RV_image* image = Pixels(preview);
    EXPECT_EQ(Rgb(image, kW / 2, kH / 2), Rgb(kPreviewBack));
    EXPECT_EQ(Rgb(image, 0, 0), Rgb(RV_ColorOps::WidgetOutline));
    EXPECT_EQ(Rgb(image, kW - 1, kH / 2), Rgb(RV_ColorOps::WidgetOutline));
    // Reads byte 0 of the middle pixel, the alpha that Rgb skips: row 15, byte 20 * 4 = 80 within
    // it.
    EXPECT_EQ(image->pixels[static_cast<ptrdiff_t>(kH / 2) * image->rowBytes + (kW / 2) * 4], 0)
        << "the background's alpha is cleared";
}

TEST_F(PreviewTest, WholeDocumentEqualsTheRenderManagersFrameZero)
{
    auto* preview = new LayerPreview(true);
    preview->SetShapeForced(kW, kH);
    Host(preview);
    preview->SetLayer(&fDoc, nullptr);
    // SetLayer must leave the document at the view's size; the reference below is rendered from
    // the same fDoc and is compared pixel by pixel.
    EXPECT_EQ(fDoc.Width(), kW);
    EXPECT_EQ(fDoc.Height(), kH);

    RV_BaseImage reference;
    ASSERT_EQ(reference.Initialize(kW, kH, 32), 0);
    Fill(reference.Image(), kPreviewBack);
    RV_BaseImage work;
    QuroRenderOptions options;
    // Defaults go in first, so that the fields set afterwards are not overwritten.
    QuroRenderMgr::InitRenderOptions(&options);
    options.fDoc = &fDoc;
    options.fTarget = &reference;
    options.fScratchImage = &work;
    options.fRenderStyle = fDoc.GlobalRenderStyle();
    options.fUseThreads = false;
    QuroRenderMgr manager;
    manager.SetOptions(&options);
    // Each Tick does part of the render; the reference is complete only once it returns false.
    while (manager.Tick()) {}

    RV_image* image = Pixels(preview);
    int fillPixels = 0;
    // The loops leave out the outermost pixels, where the preview has its outline and the
    // reference does not.
    for (int y = 1; y < kH - 1; ++y) {
        for (int x = 1; x < kW - 1; ++x) {
            ASSERT_EQ(Rgb(image, x, y), Rgb(reference.Image(), x, y)) << x << ", " << y;
            fillPixels += Rgb(image, x, y) == Rgb(kFill);
        }
    }
    // Without this count, two images showing nothing but background would also pass the
    // comparison.
    EXPECT_GT(fillPixels, 50) << "the square is drawn";
    EXPECT_EQ(Rgb(image, 0, 0), Rgb(RV_ColorOps::WidgetOutline));
}

TEST_F(PreviewTest, SingleLayerDrawsWithOrWithoutAntialiasingAndRestoresTheQuality)
{
    struct Row {
        bool antialias;
        bool onlyPureColours;
    };
    // Without anti-aliasing only the background and fill colours may occur inside the frame; with
    // it, blended edge pixels must add more.
    const Row rows[] = {{false, true}, {true, false}};
    for (const Row& row : rows) {
        auto* preview = new LayerPreview(false);
        preview->SetShapeForced(kW, kH);
        Host(preview);
        // A known value in the global flags, set before SetLayer draws, shows whether the preview
        // puts back what it found.
        QuroGlobals::QualityFlags = 0x12;
        preview->EnableAntialiasing(row.antialias);
        preview->SetLayer(&fDoc, fLayer);
        EXPECT_EQ(QuroGlobals::QualityFlags, 0x12);
        RV_image* image = Pixels(preview);
        EXPECT_EQ(Rgb(image, kW / 2 + 2, kH / 2), Rgb(kFill)) << row.antialias;
        EXPECT_EQ(Rgb(image, 2, kH / 2), Rgb(kPreviewBack)) << row.antialias;
        std::set<std::tuple<int, int, int>> colours;
        for (int y = 1; y < kH - 1; ++y) {
            for (int x = 1; x < kW - 1; ++x)
                colours.insert(Rgb(image, x, y));
        }
        // Comparing the two booleans checks both directions: extra colours fail the first row, and
        // exactly two colours fail the second.
        EXPECT_EQ(colours.size() == 2, row.onlyPureColours) << row.antialias << " " << colours.size();
        CloseWindows();
    }
}

TEST_F(PreviewTest, ImagePreviewBlendsItsImageAtTheTopLeftAndCutsIt)
{
    auto* preview = new ImagePreview();
    preview->SetShapeForced(kW, kH);
    Host(preview);
    RV_image* image = Pixels(preview);
    EXPECT_EQ(Rgb(image, kW / 2, kH / 2), Rgb(RV_ColorOps::WindowBackground));
    EXPECT_EQ(Rgb(image, 0, 0), Rgb(RV_ColorOps::WidgetOutline));

    // Wider and higher than the view: the left half opaque red, the right half fully transparent.
    RV_BaseImage picture;
    ASSERT_EQ(picture.Initialize(kW + 20, kH + 20, 32), 0);
    Fill(picture.Image(), kFill);
    for (int y = 0; y < picture.Height(); ++y) {
        // Columns 0 to 9 stay opaque and the rest get alpha 0 but keep the fill's colour bytes. A
        // copy that ignored alpha would therefore show the fill at x = 20, where the window
        // background is expected.
        for (int x = 10; x < picture.Width(); ++x)
            picture.PixelPtr(x, y)[0] = 0;
    }
    preview->SetImage(&picture);
    EXPECT_EQ(Rgb(image, 5, 5), Rgb(kFill));
    EXPECT_EQ(Rgb(image, 20, 5), Rgb(RV_ColorOps::WindowBackground));
    EXPECT_EQ(Rgb(image, kW - 1, kH - 1), Rgb(RV_ColorOps::WidgetOutline)) << "the frame is drawn over";
    // A null image takes the picture away: pixel (5, 5), just seen in the fill colour, must return
    // to the window background.
    preview->SetImage(nullptr);
    EXPECT_EQ(Rgb(image, 5, 5), Rgb(RV_ColorOps::WindowBackground));
}
