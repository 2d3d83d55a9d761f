#include "PlatformBasics/PB_3d/PB_ScannerEnv.h"

namespace {

unsigned At(const unsigned* list, const unsigned* fallback, unsigned i)
{
    return list ? list[i] : fallback ? fallback[i] : i;
}

const unsigned kFirstThree[3] = {0, 1, 2};

}  // namespace

CPB_ScannerEnv::CPB_ScannerEnv()
{
    mPerspectiveCorrect = 1;
    mPlanarPolygons = 0;
    mTextureAlpha = 0;
    mEnvTextureMode = 0;
    CPB_Point3d colour{1.0f, 0.5f, 0.8f};
    SetColor(&colour);
}

void CPB_ScannerEnv::SetColor(CPB_Point3d* colour)
{
    if (!colour)
        return;
    const float c[3] = {colour->x, colour->y, colour->z};
    for (int i = 0; i < 3; ++i) {
        const double s = static_cast<double>(c[i]) * 65536.0;
        // Not a number, negative: 0; 1.0 and above (beyond the int range too): 255.
        const int v = !(s > 0.0) ? 0 : s >= 65536.0 ? 255 : static_cast<int>(s) >> 8;
        mEnvColor[i] = v;
        mEnvColorRow[i] = (v >> 3) << 8;
        mEnvColorRowHalf[i] = mEnvColorRow[i] >> 1;
    }
}

void CPB_ScannerEnv::FirstThree(CPB_Point2d* env, const unsigned* idx, const unsigned* envIdx,
                                CPB_Point3d out[3]) const
{
    for (unsigned i = 0; i < 3; ++i) {
        const CPB_Point2d& e = env[At(envIdx, idx, i)];
        out[i] = CPB_Point3d{e.x, e.y, 0.0f};
    }
}

void CPB_ScannerEnv::ScanPlaneEnv(CPB_Point3d* pts, CPB_Point2d* env, const unsigned* idx, const unsigned* envIdx,
                                  unsigned n)
{
    if (mLog)
        mLog->Add("ScanPlaneEnv", idx, n);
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
        p[i] = &pts[At(idx, nullptr, i)];
        e2[i] = CPB_Point2d{e3[i].x, e3[i].y};
    }
    // The texture planes the set-up also forms go unread by the environment-only members.
    ComputePlaneGradients(p[0], p[1], p[2], &e3[0], &e3[1], &e3[2], &e2[0], &e2[1], &e2[2]);
    const PB_ScanProc proc = mScanProc;
    WalkEdges(edges, [this, proc](unsigned a, unsigned b, int y0, int y1) { return proc(this, a, b, y0, y1); });
}

void CPB_ScannerEnv::ScanPlaneEnv_NP(CPB_Point3d* pts, CPB_Point2d* env, const unsigned* idx,
                                     const unsigned* envIdx, unsigned n)
{
    if (mLog)
        mLog->Add("ScanPlaneEnv_NP", idx, n);
    if (n < 3 || n > kMaxEdges)
        return;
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
    const PB_ScanProc environmentOnly = mScanProc;
    ScanTextured(pts, e3, uvs, idx, kFirstThree, uvIdx, n);
    mScanProc = environmentOnly;
}

void CPB_ScannerEnv::ScanPlaneEnvUV_NP(CPB_Point3d* pts, CPB_Point2d* env, CPB_Point2d* uvs, const unsigned* idx,
                                       const unsigned* envIdx, const unsigned* uvIdx, unsigned n)
{
    if (mLog)
        mLog->Add("ScanPlaneEnvUV_NP", idx, n);
    if (n < 3 || n > kMaxEdges)
        return;
    Fan(idx, envIdx, uvIdx, n, [&](const unsigned* f, const unsigned* ef, const unsigned* tf) {
        ScanPlaneEnvUV(pts, env, uvs, f, ef, tf, 3);
    });
}
