/*
 * Checks how light requests become QR_Light records, and that a rendered frame shows the light
 * those records describe. A List gathers names and values, the fixture's Add passes them to
 * QR_RiLightSourceV, and the test reads the resulting record back from w->lights. Further tests
 * cover shadow maps, sky domes, shader lights, area lights, pending attributes and failing
 * allocations. The frame test at the end renders a quad with its own shading function and compares
 * the pixels with light worked out separately from the numbers of the request.
 */
#include "raytrace/QR_Lights.h"

#include "raytrace/QR_Object.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiPolygons.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_Spaces.h"
#include "raytrace/QR_World.h"
#include "tests/common/temp_folder.h"
#include "tests/common/test_seed.h"
#include "tests/raytrace/qr_polygon_frame.h"
#include "tests/raytrace/qr_shader_files.h"
#include "tests/raytrace/qr_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

// Named: the test files build in batches, where file-local names would meet.
namespace lights_test {

// A light shader of one "lamp" node with an intensity and a colour input.
const char kLamp[] =
    "version 2.1\n"
    "shader begin\n"
    "count 1\n"
    "node begin\n"
    "component lamp\n"
    "inputs begin\n"
    "count 2\n"
    "input 1: -1 0 -1 float { 1.000000, 1.000000, 1.000000 } \"Intensity\"\n"
    "input 2: -1 0 -1 color { 1.000000, 1.000000, 1.000000 } \"Color\"\n"
    "inputs end\n"
    "node end\n"
    "shader end\n";

// Stands in as the evaluator when "lamp" is registered. The tests that do so look at the bound
// inputs of the node, so the colour returned here plays no part.
QR_rgbColor Nothing(QR_World*, SMP_node*, int)
{
    return {0, 0, 0};
}

// A parameter list built case by case; values point into storage the list keeps alive.
struct List {
    std::vector<std::string> names;
    std::vector<std::vector<float>> numbers;
    std::vector<std::string> strings;
    std::vector<int32_t> ints;
    std::vector<char*> tokens;
    std::vector<void*> values;
    List()
    {
        // The values hold raw addresses into ints and strings, so those two must not reallocate: a
        // moved int, or a short string stored inside its object, would leave its entry dangling.
        // Past 64 entries of a kind that protection ends.
        names.reserve(64);
        numbers.reserve(64);
        strings.reserve(64);
        ints.reserve(64);
    }
    // Returning the list by reference lets a chain on a temporary go to the fixture's Add, which
    // takes an lvalue. The temporary lives to the end of the full expression, long enough for the
    // request to read its values.
    List& F(const char* name, std::vector<float> v)
    {
        numbers.push_back(std::move(v));
        return Add(name, numbers.back().data());
    }
    List& S(const char* name, const char* text)
    {
        strings.emplace_back(text);
        return Add(name, &strings.back()[0]);
    }
    List& I(const char* name, int32_t v)
    {
        ints.push_back(v);
        return Add(name, &ints.back());
    }
    List& Add(const char* name, void* value)
    {
        names.emplace_back(name);
        // Rebuilt from the names on each call, so the tokens stay right wherever the names lie.
        // The value's address is stored as given: whatever a caller passes directly must outlive
        // the request.
        tokens.clear();
        for (std::string& n : names) {
            tokens.push_back(&n[0]);
        }
        values.push_back(value);
        return *this;
    }
    int n() const { return static_cast<int>(values.size()); }
};

struct QR_Lights : ::testing::Test {
    qrtest::OwnedWorld world = qrtest::Owned(qrtest::OrthographicWorld());
    // Borrowed from world, and declared after it because members are initialised in order of
    // declaration.
    QR_World* w = world.get();
    TempFolder folder{"velmora-lights"};

    void SetUp() override { ASSERT_FALSE(folder.Path().empty()); }
    void TearDown() override
    {
        // Lights go first because a light may still hold a texture slot for its shadow map; the
        // textures follow. The component table exists just in tests that loaded it, hence the
        // check. The world itself is destroyed with the fixture, after this has run.
        QR_lights_release(w);
        QR_pixMap_releaseTextures(w);
        if (w->componentTable != nullptr) {
            SMP_freeShaderComponents(w);
        }
    }
    const QR_Light& Add(const char* name, List& list)
    {
        const int index = QR_RiLightSourceV(w, name, list.n(), list.tokens.data(), list.values.data());
        EXPECT_GE(index, 0);
        // The reference leads into w->lights, which a later request extends and a release drops.
        // The tests therefore finish reading one light before they add the next.
        return w->lights[index];
    }
    std::string LastMessage()
    {
        // errorRingNext is the slot to be written next, so the newest code lies one before it.
        // Adding the ring size first keeps the index from going negative: at 0 it gives the last
        // slot. A negative errorRingNext means that there is no message yet.
        return w->errorRingNext >= 0
                   ? std::to_string(
                         w->errorCodes[(w->errorRingNext + QR_MESSAGE_RING_SIZE - 1) % QR_MESSAGE_RING_SIZE])
                   : "";
    }
    // A one-colour 8-bit pixmap in a new texture slot; its index.
    int UniformTexture(uint8_t r, uint8_t g, uint8_t b)
    {
        auto* map = static_cast<QR_pixMap*>(QR_platform_calloc(w, 1, sizeof(QR_pixMap)));
        map->bounds = QR_Rect{0, 0, 8, 4};
        map->flags = QR_PIXMAP_COLOR;
        EXPECT_EQ(QR_pixMap_createPixMap(w, map, 0), 0);
        // Opaque 0xAARRGGBB: 51, 102, 204 becomes 0xFF3366CC.
        const uint32_t word = 255u << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 8; ++x) {
                // Rows are stepped by rowBytes, not by 8 * 4, so padding at the end of a row does
                // no harm.
                std::memcpy(static_cast<uint8_t*>(map->pixelData) + y * map->rowBytes + x * 4, &word, 4);
            }
        }
        w->texturePixMaps[w->textureCount] = map;
        return w->textureCount++;
    }
};

// M (row-major) times the column (p, 1).
QR_point3 Apply(const float* m, QR_point3 p)
{
    // The translation sits in m[3], m[7] and m[11]. The last row is left out and nothing is
    // divided by w, so this suits the rigid worldToLight matrix but not a projection.
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
            m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

TEST_F(QR_Lights, KindsSetTheirDefaults)
{
    List none;
    const QR_Light& point = Add("pointlight", none);
    EXPECT_EQ(point.params_i[0], -1);
    EXPECT_EQ(point.theColor.r, 0);
    EXPECT_EQ(point.theColor.b, 0);
    EXPECT_EQ(point.originalIntensity, 1);
    EXPECT_EQ(point.isOn, 1);
    EXPECT_EQ(point.params_i[1], -1);
    EXPECT_EQ(point.params_i[2], -1);
    EXPECT_EQ(point.params_i[6], 19);
    EXPECT_FLOAT_EQ(point.ao_bias, 0.01f);
    EXPECT_EQ(point.ao_max_dist, 4);
    EXPECT_EQ(point.ao_samples, 3);
    EXPECT_EQ(point.ao_strength, 1);
    EXPECT_EQ(point.shader.nodes, nullptr);

    const QR_Light& uber = Add("uberlight", none);
    EXPECT_EQ(uber.params_i[0], 3);
    EXPECT_EQ(uber.theColor.r, 1);
    EXPECT_EQ(uber.theColor.g, 1);
    EXPECT_EQ(uber.from.y, 100);
    EXPECT_FLOAT_EQ(uber.params_f[0], 0.48f);
    EXPECT_EQ(uber.params_f[6], 1e9f);
    EXPECT_EQ(uber.params_f[13], 3);
    EXPECT_EQ(uber.params_f[18], 1);
    EXPECT_EQ(uber.params_i[4], 0);

    const QR_Light& spot = Add("spotlight", none);
    EXPECT_EQ(spot.params_i[0], 1);
    EXPECT_EQ(spot.params_f[0], 0);
    // The cone angle defaults to 0, where 1 / tan has no finite value; the scale is expected to
    // stop at 10000. Both cone cosines are then cos 0 = 1.
    EXPECT_EQ(spot.lightToParam.matrices[0][0], 10000);
    EXPECT_EQ(spot.lightToParam.matrices[0][5], 10000);
    EXPECT_EQ(spot.params_f[3], 1);
    EXPECT_EQ(spot.params_f[4], 1);

    const QR_Light& shadowSpot = Add("shadowspot", none);
    EXPECT_EQ(shadowSpot.params_i[0], 2);
    EXPECT_FLOAT_EQ(shadowSpot.params_f[0], 1.5707964f);
    EXPECT_NEAR(shadowSpot.params_f[1], 0.1111111f, 1e-6);
    EXPECT_EQ(shadowSpot.params_f[2], 1);
    EXPECT_FLOAT_EQ(shadowSpot.params_f[12], 0.8f);
    EXPECT_EQ(shadowSpot.params_f[13], 5);

    const QR_Light& image = Add("imagelight", none);
    EXPECT_EQ(image.params_i[0], 6);
    const float coefficients[9][3] = {
        {0.078908f, 0.04371f, 0.054161f},    {0.039499f, 0.034989f, 0.060488f},
        {-0.033974f, -0.018236f, -0.02694f}, {-0.029213f, -0.005562f, 0.000944f},
        {-0.011141f, -0.00509f, -0.012231f}, {-0.02624f, -0.022401f, -0.047479f},
        {-0.01557f, -0.009471f, -0.014733f}, {0.056014f, 0.021444f, 0.013915f},
        {0.021205f, -0.005432f, -0.030374f}};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(image.params_c[i].r, coefficients[i][0]) << i;
        EXPECT_EQ(image.params_c[i].g, coefficients[i][1]) << i;
        EXPECT_EQ(image.params_c[i].b, coefficients[i][2]) << i;
    }
    EXPECT_EQ(image.params_f[16], 1e9f);
    EXPECT_EQ(image.params_f[17], 1e9f);
    EXPECT_EQ(image.params_f[0], 1);

    const QR_Light& dome = Add("domelight", none);
    EXPECT_EQ(dome.params_i[0], 4);
    EXPECT_EQ(dome.params_f[2], 1);
    EXPECT_EQ(dome.params_f[3], 32);
    EXPECT_EQ(Add("arealight", List().F("size", {2.5f})).params_f[0], 2.5f);
    EXPECT_EQ(Add("pointnofalloff", none).params_i[0], 0);
    EXPECT_EQ(Add("indirect", none).params_i[0], 7);
    // One record for each request above: none of these kinds expands into several lights as
    // "skydome" does.
    EXPECT_EQ(w->lightCount, 9);
}

TEST_F(QR_Lights, ParametersLandInTheirSlots)
{
    List cone;
    cone.F("coneangle", {0.5f})
        .F("conedeltaangle", {0.1f})
        .F("intensity", {3})
        .F("lightcolor", {0.1f, 0.2f, 0.3f});
    const QR_Light& shadowSpot = Add("shadowspot", cone);
    // A shadow spot stores the delta as a fraction of the cone angle: 0.1 / 0.5 = 0.2. The outer
    // cosine is cos 0.5 = 0.87758, and the inner one cos(0.5 * (1 - 0.2)) = cos 0.4 = 0.92106.
    EXPECT_FLOAT_EQ(shadowSpot.params_f[1], 0.2f);
    EXPECT_NEAR(shadowSpot.params_f[3], 0.87758f, 1e-5);
    EXPECT_NEAR(shadowSpot.params_f[4], 0.92106f, 1e-5);
    EXPECT_EQ(shadowSpot.originalIntensity, 3);
    EXPECT_EQ(shadowSpot.theColor.g, 0.2f);

    List ao;
    ao.S("ao", "off").F("ao_bias", {0.5f}).F("ao_max_dist", {9}).F("ao_samples", {16}).F("ao_strength", {2});
    const QR_Light& off = Add("pointlight", ao);
    EXPECT_EQ(off.AO, 0);
    EXPECT_EQ(off.ao_bias, 0.5f);
    EXPECT_EQ(off.ao_max_dist, 9);
    EXPECT_EQ(off.ao_samples, 16);
    EXPECT_EQ(off.ao_strength, 2);
    EXPECT_EQ(Add("pointlight", List().S("ao", "on")).AO, 1);
    EXPECT_FLOAT_EQ(Add("pointlight", List().S("ao", "").F("ao_bias", {0.5f})).ao_bias, 0.01f);

    struct TypeCase {
        const char* type;
        int32_t expected;
    } types[] = {{"point", 1}, {"spot", 0}, {nullptr, 0}};
    // Leaving "lighttype" out gives the same result as "spot".
    for (const TypeCase& c : types) {
        List list;
        if (c.type != nullptr) {
            list.S("lighttype", c.type);
        }
        EXPECT_EQ(Add("uberlight", list).params_i[4], c.expected) << (c.type ? c.type : "absent");
    }
    const QR_Light& uber =
        Add("uberlight", List().F("parallelrays", {2.7f}).F("shadowblur", {7}).I("attentype", 2));
    // The float 2.7 lands in an integer slot and loses its fraction.
    EXPECT_EQ(uber.params_i[3], 2);
    EXPECT_EQ(uber.params_f[13], 7);
    EXPECT_EQ(uber.params_i[5], 2);
    // Both names write params_f[13]; with the two present, as here, the softness of 4 stands and
    // the blur of 7 is gone.
    EXPECT_EQ(Add("uberlight", List().F("shadowblur", {7}).F("shadowsoftness", {4})).params_f[13], 4);

    // The host's pointer comes through whole, its high half included.
    const uintptr_t bits = static_cast<uintptr_t>(0x7FEEDDCCDEADBEEFull);
    List host;
    host.Add("hostdata", const_cast<uintptr_t*>(&bits));
    EXPECT_EQ(Add("shadowspot", host).hostdata, bits);
    // "co3" replaces the default entry at index 3 of the nine, and its third number is blue.
    EXPECT_EQ(Add("imagelight", List().F("co3", {1, 2, 3}).I("gelmap", 4)).params_c[3].b, 3);
    EXPECT_EQ(Add("imagelight", List().I("gelmap", 4)).params_i[1], 4);
}

TEST_F(QR_Lights, ShadowMapsAreWordsOrFiles)
{
    struct Case {
        const char* name;
        int32_t slot;
    } cases[] = {{"raytraced", -2}, {"hostshadow", -3}, {"", -1}};
    for (const Case& c : cases) {
        // "raytraced" and "hostshadow" are words, not paths: they select negative slots and take
        // no texture. With no file to bring a camera, the shadow matrices must equal the light's
        // own; 64 bytes are the sixteen floats of one matrix.
        const QR_Light& light = Add("uberlight", List().S("shadowmap", c.name));
        EXPECT_EQ(light.params_i[2], c.slot) << c.name;
        EXPECT_EQ(std::memcmp(light.worldToShadow.matrices[0], light.worldToLight.matrices[0], 64), 0);
        EXPECT_EQ(std::memcmp(light.shadowToParam.matrices[0], light.lightToParam.matrices[0], 64), 0);
    }
    EXPECT_EQ(w->textureCount, 0);

    // A shadow map brings its camera: the light takes the file's matrices.
    QR_pixMap map{};
    map.bounds = QR_Rect{0, 0, 4, 4};
    map.flags = QR_PIXMAP_COLOR;
    ASSERT_EQ(QR_pixMap_createPixMap(nullptr, &map, 0), 0);
    // Each entry gets its own value, 0.5 to 15.5 and 0 to -30, so a swapped or transposed matrix
    // would show. All are exact in binary, which allows the plain equality after the round trip
    // through the file.
    for (int i = 0; i < 16; ++i) {
        map.worldToLocal[i] = 0.5f + i;
        map.localToParam[i] = -2.0f * i;
    }
    const std::string path = folder.File("key.shm");
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(QR_pixMap_write(&map, file), 0);
    // Closed before the request opens the same path; until then some of the bytes may still sit in
    // the stream's buffer.
    std::fclose(file);
    QR_pixMap_destroyPixMap(&map);
    const QR_Light& light = Add("shadowspot", List().S("shadowfile", path.c_str()));
    ASSERT_GE(light.params_i[2], 0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(light.worldToShadow.matrices[0][i], 0.5f + i);
        EXPECT_EQ(light.shadowToParam.matrices[0][i], -2.0f * i);
    }
    // The frame's end lets go of the map and sets the slot back.
    const int slot = light.params_i[2];
    // The slot number was copied out first, because the light reference is dead once the list is
    // released.
    QR_lights_release(w);
    EXPECT_EQ(w->lightCount, 0);
    EXPECT_EQ(w->lights, nullptr);
    EXPECT_EQ(QR_pixMap_getTexturePixMap(w, slot), nullptr);
}

TEST_F(QR_Lights, TheProjectionReachesTheFarPlane)
{
    // Set before the request, since the projection is worked out when the light is made.
    w->farClipping = 101;
    const QR_Light& light = Add("spotlight", List().F("coneangle", {0.5f}));
    const float* m = light.lightToParam.matrices[0];
    EXPECT_FLOAT_EQ(m[0], 1 / std::tan(0.5f));
    EXPECT_FLOAT_EQ(m[5], 1 / std::tan(0.5f));
    // 101 / (101 - 1) = 1.01, found again negated in m[14].
    EXPECT_FLOAT_EQ(m[10], 1.01f);
    EXPECT_EQ(m[11], 0);
    EXPECT_FLOAT_EQ(m[14], -1.01f);
    EXPECT_EQ(m[15], 0);
}

TEST_F(QR_Lights, TheLightFrameLooksFromFromToTo)
{
    const unsigned seed = testtools::TestSeed("VELMORA_LIGHTFRAME_SEED", 20261230u);
    // Puts the seed into each failure message, so that the same hundred pairs can be drawn again.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(-10, 10);
    for (int k = 0; k < 100; ++k) {
        const QR_point3 from = {coordinate(random), coordinate(random), coordinate(random)};
        const QR_point3 to = {coordinate(random), coordinate(random), coordinate(random)};
        List list;
        list.F("from", {from.x, from.y, from.z}).F("to", {to.x, to.y, to.z});
        const QR_Light& light = Add("spotlight", list);
        // Two opposite directions are in play. The stored axis params_p[0] points from the target
        // back to the light, hence from - to, while the +z axis of the light's frame runs towards
        // the target, which therefore lands at (0, 0, distance).
        const float dx = from.x - to.x, dy = from.y - to.y, dz = from.z - to.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        const QR_point3 a = Apply(light.worldToLight.matrices[0], from);
        const QR_point3 b = Apply(light.worldToLight.matrices[0], to);
        // Scaled by the distance, as the rounding error of the transform grows with the size of
        // the numbers.
        const float tolerance = 1e-3f * distance;
        EXPECT_NEAR(a.x, 0, tolerance);
        EXPECT_NEAR(a.y, 0, tolerance);
        EXPECT_NEAR(a.z, 0, tolerance);
        EXPECT_NEAR(b.x, 0, tolerance);
        EXPECT_NEAR(b.y, 0, tolerance);
        EXPECT_NEAR(b.z, distance, tolerance);
        EXPECT_NEAR(light.params_p[0].x, dx / distance, 1e-5);
        EXPECT_NEAR(light.params_p[0].z, dz / distance, 1e-5);
        // Starts each round with an empty list; the reference taken above ends here.
        QR_lights_release(w);
    }
    // One place: no direction, yet a finite frame.
    const QR_Light& same = Add("spotlight", List().F("from", {1, 2, 3}).F("to", {1, 2, 3}));
    // With a distance of 0, a plain division would give NaN. The axis is expected to be zero
    // instead, and the matrix to stay finite.
    EXPECT_EQ(same.params_p[0].x, 0);
    EXPECT_EQ(same.params_p[0].y, 0);
    EXPECT_EQ(same.params_p[0].z, 0);
    for (float v : same.worldToLight.matrices[0]) {
        EXPECT_TRUE(std::isfinite(v));
    }
}

TEST_F(QR_Lights, ASkyDomeSamplesItsImageIntoDomeLights)
{
    const int sky = UniformTexture(51, 102, 204);
    List list;
    list.I("skyimage", sky).F("numlights", {16}).F("exposure", {1});
    const int handle = QR_RiLightSourceV(w, "skydome", list.n(), list.tokens.data(), list.values.data());
    // Asking for 16 gives a grid of 5 x 5 domes, and the placeholder in front makes 26. The handle
    // returned is the placeholder's index.
    ASSERT_EQ(w->lightCount, 26);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(w->lights[0].params_i[0], -1);
    EXPECT_EQ(w->lights[0].theColor.r, 0);
    int i = 1;
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 5; ++column, ++i) {
            const QR_Light& dome = w->lights[i];
            EXPECT_EQ(dome.params_i[0], 4);
            // An exposure of 1 shared by 25 domes leaves 0.04 for each.
            EXPECT_NEAR(dome.originalIntensity, 0.04f, 1e-7);
            EXPECT_NEAR(dome.params_f[0], 2.25f, 1e-5);
            EXPECT_NEAR(dome.params_f[1], 4.5f, 1e-5);
            EXPECT_EQ(dome.params_f[2], 1);
            EXPECT_EQ(dome.params_f[3], 32);
            // The colours are the texture's bytes over 255: 51, 102 and 204 give 0.2, 0.4 and 0.8.
            EXPECT_NEAR(dome.theColor.r, 0.2f, 1e-5);
            EXPECT_NEAR(dome.theColor.g, 0.4f, 1e-5);
            EXPECT_NEAR(dome.theColor.b, 0.8f, 1e-5);
            // Elevation from the nadir up by rows, azimuth from behind round by columns.
            const double pi = 3.14159265358979323846;
            // Row 0 has e = -90 degrees, so its five domes all sit straight below, whatever the
            // column. Row 3, column 0 has e = 18 and a = 180 degrees: the direction is (0, 0.309,
            // -0.951). The last row ends at 54 degrees, short of the zenith.
            const double e = (180.0 * row * 0.2 - 90) * pi / 180, a = (180 - 360.0 * column * 0.2) * pi / 180;
            const double expected[3] = {-std::sin(a) * std::cos(e) * 1e10, std::sin(e) * 1e10,
                                        std::cos(a) * std::cos(e) * 1e10};
            const float got[3] = {dome.from.x, dome.from.y, dome.from.z};
            for (int c = 0; c < 3; ++c) {
                // Neighbouring floats near 1e10 lie about 1000 apart, so the tolerance is set
                // relative to the radius.
                EXPECT_NEAR(got[c], expected[c], 1e-5 * 1e10) << row << " " << column << " " << c;
            }
        }
    }
    // Without a usable image: the placeholder alone, the jitters declared all the same.
    QR_lights_release(w);
    const int before = w->declarationCount;
    EXPECT_EQ(QR_RiLightSourceV(w, "skydome", 0, nullptr, nullptr), 0);
    EXPECT_EQ(w->lightCount, 1);
    ASSERT_EQ(w->declarationCount, before + 2);  // every request declares them
    EXPECT_STREQ(w->declarations[before].name, "xjitter");
    EXPECT_STREQ(w->declarations[before + 1].name, "yjitter");
    EXPECT_EQ(w->declarations[before].type, QR_TYPE_FLOAT);
    EXPECT_EQ(w->declarations[before + 1].type, QR_TYPE_FLOAT);
    // The texture count serves as the index: it is one past the last slot used, so no image is
    // found and the placeholder is added alone. The typed null ends the variadic list with a value
    // of pointer width.
    EXPECT_EQ(QR_RiLightSource(w, "skydome", "skyimage", &w->textureCount, static_cast<char*>(nullptr)), 1);
    EXPECT_EQ(w->lightCount, 2);
}

TEST_F(QR_Lights, ShaderLightsLoadTheirFileOrStayDark)
{
    // Must exist before the request, so that the warning is caught as it is printed.
    qrtest::PrintCapture capture;
    const QR_Light& distant = Add("distantlight", List().F("intensity", {2}));
    EXPECT_EQ(distant.shader.nodes, nullptr);
    EXPECT_EQ(distant.params_i[0], -1);
    // The request asked for 2. The kind was taken for a shader file that could not be found, so
    // the value had no input to go to and the record keeps its default.
    EXPECT_EQ(distant.originalIntensity, 1);
    EXPECT_EQ(w->lightCount, 1);
    EXPECT_NE(
        capture.text().find("The light source \"distantlight\" was not found. This light will not be used."),
        std::string::npos)
        << capture.text();
    EXPECT_EQ(LastMessage(), "1");

    ASSERT_EQ(SMP_loadShaderComponents(w), 0);
    // The component has to be known before the file that names it is loaded. The input types are
    // listed in the order of the inputs in kLamp.
    qrtest::RegisterComponent(w, "lamp", Nothing, {SMP_INPUT_FLOAT, SMP_INPUT_COLOR});
    const std::string lamp = folder.Write("lamp.shd", kLamp);
    const QR_Light& loaded = Add(lamp.c_str(), List().F("Intensity", {0.25f}).F("Color", {1, 0, 0.5f}));
    ASSERT_NE(loaded.shader.nodes, nullptr);
    // A single float is spread over the channels of the input's colour, so green holds the
    // intensity too.
    EXPECT_EQ(loaded.shader.nodes[0].inputs[0].theColor.g, 0.25f);
    EXPECT_EQ(loaded.shader.nodes[0].inputs[1].theColor.b, 0.5f);
    // "shader" loads the name as a shader file beside the kind, unbound; a missing file warns.
    const QR_Light& shaded = Add("pointlight", List().S("shader", "").F("Intensity", {0.25f}));
    EXPECT_EQ(shaded.shader.nodes, nullptr);
    EXPECT_NE(capture.text().find(
                  "The shader \"pointlight\" was not found. Default light shader will be used instead."),
              std::string::npos);
}

TEST_F(QR_Lights, AreaLightsAreShadersOnly)
{
    qrtest::PrintCapture capture;
    // farClipping is just a float with a handy address: offered as "intensity", it must not reach
    // the record, whose originalIntensity stays 1.
    const int missing =
        QR_RiAreaLightSource(w, "nowhere.shd", "intensity", &w->farClipping, static_cast<char*>(nullptr));
    ASSERT_EQ(missing, 0);
    ASSERT_EQ(w->lightCount, 1);
    const QR_Light& dark = w->lights[0];
    EXPECT_EQ(dark.shader.nodes, nullptr);
    EXPECT_EQ(dark.isOn, 1);
    // A point light fills these ao_ fields with defaults of its own; an area light leaves them at
    // zero.
    EXPECT_EQ(dark.AO, 0);
    EXPECT_EQ(dark.ao_bias, 0);
    EXPECT_EQ(dark.ao_strength, 0);
    EXPECT_EQ(dark.originalIntensity, 1);
    EXPECT_EQ(dark.params_i[0], -1);
    EXPECT_EQ(dark.params_i[6], 19);
    EXPECT_NE(
        capture.text().find("The light source \"nowhere.shd\" was not found. This light will not be used."),
        std::string::npos);
    // The handle is the light's index cast to a pointer, so the first light has a null handle that
    // is nevertheless valid. Going through intptr_t widens the index before the cast.
    QR_RiIlluminate(w, reinterpret_cast<void*>(static_cast<intptr_t>(missing)), 0);
    EXPECT_EQ(w->lights[0].isOn, 0);
    QR_RiIlluminate(w, reinterpret_cast<void*>(static_cast<intptr_t>(missing)), 0x101);  // low byte
    EXPECT_EQ(w->lights[0].isOn, 1);
    QR_RiIlluminate(w, reinterpret_cast<void*>(static_cast<intptr_t>(5)), 0);  // outside: nothing
    QR_RiIlluminate(w, reinterpret_cast<void*>(static_cast<intptr_t>(-1)), 0);
    EXPECT_EQ(w->lights[0].isOn, 1);

    ASSERT_EQ(SMP_loadShaderComponents(w), 0);
    qrtest::RegisterComponent(w, "lamp", Nothing, {SMP_INPUT_FLOAT, SMP_INPUT_COLOR});
    const std::string lamp = folder.Write("lamp.shd", kLamp);
    List list;
    list.F("Color", {0, 1, 0}).F("from", {1, 2, 3}).F("Unknown", {7});
    const int index =
        QR_RiAreaLightSourceV(w, lamp.c_str(), list.n(), list.tokens.data(), list.values.data());
    // The light whose shader was not found still occupies index 0.
    ASSERT_EQ(index, 1);
    const QR_Light& area = w->lights[1];
    ASSERT_NE(area.shader.nodes, nullptr);
    EXPECT_EQ(area.shader.nodes[0].inputs[1].theColor.r, 0);
    EXPECT_EQ(area.shader.nodes[0].inputs[1].theColor.g, 1);
    EXPECT_EQ(area.shader.nodes[0].inputs[0].theColor.r, 1);  // unmatched names change nothing
    EXPECT_EQ(area.from.x, 0);                                // no parameter is read by name
}

TEST_F(QR_Lights, APendingAttributeRecordIsPushedFirst)
{
    for (auto request : {QR_RiLightSourceV, QR_RiAreaLightSourceV}) {
        const int before = w->currentAttribute;
        const uint32_t records = w->attributes->count;
        w->attributePending = true;
        // To the area request "pointlight" is merely the name of a shader file, and none is found;
        // the pending record is pushed all the same.
        request(w, "pointlight", 0, nullptr, nullptr);
        EXPECT_FALSE(w->attributePending);
        EXPECT_EQ(w->attributes->count, records + 1);
        EXPECT_NE(w->currentAttribute, before);
        request(w, "pointlight", 0, nullptr, nullptr);
        EXPECT_EQ(w->attributes->count, records + 1);  // nothing pending: no record
    }
}

TEST_F(QR_Lights, AListThatCannotGrowKeepsItsLights)
{
    Add("pointlight", List().F("intensity", {0.5f}));
    qrtest::PrintCapture capture;
    for (auto request : {QR_RiLightSourceV, QR_RiAreaLightSourceV}) {
        QR_platform_failAllocationsAfter(1);
        EXPECT_EQ(request(w, "pointlight", 0, nullptr, nullptr), -1);
        // Switched back at once, before the test itself or the next request needs memory.
        QR_platform_failAllocationsAfter(0);
        ASSERT_EQ(w->lightCount, 1);
        EXPECT_EQ(w->lights[0].originalIntensity, 0.5f);
        // Cleared so that a flag raised by the first failure cannot influence the second request.
        w->fatalError = false;
    }
    EXPECT_NE(capture.text().find("Completely out of memory!"), std::string::npos);
}

// ---- A lit frame ----

QR_point3 Unit(QR_point3 d)
{
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A zero vector stays zero, so a light placed exactly on the shaded point gives N . L = 0
    // instead of NaN.
    return length > 0 ? QR_point3{d.x / length, d.y / length, d.z / length} : QR_point3{0, 0, 0};
}

float Dot(QR_point3 a, QR_point3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A Lambert surface lit by the world's lights through their records: point kinds deliver strength
// x colour, spot kinds that attenuated by their cone (axis params_p[0], cosines params_f[3] and [4],
// beam params_f[2]), as the renderer's light loop reads them.
QR_rgbColor LitByTheLights(QR_World* world, SMP_node*, int32_t)
{
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    QR_point3 N = Unit(g.N);
    if (Dot(N, g.I) > 0) {
        N = {-N.x, -N.y, -N.z};
    }
    QR_rgbColor sum = {0, 0, 0};
    for (int i = 0; i < world->lightCount; ++i) {
        const QR_Light& light = world->lights[i];
        if (light.isOn == 0) {
            continue;
        }
        const QR_point3 L = Unit({light.from.x - g.P.x, light.from.y - g.P.y, light.from.z - g.P.z});
        float a = 1;
        if (light.params_i[0] == QR_LIGHT_SPOT || light.params_i[0] == QR_LIGHT_SHADOW_SPOT) {
            // L and the stored axis both point back towards the light, so their product is the
            // cosine of the angle off the axis with no change of sign. A larger cosine lies nearer
            // the centre, which makes the inner limit the greater of the two.
            const float c = Dot(L, light.params_p[0]), outer = light.params_f[3], inner = light.params_f[4];
            if (c < outer) {
                a = 0;
            } else if (c < inner) {
                const float t = (c - outer) / (inner - outer);
                a = t > 0 && t < 1 ? std::pow(t, light.params_f[2]) : 1;
            }
        }
        const float k = light.originalIntensity * a * std::max(0.0f, Dot(N, L));
        sum = {sum.r + light.theColor.r * k, sum.g + light.theColor.g * k, sum.b + light.theColor.b * k};
    }
    g.Ci = sum;
    // Full opacity lets the test expect an alpha close to 1 in each pixel.
    g.Oi = {1, 1, 1};
    return sum;
}

TEST(QR_LightsFrame, APointAndASpotLightLightAQuadAsTheirParametersSay)
{
    // The quad fills the view at z = 5, facing the camera; the point light hangs in front of it,
    // the spot shines straight at it from (-2, -2, 1).
    const double pointFrom[3] = {1.5, 1, 3}, pointColour[3] = {1, 0.8, 0.5}, pointIntensity = 0.6;
    const double spotFrom[3] = {-2, -2, 1}, spotTo[3] = {-2, -2, 5}, spotColour[3] = {0.2, 0.5, 1};
    const double spotIntensity = 0.4, cone = 0.5, delta = 0.5, beam = 2;
    // Filled by the scene callback while the frame is set up, and read after Render returns to
    // turn pixels back into world points.
    struct {
        QR_point3 origin, ux, uy;
    } raster{};
    auto scene = [&](bool spotOn) {
        return [&, spotOn](QR_World* w) {
            // The quad lies at one depth, parallel to the screen, so the projection is affine on
            // it: pixel = origin + x * ux + y * uy. Three projected points fix it.
            raster.origin = QR_worldToScreen(w, 0, {0, 0, 5});
            const QR_point3 a = QR_worldToScreen(w, 0, {1, 0, 5}), b = QR_worldToScreen(w, 0, {0, 1, 5});
            raster.ux = {a.x - raster.origin.x, a.y - raster.origin.y, 0};
            raster.uy = {b.x - raster.origin.x, b.y - raster.origin.y, 0};
            // These floats repeat the doubles at the top of the test, from which the expected
            // light is computed; change both together.
            float pf[3] = {1.5f, 1, 3}, pc[3] = {1, 0.8f, 0.5f}, pi = 0.6f;
            QR_RiLightSource(w, "pointlight", "from", pf, "lightcolor", pc, "intensity", &pi,
                             static_cast<char*>(nullptr));
            float sf[3] = {-2, -2, 1}, st[3] = {-2, -2, 5}, sc[3] = {0.2f, 0.5f, 1}, si = 0.4f;
            float sa = 0.5f, sd = 0.5f, sb = 2;
            const int spot = QR_RiLightSource(w, "spotlight", "from", sf, "to", st, "lightcolor", sc,
                                              "intensity", &si, "coneangle", &sa, "conedeltaangle", &sd,
                                              "beamdistribution", &sb, static_cast<char*>(nullptr));
            // The spot is created in both runs and merely switched, so the run without it also
            // shows that isOn is obeyed.
            QR_RiIlluminate(w, reinterpret_cast<void*>(static_cast<intptr_t>(spot)), spotOn ? 1 : 0);
            std::vector<float> P = {-5, -5, 5, 5, -5, 5, 5, 5, 5, -5, 5, 5};
            std::vector<float> N = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
            char p[] = "P", n[] = "N";
            char* tokens[] = {p, n};
            void* values[] = {P.data(), N.data()};
            QR_RiPolygonV(w, 4, 2, tokens, values);
        };
    };
    // The expected light at a world point, from the request's own numbers.
    auto expected = [&](double x, double y, bool spotOn, int channel) {
        // At (1.5, 1), straight in front of the point light, the Lambert factor is 1, so red comes
        // to 0.6, green to 0.48 and blue to 0.3. At (-2, -2) the spot adds 0.08, 0.2 and 0.4.
        const double P[3] = {x, y, 5};
        auto towards = [&](const double* from, double* L) {
            const double d[3] = {from[0] - P[0], from[1] - P[1], from[2] - P[2]};
            const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (int c = 0; c < 3; ++c) {
                L[c] = d[c] / length;
            }
            return std::max(0.0, -L[2]);  // N . L with N = (0, 0, -1)
        };
        double L[3];
        double value = pointIntensity * pointColour[channel] * towards(pointFrom, L);
        if (spotOn) {
            const double lambert = towards(spotFrom, L);
            const double axis[3] = {spotFrom[0] - spotTo[0], spotFrom[1] - spotTo[1],
                                    spotFrom[2] - spotTo[2]};
            const double axisLength = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
            const double c = (L[0] * axis[0] + L[1] * axis[1] + L[2] * axis[2]) / axisLength;
            // For this kind the delta is itself the fraction of the cone, unlike the shadow
            // spot's, so the inner edge lies at 0.5 * (1 - 0.5) = 0.25.
            const double outer = std::cos(cone), inner = std::cos(cone * (1 - delta));
            // Worked at 1.6 from the axis and 4 away from the light: c = 0.928, outer = 0.878 and
            // inner = 0.969, so the ratio is 0.557 and its square 0.31.
            const double a = c < outer ? 0 : c < inner ? std::pow((c - outer) / (inner - outer), beam) : 1;
            value += spotIntensity * spotColour[channel] * a * lambert;
        }
        // An 8-bit channel cannot hold more than full strength.
        return std::min(1.0, value);
    };
    for (bool spotOn : {true, false}) {
        SCOPED_TRACE(spotOn ? "spot on" : "spot off");
        const qrtest::Frame f = qrtest::Render(32, 32, 2, scene(spotOn), LitByTheLights);
        // The determinant of the two projected axes, used to solve for x and y by Cramer's rule.
        // Zero would mean that they fall on one line and the pixels cannot be mapped back.
        const double det = raster.ux.x * raster.uy.y - raster.uy.x * raster.ux.y;
        ASSERT_NE(det, 0);
        double worst = 0;
        int lit = 0;
        for (int py = 0; py < f.height; ++py) {
            for (int px = 0; px < f.width; ++px) {
                // The light averaged over the pixel as its 8 x 8 samples and box filter see it.
                double want[3] = {0, 0, 0}, want3Off = 0;
                // k counts sample centres row by row: k = 9 lies 1.5 / 8 of a pixel in from the
                // left and from the top.
                for (int k = 0; k < 64; ++k) {
                    const double dx = px + (k % 8 + 0.5) / 8 - raster.origin.x;
                    const double dy = py + (k / 8 + 0.5) / 8 - raster.origin.y;
                    const double x = (dx * raster.uy.y - raster.uy.x * dy) / det;
                    const double y = (raster.ux.x * dy - dx * raster.ux.y) / det;
                    for (int c = 0; c < 3; ++c) {
                        want[c] += expected(x, y, spotOn, c) / 64;
                    }
                    want3Off += expected(x, y, false, 2) / 64;
                }
                // Vertex shading interpolates across the cone's inner and outer edges (where the
                // light's slope jumps): there a micropolygon's width of slack.
                const double cx = px + 0.5 - raster.origin.x, cy = py + 0.5 - raster.origin.y;
                // The distance on the quad from the spot's axis. At depth 4 the cone's edges are
                // circles of radius 4 * tan 0.25 = 1.02 and 4 * tan 0.5 = 2.19.
                const double r = std::hypot((cx * raster.uy.y - raster.uy.x * cy) / det - spotTo[0],
                                            (raster.ux.x * cy - cx * raster.ux.y) / det - spotTo[1]);
                const double depth = spotTo[2] - spotFrom[2];
                const bool edge = spotOn && (std::fabs(r - depth * std::tan(cone * (1 - delta))) < 0.4 ||
                                             std::fabs(r - depth * std::tan(cone)) < 0.4);
                const double tolerance = edge ? 0.06 : 4 / 255.0;
                const uint32_t pixel = f.pixels[static_cast<size_t>(py * f.width + px)];
                // The word reads 0xAARRGGBB; colour is premultiplied by the sampled coverage.
                const double alpha = (pixel >> 24) / 255.0;
                // Comes before the division by alpha below, and ends the test at the first
                // uncovered pixel.
                ASSERT_GT(alpha, 0.95) << px << " " << py;
                for (int c = 0; c < 3; ++c) {
                    // The shift is 16, 8 and 0 for red, green and blue. Dividing by alpha undoes
                    // the premultiplication.
                    const double got = ((pixel >> (16 - 8 * c)) & 0xFF) / 255.0 / alpha;
                    if (!edge) {
                        worst = std::max(worst, std::fabs(got - want[c]));
                    }
                    EXPECT_NEAR(got, want[c], tolerance) << px << " " << py << " channel " << c;
                }
                // Counts pixels where the spot is expected to add more than 0.05 in blue, its
                // strongest channel. It reads the expected values, not the rendered ones, so it
                // guards against a setup in which the spot misses the view and the comparison
                // proves nothing about it.
                lit += spotOn && want[2] > want3Off + 0.05;
            }
        }
        if (spotOn) {
            EXPECT_GT(lit, 20);  // the spot's disc covers pixels
        }
        RecordProperty(spotOn ? "worstWithSpot" : "worstWithoutSpot", std::to_string(worst));
    }
}

}  // namespace lights_test
