/*
 * Refreshes a decoder's copies of the context's array pointers and culling settings, and breaks
 * triangle lists, quads, strips and fans into polygons of three or four corners. The compound
 * Decode calls funnel into Assemble, which walks the indices, moves the context's index pointers
 * along through a Cursor and passes polygons to DrawAssembled. Assemble culls for the unclipped
 * family, while the clipped family receives every polygon and does its own facing test. Until
 * Update has supplied a context and mProjected, Assemble returns without drawing.
 */
#include "PlatformBasics/PB_3d/PB_Decoder.h"

#include "PlatformBasics/PB_3d/PB_Context3d.h"

#include <algorithm>

void Decoder_Base::Update(CPB_Context3d* context, unsigned what)
{
    if (context)
        mContext = context;
    CPB_Context3d* c = mContext;
    if (!c)
        return;
    switch (what) {
        case 0:
            mColors = c->mColors;
            mProjected = c->mProjected;
            mLitColors = c->mLitColors;
            mTransformed = c->mTransformed;
            mTexCoords = c->mTexCoordsOut;
            mEnvCoords = c->mEnvCoords;
            mProjectOffset = c->mProjectOffset;
            mDrawBackFaces = c->mDrawBackFaces;
            mBackFaceDirection = c->mBackFaceDirection;
            mEnvLightStrength = c->mEnvLightStrength;
            mEnvLighting = c->mEnvLightStrength != 0.0f;
            // Only the cursor is dropped; mPolyNormals stays as it was, and the next Cursor points
            // mPolyNormal at its start again.
            mPolyNormal = nullptr;
            break;
        case 1:
            mDrawBackFaces = c->mDrawBackFaces;
            mBackFaceDirection = c->mBackFaceDirection;
            break;
        case 2:
            mProjectOffset = c->mProjectOffset;
            mTexCoords = c->mTexCoordsOut;
            mEnvLightStrength = c->mEnvLightStrength;
            mEnvLighting = c->mEnvLightStrength != 0.0f;
            mPolyNormal = nullptr;
            break;
        default:
            break;
    }
}

bool Decoder_Base::Faces(unsigned a, unsigned b, unsigned c, uint32_t direction) const
{
    if (mDrawBackFaces)
        return true;
    const CPB_Point3d& pa = mProjected[a];
    const CPB_Point3d& pb = mProjected[b];
    const CPB_Point3d& pc = mProjected[c];
    // Compares the two halves of the cross product of edges ab and bc. For a=(0,0), b=(1,0),
    // c=(0,1) that is (-1)*(-1)=1 against 1*0=0, so the orientation is 1 and passes with direction
    // 1. Collinear or repeated corners compare equal and give 0, so they pass with direction 0.
    const bool orientation = (pa.x - pb.x) * (pb.y - pc.y) > (pb.x - pc.x) * (pa.y - pb.y);
    return uint32_t(orientation) == direction;
}

CPB_Point3d* Decoder_Base::ColourOf(CPB_Point3d* colour) const
{
    return colour ? colour : &mContext->mDiffuseColor;
}

// ---------------------------------------------------------------------------------------------
// Assembly of compound primitives

namespace {

enum Kind { kQuads, kTriStrip, kQuadStrip, kTriFan, kTriangles };

// The context's index pointers and the decoder's cursor through one compound primitive.
struct Cursor {
    CPB_Context3d* c;
    Decoder_Base* d;
    const unsigned* normals;
    const unsigned* textures;
    Cursor(CPB_Context3d* context, Decoder_Base* decoder)
        : c(context), d(decoder), normals(context->mNormalIndices), textures(context->mTextureIndices)
    {
        d->mPolyNormal = d->mPolyNormals;
    }
    // Called once per primitive, drawn or culled, so that index entries and polygon normals stay
    // in step with the primitive number. A null pointer stays null, because the decoders read null
    // as "use the vertex index".
    void Advance(unsigned entries)
    {
        if (c->mNormalIndices)
            c->mNormalIndices += entries;
        if (c->mTextureIndices)
            c->mTextureIndices += entries;
        if (d->mPolyNormal)
            ++d->mPolyNormal;
    }
    // The index pointers live in the context, so leaving them advanced would make the next call
    // start in the middle of the lists.
    ~Cursor()
    {
        c->mNormalIndices = normals;
        c->mTextureIndices = textures;
        d->mPolyNormal = d->mPolyNormals;
    }
};

}  // namespace

void Decoder_Base::Assemble(int kind, const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    CPB_Context3d* c = mContext;
    if (!c || !indices || !mProjected)
        return;
    const uint32_t direction = mBackFaceDirection;
    const bool clipped = mClippedFamily;
    switch (kind) {
        case kQuads: {
            Cursor cur(c, this);
            // The 64-bit product cannot wrap for a large count. With 10 indices k runs over 0 and
            // 1 (3 and 7 are below 10, 11 is not), and the two left over are ignored.
            for (unsigned k = 0; 4 * uint64_t(k) + 3 < count; ++k) {
                const unsigned* q = indices + 4 * k;
                if (clipped || Faces(q[0], q[1], q[2], direction))
                    DrawAssembled(q, 4, colour);
                cur.Advance(4);
            }
            break;
        }
        case kTriStrip: {
            Cursor cur(c, this);
            for (unsigned k = 0; k + 2 < count; ++k) {
                const unsigned* t = indices + k;
                // Consecutive strip triangles share an edge and alternate in winding, so odd ones
                // are tested against the opposite direction.
                const uint32_t dir = k & 1 ? !direction : direction;
                if (clipped) {
                    // The clipped decoder reads the member in its own facing test, so the flipped
                    // value is stored for this one call and then put back.
                    mBackFaceDirection = dir;
                    DrawAssembled(t, 3, colour);
                    mBackFaceDirection = direction;
                } else if (Faces(t[0], t[1], t[2], dir)) {
                    DrawAssembled(t, 3, colour);
                }
                // The vertex window slides by one index, but the normal and texture lists hold
                // three entries for each triangle.
                cur.Advance(3);
            }
            break;
        }
        case kQuadStrip: {
            Cursor cur(c, this);
            // Each step shares two indices with the one before: 6 indices give quads at k = 0 and
            // 2, drawn as (0,1,2), (1,2,3) and (2,3,4), (3,4,5).
            for (unsigned k = 0; k + 3 < count; k += 2) {
                const unsigned* q = indices + k;
                if (clipped) {
                    // The quad is drawn or dropped whole: its second half is not culled again.
                    if (DrawAssembled(q, 3, colour)) {
                        const uint32_t saved = mDrawBackFaces;
                        // The second half winds the other way round, so a facing test against the
                        // same direction would drop it.
                        mDrawBackFaces = 1;
                        DrawAssembled(q + 1, 3, colour);
                        mDrawBackFaces = saved;
                    }
                } else if (Faces(q[0], q[1], q[2], direction)) {
                    DrawAssembled(q, 3, colour);
                    DrawAssembled(q + 1, 3, colour);
                }
                cur.Advance(4);
            }
            break;
        }
        case kTriFan: {
            Cursor cur(c, this);
            for (unsigned i = 2; i < count; ++i) {
                // Five indices give the triangles (0,1,2), (0,2,3) and (0,3,4).
                const unsigned t[3] = {indices[0], indices[i - 1], indices[i]};
                if (clipped || Faces(t[0], t[1], t[2], direction))
                    DrawAssembled(t, 3, colour);
                if (mPolyNormal)
                    ++mPolyNormal;  // the fan's index entries stay where they are
            }
            break;
        }
        case kTriangles: {
            const unsigned triangles = count / 3;
            if (!c->ResetBackFaceArray(triangles))
                return;
            const unsigned offset = c->GetBackFaceArrayOffset();
            CPB_BitArray& bits = c->mBackFaces;
            // The colour is set once for the whole list; a decoder that checks this flag then
            // skips setting it for each triangle. The flag must return to 1 afterwards, or later
            // single polygons would keep this list's colour.
            mPerPrimitiveColor = 0;
            SetColor(ColourOf(colour));
            {
                Cursor cur(c, this);
                for (unsigned t = 0; t < triangles; ++t) {
                    const unsigned* p = indices + 3 * t;
                    if (clipped) {
                        // A nonzero result also covers a triangle wholly nearer than the clip
                        // depth, so its bit is cleared although nothing was drawn.
                        if (DrawAssembled(p, 3, colour))
                            bits.ClearBit(offset + t);
                    } else if (mDrawBackFaces) {
                        // With culling off the unclipped family leaves the bits as the reset made
                        // them.
                        DrawAssembled(p, 3, colour);
                    } else if (Faces(p[0], p[1], p[2], direction)) {
                        bits.ClearBit(offset + t);
                        DrawAssembled(p, 3, colour);
                    }
                    cur.Advance(3);
                }
            }
            mPerPrimitiveColor = 1;
            break;
        }
        default:
            break;
    }
}

// Tests facing for a single polygon. Assemble goes straight to DecodePolygon_ instead, since it
// has already tested, and for odd strip triangles with the flipped direction.
int Decoder::DecodePolygon(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    if (count < 3 || !indices || !mProjected)
        return 0;
    if (!Faces(indices[0], indices[1], indices[2], mBackFaceDirection))
        return 0;
    return DecodePolygon_(indices, count, colour);
}

void Decoder_Base::DecodeTriangles(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    Assemble(kTriangles, indices, count, colour);
}
void Decoder_Base::DecodeQuads(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    Assemble(kQuads, indices, count, colour);
}
void Decoder_Base::DecodeTriStrip(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    Assemble(kTriStrip, indices, count, colour);
}
void Decoder_Base::DecodeTriFan(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    Assemble(kTriFan, indices, count, colour);
}
void Decoder_Base::DecodeQuadStrip(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    Assemble(kQuadStrip, indices, count, colour);
}

namespace {
void EnvSetColor(CPB_Context3d* c, CPB_Point3d* colour)
{
    // A null colour leaves the scanner's current colour in force.
    if (colour)
        c->mScannerE.SetColor(colour);
}
}  // namespace

void DecoderE::SetColor(CPB_Point3d* colour)
{
    EnvSetColor(mContext, colour);
}
void DecoderET::SetColor(CPB_Point3d* colour)
{
    EnvSetColor(mContext, colour);
}
void DecoderEC::SetColor(CPB_Point3d* colour)
{
    EnvSetColor(mContext, colour);
}
