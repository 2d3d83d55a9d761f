// The shipped tools in the application on a real X server (run under xvfb-run, managed by openbox when
// it is installed; the toolkit is started by this program's environment in app_window_wx_test.cpp): on a one-layer document over a blue
// background the key "m" and a synthetic drag draw a white rectangle, read back from the screen
// where the view mapping puts it, and Ctrl+Z takes it away again; while the button is held the
// screen shows the rectangle to be, the freehand stroke and the points being moved at the
// document's start frame.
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

namespace {

const std::string kScripts = std::string(treepaths::SourceDir()) + "/share/velmora/scripts";
constexpr rgb_color kBlue{0, 0, 255, 255};
constexpr rgb_color kWhite{255, 255, 255, 255};
constexpr rgb_color kGrey{160, 160, 160, 255};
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

    // The benchmark's window figures (bench/README.md): in one layer of `count` strewn stars, or
    // in the top layer of `document`, at frames 0 and 1, the processor time a move of a held pan,
    // a drag of one point and a drag of every point, each alone and straight after a pan of ten
    // moves. Every step goes back towards the view's middle, so the dragged tip stays in view. The
    // probe at the tip may see no change where it runs over a star of its own colour: the moves
    // the probe missed are counted, not checked.
    void TimeHeldMoves(int count, const std::string& document)
    {
        OpenWindow();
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
                "layer %.1f ms (moves the probe missed: %d)\n",
                count, document.empty() ? "" : " in the top layer of ten", f, cpu[0][0], cpu[0][1], cpu[0][2],
                cpu[1][0], cpu[1][1], cpu[1][2], missed);
        }
    }

    wxUIActionSimulator fInput;
    rgb_color fSavedBack{};
    std::unique_ptr<WindowManager> fWindowManager;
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

TEST_F(ShippedToolsWxTest, ARectangleDragHeldMidWayShowsTheRectangleToBe)
{
    QuroGlobals::BackCol = kGrey;  // the rubber band is blue
    QuroView* view = OpenDocumentAt(0);
    ASSERT_NE(view, nullptr);
    Tool("RV_DrawRectangle");
    Settle(0.3);
    RV_BaseImage before;
    ASSERT_TRUE(Screenshot(&before));
    MoveTo(view, kFrom);
    fInput.MouseDown();
    Settle(0.1);
    MoveTo(view, {(kFrom.x + kTo.x) / 2, (kFrom.y + kTo.y) / 2});
    MoveTo(view, kTo);
    Settle(0.3);
    RV_BaseImage held;
    ASSERT_TRUE(Screenshot(&held));
    EXPECT_EQ(Mesh()->GetNumPoints(), 0);
    // The middle of the box (a third of it each way) shows new pixels, the world beside it none.
    const RV_Vector2 lo{-0.45f, 0.25f};
    const RV_Vector2 hi{-0.25f, 0.45f};
    const RV_Point a = PixelOf(view, lo);
    const RV_Point b = PixelOf(view, hi);
    const int area = (std::abs(b.x - a.x) + 1) * (std::abs(b.y - a.y) + 1);
    EXPECT_GT(Changed(view, before, held, lo, hi), area * 9 / 10);
    EXPECT_EQ(Changed(view, before, held, {0.2f, 0.2f}, {0.5f, 0.5f}), 0);
    fInput.MouseUp();
    ASSERT_TRUE(RunUntil([&] { return Mesh()->GetNumShapes() == 1; }));
    Settle(0.3);
    ExpectColour(view, kInside, kWhite);
}

TEST_F(ShippedToolsWxTest, AFreehandDragShowsItsStrokeBeforeTheRelease)
{
    QuroGlobals::BackCol = kGrey;  // the stroke is blue
    QuroView* view = OpenDocumentAt(0);
    ASSERT_NE(view, nullptr);
    Tool("RV_Freehand");
    Settle(0.3);
    RV_BaseImage before;
    ASSERT_TRUE(Screenshot(&before));
    MoveTo(view, {-0.6f, 0.0f});
    fInput.MouseDown();
    Settle(0.1);
    for (float x = -0.5f; x <= 0.41f; x += 0.1f)
        MoveTo(view, {x, 0.0f});
    Settle(0.3);
    RV_BaseImage held;
    ASSERT_TRUE(Screenshot(&held));
    EXPECT_EQ(Mesh()->GetNumPoints(), 0);
    for (float x = -0.55f; x < 0.35f; x += 0.1f) {
        SCOPED_TRACE(x);
        EXPECT_GT(Changed(view, before, held, {x, -0.01f}, {x + 0.05f, 0.01f}), 0);
    }
    EXPECT_EQ(Changed(view, before, held, {-0.5f, -0.6f}, {0.4f, -0.3f}), 0);
    fInput.MouseUp();
    ASSERT_TRUE(RunUntil([&] { return Mesh()->GetNumPoints() >= 2; }));
}

// New documents open at their start frame with drawing locked away from frame 0: moving points works
// there, the drag shows the shape moving (not the pick's black picture), and the points are keyed.
TEST_F(ShippedToolsWxTest, APointDragAtTheStartFrameShowsTheShapeMovingAndKeysThePoints)
{
    QuroView* view = OpenDocumentAt(0);
    ASSERT_NE(view, nullptr);
    Tool("RV_DrawRectangle");
    MoveTo(view, kFrom);
    fInput.MouseDown();
    Settle(0.1);
    MoveTo(view, kTo);
    fInput.MouseUp();
    ASSERT_TRUE(RunUntil([&] { return Mesh()->GetNumShapes() == 1; }));
    std::vector<RV_Vector2> rest;
    for (int i = 0; i < 4; ++i)
        rest.push_back(Mesh()->GetPoint(i)->fPos);

    QuroDoc* doc = fWnd->Doc();
    const int start = std::max(doc->StartFrame(), 1);
    ASSERT_TRUE(QuroGlobals::DisableDrawingToolsNonZero);
    doc->SetCurFrame(start);
    fWnd->GetMainLayer()->SendMessage(kFrameChangedMsg);
    Mesh()->SelectAll();
    Tool("RV_TranslatePoints");
    view->DrawMe();
    Settle(0.3);
    RV_BaseImage before;
    ASSERT_TRUE(Screenshot(&before));
    const double brightness = Brightness(view, before);

    // Pressed on the right edge's corner point, dragged 0.2 units right and held there.
    MoveTo(view, {kTo.x, kTo.y});
    fInput.MouseDown();
    Settle(0.1);
    MoveTo(view, {kTo.x + 0.1f, kTo.y});
    MoveTo(view, {kTo.x + 0.2f, kTo.y});
    Settle(0.3);
    RV_BaseImage held;
    ASSERT_TRUE(Screenshot(&held));
    EXPECT_NEAR(Brightness(view, held), brightness, brightness * 0.2);
    // The strip the rectangle left and the strip it moved into both changed.
    EXPECT_GT(Changed(view, before, held, {kFrom.x + 0.03f, 0.2f}, {kFrom.x + 0.17f, 0.5f}), 100);
    EXPECT_GT(Changed(view, before, held, {kTo.x + 0.03f, 0.2f}, {kTo.x + 0.17f, 0.5f}), 100);
    ExpectColour(view, {RV_Vector2{kTo.x + 0.1f, 0.35f}}, kWhite);
    fInput.MouseUp();
    Settle(0.3);

    ExpectColour(view, {RV_Vector2{kTo.x + 0.1f, 0.35f}}, kWhite);
    ExpectColour(view, {RV_Vector2{kFrom.x + 0.1f, 0.35f}}, kBlue);
    for (int i = 0; i < 4; ++i) {
        M_Point* p = Mesh()->GetPoint(i);
        EXPECT_TRUE(p->fAnimPos.HasKey(start)) << i;
        EXPECT_NEAR(p->fAnimPos.GetValue(start).x, rest[i].x + 0.2f, 0.01f) << i;
        EXPECT_NEAR(p->fAnimPos.GetValue(0).x, rest[i].x, 0.001f) << i;
    }
}

// Overlapping outlined stars in the one layer: one selected point dragged with the button held, then
// every point, and the view dragged with the right button. After each move the screen around where
// the point or a star went changes; the move-to-pixels times are printed (medians), not checked.
TEST_F(ShippedToolsWxTest, AmongTwoHundredStarsADraggedPointAndAPanShowOnTheScreen)
{
    DragAndPanStars(200);
}

TEST_F(ShippedToolsWxTest, AmongTwoThousandStarsADraggedPointAndAPanShowOnTheScreen)
{
    DragAndPanStars(2000);
}

// The same in the checked-in document of ten layers of 200 stars (every point of the layers below
// selected, as the file keeps them): a drag of the top layer's points redraws only what changed
// however many layers lie under it.
TEST_F(ShippedToolsWxTest, AmongTenLayersOfStarsADraggedPointAndAPanShowOnTheScreen)
{
    DragAndPanStars(200, std::string(treepaths::SourceDir()) + "/bench/data/stars-2000.vlmr");
}

// The window figures of bench/README.md, run when VELMORA_HELD_MOVES is set (they take minutes and
// check nothing).
TEST_F(ShippedToolsWxTest, AmongTwoThousandStarsHeldMovesAloneAndAfterAPanTimed)
{
    if (!std::getenv("VELMORA_HELD_MOVES"))
        GTEST_SKIP() << "set VELMORA_HELD_MOVES=1 to time the held moves";
    TimeHeldMoves(2000, "");
}

TEST_F(ShippedToolsWxTest, AmongTenLayersOfStarsHeldMovesAloneAndAfterAPanTimed)
{
    if (!std::getenv("VELMORA_HELD_MOVES"))
        GTEST_SKIP() << "set VELMORA_HELD_MOVES=1 to time the held moves";
    TimeHeldMoves(200, std::string(treepaths::SourceDir()) + "/bench/data/stars-2000.vlmr");
}

// A bone posed with Manipulate Bones at frame 12: the shape bound to it turns with it while the
// button is held and stays turned, and the timeline shows the new keys at once.
TEST_F(ShippedToolsWxTest, PosingABoneAtFrame12TurnsTheBoundShapeLiveAndTheTimelineShowsTheKeys)
{
    OpenWindowWithTimeline();
    QuroDoc* doc = fWnd->Doc();
    ASSERT_NE(doc, nullptr);
    MainLayer* main = fWnd->GetMainLayer();
    auto* timeline = dynamic_cast<TimelineWnd*>(fWnd->TimelineWindow());
    ASSERT_NE(timeline, nullptr);
    // One root bone from the centre to (0.5, 0) and, inside its layer, a vector layer.
    auto* bones = new BoneLayer();
    doc->AddLayer(bones, true);
    M_Bone* bone = bones->Skeleton()->AddBone(0);
    bone->fLength = 0.5f;
    bone->fAnimPos.SetValue(0, RV_Vector2(0.0f, 0.0f));
    bone->fAnimAngle.SetValue(0, 0.0f);
    auto* bound = new MeshLayer();
    bones->AddLayer(bound, true);
    doc->SetSelLayer(bound);
    doc->SetCurFrame(0);
    main->SendMessage(kFrameChangedMsg);
    fWnd->SendMessage(kSelectedLayerChangedMsg);
    Settle(0.3);
    QuroView* view = main->CurView();
    ASSERT_NE(view, nullptr);

    Tool("RV_DrawRectangle");
    MoveTo(view, {0.2f, 0.2f});
    fInput.MouseDown();
    Settle(0.1);
    MoveTo(view, {0.45f, -0.2f});
    fInput.MouseUp();
    ASSERT_TRUE(RunUntil([&] { return bound->Mesh()->GetNumShapes() == 1; }));
    for (int i = 0; i < bound->Mesh()->GetNumPoints(); ++i)
        bound->Mesh()->GetPoint(i)->fParent = 0;

    doc->SetSelLayer(bones);
    fWnd->SendMessage(kSelectedLayerChangedMsg);
    doc->SetCurFrame(12);
    main->SendMessage(kFrameChangedMsg);
    Settle(0.3);
    Tool("RV_ManipulateBones");
    auto keyedAt = [&](int frame) {
        for (int row = 0; row < timeline->RowCount(); ++row) {
            if (timeline->KeyMark(row, frame) != 0)
                return true;
        }
        return false;
    };
    ASSERT_FALSE(keyedAt(12));
    const RV_Vector2 turned{0.15f, 0.3f};     // inside the shape once it has turned a quarter
    const RV_Vector2 unturned{0.3f, -0.15f};  // inside it before
    ExpectColour(view, {unturned}, kWhite);
    ExpectColour(view, {turned}, kBlue);

    // The tip dragged round a quarter turn, held there.
    MoveTo(view, {0.5f, 0.0f});
    fInput.MouseDown();
    Settle(0.1);
    MoveTo(view, {0.4f, 0.3f});
    MoveTo(view, {0.0f, 0.5f});
    Settle(0.3);
    ExpectColour(view, {turned}, kWhite);
    ExpectColour(view, {unturned}, kBlue);
    fInput.MouseUp();
    Settle(0.4);
    EXPECT_EQ(doc->CurFrame(), 12);
    ExpectColour(view, {turned}, kWhite);
    ExpectColour(view, {unturned}, kBlue);
    EXPECT_TRUE(bones->Skeleton()->GetBone(0)->fAnimAngle.HasKey(12));
    EXPECT_TRUE(RunUntil([&] { return keyedAt(0) && keyedAt(12); }));
}

// At frame 12 the shortcuts of the tools that add things are refused, and the status bar names
// what each would add: bones for Add Bone (whatever the drawing preference), points for the
// rectangle; the tool current before stays.
TEST_F(ShippedToolsWxTest, AtFrame12TheRefusalOfEachToolNamesWhatItWouldAdd)
{
    QuroView* view = OpenDocumentAt(12);
    ASSERT_NE(view, nullptr);
    QuroDoc* doc = fWnd->Doc();
    MainLayer* main = fWnd->GetMainLayer();
    const bool savedLock = QuroGlobals::DisableDrawingToolsNonZero;
    struct Case {
        bool boneLayer;
        bool lock;
        char key;
        const char* named;
    };
    const Case cases[] = {{true, true, 'b', "add or delete bones"},
                          {true, false, 'b', "add or delete bones"},
                          {false, true, 'm', "add or delete points"}};
    auto* bones = new BoneLayer();
    doc->AddLayer(bones, true);
    QuroLayer* vector = doc->Layer(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        QuroGlobals::DisableDrawingToolsNonZero = c.lock;
        doc->SetSelLayer(c.boneLayer ? static_cast<QuroLayer*>(bones) : vector);
        fWnd->SendMessage(kSelectedLayerChangedMsg);
        Settle(0.3);
        Tool(c.boneLayer ? "RV_SelectBone" : "RV_SelectPoints");
        const std::string before = static_cast<const char*>(main->CurTool()->fTableName);
        MoveTo(view, {0.0f, 0.0f});
        fInput.Char(c.key);
        Settle(0.5);
        EXPECT_EQ(std::string(static_cast<const char*>(main->CurTool()->fTableName)), before);
        const std::string status = static_cast<const char*>(main->GetStatusBar()->TextLeft());
        EXPECT_NE(status.find(c.named), std::string::npos) << status;
    }
    QuroGlobals::DisableDrawingToolsNonZero = savedLock;
}

}  // namespace shipped_tools_wx_test
