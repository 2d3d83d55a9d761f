// Reading a BVH take: a 3,000-frame, 31-joint take (six root channels, three per joint) written
// once by the benchmark, read whole by our reader and, as the peer, by assimp's importer.
#include "Base/BFile.h"
#include "QEngine/QEBVHData.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// TakePath writes the take on its first call, before either timed loop starts, and both benchmarks
// then parse that same file. Each pass builds a new reader and destroys it, so the time covers
// building and freeing the parsed take as well as reading the text. A pass that ends without the
// expected frames or animation is marked as an error, so its short time is not taken for a fast
// read.
constexpr int kJoints = 31;
constexpr int kFrames = 3000;

// A chain of joints under the root, each with an End Site at the last, and varied numbers.
const std::string& TakePath()
{
    static std::string path;
    if (!path.empty())
        return path;
    char pattern[] = "/tmp/qe_bvh_bench-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0)
        std::abort();
    close(fd);
    path = pattern;
    std::string text = "HIERARCHY\n";
    std::string indent;
    for (int j = 0; j < kJoints; ++j) {
        text += indent + (j == 0 ? "ROOT " : "JOINT ") + "joint" + std::to_string(j) + "\n" + indent + "{\n";
        text += indent + "\tOFFSET 0.0 1.5 0.25\n";
        text +=
            indent + (j == 0 ? "\tCHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
                             : "\tCHANNELS 3 Zrotation Xrotation Yrotation\n");
        indent += "\t";
    }
    text += indent + "End Site\n" + indent + "{\n" + indent + "\tOFFSET 0 1 0\n" + indent + "}\n";
    // After the header loop indent holds 31 tabs. One is dropped before each brace, so joint 30
    // closes at 30 tabs and the root at none.
    for (int j = kJoints; j-- > 0;) {
        indent.pop_back();
        text += indent + "}\n";
    }
    text += "MOTION\nFrames: " + std::to_string(kFrames) + "\nFrame Time: 0.0083333\n";
    // 6 + 3 * 30 = 96 numbers a line, which must equal the sum of the CHANNELS counts written
    // above.
    const int values = 6 + 3 * (kJoints - 1);
    char number[32];
    for (int f = 0; f < kFrames; ++f) {
        for (int v = 0; v < values; ++v) {
            // Values run from -180.0 to 179.9: f = 1, v = 2 gives 33 * 0.1 - 180 = -176.7. The
            // last value of a frame ends the line instead of adding a space.
            std::snprintf(number, sizeof number, "%.4f%s", ((f * 7 + v * 13) % 3600) * 0.1 - 180.0,
                          v + 1 < values ? " " : "\n");
            text += number;
        }
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size())
        std::abort();
    std::fclose(out);
    // Registered after path was constructed, so it runs before path is destroyed; TakePath then
    // just returns the stored name.
    std::atexit([] { std::remove(TakePath().c_str()); });
    return path;
}

void BM_OursReadBVH(benchmark::State& state)
{
    const std::string& path = TakePath();
    for (auto _ : state) {
        QEBVHData take;
        BFile* file = BFile::OpenFile(path.c_str(), BFile::kBFileRead, false);
        take.ReadBVHFile(file);
        delete file;
        if (take.mNumFrames != kFrames)
            state.SkipWithError("the take did not read whole");
        benchmark::DoNotOptimize(take.mLastNode);
    }
}
BENCHMARK(BM_OursReadBVH)->Unit(benchmark::kMillisecond);

void BM_AssimpReadBVH(benchmark::State& state)
{
    const std::string& path = TakePath();
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, 0);
        if (!scene || scene->mNumAnimations != 1)
            state.SkipWithError("assimp did not read the take");
        benchmark::DoNotOptimize(scene);
    }
}
BENCHMARK(BM_AssimpReadBVH)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
