// The Illustrator and EPS import on a potrace EPS of about 50,000 points (no point limit), beside
// Ghostscript reading the same file without a display (gs -dNODISPLAY) in the same run. The EPS is
// made at start-up from a picture of many blobs by Debian's potrace.
#include "src/textobj.h"

#include "lib_quro/m_mesh.h"
#include "rv_base/rv_memstream.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

int Run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
        if (!folder.empty())
            std::system(("rm -rf '" + folder + "'").c_str());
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
