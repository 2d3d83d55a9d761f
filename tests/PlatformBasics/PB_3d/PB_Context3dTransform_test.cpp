/*
 * Checks the geometry side of CPB_Context3d: transforming and projecting vertices, boxes, texture
 * coordinates and view directions, and marking back faces. Most tests bind small arrays, run a
 * transform and compare the context's output arrays with values worked out by hand. Later steps
 * use what the last transform left behind, so TransformVertices must run before ComputeOrigin or
 * BackFaceTriangles. Depths are multiplied by the reciprocal of the near plane, 8 for the initial
 * 0.125, and this factor runs through most of the expected numbers.
 */
#include "PlatformBasics/PB_3d/PB_Context3d.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// In this layout the diagonal sits at 0, 4 and 8, and m[11] moves along z. The 4 x 4 arrays have
// theirs at 0, 5, 10 and 15, so indices cannot be carried from one form to the other.
CPB_Matrix3d Identity3x4()
{
    CPB_Matrix3d m{};
    m.m[0] = m.m[4] = m.m[8] = 1.0f;
    return m;
}

const CPB_Point3d kOne{1, 1, 1}, kZero{0, 0, 0};

}  // namespace

TEST(PB_Context3dTransform, PerspectiveAndAffineVertices)
{
    CPB_Context3d c;
    CPB_Point3d v[1] = {{1, 2, 4}};
    c.SetVerticesArray(v, 3, 1);
    CPB_Matrix3d m = Identity3x4();
    ASSERT_TRUE(c.TransformVertices(m, kOne, kZero, 0));
    // The near plane 0.125 scales by 8, so (1, 2, 4) becomes (8, 16, 32). Projection divides by
    // the new z: 8 / 32 = 0.25 and 16 / 32 = 0.5, and stores 1 / 32 = 0.03125 as depth.
    const CPB_Point3d t = c.TransformedVertices()[0], p = c.ProjectedVertices()[0];
    EXPECT_FLOAT_EQ(t.x, 8);
    EXPECT_FLOAT_EQ(t.y, 16);
    EXPECT_FLOAT_EQ(t.z, 32);
    EXPECT_FLOAT_EQ(p.x, 0.25f);
    EXPECT_FLOAT_EQ(p.y, 0.5f);
    EXPECT_FLOAT_EQ(p.z, 0.03125f);
    EXPECT_EQ(c.mIntensities[0], -88.0f);
    EXPECT_FALSE(c.GetOrthographic());
    EXPECT_EQ(c.mDecoderG.mProjected, c.ProjectedVertices());  // the decoders were refreshed

    // The 4 x 4 affine form: only z is scaled by the near plane.
    float affine[16];
    std::copy(kIdentity, kIdentity + 16, affine);
    // x is 1 + 10 = 11, without the factor 8, and z is 4 * 8 = 32. Using this form also switches
    // the context to orthographic, which stays on after the call.
    ASSERT_TRUE(c.TransformVertices(affine, kOne, CPB_Point3d{10, 0, 5}, 0));
    EXPECT_FLOAT_EQ(c.TransformedVertices()[0].x, 11);
    EXPECT_FLOAT_EQ(c.TransformedVertices()[0].z, 32.000001f);  // no z translation
    EXPECT_FLOAT_EQ(c.ProjectedVertices()[0].z, 1.0f / 32.000001f);
    EXPECT_TRUE(c.GetOrthographic());
    EXPECT_FLOAT_EQ(c.mNegTranslation.x, -10);
}

TEST(PB_Context3dTransform, ClipDepthAndNearPlane)
{
    // One vertex is always well in front, so the second alone decides the flag. Scaled by 8, depth
    // 0.1 is 0.8 and lies before the clip depth of 1; 0.125 is exactly 1 and does not count as
    // clipped.
    const struct {
        float depth;
        bool clipped;
    } cases[] = {{0.1f, true}, {0.125f, false}, {2.0f, false}, {-1.0f, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.depth);
        CPB_Context3d c;
        CPB_Point3d v[2] = {{0, 0, 5}, {0, 0, k.depth}};
        c.SetVerticesArray(v, 3, 2);
        ASSERT_TRUE(c.TransformVertices(Identity3x4(), kOne, kZero, 0));
        EXPECT_EQ(c.ZClipped() != 0, k.clipped);
    }
    CPB_Context3d c;
    // Near planes below 0.002 are raised to it. 0.002 has no exact float form, hence a reciprocal
    // just under 500.
    c.SetNearPlane(0.001f);
    EXPECT_EQ(c.GetNearPlane(), 0.002f);
    EXPECT_EQ(c.mNearReciprocal, 499.99997f);
    c.SetNearPlane(0.5f);
    EXPECT_EQ(c.mNearReciprocal, 2.0f);
    // 1 / (4 * 2) = 0.125. Depth 0 gives 0 instead of a division by zero.
    EXPECT_FLOAT_EQ(c.ProjectZ(4.0f), 0.125f);
    EXPECT_EQ(c.ProjectZ(0.0f), 0.0f);

    CPB_Point3d in{2, 4, 0.5f}, out{};
    // Here z is taken as already scaled: x = 2 / 0.5 + 1 = 5 and z = 1 / 0.5 = 2.
    c.ProjectTranslate(&in, 1, 1, &out);
    EXPECT_FLOAT_EQ(out.x, 5);
    EXPECT_FLOAT_EQ(out.z, 2);
    c.SetOrthographic(1);
    // Orthographic projection leaves x undivided, so even z = 0 is valid input.
    CPB_Point3d flat{2, 4, 0};
    c.Project(&flat, &out);
    EXPECT_FLOAT_EQ(out.x, 2);
    EXPECT_EQ(out.z, 0.0f);
}

TEST(PB_Context3dTransform, BoundingBoxes)
{
    CPB_Context3d c;
    // Filled with ones so that the zeros expected after a failed call prove that the rectangle was
    // cleared.
    CPB_Rect3d r{1, 1, 1, 1, 1, 1};
    // Entirely behind the eye.
    EXPECT_FALSE(
        c.ProjectBBox(Identity3x4(), kOne, kZero, CPB_Point3d{-1, -1, -2}, CPB_Point3d{1, 1, -1}, &r));
    EXPECT_EQ(r.minX, 0);
    EXPECT_EQ(r.maxZ, 0);
    // In front: the projected corners.
    ASSERT_TRUE(c.ProjectBBox(Identity3x4(), kOne, kZero, CPB_Point3d{-1, -1, 2}, CPB_Point3d{1, 1, 4}, &r));
    // The near face decides x: 1 / 2 = 0.5, against 1 / 4 for the far face. The depths are 1 / (4
    // * 8) and 1 / (2 * 8).
    EXPECT_FLOAT_EQ(r.minX, -0.5f);
    EXPECT_FLOAT_EQ(r.maxX, 0.5f);
    EXPECT_FLOAT_EQ(r.minZ, 0.03125f);
    EXPECT_FLOAT_EQ(r.maxZ, 0.0625f);
    // Crossing the clip depth (eye depth 0.125): the near corners give way to the edges' cuts,
    // both depths capped at 1 / clip depth.
    ASSERT_TRUE(
        c.ProjectBBox(Identity3x4(), kOne, kZero, CPB_Point3d{-1, -1, 0.05f}, CPB_Point3d{1, 1, 1}, &r));
    // The cut lies at depth 0.125, so x reaches 1 / 0.125 = 8; the uncut corner at 0.05 would have
    // given 20. The far face at depth 1 gives the smallest z, 1 / 8.
    EXPECT_FLOAT_EQ(r.minX, -8);
    EXPECT_FLOAT_EQ(r.maxX, 8);
    EXPECT_FLOAT_EQ(r.minY, -8);
    EXPECT_FLOAT_EQ(r.minZ, 0.125f);
    EXPECT_FLOAT_EQ(r.maxZ, 1.0f);
    EXPECT_FALSE(c.GetOrthographic());  // restored
}

TEST(PB_Context3dTransform, ViewDirectionTextureCoordsAndOrigin)
{
    CPB_Context3d c;
    CPB_Matrix3d m = Identity3x4();
    m.m[8] = 2.0f;
    c.TransformView(&m, 1);
    // The direction is brought to length 1, so the 2 disappears. This call passes 1 and the sign
    // is turned; the next passes 0 and keeps it: (3, 0, 4) / 5 = (0.6, 0, 0.8).
    EXPECT_NEAR(c.GetViewDirection().z, -1.0f, 1e-5f);
    float f[16];
    std::copy(kIdentity, kIdentity + 16, f);
    f[8] = 3.0f;
    f[10] = 4.0f;
    c.TransformView(f, 0);
    EXPECT_NEAR(c.GetViewDirection().x, 0.6f, 1e-5f);
    EXPECT_NEAR(c.GetViewDirection().z, 0.8f, 1e-5f);

    CPB_Point3d v[2] = {{0, 0, 1}, {1, 1, 1}};
    // Strides count floats, so the second pair starts at index 4. The nines are filler that must
    // not turn up in the output.
    float uv[8] = {0.25f, 0.5f, 9, 9, 0.75f, 1.0f, 9, 9};  // stride 4
    c.SetVerticesArray(v, 3, 2);
    c.SetTextureCoordsArray(reinterpret_cast<CPB_Point2d*>(uv), 4, 2);
    ASSERT_TRUE(c.TransformUV());
    EXPECT_EQ(c.mTexCoordsOut[1].x, 0.75f);
    EXPECT_EQ(c.mDecoderT.mTexCoords, c.mTexCoordsOut);

    // The eye of a transform that moves the object 5 along z sits at z = -5 in object space.
    CPB_Matrix3d moved = Identity3x4();
    moved.m[11] = 5.0f;
    c.SetOrthographic(1);
    ASSERT_TRUE(c.TransformVertices(moved, kOne, kZero, 0));
    // Takes no matrix: it works from the transform that TransformVertices has just applied.
    c.ComputeOrigin();
    EXPECT_TRUE(c.mEyeOriginValid);
    EXPECT_FLOAT_EQ(c.mEyeOrigin.z, -5);
}

TEST(PB_Context3dTransform, BackFaceBits)
{
    CPB_Context3d c;
    // Screen positions: triangle 0 one way round, triangle 1 the other.
    CPB_Point3d v[6] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}};
    c.SetVerticesArray(v, 3, 6);
    // Without the perspective divide, the screen positions equal the x and y given above.
    c.SetOrthographic(1);
    ASSERT_TRUE(c.TransformVertices(Identity3x4(), kOne, kZero, 0));
    // The seventh index does not complete a triangle and is ignored, so two bits result.
    const unsigned indices[7] = {0, 1, 2, 3, 4, 5, 0};
    ASSERT_TRUE(c.BackFaceTriangles(indices, 7));
    SPB_BitArrayInfo info = c.GetBackFaceArray();
    EXPECT_EQ(info.bitCount, 2);
    // (P.x - Q.x)(Q.y - R.y) > (Q.x - R.x)(P.y - Q.y): -1 * -1 > 1 * 0 for triangle 0, so it
    // faces direction 1 and is not marked; triangle 1 is.
    EXPECT_FALSE(c.mBackFaces.GetBit(0));
    EXPECT_TRUE(c.mBackFaces.GetBit(1));
    // The setter reaches the decoders at once, but the bits change only when BackFaceTriangles
    // runs again.
    c.SetBackFaceDirection(0);
    EXPECT_EQ(c.mDecoderW.mBackFaceDirection, 0u);
    ASSERT_TRUE(c.BackFaceTriangles(indices, 7));
    EXPECT_TRUE(c.mBackFaces.GetBit(0));
    EXPECT_FALSE(c.mBackFaces.GetBit(1));

    // Resetting 4 bits from offset 3 makes 7 in all. The fill value follows culling: 0 when it is
    // off, 1 when it is on, as bits 3 and 6 show.
    c.SetBackFaceArrayOffset(3);
    c.SetBackFaceCulling(0);
    EXPECT_EQ(c.mDecoderG.mDrawBackFaces, 1u);
    ASSERT_TRUE(c.ResetBackFaceArray(4));
    EXPECT_EQ(c.GetBackFaceArray().bitCount, 7);
    EXPECT_FALSE(c.mBackFaces.GetBit(5));
    c.SetBackFaceCulling(1);
    ASSERT_TRUE(c.ResetBackFaceArray(4));
    EXPECT_TRUE(c.mBackFaces.GetBit(3));
    EXPECT_TRUE(c.mBackFaces.GetBit(6));
}

TEST(PB_Context3dTransform, PartialBits)
{
    CPB_BitArray bits;
    ASSERT_TRUE(bits.SetSize(20));
    CPB_Context3d::PartialBits(bits, 5, 1);
    for (unsigned i = 0; i < 20; ++i)
        EXPECT_EQ(bits.GetBit(i), i >= 5) << i;
    SPB_BitArrayInfo info{};
    bits.GetStruct(info);
    // Bits count from the low end of a byte: starting at 5 sets bits 5, 6 and 7, which is 0xE0.
    EXPECT_EQ(info.bits[0], 0xE0);
    EXPECT_EQ(info.bits[1], 0xFF);
    EXPECT_EQ(info.bits[2], 0xFF);  // whole bytes to the end of the storage
    // info still points at the live storage, so the cleared bytes can be read without another
    // GetStruct.
    CPB_Context3d::PartialBits(bits, 0, 0);
    EXPECT_EQ(info.bits[0], 0);
    EXPECT_EQ(info.bits[2], 0);
}
