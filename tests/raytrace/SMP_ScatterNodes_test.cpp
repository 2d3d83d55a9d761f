#include "raytrace/SMP_ScatterNodes.h"

#include "raytrace/QR_LightLoop.h"
#include "raytrace/QR_Lights.h"
#include "raytrace/QR_Sampling.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Registry.h"
#include "tests/raytrace/qr_expect_colour.h"
#include "tests/raytrace/qr_fake_lights.h"
#include "tests/raytrace/qr_ray_scene.h"
#include "tests/raytrace/qr_test_support.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace smp_scatternodes_test {

using qrtest::ExpectColor;
using qrtest::FakeLight;
using qrtest::FakeLights;
using qrtest::Grey;

namespace {

// The shading point at the origin with normal +z, seen from above.
void AtOrigin(QR_World* world)
{
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    g.P = {0, 0, 0};
    g.N = g.Ng = {0, 0, 1};
    g.I = {0, 0, -1};
}

}  // namespace

TEST(SMP_ScatterNodes, Registered)
{
    EXPECT_EQ(SMP_standardEvaluator("scatter"), &SMP_shadernode_scatter);
    EXPECT_EQ(SMP_standardEvaluator("fastscatter"), &SMP_shadernode_fastscatter);
    EXPECT_EQ(SMP_standardEvaluator("skin"), &SMP_shadernode_skin);
}

// One light behind the surface as the eye sees it (d = 1) and one on the viewer's side (d = -1),
// each with its own colours, under every attenuation mode.
TEST(SMP_ScatterNodes, FastscatterWeightsLightsByTheirSide)
{
    const QR_rgbColor K = {0.5f, 1, 2};
    const FakeLight behind = {{0, 0, -1}, {1, 0, 0}, Grey(0), {0, 0, 0.25f}, Grey(1)};
    const FakeLight front = {{0, 0, 1}, {0, 1, 0}, Grey(0), {0, 0, 0.5f}, {1, 0.5f, 1}};
    const struct {
        float mode;
        float behindWeight, frontWeight;
    } cases[] = {{1, 1, 1}, {2, 1, 0.5f}, {3, 1, 0}, {0, 1, 1}, {4, 1, 1}, {2.7f, 1, 0.5f}};
    for (const auto& c : cases) {
        auto world = std::make_unique<QR_World>();
        AtOrigin(world.get());
        FakeLights lights(world.get(), {behind, front});
        qrtest::OneNode node(SMP_shadernode_fastscatter, {K, Grey(c.mode)});
        const QR_rgbColor got = node.Evaluate(world.get());
        // D = sum Cl ClVis w, A = sum ClAmbient ClVis; (D + A) K.
        const QR_rgbColor D = {c.behindWeight, 0.5f * c.frontWeight, 0};
        const QR_rgbColor A = {0, 0, 0.25f + 0.5f};
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        ExpectColor(got, (D.r + A.r) * K.r, (D.g + A.g) * K.g, (D.b + A.b) * K.b);
    }
}

// Fewer than one sample is black; a ray towards the light that meets nothing takes the light at
// P at distance 0 with the exit normal -Nf, so w = Kt = sqrt(Nf.L) and the result is
// Cl ClVis w mix(Color2, Color, w).
TEST(SMP_ScatterNodes, ScatterSamplesAndAnEscapedLight)
{
    auto world = std::make_unique<QR_World>();
    AtOrigin(world.get());
    const QR_point3 L = {0.6f, 0, 0.8f};
    FakeLights lights(world.get(), {{L, {1, 2, 3}, Grey(0), Grey(0), {1, 0.5f, 0.25f}}});
    const QR_rgbColor C1 = {1, 0, 0}, C2 = {0, 0, 1};
    qrtest::OneNode node(SMP_shadernode_scatter, {Grey(1.5f), C1, C2, Grey(1), Grey(0.9f), Grey(0.4644f)});
    ExpectColor(node.Evaluate(world.get()), 0, 0, 0);
    EXPECT_EQ(lights.calls, 0);

    node[4] = Grey(1);
    world->privateGlobals.nodeCacheEnabled = 1;
    const QR_rgbColor got = node.Evaluate(world.get());
    EXPECT_EQ(world->privateGlobals.nodeCacheEnabled, 1);
    const float w = std::sqrt(0.8f);  // fresnel of L against the exit normal -Nf: Kt = sqrt|L.Nf|
    const QR_rgbColor mixed = {(1 - w) * C2.r + w * C1.r, (1 - w) * C2.g + w * C1.g,
                               (1 - w) * C2.b + w * C1.b};
    ExpectColor(got, 1 * 1 * w * mixed.r, 2 * 0.5f * w * mixed.g, 3 * 0.25f * w * mixed.b, 1e-6f);
    // The light was delivered twice: at P and once more at its entry point.
    EXPECT_EQ(lights.delivered, 2);

    // Beyond the editor's 1,000 samples (or past any whole number) the point takes 1,000.
    for (const float samples : {1e30f, 3e9f}) {
        lights.delivered = 0;
        node[4] = Grey(samples);
        const QR_rgbColor many = node.Evaluate(world.get());
        EXPECT_EQ(lights.delivered, 2000);
        EXPECT_TRUE(std::isfinite(many.r));
    }
    node[4] = Grey(std::nanf(""));
    ExpectColor(node.Evaluate(world.get()), 0, 0, 0);
}

// One sample below a surface at z = 2: the ray towards the light enters there, 2 + RayBias away,
// through a face looking at the light: w = exp(-(0 + dist) / 100 / depth).
TEST(SMP_ScatterNodes, ScatterAttenuatesAlongThePathToTheEntryPoint)
{
    qrtest::RayScene scene({{2, 1, {1, 1, 1}, QR_ATTRIBUTE_IN_SHADOWS | QR_ATTRIBUTE_IN_REFLECTIONS}});
    AtOrigin(scene.get());
    FakeLights lights(scene.get(), {{{0, 0, 1}, {1, 1, 1}, Grey(0), Grey(0), Grey(1)}});
    const QR_rgbColor C1 = {1, 0, 0}, C2 = {0, 1, 0};
    for (const float depth : {1.0f, 0.25f}) {
        qrtest::OneNode node(SMP_shadernode_scatter, {Grey(1.5f), C1, C2, Grey(depth), Grey(1), Grey(0.5f)});
        const QR_rgbColor got = node.Evaluate(scene.get());
        const float w = static_cast<float>(std::exp(-2.5 / 100 / depth));
        ExpectColor(got, w * w, w * (1 - w), 0, 1e-5f);
    }
}

// "Eta" 0 sends the samples straight into the surface (T = -Nf); with two samples, sample i at
// P0 + s_i T, s_i = depth ln(xi_i + 1e-5) / 10 from its own jitter value, so the two path lengths
// to the surface above differ and the result is their mean.
TEST(SMP_ScatterNodes, ScatterSamplesSpreadAlongTheRefractedRay)
{
    qrtest::RayScene scene({{2, 1, {1, 1, 1}, QR_ATTRIBUTE_IN_SHADOWS | QR_ATTRIBUTE_IN_REFLECTIONS}});
    AtOrigin(scene.get());
    FakeLights lights(scene.get(), {{{0, 0, 1}, {1, 1, 1}, Grey(0), Grey(0), Grey(1)}});
    const float b = 0.5f, depth = 3;
    qrtest::OneNode node(SMP_shadernode_scatter, {Grey(0), Grey(1), Grey(1), Grey(depth), Grey(2), Grey(b)});
    const QR_rgbColor got = node.Evaluate(scene.get());
    // P0 = (0, 0, -0.5): jitter indexes trunc(-0.5) = 0 (+ i) and trunc(0) = 0.
    double sum = 0;
    for (int i = 0; i < 2; ++i) {
        const double s = depth * std::log(static_cast<double>(QR_noise_jitter1D(i, 0)) + 0.00001) / 10;
        const double z = -b - s;  // Ps = P0 + s (0, 0, -1)
        const double dist = 2 - z;
        sum += std::exp(-(s + dist) / 100 / depth);  // Kt 1: L along the surface's own normal
    }
    EXPECT_NE(QR_noise_jitter1D(0, 0), QR_noise_jitter1D(1, 0));
    EXPECT_NEAR(got.r, sum / 2, 1e-5);
}

float Lobe(QR_point3 A, QR_point3 B, QR_point3 N, double g, double k, double tau)
{
    const double ab = A.x * B.x + A.y * B.y + A.z * B.z;
    const double ca = std::fabs(A.x * N.x + A.y * N.y + A.z * N.z),
                 cb = std::fabs(B.x * N.x + B.y * N.y + B.z * N.z);
    return static_cast<float>((1 - g * g) / std::pow(1 + g * g + 2 * g * ab, 1.5) * k / (ca + cb) *
                              (1 - std::exp(-(1 / ca + 1 / cb) * tau)));
}

TEST(SMP_ScatterNodes, SingleScatterWithoutAsymmetryIsTheLayerTerm)
{
    const QR_point3 A = {0, 0.6f, -0.8f}, B = {0.28f, 0, -0.96f}, N = {0, 0, 1};
    const double cA = 0.8, cB = 0.96, tau = 0.5, k = 0.4;
    EXPECT_NEAR(singleScatter(A, B, N, 0, 0.4f, 0.5f),
                k * (1 - std::exp(-(1 / cA + 1 / cB) * tau)) / (cA + cB), 1e-7);
}

// Skin: the ambient term, the sheen and the three lobes, each switched off in turn; a point facing
// away from its only (real) light keeps "SkinColor" Ka and the ambient term.
TEST(SMP_ScatterNodes, SkinTermsSwitchOffOneByOne)
{
    const QR_rgbColor skin = {0.8f, 0.6f, 0.5f}, sheen = {1, 0.9f, 0.8f};
    const float Ka = 0.25f, thickness = 0.5f, eta = 1.4f;
    const QR_point3 L = {0, 0.6f, 0.8f};
    const FakeLight light = {L, {1, 1, 1}, {2, 2, 2}, {0.1f, 0.2f, 0.3f}, Grey(1)};
    const auto evaluate = [&](float Kd, float Ks) {
        auto world = std::make_unique<QR_World>();
        AtOrigin(world.get());
        world->privateGlobals.globals.I = {0, -0.6f, -0.8f};
        FakeLights lights(world.get(), {light});
        qrtest::OneNode node(SMP_shadernode_skin,
                             {skin, sheen, Grey(Ka), Grey(Kd), Grey(Ks), Grey(thickness), Grey(eta)});
        return node.Evaluate(world.get());
    };
    // The test's own transcription of the per-light part.
    const auto reference = [&](float Kd, float Ks) {
        const double V[3] = {0, 0.6, 0.8}, N[3] = {0, 0, 1}, Ln[3] = {L.x, L.y, L.z};
        const double e = 1 / eta;
        const auto fres = [](double c) {  // c = I.N of the incoming direction: Kr
            return c >= 0 ? 0.0 : 1 - std::sqrt(std::fabs(c));
        };
        const auto smooth = [](double x) {
            const double t = std::clamp(x / 0.5, 0.0, 1.0);
            return t * t * (3 - 2 * t);
        };
        const auto refract = [&](const double* d) {  // of -d at N
            const double in[3] = {-d[0], -d[1], -d[2]};
            const double c = in[2];
            const double k = 1 - e * e * (1 - c * c);
            QR_point3 t = {static_cast<float>(e * in[0]), static_cast<float>(e * in[1]),
                           static_cast<float>(e * in[2] - (e * c + std::sqrt(k)))};
            const float l = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
            return QR_point3{t.x / l, t.y / l, t.z / l};
        };
        const double Kr = smooth(fres(-V[2])), Kt = 1 - Kr;
        const double Kr2 = smooth(fres(-Ln[2])), Kt2 = 1 - Kr2;
        double H[3] = {Ln[0] + V[0], Ln[1] + V[1], Ln[2] + V[2]};
        const double hl = std::sqrt(H[0] * H[0] + H[1] * H[1] + H[2] * H[2]);
        const double h = H[2] / hl, l = Ln[2];
        (void)N;
        const QR_point3 T = refract(V), T2 = refract(Ln);
        const double S = Lobe(T, T2, {0, 0, 1}, 0.8, 0.8, thickness) +
                         Lobe(T, T2, {0, 0, 1}, 0.3, 0.5, thickness) +
                         Lobe(T, T2, {0, 0, 1}, 0, 0.4, thickness);
        const double sheenK = 2 * (std::pow(h, 4) * l * Ks * Kr + l * Ks * Kr * 0.2);
        const double subK = S * Kt2 * l * Kt * Kd;
        const float* sc = &skin.r;
        const float* sh = &sheen.r;
        const float* amb = &light.ClAmbient.r;
        QR_rgbColor out;
        float* o = &out.r;
        for (int ch = 0; ch < 3; ++ch) {
            o[ch] = static_cast<float>(sc[ch] * Ka + sc[ch] * Kd * amb[ch] + sheenK * sh[ch] + subK * sc[ch]);
        }
        return out;
    };
    for (const auto& [Kd, Ks] : {std::pair{2.0f, 1.5f}, std::pair{0.0f, 1.5f}, std::pair{2.0f, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << "Kd " << Kd << " Ks " << Ks);
        const QR_rgbColor want = reference(Kd, Ks);
        ExpectColor(evaluate(Kd, Ks), want.r, want.g, want.b, 1e-5f);
    }
    const QR_rgbColor ambientOnly = reference(0, 0);
    ExpectColor(ambientOnly, skin.r * Ka, skin.g * Ka, skin.b * Ka, 1e-7f);

    // A real light behind the surface: the cone loop of the lobes admits nothing.
    qrtest::OwnedWorld world = qrtest::Owned(qrtest::OrthographicWorld());
    const QR_point3 from = {0, 0, -10}, to = {0, 0, 0};
    const float intensity = 1;
    const QR_rgbColor white = {1, 1, 1};
    const int index = QR_RiLightSource(world.get(), "pointnofalloff", "from", &from, "to", &to, "intensity",
                                       &intensity, "lightcolor", &white, static_cast<char*>(nullptr));
    ASSERT_GE(index, 0);
    AtOrigin(world.get());
    world->privateGlobals.lightsDirty = 1;
    QR_rgbColor A = {0, 0, 0};
    while (illuminance(world.get(), {0, 0, 0})) {
        const QR_PrivateGlobals& pg = world->privateGlobals;
        A = {A.r + pg.ClAmbient.r * pg.ClVis.r, A.g + pg.ClAmbient.g * pg.ClVis.g,
             A.b + pg.ClAmbient.b * pg.ClVis.b};
    }
    qrtest::OneNode node(SMP_shadernode_skin,
                         {skin, sheen, Grey(Ka), Grey(2), Grey(1.5f), Grey(thickness), Grey(eta)});
    world->privateGlobals.lightsDirty = 1;
    const QR_rgbColor got = node.Evaluate(world.get());
    ExpectColor(got, skin.r * Ka + skin.r * 2 * A.r, skin.g * Ka + skin.g * 2 * A.g,
                skin.b * Ka + skin.b * 2 * A.b, 1e-6f);
    // The same light in front of the surface adds sheen and lobes.
    world->lights[index].from = {0, 0, 10};
    world->privateGlobals.lightsDirty = 1;
    const QR_rgbColor lit = node.Evaluate(world.get());
    EXPECT_GT(lit.r, got.r + 0.01f);

    // Shadow rays get black without visiting a light.
    world->privateGlobals.globals.shadowRay = 1;
    ExpectColor(node.Evaluate(world.get()), 0, 0, 0);
}

}  // namespace smp_scatternodes_test
