// Transforms of the render context: the vertex transform and projection into the work arrays,
// single points, bounding boxes cut at the clip depth, the view direction, texture coordinates,
// and the back-face bits.
//
// Matrices in the 4 x 4 form are sixteen floats in row order with points as row vectors
// (x, y, z, 1) * M; column 3 gives w, so a matrix with M[3], M[7], M[11] all 0 is affine.
#include "PlatformBasics/PB_3d/PB_Context3d.h"

namespace {

// Carries object-space points to eye and screen space and derives from them boxes, the eye's
// position and the back-face bits. Both matrix forms end in the 4 x 4 code, where TransformOne
// does the work for TransformVertices and ProjectBBox. TransformVertices fills mTransformed and
// mProjected, records mObjectToEye, and sets mOrthographic and mZClipped; ComputeOrigin and
// BackFaceTriangles read that state, so they need to run after it. The third screen coordinate is
// the reciprocal of eye depth, so larger values are nearer.
constexpr float kPBContext3dTransformNotLit = -88.0f;

bool Projective(const float* m)
{
    return m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f;
}

// The 3 x 4 matrix in the 4 x 4 form: orthographic keeps the rows, perspective moves each row's
// third entry to column 3 (w is the eye depth) and makes the output z the constant 1.
void ToRows(const CPB_Matrix3d& a, bool orthographic, float m[16])
{
    for (int r = 0; r < 4; ++r) {
        const float* row = a.m + 3 * r;
        if (orthographic) {
            m[4 * r] = row[0], m[4 * r + 1] = row[1], m[4 * r + 2] = row[2],
                  m[4 * r + 3] = r == 3 ? 1.0f : 0.0f;
        } else {
            m[4 * r] = row[0], m[4 * r + 1] = row[1], m[4 * r + 2] = r == 3 ? 1.0f : 0.0f,
                  m[4 * r + 3] = row[2];
        }
    }
}

// The combined scale and translation of a transform (port scale on x only when asked).
struct Folded {
    CPB_Point3d s, u;
    bool projective;
};

// One vertex through the folded transform: eye-space `out`, projected `screen`; true when it lies
// nearer than the clip depth.
inline bool TransformOne(const float* m, const Folded& f, const CPB_Point3d& p, float clipZ, CPB_Point3d& out,
                         CPB_Point3d& screen)
{
    const float cx = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    const float cy = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    if (f.projective) {
        const float w = f.s.z * (p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15]);
        // The translation is multiplied by w so that the division below turns it into a constant
        // screen shift: with s.x * cx = 6, u.x = 10 and w = 2, out.x is 26 and screen.x is 13,
        // which is 6 / 2 + 10.
        out = {f.s.x * cx + f.u.x * w, f.s.y * cy + f.u.y * w, w};
        const float rw = 1.0f / w;
        // The division is not guarded, so the screen point means nothing at w = 0. Readers of
        // screen points first check depth against the clip depth, through mZClipped or per corner.
        screen = {out.x * rw, out.y * rw, rw};
    } else {
        const float cz = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
        // The small offset keeps a depth of exactly 0 from dividing by zero: the reciprocal
        // becomes about 1000000.
        out = {f.s.x * cx + f.u.x, f.s.y * cy + f.u.y, f.s.z * cz + 0.000001f};
        screen = {out.x, out.y, 1.0f / out.z};
    }
    return out.z < clipZ;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Vertex transform

bool CPB_Context3d::TransformVertices(float* m, CPB_Point3d scale, CPB_Point3d translate,
                                      unsigned char keepLast)
{
    if (!m)
        return false;
    // mObjectToEye is about to change, so the cached eye position must be solved again on the next
    // ComputeOrigin.
    mEyeOriginValid = 0;
    if (!SetArraySpace(mVertexCount, mNormalCount, mColorCount, mTextureCount))
        return false;
    Folded f;
    f.s = {scale.x * mVPScale.x * mPortScale, scale.y * mVPScale.y, scale.z * mVPScale.z};
    f.u = {(translate.x + mVPTranslate.x + mAccumOffset.x) * mPortScale,
           translate.y + mVPTranslate.y + mAccumOffset.y, translate.z + mVPTranslate.z + mAccumOffset.z};
    // Taken before the near plane is folded into f.s below, so mRecipScale inverts the plain scale
    // only.
    mNegTranslation = {-f.u.x, -f.u.y, -f.u.z};
    mRecipScale = {1.0f / f.s.x, 1.0f / f.s.y, 1.0f / f.s.z};
    f.projective = Projective(m);
    const int c2 = f.projective ? 3 : 2;
    for (int r = 0; r < 4; ++r) {
        mObjectToEye.m[3 * r] = m[4 * r];
        mObjectToEye.m[3 * r + 1] = m[4 * r + 1];
        mObjectToEye.m[3 * r + 2] = m[4 * r + c2];
    }
    if (f.projective) {
        // x, y and w all take the factor, so it cancels in screen x and y and only changes the
        // unit of depth: with a near plane of 2 and scale 1, a depth of 10 becomes 5 and its
        // reciprocal 0.2.
        f.s = {f.s.x * mNearReciprocal, f.s.y * mNearReciprocal, f.s.z * mNearReciprocal};
        mOrthographic = 0;
    } else {
        // Without a division by w the factor would not cancel in x and y, so only z gets it.
        f.s.z *= mNearReciprocal;
        mOrthographic = 1;
    }

    const float* src = reinterpret_cast<const float*>(mVertices);
    // src is a float pointer, so the stride counts floats, not bytes: 8 means 32 bytes from one
    // vertex to the next.
    const uint32_t stride = mVertexStride;
    CPB_Point3d* out = mTransformed;
    CPB_Point3d* screen = mProjected;
    float* intensity = mIntensities;
    const float clipZ = mClipZ;
    bool near = false;
    for (uint32_t i = 0; i < mVertexCount && src; ++i, src += stride) {
        const CPB_Point3d p{src[0], src[1], src[2]};
        // With keepLast every vertex is written to entry 0, so mTransformed ends up with the last
        // one only, while mProjected is still filled for all.
        near |= TransformOne(m, f, p, clipZ, out[keepLast ? 0 : i], screen[i]);
        intensity[i] = kPBContext3dTransformNotLit;
    }
    // Intensities exist per vertex or per normal, so when there are more normals than vertices the
    // rest of the array is reset as well.
    for (uint32_t i = mVertexCount; i < mNormalCount; ++i)
        intensity[i] = kPBContext3dTransformNotLit;
    // One vertex nearer than the clip depth is enough to set this for the whole mesh.
    mZClipped = near ? 1 : 0;
    UpdateDecoders(CPB_Point3d{}, 2);
    return true;
}

// In perspective keepLast is dropped, so the eye-space positions are kept for each vertex.
// mOrthographic picks the matrix layout here, and the call below then sets it again from the
// resulting matrix.
bool CPB_Context3d::TransformVertices(CPB_Matrix3d const& matrix, CPB_Point3d scale, CPB_Point3d translate,
                                      unsigned char keepLast)
{
    float m[16];
    ToRows(matrix, mOrthographic, m);
    return TransformVertices(m, scale, translate, mOrthographic ? keepLast : 0);
}

void CPB_Context3d::Project(CPB_Point3d* in, CPB_Point3d* out)
{
    ProjectTranslate(in, 0.0f, 0.0f, out);
}

// Expects an eye-space point with scale and translation already applied. Orthographic points are
// only shifted, and a depth of 0 gives 0 as the reciprocal; in perspective the caller must pass a
// depth other than 0.
void CPB_Context3d::ProjectTranslate(CPB_Point3d* in, float dx, float dy, CPB_Point3d* out)
{
    if (!in || !out)
        return;
    if (mOrthographic) {
        *out = {in->x + dx, in->y + dy, in->z != 0.0f ? 1.0f / in->z : 0.0f};
    } else {
        const float w = 1.0f / in->z;
        *out = {in->x * w + dx, in->y * w + dy, w};
    }
}

// Gives near plane / z, the same depth value a perspective vertex gets at scale 1: near plane 2
// and z = 10 give 0.2. A z of 0 gives 0.
float CPB_Context3d::ProjectZ(float z)
{
    const float d = z * mNearReciprocal;
    return d != 0.0f ? 1.0f / d : 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Bounding boxes

bool CPB_Context3d::ProjectBBox(float* m, CPB_Point3d const& scale, CPB_Point3d const& translate,
                                CPB_Point3d const& minimum, CPB_Point3d const& maximum, CPB_Rect3d* result)
{
    if (!m)
        return false;
    const CPB_Point3d& a = minimum;
    const CPB_Point3d& b = maximum;
    const CPB_Point3d corners[8] = {{b.x, b.y, b.z}, {b.x, a.y, b.z}, {a.x, a.y, b.z}, {a.x, b.y, b.z},
                                    {b.x, b.y, a.z}, {b.x, a.y, a.z}, {a.x, a.y, a.z}, {a.x, b.y, a.z}};
    // For each corner, the three corners that differ from it in one coordinate, which are the
    // other ends of its edges. The indices depend on the order of corners above, so both tables
    // must change together.
    static const int kAdjacent[8][3] = {{1, 4, 3}, {2, 0, 5}, {3, 1, 6}, {2, 0, 7},
                                        {5, 7, 0}, {4, 6, 1}, {7, 2, 5}, {6, 4, 3}};
    Folded f;
    f.projective = Projective(m);
    f.s = {scale.x * mVPScale.x, scale.y * mVPScale.y, scale.z * mVPScale.z};
    f.u = {translate.x + mVPTranslate.x + mAccumOffset.x, translate.y + mVPTranslate.y + mAccumOffset.y,
           translate.z + mVPTranslate.z + mAccumOffset.z};
    if (f.projective)
        f.s = {f.s.x * mNearReciprocal, f.s.y * mNearReciprocal, f.s.z * mNearReciprocal};
    else
        f.s.z *= mNearReciprocal;
    const float clipZ = mClipZ;
    CPB_Point3d eye[8], screen[8];
    bool near = false;
    for (int i = 0; i < 8; ++i)
        near |= TransformOne(m, f, corners[i], clipZ, eye[i], screen[i]);

    // Starts inside out, so that the first point sets all six limits. If no point is added, minZ
    // stays above maxZ and the box counts as invisible.
    CPB_Rect3d box{1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    auto add = [&](const CPB_Point3d& p) {
        box.minX = p.x < box.minX ? p.x : box.minX;
        box.minY = p.y < box.minY ? p.y : box.minY;
        box.minZ = p.z < box.minZ ? p.z : box.minZ;
        box.maxX = p.x > box.maxX ? p.x : box.maxX;
        box.maxY = p.y > box.maxY ? p.y : box.maxY;
        box.maxZ = p.z > box.maxZ ? p.z : box.maxZ;
    };
    if (!near) {
        for (const CPB_Point3d& p : screen)
            add(p);
    } else {
        const uint8_t savedOrtho = mOrthographic;
        // ProjectTranslate reads mOrthographic, so the member has to follow this matrix while the
        // cut points are projected, and is restored afterwards.
        mOrthographic = f.projective ? 0 : 1;
        for (int i = 0; i < 8; ++i) {
            if (eye[i].z >= clipZ) {
                add(screen[i]);
                continue;
            }
            // A corner in front of the clip depth is replaced by the points where its edges to
            // corners beyond that depth cross it. If all eight corners are too near, nothing is
            // added.
            for (int k : kAdjacent[i]) {
                if (eye[k].z < clipZ)
                    continue;
                const float d0 = eye[i].z, d1 = eye[k].z;
                // For depths 1 and 5 and a clip depth of 2, t is 1 / 4. The cut is made in eye
                // space, before the division, where linear interpolation along the edge is exact
                // in perspective too.
                const float t = d1 != d0 ? (clipZ - d0) / (d1 - d0) : 0.0f;
                CPB_Point3d cut{eye[i].x + (eye[k].x - eye[i].x) * t, eye[i].y + (eye[k].y - eye[i].y) * t,
                                d0 + (d1 - d0) * t};
                CPB_Point3d projected;
                ProjectTranslate(&cut, 0.0f, 0.0f, &projected);
                add(projected);
            }
        }
        mOrthographic = savedOrtho;
    }
    // Box z values are reciprocals of depth, so the clip depth is their upper limit: a clip depth
    // of 2 gives rg = 0.5, and a minZ above that means the whole box is too near.
    const float rg = 1.0f / clipZ;
    const bool invisible =
        box.maxZ <= 0.0f || box.minZ > rg || (box.minZ <= 0.0f && box.maxZ > rg) || box.minZ > box.maxZ;
    // result may be null when only the visibility is wanted. An invisible box is returned as all
    // zeros, and in a visible one z is limited to rg.
    if (result) {
        if (invisible)
            *result = CPB_Rect3d{};
        else
            *result = {box.minX, box.minY, box.minZ < rg ? box.minZ : rg,
                       box.maxX, box.maxY, box.maxZ < rg ? box.maxZ : rg};
    }
    return !invisible;
}

bool CPB_Context3d::ProjectBBox(CPB_Matrix3d const& matrix, CPB_Point3d const& scale,
                                CPB_Point3d const& translate, CPB_Point3d const& minimum,
                                CPB_Point3d const& maximum, CPB_Rect3d* result)
{
    float m[16];
    ToRows(matrix, mOrthographic, m);
    return ProjectBBox(m, scale, translate, minimum, maximum, result);
}

// Finds the object-space point that mObjectToEye sends to the eye-space origin, and keeps it until
// TransformVertices clears the flag. With an identity 3 x 3 part and translation (0, 0, 5) it is
// (0, 0, -5). A matrix that cannot be inverted gives (0, 0, 0).
void CPB_Context3d::ComputeOrigin()
{
    if (mEyeOriginValid)
        return;
    // p * R + t = 0: x r0 + y r1 + z r2 = -t, by Cramer's rule.
    const float* r = mObjectToEye.m;
    const float bx = -r[9], by = -r[10], bz = -r[11];
    auto det3 = [](float a0, float a1, float a2, float b0, float b1, float b2, float c0, float c1, float c2) {
        return a0 * (b1 * c2 - b2 * c1) - a1 * (b0 * c2 - b2 * c0) + a2 * (b0 * c1 - b1 * c0);
    };
    // Columns of the system: r0, r1, r2 as column vectors.
    const float d = det3(r[0], r[3], r[6], r[1], r[4], r[7], r[2], r[5], r[8]);
    if (d == 0.0f) {
        mEyeOrigin = {0.0f, 0.0f, 0.0f};
    } else {
        mEyeOrigin = {det3(bx, r[3], r[6], by, r[4], r[7], bz, r[5], r[8]) / d,
                      det3(r[0], bx, r[6], r[1], by, r[7], r[2], bz, r[8]) / d,
                      det3(r[0], r[3], bx, r[1], r[4], by, r[2], r[5], bz) / d};
    }
    mEyeOriginValid = 1;
}

// ---------------------------------------------------------------------------------------------
// View, projection settings and texture coordinates

namespace {
// A zero vector gives a zero direction instead of a division by zero.
CPB_Point3d UnitView(float x, float y, float z, bool negate)
{
    const float len2 = x * x + y * y + z * z;
    const float k = len2 > 0.0f ? PB_RSqrt(len2) * (negate ? -1.0f : 1.0f) : 0.0f;
    return {x * k, y * k, z * k};
}
}  // namespace

void CPB_Context3d::TransformView(CPB_Matrix3d* matrix, unsigned char negate)
{
    // Entries 6 to 8 are the third row, which is where the object's z axis goes under the
    // row-vector rule. The other overload reads the same row from entries 8 to 10.
    if (matrix)
        SetViewDirection(UnitView(matrix->m[6], matrix->m[7], matrix->m[8], negate));
}

void CPB_Context3d::TransformView(float* m, unsigned char negate)
{
    if (m)
        SetViewDirection(UnitView(m[8], m[9], m[10], negate));
}

void CPB_Context3d::SetNearPlane(float z)
{
    // The negated test also catches NaN. The literal below is the reciprocal of 0.002f in float
    // precision. A new near plane takes effect with the next transform; points already projected
    // keep their depths.
    if (!(z >= 0.002f)) {
        mNearPlane = 0.002f;
        mNearReciprocal = 499.99997f;
    } else {
        mNearPlane = z;
        mNearReciprocal = 1.0f / z;
    }
}

void CPB_Context3d::SetFarPlane(float z)
{
    mFarPlane = z;
}

// Holds only until the next TransformVertices, which sets the mode from its own matrix.
void CPB_Context3d::SetOrthographic(unsigned char on)
{
    mOrthographic = on;
}

bool CPB_Context3d::TransformUV()
{
    if (!SetArraySpace(mVertexCount, mNormalCount, mColorCount, mTextureCount))
        return false;
    // The coordinates are copied unchanged into the work array, with the stride counted in floats.
    // A null source leaves the array as it is and still succeeds.
    const float* src = reinterpret_cast<const float*>(mTextureCoords);
    for (uint32_t i = 0; i < mTextureCount && src; ++i, src += mTextureStride)
        mTexCoordsOut[i] = {src[0], src[1]};
    UpdateDecoders(CPB_Point3d{}, 2);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Back faces

void CPB_Context3d::SetBackFaceDirection(unsigned char direction)
{
    // Must be 0 or 1, because BackFaceTriangles compares it with a boolean; any other value would
    // set the bit of every triangle.
    mBackFaceDirection = direction;
    UpdateDecoders(CPB_Point3d{}, 1);
}

void CPB_Context3d::SetBackFaceCulling(unsigned char on)
{
    // Stored inverted. Bits already in the array stay as they are; ResetBackFaceArray uses the new
    // setting.
    mDrawBackFaces = on ? 0 : 1;
    UpdateDecoders(CPB_Point3d{}, 1);
}

void CPB_Context3d::SetBackFaceArrayOffset(unsigned int offset)
{
    mBackFaceOffset = offset;
}

unsigned int CPB_Context3d::GetBackFaceArrayOffset()
{
    return mBackFaceOffset;
}

SPB_BitArrayInfo CPB_Context3d::GetBackFaceArray()
{
    SPB_BitArrayInfo info{};
    // info.bits refers to the array's own storage, as PartialBits relies on when it writes through
    // it, so fetch it again after a call that resizes the array.
    mBackFaces.GetStruct(info);
    return info;
}

void CPB_Context3d::PartialBits(CPB_BitArray& bits, unsigned int start, unsigned char value)
{
    const uint32_t count = bits.GetBitCount();
    uint32_t i = start;
    // Single bits are written up to the next byte edge and whole bytes after it. A start of 13
    // sets bits 13 to 15 one by one and goes on at byte 2; a start of 16 needs no single bits.
    // Bits below start are not touched.
    const uint32_t byteEdge = (start + 7) / 8 * 8;
    for (; i < byteEdge && i < count; ++i)
        value ? bits.SetBit(i) : bits.ClearBit(i);
    SPB_BitArrayInfo info{};
    bits.GetStruct(info);
    // Runs to the capacity, not the bit count, so spare bits at the end take the value too.
    for (int32_t b = int32_t((start + 7) / 8); b < info.capacity && info.bits; ++b)
        info.bits[b] = value ? 0xFF : 0x00;
}

bool CPB_Context3d::ResetBackFaceArray(unsigned int count)
{
    // The sum is formed in 64 bits because offset and count together can pass the 32 bit range,
    // and a wrapped sum would shrink the array.
    if (uint64_t(mBackFaceOffset) + count > 0xFFFFFFFFu || !mBackFaces.SetSize(mBackFaceOffset + count))
        return false;
    // Fills from the offset on with 1 when back faces are culled and with 0 when they are drawn.
    PartialBits(mBackFaces, mBackFaceOffset, mDrawBackFaces ? 0 : 1);
    return true;
}

bool CPB_Context3d::BackFaceTriangles(unsigned int const* indices, unsigned int count)
{
    // count is the number of indices. One or two left over at the end are ignored, so 8 indices
    // give 2 triangles.
    const unsigned triangles = count / 3;
    if (uint64_t(mBackFaceOffset) + triangles > 0xFFFFFFFFu ||
        !mBackFaces.SetSize(mBackFaceOffset + triangles))
        return false;
    // The loop below only sets bits, so the range has to be cleared first. It also leaves all bits
    // clear when there are no indices or points.
    PartialBits(mBackFaces, mBackFaceOffset, 0);
    if (!indices || !(mZClipped ? mTransformed : mProjected))
        return true;
    for (unsigned t = 0; t < triangles; ++t) {
        // The indices are used without a range check, so each must be below the vertex count of
        // the last transform.
        const unsigned p = indices[3 * t], q = indices[3 * t + 1], r = indices[3 * t + 2];
        bool facing;
        // Once a vertex is nearer than the clip depth, its projected point cannot be relied on, so
        // the test uses eye-space positions and needs no division.
        if (mZClipped) {
            const CPB_Point3d& P = mTransformed[p];
            const CPB_Point3d& Q = mTransformed[q];
            const CPB_Point3d& R = mTransformed[r];
            const CPB_Point3d a{Q.x - P.x, Q.y - P.y, Q.z - P.z}, b{R.x - Q.x, R.y - Q.y, R.z - Q.z};
            const float f =
                (a.y * b.z - a.z * b.y) * P.x + (a.z * b.x - a.x * b.z) * P.y + (a.x * b.y - a.y * b.x) * P.z;
            facing = f <= 0.0f;
        } else {
            const CPB_Point3d& P = mProjected[p];
            const CPB_Point3d& Q = mProjected[q];
            const CPB_Point3d& R = mProjected[r];
            facing = (P.x - Q.x) * (Q.y - R.y) > (Q.x - R.x) * (P.y - Q.y);
        }
        // A set bit marks a back face. With direction 1 these are the triangles whose test was
        // false, with direction 0 those whose test was true.
        if (uint8_t(facing) != mBackFaceDirection)
            mBackFaces.SetBit(mBackFaceOffset + t);
    }
    return true;
}
