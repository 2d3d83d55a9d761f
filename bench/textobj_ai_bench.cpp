// The Illustrator and EPS import on a potrace EPS of about 50,000 points (no point limit), beside
// Ghostscript reading the same file without a display (gs -dNODISPLAY) in the same run. The EPS is
// made at start-up from a picture of many blobs by Debian's potrace.
#include "src/textobj.h"

#include "lib_quro/m_mesh.h"
#include "rv_base/rv_memstream.h"
#include "rv_base/rv_process.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The peer program through the process helper, as Velmora runs it; its exit status, or -1.
int Run(const std::vector<std::string>& args)
{
    RV_ProcessOptions options;
    options.searchPath = true;
    options.errors.kind = RV_ProcessOutput::kInherit;
    const RV_ProcessResult run = RV_Process::Run(args, 300, options);
    return run.outcome == RV_ProcessResult::kExited ? run.status : -1;
}

struct World {
    World()
    {
        char pattern[] = "/tmp/velmora-aibench-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        folder = pattern;
        // 1,200 x 900 pixels of wobbly blobs on a grid: potrace gives about 50,000 path points.
        const int w = 1200, h = 900;
        std::ostringstream pbm;
        pbm << "P1\n" << w << " " << h << "\n";
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const double cx = (x % 40) - 20, cy = (y % 40) - 20;
                const double angle = std::atan2(cy, cx);
                const double r = 13 + 4 * std::sin(5 * angle + x / 97.0 + y / 53.0);
                pbm << (cx * cx + cy * cy < r * r ? "1 " : "0 ");
            }
            pbm << "\n";
        }
        std::ofstream(folder + "/blobs.pbm") << pbm.str();
        eps = folder + "/blobs.eps";
        if (Run({"potrace", "-e", "-c", "-q", "-k", "0.5", "-o", eps, folder + "/blobs.pbm"}) != 0) {
            eps.clear();
            return;
        }
        std::ifstream in(eps, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        bytes = text.str();
    }
    ~World()
    {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
    std::string folder, eps, bytes;
};

World& TheWorld()
{
    static World world;
    return world;
}

void BM_ImportPotraceEps(benchmark::State& state)
{
    const World& world = TheWorld();
    if (world.bytes.empty()) {
        state.SkipWithError("potrace is not installed");
        return;
    }
    int points = 0;
    for (auto _ : state) {
        M_Mesh mesh;
        RV_MemStream stream;
        stream.OpenRead(world.bytes.data(), int(world.bytes.size()));
        TextObj builder(&mesh, 0, 1);
        builder.ImportIllustrator(stream, 480, false, nullptr, true);
        points = mesh.GetNumPoints();
    }
    state.counters["points"] = points;
}
BENCHMARK(BM_ImportPotraceEps)->Unit(benchmark::kMillisecond);

void BM_GhostscriptReadsTheEps(benchmark::State& state)
{
    const World& world = TheWorld();
    if (world.eps.empty()) {
        state.SkipWithError("potrace is not installed");
        return;
    }
    for (auto _ : state) {
        if (Run({"gs", "-q", "-dSAFER", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", world.eps}) != 0) {
            state.SkipWithError("Ghostscript failed or is not installed");
            break;
        }
    }
}
BENCHMARK(BM_GhostscriptReadsTheEps)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
