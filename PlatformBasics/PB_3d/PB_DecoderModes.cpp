// Polygon decoding by render mode: what each unclipped decoder prepares per polygon (lit colours,
// intensities, a flat colour, sketch tones, environment coordinates) and which scan it hands the
// polygon to; the flat colour packing, the sketch tones and the environment reflection.
#include "PlatformBasics/PB_3d/PB_Context3d.h"

#include <cstring>

namespace {

// Maps 0..1 to 0..65535. The negated test sends NaN to 0 along with zero and negatives, and the
// upper clamp turns 1.0, which scales to 65536, into 65535.
int32_t Level16(float c)
{
    const float s = c * 65536.0f;
    if (!(s > 0.0f))
        return 0;
    return s >= 65535.0f ? 65535 : int32_t(s);
}

// Keeps the top eight of the sixteen bits: 1.0 gives 255 and 0.5 gives 32768 >> 8 = 128.
uint32_t Channel8(float c)
{
    const uint32_t v = uint32_t(Level16(c)) >> 8;
    return v > 255 ? 255 : v;
}

}  // namespace

// Points the scanner at the shade tables for a colour. The colour is folded into one float key,
// for example (0.5, 0.25, 1) gives 2048 + 16 + 1 = 2065, and the lookup is skipped while the
// current table has that key. On false the scanner keeps its earlier tables.
bool PB_UseColourTable(CPB_Context3d* c, CPB_ScannerIntensity& scanner, CPB_Point3d* colour)
{
    const float key = 4096.0f * colour->x + 64.0f * colour->y + colour->z;
    CPB_MaterialList& list = c->mMaterials;
    CPB_MaterialTable* table =
        list.mCurrent && list.mCurrentKey == key ? list.mCurrent : list.FindMaterialTable(colour, key);
    if (!table)
        return false;
    scanner.mColorTable32 = table->mShade;  // the highlight ramp follows in memory
    scanner.mColorTable16 = table->mShade16;
    return true;
}

// Depth 16 packs five bits per channel and depth 32 eight, with red highest; depth 8 takes the red
// channel alone, and other depths give 0. The colour (1, 0.5, 0) becomes 0xFF8000 at 32 and 31 <<
// 10 | 16 << 5 = 0x7E00 at 16.
uint32_t PB_PackFlatColour(const CPB_Point3d& colour, int depth)
{
    const uint32_t r = Channel8(colour.x), g = Channel8(colour.y), b = Channel8(colour.z);
    switch (depth) {
        case 16:
            return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
        case 32:
            return r << 16 | g << 8 | b;
        case 8:
            return r;
        default:
            return 0;
    }
}

// Derives a dark, a middle and a light tone from one colour, channel by channel, already packed
// for the depth. A null colour leaves the three outputs unwritten.
void SelectSketchColors(CPB_Point3d* colour, unsigned& tone0, unsigned& tone1, unsigned& tone2,
                        unsigned depth)
{
    if (!colour)
        return;
    const int32_t v[3] = {Level16(colour->x), Level16(colour->y), Level16(colour->z)};
    tone0 = tone1 = tone2 = 0;
    for (int i = 0; i < 3; ++i) {
        uint32_t t0, t1, t2, shift;
        if (depth == 16) {
            // Five-bit tones: half the channel, the channel capped at 24, and a light tone that
            // stays well above black. A full channel gives 15, 24 and (408 + 465) / 32 = 27; an
            // empty one gives 0, 0 and 14.
            t0 = uint32_t(v[i]) >> 12;
            t1 = uint32_t(v[i]) >> 11;
            t1 = t1 > 24 ? 24 : t1;
            t2 = (17 * t1 + 465) / 32;
            shift = 10 - 5 * unsigned(i);
        } else {
            // The same scheme with eight bits per channel: a full channel gives 127, 192 and 223,
            // an empty one 0, 0 and 127.
            t0 = uint32_t(v[i]) >> 9;
            t1 = uint32_t(v[i]) >> 8;
            t1 = t1 > 192 ? 192 : t1;
            t2 = (t1 + 255) / 2;
            shift = 16 - 8 * unsigned(i);
        }
        tone0 |= t0 << shift;
        tone1 |= t1 << shift;
        tone2 |= t2 << shift;
    }
}

// Turns the direction from each vertex to the eye into an environment coordinate by reflecting it
// about the normal. Results are stored by vertex, so callers must look them up by vertex number
// afterwards. Vertices or normals out of range are skipped and keep their old coordinates.
void LightEnvTriangles(CPB_Context3d* c, const unsigned* indices, const unsigned* normalIndices,
                       unsigned count, float strength)
{
    if (!c || !c->mIntensities || !c->mEnvCoords || !c->mVertices || !c->mCache->mZ)
        return;
    // A strength of 1 with a unit normal gives the full reflection d - 2(d.n)n, while 0 leaves the
    // eye direction unbent.
    const float k = 2.0f * strength;
    const CPB_Point3d e = c->mEyeOrigin;
    const float* m = c->mObjectToEye.m;
    const unsigned limit = unsigned(c->mCache->mZ->Count());
    for (unsigned i = 0; i < count; ++i) {
        const unsigned v = indices ? indices[i] : i;
        const unsigned n = normalIndices ? normalIndices[i] : v;
        if (v >= limit || v >= c->mVertexCount || !c->mNormals || n >= c->mNormalCount)
            continue;
        // The intensity slot remembers, as its bits, the normal index vertex v was done with.
        uint32_t memo;
        std::memcpy(&memo, &c->mIntensities[v], 4);
        // A vertex shared by several polygons is computed once per normal; meeting it with another
        // normal recomputes and overwrites its coordinate. A changed eye or matrix is picked up
        // only once the slot no longer holds this index.
        if (memo == n)
            continue;
        std::memcpy(&c->mIntensities[v], &n, 4);
        // The strides count floats, not bytes: with a stride of 6, vertex 2 starts at float 12.
        const float* p = reinterpret_cast<const float*>(c->mVertices) + size_t(v) * c->mVertexStride;
        const float* q = reinterpret_cast<const float*>(c->mNormals) + size_t(n) * c->mNormalStride;
        const CPB_Point3d d{e.x - p[0], e.y - p[1], e.z - p[2]};
        const float dn = (d.x * q[0] + d.y * q[1] + d.z * q[2]) * k;
        const CPB_Point3d r{d.x - q[0] * dn, d.y - q[1] * dn, d.z - q[2] * dn};
        // Only the nine rotation terms are applied, because r is a direction and must not be
        // translated.
        const CPB_Point3d rr{r.x * m[0] + r.y * m[3] + r.z * m[6], r.x * m[1] + r.y * m[4] + r.z * m[7],
                             r.x * m[2] + r.y * m[5] + r.z * m[8]};
        const float len2 = rr.x * rr.x + rr.y * rr.y + rr.z * rr.z;
        // Scaling to length 0.49 keeps both coordinates within about 0.01 to 0.99. For rr = (3, 0,
        // 4) the length is 5, s is 0.098 and the result is (0.794, 0.5). A zero vector lands in
        // the centre.
        const float s = len2 > 0.0f ? 0.49f * PB_RSqrt(len2) : 0.0f;
        c->mEnvCoords[v] = {0.5f + rr.x * s, 0.5f + rr.y * s};
    }
}

// ---------------------------------------------------------------------------------------------
// The unclipped modes

int DecoderG::DecodePolygon_(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    CPB_Context3d* c = mContext;
    c->mLightColorProc(c, indices, count, ColourOf(colour));
    CPB_ScannerGouraud& s = c->mScannerG;
    // Triangles have a scan of their own and other counts go to the _NP variant; the intensity,
    // sketch, texture and environment decoders split the same way.
    if (count == 3)
        s.ScanPlane(mProjected, mLitColors, indices, c->mNormalIndices, 3);
    else
        s.ScanPlane_NP(mProjected, mLitColors, indices, c->mNormalIndices, count);
    return 1;
}

// Returns 0, with nothing lit or scanned, when no shade table is found for the colour. The table
// is looked up first because the intensities are of use only with it.
int DecoderI::DecodePolygon_(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    CPB_Context3d* c = mContext;
    if (!PB_UseColourTable(c, c->mScannerI, ColourOf(colour)))
        return 0;
    c->mLightIntensityProc(c, indices, count);
    float* intensities = c->mIntensities;
    if (count == 3)
        c->mScannerI.ScanPlane(mProjected, intensities, indices, c->mNormalIndices, 3);
    else
        c->mScannerI.ScanPlane_NP(mProjected, intensities, indices, c->mNormalIndices, count);
    return 1;
}

int DecoderS::DecodePolygon_(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    CPB_Context3d* c = mContext;
    CPB_ScannerSketch& s = c->mScannerS;
    unsigned t0, t1, t2;
    // The tones belong to this polygon's colour and the current depth, so they are set again
    // before each scan.
    SelectSketchColors(ColourOf(colour), t0, t1, t2, unsigned(c->Depth()));
    s.mSketchColorLow = t0;
    s.mSketchColorMid = t1;
    s.mSketchColorHigh = t2;
    c->mLightIntensityProc(c, indices, count);
    if (count == 3)
        s.ScanPlane(mProjected, c->mIntensities, indices, c->mNormalIndices, 3);
    else
        s.ScanPlane_NP(mProjected, c->mIntensities, indices, c->mNormalIndices, count);
    return 1;
}

int DecoderF::DecodePolygon_(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    CPB_Context3d* c = mContext;
    // A fixed value goes to the scanner as it is, past both lighting and colour packing.
    if (mUseFixedValue) {
        mScanner->ScanPlane(mProjected, indices, count, mFixedValue);
        return 1;
    }
    // The colour at the first vertex, lit with the polygon's normal when there is one.
    const unsigned v0 = indices ? indices[0] : 0;
    CPB_Point3d* k = mColors && v0 < c->mColorCount ? mColors + v0 : ColourOf(colour);
    // Works on a copy, so lighting does not alter the stored vertex colour. Without a polygon
    // normal the colour is used unlit.
    CPB_Point3d lit = *k;
    if (mPolyNormal)
        c->ColorLight(lit, v0, mPolyNormal, k);
    mScanner->ScanPlane(mProjected, indices, count, PB_PackFlatColour(lit, c->Depth()));
    return 1;
}

int DecoderT::DecodePolygon_(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    CPB_Context3d* c = mContext;
    // Only this mode lights the vertices; in the others the colour argument has no effect.
    if (c->GetRenderMode() == IPB_Context3d::kRenderTextureLit) {
        c->mLightColorProc(c, indices, count, ColourOf(colour));
        if (count == 3)
            c->mScannerTRGB.ScanPlaneUV(mProjected, mLitColors, mTexCoords, indices, c->mNormalIndices,
                                        c->mTextureIndices, 3);
        else
            c->mScannerTRGB.ScanPlaneUV_NP(mProjected, mLitColors, mTexCoords, indices, c->mNormalIndices,
                                           c->mTextureIndices, count);
    } else if (count == 3) {
        c->mScannerT.ScanPlaneUV(mProjected, mTexCoords, indices, c->mTextureIndices, 3);
    } else {
        c->mScannerT.ScanPlaneUV_NP(mProjected, mTexCoords, indices, c->mTextureIndices, count);
    }
    return 1;
}

int DecoderW::DecodePolygon_(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    CPB_Context3d* c = mContext;
    c->mLightColorProc(c, indices, count, ColourOf(colour));
    const unsigned* normals = c->mNormalIndices;
    // The modulo closes the outline: three corners give 0-1, 1-2 and 2-0. Each edge is drawn in
    // the lit colour of the corner it starts from.
    for (unsigned i = 0; i < count; ++i) {
        const unsigned from = indices ? indices[i] : i,
                       to = indices ? indices[(i + 1) % count] : (i + 1) % count;
        mLineScanner->SetColor(&mLitColors[normals ? normals[i] : from]);
        mLineScanner->RealLineTo(mProjected, from, to);
    }
    return 1;
}

int DecoderP::DecodePolygon_(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    CPB_Context3d* c = mContext;
    c->mLightColorProc(c, indices, count, ColourOf(colour));
    const unsigned* normals = c->mNormalIndices;
    // Marks each corner with a dot in its own lit colour, taken by normal index if there is one.
    for (unsigned i = 0; i < count; ++i) {
        const unsigned v = indices ? indices[i] : i;
        mLineScanner->SetColor(&mLitColors[normals ? normals[i] : v]);
        mLineScanner->PlotPoint(mProjected, v);
    }
    return 1;
}

namespace {

// The environment modes: coordinates by vertex after the reflection pass, else by normal index.
void ScanEnv(Decoder& d, const unsigned* indices, unsigned count, CPB_Point3d* colour, bool textured)
{
    CPB_Context3d* c = d.mContext;
    CPB_ScannerEnv& s = c->mScannerE;
    // Without a per-primitive colour the scanner keeps the colour it was last given.
    if (d.mPerPrimitiveColor && colour)
        s.SetColor(colour);
    const unsigned* env = c->mNormalIndices;
    if (d.mEnvLighting) {
        LightEnvTriangles(c, indices, c->mNormalIndices, count, d.mEnvLightStrength);
        // The scan must now look up coordinates by vertex, where the reflection pass has stored
        // them.
        env = nullptr;
    }
    if (textured) {
        if (count == 3)
            s.ScanPlaneEnvUV(d.mProjected, d.mEnvCoords, d.mTexCoords, indices, env, c->mTextureIndices, 3);
        else
            s.ScanPlaneEnvUV_NP(d.mProjected, d.mEnvCoords, d.mTexCoords, indices, env, c->mTextureIndices,
                                count);
    } else if (count == 3) {
        s.ScanPlaneEnv(d.mProjected, d.mEnvCoords, indices, env, 3);
    } else {
        s.ScanPlaneEnv_NP(d.mProjected, d.mEnvCoords, indices, env, count);
    }
}

}  // namespace

// This decoder and the next differ only in the flag that adds the texture layer.
int DecoderE::DecodePolygon_(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    ScanEnv(*this, indices, count, ColourOf(colour), false);
    return 1;
}

int DecoderET::DecodePolygon_(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    ScanEnv(*this, indices, count, ColourOf(colour), true);
    return 1;
}
