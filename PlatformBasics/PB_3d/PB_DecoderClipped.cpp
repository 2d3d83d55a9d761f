// Near-plane clipping of polygons: the clipped decoders' fast paths for triangles and quads on one
// side of the clip depth, the Sutherland-Hodgman cut against z = clip depth with its new vertices
// written past the context's counts, and each mode's preparation and scan of the cut polygon.
#include "PlatformBasics/PB_3d/PB_Context3d.h"

namespace {

// Only declared here, with definitions for the two point types below; t = 0 gives a, and t = 1
// gives b up to rounding.
template <class T>
T Lerp(const T& a, const T& b, float t);

template <>
CPB_Point3d Lerp(const CPB_Point3d& a, const CPB_Point3d& b, float t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

template <>
CPB_Point2d Lerp(const CPB_Point2d& a, const CPB_Point2d& b, float t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

}  // namespace

// Walks the edges in order, keeping corners at or beyond the clip depth and adding a vertex where
// an edge crosses it. With clip depth 1 and corner depths 3, 0, 2, corner 0 is kept, edge 0-1 adds
// a vertex at t = 2/3, corner 1 is dropped, edge 1-2 adds one at t = 1/2 and corner 2 is kept, so
// k is 4. The context's counts are not raised, so the next cut overwrites the new vertices, and
// the result must be scanned before then.
int DecoderClipped::ClipPolygon(const unsigned* indices, unsigned count, unsigned flags)
{
    CPB_Context3d* c = mContext;
    if (!c || !indices || count == 0 || !mTransformed || !mProjected)
        return -1;
    const float clipZ = c->GetClipZ();
    // New vertices go past the counts; lit colours, intensities and environment coordinates by
    // normal index go past both counts so that they cannot land on a vertex-indexed entry.
    const unsigned vFree = c->mVertexCount;
    // With 8 vertices and 6 normals the new entries start at 8; starting at 6 would overwrite the
    // lit values of vertices 6 and 7 when no normal indices are in use.
    const unsigned nFree = c->mNormalCount > c->mVertexCount ? c->mNormalCount : c->mVertexCount;
    const unsigned tFree = c->mTextureCount;
    // Assemble has already moved these pointers to the current primitive, so entry i belongs to
    // corner i.
    const unsigned* normals = c->mNormalIndices;
    const unsigned* textures = c->mTextureIndices;
    unsigned k = 0, made = 0;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned j = i + 1 == count ? 0 : i + 1;
        const unsigned vc = indices[i], vn = indices[j];
        const float zc = mTransformed[vc].z, zn = mTransformed[vn].z;
        // A corner exactly at the clip depth is kept here, and the strict comparisons below add no
        // second vertex at the same place.
        if (zc >= clipZ) {
            if (k >= kMaxClipped - 1)
                return -1;
            mClipVertices[k] = vc;
            mClipTexture[k] = textures ? textures[i] : vc;
            mClipNormals[k] = normals ? normals[i] : vc;
            ++k;
        }
        if (!((zc > clipZ && clipZ > zn) || (zc < clipZ && clipZ < zn)))
            continue;
        // The spare entries past the arrays hold kMaxNewVertices new vertices; a convex polygon
        // makes two.
        if (made >= kMaxNewVertices || k >= kMaxClipped - 1)
            return -1;
        // The strict crossing test guarantees that zn differs from zc, so the divisor is not zero.
        const float t = (clipZ - zc) / (zn - zc);
        const unsigned v = vFree + made, n = nFree + made, tx = tFree + made;
        mTransformed[v] = Lerp(mTransformed[vc], mTransformed[vn], t);
        // The position is interpolated in eye space and then projected, because the perspective
        // divide is not linear along the edge.
        c->ProjectTranslate(&mTransformed[v], mProjectOffset.x, mProjectOffset.y, &mProjected[v]);
        const unsigned nc = normals ? normals[i] : vc, nn = normals ? normals[j] : vn;
        // The blends read values that Prepare must already have written for the original corners,
        // which is why lighting runs before the cut.
        if (flags & kClipColour)
            mLitColors[n] = Lerp(mLitColors[nc], mLitColors[nn], t);
        if (flags & kClipIntensity) {
            float* in = c->mIntensities;
            in[n] = in[nc] + (in[nn] - in[nc]) * t;
            if (mEnvCoords)
                mEnvCoords[n] = Lerp(mEnvCoords[nc], mEnvCoords[nn], t);
        }
        // Texture coordinates have their own index list and free slot, so tx may differ from both
        // v and n.
        if ((flags & kClipTexture) && mTexCoords) {
            const unsigned tc = textures ? textures[i] : vc, tn = textures ? textures[j] : vn;
            mTexCoords[tx] = Lerp(mTexCoords[tc], mTexCoords[tn], t);
        }
        // The three lists grow together: position k in each describes the same corner, whether
        // kept or new.
        mClipVertices[k] = v;
        mClipTexture[k] = tx;
        mClipNormals[k] = n;
        ++k;
        ++made;
    }
    if (k < 3)
        return -1;
    // Facing is judged on the cut corners, which all lie at or beyond the clip depth, and not on
    // the projection of corners that were cut off.
    if (!mDrawBackFaces && !Faces(mClipVertices[0], mClipVertices[1], mClipVertices[2], mBackFaceDirection))
        return -2;
    return int(k);
}

// Settles triangles and quads without cutting when all corners lie on one side. Larger polygons,
// and those with corners on both sides, return -1 and go on to ClipPolygon.
int DecoderClipped::FastPath(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    if (count != 3 && count != 4)
        return -1;
    const float clipZ = mContext->GetClipZ();
    unsigned nearer = 0;
    for (unsigned i = 0; i < count; ++i)
        nearer += mTransformed[indices[i]].z < clipZ;
    if (nearer == count)
        return 1;
    if (nearer != 0)
        return -1;
    if (!Faces(indices[0], indices[1], indices[2], mBackFaceDirection))
        return 0;
    // Assemble moves the normal cursor and sets the colour flag on this decoder only, so the twin
    // needs both before it draws. The index pointers need no copying, since they live in the
    // context.
    mTwin->mPolyNormal = mPolyNormal;
    mTwin->mPerPrimitiveColor = mPerPrimitiveColor;
    mTwin->DecodePolygon_(indices, count, colour);
    return 2;
}

// Order matters: Ready can refuse before anything is drawn, even by the twin; Prepare lights the
// original corners; ClipPolygon blends those results into the new vertices; ScanClipped reads the
// lists it left behind.
int DecoderClipped::DecodePolygon(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    if (count < 3 || !indices || !mTransformed || !mProjected || !mTwin)
        return 0;
    if (!Ready(ColourOf(colour)))
        return 0;
    const int fast = FastPath(indices, count, colour);
    // Both 1 (wholly nearer) and 2 (drawn by the twin) are reported as 1, so a caller cannot tell
    // them apart; 0 means facing away.
    if (fast >= 0)
        return fast ? 1 : 0;
    Prepare(indices, count, ColourOf(colour));
    const int k = ClipPolygon(indices, count, ClipFlags());
    // Covers both -1 (too little left, or limits exceeded) and -2 (facing away).
    if (k < 3)
        return 0;
    ScanClipped(unsigned(k), ColourOf(colour));
    return 1;
}

// ---------------------------------------------------------------------------------------------
// The modes

void DecoderGC::Prepare(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    mContext->mLightColorProc(mContext, indices, count, colour);
}

void DecoderGC::ScanClipped(unsigned k, CPB_Point3d*)
{
    // Lit colours are looked up through mClipNormals, the same indices at which ClipPolygon stored
    // the blended ones.
    mContext->mScannerG.ScanPlane_NP(mProjected, mLitColors, mClipVertices, mClipNormals, k);
}

bool DecoderIC::Ready(CPB_Point3d* colour)
{
    // Without a colour table the polygon is refused before the fast path, so the twin does not
    // draw it either.
    return PB_UseColourTable(mContext, mContext->mScannerI, colour);
}

void DecoderIC::Prepare(const unsigned* indices, unsigned count, CPB_Point3d*)
{
    mContext->mLightIntensityProc(mContext, indices, count);
}

void DecoderIC::ScanClipped(unsigned k, CPB_Point3d*)
{
    mContext->mScannerI.ScanPlane_NP(mProjected, mContext->mIntensities, mClipVertices, mClipNormals, k);
}

// Gives the sketch scanner its three tones and then computes the intensities that ClipPolygon
// blends. This mode takes its tones directly from the colour, which is why its Ready does not ask
// for a colour table.
void DecoderSC::Prepare(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    CPB_Context3d* c = mContext;
    unsigned t0, t1, t2;
    SelectSketchColors(colour, t0, t1, t2, unsigned(c->Depth()));
    c->mScannerS.mSketchColorLow = t0;
    c->mScannerS.mSketchColorMid = t1;
    c->mScannerS.mSketchColorHigh = t2;
    c->mLightIntensityProc(c, indices, count);
}

void DecoderSC::ScanClipped(unsigned k, CPB_Point3d*)
{
    mContext->mScannerS.ScanPlane_NP(mProjected, mContext->mIntensities, mClipVertices, mClipNormals, k);
}

// Works out one value for the whole polygon and keeps it in mValue until ScanClipped, so the cut
// has only positions to interpolate.
void DecoderFC::Prepare(const unsigned* indices, unsigned, CPB_Point3d* colour)
{
    CPB_Context3d* c = mContext;
    // The fixed value bypasses colour and lighting altogether, so it reaches the scanner
    // unchanged.
    if (mUseFixedValue) {
        mValue = mFixedValue;
        return;
    }
    const unsigned v0 = indices[0];
    // The first corner's own colour wins when the vertex colours reach that far; otherwise the
    // colour of the call is used.
    CPB_Point3d* k = mColors && v0 < c->mColorCount ? mColors + v0 : colour;
    // Starts as a copy, so that without a polygon normal the plain colour is what gets packed.
    CPB_Point3d lit = *k;
    if (mPolyNormal)
        c->ColorLight(lit, v0, mPolyNormal, k);
    mValue = PB_PackFlatColour(lit, c->Depth());
}

void DecoderFC::ScanClipped(unsigned k, CPB_Point3d*)
{
    mScanner->ScanPlane(mProjected, mClipVertices, k, mValue);
}

void DecoderTC::Prepare(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    if (mContext->GetRenderMode() == IPB_Context3d::kRenderTextureLit)
        mContext->mLightColorProc(mContext, indices, count, colour);
}

// Must agree with Prepare and ScanClipped on the render mode: colours are blended only in the lit
// mode, the one in which Prepare has computed them.
unsigned DecoderTC::ClipFlags() const
{
    return mContext->GetRenderMode() == IPB_Context3d::kRenderTextureLit
               ? kClipPosition | kClipColour | kClipTexture
               : kClipPosition | kClipTexture;
}

void DecoderTC::ScanClipped(unsigned k, CPB_Point3d*)
{
    CPB_Context3d* c = mContext;
    if (c->GetRenderMode() == IPB_Context3d::kRenderTextureLit)
        c->mScannerTRGB.ScanPlaneUV_NP(mProjected, mLitColors, mTexCoords, mClipVertices, mClipNormals,
                                       mClipTexture, k);
    else
        c->mScannerT.ScanPlaneUV_NP(mProjected, mTexCoords, mClipVertices, mClipTexture, k);
}

namespace {

// A closed outline of lines whose colours run between their corners' lit colours.
void ShadedOutline(CPB_LineScanner* line, CPB_Point3d* projected, CPB_Point3d* lit, const unsigned* vertices,
                   const unsigned* colours, unsigned k)
{
    // The last corner joins back to the first, so k = 3 draws 0-1, 1-2 and 2-0.
    for (unsigned i = 0; i < k; ++i) {
        const unsigned j = i + 1 == k ? 0 : i + 1;
        unsigned v[2] = {vertices[i], vertices[j]};
        unsigned cl[2] = {colours[i], colours[j]};
        line->RealLineTo(projected, lit, v, cl);
    }
}

}  // namespace

// Replaces the shared DecodePolygon because an outline needs no twin: a polygon wholly beyond the
// clip depth is lit and drawn here directly, and others go through the usual cut.
int DecoderWC::DecodePolygon(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    if (count < 3 || !indices || !mTransformed || !mProjected)
        return 0;
    CPB_Context3d* c = mContext;
    if (count == 3 || count == 4) {
        const float clipZ = c->GetClipZ();
        unsigned nearer = 0;
        for (unsigned i = 0; i < count; ++i)
            nearer += mTransformed[indices[i]].z < clipZ;
        if (nearer == count)
            return 1;
        if (nearer == 0) {
            if (!Faces(indices[0], indices[1], indices[2], mBackFaceDirection))
                return 0;
            c->mLightColorProc(c, indices, count, ColourOf(colour));
            // Four entries are enough, as this branch is reached only with 3 or 4 corners. Without
            // normal indices the lit colours sit at the vertex indices.
            unsigned normals[4];
            for (unsigned i = 0; i < count; ++i)
                normals[i] = c->mNormalIndices ? c->mNormalIndices[i] : indices[i];
            ShadedOutline(mLineScanner, mProjected, mLitColors, indices, normals, count);
            return 1;
        }
    }
    Prepare(indices, count, ColourOf(colour));
    const int k = ClipPolygon(indices, count, ClipFlags());
    if (k < 3)
        return 0;
    ScanClipped(unsigned(k), colour);
    return 1;
}

void DecoderWC::Prepare(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    mContext->mLightColorProc(mContext, indices, count, colour);
}

void DecoderWC::ScanClipped(unsigned k, CPB_Point3d*)
{
    // The outline follows the cut polygon, so it includes the new edge along the clip depth.
    ShadedOutline(mLineScanner, mProjected, mLitColors, mClipVertices, mClipNormals, k);
}

int DecoderPC::DecodePolygon(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    if (count < 3 || !indices || !mTransformed || !mProjected)
        return 0;
    CPB_Context3d* c = mContext;
    const float clipZ = c->GetClipZ();
    if (count == 3 || count == 4) {
        unsigned nearer = 0;
        for (unsigned i = 0; i < count; ++i)
            nearer += mTransformed[indices[i]].z < clipZ;
        if (nearer == count)
            return 1;
        // A polygon with corners on both sides goes on to the loop below, which drops its nearer
        // corners one by one.
        if (nearer == 0 && !Faces(indices[0], indices[1], indices[2], mBackFaceDirection))
            return 0;
    }
    // Points are not cut: those at or beyond the clip depth are plotted.
    c->mLightColorProc(c, indices, count, ColourOf(colour));
    for (unsigned i = 0; i < count; ++i) {
        const unsigned v = indices[i];
        if (mTransformed[v].z < clipZ)
            continue;
        // The colour is set before each point because every corner has its own lit colour.
        mLineScanner->SetColor(&mLitColors[c->mNormalIndices ? c->mNormalIndices[i] : v]);
        mLineScanner->PlotPoint(mProjected, v);
    }
    return 1;
}

void DecoderEC::Prepare(const unsigned*, unsigned, CPB_Point3d* colour)
{
    // While a triangle list is being drawn the flag is 0, since Assemble has already set the
    // colour for the whole list.
    if (mPerPrimitiveColor)
        mContext->mScannerE.SetColor(colour);
}

// Call this before reading mEnvCoords for the scan. Without environment lighting, the coordinates
// that ClipPolygon blended at the normal indices are used; with it, they are computed afresh for
// the cut corners.
const unsigned* DecoderEC::ClippedEnvIndices(unsigned k)
{
    // After the reflection pass the coordinates sit at the vertex indices.
    if (!mEnvLighting)
        return mClipNormals;
    LightEnvTriangles(mContext, mClipVertices, mClipNormals, k, mEnvLightStrength);
    return nullptr;
}

void DecoderEC::ScanClipped(unsigned k, CPB_Point3d*)
{
    const unsigned* env = ClippedEnvIndices(k);
    mContext->mScannerE.ScanPlaneEnv_NP(mProjected, mEnvCoords, mClipVertices, env, k);
}

// Like the plain environment scan, with texture coordinates read through mClipTexture; this class
// adds the texture flag so that ClipPolygon fills in the new entries.
void DecoderETC::ScanClipped(unsigned k, CPB_Point3d*)
{
    const unsigned* env = ClippedEnvIndices(k);
    mContext->mScannerE.ScanPlaneEnvUV_NP(mProjected, mEnvCoords, mTexCoords, mClipVertices, env,
                                          mClipTexture, k);
}
