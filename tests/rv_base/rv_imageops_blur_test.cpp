#include "rv_base/rv_imageops.h"

#include "image_fixture.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// ---- Plain references: one channel at a time, straight from the definitions -----------------

using Plane = std::vector<int>;

Plane Channel(const std::vector<uint32_t>& pixels, int channel)
{
    Plane out;
    for (uint32_t p : pixels)
        out.push_back(int((p >> (8 * channel)) & 0xFF));
    return out;
}

// One pass over every row (horizontal) or column: out[j] = f(values of the line, j).
template <class F>
void EachLine(Plane& plane, int width, int height, bool horizontal, F f)
{
    const int lines = horizontal ? height : width, length = horizontal ? width : height;
    for (int l = 0; l < lines; ++l) {
        std::vector<int> line(static_cast<size_t>(length)), out(static_cast<size_t>(length));
        auto at = [&](int i) -> int& {
            return horizontal ? plane[size_t(l * width + i)] : plane[size_t(i * width + l)];
        };
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = at(i);
        auto clamped = [&](int i) { return line[size_t(std::min(std::max(i, 0), length - 1))]; };
        for (int j = 0; j < length; ++j)
            out[size_t(j)] = f(clamped, j);
        for (int i = 0; i < length; ++i)
            at(i) = out[size_t(i)];
    }
}

Plane ReferenceBlur(Plane plane, int width, int height, const int* weights, int r)
{
    int divisor = 0;
    for (int k = 0; k <= 2 * r; ++k)
        divisor += weights[k];
    for (bool horizontal : {true, false})
        EachLine(plane, width, height, horizontal, [&](auto clamped, int j) {
            int sum = 0;
            for (int k = 0; k <= 2 * r; ++k)
                sum += weights[k] * clamped(j + k - r);
            return sum / divisor;
        });
    return plane;
}

Plane ReferenceBoxBlur(Plane plane, int width, int height, int n)
{
    for (int pass = 0; pass < 4; ++pass)
        EachLine(plane, width, height, pass < 2, [&](auto clamped, int j) {
            int sum = 0;
            for (int t = 0; t < n; ++t)
                sum += clamped(j - n / 2 + t);
            return sum / n;
        });
    return plane;
}

// ---- Kernels --------------------------------------------------------------------------------

struct BlurKernelCase {
    int requested;
    int radius;
    int total;
};

TEST(RV_ImageOpsKernels, PrepareBlurRadiusAndTotal)
{
    const BlurKernelCase cases[] = {
        {-3, 1, 10}, {0, 1, 10},   {1, 1, 10},   {2, 1, 10},     {3, 1, 10},
        {4, 2, 31},  {61, 30, -1}, {62, 30, -1}, {1000, 30, -1},
    };
    for (const BlurKernelCase& c : cases) {
        SCOPED_TRACE(c.requested);
        RV_filterKernel kernel;
        int radius = c.requested;
        RV_ImageOps::PrepareBlur(&kernel, &radius);
        EXPECT_EQ(radius, c.radius);
        EXPECT_EQ(kernel.radius, c.radius);
        if (c.total > 0) {
            EXPECT_EQ(kernel.total, c.total);
        }
        const int r = kernel.radius;
        EXPECT_EQ(kernel.weights[r][r], r + 1);
        EXPECT_EQ(kernel.weights[0][0], 1);
        EXPECT_EQ(kernel.weights[0][r], 1);
    }
}

TEST(RV_ImageOpsKernels, PrepareBlurRadiusFourKernel)
{
    RV_filterKernel kernel;
    int radius = 4;
    RV_ImageOps::PrepareBlur(&kernel, &radius);
    const int expected[5][5] = {
        {1, 1, 1, 1, 1}, {1, 1, 2, 1, 1}, {1, 2, 3, 2, 1}, {1, 1, 2, 1, 1}, {1, 1, 1, 1, 1},
    };
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(kernel.weights[i][j], expected[i][j]) << i << "," << j;
    EXPECT_EQ(kernel.total, 31);
}

TEST(RV_ImageOpsKernels, PrepareMotionBlur)
{
    RV_filterKernel kernel;
    int length = 2;
    RV_ImageOps::PrepareMotionBlur(&kernel, &length, 0);
    const int expected[5][5] = {
        {0, 0, 0, 0, 0}, {0, 0, 1, 0, 0}, {1, 2, 3, 2, 1}, {0, 0, 1, 0, 0}, {0, 0, 0, 0, 0},
    };
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(kernel.weights[i][j], expected[i][j]) << i << "," << j;
    EXPECT_EQ(kernel.total, 11);

    for (const int asked : {0, -4}) {
        length = asked;
        RV_ImageOps::PrepareMotionBlur(&kernel, &length, 30);
        EXPECT_EQ(length, 1);
    }
    length = 45;
    RV_ImageOps::PrepareMotionBlur(&kernel, &length, 30);
    EXPECT_EQ(length, 30);
    EXPECT_EQ(kernel.radius, 30);

    // Angles that name the same direction give the same kernel.
    auto kernelAt = [](int angle) {
        RV_filterKernel k{};  // cells outside the (2L+1)² window are never written
        int len = 6;
        RV_ImageOps::PrepareMotionBlur(&k, &len, angle);
        return std::vector<int>(&k.weights[0][0], &k.weights[0][0] + 64 * 13);
    };
    const std::vector<int> vertical = kernelAt(90);
    EXPECT_EQ(kernelAt(270), vertical);
    EXPECT_EQ(kernelAt(-90), vertical);
    EXPECT_EQ(kernelAt(180), kernelAt(0));
    EXPECT_NE(kernelAt(0), vertical);
}

struct WindowCase {
    int radiusFrom, radiusTo;
    int window;
};

TEST(RV_ImageOpsKernels, QuickBlurWindows)
{
    const WindowCase cases[] = {
        {-5, 7, 3},   {8, 11, 5},      {12, 15, 7},     {16, 16, 9},
        {64, 64, 33}, {255, 255, 127}, {256, 256, 128}, {257, 5000, 128},
    };
    for (const WindowCase& c : cases)
        for (int radius = c.radiusFrom; radius <= c.radiusTo; ++radius)
            EXPECT_EQ(RV_ImageOps::QuickBlurWindow(radius), c.window) << radius;
}

// ---- Separable blurs ------------------------------------------------------------------------

TEST(RV_ImageOpsBlur, RadiusOneIsAThreePixelBoxAndFourUsesTheRowBelowTheCentre)
{
    TestImage row(5, 1);
    row.Set(2, 0, Px(90, 90, 90, 90));
    RV_ImageOps::Blur(row.Get(), 1);
    const uint32_t one[5] = {0, 30, 30, 30, 0};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(R(row.At(x, 0)), one[x]) << x;

    TestImage wide(7, 1);
    wide.Set(3, 0, Px(60, 60, 60, 60));
    RV_ImageOps::Blur(wide.Get(), 4);  // (1, 1, 2, 1, 1) / 6
    const uint32_t four[7] = {0, 10, 10, 20, 10, 10, 0};
    for (int x = 0; x < 7; ++x)
        EXPECT_EQ(A(wide.At(x, 0)), four[x]) << x;
}

// Image sizes that leave partial 16-line bundles in both directions.
constexpr int kW = 37, kH = 29;

TEST(RV_ImageOpsBlur, BlurMatchesTheReference)
{
    for (int radius : {1, 4, 9, 20, 64}) {
        SCOPED_TRACE(radius);
        TestImage image(kW, kH);
        image.Randomize(unsigned(radius));
        const std::vector<uint32_t> before = image.Pixels();
        RV_filterKernel kernel;
        int r = radius;
        RV_ImageOps::PrepareBlur(&kernel, &r);
        RV_ImageOps::Blur(image.Get(), radius);
        for (int c = 0; c < 4; ++c) {
            const Plane expected = ReferenceBlur(Channel(before, c), kW, kH, kernel.weights[r + 1], r);
            ASSERT_EQ(Channel(image.Pixels(), c), expected) << "channel " << c;
        }

        TestImage alpha(kW, kH);
        alpha.Randomize(unsigned(radius));
        RV_ImageOps::AlphaBlur(alpha.Get(), radius);
        ASSERT_EQ(Channel(alpha.Pixels(), 0),
                  ReferenceBlur(Channel(before, 0), kW, kH, kernel.weights[r + 1], r));
        for (int c = 1; c < 4; ++c)
            ASSERT_EQ(Channel(alpha.Pixels(), c), Channel(before, c));
    }
}

TEST(RV_ImageOpsBlur, BlurQuickMatchesTheReference)
{
    for (int radius : {0, 3, 8, 11, 30, 64, 255, 300}) {
        SCOPED_TRACE(radius);
        TestImage image(kW, kH);
        image.Randomize(unsigned(radius) + 100);
        const std::vector<uint32_t> before = image.Pixels();
        const int n = RV_ImageOps::QuickBlurWindow(radius);
        RV_ImageOps::BlurQuick(image.Get(), radius);
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(Channel(image.Pixels(), c), ReferenceBoxBlur(Channel(before, c), kW, kH, n))
                << "channel " << c;

        TestImage alpha(kW, kH);
        alpha.Randomize(unsigned(radius) + 100);
        RV_ImageOps::AlphaBlurQuick(alpha.Get(), radius);
        ASSERT_EQ(Channel(alpha.Pixels(), 0), ReferenceBoxBlur(Channel(before, 0), kW, kH, n));
        for (int c = 1; c < 4; ++c)
            ASSERT_EQ(Channel(alpha.Pixels(), c), Channel(before, c));
    }
}

// The box blurs over a table of sizes and radii, each image a window inside a larger one (its rows
// further apart than its width): 1 × 1, odd sizes, lines shorter and longer than the window, and sizes
// that leave partial bundles of rows and columns. The frame around the window must stay as it was.
TEST(RV_ImageOpsBlur, BlurQuickMatchesTheReferenceOverSizes)
{
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{1, 1}, {7, 5}, {37, 23}, {70, 3}, {3, 70}, {83, 41}, {17, 66}, {130, 19}};
    const int radii[] = {0, 1, 2, 7, 30, 255, 5000};
    constexpr int kFrame = 3;
    const unsigned seed = 1208;
    SCOPED_TRACE(seed);
    for (const Size& size : sizes)
        for (int radius : radii)
            for (bool alphaOnly : {false, true}) {
                SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " radius " << radius
                                                << (alphaOnly ? " alpha" : " colour"));
                TestImage outer(size.width + 2 * kFrame, size.height + 2 * kFrame);
                outer.Randomize(seed + unsigned(size.width * 131 + size.height + radius));
                const std::vector<uint32_t> outerBefore = outer.Pixels();
                RV_image window = *outer.Get();
                window.pixels = outer.PixelPtr(kFrame, kFrame);
                window.width = size.width;
                window.height = size.height;
                std::vector<uint32_t> before;
                for (int y = 0; y < size.height; ++y)
                    for (int x = 0; x < size.width; ++x)
                        before.push_back(outer.At(x + kFrame, y + kFrame));

                (alphaOnly ? RV_ImageOps::AlphaBlurQuick : RV_ImageOps::BlurQuick)(&window, radius);

                const int n = RV_ImageOps::QuickBlurWindow(radius);
                std::vector<uint32_t> after;
                for (int y = 0; y < outer.Height(); ++y)
                    for (int x = 0; x < outer.Width(); ++x) {
                        const bool inside =
                            x >= kFrame && x < kFrame + size.width && y >= kFrame && y < kFrame + size.height;
                        if (inside)
                            after.push_back(outer.At(x, y));
                        else
                            ASSERT_EQ(outer.At(x, y), outerBefore[size_t(y * outer.Width() + x)])
                                << "frame pixel " << x << "," << y;
                    }
                for (int c = 0; c < 4; ++c) {
                    const Plane expected =
                        alphaOnly && c > 0 ? Channel(before, c)
                                           : ReferenceBoxBlur(Channel(before, c), size.width, size.height, n);
                    ASSERT_EQ(Channel(after, c), expected) << "channel " << c;
                }
            }
}

TEST(RV_ImageOpsBlur, SingleWhitePixelSpreadsSymmetrically)
{
    constexpr int kN = 41, kC = 20;
    struct Case {
        const char* name;
        void (*blur)(const RV_image*, int);
        int radius;
    };
    const Case cases[] = {
        {"Blur 8", RV_ImageOps::Blur, 8},
        {"Blur 16", RV_ImageOps::Blur, 16},
        {"BlurQuick 16", RV_ImageOps::BlurQuick, 16},
        {"BlurQuick 30", RV_ImageOps::BlurQuick, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage image(kN, kN);
        image.Set(kC, kC, 0xFFFFFFFF);
        c.blur(image.Get(), c.radius);
        EXPECT_GT(A(image.At(kC, kC)), 0u);
        EXPECT_GT(R(image.At(kC + 1, kC)), 0u);
        for (int y = 0; y < kN; ++y)
            for (int x = 0; x < kN; ++x) {
                const uint32_t p = image.At(x, y);
                ASSERT_EQ(p, image.At(kN - 1 - x, y)) << x << "," << y;
                ASSERT_EQ(p, image.At(x, kN - 1 - y)) << x << "," << y;
                ASSERT_LE(R(p), R(image.At(kC, kC)));
                ASSERT_EQ(R(p), A(p));  // the channels of a white pixel spread alike
            }
    }
}

TEST(RV_ImageOpsBlur, UniformImagesAreUnchanged)
{
    const uint32_t colour = Px(17, 130, 250, 201);
    // Static, so that the capture-less lambdas below can reach them.
    static RV_filterKernel sBox, sMotion;
    int radius = 7;
    RV_ImageOps::PrepareBlur(&sBox, &radius);
    int length = 5;
    RV_ImageOps::PrepareMotionBlur(&sMotion, &length, 33);

    struct Op {
        const char* name;
        void (*apply)(const RV_image*, const RV_image*);
    };
    const Op ops[] = {
        {"Blur", [](const RV_image* s, const RV_image*) { RV_ImageOps::Blur(s, 12); }},
        {"AlphaBlur", [](const RV_image* s, const RV_image*) { RV_ImageOps::AlphaBlur(s, 70); }},
        {"BlurQuick", [](const RV_image* s, const RV_image*) { RV_ImageOps::BlurQuick(s, 40); }},
        {"AlphaBlurQuick", [](const RV_image* s, const RV_image*) { RV_ImageOps::AlphaBlurQuick(s, 400); }},
        {"box filter",
         [](const RV_image* s, const RV_image* d) { RV_ImageOps::FilterImage(s, d, &sBox, true, true); }},
        {"motion filter",
         [](const RV_image* s, const RV_image* d) { RV_ImageOps::FilterImage(s, d, &sMotion, true, true); }},
        {"MedianFilter", [](const RV_image* s, const RV_image* d) { RV_ImageOps::MedianFilter(s, d, 2); }},
        {"AlphaMinFilter",
         [](const RV_image* s, const RV_image* d) { RV_ImageOps::AlphaMinFilter(s, d, 3); }},
        {"AlphaMaxFilter",
         [](const RV_image* s, const RV_image* d) { RV_ImageOps::AlphaMaxFilter(s, d, 3); }},
    };
    for (const Op& op : ops) {
        SCOPED_TRACE(op.name);
        TestImage src(kW, kH, 32, colour), dst(kW, kH, 32, colour);
        op.apply(src.Get(), dst.Get());
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                ASSERT_EQ(src.At(x, y), colour);
                ASSERT_EQ(dst.At(x, y), colour);
            }
    }
}

// ---- Convolution ----------------------------------------------------------------------------

RV_filterKernel BoxKernel3()
{
    RV_filterKernel kernel;
    std::memset(&kernel, 0, sizeof(kernel));
    kernel.radius = 1;
    kernel.total = 9;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            kernel.weights[i][j] = 1;
    return kernel;
}

TEST(RV_ImageOpsFilter, EdgesDivideByTheTapsInside)
{
    const RV_filterKernel kernel = BoxKernel3();
    TestImage src(4, 4), dst(4, 4, 32, 0x01010101);
    src.Set(0, 0, Px(90, 90, 90, 90));
    RV_ImageOps::FilterImage(src.Get(), dst.Get(), &kernel, true, true);
    EXPECT_EQ(dst.At(0, 0), Px(22, 22, 22, 22));  // 4 taps inside
    EXPECT_EQ(dst.At(1, 0), Px(15, 15, 15, 15));  // 6 taps
    EXPECT_EQ(dst.At(1, 1), Px(10, 10, 10, 10));  // the whole window
    EXPECT_EQ(dst.At(3, 3), 0u);
}

TEST(RV_ImageOpsFilter, ChannelSelection)
{
    const RV_filterKernel kernel = BoxKernel3();
    TestImage src(3, 3, 32, Px(0, 0, 0, 0));
    src.Set(1, 1, Px(90, 90, 90, 90));
    struct Case {
        bool colour, alpha;
        uint32_t corner, centre;
    };
    const Case cases[] = {
        {true, false, Px(22, 22, 22, 0), Px(10, 10, 10, 90)},
        {false, true, Px(0, 0, 0, 22), Px(90, 90, 90, 10)},
        {false, false, 0x55555555, 0x55555555},
    };
    for (const Case& c : cases) {
        TestImage dst(3, 3, 32, 0x55555555);
        RV_ImageOps::FilterImage(src.Get(), dst.Get(), &kernel, c.colour, c.alpha);
        EXPECT_EQ(dst.At(0, 0), c.corner);
        EXPECT_EQ(dst.At(1, 1), c.centre);
    }
}

TEST(RV_ImageOpsFilter, FilterAddSaturatesAndKeepsAlpha)
{
    const RV_filterKernel kernel = BoxKernel3();
    TestImage src(2, 2, 32, Px(100, 100, 100, 255)), dst(2, 2, 32, Px(10, 200, 0, 77));
    RV_ImageOps::FilterAddImage(src.Get(), dst.Get(), &kernel);
    EXPECT_EQ(dst.At(1, 1), Px(110, 255, 100, 77));
}

// ---- Neighbourhood filters ------------------------------------------------------------------

TEST(RV_ImageOpsFilter, AlphaMinAndMax)
{
    TestImage src(5, 5, 32, Px(1, 2, 3, 100));
    src.Set(2, 2, Px(1, 2, 3, 250));
    src.Set(0, 4, Px(1, 2, 3, 5));
    TestImage same(5, 5, 32, Px(9, 9, 9, 0));
    RV_ImageOps::AlphaMinFilter(src.Get(), same.Get(), 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(same.At(x, y), Px(9, 9, 9, A(src.At(x, y))));

    TestImage low(5, 5, 32, Px(9, 9, 9, 0)), high(5, 5, 32, Px(9, 9, 9, 0));
    RV_ImageOps::AlphaMinFilter(src.Get(), low.Get(), 1);
    RV_ImageOps::AlphaMaxFilter(src.Get(), high.Get(), 1);
    EXPECT_EQ(A(low.At(1, 3)), 5u);
    EXPECT_EQ(A(low.At(2, 2)), 100u);
    EXPECT_EQ(A(low.At(2, 3)), 100u);
    EXPECT_EQ(A(high.At(3, 3)), 250u);
    EXPECT_EQ(A(high.At(4, 4)), 100u);
    EXPECT_EQ(R(high.At(3, 3)), 9u);
}

namespace {

// The window's extreme straight from the definition: every pixel of the (2r + 1)² window, its
// coordinates clamped to the source.
uint32_t ReferenceRank(const TestImage& src, int x, int y, int r, bool max)
{
    auto clampTo = [](long v, int n) { return int(std::min<long>(std::max<long>(v, 0), n - 1)); };
    uint32_t v = max ? 0 : 255;
    for (long dy = -r; dy <= r; ++dy)
        for (long dx = -r; dx <= r; ++dx) {
            const uint32_t a = A(src.At(clampTo(x + dx, src.Width()), clampTo(y + dy, src.Height())));
            v = max ? std::max(v, a) : std::min(v, a);
        }
    return v;
}

}  // namespace

TEST(RV_ImageOpsFilter, AlphaMinAndMaxMatchTheWholeWindow)
{
    struct Size {
        int srcW, srcH, dstW, dstH;
    };
    // 1 × 1, odd sizes, sizes wider than the radius, a destination larger and one smaller than its source.
    const Size sizes[] = {{1, 1, 1, 1},   {7, 5, 7, 5},    {37, 23, 37, 23},
                          {64, 3, 64, 3}, {9, 11, 13, 14}, {20, 17, 6, 5}};
    // Up to 31 the windows double up, past it they take block runs.
    const int radii[] = {0, 1, 2, 7, 30, 31, 32, 45};
    const unsigned seed = 208;
    SCOPED_TRACE(seed);
    for (const Size& size : sizes) {
        TestImage src(size.srcW, size.srcH);
        src.Randomize(seed + unsigned(size.srcW));
        for (int r : radii)
            for (bool max : {false, true}) {
                SCOPED_TRACE(testing::Message() << size.srcW << "x" << size.srcH << " to " << size.dstW << "x"
                                                << size.dstH << " r " << r << (max ? " max" : " min"));
                TestImage dst(size.dstW, size.dstH, 32, Px(9, 8, 7, 6));
                (max ? RV_ImageOps::AlphaMaxFilter : RV_ImageOps::AlphaMinFilter)(src.Get(), dst.Get(), r);
                for (int y = 0; y < size.dstH; ++y)
                    for (int x = 0; x < size.dstW; ++x) {
                        ASSERT_EQ(dst.At(x, y), Px(9, 8, 7, ReferenceRank(src, x, y, r, max)))
                            << "at " << x << "," << y;
                    }
            }
    }
}

TEST(RV_ImageOpsFilter, AlphaRankInPlaceAndHugeRadius)
{
    TestImage src(6, 4);
    src.Randomize(7);
    TestImage copy(6, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            copy.Set(x, y, src.At(x, y));
    // src may be dst: the result is the filter of the original.
    RV_ImageOps::AlphaMaxFilter(src.Get(), src.Get(), 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(A(src.At(x, y)), ReferenceRank(copy, x, y, 1, true));
    // A radius near the int range clamps to the whole image, without overflow.
    TestImage dst(6, 4);
    RV_ImageOps::AlphaMinFilter(copy.Get(), dst.Get(), 2147483647);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(A(dst.At(x, y)), ReferenceRank(copy, 0, 0, 10, false));
}

TEST(RV_ImageOpsFilter, MedianIsTheMiddleValue)
{
    // Nine distinct reds; greens run the other way; alpha comes from the source pixel.
    const int reds[9] = {70, 10, 90, 30, 50, 80, 20, 60, 40};
    TestImage src(3, 3), dst(3, 3);
    for (int i = 0; i < 9; ++i)
        src.Set(i % 3, i / 3, Px(uint32_t(reds[i]), uint32_t(255 - reds[i]), 7, uint32_t(i)));
    RV_ImageOps::MedianFilter(src.Get(), dst.Get(), 1);
    EXPECT_EQ(dst.At(1, 1), Px(50, 205, 7, 4));  // the 5th of 9
    // A corner window holds 4 pixels (70, 10, 30, 50): the lower middle one.
    EXPECT_EQ(R(dst.At(0, 0)), 30u);
    // The top edge window holds 6 pixels (10..90 of the first two rows): the 3rd smallest.
    EXPECT_EQ(R(dst.At(1, 0)), 50u);
    EXPECT_EQ(A(dst.At(2, 2)), 8u);
}

TEST(RV_ImageOpsFilter, MedianSlidesAcrossWideRows)
{
    // Compare the sliding histograms with a sort of every window.
    constexpr int kWide = 23, kTall = 9, kR = 3;
    TestImage src(kWide, kTall), dst(kWide, kTall);
    src.Randomize(77);
    RV_ImageOps::MedianFilter(src.Get(), dst.Get(), kR);
    for (int y = 0; y < kTall; ++y)
        for (int x = 0; x < kWide; ++x) {
            std::vector<int> reds;
            for (int v = std::max(0, y - kR); v <= std::min(kTall - 1, y + kR); ++v)
                for (int u = std::max(0, x - kR); u <= std::min(kWide - 1, x + kR); ++u)
                    reds.push_back(int(R(src.At(u, v))));
            std::sort(reds.begin(), reds.end());
            ASSERT_EQ(int(R(dst.At(x, y))), reds[(reds.size() - 1) / 2]) << x << "," << y;
        }
}

// ---- Colour filters -------------------------------------------------------------------------

TEST(RV_ImageOpsFilter, Desaturate)
{
    TestImage image(3, 1);
    image.Set(0, 0, Px(255, 0, 0, 9));
    image.Set(1, 0, Px(255, 255, 255, 255));
    image.Set(2, 0, Px(10, 20, 34, 0));
    RV_ImageOps::Desaturate(image.Get());
    EXPECT_EQ(image.At(0, 0), Px(102, 102, 102, 9));
    EXPECT_EQ(image.At(1, 0), Px(255, 255, 255, 255));
    EXPECT_EQ(image.At(2, 0), Px(18, 18, 18, 0));  // (20 + 40 + 34) / 5 = 18.8
}

}  // namespace
