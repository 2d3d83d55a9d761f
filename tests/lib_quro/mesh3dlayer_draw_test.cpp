#include "lib_quro/mesh3dlayer.h"

#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurorendermgr.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_imageops.h"
#include "rv_imageio/rv_imageio.h"
#include "tests/common/temp_folder.h"
#include "tests/lib_quro/mesh3d_layer_util.h"
#include "tests/lib_quro/render_test_util.h"
#include "tests/lib_quro/vector3d_test_util.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace mesh3dlayer_draw_test {

namespace {

using mesh3dlayertest::AddQuad;
using rendertest::PixelAt;
using rendertest::Rgba;
using rendertest::Unpack;

constexpr rgb_color kRed = {200, 40, 40, 255};

// Renders frame 0 of the document into `frame` (document size), anti-aliased when asked, through
// the render manager; with a path the frame is also written there as PNG.
void RenderFrame(QuroDoc* doc, RV_BaseImage* frame, bool antialias, const std::string& png = "")
{
    ASSERT_EQ(frame->Initialize(doc->Width(), doc->Height(), 32), 0);
    RV_ImageIo::InitImageLoader();
    RV_BaseImage scratch;
    QuroRenderOptions options;
    QuroRenderMgr::InitRenderOptions(&options);
    options.fDoc = doc;
    options.fTarget = frame;
    options.fScratchImage = &scratch;
    options.fAntialias = antialias;
    options.fExtraSmooth = false;
    options.fShapeEffects = false;
    options.fLayerEffects = false;
    if (!png.empty()) {
        options.fOutputPath = png.c_str();
        options.fOutputFormat = RV_ImageIo::Format_PNG;
    }
    QuroRenderMgr mgr;
    mgr.SetOptions(&options);
    int ticks = 0;
    while (mgr.Tick() && ticks < 1000)
        ticks++;
    EXPECT_STREQ(mgr.ErrorMessage(), "");
}

// A drawn (not transparent) pixel close to black.
bool IsDark(const Rgba& p)
{
    return p.a >= 100 && p.r < 80 && p.g < 80 && p.b < 80;
}

bool SameColour(const Rgba& p, rgb_color c)
{
    return p.r == c.r && p.g == c.g && p.b == c.b;
}

// Pixels of the frame that pass the test, inside or outside the box (inclusive).
template <class Test>
int Count(const RV_BaseImage& frame, Test test, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1,
          bool inside = true)
{
    if (x1 < 0)
        x1 = frame.Width() - 1;
    if (y1 < 0)
        y1 = frame.Height() - 1;
    int n = 0;
    for (int y = 0; y < frame.Height(); y++)
        for (int x = 0; x < frame.Width(); x++) {
            const bool in = x >= x0 && x <= x1 && y >= y0 && y <= y1;
            if (in == inside && test(Unpack(PixelAt(frame, x, y))))
                n++;
        }
    return n;
}

// A layer showing one quad of half size 0.4 facing the viewer, flat red, no edges.
Mesh3DLayer* QuadLayer()
{
    Mesh3DLayer* layer = new Mesh3DLayer();
    M_Mesh3D* mesh = layer->Mesh();
    mesh->SetDefaultColor(kRed);
    AddQuad(mesh, -0.4f, -0.4f, 0.4f, 0.4f, 0.0f, 0);
    mesh->RebuildEdgeList();
    layer->f3DOptions.fShadingMode = 0;
    layer->f3DOptions.fSilhouetteEdges = false;
    layer->f3DOptions.fMaterialEdges = false;
    layer->f3DOptions.fCreaseEdges = false;
    return layer;
}

// The OBJ cube of the test at 64 x 64: the material colour inside, written as PNG and read back,
// with a black silhouette around the front face.
TEST(Mesh3DLayerRender, CubeShowsItsColourInsideAndASilhouette)
{
    TempFolder folder;
    const std::string obj = mesh3dlayertest::WriteFile(folder.File("cube.obj"), mesh3dlayertest::CubeObj());
    for (bool antialias : {false, true}) {
        SCOPED_TRACE(antialias ? "anti-aliased" : "aliased");
        Mesh3DLayer* layer = new Mesh3DLayer();
        layer->SetSourceMesh(obj.c_str());
        ASSERT_EQ(layer->Mesh()->CountFaces(), 6);
        layer->Mesh()->SetDefaultColor(kRed);
        layer->f3DOptions.fShadingMode = 0;
        auto doc = mesh3dlayertest::DocumentWith(layer, 64, 64);
        RV_BaseImage frame;
        const std::string png = folder.File(antialias ? "aa.png" : "plain.png");
        RenderFrame(doc.get(), &frame, antialias, png);

        RV_BaseImage back;
        ASSERT_EQ(RV_ImageIo::LoadImage(folder.File(antialias ? "aa00000.png" : "plain00000.png").c_str(),
                                        &back, 0, false),
                  0);
        ASSERT_EQ(back.Width(), 64);
        ASSERT_EQ(back.Height(), 64);
        const Rgba centre = Unpack(PixelAt(back, 32, 32));
        EXPECT_TRUE(SameColour(centre, kRed))
            << centre.r << " " << centre.g << " " << centre.b << " " << centre.a;
        EXPECT_EQ(Unpack(PixelAt(back, 1, 1)).a, 0) << "the background stays transparent";
        // The front face spans about 22 pixels each way from the centre: the outline crosses the
        // middle row near columns 10 and 54, and nothing dark lies well inside.
        int leftDark = 0, rightDark = 0;
        for (int x = 4; x < 18; x++)
            leftDark += IsDark(Unpack(PixelAt(back, x, 32)));
        for (int x = 46; x < 60; x++)
            rightDark += IsDark(Unpack(PixelAt(back, x, 32)));
        if (antialias) {
            // Half-covered lines come out as mid tones: look for a clearly darkened pixel.
            auto darkened = [](const Rgba& p) { return p.a >= 100 && p.r < 150 && p.g < 40; };
            leftDark = rightDark = 0;
            for (int x = 4; x < 18; x++)
                leftDark += darkened(Unpack(PixelAt(back, x, 32)));
            for (int x = 46; x < 60; x++)
                rightDark += darkened(Unpack(PixelAt(back, x, 32)));
        }
        EXPECT_GE(leftDark, 1);
        EXPECT_GE(rightDark, 1);
        EXPECT_EQ(Count(back, IsDark, 20, 20, 44, 44), 0);
    }
}

// A face whose material alpha is below 128 without an opacity map is neither filled nor hatched;
// from 128 on it is both (the quad's normal turns away from the light, so every vertex gets a
// stroke).
TEST(Mesh3DLayerRender, MaterialAlphaDecidesVisibility)
{
    struct Row {
        uint8_t alpha;
        bool drawn;
    };
    for (const Row& row : {Row{127, false}, Row{128, true}, Row{255, true}}) {
        SCOPED_TRACE(static_cast<int>(row.alpha));
        Mesh3DLayer* layer = QuadLayer();
        rgb_color c = kRed;
        c.a = row.alpha;
        M_Mesh3D* mesh = layer->Mesh();
        mesh->SetDefaultColor(c);
        mesh->AddNormal(RV_Vector3(1.0f, -1.0f, 0.0f));
        M_Face3D* face = mesh->Face(0);
        face->n1 = face->n2 = face->n3 = face->n4 = 0;
        layer->f3DOptions.fShadingMode = 2;
        layer->f3DOptions.fShadingColor = rgb_color{0, 255, 0, 255};
        auto doc = mesh3dlayertest::DocumentWith(layer, 48, 48);
        RV_BaseImage frame;
        RenderFrame(doc.get(), &frame, false);
        EXPECT_EQ(Count(frame, [](const Rgba& p) { return SameColour(p, kRed); }) > 0, row.drawn);
        EXPECT_EQ(Count(frame, [](const Rgba& p) { return p.g == 255 && p.r == 0; }) > 0, row.drawn);
    }
}

// Hatching: k = density / 50 x (1 - shade) strokes per vertex; with the shade at its floor of 0.1,
// a density of 27 never reaches half a stroke.
TEST(Mesh3DLayerRender, HatchDensityBelowTheThresholdDrawsNoStroke)
{
    struct Row {
        int density;
        bool strokes;
    };
    for (const Row& row : {Row{27, false}, Row{50, true}}) {
        SCOPED_TRACE(row.density);
        Mesh3DLayer* layer = QuadLayer();
        M_Mesh3D* mesh = layer->Mesh();
        mesh->AddNormal(RV_Vector3(1.0f, -1.0f, 0.0f));  // turned away from the light
        M_Face3D* face = mesh->Face(0);
        face->n1 = face->n2 = face->n3 = face->n4 = 0;
        layer->f3DOptions.fShadingMode = 2;
        layer->f3DOptions.fShadingDensity = row.density;
        layer->f3DOptions.fShadingColor = rgb_color{0, 255, 0, 255};
        auto doc = mesh3dlayertest::DocumentWith(layer, 48, 48);
        RV_BaseImage frame;
        RenderFrame(doc.get(), &frame, false);
        const int green = Count(frame, [](const Rgba& p) { return p.g == 255 && p.r == 0; });
        EXPECT_EQ(green > 0, row.strokes);
        EXPECT_GT(Count(frame, [](const Rgba& p) { return SameColour(p, kRed); }), 0);
    }
}

// The quad's open border: one-pixel lines between its projected corners (32 +- 12.8 pixels, in
// the pixels 19 and 44 that hold them, the quad's first and last filled ones), drawn only with silhouettes on. Without extension the lines are
// exactly the square's outline, ending at the corners. With extension 0.5 (E = the quad's extent
// 0.8 x 0.5 = 0.4 units, below 5 x its edge length) each end goes on along its own line by
// 0.25 E ... E: 3.2 ... 12.8 pixels.
TEST(Mesh3DLayerRender, OpenBorderEdges)
{
    struct Row {
        const char* name;
        bool silhouettes;
        float extension;
    };
    const Row rows[] = {
        {"silhouettes off", false, 0.0f},
        {"silhouettes on", true, 0.0f},
        {"overshooting", true, 0.5f},
    };
    auto onLine = [](int v) { return v == 19 || v == 44; };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Mesh3DLayer* layer = QuadLayer();
        layer->f3DOptions.fSilhouetteEdges = row.silhouettes;
        layer->f3DOptions.fMaterialEdges = true;
        layer->f3DOptions.fCreaseEdges = true;
        layer->f3DOptions.fEdgeExtension = row.extension;
        auto doc = mesh3dlayertest::DocumentWith(layer, 64, 64);
        doc->SetAllow3D(false);
        RV_BaseImage frame;
        RenderFrame(doc.get(), &frame, false);
        const bool overshoot = row.silhouettes && row.extension > 0.0f;
        int dark = 0, lo = 64, hi = -1;
        for (int y = 0; y < 64; y++) {
            for (int x = 0; x < 64; x++) {
                const bool isDark = IsDark(Unpack(PixelAt(frame, x, y)));
                if (!overshoot) {
                    const bool outline =
                        (onLine(x) && y >= 19 && y <= 44) || (onLine(y) && x >= 19 && x <= 44);
                    ASSERT_EQ(isDark, outline && row.silhouettes) << x << ", " << y;
                    continue;
                }
                if (!isDark)
                    continue;
                ASSERT_TRUE(onLine(x) || onLine(y)) << "off the lines at " << x << ", " << y;
                dark++;
                lo = std::min(lo, std::min(x, y));
                hi = std::max(hi, std::max(x, y));
            }
        }
        if (overshoot) {
            EXPECT_GT(dark, 4 * 27) << "longer than the outline";
            EXPECT_GE(lo, 6);
            EXPECT_LE(lo, 16);
            EXPECT_GE(hi, 48);
            EXPECT_LE(hi, 58);
        }
    }
}

// A vector layer of three shapes in extrude mode: its first frame counts one pass per shape before
// the 3D form exists, yet the form is drawn once, so the first render equals the next.
TEST(Mesh3DLayerRender, ExtrudedVectorLayerDrawsItsFormOnce)
{
    auto doc = std::make_unique<QuroDoc>();
    doc->SetShape(64, 48);
    auto* layer = new MeshLayer();
    for (int i = 0; i < 3; i++) {
        const int c = vector3dtest::AddCurve(layer, vector3dtest::Square(0.2f + 0.1f * i), true, true);
        vector3dtest::AddShape(layer, c, true)->f3DThickness.SetValue(0, 0.1f);
    }
    layer->f3DMode = 1;
    layer->fRotationY.SetValue(0, 0.4f);
    doc->AddLayer(layer, true);
    RV_BaseImage first, second;
    RenderFrame(doc.get(), &first, true);
    ASSERT_NE(layer->Get3DLayer(), nullptr);
    RenderFrame(doc.get(), &second, true);
    ASSERT_EQ(first.RowBytes(), second.RowBytes());
    EXPECT_EQ(std::memcmp(first.Bits(), second.Bits(), static_cast<size_t>(first.RowBytes()) * 48), 0);
    EXPECT_GT(Count(second, [](const Rgba& p) { return p.a > 0; }), 100);
}

// The editing view: quality bits decide faces and edges, interactive drawing thins a mesh above the
// draft limit, draw mode 10 picks the face under the point, and overlay and onion-skin modes draw
// no mesh.
class Mesh3DLayerDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        fSavedQuality = QuroGlobals::QualityFlags;
        QuroGlobals::QualityFlags = 0xFF;
        fLayer = QuadLayer();
        fLayer->SetQualityFlags(0xFF);
        fDoc = mesh3dlayertest::DocumentWith(fLayer, 64, 64);
        fDoc->SetAllow3D(false);
        fImage.Initialize(64, 64, 32);
        fGraphics.AttachToImage(fImage.Image());
        fGraphics.SetViewMode(RV_viewMode::kCentred);
        fGraphics.SetViewZoom(1.0f);
    }
    void TearDown() override { QuroGlobals::QualityFlags = fSavedQuality; }

    // Draws the layer in the mode; the red pixels drawn.
    int Draw(int mode, int status = 0)
    {
        RV_ImageOps::Clear(fImage.Image(), rgb_color{0, 0, 0, 0});
        fGraphics.BeginDraw();
        QuroLayerDrawMode m;
        m.fType = static_cast<QuroDrawType>(mode);
        QuroDrawStatus st;
        st.fStatus = status;
        fLayer->DrawMe(fDoc.get(), &fGraphics, nullptr, &m, fLayer, &st, nullptr);
        return Count(fImage, [](const Rgba& p) { return SameColour(p, kRed) && p.a > 0; });
    }

    int fSavedQuality = 0;
    Mesh3DLayer* fLayer = nullptr;  // owned by the document
    std::unique_ptr<QuroDoc> fDoc;
    RV_BaseImage fImage;
    XGraphics fGraphics;
};

TEST_F(Mesh3DLayerDraw, ModesAndQualityBits)
{
    EXPECT_GT(Draw(0), 200);
    for (int mode : {2, 5, 8, 9})
        EXPECT_EQ(Draw(mode), 0) << mode;
    fLayer->SetQualityFlags(0xFF & ~0x04);
    EXPECT_EQ(Draw(0), 0) << "faces off";
}

TEST_F(Mesh3DLayerDraw, PickingFindsTheFaceUnderThePoint)
{
    fGraphics.BeginDraw();
    fGraphics.BeginZPicking(RV_Point(32, 32), 1);
    QuroLayerDrawMode m;
    m.fType = kDrawPickFaces;
    fLayer->DrawMe(fDoc.get(), &fGraphics, nullptr, &m, fLayer, nullptr, nullptr);
    EXPECT_EQ(fLayer->PickedFace(), 0);
    fGraphics.BeginDraw();
    fGraphics.BeginZPicking(RV_Point(2, 2), 1);
    fLayer->DrawMe(fDoc.get(), &fGraphics, nullptr, &m, fLayer, nullptr, nullptr);
    EXPECT_EQ(fLayer->PickedFace(), -1);
}

// 20,000 one-pixel faces, twice the draft limit: while interacting only the faces whose index mod
// 10 is below 5 are drawn.
TEST_F(Mesh3DLayerDraw, InteractiveDrawingThinsLargeMeshes)
{
    fDoc->SetShape(200, 100);
    fImage.Initialize(200, 100, 32);
    fGraphics.AttachToImage(fImage.Image());
    M_Mesh3D* mesh = fLayer->Mesh();
    mesh->Empty();
    mesh->SetDefaultColor(kRed);
    // The view is two units high: 50 pixels per unit, origin at the centre, y up.
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 200; x++)
            AddQuad(mesh, (x - 100) / 50.0f, (50 - y - 1) / 50.0f, (x - 99) / 50.0f, (50 - y) / 50.0f, 0.0f,
                    0);
    ASSERT_EQ(mesh->CountFaces(), 20000);
    const int all = Draw(0);
    const int thinned = Draw(0, 1);
    EXPECT_GT(all, 19000);
    EXPECT_NEAR(static_cast<double>(thinned) / all, 0.5, 0.05);
}

}  // namespace

}  // namespace mesh3dlayer_draw_test
