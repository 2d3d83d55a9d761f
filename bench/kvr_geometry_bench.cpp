// The application's geometry pass: EnumerateGeometries(25, 3) of the default scene with the test
// figure (copies triangulated, texture coordinates guaranteed, hair included and populated),
// beside assimp importing the figure's OBJ with triangulation and normals.
#include "CXML_Tree/XMLStringRes.h"
#include "Plugin/KorvuSdk/KvrScene.h"
#include "Plugin/KorvuSdk/KvrUniverse.h"
#include "QEngine/KvrGeometryEnumerator.h"
#include "bench/peer_ratio.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string Content()
{
    return std::filesystem::path(XMLStringRes::DefaultFilePath()).parent_path().string();
}

// Counts the triangles it receives.
struct Counter : KvrGeometryEnumerator {
    long Geometry(const char*, const char*, const char*, const char*, const char*, GEOM*, VERTEX*, VERTEX*) override
    {
        ++meshes;
        return 0;
    }
    long meshes = 0;
};

void BM_OursEnumerateGeometries(benchmark::State& state)
{
    // The universe writes its preferences into a private folder.
    char folder[] = "/tmp/kvr_geometry_bench-XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    setenv("XDG_CONFIG_HOME", folder, 1);
    KvrUniverse universe(BPath(Content().c_str()), kInstancedByApplication);
    KvrScene scene(&universe);
    const std::string figure = Content() + "/Runtime/libraries/character/TestFigure.wf2";
    if (universe.BigBang() != 0 || scene.OpenDefaultScene() != 0 || scene.ReadFigureFile(figure.c_str()) != 0 ||
        scene.DoInventory() != 0) {
        state.SkipWithError("the scene did not open");
        return;
    }
    for (auto _ : state) {
        Counter counter;
        if (scene.EnumerateGeometries(&counter, 25, 3) != 0 || counter.meshes == 0)
            state.SkipWithError("no geometry");
        benchmark::DoNotOptimize(counter.meshes);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_OursEnumerateGeometries)->Unit(benchmark::kMicrosecond);

void BM_AssimpImportFigureObj(benchmark::State& state)
{
    const std::string path = Content() + "/Runtime/geometries/TestFigure/TestFigure.obj";
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_GenNormals);
        if (!scene || scene->mNumMeshes == 0)
            state.SkipWithError("assimp did not read the figure");
        benchmark::DoNotOptimize(scene);
    }
}
BENCHMARK(BM_AssimpImportFigureObj)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunWithRatios(argc, argv,
                                {{"BM_OursEnumerateGeometries", "BM_AssimpImportFigureObj",
                                  "posed, triangulated scene meshes vs assimp importing the figure's OBJ", false}});
}
