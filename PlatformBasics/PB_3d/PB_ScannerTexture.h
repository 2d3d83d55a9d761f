// CPB_ScannerTextureRGB and CPB_ScannerTexture: the polygon scanners of texture-mapped polygons,
// modulated by Gouraud colour (RGB) or unlit. Per polygon they build the edge table, set up the
// depth, colour (RGB only) and texture planes, choose the affine or the perspective member, pick
// the mip level and walk the edges. They borrow their textures and mip maps; they own nothing.
//
// Texture planes: U = (u + mTexOffsetU) x mUScale (x z with perspective correction), fixed x 2^25,
// so that U is a level-0 texel index with 17 fraction bits; V likewise. z is 1/w.
//
// The span members themselves are chosen by the member table (mAffineProc, mPerspectiveProc);
// until it selects them they are the empty procedure.
#pragma once

#include "PlatformBasics/PB_3d/PB_ScanLog.h"
#include "PlatformBasics/PB_3d/PB_ScannerGouraud.h"

#include <array>
#include <cstdint>
#include <vector>

class CPB_ScannerTextureRGB : public CPB_ScannerGouraud {
public:
    using CPB_ScannerGouraud::ScanPlane;
    // The polygon pts[idx[i]] with colours[colourIdx[i]] and uvs[uvIdx[i]] (null index lists: idx);
    // planes from the first three vertices.
    virtual void ScanPlaneUV(CPB_Point3d* pts, CPB_Point3d* colours, CPB_Point2d* uvs, const unsigned* idx,
                             const unsigned* colourIdx, const unsigned* uvIdx, unsigned n);
    // The fan (0, 1, 2), (0, 2, 3), ... through ScanPlaneUV, each triangle with its own planes.
    virtual void ScanPlaneUV_NP(CPB_Point3d* pts, CPB_Point3d* colours, CPB_Point2d* uvs, const unsigned* idx,
                                const unsigned* colourIdx, const unsigned* uvIdx, unsigned n);
    // Draws nothing (the members are called through mScanProc).
    int ScanTwoEdges(unsigned int, unsigned int, int, int endRow) override { return endRow; }
    // Builds the multiply tables, runs the hook, then chooses the lit members by texture,
    // filtering, clamping and texel alpha: mAffineProc, mPerspectiveProc, and mScanProc the one
    // of them mPerspectiveCorrect asks for; without a texture the Gouraud members for all three.
    int UpdateScanner() override;

    // Depth, colour and texture planes of three vertices (colours null: none).
    void ComputePlaneGradients(CPB_Point3d* p0, CPB_Point3d* p1, CPB_Point3d* p2, const CPB_Point3d* c0,
                               const CPB_Point3d* c1, const CPB_Point3d* c2, const CPB_Point2d* uv0,
                               const CPB_Point2d* uv1, const CPB_Point2d* uv2);

    PB_ScanProc mAffineProc{LocalScanTwoEdgesNULL};       // mSpanProcUV
    PB_ScanProc mPerspectiveProc{LocalScanTwoEdgesNULL};  // mSpanProcUVPersp
    uint8_t mTextureAlpha{0};                             // render hint 6 (mAlphaMode)
    uint8_t mPlanarPolygons{0};                           // render hint 5: ScanPlaneUV_NP need not split
    CPB_ScanLog* mLog{};                                  // borrows: observes the plane calls when set

protected:
    // The fan (0, 1, 2), (0, 2, 3), ... of an n-gon with two attribute index lists:
    // tri(vertices, first list, second list) per triangle, a list null when it is null (with
    // exactly one list missing, idx stands in for it). The log sees the fan as one call.
    template <class Triangle>
    void Fan(const unsigned* idx, const unsigned* first, const unsigned* second, unsigned n, Triangle tri)
    {
        if (!first != !second) {
            first = first ? first : idx;
            second = second ? second : idx;
        }
        CPB_ScanLog* log = mLog;
        mLog = nullptr;
        auto corners = [](const unsigned* list, unsigned i, unsigned* out) {
            out[0] = list ? list[0] : 0, out[1] = list ? list[i - 1] : i - 1, out[2] = list ? list[i] : i;
        };
        for (unsigned i = 2; i < n; ++i) {
            unsigned f[3], a[3], b[3];
            corners(idx, i, f);
            corners(first, i, a);
            corners(second, i, b);
            tri(f, first ? a : nullptr, second ? b : nullptr);
        }
        mLog = log;
    }
    // Edge table, member choice, planes, mip level and walk of one polygon.
    void ScanTextured(CPB_Point3d* pts, const CPB_Point3d* colours, CPB_Point2d* uvs, const unsigned* idx,
                      const unsigned* colourIdx, const unsigned* uvIdx, unsigned n);
};

class CPB_ScannerTexture : public CPB_ScannerTextureRGB {
public:
    // Runs the hook, then chooses the unlit, texel-alpha or coverage members by texel depth,
    // filtering, clamping and texel alpha; without a texture the flat procedures, keeping
    // mAffineProc and mPerspectiveProc.
    int UpdateScanner() override;
    using CPB_ScannerTextureRGB::ScanPlaneUV;
    using CPB_ScannerTextureRGB::ScanPlaneUV_NP;
    virtual void ScanPlaneUV(CPB_Point3d* pts, CPB_Point2d* uvs, const unsigned* idx, const unsigned* uvIdx,
                             unsigned n);
    // With mPlanarPolygons the whole polygon at once, else the fan.
    virtual void ScanPlaneUV_NP(CPB_Point3d* pts, CPB_Point2d* uvs, const unsigned* idx,
                                const unsigned* uvIdx, unsigned n);
    // The height scan: clears each 32-bit pixel above the lowest row reached so far in its column
    // (gmax_height), stepping the two edges up from yBottom - 1 to yTop.
    virtual int ScanTwoEdgesHeight(unsigned edgeA, unsigned edgeB, int yTop, int yBottom);
    // Does nothing.
    virtual void ScanPlaneUV_Height(CPB_Point3d*, CPB_Point2d*, const unsigned*, const unsigned*, unsigned) {}

    uint32_t mPlaneColor{};  // render hint 7
};

// The point-sampled members of both texture scanners, rows of the variant table: lit RGB
// textures, unlit textures, texel alpha and 8-bit coverage, each affine and perspective, 32- and
// 16-bit, with the depth-only members of each class and scanner, gathered from their units.
constexpr size_t kPB_TextureMemberCount = 172;
const std::vector<SPB_EdgeScannerRow>& PB_TextureMembers();

// The lowest row reached per column by the height scan (1,024 columns).
extern int32_t gmax_height[1024];

// The filtered members of both texture scanners and the environment scanner, rows of the
// variant table, 32- and 16-bit with the depth-only members of each class and scanner: bilinear
// in quarters, repeating (lit RGB, unlit, environment, environment pushed by the filtered second
// texture) or clamped (lit RGB, unlit), and fine bilinear with texel or map alpha; the repeating
// quarter-step members per destination depth. Each is gathered from its units.
constexpr size_t kPB_BilerpMemberCount = 224;
constexpr size_t kPB_ClampBilerpMemberCount = 104;
constexpr size_t kPB_BilerpAMemberCount = 168;
const std::vector<SPB_EdgeScannerRow>& PB_BilerpMembers32();
const std::vector<SPB_EdgeScannerRow>& PB_BilerpMembers16();
const std::vector<SPB_EdgeScannerRow>& PB_ClampBilerpMembers();
const std::vector<SPB_EdgeScannerRow>& PB_BilerpAMembers();
