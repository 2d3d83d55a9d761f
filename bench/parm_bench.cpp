// Channel evaluation of the 3D engine: GetValue over 1,000 channels swept across 300 frames, with
// spline, TCB and linear keys. The peer is a bare key search and line between keys over the
// same keys, the least any keyed channel must do per evaluation.
#include "QEngine/QEActor3D.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

// Compares the engine's keyed channels with a minimal interpolation over identical keys. KeyValue
// feeds both sides, so they hold the same curves. Rig builds the scene, actor and channels before
// timing starts; the timed loop then sets the movie's frame and sums every channel. Both
// benchmarks count one item per channel and frame, which makes their item rates comparable.
constexpr int kChannels = 1000;
constexpr int kFrames = 300;
constexpr int kKeySpacing = 10;

float KeyValue(int channel, int key)
{
    // The remainder is 0 to 22, so values stay within -11 to 11. Channel 0 has -6 at key 2 (74 %
    // 23 = 5) and 8 at key 3 (111 % 23 = 19).
    return static_cast<float>(((channel * 7 + key * 37) % 23) - 11);
}

struct Rig {
    explicit Rig(uint32_t type) : scene(nullptr, nullptr)
    {
        scene.mMovie->SetNumbFrames(kFrames, kFrameCountQuiet);
        actor = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
        scene.AddActorToEnd(actor, false, false);
        for (int c = 0; c < kChannels; ++c) {
            QEParm* p = new QEParm(0x80001, &scene, nullptr);
            p->IParm("ch", 0, 1, actor, 0);
            actor->AddParm(p);
            QEInterp* interp = p->GetInterp();
            for (int k = 0; k * kKeySpacing < kFrames; ++k) {
                // SetKeyFrame returns the index that SetKeyFlag needs. Keys fall on frames 0, 10
                // and so on up to 290, 30 per channel.
                const int i = interp->SetKeyFrame(k * kKeySpacing, KeyValue(c, k));
                interp->SetKeyFlag(i, static_cast<int>(type));
            }
            parms.push_back(p);
        }
    }
    ~Rig()
    {
        // The destructor body runs before the members are destroyed, so the scene and its actor
        // still exist while the channels are deleted.
        for (QEParm* p : parms)
            actor->DeleteParm(p);
    }
    QEScene scene;
    QEActor3D* actor = nullptr;
    std::vector<QEParm*> parms;
};

void BM_ParmGetValue(benchmark::State& state)
{
    Rig rig(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        float sum = 0.0f;
        for (int f = 0; f < kFrames; ++f) {
            // GetValue takes no frame argument, so the current frame must be set before the
            // channels are read. That cost is timed too, once per 1,000 evaluations.
            rig.scene.mMovie->SetCurrentFrame(static_cast<float>(f), kFrameUnchanged, kFrameNoInterpolation,
                                              kFrameKeepMaterials);
            for (QEParm* p : rig.parms)
                sum += p->GetValue();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kChannels);
}
BENCHMARK(BM_ParmGetValue)
    ->ArgName("type")
    ->Arg(kKeySpline)
    ->Arg(kKeyTCB)
    ->Arg(kKeyLinear)
    ->Unit(benchmark::kMillisecond);

// The peer: the same keys in plain arrays, a binary search and a line.
void BM_PlainLinearKeys(benchmark::State& state)
{
    std::vector<std::vector<std::pair<int, float>>> channels(kChannels);
    for (int c = 0; c < kChannels; ++c)
        for (int k = 0; k * kKeySpacing < kFrames; ++k)
            channels[c].push_back({k * kKeySpacing, KeyValue(c, k)});
    for (auto _ : state) {
        float sum = 0.0f;
        for (int f = 0; f < kFrames; ++f) {
            for (const auto& keys : channels) {
                // Finds the first key after f, which relies on keys in ascending order. The first
                // key is at frame 0 and f is never negative, so the result is never begin() and
                // the key before it exists.
                auto it = std::upper_bound(
                    keys.begin(), keys.end(), f,
                    [](int frame, const std::pair<int, float>& k) { return frame < k.first; });
                // Frames 290 to 299 have no later key and hold the last value.
                if (it == keys.end()) {
                    sum += keys.back().second;
                } else {
                    const auto& b = *it;
                    const auto& a = *(it - 1);
                    // For channel 0 at frame 25 the keys are 20 and 30: -6 + 14 * 5 / 10 = 1.
                    sum += a.second +
                           (b.second - a.second) * (f - a.first) / static_cast<float>(b.first - a.first);
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kChannels);
}
BENCHMARK(BM_PlainLinearKeys)->Unit(benchmark::kMillisecond);

}  // namespace
