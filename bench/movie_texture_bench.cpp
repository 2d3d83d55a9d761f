// A million movie-texture look-ups at one frame (the movie found through the latest-movie check,
// the frame already shown, coordinates, tiling, the area filter, gamma and strength) beside as many
// bare QR_pixMap_sampleRegion calls on a pixmap of the same size.
#include "QEngine/QEVideoShaderNode.h"
#include "bench/peer_ratio.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_World.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>

namespace {

// Measures what the movie shader adds on top of plain pixmap sampling. Scene holds a minimal
// world, one shader node and a GradientMovie whose pixels are computed, so no file or decoder is
// involved. Both benchmarks walk the same sequence of coordinates and add up the green channel,
// which keeps the results in use. The custom main then passes the pair to RunWithRatios.
constexpr int kLookUps = 1000000;

// A 256 x 256 movie whose one frame is a gradient; frames need no decoding.
class GradientMovie : public QEVideoShaderMovie {
public:
    GradientMovie() : QEVideoShaderMovie("bench-gradient")
    {
        mFrameCount = 10;
        mValid = CreateQuenfelPixmap(nullptr) ? 1 : 0;
    }
    bool GotoFrame(int) override
    {
        auto* words = static_cast<uint32_t*>(mPixmap->pixelData);
        // Each pixel stores its own index under a full top byte, so pixel 300 is 0xFF00012C. The
        // frame number is ignored: every frame looks the same.
        for (uint32_t i = 0; i < mWidth * mHeight; ++i)
            words[i] = 0xFF000000u | (i & 0xFFFFFFu);
        return true;
    }
};

struct Scene {
    std::unique_ptr<QR_World> world = std::make_unique<QR_World>();
    GradientMovie movie;
    SMP_input inputs[15]{};
    SMP_node node{};
    Scene()
    {
        const float values[15] = {-1, 0, 1, 1, 0, 0, 1, 4, 1, 0, 0, 0, 1, 1, 1};
        for (int i = 0; i < 15; ++i) {
            inputs[i].nodeIndex = -1;
            inputs[i].theColor = {values[i], values[i], values[i]};
        }
        node.numNodes = 1;
        // The node points to itself and to the inputs array of the same Scene, so a Scene must
        // stay where it was built; a copy would still refer to the original.
        node.nodes = &node;
        node.inputSize = 15;
        node.inputs = inputs;
        world->exposure.gamma = 1;
        world->privateGlobals.imageScale[0] = world->privateGlobals.imageScale[1] = 1;
        // Never changed afterwards, so all look-ups ask for the same frame.
        world->frameNumber = 1;
        world->privateGlobals.globals.ds = world->privateGlobals.globals.dt = 1.0 / 512;
    }
    void At(int i)
    {
        // 997 and 991 are distinct primes, so a coordinate pair first repeats after 997 * 991 =
        // 988,027 look-ups. Both values stay below 1; i = 1000 gives s = 3/997 and t = 9/991.
        world->privateGlobals.globals.s = static_cast<float>(i % 997) / 997.0f;
        world->privateGlobals.globals.t = static_cast<float>(i % 991) / 991.0f;
    }
};

void BM_MovieLookUps(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < kLookUps; ++i) {
            scene.At(i);
            sum += scene.movie.ShaderNode(scene.world.get(), &scene.node, 0).g;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookUps);
}

void BM_BareSampleRegion(benchmark::State& state)
{
    Scene scene;
    QR_pixMap* map = scene.movie.Pixmap();
    // The bare loop never calls ShaderNode, so the pixels are filled here by hand before sampling.
    scene.movie.GotoFrame(1);
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < kLookUps; ++i) {
            QR_rgbColor colour{0, 0, 0};
            float alpha = 0;
            QR_pixMap_sampleRegion(&colour, &alpha, static_cast<float>(i % 997) / 997.0f,
                                   static_cast<float>(i % 991) / 991.0f, 1, 1, 1, 1, 1, 1, map,
                                   QR_point2{1, 1}, 1, nullptr);
            sum += colour.g;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookUps);
}

}  // namespace

BENCHMARK(BM_MovieLookUps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSampleRegion)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv,
        {{"BM_MovieLookUps", "BM_BareSampleRegion",
          "a million movie look-ups at one frame against as many bare pixmap samples"}});
}
