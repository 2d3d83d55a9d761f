#include "lib_quro/meshlayer.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/xgraphics.h"
#include "m_mesh_test_util.h"
#include "rv_base/rv_imageops.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A surface that notes the state of every filled shape (fills, strokes and caps all end in
// EndShape): draw-mode bits, colour and pen width.
class SpyGraphics : public XGraphics {
public:
    struct Fill {
        unsigned int mode;
        rgb_color colour;
        int pen;
    };
    bool EndShape() override
    {
        fills.push_back(Fill{DrawMode(), Color(), PenWidth()});
        return XGraphics::EndShape();
    }
    std::vector<Fill> fills;
};

// The shape-only exposure rule, reachable from the tests.
class ExposedLayer : public MeshLayer {
public:
    using MeshLayer::SegmentExposure;
};

class MeshLayerDraw : public meshtest::GeometryTest {
protected:
    void SetUp() override
    {
        meshtest::GeometryTest::SetUp();
        fSavedQuality = QuroGlobals::QualityFlags;
        RV_ImageOps::InitAlphaTables();
        doc.SetShape(640, 480);
        layer = new MeshLayer();
        doc.AddLayer(layer);
        image.Initialize(64, 48, 32);
        RV_ImageOps::Clear(image.Image(), rgb_color{0, 0, 0, 0});
        g.AttachToImage(image);
        g.SetViewMode(RV_viewMode::kCentred);
        g.SetViewZoom(1.0f);
        g.BeginDraw();
    }
    void TearDown() override
    {
        QuroGlobals::QualityFlags = fSavedQuality;
        meshtest::GeometryTest::TearDown();
    }
    // A closed straight-edged square with a red fill and a green outline.
    M_Shape* Square(float x, float y)
    {
        M_Mesh& mesh = *layer->Mesh();
        M_Curve* curve = meshtest::MakeCurve(mesh, meshtest::Square(x, y), true);
        for (int i = 0; i < 4; i++)
            curve->SetCurvature(i, 0.0f, 0);
        const int c = mesh.GetNumCurves() - 1;
        M_Shape* shape = meshtest::MakeShape(mesh, {{c, 0}, {c, 1}, {c, 2}, {c, 3}});
        shape->fMyStyle.fFillCol.SetValue(0, rgb_color{255, 0, 0, 255});
        shape->fMyStyle.fLineCol.SetValue(0, rgb_color{0, 255, 0, 255});
        shape->fHasOutline = true;
        shape->SetCurFrame(0);
        return shape;
    }
    void Draw(int type, QuroLayer* active = nullptr)
    {
        QuroLayerDrawMode mode;
        mode.fType = static_cast<QuroDrawType>(type);
        QuroDrawStatus status;
        layer->DrawMe(&doc, &g, nullptr, &mode, active, &status, nullptr);
    }
    // The fills drawn in a colour (fills red, lines green).
    std::vector<SpyGraphics::Fill> In(uint8_t red, uint8_t green) const
    {
        std::vector<SpyGraphics::Fill> out;
        for (const auto& f : g.fills) {
            if (f.colour.r == red && f.colour.g == green)
                out.push_back(f);
        }
        return out;
    }

    QuroDoc doc;
    MeshLayer* layer = nullptr;
    RV_BaseImage image;
    SpyGraphics g;
    int fSavedQuality = 0;
};

}  // namespace

TEST_F(MeshLayerDraw, MaskingModesChooseTheDrawModeBits)
{
    Square(-0.5f, -0.5f);
    const struct {
        int masking;
        int display;
        int quality;  // application flags
        int bits;
    } rows[] = {
        {QuroLayer::MM_MASKED, 2, 0x66E, 4},
        {QuroLayer::MM_NOTMASKED, 2, 0x66E, 1},
        {QuroLayer::MM_ADD_MASK, 2, 0x66E, 12},
        {QuroLayer::MM_SUB_MASK, 2, 0x66E, 20},
        {QuroLayer::MM_ADD_MASK_INVIS, 2, 0x66E, 8},
        {QuroLayer::MM_SUB_MASK_INVIS, 2, 0x66E, 16},
        {QuroLayer::MM_CLEAR_ADD_MASK, 2, 0x66E, 12},
        {QuroLayer::MM_CLEAR_ADD_MASK_INVIS, 2, 0x66E, 8},
        {99, 2, 0x66E, 4},
        // Without the masking bit both fills and strokes draw plainly ...
        {QuroLayer::MM_ADD_MASK, 2, 0x62E, 1},
        // ... unless only one of them is shown.
        {QuroLayer::MM_ADD_MASK, 0, 0x62E, 12},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.masking);
        QuroGlobals::QualityFlags = row.quality;
        layer->SetMaskingMode(row.masking);
        layer->SetFillAndStrokeDisplay(row.display);
        g.fills.clear();
        // Under a pushed mask the surface keeps every bit it is given (without one, only plain).
        g.PushMask(true);
        Draw(0);
        // The shape's fill paints with the draw's bits.
        const std::vector<SpyGraphics::Fill> fills = In(255, 0);
        EXPECT_FALSE(fills.empty());
        for (const SpyGraphics::Fill& fill : fills)
            EXPECT_EQ(fill.mode, static_cast<unsigned int>(row.bits));
        EXPECT_EQ(g.DrawMode(), 1u) << "plain again after the shapes";
        g.PopMask();
    }
}

TEST_F(MeshLayerDraw, FillAndStrokeDisplayAndHiddenShapes)
{
    M_Shape* shape = Square(-0.5f, -0.5f);
    const struct {
        int display;
        size_t fills, lines;
    } rows[] = {{0, 1, 0}, {1, 0, 1}, {2, 1, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.display);
        layer->SetFillAndStrokeDisplay(row.display);
        g.fills.clear();
        Draw(0);
        EXPECT_EQ(In(255, 0).size(), row.fills);
        // Four straight segments stroked as one polygon; round caps only where the shape does not
        // continue (none here).
        EXPECT_EQ(In(0, 255).size(), row.lines);
    }
    shape->fHidden = true;
    g.fills.clear();
    Draw(0);
    layer->DrawShape(0, &doc, &g, nullptr, QuroLayerDrawMode(), true, nullptr, nullptr);
    EXPECT_TRUE(g.fills.empty());
}

TEST_F(MeshLayerDraw, SelectedShapeOfTheActiveLayerGetsItsHighlight)
{
    M_Shape* shape = Square(-0.5f, -0.5f);
    shape->fSelected = true;
    Draw(1, layer);
    const auto fills = In(255, 0);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].mode, 2u);
    EXPECT_EQ(fills[0].colour.a, 255);
    EXPECT_EQ(fills[1].mode, 1u);
    EXPECT_EQ(fills[1].colour.a, 64);

    // Not the active layer: no highlight.
    g.fills.clear();
    Draw(1, nullptr);
    EXPECT_EQ(In(255, 0).size(), 1u);
}

TEST_F(MeshLayerDraw, PenWidthsHaveAMinimumOfOnePixel)
{
    // A 480-pixel-high document drawn 480 pixels high at zoom 1.
    image.Initialize(64, 480, 32);
    g.AttachToImage(image);
    g.BeginDraw();
    M_Shape* shape = Square(-0.5f, -0.5f);
    const struct {
        float width;
        int pen;
    } rows[] = {
        {0.0005f, 1},  // 0.24 pixels rounds to 0, which becomes 1
        {0.004f, 2},   // 1.92
        {0.02f, 10},   // 9.6
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.width);
        shape->fMyStyle.fLineWidth = row.width;
        g.fills.clear();
        Draw(0);
        const auto lines = In(0, 255);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].pen, row.pen);
    }
    EXPECT_EQ(g.PenWidth(), 1);
}

TEST_F(MeshLayerDraw, FillAlphaFollowsOpacityOnlyWithTheTransparencyBit)
{
    M_Shape* shape = Square(-0.5f, -0.5f);
    shape->fMyStyle.fFillCol.SetValue(0, rgb_color{255, 0, 0, 128});
    shape->SetCurFrame(0);
    layer->fAlpha.SetValue(0, 0.5f);
    const struct {
        int quality;
        int alpha;
    } rows[] = {{0x66E, 255}, {0x6EE, 64}};  // gAlphaMask[128][128] = 64
    for (const auto& row : rows) {
        SCOPED_TRACE(row.quality);
        QuroGlobals::QualityFlags = row.quality;
        g.fills.clear();
        Draw(0);
        const auto fills = In(255, 0);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].colour.a, row.alpha);
    }
}

TEST_F(MeshLayerDraw, RoundCapsOnlyAtTheOpenEnds)
{
    // An open curve of three segments, all in one unfilled shape: caps at its first and last point.
    M_Mesh& mesh = *layer->Mesh();
    M_Curve* curve =
        meshtest::MakeCurve(mesh, {{-0.6f, 0.0f}, {-0.2f, 0.0f}, {0.2f, 0.0f}, {0.6f, 0.0f}}, false);
    for (int i = 0; i < 4; i++)
        curve->SetCurvature(i, 0.0f, 0);
    M_Shape* shape = meshtest::MakeShape(mesh, {{0, 0}, {0, 1}, {0, 2}});
    shape->fHasFill = false;
    shape->fHasOutline = true;
    shape->fMyStyle.fLineCol.SetValue(0, rgb_color{0, 255, 0, 255});
    shape->SetCurFrame(0);
    Draw(0);
    // The three segments as one polygon, then the two caps.
    EXPECT_EQ(In(0, 255).size(), 1u + 2u);
    // Square caps: the segments' polygon alone.
    shape->fMyStyle.fLineCaps = 0;
    g.fills.clear();
    Draw(0);
    EXPECT_EQ(In(0, 255).size(), 1u);
}

TEST_F(MeshLayerDraw, ExposureRangesOfSegments)
{
    // Four segments of equal length, exposed from 0.25 to 0.75.
    M_Mesh& mesh = *layer->Mesh();
    M_Curve* curve = meshtest::MakeCurve(mesh, meshtest::Row(5), false);
    for (int i = 0; i < 5; i++)
        curve->SetCurvature(i, 0.0f, 0);
    curve->fStartPercent.SetValue(0, 0.25f);
    curve->fEndPercent.SetValue(0, 0.75f);
    curve->fStartPercent.SetCurFrame(0);
    curve->fEndPercent.SetCurFrame(0);
    const struct {
        int segment;
        bool drawn;
        float t0, t1;
    } plain[] = {// The outer two are stroked over ranges outside their own 0 .. 1: nothing of them shows.
                 {0, true, 1.0f, 2.0f},
                 {1, true, -1.0f, 2.0f},
                 {2, true, -1.0f, 2.0f},
                 {3, true, -1.0f, 0.0f}};
    for (const auto& row : plain) {
        SCOPED_TRACE(row.segment);
        float a, b, t0, t1;
        EXPECT_EQ(ExposedLayer::SegmentExposure(curve, row.segment, false, &a, &b, &t0, &t1), row.drawn);
        EXPECT_NEAR(t0, row.t0, 1e-5f);
        EXPECT_NEAR(t1, row.t1, 1e-5f);
        EXPECT_NEAR(a, 0.25f * row.segment, 1e-5f);
        EXPECT_NEAR(b, 0.25f * (row.segment + 1), 1e-5f);
    }
    float a, b, t0, t1;
    ASSERT_TRUE(ExposedLayer::SegmentExposure(curve, 0, true, &a, &b, &t0, &t1));
    EXPECT_FLOAT_EQ(t0, 0.25f);
    EXPECT_FLOAT_EQ(t1, 0.75f);

    // Nothing exposed, and everything exposed.
    curve->fEndPercent.SetValue(0, 0.25f);
    curve->fEndPercent.SetCurFrame(0);
    EXPECT_FALSE(ExposedLayer::SegmentExposure(curve, 1, false, &a, &b, &t0, &t1));
    curve->fStartPercent.SetValue(0, -0.1f);
    curve->fEndPercent.SetValue(0, 1.1f);
    curve->fStartPercent.SetCurFrame(0);
    curve->fEndPercent.SetCurFrame(0);
    ASSERT_TRUE(ExposedLayer::SegmentExposure(curve, 3, true, &a, &b, &t0, &t1));
    EXPECT_FLOAT_EQ(t0, -1.0f);
    EXPECT_FLOAT_EQ(t1, 2.0f);
}

TEST_F(MeshLayerDraw, OnionSkinsAndOverlays)
{
    Square(-0.5f, -0.5f);
    // Type 9 draws only the active layer.
    Draw(9, nullptr);
    EXPECT_TRUE(g.fills.empty());
    Draw(9, layer);
    EXPECT_FALSE(g.fills.empty());
    // Type 2 (the overlay) draws no shapes, only construction curves, points and the origin.
    g.fills.clear();
    Draw(2, layer);
    EXPECT_TRUE(In(255, 0).empty());
    // A layer rendering in 3D mode is left alone.
    layer->f3DMode = 1;
    layer->fIsRendering = true;
    g.fills.clear();
    Draw(0);
    EXPECT_TRUE(g.fills.empty());
}

TEST_F(MeshLayerDraw, DrawsIntoTheImageAtTheViewMapping)
{
    Square(-0.5f, -0.5f);
    Draw(0);
    // 64 x 48 pixels: the square spans x 20 .. 44 and y 12 .. 36.
    const uint8_t* inside = image.PixelPtr(32, 24);
    EXPECT_EQ(inside[1], 255);
    EXPECT_EQ(inside[2], 0);
    const uint8_t* outside = image.PixelPtr(5, 5);
    EXPECT_EQ(outside[1], 0);
    EXPECT_EQ(outside[2], 0);
}

TEST_F(MeshLayerDraw, BoneToolsPreviewTheDeformationAtTheRestFrame)
{
    // A vector layer inside a bone layer, its square bound to a bone turned by 90 degrees about the
    // origin: the square (0.2 .. 0.6, -0.2 .. 0.2) shows at (-0.2 .. 0.2, 0.2 .. 0.6) while a bone
    // tool is current at frame 0; its points keep their positions.
    auto* bones = new BoneLayer();
    doc.AddLayer(bones);
    doc.RemoveLayer(layer, false);
    bones->AddLayer(layer, false);
    M_Bone* bone = bones->Skeleton()->AddBone(0);
    bone->fLength = 1.0f;
    bone->fAnimPos.SetValue(0, RV_Vector2(0.0f, 0.0f));
    bone->fAnimAngle.SetValue(0, 0.0f);
    M_Shape* shape = Square(0.2f, -0.2f);
    for (int i = 0; i < 4; i++) {
        M_Point* point = layer->Mesh()->GetPoint(i);
        point->fParent = 0;
        point->fPos = point->fAnimPos.GetValue(0);
    }
    shape->fMyStyle.fFillCol.SetValue(0, rgb_color{255, 0, 0, 255});
    shape->fMyStyle.fLineCol.SetValue(0, rgb_color{255, 0, 0, 255});
    bone->fAngle = 1.5707964f;
    bones->Skeleton()->UpdateBoneMatrix(-1);
    ASSERT_EQ(doc.CurFrame(), 0);

    // 64 x 48 pixels, 24 pixels per unit: (0.4, 0) is pixel (41.6, 24), (0, 0.4) pixel (32, 14.4).
    const struct {
        const char* tool;
        int litX, litY, darkX, darkY;
    } rows[] = {{"RV_ManipulateBones", 32, 14, 42, 24}, {"RV_SelectShape", 42, 24, 32, 14}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tool);
        doc.SetCurrentTool(row.tool);
        RV_ImageOps::Clear(image.Image(), rgb_color{0, 0, 0, 0});
        Draw(0);
        EXPECT_EQ(image.PixelPtr(row.litX, row.litY)[1], 255);
        EXPECT_EQ(image.PixelPtr(row.darkX, row.darkY)[1], 0);
        EXPECT_NEAR(layer->Mesh()->GetPoint(0)->fPos.x, 0.2f, 1e-6f);
        EXPECT_NEAR(layer->Mesh()->GetPoint(0)->fPos.y, -0.2f, 1e-6f);
    }
}

namespace {

// Two shapes of one layer: a straight square and a rounded one, filled and outlined.
void BuildTwoSquares(MeshLayer* layer)
{
    M_Mesh& mesh = *layer->Mesh();
    for (float x : {-0.9f, 0.1f}) {
        M_Curve* curve = meshtest::MakeCurve(mesh, meshtest::Square(x, -0.5f), true);
        for (int i = 0; i < 4; i++)
            curve->SetCurvature(i, x < 0.0f ? 0.0f : 0.4f, 0);
        const int c = mesh.GetNumCurves() - 1;
        M_Shape* shape = meshtest::MakeShape(mesh, {{c, 0}, {c, 1}, {c, 2}, {c, 3}});
        shape->fMyStyle.fFillCol.SetValue(0, rgb_color{255, 0, 0, 255});
        shape->fMyStyle.fLineCol.SetValue(0, rgb_color{0, 255, 0, 200});
        shape->fMyStyle.fLineWidth = 0.05f;
        shape->fHasOutline = true;
        shape->SetCurFrame(0);
    }
}

}  // namespace

// The view keeps what it drew of each shape between redraws; every redraw after a change must
// still look exactly like a first drawing of the changed layer.
TEST_F(MeshLayerDraw, RedrawsAfterChangesLookLikeAFirstDrawing)
{
    struct Change {
        const char* name;
        std::function<void(MeshLayer*)> apply;
    } changes[] = {
        {"none", [](MeshLayer*) {}},
        {"a point moved",
         [](MeshLayer* l) {
             M_Point* p = l->Mesh()->GetPoint(5);
             p->fAnimPos.SetValue(0, RV_Vector2(0.9f, -0.7f));
             p->fPos = RV_Vector2(0.9f, -0.7f);
         }},
        {"a curvature", [](MeshLayer* l) { l->Mesh()->GetCurve(1)->SetCurvature(2, 0.9f, 0); }},
        {"a point's position alone",
         [](MeshLayer* l) { l->Mesh()->GetPoint(2)->fPos = RV_Vector2(-0.8f, 0.6f); }},
        {"a curve opened", [](MeshLayer* l) { l->Mesh()->GetCurve(0)->fClosed = false; }},
        {"the line width", [](MeshLayer* l) { l->Mesh()->GetShape(0)->fMyStyle.fLineWidth = 0.12f; }},
        {"the fill colour",
         [](MeshLayer* l) {
             l->Mesh()->GetShape(1)->fMyStyle.fFillCol.SetValue(0, rgb_color{0, 0, 255, 128});
         }},
        {"a shape hidden", [](MeshLayer* l) { l->Mesh()->GetShape(0)->fHidden = true; }},
    };
    BuildTwoSquares(layer);
    std::vector<std::function<void(MeshLayer*)>> applied;
    for (const Change& change : changes) {
        change.apply(layer);
        applied.push_back(change.apply);
        for (int redraw = 0; redraw < 2; redraw++) {
            RV_ImageOps::Clear(image.Image(), rgb_color{0, 0, 0, 0});
            Draw(0);
        }
        const std::vector<uint8_t> drawn(image.Bits(), image.Bits() + image.RowBytes() * image.Height());

        QuroDoc fresh;
        fresh.SetShape(640, 480);
        auto* first = new MeshLayer();
        fresh.AddLayer(first);
        BuildTwoSquares(first);
        for (const auto& apply : applied)
            apply(first);
        RV_BaseImage firstImage;
        firstImage.Initialize(64, 48, 32);
        RV_ImageOps::Clear(firstImage.Image(), rgb_color{0, 0, 0, 0});
        XGraphics firstG;
        firstG.AttachToImage(firstImage);
        firstG.SetViewMode(RV_viewMode::kCentred);
        firstG.SetViewZoom(1.0f);
        firstG.BeginDraw();
        QuroLayerDrawMode mode;
        QuroDrawStatus status;
        first->DrawMe(&fresh, &firstG, nullptr, &mode, nullptr, &status, nullptr);
        const std::vector<uint8_t> expected(firstImage.Bits(),
                                            firstImage.Bits() + firstImage.RowBytes() * firstImage.Height());
        EXPECT_EQ(expected, drawn) << change.name;
        EXPECT_NE(std::count(drawn.begin(), drawn.end(), 0), static_cast<long>(drawn.size())) << change.name;
    }
}
