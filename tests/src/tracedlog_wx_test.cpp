// The Trace Image dialog through the toolkit (run under xvfb-run): on a document with an image layer
// of a black disc, Trace (3160), a click on OK and Save give a file with the traced vector layer
// beside the hidden image layer, over the picture at every frame, with the built-in tracer and with
// Debian's potrace.
#include "src/tracedlog.h"

#include "lib_quro/imagelayer.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_filestream.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_radiobutton.h"
#include "src/mainlayer.h"
#include "src/quro_messagecodes.h"
#include "src/qurownd.h"
#include "tests/src/trace_disc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <wx/uiaction.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/src/app_window_wx_fixture.h"

// The toolkit comes from the environment app_window_wx_test.cpp installs for the whole program.

namespace {

class TraceDlogWxTest : public AppWindowWxFixture {
protected:
    void SetUp() override
    {
        AppWindowWxFixture::SetUp();
        const char* path = getenv("PATH");
        fSavedPath = path ? path : "";
    }
    void TearDown() override
    {
        setenv("PATH", fSavedPath.c_str(), 1);
        AppWindowWxFixture::TearDown();
    }
    // The dialog on the window in front, or null.
    static TraceDlog* ShownDialog()
    {
        RV_Wnd* wnd = RV_Wnd::FrontWindow();
        for (int i = wnd ? wnd->CountLayers() - 1 : -1; i >= 0; --i) {
            if (auto* dialog = dynamic_cast<TraceDlog*>(wnd->LayerAt(i)))
                return dialog;
        }
        return nullptr;
    }

    // The global screen point of a widget's point (the dialog's layer fills its window).
    static RV_Point WidgetScreenPoint(RV_View* view, int x, int y)
    {
        const RV_Rect content = view->Window()->GlobalContent();
        const RV_Rect frame = view->LayerFrame();
        return RV_Point(content.left + frame.left + x, content.top + frame.top + y);
    }

    void TraceAndSave(std::unique_ptr<QuroDoc>* saved, MeshLayer** traced, ImageLayer** hidden,
                      float* shapeWidth, float* shapeHeight, const RV_BaseImage* picture = nullptr,
                      bool colour = false);

    std::string fSavedPath;
};

}  // namespace

// The disc's document on the window: Trace (3160), OK clicked, saved; the saved document read
// back, with its traced vector layer, its image layer and the image layer's shape.
// Another picture instead of the disc when given; with colour, the Color button is clicked first.
void TraceDlogWxTest::TraceAndSave(std::unique_ptr<QuroDoc>* saved, MeshLayer** traced, ImageLayer** hidden,
                                   float* shapeWidth, float* shapeHeight, const RV_BaseImage* given,
                                   bool colour)
{
    const Disc d;
    RV_BaseImage picture;
    ASSERT_EQ(picture.Initialize(d.width, d.height, 32), 0);
    for (int y = 0; y < d.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(picture.RowPtr(y));
        for (int x = 0; x < d.width; ++x)
            row[x] = d.Inside(x, y) ? 0x000000FFu : 0xFFFFFFFFu;
    }
    const std::string png = fFolder.File("disc.png");
    ASSERT_EQ(RV_ImageIo::SaveImage(png.c_str(), given ? const_cast<RV_BaseImage*>(given) : &picture,
                                    RV_ImageIo::Format_PNG, 100),
              0);

    QuroWnd* wnd = OpenWindow();
    wnd->OnFileNew();
    Settle(0.5);
    QuroDoc* doc = wnd->Doc();
    ASSERT_NE(doc, nullptr);
    auto* image = new ImageLayer();
    doc->AddLayer(image, true);
    doc->SetSelLayer(image);
    ASSERT_EQ(image->SetSourceImage(png.c_str()), 0);
    image->SetName("disc");
    image->GetShape(shapeWidth, shapeHeight);
    // The picture moves, grows and turns between frames 0 and 12: the traced layer must follow it.
    image->fTranslation.SetValue(0, RV_Vector3(0.2f, -0.1f, 0.0f));
    image->fTranslation.SetValue(12, RV_Vector3(-0.3f, 0.25f, 0.0f));
    image->fScale.SetValue(12, RV_Vector3(1.5f, 0.75f, 1.0f));
    image->fRotationZ.SetValue(12, 0.4f);

    // From a backend timer inside the dialog's modal loop: once it shows, the pointer onto OK and
    // a click a tick later.
    wxUIActionSimulator input;
    bool shown = false;
    int tick = 0;
    const unsigned timer = gWx->AddTimer(0.4, [&] {
        TraceDlog* dialog = ShownDialog();
        if (!dialog || ++tick < 2)
            return;
        if (colour && tick == 2) {
            const RV_Point button =
                WidgetScreenPoint(dialog->ColorRadio(), 6, dialog->ColorRadio()->Shape().y / 2);
            input.MouseMove(button.x, button.y);
            input.MouseClick();
            return;
        }
        if (colour && tick < 4)
            return;
        shown = true;
        const RV_Point ok = WidgetScreenPoint(dialog->DefaultButton(), 20, 10);
        input.MouseMove(ok.x, ok.y);
        input.MouseClick();
    });
    wnd->GetMainLayer()->SendMessage(kTraceImageMsg);
    gWx->RemoveTimer(timer);
    Settle(0.5);
    ASSERT_TRUE(shown) << "the dialog did not show";

    const std::string path = fFolder.File("traced.vlmr");
    RV_Message save(kFileSaveAsMsg);
    save.Set("path", path.c_str());
    wnd->SendMessage(&save);
    Settle(0.3);

    RV_FileStream stream;
    ASSERT_EQ(stream.Open(path.c_str(), true), 0);
    *saved = std::make_unique<QuroDoc>(&stream);
    ASSERT_FALSE((*saved)->IsCorrupt());
    for (int i = 0; i < (*saved)->CountLayers(); ++i) {
        QuroLayer* layer = (*saved)->Layer(i);
        if (layer->LayerType() == QuroLayer::LT_VECTOR && std::string(layer->Name()) == "disc (Traced)")
            *traced = static_cast<MeshLayer*>(layer);
        if (layer->LayerType() == QuroLayer::LT_IMAGE)
            *hidden = static_cast<ImageLayer*>(layer);
    }
}

namespace {

// The traced layer sits where the image layer does at every frame, between and after its keys.
void ExpectPlacedLikeTheImage(MeshLayer* traced, ImageLayer* image)
{
    for (int frame : {0, 5, 12, 30}) {
        const RV_Vector3 t = traced->fTranslation.GetValue(frame), ti = image->fTranslation.GetValue(frame);
        const RV_Vector3 s = traced->fScale.GetValue(frame), si = image->fScale.GetValue(frame);
        EXPECT_NEAR(t.x, ti.x, 1e-6f) << frame;
        EXPECT_NEAR(t.y, ti.y, 1e-6f) << frame;
        EXPECT_NEAR(s.x, si.x, 1e-6f) << frame;
        EXPECT_NEAR(s.y, si.y, 1e-6f) << frame;
        EXPECT_NEAR(traced->fRotationZ.GetValue(frame), image->fRotationZ.GetValue(frame), 1e-6f) << frame;
    }
}

}  // namespace

TEST_F(TraceDlogWxTest, BuiltInTraceOkAndSaveKeepTheDiscInPlaceBesideTheHiddenImage)
{
    // No potrace anywhere: the built-in tracer runs.
    setenv("PATH", fFolder.File("no programs here").c_str(), 1);
    const Disc d;
    std::unique_ptr<QuroDoc> saved;
    MeshLayer* traced = nullptr;
    ImageLayer* hidden = nullptr;
    float shapeWidth = 0.0f, shapeHeight = 0.0f;
    ASSERT_NO_FATAL_FAILURE(TraceAndSave(&saved, &traced, &hidden, &shapeWidth, &shapeHeight));
    ASSERT_NE(traced, nullptr);
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->IsVisible());
    M_Mesh* mesh = traced->Mesh();
    ASSERT_EQ(mesh->GetNumShapes(), 1);
    EXPECT_TRUE(mesh->GetShape(0)->fHasFill);
    const RV_ColorVector fill = mesh->GetShape(0)->fMyStyle.fFillCol.GetValue(0);
    EXPECT_EQ(fill.r + fill.g + fill.b, 0.0f);
    ASSERT_GT(mesh->GetNumPoints(), 8);
    ExpectPointsOnDiscEdge(mesh, shapeWidth, shapeHeight, d);
    ExpectPlacedLikeTheImage(traced, hidden);
}

// Potrace's trace lies over the picture too, not fitted to a frame of its own.
TEST_F(TraceDlogWxTest, PotraceTraceOkAndSaveKeepTheDiscInPlace)
{
    if (TraceDlog::FindPotrace("", fSavedPath.c_str()).empty())
        GTEST_SKIP() << "potrace is not installed (tools/install-deps)";
    std::unique_ptr<QuroDoc> saved;
    MeshLayer* traced = nullptr;
    ImageLayer* hidden = nullptr;
    float shapeWidth = 0.0f, shapeHeight = 0.0f;
    ASSERT_NO_FATAL_FAILURE(TraceAndSave(&saved, &traced, &hidden, &shapeWidth, &shapeHeight));
    ASSERT_NE(traced, nullptr);
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->IsVisible());
    M_Mesh* mesh = traced->Mesh();
    ASSERT_EQ(mesh->GetNumShapes(), 1);
    EXPECT_TRUE(mesh->GetShape(0)->fHasFill);
    ASSERT_GT(mesh->GetNumPoints(), 3);
    float lo = 0.0f, hi = 0.0f;
    RadiusRange(mesh, &lo, &hi);
    EXPECT_LT((hi - lo) / ((hi + lo) / 2), 0.02f) << lo << " ... " << hi;
    ExpectPointsOnDiscEdge(mesh, shapeWidth, shapeHeight, Disc());
    ExpectPlacedLikeTheImage(traced, hidden);
}

// Colour mode, chosen with the pointer, on a flat picture of four colours (white behind a red, a blue
// and a green block): the saved traced layer's shapes carry exactly those four colours.
TEST_F(TraceDlogWxTest, ColourTraceOfAFlatPictureKeepsItsFourColours)
{
    setenv("PATH", fFolder.File("no programs here").c_str(), 1);
    RV_BaseImage picture;
    ASSERT_EQ(picture.Initialize(400, 300, 32), 0);
    const auto word = [](uint32_t r, uint32_t g, uint32_t b) { return b << 24 | g << 16 | r << 8 | 0xFFu; };
    for (int y = 0; y < 300; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(picture.RowPtr(y));
        for (int x = 0; x < 400; ++x)
            row[x] = x >= 20 && x < 100 && y >= 20 && y < 100     ? word(255, 0, 0)
                     : x >= 160 && x < 240 && y >= 20 && y < 100  ? word(0, 0, 255)
                     : x >= 300 && x < 380 && y >= 200 && y < 280 ? word(0, 255, 0)
                                                                  : word(255, 255, 255);
    }
    std::unique_ptr<QuroDoc> saved;
    MeshLayer* traced = nullptr;
    ImageLayer* hidden = nullptr;
    float shapeWidth = 0.0f, shapeHeight = 0.0f;
    ASSERT_NO_FATAL_FAILURE(
        TraceAndSave(&saved, &traced, &hidden, &shapeWidth, &shapeHeight, &picture, true));
    ASSERT_NE(traced, nullptr);
    M_Mesh* mesh = traced->Mesh();
    const int expected[4][3] = {{255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}};
    bool seen[4] = {};
    for (int i = 0; i < mesh->GetNumShapes(); ++i) {
        const RV_ColorVector fill = mesh->GetShape(i)->fMyStyle.fFillCol.GetValue(0);
        const int c[3] = {int(std::lround(fill.r * 255)), int(std::lround(fill.g * 255)),
                          int(std::lround(fill.b * 255))};
        int match = -1;
        for (int e = 0; e < 4; ++e) {
            if (std::abs(expected[e][0] - c[0]) <= 2 && std::abs(expected[e][1] - c[1]) <= 2 &&
                std::abs(expected[e][2] - c[2]) <= 2)
                match = e;
        }
        EXPECT_GE(match, 0) << "shape " << i << ": " << c[0] << ", " << c[1] << ", " << c[2];
        if (match >= 0)
            seen[match] = true;
    }
    for (int e = 0; e < 4; ++e)
        EXPECT_TRUE(seen[e]) << "no shape of " << expected[e][0] << ", " << expected[e][1] << ", "
                             << expected[e][2];
}
