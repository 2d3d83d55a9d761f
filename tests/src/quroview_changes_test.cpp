// The editing view's redraws of what changed (QuroView::DrawChanges and the layers' held-move
// notes), driven through the point tool and the right-button pan with real mouse events on the
// headless backend: part redraws of a point drag, a whole-layer drag and a pan show what a view
// drawing everything shows, in one view or two, across an undo and changed widths; and held moves
// over many stars build each move on what was kept, comparing no layer whole again.
#include "src/quroview.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_filestream.h"
#include "tests/common/strewn_stars.h"
#include "tests/common/tree_paths.h"
#include "tests/src/shipped_tools_fixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// Overlapping outlined stars, some translucent, one over the view's edge, for the part redraws of
// a point drag and a pan: a grid of `side` x `side` over the middle of the view.
static void AddStars(M_Mesh* mesh, int side)
{
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            const float cx = -0.75f + 1.5f * static_cast<float>(column) / static_cast<float>(side - 1) +
                             (row == 1 && column == side - 1 ? 0.3f : 0.0f);
            const float cy = -0.75f + 1.5f * static_cast<float>(row) / static_cast<float>(side - 1);
            const int first = mesh->GetNumCurves();
            M_Curve* curve = mesh->AddCurve();
            for (int k = 0; k < 10; ++k) {
                const float angle = 6.2831855f * static_cast<float>(k) / 10.0f;
                const float r = (k & 1) ? 0.1f : 0.24f;
                curve->AddPoint(
                    mesh->NewPoint(RV_Vector2(cx + r * std::sin(angle), cy + r * std::cos(angle)), 0), k, 0);
                curve->SetCurvature(k, (row + column) % 3 == 0 ? 0.3f : 0.0f, 0);
            }
            curve->fClosed = true;
            auto* shape = new M_Shape(0);
            for (int k = 0; k < 10; ++k)
                shape->AddEdge(first, k, 0);
            shape->fHasFill = true;
            shape->fHasOutline = true;
            shape->fMyStyle.fDefineFillCol = true;
            const uint8_t alpha = (row + column) % 2 ? 128 : 255;
            shape->fMyStyle.fFillCol.SetValue(
                0, rgb_color{static_cast<uint8_t>(40 * row), static_cast<uint8_t>(200 - 30 * column), 90,
                             alpha});
            shape->fMyStyle.fDefineLineWidth = true;
            shape->fMyStyle.fLineWidth = 0.004f * static_cast<float>(1 + (row + column) % 3);
            shape->SetCurFrame(0);
            mesh->AddShape(shape);
        }
    }
}

// Points on no curve and a curve of one point (no segment) near each edge of the view, where a
// pan's strips and a drag's damage reach them: their markers are found without a curve's bounds.
static void AddLoosePoints(M_Mesh* mesh)
{
    for (const RV_Vector2& at :
         {RV_Vector2(-0.97f, 0.05f), RV_Vector2(0.02f, 0.97f), RV_Vector2(0.96f, -0.4f)})
        mesh->NewPoint(at, 0);
    mesh->AddCurve()->AddPoint(mesh->NewPoint(RV_Vector2(-0.45f, -0.97f), 0), 0, 0);
    mesh->AddCurve()->AddPoint(mesh->NewPoint(RV_Vector2(0.3f, -0.1f), 0), 0, 0);
}

// The part redraws' scenes: the edited layer alone, and over two more layers of overlapping stars
// whose points are all selected, as a document's other layers keep their selections (one layer
// translucent, one moved), so that a redraw crosses every layer.
class HeldDragTest : public ShippedToolsTest {
protected:
    void OpenWithEveryPointSelected(float zoom);
    void DragEveryPointFromTheMiddle();
    // Star 5's tip (point 50) pressed with the left button and moved by each step in turn (window
    // pixels): after every move the window shows what a view drawing the document read back from
    // its saved text from nothing shows. Released after the tip moved; then the same of a fresh
    // view of the document.
    void DragTheTipThrough(std::initializer_list<RV_Point> moves)
    {
        M_Point* tip = Mesh()->GetPoint(50);
        RV_Point at;
        fView->Graphics()->WorldToScreen(tip->fPos, at);
        fBackend.MouseDown(fWnd, at, 1, 0);
        const RV_Vector2 pressed = tip->fPos;
        for (const RV_Point& move : moves) {
            at = RV_Point(at.x + move.x, at.y + move.y);
            fBackend.MouseMove(fWnd, at, 0);
            EXPECT_EQ(DifferFromAFreshView(CopyAsItIs().get()), 0) << at.x << " " << at.y;
        }
        EXPECT_NE(tip->fPos.x, pressed.x);
        fBackend.MouseUp(fWnd, at, 1, 0);
        EXPECT_EQ(DifferFromAFreshView(), 0);
    }
};

class PartRedrawTest : public HeldDragTest, public ::testing::WithParamInterface<bool> {
protected:
    // With `overACopy` the second view draws the document read back from its saved text, so that
    // nothing but the pan draws the document's layers between its moves. With a `zoom` both views
    // show the document at that scale. `oddPixels` a move may show otherwise: spans made at one
    // place and moved by whole pixels may differ by the odd edge pixel from those made at the
    // other (see MeshLayerSpans), which only a view of its own spans, over a copy, shows.
    int PanLikeAWholeRedraw(const std::vector<RV_Point>& moves, bool overACopy = false, float zoom = 0.0f,
                            int oddPixels = 0);
    void DragTheLayer(bool allButOne);
    void SetUp() override
    {
        ShippedToolsTest::SetUp();
        for (int k = 0; GetParam() && k < 2; ++k) {
            auto* below = new MeshLayer();
            AddStars(below->Mesh(), k == 0 ? 3 : 5);
            below->Mesh()->SelectAll();
            if (k == 0)
                below->fAlpha.SetValue(0, 0.6f);
            else
                below->fTranslation.SetValue(0, RV_Vector3(0.13f, -0.07f, 0.0f));
            fDoc->InsertLayer(below, fLayer, false, true);
            below->SetCurFrame(fDoc->CurFrame());
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Scenes, PartRedrawTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("OverTwoLayers") : std::string("OneLayer");
                         });

// While a point is dragged among overlapping stars (the frame-zero border on), only what changed
// is drawn again; after every move, near the middle and near the view's edge, small moves and one
// past most of the view, the window shows what a second view drawing everything shows.
TEST_P(PartRedrawTest, APointDragShowsWhatAWholeRedrawShows)
{
    QuroGlobals::MarkZero = true;
    AddStars(Mesh(), 4);
    AddLoosePoints(Mesh());
    OpenView();
    RV_Wnd* dragged = fWnd;
    auto* whole = new QuroView(RV_Rect(0, 0, 479, 479), fDoc.get(), 0, false);
    Host(whole, RV_Rect(700, 100, 1179, 579));
    RV_Wnd* wholeWnd = fWnd;
    fWnd = dragged;
    whole->InitBackground();
    Use("RV_TranslatePoints");
    whole->SetCurTool(Tool("RV_TranslatePoints"));
    auto sameAsWhole = [&] {
        whole->SetViewZoom(fView->ViewZoom());
        whole->SetViewOffset(fView->ViewOffset().x, fView->ViewOffset().y);
        whole->DrawMe();
        const Screen a = Shown();
        const Screen b = ShownIn(wholeWnd);
        return a.Changed(b, RV_Rect(0, 0, 479, 479));
    };
    // The tip of a star in the middle (shared by no other), then one by the top-left corner.
    for (int star : {5, 12}) {
        SCOPED_TRACE(star);
        Mesh()->SelectNone();
        M_Point* tip = Mesh()->GetPoint(10 * star);
        tip->fSelected = true;
        fView->DrawMe();
        RV_Point at;
        fView->Graphics()->WorldToScreen(tip->fPos, at);
        fBackend.MouseDown(fWnd, at, 1, 0);
        const RV_Vector2 pressed = tip->fPos;
        const int parts = fView->PartDraws();
        for (const RV_Point& move : {RV_Point(4, 0), RV_Point(9, 3), RV_Point(-14, 20), RV_Point(-60, -70),
                                     RV_Point(300, 200), RV_Point(1, 1)}) {
            at = RV_Point(at.x + move.x, at.y + move.y);
            fBackend.MouseMove(fWnd, at, 0);
            EXPECT_EQ(sameAsWhole(), 0) << at.x << " " << at.y;
        }
        // The moves redrew only what changed (the long one may draw everything).
        EXPECT_GE(fView->PartDraws() - parts, 5);
        EXPECT_NE(tip->fPos.x, pressed.x);
        fBackend.MouseUp(fWnd, at, 1, 0);
        EXPECT_EQ(sameAsWhole(), 0);
    }
    EXPECT_EQ(Console(), "");
    QuroGlobals::MarkZero = false;
}

// Points of star 6 with line widths of their own, and a dead end on star 9.
static void GiveStarsWidthsAndADeadEnd(M_Mesh* mesh)
{
    for (int k = 0; k < 10; ++k)
        mesh->GetPoint(60 + k)->fWidth.SetValue(0, 0.003f * static_cast<float>(1 + k % 4));
    mesh->GetPoint(93)->fDeadEnd = true;
}

// Every point dragged at once (the whole layer), or all but one star's: the shapes' and lines' kept
// pixels move with them, and after every move the window shows what a view drawing everything from
// nothing shows. That view draws a copy read back from the saved text, so that the dragged layer's
// own draws follow one another as in the window: with every point selected each move paints the
// stars from what the layer kept, the one over the view's edge drawn again where it comes back in.
void PartRedrawTest::DragTheLayer(bool allButOne)
{
    QuroGlobals::MarkZero = true;
    AddStars(Mesh(), 4);
    GiveStarsWidthsAndADeadEnd(Mesh());
    Mesh()->SelectAll();
    for (int k = 0; allButOne && k < 10; ++k)
        Mesh()->GetPoint(k)->fSelected = false;
    OpenView();
    Use("RV_TranslatePoints");
    const int64_t moved = fLayer->Counts().movedShapes;
    DragTheTipThrough({RV_Point(4, 0), RV_Point(9, 3), RV_Point(-14, 20), RV_Point(-4, 0), RV_Point(1, 1),
                       RV_Point(60, -5), RV_Point(-60, 5), RV_Point(3, 0), RV_Point(0, 0),
                       RV_Point(-3, -21)});
    if (!allButOne) {
        EXPECT_GT(fLayer->Counts().movedShapes, moved);
    }
    EXPECT_EQ(Console(), "");
    QuroGlobals::MarkZero = false;
}

TEST_P(PartRedrawTest, AWholeLayerDragShowsWhatAFreshViewShows)
{
    DragTheLayer(false);
}

TEST_P(PartRedrawTest, ADragOfMostOfTheLayerShowsWhatAFreshViewShows)
{
    DragTheLayer(true);
}

// Two views of one document: a drag of every point held in either, and the other view drawn after
// each move, both show what a view over a copy read back from the saved text shows. Each view
// keeps its own notes of each vector layer it draws, dropped at its next draw once the layer went.
// A held drag of every point of a layer alone in the view moves the picture kept of it by whole
// pixels instead of drawing it, while the layer's cache says that picture stands for a draw: after
// every move the window shows what a view drawing the document read back from its saved text from
// nothing shows, at two view scales and after a pan. The last moves take the stars to the view's
// edge, from where each move of the drag draws everything, and back.
struct LayerPictureCase {
    const char* name;
    float zoom;
    bool panFirst;
};

class LayerPictureTest : public HeldDragTest, public ::testing::WithParamInterface<LayerPictureCase> {};

INSTANTIATE_TEST_SUITE_P(Scales, LayerPictureTest,
                         ::testing::Values(LayerPictureCase{"Zoom06", 0.6f, false},
                                           LayerPictureCase{"Zoom045", 0.45f, false},
                                           LayerPictureCase{"Zoom06AfterAPan", 0.6f, true}),
                         [](const ::testing::TestParamInfo<LayerPictureCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(LayerPictureTest, AWholeLayerDragMovesWhatWasKeptAndShowsWhatAFreshViewShows)
{
    QuroGlobals::MarkZero = true;
    AddStars(Mesh(), 4);
    GiveStarsWidthsAndADeadEnd(Mesh());
    Mesh()->SelectAll();
    OpenView();
    fView->SetViewZoom(GetParam().zoom);
    Use("RV_TranslatePoints");
    fView->DrawMe();
    if (GetParam().panFirst) {
        RV_Point at(200, 260);
        fBackend.MouseDown(fWnd, at, 2, 0);
        for (int i = 0; i < 4; ++i) {
            at = RV_Point(at.x + 3, at.y - 2);
            fBackend.MouseMove(fWnd, at, 0);
        }
        fBackend.MouseUp(fWnd, at, 2, 0);
    }
    const int moved = fView->LayerPictureMoves();
    DragTheTipThrough({RV_Point(4, 0), RV_Point(9, 3), RV_Point(-14, 20), RV_Point(-4, 0), RV_Point(1, 1),
                       RV_Point(3, 0), RV_Point(0, 0), RV_Point(2, -1), RV_Point(-3, -21), RV_Point(120, 0),
                       RV_Point(-120, 0)});
    // Most moves moved the kept picture: not the first two (which draw everything and keep), nor
    // the last two, from the edge on.
    EXPECT_GE(fView->LayerPictureMoves() - moved, 6);
    EXPECT_EQ(Console(), "");
    QuroGlobals::MarkZero = false;
}

// Stars strewn across every edge of the view and beyond it, every point dragged at once: each move
// moves the kept picture, draws again what came into view and the bands by the edges, and the
// markers that round to another pixel than the points' move (among 6,000 points some do), and
// after every move the window shows what a view drawing the document read back from its saved text
// from nothing shows. Runs along each axis both ways and slanted, at two view scales.
class LayerPictureEdgeTest : public HeldDragTest, public ::testing::WithParamInterface<LayerPictureCase> {};

INSTANTIATE_TEST_SUITE_P(Scales, LayerPictureEdgeTest,
                         ::testing::Values(LayerPictureCase{"Zoom085", 0.85f, false},
                                           LayerPictureCase{"Zoom07", 0.7f, false},
                                           LayerPictureCase{"Zoom055", 0.55f, false}),
                         [](const ::testing::TestParamInfo<LayerPictureCase>& info) {
                             return std::string(info.param.name);
                         });

// Every point of the layer, selected, pressed at the point nearest the view's middle and dragged
// along each axis both ways and slanted: after every move the window shows what a view drawing the
// document read back from its saved text from nothing shows, and every move but the first two
// moved the kept picture.
void HeldDragTest::OpenWithEveryPointSelected(float zoom)
{
    QuroGlobals::MarkZero = true;
    Mesh()->SelectAll();
    OpenView();
    fView->SetViewZoom(zoom);
    Use("RV_TranslatePoints");
    fView->DrawMe();
}

void HeldDragTest::DragEveryPointFromTheMiddle()
{
    // Pressed on the point nearest the view's middle.
    RV_Point at;
    int nearest = -1;
    for (int i = 0, best = INT32_MAX; i < Mesh()->GetNumPoints(); ++i) {
        RV_Point p;
        fView->Graphics()->WorldToScreen(Mesh()->GetPoint(i)->fPos, p);
        const int d = std::abs(p.x - 240) + std::abs(p.y - 240);
        if (d < best) {
            best = d;
            nearest = i;
            at = p;
        }
    }
    ASSERT_GE(nearest, 0);
    const RV_Vector2 pressed = Mesh()->GetPoint(nearest)->fPos;
    const int moved = fView->LayerPictureMoves();
    fBackend.MouseDown(fWnd, at, 1, 0);
    int moves = 0;
    for (const RV_Point& step : {RV_Point(4, 0), RV_Point(0, 3), RV_Point(-5, 0), RV_Point(0, -4),
                                 RV_Point(2, -1), RV_Point(-3, 2)}) {
        for (int k = 0; k < 3; ++k, ++moves) {
            at = RV_Point(at.x + step.x, at.y + step.y);
            fBackend.MouseMove(fWnd, at, 0);
            EXPECT_EQ(DifferFromAFreshView(CopyAsItIs().get()), 0) << at.x << " " << at.y;
        }
    }
    EXPECT_NE(Mesh()->GetPoint(nearest)->fPos.x, pressed.x);
    // Every move but the first two (which draw everything, then keep) moved the kept picture.
    EXPECT_GE(fView->LayerPictureMoves() - moved, moves - 2);
    fBackend.MouseUp(fWnd, at, 1, 0);
    EXPECT_EQ(DifferFromAFreshView(), 0);
    EXPECT_EQ(Console(), "");
    QuroGlobals::MarkZero = false;
}

TEST_P(LayerPictureEdgeTest, AWholeLayerDragOverTheEdgesMovesWhatWasKeptAndShowsWhatAFreshViewShows)
{
    strewnstars::Add(Mesh(), 600, 1.0f);
    OpenWithEveryPointSelected(GetParam().zoom);
    DragEveryPointFromTheMiddle();
}

// Small filled triangles without an outline (their segments hidden, so nothing but their spans and
// the markers is drawn), every point dragged, with the document's camera in 3D as the window has
// it: the view's matrix then divides every place by one w other than 1. Each triangle's first
// point lies within float noise of a half pixel, so that the drag's moves take some markers to
// another pixel than the points' whole move: those must be found under that w too.
class LayerPictureMarkerTest : public HeldDragTest, public ::testing::WithParamInterface<float> {};

INSTANTIATE_TEST_SUITE_P(Scales, LayerPictureMarkerTest, ::testing::Values(0.55f, 0.8f, 0.9f),
                         [](const ::testing::TestParamInfo<float>& info) {
                             return "Zoom" + std::to_string(static_cast<int>(info.param * 100.0f + 0.5f));
                         });

TEST_P(LayerPictureMarkerTest, AWholeLayerDragInPerspectiveShowsEveryMarkerWhereAFreshViewDoes)
{
    fDoc->SetAllow3D(true);
    uint32_t seed = 252;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    constexpr int kTriangles = 6000;
    for (int i = 0; i < kTriangles; ++i) {
        const int c = Mesh()->GetNumCurves();
        M_Curve* curve = Mesh()->AddCurve();
        const float x = 2.8f * next() - 1.4f;
        const float y = 2.8f * next() - 1.4f;
        for (int k = 0; k < 3; ++k) {
            const float dx = 0.02f * next();
            curve->AddPoint(Mesh()->NewPoint(RV_Vector2(x + dx, y + 0.02f * next()), 0), k, 0);
            curve->SetCurvature(k, 0.0f, 0);
            curve->SetSegmentOn(k, false);
        }
        curve->fClosed = true;
        auto* shape = new M_Shape(0);
        for (int k = 0; k < 3; ++k)
            shape->AddEdge(c, k, 0);
        shape->fHasFill = true;
        shape->fHasOutline = false;
        shape->SetCurFrame(0);
        Mesh()->AddShape(shape);
    }
    OpenWithEveryPointSelected(GetParam());
    // Each triangle's first point where its marker's place lies within float noise of a half pixel
    // on both axes, as the view's matrix and the layer's take it: the drag's moves in floats then
    // take some of them to the other side.
    RV_Matrix pixelFromLayer = fView->Graphics()->CurrentTransform();
    RV_Matrix parentFromLayer;
    fLayer->GetLayerTransform(0, &parentFromLayer, fDoc.get());
    pixelFromLayer.Multiply(parentFromLayer);
    const float* m = pixelFromLayer.m;
    const float w = m[15];
    ASSERT_NE(w, 1.0f);
    // The place on one axis (its row of the matrix: a, b, c) moved onto the half of its pixel.
    auto ontoHalf = [w](float a, float b, float c, float along, float across) {
        const float sum = a * along + b * across + c;
        return along + ((std::floor(sum / w) + 0.5f) * w - sum) / a;
    };
    for (int i = 0; i < kTriangles; ++i) {
        M_Point* p = Mesh()->GetPoint(3 * i);
        const float x = ontoHalf(m[0], m[4], m[12], p->fPos.x, p->fPos.y);
        const float y = ontoHalf(m[5], m[1], m[13], p->fPos.y, x);
        p->SetPos(RV_Vector2(x, y), 0);
    }
    fView->DrawMe();
    DragEveryPointFromTheMiddle();
}

TEST_P(PartRedrawTest, TwoViewsOfOneDocumentBothShowADragInEither)
{
    AddStars(Mesh(), 4);
    Mesh()->SelectAll();
    OpenView();
    QuroView* first = fView;
    RV_Wnd* firstWnd = fWnd;
    auto* second = new QuroView(RV_Rect(0, 0, 479, 479), fDoc.get(), 0, false);
    Host(second, RV_Rect(1300, 100, 1779, 579));
    RV_Wnd* secondWnd = fWnd;
    second->InitBackground();
    second->SetViewZoom(1.0f);
    second->DrawMe();
    fView = first;
    fWnd = firstWnd;
    Use("RV_TranslatePoints");
    second->SetCurTool(Tool("RV_TranslatePoints"));
    const size_t layers = static_cast<size_t>(fDoc->CountLayers());
    EXPECT_EQ(first->LayerCaches().Count(), layers);
    EXPECT_EQ(second->LayerCaches().Count(), layers);
    struct Pair {
        QuroView* view;
        RV_Wnd* wnd;
    };
    const Pair views[2] = {{first, firstWnd}, {second, secondWnd}};
    for (int dragged = 0; dragged < 2; ++dragged) {
        SCOPED_TRACE(dragged == 0 ? "dragged in the first" : "dragged in the second");
        const Pair& in = views[dragged];
        const Pair& other = views[1 - dragged];
        fView = in.view;
        fWnd = in.wnd;
        in.view->DrawMe();
        RV_Point at;
        in.view->Graphics()->WorldToScreen(Mesh()->GetPoint(50)->fPos, at);
        fBackend.MouseDown(in.wnd, at, 1, 0);
        for (const RV_Point& move : {RV_Point(4, 0), RV_Point(9, 3), RV_Point(-14, 20), RV_Point(1, 1)}) {
            at = RV_Point(at.x + move.x, at.y + move.y);
            fBackend.MouseMove(in.wnd, at, 0);
            other.view->DrawMe();
            EXPECT_EQ(DifferFromAFreshView(CopyAsItIs().get()), 0) << "dragged view, " << at.x << " " << at.y;
            fView = other.view;
            fWnd = other.wnd;
            EXPECT_EQ(DifferFromAFreshView(CopyAsItIs().get()), 0) << "other view, " << at.x << " " << at.y;
            fView = in.view;
            fWnd = in.wnd;
        }
        fBackend.MouseUp(in.wnd, at, 1, 0);
    }
    // A layer gone: each view drops what it kept of it at its next draw.
    QuroLayer* below = fDoc->CountLayers() > 1 ? fDoc->Layer(0) : nullptr;
    if (below) {
        fDoc->RemoveLayer(below, true);
        delete below;
        first->DrawMe();
        second->DrawMe();
        EXPECT_EQ(first->LayerCaches().Count(), layers - 1);
        EXPECT_EQ(second->LayerCaches().Count(), layers - 1);
    }
    fView = first;
    fWnd = firstWnd;
    EXPECT_EQ(Console(), "");
}

// Ctrl+Z while a pan or a drag of the point tool is held: the history brings back the layers
// behind the move's back (the stars' fills recoloured before it, and the drag's own step), and
// the next moves show the restored document, as a fresh view does, and leave its points alone.
TEST_P(PartRedrawTest, AnUndoWhileAMoveIsHeldShowsTheRestoredDocument)
{
    constexpr uint32_t kRecoloured = 0xfa1414;
    AddStars(Mesh(), 4);
    OpenView();
    Use("RV_TranslatePoints");
    struct Case {
        const char* what;
        int button;
        bool everyPoint;
    };
    for (const Case& c : {Case{"pan", 2, false}, Case{"one point", 1, false}, Case{"every point", 1, true}}) {
        SCOPED_TRACE(c.what);
        Mesh()->SelectNone();
        if (c.everyPoint)
            Mesh()->SelectAll();
        fDoc->PrepUndo(fLayer);
        for (int i = 0; i < Mesh()->GetNumShapes(); ++i)
            Mesh()->GetShape(i)->fMyStyle.fFillCol.SetValue(0, rgb_color{250, 20, 20, 255});
        fLayer->SetCurFrame(fDoc->CurFrame());
        fView->DrawMe();
        ASSERT_GT(Shown().Count(kRecoloured), 0);
        RV_Point at;
        fView->Graphics()->WorldToScreen(Mesh()->GetPoint(50)->fPos, at);
        std::vector<RV_Vector2> pressed;
        for (int i = 0; i < Mesh()->GetNumPoints(); ++i)
            pressed.push_back(Mesh()->GetPoint(i)->fPos);
        fBackend.MouseDown(fWnd, at, c.button, 0);
        for (int k = 0; k < 3; ++k) {
            at = RV_Point(at.x + 3, at.y);
            fBackend.MouseMove(fWnd, at, 0);
        }
        while (fDoc->IsUndoable())
            fDoc->Undo();
        // As the undo command does.
        fView->DrawMe();
        // (A whole draw in the middle of a pan may differ from a fresh one by the odd edge pixel:
        // the pan's offset is not a whole number in floats.)
        EXPECT_EQ(Shown().Count(kRecoloured), 0);
        for (int k = 0; k < 3; ++k) {
            at = RV_Point(at.x + 3, at.y);
            fBackend.MouseMove(fWnd, at, 0);
            EXPECT_EQ(DifferFromAFreshView(CopyAsItIs().get()), 0) << "move " << k;
        }
        fBackend.MouseUp(fWnd, at, c.button, 0);
        EXPECT_EQ(DifferFromAFreshView(CopyAsItIs().get()), 0);
        // The document's own points are where they were at the press, not only drawn alike.
        ASSERT_EQ(static_cast<size_t>(Mesh()->GetNumPoints()), pressed.size());
        for (size_t i = 0; i < pressed.size(); ++i) {
            EXPECT_NEAR(Mesh()->GetPoint(static_cast<int>(i))->fPos.x, pressed[i].x, 1e-4) << i;
            EXPECT_NEAR(Mesh()->GetPoint(static_cast<int>(i))->fPos.y, pressed[i].y, 1e-4) << i;
        }
    }
}

// A point's width or a dead end changed between two draws with nothing moved, alone (a part
// redraw) and with a zoom (a whole draw): the next draw shows it at once, in the artwork and its
// editing marks alike.
TEST_P(PartRedrawTest, AWidthOrADeadEndChangedBetweenDrawsShowsAtOnce)
{
    AddStars(Mesh(), 4);
    GiveStarsWidthsAndADeadEnd(Mesh());
    OpenView();
    Use("RV_TranslatePoints");
    fView->DrawMe();
    ASSERT_EQ(DifferFromAFreshView(), 0);
    for (const float zoom : {1.0f, 1.25f, 1.0f}) {
        for (int change = 0; change < 2; ++change) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << (change ? ", a dead end" : ", a width"));
            if (change == 0) {
                M_Point* point = Mesh()->GetPoint(62);
                point->fWidth.SetValue(0, point->fWidth.value > 0.02f ? 0.005f : 0.03f);
            } else {
                Mesh()->GetPoint(93)->fDeadEnd = !Mesh()->GetPoint(93)->fDeadEnd;
                Mesh()->GetPoint(71)->fDeadEnd = !Mesh()->GetPoint(71)->fDeadEnd;
            }
            fView->SetViewZoom(zoom);
            fView->DrawMe();
            EXPECT_EQ(DifferFromAFreshView(CopyAsItIs().get()), 0);
        }
    }
    EXPECT_EQ(Console(), "");
}

// A pan with the right button by whole pixels, each move checked against a second view drawing
// everything at the same offset; the number of moves drawn in part.
int PartRedrawTest::PanLikeAWholeRedraw(const std::vector<RV_Point>& moves, bool overACopy, float zoom,
                                        int oddPixels)
{
    OpenView();
    if (zoom > 0.0f)
        fView->SetViewZoom(zoom);
    RV_Wnd* panned = fWnd;
    const std::unique_ptr<QuroDoc> copy = overACopy ? CopyAsItIs() : nullptr;
    auto* whole = new QuroView(RV_Rect(0, 0, 479, 479), copy ? copy.get() : fDoc.get(), 0, false);
    Host(whole, RV_Rect(700, 100, 1179, 579));
    RV_Wnd* wholeWnd = fWnd;
    fWnd = panned;
    whole->InitBackground();
    Use("RV_TranslatePoints");
    whole->SetCurTool(Tool("RV_TranslatePoints"));
    RV_Point at(240, 240);
    fBackend.MouseDown(fWnd, at, 2, 0);
    const int parts = fView->PartDraws();
    for (const RV_Point& move : moves) {
        at = RV_Point(at.x + move.x, at.y + move.y);
        fBackend.MouseMove(fWnd, at, 0);
        EXPECT_TRUE(fView->IsNavigating());
        whole->SetViewZoom(fView->ViewZoom());
        whole->SetViewOffset(fView->ViewOffset().x, fView->ViewOffset().y);
        whole->DrawMe();
        EXPECT_LE(Shown().Changed(ShownIn(wholeWnd), RV_Rect(0, 0, 479, 479)), oddPixels)
            << at.x << " " << at.y;
    }
    fBackend.MouseUp(fWnd, at, 2, 0);
    return fView->PartDraws() - parts;
}

// A pan in every direction (and back to where it began) over the grid of stars: the press drew
// and kept the picture, so the first move draws only what came into view, as the others do; the
// move by nothing draws nothing, the one past a quarter of the view all.
TEST_P(PartRedrawTest, APanShowsWhatAWholeRedrawAtTheSameOffsetShows)
{
    QuroGlobals::MarkZero = true;
    AddStars(Mesh(), 4);
    AddLoosePoints(Mesh());
    Mesh()->GetPoint(0)->fSelected = true;
    EXPECT_EQ(PanLikeAWholeRedraw({RV_Point(3, 0), RV_Point(0, -5), RV_Point(-7, 4), RV_Point(40, 30),
                                   RV_Point(-36, -29), RV_Point(0, 0), RV_Point(300, 0)}),
              5);
    QuroGlobals::MarkZero = false;
}

// The point tool's box round one star's points, panned from the middle of the view out over its
// left edge and back: the moves whose strips meet the box's outline draw it again there, and those
// whose strips miss it leave it as the kept picture has it. Checked against a view over the same
// document, and over a copy, so that between the pan's moves nothing else draws its layers and
// each move paints what the one before kept, moved along.
TEST_P(PartRedrawTest, APanOfTheToolsBoxOverTheEdgeShowsWhatAWholeRedrawShows)
{
    AddStars(Mesh(), 4);
    Mesh()->SelectNone();
    for (int i = 50; i < 60; ++i)  // the second star of the second row
        Mesh()->GetPoint(i)->fSelected = true;
    std::vector<RV_Point> moves(6, RV_Point(-40, 0));
    moves.insert(moves.end(), 6, RV_Point(40, 0));
    for (bool overACopy : {false, true}) {
        SCOPED_TRACE(overACopy ? "over a copy" : "over the document");
        EXPECT_EQ(PanLikeAWholeRedraw(moves, overACopy), static_cast<int>(moves.size()));
    }
}

// Over the grid of stars, some of them over the view's edges, and points on no curve by every
// edge: runs of moves along each axis both ways and slanted, by one pixel and by many, at three
// view scales, checked against a view over a copy, so that nothing but the pan draws the layers
// between its moves and each move builds on what the one before kept. At the largest scale a
// star's arm lies wholly beyond the right edge in rows where its tip lies inside, until the pan
// brings it in. With the layer alone in the view every move moves the artwork the press kept and
// draws the stars only where they came into view, the editing marks over it in the strips; over
// the two layers below, whose spans show the odd pixel, the strips are drawn whole.
TEST_P(PartRedrawTest, APanOverACopyShowsWhatAFreshViewShowsAtEachMove)
{
    AddStars(Mesh(), 4);
    AddLoosePoints(Mesh());
    Mesh()->GetPoint(12)->fSelected = true;
    std::vector<RV_Point> moves;
    for (const RV_Point& step : {RV_Point(1, 0), RV_Point(0, -1), RV_Point(-30, 0), RV_Point(0, 25),
                                 RV_Point(-7, -9), RV_Point(40, 3), RV_Point(2, -1), RV_Point(-1, 2)})
        moves.insert(moves.end(), 3, step);
    for (float zoom : {1.0f, 0.55f, 1.6f}) {
        SCOPED_TRACE(zoom);
        const int64_t moved = fLayer->Counts().movedShapes;
        EXPECT_EQ(PanLikeAWholeRedraw(moves, true, zoom, GetParam() ? 1 : 0), static_cast<int>(moves.size()));
        EXPECT_GT(fLayer->Counts().movedShapes, moved);
        EXPECT_EQ(fView->ArtworkMoves(), GetParam() ? 0 : static_cast<int>(moves.size()));
    }
}

// The camera frame's sides, drawn with a pen 3 pixels wide whose squares are left out by their
// centre by the view's edges, brought in over the left and the top edge by a few pixels a move and
// taken out again, at two view scales: over the artwork the press kept, the bands by the edges
// where only the marks are drawn are narrower than those that draw the layers.
TEST_P(PartRedrawTest, APanBringingTheCameraFrameInShowsWhatAFreshViewShowsAtEachMove)
{
    if (GetParam())
        GTEST_SKIP()
            << "only the edited layer drawn alone keeps its artwork apart, which the narrower bands need";
    AddStars(Mesh(), 4);
    for (float zoom : {1.5f, 2.0f}) {
        SCOPED_TRACE(zoom);
        OpenView();
        fView->SetViewZoom(zoom);
        fView->DrawMe();
        RV_Point corner;
        ASSERT_TRUE(fView->Graphics()->WorldToScreen(RV_Vector2(-fDoc->AspectRatio(), 1.0f), corner));
        // From beyond the edge to well inside it, a side's pixel at each step of the way.
        ASSERT_LT(corner.x, -6);
        ASSERT_LT(corner.y, -6);
        std::vector<RV_Point> moves;
        for (int x = corner.x; x < 12; x += 3)
            moves.emplace_back(3, 0);
        for (int y = corner.y; y < 12; y += 2)
            moves.emplace_back(0, 2);
        const size_t in = moves.size();
        for (size_t i = 0; i < in; ++i)
            moves.emplace_back(-moves[i].x, -moves[i].y);
        EXPECT_EQ(PanLikeAWholeRedraw(moves, true, zoom), static_cast<int>(moves.size()));
        EXPECT_EQ(fView->ArtworkMoves(), static_cast<int>(moves.size()));
    }
}

// Over stars strewn across every edge of the view, whose outlines' construction lines leave it
// slanted, runs of moves along each axis both ways and slanted.
TEST_P(PartRedrawTest, APanOverStarsAcrossTheEdgesShowsWhatAWholeRedrawShows)
{
    strewnstars::Add(Mesh(), 600, 1.0f);
    std::vector<RV_Point> moves;
    for (const RV_Point& step :
         {RV_Point(4, 0), RV_Point(0, 3), RV_Point(-5, 0), RV_Point(0, -4), RV_Point(2, -1)})
        moves.insert(moves.end(), 3, step);
    const int64_t moved = fLayer->Counts().movedShapes;
    EXPECT_EQ(PanLikeAWholeRedraw(moves), static_cast<int>(moves.size()));
    // The shapes in the strips were painted from their kept spans, moved along with the view.
    EXPECT_GT(fLayer->Counts().movedShapes, moved);
}

// The curves' lengths and profile links, and the first selected shape for its highlight, are
// worked out once a view's draw (the artwork's pass, not again for the editing marks after it)
// and not at all for a pan's strips, which nothing of the layers changed before, unless another
// draw of the layer came between. Over stars whose construction curves draw along other curves as
// profiles, one of them selected, at two view scales and after a drag of every point (whose
// points the pan then finds where the drag left them), every pan move shows what a view drawing
// the document read back from its saved text from nothing shows. Midway a second view draws the
// layer: the next move works both out again.
struct CurveWalkCase {
    const char* name;
    float zoom;
    bool dragFirst;
};

class CurveWalkTest : public HeldDragTest, public ::testing::WithParamInterface<CurveWalkCase> {};

INSTANTIATE_TEST_SUITE_P(Scales, CurveWalkTest,
                         ::testing::Values(CurveWalkCase{"Zoom1", 1.0f, false},
                                           CurveWalkCase{"Zoom06", 0.6f, false},
                                           CurveWalkCase{"Zoom06AfterADrag", 0.6f, true}),
                         [](const ::testing::TestParamInfo<CurveWalkCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(CurveWalkTest, APanWorksNoCurveOutAgainAndShowsWhatAFreshViewShows)
{
    AddStars(Mesh(), 4);
    for (int c : {3, 6, 9})
        Mesh()->GetCurve(c)->SetProfileCurve(nullptr, Mesh()->GetCurve(c - 3));
    OpenView();
    fView->SetViewZoom(GetParam().zoom);
    Use("RV_TranslatePoints");
    fView->DrawMe();
    int64_t walks = fLayer->Counts().layerWalks;
    fView->DrawMe();
    EXPECT_EQ(fLayer->Counts().layerWalks - walks, 2) << "a whole draw";
    if (GetParam().dragFirst) {
        Mesh()->SelectAll();
        fView->DrawMe();
        DragTheTipThrough({RV_Point(5, 2), RV_Point(-9, 7), RV_Point(3, -1)});
    }
    Mesh()->SelectNone();
    Mesh()->GetShape(6)->fSelected = true;
    fView->DrawMe();
    RV_Point at(240, 240);
    fBackend.MouseDown(fWnd, at, 2, 0);
    int move = 0;
    for (const RV_Point& step : {RV_Point(4, 0), RV_Point(0, -3), RV_Point(-6, 2), RV_Point(7, 5),
                                 RV_Point(-2, 0), RV_Point(3, -4)}) {
        SCOPED_TRACE(testing::Message() << "move " << move);
        walks = fLayer->Counts().layerWalks;
        const int parts = fView->PartDraws();
        at = RV_Point(at.x + step.x, at.y + step.y);
        fBackend.MouseMove(fWnd, at, 0);
        EXPECT_EQ(fView->PartDraws() - parts, 1);
        EXPECT_EQ(fLayer->Counts().layerWalks - walks, move == 4 ? 2 : 0);
        EXPECT_EQ(DifferFromAFreshView(CopyAsItIs().get()), 0);
        if (move++ == 3) {
            EXPECT_EQ(DifferFromAFreshView(), 0) << "a second view of the document";
        }
    }
    fBackend.MouseUp(fWnd, at, 2, 0);
    EXPECT_EQ(DifferFromAFreshView(CopyAsItIs().get()), 0);
    EXPECT_EQ(Console(), "");
}

// The view's document opened from the checked-in ten layers of 200 strewn stars (every point of
// each layer selected, as the file has them) at frame 1, its top layer selected; false when it
// cannot be read.
static std::unique_ptr<QuroDoc> OpenTenLayers()
{
    RV_FileStream stream;
    const std::string path = std::string(treepaths::SourceDir()) + "/bench/data/stars-2000.vlmr";
    if (stream.Open(path.c_str(), true) != 0)
        return nullptr;
    auto doc = std::make_unique<QuroDoc>(&stream);
    if (doc->IsCorrupt() || doc->CountLayers() != 10)
        return nullptr;
    doc->SetSelLayer(doc->Layer(doc->CountLayers() - 1));
    doc->SetCurFrame(1);
    return doc;
}

class HeldMovesTest : public ShippedToolsTest {
protected:
    // The whole comparisons every vector layer has made so far.
    int Comparisons() const
    {
        int count = 0;
        for (int i = 0; i < fDoc->CountLayers(); ++i)
            if (auto* layer = dynamic_cast<MeshLayer*>(fDoc->Layer(i)))
                count += layer->Counts().editComparisons;
        return count;
    }
    // Point `index` of the selected layer in view pixels, through the layer's transform.
    RV_Point PixelOfPoint(int index)
    {
        auto* layer = static_cast<MeshLayer*>(fDoc->SelLayer());
        RV_Matrix parentFromLayer;
        layer->GetLayerTransform(fDoc->CurFrame(), &parentFromLayer, fDoc.get());
        XGraphics* g = fView->Graphics();
        g->Push();
        g->ApplyMatrix(parentFromLayer);
        RV_Point at;
        g->WorldToScreen(layer->Mesh()->GetPoint(index)->fPos, at);
        g->Pop();
        return at;
    }
    // The first point of the selected layer in the middle of the view, for a press to pick
    // (it or a neighbour); -1 when there is none.
    int InnerPoint()
    {
        M_Mesh* mesh = static_cast<MeshLayer*>(fDoc->SelLayer())->Mesh();
        for (int i = 0; i < mesh->GetNumPoints(); ++i) {
            const RV_Point at = PixelOfPoint(i);
            if (at.x >= 120 && at.x <= 360 && at.y >= 120 && at.y <= 360)
                return i;
        }
        return -1;
    }
    // Pressed at `at` with the button, moved by (dx, dy) kMoves times, released: after the first
    // move (which may compare what the press changed) no layer compares itself whole again, and
    // with `inPart` every other move redraws only what changed. `afterMove`, when given, is called
    // after each move with its number (0 the first).
    void HoldAndMove(RV_Point at, int button, RV_Point step, bool inPart,
                     const std::function<void(int)>& afterMove = nullptr)
    {
        constexpr int kMoves = 8;
        fBackend.MouseDown(fWnd, at, button, 0);
        at = RV_Point(at.x + step.x, at.y + step.y);
        fBackend.MouseMove(fWnd, at, 0);
        const int comparisons = Comparisons();
        const int parts = fView->PartDraws();
        int counted = 0;
        for (int i = 0; i < kMoves; ++i) {
            if (i > 0) {
                at = RV_Point(at.x + step.x, at.y + step.y);
                fBackend.MouseMove(fWnd, at, 0);
            }
            // What the check draws and compares is not the move's.
            const int before = Comparisons();
            if (afterMove)
                afterMove(i);
            counted += Comparisons() - before;
        }
        EXPECT_EQ(Comparisons() - comparisons - counted, 0);
        EXPECT_EQ(fView->PartDraws() - parts, inPart ? kMoves - 1 : 0);
        fBackend.MouseUp(fWnd, at, button, 0);
    }
    // The selected layer's shapes whose every point lies at least `margin` pixels inside the view.
    int ShapesInside(int margin)
    {
        M_Mesh* mesh = static_cast<MeshLayer*>(fDoc->SelLayer())->Mesh();
        int inside = 0;
        for (int i = 0; i < mesh->GetNumShapes(); ++i) {
            const M_Shape* shape = mesh->GetShape(i);
            bool in = shape->GetNumEdges() > 0;
            for (int e = 0; in && e < shape->GetNumEdges(); ++e) {
                int curve = 0, segment = 0;
                M_Curve* c = mesh->EdgeCurve(shape, e, &curve, &segment);
                M_Point* point = c ? c->GetPoint(segment) : nullptr;
                const RV_Point at = point ? PixelOfPoint(mesh->GetPointID(point)) : RV_Point(-1, -1);
                in = at.x >= margin && at.y >= margin && at.x <= 479 - margin && at.y <= 479 - margin;
            }
            inside += in ? 1 : 0;
        }
        return inside;
    }
    // How many of the window's pixels disagree with what the document's points alone say the view
    // shows, in a layer of strewn stars (star s: shape s over points 10 s to 10 s + 9, straight
    // edges, opaque fills): at every 8th pixel across and down, 16 pixels inside the view, that
    // lies at least 4 pixels from every star's edge and 8 from every point (clear of outlines,
    // construction lines and point markers), 32 from the layer's origin (its axes) and 4 from the
    // document frame's outline, the fill of
    // the topmost star whose polygon holds it, found from the points through the layer's transform.
    // A reference that shares nothing of the view's drawing: a fault the whole and the part draws
    // share shows here. *samples: the pixels checked.
    int DifferFromThePoints(int* samples)
    {
        auto* layer = static_cast<MeshLayer*>(fDoc->SelLayer());
        M_Mesh* mesh = layer->Mesh();
        const int stars = mesh->GetNumShapes();
        std::vector<RV_Vector2> at(static_cast<size_t>(mesh->GetNumPoints()));
        for (int i = 0; i < mesh->GetNumPoints(); ++i) {
            const RV_Point p = PixelOfPoint(i);
            at[static_cast<size_t>(i)] = RV_Vector2(static_cast<float>(p.x), static_cast<float>(p.y));
        }
        std::vector<RV_Rect> box(static_cast<size_t>(stars));
        for (int s = 0; s < stars; ++s) {
            RV_Rect& b = box[static_cast<size_t>(s)];
            b = RV_Rect(1 << 20, 1 << 20, -(1 << 20), -(1 << 20));
            for (int k = 0; k < 10; ++k) {
                const RV_Vector2& q = at[static_cast<size_t>(10 * s + k)];
                b.left = std::min(b.left, static_cast<int>(q.x) - 9);
                b.top = std::min(b.top, static_cast<int>(q.y) - 9);
                b.right = std::max(b.right, static_cast<int>(q.x) + 9);
                b.bottom = std::max(b.bottom, static_cast<int>(q.y) + 9);
            }
        }
        RV_Matrix parentFromLayer;
        layer->GetLayerTransform(fDoc->CurFrame(), &parentFromLayer, fDoc.get());
        XGraphics* g = fView->Graphics();
        g->Push();
        g->ApplyMatrix(parentFromLayer);
        RV_Point origin;
        g->WorldToScreen(RV_Vector2(0.0f, 0.0f), origin);
        g->Pop();
        // The document's frame, whose outline the view draws.
        RV_Point corner, opposite;
        g->WorldToScreen(RV_Vector2(-fDoc->AspectRatio(), 1.0f), corner);
        g->WorldToScreen(RV_Vector2(fDoc->AspectRatio(), -1.0f), opposite);
        auto nearFrame = [&](int x, int y) {
            return std::abs(x - corner.x) < 4 || std::abs(x - opposite.x) < 4 || std::abs(y - corner.y) < 4 ||
                   std::abs(y - opposite.y) < 4;
        };
        const Screen shown = Shown();
        int differ = 0;
        *samples = 0;
        for (int y = 16; y <= 463; y += 8) {
            for (int x = 16; x <= 463; x += 8) {
                if ((std::abs(x - origin.x) < 32 && std::abs(y - origin.y) < 32) || nearFrame(x, y))
                    continue;
                const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                int top = -1;
                bool clear = true;
                for (int s = 0; s < stars && clear; ++s) {
                    const RV_Rect& b = box[static_cast<size_t>(s)];
                    if (x < b.left || x > b.right || y < b.top || y > b.bottom)
                        continue;
                    bool inside = false;
                    for (int k = 0; k < 10 && clear; ++k) {
                        const RV_Vector2& a = at[static_cast<size_t>(10 * s + k)];
                        const RV_Vector2& e = at[static_cast<size_t>(10 * s + (k + 1) % 10)];
                        if ((a.y > py) != (e.y > py) && px < a.x + (py - a.y) * (e.x - a.x) / (e.y - a.y))
                            inside = !inside;
                        const float ex = e.x - a.x, ey = e.y - a.y;
                        const float length = ex * ex + ey * ey;
                        float t = length > 0.0f ? ((px - a.x) * ex + (py - a.y) * ey) / length : 0.0f;
                        t = std::min(std::max(t, 0.0f), 1.0f);
                        clear = std::hypot(a.x + t * ex - px, a.y + t * ey - py) >= 4.0f &&
                                std::hypot(a.x - px, a.y - py) >= 8.0f;
                    }
                    if (inside)
                        top = s;
                }
                if (!clear || top < 0)
                    continue;
                const rgb_color fill =
                    mesh->GetShape(top)->fMyStyle.fFillCol.GetValue(fDoc->CurFrame()).AsColorStruct();
                const uint32_t expected = uint32_t(fill.r) << 16 | uint32_t(fill.g) << 8 | fill.b;
                ++*samples;
                differ += shown.At(x, y) != expected ? 1 : 0;
            }
        }
        return differ;
    }
    // With fCheckPoints, after each move of a held gesture the window shows the stars where the
    // document's points are (see DifferFromThePoints).
    std::function<void(int)> ShowsThePoints()
    {
        return [this](int move) {
            if (!fCheckPoints)
                return;
            int samples = 0;
            EXPECT_EQ(DifferFromThePoints(&samples), 0) << "move " << move;
            EXPECT_GE(samples, 40) << "move " << move;
        };
    }
    bool fCheckPoints = false;
    // A pan, a drag of one point and a drag of every point of the selected layer (which draws
    // everything, moving the shapes' kept spans, instead of comparing).
    void PanAndDrag()
    {
        OpenView();
        Use("RV_TranslatePoints");
        M_Mesh* mesh = static_cast<MeshLayer*>(fDoc->SelLayer())->Mesh();
        mesh->SelectNone();
        fView->DrawMe();
        {
            SCOPED_TRACE("pan");
            HoldAndMove(RV_Point(240, 240), 2, RV_Point(4, 0), true, ShowsThePoints());
        }
        const int tip = InnerPoint();
        ASSERT_GE(tip, 0);
        for (bool all : {false, true}) {
            SCOPED_TRACE(all ? "every point" : "one point");
            mesh->SelectNone();
            if (all)
                mesh->SelectAll();
            fView->DrawMe();
            std::vector<RV_Vector2> pressed;
            for (int i = 0; i < mesh->GetNumPoints(); ++i)
                pressed.push_back(mesh->GetPoint(i)->fPos);
            // The press picks the point under it (or a neighbour) unless every point is selected.
            HoldAndMove(PixelOfPoint(tip), 1, RV_Point(3, 2), !all, ShowsThePoints());
            int moved = 0;
            for (int i = 0; i < mesh->GetNumPoints(); ++i)
                moved += mesh->GetPoint(i)->fPos.x != pressed[static_cast<size_t>(i)].x ? 1 : 0;
            EXPECT_EQ(moved, all ? mesh->GetNumPoints() : 1);
        }
        EXPECT_EQ(Console(), "");
    }
    // A view over a copy read back from the saved text, drawn whole whenever asked at fView's zoom
    // and offset with its points where the document's are: its layers keep their own spans, made
    // and moved by the same draws as the document's would be without a held move's notes. (A view
    // drawn from nothing may differ by the odd edge pixel once a pan moved the kept spans: they
    // move by whole pixels to a 256th.)
    struct Twin {
        std::unique_ptr<QuroDoc> copy;
        QuroView* view = nullptr;
        RV_Wnd* wnd = nullptr;
    };
    Twin OpenTwin()
    {
        Twin twin;
        twin.copy = CopyAsItIs();
        RV_Wnd* shown = fWnd;
        twin.view = new QuroView(RV_Rect(0, 0, 479, 479), twin.copy.get(), 0, false);
        Host(twin.view, RV_Rect(700, 100, 1179, 579));
        twin.wnd = fWnd;
        fWnd = shown;
        twin.view->InitBackground();
        twin.view->SetCurTool(Tool("RV_TranslatePoints"));
        DrawTwin(twin);
        return twin;
    }
    void DrawTwin(Twin& twin)
    {
        for (int l = 0; l < fDoc->CountLayers() && l < twin.copy->CountLayers(); ++l) {
            M_Mesh* from = static_cast<MeshLayer*>(fDoc->Layer(l))->Mesh();
            M_Mesh* to = static_cast<MeshLayer*>(twin.copy->Layer(l))->Mesh();
            for (int i = 0; i < to->GetNumPoints() && i < from->GetNumPoints(); ++i) {
                to->GetPoint(i)->fPos = from->GetPoint(i)->fPos;
                to->GetPoint(i)->fSelected = from->GetPoint(i)->fSelected;
            }
        }
        twin.view->SetViewZoom(fView->ViewZoom());
        twin.view->SetViewOffset(fView->ViewOffset().x, fView->ViewOffset().y);
        twin.view->DrawMe();
    }
    int DifferFromTwin(Twin& twin)
    {
        DrawTwin(twin);
        return Shown().Changed(ShownIn(twin.wnd), RV_Rect(0, 0, 479, 479));
    }
    // A pan, then at once a drag of one point or of every point of the selected layer, each move
    // checked against a twin over a copy (a view over the document itself would make the layer's
    // kept spans again). In the drag of every point each move after the first paints every shape
    // from what was kept, moved along, but those over the view's edge: the pan left the spans
    // made before it moved, and the drag moves them on.
    void DragAfterAPan(bool all)
    {
        OpenView();
        Use("RV_TranslatePoints");
        auto* layer = static_cast<MeshLayer*>(fDoc->SelLayer());
        M_Mesh* mesh = layer->Mesh();
        mesh->SelectNone();
        fView->DrawMe();
        const int tip = InnerPoint();
        ASSERT_GE(tip, 0);
        Twin twin = OpenTwin();
        {
            SCOPED_TRACE("pan");
            HoldAndMove(RV_Point(240, 240), 2, RV_Point(4, 0), true,
                        [&](int move) { EXPECT_EQ(DifferFromTwin(twin), 0) << "move " << move; });
        }
        SCOPED_TRACE(all ? "every point after a pan" : "one point after a pan");
        if (all)
            mesh->SelectAll();
        fView->DrawMe();
        // Well inside, at the drag's start, for the pen, the clip's margin and the moves.
        const int inside = ShapesInside(6);
        ASSERT_GT(inside, mesh->GetNumShapes() / 3);
        int64_t moved = layer->Counts().movedShapes;
        HoldAndMove(PixelOfPoint(tip), 1, RV_Point(3, 2), !all, [&](int move) {
            const int64_t paintedMoved = layer->Counts().movedShapes - moved;
            moved = layer->Counts().movedShapes;
            if (all && move > 0) {
                EXPECT_GE(paintedMoved, inside) << "move " << move;
                EXPECT_LE(paintedMoved, mesh->GetNumShapes()) << "move " << move;
            }
            EXPECT_EQ(DifferFromTwin(twin), 0) << "move " << move;
        });
        EXPECT_EQ(DifferFromTwin(twin), 0);
        EXPECT_EQ(Console(), "");
    }
    // The other way round: a drag of every point, then a pan, whose strips paint the shapes'
    // spans kept from before the drag moved by the pan alone beyond what the drag moved them.
    void PanAfterADrag()
    {
        OpenView();
        Use("RV_TranslatePoints");
        M_Mesh* mesh = static_cast<MeshLayer*>(fDoc->SelLayer())->Mesh();
        mesh->SelectAll();
        fView->DrawMe();
        const int tip = InnerPoint();
        ASSERT_GE(tip, 0);
        Twin twin = OpenTwin();
        const std::function<void(int)> points = ShowsThePoints();
        auto check = [&](int move) {
            EXPECT_EQ(DifferFromTwin(twin), 0) << "move " << move;
            points(move);
        };
        {
            SCOPED_TRACE("every point");
            HoldAndMove(PixelOfPoint(tip), 1, RV_Point(3, 2), false, check);
        }
        SCOPED_TRACE("pan after a drag of every point");
        mesh->SelectNone();
        fView->DrawMe();
        HoldAndMove(RV_Point(240, 240), 2, RV_Point(4, 0), true, check);
        EXPECT_EQ(DifferFromTwin(twin), 0);
    }
};

// Held pans and drags of the point tool build each move on what they kept: no layer compares
// itself whole again on one layer of 2,000 strewn stars under the camera (a pan moves the z column
// of a layer's matrix, which moves none of its points) ...
TEST_F(HeldMovesTest, OnOneLayerOfStrewnStarsCompareNoLayerAgain)
{
    fDoc->SetAllow3D(true);
    strewnstars::Add(Mesh(), 2000, 1.0f);
    fDoc->SetCurFrame(1);
    PanAndDrag();
}

// ... nor on ten layers whose lower ones have every point selected: a drag moves only the selected
// layer's points, so only that layer's share of moving shapes makes a drag draw everything.
TEST_F(HeldMovesTest, OnTenLayersCompareNoLayerAgain)
{
    fDoc = OpenTenLayers();
    ASSERT_NE(fDoc, nullptr);
    fLayer = static_cast<MeshLayer*>(fDoc->SelLayer());
    PanAndDrag();
}

// A drag straight after a pan keeps its way of building on what was kept: one layer of 2,000
// strewn stars ...
TEST_F(HeldMovesTest, OnOneLayerOfStrewnStarsADragAfterAPanPaintsWhatWasKept)
{
    fDoc->SetAllow3D(true);
    strewnstars::Add(Mesh(), 2000, 1.0f);
    fDoc->SetCurFrame(1);
    for (bool all : {true, false})
        DragAfterAPan(all);
}

// Over 200 strewn stars, sparse enough for pixels clear of every line, each move of a pan, a drag
// of one point and of every point, and a pan after that drag, shows the stars where the document's
// points say they are, found without the view's drawing.
TEST_F(HeldMovesTest, OnTwoHundredStrewnStarsEachMoveShowsTheStarsWhereThePointsAre)
{
    fDoc->SetAllow3D(true);
    strewnstars::Add(Mesh(), 200, 1.0f);
    fDoc->SetCurFrame(1);
    fCheckPoints = true;
    PanAndDrag();
    CloseWindows();
    PanAfterADrag();
}

// A pan after a drag of every point shows the shapes where the drag left them.
TEST_F(HeldMovesTest, OnOneLayerOfStrewnStarsAPanAfterADragShowsWhereTheDragLeftTheShapes)
{
    fDoc->SetAllow3D(true);
    strewnstars::Add(Mesh(), 2000, 1.0f);
    fDoc->SetCurFrame(1);
    PanAfterADrag();
}

// ... and the top of ten layers.
TEST_F(HeldMovesTest, OnTenLayersADragAfterAPanPaintsWhatWasKept)
{
    for (bool all : {true, false}) {
        fDoc = OpenTenLayers();
        ASSERT_NE(fDoc, nullptr);
        fLayer = static_cast<MeshLayer*>(fDoc->SelLayer());
        DragAfterAPan(all);
        CloseWindows();
    }
}
