#include "lib_quro/meshlayer_viewcache.h"

#include "lib_quro/m_mesh.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/xgraphics.h"
#include "m_mesh_test_util.h"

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

// A held drag's two artwork draws over one still square: the first notes how the shape drew, the
// second may paint it moved along only where every step that painted vouched for what it kept. A
// step that reported nothing never makes a shape plain: a shape no step vouched for is drawn in
// full, so a painting step that forgets to report costs a draw, never the shape.
TEST(MeshLayerViewCache, AShapeIsPaintedFromWhatWasKeptOnlyWhereEveryStepSaysSo)
{
    struct Case {
        const char* name;
        Steps steps;
        bool drawnInFull;
    };
    const Case cases[] = {
        {"no step reported", {kNone, kNone}, true},
        {"a fill that painted more than its spans", {kOther, kNone}, true},
        {"a kept fill, a line that painted more", {kKept, kOther}, true},
        {"a line that painted more, no fill", {kNone, kOther}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        M_Mesh mesh;
        M_Curve* square = MakeCurve(mesh, Square(), true);
        ASSERT_NE(square, nullptr);
        MakeShape(mesh, {{0, 0}, {0, 1}, {0, 2}, {0, 3}});
        MeshLayerViewCache cache;
        MeshLayerSpans spans;
        spans.Size(mesh);
        XGraphics g;
        RV_Matrix pixelFromLayer;
        cache.BeginMove(mesh, 7, 1, false, kDrawCurrent, pixelFromLayer);
        EXPECT_FALSE(cache.DragMoves());  // the notes begin with this draw
        cache.NoteShape(mesh, 0, c.steps);
        cache.EndDraw();
        cache.BeginMove(mesh, 7, 2, false, kDrawCurrent, pixelFromLayer);
        ASSERT_TRUE(cache.DragMoves());  // nothing moved: a move by whole pixels
        EXPECT_EQ(!cache.PaintMovedShape(mesh, 0, &g, 1, &spans), c.drawnInFull);
        cache.EndDraw();
    }
}

}  // namespace
