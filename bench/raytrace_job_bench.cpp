// The render job's objects file for 10^5 patch objects of 2 x 2 vertices: written through the
// job's 1 MiB buffer (one write per object), beside the same bytes written by one unbuffered
// fwrite per field. Both files go to a private folder that is removed afterwards.
#include "CXML_Tree/CXML_Tree.h"
#include "raytrace/QR_CV.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RenderJob.h"
#include "raytrace/QR_World.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kObjects = 100000;
constexpr int kSide = 2;

// Both benchmarks read this one set of objects, so they serialize the same data. The constructor
// stops adding at the first failed QR_objects_add, and the destructor removes the objects before
// deleting the folder with whatever was written there.
struct Scene {
    std::unique_ptr<QR_World> world = std::make_unique<QR_World>();
    std::string dir;

    Scene()
    {
        // mkdtemp overwrites the X's in place, so this has to be a writable array rather than a
        // pointer to a literal.
        char pattern[] = "/tmp/raytrace-job-bench-XXXXXX";
        dir = mkdtemp(pattern) != nullptr ? pattern : "";
        QR_World* w = world.get();
        for (int i = 0; i < kObjects; ++i) {
            QR_Object* o = nullptr;
            if (QR_objects_add(w, &o) != 0) {
                break;
            }
            // One motion sample goes with the single grid allocated next; the field-by-field
            // writer relies on this when it reads only grids[0].
            o->motionSamples = 1;
            o->grids = static_cast<QR_Grid*>(QR_platform_calloc(w, 1, sizeof(QR_Grid)));
            o->grids[0] = {kSide, kSide,
                           static_cast<QR_CV*>(QR_platform_calloc(w, kSide * kSide, sizeof(QR_CV)))};
            for (int k = 0; k < kSide * kSide; ++k) {
                // Object 7, for example, gets vertices (7, 0) to (7, 3) in its first two
                // coordinates.
                o->grids[0].cv[k].P[0] = static_cast<float>(i);
                o->grids[0].cv[k].P[1] = static_cast<float>(k);
            }
        }
    }
    ~Scene()
    {
        QR_World* w = world.get();
        // The rising index reaches each object only as long as a removal leaves count and the
        // later slots where they are.
        for (int32_t i = 0; i < w->objects->count; ++i) {
            QR_objects_remove(w, w->objects->array.At(static_cast<unsigned long>(i)));
        }
        // With an error_code, a failed deletion is reported in ec instead of being thrown out of
        // the destructor, which would end the program.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Scene& TheScene()
{
    // Built on the first call and destroyed at normal exit. Both benchmarks call this before their
    // timed loop, so building the objects is not measured.
    static Scene scene;
    return scene;
}

void BM_JobObjectsBuffered(benchmark::State& state)
{
    Scene& scene = TheScene();
    // The output path travels through this shared buffer, because QR_XmlFillObjects is given only
    // the world and the node.
    std::snprintf(sObjFilename, sizeof sObjFilename, "%s/buffered.objs", scene.dir.c_str());
    for (auto _ : state) {
        // A fresh tree per iteration keeps nodes from piling up; building and destroying it counts
        // in the measured time.
        CXML_Tree tree;
        IXML_TreeNode* job = QR_XmlAddChildNode(tree.Root(), "FlarionRender", 0);
        QR_XmlFillObjects(scene.world.get(), job);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

// One fwrite per field into an unbuffered stream: the same layout as the job's writer.
void BM_JobObjectsFieldWrites(benchmark::State& state)
{
    Scene& scene = TheScene();
    const std::string path = scene.dir + "/fields.objs";
    QR_World* w = scene.world.get();
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) {
            state.SkipWithError("no file");
            return;
        }
        // Must come before the first write, since setvbuf is only valid on a stream not yet used.
        std::setvbuf(f, nullptr, _IONBF, 0);
        const int32_t header[2] = {1, 0};
        std::fwrite(&header[0], 4, 1, f);
        std::fwrite(&header[1], 4, 1, f);
        for (int32_t i = 0; i < w->objects->count; ++i) {
            const QR_Object& o = *w->objects->array.At(static_cast<unsigned long>(i));
            const int32_t kind = 5, attribute = static_cast<int32_t>(o.attribute);
            std::fwrite(&o.flags, 4, 1, f);
            std::fwrite(&kind, 4, 1, f);
            std::fwrite(&attribute, 4, 1, f);
            const QR_Grid& g = o.grids[0];
            std::fwrite(&g.uSize, 4, 1, f);
            std::fwrite(&g.vSize, 4, 1, f);
            // Four vertices of QR_CV_BINARY_SIZE / 4 fields each, plus the five fields above, make
            // QR_CV_BINARY_SIZE + 5 fwrite calls per object.
            for (int k = 0; k < g.uSize * g.vSize; ++k) {
                unsigned char bytes[QR_CV_BINARY_SIZE];
                QR_CV_packBinary(&g.cv[k], bytes);
                for (int v = 0; v < QR_CV_BINARY_SIZE / 4; ++v) {
                    std::fwrite(bytes + 4 * v, 4, 1, f);
                }
            }
        }
        std::fclose(f);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

}  // namespace

BENCHMARK(BM_JobObjectsBuffered)->Unit(benchmark::kMillisecond);
// Iterations(1) fixes a single pass over the objects in place of the library's own choice of
// repeat count.
BENCHMARK(BM_JobObjectsFieldWrites)->Unit(benchmark::kMillisecond)->Iterations(1);
