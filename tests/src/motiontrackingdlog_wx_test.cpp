// The Motion Tracking dialog through the toolkit (run under xvfb-run): Animation > Track Layer To
// Video in velmora's menu bar opens it beside a movie layer with two tracking points; the secondary
// point chosen in its pop-up, Scale ticked and OK clicked key the layer, and the saved document
// holds those keys.
#include "src/motiontrackingdlog.h"

#include "lib_quro/imagelayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/trackingpoint.h"
#include "rv_base/rv_filestream.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_menubar.h"
#include "rv_widgets/rv_popupmenu.h"
#include "src/mainlayer.h"
#include "src/quro_messagecodes.h"
#include "tests/src/dialog_driver_wx.h"
#include "tests/src/stub_movie_layer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <wx/uiaction.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/src/app_window_pointer_wx_fixture.h"

namespace {

constexpr int kTrackLayer = 3209;

class MotionTrackingWxTest : public AppWindowPointerWxFixture {};

}  // namespace

TEST_F(MotionTrackingWxTest, TrackLayerToVideoFromTheMenuKeysTheLayerAndTheFileKeepsTheKeys)
{
    QuroWnd* wnd = OpenWindow();
    if (!wnd->Doc())
        wnd->OnFileNew();
    Settle(0.3);
    QuroDoc* doc = wnd->Doc();
    ASSERT_NE(doc, nullptr);
    auto* footage = new StubMovie();
    footage->SetDoc(doc);
    footage->SetName("Footage");
    // Frame 6: the secondary point twice as far from the primary, which moved left.
    footage->AddPoint("Primary", 0, {{0, RV_Vector2(100, 50)}, {6, RV_Vector2(50, 50)}});
    footage->AddPoint("Secondary", 0, {{0, RV_Vector2(150, 50)}, {6, RV_Vector2(150, 50)}});
    doc->AddLayer(footage, true);
    auto* target = new MeshLayer();
    target->SetDoc(doc);
    target->SetName("Follower");
    doc->AddLayer(target, true);
    doc->SetSelLayer(target);
    wnd->SendMessage(kRedrawPalettesMsg);
    Settle(0.3);

    bool scaleWasOff = false;
    bool menuShown = false;
    using Step = DialogDriver<MotionTrackingDlog>::Step;
    DialogDriver<MotionTrackingDlog> driver(
        fSerial,
        {
            [](MotionTrackingDlog*, RV_Wnd*, wxUIActionSimulator&) {},  // lets it map
            [](MotionTrackingDlog* d, RV_Wnd* w, wxUIActionSimulator& in) {
                Click(w, d, d->SecondPointPopup(), in);
            },
            [](MotionTrackingDlog*, RV_Wnd*, wxUIActionSimulator&) {},  // the menu's first half second
            [](MotionTrackingDlog*, RV_Wnd*, wxUIActionSimulator&) {},
            [&](MotionTrackingDlog* d, RV_Wnd* w, wxUIActionSimulator& in) {
                menuShown = d->SecondPointPopup()->Menu()->IsShown();
                RV_Menu* menu = d->SecondPointPopup()->Menu();
                const RV_Point p = MenuItemPoint(w, menu, ItemIndex(menu, 8911));
                in.MouseMove(p.x, p.y);
            },
            [](MotionTrackingDlog*, RV_Wnd*, wxUIActionSimulator& in) { in.MouseClick(); },
            // The chosen item blinks before its code arrives.
            [](MotionTrackingDlog*, RV_Wnd*, wxUIActionSimulator&) {},
            [](MotionTrackingDlog*, RV_Wnd*, wxUIActionSimulator&) {},
            [](MotionTrackingDlog*, RV_Wnd*, wxUIActionSimulator&) {},
            Step([&](MotionTrackingDlog* d, RV_Wnd* w, wxUIActionSimulator& in) {
                scaleWasOff = !d->ScaleBox()->Value() && d->ScaleBox()->IsEnabled();
                Click(w, d, d->ScaleBox(), in);
            }),
            [](MotionTrackingDlog* d, RV_Wnd* w, wxUIActionSimulator& in) {
                Click(w, d, d->DefaultButton(), in);
            },
        });
    ClickAt(OpenMenuFor(kTrackLayer));
    ASSERT_TRUE(RunUntil([&] { return driver.Done(); }, 20));
    Settle(0.5);
    EXPECT_FALSE(driver.GaveUp());
    EXPECT_TRUE(menuShown) << "the point menu did not open";
    EXPECT_TRUE(scaleWasOff) << "the secondary point did not enable Scale";

    // Pixel (50, 50) is layer point (-1, 0); the line to the secondary doubled and kept its angle.
    ASSERT_TRUE(target->fTranslation.HasKey(6));
    EXPECT_NEAR(target->fTranslation.GetValue(6).x, -1.0f, 1e-4f);
    EXPECT_NEAR(target->fScale.GetValue(6).x, 2.0f, 1e-4f);
    EXPECT_NEAR(target->fRotationZ.GetValue(6), 0.0f, 1e-4f);

    const std::string path = fFolder.File("tracked.vlmr");
    RV_Message save(kFileSaveAsMsg);
    save.Set("path", path.c_str());
    wnd->SendMessage(&save);
    Settle(0.3);
    RV_FileStream stream;
    ASSERT_EQ(stream.Open(path.c_str(), true), 0);
    auto saved = std::make_unique<QuroDoc>(&stream);
    ASSERT_FALSE(saved->IsCorrupt());
    QuroLayer* follower = nullptr;
    for (int i = 0; i < saved->CountLayers(); ++i) {
        if (std::string(saved->Layer(i)->Name()) == "Follower")
            follower = saved->Layer(i);
    }
    ASSERT_NE(follower, nullptr);
    EXPECT_TRUE(follower->fTranslation.HasKey(6));
    EXPECT_NEAR(follower->fScale.GetValue(6).y, 2.0f, 1e-4f);
}
