#include "raytrace/SMP_RayNodes.h"

#include "raytrace/QRAX_Triangle.h"
#include "raytrace/QR_Sampling.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Registry.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/raytrace/qr_expect_colour.h"
#include "tests/raytrace/qr_fake_lights.h"
#include "tests/raytrace/qr_mirror_sphere_scene.h"
#include "tests/raytrace/qr_ray_scene.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using qrtest::ExpectColor;
using qrtest::Grey;

namespace {

constexpr uint8_t kOpaque = QR_ATTRIBUTE_IN_SHADOWS | QR_ATTRIBUTE_IN_REFLECTIONS;
constexpr double kDegrees = M_PI / 180;

// A hit's colour telling where it was and in what medium: (P.x, P.y, currentIor).
QR_rgbColor WhereAndMedium(QR_World* world, SMP_node*, int32_t)
{
    ++qrtest::shaded;
    const QR_ShadingGlobals& g = world->privateGlobals.globals;
    return {g.P.x, g.P.y, g.refractionIndex};
}

// Gives surface i of the scene the WhereAndMedium material.
struct PositionMaterial {
    qrtest::RootedShader shader{WhereAndMedium};
    QR_World* world;
    unsigned long index;
    PositionMaterial(QR_World* w, unsigned long i) : world(w), index(i)
    {
        world->attributes->array.At(index)->surface = shader.tree();
    }
    ~PositionMaterial() { world->attributes->array.At(index)->surface = {}; }
};

// The shading point at the origin with normal +z, seen along the unit I from an eye 10 away.
void Shade(QR_World* world, QR_point3 I, QR_point3 N = {0, 0, 1})
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_ShadingGlobals& g = pg.globals;
    g.P = {0, 0, 0};
    g.N = g.Ng = N;
    g.I = I;
    g.E = {-10 * I.x, -10 * I.y, -10 * I.z};
    g.dPdu = {1, 0, 0};
    g.dPdv = {0, 1, 0};
    g.dNdu = g.dNdv = {0, 0, 0};
    g.uStep = g.vStep = 0.01;
    g.screen = {100, 50, 1};
    g.refractionIndex = 1;
    g.Oi = {0.25f, 0.5f, 0.75f};
    pg.nodeCacheEnabled = 1;
    pg.rayDepth = 0;
    world->superSampleRays = false;
    world->jitterSet = 1;
    world->jitterIndexScale = 2;
}

QR_point3 Incident(double degrees)
{
    return {static_cast<float>(std::sin(degrees * kDegrees)), 0,
            static_cast<float>(-std::cos(degrees * kDegrees))};
}

struct Reflect : qrtest::OneNode {
    Reflect()
        : OneNode(SMP_shadernode_raytrace_reflect, {{0.1f, 0.2f, 0.3f}, Grey(0.2f), Grey(0), Grey(0.3f)})
    {}
};
struct Refract : qrtest::OneNode {
    Refract()
        : OneNode(SMP_shadernode_raytrace_refract,
                  {{0.1f, 0.2f, 0.3f}, Grey(1.2f), Grey(0.2f), Grey(0), Grey(0.85f)})
    {}
};
struct Fresnel : qrtest::OneNode {
    Fresnel()
        : OneNode(SMP_shadernode_raytrace_fresnel, {{0.1f, 0.2f, 0.3f}, Grey(1.2f), Grey(0.2f), Grey(0)})
    {}
};

// x where a ray from o along unit d meets the plane z = h.
double HitX(double ox, double oz, double dx, double dz, double h)
{
    return ox + (h - oz) / dz * dx;
}

}  // namespace

TEST(SMP_RayNodes, Registered)
{
    EXPECT_EQ(SMP_standardEvaluator("reflect"), &SMP_shadernode_raytrace_reflect);
    EXPECT_EQ(SMP_standardEvaluator("refract"), &SMP_shadernode_raytrace_refract);
    EXPECT_EQ(SMP_standardEvaluator("fresnel"), &SMP_shadernode_raytrace_fresnel);
}

// Shadow rays and switched-off ray nodes are black; without an accelerator or primitives reflect
// and refract show "Background" untraced, and fresnel traces nothing and gives Kr B + Kt B = B.
TEST(SMP_RayNodes, GuardsAndNothingToTrace)
{
    qrtest::RayScene scene({{5, 1, {1, 0, 0}, kOpaque}, {-5, 1, {0, 1, 0}, kOpaque}});
    const QR_point3 I = Incident(30);
    for (int mode = 0; mode < 2; ++mode) {
        Shade(scene.get(), I);
        if (mode == 0) {
            scene->privateGlobals.globals.shadowRay = 1;
        } else {
            scene->raytracedNodesOn = false;
        }
        Reflect reflect;
        Refract refract;
        Fresnel fresnel;
        qrtest::shaded = 0;
        ExpectColor(reflect.Evaluate(scene.get()), 0, 0, 0);
        ExpectColor(refract.Evaluate(scene.get()), 0, 0, 0);
        ExpectColor(fresnel.Evaluate(scene.get()), 0, 0, 0);
        EXPECT_EQ(qrtest::shaded, 0);
        scene->privateGlobals.globals.shadowRay = 0;
        scene->raytracedNodesOn = true;
    }
    for (int mode = 0; mode < 2; ++mode) {
        Shade(scene.get(), I);
        const int32_t count = scene->primitiveCount;
        if (mode == 0) {
            scene->rayAccelerator = 0;
        } else {
            scene->primitiveCount = 0;
        }
        Reflect reflect;
        Refract refract;
        Fresnel fresnel;
        qrtest::shaded = 0;
        ExpectColor(reflect.Evaluate(scene.get()), 0.1f, 0.2f, 0.3f);
        ExpectColor(refract.Evaluate(scene.get()), 0.1f, 0.2f, 0.3f);
        EXPECT_EQ(qrtest::shaded, 0);
        if (mode == 1) {
            ExpectColor(fresnel.Evaluate(scene.get()), 0.1f, 0.2f, 0.3f, 1e-6f);
            EXPECT_EQ(qrtest::shaded, 0);
        }
        scene->rayAccelerator = 3;
        scene->primitiveCount = count;
    }
}

// Rays that meet nothing show "Background": a triangle far to the side is all the scene has.
TEST(SMP_RayNodes, MissesShowTheBackground)
{
    const QRAX_Vector3 a{50, 50, 0}, b{60, 50, 0}, c{50, 60, 0}, up{0, 0, 1};
    qrtest::RayScene scene(
        std::vector<QRAX_Triangle>{{a, b, c, {0, 0}, {1, 0}, {0, 1}, up, up, up, a, b, c, 0, 1}}, {1, 1, 1});
    Shade(scene.get(), Incident(20));
    Reflect reflect;
    Refract refract;
    Fresnel fresnel;
    ExpectColor(reflect.Evaluate(scene.get()), 0.1f, 0.2f, 0.3f);
    ExpectColor(refract.Evaluate(scene.get()), 0.1f, 0.2f, 0.3f);
    ExpectColor(fresnel.Evaluate(scene.get()), 0.1f, 0.2f, 0.3f, 1e-6f);
}

// The mirror ray leaves P + RayBias Ng by the law of reflection; the refracted ray leaves P - RayBias
// Ng bent by Snell's law, n1 sin(a) = n2 sin(b); from inside its own object (currentIor equal to
// its index) and under total internal reflection it goes on unbent. The world's state comes back.
TEST(SMP_RayNodes, ReflectionAndSnellsLaw)
{
    qrtest::RayScene scene({{5, 1, {1, 1, 1}, kOpaque}, {-5, 1, {1, 1, 1}, kOpaque}});
    PositionMaterial above(scene.get(), 0), below(scene.get(), 1);
    for (const double angle : {0.0, 10.0, 30.0, 50.0, 55.0}) {
        SCOPED_TRACE(testing::Message() << "incidence " << angle);
        const QR_point3 I = Incident(angle);
        Shade(scene.get(), I);
        scene->rayBias = 0.6f;
        Reflect reflect;
        reflect[3] = Grey(0.5f);
        const QR_rgbColor mirrored = reflect.Evaluate(scene.get());
        EXPECT_NEAR(mirrored.r, HitX(0, 0.5, std::sin(angle * kDegrees), std::cos(angle * kDegrees), 5),
                    2e-4);
        EXPECT_NEAR(mirrored.b, 1, 1e-6);  // currentIor untouched
        EXPECT_FLOAT_EQ(scene->rayBias, 0.6f);
        EXPECT_EQ(scene->privateGlobals.nodeCacheEnabled, 1);
        ExpectColor(scene->privateGlobals.globals.Oi, 0.25f, 0.5f, 0.75f);

        const struct {
            float medium, index;
        } media[] = {{1, 1.5f}, {1, 2.4f}, {1.5f, 1.5f}, {1.33f, 1}};
        for (const auto& m : media) {
            SCOPED_TRACE(testing::Message() << "from " << m.medium << " into " << m.index);
            Shade(scene.get(), I);
            scene->privateGlobals.globals.refractionIndex = m.medium;
            Refract refract;
            refract[1] = Grey(m.index);
            refract[4] = Grey(0);
            const QR_rgbColor seen = refract.Evaluate(scene.get());
            const double ratio = m.medium == m.index ? 1 : m.medium / m.index;
            const double sinB = ratio * std::sin(angle * kDegrees);
            const double b = sinB <= 1 ? std::asin(sinB) : angle * kDegrees;  // beyond: unbent
            EXPECT_NEAR(seen.r, HitX(0, 0, std::sin(b), -std::cos(b), -5), 2e-4);
            EXPECT_NEAR(seen.b, m.index, 1e-6);  // the node's medium while its ray shades
            EXPECT_EQ(scene->privateGlobals.globals.refractionIndex, m.medium);
        }
    }
}

// fresnel: Kr of the mirror ray's colour plus Kt of the refracted one's with the cheap split
// Kt = sqrt(cos a), Kr = 1 - Kt; leaving the object (I.N >= 0) its rays shade in air.
TEST(SMP_RayNodes, FresnelWeightsTheTwoRays)
{
    qrtest::RayScene scene({{5, 1, {1, 0, 0}, kOpaque}, {-5, 1, {0, 1, 0}, kOpaque}});
    for (const double angle : {0.0, 25.0, 45.0, 55.0}) {
        Shade(scene.get(), Incident(angle));
        Fresnel fresnel;
        const QR_rgbColor got = fresnel.Evaluate(scene.get());
        const double Kt = std::sqrt(std::cos(angle * kDegrees)), Kr = 1 - Kt;
        SCOPED_TRACE(testing::Message() << "incidence " << angle);
        ExpectColor(got, static_cast<float>(Kr), static_cast<float>(Kt), 0, 1e-5f);
        EXPECT_EQ(scene->privateGlobals.globals.refractionIndex, 1);
    }
    PositionMaterial above(scene.get(), 0), below(scene.get(), 1);
    // Shaded from inside: N along I. Nf faces the ray, both rays shade with currentIor 1.
    Shade(scene.get(), Incident(0), {0, 0, -1});
    scene->privateGlobals.globals.refractionIndex = 1.2f;
    Fresnel inside;
    const QR_rgbColor got = inside.Evaluate(scene.get());
    EXPECT_NEAR(got.b, 1.0, 1e-6);  // Kr 0 Kt 1, the refracted hit's medium
    EXPECT_EQ(scene->privateGlobals.globals.refractionIndex, 1.2f);
}

// With translucency reflect and fresnel turn their faced normal around (and every node its ray's
// offset), refract keeps its direction.
TEST(SMP_RayNodes, TranslucencyTurnsTheNormals)
{
    qrtest::RayScene scene(
        {{-0.1f, 1, {0, 0, 1}, kOpaque}, {5, 1, {1, 0, 0}, kOpaque}, {-5, 1, {0, 1, 0}, kOpaque}});
    const QR_point3 I = Incident(30);
    Shade(scene.get(), I);
    Reflect reflect;
    ExpectColor(reflect.Evaluate(scene.get()), 1, 0, 0);
    scene->translucency = true;
    ExpectColor(reflect.Evaluate(scene.get()), 0, 0, 1);  // leaves below the near sheet, meets it

    // fresnel's normal faces along I: Kr 0, Kt 1, its ray starts above and meets the top sheet.
    Fresnel fresnel;
    ExpectColor(fresnel.Evaluate(scene.get()), 1, 0, 0, 1e-6f);
    scene->translucency = false;

    PositionMaterial sheet(scene.get(), 0);
    Refract refract;
    refract[1] = Grey(1.5f);
    refract[4] = Grey(0);
    const QR_rgbColor plain = refract.Evaluate(scene.get());
    scene->translucency = true;
    const QR_rgbColor turned = refract.Evaluate(scene.get());
    EXPECT_NEAR(turned.r, plain.r, 1e-6);
    scene->translucency = false;
}

// "Quality" sets the grid of rays: 0.2 gives 2 x 2, 0.25 3 x 3, 1 10 x 10 and 0.05 one
// perturbed ray; fresnel traces two a sample. One ray while supersampling is off or in a
// pre-pass, and supersampling is back on afterwards.
TEST(SMP_RayNodes, QualitySetsTheGridOfRays)
{
    qrtest::RayScene scene({{5, 1, {1, 0, 0}, kOpaque}, {-5, 1, {0, 1, 0}, kOpaque}});
    const struct {
        float quality;
        int rays;
    } cases[] = {{0.2f, 4}, {0.25f, 9}, {1, 100}, {0.05f, 1}, {0.5f, 25}, {2, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality);
        Shade(scene.get(), Incident(20));
        scene->superSampleRays = true;
        Reflect reflect;
        reflect[1] = Grey(c.quality);
        qrtest::shaded = 0;
        reflect.Evaluate(scene.get());
        EXPECT_EQ(qrtest::shaded, c.rays);
        EXPECT_TRUE(scene->superSampleRays);
        Fresnel fresnel;
        fresnel[2] = Grey(c.quality);
        qrtest::shaded = 0;
        fresnel.Evaluate(scene.get());
        EXPECT_EQ(qrtest::shaded, 2 * c.rays);
    }
    Shade(scene.get(), Incident(20));
    scene->superSampleRays = true;
    scene->isPrepass = 1;
    Reflect reflect;
    reflect[1] = Grey(1);
    qrtest::shaded = 0;
    reflect.Evaluate(scene.get());
    EXPECT_EQ(qrtest::shaded, 1);
    scene->isPrepass = 0;
}

// A single mirror ray carries the caller's direction differentials mirrored at the faced normal; a
// supersampled one starts from the footprint's edges over the distance to the eye. (The origin
// differentials move on to each hit, so they are not seen here.)
TEST(SMP_RayNodes, RayDifferentialsOfTheTracedRays)
{
    qrtest::RayScene scene({{5, 1, {1, 0, 0}, kOpaque}});
    Shade(scene.get(), Incident(30));
    QR_PrivateGlobals& pg = scene->privateGlobals;
    pg.rayDDdx = {1, 0, 0.5f};
    pg.rayDDdy = {0, 2, -1};
    pg.rayDifferentialsSet = 0;
    Reflect reflect;
    reflect.Evaluate(scene.get());
    ExpectColor({pg.rayDDdx.x, pg.rayDDdx.y, pg.rayDDdx.z}, 1, 0, -0.5f);
    ExpectColor({pg.rayDDdy.x, pg.rayDDdy.y, pg.rayDDdy.z}, 0, 2, 1);
    EXPECT_EQ(pg.rayDifferentialsSet, 1);

    // Quality 0.2, eu = uStep dPdu = (0.01, 0, 0): the base eu / |P - E| = eu / 10, mirrored (it
    // has no z to turn).
    Shade(scene.get(), Incident(30));
    scene->superSampleRays = true;
    reflect.Evaluate(scene.get());
    ExpectColor({pg.rayDDdx.x, pg.rayDDdx.y, pg.rayDDdx.z}, 0.001f, 0, 0, 1e-8f);
}

// Supersampled mirror rays without diffusion start from the footprint's grid points, each with its
// own view direction; with "Quality" 0.05 and diffusion the one ray is perturbed by D (2 xi - 1).
TEST(SMP_RayNodes, SupersampledRaysStartAcrossTheFootprint)
{
    qrtest::RayScene scene({{5, 1, {1, 1, 1}, kOpaque}});
    PositionMaterial above(scene.get(), 0);
    Shade(scene.get(), Incident(30));
    QR_ShadingGlobals& g = scene->privateGlobals.globals;
    g.dPdu = {100, 0, 0};  // a footprint of 1 x 1
    g.dPdv = {0, 100, 0};
    scene->superSampleRays = true;
    Reflect reflect;
    reflect[3] = Grey(0);
    const QR_rgbColor got = reflect.Evaluate(scene.get());
    double x = 0, y = 0;
    for (const double t : {0.0, 0.5}) {
        for (const double s : {0.0, 0.5}) {
            // Ps = (t, s, 0); the eye at -10 I; the mirror of Ps - E about +z.
            const double ex = -10 * g.I.x, ez = -10 * g.I.z;
            double d[3] = {t - ex, s, -ez};
            const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (double& v : d) {
                v /= l;
            }
            const double k = 5 / -d[2];
            x += t + k * d[0];
            y += s + k * d[1];
        }
    }
    EXPECT_NEAR(got.r, x / 4, 1e-3);
    EXPECT_NEAR(got.g, y / 4, 1e-3);

    Shade(scene.get(), Incident(0));
    scene->superSampleRays = true;
    reflect[1] = Grey(0.05f);
    reflect[2] = Grey(5);  // D 0.5
    const QR_rgbColor blurred = reflect.Evaluate(scene.get());
    const int ja = static_cast<int>(2.0f * 100), jb = static_cast<int>(2.0f * 50);
    const QR_point2 xi = QR_noise_jitter2D(1, ja, jb);
    const float xi3 = QR_noise_jitter1D(jb, ja);
    const double R[3] = {0.5 * (2 * xi.x - 1), 0.5 * (2 * xi.y - 1), 1 + 0.5 * (2 * xi3 - 1)};
    EXPECT_NEAR(blurred.r, 5 * R[0] / R[2], 1e-3);
    EXPECT_NEAR(blurred.g, 5 * R[1] / R[2], 1e-3);
}

namespace {

bool WriteImage(const std::string& path, const char* magic, int channels,
                const std::vector<unsigned char>& data)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    std::fprintf(file, "%s %d %d 255\n", magic, qrsphere::kWidth, qrsphere::kHeight);
    const size_t size = static_cast<size_t>(qrsphere::kWidth * qrsphere::kHeight * channels);
    const bool written = std::fwrite(data.data(), 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

double Rmse(const std::string& a, const std::string& b)
{
    const testtools::ToolResult metric =
        testtools::RunTool({"compare", "-metric", "RMSE", a, b, "null:"}, 60);
    const size_t open = metric.out.find('(');
    EXPECT_NE(open, std::string::npos) << metric.out;
    return open == std::string::npos ? 1 : std::atof(metric.out.c_str() + open + 1);
}

}  // namespace

// One mirror ray per pixel of a sphere over a shining checker floor beside povray's
// "reflection 1" render of the same scene, gamma 1: ImageMagick's RMSE away from the silhouettes,
// where a mask from our depth image (no depth step within two pixels) keeps the pixels.
TEST(SMP_RayNodes, MirrorSphereOverACheckerMatchesPovray)
{
    if (!testtools::HaveTool("povray") || !testtools::HaveTool("compare") ||
        !testtools::HaveTool("composite")) {
        GTEST_SKIP() << "povray or ImageMagick is not installed";
    }
    using qrsphere::kHeight;
    using qrsphere::kWidth;
    TempFolder folder("qr-mirror");
    ASSERT_TRUE(folder.Made());
    ASSERT_TRUE(qrmirror::WritePovray(folder.File("scene.pov")));
    const testtools::ToolResult peer =
        testtools::RunTool({"povray", "+I" + folder.File("scene.pov"), "+O" + folder.File("peer.png"),
                            "+W640", "+H480", "-D", "-A", "File_Gamma=1.0", "+FN", "-GA"},
                           120);
    ASSERT_EQ(peer.status, 0) << peer.out;

    qrmirror::MirrorScene scene;
    std::unique_ptr<QR_World> world = scene.MakeWorld(0, false);
    qrmirror::ReflectNode reflect(0.2f);
    const size_t pixels = static_cast<size_t>(kWidth * kHeight);
    std::vector<unsigned char> ours(pixels * 3);
    std::vector<float> depth(pixels);
    qrmirror::RenderRows(world.get(), reflect, 0, 1, ours.data(), depth.data());
    qrmirror::MirrorScene::Release(world.get());

    std::vector<unsigned char> mask(pixels, 255), masked = ours;
    int kept = 0, mirrored = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float d = depth[static_cast<size_t>(y * kWidth + x)];
            bool smooth = true;
            for (int dy = -2; dy <= 2 && smooth; ++dy) {
                for (int dx = -2; dx <= 2 && smooth; ++dx) {
                    const int xx = std::min(kWidth - 1, std::max(0, x + dx));
                    const int yy = std::min(kHeight - 1, std::max(0, y + dy));
                    const float e = depth[static_cast<size_t>(yy * kWidth + xx)];
                    smooth = (e > 0) == (d > 0) && (e < 0) == (d < 0) &&
                             std::fabs(e - d) <= 0.05f * std::fabs(d) + 1e-6f;
                }
            }
            const size_t at = static_cast<size_t>(y * kWidth + x);
            if (!smooth) {
                mask[at] = 0;
                masked[at * 3] = masked[at * 3 + 1] = masked[at * 3 + 2] = 0;
            } else {
                ++kept;
                mirrored += d < 0 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(mirrored, 10000);  // the sphere's inside is compared
    ASSERT_TRUE(WriteImage(folder.File("ours.ppm"), "P6", 3, ours));
    ASSERT_TRUE(WriteImage(folder.File("ours-masked.ppm"), "P6", 3, masked));
    ASSERT_TRUE(WriteImage(folder.File("mask.pgm"), "P5", 1, mask));
    const testtools::ToolResult composite =
        testtools::RunTool({"composite", "-compose", "Multiply", folder.File("mask.pgm"),
                            folder.File("peer.png"), folder.File("peer-masked.png")},
                           60);
    ASSERT_EQ(composite.status, 0) << composite.out;
    const double whole = Rmse(folder.File("ours.ppm"), folder.File("peer.png"));
    const double away = Rmse(folder.File("ours-masked.ppm"), folder.File("peer-masked.png"));
    std::printf(
        "mirror sphere beside povray: RMSE %.5f away from silhouettes (%d pixels kept), %.5f in all\n", away,
        kept, whole);
    EXPECT_LT(away, 0.03);
}
