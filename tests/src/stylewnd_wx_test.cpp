// The Style palette on a real X server (run under xvfb-run; the toolkit is started by this program's
// environment in app_window_wx_test.cpp): with a filled square selected, a click on the shipped
// colour grid sets the square's fill colour key, which the saved document holds and the editing
// view shows.
#include "src/stylewnd.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_filestream.h"
#include "src/mainlayer.h"
#include "src/quro_messagecodes.h"
#include "src/quroview.h"
#include "src/qurownd.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <wx/uiaction.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/src/app_window_wx_fixture.h"

namespace {

constexpr rgb_color kGrey{128, 128, 128, 255};
constexpr float kHalf = 0.4f;

class StyleWndWxTest : public AppWindowWxFixture {
protected:
    void TearDown() override
    {
        AppWindowWxFixture::TearDown();
        StyleWnd::ResetSwatchState();
        gAdvancedStyleWnd = false;
        QuroGlobals::NewShapeProperties = nullptr;
    }
    // The window on a saved document of one vector layer holding a selected grey square.
    bool OpenSquare(const std::string& path)
    {
        {
            QuroDoc doc;
            auto* layer = new MeshLayer();
            layer->SetName("Square");
            M_Mesh& mesh = *layer->Mesh();
            M_Curve* curve = mesh.AddCurve();
            const RV_Vector2 corners[4] = {
                {-kHalf, -kHalf}, {kHalf, -kHalf}, {kHalf, kHalf}, {-kHalf, kHalf}};
            for (int k = 0; k < 4; ++k) {
                curve->AddPoint(mesh.NewPoint(corners[k], 0), k, 0);
                curve->SetCurvature(k, 0.0f, 0);
            }
            curve->fClosed = true;
            auto* shape = new M_Shape(0);
            for (int k = 0; k < 4; ++k)
                shape->AddEdge(0, k, 0);
            shape->fHasFill = true;
            shape->fHasOutline = false;
            shape->fFillAllowed = true;
            shape->fSelected = true;
            shape->fMyStyle.fDefineFillCol = true;
            shape->fMyStyle.fFillCol.SetValue(0, kGrey);
            mesh.AddShape(shape);
            doc.AddLayer(layer, true);
            doc.SetSelLayer(layer);
            doc.SetPath(path.c_str());
            if (doc.Save(QuroWnd::kSaveComment) != 0)
                return false;
        }
        OpenWindow();
        fWnd->OnFileOpen(path.c_str());
        Settle(0.5);
        return fWnd->Doc() != nullptr;
    }
    // The window pixel of the world origin in a view (rotation 0).
    static RV_Point CentreOf(QuroView* view)
    {
        const RV_Rect f = view->LayerFrame();
        const RV_Vector2 o = view->ViewOffset();
        const float z = view->ViewZoom();
        const float h = static_cast<float>(f.Height());
        return RV_Point(f.left + static_cast<int>(std::lround(f.Width() * 0.5f + o.x * z * h * 0.5f)),
                        f.top + static_cast<int>(std::lround(h * 0.5f - o.y * z * h * 0.5f)));
    }

    wxUIActionSimulator fInput;
};

}  // namespace

TEST_F(StyleWndWxTest, ClickingTheSwatchSetsTheSelectedShapesFillKey)
{
    const std::string path = fFolder.File("square.vlmr");
    ASSERT_TRUE(OpenSquare(path));
    fWnd->SendMessage(kStylePaletteMsg);
    Settle(0.5);
    auto* style = dynamic_cast<StyleWnd*>(fWnd->StyleWindow());
    ASSERT_NE(style, nullptr);
    ASSERT_TRUE(style->IsDocked());
    ASSERT_TRUE(StyleWnd::fPaletteImg.IsValid()) << "the shipped swatches load";
    M_Shape* shape = static_cast<MeshLayer*>(fWnd->Doc()->SelLayer())->Mesh()->GetShape(0);
    ASSERT_EQ(style->CurShape(), shape);

    // A pixel of the image three quarters across and a third down, in palette coordinates.
    const RV_Rect r = style->PaletteRect();
    const float scale = style->SwatchScale();
    const int ix = StyleWnd::fPaletteImg.Width() * 3 / 4;
    const int iy = StyleWnd::fPaletteImg.Height() / 3;
    RV_Point at(r.left + static_cast<int>(std::lround(ix * scale)),
                r.top + static_cast<int>(std::lround(iy * scale)));
    const uint8_t* pixel = StyleWnd::fPaletteImg.PixelPtr(ix, iy);
    const rgb_color expected{pixel[1], pixel[2], pixel[3], 255};
    style->ViewToWnd(at);
    const RV_Point screen = ScreenPoint(at);
    fInput.MouseMove(screen.x, screen.y);
    Settle(0.2);
    fInput.MouseClick(wxMOUSE_BTN_LEFT);
    ASSERT_TRUE(RunUntil([&] { return shape->fMyStyle.fFillCol.value.r == expected.r; }, 5));
    Settle(0.5);

    fWnd->OnFileSave();
    Settle(0.2);
    RV_FileStream stream;
    ASSERT_EQ(stream.Open(path.c_str(), true), 0);
    QuroDoc saved(&stream);
    ASSERT_FALSE(saved.IsCorrupt());
    auto* layer = dynamic_cast<MeshLayer*>(saved.Layer(0));
    ASSERT_NE(layer, nullptr);
    M_Shape* savedShape = layer->Mesh()->GetShape(0);
    ASSERT_NE(savedShape, nullptr);
    const rgb_color key = savedShape->fMyStyle.fFillCol.GetValue(fWnd->Doc()->CurFrame());
    EXPECT_EQ(key.r, expected.r);
    EXPECT_EQ(key.g, expected.g);
    EXPECT_EQ(key.b, expected.b);

    // Deselected, the square is drawn without the selection's hatching.
    shape->fSelected = false;
    fWnd->SendMessage(kRedrawViewsMsg);
    Settle(0.5);
    QuroView* view = fWnd->GetMainLayer()->View(0);
    ASSERT_NE(view, nullptr);
    RV_BaseImage image;
    ASSERT_TRUE(Screenshot(&image));
    const RV_Point centre = CentreOf(view);

    const uint8_t* shown = image.PixelPtr(centre.x + 3, centre.y + 3);
    EXPECT_EQ(shown[1], expected.r);
    EXPECT_EQ(shown[2], expected.g);
    EXPECT_EQ(shown[3], expected.b);
}
