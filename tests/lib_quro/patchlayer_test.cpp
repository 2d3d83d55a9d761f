// Patch layers: the target and name, the file section, and renders of tiny frames where a patch
// re-draws its target's fills over the layers between them.
#include "lib_quro/patchlayer.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurorendermgr.h"
#include "rv_base/rv_memstream.h"
#include "rv_imageio/rv_imageio.h"
#include "tests/lib_quro/layer_text_util.h"
#include "tests/lib_quro/render_test_util.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

using rendertest::PixelAt;
using rendertest::Rgba;
using rendertest::Unpack;

namespace {

constexpr int kSize = 81;  // one layer unit is 40.5 pixels: the disc's radius about 4 pixels
constexpr int kCentre = 40;

const rgb_color kRed{255, 0, 0, 255};
const rgb_color kGreen{0, 255, 0, 255};

// A filled square with straight edges and a black outline of width 0.05 document units (about 2
// pixels).
void AddOutlinedSquare(MeshLayer* layer, float x0, float y0, float x1, float y1, rgb_color fill)
{
    rendertest::AddSquare(layer, x0, y0, x1, y1, fill);
    M_Curve* curve = layer->Mesh()->GetCurve(layer->Mesh()->GetNumCurves() - 1);
    for (int i = 0; i < 4; i++)
        curve->SetCurvature(i, 0.0f, 0);
    M_Shape* shape = layer->Mesh()->GetShape(layer->Mesh()->GetNumShapes() - 1);
    shape->fHasOutline = true;
    shape->fMyStyle.fDefineLineWidth = true;
    shape->fMyStyle.fLineWidth = 0.05f;
    shape->fMyStyle.fDefineLineCol = true;
    shape->fMyStyle.fLineCol.SetValue(0, rgb_color{0, 0, 0, 255});
}

class PatchLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RV_ImageIo::InitImageLoader();
        fDoc.SetShape(kSize, kSize);
        fDoc.SetBackCol(rgb_color{255, 255, 255, 255});
        fTarget.Initialize(kSize, kSize, 32);
        QuroRenderMgr::InitRenderOptions(&fOptions);
        fOptions.fDoc = &fDoc;
        fOptions.fTarget = &fTarget;
        fOptions.fStartFrame = fOptions.fEndFrame = 1;
        fOptions.fAntialias = false;
        fOptions.fExtraSmooth = false;
        fOptions.fShapeEffects = false;
        fOptions.fLayerEffects = false;
        fOptions.fUseThreads = false;
    }

    // Body: a red square filling most of the frame, its outline far from the centre. Arm, above it:
    // a green square whose left outline runs through the centre, the seam a patch at (0, 0) covers.
    void BuildJoint(QuroLayer* parent = nullptr)
    {
        fBody = new MeshLayer();
        fBody->SetName("Body");
        AddOutlinedSquare(fBody, -0.8f, -0.8f, 0.8f, 0.8f, kRed);
        fArm = new MeshLayer();
        fArm->SetName("Arm");
        AddOutlinedSquare(fArm, 0.0f, -0.6f, 0.7f, 0.6f, kGreen);
        fPatch = new PatchLayer();
        if (parent) {
            auto* group = static_cast<GroupLayer*>(parent);
            group->AddLayer(fBody, false);
            group->AddLayer(fArm, false);
            group->AddLayer(fPatch, true);
        } else {
            fDoc.AddLayer(fBody);
            fDoc.AddLayer(fArm);
            fDoc.AddLayer(fPatch, true);
        }
        fPatch->SetTargetLayer(fBody);
    }

    void Render()
    {
        RV_ImageOps::Clear(fTarget.Image(), rgb_color{0, 0, 0, 0});
        QuroRenderMgr mgr;
        mgr.SetOptions(&fOptions);
        for (int ticks = 0; mgr.Tick() && ticks < 10000; ticks++) {}
    }

    Rgba At(int x, int y) { return Unpack(PixelAt(fTarget, x, y)); }

    QuroDoc fDoc;
    RV_BaseImage fTarget;
    QuroRenderOptions fOptions;
    MeshLayer* fBody = nullptr;
    MeshLayer* fArm = nullptr;
    PatchLayer* fPatch = nullptr;
};

bool IsColour(const Rgba& p, rgb_color c)
{
    return std::abs(p.r - c.r) <= 8 && std::abs(p.g - c.g) <= 8 && std::abs(p.b - c.b) <= 8;
}

bool IsDark(const Rgba& p)
{
    return p.r < 64 && p.g < 64 && p.b < 64;
}

}  // namespace

TEST_F(PatchLayerTest, NameFollowsTheTarget)
{
    BuildJoint();
    EXPECT_STREQ(fPatch->Name(), "Body-Patch");
    fBody->SetName("Arm");
    EXPECT_STREQ(fPatch->Name(), "Arm-Patch");
    fPatch->SetTargetLayer(nullptr);
    EXPECT_STREQ(fPatch->Name(), "(Unlinked Patch)");
    EXPECT_EQ(fPatch->TargetLayer(), nullptr);
}

TEST_F(PatchLayerTest, TargetMustBeAnotherVectorLayer)
{
    BuildJoint();
    auto* image = new ImageLayer();
    fDoc.AddLayer(image);
    fPatch->SetTargetLayer(image);
    EXPECT_EQ(fPatch->TargetLayer(), fBody);
    fPatch->SetTargetLayer(fPatch);
    EXPECT_EQ(fPatch->TargetLayer(), fBody);
    // A deleted target leaves the patch unlinked.
    fDoc.RemoveLayer(fBody, true);
    EXPECT_EQ(fPatch->TargetLayer(), nullptr);
    EXPECT_STREQ(fPatch->Name(), "(Unlinked Patch)");
    delete fBody;
    fBody = nullptr;
}

TEST_F(PatchLayerTest, SectionRoundTripsTheSiblingIndex)
{
    BuildJoint();
    const std::string text = layertext::SaveLayer(*fPatch);
    EXPECT_NE(text.find("### patch layer values"), std::string::npos) << text;
    EXPECT_NE(text.find("target_layer 0\n"), std::string::npos) << text;

    auto* copy = new PatchLayer();
    ASSERT_TRUE(layertext::LoadLayer(*copy, text));
    fDoc.AddLayer(copy);
    EXPECT_EQ(copy->TargetLayer(), fBody);
    EXPECT_STREQ(copy->Name(), "Body-Patch");

    struct Row {
        const char* text;
        const char* message;
    } rows[] = {
        {"{\ntarget_layer x\n}\n", "In code file lib_quro/patchlayer, line 48."},
        {"{\nno_such_word 1\n}\n", "Unknown keyword: no_such_word"},
    };
    for (const Row& row : rows) {
        PatchLayer layer;
        std::string error;
        EXPECT_FALSE(layertext::LoadLayer(layer, row.text, &error)) << row.text;
        EXPECT_NE(error.find(row.message), std::string::npos) << error;
    }
}

TEST_F(PatchLayerTest, TargetResolvesAmongTheGroupsChildren)
{
    // A layer below the group takes index 0 of the document; inside the group index 0 is the body.
    auto* other = new MeshLayer();
    other->SetName("Other");
    fDoc.AddLayer(other);
    auto* group = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
    fDoc.AddLayer(group, true);
    BuildJoint(group);
    const std::string text = layertext::SaveLayer(*fPatch);
    EXPECT_NE(text.find("target_layer 0\n"), std::string::npos) << text;
    auto* copy = new PatchLayer();
    ASSERT_TRUE(layertext::LoadLayer(*copy, text));
    group->AddLayer(copy, true);
    EXPECT_EQ(copy->TargetLayer(), fBody);
    // The same index at the top level names the document's first layer.
    auto* top = new PatchLayer();
    ASSERT_TRUE(layertext::LoadLayer(*top, text));
    fDoc.AddLayer(top);
    EXPECT_EQ(top->TargetLayer(), other);
}

TEST_F(PatchLayerTest, OldStreamsStoreAnAbsoluteID)
{
    auto* group = static_cast<GroupLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_GROUP));
    fDoc.AddLayer(group, true);
    BuildJoint(group);
    const int absolute = 1;  // the group is 0, its first child (the body) 1
    ASSERT_EQ(fDoc.LayerByAbsoluteID(absolute), fBody);
    auto* old = new PatchLayer();
    const std::string text = "{\ntarget_layer " + std::to_string(absolute) + "\n}\n";
    RV_MemStream stream;
    stream.OpenRead(text.data(), int(text.size()));
    stream.SetVersion(29);
    ASSERT_TRUE(old->Load(&stream));
    group->AddLayer(old, true);
    EXPECT_EQ(old->TargetLayer(), fBody);
    // Read from a current stream the same number is a sibling index: the group's second child.
    auto* newer = new PatchLayer();
    ASSERT_TRUE(layertext::LoadLayer(*newer, text));
    group->AddLayer(newer, true);
    EXPECT_EQ(newer->TargetLayer(), fArm);
}

TEST_F(PatchLayerTest, DiscHidesTheSeamInsideAndKeepsItOutside)
{
    BuildJoint();
    fPatch->SetVisible(false);
    Render();
    // Without the patch the arm's outline runs down the centre column.
    ASSERT_TRUE(IsDark(At(kCentre, kCentre))) << At(kCentre, kCentre).r;
    ASSERT_TRUE(IsColour(At(kCentre + 6, kCentre), kGreen));

    fPatch->SetVisible(true);
    Render();
    for (int dy = -2; dy <= 2; dy++) {
        const Rgba inside = At(kCentre, kCentre + dy);
        EXPECT_TRUE(IsColour(inside, kRed)) << dy << ": " << inside.r << "," << inside.g << "," << inside.b;
    }
    // Outside the disc the seam and the arm stay.
    EXPECT_TRUE(IsDark(At(kCentre, kCentre - 12)));
    EXPECT_TRUE(IsDark(At(kCentre, kCentre + 12)));
    EXPECT_TRUE(IsColour(At(kCentre + 10, kCentre), kGreen));
    EXPECT_FALSE(fPatch->IsOffScreen());
    // The disc's measured box is a few pixels around the centre.
    const RV_Rect& r = fPatch->PatchRect();
    EXPECT_LT(r.right - r.left, 20);
    EXPECT_GT(r.right - r.left, 8);
}

TEST_F(PatchLayerTest, DiscOffScreenRendersNothingAndLeavesTheWorkImagesAlone)
{
    BuildJoint();
    fPatch->fTranslation.SetValue(0, RV_Vector3(5.0f, 0.0f, 0.0f));
    // Work images from an earlier render, marked so that any write shows.
    fOptions.fAuxImage1 = new RV_BaseImage;
    fOptions.fAuxImage2 = new RV_BaseImage;
    ASSERT_EQ(fOptions.fAuxImage1->Initialize(kSize, kSize, 8), 0);
    ASSERT_EQ(fOptions.fAuxImage2->Initialize(kSize, kSize, 32), 0);
    for (int y = 0; y < kSize; y++)
        std::memset(fOptions.fAuxImage1->Bits() + y * fOptions.fAuxImage1->RowBytes(), 77, kSize);
    RV_ImageOps::Clear(fOptions.fAuxImage2->Image(), rgb_color{1, 2, 3, 4});
    Render();
    EXPECT_TRUE(fPatch->IsOffScreen());
    EXPECT_TRUE(IsDark(At(kCentre, kCentre)));
    for (int y = 0; y < kSize; y++) {
        for (int x = 0; x < kSize; x++) {
            ASSERT_EQ(fOptions.fAuxImage1->Bits()[y * fOptions.fAuxImage1->RowBytes() + x], 77)
                << x << "," << y;
            ASSERT_EQ(PixelAt(*fOptions.fAuxImage2, x, y), rendertest::Argb(4, 1, 2, 3)) << x << "," << y;
        }
    }
}

TEST_F(PatchLayerTest, MultiplyTargetMultipliesItsPatch)
{
    BuildJoint();
    fBody->SetBlendingMode(QuroLayer::BM_MULTIPLY);
    Render();
    // Red multiplied over the arm's green and its black outline gives black; outside the disc the
    // arm's green stays.
    const Rgba centre = At(kCentre + 2, kCentre);
    EXPECT_TRUE(IsDark(centre)) << centre.r << "," << centre.g << "," << centre.b;
    EXPECT_TRUE(IsColour(At(kCentre + 10, kCentre), kGreen));
    // Normal blending puts the body's red there.
    fBody->SetBlendingMode(QuroLayer::BM_NORMAL);
    Render();
    EXPECT_TRUE(IsColour(At(kCentre + 2, kCentre), kRed));
}

TEST_F(PatchLayerTest, NonVectorTargetFromTheFileDrawsNothing)
{
    auto* image = new ImageLayer();
    fDoc.AddLayer(image);
    BuildJoint();
    fPatch->SetTargetLayer(nullptr);
    auto* linked = new PatchLayer();
    ASSERT_TRUE(layertext::LoadLayer(*linked, "{\ntarget_layer 0\n}\n"));
    fDoc.AddLayer(linked, true);
    EXPECT_EQ(linked->TargetLayer(), image);
    Render();
    EXPECT_TRUE(IsDark(At(kCentre, kCentre)));
}

TEST_F(PatchLayerTest, RenderOptionsOwnTheWorkImages)
{
    BuildJoint();
    Render();
    ASSERT_NE(fOptions.fAuxImage1, nullptr);
    ASSERT_NE(fOptions.fAuxImage2, nullptr);
    EXPECT_EQ(fOptions.fAuxImage1->PixelBits(), 8);
    // A copy makes its own.
    QuroRenderOptions copy(fOptions);
    EXPECT_EQ(copy.fAuxImage1, nullptr);
    EXPECT_EQ(copy.fAuxImage2, nullptr);
}

TEST_F(PatchLayerTest, EditingViewDrawsTheFillsThroughTheDisc)
{
    BuildJoint();
    const int savedQuality = QuroGlobals::QualityFlags;
    RV_BaseImage canvas;
    ASSERT_EQ(canvas.Initialize(kSize, kSize, 32), 0);
    auto draw = [&](bool masking) {
        QuroGlobals::QualityFlags =
            masking ? savedQuality | QuroLayer::QUALITY_MASKING : savedQuality & ~QuroLayer::QUALITY_MASKING;
        XGraphics g;
        rendertest::BeginEditingDraw(g, canvas);
        QuroLayerDrawMode mode;
        QuroDrawStatus status;
        for (QuroLayer* layer :
             {static_cast<QuroLayer*>(fBody), static_cast<QuroLayer*>(fArm), static_cast<QuroLayer*>(fPatch)})
            layer->DrawMe(&fDoc, &g, canvas.Image(), &mode, fBody, &status, nullptr);
        g.EndDraw();
    };
    draw(false);
    EXPECT_TRUE(IsDark(Unpack(PixelAt(canvas, kCentre, kCentre))));
    draw(true);
    QuroGlobals::QualityFlags = savedQuality;
    const Rgba centre = Unpack(PixelAt(canvas, kCentre + 1, kCentre));
    EXPECT_TRUE(IsColour(centre, kRed)) << centre.r << "," << centre.g << "," << centre.b;
    EXPECT_TRUE(IsColour(Unpack(PixelAt(canvas, kCentre + 10, kCentre)), kGreen));
    EXPECT_EQ(fBody->FillAndStrokeDisplay(), 2);
    EXPECT_EQ(fBody->MaskingMode(), QuroLayer::MM_MASKED);
}
