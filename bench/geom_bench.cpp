// OBJ parsing of a generated grid of 1,000,000 triangles with GEOM_ReadWavefront beside
// Assimp::Importer::ReadFile without post-processing, in the same run (bytes/s and faces/s),
// and GEOM_MakeVertexNormals on a 100,000-face mesh.
#include "Base/BGeom.h"
#include "Base/BMemory.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A private folder with the generated file, removed at exit.
class GridFile {
public:
    // Writes (columns + 1) * (rows + 1) vertices row by row, then two triangles per quad. If the
    // folder or the file cannot be made it returns early, leaving both counts at zero.
    GridFile(int columns, int rows)
    {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/velmora-geom-bench-XXXXXX";
        // mkdtemp fills in the X's in place, so it needs the string's own writable buffer. mFolder
        // is set only after success, which keeps the destructor from removing a folder that was
        // not created here.
        if (!mkdtemp(pattern.data()))
            return;
        mFolder = pattern;
        mPath = mFolder + "/grid.obj";
        FILE* f = std::fopen(mPath.c_str(), "w");
        if (!f)
            return;
        // The height repeats in 17 steps from 0 to 0.016: x = 1, y = 1 gives 20 % 17 = 3, so
        // 0.003.
        for (int y = 0; y <= rows; ++y)
            for (int x = 0; x <= columns; ++x)
                std::fprintf(f, "v %.6f %.6f %.6f\n", x * 0.01, y * 0.01, 0.001 * ((x * 7 + y * 13) % 17));
        std::fprintf(f, "g grid\nusemtl grey\ns 1\n");
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
                // OBJ indices start at 1 and a vertex row holds columns + 1 entries. With 1000
                // columns the first cell is a = 1, b = 2, c = 1002, d = 1003.
                const long a = 1 + y * (columns + 1) + x, b = a + 1, c = a + columns + 1, d = c + 1;
                std::fprintf(f, "f %ld %ld %ld\nf %ld %ld %ld\n", a, b, d, a, d, c);
            }
        }
        mFaces = 2L * columns * rows;
        std::fclose(f);
        // Measured after fclose, because text still in the stdio buffer would be missing from the
        // size.
        mBytes = static_cast<long>(std::filesystem::file_size(mPath));
    }
    ~GridFile()
    {
        // The error_code overload reports a failed removal without throwing out of the destructor.
        std::error_code ec;
        if (!mFolder.empty())
            std::filesystem::remove_all(mFolder, ec);
    }
    const std::string& Path() const { return mPath; }
    long Faces() const { return mFaces; }
    long Bytes() const { return mBytes; }

private:
    std::string mFolder, mPath;
    long mFaces = 0, mBytes = 0;
};

const GridFile& MillionTriangles()
{
    // Built on the first call and then shared, so both parsers read the same file: 1000 x 500
    // quads, 501,501 vertices.
    static const GridFile file(1000, 500);
    return file;
}

void Rates(benchmark::State& state, const GridFile& file)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * file.Bytes());
    state.counters["faces/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * file.Faces(),
                                                   benchmark::Counter::kIsRate);
}

void BM_GeomReadWavefront(benchmark::State& state)
{
    const GridFile& file = MillionTriangles();
    for (auto _ : state) {
        GEOM* g = GEOM_ReadWavefront(file.Path().c_str(), nullptr);
        // Comparing the face count keeps a partial read from being reported as a fast one.
        if (!g || g->numbElems != file.Faces()) {
            state.SkipWithError("the grid did not read");
            GEOM_Free(g);
            break;
        }
        benchmark::DoNotOptimize(g->verts);
        // Freeing is inside the timing, as it is for Assimp, whose importer is destroyed at the
        // end of each pass.
        GEOM_Free(g);
    }
    Rates(state, file);
}
BENCHMARK(BM_GeomReadWavefront)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AssimpReadFile(benchmark::State& state)
{
    const GridFile& file = MillionTriangles();
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(file.Path(), 0);
        // Only mesh 0 is counted: the file has one group and one material, so the whole grid is
        // expected there.
        if (!scene || scene->mNumMeshes == 0 ||
            scene->mMeshes[0]->mNumFaces != static_cast<unsigned>(file.Faces())) {
            state.SkipWithError("assimp did not read the grid");
            break;
        }
        benchmark::DoNotOptimize(scene->mMeshes[0]->mVertices);
    }
    Rates(state, file);
}
BENCHMARK(BM_AssimpReadFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MakeVertexNormals(benchmark::State& state)
{
    // 250 x 200 quads as 100,000 triangles.
    const int columns = 250, rows = 200;
    GEOM* g = GEOM_Alloc();
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x) {
            const VERTEX v = {x * 0.01f, y * 0.01f, 0.001f * ((x * 7 + y * 13) % 17)};
            g->verts = static_cast<VERTEX*>(MEM_Append(g->verts, &v, 1, nullptr));
            ++g->numbVerts;
        }
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            // Indices start at 0 here, unlike in the OBJ file: the first cell is 0, 1, 251, 252.
            const int32_t a = y * (columns + 1) + x, b = a + 1, c = a + columns + 1, d = c + 1;
            const int32_t t0[3] = {a, b, d}, t1[3] = {a, d, c};
            GEOM_AddElemAsSets(g, t0, 3, nullptr, 0, kElemFace, nullptr, 0, nullptr, 0);
            GEOM_AddElemAsSets(g, t1, 3, nullptr, 0, kElemFace, nullptr, 0, nullptr, 0);
        }
    std::vector<VERTEX> polyNormals(g->numbElems);
    // The polygon normals are an input, made once before the loop, so only the vertex normals are
    // timed.
    GEOM_CalcPolyNormals(g, polyNormals.data());
    VERTEX* out = nullptr;
    for (auto _ : state) {
        // Each pass hands the previous result back in, starting from null; the last one is freed
        // after the loop.
        out = GEOM_MakeVertexNormals(g, polyNormals.data(), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * g->numbElems);
    if (out)
        MEM_Free(out);
    GEOM_Free(g);
}
BENCHMARK(BM_MakeVertexNormals)->Unit(benchmark::kMicrosecond);

}  // namespace
