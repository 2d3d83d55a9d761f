// Vector layers written to SWF movies (draw mode 5) and read back by swf-parser: shapes with their
// fill and line styles, windings of outer runs and holes, the pull towards the frame, clips of
// unchanging layers, opacity, gradients and ribbons.
#include "lib_quro/meshlayer.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurorendermgr.h"
#include "lib_quro/styles/ss_gradient2.h"
#include "lib_quro/swf/swf.h"
#include "lib_quro/xgraphics.h"
#include "m_mesh_test_util.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_memstream.h"
#include "tests/common/temp_folder.h"
#include "tests/lib_quro/swf/swf_readback.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace meshlayer_swf_test {

namespace {

using swftest::Json;

// The expected positions further down follow from this size: the centre is pixel (160, 120), and
// at 20 twips to the pixel a clip placed there has a translation of 3200, 2400.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
// View mode 2 at zoom 1: one layer unit is half the surface height.
constexpr float kPixelsPerUnit = kHeight / 2.0f;

// A layer point (x, y) in surface pixels.
float PixelX(float x)
{
    // Layer x = 0 lands on pixel 160 and x = 1 on 160 + 120 = 280. The far-point test uses the
    // inverse, (pixel - 160) / 120.
    return kWidth / 2.0f + x * kPixelsPerUnit;
}

// An edge in absolute twips, rebuilt from the records' deltas, with the run it belongs to.
struct Edge {
    // For a straight edge this is false and cx, cy stay 0, so check it before reading the control
    // point.
    bool curve;
    long sx, sy;  // start
    long cx, cy;  // control point (curves)
    long x, y;    // end point
};

// A shape definition together with its rebuilt outline. The definition is a pointer into the
// parsed movie, so the Json that was read must outlive this.
struct ShapeBack {
    const Json* def;
    std::vector<std::vector<Edge>> runs;  // split where the pen moves
};

// Walks the shape records with a running pen position, since edges are stored as offsets from
// where the previous one ended. A run is opened lazily, by the first edge after a move, so a move
// with no edges behind it leaves no empty run.
ShapeBack Runs(const Json& def)
{
    ShapeBack back{&def, {}};
    long penX = 0, penY = 0;
    bool newRun = true;
    for (const Json& r : def["shape"]["records"].items) {
        if (r["type"].string == "StyleChange") {
            // A style change without a move keeps the pen and the current run. The move itself is
            // an absolute position, unlike the edge deltas.
            if (r.Has("moveTo")) {
                penX = r["moveTo"]["x"].Int();
                penY = r["moveTo"]["y"].Int();
                newRun = true;
            }
            continue;
        }
        // For a curve too, the delta is taken from the start to the end point, not from the
        // control point to the end. The control point is likewise an offset from the start.
        Edge e{r.Has("controlDelta"),       penX, penY, 0, 0, penX + r["delta"]["x"].Int(),
               penY + r["delta"]["y"].Int()};
        if (e.curve) {
            e.cx = penX + r["controlDelta"]["x"].Int();
            e.cy = penY + r["controlDelta"]["y"].Int();
        }
        if (newRun)
            back.runs.emplace_back();
        newRun = false;
        back.runs.back().push_back(e);
        penX = e.x;
        penY = e.y;
    }
    return back;
}

// Twice the signed area of a run (through the control points), in twips: its winding on screen.
double Winding(const std::vector<Edge>& run)
{
    // The shoelace sum, where a curve counts as two straight pieces, start to control and control
    // to end. With y pointing down, a clockwise square (0,0), (20,0), (20,20), (0,20) gives 0 +
    // 400 + 400 + 0 = 800, so clockwise on screen is positive. The run must be closed, because no
    // closing side is added.
    double area = 0.0;
    for (const Edge& e : run) {
        if (e.curve) {
            area += double(e.sx) * e.cy - double(e.cx) * e.sy;
            area += double(e.cx) * e.y - double(e.x) * e.cy;
        } else {
            area += double(e.sx) * e.y - double(e.x) * e.sy;
        }
    }
    return area;
}

// Counts written records, not mesh segments: a cubic segment written as two quadratic halves
// counts as two.
size_t EdgeCount(const ShapeBack& s)
{
    size_t n = 0;
    for (const auto& run : s.runs)
        n += run.size();
    return n;
}

// Control points are included, so for curves this is a bound that the outline itself may not
// reach. A shape without edges gives the lowest long.
long MaxX(const ShapeBack& s)
{
    long best = std::numeric_limits<long>::min();
    for (const auto& run : s.runs)
        for (const Edge& e : run)
            best = std::max({best, e.sx, e.x, e.curve ? e.cx : e.x});
    return best;
}

// Holds one document with one layer, a drawing surface and an open movie. A test adds curves and
// shapes to the layer, calls Export to write them into the movie, then Back to end the frame, save
// and parse it, and finally Shapes to get the outlines. Some tests call TearDown and SetUp again
// for each table row, which gives the row a new layer and an empty movie.
class MeshLayerSwf : public meshtest::GeometryTest {
protected:
    void SetUp() override
    {
        meshtest::GeometryTest::SetUp();
        RV_ImageOps::InitAlphaTables();
        doc.SetShape(kWidth, kHeight);
        layer = new MeshLayer();
        layer->SetName("Ink");
        doc.AddLayer(layer, true);
        image.Initialize(kWidth, kHeight, 32);
        g.AttachToImage(image);
        // This mode and zoom are what make kPixelsPerUnit and PixelX hold; changing either shifts
        // the expected twips throughout the tests.
        g.SetViewMode(RV_viewMode::kCentred);
        g.SetViewZoom(1.0f);
        g.BeginDraw();
        movie = newSWFMovie();
        SWFMovie_setDimension(movie, kWidth, kHeight);
        // Drawing in the SWF mode goes to this movie. With a null writer the same call leaves no
        // clip and counts no shapes, as the last test checks.
        g.SetFlashWriter(movie);
    }
    void TearDown() override
    {
        // The pointer is not cleared, so a test that calls this itself must call SetUp straight
        // afterwards; otherwise the closing TearDown would destroy the same movie twice.
        if (movie)
            destroySWFMovie(movie);
        meshtest::GeometryTest::TearDown();
    }

    // A layer that changes over time is written shape by shape, every frame (no clip).
    static void Unoptimise(QuroLayer* l)
    {
        // Both keys hold the same angle, so nothing moves on screen; having a second key is enough
        // to keep the layer from being written as a clip.
        l->fRotationX.SetValue(0, 0.0f);
        l->fRotationX.SetValue(10, 0.0f);
    }

    // A closed curve of n points round a circle of radius r, smooth.
    int Circle(float cx, float cy, float r, int n = 4, bool clockwise = false)
    {
        // With n = 4 and r = 0.5 round the origin the points are (0.5, 0), (0, 0.5), (-0.5, 0),
        // (0, -0.5). The curve is closed, so it has n segments. The result is the index of the
        // curve just appended, which ShapeOf takes.
        std::vector<meshtest::XY> points;
        for (int i = 0; i < n; i++) {
            const float a = (clockwise ? -1.0f : 1.0f) * 2.0f * float(M_PI) * i / n;
            points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        meshtest::MakeCurve(*layer->Mesh(), points, true);
        return layer->Mesh()->GetNumCurves() - 1;
    }
    // A closed straight-edged polygon.
    int Polygon(const std::vector<meshtest::XY>& points)
    {
        // Made like the circle, then each point's curvature is set to 0 at frame 0, which
        // straightens the segments on both sides of it.
        M_Curve* curve = meshtest::MakeCurve(*layer->Mesh(), points, true);
        for (int i = 0; i < curve->GetNumPoints(); i++)
            curve->SetCurvature(i, 0.0f, 0);
        return layer->Mesh()->GetNumCurves() - 1;
    }
    // Builds a shape from all segments of the given curves, which must already be in the mesh and
    // already open or closed as wanted, since the segments are counted here. Fill and line get
    // different colours so that tests can tell them apart: red 200 marks the fill, blue 250 the
    // line.
    M_Shape* ShapeOf(const std::vector<int>& curves, bool fill = true, bool outline = true)
    {
        std::vector<std::pair<int, int>> edges;
        for (int c : curves)
            for (int s = 0; s < layer->Mesh()->GetCurve(c)->GetNumSegments(); s++)
                edges.push_back({c, s});
        M_Shape* shape = meshtest::MakeShape(*layer->Mesh(), edges);
        shape->fHasFill = fill;
        shape->fHasOutline = outline;
        shape->fMyStyle.fDefineFillCol = true;
        shape->fMyStyle.fFillCol.SetValue(0, rgb_color{200, 40, 20, 255});
        shape->fMyStyle.fDefineLineCol = true;
        shape->fMyStyle.fLineCol.SetValue(0, rgb_color{0, 0, 250, 255});
        shape->fMyStyle.fDefineLineWidth = true;
        shape->fMyStyle.fLineWidth = 0.02f;
        // Comes after the values are set, so that the shape's current colours are those of frame
        // 0.
        shape->SetCurFrame(0);
        return shape;
    }

    // Draws the layer once, directly and without the render manager. Calling it twice before Back
    // puts both results into the same frame. Without options, lines keep one width per shape; the
    // ribbon test passes options to change that.
    void Export(QuroRenderOptions* options = nullptr)
    {
        QuroLayerDrawMode mode;
        mode.fType = kDrawSwf;
        QuroDrawStatus status;
        layer->DrawMe(&doc, &g, nullptr, &mode, nullptr, &status, options);
    }

    // Ends the frame, saves and reads the movie back.
    ::testing::AssertionResult Back(Json& swf)
    {
        // The frame has to be ended before saving. A test whose frames were already ended must
        // save by itself, or the movie would gain one more frame.
        SWFMovie_nextFrame(movie);
        const std::string path = folder.File("layer.swf");
        return swftest::ReadSaved(path, SWFMovie_save(movie, path.c_str(), 9), swf);
    }
    // Gives the shapes in file order, which tests match by index to the order of drawing. It also
    // finds the shapes used inside a clip, because their definitions stand at the top level of the
    // movie and not in the sprite. The results point into the Json passed in.
    std::vector<ShapeBack> Shapes(const Json& swf)
    {
        std::vector<ShapeBack> shapes;
        for (const Json* def : swftest::TagsOfType(swf["tags"], "DefineShape"))
            shapes.push_back(Runs(*def));
        return shapes;
    }

    TempFolder folder;
    QuroDoc doc;
    MeshLayer* layer = nullptr;
    // Declared before the graphics object attached to it, so it is destroyed after it.
    RV_BaseImage image;
    XGraphics g;
    SWFMovie_s* movie = nullptr;
};

}  // namespace

TEST_F(MeshLayerSwf, AFilledOutlinedCircleIsOneShapeAndAHiddenSegmentSplitsIt)
{
    SWF_NEED_PARSER();
    Unoptimise(layer);
    // Four points on a closed curve make four segments, the base of the counts below: 4 x 2 = 8
    // edges for the whole circle and 3 x 2 = 6 for a line with one segment hidden.
    const int c = Circle(0.0f, 0.0f, 0.5f);
    ShapeOf({c});
    Export();
    // The second export goes into the same frame. The first gives one definition and this one
    // gives two, a fill and a line, hence three in all.
    layer->Mesh()->GetCurve(c)->SetSegmentOn(1, false);
    Export();
    Json swf;
    ASSERT_TRUE(Back(swf));
    const std::vector<ShapeBack> shapes = Shapes(swf);
    ASSERT_EQ(shapes.size(), 3u);

    const Json& whole = (*shapes[0].def)["shape"]["initialStyles"];
    ASSERT_EQ(whole["fill"].Size(), 1u);
    EXPECT_EQ(whole["fill"][0]["type"].string, "Solid");
    EXPECT_EQ(whole["fill"][0]["color"]["r"].Int(), 200);
    ASSERT_EQ(whole["line"].Size(), 1u);
    EXPECT_EQ(whole["line"][0]["fill"]["color"]["b"].Int(), 250);
    // 0.02 of the height: 4.8 pixels, rounded to 5, 100 twips.
    EXPECT_EQ(whole["line"][0]["width"].Int(), 100);
    ASSERT_EQ(shapes[0].runs.size(), 1u);
    EXPECT_EQ(shapes[0].runs[0].size(), 8u) << "each cubic segment as two quadratic halves";
    for (const Edge& e : shapes[0].runs[0])
        EXPECT_TRUE(e.curve);

    // The hidden segment: the fill over all four segments, then the line over three.
    const Json& fillPass = (*shapes[1].def)["shape"]["initialStyles"];
    EXPECT_EQ(fillPass["fill"].Size(), 1u);
    EXPECT_EQ(fillPass["line"].Size(), 0u);
    EXPECT_EQ(EdgeCount(shapes[1]), 8u);
    const Json& linePass = (*shapes[2].def)["shape"]["initialStyles"];
    EXPECT_EQ(linePass["fill"].Size(), 0u);
    ASSERT_EQ(linePass["line"].Size(), 1u);
    EXPECT_EQ(EdgeCount(shapes[2]), 6u);
    // Two placements in the frame, one per definition drawn there... and the depth counter follows.
    EXPECT_EQ(swftest::TagsOfType(swf["tags"], "PlaceObject").size(), 3u);
    // The depth starts at 0 in a new movie and rises by one for each of the three placed shapes.
    EXPECT_EQ(g.FlashDepth(), 3);
    EXPECT_EQ(g.FlashDisplayList()->Count(), 3);
}

// In the layer's own coordinates mirroring flips both runs, so that on screen the outer run keeps its
// winding and its fill stays on the same side.
TEST_F(MeshLayerSwf, AnOuterRunAndAHoleHaveOppositeWindingsFlippedByMirroring)
{
    SWF_NEED_PARSER();
    struct Row {
        const char* name;
        bool outerClockwise, holeClockwise, mirrored;
    } rows[] = {
        {"both drawn counter-clockwise", false, false, false}, {"both drawn clockwise", true, true, false},
        {"drawn opposite ways", false, true, false},           {"mirrored", false, false, true},
        {"mirrored, drawn clockwise", true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new movie for each row, so that exactly one shape is read back and the previous row's
        // mirroring is gone.
        TearDown();
        SetUp();
        Unoptimise(layer);
        layer->fFlipH.SetValue(0, row.mirrored);
        // Makes the mirroring key take effect before the layer is drawn.
        layer->SetCurFrame(0);
        const int outer = Circle(0.0f, 0.0f, 0.8f, 6, row.outerClockwise);
        // The hole spans x from -0.2 to 0.4, well inside the outer radius of 0.8. Its area is
        // roughly a seventh of the outer one, so comparing sizes below tells the two runs apart.
        const int hole = Circle(0.1f, 0.0f, 0.3f, 5, row.holeClockwise);
        ShapeOf({outer, hole}, true, false);
        Export();
        Json swf;
        ASSERT_TRUE(Back(swf));
        const std::vector<ShapeBack> shapes = Shapes(swf);
        ASSERT_EQ(shapes.size(), 1u);
        ASSERT_EQ(shapes[0].runs.size(), 2u);
        const double outerWinding = Winding(shapes[0].runs[0]);
        const double holeWinding = Winding(shapes[0].runs[1]);
        // The product is negative just when the signs differ and neither run has zero area.
        EXPECT_LT(outerWinding * holeWinding, 0.0) << outerWinding << " " << holeWinding;
        EXPECT_GT(std::fabs(outerWinding), std::fabs(holeWinding)) << "the outer run comes first";
        // Clockwise on screen (y down): the right fill lies inside the outer run.
        EXPECT_GT(outerWinding, 0.0);
    }
}

TEST_F(MeshLayerSwf, AZeroLengthSegmentAddsNoEdge)
{
    SWF_NEED_PARSER();
    Unoptimise(layer);
    const int plain = Polygon({{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}});
    ShapeOf({plain}, true, true);
    // The corner (0.5, -0.5) appears twice, which gives five segments, one of them from a point to
    // itself.
    const int doubled = Polygon({{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}});
    ShapeOf({doubled}, true, true);
    Export();
    Json swf;
    ASSERT_TRUE(Back(swf));
    const std::vector<ShapeBack> shapes = Shapes(swf);
    ASSERT_EQ(shapes.size(), 2u);
    // Compared with the plain square and not with a fixed number, so the test does not depend on
    // how many records a straight side takes. The single run below shows that dropping the segment
    // did not lift the pen.
    EXPECT_EQ(EdgeCount(shapes[1]), EdgeCount(shapes[0]));
    EXPECT_EQ(shapes[1].runs.size(), 1u);
    EXPECT_EQ((*shapes[1].def)["shape"]["initialStyles"]["line"].Size(), 1u) << "a zero-length segment alone "
                                                                                "keeps the shape in one pass";
}

TEST_F(MeshLayerSwf, AFarPointIsPulledTowardsTheFrameExceptInsideAClip)
{
    SWF_NEED_PARSER();
    struct Row {
        const char* name;
        bool clip;
        long maxX;  // twips, relative to the clip's origin inside a clip
    } rows[] = {
        // 5,000 px -> 2,580 -> 1,370: within 2,048 after two halvings towards x = 160.
        {"outside a clip", false, 1370 * 20},
        // Inside the clip nothing is pulled: 5,000 - 160 px is clamped to 1,638.
        {"inside a clip", true, 1638 * 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        // Left as it is, the layer counts as unchanging and is written as a clip, whose
        // coordinates start at the layer's origin and not at the frame's corner.
        if (!row.clip)
            Unoptimise(layer);
        // (5000 - 160) / 120, about 40.33 layer units.
        const float far = (5000.0f - kWidth / 2.0f) / kPixelsPerUnit;
        ASSERT_NEAR(PixelX(far), 5000.0f, 1e-2f);
        Polygon({{0.0f, 0.0f}, {far, 0.0f}, {0.0f, 0.5f}});
        // Curve 0 is the triangle just made, because SetUp gave this row an empty layer.
        ShapeOf({0}, true, false);
        Export();
        EXPECT_EQ(layer->SWFClip() != nullptr, row.clip);
        Json swf;
        ASSERT_TRUE(Back(swf));
        const std::vector<ShapeBack> shapes = Shapes(swf);
        ASSERT_EQ(shapes.size(), 1u);
        // Control points count in MaxX, so this also shows that none lies further out than the end
        // points. One twip is allowed for rounding.
        EXPECT_NEAR(MaxX(shapes[0]), row.maxX, 1);
    }
}

TEST_F(MeshLayerSwf, ACubicBecomesOneQuadraticThroughItsTangentsOrTheHandlesMidpoint)
{
    SWF_NEED_PARSER();
    struct Row {
        const char* name;
        // In pixels, while the expected values are in twips. In the first row the tangents y = -x
        // / 2 and y = -(100 - x) / 2 meet at (50, -25), giving 1000, -500. In the second the
        // handles' midpoint is (50, -20), giving 1000, -400.
        RV_Vector2 cp[4];
        bool curve;
        long cx, cy;  // twips
        long x;
    } rows[] = {
        {"tangents meet between the ends", {{0, 0}, {20, -10}, {80, -10}, {100, 0}}, true, 1000, -500, 2000},
        {"handles pointing apart: their midpoint",
         {{0, 0}, {-20, -20}, {120, -20}, {100, 0}},
         true,
         1000,
         -400,
         2000},
        {"a control point within a pixel of an end: a line",
         {{0, 0}, {0.2f, 0}, {0.5f, 0}, {100, 0}},
         false,
         0,
         0,
         2000},
        {"an end beyond 1,638 pixels is clamped",
         {{0, 0}, {3000, -10}, {3000, 10}, {2000, 0}},
         true,
         30000,
         -100,
         32760},
    };
    // Kept until Back has saved the movie they were added to, and destroyed after that.
    std::vector<SWFShape_s*> shapes;
    for (Row& row : rows) {
        SWFShape_s* shape = newSWFShape();
        SWFShape_setLine(shape, 1, 0, 0, 0, 255);
        // ApproximateCurve is given the start point but adds its edge from the pen, so the pen has
        // to be there first.
        SWFShape_movePenTo(shape, row.cp[0].x, row.cp[0].y);
        MeshLayer::ApproximateCurve(shape, row.cp);
        SWFShape_end(shape);
        ASSERT_NE(SWFMovie_add(movie, shape), nullptr);
        shapes.push_back(shape);
    }
    Json swf;
    ASSERT_TRUE(Back(swf));
    const std::vector<ShapeBack> back = Shapes(swf);
    ASSERT_EQ(back.size(), shapes.size());
    for (size_t i = 0; i < shapes.size(); i++) {
        SCOPED_TRACE(rows[i].name);
        destroySWFShape(shapes[i]);
        ASSERT_EQ(EdgeCount(back[i]), 1u);
        const Edge& e = back[i].runs[0][0];
        EXPECT_EQ(e.curve, rows[i].curve);
        EXPECT_EQ(e.x, rows[i].x);
        if (e.curve) {
            EXPECT_EQ(e.cx, rows[i].cx);
            EXPECT_EQ(e.cy, rows[i].cy);
        }
    }
    // The limit works on both sides, and values within it pass unchanged. 1638 pixels are 32760
    // twips; one pixel more would pass 32767, the largest signed 16-bit value.
    EXPECT_EQ(MeshLayer::SWF_NumClip(-5000.0f), -1638.0f);
    EXPECT_EQ(MeshLayer::SWF_NumClip(12.5f), 12.5f);
}

TEST_F(MeshLayerSwf, HalfOpacityHalvesTheAlphasOutsideAClipAndMultipliesTheClipInstance)
{
    SWF_NEED_PARSER();
    Unoptimise(layer);
    layer->fAlpha.SetValue(0, 0.5f);
    layer->SetCurFrame(0);
    ShapeOf({Circle(0.0f, 0.0f, 0.5f)});
    Export();
    Json swf;
    ASSERT_TRUE(Back(swf));
    const std::vector<ShapeBack> shapes = Shapes(swf);
    ASSERT_EQ(shapes.size(), 1u);
    const Json& styles = (*shapes[0].def)["shape"]["initialStyles"];
    // 255 x 0.5 = 127.5, rounded up to 128. Without a clip there is no instance to carry the
    // opacity, so it goes into the colours of both fill and line; the next test covers the clip,
    // where the colours keep 255.
    EXPECT_EQ(styles["fill"][0]["color"]["a"].Int(), 128);
    EXPECT_EQ(styles["line"][0]["fill"]["color"]["a"].Int(), 128);
    EXPECT_EQ(swftest::TagsOfType(swf["tags"], "DefineSprite").size(), 0u);
}

// An unchanging layer rendered over 24 frames: one clip made once, labelled with the layer's name,
// placed in every frame with the opacity as its alpha multiplier, its colours whole.
TEST_F(MeshLayerSwf, AnOptimisedLayerIsOneClipPlacedEveryFrame)
{
    SWF_NEED_PARSER();
    layer->fAlpha.SetValue(0, 0.5f);
    ShapeOf({Circle(0.2f, 0.0f, 0.5f)});
    doc.SetStartFrame(1);
    doc.SetEndFrame(24);
    // Everything below relies on this: a layer that is not optimised would be written shape by
    // shape in each frame, with no sprite to find.
    ASSERT_TRUE(layer->OptimizedForSWF());

    RV_BaseImage target;
    ASSERT_EQ(target.Initialize(kWidth, kHeight, 32), 0);
    QuroRenderOptions options;
    QuroRenderMgr::InitRenderOptions(&options);
    options.fDoc = &doc;
    options.fTarget = &target;
    options.fStartFrame = 1;
    options.fEndFrame = 24;
    // The render manager writes into the fixture's movie, so the file is saved from here once it
    // has finished.
    options.fSwfMovie = movie;
    {
        QuroRenderMgr mgr;
        mgr.SetOptions(&options);
        // Tick is called until it returns false, which takes the manager through frames 1 to 24.
        while (mgr.Tick()) {}
        EXPECT_STREQ(mgr.ErrorMessage(), "");
    }
    const std::string path = folder.File("clip.swf");
    // Saved directly and not through Back, which would end one frame more and make 25.
    ASSERT_GT(SWFMovie_save(movie, path.c_str(), 9), 0);
    Json swf;
    std::string error;
    ASSERT_TRUE(swftest::ReadSwf(path, swf, error)) << error;
    const Json& tags = swf["tags"];
    EXPECT_EQ(swf["header"]["frameCount"].Int(), 24);
    const std::vector<const Json*> sprites = swftest::TagsOfType(tags, "DefineSprite");
    ASSERT_EQ(sprites.size(), 1u);
    const std::vector<const Json*> labels = swftest::TagsOfType((*sprites[0])["tags"], "FrameLabel");
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ((*labels[0])["name"].string, "Ink");
    const std::vector<const Json*> shapes = swftest::TagsOfType(tags, "DefineShape");
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ((*shapes[0])["shape"]["initialStyles"]["fill"][0]["color"]["a"].Int(), 255);

    int placements = 0;
    for (const Json& tag : tags.items) {
        if (tag["type"].string != "PlaceObject")
            continue;
        placements++;
        EXPECT_EQ(tag["characterId"].Int(), (*sprites[0])["id"].Int());
        // The multiplier is a fixed-point number with 256 standing for 1, so 0.5 reads as 128.
        EXPECT_EQ(tag["colorTransform"]["alphaMult"]["epsilons"].Int(), 128);
        // The clip's origin is the layer's origin, at the frame's centre.
        EXPECT_EQ(tag["matrix"]["translateX"].Int(), kWidth / 2 * 20);
        EXPECT_EQ(tag["matrix"]["translateY"].Int(), kHeight / 2 * 20);
    }
    EXPECT_EQ(placements, 24);
    // Each frame's clip leaves before the next frame; the last one stays when the movie ends.
    EXPECT_EQ(swftest::TagsOfType(tags, "RemoveObject").size(), 23u);
    EXPECT_EQ(swftest::TagsOfType(tags, "ShowFrame").size(), 24u);
}

// A clip made while the layer stood elsewhere is placed with the layer's new place, turn, size and
// mirroring.
TEST_F(MeshLayerSwf, TheClipFollowsTheLayersMotion)
{
    SWF_NEED_PARSER();
    ShapeOf({Circle(0.0f, 0.0f, 0.3f)});
    // Makes the clip with the layer at rest and places it for the first time. The rows below only
    // place it again.
    Export();
    ASSERT_NE(layer->SWFClip(), nullptr);
    SWFMovie_nextFrame(movie);
    struct Row {
        const char* name;
        float dx, angle, scale;
        bool flip;
        // tx is the clip's origin in twips: half a unit is 60 pixels, so the first row expects
        // (160 + 60) x 20 = 4400.
        double scaleX, scaleY, skew0, tx;
    } rows[] = {
        {"moved right by half a unit", 0.5f, 0.0f, 1.0f, false, 1.0, 1.0, 0.0, (160 + 60) * 20},
        {"scaled by two", 0.0f, 0.0f, 2.0f, false, 2.0, 2.0, 0.0, 160 * 20},
        {"mirrored", 0.0f, 0.0f, 1.0f, true, -1.0, 1.0, 0.0, 160 * 20},
        {"turned a quarter", 0.0f, float(M_PI / 2), 1.0f, false, 0.0, 0.0, -1.0, 160 * 20},
    };
    for (const Row& row : rows) {
        // Restores the view after each row, so that the movements do not add up.
        g.Push();
        RV_Matrix m;
        m.Identity();
        // Each row changes one thing and leaves the rest neutral, so the expected numbers do not
        // depend on the order of these steps.
        if (row.flip)
            m.Scale(-1.0f, 1.0f, 1.0f);
        m.Scale(row.scale, row.scale, 1.0f);
        m.Rotate(2, row.angle);
        m.Translate(row.dx, 0.0f, 0.0f);
        g.ApplyMatrix(m);
        layer->ExportFlash(&doc, &g, nullptr);
        g.Pop();
        SWFMovie_nextFrame(movie);
    }
    const std::string path = folder.File("moves.swf");
    ASSERT_GT(SWFMovie_save(movie, path.c_str(), 0), 0);
    Json swf;
    std::string error;
    ASSERT_TRUE(swftest::ReadSwf(path, swf, error)) << error;
    const std::vector<const Json*> places = swftest::TagsOfType(swf["tags"], "PlaceObject");
    ASSERT_EQ(places.size(), 5u);
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(rows[i].name);
        // Placement 0 is the one made at rest by Export, so row i is placement i + 1. Scales and
        // skews are 16.16 fixed-point numbers, hence the division by 65536.
        const Json& matrix = (*places[i + 1])["matrix"];
        EXPECT_NEAR(matrix["scaleX"]["epsilons"].Int() / 65536.0, rows[i].scaleX, 1e-3);
        EXPECT_NEAR(matrix["scaleY"]["epsilons"].Int() / 65536.0, rows[i].scaleY, 1e-3);
        // Compared without the sign, so the test settles the size of the quarter turn but not its
        // direction.
        EXPECT_NEAR(std::fabs(matrix["rotateSkew0"]["epsilons"].Int() / 65536.0), std::fabs(rows[i].skew0),
                    1e-3);
        EXPECT_EQ(matrix["translateX"].Int(), rows[i].tx);
    }
    // Five placements share one definition: moving the layer did not make the clip again.
    EXPECT_EQ(swftest::TagsOfType(swf["tags"], "DefineSprite").size(), 1u);
}

TEST_F(MeshLayerSwf, GradientsAreScaledByTheirKindAndAReflectedOneIsSolid)
{
    SWF_NEED_PARSER();
    Unoptimise(layer);
    struct Row {
        const char* name;
        int type;
        bool stored;  // the effect as a document without the effect library reads it
        const char* fill;
    } rows[] = {
        {"linear", SS_Gradient2::kLinear, false, "LinearGradient"},
        {"radial", SS_Gradient2::kRadial, false, "RadialGradient"},
        {"reflected", SS_Gradient2::kReflected, false, "Solid"},
        {"linear, stored", SS_Gradient2::kLinear, true, "LinearGradient"},
        {"radial, stored", SS_Gradient2::kRadial, true, "RadialGradient"},
    };
    for (const Row& row : rows) {
        M_Shape* shape =
            ShapeOf({Polygon({{-0.5f, -0.25f}, {0.5f, -0.25f}, {0.5f, 0.25f}, {-0.5f, 0.25f}})}, true, false);
        auto* gradient = new SS_Gradient2();
        gradient->fType = row.type;
        // Clears the entries the gradient may start with, so that exactly the three added here are
        // written.
        gradient->PurgeEntries();
        gradient->AddEntry(0.0f, rgb_color{255, 0, 0, 255}, 0);
        // A position of 0.25 becomes the ratio 64 on the 0 to 255 scale (63.75 rounded).
        gradient->AddEntry(0.25f, rgb_color{0, 255, 0, 255}, 0);
        gradient->AddEntry(1.0f, rgb_color{0, 0, 255, 255}, 0);
        // Saves the gradient to memory and loads the text back as a stored effect, which then
        // takes its place in the shape. The rows marked as stored expect the same fill and scale
        // as the live gradients.
        if (row.stored) {
            RV_MemStream out;
            out.OpenWrite();
            gradient->Save(&out);
            const std::string text(out.RawData(), static_cast<size_t>(out.FileSize()));
            delete gradient;
            auto* stored = new SS_StoredEffect(9);
            RV_MemStream in;
            in.OpenRead(text.data(), static_cast<int>(text.size()));
            in.SetVersion(31);
            ASSERT_TRUE(stored->Load(&in)) << text;
            shape->fMyStyle.fFillEffect1.reset(stored);
        } else {
            shape->fMyStyle.fFillEffect1.reset(gradient);
        }
    }
    Export();
    Json swf;
    ASSERT_TRUE(Back(swf));
    const std::vector<ShapeBack> shapes = Shapes(swf);
    ASSERT_EQ(shapes.size(), std::size(rows));
    double linearScale = 0.0;
    double radialScale = 0.0;
    for (size_t i = 0; i < shapes.size(); i++) {
        SCOPED_TRACE(rows[i].name);
        const Json& fill = (*shapes[i].def)["shape"]["initialStyles"]["fill"][0];
        EXPECT_EQ(fill["type"].string, rows[i].fill);
        if (std::string(rows[i].fill) == "Solid") {
            // The fallback colour is the shape's own fill, red 200, and not one of the gradient's
            // entries.
            EXPECT_EQ(fill["color"]["r"].Int(), 200);
            continue;
        }
        const Json& colors = fill["gradient"]["colors"];
        ASSERT_EQ(colors.Size(), 3u);
        EXPECT_EQ(colors[1]["ratio"].Int(), 64);
        EXPECT_EQ(colors[1]["color"]["g"].Int(), 255);
        // The fill is turned by a quarter (rotation 0 plus 90 degrees): its scale sits in the skews.
        const Json& m = fill["matrix"];
        // The length of one column of the matrix, which is the scale whatever the rotation: after
        // a quarter turn scaleX is 0 and the skew holds the whole value.
        const double scale =
            std::hypot(m["rotateSkew0"]["epsilons"].Int(), m["scaleX"]["epsilons"].Int()) / 65536.0;
        EXPECT_GT(scale, 0.0);
        (rows[i].type == SS_Gradient2::kRadial ? radialScale : linearScale) = scale;
        // Half the larger side in pixels (0.5 units = 60 px) times 0.06 / 100 over the square.
        const double expected = 60.0 * 0.06 / 100.0 * (rows[i].type == SS_Gradient2::kRadial ? 2.0 : 1.0);
        EXPECT_NEAR(scale, expected, 1e-3);
    }
    EXPECT_NEAR(radialScale, 2.0 * linearScale, 1e-3);
}

TEST_F(MeshLayerSwf, VariableWidthsBecomeRibbonsAndWidthsStayWithinTheFormat)
{
    SWF_NEED_PARSER();
    Unoptimise(layer);
    const int c = Polygon({{-0.5f, 0.0f}, {0.0f, 0.3f}, {0.5f, 0.0f}});
    M_Curve* curve = layer->Mesh()->GetCurve(c);
    // Opened before ShapeOf counts the segments, so the three points give two segments and
    // therefore two ribbons.
    curve->fClosed = false;
    M_Shape* ribbon = ShapeOf({c}, false, true);
    curve->GetPoint(0)->fWidth.SetValue(0, 0.01f);
    curve->GetPoint(1)->fWidth.SetValue(0, 0.05f);
    curve->GetPoint(2)->fWidth.SetValue(0, 0.03f);
    // The point widths were set as keys of frame 0 and have to be brought into effect before
    // drawing.
    layer->SetCurFrame(0);
    (void)ribbon;
    const int wide = Polygon({{-0.2f, -0.2f}, {0.2f, -0.2f}, {0.2f, 0.2f}});
    M_Shape* huge = ShapeOf({wide}, true, true);
    // 100 x 240 pixels x 20 = 480000 twips, far above 65535, the most the 16-bit width can hold.
    // The checks at the end expect a value just under that limit, not one that has wrapped round.
    huge->fMyStyle.fLineWidth = 100.0f;

    QuroRenderOptions options;
    QuroRenderMgr::InitRenderOptions(&options);
    options.fVariableLineWidths = true;
    Export(&options);
    Json swf;
    ASSERT_TRUE(Back(swf));
    const std::vector<ShapeBack> shapes = Shapes(swf);
    // Two ribbons (one per segment), then the wide triangle in one shape.
    ASSERT_EQ(shapes.size(), 3u);
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        const Json& styles = (*shapes[i].def)["shape"]["initialStyles"];
        ASSERT_EQ(styles["fill"].Size(), 1u);
        EXPECT_EQ(styles["fill"][0]["color"]["b"].Int(), 250) << "filled in the line colour";
        EXPECT_EQ(styles["line"].Size(), 0u);
        ASSERT_EQ(shapes[i].runs.size(), 1u);
        // A ribbon of no area would be invisible although its fill is there.
        EXPECT_NE(Winding(shapes[i].runs[0]), 0.0);
    }
    const Json& wideStyles = (*shapes[2].def)["shape"]["initialStyles"];
    ASSERT_EQ(wideStyles["line"].Size(), 1u);
    EXPECT_LE(wideStyles["line"][0]["width"].Int(), 65535);
    EXPECT_GT(wideStyles["line"][0]["width"].Int(), 65000);
}

TEST_F(MeshLayerSwf, ACurveThroughANonFinitePointIsLeftOutAndTheRestWritten)
{
    SWF_NEED_PARSER();
    Unoptimise(layer);
    // The far point sends the pull towards the frame round and round unless its curves are left out.
    const int bad = Polygon({{0.0f, 0.0f}, {0.5f, 0.0f}, {0.0f, 0.5f}});
    for (float far : {std::nanf(""), std::numeric_limits<float>::infinity()}) {
        M_Point* point = layer->Mesh()->GetCurve(bad)->GetPoint(1);
        // Both the key and the current position are set, so the point is already far away without
        // evaluating the frame again.
        point->fAnimPos.SetValue(0, RV_Vector2(far, 0.0f));
        point->fPos = RV_Vector2(far, 0.0f);
        const int good = Polygon({{-0.5f, -0.5f}, {-0.2f, -0.5f}, {-0.2f, -0.2f}});
        ShapeOf({bad, good}, true, false);
        // The same good curve alone, as the measure for the shape before it. The shapes therefore
        // come in pairs, compared below as i and i + 1.
        ShapeOf({good}, true, false);
    }
    Export();
    Json swf;
    ASSERT_TRUE(Back(swf));
    const std::vector<ShapeBack> shapes = Shapes(swf);
    ASSERT_EQ(shapes.size(), 4u);
    for (size_t i = 0; i < 4; i += 2) {
        EXPECT_EQ(EdgeCount(shapes[i]), EdgeCount(shapes[i + 1])) << "only the finite curve's edges";
        // Without this, two empty shapes would also count as equal.
        EXPECT_GT(EdgeCount(shapes[i]), 0u);
    }
}

TEST_F(MeshLayerSwf, WithoutAMovieNothingIsWritten)
{
    // The layer is left optimised, so with a movie this drawing would have made a clip, as in the
    // motion test.
    ShapeOf({Circle(0.0f, 0.0f, 0.5f)});
    g.SetFlashWriter(nullptr);
    Export();
    EXPECT_EQ(layer->SWFClip(), nullptr);
    EXPECT_EQ(layer->CountSWFShapes(), 0);
}

}  // namespace meshlayer_swf_test
