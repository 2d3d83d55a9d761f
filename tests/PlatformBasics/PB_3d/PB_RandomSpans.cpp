/*
 * Runs a span-drawing member on random input and compares it with a plain reference routine for
 * the same scanner class. The entry point walks a list of opacities and depth steps and picks the
 * scanner type from the table row; each trial then builds textures, frames, interpolants and edges
 * and hands both routines to the comparison. Everything that varies within a trial is drawn from
 * the caller's generator, so adding, removing or moving a draw changes the input of later trials
 * as well.
 */
#include "tests/PlatformBasics/PB_3d/PB_RandomSpans.h"

#include "PlatformBasics/PB_3d/PB_ScannerEnv.h"
#include "tests/PlatformBasics/PB_3d/PB_ScanFixture.h"
#include "tests/PlatformBasics/PB_3d/PB_SpanReference.h"

#include <limits>
#include <vector>

namespace {

// Random texels (16 x 8), second-texture bytes and a 256 x 256 map, made once.
struct RandomTextures {
    std::vector<uint32_t> texels = std::vector<uint32_t>(16 * 8);
    std::vector<uint8_t> bumps = std::vector<uint8_t>(16 * 8);
    std::vector<uint32_t> map = std::vector<uint32_t>(256 * 256);
    std::vector<uint8_t> coverage = std::vector<uint8_t>(16 * 8);  // mostly 0 or 255
    std::vector<uint8_t> alphaTable = std::vector<uint8_t>(256);   // neither of the scanners' own
    RandomTextures()
    {
        // The textures have their own fixed seed, so they take nothing from the caller's generator
        // and have the same content in every run.
        std::mt19937 gen(0x7E47u);
        // Alpha bytes often 0 or 255, so the store and skip paths are met as well as the mix.
        auto word = [&gen] {
            const uint32_t w = gen();
            return gen() % 4 == 0 ? (w & 0x00FFFFFF) | (gen() & 1 ? 0xFF000000u : 0u) : w;
        };
        for (uint32_t& t : texels)
            t = word();
        for (uint8_t& b : bumps)
            b = static_cast<uint8_t>(gen());
        for (uint32_t& p : map)
            p = word();
        // About one draw in three is forced to 0 or 255; the others cover the whole byte range.
        for (uint8_t& c : coverage)
            c = static_cast<uint8_t>(gen() % 3 == 0 ? (gen() & 1) * 255 : gen());
        for (uint8_t& a : alphaTable)
            a = static_cast<uint8_t>(gen() % 4 == 0 ? (gen() & 1) * 255 : gen());
    }
};

// Maps a pixel class to the sampling its reference must use; 16-bit and 32-bit counterparts share
// a filter. Classes not listed fall to point sampling, so a new filtered class needs a case here
// or it is compared with the wrong reference.
EPB_Filter FilterOf(uint8_t pixelClass)
{
    switch (pixelClass) {
        case kPB_Pixel32Texel32Env32Bilerp:
        case kPB_Pixel16Texel32Env16Bilerp:
            return EPB_Filter::kBilerp;
        case kPB_Pixel32Texel32Env32BilerpA:
        case kPB_Pixel16Texel32Env16BilerpA:
            return EPB_Filter::kBilerpAlpha;
        case kPB_Pixel32Texel32Env32ClampBilerp:
        case kPB_Pixel16Texel32Env16ClampBilerp:
            return EPB_Filter::kClampBilerp;
        default:
            return EPB_Filter::kPoint;
    }
}

// Decides the depth of the frames a trial draws into, so a new 16-bit class has to be added here
// too.
bool Is16(uint8_t pixelClass)
{
    return pixelClass == kPB_Pixel16Texel32Env16 || pixelClass == kPB_Pixel16Texel32Env16Bilerp ||
           pixelClass == kPB_Pixel16Texel32Env16BilerpA || pixelClass == kPB_Pixel16Texel32Env16ClampBilerp ||
           pixelClass == kPB_Pixel16Texel8Env16;
}

template <class Scanner>
bool Trial(const SPB_EdgeScannerRow& row, std::mt19937& gen, uint32_t opacity, int32_t zStepX,
           std::string* where)
{
    // Each scanner type gets its own static copy, with equal content because the constructor seeds
    // itself.
    static const RandomTextures kTextures;
    const int bits = Is16(row.pixelClass) ? 16 : 32;
    const int w = 1 + static_cast<int>(gen() % 90), h = 1 + static_cast<int>(gen() % 4);
    const bool topDown = gen() & 1;
    CPB_PixelBucket texture{}, bumpTexture{}, map{};
    const bool coverage =
        row.pixelClass == kPB_Pixel32Texel8Env32 || row.pixelClass == kPB_Pixel16Texel8Env16;
    // Set takes a writable pointer, hence the casts. The data is shared by later trials and must
    // only be read.
    if (coverage)
        texture.Set(const_cast<uint8_t*>(kTextures.coverage.data()), 16, 16, 8, 8, topDown);
    else
        texture.Set(const_cast<uint32_t*>(kTextures.texels.data()), 64, 16, 8, 32, topDown);
    bumpTexture.Set(const_cast<uint8_t*>(kTextures.bumps.data()), 16, 16, 8, 8, topDown);
    map.Set(const_cast<uint32_t*>(kTextures.map.data()), 1024, 256, 256, 32, true);
    PB_ScanFixture f(w, h, bits, topDown), ref(w, h, bits, topDown), back(w, h, bits, topDown);
    // The drawn frame and the reference frame start from the same seed, so pixels that neither
    // routine touches compare equal. The back frame gets another seed, so reading it in place of
    // the target shows up as a difference.
    const uint32_t fill = gen();
    f.FillRandom(fill, -3000, 3000);
    ref.FillRandom(fill, -3000, 3000);
    back.FillRandom(gen(), 0, 0);
    Scanner s;
    f.Attach(s, 0xE, opacity);
    s.SetAlphaTableInvert(gen() & 1);
    if (gen() % 8 == 0)  // the weights of a table the members read rather than work out
        s.mAlphaTable = kTextures.alphaTable.data();
    s.mBackBucket = *back.Bucket();
    s.mPolyValue = gen();
    s.mTexture = &texture;
    s.mTextureShift = static_cast<int32_t>(gen() % 3) | (gen() & 1 ? 32 : 0);  // only 5 bits count
    // The shift is cut to five bits first, since shifting a 32-bit value by 32 or more is
    // undefined. A shift of 34 acts as 2 and gives masks 3 and 1.
    s.mUMask = 15u >> (s.mTextureShift & 31), s.mVMask = 7u >> (s.mTextureShift & 31);
    PB_RandomTexturePlanes(s, gen, w, h, zStepX);
    const bool env = (row.mask & kPB_ES_Env) != 0;
    int32_t* refs[3] = {&s.mRefR, &s.mRefG, &s.mRefB};
    int32_t* stepsX[3] = {&s.mRStepX, &s.mGStepX, &s.mBStepX};
    int32_t* stepsY[3] = {&s.mRStepY, &s.mGStepY, &s.mBStepY};
    for (int ch = 0; ch < 3; ++ch) {
        if (env) {
            // Environment coordinates anywhere, steps up to a few map texels, often zero.
            *refs[ch] = static_cast<int32_t>(gen());
            *stepsX[ch] = gen() % 3 == 0 ? 0 : static_cast<int32_t>(gen() % (8 << 17)) - (4 << 17);
            *stepsY[ch] = static_cast<int32_t>(gen() % (8 << 17)) - (4 << 17);
        } else {
            // Lights around 0..1, reaching outside it on some pixels (clamped to the rows).
            *refs[ch] = static_cast<int32_t>(gen() % (40 << 20)) - (4 << 20);
            *stepsX[ch] = static_cast<int32_t>(gen() % (2 << 20)) - (1 << 20);
            *stepsY[ch] = static_cast<int32_t>(gen() % (2 << 20)) - (1 << 20);
        }
    }
    // The branch is discarded for the other scanner types, so it may use members that only the
    // environment scanner has.
    if constexpr (std::is_same<Scanner, CPB_ScannerEnv>::value) {
        CPB_Point3d colour{float(gen() % 1000) / 999.0f, float(gen() % 1000) / 999.0f,
                           float(gen() % 1000) / 999.0f};
        s.SetColor(&colour);
        s.mEnvTextureMode = gen() & 1;
        s.mEnvBucket = map;
        s.mEnvShift = 7 + static_cast<int32_t>(gen() % 3);
        s.mTexture2 = &bumpTexture;
        // One trial in four uses a strength of exactly 1; the others range from -10 to 9.99.
        s.SetBumpStrength(gen() % 4 == 0 ? 1.0f : float(gen() % 2000) / 100.0f - 10.0f);
    }
    int y0, y1;
    PB_RandomSpanEdges(s, gen, w, h, y0, y1);
    const EPB_Filter filter = FilterOf(row.pixelClass);
    // Picks the reference at compile time from the scanner type. The Gouraud reference takes no
    // filter.
    auto reference = [&](Scanner& r, unsigned a, unsigned b, int from, int to) {
        if constexpr (std::is_same<Scanner, CPB_ScannerEnv>::value)
            PB_RefEnvSpan(r, row.mask, a, b, from, to, filter);
        else if constexpr (std::is_same<Scanner, CPB_ScannerGouraud>::value)
            PB_RefEdgeSpan(r, row.mask, a, b, from, to);
        else
            PB_RefTexSpan(r, row.mask, a, b, from, to, filter);
    };
    return PB_SpanMatchesReference(s, f, ref, row.proc, reference, y0, y1, where);
}

}  // namespace

// Returns true if every trial matches, which includes a trial count of zero. It stops at the first
// mismatch, and where must then point to a string, because the message is written through it.
bool PB_RandomMemberSpansMatch(const SPB_EdgeScannerRow& row, std::mt19937& gen, int trialsPerOpacity,
                               std::string* where)
{
    const int32_t zSteps[] = {0,     31,   -31,    32,     2047,
                              -2048, 2048, 524287, 524288, std::numeric_limits<int32_t>::min()};
    // The counter is not reset between opacities, so short runs still go through the table: with
    // three trials each, opacity 0 gets steps 0 and 31 and opacity 8 gets -31 and 32. Every third
    // trial draws a step from -200 to 200 instead.
    int threshold = 0;  // most trials meet a run-length threshold
    for (uint32_t opacity : {0u, 8u, 9u, 128u, 249u, 254u, 255u, 256u})
        for (int trial = 0; trial < trialsPerOpacity; ++trial) {
            const int32_t zStepX =
                trial % 3 != 2 ? zSteps[threshold++ % 10] : static_cast<int32_t>(gen() % 401) - 200;
            // The texture scanner's members read only its fields; the environment scanner has them all.
            const bool ok = row.scannerClass == kPB_ScannerGouraud
                                ? Trial<CPB_ScannerGouraud>(row, gen, opacity, zStepX, where)
                            : row.scannerClass == kPB_ScannerTextureRGB
                                ? Trial<CPB_ScannerTextureRGB>(row, gen, opacity, zStepX, where)
                                : Trial<CPB_ScannerEnv>(row, gen, opacity, zStepX, where);
            // Trial has already put the details in where, so the opacity and trial number are
            // placed in front of them.
            if (!ok) {
                *where =
                    "opacity " + std::to_string(opacity) + " trial " + std::to_string(trial) + ": " + *where;
                return false;
            }
        }
    return true;
}
