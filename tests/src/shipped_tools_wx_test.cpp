// The shipped rectangle tool in the application on a real X server (run under xvfb-run; the toolkit
// is started by this program's environment in app_window_wx_test.cpp): on a one-layer document over
// a blue background the key "m" and a synthetic drag draw a white rectangle, read back from the
// screen where the view mapping puts it, and Ctrl+Z takes it away again.
#include "lib_quro/m_mesh.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "src/mainlayer.h"
#include "src/quro.h"
#include "src/quroview.h"
#include "src/qurownd.h"
#include "src/scripting/scriptmanager.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <wx/uiaction.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/src/app_window_wx_fixture.h"

namespace {

const std::string kScripts = std::string(VELMORA_SOURCE_DIR) + "/share/velmora/scripts";
constexpr rgb_color kBlue{0, 0, 255, 255};
constexpr rgb_color kWhite{255, 255, 255, 255};
// The dragged corners in world units, and points well inside and outside the rectangle, clear of
// its outline, its corner markers and the layer's origin mark.
const RV_Vector2 kFrom{-0.6f, 0.6f};
const RV_Vector2 kTo{-0.1f, 0.1f};
const RV_Vector2 kInside[] = {{-0.35f, 0.35f}, {-0.5f, 0.2f}, {-0.2f, 0.5f}};
const RV_Vector2 kOutside[] = {{0.35f, 0.35f}, {-0.35f, -0.35f}, {0.3f, -0.3f}};

bool SameRGB(const uint8_t* p, rgb_color c)
{
    return p[1] == c.r && p[2] == c.g && p[3] == c.b;
}

std::string RGB(const uint8_t* p)
{
    return std::to_string(p[1]) + " " + std::to_string(p[2]) + " " + std::to_string(p[3]);
}

class ShippedToolsWxTest : public AppWindowWxFixture {
protected:
    void SetUp() override
    {
        AppWindowWxFixture::SetUp();
        if (IsSkipped())
            return;
        fSavedBack = QuroGlobals::BackCol;
        QuroGlobals::BackCol = kBlue;
        ScriptManager* manager = Quro::GetScriptManager();
        ASSERT_NE(manager, nullptr);
        manager->SetScriptsFolder(kScripts.c_str());
    }
    void TearDown() override
    {
        AppWindowWxFixture::TearDown();
        QuroGlobals::BackCol = fSavedBack;
    }
    // The window pixel of a world point by the view mapping (rotation 0).
    static RV_Point PixelOf(QuroView* view, RV_Vector2 w)
    {
        const RV_Rect f = view->LayerFrame();
        const float width = static_cast<float>(f.Width());
        const float height = static_cast<float>(f.Height());
        const RV_Vector2 o = view->ViewOffset();
        const float z = view->ViewZoom();
        return RV_Point(
            f.left + static_cast<int>(std::lround(width * 0.5f + (w.x + o.x) * z * height * 0.5f)),
            f.top + static_cast<int>(std::lround(height * 0.5f - (w.y + o.y) * z * height * 0.5f)));
    }
    void MoveTo(QuroView* view, RV_Vector2 w)
    {
        const RV_Point p = ScreenPoint(PixelOf(view, w));
        fInput.MouseMove(p.x, p.y);
        Settle(0.1);
    }
    // Each point of the list shows the colour on the screen.
    template <size_t N>
    void ExpectColour(QuroView* view, const RV_Vector2 (&points)[N], rgb_color colour)
    {
        RV_BaseImage screen;
        ASSERT_TRUE(Screenshot(&screen));
        for (const RV_Vector2& w : points) {
            const RV_Point p = PixelOf(view, w);
            const uint8_t* pixel = screen.PixelPtr(p.x, p.y);
            EXPECT_TRUE(SameRGB(pixel, colour)) << w.x << " " << w.y << ": " << RGB(pixel);
        }
    }

    wxUIActionSimulator fInput;
    rgb_color fSavedBack{};
};

}  // namespace

TEST_F(ShippedToolsWxTest, MAndADragDrawAWhiteRectangleThatCtrlZTakesAway)
{
    OpenWindow();
    fWnd->OnFileNew();
    Settle(0.5);
    MainLayer* main = fWnd->GetMainLayer();
    ASSERT_NE(main, nullptr);
    QuroView* view = main->CurView();
    ASSERT_NE(view, nullptr);
    QuroDoc* doc = fWnd->Doc();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->CountLayers(), 1);
    // Undo may put a new layer object in place of the drawn one: the layer is looked up each time.
    auto points = [doc] {
        auto* layer = dynamic_cast<MeshLayer*>(doc->Layer(0));
        return layer ? layer->Mesh()->GetNumPoints() : -1;
    };
    auto shapes = [doc] {
        auto* layer = dynamic_cast<MeshLayer*>(doc->Layer(0));
        return layer ? layer->Mesh()->GetNumShapes() : -1;
    };
    ASSERT_EQ(points(), 0);
    ExpectColour(view, kInside, kBlue);

    // The pointer in the view, where the window takes the keys.
    MoveTo(view, kOutside[0]);
    fInput.Char('m');
    ASSERT_TRUE(
        RunUntil([&] { return main->CurTool() && main->CurTool()->fTableName == "RV_DrawRectangle"; }));

    MoveTo(view, kFrom);
    fInput.MouseDown();
    Settle(0.1);
    MoveTo(view, {(kFrom.x + kTo.x) / 2, (kFrom.y + kTo.y) / 2});
    MoveTo(view, kTo);
    fInput.MouseUp();
    ASSERT_TRUE(RunUntil([&] { return shapes() == 1; }));
    Settle(0.3);
    EXPECT_EQ(points(), 4);
    ExpectColour(view, kInside, kWhite);
    ExpectColour(view, kOutside, kBlue);

    fInput.Char('z', wxMOD_CONTROL);
    ASSERT_TRUE(RunUntil([&] { return points() == 0; }));
    Settle(0.3);
    ExpectColour(view, kInside, kBlue);
    ExpectColour(view, kOutside, kBlue);
}
