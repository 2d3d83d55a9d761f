/*
 * Draws polygons that carry environment coordinates, with or without texture coordinates, by
 * feeding those coordinates through the colour planes of the base scanner. UpdateScanner chooses
 * three span procedures from the current modes and stores them; the ScanPlane calls then only use
 * what is stored, so it has to run before drawing and again after a mode changes. ScanPlaneEnv
 * sets up edges and planes itself, while ScanPlaneEnvUV passes the work to ScanTextured. The _NP
 * variants split a polygon into triangles and call these two.
 */
#include "PlatformBasics/PB_3d/PB_ScannerEnv.h"

#include "PlatformBasics/PB_3d/PB_EdgeScanTable.h"
#include "PlatformBasics/PB_3d/PB_TextureMulTable.h"

namespace {

// Resolves one vertex's position in an array: its own index list first, then the shared one, then
// the plain number. With list null and fallback {7, 2, 5}, vertex 1 reads element 2.
unsigned PBScannerEnvAt(const unsigned* list, const unsigned* fallback, unsigned i)
{
    return list ? list[i] : fallback ? fallback[i] : i;
}

// Colour indices for the packed array built by FirstThree. It has three entries even when the
// polygon has more vertices, so it suits only a callee that reads no colour past the third vertex.
const unsigned kFirstThree[3] = {0, 1, 2};

}  // namespace

CPB_ScannerEnv::CPB_ScannerEnv()
{
    mPerspectiveCorrect = 1;
    mPlanarPolygons = 0;
    mTextureAlpha = 0;
    mEnvTextureMode = 0;
    CPB_Point3d colour{1.0f, 0.5f, 0.8f};
    // Fills the colour and both row arrays together. Although SetColor is virtual, a call from the
    // constructor runs this class's version, not an override.
    SetColor(&colour);
}

void CPB_ScannerEnv::SetColor(CPB_Point3d* colour)
{
    if (!colour)
        return;
    const float c[3] = {colour->x, colour->y, colour->z};
    for (int i = 0; i < 3; ++i) {
        // For 0.8 this gives 52428, then 52428 >> 8 = 204, row (204 >> 3) << 8 = 6400 and half row
        // 3200. The row drops the low three bits, so channels 200 to 207 share one.
        const double s = static_cast<double>(c[i]) * 65536.0;
        // Not a number, negative: 0; 1.0 and above (beyond the int range too): 255.
        const int v = !(s > 0.0) ? 0 : s >= 65536.0 ? 255 : static_cast<int>(s) >> 8;
        mEnvColor[i] = v;
        mEnvColorRow[i] = (v >> 3) << 8;
        mEnvColorRowHalf[i] = mEnvColorRow[i] >> 1;
    }
}

// Reads three vertices unchecked, so callers must first make sure that n is at least 3 and env is
// not null. The third component is 0, which keeps the blue plane at zero.
void CPB_ScannerEnv::FirstThree(CPB_Point2d* env, const unsigned* idx, const unsigned* envIdx,
                                CPB_Point3d out[3]) const
{
    for (unsigned i = 0; i < 3; ++i) {
        const CPB_Point2d& e = env[PBScannerEnvAt(envIdx, idx, i)];
        out[i] = CPB_Point3d{e.x, e.y, 0.0f};
    }
}

void CPB_ScannerEnv::ScanPlaneEnv(CPB_Point3d* pts, CPB_Point2d* env, const unsigned* idx,
                                  const unsigned* envIdx, unsigned n)
{
    if (mLog)
        mLog->Add("ScanPlaneEnv", idx, n);
    // Reset ahead of the checks, so a rejected polygon does not leave the previous one's top edge
    // behind.
    mTopEdge = 0;
    if (n < 3 || n > kMaxEdges || !pts || !env || !mScanProc)
        return;
    const unsigned edges = SetupEdges(pts, idx, n);
    if (edges < 2)
        return;
    CPB_Point3d* p[3];
    CPB_Point2d e2[3];
    CPB_Point3d e3[3];
    FirstThree(env, idx, envIdx, e3);
    for (unsigned i = 0; i < 3; ++i) {
        p[i] = &pts[PBScannerEnvAt(idx, nullptr, i)];
        e2[i] = CPB_Point2d{e3[i].x, e3[i].y};
    }
    // The texture planes the set-up also forms go unread by the environment-only members.
    ComputePlaneGradients(p[0], p[1], p[2], &e3[0], &e3[1], &e3[2], &e2[0], &e2[1], &e2[2]);
    // Taken once, so the whole polygon is drawn by one procedure.
    const PB_ScanProc proc = mScanProc;
    WalkEdges(edges,
              [this, proc](unsigned a, unsigned b, int y0, int y1) { return proc(this, a, b, y0, y1); });
}

void CPB_ScannerEnv::ScanPlaneEnv_NP(CPB_Point3d* pts, CPB_Point2d* env, const unsigned* idx,
                                     const unsigned* envIdx, unsigned n)
{
    if (mLog)
        mLog->Add("ScanPlaneEnv_NP", idx, n);
    if (n < 3 || n > kMaxEdges)
        return;
    // Separate triangles matter when the vertices do not share one plane: ScanPlaneEnv extends the
    // plane of the first three over the rest, which would give a fourth vertex the wrong depth or
    // coordinates. Five vertices make three triangles. Null pts or env is caught by ScanPlaneEnv,
    // and envIdx is passed twice only to fill the list slot that the callback ignores.
    Fan(idx, envIdx, envIdx, n,
        [&](const unsigned* f, const unsigned* ef, const unsigned*) { ScanPlaneEnv(pts, env, f, ef, 3); });
}

void CPB_ScannerEnv::ScanPlaneEnvUV(CPB_Point3d* pts, CPB_Point2d* env, CPB_Point2d* uvs, const unsigned* idx,
                                    const unsigned* envIdx, const unsigned* uvIdx, unsigned n)
{
    if (mLog)
        mLog->Add("ScanPlaneEnvUV", idx, n);
    if (n < 3 || n > kMaxEdges || !pts || !env || !uvs) {
        mTopEdge = 0;
        return;
    }
    // The environment coordinates go where the colours of the RGB set-up go; the texture
    // scanners' walk picks the member, the planes and the mip level.
    CPB_Point3d e3[3];
    FirstThree(env, idx, envIdx, e3);
    // ScanTextured draws through mScanProc, so the environment-only choice is saved and put back;
    // otherwise a following ScanPlaneEnv could run a procedure that expects texture planes.
    const PB_ScanProc environmentOnly = mScanProc;
    ScanTextured(pts, e3, uvs, idx, kFirstThree, uvIdx, n);
    mScanProc = environmentOnly;
}

void CPB_ScannerEnv::ScanPlaneEnvUV_NP(CPB_Point3d* pts, CPB_Point2d* env, CPB_Point2d* uvs,
                                       const unsigned* idx, const unsigned* envIdx, const unsigned* uvIdx,
                                       unsigned n)
{
    if (mLog)
        mLog->Add("ScanPlaneEnvUV_NP", idx, n);
    if (n < 3 || n > kMaxEdges)
        return;
    Fan(idx, envIdx, uvIdx, n, [&](const unsigned* f, const unsigned* ef, const unsigned* tf) {
        ScanPlaneEnvUV(pts, env, uvs, f, ef, tf, 3);
    });
}

// ---------------------------------------------------------------------------------------------
// Selection: always the 32-bit-texel classes; texel depth, clamping and perspective correction
// are not consulted (the walk picks affine or perspective per polygon).

namespace {

// The three members of one family: without texture coordinates, affine, perspective.
void SelectEnvFamily(CPB_ScannerEnv& s, uint8_t pixelClass, const uint32_t (&cores)[3], bool alwaysBlend)
{
    // The three slots differ only in their core code, so filtering reaches them through the pixel
    // class alone.
    s.mScanProc = PB_SelectEdgeScanner(s, pixelClass, kPB_ScannerTexture, cores[0], alwaysBlend);
    s.mAffineProc = PB_SelectEdgeScanner(s, pixelClass, kPB_ScannerTexture, cores[1], alwaysBlend);
    s.mPerspectiveProc = PB_SelectEdgeScanner(s, pixelClass, kPB_ScannerTexture, cores[2], alwaysBlend);
}

}  // namespace

// Only stores the three procedures: unlike UpdateScanner it neither builds the multiply tables nor
// runs the hook, and it does not look at mTexture2 or mTextureAlpha.
void LightMapFunc(CPB_ScannerEnv* s)
{
    if (!s)
        return;
    SelectEnvFamily(*s, s->mTextureFiltering ? kPB_Pixel32Texel32Env32BilerpA : kPB_Pixel32Texel32Env32,
                    {0x1414021, 0x1414D21, 0x141CD21}, true);
}

int CPB_ScannerEnv::UpdateScanner()
{
    InitMultiplyTables(1);
    // A nonzero result from the hook ends the selection, and the three procedures are not assigned
    // here.
    if (const int32_t hooked = CallUpdateHook())
        return hooked;
    // The order of the tests is the priority: second texture, then texel alpha, then light-map
    // mode, then the plain case. With mTexture2 and mTextureAlpha both set, the second-texture
    // procedures are chosen.
    if (mTexture2) {
        // The bump texture: texel alpha and light-map mode are not consulted.
        mScanProc = PB_SelectEdgeScanner(*this, kPB_Pixel32Texel32Env32, kPB_ScannerTexture, 0x414001, false);
        // Filtering affects just the two textured procedures here, changing both pixel class and
        // core code; the environment-only one above stays the same either way.
        const uint8_t pixelClass =
            mTextureFiltering ? kPB_Pixel32Texel32Env32Bilerp : kPB_Pixel32Texel32Env32;
        mAffineProc = PB_SelectEdgeScanner(*this, pixelClass, kPB_ScannerTexture,
                                           mTextureFiltering ? 0x474D01 : 0x434D01, false);
        mPerspectiveProc = PB_SelectEdgeScanner(*this, pixelClass, kPB_ScannerTexture,
                                                mTextureFiltering ? 0x47CD01 : 0x43CD01, false);
    } else if (mTextureAlpha) {
        SelectEnvFamily(*this, mTextureFiltering ? kPB_Pixel32Texel32Env32BilerpA : kPB_Pixel32Texel32Env32,
                        {0x614021, 0x614D21, 0x61CD21}, true);
    } else if (mLightMapMode) {
        LightMapFunc(this);
    } else {
        // The plain case uses the Bilerp class where the alpha and light-map cases use BilerpA,
        // and it passes false for alwaysBlend where they pass true.
        SelectEnvFamily(*this, mTextureFiltering ? kPB_Pixel32Texel32Env32Bilerp : kPB_Pixel32Texel32Env32,
                        {0x414001, 0x414D01, 0x41CD01}, false);
    }
    return 0;
}
