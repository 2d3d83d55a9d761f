// Two small dialogs through the toolkit (run under xvfb-run): Rescale Keyframes on a document read
// from disk, typed into and confirmed with the pointer and keys, then Insert Object with a
// two-layer source, its second row clicked; the saved file shows the moved keys, the new layer
// above the old one and the style named after it.
#include "lib_quro/animval.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_style.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayerchannel.h"
#include "rv_base/rv_filestream.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_textcontrol.h"
#include "rv_widgets/rv_textlist.h"
#include "src/insertlayerdlog.h"
#include "src/mainlayer.h"
#include "src/quro_messagecodes.h"
#include "src/scalekeysdlog.h"
#include "tests/src/dialog_driver_wx.h"
#include "tests/src/layer_channel_row.h"
#include "tests/src/vector_shapes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <wx/uiaction.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/src/app_window_wx_fixture.h"

namespace {

// Each source document is built in its own scope, saved by Write and destroyed before the window
// opens, so the application starts from the files alone. For each dialog a DialogDriver with its
// steps is made first, then the message that opens the dialog is sent, and Done and GaveUp are
// read when that call returns. KeyFrames reduces an alpha channel to plain frame numbers, so the
// same expected list can be compared in the open document and again in the saved file.
MeshLayer* SquareLayer(const char* name, const char* styleName)
{
    auto* layer = new MeshLayer();
    layer->SetName(name);
    AddPolygon(layer, Square(0.0f, 0.0f, 0.3f), rgb_color{30, 90, 200, 255});
    // The shape gets the name of its style but no pointer; for the props document RelinkStyles
    // runs once the style and both layers are in place.
    layer->Mesh()->GetShape(0)->fInheritedStyleName = styleName;
    return layer;
}

// An ASSERT leaves just the function it stands in, which must return void, so after a failed save
// the test body still goes on. The false given to Open selects writing; the reload at the end of
// the test passes true.
void Write(QuroDoc* doc, const std::string& path)
{
    RV_FileStream stream;
    ASSERT_EQ(stream.Open(path.c_str(), false), 0);
    ASSERT_EQ(doc->Save(&stream, "test"), 0);
    stream.Close();
}

std::vector<int> KeyFrames(const AnimChannel& channel)
{
    std::vector<int> frames;
    for (int i = 0; i < channel.CountKeys(); ++i)
        frames.push_back(channel.GetKeyWhen(i));
    return frames;
}

class SmallDialogsWxTest : public AppWindowWxFixture {};

}  // namespace

TEST_F(SmallDialogsWxTest, RescaleKeyframesThenInsertObjectAreSaved)
{
    const std::string scene = fFolder.File("scene.vlmr");
    const std::string props = fFolder.File("props.vlmr");
    {
        QuroDoc doc;
        MeshLayer* base = SquareLayer("Base", "");
        doc.AddLayer(base, true);
        // The channel also has a key at frame 0 besides these four, which is why the expected
        // lists below hold five frames.
        for (int frame : {1, 5, 10, 12})
            base->fAlpha.SetValue(frame, 0.05f * frame);
        Write(&doc, scene);
    }
    {
        QuroDoc doc;
        auto* red = new M_Style(0);
        red->fName = "Red";
        doc.AddStyle(red);
        doc.AddLayer(SquareLayer("Back", "Red"), true);
        doc.AddLayer(SquareLayer("Front", ""), true);
        doc.RelinkStyles(nullptr);
        Write(&doc, props);
    }
    QuroWnd* wnd = OpenWindow();
    wnd->OnFileOpen(scene.c_str());
    Settle(0.5);
    ASSERT_NE(wnd->Doc(), nullptr);
    QuroLayer* base = wnd->Doc()->LayerByName("Base");
    ASSERT_NE(base, nullptr);
    wnd->Doc()->SetSelLayer(base);
    const int alphaRow = RowOf(base, 10014);
    // The row is looked up before the dialog exists, because the step that clicks the channel's
    // box captures it by value.
    ASSERT_GE(alphaRow, 0);
    ASSERT_LT(alphaRow, 64);

    using ScaleStep = DialogDriver<ScaleKeysDlog>::Step;
    {
        DialogDriver<ScaleKeysDlog> driver(
            fSerial, {
                         [](ScaleKeysDlog*, RV_Wnd*, wxUIActionSimulator&) {},  // lets it map
                         [](ScaleKeysDlog* d, RV_Wnd* w, wxUIActionSimulator& in) {
                             Type(w, d, d->StartField(), "1", in);
                         },
                         [](ScaleKeysDlog* d, RV_Wnd* w, wxUIActionSimulator& in) {
                             Type(w, d, d->EndField(), "10", in);
                         },
                         [](ScaleKeysDlog* d, RV_Wnd* w, wxUIActionSimulator& in) {
                             Type(w, d, d->NewEndField(), "20", in);
                         },
                         ScaleStep([alphaRow](ScaleKeysDlog* d, RV_Wnd* w, wxUIActionSimulator& in) {
                             Click(w, d, d->ChannelBox(alphaRow), in);
                         }),
                         [](ScaleKeysDlog* d, RV_Wnd* w, wxUIActionSimulator& in) {
                             Click(w, d, d->DefaultButton(), in);
                         },
                     });
        wnd->GetMainLayer()->SendMessage(kRescaleKeyframesMsg);
        EXPECT_TRUE(driver.Done());
        EXPECT_FALSE(driver.GaveUp());
    }
    Settle(0.3);
    // The range 1 to 10 is stretched to end at 20, so the keys 1, 5 and 10 land on 2, 10 and 20.
    // Key 12 lies behind the range and moves by the same 10 frames as its end, to 22, while key 0
    // lies before it and stays.
    EXPECT_EQ(KeyFrames(wnd->Doc()->LayerByName("Base")->fAlpha), (std::vector<int>{0, 2, 10, 20, 22}));

    {
        DialogDriver<InsertLayerDlog> driver(
            fSerial, {
                         [](InsertLayerDlog*, RV_Wnd*, wxUIActionSimulator&) {},
                         [](InsertLayerDlog* d, RV_Wnd* w, wxUIActionSimulator& in) {
                             // The list runs from the top layer down: Front was added last and is
                             // row 0, so row 1 is Back, the layer expected in the saved file.
                             const RV_Point p = ScreenCentre(w, d, d->List(), d->List()->RowRect(1));
                             in.MouseMove(p.x, p.y);
                             in.MouseClick();
                         },
                         [](InsertLayerDlog* d, RV_Wnd*, wxUIActionSimulator& in) {
                             // The selection is checked one step after the click, so the dialog
                             // has had the chance to handle it before Return confirms.
                             EXPECT_EQ(d->List()->SelItem(), 1);
                             in.Char(WXK_RETURN);
                         },
                     });
        RV_Message insert(kImportDocumentMsg);
        insert.Set("path", props.c_str());
        wnd->SendMessage(&insert);
        EXPECT_TRUE(driver.Done());
        EXPECT_FALSE(driver.GaveUp());
    }
    Settle(0.3);
    wnd->OnFileSave();
    Settle(0.3);

    // The file is read into a fresh document, so the checks below see what was written and not
    // what the window still holds in memory.
    RV_FileStream stream;
    ASSERT_EQ(stream.Open(scene.c_str(), true), 0);
    QuroDoc saved(&stream);
    ASSERT_FALSE(saved.IsCorrupt()) << stream.ErrorMessage();
    ASSERT_EQ(saved.CountLayers(), 2);
    EXPECT_STREQ(saved.Layer(0)->Name(), "Base");
    EXPECT_STREQ(saved.Layer(1)->Name(), "Back");
    EXPECT_EQ(KeyFrames(saved.Layer(0)->fAlpha), (std::vector<int>{0, 2, 10, 20, 22}));
    ASSERT_EQ(saved.CountStyles(), 1);
    // The inserted style is named from the layer and its old name, "Back" and "Red". The shape
    // refers to its style by name in the file, so its stored name has to change along with the
    // style's.
    EXPECT_STREQ(saved.Style(0)->fName, "Back - Red");
    auto* back = dynamic_cast<MeshLayer*>(saved.Layer(1));
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->Mesh()->GetShape(0)->fInheritedStyleName, "Back - Red");
}
