// RenderTriangles of 100,352 lit triangles (a 225 x 225 grid, shared vertices, light-cache mode 0)
// through the render context's Gouraud decoder into a 1 x 1 bucket, beside OSMesa's
// glDrawElements of the same triangles with GL lighting into a 1 x 1 viewport: both transform,
// light and set up every triangle (culling off on both sides) and skip almost all pixel work. Each iteration includes
// the vertex transform. The allocations counter reads the platform heap's hook during the draws
// (0 expected).
// Instruction counts: tools/callgrind -- build/bin/draw3d_bench --benchmark_min_time=0, then
// callgrind_annotate --inclusive=yes and the lines of DrawOurs and DrawOSMesa.
#include "PlatformBasics/PB_3d/PB_Context3d.h"
#include "PlatformBasics/PB_Core/PB_Memory.h"
#include "bench/grid_mesh.h"
#include "bench/peer_ratio.h"

#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace {

constexpr int kGrid = 225;

struct Mesh : BenchGridMesh {
    Mesh() : BenchGridMesh(kGrid) {}
};

int64_t gAllocations = 0;
void CountAllocation(unsigned long)
{
    ++gAllocations;
}

// Camera 3 units back; x and y scaled so the mesh lands inside the one pixel.
const float kCamera[16] = {0.2f, 0, 0, 0, 0, 0.2f, 0, 0, 0, 0, 0, 1, 0.5f, 0.5f, 0, 3};

__attribute__((noinline)) void DrawOurs(CPB_Context3d& c, const Mesh& m)
{
    c.TransformVertices(const_cast<float*>(kCamera), CPB_Point3d{1, 1, 1}, CPB_Point3d{0, 0, 0}, 0);
    CPB_Point3d colour{0.8f, 0.6f, 0.4f};
    const PB_AllocHook old = PB_SetAllocHook(CountAllocation);
    c.RenderTriangles(m.triangles.data(), unsigned(m.triangles.size()), &colour);
    PB_SetAllocHook(old);
}

void BM_RenderTriangles(benchmark::State& state)
{
    Mesh m;
    std::vector<uint32_t> pixel(1);
    CPB_PixelBucket bucket;
    bucket.Set(pixel.data(), 4, 1, 1, 32, true);
    CPB_Context3d c;
    c.AttachBucket(bucket);
    c.AllocInternalZBuffer();
    c.SetVerticesArray(m.vertices.data(), 3, unsigned(m.vertices.size()));
    c.SetNormalsArray(m.normals.data(), 3, unsigned(m.normals.size()));
    CPB_Matrix3d identity{};
    identity.m[0] = identity.m[4] = identity.m[8] = 1.0f;
    c.TransformLights(&identity);
    c.SetViewDirection(CPB_Point3d{0, 0, 1});
    c.SetRenderMode(IPB_Context3d::kRenderGouraud);
    c.SetBackFaceCulling(0);  // every triangle is lit and set up, as on the peer's side
    DrawOurs(c, m);           // sizes the work arrays and the back-face bits
    gAllocations = 0;
    for (auto _ : state) {
        DrawOurs(c, m);
        benchmark::DoNotOptimize(pixel.data());
    }
    state.counters["allocations"] = double(gAllocations);

    state.SetItemsProcessed(state.iterations() * int64_t(m.triangles.size() / 3));
}

__attribute__((noinline)) void DrawOSMesa(const Mesh& m)
{
    glDrawElements(GL_TRIANGLES, GLsizei(m.triangles.size()), GL_UNSIGNED_INT, m.triangles.data());
    glFinish();
}

void BM_OSMesaDrawElements(benchmark::State& state)
{
    Mesh m;
    OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
    std::vector<uint32_t> pixel(1);
    if (!ctx || !OSMesaMakeCurrent(ctx, pixel.data(), GL_UNSIGNED_BYTE, 1, 1)) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    glViewport(0, 0, 1, 1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.125, 0.125, -0.125, 0.125, 0.125, 16);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -3);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const GLfloat direction[4] = {1, 1, -1, 0}, diffuse[4] = {0.9f, 0.9f, 0.9f, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    const GLfloat material[4] = {0.8f, 0.6f, 0.4f, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, material);
    glShadeModel(GL_SMOOTH);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, m.vertices.data());
    glNormalPointer(GL_FLOAT, 0, m.normals.data());
    DrawOSMesa(m);
    for (auto _ : state) {
        DrawOSMesa(m);
        benchmark::DoNotOptimize(pixel.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(m.triangles.size() / 3));
    OSMesaDestroyContext(ctx);
}

}  // namespace

BENCHMARK(BM_RenderTriangles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OSMesaDrawElements)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv, {{"BM_RenderTriangles", "BM_OSMesaDrawElements", "100,352 lit triangles set up"}});
}
