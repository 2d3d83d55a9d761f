#include "raytrace/QR_Sampling.h"

#include "raytrace/QR_Noise.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_SFMT.h"
#include "raytrace/QR_World.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace {

constexpr int kRes2 = 256;   // 1D and 2D tables: 256 x 256
constexpr int kRes3 = 64;    // 3D table: 64 x 64 x 64
constexpr int kBlock = 624;  // draws after a seeding repeat with this period

struct JitterTables {
    std::vector<float> noise1D;
    std::vector<QR_point2> noise2D;
    std::vector<QR_point2> noise3D;
};

std::once_flag sBuilt;
JitterTables sTables;

// Every table in storage order from consecutive draws of a private generator seeded with 1; as
// draw k is draw k mod 624, the block is drawn once and read cyclically.
void Build()
{
    QR_SFMT generator;
    QR_platform_srandom(generator, 1);
    float block[kBlock];
    for (float& v : block) {
        v = QR_platform_random(generator);
    }
    size_t draw = 0;
    auto next = [&block, &draw]() { return block[draw++ % kBlock]; };
    sTables.noise1D.resize(kRes2 * kRes2);
    for (float& v : sTables.noise1D) {
        v = next();
    }
    draw = 0;
    sTables.noise2D.resize(kRes2 * kRes2);
    for (QR_point2& p : sTables.noise2D) {
        p.x = next();
        p.y = next();
    }
    draw = 0;
    sTables.noise3D.resize(kRes3 * kRes3 * kRes3);
    for (QR_point2& p : sTables.noise3D) {
        p.x = next();
        p.y = next();
    }
}

const JitterTables& Tables()
{
    std::call_once(sBuilt, Build);
    return sTables;
}

// |i| mod n, the most negative integer included.
uint32_t Wrap(int i, uint32_t n)
{
    const uint32_t magnitude = i < 0 ? 0u - static_cast<uint32_t>(i) : static_cast<uint32_t>(i);
    return magnitude % n;
}

}  // namespace

void QR_init_noise()
{
    QR_noise_buildNoiseTables();
    Tables();
}

float QR_noise_jitter1D(int a, int b)
{
    return Tables().noise1D[Wrap(b, kRes2) * kRes2 + Wrap(a, kRes2)];
}

QR_point2 QR_noise_jitter2D(int, int a, int b)
{
    return Tables().noise2D[Wrap(b, kRes2) * kRes2 + Wrap(a, kRes2)];
}

QR_point2 QR_noise_jitter3D(int a, int b, int c)
{
    return Tables().noise3D[(Wrap(c, kRes3) * kRes3 + Wrap(b, kRes3)) * kRes3 + Wrap(a, kRes3)];
}

uint32_t QR_noise_LarchPil_bits(uint32_t i)
{
    // Each set bit of i flips the pattern from its own bit down: v runs 0x80000000, 0xC0000000, ...
    uint32_t r = 0;
    for (uint32_t v = 1u << 31; i != 0; i >>= 1, v |= v >> 1) {
        if ((i & 1) != 0) {
            r ^= v;
        }
    }
    return r;
}

float QR_noise_LarchPil_RI(uint32_t i)
{
    return static_cast<float>(QR_noise_LarchPil_bits(i) * (1.0 / 4294967296.0));
}

float QR_noise_RI_Base_2(uint32_t i)
{
    // Below 2^24 the reversed bits span at most 24 places, so the float holds them exactly, as
    // the sum below does; a frame begin's sample net asks this 32,768 times.
    if (i < (1u << 24)) {
        uint32_t r = i;
        r = ((r >> 1) & 0x55555555u) | ((r & 0x55555555u) << 1);
        r = ((r >> 2) & 0x33333333u) | ((r & 0x33333333u) << 2);
        r = ((r >> 4) & 0x0f0f0f0fu) | ((r & 0x0f0f0f0fu) << 4);
        r = ((r >> 8) & 0x00ff00ffu) | ((r & 0x00ff00ffu) << 8);
        r = (r >> 16) | (r << 16);
        return static_cast<float>(r) * 2.3283064365386963e-10f;  // 2^-32
    }
    float w = 0.5f, s = 0;
    for (; i != 0; i >>= 1) {
        s += static_cast<float>(i & 1) * w;
        w *= 0.5f;
    }
    return s;
}

QR_point2* QR_noise_latinHyperCube(uint32_t n)
{
    auto* points = new QR_point2[static_cast<size_t>(n) * n];
    const float f = n > 0 ? 1.0f / static_cast<float>(n) : 0.0f;
    for (uint32_t e = 0; e < n; ++e) {
        for (uint32_t g = 0; g < n; ++g) {
            const float fe = static_cast<float>(e), fg = static_cast<float>(g);
            points[static_cast<size_t>(e) * n + g] = {(fg * f + fe) * f, (fg + fe * f) * f};
        }
    }
    return points;
}

QR_point2* QR_noise_Hammersley2(int n)
{
    const uint32_t side = n > 0 ? static_cast<uint32_t>(n) : 0u;
    auto* points = new QR_point2[static_cast<size_t>(side) * side];
    const float inverse = side > 0 ? 1.0f / static_cast<float>(side * side) : 0.0f;
    for (uint32_t i = 0; i < side; ++i) {
        for (uint32_t j = 0; j < side; ++j) {
            const uint32_t k = static_cast<uint32_t>((static_cast<float>(i) + QR_noise_RI_Base_2(j)) * side);
            points[i + static_cast<size_t>(side) * j] = {static_cast<float>(k) * inverse,
                                                         QR_noise_RI_Base_2(k)};
        }
    }
    return points;
}

void QR_noise_CreateNet(QR_World* world)
{
    QR_noise_DestroyNet(world);
    constexpr int kSide = 128;
    auto* net = new QR_point2[kSide * kSide];
    for (uint32_t j = 0; j < kSide; ++j) {
        for (uint32_t k = 0; k < kSide; ++k) {
            const uint32_t e = static_cast<uint32_t>((static_cast<float>(j) + QR_noise_RI_Base_2(k)) * kSide);
            net[j + kSide * k] = {static_cast<float>(e) * 0.0078125f, kSide * QR_noise_RI_Base_2(e)};
        }
    }
    world->sampleNet = net;
    world->sampleNetSize = kSide;
}

void QR_noise_DestroyNet(QR_World* world)
{
    delete[] world->sampleNet;
    world->sampleNet = nullptr;  // not left dangling, whoever looks next
}

void QR_noise_createMotionNumbers(QR_World* world)
{
    QR_noise_destroyMotionNumbers(world);
    const float product = world->samplingRate.x * world->samplingRate.y - 1.0f;
    // Pinned at 2^20: far beyond any pixel's samples, and no overflow for huge products; NaN gives 2.
    const float n = product < 1048576.0f ? product : 1048576.0f;
    uint32_t count = 2;
    if (n >= 2 && product == product) {
        const uint32_t whole = static_cast<uint32_t>(n);
        while (count <= whole) {
            count <<= 1;
        }
    }
    auto* numbers = new uint32_t[count];
    for (uint32_t i = 0; i < count; ++i) {
        numbers[i] = QR_noise_LarchPil_bits(i);
    }
    world->motionNumbers = numbers;
    world->motionNumberMask = count - 1;
}

void QR_noise_destroyMotionNumbers(QR_World* world)
{
    delete[] world->motionNumbers;
    world->motionNumbers = nullptr;
}
