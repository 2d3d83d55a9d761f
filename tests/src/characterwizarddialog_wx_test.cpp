// The character wizard through the toolkit (run under xvfb-run): the Window command opens it on a
// new document, the preview shows the skin colour on the screen, the Movement tab plays the walk,
// Randomize and OK are clicked, and the saved document holds the character.
#include "src/characterwizarddialog.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_filestream.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_tabview.h"
#include "src/layerpreview.h"
#include "src/quro_messagecodes.h"
#include "tests/src/dialog_driver_wx.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <wx/uiaction.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/src/app_window_wx_fixture.h"

namespace {

// The preview view as the X server shows it.
bool CapturePreview(RV_Wnd* wnd, CharacterWizardDialog* dialog, RV_BaseImage* image)
{
    // The bounds are turned from view to layer coordinates in place, and only then shifted by the
    // dialog's frame and the window's content corner. With the content at x 100, the dialog at 40
    // and the view at 10 inside it, the capture starts at screen x 150.
    RV_View* view = dialog->Preview();
    RV_Rect r = view->Bounds();
    view->ViewToLayer(r);
    const RV_Rect content = wnd->GlobalContent();
    r.OffsetBy(content.left + dialog->Frame().left, content.top + dialog->Frame().top);
    return ReadScreen(r, image);
}

int CountColour(const RV_BaseImage& image, rgb_color colour)
{
    int count = 0;
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            const uint8_t* p = image.PixelPtr(x, y);
            // Bytes 1 to 3 of a pixel are compared as red, green and blue; byte 0 is left out.
            // Each channel may differ by 2, so a red of 200 matches 198 to 202, but all three must
            // match for the pixel to count.
            if (std::abs(p[1] - colour.r) <= 2 && std::abs(p[2] - colour.g) <= 2 &&
                std::abs(p[3] - colour.b) <= 2)
                ++count;
        }
    }
    return count;
}

bool SamePixels(const RV_BaseImage& a, const RV_BaseImage& b)
{
    // Must come before the loops, which read b at a's coordinates and would otherwise run past a
    // smaller b.
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            const uint8_t* p = a.PixelPtr(x, y);
            const uint8_t* q = b.PixelPtr(x, y);
            // Exact, unlike CountColour: a difference of 1 in one channel of one pixel makes the
            // images differ.
            if (p[1] != q[1] || p[2] != q[2] || p[3] != q[3])
                return false;
        }
    }
    return true;
}

class CharacterWizardWxTest : public AppWindowWxFixture {};

}  // namespace

TEST_F(CharacterWizardWxTest, TheCommandOpensTheWizardWhoseCharacterIsSaved)
{
    QuroWnd* wnd = OpenWindow();
    // With the document closed first, the one found after the dialog can only have come from the
    // wizard.
    wnd->OnFileClose();
    Settle(0.3);
    ASSERT_EQ(wnd->Doc(), nullptr);

    // Stays -1 if the capture step never runs or its capture fails, so the check for more than 100
    // pixels fails too.
    int skinPixels = -1;
    bool played = false;
    // Shared by copies of the pointer in the steps, so the picture taken in one step is still
    // there for the comparison in a later one.
    auto first = std::make_shared<RV_BaseImage>();
    auto second = std::make_shared<RV_BaseImage>();
    using Step = DialogDriver<CharacterWizardDialog>::Step;
    {
        // The driver has to exist before the command is sent, because its result is checked as
        // soon as SendMessage returns.
        DialogDriver<CharacterWizardDialog> driver(
            fSerial,
            {
                [](CharacterWizardDialog*, RV_Wnd*, wxUIActionSimulator&) {},  // lets it map
                Step([&skinPixels](CharacterWizardDialog* d, RV_Wnd* w, wxUIActionSimulator&) {
                    RV_BaseImage image;
                    // A failed ASSERT here leaves only this step, not the test.
                    ASSERT_TRUE(CapturePreview(w, d, &image));
                    EXPECT_EQ(image.Width(), 300);
                    EXPECT_EQ(image.Height(), 500);
                    // Counted before Randomize is clicked, against the colour the wizard holds at
                    // that moment.
                    skinPixels = CountColour(image, d->Wizard().SkinColor);
                }),
                [](CharacterWizardDialog* d, RV_Wnd*, wxUIActionSimulator&) {
                    d->Tabs()->ActivateTab(CharacterWizardDialog::kMovementTab);
                },
                Step([first](CharacterWizardDialog* d, RV_Wnd* w, wxUIActionSimulator&) {
                    ASSERT_TRUE(CapturePreview(w, d, first.get()));
                }),
                [](CharacterWizardDialog*, RV_Wnd*, wxUIActionSimulator&) {},
                Step([first, second, &played](CharacterWizardDialog* d, RV_Wnd* w, wxUIActionSimulator&) {
                    // Two ticks of the driver: half a second later.
                    ASSERT_TRUE(CapturePreview(w, d, second.get()));
                    played = !SamePixels(*first, *second);
                }),
                [](CharacterWizardDialog* d, RV_Wnd* w, wxUIActionSimulator& in) {
                    Click(w, d, d->RandomizeButton(), in);
                },
                [](CharacterWizardDialog* d, RV_Wnd* w, wxUIActionSimulator& in) {
                    Click(w, d, d->DefaultButton(), in);
                },
            });
        wnd->SendMessage(kCharacterWizardMsg);
        EXPECT_TRUE(driver.Done());
        EXPECT_FALSE(driver.GaveUp());
    }
    EXPECT_GT(skinPixels, 100);
    EXPECT_TRUE(played);
    Settle(0.3);
    ASSERT_NE(wnd->Doc(), nullptr);
    const std::string path = fFolder.File("wizard.vlmr");
    // Set before saving, so that the file lands in the test's folder, where it is read back below.
    wnd->Doc()->SetPath(path.c_str());
    wnd->OnFileSave();
    Settle(0.3);

    RV_FileStream stream;
    ASSERT_EQ(stream.Open(path.c_str(), true), 0);
    // Read afresh from disk, so the checks cover what was written and not the document in memory.
    QuroDoc saved(&stream);
    ASSERT_FALSE(saved.IsCorrupt()) << stream.ErrorMessage();
    SwitchLayer* character = nullptr;
    // Stops at the first switch layer; the type test is what makes the static_cast valid.
    for (int i = 0; i < saved.CountLayers() && !character; ++i) {
        if (saved.Layer(i)->LayerType() == QuroLayer::LT_SWITCH)
            character = static_cast<SwitchLayer*>(saved.Layer(i));
    }
    ASSERT_NE(character, nullptr);
    // An ASSERT, since the loop below indexes layers 0 to 4.
    ASSERT_EQ(character->CountLayers(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(character->Layer(i)->LayerType(), QuroLayer::LT_BONE);
        EXPECT_TRUE(character->Layer(i)->HasPose("Walk"));
    }
}
