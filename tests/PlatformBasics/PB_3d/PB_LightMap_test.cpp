/*
 * Checks the lit sphere that CPB_LightMap paints, from its default lights down to pixel values,
 * together with the AVX2 row routines in pblightmap. Pictures are drawn into memory and read back,
 * then held against the exact normal within a tolerance or against ReferenceSphere bit for bit.
 * The AVX2 routines are called directly and must equal ShadePixel and plain integer root steps;
 * those tests are skipped on processors without AVX2. Random cases come from a seeded Sequence, so
 * adding or moving a call to it changes the data of the cases after it.
 */
#include "PlatformBasics/PB_3d/PB_LightMap.h"

#include "PlatformBasics/PB_3d/PB_LightMapRows.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace {

// Most pictures use size kSide + 2 with the centre at 128. Half of 258 is 129, so the square runs
// from -1 to 257 and covers the entire image once it is clipped.
constexpr int kSide = 256;

// A 256 x 256 32-bit image, top-down, that copies by value.
struct Image {
    // The bucket holds the address of this object's own pixels. That is why the copy constructor
    // binds again: a bucket copied as it stands would draw into the other image. The vector must
    // not be resized after Bind.
    std::vector<uint32_t> pixels;
    CPB_PixelBucket bucket{};
    explicit Image(uint32_t fill = 0) : pixels(size_t(kSide) * kSide, fill) { Bind(); }
    Image(const Image& other) : pixels(other.pixels) { Bind(); }
    Image& operator=(const Image&) = delete;
    void Bind() { bucket.Set(pixels.data(), kSide * 4, kSide, kSide, 32, true); }
    CPB_PixelBucket* Bucket() { return &bucket; }
    uint32_t At(int x, int y) const { return pixels[size_t(y) * kSide + x]; }
    void Set(int x, int y, uint32_t v) { pixels[size_t(y) * kSide + x] = v; }
    bool Same(const Image& other) const { return pixels == other.pixels; }
};

// A linear congruential sequence, so the random cases are the same on every run.
struct Sequence {
    uint32_t seed;
    int64_t operator()(int64_t lo, int64_t hi)
    {
        // The unsigned arithmetic wraps at 2^32, as this kind of generator needs. Its lowest bits
        // repeat after short periods, so the next line drops eight of them.
        seed = seed * 1664525u + 1013904223u;
        // Both ends are included. hi must not be below lo, because hi = lo - 1 would divide by
        // zero, and a result is at most lo + 16777215, as 24 bits remain.
        return lo + int64_t((seed >> 8) % uint64_t(hi - lo + 1));
    }
};

// Leaves out the top byte, so that an alpha of 255 does not pass for brightness.
uint32_t MaxChannel(uint32_t p)
{
    return std::max({(p >> 16) & 255, (p >> 8) & 255, p & 255});
}

}  // namespace

TEST(PB_LightMap, DefaultsAndTheLightsTheyMake)
{
    CPB_LightMap map;
    EXPECT_EQ(map.GetSize(), 0);
    EXPECT_EQ(map.GetClampDiffuse(), 127);
    EXPECT_EQ(map.GetNumDiffuseColors(), 128);
    EXPECT_EQ(map.GetNumSpecularColors(), 128);
    ASSERT_EQ(map.GetLightsArr()->Count(), 5);
    const IPB_LightMap_Light* first = (*map.GetLightsArr())[0];
    EXPECT_EQ(first->Color(), 96u << 16 | 96u << 8 | 109u);
    EXPECT_FLOAT_EQ(first->GetI(), 0.0375f);
    // (0, 0, 1) points straight at the viewer.
    const IPB_LightMap_Light* fourth = (*map.GetLightsArr())[3];
    EXPECT_EQ(fourth->Lx(), 0);
    EXPECT_EQ(fourth->Ly(), 0);
    // Light directions are integers with 1024 standing for 1.0.
    EXPECT_EQ(fourth->Lz(), 1024);
    map.SetSize(10);
    // The rectangle extends half the size to either side of the centre: 20 - 5 = 15 and 20 + 5 =
    // 25.
    const CPB_Rect r = map.GetRect(20, 30);
    EXPECT_EQ(r.left, 15);
    EXPECT_EQ(r.top, 25);
    EXPECT_EQ(r.right, 25);
    EXPECT_EQ(r.bottom, 35);

    CPB_LightMap_Light light;
    // The table has 2049 entries, 0 to 2048. Entry 0 remains 0 here even though the others are at
    // 255, and it is the entry that a light from behind reads, so such a light adds no highlight.
    light.SetSpec(1.0f, 0.5f);
    EXPECT_EQ(light.SpecTable()[0], 0);
    for (int k = 1; k <= 2048; ++k)
        ASSERT_EQ(light.SpecTable()[k], 255) << k;
    light.SetSpec(0.0f, 0.0f);
    for (int k = 0; k <= 2048; ++k)
        ASSERT_EQ(light.SpecTable()[k], 0) << k;
    // A point behind the disc gives a light from behind.
    light.SetLight(CPB_Point3d{0.0f, 0.0f, -1.0f});
    EXPECT_EQ(light.Lz(), -1024);
}

TEST(PB_LightMap, SphereCases)
{
    const struct {
        const char* name;
        bool noLights;
        unsigned colour;
        CPB_Point3d point;
        float shininess, intensity;
        int clamp;
    } cases[] = {
        {"no lights: black with alpha 255", true, 0, {0, 0, 1}, 0, 0, 127},
        {"very bright lights stay at or below 248", false, 0xFFFFFF, {0.2f, 0.1f, 1}, 0.9f, 20.0f, 100000},
        {"a light from behind adds an eighth and no highlight",
         false,
         0xFFFFFF,
         {0, 0, -1},
         0.9f,
         20.0f,
         127},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPB_LightMap map;
        map.DeleteAllLights();
        // The clamp limits the diffuse sum before the highlight is added. At 100000 it has no
        // effect on these pictures, which leaves 248 as the only limit.
        map.SetClampDiffuse(c.clamp);
        for (int i = 0; !c.noLights && i < 3; ++i)
            ASSERT_TRUE(map.AddLight(c.colour, c.point, c.shininess, c.intensity));
        map.SetSize(kSide + 2);
        Image img(0x12345678);
        map.DrawTrackBall(img.Bucket(), 128, 128);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const uint32_t p = img.At(x, y);
                ASSERT_EQ(p >> 24, 0xFFu) << x << "," << y;
                if (c.noLights) {
                    ASSERT_EQ(p, 0xFF000000u) << x << "," << y;
                }
                ASSERT_LE(MaxChannel(p), 248u) << x << "," << y;
            }
        // One light gives (126 * 131072) >> 20 = 15, and three give 45. Each light is truncated
        // separately; shifting the sum of all three would give 47.
        if (c.point.z < 0) {
            // At the centre the normal faces the viewer: each light adds (126 x e) >> 20 with
            // e = (1024 x 1024) >> 3, and the specular table stays at entry 0.
            EXPECT_EQ(img.At(128, 128), 0xFF000000u | 45u << 16 | 45u << 8 | 45u)
                << std::hex << img.At(128, 128);
        }
    }
}

TEST(PB_LightMap, DefaultMapPaintsEveryPixelAndNothingWithoutImageOrSize)
{
    CPB_LightMap map;
    map.SetSize(kSide + 2);
    Image img(0);
    map.DrawTrackBall(img.Bucket(), 128, 128);
    // The image starts at 0, so an alpha of 255 marks a painted pixel. The corners outside the
    // disc count too, because the sphere's formula fills the whole square.
    int painted = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            painted += img.At(x, y) >> 24 == 0xFF;
    EXPECT_EQ(painted, kSide * kSide);
    EXPECT_NE(img.At(0, 0), 0u);
    EXPECT_NE(img.At(255, 255), 0u);
    // The x term is subtracted: the strongest light, at trackball (-0.7, 0.3), lights the upper
    // right more than its mirror image on the left.
    EXPECT_GT(MaxChannel(img.At(200, 95)), MaxChannel(img.At(56, 95)) + 20);

    map.DrawTrackBall(nullptr, 128, 128);
    Image untouched(0x55);
    map.SetSize(0);
    map.DrawTrackBall(untouched.Bucket(), 128, 128);
    // The formula's step per pixel is 1024 / cx, so a centre column of 0 has no valid step and the
    // call has to leave the image alone.
    map.SetSize(20);
    map.DrawTrackBall(untouched.Bucket(), 0, 128);  // centre column 0: nothing
    EXPECT_TRUE(untouched.Same(Image(0x55)));
}

TEST(PB_LightMap, OneFrontLightAgainstTheExactNormal)
{
    CPB_LightMap map;
    map.DeleteAllLights();
    ASSERT_TRUE(map.AddLight(0xFFFFFF, CPB_Point3d{0, 0, 1}, 0.0f, 0.0f));
    // White arrives as 126, just below the default diffuse clamp of 127, so the clamp does not
    // flatten the curve measured below.
    ASSERT_EQ((*map.GetLightsArr())[0]->LightRed(), 126);
    map.SetSize(kSide + 2);
    Image img;
    map.DrawTrackBall(img.Bucket(), 128, 128);
    int checked = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Image rows run downward while the sphere's y runs upward, hence the swapped order.
            // The disc has a radius of 128 pixels.
            const double dx = (x - 128) / 128.0, dy = (128 - y) / 128.0;
            // The root's slope grows without limit toward the rim, where a tiny error in the
            // normal is magnified. The circle of radius 124 that remains still holds about 48300
            // pixels.
            if (std::hypot(x - 128.0, y - 128.0) > 124.0)
                continue;
            // The light is head on, so brightness is 126 times the z of the normal. At dx = 0.6
            // and dy = 0 that is 126 * 0.8 = 100.8.
            const double expected = 126.0 * std::sqrt(1.0 - dx * dx - dy * dy);
            const uint32_t p = img.At(x, y);
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(double((p >> (8 * c)) & 255), expected, 2.0) << x << "," << y;
            ++checked;
        }
    EXPECT_GT(checked, 45000);
}

TEST(PB_LightMap, QuantizeBlendAndWarp)
{
    CPB_LightMap map;
    map.SetSize(kSide + 2);
    Image plain;
    map.DrawTrackBall(plain.Bucket(), 128, 128);

    // 128 or more colours leave the image alone; fewer reduce it.
    Image same = plain;
    map.QuantizeColor(*same.Bucket(), 128, 300, 0);
    EXPECT_TRUE(same.Same(plain));
    Image reduced = plain;
    map.QuantizeColor(*reduced.Bucket(), 4, 3, 0);
    std::set<uint32_t> colours;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            colours.insert(reduced.At(x, y));
    // The two counts passed above, 4 and 3, allow at most seven different values together.
    EXPECT_LE(colours.size(), 7u);
    EXPECT_EQ(reduced.At(128, 128) >> 24, 0u);  // replaced pixels lose their alpha

    // Force low black clears everything outside the disc.
    Image cleared = plain;
    // Counts of 200 reduce nothing, so whatever changes here is due to the last argument.
    map.QuantizeColor(*cleared.Bucket(), 200, 200, 1);
    EXPECT_EQ(cleared.At(0, 0), 0u);
    EXPECT_EQ(cleared.At(255, 0), 0u);
    EXPECT_EQ(cleared.At(0, 255), 0u);
    EXPECT_EQ(cleared.At(128, 128) >> 24, 0u);  // kept pixels lose their alpha
    EXPECT_NE(cleared.At(128, 128), 0u);

    // Coefficient 0: the plain copy; a black blend image leaves the sphere as it is.
    Image source;
    // Red holds the column and green the row, so no two pixels are equal and a pixel fetched from
    // another place shows in the comparison.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            source.Set(x, y, 0x80000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | uint32_t((x + y) & 255));
    Image copy;
    map.LoopDeformation(copy.Bucket(), source.Bucket(), 0.0f);
    EXPECT_TRUE(copy.Same(source));
    Image warped;
    map.LoopDeformation(warped.Bucket(), source.Bucket(), 0.5f);
    EXPECT_FALSE(warped.Same(source));
    EXPECT_EQ(warped.At(0, 0), source.At(0, 0));          // outside the disc: the copy
    EXPECT_EQ(warped.At(127, 127), source.At(127, 127));  // the lens keeps its centre
    Image black(0xFF000000);
    // The blend image and the coefficient stay set on the map, so this part has to follow the draw
    // that produced plain.
    map.SetBlendBucket(black.Bucket());
    map.SetLoopCoeff(0.5f);
    Image blended;
    map.DrawTrackBall(blended.Bucket(), 128, 128);
    EXPECT_TRUE(blended.Same(plain));
    // The screen blend itself.
    EXPECT_EQ(PBX_ChopIntensity(0x00000000u, 0x12345678u), 0x12345678u);
    // Each colour channel is 128 + 128 - (128 * 128 >> 8) = 192, or 0xC0. The top byte does not
    // follow that rule: 0x7F with 0xFF stays 0x7F.
    EXPECT_EQ(PBX_ChopIntensity(0x7F808080u, 0xFF808080u), 0x7FC0C0C0u);
    // Two full channels give 255 again, with no carry into the byte above.
    EXPECT_EQ(PBX_ChopIntensity(0x00FF0000u, 0x00FF0000u), 0x00FF0000u);
}

TEST(PB_LightMap, CopyLightMapSkipsUnlitLights)
{
    CPB_LightMap source;
    source.SetBlur(0.25f);
    source.SetSize(77);
    source.SetNumDiffuseColors(9);
    ASSERT_TRUE(source.AddLight(0, CPB_Point3d{0, 0, 1}, 0.5f, 0.0f));  // colour 0, no highlight
    // A new map already has five lights of its own. Counts of 6 and 5 therefore show that copying
    // replaces them and does not append to them.
    for (unsigned char onlyLit : {0, 1}) {
        CPB_LightMap copy;
        copy.CopyLightMap(source, onlyLit);
        EXPECT_EQ(copy.GetSize(), 77);
        EXPECT_FLOAT_EQ(copy.GetBlur(), 0.25f);
        EXPECT_EQ(copy.GetNumDiffuseColors(), 9);
        EXPECT_EQ(copy.GetLightsArr()->Count(), onlyLit ? 5 : 6);
        const IPB_LightMap_Light* a = (*source.GetLightsArr())[1];
        const IPB_LightMap_Light* b = (*copy.GetLightsArr())[1];
        EXPECT_EQ(a->Color(), b->Color());
        EXPECT_EQ(a->Lx(), b->Lx());
        EXPECT_EQ(std::memcmp(a->SpecTable(), b->SpecTable(), 2049), 0);
    }
}

// The eight-pixel rows against the one-pixel formula, on random unit-ish normals and lights up to
// the lane limits, ragged row lengths included.
TEST(PB_LightMap, EightPixelRowsEqualThePixelFormula)
{
    if (!pblightmap::HaveAvx2())
        GTEST_SKIP() << "this processor has no AVX2";
    Sequence next{12345};
    // Components within +-1100 whose length stays within the lane limit.
    auto direction = [&](int32_t* x, int32_t* y, int32_t* z) {
        // Draws again until the point lies within the ball of radius 1100. About half of the tries
        // succeed, the ball's share of the cube being pi / 6.
        do {
            *x = next(-1100, 1100), *y = next(-1100, 1100), *z = next(-1100, 1100);
        } while (int64_t(*x) * *x + int64_t(*y) * *y + int64_t(*z) * *z > 1100 * 1100);
    };
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        const int lightCount = next(0, 9);
        // 2052 bytes leave three after entry 2048, so a four-byte load that starts at the last
        // entry stays inside the vector. The tables are sized once, which keeps the pointers
        // stored in lights valid.
        std::vector<std::vector<uint8_t>> tables(lightCount, std::vector<uint8_t>(2052));
        std::vector<pblightmap::SRowLight> lights(lightCount);
        for (int j = 0; j < lightCount; ++j) {
            for (int k = 0; k < 2049; ++k)
                tables[j][k] = uint8_t(k == 0 ? 0 : next(0, 255));
            int32_t lx, ly, lz;
            direction(&lx, &ly, &lz);
            // Every third trial allows light colours up to 1023, more than a byte can hold, to
            // push the channels into their limits.
            const int top = trial % 3 == 0 ? 1023 : 255;
            lights[j] = {lx, ly, lz, next(0, top), next(0, top), next(0, top), tables[j].data()};
        }
        const int count = next(1, 67);
        std::vector<int32_t> nx(count), ny(count), nz(count);
        for (int i = 0; i < count; ++i) {
            direction(&nx[i], &ny[i], &nz[i]);
            nz[i] = std::abs(nz[i]);  // the sphere's normals face the viewer or lie sideways
        }
        // About half of the trials use a clamp low enough to take effect; in the others it is far
        // above any sum that nine lights can reach.
        const int64_t clamp = next(0, 1) ? next(0, 300) : 0x7FFFFFFF;
        std::vector<uint32_t> row(count, 0x12345678u);
        // Only whole groups of eight are shaded, and the number done is returned: 67 pixels give
        // 64, and 5 give 0. The caller has to finish the rest.
        const int done = pblightmap::ShadeRowAvx2(
            {nx.data(), ny.data(), nz.data(), count, lights.data(), lightCount, clamp}, row.data());
        ASSERT_EQ(done, count & ~7);
        for (int i = 0; i < done; ++i)
            ASSERT_EQ(row[i], pblightmap::ShadePixel(nx[i], ny[i], nz[i], lights.data(), lightCount, clamp))
                << i;
        for (int i = done; i < count; ++i)
            ASSERT_EQ(row[i], 0x12345678u) << "the ragged end is left to the pixel loop";
    }
}

namespace {

// The lit sphere as its formula states it, pixel by pixel: three integer Newton steps with truncating
// division for both square roots, seeds carried across pixels and rows, the lights read one by one.
std::vector<uint32_t> ReferenceSphere(const CPB_LightMap& map, int width, int height, int cx, int cy)
{
    // Pixels outside the clipped square keep this value. The test fills its own image with the
    // same one, so the untouched area is compared as well.
    std::vector<uint32_t> out(size_t(width) * height, 0x01020304u);
    const int64_t h = map.GetSize() >> 1;
    const int64_t x0 = std::max<int64_t>(cx - h, 0), x1 = std::min<int64_t>(cx + h, width);
    const int64_t y0 = std::max<int64_t>(cy - h, 0), y1 = std::min<int64_t>(cy + h, height);
    // The centre column also sets the scale: the step is 8 for cx = 128 but only 3 for cx = 258,
    // where the left border reaches just 774 of 1024. cx must be at least 1.
    const int64_t step = 1024 / cx;
    // With the centre at (128, 128) the first pixel has t = -1048576 and a squared length of
    // 3145728. The truncated roots of their magnitudes are 1024 and 1773, equal to these seeds.
    int64_t seedZ = 1024, seedLength = 1773;
    // g is a reference, so the result for one pixel is the starting value for the next, and pixels
    // must be visited row by row from left to right to get the same numbers. For v >= 1 a g of at
    // least 1 stays at least 1, while v = 0 could bring g down to 0 and then divide by it.
    auto newton = [](int64_t v, int64_t& g) {
        for (int i = 0; i < 3; ++i)
            g = (g + v / g) >> 1;
        return g;
    };
    const CPB_LightArray& lights = *map.GetLightsArr();
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) {
            const int64_t nx = (x - cx) * step, ny = (cy - y) * step;
            // Outside the disc t is negative and its magnitude is used, so the corners get a
            // normal too. At t = 0 the steps are skipped and the seed stays as it was.
            const int64_t t = 1048576 - nx * nx - ny * ny;
            const int64_t nz = t == 0 ? 0 : newton(t < 0 ? -t : t, seedZ);
            // Rescales the normal to length 1024: a length of 2048 gives inv = 512, and the shift
            // by 10 then halves each component.
            const int64_t inv = 1048576 / newton(nx * nx + ny * ny + nz * nz, seedLength);
            const int64_t NX = (nx * inv) >> 10, NY = (ny * inv) >> 10, NZ = (nz * inv) >> 10;
            int64_t sum[3] = {0, 0, 0}, spec = 0;
            for (int i = 0; i < lights.Count(); ++i) {
                const IPB_LightMap_Light* l = lights[i];
                // The x term is subtracted, so a light with a negative Lx brightens the right
                // half.
                const int64_t d = NZ * l->Lz() - NX * l->Lx() + NY * l->Ly();
                // A light from behind counts for an eighth. For d from -7 to 0 the result is 0 and
                // the light is passed over.
                const int64_t e = d >= 0 ? d : (-d) >> 3;
                if (e <= 0)
                    continue;
                int64_t k = 0;
                // With normal and light both head on, e is 1048576 and NZ is 1024, so (e * NZ) >>
                // 18 is 4096. Subtracting 2 * 1024 gives 2048, the last entry of the table.
                if (d > 0)
                    k = std::min<int64_t>(std::max<int64_t>(((e * NZ) >> 18) - 2 * l->Lz(), 0), 2048);
                spec += l->SpecTable()[k];
                const int64_t colour[3] = {l->LightRed(), l->LightGreen(), l->LightBlue()};
                for (int c = 0; c < 3; ++c)
                    sum[c] += (colour[c] * e) >> 20;
            }
            uint32_t pixel = 0xFF000000u;
            // The clamp applies to the diffuse sum alone. The highlight is added equally to the
            // three channels afterwards, and 248 caps the total.
            for (int c = 0; c < 3; ++c)
                pixel |=
                    uint32_t(std::min<int64_t>(std::min<int64_t>(sum[c], map.GetClampDiffuse()) + spec, 248))
                    << (16 - 8 * c);
            out[size_t(y) * width + x] = pixel;
        }
    return out;
}

}  // namespace

TEST(PB_LightMap, SphereFollowsTheCarriedNewtonSteps)
{
    Sequence next{2024};
    const struct {
        const char* name;
        int width, height, size, cx, cy, lights, clamp;
        bool bottomUp;
    } cases[] = {
        {"the default map as the 3D context draws it", 256, 256, 258, 128, 128, -1, 127, false},
        {"bottom-up, odd width, random lights", 203, 77, 300, 101, 40, 6, 127, true},
        {"a small sphere inside a larger square", 256, 256, 256, 40, 128, 3, 200, false},
        {"centre left of the image", 120, 120, 400, 7, 60, 2, 127, false},
        {"centre column 1: the step is 1024", 64, 64, 130, 1, 30, 4, 90, false},
        {"centre off the image, many lights", 180, 150, 260, 210, 170, 9, 127, false},
        {"large image, bright colours beyond the lanes", 520, 300, 1100, 260, 150, 5, 100000, false},
        {"seeds far from a row's lengths", 600, 600, 800, 258, 171, -1, 127, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPB_LightMap map;
        map.SetClampDiffuse(c.clamp);
        // A light count of -1 keeps the map's default lights.
        if (c.lights >= 0) {
            map.DeleteAllLights();
            for (int i = 0; i < c.lights; ++i) {
                // next(0, 3) is 0 about once in four calls, which places that light behind the
                // sphere.
                const CPB_Point3d p{next(-100, 100) / 100.0f, next(-100, 100) / 100.0f,
                                    next(0, 3) ? 1.0f : -1.0f};
                // The multiplier ends at 25, so a byte is at most 10 * 25 = 250 and no channel
                // carries into its neighbour.
                const unsigned colour =
                    c.clamp > 1000 ? 0x0A0A0Au * unsigned(next(1, 25)) : unsigned(next(0, 0xFFFFFF));
                ASSERT_TRUE(map.AddLight(colour, p, next(0, 100) / 100.0f, next(0, 300) / 100.0f));
            }
        }
        map.SetSize(c.size);
        std::vector<uint32_t> pixels(size_t(c.width) * c.height, 0x01020304u);
        CPB_PixelBucket bucket{};
        if (c.bottomUp)
            bucket.Set(pixels.data(), c.width * 4, c.width, c.height, 32, false);
        else
            bucket.Set(pixels.data(), c.width * 4, c.width, c.height, 32, true);
        map.DrawTrackBallFill(&bucket, c.cx, c.cy);
        const std::vector<uint32_t> expected = ReferenceSphere(map, c.width, c.height, c.cx, c.cy);
        for (int y = 0; y < c.height; ++y) {
            // A bottom-up bucket keeps the picture's top row last in memory, while the reference
            // is laid out from the top down.
            const size_t row = c.bottomUp ? size_t(c.height - 1 - y) : size_t(y);
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(pixels[row * c.width + x], expected[size_t(y) * c.width + x]) << x << "," << y;
        }
    }
}

TEST(PB_LightMap, GuessedRootsEqualTheIntegerSteps)
{
    if (!pblightmap::HaveAvx2())
        GTEST_SKIP() << "this processor has no AVX2";
    Sequence next{77};
    const int64_t top = pblightmap::kGuessLimit - 1;
    // Values near squares (where rounded roots overshoot and the steps alternate), near the
    // limit, zeros and plain random ones, in rows of ragged lengths.
    const std::vector<std::function<int64_t()>> kinds = {
        [&] {
            // s * s + 2 * s is one less than the next square, and there the truncating steps never
            // settle. For 15, a g of 3 leads to (3 + 5) >> 1 = 4, and 4 leads to (4 + 3) >> 1 = 3
            // again.
            const int64_t s = next(1, 4095);
            return std::min(top, s * s + next(-1, 1) + (next(0, 1) ? 2 * s : 0));
        },
        [&] { return top - next(0, 5000); },
        [&] { return next(0, 3) ? next(1, 40) : 0; },
        [&] { return next(0, top); },
    };
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        const int count = int(next(1, 70));
        std::vector<int32_t> v(count), guess(count + 1), after(count);
        for (int32_t& x : v)
            x = int32_t(kinds[size_t(trial) % kinds.size()]());
        // Unlike the shading rows, this routine handles the ragged end as well, so it returns the
        // full count.
        ASSERT_EQ(pblightmap::GuessRootsAvx2(v.data(), count, guess.data(), after.data()), count);
        for (int k = 0; k < count; ++k) {
            int64_t s = 0;  // the exact root of the value before, by counting up
            if (k > 0) {
                // The floating-point root is only a first estimate. Integer comparison then
                // corrects it in either direction to the exact truncated root.
                s = int64_t(std::sqrt(double(v[k - 1])));
                while (s * s > v[k - 1])
                    --s;
                while ((s + 1) * (s + 1) <= v[k - 1])
                    ++s;
            }
            // The guess for a value is the truncated root of the value before it. It is 0, meaning
            // no guess, for the first value, for a value of 0 and after a value of 0.
            ASSERT_EQ(guess[k], k > 0 && v[k] > 0 ? s : 0) << k << " " << v[k];
            if (guess[k] == 0)
                continue;
            // With 15 both before and at k, the guess is 3 and the three steps give 4, 3 and 4.
            // The result to match is therefore 4, not the true root of 3.
            int64_t g = guess[k];
            for (int i = 0; i < 3; ++i)
                g = (g + v[k] / g) >> 1;
            ASSERT_EQ(after[k], g) << k << " " << v[k];
        }
    }
}
