#include "raytrace/QR_Displace.h"

#include "raytrace/QR_Lights.h"
#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_OcclusionNodes.h"
#include "tests/raytrace/qr_caches.h"
#include "tests/raytrace/qr_shader_support.h"
#include "tests/raytrace/qr_test_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <new>
#include <vector>

namespace {

// A 4 x 3 grid in the object's z = 0 plane, u along x and v along y.
struct FlatGrid {
    std::unique_ptr<QR_World> world = qrtest::OrthographicWorld();
    QR_Grid grid{4, 3, nullptr};
    std::vector<QR_CV> cvs = std::vector<QR_CV>(12);
    QR_Object object{};

    FlatGrid()
    {
        QR_InitObject(world.get(), &object);
        object.grids = &grid;
        object.motionSamples = 1;
        grid.cv = cvs.data();
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 4; ++i) {
                cvs[j * 4 + i].P[0] = static_cast<float>(i);
                cvs[j * 4 + i].P[1] = static_cast<float>(j) * 2;
            }
        }
    }
    ~FlatGrid() { object.grids = nullptr; }
};

TEST(QR_Displace, GeometricNormalsOfAPlaneInWorldSpace)
{
    FlatGrid flat;
    QR_World* w = flat.world.get();
    EXPECT_EQ(QR_render_calculateGeometricNormals(w, &w->privateGlobals, &flat.object, flat.cvs.data()), 0);
    // (V1 - V2) x (V0 - V3) for u along x and v along y points down z.
    for (const QR_CV& cv : flat.cvs) {
        EXPECT_FLOAT_EQ(cv.Ng[0], 0);
        EXPECT_FLOAT_EQ(cv.Ng[1], 0);
        EXPECT_FLOAT_EQ(cv.Ng[2], -1);
    }
    // Turned a quarter about x by the object's transform: the normal turns with it.
    const int turned = QR_objects_newAttribute(w, 0, &flat.object);
    QR_Attribute* a = w->attributes->array.At(static_cast<unsigned long>(turned));
    QR_matrix_build4x4RotationMatrix(90, 0, 0, a->objectToWorld.matrices[0]);
    QR_point3 down = {0, 0, -1};
    QR_matrix_multVect3x4(&down, a->objectToWorld.matrices[0]);
    QR_render_calculateGeometricNormals(w, &w->privateGlobals, &flat.object, flat.cvs.data());
    for (const QR_CV& cv : flat.cvs) {
        EXPECT_NEAR(cv.Ng[0], down.x, 1e-6);
        EXPECT_NEAR(cv.Ng[1], down.y, 1e-6);
        EXPECT_NEAR(cv.Ng[2], down.z, 1e-6);
    }
}

TEST(QR_Displace, DegenerateQuadsRepeatTheNormalBefore)
{
    FlatGrid flat;
    QR_World* w = flat.world.get();
    // The first quad collapsed to a point: nothing computed before it gives (0, 1, 0).
    for (int k : {0, 1, 4, 5}) {
        flat.cvs[static_cast<size_t>(k)].P[0] = flat.cvs[static_cast<size_t>(k)].P[1] = 0;
    }
    QR_render_calculateGeometricNormals(w, &w->privateGlobals, &flat.object, flat.cvs.data());
    EXPECT_FLOAT_EQ(flat.cvs[0].Ng[1], 1);
    EXPECT_FLOAT_EQ(flat.cvs[0].Ng[2], 0);

    // The last quad of row 0 collapsed: columns 2 and 3 repeat column 1's tilted normal.
    FlatGrid tilted;
    for (int k : {2, 3, 6, 7}) {
        QR_CV& cv = tilted.cvs[static_cast<size_t>(k)];
        cv.P[0] = cv.P[1] = cv.P[2] = 5;
    }
    tilted.cvs[1].P[2] = 1;
    QR_World* tw = tilted.world.get();
    QR_render_calculateGeometricNormals(tw, &tw->privateGlobals, &tilted.object, tilted.cvs.data());
    EXPECT_GT(std::fabs(tilted.cvs[1].Ng[0]), 0.1f);
    for (int k : {2, 3}) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(tilted.cvs[static_cast<size_t>(k)].Ng[c], tilted.cvs[1].Ng[c]) << k;
        }
    }

    // A grid of one column has no quad at all.
    flat.grid.uSize = 1;
    flat.grid.vSize = 3;
    QR_render_calculateGeometricNormals(w, &w->privateGlobals, &flat.object, flat.cvs.data());
    EXPECT_FLOAT_EQ(flat.cvs[2].Ng[1], 1);
}

}  // namespace

namespace {

// ---- Displacement, bump and shading through a test shader ----

// The test surface: a flat colour, an identifier and a custom output.
QR_rgbColor TestShader(QR_World* world, SMP_node*, int)
{
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    g.Ci = {0.25f, 0.5f, 0.75f};
    g.Oi = {1, 1, 1};
    g.objectIdOut = 42;
    g.customOutputs[0] = {1, 2, 3};
    return g.Ci;
}

// Displacement: the root moves P by 10 x 0.01 along N.
QR_rgbColor PushOut(QR_World*, SMP_node*, int)
{
    return {0.01f, 0.01f, 0.01f};
}

// Bump: the same push less a ripple in x, so the normals bend (the grids face -z).
QR_rgbColor Ripple(QR_World* world, SMP_node*, int)
{
    const float x = world->privateGlobals.globals.P.x;
    const float h = 0.01f - 0.005f * x * x;
    return {h, h, h};
}

// Displacement growing with x: P moves by 10 x 0.05 x = 0.5 x along N.
QR_rgbColor Tilt(QR_World* world, SMP_node*, int)
{
    const float h = 0.05f * world->privateGlobals.globals.P.x;
    return {h, h, h};
}

QR_rgbColor Fog(QR_World*, SMP_node*, int output)
{
    return {output == -1 ? 0.5f : 0.0f, 0.5f, 0.5f};
}

// A surface whose shading runs out of memory at its fifth call.
int gShadingCalls = 0;
QR_rgbColor OutOfMemoryAtTheFifth(QR_World*, SMP_node*, int)
{
    if (++gShadingCalls == 5) {
        throw std::bad_alloc();
    }
    return {0.5f, 0.5f, 0.5f};
}

// A material root over the test surface, its "Displacement" and "Bump" linked or unlinked.
struct TestShaderTree : qrtest::RootedShader {
    TestShaderTree(bool displacement, bool bump)
        : RootedShader(TestShader, bump ? Ripple : nullptr, displacement ? PushOut : nullptr)
    {
        if (!bump) {
            inputs[2].nodeIndex = 7;  // beyond the tree: a constant the core takes as unlinked
        }
    }
};

struct ShadedGrid {
    qrtest::OwnedWorld world = qrtest::Owned(qrtest::OrthographicWorld());
    QR_Object* object = nullptr;

    // nu x nv vertices at (i, j, 1) facing the eye at negative z; `samples` equal samples.
    ShadedGrid(int nu, int nv, int samples = 1)
    {
        QR_World* w = world.get();
        object = qrtest::GridObject(w, samples, nu, nv, [&](QR_CV& cv, int i, int j, int) {
            cv.P[0] = static_cast<float>(i);
            cv.P[1] = static_cast<float>(j);
            cv.P[2] = 1;
            cv.N[2] = -1;
            cv.s = static_cast<float>(i) / (nu - 1);
            cv.t = static_cast<float>(j) / (nv - 1);
            cv.shaded = true;
        });
        w->privateGlobals.globals.E = {0, 0, -10};
        w->privateGlobals.renderStarted = true;
        w->allowDisplacement = true;
    }
    QR_World* w() const { return world.get(); }
    QR_CV& cv(int i) const { return object->grids[0].cv[i]; }
    void Use(TestShaderTree& tree) const { world->attributes->array.At(0)->surface = tree.tree(); }
    ~ShadedGrid() { world->attributes->array.At(0)->surface = {0, 0, nullptr}; }
};

TEST(QR_Displace, ATwoByTwoGridTakesItsQuadsNormal)
{
    ShadedGrid grid(2, 2);
    grid.cv(3).P[2] = 2;  // a tilted quad
    QR_render_calculateGeometricNormals(grid.w(), &grid.w()->privateGlobals, grid.object,
                                        grid.object->grids[0].cv);
    for (int v = 1; v < 4; ++v) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(grid.cv(v).Ng[c], grid.cv(0).Ng[c]);
        }
    }
    EXPECT_GT(std::fabs(grid.cv(0).Ng[0]), 0.1f);
}

TEST(QR_Displace, DisplacementMovesPositionsAndNormals)
{
    {
        // Not allowed: positions stay, normals become the geometric ones (faceted).
        ShadedGrid grid(3, 3);
        TestShaderTree tree(true, false);
        grid.Use(tree);
        grid.w()->allowDisplacement = false;
        grid.cv(4).N[0] = 0.5f;
        ASSERT_EQ(QR_render_displace(grid.w(), &grid.w()->privateGlobals, grid.object), 0);
        for (int v = 0; v < 9; ++v) {
            EXPECT_EQ(grid.cv(v).P[2], 1);
            EXPECT_FALSE(grid.cv(v).shaded);
            EXPECT_EQ(grid.cv(v).N[0], grid.cv(v).Ng[0]);
            EXPECT_EQ(grid.cv(v).N[2], -1);
        }
    }
    {
        ShadedGrid grid(3, 3, 2);
        TestShaderTree tree(true, false);
        grid.Use(tree);
        ASSERT_EQ(QR_render_displace(grid.w(), &grid.w()->privateGlobals, grid.object), 0);
        for (int v = 0; v < 9; ++v) {
            EXPECT_FLOAT_EQ(grid.cv(v).P[2], 0.9f);
            EXPECT_FLOAT_EQ(grid.cv(v).displacement[2], 0.1f);  // old minus new, world space
            EXPECT_EQ(grid.cv(v).NgUndisplaced[2], -1);
            EXPECT_FLOAT_EQ(grid.cv(v).raster[2], 0.9f);     // projected again
            EXPECT_EQ(grid.object->grids[1].cv[v].P[2], 1);  // the later sample keeps its place
        }
    }
    {
        // Own normals turn with the surface. The grid faces -z with normals (0, 0, -1); pushed by
        // 0.5 x along them it becomes the plane z = 1 - 0.5 x, whose normal on that side is
        // (-1, 0, -2) / sqrt 5. With normals equal to the old geometric ones, N follows Ng exactly.
        ShadedGrid grid(3, 3);
        TestShaderTree tree(true, false);
        tree.nodes[3].evaluator = Tilt;
        grid.Use(tree);
        grid.object->flags |= QR_OBJECT_VERTEX_NORMALS;
        ASSERT_EQ(QR_render_displace(grid.w(), &grid.w()->privateGlobals, grid.object), 0);
        for (int v = 0; v < 9; ++v) {
            EXPECT_NEAR(grid.cv(v).P[2], 1 - 0.5f * grid.cv(v).P[0], 1e-5) << v;
            EXPECT_NEAR(grid.cv(v).N[0], -0.4472, 1e-4) << v;
            EXPECT_NEAR(grid.cv(v).N[1], 0, 1e-4) << v;
            EXPECT_NEAR(grid.cv(v).N[2], -0.8944, 1e-4) << v;
        }
    }
}

TEST(QR_Displace, TheBumpPassBendsNormalsWithoutMovingTheGrid)
{
    ShadedGrid grid(4, 4);
    TestShaderTree tree(false, true);
    grid.Use(tree);
    ASSERT_EQ(QR_render_displace(grid.w(), &grid.w()->privateGlobals, grid.object), 0);
    for (int v = 0; v < 16; ++v) {
        EXPECT_EQ(grid.cv(v).P[2], 1);
        EXPECT_EQ(grid.cv(v).Ng[2], -1);
    }
    EXPECT_GT(std::fabs(grid.cv(5).N[0]), 0.01f);  // the ripple tilts the normals
    EXPECT_FLOAT_EQ(grid.cv(5).N[0], grid.w()->privateGlobals.scratchGrid[5].Ng[0]);

    // Own normals equal to the geometric ones tilt the same way as the bumped grid's normals.
    ShadedGrid own(4, 4);
    own.Use(tree);
    own.object->flags |= QR_OBJECT_VERTEX_NORMALS;
    ASSERT_EQ(QR_render_displace(own.w(), &own.w()->privateGlobals, own.object), 0);
    for (int v : {5, 6, 9, 10}) {
        const float* bumped = own.w()->privateGlobals.scratchGrid[v].Ng;
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(own.cv(v).N[c], bumped[c], 1e-5) << v << " " << c;
        }
    }
}

TEST(QR_Displace, ShadingGlobalsOfAVertex)
{
    ShadedGrid grid(3, 3);
    QR_World* w = grid.w();
    QR_ShadingGlobals& g = w->privateGlobals.globals;
    QR_render_calculateGeometricNormals(w, &w->privateGlobals, grid.object, grid.object->grids[0].cv);
    // An inner vertex: forward neighbours.
    ASSERT_EQ(QR_render_setupGlobals(w, grid.object, 4), 0);
    EXPECT_FLOAT_EQ(g.P.x, 1);
    EXPECT_DOUBLE_EQ(g.du, 1 / 3.0);
    EXPECT_FLOAT_EQ(g.dPdu.x, 3);  // one unit over du = 1/3
    EXPECT_FLOAT_EQ(g.dPdv.y, 3);
    EXPECT_NEAR(g.ds, 0.5, 1e-6);
    EXPECT_NEAR(g.dt, 0.5, 1e-6);
    EXPECT_EQ(g.Ng.z, -1);  // facing along N
    const QR_point3 inner = g.tangent;
    EXPECT_GT(std::fabs(inner.x) + std::fabs(inner.y), 0.5f);
    // The last column and row: mirrored neighbours give the same steps and tangent.
    ASSERT_EQ(QR_render_setupGlobals(w, grid.object, 8), 0);
    EXPECT_FLOAT_EQ(g.dPdu.x, 3);
    EXPECT_FLOAT_EQ(g.dPdv.y, 3);
    EXPECT_NEAR(g.ds, 0.5, 1e-6);
    EXPECT_NEAR(g.dt, 0.5, 1e-6);
    EXPECT_NEAR(g.tangent.x, inner.x, 1e-6);
    EXPECT_NEAR(g.tangent.y, inner.y, 1e-6);
    // Viewed from the eye at (0, 0, -10).
    EXPECT_NEAR(g.I.z, 11 / std::sqrt(4 + 4 + 121.0f), 1e-6);
    // Constant texture coordinates.
    grid.object->hasStref = 1;
    grid.object->stref[0] = 0.3f;
    grid.object->stref[1] = 0.6f;
    QR_render_setupGlobals(w, grid.object, 4);
    EXPECT_EQ(g.s, 0.3f);
    EXPECT_EQ(g.t, 0.6f);
    EXPECT_EQ(g.u, 0.5f);
    EXPECT_EQ(g.ds, 0.001);
    EXPECT_EQ(g.dt, 0.001);
}

TEST(QR_Displace, ShadingAVertex)
{
    {
        // No surface shader: the built-in look under one light along N.
        ShadedGrid grid(2, 2);
        QR_World* w = grid.w();
        w->attributes->array.At(0)->theColor = {0.2f, 0.4f, 0.6f};
        w->privateGlobals.globals.E = {0, 0, -1e6f};  // looking straight along z
        const QR_point3 behindEye = {0, 0, -1}, origin = {0, 0, 0};
        const QR_rgbColor white = {1, 1, 1};
        const int light = QR_RiLightSource(w, "pointlight", "from", &behindEye, "lightcolor", &white,
                                           static_cast<char*>(nullptr));
        ASSERT_GE(light, 0);
        w->lights[light].to = origin;
        w->lights[light].params_i[3] = 1;  // parallel rays: a distant light along -z
        QR_render_calculateGeometricNormals(w, &w->privateGlobals, grid.object, grid.object->grids[0].cv);
        const QR_rgbColor c = QR_render_shade(w, grid.object, 0, -1);
        EXPECT_NEAR(c.r, 0.2f + 1, 1e-4);
        EXPECT_NEAR(c.b, 0.6f + 1, 1e-4);
        EXPECT_TRUE(grid.cv(0).shaded);
        EXPECT_EQ(grid.cv(0).Oi[1], 1);
        // A light from behind gives neither diffuse nor highlight.
        w->lights[light].from = {0, 0, 1};
        w->privateGlobals.lightsDirty = 1;
        EXPECT_NEAR(QR_render_shade(w, grid.object, 1, -1).g, 0, 1e-6);
    }
    {
        // A surface shader's colour, identifier and custom output; the atmosphere replaces Ci.
        ShadedGrid grid(2, 2);
        TestShaderTree tree(false, false);
        grid.Use(tree);
        QR_World* w = grid.w();
        const QR_CV before = grid.cv(2);
        QR_rgbColor c = QR_render_shade(w, grid.object, 2, -1);
        EXPECT_EQ(c.g, 0.5f);
        EXPECT_EQ(grid.cv(2).surfaceTag, 42);
        EXPECT_EQ(grid.cv(2).customOutputs[0][1], 2);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(grid.cv(2).Pref[k], before.Pref[k]) << "the reference position stays";
            EXPECT_EQ(grid.cv(2).displacement[k], before.displacement[k]);
        }
        SMP_node fog = {};
        fog.numNodes = 1;
        fog.nodes = &fog;
        fog.evaluator = Fog;
        w->atmosphere = {1, 0, &fog};
        c = QR_render_shade(w, grid.object, 2, -1);
        EXPECT_EQ(c.r, 0.5f);
        EXPECT_EQ(grid.cv(2).Ci[0], 0.5f);
        w->atmosphere = {0, 0, nullptr};
    }
    {
        // A finished and released object: black and clear, marked shaded.
        ShadedGrid grid(2, 2);
        grid.cv(0).Ci[0] = grid.cv(0).Oi[0] = 1;
        grid.cv(0).shaded = false;
        grid.object->flags |= QR_OBJECT_CULLED | QR_OBJECT_CULL_MARK;
        const QR_rgbColor c = QR_render_shade(grid.w(), grid.object, 0, -1);
        EXPECT_EQ(c.r, 0);
        EXPECT_EQ(grid.cv(0).Ci[0], 0);
        EXPECT_EQ(grid.cv(0).Oi[0], 0);
        EXPECT_TRUE(grid.cv(0).shaded);
        EXPECT_EQ(QR_render_displace(grid.w(), &grid.w()->privateGlobals, grid.object), 0);
    }
}

}  // namespace

// Grids shade whole with caches of their own only in a frame whose lights or shaders may ask the
// occlusion or irradiance cache while it is on, never in a pre-pass; afterwards every vertex is
// shaded and the world holds the frame's caches again.
TEST(QR_Displace, GridsShadeWithCachesOfTheirOwnWhereTheFrameAsksACache)
{
    ShadedGrid grid(3, 3);
    QR_World* w = grid.w();
    const qrtest::OcclusionCachePtr occlusion = qrtest::MakeOcclusionCache(0.5f);
    const qrtest::IrradianceCachePtr irradiance = qrtest::MakeIrradianceCache(0.8f);
    const QR_point3 from = {0, 0, -1};
    const int light = QR_RiLightSource(w, "pointlight", "from", &from, static_cast<char*>(nullptr));
    ASSERT_GE(light, 0);
    SMP_node ao{}, gather{};
    ao.evaluator = SMP_shadernode_ambient_occlusion;
    gather.evaluator = SMP_shadernode_gather;
    struct Row {
        const char* what;
        float maxAOError, maxError;
        int prepass;
        SMP_node* node;
        uint8_t lightAO;
        bool whole;
    };
    const Row rows[] = {
        {"nothing asks a cache", 0.5f, 0.8f, 0, nullptr, 0, false},
        {"an occlusion node", 0.5f, 0.8f, 0, &ao, 0, true},
        {"an occlusion node, its cache off", 0, 0.8f, 0, &ao, 0, false},
        {"a gather node", 0, 0.8f, 0, &gather, 0, true},
        {"a gather node, its cache off", 0.5f, 0, 0, &gather, 0, false},
        {"a light's ambient occlusion", 0.5f, 0, 0, nullptr, 1, true},
        {"a pre-pass", 0.5f, 0.8f, 1, &ao, 1, false},
    };
    w->occlusionCache = occlusion.get();
    w->irradianceCache = irradiance.get();
    for (const Row& row : rows) {
        w->maxAOError = row.maxAOError;
        w->maxError = row.maxError;
        w->isPrepass = row.prepass;
        w->lights[light].AO = row.lightAO;
        w->attributes->array.At(0)->surface = {row.node != nullptr ? 1 : 0, 0, row.node};
        EXPECT_EQ(QR_render_gridCaches(w), row.whole) << row.what;
    }
    w->attributes->array.At(0)->surface = {0, 0, nullptr};
    w->isPrepass = 0;
    w->maxAOError = 0.5f;
    w->maxError = 0.8f;
    w->cacheBounds = {{-10, -10, -10}, {10, 10, 10}};
    for (int i = 0; i < 9; ++i) {
        grid.cv(i).shaded = false;
    }
    QR_render_shadeGrid(w, grid.object);
    for (int i = 0; i < 9; ++i) {
        EXPECT_TRUE(grid.cv(i).shaded) << i;
    }
    EXPECT_EQ(w->occlusionCache, occlusion.get());
    EXPECT_EQ(w->irradianceCache, irradiance.get());
    w->occlusionCache = nullptr;
    w->irradianceCache = nullptr;
}

// Shading that runs out of memory inside a grid once left the grid's caches in the world in place
// of the frame's, which the frame's teardown then never freed; the frame's are back, the grid's
// freed (a leak under LeakSanitizer otherwise), and the shortage goes on to the render thread.
TEST(QR_Displace, AGridWhoseShadingRunsOutOfMemoryGivesTheFrameItsCachesBack)
{
    ShadedGrid grid(3, 3);
    QR_World* w = grid.w();
    const qrtest::OcclusionCachePtr occlusion = qrtest::MakeOcclusionCache(0.5f);
    const qrtest::IrradianceCachePtr irradiance = qrtest::MakeIrradianceCache(0.8f);
    w->occlusionCache = occlusion.get();
    w->irradianceCache = irradiance.get();
    w->maxAOError = 0.5f;
    w->maxError = 0.8f;
    w->cacheBounds = {{-10, -10, -10}, {10, 10, 10}};
    qrtest::RootedShader failing(OutOfMemoryAtTheFifth);
    w->attributes->array.At(0)->surface = failing.tree();
    for (int i = 0; i < 9; ++i) {
        grid.cv(i).shaded = false;
    }
    gShadingCalls = 0;
    EXPECT_THROW(QR_render_shadeGrid(w, grid.object), std::bad_alloc);
    EXPECT_EQ(gShadingCalls, 5);
    EXPECT_EQ(w->occlusionCache, occlusion.get());
    EXPECT_EQ(w->irradianceCache, irradiance.get());
    w->occlusionCache = nullptr;
    w->irradianceCache = nullptr;
}
