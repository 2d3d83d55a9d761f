// The about box on the headless backend: the splash that closes by itself or on a key and shows
// neither version nor credits, the interactive box with its version line, and the credits that rise
// one pixel a tick and start again.
#include "src/aboutwnd.h"

#include "rv_base/rv_font.h"
#include "tests/src/app_window_fixture.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

class AboutWndTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        // Fonts with glyphs, so that the text leaves pixels.
        fRegular.reset(RV_Font::GetBitmapFontEmbedded(0));
        fBold.reset(RV_Font::GetBitmapFontEmbedded(1));
        fItalic.reset(RV_Font::GetBitmapFontEmbedded(2));
        fSavedItalic = RV_App::gItalicSmallFont;
        RV_App::gRegularSmallFont = fRegular.get();
        RV_App::gBoldSmallFont = fBold.get();
        RV_App::gItalicSmallFont = fItalic.get();
        fSplash = fApp->ResourceImage(AboutSplashName());
        ASSERT_NE(fSplash, nullptr);
        ASSERT_EQ(fSplash->width, 400);
        ASSERT_EQ(fSplash->height, 470);
    }
    void TearDown() override
    {
        CloseWindows();
        RV_App::gItalicSmallFont = fSavedItalic;
        AppWindowTest::TearDown();
    }

    AboutWnd* Shown(int seconds)
    {
        auto* wnd = new AboutWnd(nullptr, seconds);
        fWindows.push_back(wnd->Serial());
        wnd->Show();
        return wnd;
    }
    // How many pixels of the layer inside r differ from the splash picture by more than the
    // rounding of the blended fade rows (text and its shadow differ by far more).
    int Differences(AboutLayer* layer, RV_Rect r) const
    {
        int count = 0;
        for (int y = r.top; y <= r.bottom; ++y) {
            for (int x = r.left; x <= r.right; ++x) {
                const uint8_t* a = layer->LayerImage()->PixelPtr(x, y);
                const uint8_t* b = fSplash->pixels + y * fSplash->rowBytes + x * 4;
                bool differs = false;
                for (int c = 1; c < 4; ++c)
                    differs = differs || std::abs(a[c] - b[c]) > 16;
                count += differs;
            }
        }
        return count;
    }
    // The first row of the credits rectangle, from the top, where the layer differs from the
    // picture; -1 when none does.
    int TopTextRow(AboutLayer* layer) const
    {
        const RV_Rect c = layer->CreditsRect();
        for (int y = c.top; y <= c.bottom; ++y) {
            if (Differences(layer, RV_Rect(c.left, y, c.right, y)) > 0)
                return y;
        }
        return -1;
    }

    const RV_image* fSplash = nullptr;
    std::unique_ptr<RV_Font> fRegular;
    std::unique_ptr<RV_Font> fBold;
    std::unique_ptr<RV_Font> fItalic;
    RV_Font* fSavedItalic = nullptr;
};

TEST_F(AboutWndTest, TheWindowTakesThePicturesSizeAndTheCreditsRectangleFitsIt)
{
    AboutWnd* wnd = Shown(0);
    EXPECT_EQ(wnd->Bounds(), RV_Rect(0, 0, 399, 469));
    EXPECT_EQ(wnd->Layer()->CreditsRect(), RV_Rect(20, 78, 380, 450));
    EXPECT_EQ(Headless(wnd)->Title(), "Velmora Pro");
    EXPECT_EQ(AboutSplashName(), "velmora_pro_splash.EN");
    EXPECT_EQ(AboutLayer::VersionLine(), "Version 8.0.1, Build 2109");
}

// The splash shows the picture with the background carried over the light foot band, which only
// the about box's version line needs: no pale strip under the picture.
TEST_F(AboutWndTest, TheSplashShowsOnlyThePictureAndClosesByItselfAfterThreeSeconds)
{
    AboutWnd* wnd = Shown(3);
    AboutLayer* layer = wnd->Layer();
    EXPECT_TRUE(layer->TimerRunning());
    fBackend.AdvanceClock(1.0);
    const RV_Rect above(0, 0, 399, 452);
    EXPECT_EQ(Differences(layer, above), 0);
    const RV_PlatformImage* image = layer->LayerImage();
    int pale = 0, unlikeAbove = 0;
    for (int y = 453; y < 470; ++y) {
        for (int x = 0; x < 400; ++x) {
            const uint8_t* p = image->PixelPtr(x, y);
            pale += p[1] > 200 && p[2] > 200 && p[3] > 200;
            unlikeAbove += std::memcmp(p, image->PixelPtr(x, 452), 4) != 0;
        }
    }
    EXPECT_EQ(pale, 0) << "a pale strip under the splash";
    EXPECT_EQ(unlikeAbove, 0);
    EXPECT_EQ(layer->ScrollOffset(), 25);
    fBackend.AdvanceClock(1.96);
    EXPECT_TRUE(layer->TimerRunning());
    fBackend.AdvanceClock(0.1);
    EXPECT_FALSE(layer->TimerRunning());
    EXPECT_EQ(Differences(layer, above), 0);

    // Run modally it ends by itself with -1006, three seconds later.
    const double start = fBackend.Now();
    EXPECT_EQ(AboutBox(nullptr, 3), -1006);
    EXPECT_GT(fBackend.Now() - start, 3.0);
    EXPECT_LT(fBackend.Now() - start, 3.2);
}

TEST_F(AboutWndTest, AKeyOrAClickClosesTheSplashEarly)
{
    for (bool key : {true, false}) {
        SCOPED_TRACE(key ? "key" : "click");
        During([this, key](RV_Wnd* wnd) {
            if (key)
                fBackend.KeyDown(wnd, 'x');
            else
                fBackend.MouseDown(wnd, RV_Point(200, 30));
        });
        const double start = fBackend.Now();
        EXPECT_EQ(AboutBox(nullptr, 3), -1006);
        EXPECT_LT(fBackend.Now() - start, 0.5);
    }
}

TEST_F(AboutWndTest, TheAboutBoxWritesItsVersionLineAtTheFoot)
{
    AboutWnd* about = Shown(0);
    AboutLayer* layer = about->Layer();
    const RV_Rect foot(0, 452, 399, 469);
    EXPECT_GT(Differences(layer, foot), 0);
    // The about box keeps the light band under its line; the splash writes none there.
    const uint8_t* band = layer->LayerImage()->PixelPtr(398, 468);
    EXPECT_GT(band[1], 200);
    AboutWnd* splash = Shown(3);
    const RV_PlatformImage* image = splash->Layer()->LayerImage();
    EXPECT_EQ(std::memcmp(image->PixelPtr(200, 460), image->PixelPtr(200, 452), 4), 0);
}

TEST_F(AboutWndTest, TheCreditsRiseOnePixelATickAndStartAgainAfterTheLastLine)
{
    AboutWnd* wnd = Shown(0);
    AboutLayer* layer = wnd->Layer();
    ASSERT_GT(layer->CountLines(), 20);
    EXPECT_EQ(layer->Line(0), ".Development:");
    const RV_Rect credits = layer->CreditsRect();
    // At the start the lines wait below the visible area.
    EXPECT_EQ(TopTextRow(layer), -1);
    fBackend.AdvanceClock(AboutLayer::kTimerSeconds * 200 + 0.001);
    EXPECT_EQ(layer->ScrollOffset(), 200);
    const int row = TopTextRow(layer);
    ASSERT_GT(row, credits.top + 20);
    ASSERT_LT(row, credits.bottom - 20);
    for (int tick = 1; tick <= 5; ++tick) {
        fBackend.AdvanceClock(AboutLayer::kTimerSeconds);
        EXPECT_EQ(TopTextRow(layer), row - tick) << tick;
    }

    const int h = fRegular->LineToLineHeight();
    const int end = credits.Height() + h * layer->CountLines();
    struct Case {
        int offset;
        int after;
    };
    for (const Case& c : {Case{end - 2, end - 1}, Case{end - 1, end}, Case{end, 0}}) {
        layer->SetScrollOffset(c.offset);
        fBackend.AdvanceClock(AboutLayer::kTimerSeconds);
        EXPECT_EQ(layer->ScrollOffset(), c.after) << c.offset;
    }
    EXPECT_TRUE(layer->TimerRunning());
}

TEST_F(AboutWndTest, TheAboutBoxStaysUntilAKeyOrAClick)
{
    AboutWnd* wnd = Shown(0);
    fBackend.AdvanceClock(10);
    EXPECT_TRUE(wnd->Layer()->TimerRunning());
    for (bool key : {true, false}) {
        SCOPED_TRACE(key ? "key" : "click");
        During([this, key](RV_Wnd* modal) {
            if (key)
                fBackend.KeyDown(modal, 13);
            else
                fBackend.MouseDown(modal, RV_Point(10, 460));
        });
        EXPECT_EQ(AboutBox(nullptr, 0), -1006);
    }
}
