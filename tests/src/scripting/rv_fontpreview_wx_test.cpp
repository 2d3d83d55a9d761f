// The font preview on a real X server (run under xvfb-run): a 64 x 64 preview of "Ag" in DejaVu
// Sans, read back from the server: the background against the text colour, the centred glyphs,
// the frame, and an unknown font.
#include "src/scripting/rv_fontpreview.h"

#include "lib_quro/quroglobals.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorops.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_wnd.h"
#include "tests/src/scripting/fontpreview_pixels.h"

#include <filesystem>
#include <gtest/gtest.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/rv_platform/rv_wx_fixture.h"

namespace {

class FontPreviewWxTest : public WxTest {
protected:
    void SetUp() override
    {
        WxTest::SetUp();
        if (IsSkipped())
            return;
        if (!std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
            GTEST_SKIP() << "fonts-dejavu-core is not installed (tools/install-deps)";
        fSavedFill = QuroGlobals::FillCol;
        QuroGlobals::NewShapeProperties = nullptr;
    }
    void TearDown() override
    {
        Close();
        QuroGlobals::FillCol = fSavedFill;
    }
    // A window whose layer holds the preview at (20, 20), shown and painted; the preview as the
    // server shows it.
    FontPreviewPixels Show(const char* font, const char* text)
    {
        fWnd = new RV_Wnd("font preview", RV_Rect(200, 200, 303, 303), true, 0, nullptr);
        RV_Layer* layer = new RV_Layer(3);
        layer->SetShape(104, 104);
        RV_FontPreview* preview = WF_FontPreview(64, 64);
        preview->SetLocation(20, 20);
        preview->SetFontName(font);
        preview->SetPreviewText(text);
        layer->AddChild(preview);
        fWnd->AddLayer(layer);
        fWnd->Show();
        Settle(0.6);
        const RV_Rect content = fWnd->GlobalContent();
        const RV_Rect frame = preview->LayerFrame();
        const RV_Rect screen(content.left + frame.left, content.top + frame.top, content.left + frame.right,
                             content.top + frame.bottom);
        FontPreviewPixels seen;
        RV_BaseImage image;
        EXPECT_TRUE(ReadScreen(screen, &image));
        if (image.IsValid())
            seen = ReadFontPreview(image.Image(), 0, 0, 64, 64);
        return seen;
    }
    void Close()
    {
        if (fWnd) {
            fWnd->CloseWindow();
            fWnd = nullptr;
            Settle(0.1);
        }
    }

    RV_Wnd* fWnd = nullptr;
    rgb_color fSavedFill{};
};

TEST_F(FontPreviewWxTest, TheServerShowsTheTextCentredOnTheContrastingBackground)
{
    for (const FontPreviewBackgroundRow& row : kFontPreviewBackgroundRows) {
        SCOPED_TRACE(row.name);
        QuroGlobals::FillCol = row.fill;
        const FontPreviewPixels seen = Show("DejaVu Sans Book", "Ag");
        EXPECT_TRUE(SameColour(seen.background, row.background));
        EXPECT_TRUE(SameColour(seen.frameTopLeft, RV_ColorOps::WidgetOutline));
        EXPECT_TRUE(SameColour(seen.frameBottomRight, RV_ColorOps::WidgetOutline));
        EXPECT_TRUE(seen.frameWhole);
        ASSERT_GT(seen.marked, 20);
        EXPECT_NEAR((seen.left + seen.right) / 2.0, 31.5, 3.0);
        EXPECT_NEAR((seen.top + seen.bottom) / 2.0, 31.5, 5.0);
        EXPECT_GE(seen.bottom - seen.top, 20);
        EXPECT_LE(seen.bottom - seen.top, 34);
        Close();
    }
}

TEST_F(FontPreviewWxTest, AnUnknownFontShowsOnlyTheBackgroundAndFrame)
{
    QuroGlobals::FillCol = rgb_color{0, 0, 0, 255};
    const FontPreviewPixels seen = Show("No Such Font", "Ag");
    EXPECT_TRUE(SameColour(seen.background, RV_ColorOps::White));
    EXPECT_EQ(seen.marked, 0);
    EXPECT_TRUE(seen.frameWhole);
    EXPECT_TRUE(SameColour(seen.frameTopLeft, RV_ColorOps::WidgetOutline));
}

}  // namespace
