#include "lib_quro/qurolayer.h"

#include <gtest/gtest.h>

#include "lib_quro/meshlayer.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/xgraphics.h"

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
