// The held moves' figures in the application's window on a real X server (tools/bench runs it under
// an X server of its own): in one layer of 2,000 and of 20,000 strewn stars and in the top layer of
// bench/data/stars-2000.vlmr, at frames 0 and 1, the processor time a move of a held pan, a drag of
// one point and a drag of every point, each alone and straight after a pan, printed, not checked
// (without the autosave).
// A GoogleTest program over the display tests' fixture, as the window needs the application.
#include "rv_platform/rv_app.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/src/shipped_tools_wx_fixture.h"

namespace shipped_tools_wx_test {

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment(
    "held_moves_wx_bench", [] { RV_App::InitRVSystem(); }, [] { RV_App::ShutdownRVSystem(); }));

class HeldMovesWxBench : public ShippedToolsWxTest {
protected:
    // The window figures of bench/README.md: in one layer of `count` strewn stars, or
    // in the top layer of `document`, at frames 0 and 1, the processor time a move of a held pan,
    // a drag of one point and a drag of every point, each alone and straight after a pan of ten
    // moves. Every step goes back towards the view's middle, so the dragged tip stays in view. The
    // probe at the tip may see no change where it runs over a star of its own colour: the moves
    // the probe missed are counted, not checked.
    void TimeHeldMoves(int count, const std::string& document)
    {
        OpenWindow();
        // The autosave writes the whole document every 30 seconds (a quarter of a second at 20,000
        // stars): where it falls among the timed moves, or in the idle time taken off them, it
        // would stand for the moves' own cost.
        QuroGlobals::AutoSave = false;
        if (document.empty()) {
            fWnd->OnFileNew();
            Settle(0.5);
            ASSERT_NE(Mesh(), nullptr);
            strewnstars::Add(Mesh(), count, fWnd->Doc()->AspectRatio());
        } else {
            fWnd->OnFileOpen(document.c_str());
            Settle(0.5);
        }
        QuroDoc* doc = fWnd->Doc();
        ASSERT_TRUE(doc && doc->CountLayers() > 0);
        doc->SetSelLayer(doc->Layer(doc->CountLayers() - 1));
        QuroView* view = fWnd->GetMainLayer()->CurView();
        ASSERT_NE(view, nullptr);
        auto* current = dynamic_cast<MeshLayer*>(doc->SelLayer());
        ASSERT_NE(current, nullptr);
        M_Mesh* mesh = current->Mesh();
        Tool("RV_TranslatePoints");
        const RV_Rect frame = view->LayerFrame();
        const RV_Point middle((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
        const float unit = view->ViewZoom() * static_cast<float>(frame.Height()) * 0.5f;
        for (int f : {0, 1}) {
            int missed = 0;
            const int pictureMoves = view->LayerPictureMoves();
            doc->SetCurFrame(f);
            fWnd->GetMainLayer()->SendMessage(kFrameChangedMsg);
            Settle(0.3);
            // A star's first tip near the middle, with no other point within 8 pixels.
            M_Point* tip = nullptr;
            for (int s = 0; s < mesh->GetNumPoints() / 10 && !tip; ++s) {
                M_Point* p = mesh->GetPoint(10 * s);
                const RV_Point at = PixelOf(view, p->fPos);
                bool alone = std::abs(at.x - middle.x) < 150 && std::abs(at.y - middle.y) < 100;
                for (int q = 0; alone && q < mesh->GetNumPoints(); ++q) {
                    const RV_Vector2 d = mesh->GetPoint(q)->fPos - p->fPos;
                    alone = q == 10 * s || std::hypot(d.x, d.y) * unit >= 8.0f;
                }
                tip = alone ? p : nullptr;
            }
            // Among 20,000 no tip stands alone: the first near the middle (the probe may miss more).
            for (int s = 0; s < mesh->GetNumPoints() / 10 && !tip; ++s) {
                const RV_Point at = PixelOf(view, mesh->GetPoint(10 * s)->fPos);
                if (std::abs(at.x - middle.x) < 150 && std::abs(at.y - middle.y) < 100)
                    tip = mesh->GetPoint(10 * s);
            }
            ASSERT_NE(tip, nullptr);
            auto towardsMiddle = [&] { return PixelOf(view, tip->fPos).x > middle.x ? -4 : 4; };
            auto select = [&](bool all) {
                mesh->SelectNone();
                if (all)
                    mesh->SelectAll();
                else
                    tip->fSelected = true;
                view->DrawMe();
                Settle(0.3);
            };
            auto quickPan = [&] {
                const int step = towardsMiddle();
                const RV_Point p = ScreenPoint(middle);
                fInput.MouseMove(p.x, p.y);
                Settle(0.1);
                fInput.MouseDown(wxMOUSE_BTN_RIGHT);
                Settle(0.1);
                for (int i = 1; i <= 10; ++i) {
                    fInput.MouseMove(p.x + step * i, p.y);
                    Settle(0.04);
                }
                fInput.MouseUp(wxMOUSE_BTN_RIGHT);
                Settle(0.3);
            };
            // The tip's pixel follows the pan and the drags alike.
            auto gesture = [&](const char* what, int button, bool atTip) {
                SCOPED_TRACE(what);
                const int step = towardsMiddle();
                const RV_Vector2 start = tip->fPos;
                const RV_Point from = PixelOf(view, start);
                const Held held = HoldAndMove(
                    atTip ? from : middle, button, step,
                    [&](int i) { return RV_Point(from.x + step * i, from.y); }, false);
                missed += static_cast<int>(std::count(held.ms.begin(), held.ms.end(), -1.0));
                return held.cpu;
            };
            double cpu[2][3] = {};
            for (int after = 0; after < 2; ++after) {
                SCOPED_TRACE(after ? "after a pan" : "alone");
                select(false);
                if (after)
                    quickPan();
                cpu[after][0] = gesture("pan", wxMOUSE_BTN_RIGHT, false);
                select(false);
                if (after)
                    quickPan();
                cpu[after][1] = gesture("point drag", wxMOUSE_BTN_LEFT, true);
                select(true);
                if (after)
                    quickPan();
                cpu[after][2] = gesture("whole layer", wxMOUSE_BTN_LEFT, true);
            }
            std::printf(
                "held moves, %d stars%s, frame %d, processor time a move: pan %.1f ms, point drag %.1f "
                "ms, whole layer %.1f ms; straight after a pan: pan %.1f ms, point drag %.1f ms, whole "
                "layer %.1f ms (moves the probe missed: %d; moves that moved the kept picture of the layer: "
                "%d)\n",
                count, document.empty() ? "" : " in the top layer of ten", f, cpu[0][0], cpu[0][1], cpu[0][2],
                cpu[1][0], cpu[1][1], cpu[1][2], missed, view->LayerPictureMoves() - pictureMoves);
        }
    }
};

}  // namespace

TEST_F(HeldMovesWxBench, AmongTwoThousandStarsHeldMovesAloneAndAfterAPan)
{
    TimeHeldMoves(2000, "");
}

TEST_F(HeldMovesWxBench, AmongTwentyThousandStarsHeldMovesAloneAndAfterAPan)
{
    TimeHeldMoves(20000, "");
}

TEST_F(HeldMovesWxBench, AmongTenLayersOfStarsHeldMovesAloneAndAfterAPan)
{
    TimeHeldMoves(200, std::string(treepaths::SourceDir()) + "/bench/data/stars-2000.vlmr");
}

}  // namespace shipped_tools_wx_test
