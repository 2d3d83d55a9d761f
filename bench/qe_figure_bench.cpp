// Posing a figure per frame: a 50-part figure (a column of ten parts and four limbs of ten, 1,000
// vertices a part) with an IK chain in each limb whose goal moves every frame. One frame applies
// the figure's channels, resolves its chains (IK on) and computes every part's world-space
// vertices and normals, split over one or four threads. IK off switches the chains off.
#include "QEngine/QEFigure.h"
#include "QEngine/QEInkyChain.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/FigureFixtures.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kGridW = 40;  // 40 x 25 = 1,000 vertices a part
constexpr int kGridH = 25;

// A grid around the bone from o to e, in the part's local space.
GEOM* BoneGrid(const VERTEX& o, const VERTEX& e)
{
    std::vector<VERTEX> v;
    for (int y = 0; y < kGridH; ++y) {
        const float t = static_cast<float>(y) / (kGridH - 1);
        for (int x = 0; x < kGridW; ++x) {
            const float a = 6.2831853f * x / kGridW;
            v.push_back({o.x + (e.x - o.x) * t + 0.02f * std::cos(a), o.y + (e.y - o.y) * t,
                         o.z + (e.z - o.z) * t + 0.02f * std::sin(a)});
        }
    }
    std::vector<std::vector<int32_t>> quads;
    for (int y = 0; y + 1 < kGridH; ++y) {
        for (int x = 0; x < kGridW; ++x) {
            const int32_t i = y * kGridW + x, j = y * kGridW + (x + 1) % kGridW;
            quads.push_back({i, j, j + kGridW, i + kGridW});
        }
    }
    return MakeMeshFromLists(v, quads);
}

struct Puppet {
    Puppet()
    {
        figure = s.NewFigure("Puppet", 1);
        QEActor3D* hip = s.Root(figure, "hip", {0, 1, 0}, {0, 1.05f, 0});
        Add(hip);
        QEActor3D* top = hip;
        for (int i = 0; i < 9; ++i) {
            const float y = 1.05f + 0.05f * i;
            top = s.Part(("spine" + std::to_string(i)).c_str(), top, {0, y, 0}, {0, y + 0.05f, 0});
            Add(top);
        }
        const VERTEX roots[4] = {{0.1f, 1, 0}, {-0.1f, 1, 0}, {0.2f, 1.4f, 0}, {-0.2f, 1.4f, 0}};
        for (int limb = 0; limb < 4; ++limb) {
            QEActor3D* parent = limb < 2 ? hip : top;
            QEInkyChain* chain = figure->GetInkyChain(figure->NewInkyChain());
            VERTEX o = roots[limb];
            const float lengths[10] = {0.4f, 0.4f, 0.1f, 0.05f, 0.03f, 0.03f, 0.02f, 0.02f, 0.02f, 0.01f};
            for (int p = 0; p < 10; ++p) {
                const VERTEX e = {o.x, o.y - lengths[p], o.z};
                parent =
                    s.Part(("limb" + std::to_string(limb) + "_" + std::to_string(p)).c_str(), parent, o, e);
                Add(parent);
                if (p < 3)
                    figure->AddActorToInkyChain(chain, parent, 0);
                else if (p == 3)
                    figure->AddActorToInkyChain(chain, parent, 1);
                o = e;
            }
            goals.push_back(parent);
            chains.push_back(chain);
        }
        for (int limb = 0; limb < 4; ++limb)
            goals[limb] = static_cast<QEActor3D*>(chains[limb]->GetGoalData());
        s.scene.ApplySceneParms();
    }
    ~Puppet()
    {
        for (QEActor3D* a : parts) {
            a->FreeDList();
            a->mGeom = nullptr;  // the meshes go before the scene deletes the parts
        }
    }
    void Add(QEActor3D* a)
    {
        meshes.emplace_back(BoneGrid(a->mOrigin, a->mEndPoint));
        a->mGeom = meshes.back().get();
        a->InitDList();
        parts.push_back(a);
    }
    void SetIK(bool on)
    {
        for (QEInkyChain* c : chains) {
            if (on)
                figure->ActivateInkyChain(c, 0);
            else
                figure->DeactivateInkyChain(c, 0, 1, 0);
        }
    }
    // One frame: the goals move, the channels apply, the chains resolve, the vertices pose.
    void Frame(int threads)
    {
        ++frame;
        for (size_t g = 0; g < goals.size(); ++g) {
            QEParm* tx = goals[g]->FindParmByCode(4);
            QEParm* tz = goals[g]->FindParmByCode(6);
            tx->SetValue(0.15f * std::sin(0.1f * frame + g));
            tz->SetValue(0.15f * std::cos(0.1f * frame + g));
        }
        s.scene.ApplySceneParmsFromFigure(figure);
        figure->ResolveInkyChains(nullptr);
        auto pose = [this, threads](int t) {
            for (size_t i = static_cast<size_t>(t); i < parts.size(); i += static_cast<size_t>(threads))
                parts[i]->ComputeWorldSpaceVerts(false);
        };
        if (threads == 1) {
            pose(0);
            return;
        }
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back(pose, t);
        for (auto& w : workers)
            w.join();
    }

    FigureScene s;
    QEFigure* figure = nullptr;
    std::vector<QEActor3D*> parts;
    std::vector<QEActor3D*> goals;
    std::vector<QEInkyChain*> chains;
    std::vector<GeomPtr> meshes;
    int frame = 0;
};

void BM_PoseFigure(benchmark::State& state)
{
    Puppet puppet;
    const int threads = static_cast<int>(state.range(0));
    const bool ik = state.range(1) != 0;
    puppet.SetIK(ik);
    for (auto _ : state) {
        puppet.Frame(threads);
        benchmark::DoNotOptimize(puppet.parts.back()->mEdgeList->workVerts[0]);
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(ik ? "IK on" : "IK off");
}

}  // namespace

BENCHMARK(BM_PoseFigure)->ArgsProduct({{1, 4}, {0, 1}})->UseRealTime()->Unit(benchmark::kMillisecond);
