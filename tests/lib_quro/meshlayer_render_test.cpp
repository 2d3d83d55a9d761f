#include "lib_quro/meshlayer.h"

#include "frame_driver.h"
#include "lib_quro/bonelayer.h"
#include "lib_quro/m_brush.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_shapestyles.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/xgraphics.h"
#include "m_mesh_test_util.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_imageops.h"
#include "skeleton_test_util.h"
#include "tests/common/temp_folder.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>

namespace {

namespace fs = std::filesystem;

// A private folder for one test, removed with its contents.
class RenderFolder : public TempFolder {
public:
    RenderFolder() : TempFolder("velmora-frame") {}
};

// One animated value block with its only key at frame 0.
std::string Key(const std::string& values)
{
    return "[\n keys 1\n 0 1 0.1 0.5 " + values + "\n]\n";
}

// A point of the mesh section: position, width -1 (the style's), flexibly bound, unselected, on
// curve 0 at `position`.
std::string Point(float x, float y, int position)
{
    return Key(std::to_string(x) + " " + std::to_string(y)) + Key("-1") + "-2\nfalse\n1\n0 " +
           std::to_string(position) + "\n";
}

// A document of 121 x 81 pixels on a blue background holding one vector layer with a triangle
// (-0.5, -0.5), (0.5, -0.5), (0, 0.5) of straight edges: red fill, green outline of `lineWidth`
// (fraction of the document height). `extra` goes among the document settings.
std::string TriangleDocument(float lineWidth, const std::string& extra = "")
{
    std::string text =
        "application/x-vnd.rv_qurodoc\nversion 31\ndimensions 121 81\nback_color 0 0 255 255\n";
    text += extra;
    text += "layer_type 1\n{\nname \"triangle\"\nmesh\n[\ncurve_interpretation 1\npoints 3\n";
    text += Point(-0.5f, -0.5f, 0) + Point(0.5f, -0.5f, 1) + Point(0.0f, 0.5f, 2);
    text += "curves 1\n3 true\n-1 -1 16\n";
    for (int i = 0; i < 3; i++)
        text += std::to_string(i) + " true\n" + Key("0");
    text += Key("-0.1") + Key("1.1");
    text += "shapes 1\n\"tri\" false true true true\n" + Key("1") + Key("0") + Key("0 0") + Key("0.125");
    text += "3\n0 0 0\n0 1 0\n0 2 0\n";
    text +=
        "\"\"\ntrue\n" + Key("1 0 0 1") + "true " + std::to_string(lineWidth) + "\ntrue\n" + Key("0 1 0 1");
    text += "1\n\"\"\nfalse\n6.283185\n0.25\ntrue\ntrue\n-1\n-1\n-1\n\"\"\n\"\"\ngroups 0\n]\n}\n";
    return text;
}

std::unique_ptr<QuroDoc> OpenFromDisk(const RenderFolder& folder, const std::string& text)
{
    const std::string path = folder.File("triangle.vlmr");
    std::ofstream(path, std::ios::binary) << text;
    std::string error;
    std::unique_ptr<QuroDoc> doc = framedriver::OpenDocument(path, &error);
    EXPECT_TRUE(doc) << error;
    return doc;
}

rgb_color At(const RV_BaseImage& image, int x, int y)
{
    const uint8_t* p = image.PixelPtr(x, y);
    return rgb_color{p[1], p[2], p[3], p[0]};
}

// The pixel the view mapping puts a world point on: the image's height spans two units, the origin
// at the centre, y up, pixel centres on integers.
rgb_color AtWorldPixel(const RV_BaseImage& image, float x, float y)
{
    const float w = static_cast<float>(image.Width());
    const float h = static_cast<float>(image.Height());
    return At(image, static_cast<int>(std::lround(w / 2.0f + x * h / 2.0f)),
              static_cast<int>(std::lround(h / 2.0f - y * h / 2.0f)));
}

#define EXPECT_RGB(c, er, eg, eb)   \
    do {                            \
        const rgb_color c_ = (c);   \
        EXPECT_EQ((int)c_.r, (er)); \
        EXPECT_EQ((int)c_.g, (eg)); \
        EXPECT_EQ((int)c_.b, (eb)); \
    } while (0)

MeshLayer* OnlyLayer(QuroDoc* doc)
{
    return static_cast<MeshLayer*>(doc->Layer(0));
}

struct Sample {
    const char* name;
    float x, y;
    int r, g, b;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The first frame
// ---------------------------------------------------------------------------------------------------

TEST(MeshLayerRender, FirstFrameOfATriangleDocument)
{
    RenderFolder folder;
    std::unique_ptr<QuroDoc> doc = OpenFromDisk(folder, TriangleDocument(0.06f));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->CountLayers(), 1);
    ASSERT_EQ(OnlyLayer(doc.get())->CountRenderPasses(), 1);
    for (bool antialias : {true, false}) {
        SCOPED_TRACE(antialias ? "antialiased" : "aliased");
        framedriver::Settings settings;
        settings.antialias = antialias;
        RV_BaseImage frame;
        ASSERT_TRUE(framedriver::RenderFrame(doc.get(), 1, settings, &frame));
        ASSERT_EQ(frame.Width(), 121);
        ASSERT_EQ(frame.Height(), 81);
        const Sample samples[] = {
            {"centroid", 0.0f, -1.0f / 6.0f, 255, 0, 0},
            {"inside near the bottom", 0.3f, -0.4f, 255, 0, 0},
            {"above the apex", 0.0f, 0.8f, 0, 0, 255},
            {"left of the triangle", -0.9f, -0.2f, 0, 0, 255},
            {"corner of the frame", 1.45f, 0.95f, 0, 0, 255},
            {"middle of the bottom edge", 0.0f, -0.5f, 0, 255, 0},
            {"middle of the right edge", 0.25f, 0.0f, 0, 255, 0},
        };
        for (const Sample& s : samples) {
            SCOPED_TRACE(s.name);
            EXPECT_RGB(AtWorldPixel(frame, s.x, s.y), s.r, s.g, s.b);
        }
    }
}

// A damaged file can put a point farther off the canvas than int pixels reach: the shape still
// renders, clipped to the frame.
TEST(MeshLayerRender, PointsFarOffTheCanvasStillRender)
{
    std::string text = TriangleDocument(0.0f);
    const std::string apex = Point(0.0f, 0.5f, 2);
    text.replace(text.find(apex), apex.size(), Point(0.0f, 4.3e9f, 2));
    RenderFolder folder;
    std::unique_ptr<QuroDoc> doc = OpenFromDisk(folder, text);
    ASSERT_TRUE(doc);
    RV_BaseImage frame;
    ASSERT_TRUE(framedriver::RenderFrame(doc.get(), 1, framedriver::Settings(), &frame));
    const Sample samples[] = {
        {"inside", 0.0f, 0.5f, 255, 0, 0},
        {"left of the triangle", -0.9f, 0.5f, 0, 0, 255},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.name);
        EXPECT_RGB(AtWorldPixel(frame, s.x, s.y), s.r, s.g, s.b);
    }
}

// A script or a damaged file can store any noise amplitude and scale: beyond whole-int pixels, or not
// a number, the noisy shape still renders (the sanitized pass checks the arithmetic).
TEST(MeshLayerRender, NoiseBeyondAnyPixelCountStillRenders)
{
    for (const char* value : {"-2147483648", "3e38", "1e39", "nan"}) {
        SCOPED_TRACE(value);
        std::string text = TriangleDocument(0.0f);
        const std::string name = "name \"triangle\"\n";
        text.replace(text.find(name), name.size(),
                     name + "noisy_shapes true\nnoisy_lines true\nnoise_amp " + value + "\nnoise_scale " +
                         value + "\n");
        RenderFolder folder;
        std::unique_ptr<QuroDoc> doc = OpenFromDisk(folder, text);
        ASSERT_TRUE(doc);
        RV_BaseImage frame;
        EXPECT_TRUE(framedriver::RenderFrame(doc.get(), 1, framedriver::Settings(), &frame));
    }
}

TEST(MeshLayerRender, GlobalRenderStyleRecoloursTheSamePixels)
{
    // Fill style 2 takes the background colour, line style 2 makes lines black.
    RenderFolder folder;
    std::unique_ptr<QuroDoc> doc =
        OpenFromDisk(folder, TriangleDocument(0.06f, "global_render_style 2 2 0 true\n"));
    ASSERT_TRUE(doc);
    RV_BaseImage frame;
    ASSERT_TRUE(framedriver::RenderFrame(doc.get(), 1, framedriver::Settings(), &frame));
    EXPECT_RGB(AtWorldPixel(frame, 0.0f, -1.0f / 6.0f), 0, 0, 255);
    EXPECT_RGB(AtWorldPixel(frame, 0.0f, -0.5f), 0, 0, 0);

    // Without the style in the options the document's own colours come back.
    framedriver::Settings plain;
    plain.useRenderStyle = false;
    ASSERT_TRUE(framedriver::RenderFrame(doc.get(), 1, plain, &frame));
    EXPECT_RGB(AtWorldPixel(frame, 0.0f, -1.0f / 6.0f), 255, 0, 0);
    EXPECT_RGB(AtWorldPixel(frame, 0.0f, -0.5f), 0, 255, 0);
}

TEST(MeshLayerRender, FillAndLineStylesNoneLeaveTheirPartOut)
{
    RenderFolder folder;
    struct Row {
        const char* style;
        int fillR, fillB;  // centroid
        int lineG, lineB;  // bottom edge
    } rows[] = {
        {"global_render_style 1 0 0 true\n", 0, 255, 255, 0},  // fill none: only the line
        {"global_render_style 0 1 0 true\n", 255, 0, 0, 0},    // line none: the fill reaches the edge
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.style);
        std::unique_ptr<QuroDoc> doc = OpenFromDisk(folder, TriangleDocument(0.06f, row.style));
        ASSERT_TRUE(doc);
        RV_BaseImage frame;
        ASSERT_TRUE(framedriver::RenderFrame(doc.get(), 1, framedriver::Settings(), &frame));
        const rgb_color inside = AtWorldPixel(frame, 0.0f, -1.0f / 6.0f);
        EXPECT_EQ(inside.r, row.fillR);
        EXPECT_EQ(inside.b, row.fillB);
        const rgb_color edge = AtWorldPixel(frame, 0.0f, -0.46f);
        EXPECT_EQ(edge.g, row.lineG);
        EXPECT_EQ(edge.b, row.lineB);
    }
}

// ---------------------------------------------------------------------------------------------------
// Passes, alpha, exposure and seams on a layer made by the test
// ---------------------------------------------------------------------------------------------------

namespace {

// A surface over a work image with a 2-pixel margin around a layer image of the document's size,
// set up as the render manager sets its canvas.
class RenderBench : public meshtest::GeometryTest {
protected:
    void SetUp() override
    {
        meshtest::GeometryTest::SetUp();
        RV_ImageOps::InitAlphaTables();
        // x = 0 maps to 20.5: the middle of pixel column 20 for the coverage rasteriser.
        doc.SetShape(41, 41);
        layer = new MeshLayer();
        doc.AddLayer(layer);
        options.fMargin = 2;
        options.fAntialias = true;
        canvas.Initialize(45, 45, 32);
        scratch.Initialize(45, 45, 32);
        image.Initialize(41, 41, 32);
        RV_ImageOps::Clear(image.Image(), rgb_color{0, 0, 0, 0});
        g.AttachToImage(canvas);
        g.SetViewZoom(41.0f / 45.0f);
        g.SetViewMode(RV_viewMode::kCentred);
        g.SetSmoothing(true);
        g.EnableExternalRaster(true);
        g.BeginDraw();
    }
    // A closed straight-edged polygon and a shape over all of its segments.
    M_Shape* Polygon(const std::vector<meshtest::XY>& points, rgb_color fill, bool outline)
    {
        M_Mesh& mesh = *layer->Mesh();
        M_Curve* curve = meshtest::MakeCurve(mesh, points, true);
        for (int i = 0; i < curve->GetNumPoints(); i++)
            curve->SetCurvature(i, 0.0f, 0);
        const int c = mesh.GetNumCurves() - 1;
        std::vector<std::pair<int, int>> edges;
        for (int i = 0; i < curve->GetNumPoints(); i++)
            edges.push_back({c, i});
        M_Shape* shape = meshtest::MakeShape(mesh, edges);
        shape->fMyStyle.fFillCol.SetValue(0, fill);
        shape->fMyStyle.fLineCol.SetValue(0, rgb_color{0, 0, 0, 255});
        shape->fHasOutline = outline;
        shape->SetCurFrame(0);
        return shape;
    }
    // Two white squares without outlines, left (lower) and right (upper) of their shared straight
    // edge x = 0 from -0.5 to 0.5.
    std::pair<M_Shape*, M_Shape*> SquaresSharingAnEdge()
    {
        M_Mesh& mesh = *layer->Mesh();
        M_Curve* outer =
            meshtest::MakeCurve(mesh, {{0.0f, -0.5f}, {-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.0f, 0.5f}}, false);
        M_Curve* middle = meshtest::MakeCurveThrough(mesh, {3, 0}, false);
        M_Curve* right = mesh.AddCurve();
        right->AddPoint(mesh.GetPoint(0), 0, 0);
        right->AddPoint(mesh.NewPoint(RV_Vector2(0.5f, -0.5f), 0), 1, 0);
        right->AddPoint(mesh.NewPoint(RV_Vector2(0.5f, 0.5f), 0), 2, 0);
        right->AddPoint(mesh.GetPoint(3), 3, 0);
        for (M_Curve* c : {outer, middle, right}) {
            for (int i = 0; i < c->GetNumPoints(); i++)
                c->SetCurvature(i, 0.0f, 0);
        }
        M_Shape* lower = meshtest::MakeShape(mesh, {{0, 0}, {0, 1}, {0, 2}, {1, 0}});
        M_Shape* upper = meshtest::MakeShape(mesh, {{2, 0}, {2, 1}, {2, 2}, {1, 0}});
        for (M_Shape* s : {lower, upper}) {
            s->fMyStyle.fFillCol.SetValue(0, rgb_color{255, 255, 255, 255});
            s->fHasOutline = false;
            s->SetCurFrame(0);
        }
        return {lower, upper};
    }
    void RenderAll()
    {
        doc.SetCurFrame(1);
        for (int pass = 0; pass < layer->CountRenderPasses(); pass++)
            layer->RenderMe(&doc, &g, image, scratch, pass, &options);
    }
    rgb_color Pixel(int x, int y) const
    {
        const uint8_t* p = image.PixelPtr(x, y);
        return rgb_color{p[1], p[2], p[3], p[0]};
    }

    QuroDoc doc;
    MeshLayer* layer = nullptr;
    QuroRenderOptions options;
    RV_BaseImage canvas, scratch, image;
    XGraphics g;
};

}  // namespace

TEST_F(RenderBench, PassesAreShapesAndAnEmptyMeshHasNone)
{
    EXPECT_EQ(layer->CountRenderPasses(), 0);
    RenderAll();
    RV_Rect bounds;
    EXPECT_FALSE(RV_ImageOps::HasNonZeroAlpha(image, &bounds));
    Polygon(meshtest::Square(-0.5f, -0.5f), rgb_color{255, 0, 0, 255}, false);
    Polygon(meshtest::Square(-0.25f, -0.25f), rgb_color{0, 255, 0, 255}, false);
    EXPECT_EQ(layer->CountRenderPasses(), 2);
    // A pass outside the shapes draws nothing and is no fault.
    layer->RenderMe(&doc, &g, image, scratch, 7, &options);
    EXPECT_FALSE(RV_ImageOps::HasNonZeroAlpha(image, &bounds));
    RenderAll();
    EXPECT_FALSE(layer->fIsRendering);
    // The upper shape covers the lower one where they overlap; the lower one shows elsewhere.
    EXPECT_RGB(Pixel(25, 15), 0, 255, 0);
    EXPECT_RGB(Pixel(12, 28), 255, 0, 0);
    EXPECT_EQ(Pixel(12, 28).a, 255);
    EXPECT_EQ(Pixel(2, 2).a, 0);
}

TEST_F(RenderBench, HiddenShapesStillRender)
{
    M_Shape* shape = Polygon(meshtest::Square(-0.5f, -0.5f), rgb_color{255, 0, 0, 255}, false);
    shape->fHidden = true;
    RenderAll();
    EXPECT_RGB(Pixel(20, 20), 255, 0, 0);
}

TEST_F(RenderBench, FillAlphaBelowFullEndsAtMostAtThatAlpha)
{
    Polygon(meshtest::Square(-0.5f, -0.5f), rgb_color{255, 0, 0, 128}, false);
    RenderAll();
    int most = 0;
    for (int y = 0; y < 41; y++) {
        for (int x = 0; x < 41; x++)
            most = std::max(most, static_cast<int>(Pixel(x, y).a));
    }
    EXPECT_EQ(most, 128);
    EXPECT_EQ(Pixel(20, 20).a, 128);
}

TEST_F(RenderBench, FillAndStrokeDisplayAppliesToRenders)
{
    Polygon(meshtest::Square(-0.5f, -0.5f), rgb_color{255, 0, 0, 255}, true);
    layer->Mesh()->GetShape(0)->fMyStyle.fLineWidth = 0.1f;
    struct Row {
        int display;
        bool fill, line;
    } rows[] = {{0, true, false}, {1, false, true}, {2, true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.display);
        RV_ImageOps::Clear(image.Image(), rgb_color{0, 0, 0, 0});
        layer->SetFillAndStrokeDisplay(row.display);
        RenderAll();
        EXPECT_EQ(Pixel(20, 20).a, row.fill ? 255 : 0);
        // Row 9 lies on the top edge's line, just outside the fill.
        EXPECT_EQ(Pixel(20, 9).a, row.line ? 255 : 0);
        if (row.line)
            EXPECT_RGB(Pixel(20, 9), 0, 0, 0);
    }
}

TEST_F(RenderBench, ExposureStrokesOnlyTheExposedStretch)
{
    // An open horizontal line of two equal segments; the second half is exposed.
    M_Mesh& mesh = *layer->Mesh();
    M_Curve* curve = meshtest::MakeCurve(mesh, {{-0.8f, 0.0f}, {0.0f, 0.0f}, {0.8f, 0.0f}}, false);
    for (int i = 0; i < 3; i++)
        curve->SetCurvature(i, 0.0f, 0);
    curve->fStartPercent.SetValue(0, 0.5f);
    curve->fEndPercent.SetValue(0, 1.1f);
    M_Shape* shape = meshtest::MakeShape(mesh, {{0, 0}, {0, 1}});
    shape->fHasFill = false;
    shape->fHasOutline = true;
    shape->fMyStyle.fLineWidth = 0.1f;
    shape->fMyStyle.fLineCol.SetValue(0, rgb_color{0, 0, 255, 255});
    RenderAll();
    EXPECT_EQ(Pixel(10, 20).a, 0) << "first segment not exposed";
    EXPECT_EQ(Pixel(30, 20).a, 255) << "second segment whole";
    EXPECT_RGB(Pixel(30, 20), 0, 0, 255);
}

TEST_F(RenderBench, AnOutlineOfOverlappingSegmentsLeavesNoHole)
{
    // A small unfilled triangle with a line far wider than the triangle: the three segments' bands
    // overlap over all of it. Filled as one polygon, the overlaps unite (even-odd would cut them
    // out), in the line colour.
    {
        const uint8_t alpha = 255;
        M_Shape* shape = Polygon({{-0.1f, -0.1f}, {0.1f, -0.1f}, {0.0f, 0.1f}}, rgb_color{0, 0, 0, 0}, true);
        shape->fHasFill = false;
        shape->fMyStyle.fLineWidth = 0.5f;
        shape->fMyStyle.fLineCol.SetValue(0, rgb_color{0, 0, 255, alpha});
        shape->SetCurFrame(0);
        RV_ImageOps::Clear(image.Image(), rgb_color{0, 0, 0, 0});
        RenderAll();
        for (const auto& [x, y] :
             {std::pair{20, 20}, std::pair{20, 19}, std::pair{18, 21}, std::pair{22, 21}}) {
            EXPECT_EQ(Pixel(x, y).a, alpha) << x << "," << y;
            EXPECT_RGB(Pixel(x, y), 0, 0, 255);
        }
    }
}

TEST_F(RenderBench, SeamsBetweenAdjacentFillsShowNoBackground)
{
    // Two squares side by side sharing the edge x = 0, which runs through the middle of pixel column
    // 20: each fill alone covers half of that column.
    SquaresSharingAnEdge();
    RenderAll();
    // Along the shared edge both fills are white and opaque: no seam lets the transparent layer
    // image show through.
    for (int y = 14; y <= 26; y++)
        EXPECT_EQ(Pixel(20, y).a, 255) << "row " << y;
}

TEST_F(RenderBench, SeamsAreStrokedOnlyUnderAFilledShape)
{
    // Two squares side by side sharing the edge x = 0, which runs through the middle of pixel column
    // 20: each fill alone covers half of that column.
    const auto [lower, upper] = SquaresSharingAnEdge();
    // Rendered again with the upper shape's fill off: the lower shape's shared edge is then no seam,
    // and its own fill covers half of column 20; with the fill back on the seam returns.
    for (bool upperFilled : {false, true}) {
        SCOPED_TRACE(upperFilled);
        upper->fHasFill = upperFilled;
        RV_ImageOps::Clear(image.Image(), rgb_color{0, 0, 0, 0});
        RenderAll();
        for (int y = 14; y <= 26; y++) {
            if (upperFilled)
                EXPECT_EQ(Pixel(20, y).a, 255) << "row " << y;
            else
                EXPECT_LT(Pixel(20, y).a, 200) << "row " << y;
        }
    }
}

namespace {

// Into `target`: a filled square (drawn first) and an outlined, unfilled triangle over curve 1,
// beside an open curve 2 of three points; with `linked` the triangle strokes along curve 2 as its
// profile, with `moved` the triangle's first point has a key at frame 2 that moves it.
void ProfiledScene(MeshLayer* target, bool linked, bool moved)
{
    M_Mesh& mesh = *target->Mesh();
    M_Curve* square =
        meshtest::MakeCurve(mesh, {{-0.9f, 0.3f}, {-0.4f, 0.3f}, {-0.4f, 0.8f}, {-0.9f, 0.8f}}, true);
    M_Curve* triangle = meshtest::MakeCurve(mesh, {{-0.5f, -0.6f}, {0.6f, -0.6f}, {0.0f, 0.6f}}, true);
    M_Curve* profile = meshtest::MakeCurve(mesh, {{0.5f, 0.7f}, {0.7f, 0.9f}, {0.9f, 0.6f}}, false);
    for (M_Curve* c : {square, triangle, profile}) {
        for (int i = 0; i < c->GetNumPoints(); i++)
            c->SetCurvature(i, 0.0f, 0);
    }
    M_Shape* fill = meshtest::MakeShape(mesh, {{0, 0}, {0, 1}, {0, 2}, {0, 3}});
    fill->fMyStyle.fFillCol.SetValue(0, rgb_color{255, 255, 0, 255});
    fill->fHasOutline = false;
    M_Shape* outline = meshtest::MakeShape(mesh, {{1, 0}, {1, 1}, {1, 2}});
    outline->fHasFill = false;
    outline->fHasOutline = true;
    outline->fMyStyle.fLineWidth = 0.08f;
    outline->fMyStyle.fLineCol.SetValue(0, rgb_color{0, 0, 255, 255});
    for (M_Shape* shape : {fill, outline})
        shape->SetCurFrame(0);
    if (linked)
        triangle->SetProfileCurve(nullptr, profile);
    if (moved)
        mesh.GetPoint(4)->fAnimPos.SetValue(2, RV_Vector2(-0.8f, -0.9f));
}

}  // namespace

// What the passes of a frame share is made again for the next render: a layer whose profile links
// and points changed between two renders shows what a layer made in that state shows.
TEST_F(RenderBench, ARenderAfterLinksAndPointsChangedEqualsAFreshOne)
{
    struct Row {
        const char* name;
        bool linkedBefore, linkedAfter, moved;
        int secondFrame;
    };
    const Row rows[] = {
        {"a link made, the same frame again", false, true, false, 1},
        {"a link made and a point moved, the next frame", false, true, true, 2},
        {"a link dropped and a point moved, the next frame", true, false, true, 2},
    };
    auto render = [&](MeshLayer* target, int frame) {
        RV_ImageOps::Clear(image.Image(), rgb_color{0, 0, 0, 0});
        doc.SetCurFrame(frame);
        for (int pass = 0; pass < target->CountRenderPasses(); pass++)
            target->RenderMe(&doc, &g, image, scratch, pass, &options);
        std::vector<uint8_t> pixels;
        for (int y = 0; y < image.Height(); y++)
            pixels.insert(pixels.end(), image.RowPtr(y), image.RowPtr(y) + 4 * image.Width());
        return pixels;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* reused = new MeshLayer();
        doc.AddLayer(reused);
        ProfiledScene(reused, row.linkedBefore, false);
        const std::vector<uint8_t> first = render(reused, 1);
        M_Curve* triangle = reused->Mesh()->GetCurve(1);
        triangle->SetProfileCurve(nullptr, row.linkedAfter ? reused->Mesh()->GetCurve(2) : nullptr);
        if (row.moved)
            reused->Mesh()->GetPoint(4)->fAnimPos.SetValue(2, RV_Vector2(-0.8f, -0.9f));
        const std::vector<uint8_t> again = render(reused, row.secondFrame);

        auto* fresh = new MeshLayer();
        doc.AddLayer(fresh);
        ProfiledScene(fresh, row.linkedAfter, row.moved);
        const std::vector<uint8_t> expected = render(fresh, row.secondFrame);
        auto differing = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
            size_t count = 0;
            for (size_t i = 0; i < a.size(); i += 4)
                count += std::memcmp(&a[i], &b[i], 4) != 0;
            return count;
        };
        EXPECT_GT(differing(first, expected), 0u) << "the change shows in a fresh render";
        EXPECT_EQ(differing(again, expected), 0u);
    }
}

namespace {

// Into `target`: a blue square (drawn first) its points released from the bones, and a red
// outlined triangle over it bound to bone 0, each point at `shift` from where it is drawn here.
void BoneBoundScene(MeshLayer* target, RV_Vector2 squareShift, RV_Vector2 triangleShift)
{
    M_Mesh& mesh = *target->Mesh();
    auto at = [](std::vector<meshtest::XY> points, RV_Vector2 shift) {
        for (meshtest::XY& p : points)
            p = {p.x + shift.x, p.y + shift.y};
        return points;
    };
    meshtest::MakeCurve(
        mesh, at({{-0.75f, -0.75f}, {0.0f, -0.75f}, {0.0f, 0.0f}, {-0.75f, 0.0f}}, squareShift), true);
    meshtest::MakeCurve(mesh, at({{-0.5f, -0.5f}, {0.25f, -0.5f}, {-0.125f, 0.25f}}, triangleShift), true);
    const struct {
        std::vector<std::pair<int, int>> edges;
        rgb_color fill;
        int bone;
    } shapes[] = {{{{0, 0}, {0, 1}, {0, 2}, {0, 3}}, {0, 0, 255, 255}, -1},
                  {{{1, 0}, {1, 1}, {1, 2}}, {255, 0, 0, 255}, 0}};
    for (const auto& s : shapes) {
        const int curve = s.edges.front().first;
        M_Curve* c = mesh.GetCurve(curve);
        for (int i = 0; i < c->GetNumPoints(); i++) {
            c->SetCurvature(i, 0.0f, 0);
            c->GetPoint(i)->fParent = s.bone;
        }
        M_Shape* shape = meshtest::MakeShape(mesh, s.edges);
        shape->fMyStyle.fFillCol.SetValue(0, s.fill);
        shape->fMyStyle.fLineCol.SetValue(0, rgb_color{0, 255, 0, 255});
        shape->fMyStyle.fLineWidth = 0.05f;
        shape->fHasOutline = true;
        shape->SetCurFrame(0);
    }
}

}  // namespace

// At the rest frame with the bone tool the passes draw the bound points where the bone takes them,
// while the document's points stay where they are from pass to pass and after the render, also
// when the editing view draws the layer between two passes (the render of the shared document
// lets go of its lock there).
TEST_F(RenderBench, TheBoneToolsRestPreviewIsDrawnWhileThePointsStayInPlace)
{
    const RV_Vector2 boneMove(0.25f, 0.125f);
    auto* bones = static_cast<BoneLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_BONE));
    doc.AddLayer(bones);
    skeltest::AddBone(*bones->Skeleton(), -1, RV_Vector2(0.0f, 0.0f), 0.0f, 0.5f);
    auto* bound = new MeshLayer();
    bones->AddLayer(bound, true);
    BoneBoundScene(bound, {0.0f, 0.0f}, {0.0f, 0.0f});
    // The expected picture: the same shapes drawn where the bone puts the triangle, in a layer
    // that no bone moves.
    auto* reference = new MeshLayer();
    doc.AddLayer(reference);
    BoneBoundScene(reference, {0.0f, 0.0f}, boneMove);
    doc.SetCurFrame(0);
    bones->Skeleton()->GetBone(0)->fPtMatrix.Translate(boneMove.x, boneMove.y, 0.0f);

    std::vector<RV_Vector2> rest;
    for (int i = 0; i < bound->Mesh()->GetNumPoints(); i++)
        rest.push_back(bound->Mesh()->GetPoint(i)->fPos);
    auto pointsInPlace = [&]() {
        int moved = 0;
        for (int i = 0; i < bound->Mesh()->GetNumPoints(); i++) {
            const RV_Vector2 p = bound->Mesh()->GetPoint(i)->fPos;
            moved += p.x != rest[static_cast<size_t>(i)].x || p.y != rest[static_cast<size_t>(i)].y;
        }
        return moved;
    };
    RV_BaseImage viewImage;
    ASSERT_EQ(viewImage.Initialize(41, 41, 32), 0);
    XGraphics view;
    view.AttachToImage(viewImage);
    view.BeginDraw();
    auto render = [&](MeshLayer* target, bool viewBetweenPasses) {
        RV_ImageOps::Clear(image.Image(), rgb_color{0, 0, 0, 0});
        for (int pass = 0; pass < target->CountRenderPasses(); pass++) {
            target->RenderMe(&doc, &g, image, scratch, pass, &options);
            EXPECT_EQ(pointsInPlace(), 0) << "after pass " << pass;
            if (viewBetweenPasses) {
                QuroLayerDrawMode mode;
                QuroDrawStatus status;
                target->DrawMe(&doc, &view, nullptr, &mode, nullptr, &status, nullptr);
                EXPECT_EQ(pointsInPlace(), 0) << "after the view's draw following pass " << pass;
            }
        }
        return std::vector<uint8_t>(image.Bits(), image.Bits() + static_cast<size_t>(image.RowBytes()) * 41);
    };
    const std::vector<uint8_t> expected = render(reference, false);
    const std::vector<uint8_t> unmoved = render(bound, false);
    EXPECT_NE(unmoved, expected) << "the bone's move shows";
    doc.SetCurrentTool("RV_ManipulateBones");
    for (bool viewBetweenPasses : {false, true}) {
        SCOPED_TRACE(viewBetweenPasses ? "the view draws between passes" : "passes back to back");
        EXPECT_EQ(render(bound, viewBetweenPasses), expected);
    }
}

TEST_F(RenderBench, WhatTheSurfaceHeldBeforeDoesNotShow)
{
    // A pass clears and draws only a box around its shape: surfaces full of other pixels give the
    // same picture as one that was transparent, for thick round-capped lines, noisy fills and lines
    // and overlapping shapes.
    layer->fNoisyShapes = true;
    layer->fNoisyLines = true;
    layer->fExtraSketchy = false;
    layer->fExtraLines = 2;
    M_Shape* a = Polygon({{-0.9f, -0.9f}, {0.2f, -0.8f}, {-0.3f, 0.6f}}, rgb_color{255, 0, 0, 255}, true);
    M_Shape* b = Polygon(meshtest::Square(-0.2f, -0.2f), rgb_color{0, 0, 255, 200}, true);
    a->fMyStyle.fLineWidth = 0.15f;
    b->fMyStyle.fLineWidth = 0.05f;
    RV_ImageOps::Clear(canvas.Image(), rgb_color{0, 0, 0, 0});
    RenderAll();
    RV_Rect bounds;
    ASSERT_TRUE(RV_ImageOps::HasNonZeroAlpha(image, &bounds));

    RV_BaseImage second;
    second.Initialize(41, 41, 32);
    RV_ImageOps::Clear(second.Image(), rgb_color{0, 0, 0, 0});
    for (int pass = 0; pass < layer->CountRenderPasses(); pass++) {
        RV_ImageOps::Clear(canvas.Image(), rgb_color{90, 30, 200, 170});
        layer->RenderMe(&doc, &g, second, scratch, pass, &options);
    }
    EXPECT_EQ(0, std::memcmp(second.Bits(), image.Bits(), static_cast<size_t>(image.RowBytes()) * 41));
}

TEST_F(RenderBench, PlainOpaqueShapesGoStraightToTheDirectSurface)
{
    // The direct surface draws on the layer image itself; the work surface is then never touched.
    XGraphics direct;
    direct.AttachToImage(image);
    direct.SetViewMode(RV_viewMode::kCentred);
    direct.SetSmoothing(true);
    direct.EnableExternalRaster(true);
    direct.BeginDraw();
    options.fDirectGraphics = &direct;
    const struct {
        const char* name;
        uint8_t alpha;
        bool direct;
    } rows[] = {{"opaque", 255, true}, {"half transparent", 128, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        layer->Mesh()->Empty();
        Polygon(meshtest::Square(-0.5f, -0.5f), rgb_color{255, 0, 0, row.alpha}, false);
        RV_ImageOps::Clear(image.Image(), rgb_color{0, 0, 0, 0});
        RV_ImageOps::Clear(canvas.Image(), rgb_color{1, 2, 3, 4});
        RenderAll();
        const uint8_t* work = canvas.PixelPtr(22, 22);
        EXPECT_EQ(work[0] == 4 && work[1] == 1, row.direct);
        EXPECT_EQ(Pixel(20, 20).a, row.alpha);
    }
}

TEST_F(RenderBench, CrayonLinesCarryTheirColourFromShapeToShape)
{
    QuroRenderStyle style;
    style.fLineStyle = QuroRenderStyle::RS_LINE_CRAYON;
    options.fRenderStyle = &style;
    Polygon(meshtest::Square(-0.5f, -0.5f), rgb_color{255, 0, 0, 255}, true);
    M_Shape* unfilled = Polygon(meshtest::Square(-0.2f, -0.2f), rgb_color{0, 0, 0, 255}, true);
    unfilled->fHasFill = false;
    doc.SetCurFrame(1);
    layer->RenderMe(&doc, &g, image, scratch, 0, &options);
    // The red fill's colour with its HSV value lowered by 10.
    hsv_color hsv = RV_ColorOps::Rgb2Hsv(rgb_color{255, 0, 0, 255});
    hsv.v = static_cast<uint8_t>(hsv.v - 10);
    const rgb_color expected = RV_ColorOps::Hsv2Rgb(hsv);
    EXPECT_RGB(layer->fCrayonColor, expected.r, expected.g, expected.b);
    // The black unfilled line takes it over; a new frame starts again from black.
    layer->RenderMe(&doc, &g, image, scratch, 1, &options);
    EXPECT_RGB(layer->fCrayonColor, expected.r, expected.g, expected.b);
    layer->Mesh()->LowerShape(1, true);
    layer->RenderMe(&doc, &g, image, scratch, 0, &options);
    EXPECT_RGB(layer->fCrayonColor, 0, 0, 0);
}

// A line-pass count set past what a file may hold (scripts can set any number) is held to the
// file's limit, so the render ends and still draws the outline.
TEST_F(RenderBench, AHugeExtraLineCountStillEnds)
{
    layer->fNoisyLines = true;
    layer->fExtraLines = INT32_MAX;
    M_Shape* shape = Polygon(meshtest::Square(-0.5f, -0.5f), rgb_color{255, 0, 0, 255}, true);
    shape->fMyStyle.fLineWidth = 0.05f;
    RenderAll();
    RV_Rect bounds;
    EXPECT_TRUE(RV_ImageOps::HasNonZeroAlpha(image, &bounds));
}

// ---------------------------------------------------------------------------------------------------
// The render-style table
// ---------------------------------------------------------------------------------------------------

namespace {

// A pass look as a red filled shape with a green line of width 0.01 resolves it.
MeshLayer::PassLook PlainLook(rgb_color fill)
{
    MeshLayer::PassLook look;
    look.fill = fill;
    look.line = rgb_color{0, 255, 0, 255};
    look.lineWidth = 0.01f;
    look.roundCaps = true;
    look.extraLines = 2;
    look.noiseScale = 0.5f;
    look.noiseAmp = 0.25f;
    return look;
}

struct Styled {
    MeshLayer::PassLook look;
    std::unique_ptr<M_ShapeStyle> crayon;
};

Styled ApplyStyle(int fill, int line, bool minimise, rgb_color fillColour, bool hasFill = true,
                  float k = 2.0f, float j = 3.0f, rgb_color* crayonColour = nullptr)
{
    QuroRenderStyle style;
    style.fFillStyle = fill;
    style.fLineStyle = line;
    style.fMinimizeRandomness = minimise;
    Styled out{PlainLook(fillColour), nullptr};
    rgb_color remembered{0, 0, 0, 255};
    out.crayon = MeshLayer::ApplyRenderStyle(style, hasFill, k, j, nullptr, 4242,
                                             crayonColour ? crayonColour : &remembered, &out.look);
    return out;
}

// Installs a brush named "Brush002.png" for one test.
class WithChalkBrush {
public:
    WithChalkBrush()
    {
        fBrush.fName = "Brush002.png";
        fBrush.fStamp.Initialize(4, 4, 32);
        QuroGlobals::BrushList.Add(&fBrush);
    }
    ~WithChalkBrush() { QuroGlobals::BrushList.Clear(); }
    M_Brush fBrush;
};

}  // namespace

TEST(MeshLayerRenderStyle, SketchyLinesAreSixThinBlackForcedPasses)
{
    const float k = 2.0f;
    const Styled s = ApplyStyle(QuroRenderStyle::RS_FILL_NORMAL, QuroRenderStyle::RS_LINE_SKETCHY, false,
                                rgb_color{255, 0, 0, 255}, true, k);
    EXPECT_RGB(s.look.line, 0, 0, 0);
    EXPECT_FLOAT_EQ(s.look.lineWidth, 0.002057613f / k);
    EXPECT_TRUE(s.look.forcedWidth);
    EXPECT_FALSE(s.look.roundCaps);
    EXPECT_EQ(s.look.brush.stamp, nullptr);
    EXPECT_TRUE(s.look.noisyLines);
    EXPECT_TRUE(s.look.extraSketchy);
    EXPECT_EQ(MeshLayer::LinePassCount(s.look), 6);
    EXPECT_FLOAT_EQ(s.look.noiseScale, 0.09876543f / k);
    EXPECT_FLOAT_EQ(s.look.noiseAmp, 0.012345679f / k);
    EXPECT_TRUE(s.look.animatedNoise);
    EXPECT_EQ(s.crayon, nullptr);
    // Minimised randomness keeps the noise still.
    EXPECT_FALSE(
        ApplyStyle(0, QuroRenderStyle::RS_LINE_SKETCHY, true, rgb_color{255, 0, 0, 255}).look.animatedNoise);
}

TEST(MeshLayerRenderStyle, LineStylesTable)
{
    const float k = 2.0f;
    struct Row {
        const char* name;
        int style;
        float width;
        int r, g, b, a;
        bool noisy;
        int passes;
    } rows[] = {
        {"black", QuroRenderStyle::RS_LINE_BLACK, 0.01f, 0, 0, 0, 255, false, 1},
        {"pen", QuroRenderStyle::RS_LINE_PEN, 0.010288066f / k, 0, 255, 0, 200, false, 1},
        {"chalk", QuroRenderStyle::RS_LINE_CHALK, 0.010288066f / k, 255, 255, 255, 220, true, 1},
        {"none", QuroRenderStyle::RS_LINE_NONE, 0.0f, 0, 255, 0, 255, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Styled s = ApplyStyle(0, row.style, true, rgb_color{255, 0, 0, 255}, true, k);
        EXPECT_FLOAT_EQ(s.look.lineWidth, row.width);
        EXPECT_RGB(s.look.line, row.r, row.g, row.b);
        EXPECT_EQ(s.look.line.a, row.a);
        EXPECT_EQ(s.look.noisyLines, row.noisy);
        EXPECT_EQ(MeshLayer::LinePassCount(s.look), row.passes);
    }
}

TEST(MeshLayerRenderStyle, CrayonAndChalkLinesUseTheChalkBrushWhenThereIsOne)
{
    {
        // Without "Brush002.png" the crayon line is a plain noisy line.
        const Styled s = ApplyStyle(0, QuroRenderStyle::RS_LINE_CRAYON, false, rgb_color{255, 0, 0, 255});
        EXPECT_EQ(s.look.brush.stamp, nullptr);
        EXPECT_TRUE(s.look.noisyLines);
        EXPECT_FALSE(s.look.extraSketchy);
        EXPECT_EQ(MeshLayer::LinePassCount(s.look), 1);
    }
    WithChalkBrush brush;
    for (bool minimise : {false, true}) {
        SCOPED_TRACE(minimise);
        const Styled s = ApplyStyle(0, QuroRenderStyle::RS_LINE_CHALK, minimise, rgb_color{255, 0, 0, 255});
        EXPECT_EQ(s.look.brush.stamp, &brush.fBrush.fStamp);
        EXPECT_FALSE(s.look.brush.align);
        EXPECT_FLOAT_EQ(s.look.brush.jitter, 6.2831855f);
        EXPECT_FLOAT_EQ(s.look.brush.spacing, 0.45f);
        EXPECT_TRUE(s.look.brush.tint);
        EXPECT_FALSE(s.look.brush.isColor);
        EXPECT_EQ(s.look.brush.randomize, !minimise);
    }
}

TEST(MeshLayerRenderStyle, UnfilledBlackCrayonLinesTakeTheRememberedColour)
{
    rgb_color remembered{0, 0, 0, 255};
    ApplyStyle(0, QuroRenderStyle::RS_LINE_CRAYON, true, rgb_color{255, 0, 0, 255}, true, 2.0f, 3.0f,
               &remembered);
    hsv_color hsv = RV_ColorOps::Rgb2Hsv(rgb_color{255, 0, 0, 255});
    hsv.v = static_cast<uint8_t>(hsv.v - 10);
    const rgb_color darker = RV_ColorOps::Hsv2Rgb(hsv);
    EXPECT_RGB(remembered, darker.r, darker.g, darker.b);

    QuroRenderStyle style;
    style.fLineStyle = QuroRenderStyle::RS_LINE_CRAYON;
    MeshLayer::PassLook unfilled = PlainLook(rgb_color{255, 255, 255, 255});
    unfilled.line = rgb_color{0, 0, 0, 255};
    MeshLayer::ApplyRenderStyle(style, false, 2.0f, 3.0f, nullptr, 0, &remembered, &unfilled);
    // The remembered colour, saturation x 0.75.
    hsv_color paled = RV_ColorOps::Rgb2Hsv(darker);
    paled.s = static_cast<uint8_t>(std::lround(paled.s * 0.75f));
    const rgb_color expected = RV_ColorOps::Hsv2Rgb(paled);
    EXPECT_RGB(unfilled.line, expected.r, expected.g, expected.b);
    EXPECT_EQ(unfilled.line.a, 255);
}

TEST(MeshLayerRenderStyle, HatchedFillsGetAGreyAndACrayonByDarkness)
{
    const float j = 3.0f;
    struct Row {
        const char* name;
        rgb_color fill;
        float density;
    } rows[] = {{"white", {255, 255, 255, 200}, 0.0f}, {"black", {0, 0, 0, 200}, 0.5f * j}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Styled s = ApplyStyle(QuroRenderStyle::RS_FILL_HATCHED, 0, false, row.fill, true, 2.0f, j);
        EXPECT_RGB(s.look.fill, 128, 128, 128);
        EXPECT_EQ(s.look.fill.a, 200);
        auto* crayon = dynamic_cast<M_CrayonSettings*>(s.crayon.get());
        ASSERT_NE(crayon, nullptr);
        EXPECT_EQ(s.crayon->StyleID(), 12);
        EXPECT_FLOAT_EQ(crayon->Density(), row.density);
        EXPECT_FLOAT_EQ(crayon->LineWidth(), 0.002057613f);
        EXPECT_TRUE(crayon->EraseToBackground());
        EXPECT_TRUE(crayon->fSkipFirstErase);
        EXPECT_FALSE(crayon->fBrushStrokes);
    }
}

TEST(MeshLayerRenderStyle, CrayonTexturedFillsTable)
{
    const float j = 3.0f;
    const rgb_color red{200, 40, 40, 255};
    {
        Styled s = ApplyStyle(QuroRenderStyle::RS_FILL_PEN, 0, true, red, true, 2.0f, j);
        auto* crayon = dynamic_cast<M_CrayonSettings*>(s.crayon.get());
        ASSERT_NE(crayon, nullptr);
        EXPECT_FLOAT_EQ(crayon->Density(), 1.8f * j);
        EXPECT_FLOAT_EQ(crayon->LineWidth(), 0.020576132f);
        EXPECT_EQ(crayon->fStrokeAlpha, 64);
        EXPECT_TRUE(crayon->fHorizontalStrokes);
        EXPECT_FALSE(crayon->fBrushStrokes);
        EXPECT_RGB(s.look.fill, 200, 40, 40);
        // Minimised randomness seeds the crayon from the layer.
        EXPECT_TRUE(crayon->MinimizeRandomness());
        EXPECT_EQ(crayon->RandomSeed(), 4242);
    }
    for (int fill : {QuroRenderStyle::RS_FILL_CRAYON, QuroRenderStyle::RS_FILL_CHALK}) {
        SCOPED_TRACE(fill);
        Styled s = ApplyStyle(fill, 0, false, red, true, 2.0f, j);
        auto* crayon = dynamic_cast<M_CrayonSettings*>(s.crayon.get());
        ASSERT_NE(crayon, nullptr);
        EXPECT_FLOAT_EQ(crayon->Density(), 0.9f * j);
        EXPECT_FLOAT_EQ(crayon->LineWidth(), 0.020576132f);
        EXPECT_TRUE(crayon->fBrushStrokes);
        EXPECT_FALSE(crayon->MinimizeRandomness());
        const bool chalk = fill == QuroRenderStyle::RS_FILL_CHALK;
        hsv_color hsv = RV_ColorOps::Rgb2Hsv(red);
        hsv.s = static_cast<uint8_t>(std::lround(hsv.s * (chalk ? 0.5f : 0.75f)));
        if (chalk)
            hsv.v = static_cast<uint8_t>(std::lround(hsv.v * 0.5f));
        const rgb_color expected = RV_ColorOps::Hsv2Rgb(hsv);
        EXPECT_RGB(s.look.fill, expected.r, expected.g, expected.b);
        EXPECT_EQ(s.look.fill.a, chalk ? 220 : 255);
    }
    // A shape without fill gets no crayon.
    EXPECT_EQ(ApplyStyle(QuroRenderStyle::RS_FILL_CRAYON, 0, false, red, false).crayon, nullptr);
}

TEST_F(RenderBench, HatchedFillRendersThroughTheCrayonEffect)
{
    // The crayon effect's own pixels come with the effect; until then the pass still renders the grey
    // fill, and its effects are not suppressed (the crayon stands in for them).
    QuroRenderStyle style;
    style.fFillStyle = QuroRenderStyle::RS_FILL_HATCHED;
    options.fRenderStyle = &style;
    options.fShapeEffects = true;
    Polygon(meshtest::Square(-0.5f, -0.5f), rgb_color{255, 255, 255, 255}, false);
    RenderAll();
    EXPECT_RGB(Pixel(20, 20), 128, 128, 128);
    EXPECT_EQ(Pixel(20, 20).a, 255);
}
