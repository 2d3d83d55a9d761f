// The font preview on the headless backend: the background chosen against the text colour, the
// text at half the view height in the middle, the frame, and what it draws without a font or text.
#include "src/scripting/rv_fontpreview.h"

#include "lib_quro/m_mesh.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_style.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_colorops.h"
#include "src/textobj.h"
#include "tests/rv_widgets/rv_widget_fixture.h"
#include "tests/src/scripting/fontpreview_pixels.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <gtest/gtest.h>

namespace {

constexpr const char* kDejaVuFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDejaVu = "DejaVu Sans Book";

// The preview takes its colour from the globals FillCol and NewShapeProperties, so SetUp saves the
// first and clears the second, and TearDown puts both back for the tests that follow.
class FontPreviewTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        if (!std::filesystem::exists(kDejaVuFile))
            GTEST_SKIP() << "fonts-dejavu-core is not installed (tools/install-deps)";
        // A library that is already open belongs to someone else and stays open; TearDown frees it
        // just when this test made it.
        fOwnLibrary = gFTLibrary == nullptr;
        if (fOwnLibrary) {
            ASSERT_EQ(FT_Init_FreeType(&gFTLibrary), 0);
        }
        // An earlier test of this program may have built the table without FreeType: it lists
        // nothing then, and is built again.
        if (TextObj::gFontTablesReady && TextObj::gNumFonts == 0)
            TextObj::gFontTablesReady = false;
        fSavedFill = QuroGlobals::FillCol;
        QuroGlobals::NewShapeProperties = nullptr;
    }
    void TearDown() override
    {
        // The windows close first, while the globals and the FreeType library their previews draw
        // with are still in place.
        CloseWindows();
        QuroGlobals::FillCol = fSavedFill;
        QuroGlobals::NewShapeProperties = nullptr;
        if (fOwnLibrary) {
            FT_Done_FreeType(gFTLibrary);
            gFTLibrary = nullptr;
        }
        WidgetTest::TearDown();
    }
    // A 64 x 64 preview shown in a window, drawn with the font and text.
    RV_FontPreview* Shown(const char* font, const char* text)
    {
        // Font and text are set before the preview joins a window, so the first drawing already
        // has them; setting them later needs a Refresh.
        fPreview = WF_FontPreview(64, 64);
        fPreview->SetFontName(font);
        fPreview->SetPreviewText(text);
        Host(fPreview, RV_Rect(100, 100, 199, 199));
        return fPreview;
    }
    // The preview draws into the image of its layer, so its pixels start at the left and top of
    // LayerFrame. The 64 x 64 here must match the size Shown gives the preview.
    FontPreviewPixels Read()
    {
        const RV_Rect f = fPreview->LayerFrame();
        return ReadFontPreview(fPreview->Layer()->LayerImage()->Image(), f.left, f.top, 64, 64);
    }

    RV_FontPreview* fPreview = nullptr;
    rgb_color fSavedFill{};
    bool fOwnLibrary = false;
};

TEST_F(FontPreviewTest, LightTextGetsABlackBackgroundAndDarkTextAWhiteOne)
{
    for (const FontPreviewBackgroundRow& row : kFontPreviewBackgroundRows) {
        SCOPED_TRACE(row.name);
        // Through the new-shape properties, and through the default fill without them.
        M_Mesh mesh;
        mesh.AddShape(new M_Shape(0));
        mesh.GetShape(0)->fMyStyle.fFillCol.SetValue(0, row.fill);
        // The colour is keyed at frame 0, so the shape is put at that frame before the preview
        // asks for its style.
        mesh.GetShape(0)->SetCurFrame(0);
        for (bool withShape : {true, false}) {
            QuroGlobals::NewShapeProperties = withShape ? mesh.GetShape(0) : nullptr;
            // With the shape set, the default fill is a purple instead of the row's colour, so the
            // row's colour can then come from the shape alone.
            QuroGlobals::FillCol = withShape ? rgb_color{128, 0, 128, 255} : row.fill;
            Shown(kDejaVu, "Ag");
            const FontPreviewPixels seen = Read();
            EXPECT_TRUE(SameColour(seen.background, row.background)) << withShape;
            EXPECT_GT(seen.marked, 20) << withShape;
            CloseWindows();
        }
        QuroGlobals::NewShapeProperties = nullptr;
    }
}

// The own style wins when it defines a fill, then the second inherited style, then the first. The
// expected values follow that order: red 0, red 255, green 20, and red 255 again once the second
// style leaves its fill open.
TEST_F(FontPreviewTest, AnInheritedStyleDefinesTheFillTheOwnStyleLeavesOpen)
{
    M_Mesh mesh;
    mesh.AddShape(new M_Shape(0));
    M_Shape* shape = mesh.GetShape(0);
    shape->fMyStyle.fFillCol.SetValue(0, rgb_color{0, 0, 0, 255});
    shape->SetCurFrame(0);
    M_Style first(0), second(0);
    first.fFillCol.SetValue(0, rgb_color{255, 255, 255, 255});
    second.fFillCol.SetValue(0, rgb_color{10, 20, 30, 255});
    first.SetCurFrame(0);
    second.SetCurFrame(0);
    shape->fInheritedStyle = &first;
    QuroGlobals::NewShapeProperties = shape;
    shape->fMyStyle.fDefineFillCol = true;
    EXPECT_EQ(RV_FontPreview::TextColour().r, 0);
    shape->fMyStyle.fDefineFillCol = false;
    EXPECT_EQ(RV_FontPreview::TextColour().r, 255);
    shape->fInheritedStyle2 = &second;
    EXPECT_EQ(RV_FontPreview::TextColour().g, 20);
    second.fDefineFillCol = false;
    EXPECT_EQ(RV_FontPreview::TextColour().r, 255);
    // The inherited styles are locals destroyed before the mesh, so the shape lets go of them
    // first.
    shape->fInheritedStyle = nullptr;
    shape->fInheritedStyle2 = nullptr;
    QuroGlobals::NewShapeProperties = nullptr;
}

TEST_F(FontPreviewTest, TheTextSitsInTheMiddleInsideTheWidgetOutline)
{
    QuroGlobals::FillCol = rgb_color{0, 0, 0, 255};
    Shown(kDejaVu, "Ag");
    const FontPreviewPixels seen = Read();
    EXPECT_TRUE(SameColour(seen.frameTopLeft, RV_ColorOps::WidgetOutline));
    EXPECT_TRUE(SameColour(seen.frameBottomRight, RV_ColorOps::WidgetOutline));
    EXPECT_TRUE(seen.frameWhole);
    ASSERT_GT(seen.marked, 0);
    // A 32-pixel "Ag": capital and descender span about 30 rows, centred on the middle.
    EXPECT_NEAR((seen.left + seen.right) / 2.0, 31.5, 3.0);
    // The middle of 64 pixels numbered 0 to 63 is 31.5.
    EXPECT_NEAR((seen.top + seen.bottom) / 2.0, 31.5, 5.0);
    EXPECT_GE(seen.bottom - seen.top, 20);
    EXPECT_LE(seen.bottom - seen.top, 34);
}

struct EmptyRow {
    const char* name;
    const char* font;
    const char* text;
};

// Black text gives a white background, and no pixel may differ from it inside the frame. The
// second row shows that a font name must match in case as well.
TEST_F(FontPreviewTest, WithoutAFontOrATextOnlyTheBackgroundAndFrameShow)
{
    const EmptyRow rows[] = {
        {"unknown font", "No Such Font", "Ag"},
        {"name in another case", "dejavu sans book", "Ag"},
        {"empty text", kDejaVu, ""},
        {"nothing set", nullptr, nullptr},
    };
    QuroGlobals::FillCol = rgb_color{0, 0, 0, 255};
    for (const EmptyRow& row : rows) {
        SCOPED_TRACE(row.name);
        Shown(row.font, row.text);
        const FontPreviewPixels seen = Read();
        EXPECT_TRUE(SameColour(seen.background, RV_ColorOps::White));
        EXPECT_EQ(seen.marked, 0);
        EXPECT_TRUE(seen.frameWhole);
        EXPECT_TRUE(SameColour(seen.frameTopLeft, RV_ColorOps::WidgetOutline));
        CloseWindows();
    }
}

// The setter stores the text without drawing: the layer keeps the empty picture, with no marked
// pixels, until Refresh paints it again.
TEST_F(FontPreviewTest, NewTextShowsOnlyAfterRefresh)
{
    QuroGlobals::FillCol = rgb_color{0, 0, 0, 255};
    Shown(kDejaVu, "");
    fPreview->SetPreviewText("Ag");
    EXPECT_EQ(Read().marked, 0);
    fPreview->Refresh();
    EXPECT_GT(Read().marked, 20);
}

}  // namespace
