/*
 * Turns a textured polygon into calls of a span procedure, in two stages. UpdateScanner picks an
 * affine and a perspective procedure from the texture's depth and the filtering, clamping and
 * alpha flags; ScanTextured then builds the edge table, sets the plane gradients, lets SelectMIP
 * run and walks the edges with the chosen procedure. The public plane calls log, split a polygon
 * into triangles where needed and end in ScanTextured. The state passed along lives in the
 * scanner's members, so the gradients must be set before the walk. The height scan stands apart
 * and shares one global array of column limits.
 */
#include "PlatformBasics/PB_3d/PB_ScannerTexture.h"

#include "PlatformBasics/PB_3d/PB_EdgeScanTable.h"
#include "PlatformBasics/PB_3d/PB_EdgeStages.h"
#include "PlatformBasics/PB_3d/PB_FixedMath.h"
#include "PlatformBasics/PB_3d/PB_MipMap.h"

// Zero at program start, and ScanTwoEdgesHeight draws only rows below the stored number, so
// nothing appears in a clip starting at row 0 until the columns are set to a larger row. All
// scanners share it.
int32_t gmax_height[1024];

namespace {

// 2^25. With 17 fraction bits a value of 1.0 becomes 2^25 >> 17 = 256 steps; an int32_t holds
// values from -64 up to just below 64 at this scale.
constexpr double kFix25 = 33554432.0;

unsigned At(const unsigned* list, const unsigned* fallback, unsigned i)
{
    return list ? list[i] : fallback ? fallback[i] : i;
}

// da/dx and da/dy of an attribute with values a0, a1, a2 over the basis of three points.
struct SPlane {
    float k;  // 1 / det, 0 for a degenerate triangle
    float x02, x12, y02, y12;
    // Differences are taken against the third point. For (4,0), (0,4), (0,0) with values 8, 0, 0:
    // k = -1/16, ddx = (0 - 8 * 4) * k = 2 and ddy = 0, so the value climbs 2 a pixel in x.
    void Slopes(float a0, float a1, float a2, float& ddx, float& ddy) const
    {
        ddx = ((a1 - a2) * y02 - (a0 - a2) * y12) * k;
        ddy = ((a0 - a2) * x12 - (a1 - a2) * x02) * k;
    }
};

}  // namespace

void CPB_ScannerTextureRGB::ComputePlaneGradients(CPB_Point3d* p0, CPB_Point3d* p1, CPB_Point3d* p2,
                                                  const CPB_Point3d* c0, const CPB_Point3d* c1,
                                                  const CPB_Point3d* c2, const CPB_Point2d* uv0,
                                                  const CPB_Point2d* uv1, const CPB_Point2d* uv2)
{
    // Must come first: the lines below read the reference pixel and the depth slopes.
    CPB_Scanner::ComputePlaneGradients(p0, p1, p2);  // depth, reference pixel
    SPlane m;
    m.x02 = p0->x - p2->x, m.x12 = p1->x - p2->x, m.y02 = p0->y - p2->y, m.y12 = p1->y - p2->y;
    const float det = m.x12 * m.y02 - m.x02 * m.y12;
    // With k at 0 every slope is 0, so a triangle without area keeps the first vertex's values
    // instead of spreading infinities.
    m.k = det == 0.0f ? 0.0f : 1.0f / det;
    // Offset from the first vertex to the centre of the reference pixel: with p0->x = 10.25 and
    // mRefX = 10, ex is 0.25. Every reference value below is the vertex value moved by this offset
    // along its slopes.
    const double ex = mRefX + 0.5 - p0->x, ey = mRefY + 0.5 - p0->y;
    mRefZf = float(p0->z + ey * mDZDY + ex * mDZDX);
    // Without all three colours the colour slopes, steps and references keep their earlier values.
    if (c0 && c1 && c2) {
        struct {
            float a0, a1, a2;
            float *ddx, *ddy;
            int32_t *sx, *sy, *ref;
        } ch[3] = {{c0->x, c1->x, c2->x, &mDRDX, &mDRDY, &mRStepX, &mRStepY, &mRefR},
                   {c0->y, c1->y, c2->y, &mDGDX, &mDGDY, &mGStepX, &mGStepY, &mRefG},
                   {c0->z, c1->z, c2->z, &mDBDX, &mDBDY, &mBStepX, &mBStepY, &mRefB}};
        for (auto& c : ch) {
            // Writes the float slopes through the pointers; the fixed steps and the reference
            // below read them back.
            m.Slopes(c.a0, c.a1, c.a2, *c.ddx, *c.ddy);
            *c.sx = PB_TruncToInt32(*c.ddx * kFix25);
            *c.sy = PB_TruncToInt32(*c.ddy * kFix25);
            *c.ref = PB_TruncToInt32((c.a0 + ey * *c.ddy + ex * *c.ddx) * kFix25);
        }
    }
    // Texture planes: (u + offset) [x z] x scale; without perspective the offsets cancel in the
    // differences and only move the reference.
    const bool persp = mPerspectiveCorrect != 0;
    // With t = 0.25, offset 0.5 and z = 0.5, perspective gives 0.375. Affine gives 0.25 here and
    // the offset joins at the reference, making 0.75.
    auto value = [persp](float t, float offset, float z) { return persp ? (t + offset) * z : t; };
    const float u0 = value(uv0->x, mTexOffsetU, p0->z), u1 = value(uv1->x, mTexOffsetU, p1->z),
                u2 = value(uv2->x, mTexOffsetU, p2->z);
    const float v0 = value(uv0->y, mTexOffsetV, p0->z), v1 = value(uv1->y, mTexOffsetV, p1->z),
                v2 = value(uv2->y, mTexOffsetV, p2->z);
    m.Slopes(u0, u1, u2, mDUDX, mDUDY);
    m.Slopes(v0, v1, v2, mDVDX, mDVDY);
    // Scaled before the references are formed, because those add the slopes to an already scaled
    // vertex value.
    mDUDX *= mUScale, mDUDY *= mUScale, mDVDX *= mVScale, mDVDY *= mVScale;
    mUStepX = PB_TruncToInt32(mDUDX * kFix25);
    mUStepY = PB_TruncToInt32(mDUDY * kFix25);
    mVStepX = PB_TruncToInt32(mDVDX * kFix25);
    mVStepY = PB_TruncToInt32(mDVDY * kFix25);
    const float uRef = persp ? u0 : uv0->x + mTexOffsetU, vRef = persp ? v0 : uv0->y + mTexOffsetV;
    mRefUZ = float(uRef * mUScale + ey * mDUDY + ex * mDUDX);
    mRefVZ = float(vRef * mVScale + ey * mDVDY + ex * mDVDX);
    mRefU = PB_TruncToInt32(mRefUZ * kFix25);
    mRefV = PB_TruncToInt32(mRefVZ * kFix25);
}

void CPB_ScannerTextureRGB::ScanTextured(CPB_Point3d* pts, const CPB_Point3d* colours, CPB_Point2d* uvs,
                                         const unsigned* idx, const unsigned* colourIdx,
                                         const unsigned* uvIdx, unsigned n)
{
    // Cleared ahead of the argument checks, so a polygon they reject still leaves both at 0.
    mTopEdge = 0;
    mTextureShift = 0;
    if (n < 3 || n > kMaxEdges || !pts || !uvs)
        return;
    const unsigned edges = SetupEdges(pts, idx, n);
    // A span needs a left and a right edge.
    if (edges < 2)
        return;
    // A missing texture keeps what the selection put in mScanProc.
    if (mTexture)
        mScanProc = mPerspectiveCorrect ? mPerspectiveProc : mAffineProc;
    if (!mScanProc)
        return;
    CPB_Point3d* p[3];
    const CPB_Point3d* c[3] = {};
    const CPB_Point2d* t[3];
    // Only the first three vertices define the planes. A larger polygon must therefore be flat in
    // depth, colour and texture alike, and its first three points must not lie on one line.
    for (unsigned i = 0; i < 3; ++i) {
        p[i] = &pts[At(idx, nullptr, i)];
        if (colours)
            c[i] = &colours[At(colourIdx, idx, i)];
        t[i] = &uvs[At(uvIdx, idx, i)];
    }
    ComputePlaneGradients(p[0], p[1], p[2], c[0], c[1], c[2], t[0], t[1], t[2]);
    if (mMipMap)
        SelectMIP(this);
    // Copied once, so the whole walk uses one procedure even if the member changes meanwhile.
    const PB_ScanProc proc = mScanProc;
    WalkEdges(edges,
              [this, proc](unsigned a, unsigned b, int y0, int y1) { return proc(this, a, b, y0, y1); });
}

void CPB_ScannerTextureRGB::ScanPlaneUV(CPB_Point3d* pts, CPB_Point3d* colours, CPB_Point2d* uvs,
                                        const unsigned* idx, const unsigned* colourIdx, const unsigned* uvIdx,
                                        unsigned n)
{
    if (mLog)
        mLog->Add("ScanPlaneUV_RGB", idx, n);
    // Lit drawing needs colours: without them the call is logged but nothing is drawn.
    if (colours)
        ScanTextured(pts, colours, uvs, idx, colourIdx, uvIdx, n);
}

void CPB_ScannerTextureRGB::ScanPlaneUV_NP(CPB_Point3d* pts, CPB_Point3d* colours, CPB_Point2d* uvs,
                                           const unsigned* idx, const unsigned* colourIdx,
                                           const unsigned* uvIdx, unsigned n)
{
    if (mLog)
        mLog->Add("ScanPlaneUV_RGB_NP", idx, n);
    if (n < 3 || n > kMaxEdges)
        return;
    // Fan silences the log, so the triangles add no entries. When both attribute lists are null,
    // At falls back to f and the attributes follow the vertices.
    Fan(idx, colourIdx, uvIdx, n, [&](const unsigned* f, const unsigned* cf, const unsigned* tf) {
        ScanPlaneUV(pts, colours, uvs, f, cf, tf, 3);
    });
}

void CPB_ScannerTexture::ScanPlaneUV(CPB_Point3d* pts, CPB_Point2d* uvs, const unsigned* idx,
                                     const unsigned* uvIdx, unsigned n)
{
    if (mLog)
        mLog->Add("ScanPlaneUV", idx, n);
    ScanTextured(pts, nullptr, uvs, idx, nullptr, uvIdx, n);
}

void CPB_ScannerTexture::ScanPlaneUV_NP(CPB_Point3d* pts, CPB_Point2d* uvs, const unsigned* idx,
                                        const unsigned* uvIdx, unsigned n)
{
    if (mLog)
        mLog->Add("ScanPlaneUV_NP", idx, n);
    if (n < 3 || n > kMaxEdges)
        return;
    // Hides the inner ScanPlaneUV calls from the log, which already has this one; restored at the
    // end.
    CPB_ScanLog* log = mLog;
    mLog = nullptr;
    if (mPlanarPolygons) {
        ScanPlaneUV(pts, uvs, idx, uvIdx, n);
    } else {
        for (unsigned i = 2; i < n; ++i) {
            const unsigned f[3] = {At(idx, nullptr, 0), At(idx, nullptr, i - 1), At(idx, nullptr, i)};
            // The zeros are placeholders: without uvIdx a null list is passed and the texture
            // points follow f.
            const unsigned tf[3] = {uvIdx ? uvIdx[0] : 0, uvIdx ? uvIdx[i - 1] : 0, uvIdx ? uvIdx[i] : 0};
            ScanPlaneUV(pts, uvs, f, uvIdx ? tf : nullptr, 3);
        }
    }
    mLog = log;
}

int CPB_ScannerTexture::ScanTwoEdgesHeight(unsigned edgeA, unsigned edgeB, int yTop, int yBottom)
{
    if (edgeA >= kMaxEdges || edgeB >= kMaxEdges || mBucket.depth != 32 || !mBucket.row0)
        return yTop;
    // Left and right by their x one row above.
    unsigned left = edgeA, right = edgeB;
    // The edges may meet in the bottom row, where equal x values could not tell left from right.
    if (PB_WrapSub(mEdgeX[edgeB], mEdgeStep[edgeB]) < PB_WrapSub(mEdgeX[edgeA], mEdgeStep[edgeA]))
        left = edgeB, right = edgeA;
    int32_t xl = mEdgeX[left], xr = mEdgeX[right];
    for (int y = yBottom - 1; y >= yTop; --y) {
        // Rounds 12 fraction bits to the nearest column: 10.25 gives 10, 10.5 gives 11. As end is
        // excluded, spans sharing an edge neither overlap nor leave a gap.
        const int32_t first = (xl + 2048) >> 12, end = (xr + 2048) >> 12;
        for (int32_t x = first < mClip.left ? mClip.left : first; x < end && x < mClip.right; ++x) {
            // The clip may be wider than the 1,024 columns of gmax_height.
            if (x < 0 || x >= 1024)
                continue;
            // Smaller y is higher up. With a limit of 200, row 150 is cleared and becomes the
            // limit; a later polygon's row 170 is then skipped in that column, while row 149 still
            // passes.
            if (y >= mClip.top && y < mClip.bottom && y < gmax_height[x]) {
                reinterpret_cast<uint32_t*>(mBucket.row0 + int64_t(y) * mBucket.rowStride)[x] = 0;
                gmax_height[x] = y < mClip.top ? mClip.top : y;
            }
        }
        xl = PB_WrapSub(xl, mEdgeStep[left]);
        xr = PB_WrapSub(xr, mEdgeStep[right]);
    }
    return yTop;
}

template <>
uint32_t TPB_TexelFetch<EPB_Filter::kPoint>::Fetch(const CPB_ScannerGouraud& s, int32_t u, int32_t v)
{
    const CPB_PixelBucket* t = s.mTexture;
    return PB_FetchTexel32(t->row0, t->rowStride, PB_TexColumn(u, s.mUMask), PB_TexColumn(v, s.mVMask));
}

// ---------------------------------------------------------------------------------------------
// Selection

int CPB_ScannerTextureRGB::UpdateScanner()
{
    InitMultiplyTables(1);
    // A nonzero hook result ends the selection with the procedures as they stand, though the
    // multiply tables are already built.
    if (const int32_t hooked = CallUpdateHook())
        return hooked;
    if (!mTexture) {
        const int hooked = CPB_ScannerGouraud::UpdateScanner();
        mAffineProc = mPerspectiveProc = mScanProc;
        return hooked;
    }
    if (mTexture->depth != 32) {
        mAffineProc = mPerspectiveProc = mScanProc = LocalScanTwoEdgesNULL;
        return 0;
    }
    // Clamping goes before texel alpha here, unlike the texture scanner.
    const uint8_t pixelClass = !mTextureFiltering ? kPB_Pixel32Texel32Env32
                               : mTextureClamping ? kPB_Pixel32Texel32Env32ClampBilerp
                               : mTextureAlpha    ? kPB_Pixel32Texel32Env32BilerpA
                                                  : kPB_Pixel32Texel32Env32Bilerp;
    // Taken from the class, not from mTextureAlpha: with clamping and alpha both set the clamped
    // class wins and alpha is false.
    const bool alpha = pixelClass == kPB_Pixel32Texel32Env32BilerpA;
    mAffineProc =
        PB_SelectEdgeScanner(*this, pixelClass, kPB_ScannerTextureRGB, alpha ? 0x216D21 : 0x16D01, alpha);
    mPerspectiveProc =
        PB_SelectEdgeScanner(*this, pixelClass, kPB_ScannerTextureRGB, alpha ? 0x21ED21 : 0x1ED01, alpha);
    mScanProc = mPerspectiveCorrect ? mPerspectiveProc : mAffineProc;
    return 0;
}

int CPB_ScannerTexture::UpdateScanner()
{
    if (const int32_t hooked = CallUpdateHook())
        return hooked;
    if (!mTexture)
        return CPB_Scanner::UpdateScanner();
    uint8_t pixelClass;
    uint32_t affine, perspective;
    bool alwaysBlend;
    if (mTexture->depth == 8) {
        // Eight-bit texels ignore the filtering, clamping and alpha flags.
        pixelClass = kPB_Pixel32Texel8Env32, affine = 0x191F20, perspective = 0x199F20, alwaysBlend = true;
    } else if (mTexture->depth == 32) {
        pixelClass = !mTextureFiltering ? kPB_Pixel32Texel32Env32
                     : mTextureAlpha    ? kPB_Pixel32Texel32Env32BilerpA
                     : mTextureClamping ? kPB_Pixel32Texel32Env32ClampBilerp
                                        : kPB_Pixel32Texel32Env32Bilerp;
        // Follows the flag itself, so unfiltered texels with alpha blend too, with the plain point
        // class and 0x211D20, whereas the RGB scanner drops alpha without filtering.
        alwaysBlend = mTextureAlpha != 0;
        affine = alwaysBlend ? 0x211D20 : 0x11D00;
        perspective = alwaysBlend ? 0x219D20 : 0x19D00;
    } else {
        mAffineProc = mPerspectiveProc = mScanProc = LocalScanTwoEdgesNULL;
        return 0;
    }
    mAffineProc = PB_SelectEdgeScanner(*this, pixelClass, kPB_ScannerTexture, affine, alwaysBlend);
    mPerspectiveProc = PB_SelectEdgeScanner(*this, pixelClass, kPB_ScannerTexture, perspective, alwaysBlend);
    mScanProc = mPerspectiveCorrect ? mPerspectiveProc : mAffineProc;
    return 0;
}
