#include "rv_base/rv_raster3d.h"

#include "image_fixture.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_matrix.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace rv_raster3d_test {

namespace {

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (b << 24) | (g << 16) | (r << 8) | a;
}

int32_t DepthCell(float z)
{
    return static_cast<int32_t>(static_cast<double>(z) * 32768.0 * 65536.0);
}

// A clip-space vertex that lands on pixel (px, py) of a width × height image at depth z, with weight w.
struct Vertex {
    float px, py, z, w = 1.0f;
    float u = 0.0f, v = 0.0f, shade = 1.0f;
};

RV_poly Poly(uint8_t mode, const std::vector<Vertex>& vs, int width, int height)
{
    RV_poly p;
    p.mode = mode;
    p.count = static_cast<int32_t>(vs.size());
    const float hw = width * 0.5f, hh = height * 0.5f;
    for (size_t i = 0; i < vs.size(); ++i) {
        float* v = p.vertex[i];
        const Vertex& s = vs[i];
        v[RV_poly::kX] = (s.px - hw) / hh * s.w;
        v[RV_poly::kY] = (hh - s.py) / hh * s.w;
        v[RV_poly::kZ] = s.z * s.w;
        v[RV_poly::kW] = s.w;
        v[RV_poly::kU] = s.u;
        v[RV_poly::kV] = s.v;
        v[RV_poly::kShade] = s.shade;
        for (int k = RV_poly::kR; k <= RV_poly::kA; ++k)
            v[k] = 1.0f;
    }
    return p;
}

RV_poly Square(uint8_t mode, float x0, float y0, float x1, float y1, float z, int width, int height)
{
    return Poly(mode, {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}, width, height);
}

class Raster3DProbe : public RV_Raster3D {
public:
    bool Clip(RV_poly* p) { return ClipHomogeneous(p); }
};

// ---- Depth test and buffers -----------------------------------------------------------------------------

TEST(Raster3DDepth, StrictTestKeepsTheFirstOfEqualDepthsAndTheNearest)
{
    TestImage image(16, 16, 32);
    RV_Raster3D r;
    r.SetDest(image.Get(), true, nullptr);
    r.SetColor(255, 0, 0);
    RV_poly a = Square(0, 0, 0, 16, 16, 0.25f, 16, 16);
    r.DrawPoly(&a);
    r.SetColor(0, 255, 0);
    RV_poly same = Square(0, 0, 0, 16, 16, 0.25f, 16, 16);
    r.DrawPoly(&same);
    EXPECT_EQ(image.At(8, 8), Argb(255, 255, 0, 0));
    EXPECT_EQ(r.GetZRow(8)[8], DepthCell(0.25f));

    r.SetColor(0, 0, 255);
    RV_poly farther = Square(0, 4, 4, 12, 12, 0.1f, 16, 16);
    r.DrawPoly(&farther);
    EXPECT_EQ(image.At(8, 8), Argb(255, 255, 0, 0));
    RV_poly nearer = Square(0, 4, 4, 12, 12, 0.5f, 16, 16);
    r.DrawPoly(&nearer);
    EXPECT_EQ(image.At(8, 8), Argb(255, 0, 0, 255));
    EXPECT_EQ(image.At(2, 2), Argb(255, 255, 0, 0));
    EXPECT_EQ(r.GetZRow(8)[8], DepthCell(0.5f));
}

TEST(Raster3DDepth, ClearValuesAndTheFarLimit)
{
    TestImage image(8, 8, 32);
    RV_Raster3D fixed, floating;
    fixed.SetDest(image.Get(), true, nullptr);
    floating.SetDest(image.Get(), false, nullptr);
    EXPECT_EQ(fixed.GetZRow(3)[5], static_cast<int32_t>(0x80080000u));
    EXPECT_EQ(fixed.GetZRow_f(3), nullptr);
    EXPECT_FLOAT_EQ(floating.GetZRow_f(3)[5], -1000000.0f);
    EXPECT_EQ(floating.GetZRow(3), nullptr);
    EXPECT_EQ(fixed.GetZRow(8), nullptr);
    EXPECT_EQ(fixed.GetZRow(-1), nullptr);

    // A face at the far limit saturates to the clear value and is never drawn.
    RV_poly far = Square(0, 0, 0, 8, 8, -1.0f, 8, 8);
    fixed.DrawPoly(&far);
    EXPECT_EQ(image.At(4, 4), 0u);
}

TEST(Raster3DDepth, SetDestKeepsOrRemakesTheBuffer)
{
    TestImage image(8, 8, 32), other(6, 5, 32);
    RV_Raster3D r;
    r.SetDest(image.Get(), true, nullptr);
    RV_poly face = Square(0, 0, 0, 8, 8, 0.5f, 8, 8);
    r.DrawPoly(&face);
    ASSERT_EQ(r.GetZRow(4)[4], DepthCell(0.5f));
    r.SetDest(image.Get(), true, nullptr);  // same size and kind: kept
    EXPECT_EQ(r.GetZRow(4)[4], DepthCell(0.5f));
    r.SetDest(other.Get(), true, nullptr);  // new size: cleared
    EXPECT_EQ(r.GetZRow(4)[4], RV_Raster3D::kClearDepth);
    r.SetDest(other.Get(), false, nullptr);  // other kind: float buffer, cleared
    EXPECT_EQ(r.GetZRow(4), nullptr);
    EXPECT_FLOAT_EQ(r.GetZRow_f(4)[4], RV_Raster3D::kClearDepth_f);
    r.SetDest(other.Get(), nullptr);  // two-argument form: the buffer stays
    EXPECT_NE(r.GetZRow_f(4), nullptr);
}

TEST(Raster3DDepth, WithoutABufferNothingIsDrawn)
{
    TestImage image(8, 8, 32);
    RV_Raster3D r;
    r.SetDest(image.Get(), nullptr);
    RV_poly face = Square(0, 0, 0, 8, 8, 0.5f, 8, 8);
    r.DrawPoly(&face);
    RV_poly line = Poly(0, {{1, 1, 0.0f}, {6, 6, 0.0f}}, 8, 8);
    line.count = 2;
    r.DrawPoly(&line);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(image.At(x, y), 0u);
}

TEST(Raster3DDepth, FloatBufferDrawsFlatFacesOnly)
{
    TestImage image(8, 8, 32);
    RV_Raster3D r;
    r.SetDest(image.Get(), false, nullptr);
    r.SetColor(10, 20, 30);
    RV_poly gouraud = Square(2, 0, 0, 8, 8, 0.5f, 8, 8);
    r.DrawPoly(&gouraud);
    EXPECT_EQ(image.At(4, 4), 0u);
    RV_poly flat = Square(0, 0, 0, 8, 8, 0.5f, 8, 8);
    r.DrawPoly(&flat);
    EXPECT_EQ(image.At(4, 4), Argb(255, 10, 20, 30));
    EXPECT_FLOAT_EQ(r.GetZRow_f(4)[4], 16384.0f);
    r.SetColor(90, 90, 90);
    RV_poly behind = Square(0, 0, 0, 8, 8, 0.25f, 8, 8);
    r.DrawPoly(&behind);
    EXPECT_EQ(image.At(4, 4), Argb(255, 10, 20, 30));
}

TEST(Raster3DDepth, SaturatedDepthsInterpolateIn64Bits)
{
    // Depth from the near limit (+1) to the far limit (-1) across one span: the 16.16 difference of
    // the saturated ends does not fit 32 bits.
    TestImage image(64, 4, 32);
    RV_Raster3D r;
    r.SetDest(image.Get(), true, nullptr);
    RV_poly ramp = Poly(0, {{0, 0, 1.0f}, {64, 0, -1.0f}, {64, 4, -1.0f}, {0, 4, 1.0f}}, 64, 4);
    r.DrawPoly(&ramp);
    const int32_t* row = r.GetZRow(2);
    EXPECT_EQ(row[0], 0x7FF80000);
    for (int x = 1; x < 63; ++x)
        ASSERT_LT(row[x], row[x - 1]) << x;
    EXPECT_GT(row[62], RV_Raster3D::kClearDepth);
    EXPECT_NE(image.At(32, 2), 0u);
}

// ---- Span modes -------------------------------------------------------------------------------------------

// Rows of span mode, destination depth, texel (0: no texture; else every texel of a 2 x 2 texture
// of the destination's depth), vertex shade and the pixel at the face's centre. The colour is set
// for every row: the texture modes take theirs from the texture.
TEST(Raster3DModes, EachModeColoursTheFace)
{
    struct Row {
        const char* name;
        uint8_t mode;
        int bits;
        uint32_t texel;
        float shade;
        uint32_t expected;
    };
    const uint32_t r = 200, g = 100, b = 50;
    const uint32_t texel = Argb(77, 200, 100, 40);
    const Row rows[] = {
        {"flat", 0, 32, 0, 1.0f, Argb(255, r, g, b)},
        {"shaded by the alpha table", 1, 32, 0, 0.5f, Argb(255, r * 127 / 255, g * 127 / 255, b * 127 / 255)},
        {"gouraud", 2, 32, 0, 1.0f, Argb(255, 255, 255, 255)},
        {"gouraud 3", 3, 32, 0, 1.0f, Argb(255, 255, 255, 255)},
        {"toon dark band", 4, 32, 0, 0.25f, Argb(255, r >> 1, g >> 1, b >> 1)},
        {"toon middle band", 4, 32, 0, 0.6f,
         Argb(255, (r >> 1) + (r >> 2), (g >> 1) + (g >> 2), (b >> 1) + (b >> 2))},
        {"toon light band", 4, 32, 0, 0.9f, Argb(255, r, g, b)},
        {"shaded texture", 7, 32, texel, 0.5f, Argb(77, 200 * 127 / 255, 100 * 127 / 255, 40 * 127 / 255)},
        {"banded texture, dark band", 8, 32, texel, 0.25f, Argb(77, 100, 50, 20)},
        {"banded texture, light band", 8, 32, texel, 0.9f, texel},
        {"opacity-mapped texture without a map", 9, 32, texel, 0.1f, texel},
        {"bilinear face on 16 bits is drawn as texture", 15, 16, 0x1234, 1.0f, 0x1234},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestImage texture(2, 2, row.bits);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                texture.Set(x, y, row.texel);
        TestImage image(8, 8, row.bits);
        RV_Raster3D raster;
        raster.SetDest(image.Get(), true, nullptr);
        raster.SetColor(r, g, b);
        if (row.texel != 0)
            raster.SetTexture(texture.Get());
        RV_poly p = Square(row.mode, 0, 0, 8, 8, 0.0f, 8, 8);
        for (int i = 0; i < 4; ++i)
            p.vertex[i][RV_poly::kShade] = row.shade;
        raster.DrawPoly(&p);
        EXPECT_EQ(image.At(4, 4), row.expected);
    }
}

TEST(Raster3DModes, OpacityMapRedBelowHalfSkipsColourAndDepth)
{
    TestImage texture(2, 2, 32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            texture.Set(x, y, Argb(255, 1, 2, 3));
    for (uint32_t red : {127u, 128u}) {
        SCOPED_TRACE(red);
        TestImage map(1, 1, 32);
        map.Set(0, 0, Argb(255, red, 0, 0));
        TestImage image(8, 8, 32);
        RV_Raster3D r;
        r.SetDest(image.Get(), true, nullptr);
        r.SetTexture(texture.Get());
        r.SetOpacityMap(map.Get());
        RV_poly p = Square(9, 0, 0, 8, 8, 0.0f, 8, 8);
        r.DrawPoly(&p);
        if (red == 127) {
            EXPECT_EQ(image.At(4, 4), 0u);
            EXPECT_EQ(r.GetZRow(4)[4], RV_Raster3D::kClearDepth);
        } else {
            EXPECT_EQ(image.At(4, 4), Argb(255, 1, 2, 3));
            EXPECT_EQ(r.GetZRow(4)[4], 0);
        }
    }
}

TEST(Raster3DModes, PerspectiveTexturesFollowUOverQ)
{
    // Left edge at weight 1, right edge at weight 3: the texel column at pixel i of a 9-pixel span is
    // R(8 s / (3 - 2 s)) with s = i / 8 (no sub-pixel correction along the span).
    TestImage texture(8, 1, 32);
    for (int x = 0; x < 8; ++x)
        texture.Set(x, 0, Argb(255, 30 * x, 0, 0));
    const int expectedColumn[9] = {0, 0, 1, 1, 2, 3, 4, 6, 7};
    for (uint8_t mode : {uint8_t(16), uint8_t(17)}) {
        SCOPED_TRACE(int(mode));
        TestImage image(9, 3, 32);
        RV_Raster3D r;
        r.SetDest(image.Get(), true, nullptr);
        r.SetTexture(texture.Get());
        RV_poly p = Poly(mode,
                         {{0, 0, 0.0f, 1.0f, 0.0f},
                          {8.5f, 0, 0.0f, 3.0f, 1.0f},
                          {8.5f, 3, 0.0f, 3.0f, 1.0f},
                          {0, 3, 0.0f, 1.0f, 0.0f}},
                         9, 3);
        r.DrawPoly(&p);
        for (int x = 0; x < 9; ++x) {
            const int red = static_cast<int>((image.At(x, 1) >> 8) & 0xFF);
            if (mode == 16) {
                EXPECT_EQ(red, 30 * expectedColumn[x]) << "pixel " << x;
            } else {
                const double s = x / 8.0;
                const double column = std::min(8.0 * s / (3.0 - 2.0 * s), 7.0);
                EXPECT_NEAR(red, 30.0 * column, 2.0) << "pixel " << x;
            }
        }
    }
}

// ---- Clipping ---------------------------------------------------------------------------------------------

// Eye-space point through the projection: clip-space x, y, z, w into the vertex.
void Project(const RV_Matrix& m, float x, float y, float z, float* v)
{
    v[RV_poly::kX] = m.m[0] * x + m.m[4] * y + m.m[8] * z + m.m[12];
    v[RV_poly::kY] = m.m[1] * x + m.m[5] * y + m.m[9] * z + m.m[13];
    v[RV_poly::kZ] = m.m[2] * x + m.m[6] * y + m.m[10] * z + m.m[14];
    v[RV_poly::kW] = m.m[3] * x + m.m[7] * y + m.m[11] * z + m.m[15];
}

RV_poly EyeTriangle(const RV_Matrix& m, const float (*pts)[3], uint8_t mode)
{
    RV_poly p;
    p.mode = mode;
    p.count = 3;
    for (int i = 0; i < 3; ++i) {
        Project(m, pts[i][0], pts[i][1], pts[i][2], p.vertex[i]);
        for (int k = RV_poly::kR; k <= RV_poly::kA; ++k)
            p.vertex[i][k] = 1.0f;
    }
    return p;
}

TEST(Raster3DClip, TriangleReachingBehindTheViewerIsCutAndTheRestDrawn)
{
    // Base at eye depth 4 below the axis, apex 2 behind the viewer above it. The near plane (eye
    // depth 1) cuts both long edges at y = 0, x = -0.5 and 0.5: the visible part is a quad in the
    // lower half of the image.
    RV_Matrix perspective;
    perspective.Perspective(1.0f, 1.0f, 100.0f, 1.0f);
    const float eye[3][3] = {{-1.0f, -1.0f, -4.0f}, {1.0f, -1.0f, -4.0f}, {0.0f, 1.0f, 2.0f}};
    Raster3DProbe r;
    RV_poly p = EyeTriangle(perspective, eye, 0);
    ASSERT_LT(p.vertex[2][RV_poly::kW], 0.0f);
    ASSERT_TRUE(r.Clip(&p));
    ASSERT_EQ(p.count, 4);
    for (int i = 0; i < p.count; ++i) {
        const float* q = p.vertex[i];
        EXPECT_GT(q[RV_poly::kW], 0.0f);
        EXPECT_GE(q[RV_poly::kW] - q[RV_poly::kZ], -1e-5f);
        EXPECT_GE(q[RV_poly::kZ] + q[RV_poly::kW], -1e-5f);
        EXPECT_GE(q[RV_poly::kW] - q[RV_poly::kY], -1e-5f);
        EXPECT_GE(q[RV_poly::kY] + q[RV_poly::kW], -1e-5f);
    }

    TestImage image(32, 32, 32);
    RV_Raster3D draw;
    draw.SetDest(image.Get(), true, nullptr);
    RV_poly again = EyeTriangle(perspective, eye, 0);
    draw.DrawPoly(&again);
    EXPECT_NE(image.At(16, 20), 0u);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(image.At(x, y), 0u) << x << ", " << y;  // nothing mirrored into the upper half
}

TEST(Raster3DClip, YPlanesCutXPlanesLeaveItToTheSpans)
{
    Raster3DProbe r;
    // Crossing y = w: cut.
    RV_poly p = Poly(0, {{2, 4, 0.0f}, {6, 4, 0.0f}, {4, -8, 0.0f}}, 8, 8);
    ASSERT_TRUE(r.Clip(&p));
    EXPECT_EQ(p.count, 4);
    // Crossing x = w: untouched, and the spans stop at the image border.
    RV_poly q = Poly(0, {{2, 2, 0.0f}, {30, 3, 0.0f}, {2, 6, 0.0f}}, 8, 8);
    const RV_poly before = q;
    ASSERT_TRUE(r.Clip(&q));
    EXPECT_EQ(q.count, 3);
    EXPECT_EQ(std::memcmp(q.vertex, before.vertex, sizeof q.vertex), 0);
    TestImage image(8, 8, 32);
    RV_Raster3D draw;
    draw.SetDest(image.Get(), true, nullptr);
    draw.DrawPoly(&q);
    EXPECT_NE(image.At(7, 4), 0u);
}

TEST(Raster3DClip, RecordsNeverOutgrowEightVertices)
{
    // An eight-pointed star (radii 2 and 0.3): the plane z = w cuts off one point and adds two
    // crossings, nine vertices. The polygon is dropped rather than written past the record.
    Raster3DProbe r;
    RV_poly p;
    p.count = 8;
    for (int i = 0; i < 8; ++i) {
        const double a = 2.0 * M_PI * i / 8.0, radius = i % 2 == 0 ? 2.0 : 0.3;
        p.vertex[i][RV_poly::kX] = 0.0f;
        p.vertex[i][RV_poly::kY] = static_cast<float>(radius * std::cos(a));
        p.vertex[i][RV_poly::kZ] = static_cast<float>(radius * std::sin(a));
        p.vertex[i][RV_poly::kW] = 1.0f;
    }
    RV_poly q = p;
    EXPECT_FALSE(r.Clip(&p));
    EXPECT_LE(p.count, RV_poly::kMaxVertices);
    TestImage image(8, 8, 32);
    RV_Raster3D draw;
    draw.SetDest(image.Get(), true, nullptr);
    draw.DrawPoly(&q);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(image.At(x, y), 0u);
}

TEST(Raster3DClip, DrawPolyLeavesTheRecordAlone)
{
    TestImage image(8, 8, 32);
    RV_Raster3D r;
    r.SetDest(image.Get(), true, nullptr);
    RV_poly p =
        Poly(16, {{1, 1, 0.2f, 2.0f, 0.1f}, {7, 1, 0.2f, 1.0f, 0.9f}, {4, 9, 0.2f, 0.5f, 0.5f}}, 8, 8);
    const RV_poly before = p;
    r.DrawPoly(&p);
    EXPECT_EQ(p.count, before.count);
    EXPECT_EQ(p.mode, before.mode);
    EXPECT_EQ(std::memcmp(p.vertex, before.vertex, sizeof p.vertex), 0);
}

// ---- Back faces and toon outlines -------------------------------------------------------------------------

TEST(Raster3DFaces, BackFaceRemovalFollowsTheWinding)
{
    // (1, 1), (7, 1), (1, 7) in pixels (y down) gives n.z > 0 with y up; the reverse order n.z < 0.
    const std::vector<Vertex> cw = {{1, 1, 0.0f}, {7, 1, 0.0f}, {1, 7, 0.0f}};
    const std::vector<Vertex> ccw = {{1, 7, 0.0f}, {7, 1, 0.0f}, {1, 1, 0.0f}};
    struct Case {
        const char* name;
        bool clockwise;
        const std::vector<Vertex>* face;
        bool drawn;
    };
    const Case cases[] = {
        {"n.z < 0 is front when not clockwise", false, &ccw, true},
        {"n.z > 0 is back when not clockwise", false, &cw, false},
        {"n.z > 0 is front when clockwise", true, &cw, true},
        {"n.z < 0 is back when clockwise", true, &ccw, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage image(8, 8, 32);
        RV_Raster3D r;
        r.SetDest(image.Get(), true, nullptr);
        r.SetColor(5, 6, 7);
        r.EnableBackfaceRemoval(c.clockwise);
        RV_poly p = Poly(0, *c.face, 8, 8);
        r.DrawPoly(&p);
        EXPECT_EQ(image.At(2, 2) != 0, c.drawn);
        r.DisableBackfaceRemoval();
        RV_poly again = Poly(0, *c.face, 8, 8);
        r.DrawPoly(&again);
        EXPECT_EQ(image.At(2, 2), Argb(255, 5, 6, 7));
    }
}

TEST(Raster3DFaces, ToonOutlinesAreFlatPushedAndBehindFrontFaces)
{
    RV_Matrix perspective;
    perspective.Perspective(1.0f, 1.0f, 100.0f, 1.0f);
    const float front[3][3] = {{-1.0f, -1.0f, -5.0f}, {1.0f, -1.0f, -5.0f}, {-1.0f, 1.0f, -5.0f}};
    const float back[3][3] = {{-3.0f, 3.0f, -6.0f}, {3.0f, -3.0f, -6.0f}, {-3.0f, -3.0f, -6.0f}};
    const rgb_color toon{0, 0, 200, 255};

    for (float offset : {0.0f, 0.1f}) {
        SCOPED_TRACE(offset);
        TestImage image(32, 32, 32);
        RV_Raster3D r;
        r.SetDest(image.Get(), true, nullptr);
        r.SetToonModeOn(false, perspective, toon, offset);
        r.SetColor(250, 0, 0);
        RV_poly f = EyeTriangle(perspective, front, 2);
        r.DrawPoly(&f);
        RV_poly b = EyeTriangle(perspective, back, 2);
        r.DrawPoly(&b);
        // Inside the front face (its corner at the image's lower left quarter): front colour.
        EXPECT_EQ(image.At(14, 17), Argb(255, 255, 255, 255));  // front face is Gouraud white
        const uint32_t outside = image.At(4, 28);
        if (offset == 0.0f) {
            EXPECT_EQ(outside, 0u);
        } else {
            EXPECT_EQ(outside, Argb(255, 0, 0, 200));
            // Depth: eye z -6 + 0.1 through the projection.
            RV_Vector3 p(0.0f, 0.0f, -5.9f);
            perspective.TransformHomo(p);
            EXPECT_NEAR(r.GetZRow(28)[4] / 65536.0, p.z * 32768.0, 2.0);
        }
        // A front face after the outline draws in the face colour again, not the toon colour.
        RV_poly f2 = EyeTriangle(perspective, front, 0);
        for (int i = 0; i < 3; ++i)
            f2.vertex[i][RV_poly::kZ] += 0.01f * f2.vertex[i][RV_poly::kW];
        r.DrawPoly(&f2);
        EXPECT_EQ(image.At(14, 17), Argb(255, 250, 0, 0));
    }
}

// ---- Lines ------------------------------------------------------------------------------------------------

RV_poly Line(float x0, float y0, float x1, float y1, float z, int width, int height)
{
    RV_poly p = Poly(0, {{x0, y0, z}, {x1, y1, z}}, width, height);
    return p;
}

TEST(Raster3DLines, LineOnAFaceIsDrawnOverIt)
{
    TestImage image(16, 16, 32);
    RV_Raster3D r;
    r.SetDest(image.Get(), true, nullptr);
    r.SetColor(10, 10, 10);
    RV_poly face = Square(0, 0, 0, 16, 16, 0.2f, 16, 16);
    r.DrawPoly(&face);
    r.SetColor(200, 0, 0);
    RV_poly line = Line(2.0f, 8.0f, 13.0f, 8.0f, 0.2f, 16, 16);
    r.DrawPoly(&line);
    EXPECT_EQ(image.At(8, 8), Argb(255, 200, 0, 0));
    RV_poly behind = Line(2.0f, 4.0f, 13.0f, 4.0f, 0.1f, 16, 16);
    r.DrawPoly(&behind);
    EXPECT_EQ(image.At(8, 4), Argb(255, 10, 10, 10));
}

// The point is in pixel (5, 4), whose centre the fill would sample.
TEST(Raster3DLines, CoincidentEndPointsPlotOnePointOrASquare)
{
    for (int width : {1, 3}) {
        SCOPED_TRACE(width);
        TestImage image(10, 10, 32);
        RV_Raster3D r;
        r.SetDest(image.Get(), true, nullptr);
        r.SetColor(1, 2, 3);
        r.fLineWidth = width;
        RV_poly dot = Line(5.2f, 4.9f, 5.2f, 4.9f, 0.0f, 10, 10);
        r.DrawPoly(&dot);
        int filled = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                if (image.At(x, y) != 0) {
                    ++filled;
                    EXPECT_TRUE(x >= 5 - width / 2 && x < 5 - width / 2 + width && y >= 4 - width / 2 &&
                                y < 4 - width / 2 + width)
                        << x << ", " << y;
                }
        EXPECT_EQ(filled, width * width);
    }
}

// A face with its edges drawn over it as a figure's outline is, one pixel wide or by a wider square
// pen: the line covers the pixels next to the fill on both sides of every edge, so no pixel of the
// face's colour has a bare pixel beside it, whether a wide pen has a middle pixel or not, for edges
// at any slope with corners anywhere inside their pixels (where a walk between the pixels holding
// the end points would lie up to a pixel off the line).
TEST(Raster3DLines, APenOfAnyWidthLeavesNoFillBareBesideTheEdge)
{
    const unsigned seed = 2718u;
    std::printf("[ seed ] Raster3DLines.APenOfAnyWidthLeavesNoFillBareBesideTheEdge: %u\n", seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int size = 64;
    const uint32_t faceColour = Argb(255, 10, 10, 10);
    for (int width : {1, 2, 3, 4, 5}) {
        for (int round = 0; round < 60; ++round) {
            // A rectangle turned by any angle, its corners off the pixel grid, facing the viewer (with
            // no depth range to lend its edges) or nearing slightly along x.
            const float cx = 30.0f + 4.0f * unit(rng), cy = 30.0f + 4.0f * unit(rng);
            const float a = 6.2832f * unit(rng), halfW = 8.0f + 14.0f * unit(rng),
                        halfH = 8.0f + 14.0f * unit(rng);
            const float ux = std::cos(a), uy = std::sin(a);
            std::vector<Vertex> corners;
            for (const auto& [s, t] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
                const float px = cx + s * halfW * ux - t * halfH * uy,
                            py = cy + s * halfW * uy + t * halfH * ux;
                corners.push_back({px, py, 0.2f + (round % 2 == 0 ? 0.0001f * px : 0.0f)});
            }
            // Drawn as a figure layer draws its outline, given the edges' face, and without it.
            for (bool given : {true, false}) {
                SCOPED_TRACE(testing::Message() << "width " << width << (given ? ", given" : ", without")
                                                << " the face, centre " << cx << "," << cy << ", angle " << a
                                                << ", half sides " << halfW << ", " << halfH);
                TestImage image(size, size, 32);
                RV_Raster3D r;
                r.SetDest(image.Get(), true, nullptr);
                r.SetColor(10, 10, 10);
                RV_poly face = Poly(0, corners, size, size);
                r.DrawPoly(&face);
                ASSERT_EQ(image.At(int(cx), int(cy)), faceColour);
                const RV_Raster3D::LineFace own = r.LineFaceOf(face);
                ASSERT_TRUE(own.filled);
                if (given)
                    r.SetLineFaces(&own, 1);
                r.SetColor(200, 0, 0);
                r.fLineWidth = width;
                for (int i = 0; i < 4; ++i) {
                    RV_poly line = Poly(0, {corners[i], corners[(i + 1) % 4]}, size, size);
                    r.DrawPoly(&line);
                }
                std::string bare;
                for (int y = 1; y + 1 < size; ++y)
                    for (int x = 1; x + 1 < size; ++x)
                        if (image.At(x, y) == faceColour &&
                            (image.At(x - 1, y) == 0 || image.At(x + 1, y) == 0 || image.At(x, y - 1) == 0 ||
                             image.At(x, y + 1) == 0))
                            bare += " " + std::to_string(x) + "," + std::to_string(y);
                ASSERT_EQ(bare, "") << "face pixels beside bare ones";
            }
        }
    }
}

// The line stepping as a plain loop over every point, plotting those inside.
std::set<std::pair<int, int>> ReferenceLine(long x0, long y0, long x1, long y1, int width, int height)
{
    std::set<std::pair<int, int>> pts;
    const long dx = x1 - x0, dy = y1 - y0;
    const long adx = std::labs(dx), ady = std::labs(dy);
    auto plot = [&](long x, long y) {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pts.insert({int(x), int(y)});
    };
    if (adx == 0 && ady == 0) {
        plot(x0, y0);
        return pts;
    }
    const bool xMajor = 2 * ady < 2 * adx;
    const long major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
    const long sMajor = (xMajor ? dx : dy) < 0 ? -1 : 1, sMinor = (xMajor ? dy : dx) < 0 ? -1 : 1;
    long a = xMajor ? x0 : y0, b = xMajor ? y0 : x0;
    long error = -major;
    for (long k = 0;; ++k) {
        error += 2 * minor;
        if (xMajor)
            plot(a, b);
        else
            plot(b, a);
        if (k == major)
            break;
        if (error >= 0) {
            error -= 2 * major;
            b += sMinor;
        }
        a += sMajor;
    }
    return pts;
}

// The walk for end points anywhere in their pixels (x0, y0 and x1, y1 in pixels), as a plain loop:
// along the axis the line runs further along, every column (row) from the one holding the first end
// point to the one holding the second; in each, the pixel holding the segment's point at the
// column's middle, or its end point where that middle lies past it; a point within 1/1024 pixel of
// a pixel boundary lies in the pixel past it in the line's direction.
std::set<std::pair<int, int>> ReferenceWalk(double x0, double y0, double x1, double y1, int width, int height)
{
    std::set<std::pair<int, int>> pts;
    const bool steep = std::fabs(y1 - y0) >= std::fabs(x1 - x0);
    const long double a0 = steep ? y0 : x0, a1 = steep ? y1 : x1;
    const long double b0 = steep ? x0 : y0, b1 = steep ? x1 : y1;
    const long from = std::lround(std::floor(double(a0))), to = std::lround(std::floor(double(a1)));
    for (long a = std::min(from, to); a <= std::max(from, to); ++a) {
        const long double t = a1 == a0 ? 0.0L : std::clamp((a + 0.5L - a0) / (a1 - a0), 0.0L, 1.0L);
        const long double b = b0 + t * (b1 - b0);
        const long double nearest = std::round(b);
        long hold = std::lround(std::floor(double(b)));
        if (b1 != b0 && std::fabs(b - nearest) < 1.0L / 1024)
            hold = std::lround(double(nearest)) - (b1 < b0 ? 1 : 0);
        const long x = steep ? hold : a, y = steep ? a : hold;
        if (x >= 0 && y >= 0 && x < width && y < height)
            pts.insert({int(x), int(y)});
    }
    return pts;
}

// Where DrawLine finds a vertex of a record made by Line or Poly, in pixels (as it maps it, in float).
std::pair<double, double> OnTheDestination(const float* vertex, int width, int height)
{
    const float hw = width * 0.5f, hh = height * 0.5f;
    const float q = 1.0f / vertex[RV_poly::kW];
    return {(vertex[RV_poly::kX] * q) * hh + hw, hh - (vertex[RV_poly::kY] * q) * hh};
}

// The pixels a line record draws on a fresh w x h image.
std::set<std::pair<int, int>> PixelsOfLine(const RV_poly& line, int w, int h)
{
    TestImage image(w, h, 32);
    RV_Raster3D r;
    r.SetDest(image.Get(), true, nullptr);
    r.SetColor(9, 9, 9);
    RV_poly drawnLine = line;
    r.DrawPoly(&drawnLine);
    std::set<std::pair<int, int>> drawn;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (image.At(x, y) != 0)
                drawn.insert({x, y});
    return drawn;
}

TEST(Raster3DLines, RandomLinesMatchThePlainStepping)
{
    const unsigned seed = 4242u;
    std::printf("[ seed ] Raster3DLines.RandomLinesMatchThePlainStepping: %u\n", seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> coord(-40, 70);
    const int w = 31, h = 27;
    for (int round = 0; round < 400; ++round) {
        const long x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
        SCOPED_TRACE(testing::Message() << "line " << x0 << "," << y0 << " -> " << x1 << "," << y1);
        // From pixel centre to pixel centre.
        const RV_poly line = Line(x0 + 0.5f, y0 + 0.5f, x1 + 0.5f, y1 + 0.5f, 0.0f, w, h);
        ASSERT_EQ(PixelsOfLine(line, w, h), ReferenceLine(x0, y0, x1, y1, w, h));
    }
    // End points anywhere in their pixels: in each column (row) the pixel holding the line at its
    // middle, where a walk between the pixels holding the end points lies up to a pixel off it.
    std::uniform_real_distribution<float> place(-40.0f, 70.0f);
    for (int round = 0; round < 400; ++round) {
        const float x0 = place(rng), y0 = place(rng), x1 = place(rng), y1 = place(rng);
        SCOPED_TRACE(testing::Message() << "line " << x0 << "," << y0 << " -> " << x1 << "," << y1);
        const RV_poly line = Line(x0, y0, x1, y1, 0.0f, w, h);
        const auto [ex0, ey0] = OnTheDestination(line.vertex[0], w, h);
        const auto [ex1, ey1] = OnTheDestination(line.vertex[1], w, h);
        ASSERT_EQ(PixelsOfLine(line, w, h), ReferenceWalk(ex0, ey0, ex1, ey1, w, h));
    }
    // End points two million pixels out: only the visible part is stepped.
    const RV_poly far = Line(-2000000.0f, -1000000.0f, 2000000.0f, 1000013.0f, 0.0f, w, h);
    const auto [ex0, ey0] = OnTheDestination(far.vertex[0], w, h);
    const auto [ex1, ey1] = OnTheDestination(far.vertex[1], w, h);
    const std::set<std::pair<int, int>> drawn = PixelsOfLine(far, w, h);
    EXPECT_EQ(drawn, ReferenceWalk(ex0, ey0, ex1, ey1, w, h));
    EXPECT_FALSE(drawn.empty());
}

// Whatever a line of any width or a face draws lies within a pixel of the box GetBBox gives (a
// figure layer filters and composites only the part of its supersampled frame inside it): lines
// and triangles, wholly inside the image, across its edges and out of it, each in a raster of its
// own, and all of them in one.
TEST(Raster3DLines, TheBoxHoldsEveryPixelALineOrAFaceDraws)
{
    const unsigned seed = 5151u;
    std::printf("[ seed ] Raster3DLines.TheBoxHoldsEveryPixelALineOrAFaceDraws: %u\n", seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> place(-20.0f, 60.0f);
    std::uniform_int_distribution<int> width(1, 6);
    const int w = 41, h = 37;
    TestImage all(w, h, 32);
    RV_Raster3D together;
    together.SetDest(all.Get(), true, nullptr);
    together.SetColor(9, 9, 9);
    auto outside = [&](const TestImage& image, const RV_Raster3D& r) {
        std::string found;
        float minX, minY, maxX, maxY;
        const bool box = r.GetBBox(&minX, &minY, &maxX, &maxY);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (image.At(x, y) != 0 &&
                    (!box || x < minX - 1.0f || x > maxX + 1.0f || y < minY - 1.0f || y > maxY + 1.0f))
                    found += " " + std::to_string(x) + "," + std::to_string(y);
        return found;
    };
    for (int round = 0; round < 300; ++round) {
        const bool face = round % 3 == 2;
        std::vector<Vertex> corners;
        for (int i = 0; i < (face ? 3 : 2); ++i)
            corners.push_back({place(rng), place(rng), 0.1f + 0.001f * static_cast<float>(round)});
        const int pen = width(rng);
        SCOPED_TRACE(testing::Message()
                     << (face ? "face " : "line ") << corners[0].px << "," << corners[0].py << " -> "
                     << corners[1].px << "," << corners[1].py << ", width " << pen);
        TestImage image(w, h, 32);
        RV_Raster3D r;
        r.SetDest(image.Get(), true, nullptr);
        r.SetColor(9, 9, 9);
        for (RV_Raster3D* raster : {&r, &together}) {
            raster->fLineWidth = pen;
            RV_poly p = Poly(0, corners, w, h);
            raster->DrawPoly(&p);
        }
        EXPECT_EQ(outside(image, r), "") << "drawn outside the box";
    }
    EXPECT_EQ(outside(all, together), "") << "drawn outside the box of all";
}

// A line along an edge of a face seen nearly edge on, the face drawn first: the pixel each point
// picks may lie inside the face, which is already hundreds of depth units nearer there. Given the
// face's slope, every point draws, on both diagonals, steep and flat, with the face on either side,
// while a face nearer than the steep face's whole depth range still hides the line's middle. With
// the fixed bias alone a flat edge loses many of its points under its face.
TEST(Raster3DLines, LinesAlongSteepFacesKeepTheirPointsAndNearerFacesHideThem)
{
    struct Row {
        const char* name;
        float x0, y0, x1, y1;  // the edge, in pixels
        float side;            // the face lies on this side of it (+1 to the edge's left)
        bool fixedBiasLoses;   // over a fifth of the points lost without the face's slope
    };
    const Row rows[] = {
        {"down the main diagonal, face to the right", 4.3f, 5.7f, 41.6f, 39.2f, -1.0f, false},
        {"down the main diagonal, face to the left", 4.3f, 5.7f, 41.6f, 39.2f, 1.0f, false},
        {"up the other diagonal, face to the right", 5.2f, 42.4f, 40.7f, 3.9f, -1.0f, false},
        {"up the other diagonal, face to the left", 5.2f, 42.4f, 40.7f, 3.9f, 1.0f, false},
        {"steep, face to the right", 20.6f, 2.2f, 27.1f, 45.8f, -1.0f, false},
        {"flat, face below", 2.2f, 30.4f, 45.3f, 24.9f, 1.0f, true},
        {"flat, face above", 45.3f, 24.9f, 2.2f, 30.4f, 1.0f, true},
    };
    const int size = 48;
    const float edgeZ = 0.1f, rise = 1500.0f / 32768.0f;  // the face nears by 1,500 units a pixel
    const uint32_t lineColour = Argb(255, 200, 0, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const float dx = row.x1 - row.x0, dy = row.y1 - row.y0, length = std::hypot(dx, dy);
        // Three pixels across the edge, on the face's side (x right, y down: left is (dy, -dx)).
        const float nx = row.side * dy / length * 3.0f, ny = -row.side * dx / length * 3.0f;
        const RV_poly face = Poly(0,
                                  {{row.x0, row.y0, edgeZ},
                                   {row.x1, row.y1, edgeZ},
                                   {row.x1 + nx, row.y1 + ny, edgeZ + 3.0f * rise},
                                   {row.x0 + nx, row.y0 + ny, edgeZ + 3.0f * rise}},
                                  size, size);
        // The points the line steps through, the pixels holding it at each column's (row's) middle.
        const RV_poly mapped = Line(row.x0, row.y0, row.x1, row.y1, edgeZ, size, size);
        const auto [ex0, ey0] = OnTheDestination(mapped.vertex[0], size, size);
        const auto [ex1, ey1] = OnTheDestination(mapped.vertex[1], size, size);
        const std::set<std::pair<int, int>> points = ReferenceWalk(ex0, ey0, ex1, ey1, size, size);
        // No nearer face; one nearer than the steep face's nearest point; one only a little nearer
        // than the line, which the steep face's slope must not lend the line on the other side.
        enum Cover { kNone, kBeyondTheRange, kJustNearer };
        for (Cover cover : {kNone, kBeyondTheRange, kJustNearer}) {
            const bool hides = cover != kNone;
            for (bool sloped : {true, false}) {
                SCOPED_TRACE(testing::Message() << "cover " << cover << "; "
                                                << (sloped ? "the face's slope" : "the fixed bias"));
                TestImage image(size, size, 32);
                RV_Raster3D r;
                r.SetDest(image.Get(), true, nullptr);
                r.SetColor(10, 10, 10);
                RV_poly drawn = face;
                r.DrawPoly(&drawn);
                const RV_Raster3D::LineFace faceOnLine = r.LineFaceOf(face);
                EXPECT_NEAR(std::hypot(faceOnLine.depthX, faceOnLine.depthY), 1500.0f, 15.0f);
                EXPECT_NEAR(faceOnLine.range, 4500.0f, 1.0f);
                // Columns 16 to 31.
                if (hides) {
                    const float z =
                        cover == kBeyondTheRange ? edgeZ + 3.0f * rise + 0.01f : edgeZ + 300.0f / 32768.0f;
                    RV_poly front = Square(0, 16, 0, 32, size, z, size, size);
                    r.DrawPoly(&front);
                }
                r.SetColor(200, 0, 0);
                if (sloped)
                    r.SetLineFaces(&faceOnLine, 1);
                RV_poly line = Line(row.x0, row.y0, row.x1, row.y1, edgeZ, size, size);
                r.DrawPoly(&line);
                int kept = 0, lost = 0, shown = 0;
                for (const auto& [x, y] : points) {
                    const bool inked = image.At(x, y) == lineColour;
                    // Where the centre lies on the steep face's side (or within 1/8 pixel of the line),
                    // a just nearer face cannot be told from the steep face itself; (nx, ny) is three
                    // pixels long.
                    const float towardFace = (x + 0.5f - row.x0) * nx + (y + 0.5f - row.y0) * ny;
                    if (hides && x >= 16 && x < 32) {
                        if (cover == kBeyondTheRange || towardFace < -3.0f / 8.0f)
                            shown += inked ? 1 : 0;
                    } else {
                        (inked ? kept : lost)++;
                    }
                }
                EXPECT_EQ(shown, 0) << "points drawn over the nearer face";
                if (sloped) {
                    EXPECT_EQ(lost, 0) << "of " << kept + lost;
                } else if (row.fixedBiasLoses) {
                    EXPECT_GT(lost, (kept + lost) / 5) << "the fixed bias keeps them";
                }
                int off = 0;
                for (int y = 0; y < size; ++y)
                    for (int x = 0; x < size; ++x)
                        off += image.At(x, y) == lineColour && !points.count({x, y}) ? 1 : 0;
                EXPECT_EQ(off, 0) << "points off the line";
            }
        }
    }
}

// A plane's gradient is measured on the destination's pixels, with its sign (nearer is greater):
// the same face on an image twice the size changes depth half as fast per pixel; its depth range
// bounds a face seen nearly edge on; a face seen exactly edge on covers nothing and lends nothing,
// and nor does one reaching behind the viewer. Its inside point is its vertices' mean.
TEST(Raster3DLines, LineFaceFollowsTheDestinationAndIsBoundedByTheRange)
{
    for (int size : {32, 64}) {
        SCOPED_TRACE(size);
        TestImage image(size, size, 32);
        RV_Raster3D r;
        r.SetDest(image.Get(), true, nullptr);
        const float s = size / 32.0f;
        // Depth rises by 0.25 (8,192 units) over 16 pixels of the smaller image along x, and falls by
        // 0.125 over 16 down along y.
        RV_poly tilted =
            Poly(0, {{8 * s, 8 * s, 0.0f}, {24 * s, 8 * s, 0.25f}, {24 * s, 24 * s, 0.125f}}, size, size);
        RV_Raster3D::LineFace face = r.LineFaceOf(tilted);
        EXPECT_NEAR(face.depthX, 512.0f / s, 0.5f);
        EXPECT_NEAR(face.depthY, -256.0f / s, 0.5f);
        EXPECT_NEAR(face.range, 8192.0f, 0.5f);
        EXPECT_NEAR(face.insideX, 56.0f / 3.0f * s, 0.01f);
        EXPECT_NEAR(face.insideY, 40.0f / 3.0f * s, 0.01f);
        EXPECT_TRUE(face.filled);
        RV_poly nearlyEdgeOn =
            Poly(0, {{8 * s, 8 * s, 0.0f}, {24 * s, 8 * s, 0.25f}, {16 * s, 8.01f * s, 0.2f}}, size, size);
        face = r.LineFaceOf(nearlyEdgeOn);
        EXPECT_NEAR(std::hypot(face.depthX, face.depthY), 8192.0f, 0.5f);
        EXPECT_NEAR(face.range, 8192.0f, 0.5f);
        RV_poly edgeOn =
            Poly(0, {{8 * s, 8 * s, 0.0f}, {24 * s, 8 * s, 0.25f}, {16 * s, 8 * s, 0.2f}}, size, size);
        EXPECT_EQ(r.LineFaceOf(edgeOn).range, 0.0f);
        EXPECT_FALSE(r.LineFaceOf(edgeOn).filled);
        RV_poly behind = tilted;
        behind.vertex[1][RV_poly::kW] = -1.0f;
        EXPECT_EQ(r.LineFaceOf(behind).range, 0.0f);
        EXPECT_FALSE(r.LineFaceOf(behind).filled);
    }
}

TEST(Raster3DLines, LinesNeedA32BitDestination)
{
    TestImage image(8, 8, 16);
    RV_Raster3D r;
    r.SetDest(image.Get(), true, nullptr);
    RV_poly line = Line(0.5f, 0.5f, 7.5f, 7.5f, 0.0f, 8, 8);
    r.DrawPoly(&line);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(image.At(x, y), 0);
}

}  // namespace

}  // namespace rv_raster3d_test
