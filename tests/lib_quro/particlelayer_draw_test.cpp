#include "lib_quro/particlelayer.h"

#include "frame_driver.h"
#include "layer_text_util.h"
#include "lib_quro/bonelayer.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/switchlayer.h"
#include "lib_quro/xgraphics.h"
#include "render_test_util.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_memstream.h"
#include "tests/common/address_sanitizer.h"
#include "tests/common/cpu_time.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.14159265f;

// A child that notes where each draw or render would put its origin and its up axis (layer space
// of the particle layer's parent, through the surface's current matrix), and the shape frame.
class SpyShape : public QuroLayer {
public:
    struct Call {
        RV_Vector2 origin;
        RV_Vector2 up;  // the image of (0, 1) minus the origin's
        int frame;
        int mode;
    };
    int CountRenderPasses() override { return 1; }
    void RenderMe(QuroDoc*, XGraphics* g, const RV_image*, const RV_image*, int, QuroRenderOptions*) override
    {
        renders.push_back(Note(g, -1));
    }
    void DrawMe(QuroDoc*, XGraphics* g, const RV_image*, QuroLayerDrawMode* mode, QuroLayer*, QuroDrawStatus*,
                QuroRenderOptions*) override
    {
        draws.push_back(Note(g, mode->fType));
    }
    // Where the shape's origin and the point one unit above it land, in pixels.
    Call Note(XGraphics* g, int mode) const
    {
        const RV_Matrix m = g->CurrentTransform();
        RV_Vector2 o = fOrigin, u(fOrigin.x, fOrigin.y + 1.0f);
        m.Transform(o);
        m.Transform(u);
        return Call{o, RV_Vector2(u.x - o.x, u.y - o.y), CurFrame(), mode};
    }
    std::vector<Call> renders, draws;
};

// One particle layer in a document of 81 x 81 pixels; particles start at the origin, fly at
// `direction` with speed 2 and no spread or acceleration, live forever (phase 1) and are not
// free-floating, so their places are the layer's own positions.
class ParticleDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        RV_ImageOps::InitAlphaTables();
        doc.SetShape(81, 81);
        doc.SetBackCol(rgb_color{0, 0, 255, 255});
        layer = new ParticleLayer();
        doc.AddLayer(layer, true);
        layer->SetSourceDimensions(RV_Vector3(0.0f, 0.0f, 0.0f));
        layer->SetVelocity(2.0f, 0.0f);
        layer->SetAcceleration(0.0f, 0.0f);
        layer->SetLifetime(0);
        layer->SetFreeFloating(false);
        Aim(0.0f);
    }
    void Aim(float direction)
    {
        layer->SetDirection(direction, 0.0f);
        layer->FinalizeSettings();
    }
    SpyShape* AddSpy()
    {
        auto* spy = new SpyShape();
        layer->AddLayer(spy, true);
        layer->FinalizeSettings();
        return spy;
    }
    void Render(int frame, bool fewParticles, RV_BaseImage* out)
    {
        framedriver::Settings settings;
        settings.fewParticles = fewParticles;
        ASSERT_TRUE(framedriver::RenderFrame(&doc, frame, settings, out));
    }
    void Draw(int type, QuroLayer* current)
    {
        image.Initialize(81, 81, 32);
        g.AttachToImage(image);
        g.SetViewMode(RV_viewMode::kCentred);
        g.BeginDraw();
        QuroLayerDrawMode mode;
        mode.fType = static_cast<QuroDrawType>(type);
        QuroDrawStatus status;
        layer->DrawMe(&doc, &g, nullptr, &mode, current, &status, nullptr);
        EXPECT_EQ(mode.fType, current ? 3 : type);
    }

    QuroDoc doc;
    ParticleLayer* layer = nullptr;
    RV_BaseImage image;
    XGraphics g;
};

rgb_color AtWorld(const RV_BaseImage& image, float x, float y)
{
    const float h = static_cast<float>(image.Height());
    const uint8_t* p = image.PixelPtr(static_cast<int>(std::lround(image.Width() / 2.0f + x * h / 2.0f)),
                                      static_cast<int>(std::lround(h / 2.0f - y * h / 2.0f)));
    return rgb_color{p[1], p[2], p[3], p[0]};
}

}  // namespace

TEST_F(ParticleDraw, AShapeTurnsAlongItsMotion)
{
    // A tall thin red bar: moving up it stands, moving right it lies (turned by -90 degrees).
    auto* bar = new MeshLayer();
    rendertest::AddSquare(bar, -0.03f, -0.3f, 0.03f, 0.3f, rgb_color{255, 0, 0, 255});
    M_Curve* curve = bar->Mesh()->GetCurve(0);
    for (int i = 0; i < 4; i++)
        curve->SetCurvature(i, 0.0f, 0);
    layer->AddLayer(bar, true);
    struct Row {
        const char* name;
        float direction;
        bool orient;
        bool lying;
    } rows[] = {
        {"up", kPi / 2.0f, true, false},
        {"right", 0.0f, true, true},
        {"right, not oriented", 0.0f, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        layer->SetOrientation(row.orient);
        Aim(row.direction);
        RV_BaseImage frame;
        Render(1, false, &frame);
        const Particle* p = layer->GetParticle(0);
        ASSERT_TRUE(p->fActive);
        const float x = p->fPos.x, y = p->fPos.y;
        EXPECT_GE(AtWorld(frame, x, y).r, 250);
        EXPECT_EQ(AtWorld(frame, x + 0.2f, y).r >= 250, row.lying);
        EXPECT_EQ(AtWorld(frame, x, y + 0.2f).r >= 250, !row.lying);
        EXPECT_LE(AtWorld(frame, x - 0.4f, y - 0.4f).r, 5);
    }
}

TEST_F(ParticleDraw, PlacementPutsTheShapeOriginOnTheParticle)
{
    SpyShape* spy = AddSpy();
    spy->SetOrigin(RV_Vector2(0.1f, 0.05f));
    layer->SetNumParticles(1, 1);
    struct Row {
        float direction;
        float upX, upY;  // pixels, y down
    } rows[] = {{kPi / 2.0f, 0.0f, -40.5f}, {0.0f, 40.5f, 0.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.direction);
        Aim(row.direction);
        spy->renders.clear();
        RV_BaseImage frame;
        Render(1, false, &frame);
        ASSERT_EQ(spy->renders.size(), 1u);
        const Particle* p = layer->GetParticle(0);
        const SpyShape::Call& c = spy->renders[0];
        // 40.5 pixels per unit about the centre of the work surface (a 2-pixel margin around 81).
        EXPECT_NEAR(c.origin.x - 42.5f, p->fPos.x * 40.5f, 0.01f);
        EXPECT_NEAR(42.5f - c.origin.y, p->fPos.y * 40.5f, 0.01f);
        EXPECT_NEAR(c.up.x, row.upX, 0.01f);
        EXPECT_NEAR(c.up.y, row.upY, 0.01f);
        EXPECT_EQ(c.frame, p->fShapeFrame);
    }
}

TEST_F(ParticleDraw, FewerParticlesRenderThePreviewSetOnly)
{
    SpyShape* spy = AddSpy();
    layer->SetNumParticles(10, 3);
    layer->FinalizeSettings();
    int preview = 0;
    for (int i = 0; i < 10; i++)
        preview += layer->GetParticle(i)->fInPreview ? 1 : 0;
    ASSERT_EQ(preview, 3);
    RV_BaseImage frame;
    Render(1, false, &frame);
    EXPECT_EQ(spy->renders.size(), 10u);
    spy->renders.clear();
    Render(1, true, &frame);
    EXPECT_EQ(spy->renders.size(), 3u);
}

TEST_F(ParticleDraw, EditingViewShowsThePreviewSetEvenAtTheRestFrame)
{
    SpyShape* spy = AddSpy();
    layer->SetNumParticles(10, 4);
    layer->SetFullSpeedStart(false);
    layer->FinalizeSettings();
    doc.SetCurFrame(0);
    Draw(0, nullptr);
    // At frame 0 no particle is active, yet every preview particle shows at its start.
    EXPECT_EQ(spy->draws.size(), 4u);
    for (int i = 0; i < 10; i++)
        EXPECT_FALSE(layer->GetParticle(i)->fActive);

    // A child being edited shows once, unplaced, in mode 1.
    spy->draws.clear();
    doc.SetCurFrame(3);
    Draw(0, spy);
    ASSERT_EQ(spy->draws.size(), 1u);
    EXPECT_EQ(spy->draws[0].mode, 1);
    EXPECT_NEAR(spy->draws[0].origin.x, 40.5f, 1e-3f);
    EXPECT_NEAR(spy->draws[0].origin.y, 40.5f, 1e-3f);
}

TEST_F(ParticleDraw, WithoutChildrenNothingIsDrawn)
{
    RV_BaseImage frame;
    Render(1, false, &frame);
    RV_Rect bounds;
    EXPECT_FALSE(RV_ImageOps::HasNonZeroAlpha(frame, &bounds));
}

TEST_F(ParticleDraw, BoneShapesKeepTheirDynamicsPerParticle)
{
    // One bone with dynamics; two particles moving in different directions swing it differently,
    // each from its own saved state.
    auto* bones = new BoneLayer();
    M_Bone* bone = bones->Skeleton()->AddBone(0);
    bone->fParent = -1;
    bone->fLength = 0.3f;
    bone->fBoneDynamics.SetValue(0, true);
    bone->fTorqueForce = 1.0f;
    bone->fSpringForce = 0.5f;
    layer->AddLayer(bones, true);
    layer->SetNumParticles(2, 2);
    layer->SetDirection(0.0f, 3.0f);
    layer->SetRandomSeed(7);
    for (int f = 1; f <= 6; f++) {
        RV_BaseImage frame;
        Render(f, false, &frame);
    }
    const Particle* a = layer->GetParticle(0);
    const Particle* b = layer->GetParticle(1);
    ASSERT_EQ(a->fShapeLayer, bones);
    ASSERT_GT(a->fDynamics->FileSize(), 0);
    ASSERT_GT(b->fDynamics->FileSize(), 0);
    EXPECT_NE(std::string(a->fDynamics->RawData(), a->fDynamics->FileSize()),
              std::string(b->fDynamics->RawData(), b->fDynamics->FileSize()));
}

// Particle layers nested through switch layers around an image layer: every particle of the
// innermost clears and fills a frame-sized image, so the document is read only while the particles
// of all levels times those images stay within the bound, and then its first frame costs a bounded
// amount of processor time (which, unlike the clock, a busy machine does not stretch).
TEST(ParticleCost, NestedImageParticlesAreRefusedOrRenderWithBoundedWork)
{
    struct Case {
        const char* name;
        std::vector<int> counts;  // outermost first
        bool image;               // else a vector square
        bool reads;
    };
    const Case cases[] = {
        {"image particles at the bound", {16, 16}, true, true},
        {"image particles past the bound", {32, 16}, true, false},
        {"three levels past the bound", {8, 8, 8}, true, false},
        {"an innermost layer of one particle", {16, 16, 1}, true, true},
        {"vector particles of the same counts", {32, 16}, false, true},
        {"more vector particles", {256, 64}, false, true},
    };
    RV_ImageOps::InitAlphaTables();
    for (const Case& c : cases) {
        QuroDoc made;
        made.SetShape(96, 72);
        GroupLayer* holder = nullptr;
        for (size_t i = 0; i < c.counts.size(); i++) {
            auto* particles = new ParticleLayer();
            particles->SetName(("P" + std::to_string(i)).c_str());
            auto* choice = new SwitchLayer();
            particles->AddLayer(choice, true);
            if (holder)
                holder->AddLayer(particles, true);
            else
                made.AddLayer(particles, true);
            holder = choice;
        }
        if (c.image) {
            auto* image = new ImageLayer();
            image->SetShape(0.1f, 0.1f);
            holder->AddLayer(image, true);
        } else {
            auto* square = new MeshLayer();
            rendertest::AddSquare(square, -0.05f, -0.05f, 0.05f, 0.05f, rgb_color{255, 0, 0, 255});
            holder->AddLayer(square, true);
        }
        RV_MemStream saved;
        saved.OpenWrite();
        ASSERT_EQ(made.Save(&saved, nullptr), 0) << c.name;
        std::string text(saved.RawData(), static_cast<size_t>(saved.FileSize()));
        ASSERT_TRUE(layertext::WriteParticleCounts(text, c.counts)) << c.name;
        RV_MemStream in;
        in.OpenRead(text.data(), static_cast<int>(text.size()));
        QuroDoc doc(&in);
        const std::string error = in.ErrorMessage();
        EXPECT_EQ(!doc.IsCorrupt(), c.reads) << c.name << ": " << error;
        if (!c.reads) {
            EXPECT_NE(error.find("The particle layer 'P0'"), std::string::npos) << c.name << ": " << error;
            EXPECT_NE(error.find("256 frame-sized images"), std::string::npos) << c.name << ": " << error;
            continue;
        }
        if (doc.IsCorrupt())
            continue;
        const double cpuStart = testtools::ProcessCpuSeconds();
        RV_BaseImage frame;
        ASSERT_TRUE(framedriver::RenderFrame(&doc, 1, framedriver::Settings(), &frame)) << c.name;
        const double seconds = testtools::ProcessCpuSeconds() - cpuStart;
#if defined(VELMORA_ADDRESS_SANITIZER)
        EXPECT_LT(seconds, 40.0) << c.name;
#else
        EXPECT_LT(seconds, 10.0) << c.name;
#endif
    }
}
