#include "lib_quro/meshlayer_viewcache.h"

#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/xgraphics.h"
#include "m_mesh_test_util.h"
#include "rv_base/rv_baseimage.h"

#include <gtest/gtest.h>

namespace {

using meshtest::MakeCurve;
using meshtest::MakeShape;
using meshtest::Square;
using Steps = MeshLayerViewCache::ShapeSteps;
using Step = MeshLayerViewCache::KeptStep;

constexpr Step kKept{true, true, rgb_color{10, 20, 30, 255}, 1};
constexpr Step kOther{true, false, rgb_color{10, 20, 30, 255}, 1};
constexpr Step kNone{};

// The square's four sides in layer units, each as a straight cubic.
std::vector<RV_Vector2> SquareSides()
{
    const RV_Vector2 c[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<RV_Vector2> q;
    for (int i = 0; i < 4; i++) {
        const RV_Vector2 a = c[i];
        const RV_Vector2 b = c[(i + 1) % 4];
        q.insert(q.end(), {a, a + (b - a) * (1.0f / 3.0f), a + (b - a) * (2.0f / 3.0f), b});
    }
    return q;
}

// A kept build of the square's outline made on g (spans of a fill, or of a line drawn non-zero).
void KeepSquare(XGraphics& g, RV_ShapeCache* cache, bool nonZero)
{
    const std::vector<RV_Vector2> sides = SquareSides();
    g.SetNonZeroFill(nonZero);
    g.SetDrawMode(1);
    g.SetColor(rgb_color{10, 20, 30, 255});
    g.BeginShape(cache);
    for (size_t i = 0; i < sides.size(); i += 4)
        g.AddLine(sides[i], sides[i + 3]);
    g.EndShape();
    g.SetNonZeroFill(false);
}

// A held drag's draws over one still square, as the layer makes them: the artwork's, which notes
// how the shape drew and, where its steps painted from their kept spans, builds them; the
// editing marks' after it, which draws the square's construction line with its kept lines. The
// second artwork draw paints the shape moved along only where every step that painted vouched
// for what it kept, and the kept picture of the layer stands for a draw only then. A step that
// reported nothing never makes a shape plain: a shape no step vouched for is drawn in full, so a
// painting step that forgets to report costs a draw, never the shape. A square the clip's left
// side cut, moved right, would show the cut where it is painted moved; in the whole kept picture
// the cut lies in the band by the edge that the view draws again, so the picture still stands.
TEST(MeshLayerViewCache, AShapeIsPaintedFromWhatWasKeptOnlyWhereEveryStepSaysSo)
{
    struct Case {
        const char* name;
        Steps steps;
        float left;          // the square's left side, view pixels (the view is 64 wide)
        int32_t moveRight;   // whole pixels every point moves right before the second draw
        bool shapeInFull;    // the second draw draws the shape in full
        bool pictureInFull;  // the kept picture does not stand
    };
    const Case cases[] = {
        {"no step reported", {kNone, kNone}, 10.0f, 0, true, true},
        {"a fill that painted more than its spans", {kOther, kNone}, 10.0f, 0, true, true},
        {"a kept fill, a line that painted more", {kKept, kOther}, 10.0f, 0, true, true},
        {"a line that painted more, no fill", {kNone, kOther}, 10.0f, 0, true, true},
        {"a kept fill, no line", {kKept, kNone}, 10.0f, 0, false, false},
        {"a kept line, no fill", {kNone, kKept}, 10.0f, 0, false, false},
        {"a kept fill and a kept line", {kKept, kKept}, 10.0f, 0, false, false},
        {"kept, cut by the left side, moved right", {kKept, kKept}, -10.0f, 1, true, false},
    };
    for (const Case& c : cases) {
        for (const bool picture : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << c.name << (picture ? ", the whole kept picture" : ", the shape"));
            M_Mesh mesh;
            M_Curve* square = MakeCurve(mesh, Square(), true);
            ASSERT_NE(square, nullptr);
            MakeShape(mesh, {{0, 0}, {0, 1}, {0, 2}, {0, 3}});
            MeshLayerViewCache cache;
            MeshLayerSpans spans;
            spans.Size(mesh);
            spans.fPaintedFor = &cache;  // as the layer's draws for this cache leave them
            RV_BaseImage image;
            image.Initialize(64, 48, 32);
            XGraphics g;
            g.AttachToImage(image);
            g.BeginDraw();
            RV_Matrix pixelFromLayer;
            pixelFromLayer.Translate(c.left, 10.0f, 0.0f);
            pixelFromLayer.Scale(20.0f, 20.0f, 1.0f);
            g.Push();
            g.ApplyMatrix(pixelFromLayer);
            const RV_Matrix transform = g.CurrentTransform();
            cache.BeginMove(mesh, 7, 1, false, kDrawCurrent, transform);
            EXPECT_FALSE(cache.DragMoves());  // the notes begin with this draw
            if (c.steps.fill.keptOnly)
                KeepSquare(g, &spans.fFillSpans[0], false);
            if (c.steps.line.keptOnly)
                KeepSquare(g, &spans.fLineSpans[0], true);
            cache.NoteShape(mesh, 0, c.steps);
            cache.EndDraw();
            // The marks of the same pass: the construction line, kept.
            cache.BeginMove(mesh, 7, 1, false, kDrawOverlay, transform);
            std::vector<RV_Vector2> sides = SquareSides();
            g.DrawBeziers(sides.data(), 4, &spans.fCurveLines[0]);
            cache.NoteLinesDrawn();
            cache.EndDraw();
            // 20 pixels a layer unit.
            for (int i = 0; i < mesh.GetNumPoints(); i++)
                mesh.GetPoint(i)->fPos.x += static_cast<float>(c.moveRight) / 20.0f;
            if (picture) {
                int32_t x = -1, y = -1;
                EXPECT_EQ(!cache.KeptPictureStands(mesh, 7, &g, 1, &spans, &x, &y), c.pictureInFull);
                if (!c.pictureInFull) {
                    EXPECT_TRUE(x == c.moveRight && y == 0) << x << ", " << y;
                }
            } else {
                cache.BeginMove(mesh, 7, 2, false, kDrawCurrent, transform);
                ASSERT_TRUE(cache.DragMoves());  // every point moved alike by whole pixels
                EXPECT_EQ(!cache.PaintMovedShape(mesh, 0, &g, 1, &spans), c.shapeInFull);
                cache.EndDraw();
            }
            g.Pop();
        }
    }
}

}  // namespace
