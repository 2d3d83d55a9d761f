// The editing view on a real X server (run under xvfb-run; the toolkit is started by this program's
// environment in app_window_wx_test.cpp): a document with a red triangle opened in the window, read
// back from the screen where the view mapping puts it, the frame-0 border, and a wheel step and a
// right-drag given by synthetic input.
#include "src/quroview.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "src/mainlayer.h"
#include "src/quro.h"
#include "src/qurownd.h"
#include "tests/common/temp_folder.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <wx/uiaction.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/src/app_window_wx_fixture.h"

namespace quroview_wx_test {

namespace {

// The backdrop is set to this exact colour in SetUp, so a pixel off the triangle can be compared
// for equality instead of by tolerance.
constexpr rgb_color kBack{234, 234, 234, 255};
constexpr rgb_color kRed{255, 0, 0, 255};
const RV_Vector2 kTriangle[3] = {{-0.5f, -0.4f}, {0.6f, -0.4f}, {0.0f, 0.6f}};
// Points well inside the triangle, clear of the selected layer's origin mark.
const RV_Vector2 kInside[3] = {{0.1f, -0.25f}, {-0.3f, -0.3f}, {0.35f, -0.3f}};

// Byte 0 of the pixel is left out of the comparison; red, green and blue follow it and must match
// exactly.
bool SameRGB(const uint8_t* p, rgb_color c)
{
    return p[1] == c.r && p[2] == c.g && p[3] == c.b;
}

class QuroViewWxTest : public AppWindowWxFixture {
protected:
    void SetUp() override
    {
        AppWindowWxFixture::SetUp();
        QuroGlobals::BackCol = kBack;
    }
    void TearDown() override
    {
        AppWindowWxFixture::TearDown();
        // The first test turns this global on; cleared here, it cannot put the frame-0 border into
        // the tests that run after it.
        QuroGlobals::MarkZero = false;
    }
    // The window on a saved document of one vector layer with the red triangle.
    QuroView* OpenTriangle()
    {
        const std::string path = fFolder.File("triangle.vlmr");
        {
            // The inner block destroys this document before the window opens, so what the window
            // shows comes from the saved file alone.
            QuroDoc doc;
            auto* layer = new MeshLayer();
            layer->SetName("Triangle");
            M_Mesh& mesh = *layer->Mesh();
            M_Curve* curve = mesh.AddCurve();
            for (int k = 0; k < 3; ++k) {
                curve->AddPoint(mesh.NewPoint(kTriangle[k], 0), k, 0);
                // Zero curvature keeps the sides straight, so the points of kInside can be judged
                // from the three corners.
                curve->SetCurvature(k, 0.0f, 0);
            }
            // Closing the curve joins point 2 back to point 0, which gives the third of the three
            // edges the shape takes below.
            curve->fClosed = true;
            auto* shape = new M_Shape(0);
            for (int k = 0; k < 3; ++k)
                shape->AddEdge(0, k, 0);
            shape->fHasFill = true;
            shape->fHasOutline = false;
            shape->fMyStyle.fDefineFillCol = true;
            shape->fMyStyle.fFillCol.SetValue(0, kRed);
            mesh.AddShape(shape);
            doc.AddLayer(layer, true);
            doc.SetPath(path.c_str());
            // Save returns 0 on success; the null returned otherwise stops the calling test at its
            // ASSERT_NE.
            if (doc.Save(QuroWnd::kSaveComment) != 0)
                return nullptr;
        }
        OpenWindow();
        fWnd->OnFileOpen(path.c_str());
        Settle(0.5);
        MainLayer* main = fWnd->GetMainLayer();
        return main ? main->View(0) : nullptr;
    }
    void ExpectTriangleWhereMapped(QuroView* view)
    {
        RV_BaseImage screen;
        ASSERT_TRUE(Screenshot(&screen));
        for (const RV_Vector2& w : kInside) {
            const RV_Point p = PixelOf(view, w);
            EXPECT_TRUE(SameRGB(screen.PixelPtr(p.x, p.y), kRed)) << w.x << " " << w.y;
        }
        // The left side runs from (-0.5, -0.4) to (0, 0.6), so at y = 0.5 it is at x = -0.05; x =
        // -0.6 is well to the left of it.
        const RV_Point outside = PixelOf(view, {-0.6f, 0.5f});
        EXPECT_TRUE(SameRGB(screen.PixelPtr(outside.x, outside.y), kBack));
    }
};

}  // namespace

TEST_F(QuroViewWxTest, TheTriangleTheCameraFrameAndTheFrameZeroBorderShowWhereMapped)
{
    QuroView* view = OpenTriangle();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(fWnd->Doc()->CountLayers(), 1);
    ExpectTriangleWhereMapped(view);
    RV_BaseImage screen;
    ASSERT_TRUE(Screenshot(&screen));
    const float a = fWnd->Doc()->AspectRatio();
    // One point on each side of the camera frame, which spans -1 to 1 in y and -a to a in x.
    for (RV_Vector2 w :
         {RV_Vector2(0.2f, 1.0f), RV_Vector2(-0.4f, -1.0f), RV_Vector2(-a, 0.3f), RV_Vector2(a, -0.3f)}) {
        const RV_Point p = PixelOf(view, w);
        EXPECT_TRUE(SameRGB(screen.PixelPtr(p.x, p.y), QuroView::kCameraColor)) << w.x << " " << w.y;
    }

    QuroGlobals::MarkZero = true;
    const RV_Rect f = view->LayerFrame();
    // Frame 0 comes first, so the pass for frame 1 also proves that a border already drawn goes
    // away again.
    for (int frame : {0, 1}) {
        SCOPED_TRACE(frame);
        fWnd->Doc()->SetCurFrame(frame);
        view->DrawMe();
        Settle(0.3);
        ASSERT_TRUE(Screenshot(&screen));
        const bool marked = frame == 0;
        const int y = f.top + f.Height() / 3;
        EXPECT_EQ(SameRGB(screen.PixelPtr(f.left, y), QuroView::kFrameZeroColor), marked);
        EXPECT_EQ(SameRGB(screen.PixelPtr(f.left + 1, y), QuroView::kFrameZeroColor), marked);
        EXPECT_EQ(SameRGB(screen.PixelPtr(f.right, y), QuroView::kFrameZeroColor), marked);
        // The left border is exactly two pixels wide: columns left and left + 1 carry it on frame
        // 0, and left + 2 carries it on neither frame.
        EXPECT_FALSE(SameRGB(screen.PixelPtr(f.left + 2, y), QuroView::kFrameZeroColor));
    }
}

TEST_F(QuroViewWxTest, AWheelStepZoomsAndARightDragPans)
{
    QuroView* view = OpenTriangle();
    ASSERT_NE(view, nullptr);
    const RV_Rect f = view->LayerFrame();
    wxUIActionSimulator input;
    const RV_Point centre = ScreenPoint(RV_Point(f.left + f.Width() / 2, f.top + f.Height() / 2));
    input.MouseMove(centre.x, centre.y);
    Settle(0.2);

    const float zoom = view->ViewZoom();
    ASSERT_TRUE(WheelStep(true));
    ASSERT_TRUE(RunUntil([&] { return view->ViewZoom() != zoom; }));
    Settle(0.3);
    // One step in this direction takes a fifth off the zoom, for example from 1.0 to 0.8.
    EXPECT_FLOAT_EQ(view->ViewZoom(), zoom * (1.0f - 0.2f * 1.0f));
    ExpectTriangleWhereMapped(view);

    // Read after the wheel step, so the drag is measured apart from anything the zoom did to the
    // offset.
    const RV_Vector2 offset = view->ViewOffset();
    const RV_Point to = ScreenPoint(RV_Point(f.left + f.Width() / 2 + 60, f.top + f.Height() / 2 - 30));
    input.MouseDown(wxMOUSE_BTN_RIGHT);
    Settle(0.1);
    input.MouseMove(to.x, to.y);
    Settle(0.1);
    input.MouseUp(wxMOUSE_BTN_RIGHT);
    // The release is handled in the event loop, so the offset is compared only once the view has
    // left its navigating state.
    ASSERT_TRUE(RunUntil([&] { return !view->IsNavigating(); }));
    Settle(0.3);
    // At zoom 1 the frame's height covers two world units. With a height of 400 and a zoom of 0.8
    // a unit is 160 pixels, so the 60-pixel drag is 0.375 units.
    const float unit = view->ViewZoom() * static_cast<float>(f.Height()) * 0.5f;  // pixels per world unit
    EXPECT_NEAR(view->ViewOffset().x, offset.x + 60.0f / unit, 1.5f / unit);
    // Screen y grows downward and world y upward, so the drag 30 pixels up raises the offset; the
    // tolerance is one and a half pixels.
    EXPECT_NEAR(view->ViewOffset().y, offset.y + 30.0f / unit, 1.5f / unit);
    ExpectTriangleWhereMapped(view);
}

}  // namespace quroview_wx_test
