/*
 * Draws smooth-shaded polygons by fitting one linear plane per colour channel through the first
 * three vertices and letting a span procedure step those planes across the pixels. Each drawing
 * call sets up the edge table, then the depth plane, then the colour planes anchored at the same
 * reference pixel, and last walks the edges with mScanProc. UpdateScanner has to choose that
 * procedure first, because a polygon is dropped while it is null. Texture masks, scales and bump
 * offsets are kept here as state but take no part in the colour setup.
 */
#include "PlatformBasics/PB_3d/PB_ScannerGouraud.h"

#include "PlatformBasics/PB_3d/PB_EdgeScanTable.h"
#include "PlatformBasics/PB_3d/PB_FixedMath.h"
#include "PlatformBasics/PB_3d/PB_ScanTables.h"

namespace {

constexpr double kPBScannerGouraudFix25 = 33554432.0;

const CPB_Point3d& At(const CPB_Point3d* points, const unsigned int* indices, unsigned i)
{
    return points[indices ? indices[i] : i];
}

// The colour plane basis of three vertices: dq/dx = (q1 - q2) a - (q0 - q2) b and
// dq/dy = (q0 - q2) e - (q1 - q2) f, and the offset (dx, dy) from vertex 0 to the reference
// pixel's centre.
struct SColourBasis {
    float a, b, e, f;
    double dx, dy;
};

// det is twice the signed area, and its sign cancels out, so either winding gives the same
// gradients. For (0, 0), (10, 0), (0, 10) det is -100, a and b are 0.1, e is -0.1 and f is 0,
// which makes dq/dx equal (q1 - q0) / 10.
SColourBasis Basis(const CPB_Point3d& p0, const CPB_Point3d& p1, const CPB_Point3d& p2, int32_t refX,
                   int32_t refY)
{
    const float det = (p1.x - p2.x) * (p0.y - p2.y) - (p0.x - p2.x) * (p1.y - p2.y);
    // Collinear vertices give det 0; a k of 0 then zeroes all four factors, so the colour stays
    // flat at vertex 0's value and nothing is divided by zero.
    const float k = det == 0.0f ? 0.0f : 1.0f / det;
    return SColourBasis{(p0.y - p2.y) * k, (p1.y - p2.y) * k, (p1.x - p2.x) * k,
                        (p0.x - p2.x) * k, refX + 0.5 - p0.x, refY + 0.5 - p0.y};
}

// One channel: d10 = q1 - q2 and d20 = q0 - q2 in levels / 256; base is added before the
// truncation (float input), baseFix after it (packed input).
void ColourPlane(const SColourBasis& m, float d10, float d20, float base, int32_t baseFix, float* dqdx,
                 float* dqdy, int32_t* stepX, int32_t* stepY, int32_t* ref)
{
    *dqdx = d10 * m.a - d20 * m.b;
    *dqdy = d20 * m.e - d10 * m.f;
    *stepX = PB_TruncToInt32(*dqdx * kPBScannerGouraudFix25);
    *stepY = PB_TruncToInt32(*dqdy * kPBScannerGouraudFix25);
    *ref =
        PB_WrapAdd(baseFix, PB_TruncToInt32((m.dy * *dqdy + base + m.dx * *dqdx) * kPBScannerGouraudFix25));
}

}  // namespace

CPB_ScannerGouraud::CPB_ScannerGouraud()
{
    // The same values as SetBumpStrength(1.0f) gives: -28 for i = 0, 0 for i = 7 and 32 for i =
    // 15.
    for (int i = 0; i < 16; ++i)
        mBumpOffsets[i] = static_cast<int8_t>(4 * i - 28);
}

CPB_ScannerGouraud::~CPB_ScannerGouraud() = default;

unsigned CPB_ScannerGouraud::BeginPolygon(CPB_Point3d* points, const unsigned int* indices, unsigned int n)
{
    // Rejects before SetupEdges, so a polygon that cannot be drawn leaves the edge table
    // untouched.
    if (n < 3 || n > kMaxEdges || !points || !mScanProc)
        return 0;
    return SetupEdges(points, indices, n);
}

void CPB_ScannerGouraud::Walk(unsigned edges)
{
    const PB_ScanProc proc = mScanProc;
    WalkEdges(edges,
              [this, proc](unsigned a, unsigned b, int y0, int y1) { return proc(this, a, b, y0, y1); });
}

// Vertices 0 to 2 alone define the planes; later ones only shape the outline and their colours are
// not read. Polygons whose colours do not lie on one plane need ScanPlane_NP.
void CPB_ScannerGouraud::ScanPlane(CPB_Point3d* points, CPB_Point3d* colors, const unsigned int* indices,
                                   const unsigned int* colorIndices, unsigned int n)
{
    const unsigned edges = colors ? BeginPolygon(points, indices, n) : 0;
    if (edges < 2)
        return;
    CPB_Point3d* p[3];
    const CPB_Point3d* c[3];
    for (unsigned i = 0; i < 3; ++i) {
        p[i] = const_cast<CPB_Point3d*>(&At(points, indices, i));
        c[i] = colorIndices ? &colors[colorIndices[i]] : &At(colors, indices, i);
    }
    ComputePlaneGradients(p[0], p[1], p[2]);
    // Colour must use the reference pixel of the depth plane, so the basis is built after
    // ComputePlaneGradients.
    const SColourBasis m = Basis(*p[0], *p[1], *p[2], mRefX, mRefY);
    ColourPlane(m, c[1]->x - c[2]->x, c[0]->x - c[2]->x, c[0]->x, 0, &mDRDX, &mDRDY, &mRStepX, &mRStepY,
                &mRefR);
    ColourPlane(m, c[1]->y - c[2]->y, c[0]->y - c[2]->y, c[0]->y, 0, &mDGDX, &mDGDY, &mGStepX, &mGStepY,
                &mRefG);
    ColourPlane(m, c[1]->z - c[2]->z, c[0]->z - c[2]->z, c[0]->z, 0, &mDBDX, &mDBDY, &mBStepX, &mBStepY,
                &mRefB);
    Walk(edges);
}

void CPB_ScannerGouraud::ScanPlane(CPB_Point3d* points, unsigned int* colors, const unsigned int* indices,
                                   unsigned int n)
{
    const unsigned edges = colors ? BeginPolygon(points, indices, n) : 0;
    if (edges < 2)
        return;
    CPB_Point3d* p[3];
    int32_t level[3][3];  // [vertex][red, green, blue], remapped away from 0, 1 and 255
    for (unsigned i = 0; i < 3; ++i) {
        p[i] = const_cast<CPB_Point3d*>(&At(points, indices, i));
        const unsigned packed = colors[indices ? indices[i] : i];
        // Shifts of 16, 8 and 0 pick red, green and blue; the top byte is not used.
        for (int ch = 0; ch < 3; ++ch)
            level[i][ch] = gRemapByte[(packed >> (16 - 8 * ch)) & 0xFF];
    }
    ComputePlaneGradients(p[0], p[1], p[2]);
    const SColourBasis m = Basis(*p[0], *p[1], *p[2], mRefX, mRefY);
    float* const dqdx[3] = {&mDRDX, &mDGDX, &mDBDX};
    float* const dqdy[3] = {&mDRDY, &mDGDY, &mDBDY};
    int32_t* const stepX[3] = {&mRStepX, &mGStepX, &mBStepX};
    int32_t* const stepY[3] = {&mRStepY, &mGStepY, &mBStepY};
    int32_t* const ref[3] = {&mRefR, &mRefG, &mRefB};
    // Levels of 0 to 255 differ by -255 to 255, so the added 256 keeps the gByte2Real index within
    // 1 to 511. Vertex 0 enters as fixed point: level 128 << 17 is 16777216, or 0.5 with 25
    // fraction bits.
    for (int ch = 0; ch < 3; ++ch)
        ColourPlane(m, gByte2Real[256 + level[1][ch] - level[2][ch]],
                    gByte2Real[256 + level[0][ch] - level[2][ch]], 0.0f,
                    static_cast<int32_t>(static_cast<uint32_t>(level[0][ch]) << 17), dqdx[ch], dqdy[ch],
                    stepX[ch], stepY[ch], ref[ch]);
    Walk(edges);
}

void CPB_ScannerGouraud::ScanPlane_NP(CPB_Point3d* points, CPB_Point3d* colors, const unsigned int* indices,
                                      const unsigned int* colorIndices, unsigned int n)
{
    if (n < 3 || n > kMaxEdges)
        return;
    // The first triangle can use the caller's index arrays as they are. The loop adds one triangle
    // per further vertex, so n = 5 draws (0, 1, 2), (0, 2, 3) and (0, 3, 4).
    ScanPlane(points, colors, indices, colorIndices, 3);
    for (unsigned i = 3; i < n; ++i) {
        const unsigned int fan[3] = {indices ? indices[0] : 0, indices ? indices[i - 1] : i - 1,
                                     indices ? indices[i] : i};
        if (colorIndices) {
            const unsigned int colourFan[3] = {colorIndices[0], colorIndices[i - 1], colorIndices[i]};
            ScanPlane(points, colors, fan, colourFan, 3);
        } else {
            // Without colour indices ScanPlane looks the colours up through fan, which keeps them
            // paired with the points.
            ScanPlane(points, colors, fan, nullptr, 3);
        }
    }
}

void CPB_ScannerGouraud::SetTexture(CPB_PixelBucket* bucket, unsigned int which)
{
    if (which == 0)
        mTexture = bucket;
    else
        mTexture2 = bucket;
    UpdateTextureScale();
}

// Stores products, so a new mTexScaleU or mTexScaleV needs another call to reach mUScale and
// mVScale. With no texture set, the previous values stay.
void CPB_ScannerGouraud::UpdateTextureScale()
{
    const CPB_PixelBucket* ref = mTexture ? mTexture : mTexture2;
    if (!ref)
        return;
    // Size - 1 wraps coordinates as a bit mask only for powers of two: 256 gives 0xFF. The
    // current-level masks are reset to level 0 here.
    mUMask = mUMask0 = static_cast<uint32_t>(ref->width - 1);
    mVMask = mVMask0 = static_cast<uint32_t>(ref->height - 1);
    mUScale = static_cast<float>(ref->width) * mTexScaleU * 0.00390625f;
    mVScale = static_cast<float>(ref->height) * mTexScaleV * 0.00390625f;
}

void CPB_ScannerGouraud::SetBumpStrength(float strength)
{
    // Strength 0.5 gives s = 512, so entry 15 becomes 8 * 512 >> 8 = 16.
    const int32_t s = PB_TruncToInt32(strength * 256.0f * 4.0f);
    for (int i = 0; i < 16; ++i)
        mBumpOffsets[i] = static_cast<int8_t>(PB_WrapMul(i - 7, s) >> 8);
}

// Shifting a 32-bit value right by the result leaves log2(size) bits: 256 gives 24, which leaves
// 8. Sizes 0 and 1 also return 32.
unsigned ShiftDiff(unsigned int size)
{
    for (unsigned log = 1; log <= 12; ++log)
        if (size == 1u << log)
            return 32 - log;
    return 32;
}

// ---------------------------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------------------------

int CPB_ScannerGouraud::UpdateScanner()
{
    // A nonzero hook result ends the update before the selection below, so mScanProc is not chosen
    // here.
    if (const int32_t hooked = CallUpdateHook())
        return hooked;
    mScanProc = PB_SelectEdgeScanner(*this, kPB_Pixel32Texel32Env32, kPB_ScannerGouraud, 0x3, false);
    return 0;
}
