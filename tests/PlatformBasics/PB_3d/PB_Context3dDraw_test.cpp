#include "PlatformBasics/PB_3d/PB_Context3d.h"
#include "tests/PlatformBasics/PB_3d/PB_ScanFixture.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A context over a 32-bit fixture, orthographic (screen x, y as given, depth z), the scans of the
// stand-in scanners and line scanners logged.
struct Scene {
    PB_ScanFixture f;
    CPB_Context3d c;
    CPB_ScanLog log;
    std::vector<CPB_Point3d> vertices, normals;

    explicit Scene(int bits = 32) : f(64, 64, bits)
    {
        c.AttachBucket(*f.Bucket());
        c.AllocInternalZBuffer();
        c.mScannerPick.mLog = c.mScannerT.mLog = c.mScannerTRGB.mLog = c.mScannerE.mLog = &log;
        c.mScannerI.mLog = c.mScannerS.mLog = &log;
        c.mLineScanner.mLog = c.mLineScannerEnv.mLog = &log;
        c.SetOrthographic(1);
    }
    // Binds the vertices (and normals when given) and transforms them with the identity.
    void Bind(std::vector<CPB_Point3d> v, std::vector<CPB_Point3d> n = {})
    {
        vertices = std::move(v);
        normals = std::move(n);
        c.SetVerticesArray(vertices.data(), 3, unsigned(vertices.size()));
        c.SetNormalsArray(normals.empty() ? nullptr : normals.data(), 3, unsigned(normals.size()));
        CPB_Matrix3d m{};
        m.m[0] = m.m[4] = m.m[8] = 1.0f;
        ASSERT_TRUE(c.TransformVertices(m, CPB_Point3d{1, 1, 1}, CPB_Point3d{0, 0, 0}, 0));
        c.TransformLights(&m);
    }
    size_t Count(const std::string& op) const
    {
        size_t n = 0;
        for (const auto& call : log.calls)
            n += call.op == op;
        return n;
    }
};

// Screen triangles of one winding: (0,0) (10,0) (0,10) and its mirror. Depth 8 (1/8 after the
// near plane's 8: all beyond the clip depth).
const float kZ = 0.5f;

}  // namespace

TEST(PB_Context3dDraw, AssemblyAsOneTable)
{
    Scene s;
    // A strip whose triangles all have one winding: 0 1 2, 1 2 3 (the reverse), 2 3 4...
    s.Bind({{0, 0, kZ}, {10, 0, kZ}, {0, 10, kZ}, {10, 10, kZ}, {0, 20, kZ}, {10, 20, kZ}});
    s.c.SetRenderMode(IPB_Context3d::kRenderPick);
    const unsigned strip[6] = {0, 1, 2, 3, 4, 5};
    const unsigned sameWinding[6] = {0, 1, 2, 0, 1, 2};
    unsigned normals[12] = {}, textures[12] = {};
    struct Row {
        const char* name;
        int call;  // 0 strip, 1 triangles, 2 quads, 3 fan, 4 quad strip
        const unsigned* indices;
        unsigned count;
        unsigned char culling;
        size_t drawn;
    } rows[] = {
        {"alternating strip, culling on", 0, strip, 6, 1, 4},
        {"one-winding strip, culling on", 0, sameWinding, 6, 1, 2},
        {"one-winding strip, culling off", 0, sameWinding, 6, 0, 4},
        {"7 indices as triangles", 1, strip, 7 > 6 ? 6 : 6, 0, 2},
        {"2 indices as a strip", 0, strip, 2, 1, 0},
        {"3 indices as quads", 2, strip, 3, 0, 0},
        {"fan of 5", 3, strip, 5, 0, 3},
        {"3 indices as a quad strip", 4, strip, 3, 0, 0},
        {"quad strip of 6", 4, strip, 6, 0, 4},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        s.log.calls.clear();
        s.c.SetBackFaceCulling(r.culling);
        s.c.SetNormalIndices(normals);
        s.c.SetTextureIndices(textures);
        switch (r.call) {
            case 0:
                s.c.RenderTriStrip(r.indices, r.count, nullptr);
                break;
            case 1:
                s.c.RenderTriangles(r.indices, r.count, nullptr);
                break;
            case 2:
                s.c.RenderQuads(r.indices, r.count, nullptr);
                break;
            case 3:
                s.c.RenderTriFan(r.indices, r.count, nullptr);
                break;
            default:
                s.c.RenderQuadStrip(r.indices, r.count, nullptr);
                break;
        }
        EXPECT_EQ(s.Count("ScanPlanePick"), r.drawn);
        EXPECT_EQ(s.c.mNormalIndices, normals);  // restored after every compound call
        EXPECT_EQ(s.c.mTextureIndices, textures);
    }
    s.c.SetNormalIndices(nullptr);
    s.c.SetTextureIndices(nullptr);

    // Triangles: 7 indices are 2 triangles; with culling on a facing triangle clears its bit.
    s.log.calls.clear();
    s.c.SetBackFaceCulling(1);
    const unsigned two[7] = {0, 1, 2, 2, 1, 0, 4};
    s.c.RenderTriangles(two, 7, nullptr);
    const SPB_BitArrayInfo bits = s.c.GetBackFaceArray();
    EXPECT_EQ(bits.bitCount, 2);
    EXPECT_EQ(s.Count("ScanPlanePick"), 1u);
    EXPECT_NE(s.c.mBackFaces.GetBit(0), s.c.mBackFaces.GetBit(1));
    s.c.SetBackFaceCulling(0);
    s.log.calls.clear();
    s.c.RenderTriangles(two, 7, nullptr);
    EXPECT_EQ(s.Count("ScanPlanePick"), 2u);
    EXPECT_FALSE(s.c.mBackFaces.GetBit(0));  // culling off: nothing set, nothing cleared
    EXPECT_FALSE(s.c.mBackFaces.GetBit(1));

    // A collinear triangle has orientation 0.
    s.Bind({{0, 0, kZ}, {5, 5, kZ}, {10, 10, kZ}});
    s.c.SetRenderMode(IPB_Context3d::kRenderPick);
    s.c.SetBackFaceCulling(1);
    const unsigned line[3] = {0, 1, 2};
    s.c.SetBackFaceDirection(0);
    EXPECT_TRUE(s.c.RenderPolygon(line, 3, nullptr));
    s.c.SetBackFaceDirection(1);
    EXPECT_FALSE(s.c.RenderPolygon(line, 3, nullptr));
}

TEST(PB_Context3dDraw, FlatColourReachesPixels)
{
    for (int bits : {32, 16}) {
        SCOPED_TRACE(bits);
        Scene s(bits);
        s.Bind({{4, 4, kZ}, {40, 4, kZ}, {4, 40, kZ}});
        s.c.SetRenderMode(IPB_Context3d::kRenderFlat);
        s.c.SetBackFaceCulling(0);
        CPB_Point3d colour{1.0f, 0.5f, 0.0f};
        const unsigned tri[3] = {0, 1, 2};
        ASSERT_TRUE(s.c.RenderPolygon(tri, 3, &colour));
        EXPECT_EQ(s.f.Pixel(10, 10), bits == 32 ? 0xFF8000u : (31u << 10 | 16u << 5));
        EXPECT_EQ(s.f.Pixel(50, 50), 0u);
        // With a polygon normal the colour is lit at the first vertex.
        CPB_Point3d normal[1] = {{0, 0, 1}};  // facing away from the default light: base only
        s.c.SetPolyNormals(normal);
        s.c.ClearZBuffer(nullptr);
        ASSERT_TRUE(s.c.RenderPolygon(tri, 3, &colour));
        const uint32_t lit = s.f.Pixel(10, 10);
        EXPECT_EQ(lit, bits == 32 ? 0x191919u : (3u << 10 | 3u << 5 | 3u));  // the base 0.1
        EXPECT_TRUE(s.f.GuardsIntact());
    }
    unsigned t0, t1, t2;
    CPB_Point3d white{1, 1, 1}, black{0, 0, 0};
    SelectSketchColors(&white, t0, t1, t2, 32);
    EXPECT_EQ(t0, 0x7F7F7Fu);
    EXPECT_EQ(t1, 0xC0C0C0u);
    EXPECT_EQ(t2, 0xDFDFDFu);
    SelectSketchColors(&black, t0, t1, t2, 32);
    EXPECT_EQ(t0, 0u);
    EXPECT_EQ(t2, 0x7F7F7Fu);
}

TEST(PB_Context3dDraw, ModesReachTheirScanners)
{
    Scene s;
    // The textured modes look texture coordinates up by vertex: one for each.
    std::vector<CPB_Point2d> uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}};
    s.c.SetTextureCoordsArray(uvs.data(), 2, unsigned(uvs.size()));
    s.Bind({{0, 0, kZ}, {10, 0, kZ}, {12, 8, kZ}, {5, 14, kZ}, {-2, 8, kZ}},
           {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
    s.c.SetBackFaceCulling(0);
    const unsigned five[5] = {0, 1, 2, 3, 4};
    s.c.SetRenderMode(IPB_Context3d::kRenderWireframe);
    s.c.RenderPolygon(five, 5, nullptr);
    ASSERT_EQ(s.Count("RealLineTo"), 5u);
    EXPECT_EQ(s.log.calls.back().indices, (std::vector<unsigned>{4, 0}));  // back to the first
    s.log.calls.clear();
    s.c.SetRenderMode(IPB_Context3d::kRenderTexture);
    s.c.RenderPolygon(five, 3, nullptr);
    s.c.SetRenderMode(IPB_Context3d::kRenderTextureLit);
    s.c.RenderPolygon(five, 3, nullptr);
    s.c.RenderPolygon(five, 5, nullptr);
    EXPECT_EQ(s.Count("ScanPlaneUV"), 1u);
    EXPECT_EQ(s.Count("ScanPlaneUV_RGB"), 1u);
    EXPECT_EQ(s.Count("ScanPlaneUV_RGB_NP"), 1u);
    s.log.calls.clear();
    s.c.SetRenderMode(IPB_Context3d::kRenderPoints);
    s.c.RenderPolygon(five, 4, nullptr);
    EXPECT_EQ(s.Count("PlotPoint"), 4u);
    s.c.SetRenderMode(IPB_Context3d::kRenderIntensity);
    s.c.RenderPolygon(five, 3, nullptr);
    EXPECT_EQ(s.Count("ScanPlaneI"), 1u);
    EXPECT_NE(s.c.mScannerI.mColorTable32, nullptr);
    s.c.SetRenderMode(IPB_Context3d::kRenderSketch);
    s.c.RenderPolygon(five, 4, nullptr);
    EXPECT_EQ(s.Count("ScanPlaneI_NP"), 1u);
    EXPECT_NE(s.c.mScannerS.mSketchColorMid, 0u);

    // Environment lighting: a vertex is reflected once per normal index between transforms.
    s.c.SetRenderMode(IPB_Context3d::kRenderEnv);
    s.c.SetRenderHintf(8, 1.0f);
    s.c.ComputeOrigin();
    const unsigned tri[3] = {0, 1, 2};
    s.c.RenderPolygon(tri, 3, nullptr);
    EXPECT_EQ(s.Count("ScanPlaneEnv"), 1u);
    const CPB_Point2d first = s.c.mEnvCoords[0];
    s.c.mEnvCoords[0] = {9, 9};
    s.c.RenderPolygon(tri, 3, nullptr);
    EXPECT_EQ(s.c.mEnvCoords[0].x, 9.0f);  // same normal index: not recomputed
    const unsigned otherNormal[3] = {3, 1, 2};
    s.c.RenderPolygon(tri, otherNormal, nullptr, 3, nullptr);
    EXPECT_NE(s.c.mEnvCoords[0].x, 9.0f);
    (void)first;
}

TEST(PB_Context3dDraw, NearPlaneClipping)
{
    // Eye depth 0.125 is the clip depth with the default near plane (1/z x 8 < 1 is nearer).
    const float nearZ = 0.05f, farZ = 0.5f, atZ = 0.125f;
    Scene s;
    s.Bind({{0, 0, nearZ}, {10, 0, farZ}, {0, 10, farZ}, {10, 10, nearZ}, {5, 5, atZ}, {20, 0, farZ}});
    s.c.SetRenderMode(IPB_Context3d::kRenderPick);
    s.c.SetBackFaceCulling(0);
    ASSERT_TRUE(s.c.ZClipped());
    DecoderClipped& d = s.c.mDecoderPickC;
    s.c.mTransformed[4].z = s.c.GetClipZ();  // exactly on the plane
    struct Row {
        const char* name;
        std::vector<unsigned> polygon;
        int corners;  // ClipPolygon's result
        unsigned made;
    } rows[] = {
        {"one nearer", {0, 1, 2}, 4, 2},
        {"two nearer", {0, 1, 3}, 3, 2},
        {"at the depth, one nearer", {4, 1, 0}, 3, 1},
        {"five beyond", {1, 5, 2, 2, 1}, 5, 0},
    };
    const unsigned firstNew = s.c.mVertexCount;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const int k = d.ClipPolygon(r.polygon.data(), unsigned(r.polygon.size()), 1);
        EXPECT_EQ(k, r.corners);
        unsigned made = 0;
        for (int i = 0; i < k; ++i)
            made += d.mClipVertices[i] >= firstNew;
        EXPECT_EQ(made, r.made);
        for (int i = 0; i < k; ++i)
            EXPECT_GE(s.c.mTransformed[d.mClipVertices[i]].z, s.c.GetClipZ() - 1e-6f);
    }
    // The fast paths: at the depth with the others beyond draws the uncut triangle; wholly nearer
    // returns 1 and draws nothing, so its back-face bit clears.
    const unsigned onPlane[3] = {4, 1, 2};
    s.log.calls.clear();
    EXPECT_TRUE(s.c.RenderPolygon(onPlane, 3, nullptr));
    ASSERT_EQ(s.Count("ScanPlanePick"), 1u);
    EXPECT_EQ(s.log.calls[0].indices, (std::vector<unsigned>{4, 1, 2}));
    s.Bind({{0, 0, nearZ}, {10, 0, nearZ}, {0, 10, nearZ}, {10, 10, farZ}});
    s.c.SetRenderMode(IPB_Context3d::kRenderPick);
    s.c.SetBackFaceCulling(1);
    s.log.calls.clear();
    const unsigned allNear[3] = {0, 1, 2};
    s.c.RenderTriangles(allNear, 3, nullptr);
    EXPECT_EQ(s.Count("ScanPlanePick"), 0u);
    EXPECT_FALSE(s.c.mBackFaces.GetBit(0));

    // A cut polygon whose first three corners face away is dropped.
    s.Bind({{0, 0, farZ}, {0, 10, farZ}, {10, 0, nearZ}});
    s.c.SetRenderMode(IPB_Context3d::kRenderPick);
    s.c.SetBackFaceCulling(1);
    s.c.SetBackFaceDirection(1);
    const unsigned away[3] = {0, 1, 2};
    EXPECT_EQ(s.c.mDecoderPickC.ClipPolygon(away, 3, 1), -2);

    // Mode 4: the new vertex gets interpolated texture coordinates, not colours.
    std::vector<CPB_Point2d> uv = {{0, 0}, {1, 0}, {0, 1}};
    s.Bind({{0, 0, nearZ}, {10, 0, farZ}, {0, 10, farZ}});
    s.c.SetTextureCoordsArray(uv.data(), 2, 3);
    ASSERT_TRUE(s.c.TransformUV());
    s.c.SetRenderMode(IPB_Context3d::kRenderTexture);
    s.c.SetBackFaceCulling(0);
    const unsigned tri[3] = {0, 1, 2};
    const unsigned at = s.c.mVertexCount;
    s.c.mLitColors[at] = {7, 7, 7};
    s.log.calls.clear();
    EXPECT_TRUE(s.c.RenderPolygon(tri, 3, nullptr));
    EXPECT_EQ(s.Count("ScanPlaneUV_NP"), 1u);
    EXPECT_GT(s.c.mTexCoordsOut[s.c.mTextureCount].x, 0.0f);
    EXPECT_EQ(s.c.mLitColors[at].x, 7.0f);
}

TEST(PB_Context3dDraw, LinesAndPoints)
{
    Scene s;
    s.Bind({{0, 0, 0.5f}, {10, 0, 0.5f}, {10, 10, 0.5f}, {0, 10, 0.5f}, {5, 5, 0.5f}},
           {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
    const unsigned five[5] = {0, 1, 2, 3, 4};
    const struct {
        bool strip;
        unsigned count;
        size_t segments;
    } cases[] = {{false, 5, 2}, {true, 5, 4}, {false, 1, 0}, {true, 1, 0}, {true, 0, 0}};
    for (const auto& k : cases) {
        s.log.calls.clear();
        if (k.strip)
            s.c.RenderLineStrip(five, k.count, nullptr);
        else
            s.c.RenderLines(five, k.count, nullptr);
        EXPECT_EQ(s.log.calls.size(), k.segments) << k.strip << " " << k.count;
    }
    // Mode 6 without a texture on the line scanner: lit colours.
    s.c.SetRenderMode(IPB_Context3d::kRenderTextureLit);
    s.log.calls.clear();
    s.c.RenderLineStrip(five, 3, nullptr);
    EXPECT_EQ(s.Count("RealLineToC"), 2u);
    // Mode 3 with a polygon normal: every segment the colour lit at the first vertex.
    s.c.SetRenderMode(IPB_Context3d::kRenderFlat);
    CPB_Point3d normal[1] = {{0, 0, 1}};
    s.c.SetPolyNormals(normal);
    CPB_Point3d red{1, 0, 0};
    s.log.calls.clear();
    s.c.RenderLineStrip(five, 4, &red);
    ASSERT_EQ(s.Count("RealLineTo"), 3u);
    for (const auto& call : s.log.calls)
        EXPECT_EQ(call.value, s.log.calls[0].value);
    s.c.SetPolyNormals(nullptr);

    // Clipped: a segment with one end nearer ends at the plane, its colour interpolated there.
    s.Bind({{0, 0, 0.0625f}, {10, 0, 0.5f}, {0, 10, 0.125f}, {5, 5, 0.1f}});
    s.c.SetRenderMode(IPB_Context3d::kRenderGouraud);
    ASSERT_TRUE(s.c.ZClipped());
    s.c.mLitColors[0] = {0, 0, 0};
    const unsigned seg[2] = {0, 1};
    s.c.SetLightCache(IPB_Context3d::kLightCacheNULL);  // keep the colours set here
    s.c.mLitColors[1] = {1, 1, 1};
    s.log.calls.clear();
    s.c.RenderLines(seg, 2, nullptr);
    ASSERT_EQ(s.log.calls.size(), 1u);
    const unsigned sv = s.c.mVertexCount;
    EXPECT_EQ(s.log.calls[0].indices, (std::vector<unsigned>{sv, sv + 1}));
    const float z0 = s.c.mTransformed[0].z, z1 = s.c.mTransformed[1].z, clipZ = s.c.GetClipZ();
    EXPECT_NEAR(s.c.mTransformed[sv].z, clipZ, 1e-6f);
    const float t = (clipZ - z0) / (z1 - z0);
    EXPECT_NEAR(s.c.mLitColors[std::max(s.c.mNormalCount, s.c.mVertexCount)].x, t, 1e-5f);
    // Points: one at the clip depth is plotted, a nearer one not.
    s.log.calls.clear();
    const unsigned points[3] = {2, 3, 1};
    s.c.RenderPointCloud(points, 3, nullptr);
    ASSERT_EQ(s.Count("PlotPoint"), 2u);
    EXPECT_EQ(s.log.calls[0].indices[0], 2u);
}

TEST(PB_Context3dDraw, DrawCalls)
{
    Scene s;
    s.Bind({{0, 0, 0.5f}, {10, 0, 0.5f}, {0, 10, 0.5f}, {1, 1, 0.05f}});
    s.c.SetRenderMode(IPB_Context3d::kRenderPick);
    s.c.SetBackFaceCulling(0);
    const unsigned tri[3] = {0, 1, 2};
    // Clipped: every call goes to the clipped decoder, whose cut polygon lists differ.
    ASSERT_TRUE(s.c.ZClipped());
    const unsigned five[5] = {0, 1, 2, 1, 0};
    s.log.calls.clear();
    s.c.RenderPolygon(five, 5, nullptr);  // five corners: always cut
    ASSERT_EQ(s.Count("ScanPlanePick"), 1u);
    EXPECT_EQ(s.c.mDecoderPickC.mClipVertices[0], 0u);
    // An indexed call with null arrays draws what the plain one does and leaves both null.
    unsigned keep[3] = {1, 1, 1};
    s.c.SetNormalIndices(keep);
    s.log.calls.clear();
    s.c.RenderTriangles(tri, nullptr, nullptr, 3, nullptr);
    EXPECT_EQ(s.Count("ScanPlanePick"), 1u);
    EXPECT_EQ(s.c.mNormalIndices, nullptr);
    EXPECT_EQ(s.c.mTextureIndices, nullptr);

    // The immediate calls: alpha clamps, colours pack.
    s.c.RenderPoint(1, 1, 0x123456u, -5.0f);
    EXPECT_EQ(s.c.mLineScanner.mOpacity, 0u);
    EXPECT_EQ(s.c.mLineScanner.mColor, 0x123456u);
    CPB_Point3d colour{1.0f, 0.5f, -0.1f};
    s.c.RenderLine(0, 0, 5, 5, &colour, 300.0f);
    EXPECT_EQ(s.c.mLineScanner.mOpacity, 256u);
    EXPECT_EQ(s.c.mLineScanner.mColor, 0xFF8000u);
    EXPECT_EQ(s.Count("PlotPoint2D"), 1u);
    EXPECT_EQ(s.Count("RealLineTo2D"), 1u);
}

TEST(PB_Context3dDraw, HandedOnPolygonsReadByAssimp)
{
    if (!testtools::HaveTool("assimp"))
        GTEST_SKIP() << "assimp is not installed";
    // A closed cube of 12 triangles seen from a corner through the perspective transform; the
    // polygons the decoders hand on, in screen coordinates, written as OBJ.
    auto run = [](const std::vector<CPB_Point3d>& v, const std::vector<unsigned>& triangles, float shift,
                  const std::string& path) {
        Scene s;
        s.c.SetOrthographic(0);
        s.vertices = v;
        s.c.SetVerticesArray(s.vertices.data(), 3, unsigned(v.size()));
        CPB_Matrix3d m{};
        m.m[0] = m.m[4] = m.m[8] = 1.0f;
        m.m[11] = shift;
        EXPECT_TRUE(s.c.TransformVertices(m, CPB_Point3d{1, 1, 1}, CPB_Point3d{0, 0, 0}, 0));
        s.c.SetRenderMode(IPB_Context3d::kRenderPick);
        s.c.SetBackFaceCulling(1);
        s.c.RenderTriangles(triangles.data(), unsigned(triangles.size()), nullptr);
        std::ofstream out(path);
        const unsigned used = s.c.mVertexCount + 4;
        for (unsigned i = 0; i < used; ++i)
            out << "v " << s.c.mProjected[i].x << ' ' << s.c.mProjected[i].y << ' ' << s.c.mProjected[i].z
                << '\n';
        for (const auto& call : s.log.calls) {
            out << 'f';
            for (unsigned i : call.indices)
                out << ' ' << i + 1;
            out << '\n';
        }
        return s.log.calls.size();
    };
    // Rotated so that a corner points at the eye: the three faces around it face the viewer.
    std::vector<CPB_Point3d> cube;
    for (int i = 0; i < 8; ++i)
        cube.push_back({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    const float a = 0.7853982f, b = 0.6154797f;  // 45 degrees about y, then atan(1 / sqrt 2) about x
    for (auto& p : cube) {
        const float x = p.x * std::cos(a) + p.z * std::sin(a), z = -p.x * std::sin(a) + p.z * std::cos(a);
        const float y = p.y * std::cos(b) - z * std::sin(b), z2 = p.y * std::sin(b) + z * std::cos(b);
        p = {x, y, z2};
    }
    // Faces wound one way seen from outside.
    const std::vector<unsigned> faces = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                         2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    TempFolder dir;
    const std::string cubePath = dir.Path() + "/cube.obj";
    const size_t drawn = run(cube, faces, 6.0f, cubePath);
    EXPECT_EQ(drawn, 6u);
    testtools::ToolResult res = testtools::RunTool({"assimp", "info", cubePath, "-r"});
    ASSERT_EQ(res.status, 0) << res.out;
    EXPECT_NE(res.out.find("/ 6 | triangle]"), std::string::npos) << res.out;  // vertices / bones / faces

    // A triangle crossing the near plane: one face of four corners.
    const std::string cutPath = dir.Path() + "/cut.obj";
    const std::vector<CPB_Point3d> tri = {{0, 0, 0.05f}, {1, 0, 2}, {0, 1, 2}};
    const size_t cut = run(tri, {0, 1, 2}, 0.0f, cutPath);
    EXPECT_EQ(cut, 1u);
    res = testtools::RunTool({"assimp", "info", cutPath, "-r"});
    ASSERT_EQ(res.status, 0) << res.out;
    EXPECT_NE(res.out.find("[4 / 0 / 1 | polygon]"), std::string::npos) << res.out;
    std::ifstream in(cutPath);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty() && line[0] == 'f')
            last = line;
    EXPECT_EQ(std::count(last.begin(), last.end(), ' '), 4) << last;
}
