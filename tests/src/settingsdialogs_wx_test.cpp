// Project Settings and Preferences through the toolkit (run under an X server): a width typed into
// Project Settings resizes the saved document in proportion, an end frame typed there shows in the
// control bar at once; the "Dark Gray" theme repaints the Preferences dialog at once, Cancel takes
// it back, and OK keeps it for the preference file.
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorops.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "src/mainlayer.h"
#include "src/prefsdlog.h"
#include "src/projdlog.h"
#include "src/quro_messagecodes.h"
#include "tests/src/dialog_driver_wx.h"
#include "tests/src/scene_text.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

// Last: its Xlib macros would hide names of the headers above.
#include "rv_platform/rv_messagecodes.h"
#include "tests/src/app_window_wx_fixture.h"

namespace {

// A pixel of the dialog's own background, as the X server shows it: inside the window's content,
// clear of the tabs and the buttons.
rgb_color DialogBackground(RV_Wnd* wnd)
{
    const RV_Rect content = wnd->GlobalContent();
    RV_BaseImage image;
    if (!ReadScreen(RV_Rect(content.left, content.top, content.left + 4, content.top + 4), &image))
        return rgb_color{0, 0, 0, 0};
    const uint8_t* p = image.PixelPtr(2, 2);
    return rgb_color{p[1], p[2], p[3], p[0]};
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SettingsDialogsWxTest : public AppWindowWxFixture {
protected:
    void TearDown() override
    {
        for (int i = 0; i < PrefsDlog::kGuiColourCount; ++i)
            *PrefsDlog::GuiColour(i) = PrefsDlog::ThemeColour(0, i);
        AppWindowWxFixture::TearDown();
    }
};

}  // namespace

TEST_F(SettingsDialogsWxTest, ProjectSettingsWidthTypedKeepsTheProportionsInTheSavedFile)
{
    const std::string scene = fFolder.File("scene.vlmr");
    std::ofstream(scene, std::ios::binary) << velmoratest::SceneText(872, 486, 1, 24);
    QuroWnd* wnd = OpenWindow();
    wnd->OnFileOpen(scene.c_str());
    Settle(0.5);
    ASSERT_NE(wnd->Doc(), nullptr);
    {
        DialogDriver<ProjDlog> driver(
            fSerial, {
                         [](ProjDlog*, RV_Wnd*, wxUIActionSimulator&) {},
                         [](ProjDlog* d, RV_Wnd* w, wxUIActionSimulator& in) {
                             EXPECT_TRUE(d->ConstrainBox()->Value());
                             Type(w, d, d->WidthField(), "640", in);
                         },
                         [](ProjDlog*, RV_Wnd*, wxUIActionSimulator& in) { in.Char(WXK_TAB); },
                         [](ProjDlog* d, RV_Wnd* w, wxUIActionSimulator& in) {
                             EXPECT_STREQ(d->HeightField()->Value(), "357");
                             Click(w, d, d->DefaultButton(), in);
                         },
                     });
        wnd->SendMessage(kProjectSettingsMsg);
        EXPECT_TRUE(driver.Done());
        EXPECT_FALSE(driver.GaveUp());
    }
    Settle(0.3);
    wnd->OnFileSave();
    Settle(0.3);
    const std::string text = ReadText(scene);
    EXPECT_NE(text.find("dimensions 640 357"), std::string::npos) << text.substr(0, 400);
}

// The control bar's "of" field follows an end frame typed into Project Settings at once, as the
// document does.
TEST_F(SettingsDialogsWxTest, AnEndFrameTypedInProjectSettingsShowsInTheControlBar)
{
    QuroWnd* wnd = OpenWindow();
    if (!wnd->Doc())
        wnd->OnFileNew();
    Settle(0.3);
    ASSERT_NE(wnd->Doc(), nullptr);
    MainLayer* main = wnd->GetMainLayer();
    ASSERT_STRNE(main->EndFrameField()->Value(), "2000");
    {
        DialogDriver<ProjDlog> driver(fSerial, {
                                                   [](ProjDlog*, RV_Wnd*, wxUIActionSimulator&) {},
                                                   [](ProjDlog* d, RV_Wnd* w, wxUIActionSimulator& in) {
                                                       Type(w, d, d->EndField(), "2000", in);
                                                   },
                                                   [](ProjDlog* d, RV_Wnd* w, wxUIActionSimulator& in) {
                                                       Click(w, d, d->DefaultButton(), in);
                                                   },
                                               });
        wnd->SendMessage(kProjectSettingsMsg);
        EXPECT_TRUE(driver.Done());
        EXPECT_FALSE(driver.GaveUp());
    }
    Settle(0.3);
    EXPECT_EQ(wnd->Doc()->EndFrame(), 2000);
    EXPECT_STREQ(main->EndFrameField()->Value(), "2000");
}

TEST_F(SettingsDialogsWxTest, DarkGrayRepaintsAtOnceCancelTakesItBackAndOkKeepsItAtQuit)
{
    QuroWnd* wnd = OpenWindow();
    if (!wnd->Doc())
        wnd->OnFileNew();
    Settle(0.3);
    const rgb_color before = RV_ColorOps::WindowBackground;
    ASSERT_NE(before.r, 57);

    // The theme's item, then Escape; then again with Return.
    auto choose = [&](int key, rgb_color* shown) {
        DialogDriver<PrefsDlog> driver(
            fSerial, {
                         [](PrefsDlog*, RV_Wnd*, wxUIActionSimulator&) {},
                         [](PrefsDlog* d, RV_Wnd*, wxUIActionSimulator&) {
                             d->SendMessage(PrefsDlog::kThemeBase + 1);
                         },
                         [=](PrefsDlog*, RV_Wnd* w, wxUIActionSimulator&) { *shown = DialogBackground(w); },
                         [=](PrefsDlog*, RV_Wnd*, wxUIActionSimulator& in) { in.Char(key); },
                     });
        RV_Message open(kPreferencesMsg);
        open.Set("ActivateTab", 3);
        wnd->GetMainLayer()->SendMessage(&open);
        EXPECT_TRUE(driver.Done());
        EXPECT_FALSE(driver.GaveUp());
    };

    rgb_color shown{0, 0, 0, 0};
    choose(WXK_ESCAPE, &shown);
    EXPECT_EQ(shown.r, 57);
    EXPECT_EQ(shown.g, 57);
    EXPECT_EQ(shown.b, 57);
    const rgb_color afterCancel = RV_ColorOps::WindowBackground;
    EXPECT_EQ(afterCancel.r, before.r);
    EXPECT_EQ(afterCancel.g, before.g);
    EXPECT_EQ(afterCancel.b, before.b);

    choose(WXK_RETURN, &shown);
    EXPECT_EQ(shown.r, 57);
    EXPECT_EQ(RV_ColorOps::WindowBackground.r, 57);
    // Quitting: the application's quit hook, then the colours into the user preferences, which are
    // saved as the event loop's end saves them.
    fApp->OnQuit();
    fApp->SaveCustomColors();
    const std::string file = fFolder.File("user.settings");
    fApp->Prefs()->Save(file.c_str());
    const std::string text = ReadText(file);
    EXPECT_NE(text.find("WindowBackground"), std::string::npos) << text.substr(0, 400);
    rgb_color stored{0, 0, 0, 0};
    RV_Message reread;
    reread.Load(file.c_str());
    ASSERT_TRUE(reread.Get("WindowBackground", &stored));
    EXPECT_EQ(stored.r, 57);
    EXPECT_EQ(stored.g, 57);
    EXPECT_EQ(stored.b, 57);
    EXPECT_EQ(stored.a, 255);
}
