// The welcome screen on the headless backend: the picture and its size, the click areas (the
// manual opens and the screen stays, the web areas do nothing, the box turns the screen off and
// closes it, any other click closes it), keys and clicks outside.
#include "src/welcomewnd.h"

#include "lib_quro/quroglobals.h"
#include "tests/src/shell_command_fixture.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

class WelcomeWndTest : public ShellCommandTest {
protected:
    void TearDown() override
    {
        QuroGlobals::WelcomeScreen = true;
        ShellCommandTest::TearDown();
    }
    // Runs the work once the welcome screen has the focus, from a polling timer (so that modal
    // loops the work opens run on their own). The work must close the screen.
    void WhenShown(std::function<void(RV_Wnd*)> work)
    {
        auto id = std::make_shared<unsigned>(0);
        *id = fBackend.AddTimer(0.01, [this, id, work] {
            RVi_HeadlessWindow* focus = fBackend.FocusWindow();
            auto* wnd = focus ? dynamic_cast<WelcomeWnd*>(focus->Wnd()) : nullptr;
            if (!wnd)
                return;
            fBackend.RemoveTimer(*id);
            work(wnd);
        });
    }
    // Runs the screen; inside it, clicks the points in order (window coordinates) and records after
    // each whether the screen still runs. Returns the end code.
    int ClickThrough(const std::vector<RV_Point>& points, std::vector<bool>* open)
    {
        During([this, points, open](RV_Wnd* wnd) {
            for (const RV_Point& p : points) {
                fBackend.MouseDown(wnd, p);
                fBackend.MouseUp(wnd, p);
                open->push_back(wnd->ContinueModal());
            }
        });
        return WelcomeScreen(nullptr);
    }
};

TEST_F(WelcomeWndTest, ThePictureCoversTheClickAreasAndTheWindowTakesItsSize)
{
    EXPECT_EQ(WelcomePictureName(), "velmora_pro_welcome.EN");
    const RV_image* picture = fApp->ResourceImage(WelcomePictureName());
    ASSERT_NE(picture, nullptr);
    EXPECT_GT(picture->width, WelcomeLayer::kManualArea.right);
    EXPECT_GT(picture->height, WelcomeLayer::kTurnOffArea.bottom);
    auto* wnd = new WelcomeWnd(nullptr);
    fWindows.push_back(wnd->Serial());
    wnd->Show();
    EXPECT_EQ(wnd->Bounds(), RV_Rect(0, 0, picture->width - 1, picture->height - 1));
    EXPECT_EQ(wnd->Layer()->Frame(), RV_Rect(0, 0, picture->width - 1, picture->height - 1));
    EXPECT_EQ(Headless(wnd)->Title(), "Velmora Pro");
    // The layer shows the picture.
    const uint8_t* p = picture->pixels + 130 * picture->rowBytes + 40 * 4;
    EXPECT_TRUE(SameRGB(LayerPixel(wnd->Layer(), 40, 130), rgb_color{p[1], p[2], p[3], 255}));
}

TEST_F(WelcomeWndTest, TheClickAreasActInTheirOrder)
{
    struct Case {
        const char* name;
        RV_Point where;
        bool staysOpen;
        bool welcomeAfter;
    };
    const Case cases[] = {
        {"information page", RV_Point(33, 210), true, true},
        {"news page", RV_Point(346, 440), true, true},
        {"turn off, top left", RV_Point(33, 454), false, false},
        {"turn off, bottom right", RV_Point(172, 482), false, false},
        {"beside the turn-off box", RV_Point(173, 470), false, true},
        {"above the manual", RV_Point(100, 119), false, true},
        {"below the manual", RV_Point(100, 169), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuroGlobals::WelcomeScreen = true;
        std::vector<bool> open;
        // A second click below the picture's areas ends what the first left open.
        EXPECT_EQ(ClickThrough({c.where, RV_Point(360, 495)}, &open), -1006);
        ASSERT_GE(open.size(), 1u);
        EXPECT_EQ(open[0], c.staysOpen);
        EXPECT_EQ(QuroGlobals::WelcomeScreen, c.welcomeAfter);
    }
    EXPECT_EQ(fBackend.LaunchedFiles().Count(), 0);
}

TEST_F(WelcomeWndTest, TheManualAreaOpensTheQuickStartAndKeepsTheScreen)
{
    // An application folder of the test's own, once the picture is loaded from the real one.
    fApp->ResourceImage(WelcomePictureName());
    fs::create_directories(fFolder.File("bin"));
    fBackend.SetExecutablePath(fFolder.File("bin/velmora").c_str());
    const std::string manual = fFolder.File("share/velmora/Manuals/English/Velmora Pro 8 Quick Start.pdf");
    EXPECT_EQ(WelcomeLayer::ManualPath(), RV_Path(manual.c_str()));

    // Missing: it says so, and the screen stays.
    std::vector<bool> open;
    AnswerAlertWhenShown(13);
    WhenShown([this, &open](RV_Wnd* wnd) {
        fBackend.MouseDown(wnd, RV_Point(34, 121));
        open.push_back(wnd->ContinueModal());
        fBackend.KeyDown(wnd, 'x');
    });
    EXPECT_EQ(WelcomeScreen(nullptr), -1006);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_TRUE(open[0]);
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_TRUE(AlertSaid(0, "The file does not exist."));
    EXPECT_EQ(fBackend.LaunchedFiles().Count(), 0);

    fs::create_directories(fs::path(manual).parent_path());
    std::ofstream(manual) << "%PDF-1.4\n";
    open.clear();
    EXPECT_EQ(ClickThrough({RV_Point(346, 168), RV_Point(360, 495)}, &open), -1006);
    ASSERT_EQ(open.size(), 2u);
    EXPECT_TRUE(open[0]);
    EXPECT_FALSE(open[1]);
    ASSERT_EQ(fBackend.LaunchedFiles().Count(), 1);
    EXPECT_EQ(RV_Path(fBackend.LaunchedFiles()[0]), RV_Path(manual.c_str()));
    EXPECT_TRUE(QuroGlobals::WelcomeScreen);
}

TEST_F(WelcomeWndTest, AKeyOrAClickOutsideClosesTheScreen)
{
    During([this](RV_Wnd* wnd) { fBackend.KeyDown(wnd, 'q'); });
    EXPECT_EQ(WelcomeScreen(nullptr), -1006);
    During([](RV_Wnd* wnd) {
        wnd->LayerAt(0)->OnMouseDownOutside(RV_Point(-5, -5), 1, 0, nullptr);
        EXPECT_FALSE(wnd->ContinueModal());
    });
    EXPECT_EQ(WelcomeScreen(nullptr), -1006);
    EXPECT_TRUE(QuroGlobals::WelcomeScreen);
}
