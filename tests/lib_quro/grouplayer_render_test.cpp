// Groups rendered on tiny images and drawn in the editing view: masking, blending, opacity and
// layered PSD output, each against a reference computed here.
#include "lib_quro/grouplayer.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/qurorendermgr.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_imageops.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_imageio/rv_psdwriter.h"
#include "tests/lib_quro/render_test_util.h"
#include "tests/rv_imageio/psd_test_support.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using rendertest::Argb;
using rendertest::FillLayer;
using rendertest::PixelAt;
using rendertest::Rgba;
using rendertest::TempFolder;
using rendertest::Unpack;

namespace {

constexpr int kWidth = 7;
constexpr int kHeight = 5;

class GroupRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RV_ImageIo::InitImageLoader();
        fDoc.SetShape(kWidth, kHeight);
        fDoc.SetBackCol(rgb_color{0, 0, 0, 255});
        fTarget.Initialize(kWidth, kHeight, 32);
        QuroRenderMgr::InitRenderOptions(&fOptions);
        fOptions.fDoc = &fDoc;
        fOptions.fTarget = &fTarget;
        fOptions.fStartFrame = fOptions.fEndFrame = 1;
        fOptions.fExtraSmooth = false;
        fOptions.fTransparentBackground = true;
        fOptions.fUseThreads = false;
        fGroup = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
        fDoc.AddLayer(fGroup, true);
    }

    FillLayer* AddChild(uint32_t colour, int left, int right, int mask)
    {
        auto* child = new FillLayer(colour, left, 0, right, kHeight);
        child->SetMaskingMode(mask);
        fGroup->AddLayer(child, true);
        return child;
    }

    void Render()
    {
        QuroRenderMgr mgr;
        mgr.SetOptions(&fOptions);
        for (int ticks = 0; mgr.Tick() && ticks < 10000; ticks++) {}
    }

    // Row 2 of the frame, left to right.
    std::vector<uint32_t> Row()
    {
        std::vector<uint32_t> row;
        for (int x = 0; x < kWidth; x++)
            row.push_back(PixelAt(fTarget, x, 2));
        return row;
    }

    QuroDoc fDoc;
    RV_BaseImage fTarget;
    QuroRenderOptions fOptions;
    GroupLayer* fGroup = nullptr;
};

const uint32_t kRed = Argb(255, 255, 0, 0);
const uint32_t kGreen = Argb(255, 0, 255, 0);
const uint32_t kBlue = Argb(255, 0, 0, 255);
const uint32_t kClear = 0;

// Reference of a hide-all group: the mask is the union of the masking children's alpha (grown by
// one pixel when a masked child follows an adding one); masked children show only inside it.
TEST_F(GroupRenderTest, HideAllMasksByTheBottomChild)
{
    fGroup->SetGroupMask(2);
    AddChild(kRed, 0, 3, QuroLayer::MM_MASKED);  // bottom: drawn, and defines the mask
    AddChild(kBlue, 0, kWidth, QuroLayer::MM_MASKED);
    Render();
    // The mask covers x 0..2 and, grown for the masked child above, x 3.
    const std::vector<uint32_t> expected = {kBlue, kBlue, kBlue, kBlue, kClear, kClear, kClear};
    EXPECT_EQ(Row(), expected);
    EXPECT_EQ(fGroup->Layer(0)->MaskingMode(), QuroLayer::MM_MASKED) << "the switch is undone";
}

TEST_F(GroupRenderTest, InvisibleMaskChildrenLeaveNoPixels)
{
    const struct {
        const char* name;
        int groupMask;
        int maskMode;
        std::vector<uint32_t> expected;
    } rows[] = {
        {"add invisible, hide all",
         2,
         QuroLayer::MM_ADD_MASK_INVIS,
         {kClear, kClear, kBlue, kBlue, kBlue, kClear, kClear}},
        {"subtract invisible, reveal all",
         1,
         QuroLayer::MM_SUB_MASK_INVIS,
         {kBlue, kBlue, kClear, kClear, kClear, kBlue, kBlue}},
        {"clear and add invisible, reveal all",
         1,
         QuroLayer::MM_CLEAR_ADD_MASK_INVIS,
         {kClear, kClear, kBlue, kBlue, kBlue, kClear, kClear}},
        {"not masked", 2, QuroLayer::MM_NOTMASKED, {kBlue, kBlue, kBlue, kBlue, kBlue, kBlue, kBlue}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fDoc.RemoveLayer(fGroup, true);
        delete fGroup;
        fGroup = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
        fDoc.AddLayer(fGroup, true);
        fGroup->SetGroupMask(row.groupMask);
        AddChild(kGreen, 2, 5, row.maskMode);
        AddChild(kBlue, 0, kWidth,
                 row.maskMode == QuroLayer::MM_NOTMASKED ? row.maskMode : QuroLayer::MM_MASKED);
        Render();
        EXPECT_EQ(Row(), row.expected);
    }
}

TEST_F(GroupRenderTest, MultiplyChildrenGiveTheProductOfTheColours)
{
    AddChild(Argb(255, 200, 100, 50), 0, kWidth, QuroLayer::MM_MASKED);
    FillLayer* top = AddChild(Argb(255, 128, 255, 64), 2, 5, QuroLayer::MM_MASKED);
    top->SetBlendingMode(QuroLayer::BM_MULTIPLY);
    Render();
    const Rgba below = Unpack(PixelAt(fTarget, 0, 2));
    EXPECT_EQ(below.r, 200);
    const Rgba product = Unpack(PixelAt(fTarget, 3, 2));
    EXPECT_NEAR(product.r, 200 * 128 / 255.0, 1.0);
    EXPECT_NEAR(product.g, 100 * 255 / 255.0, 1.0);
    EXPECT_NEAR(product.b, 50 * 64 / 255.0, 1.0);
    EXPECT_EQ(product.a, 255);
}

TEST_F(GroupRenderTest, HalfOpacityRendersAtHalfAlpha)
{
    FillLayer* child = AddChild(kRed, 0, kWidth, QuroLayer::MM_MASKED);
    child->fAlpha.SetValue(0, 0.5f);
    Render();
    const Rgba p = Unpack(PixelAt(fTarget, 3, 2));
    EXPECT_EQ(p.a, 128);
    EXPECT_EQ(p.r, 255) << "straight colour after un-premultiplying";
}

// ---- Layered PSD against PNG ------------------------------------------------------------------------

// One layer with a bright half-transparent edge, one at opacity 0.5 blending by multiply: the PNG
// frame equals the PSD's layers composited here from what psd-tools decodes.
TEST_F(GroupRenderTest, PsdLayersCompositeToThePngFrame)
{
    fDoc.RemoveLayer(fGroup, true);
    delete fGroup;
    fGroup = nullptr;
    auto* sun = new FillLayer(Argb(255, 249, 198, 38), 1, 0, 5, kHeight);
    fDoc.AddLayer(sun, true);
    auto* edge = new FillLayer(Argb(131, 249 * 131 / 255, 198 * 131 / 255, 38 * 131 / 255), 5, 0, 6, kHeight);
    sun->SetName("Sun");
    edge->SetName("Edge");
    fDoc.AddLayer(edge, true);
    auto* shade = new FillLayer(Argb(255, 100, 150, 200), 0, 0, kWidth, 3);
    shade->SetName("Shade");
    shade->SetBlendingMode(QuroLayer::BM_MULTIPLY);
    shade->fAlpha.SetValue(0, 0.5f);
    fDoc.AddLayer(shade, true);

    TempFolder folder;
    fOptions.fOutputPath = folder.File("f.png").c_str();
    fOptions.fOutputFormat = RV_ImageIo::Format_PNG;
    Render();
    RV_BaseImage png;
    ASSERT_EQ(RV_ImageIo::LoadImage(folder.File("f00001.png").c_str(), &png, 0, false), 0);
    fOptions.fOutputPath = folder.File("f.psd").c_str();
    fOptions.fOutputFormat = RV_ImageIo::Format_PSD;
    Render();

    if (!psd_test::PsdToolsAvailable())
        GTEST_SKIP() << "python3-psd-tools is not installed";
    std::vector<psd_test::ToolPixels> layers;
    std::string error;
    ASSERT_TRUE(psd_test::ReadPsdPixels(folder.File("f00001.psd"), &layers, &error)) << error;
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[2].opacity, 128);
    auto at = [&](const psd_test::ToolPixels& l, int x, int y, int c) {
        const int lx = x - l.left, ly = y - l.top;
        if (lx < 0 || ly < 0 || lx >= l.width || ly >= l.height)
            return c == 3 ? 0 : 0;
        return int(l.rgba[size_t((ly * l.width + lx) * 4 + c)]);
    };
    EXPECT_EQ(at(layers[2], 3, 1, 3), 255) << "the PSD layer keeps full alpha";
    EXPECT_NEAR(at(layers[1], 5, 1, 0), 249, 2) << "straight colour in the PSD";
    EXPECT_EQ(at(layers[1], 5, 1, 3), 131);

    // Composite in straight colour: "over" for the normal layers; the multiply layer at its record's
    // opacity lerps what lies below toward the product. Colours are compared where the picture
    // below the multiply layer is opaque or the multiply layer is absent.
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            double c[3] = {0, 0, 0}, a = 0;
            bool comparable = true;
            for (size_t i = 0; i < layers.size(); i++) {
                const double sa = at(layers[i], x, y, 3) / 255.0 * layers[i].opacity / 255.0;
                if (sa <= 0.0)
                    continue;
                const bool multiply = i == 2;
                if (multiply && a < 0.999)
                    comparable = false;
                for (int k = 0; k < 3; k++) {
                    const double s = at(layers[i], x, y, k);
                    if (multiply)
                        c[k] = c[k] + (s * c[k] / 255.0 - c[k]) * sa;
                    else
                        c[k] = (s * sa + c[k] * a * (1 - sa)) / (sa + a * (1 - sa));
                }
                a = sa + a * (1 - sa);
            }
            const Rgba p = Unpack(PixelAt(png, x, y));
            EXPECT_NEAR(p.a, a * 255, 2);
            if (comparable && a > 0.0) {
                EXPECT_NEAR(p.r, c[0], 3);
                EXPECT_NEAR(p.g, c[1], 3);
                EXPECT_NEAR(p.b, c[2], 3);
            }
        }
    }
}

}  // namespace

namespace {

// The editing view: children in drawing order; the current layer draws as active (mode 1) and the
// layers above it as inactive (mode 3); render-only children show in output modes only, edit-only
// ones never there (quick-render drawing, mode 4, asks visibility as the editing view does).
TEST(GroupDrawTest, ModesFollowTheCurrentLayer)
{
    QuroDoc doc;
    auto* group = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
    doc.AddLayer(group, true);
    std::vector<rendertest::PaintLayer*> children;
    for (const char* name : {"below", "current", "above", "render only", "edit only"}) {
        children.push_back(new rendertest::PaintLayer(name, kRed));
        group->AddLayer(children.back(), true);
    }
    children[3]->SetRenderOnly(true);
    children[4]->SetEditOnly(true);
    RV_BaseImage canvas;
    canvas.Initialize(9, 9, 32);
    XGraphics g;
    g.AttachToImage(canvas.Image());
    QuroDrawStatus status;
    QuroRenderOptions options;

    const struct {
        int mode;
        std::vector<std::vector<int>> seen;  // modes each child was drawn with
    } rows[] = {
        {0, {{0}, {1}, {3}, {}, {3}}},
        {4, {{4}, {4}, {4}, {}, {}}},
        {5, {{5}, {1}, {3}, {}, {3}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        for (auto* child : children)
            child->fDrawModes.clear();
        QuroLayerDrawMode mode;
        mode.fType = static_cast<QuroDrawType>(row.mode);
        g.BeginDraw();
        group->DrawMe(&doc, &g, canvas.Image(), &mode, children[1], &status, &options);
        g.EndDraw();
        for (size_t i = 0; i < children.size(); i++)
            EXPECT_EQ(children[i]->fDrawModes, row.seen[i]) << children[i]->Name();
    }
}

}  // namespace
