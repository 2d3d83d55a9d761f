// A script's keys on the X server (run under xvfb-run): after a script keys the selected points and
// asks for the selected channels, the Timeline palette on screen shows the key with no other redraw.
#include "src/qurownd.h"

#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_baseimage.h"
#include "rv_scripting/rv_lua.h"
#include "src/mainlayer.h"
#include "src/scripting/rv_pkg_quro.h"
#include "src/timelinewnd.h"
#include "tests/src/script_call.h"
#include "tests/src/vector_shapes.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/src/app_window_wx_fixture.h"

namespace {

class ScriptHooksWxTest : public AppWindowWxFixture {
protected:
    // The key area of the palette, in the palette's own coordinates.
    static RV_Rect Keys(TimelineWnd* timeline) { return timeline->KeyframeRect(); }
    // Whether the screenshot shows the key area exactly as the palette drew it.
    bool ScreenShowsPalette(TimelineWnd* timeline, const RV_BaseImage& shot, std::string* where)
    {
        const RV_Rect palette = timeline->LayerFrame();
        const RV_Rect keys = Keys(timeline);
        RV_image* image = timeline->ViewImage();
        for (int y = keys.top; y <= keys.bottom; ++y) {
            for (int x = keys.left; x <= keys.right; ++x) {
                const int sx = palette.left + x, sy = palette.top + y;
                if (sx < 0 || sy < 0 || sx >= shot.Width() || sy >= shot.Height())
                    continue;
                const uint8_t* drawn = image->pixels + y * image->rowBytes + x * 4;
                const uint8_t* shown = shot.PixelPtr(sx, sy);
                if (std::memcmp(drawn + 1, shown + 1, 3) != 0) {
                    *where = std::to_string(x) + ", " + std::to_string(y);
                    return false;
                }
            }
        }
        return true;
    }
    // How many pixels of the key area differ between two screenshots.
    int Changed(TimelineWnd* timeline, const RV_BaseImage& a, const RV_BaseImage& b)
    {
        const RV_Rect palette = timeline->LayerFrame();
        const RV_Rect keys = Keys(timeline);
        int changed = 0;
        for (int y = palette.top + keys.top; y <= palette.top + keys.bottom; ++y) {
            for (int x = palette.left + keys.left; x <= palette.left + keys.right; ++x) {
                if (x >= 0 && y >= 0 && x < a.Width() && y < a.Height() &&
                    std::memcmp(a.PixelPtr(x, y) + 1, b.PixelPtr(x, y) + 1, 3) != 0)
                    ++changed;
            }
        }
        return changed;
    }
};

}  // namespace

TEST_F(ScriptHooksWxTest, AKeyAScriptMakesShowsOnTheScreenAtOnce)
{
    QuroWnd* wnd = OpenWindowWithTimeline();
    ASSERT_NE(wnd->Doc(), nullptr);
    auto* timeline = dynamic_cast<TimelineWnd*>(wnd->TimelineWindow());
    ASSERT_NE(timeline, nullptr);
    auto* layer = new MeshLayer();
    layer->SetName("Square");
    AddPolygon(layer, Square(0.0f, 0.0f, 0.5f), rgb_color{200, 40, 40, 255});
    for (int i = 0; i < layer->Mesh()->GetNumPoints(); ++i)
        layer->Mesh()->GetPoint(i)->fSelected = true;
    wnd->Doc()->AddLayer(layer, true);
    wnd->Doc()->SetSelLayer(layer);
    timeline->UpdatePalette(false);
    Settle(0.3);
    RV_BaseImage before;
    ASSERT_TRUE(Screenshot(&before));

    {
        ScriptInterface si(wnd->Doc(), nullptr);
        ASSERT_EQ(CallScript(&si, "si:AddPointKeyframe(12) si:UpdateSelectedChannels()"), "");
    }
    Settle(0.3);
    RV_BaseImage after;
    ASSERT_TRUE(Screenshot(&after));
    EXPECT_GT(Changed(timeline, before, after), 0);
    std::string where;
    EXPECT_TRUE(ScreenShowsPalette(timeline, after, &where)) << "first difference at " << where;
}
