// Shapes and curve runs drawn through a cache must paint exactly what the same calls paint without
// one, whether the cache is reused or rebuilt after a change.
#include "rv_base/rv_graphics.h"

#include "graphics_fixture.h"
#include "rv_base/rv_colorops.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Tells whether the last shape went through the crossing rows (built) or not (cached spans).
class RowProbe : public RV_Graphics {
public:
    bool RowsUsed() const { return fShapeBottom >= 0; }
};

using Surface = GfxSurface<RowProbe>;

// A target with a pattern under the drawing, so that blending shows.
void Pattern(Surface& s)
{
    for (int y = 0; y < s.image.Height(); ++y)
        for (int x = 0; x < s.image.Width(); ++x)
            s.Set(x, y, 0xFF000000u | static_cast<uint32_t>((x * 37 + y * 91) & 0xFFFFFF));
    s.Snapshot();
}

std::vector<uint8_t> Pixels(const Surface& s)
{
    const size_t n = static_cast<size_t>(s.image.RowBytes()) * s.image.Height();
    return std::vector<uint8_t>(s.image.Bits(), s.image.Bits() + n);
}

// A star of cubic outline segments plus a thick stroke along each, around (cx, cy) in world units.
struct Star {
    std::vector<RV_Vector2> q;  // four control points a segment
    Star(float cx, float cy, float r)
    {
        const int points = 5;
        std::vector<RV_Vector2> corners;
        for (int i = 0; i < 2 * points; ++i) {
            const float a = 3.14159265f * static_cast<float>(i) / points;
            const float radius = (i & 1) ? r * 0.45f : r;
            corners.emplace_back(cx + radius * std::sin(a), cy - radius * std::cos(a));
        }
        for (size_t i = 0; i < corners.size(); ++i) {
            const RV_Vector2 a = corners[i];
            const RV_Vector2 b = corners[(i + 1) % corners.size()];
            const RV_Vector2 bend((b.y - a.y) * 0.15f, (a.x - b.x) * 0.15f);
            q.push_back(a);
            q.push_back(a + (b - a) * (1.0f / 3.0f) + bend);
            q.push_back(a + (b - a) * (2.0f / 3.0f) + bend);
            q.push_back(b);
        }
    }
    int Segments() const { return static_cast<int>(q.size() / 4); }
};

// The fill and the one-polygon outline of the star, as the editing view draws them.
void DrawStar(RV_Graphics& g, Star& star, RV_ShapeCache* fill, RV_ShapeCache* line)
{
    g.BeginShape(fill);
    for (int i = 0; i < star.Segments(); ++i)
        g.AddBezier(&star.q[4 * static_cast<size_t>(i)]);
    g.EndShape();
    const uint32_t mode = g.DrawMode();
    g.SetNonZeroFill(true);
    g.BeginShape(line);
    for (int i = 0; i < star.Segments(); ++i)
        EXPECT_TRUE(g.AddBezierThick(&star.q[4 * static_cast<size_t>(i)], 3.0f, 5.0f, -1.0f, 2.0f));
    g.AddLine(star.q[0], star.q[8]);
    g.EndShape();
    g.SetNonZeroFill(false);
    g.SetDrawMode(mode);
}

struct Setting {
    std::string name;
    std::function<void(RV_Graphics&)> apply;
};

const std::vector<Setting>& Settings()
{
    static const std::vector<Setting> settings = {
        {"opaque", [](RV_Graphics& g) { g.SetColor(RV_ColorOps::Red); }},
        {"translucent", [](RV_Graphics& g) { g.SetColor(30, 200, 90, 100); }},
        {"turned and scaled",
         [](RV_Graphics& g) {
             g.SetColor(RV_ColorOps::Red);
             g.Translate(20.0f, 4.0f);
             g.Rotate(0.4f);
             g.Scale(1.3f, 0.8f);
         }},
        {"through a mask",
         [](RV_Graphics& g) {
             g.PushMask(false);
             g.SetDrawMode(8);
             g.FillCircle(RV_Vector2(24.0f, 20.0f), 12.0f);
             g.SetDrawMode(4);
             g.SetColor(20, 20, 250, 180);
         }},
        {"clipped",
         [](RV_Graphics& g) {
             g.SetColor(RV_ColorOps::Red);
             g.SetClipRect(RV_Rect(5, 3, 30, 25));
         }},
    };
    return settings;
}

TEST(RV_GraphicsShapeCache, CachedShapesPaintWhatUncachedOnesPaint)
{
    for (const Setting& setting : Settings()) {
        Surface plain(48, 40);
        Pattern(plain);
        setting.apply(plain.g);
        Star star(24.0f, 20.0f, 16.0f);
        DrawStar(plain.g, star, nullptr, nullptr);
        const std::vector<uint8_t> expected = Pixels(plain);
        ASSERT_FALSE(plain.Changed().empty()) << setting.name;

        RV_ShapeCache fill, line;
        for (int round = 0; round < 3; ++round) {
            Surface cached(48, 40);
            Pattern(cached);
            setting.apply(cached.g);
            DrawStar(cached.g, star, &fill, &line);
            EXPECT_EQ(expected, Pixels(cached)) << setting.name << ", round " << round;
        }
        // Rounds after the first on the same surface reuse the spans: no crossing rows are filled.
        Surface reused(48, 40);
        Pattern(reused);
        setting.apply(reused.g);
        DrawStar(reused.g, star, &fill, &line);
        EXPECT_FALSE(reused.g.RowsUsed()) << setting.name;
    }
}

TEST(RV_GraphicsShapeCache, AnyChangedInputRebuildsTheSpans)
{
    struct Change {
        const char* name;
        std::function<void(RV_Graphics&, Star&)> apply;
        bool rebuilds;
    } changes[] = {
        {"nothing", [](RV_Graphics&, Star&) {}, false},
        {"the colour", [](RV_Graphics& g, Star&) { g.SetColor(0, 90, 200, 140); }, false},
        {"one control point", [](RV_Graphics&, Star& s) { s.q[5].x += 0.37f; }, true},
        {"the matrix", [](RV_Graphics& g, Star&) { g.Translate(0.5f, 0.0f); }, true},
        {"the clip", [](RV_Graphics& g, Star&) { g.SetClipRect(RV_Rect(0, 0, 30, 39)); }, true},
        {"the flattening tolerance", [](RV_Graphics& g, Star&) { g.SetBezierTolerance(0.25f); }, true},
    };
    for (const Change& change : changes) {
        Star star(24.0f, 20.0f, 16.0f);
        RV_ShapeCache fill, line;
        {
            Surface first(48, 40);
            first.g.SetColor(RV_ColorOps::Red);
            DrawStar(first.g, star, &fill, &line);
        }
        Surface cached(48, 40);
        Pattern(cached);
        cached.g.SetColor(RV_ColorOps::Red);
        change.apply(cached.g, star);
        DrawStar(cached.g, star, &fill, &line);
        EXPECT_EQ(change.rebuilds, cached.g.RowsUsed()) << change.name;

        Surface plain(48, 40);
        Pattern(plain);
        plain.g.SetColor(RV_ColorOps::Red);
        Star same(24.0f, 20.0f, 16.0f);
        same.q = star.q;
        change.apply(plain.g, same);
        DrawStar(plain.g, same, nullptr, nullptr);
        EXPECT_EQ(Pixels(plain), Pixels(cached)) << change.name;
    }
}

TEST(RV_GraphicsShapeCache, StatesTheCacheCannotHoldDrawUncached)
{
    struct State {
        const char* name;
        std::function<void(RV_Graphics&)> apply;
    } states[] = {
        {"smoothing", [](RV_Graphics& g) { g.SetSmoothing(true); }},
        {"noise", [](RV_Graphics& g) { g.EnableBezierNoise(2, 6, 0); }},
        {"selection stipple", [](RV_Graphics& g) { g.SetDrawMode(2); }},
        {"bounding box", [](RV_Graphics& g) { g.UseBBox(true); }},
    };
    for (const State& state : states) {
        Star star(24.0f, 20.0f, 16.0f);
        Surface plain(48, 40);
        plain.g.SetColor(RV_ColorOps::Red);
        state.apply(plain.g);
        DrawStar(plain.g, star, nullptr, nullptr);

        RV_ShapeCache fill, line;
        Surface cached(48, 40);
        cached.g.SetColor(RV_ColorOps::Red);
        state.apply(cached.g);
        DrawStar(cached.g, star, &fill, &line);
        DrawStar(cached.g, star, &fill, &line);
        EXPECT_TRUE(cached.g.RowsUsed()) << state.name;
        Surface twice(48, 40);
        twice.g.SetColor(RV_ColorOps::Red);
        state.apply(twice.g);
        DrawStar(twice.g, star, nullptr, nullptr);
        DrawStar(twice.g, star, nullptr, nullptr);
        EXPECT_EQ(Pixels(twice), Pixels(cached)) << state.name;
    }
}

TEST(RV_GraphicsShapeCache, CurveRunsRedrawTheirLinesAndFollowChanges)
{
    for (const Setting& setting : Settings()) {
        Star star(24.0f, 20.0f, 16.0f);
        auto plainRun = [&](Surface& s) {
            setting.apply(s.g);
            for (int i = 0; i < star.Segments(); ++i)
                s.g.DrawBezier(&star.q[4 * static_cast<size_t>(i)]);
        };
        RV_LineCache cache;
        for (int round = 0; round < 3; ++round) {
            if (round == 2)
                star.q[6].y -= 1.7f;
            Surface plain(48, 40);
            Pattern(plain);
            plainRun(plain);
            Surface cached(48, 40);
            Pattern(cached);
            setting.apply(cached.g);
            cached.g.DrawBeziers(star.q.data(), star.Segments(), &cache);
            EXPECT_EQ(Pixels(plain), Pixels(cached)) << setting.name << ", round " << round;
            EXPECT_FALSE(cached.Changed().empty()) << setting.name;
        }
    }
}

// Under a paint region (a pan's strips) a curve run moved by whole pixels paints in the region's
// rectangles what it paints without one; its lines whose boxes meet no rectangle are left out.
TEST(RV_GraphicsShapeCache, ACurveRunUnderAPaintRegionPaintsItsRectanglesAsWithoutOne)
{
    Star star(32.0f, 28.0f, 13.0f);
    RV_LineCache run;
    auto draw = [&](Surface& s, int dx, const std::vector<RV_Rect>* region) {
        Pattern(s);
        s.g.SetPaintRegion(region);
        s.g.Translate(static_cast<float>(dx), 0.0f);
        s.g.SetColor(10, 10, 10, 255);
        s.g.DrawBeziers(star.q.data(), star.Segments(), &run);
        s.g.SetPaintRegion(nullptr);
    };
    {
        Surface first(64, 56);
        draw(first, 0, nullptr);
    }
    // A strip down the left of the star and a band across its middle.
    const std::vector<RV_Rect> region = {RV_Rect(0, 0, 24, 55), RV_Rect(0, 30, 63, 33)};
    for (int dx : {3, -2}) {
        SCOPED_TRACE(dx);
        Surface plain(64, 56);
        draw(plain, dx, nullptr);
        Surface cut(64, 56);
        draw(cut, dx, &region);
        int inside = 0, leftOut = 0;
        for (const auto& [x, y] : plain.Changed()) {
            const bool in = std::any_of(region.begin(), region.end(), [&, x = x, y = y](const RV_Rect& r) {
                return r.Contains(RV_Point(x, y));
            });
            if (in) {
                EXPECT_EQ(cut.Raw(x, y), plain.Raw(x, y)) << x << " " << y;
                ++inside;
            } else {
                leftOut += cut.Raw(x, y) == cut.RawBefore(x, y) ? 1 : 0;
            }
        }
        EXPECT_GT(inside, 10);
        // The star's right tips, far from both rectangles.
        EXPECT_GT(leftOut, 20);
    }
}

// A move by whole pixels from where a shape's spans were first made, and whether the opaque
// setting's kept spans serve it.
struct WholeMove {
    int dx, dy;
    bool reused;
};

// draw(surface, dx, dy, cached) at (0, 0) once to make the kept spans, then at each move both
// fresh and from what was kept: the two paint alike, and the opaque setting reuses its spans where
// the move says so.
template <class Draw>
void ExpectWholeMovesPaintAsFresh(const Setting& setting, Draw&& draw, const std::vector<WholeMove>& moves)
{
    {
        Surface first(64, 56);
        draw(first, 0, 0, true);
    }
    for (const WholeMove& move : moves) {
        const std::string what =
            setting.name + ", " + std::to_string(move.dx) + " " + std::to_string(move.dy);
        Surface plain(64, 56);
        draw(plain, move.dx, move.dy, false);
        Surface cached(64, 56);
        draw(cached, move.dx, move.dy, true);
        EXPECT_EQ(Pixels(plain), Pixels(cached)) << what;
        if (setting.name == "opaque") {
            EXPECT_EQ(move.reused, !cached.g.RowsUsed()) << what;
        }
    }
}

// A pan moves the view by whole pixels: the kept spans move along, cut by the clip where they
// leave it (40 pixels right, half the star outside), painting what a fresh draw at the new place
// paints.
TEST(RV_GraphicsShapeCache, WholePixelMovesPaintWhatAFreshDrawPaints)
{
    // Reused by the opaque star, whose spans were made inside the surface.
    const std::vector<WholeMove> moves = {
        {3, 0, true}, {-2, 5, true}, {0, -4, true}, {0, 0, true}, {40, 0, true}, {-1, 1, true}, {7, -3, true},
    };
    for (const Setting& setting : Settings()) {
        Star star(32.0f, 28.0f, 13.0f);
        RV_ShapeCache fill, line;
        RV_LineCache run;
        auto draw = [&](Surface& s, int dx, int dy, bool cached) {
            Pattern(s);
            s.g.Translate(static_cast<float>(dx), static_cast<float>(dy));
            setting.apply(s.g);
            DrawStar(s.g, star, cached ? &fill : nullptr, cached ? &line : nullptr);
            s.g.SetColor(10, 10, 10, 255);
            if (cached) {
                s.g.DrawBeziers(star.q.data(), star.Segments(), &run);
            } else {
                for (int i = 0; i < star.Segments(); ++i)
                    s.g.DrawBezier(&star.q[4 * static_cast<size_t>(i)]);
            }
        };
        ExpectWholeMovesPaintAsFresh(setting, draw, moves);
    }
}

// Spans made of a star an edge cuts move along a pan along that edge or away from it, where the
// cut stays at the edge or leaves the surface, and are made again when a move would bring in what
// the edge cut off; each move paints what a fresh draw paints. Both a star the top edge cuts and,
// turned and scaled, one the right edge cuts.
TEST(RV_GraphicsShapeCache, SpansCutByAnEdgeMoveAlongItButNotInwards)
{
    const std::vector<WholeMove> moves = {
        {3, 0, true},  {-6, 0, true}, {0, -3, true},
        {2, -1, true}, {0, 4, false},  // made again here, still cut by the top edge
        {5, 4, true},  {5, 2, true},  {5, 6, false},
    };
    for (const Setting& setting : Settings()) {
        Star star(32.0f, 5.0f, 13.0f);
        RV_ShapeCache fill, line;
        auto draw = [&](Surface& s, int dx, int dy, bool cached) {
            Pattern(s);
            s.g.Translate(static_cast<float>(dx), static_cast<float>(dy));
            setting.apply(s.g);
            DrawStar(s.g, star, cached ? &fill : nullptr, cached ? &line : nullptr);
        };
        ExpectWholeMovesPaintAsFresh(setting, draw, moves);
    }
}

// A shape of two squares side by side, one in the surface and one wholly beyond a side of it, in
// rows (or columns) the first also takes: the spans end well inside the surface, yet the side cut
// the shape. A move along that side keeps the spans; the one that brings the second square in
// makes them again, as what the edge cut off shows (the surface is 64 x 56).
TEST(RV_GraphicsShapeCache, SpansOfAShapeAPartOfWhichLiesWhollyBeyondASideAreMadeAgainToBringItIn)
{
    struct Case {
        const char* side;
        RV_Rect inside, beyond;  // world units, which are the surface's pixels before a move
        std::vector<WholeMove> moves;
    };
    const std::vector<Case> cases = {
        {"right", RV_Rect(40, 20, 50, 30), RV_Rect(70, 20, 80, 30), {{0, 3, true}, {-20, 3, false}}},
        {"left", RV_Rect(14, 20, 24, 30), RV_Rect(-30, 20, -20, 30), {{0, -3, true}, {30, -3, false}}},
        {"top", RV_Rect(20, 30, 30, 40), RV_Rect(20, -25, 30, -15), {{3, 0, true}, {3, 30, false}}},
        {"bottom", RV_Rect(20, 10, 30, 20), RV_Rect(20, 70, 30, 80), {{-3, 0, true}, {-3, -30, false}}},
    };
    for (const Case& c : cases) {
        for (const Setting& setting : Settings()) {
            SCOPED_TRACE(c.side);
            RV_ShapeCache fill;
            auto draw = [&](Surface& s, int dx, int dy, bool cached) {
                Pattern(s);
                s.g.Translate(static_cast<float>(dx), static_cast<float>(dy));
                setting.apply(s.g);
                s.g.BeginShape(cached ? &fill : nullptr);
                for (const RV_Rect& r : {c.inside, c.beyond}) {
                    const RV_Vector2 corners[4] = {
                        RV_Vector2(static_cast<float>(r.left), static_cast<float>(r.top)),
                        RV_Vector2(static_cast<float>(r.right), static_cast<float>(r.top)),
                        RV_Vector2(static_cast<float>(r.right), static_cast<float>(r.bottom)),
                        RV_Vector2(static_cast<float>(r.left), static_cast<float>(r.bottom))};
                    for (int k = 0; k < 4; ++k)
                        s.g.AddLine(corners[k], corners[(k + 1) % 4]);
                }
                s.g.EndShape();
            };
            ExpectWholeMovesPaintAsFresh(setting, draw, c.moves);
        }
    }
}

// A drag moves every point of a shape by whole pixels and a pan then moves the view: together each
// point's pixel moves by whole pixels, so the kept spans and lines move along, from where they
// were made (even where each alone moves by halves); a fraction of a pixel in all makes them again.
TEST(RV_GraphicsShapeCache, PointsAndViewMovedTogetherByWholePixelsMoveTheSpans)
{
    struct Move {
        float px, py;  // the star's points
        float vx, vy;  // the view
        bool reused;
    } moves[] = {
        {3, 2, 0, 0, true},       {3, 2, 4, 0, true},     {-5, 1, 4, -3, true}, {3, 2, 4.5f, 0, false},
        {1.5f, 0, 2.5f, 0, true}, {1.5f, 0, 2, 0, false}, {2, 2, -2, -2, true},
    };
    RV_ShapeCache fill, line;
    RV_LineCache run;
    auto draw = [&](Surface& s, const Move& move, bool cached) {
        Pattern(s);
        s.g.SetColor(RV_ColorOps::Red);
        s.g.Translate(move.vx, move.vy);
        Star star(32.0f + move.px, 28.0f + move.py, 13.0f);
        DrawStar(s.g, star, cached ? &fill : nullptr, cached ? &line : nullptr);
        s.g.SetColor(10, 10, 10, 255);
        if (cached) {
            s.g.DrawBeziers(star.q.data(), star.Segments(), &run);
        } else {
            for (int i = 0; i < star.Segments(); ++i)
                s.g.DrawBezier(&star.q[4 * static_cast<size_t>(i)]);
        }
    };
    for (const Move& move : moves) {
        const std::string what = std::to_string(move.px) + " " + std::to_string(move.py) + ", view " +
                                 std::to_string(move.vx) + " " + std::to_string(move.vy);
        {
            Surface first(64, 56);
            draw(first, Move{0, 0, 0, 0, false}, true);
        }
        Surface plain(64, 56);
        draw(plain, move, false);
        Surface cached(64, 56);
        draw(cached, move, true);
        EXPECT_EQ(Pixels(plain), Pixels(cached)) << what;
        EXPECT_EQ(move.reused, !cached.g.RowsUsed()) << what;
    }
}

// A move of a fraction of a pixel is no pan: the spans are made again.
TEST(RV_GraphicsShapeCache, FractionalMovesRebuildTheSpans)
{
    Star star(32.0f, 28.0f, 13.0f);
    RV_ShapeCache fill, line;
    for (float dx : {0.0f, 2.5f, 2.999f}) {
        Surface cached(64, 56);
        cached.g.SetColor(RV_ColorOps::Red);
        cached.g.Translate(dx, 0.0f);
        DrawStar(cached.g, star, &fill, &line);
        EXPECT_TRUE(cached.g.RowsUsed()) << dx;
        Surface plain(64, 56);
        plain.g.SetColor(RV_ColorOps::Red);
        plain.g.Translate(dx, 0.0f);
        DrawStar(plain.g, star, nullptr, nullptr);
        EXPECT_EQ(Pixels(plain), Pixels(cached)) << dx;
    }
}

}  // namespace

namespace {

void FillStar(RV_Graphics& g, Star& star, RV_ShapeCache* cache)
{
    g.BeginShape(cache);
    for (int i = 0; i < star.Segments(); ++i)
        g.AddBezier(&star.q[4 * static_cast<size_t>(i)]);
    g.EndShape();
}

}  // namespace

// Without its calls a kept fill is only reported on, how it stands against the settings now: it
// holds a build, was made under them but for a whole-pixel move of the view (which the report
// gives), and would show a cut the clip made. Where the report allows it, painted moved by the
// caller's word for the points plus the view's move, it shows what a fresh draw there shows.
TEST(RV_GraphicsShapeCache, AKeptShapeIsReportedOnAndPaintedWhereTheCallerSays)
{
    struct Case {
        const char* name;
        float cy;              // the star's centre row where it was kept (column 32)
        int pointsX, pointsY;  // the caller's word: every point moved so since
        float viewX, viewY;    // the view's move since
        bool smallerClip;
        bool under, showsCut;
    } cases[] = {
        {"a pan by whole pixels", 28, 0, 0, 3, -2, false, true, false},
        {"points dragged by whole pixels", 28, 4, 1, 0, 0, false, true, false},
        {"a drag and a pan", 28, 2, 0, -5, 3, false, true, false},
        {"a pan by half a pixel", 28, 0, 0, 2.5f, 0, false, false, false},
        {"a smaller clip", 28, 0, 0, 0, 0, true, false, false},
        {"cut by the top edge, moved down", 5, 0, 0, 0, 3, false, true, true},
        {"cut by the top edge, moved along it", 5, 0, 0, 4, 0, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Star kept(32.0f, c.cy, 13.0f);
        RV_ShapeCache fill;
        {
            Surface first(64, 56);
            first.g.SetColor(RV_ColorOps::Red);
            FillStar(first.g, kept, &fill);
            ASSERT_TRUE(fill.Valid());
        }
        Surface cached(64, 56);
        // The surface's shape rows are made by its first shape, as in a view that drew before.
        cached.g.BeginShape();
        cached.g.EndShape();
        Pattern(cached);
        cached.g.SetColor(RV_ColorOps::Red);
        cached.g.Translate(c.viewX, c.viewY);
        if (c.smallerClip)
            cached.g.SetClipRect(RV_Rect(2, 2, 60, 50));
        RV_KeptMove move;
        move.pointsX = c.pointsX;
        move.pointsY = c.pointsY;
        const RV_KeptFit fit = cached.g.KeptShapeFit(&fill, &move);
        EXPECT_TRUE(fit.holds);
        EXPECT_EQ(fit.under, c.under);
        EXPECT_EQ(fit.showsCut, c.showsCut);
        EXPECT_EQ(cached.Changed().size(), 0u) << "a report paints nothing";
        if (!fit.under || fit.showsCut)
            continue;
        EXPECT_EQ(move.dx, c.pointsX + static_cast<int>(c.viewX));
        EXPECT_EQ(move.dy, c.pointsY + static_cast<int>(c.viewY));
        cached.g.PaintMovedShape(&fill, move);
        Surface plain(64, 56);
        Pattern(plain);
        plain.g.SetColor(RV_ColorOps::Red);
        plain.g.Translate(c.viewX, c.viewY);
        Star moved(32.0f + static_cast<float>(c.pointsX), c.cy + static_cast<float>(c.pointsY), 13.0f);
        FillStar(plain.g, moved, nullptr);
        EXPECT_EQ(Pixels(plain), Pixels(cached));
    }
    // Nothing kept, or a shape being noted: no build stands.
    Surface s(64, 56);
    RV_ShapeCache none;
    RV_KeptMove move;
    EXPECT_FALSE(s.g.KeptShapeFit(&none, &move).holds);
    EXPECT_FALSE(s.g.KeptShapeFit(nullptr, &move).holds);
}

// Under a paint region (a pan's strips) a kept fill moved by whole pixels paints in the region's
// rectangles what it paints without one, and nothing outside them: a strip a few pixels wide
// across the star, one down its side, and the two together. A star wide enough to be read by
// columns is painted so in strips across a column's edge, in two columns apart, overlapping, with
// a strip across every column, and at its end, opaque and translucent.
TEST(RV_GraphicsShapeCache, AKeptFillUnderAPaintRegionPaintsItsRectanglesAsWithoutOne)
{
    struct Case {
        const char* name;
        Star star;
        int width, height;
        uint8_t alpha;
        std::vector<std::vector<RV_Rect>> regions;
    };
    // Across a column's edge, in two columns apart, overlapping; then also across every column,
    // and at the star's end.
    const std::vector<std::vector<RV_Rect>> wide = {{RV_Rect(58, 0, 61, 139)},
                                                    {RV_Rect(40, 0, 43, 139), RV_Rect(100, 0, 103, 139)},
                                                    {RV_Rect(60, 0, 63, 139), RV_Rect(62, 0, 66, 139)}};
    std::vector<std::vector<RV_Rect>> wideMore = wide;
    wideMore.push_back({RV_Rect(60, 0, 63, 139), RV_Rect(0, 60, 159, 62)});
    wideMore.push_back({RV_Rect(131, 0, 139, 139)});
    const Star big(80.0f, 70.0f, 58.0f);
    const std::vector<Case> cases = {
        {"small",
         Star(32.0f, 28.0f, 13.0f),
         64,
         56,
         255,
         {{RV_Rect(30, 0, 33, 55)},
          {RV_Rect(0, 20, 63, 22)},
          {RV_Rect(30, 0, 33, 55), RV_Rect(0, 20, 63, 22)}}},
        {"wide, opaque", big, 160, 140, 255, wideMore},
        {"wide, translucent", big, 160, 140, 128, wide},
    };
    for (Case c : cases) {
        RV_ShapeCache fill;
        auto draw = [&](Surface& s, int dx, int dy, const std::vector<RV_Rect>* region) {
            Pattern(s);
            s.g.SetPaintRegion(region);
            s.g.Translate(static_cast<float>(dx), static_cast<float>(dy));
            s.g.SetColor(10, 10, 10, c.alpha);
            FillStar(s.g, c.star, &fill);
            s.g.SetPaintRegion(nullptr);
        };
        {
            Surface first(c.width, c.height);
            draw(first, 0, 0, nullptr);
        }
        for (const std::vector<RV_Rect>& region : c.regions) {
            for (const RV_Point& move : {RV_Point(3, 0), RV_Point(-2, 4)}) {
                SCOPED_TRACE(testing::Message() << c.name << ", " << region.size() << " rectangles from "
                                                << region[0].left << ", " << move.x << " " << move.y);
                Surface plain(c.width, c.height);
                draw(plain, move.x, move.y, nullptr);
                Surface cut(c.width, c.height);
                draw(cut, move.x, move.y, &region);
                ASSERT_FALSE(cut.g.RowsUsed()) << "painted from the kept spans";
                int inside = 0;
                for (const auto& [x, y] : plain.Changed()) {
                    const bool in = std::any_of(
                        region.begin(), region.end(),
                        [&, x = x, y = y](const RV_Rect& r) { return r.Contains(RV_Point(x, y)); });
                    EXPECT_EQ(cut.Raw(x, y), in ? plain.Raw(x, y) : cut.RawBefore(x, y)) << x << " " << y;
                    inside += in ? 1 : 0;
                }
                EXPECT_GT(inside, 5);
                EXPECT_LE(cut.Changed().size(), static_cast<size_t>(inside));
            }
        }
    }
}

// A surface knows the settings its kept builds were made under by numbers of its own, and so
// tells whether a build was made under the settings now without reading the build's key. Over
// more settings than it numbers at once (so that it begins again twice), each kept fill and line
// run is reported made under its own settings moved by whole pixels, with that move, and under
// none of the others; a surface that made none of them, and so reads their keys, says the same.
TEST(RV_GraphicsShapeCache, KeptBuildsAreKnownUnderTheirOwnSettingsAmongMany)
{
    constexpr int kSettings = 40;
    Star star(32.0f, 28.0f, 13.0f);
    std::vector<RV_ShapeCache> fills(kSettings);
    std::vector<RV_LineCache> lines(kSettings);
    Surface made(64, 56);
    Surface reader(64, 56);
    // Its shape rows made by a first shape, as in a view that drew before.
    reader.g.BeginShape();
    reader.g.EndShape();
    // Settings i: the view scaled by a step of its own, moved by (x, y) pixels.
    auto under = [](RV_Graphics& g, int i, float x, float y) {
        g.Push();
        g.Translate(x, y);
        const float k = 1.0f + 0.01f * static_cast<float>(i);
        g.Scale(k, k);
    };
    for (int i = 0; i < kSettings; ++i) {
        under(made.g, i, 0.0f, 0.0f);
        FillStar(made.g, star, &fills[static_cast<size_t>(i)]);
        made.g.DrawBeziers(star.q.data(), star.Segments(), &lines[static_cast<size_t>(i)]);
        made.g.Pop();
        ASSERT_TRUE(fills[static_cast<size_t>(i)].Valid());
    }
    for (int now = 0; now < kSettings; ++now) {
        for (int i = 0; i < kSettings; ++i) {
            SCOPED_TRACE(testing::Message() << "made under " << i << ", asked under " << now);
            for (Surface* s : {&made, &reader}) {
                under(s->g, now, 3.0f, -2.0f);
                RV_KeptMove fillMove, lineMove;
                const RV_KeptFit fill = s->g.KeptShapeFit(&fills[static_cast<size_t>(i)], &fillMove);
                const RV_KeptFit line = s->g.KeptLinesFit(&lines[static_cast<size_t>(i)], &lineMove);
                s->g.Pop();
                ASSERT_TRUE(fill.holds && line.holds);
                EXPECT_EQ(fill.under, i == now);
                EXPECT_EQ(line.under, i == now);
                if (i != now)
                    continue;
                for (const RV_KeptMove& move : {fillMove, lineMove}) {
                    EXPECT_EQ(move.dx, 3);
                    EXPECT_EQ(move.dy, -2);
                    EXPECT_EQ(move.viewX, 3);
                    EXPECT_EQ(move.viewY, -2);
                }
            }
        }
    }
}
