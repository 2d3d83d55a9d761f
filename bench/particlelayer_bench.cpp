// Particle layers in finished frames: a 1920 x 1080 document with one particle layer of 1,000
// particles carrying three small vector children (squares of three sizes and colours, one outlined),
// simulated one frame forward and rendered per iteration through the test frame driver as the render
// manager renders it (anti-aliased, shape and layer effects on, 64-pixel margin). Beside it, its peer:
// the same 1,000 squares, where the particles of a frame put them, as one plain vector layer, so the
// difference is what placing and compositing shapes per particle costs. Both report frames per second.
#include "lib_quro/particlelayer.h"

#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "tests/lib_quro/frame_driver.h"
#include "tests/lib_quro/render_test_util.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kParticles = 1000;
constexpr float kHalf[3] = {0.012f, 0.018f, 0.026f};  // half sizes of the three squares
const rgb_color kColours[3] = {{250, 200, 40, 255}, {240, 90, 30, 255}, {90, 160, 240, 255}};

void AddChildSquare(MeshLayer* layer, float cx, float cy, int kind)
{
    const float h = kHalf[kind];
    rendertest::AddSquare(layer, cx - h, cy - h, cx + h, cy + h, kColours[kind]);
    if (kind == 2) {
        M_Shape* shape = layer->Mesh()->GetShape(layer->Mesh()->GetNumShapes() - 1);
        shape->fHasOutline = true;
        shape->fMyStyle.fDefineLineWidth = true;
        shape->fMyStyle.fLineWidth = 0.002f;
    }
}

std::unique_ptr<QuroDoc> ParticleDocument(ParticleLayer** out)
{
    auto doc = std::make_unique<QuroDoc>();
    doc->SetShape(kWidth, kHeight);
    auto* particles = new ParticleLayer();
    for (int kind = 0; kind < 3; kind++) {
        auto* child = new MeshLayer();
        AddChildSquare(child, 0.0f, 0.0f, kind);
        particles->AddLayer(child, true);
    }
    particles->SetNumParticles(kParticles, 100);
    particles->SetLifetime(48);
    particles->SetSourceDimensions(RV_Vector3(1.2f, 0.3f, 0.0f));
    particles->SetVelocity(1.6f, 0.4f);
    particles->SetDirection(1.5707964f, 0.6f);
    particles->SetAcceleration(4.712389f, 1.0f);
    particles->fTranslation.SetValue(0, RV_Vector3(0.0f, -0.9f, 0.0f));
    particles->SetRandomSeed(20261217);
    doc->AddLayer(particles, true);
    *out = particles;
    return doc;
}

void BM_Particles1000OfThreeChildren1080p(benchmark::State& state)
{
    ParticleLayer* particles = nullptr;
    std::unique_ptr<QuroDoc> doc = ParticleDocument(&particles);
    framedriver::Settings settings;
    settings.shapeEffects = settings.layerEffects = true;
    RV_BaseImage frame;
    framedriver::Workspace workspace;
    int f = 1;
    for (auto _ : state) {
        // One simulation step and one render per frame, as playback and rendering run.
        if (!framedriver::RenderFrame(doc.get(), f++, settings, &frame, &workspace)) {
            state.SkipWithError("frame images could not be allocated");
            break;
        }
        benchmark::DoNotOptimize(frame.Bits());
    }
    int active = 0;
    for (int i = 0; i < particles->CountParticles(); i++)
        active += particles->GetParticle(i)->fActive ? 1 : 0;
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["active"] = active;
}
BENCHMARK(BM_Particles1000OfThreeChildren1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: every active particle of frame 24 as a square of its child's kind at its place, all in
// one vector layer.
void BM_SameSquaresAsOneVectorLayer1080p(benchmark::State& state)
{
    ParticleLayer* particles = nullptr;
    std::unique_ptr<QuroDoc> source = ParticleDocument(&particles);
    source->SetCurFrame(24);
    auto doc = std::make_unique<QuroDoc>();
    doc->SetShape(kWidth, kHeight);
    auto* flat = new MeshLayer();
    int squares = 0;
    for (int i = 0; i < particles->CountParticles(); i++) {
        const Particle* p = particles->GetParticle(i);
        if (!p->fActive || !p->fShapeLayer)
            continue;
        AddChildSquare(flat, p->fPos.x, p->fPos.y - 0.9f, particles->LayerID(p->fShapeLayer));
        squares++;
    }
    doc->AddLayer(flat, true);
    framedriver::Settings settings;
    settings.shapeEffects = settings.layerEffects = true;
    RV_BaseImage frame;
    framedriver::Workspace workspace;
    for (auto _ : state) {
        if (!framedriver::RenderFrame(doc.get(), 1, settings, &frame, &workspace)) {
            state.SkipWithError("frame images could not be allocated");
            break;
        }
        benchmark::DoNotOptimize(frame.Bits());
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["squares"] = squares;
}
BENCHMARK(BM_SameSquaresAsOneVectorLayer1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
