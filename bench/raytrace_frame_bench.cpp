// A 640 x 480 frame of 256 Bezier patches of z = 0.5 cos(1.3x) cos(1.1y) (one 16 x 16 patch mesh,
// orthographic over -4..4 x -3..3, 3 x 3 samples, shader |N.L| under one distant light) rendered on
// 1, 2 and 4 threads, beside povray rendering the same patches (bicubic_patch type 1, 3 x 3
// supersampling, +WT1/2/4) in the same run. Medians of 5. Printed per thread count: both medians
// and the scaling T1 / (n Tn) of each; the share of the calling thread's CPU time in the wall time of
// our frame end (its set-up and teardown included) and of its serving loop; and the
// processor time of all our threads over the frame end, beside one thread's and n times the wall time;
// for povray also its CPU time, and its wall and CPU time less an empty scene's at the same options
// (start-up, parsing, writing), timed in the same run.
//
//   build/bin/raytrace_frame_bench [runs]     (povray must be on PATH for the peer's figures)
#include "bench/povray_run.h"
#include "raytrace/QR_EventLoop.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_RiBegin.h"
#include "raytrace/QR_RiCamera.h"
#include "raytrace/QR_RiFrame.h"
#include "raytrace/QR_RiPatchMesh.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_patch_scene.h"
#include "tests/raytrace/qr_shader_support.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Processor time of every thread of the process so far.
double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

struct Timing {
    double wall, callingCpu;
    double processCpu;               // all threads, over the frame end
    double servingWall, servingCpu;  // between the host's first and last progress query
};

// The calling thread's clocks at the host's first and last progress query of a render.
struct Serving {
    bool started = false;
    double cpu0 = 0, cpu1 = 0;
    std::chrono::steady_clock::time_point wall0, wall1;
};
Serving gServing;

int Progress(float)
{
    const double cpu = ThreadSeconds();
    const auto now = std::chrono::steady_clock::now();
    if (!gServing.started) {
        gServing.started = true;
        gServing.cpu0 = cpu;
        gServing.wall0 = now;
    }
    gServing.cpu1 = cpu;
    gServing.wall1 = now;
    return 0;
}

Timing RenderOurs(int threads)
{
    QR_World* w = nullptr;
    QR_HostFuncs host{};
    host.progress = Progress;
    gServing = {};
    QR_RiBegin(&w, &host);
    QR_RiFrameBegin(w, 1);
    QR_RiFormat(w, 640, 480, 1);
    QR_RiPixelSamples(w, 3, 3);
    qrscene::View(w);
    w->numThreads = threads;
    QR_RiWorldBegin(w);
    qrtest::RootedShader shader(qrscene::Lambert);
    w->attributes->array.At(0)->surface = shader.tree();
    qrscene::UseBezier(w);
    std::vector<float> p = qrscene::Points();
    char type[] = "bicubic", wrap[] = "nonperiodic", token[] = "P";
    char* tokens[] = {token};
    void* values[] = {p.data()};
    QR_RiPatchMeshV(w, type, qrscene::kPoints, wrap, qrscene::kPoints, wrap, 1, tokens, values);
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = ThreadSeconds(), process0 = ProcessSeconds();
    QR_RiFrameEnd(w);
    const double cpu = ThreadSeconds() - cpu0, process = ProcessSeconds() - process0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QR_RiEnd(w);
    return {wall, cpu, process, std::chrono::duration<double>(gServing.wall1 - gServing.wall0).count(),
            gServing.cpu1 - gServing.cpu0};
}

std::string WritePovrayScene()
{
    char folder[] = "/tmp/raytrace_frame_bench_XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        return {};
    }
    const std::string path = std::string(folder) + "/patches.pov";
    return qrscene::WritePovray(path) ? path : std::string();
}

bench::PeerTime RenderPovray(const std::string& scene, int threads)
{
    return bench::TimeCommand(qrscene::PovrayCommand(scene, scene + ".png", threads));
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string scene = WritePovrayScene();
    const bool havePovray = !scene.empty() && system("command -v povray > /dev/null 2>&1") == 0;
    const std::string empty =
        scene.empty() ? std::string() : scene.substr(0, scene.rfind('/')) + "/empty.pov";
    const bool haveEmpty = havePovray && bench::WriteEmptyPovray(empty);
    const int counts[] = {1, 2, 4};
    double oursOne = 0, peerOne = 0, processOne = 0;
    for (int n : counts) {
        std::vector<double> ours, peer, peerCpu, share, serving, process;
        // povray's start-up, parsing and writing at the same options, measured before the frames.
        const bench::PeerTime base =
            haveEmpty ? bench::EmptySceneTime(qrscene::PovrayCommand(empty, empty + ".png", n))
                      : bench::PeerTime{};
        for (int r = 0; r < runs; ++r) {
            const Timing t = RenderOurs(n);
            ours.push_back(t.wall);
            process.push_back(t.processCpu);
            share.push_back(t.callingCpu / t.wall);
            serving.push_back(t.servingWall > 0 ? t.servingCpu / t.servingWall : 0);
            if (havePovray) {
                const bench::PeerTime t = RenderPovray(scene, n);
                peer.push_back(t.wall);
                peerCpu.push_back(t.cpu);
            }
        }
        const double o = Median(ours), p = Median(peer), cpu = Median(process);
        if (n == 1) {
            oursOne = o;
            peerOne = p;
            processOne = cpu;
        }
        std::printf(
            "threads %d: ours %.3f s (T1/(n Tn) %.2f; calling thread CPU %.2f %% of the frame end's wall "
            "time, %.2f %% while serving the render threads)",
            n, o, oursOne / (n * o), 100 * Median(share), 100 * Median(serving));
        // More processor time than on one thread is work the threads add (waiting, sharing); wall time
        // beyond processor time / n is time the threads did not run.
        std::printf("; processor time %.3f s (%.2f of one thread's, %.2f of n x wall)", cpu, cpu / processOne,
                    cpu / (n * o));
        if (havePovray && p > 0) {
            std::printf("; povray %.3f s (T1/(n Tn) %.2f), CPU %.3f s", p, peerOne / (n * p),
                        Median(peerCpu));
            if (base.wall >= 0) {
                std::printf(", less an empty scene's %.3f s wall, %.3f s CPU", p - base.wall,
                            Median(peerCpu) - base.cpu);
            }
        } else {
            std::printf("; povray not measured");
        }
        std::printf("\n");
    }
    return 0;
}
