// The shipped tools in the application on a real X server, for the display tests and the held-move
// timings in bench/: the application window over a blue background under a window manager, the
// view's mapping of world points to window pixels, screen reads, the move-to-pixels and processor
// time of held moves, and the drag and pan over overlapping stars. Owns the window manager and the
// input simulator; the window is the application fixture's.
#pragma once

#include "lib_quro/bonelayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "src/mainlayer.h"
#include "src/quro.h"
#include "src/quro_messagecodes.h"
#include "src/quroview.h"
#include "src/qurownd.h"
#include "src/scripting/scriptmanager.h"
#include "src/statusbar.h"
#include "src/timelinewnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <wx/uiaction.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/common/cpu_time.h"
#include "tests/common/strewn_stars.h"
#include "tests/common/tree_paths.h"
#include "tests/src/app_window_wx_fixture.h"
#include "tests/src/window_manager_wx.h"

namespace shipped_tools_wx_test {

const std::string kScripts = std::string(treepaths::SourceDir()) + "/share/velmora/scripts";
constexpr rgb_color kBlue{0, 0, 255, 255};

inline bool SameRGB(const uint8_t* p, rgb_color c)
{
    return p[1] == c.r && p[2] == c.g && p[3] == c.b;
}

inline std::string RGB(const uint8_t* p)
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
        // Under a window manager where one is installed, as a user's desktop has.
        fWindowManager = std::make_unique<WindowManager>();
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
    void MoveTo(QuroView* view, RV_Vector2 w)
    {
        const RV_Point p = ScreenPoint(PixelOf(view, w));
        fInput.MouseMove(p.x, p.y);
        Settle(0.1);
    }
    // The button pressed at the screen point; MoveBy then takes the pointer on from where it went
    // last by pixels, each move given time to show.
    void PressAt(RV_Point screen)
    {
        fAt = screen;
        fInput.MouseMove(fAt.x, fAt.y);
        Settle(0.1);
        fInput.MouseDown();
        Settle(0.1);
    }
    void MoveBy(int dx, int dy)
    {
        fAt = RV_Point(fAt.x + dx, fAt.y + dy);
        fInput.MouseMove(fAt.x, fAt.y);
        Settle(0.08);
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

    // The document open, its one vector layer current and the view's frame shown at frame.
    QuroView* OpenDocumentAt(int frame)
    {
        OpenWindow();
        fWnd->OnFileNew();
        Settle(0.5);
        QuroView* view = fWnd->GetMainLayer()->CurView();
        if (view && fWnd->Doc()) {
            fWnd->Doc()->SetCurFrame(frame);
            fWnd->GetMainLayer()->SendMessage(kFrameChangedMsg);
            Settle(0.3);
        }
        return view;
    }
    // A rectangle dragged from `from` to `to` with the key "m", Ctrl+A and the point tool taken
    // with "t": the view, or null where a step did not come (the failure added).
    QuroView* RectangleUnderThePointTool(RV_Vector2 from, RV_Vector2 to)
    {
        QuroView* view = OpenDocumentAt(0);
        if (!view) {
            ADD_FAILURE() << "no view";
            return nullptr;
        }
        MainLayer* main = fWnd->GetMainLayer();
        auto tool = [&](const char* name) {
            return RunUntil([&] { return main->CurTool() && main->CurTool()->fTableName == name; });
        };
        MoveTo(view, from);
        fInput.Char('m');
        if (!tool("RV_DrawRectangle")) {
            ADD_FAILURE() << "the rectangle tool was not taken";
            return nullptr;
        }
        fInput.MouseDown();
        Settle(0.1);
        MoveTo(view, to);
        fInput.MouseUp();
        fInput.Char('a', wxMOD_CONTROL);
        if (!RunUntil([&] { return Mesh()->GetNumPoints() == 4 && Mesh()->GetPoint(3)->fSelected; })) {
            ADD_FAILURE() << "no rectangle with its points selected";
            return nullptr;
        }
        fInput.Char('t');
        if (!tool("RV_TranslatePoints")) {
            ADD_FAILURE() << "the point tool was not taken";
            return nullptr;
        }
        return view;
    }
    void Tool(const char* name)
    {
        MainLayer* main = fWnd->GetMainLayer();
        main->ActivateToolByName(name);
        ASSERT_TRUE(RunUntil([&] { return main->CurTool() && main->CurTool()->fTableName == name; })) << name;
    }
    M_Mesh* Mesh() const
    {
        auto* layer = dynamic_cast<MeshLayer*>(fWnd->Doc()->Layer(0));
        return layer ? layer->Mesh() : nullptr;
    }
    // The screen pixels of the view's world box (corners a and b) that differ from before's.
    int Changed(QuroView* view, const RV_BaseImage& before, const RV_BaseImage& after, RV_Vector2 a,
                RV_Vector2 b)
    {
        const RV_Point p = PixelOf(view, a);
        const RV_Point q = PixelOf(view, b);
        int count = 0;
        for (int y = std::min(p.y, q.y); y <= std::max(p.y, q.y); ++y) {
            for (int x = std::min(p.x, q.x); x <= std::max(p.x, q.x); ++x)
                count += memcmp(before.PixelPtr(x, y) + 1, after.PixelPtr(x, y) + 1, 3) != 0 ? 1 : 0;
        }
        return count;
    }
    // The mean of red, green and blue over the view on the screen.
    static double Brightness(QuroView* view, const RV_BaseImage& screen)
    {
        RV_Rect r = view->Bounds();
        view->ViewToWnd(r);
        double sum = 0;
        long pixels = 0;
        for (int y = std::max(r.top, 0); y <= r.bottom && y < screen.Height(); ++y) {
            for (int x = std::max(r.left, 0); x <= r.right && x < screen.Width(); ++x) {
                const uint8_t* p = screen.PixelPtr(x, y);
                sum += p[1] + p[2] + p[3];
                ++pixels;
            }
        }
        return pixels ? sum / (3.0 * static_cast<double>(pixels)) : 0;
    }

    // Sends the move, then polls the box of +-3 pixels around the window point (only the box, so
    // that the poll costs little beside the redraw) until it differs from before the move: the ms
    // from the move to its first changed pixel, or -1 when nothing changed within 2 s.
    double TimeToChange(RV_Point at, const std::function<void()>& move)
    {
        const RV_Point g = ScreenPoint(at);
        const RV_Rect box(g.x - 3, g.y - 3, g.x + 3, g.y + 3);
        RV_BaseImage before, now;
        if (!ReadScreen(box, &before))
            return -1.0;
        const double start = gWx->Now();
        move();
        while (gWx->Now() - start < 2.0) {
            gWx->Flush();
            if (!ReadScreen(box, &now))
                return -1.0;
            for (int y = 0; y < 7; ++y)
                if (memcmp(before.RowPtr(y), now.RowPtr(y), 7 * 4) != 0)
                    return (gWx->Now() - start) * 1000.0;
        }
        return -1.0;
    }

    // What a held drag measured: each move's ms to its first changed pixel, and the process's
    // processor time a move over as many more moves, less what as long a hold without moves costs.
    struct Held {
        std::vector<double> ms;
        double cpu = 0;
    };
    static constexpr int kMoves = 15;

    // Pressed at the window point with the button, then kMoves moves of step pixels across, each timed
    // to the first changed pixel at probe(i) (a window point), then kMoves more for the processor
    // time; released. Every timed move must show on the screen, unless `mustShow` is false (then
    // a move that shows nothing at the probe within 2 s is timed as -1).
    Held HoldAndMove(RV_Point press, int button, int step, const std::function<RV_Point(int)>& probe,
                     bool mustShow = true)
    {
        Held held;
        const RV_Point p = ScreenPoint(press);
        fInput.MouseMove(p.x, p.y);
        Settle(0.1);
        fInput.MouseDown(button);
        Settle(0.2);
        for (int i = 1; i <= kMoves; ++i) {
            const double ms = TimeToChange(probe(i), [&] { fInput.MouseMove(p.x + step * i, p.y); });
            if (mustShow) {
                EXPECT_GE(ms, 0.0) << "move " << i;
            }
            held.ms.push_back(ms);
            Settle(0.05);
        }
        Settle(0.2);
        double idle = testtools::ProcessCpuSeconds();
        for (int i = 1; i <= kMoves; ++i)
            Settle(0.04);
        idle = testtools::ProcessCpuSeconds() - idle;
        const double cpu = testtools::ProcessCpuSeconds();
        for (int i = kMoves + 1; i <= 2 * kMoves; ++i) {
            fInput.MouseMove(p.x + step * i, p.y);
            Settle(0.04);
        }
        held.cpu = (testtools::ProcessCpuSeconds() - cpu - idle) * 1000.0 / kMoves;
        fInput.MouseUp(button);
        Settle(0.3);
        return held;
    }
    static double Median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    }

    // The start-up document's layer filled with `count` overlapping stars at frame 1, or with
    // `document` that file opened at frame 1 with its top layer (of `count` stars) current; then,
    // with the shipped translate tool, one point of the current layer dragged, every point of it
    // dragged (Ctrl+A), and the view dragged with the right button, each move showing on the
    // screen. Prints the move-to-pixel medians, the pan's first move, and the processor time a
    // move; checks none of them.
    void DragAndPanStars(int count, const std::string& document = "")
    {
        QuroView* view = nullptr;
        if (document.empty()) {
            view = OpenDocumentAt(1);
            ASSERT_NE(view, nullptr);
            ASSERT_NE(Mesh(), nullptr);
            strewnstars::Add(Mesh(), count, fWnd->Doc()->AspectRatio());
        } else {
            OpenWindow();
            fWnd->OnFileOpen(document.c_str());
            Settle(0.5);
            QuroDoc* doc = fWnd->Doc();
            ASSERT_TRUE(doc && doc->CountLayers() > 0);
            doc->SetSelLayer(doc->Layer(doc->CountLayers() - 1));
            doc->SetCurFrame(1);
            fWnd->GetMainLayer()->SendMessage(kFrameChangedMsg);
            Settle(0.3);
            view = fWnd->GetMainLayer()->CurView();
            ASSERT_NE(view, nullptr);
        }
        auto* current = dynamic_cast<MeshLayer*>(fWnd->Doc()->SelLayer());
        ASSERT_NE(current, nullptr);
        M_Mesh* mesh = current->Mesh();
        // Two stars whose first tips lie well inside the view, with no other point within 8 pixels
        // for the press to pick instead: the dragged one and the pan's probe.
        RV_Rect inner = view->Bounds();
        view->ViewToWnd(inner);
        inner.InsetBy(150, 60);
        const float unit = view->ViewZoom() * static_cast<float>(view->LayerFrame().Height()) * 0.5f;
        auto alone = [&](int index) {
            const RV_Vector2 at = mesh->GetPoint(index)->fPos;
            for (int q = 0; q < mesh->GetNumPoints(); ++q) {
                const RV_Vector2 d = mesh->GetPoint(q)->fPos - at;
                if (q != index && std::hypot(d.x, d.y) * unit < 8.0f)
                    return false;
            }
            return true;
        };
        std::vector<int> inside;
        for (int s = count / 2; s < count && inside.size() < 2; ++s)
            if (inner.Contains(PixelOf(view, mesh->GetPoint(10 * s)->fPos)) && alone(10 * s))
                inside.push_back(s);
        ASSERT_EQ(inside.size(), 2u);
        M_Point* tip = mesh->GetPoint(10 * inside[0]);
        M_Point* other = mesh->GetPoint(10 * inside[1]);
        mesh->SelectNone();
        tip->fSelected = true;
        Tool("RV_TranslatePoints");
        view->DrawMe();
        Settle(0.5);

        // The point rightwards, then the whole layer leftwards: the tip's new place changes each move.
        auto drag = [&](const char* what, int step) {
            SCOPED_TRACE(what);
            const RV_Vector2 start = tip->fPos;
            const Held held = HoldAndMove(PixelOf(view, start), wxMOUSE_BTN_LEFT, step, [&](int i) {
                return PixelOf(view, {start.x + static_cast<float>(step * i) / unit, start.y});
            });
            EXPECT_GT(tip->fPos.x * static_cast<float>(step),
                      (start.x + 25.0f * static_cast<float>(step) / unit) * static_cast<float>(step));
            EXPECT_NEAR(tip->fPos.y, start.y, 1.0f / unit);
            return held;
        };
        const Held point = drag("one point", 4);
        const RV_Vector2 rest = other->fPos;
        fInput.Char('a', wxMOD_CONTROL);
        ASSERT_TRUE(RunUntil([&] { return other->fSelected; }));
        const Held layer = drag("every point", -4);
        EXPECT_LT(other->fPos.x, rest.x - 100.0f / unit);

        // The pan, with one point selected again: a star's tip moves with the pointer.
        mesh->SelectNone();
        tip->fSelected = true;
        view->DrawMe();
        Settle(0.3);
        SCOPED_TRACE("pan");
        const RV_Point from = PixelOf(view, other->fPos);
        const RV_Rect frame = view->LayerFrame();
        const Held pan =
            HoldAndMove(RV_Point((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2),
                        wxMOUSE_BTN_RIGHT, 4, [&](int i) { return RV_Point(from.x + 4 * i, from.y); });
        ASSERT_TRUE(RunUntil([&] { return !view->IsNavigating(); }));
        // The screen shows the view's pixels as they are, every one.
        Settle(0.3);
        RV_BaseImage screen;
        ASSERT_TRUE(Screenshot(&screen));
        RV_Rect shown = view->Bounds();
        view->ViewToWnd(shown);
        const XGraphics* pixels = view->Graphics();
        int differ = 0;
        for (int y = 0; y < pixels->Height(); ++y)
            for (int x = 0; x < pixels->Width(); ++x)
                differ +=
                    memcmp(screen.PixelPtr(shown.left + x, shown.top + y) + 1, pixels->PixelPtr(x, y) + 1, 3)
                        ? 1
                        : 0;
        EXPECT_EQ(differ, 0);

        std::printf(
            "move to pixels, %d overlapping stars%s, medians of %d: point drag %.1f ms, whole layer "
            "%.1f ms, pan %.1f ms (first move %.1f ms); processor time a move: drag %.1f ms, whole "
            "layer %.1f ms, pan %.1f ms\n",
            count, document.empty() ? "" : " in the top layer of ten", kMoves, Median(point.ms),
            Median(layer.ms), Median(pan.ms), pan.ms.front(), point.cpu, layer.cpu, pan.cpu);
    }

    wxUIActionSimulator fInput;
    RV_Point fAt;  // where PressAt and MoveBy left the pointer, in screen pixels
    rgb_color fSavedBack{};
    std::unique_ptr<WindowManager> fWindowManager;
};

}  // namespace shipped_tools_wx_test
