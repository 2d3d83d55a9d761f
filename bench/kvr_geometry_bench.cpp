// Two pairs of like with like. Reading the test figure's OBJ: our reader (GEOM_ReadWavefront)
// beside assimp's import of the same file with no post-processing. Handing out loaded geometry: the
// application's geometry pass, EnumerateGeometries(25, 3) of the default scene with the test figure
// (copies triangulated, texture coordinates guaranteed, hair included and populated), beside a walk
// of the scene assimp loaded once with triangulation and normals that copies every mesh's
// positions, normals, texture coordinates and triangle corners out, as an enumerator receives them.
#include "Base/BGeom.h"
#include "CXML_Tree/XMLStringRes.h"
#include "Plugin/KorvuSdk/KvrGeometryEnumerator.h"
#include "Plugin/KorvuSdk/KvrScene.h"
#include "Plugin/KorvuSdk/KvrUniverse.h"
#include "bench/peer_ratio.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string Content()
{
    return std::filesystem::path(XMLStringRes::DefaultFilePath()).parent_path().string();
}

// Counts the triangles it receives.
struct Counter : KvrGeometryEnumerator {
    // Adds one per call and reads none of its arguments, so the total is the number of geometries
    // handed over. It returns 0 each time.
    long Geometry(const char*, const char*, const char*, const char*, const char*, GEOM*, VERTEX*,
                  VERTEX*) override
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
    // mkdtemp overwrites the X characters with the name it chose, so the template has to be a
    // writable array.
    if (!mkdtemp(folder))
        std::abort();
    // Must come before the universe is constructed, so that the preferences go to the new folder.
    // The final 1 replaces a value already set, and the change lasts for the rest of the process.
    setenv("XDG_CONFIG_HOME", folder, 1);
    KvrUniverse universe(BPath(Content().c_str()), kInstancedByApplication);
    KvrScene scene(&universe);
    const std::string figure = Content() + "/Runtime/libraries/character/TestFigure.wf2";
    // The steps run from left to right and stop at the first that returns non-zero, so the figure
    // is read only into an opened scene and the inventory is taken only after the figure is in.
    if (universe.BigBang() != 0 || scene.OpenDefaultScene() != 0 ||
        scene.ReadFigureFile(figure.c_str()) != 0 || scene.DoInventory() != 0) {
        state.SkipWithError("the scene did not open");
        return;
    }
    for (auto _ : state) {
        // A fresh counter for each pass, so the zero check below concerns this pass alone and not
        // the sum of earlier ones.
        Counter counter;
        if (scene.EnumerateGeometries(&counter, 25, 3) != 0 || counter.meshes == 0)
            state.SkipWithError("no geometry");
        benchmark::DoNotOptimize(counter.meshes);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_OursEnumerateGeometries)->Unit(benchmark::kMicrosecond);

std::string FigureObj()
{
    return Content() + "/Runtime/geometries/TestFigure/TestFigure.obj";
}

void BM_OursReadFigureObj(benchmark::State& state)
{
    const std::string path = FigureObj();
    for (auto _ : state) {
        GEOM* mesh = GEOM_ReadWavefront(path.c_str(), nullptr);
        if (mesh == nullptr || mesh->numbElems == 0) {
            state.SkipWithError("our reader did not read the figure");
            GEOM_Free(mesh);
            // SkipWithError does not leave a range-based loop by itself, so the break is needed.
            break;
        }
        benchmark::DoNotOptimize(mesh->numbVerts);
        // Freed within the timed loop, so memory does not grow with the iterations. The cost of
        // release counts here as it does for assimp, whose importer is destroyed in each
        // iteration.
        GEOM_Free(mesh);
    }
}
BENCHMARK(BM_OursReadFigureObj)->Unit(benchmark::kMicrosecond);

void BM_AssimpReadFigureObj(benchmark::State& state)
{
    const std::string path = FigureObj();
    for (auto _ : state) {
        // The importer owns the scene it returns, so the pointer is valid only until the end of
        // this iteration.
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, 0);
        if (!scene || scene->mNumMeshes == 0) {
            state.SkipWithError("assimp did not read the figure");
            break;
        }
        benchmark::DoNotOptimize(scene);
    }
}
BENCHMARK(BM_AssimpReadFigureObj)->Unit(benchmark::kMicrosecond);

void BM_AssimpWalkLoadedScene(benchmark::State& state)
{
    // Lives outside the loop because it owns the scene that every iteration walks; loading is
    // therefore not timed.
    Assimp::Importer importer;
    // GenNormals makes normals only for meshes that came without them.
    const aiScene* scene = importer.ReadFile(FigureObj(), aiProcess_Triangulate | aiProcess_GenNormals);
    if (!scene || scene->mNumMeshes == 0) {
        state.SkipWithError("assimp did not read the figure");
        return;
    }
    // Kept across iterations: clear() leaves the capacity, so once the vectors have grown to the
    // largest mesh the walk copies without allocating.
    std::vector<float> points, normals, uvs;
    std::vector<unsigned> corners;
    for (auto _ : state) {
        long meshes = 0;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
            const aiMesh* mesh = scene->mMeshes[m];
            points.clear(), normals.clear(), uvs.clear(), corners.clear();
            for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
                const aiVector3D& p = mesh->mVertices[v];
                points.insert(points.end(), {p.x, p.y, p.z});
                if (mesh->mNormals) {
                    const aiVector3D& n = mesh->mNormals[v];
                    normals.insert(normals.end(), {n.x, n.y, n.z});
                }
                // A mesh without a first texture channel has a null pointer here, and its uvs stay
                // empty. Assimp stores three components per coordinate; only the first two are
                // copied.
                if (mesh->mTextureCoords[0]) {
                    const aiVector3D& t = mesh->mTextureCoords[0][v];
                    uvs.insert(uvs.end(), {t.x, t.y});
                }
            }
            for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
                const aiFace& face = mesh->mFaces[f];
                // Uses the face's own index count, since triangulation leaves point and line faces
                // with one or two corners.
                corners.insert(corners.end(), face.mIndices, face.mIndices + face.mNumIndices);
            }
            benchmark::DoNotOptimize(points.data());
            benchmark::DoNotOptimize(corners.data());
            ++meshes;
        }
        benchmark::DoNotOptimize(meshes);
    }
}
BENCHMARK(BM_AssimpWalkLoadedScene)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // Each entry names our benchmark first and its assimp peer second, spelled as the functions
    // registered above; a renamed benchmark has to be renamed here too.
    return bench::RunWithRatios(
        argc, argv,
        {{"BM_OursReadFigureObj", "BM_AssimpReadFigureObj",
          "reading the figure's OBJ, ours vs assimp's import", false},
         {"BM_OursEnumerateGeometries", "BM_AssimpWalkLoadedScene",
          "handing out loaded meshes: our scene's enumeration vs a walk of assimp's scene", false}});
}
