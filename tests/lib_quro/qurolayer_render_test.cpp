#include "lib_quro/qurolayer.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/xgraphics.h"
#include "rv_imageio/rv_psdwriter.h"
#include "tests/lib_quro/render_test_util.h"

#include <gtest/gtest.h>

namespace {

class PreRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        canvas.Initialize(13, 9, 32);
        g.AttachToImage(canvas);
        options.fLayerEffects = true;
    }
    bool Ask(QuroLayer* layer, QuroRenderOptions* opts)
    {
        return layer->PreRender(&doc, &g, canvas, canvas, &buffer, opts);
    }

    QuroDoc doc;
    RV_BaseImage canvas, buffer;
    XGraphics g;
    QuroRenderOptions options;
};

}  // namespace

TEST_F(PreRenderTest, PlainLayersDrawStraightIntoTheTarget)
{
    auto* layer = new MeshLayer();
    doc.AddLayer(layer);
    EXPECT_FALSE(Ask(layer, &options));
    EXPECT_FALSE(buffer.IsValid());
    EXPECT_FALSE(Ask(layer, nullptr));
}

TEST_F(PreRenderTest, EffectsAskForACleanBufferOfTheSurfacesSize)
{
    const struct {
        const char* name;
        void (*change)(QuroLayer*);
    } rows[] = {
        {"blending mode 1", [](QuroLayer* l) { l->SetBlendingMode(QuroLayer::BM_MULTIPLY); }},
        {"opacity 0.5", [](QuroLayer* l) { l->fAlpha.SetValue(0, 0.5f); }},
        {"blur", [](QuroLayer* l) { l->fBlur.SetValue(0, 0.01f); }},
        {"shadow", [](QuroLayer* l) { l->fLayerShadow.SetValue(0, true); }},
        {"outline", [](QuroLayer* l) { l->fLayerOutline.SetValue(0, true); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto* layer = new MeshLayer();
        doc.AddLayer(layer);
        row.change(layer);
        buffer.Free();
        ASSERT_TRUE(Ask(layer, &options));
        ASSERT_TRUE(buffer.IsValid());
        EXPECT_EQ(buffer.Width(), 13);
        EXPECT_EQ(buffer.Height(), 9);
        EXPECT_EQ(buffer.PixelPtr(6, 4)[0], 0);
        // With layer effects off the same layer never asks for a buffer.
        QuroRenderOptions off;
        EXPECT_FALSE(Ask(layer, &off));
    }
}

TEST_F(PreRenderTest, EveryThreeDLayerAndTheStylesOutlineNeedABuffer)
{
    auto* threeD = new Mesh3DLayer();
    doc.AddLayer(threeD);
    EXPECT_TRUE(Ask(threeD, &options));

    auto* layer = new MeshLayer();
    doc.AddLayer(layer);
    QuroRenderStyle style;
    style.fLayerStyle = QuroRenderStyle::RS_LAYER_HEAVY_OUTLINE;
    options.fRenderStyle = &style;
    EXPECT_TRUE(Ask(layer, &options));
    style.fLayerStyle = QuroRenderStyle::RS_LAYER_NORMAL;
    EXPECT_FALSE(Ask(layer, &options));
}

namespace {

// ---- The motion-blur trail -----------------------------------------------------------------------

using rendertest::Argb;
using rendertest::FillLayer;
using rendertest::PixelAt;
using rendertest::Rgba;
using rendertest::Unpack;

const uint32_t kLayerRed = Argb(255, 255, 0, 0);

class EffectTest : public ::testing::Test {
protected:
    // A document of size x size pixels drawn 1:1 (no margin), so effect lengths are pixels / size.
    void Make(int size)
    {
        fSize = size;
        fDoc.SetShape(size, size);
        fCanvas.Initialize(size, size, 32);
        fTarget.Initialize(size, size, 32);
        RV_ImageOps::Clear(fTarget.Image(), rgb_color{0, 0, 0, 0});
        fG.AttachToImage(fCanvas.Image());
        fG.SetViewMode(RV_viewMode::kCentred);
        fOptions.fLayerEffects = true;
        fOptions.fMargin = 0;
    }
    // The layer renders into a cleared buffer, then PostRender.
    void RenderLayer(FillLayer* layer)
    {
        ASSERT_TRUE(layer->PreRender(&fDoc, &fG, fTarget.Image(), fCanvas.Image(), &fBuffer, &fOptions));
        fG.BeginDraw();
        layer->RenderMe(&fDoc, &fG, fBuffer.Image(), fCanvas.Image(), 0, &fOptions);
        layer->PostRender(&fDoc, &fG, fTarget.Image(), &fBuffer, fCanvas.Image(), &fOptions);
        fG.EndDraw();
    }
    int AlphaAt(int x, int y) { return Unpack(PixelAt(fBuffer, x, y)).a; }

    int fSize = 0;
    QuroDoc fDoc;
    RV_BaseImage fCanvas, fTarget, fBuffer;
    XGraphics fG;
    QuroRenderOptions fOptions;
};

TEST_F(EffectTest, MotionBlurCompositesTheEarlierFramesOldestFaintest)
{
    Make(21);
    auto* layer = new FillLayer(kLayerRed, 0, 0, 2, 21);
    layer->fShiftPerFrame = 1;  // frame f paints columns f - 2 + ... so each copy has its own place
    layer->fLeft = -8;
    layer->fRight = -7;
    fDoc.AddLayer(layer, true);
    layer->fMotionBlur.SetValue(0, true);
    layer->fMotionBlurFrames.SetValue(0, 2.0f);
    layer->fMotionBlurSkip.SetValue(0, 1.0f);
    fDoc.SetCurFrame(10);
    layer->fFrames.clear();
    layer->PreRender(&fDoc, &fG, fTarget.Image(), fCanvas.Image(), &fBuffer, &fOptions);
    EXPECT_EQ(layer->fFrames, (std::vector<int>{8, 9}));
    EXPECT_EQ(fDoc.CurFrame(), 10);
    // Frame 8 paints column 0, frame 9 column 1: opacities 0.1 and 0.3 of full alpha.
    EXPECT_EQ(Unpack(PixelAt(fTarget, 0, 5)).a, 26);
    EXPECT_EQ(Unpack(PixelAt(fTarget, 1, 5)).a, 77);
    EXPECT_EQ(Unpack(PixelAt(fTarget, 2, 5)).a, 0);

    fDoc.SetCurFrame(1);
    layer->fFrames.clear();
    layer->PreRender(&fDoc, &fG, fTarget.Image(), fCanvas.Image(), &fBuffer, &fOptions);
    EXPECT_TRUE(layer->fFrames.empty()) << "frames -1 and 0 are skipped";
}

// ---- Post-render effects ---------------------------------------------------------------------------

TEST_F(EffectTest, ShadingContractsByWholePixelsOnly)
{
    const struct {
        float pixels;
        bool ringShaded;
    } rows[] = {{0.4f, false}, {0.6f, true}, {1.4f, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pixels);
        Make(21);
        auto* layer = new FillLayer(Argb(255, 255, 255, 255), 5, 5, 16, 16);
        fDoc.AddLayer(layer, true);
        layer->fLayerShading.SetValue(0, true);
        layer->fShadingOffset.SetValue(0, 0.0f);
        layer->fShadingBlur.SetValue(0, 0.0f);
        layer->fShadingNoiseAmp.SetValue(0, 0.0f);
        layer->fShadingColor.SetValue(0, rgb_color{0, 0, 0, 255});
        layer->fShadingContraction.SetValue(0, row.pixels / 21.0f);
        fBuffer.Free();
        RenderLayer(layer);
        const Rgba edge = Unpack(PixelAt(fBuffer, 5, 10));
        const Rgba inside = Unpack(PixelAt(fBuffer, 7, 10));
        EXPECT_EQ(inside.r, 255);
        EXPECT_EQ(edge.a, 255) << "the layer keeps its alpha";
        EXPECT_EQ(edge.r == 0, row.ringShaded);
    }
}

TEST_F(EffectTest, OutlinesGrowThirtyPixelsAtMost)
{
    Make(101);
    auto* layer = new FillLayer(Argb(255, 255, 255, 255), 49, 49, 52, 52);
    fDoc.AddLayer(layer, true);
    layer->fLayerOutline.SetValue(0, true);
    layer->fOutlineWidth.SetValue(0, 50.0f / 101.0f);
    RenderLayer(layer);
    EXPECT_EQ(AlphaAt(51 + 30, 50), 255);
    EXPECT_EQ(AlphaAt(51 + 31, 50), 0);
    EXPECT_EQ(AlphaAt(49 - 30, 50), 255);
    EXPECT_EQ(AlphaAt(49 - 31, 50), 0);
    EXPECT_EQ(Unpack(PixelAt(fBuffer, 60, 50)).r, 0) << "outline colour black";
    EXPECT_EQ(Unpack(PixelAt(fBuffer, 50, 50)).r, 255) << "the layer lies on top";
}

// The effects build their copies in the caller's scratch image, which holds whatever the last layer
// left there: a scratch full of opaque noise must give the same finished layer as a clear one, for
// shadows shifted every way (some off the layer's rectangle), an outline and a shading.
TEST_F(EffectTest, EffectsIgnoreWhatTheScratchImageHeld)
{
    const struct {
        const char* name;
        float angle, offset, expansion;
        bool outline, shading;
    } rows[] = {
        {"shadow right and down", -0.6f, 3.0f, 0.0f, false, false},
        {"shadow left and up", 2.5f, 5.0f, 1.0f, false, false},
        {"shadow straight up", 1.5708f, 4.0f, 0.0f, false, false},
        {"shadow far off", 3.1416f, 40.0f, 0.0f, false, false},
        {"outline and shadow", 0.8f, 2.0f, 0.0f, true, false},
        {"shading", 0.0f, 0.0f, 0.0f, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint32_t> finished[2];
        for (int dirty = 0; dirty < 2; dirty++) {
            Make(23);
            auto* layer = new FillLayer(Argb(255, 200, 120, 40), 6, 8, 17, 15);
            fDoc.AddLayer(layer, true);
            layer->fLayerShadow.SetValue(0, !row.shading);
            layer->fShadowAngle.SetValue(0, row.angle);
            layer->fShadowOffset.SetValue(0, row.offset / 23.0f);
            layer->fShadowBlur.SetValue(0, 1.5f / 23.0f);
            layer->fShadowExpansion.SetValue(0, row.expansion / 23.0f);
            layer->fLayerOutline.SetValue(0, row.outline);
            layer->fOutlineWidth.SetValue(0, 2.0f / 23.0f);
            layer->fLayerShading.SetValue(0, row.shading);
            layer->fShadingOffset.SetValue(0, 2.0f / 23.0f);
            uint32_t noise = 12345;
            for (int y = 0; y < 23; y++)
                for (int x = 0; x < 23; x++) {
                    noise = noise * 1103515245u + 12345u;
                    auto* p =
                        reinterpret_cast<uint32_t*>(fCanvas.Image()->pixels + y * fCanvas.Image()->rowBytes);
                    p[x] = dirty ? (noise | 0xFFu) : 0u;
                }
            fBuffer.Free();
            RenderLayer(layer);
            for (int y = 0; y < 23; y++)
                for (int x = 0; x < 23; x++)
                    finished[dirty].push_back(PixelAt(fBuffer, x, y));
        }
        EXPECT_EQ(finished[0], finished[1]);
    }
}

TEST_F(EffectTest, AnEmptyBufferStillGetsItsPerspectiveShadow)
{
    Make(21);
    auto* layer = new FillLayer(kLayerRed, 3, 3, 9, 9);
    layer->fPaintOnlyInPerspective = true;
    fDoc.AddLayer(layer, true);
    layer->fPerspectiveShadow.SetValue(0, true);
    layer->fPerspectiveBlur.SetValue(0, 0.0f);
    layer->fPerspectiveColor.SetValue(0, rgb_color{0, 0, 255, 128});
    RenderLayer(layer);
    const Rgba shadow = Unpack(PixelAt(fBuffer, 5, 5));
    EXPECT_EQ(shadow.a, 128);
    EXPECT_EQ(shadow.b, 255);
    EXPECT_EQ(shadow.r, 0);
    EXPECT_EQ(AlphaAt(15, 15), 0);
}

// The drawn buffer holds premultiplied colour; the finished layer straight colour at its opacity,
// except a top-level layer written to a layered PSD, whose record carries the opacity.
TEST_F(EffectTest, FinishedLayersHoldStraightColourAtTheirOpacity)
{
    const uint32_t edge = Argb(131, 249 * 131 / 255, 198 * 131 / 255, 38 * 131 / 255);
    RV_PsdWriter psd;
    const struct {
        const char* name;
        float opacity;
        bool psd;
        bool nested;
        int alpha;
    } rows[] = {
        {"opaque, multiplying", 1.0f, false, false, 255},
        {"half", 0.5f, false, false, 128},
        {"half, top level in a PSD", 0.5f, true, false, 255},
        {"half, inside a group in a PSD", 0.5f, true, true, 128},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Make(9);
        auto* layer = new FillLayer(Argb(255, 255, 0, 0), 0, 0, 9, 9);
        if (row.nested) {
            auto* group = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
            fDoc.AddLayer(group, true);
            group->AddLayer(layer, true);
        } else {
            fDoc.AddLayer(layer, true);
        }
        layer->fAlpha.SetValue(0, row.opacity);
        if (row.opacity >= 1.0f)
            layer->SetBlendingMode(QuroLayer::BM_MULTIPLY);  // a buffer all the same
        fOptions.fPsdWriter = row.psd ? &psd : nullptr;
        fBuffer.Free();
        ASSERT_TRUE(layer->PreRender(&fDoc, &fG, fTarget.Image(), fCanvas.Image(), &fBuffer, &fOptions));
        layer->RenderMe(&fDoc, &fG, fBuffer.Image(), fCanvas.Image(), 0, &fOptions);
        *reinterpret_cast<uint32_t*>(fBuffer.Image()->pixels) = edge;
        layer->PostRender(&fDoc, &fG, fTarget.Image(), &fBuffer, fCanvas.Image(), &fOptions);
        EXPECT_EQ(AlphaAt(4, 4), row.alpha);
        const Rgba e = Unpack(PixelAt(fBuffer, 0, 0));
        EXPECT_NEAR(e.r, 249, 2);
        EXPECT_NEAR(e.g, 198, 2);
        EXPECT_NEAR(e.b, 38, 2);
    }
    fOptions.fPsdWriter = nullptr;
}

}  // namespace
