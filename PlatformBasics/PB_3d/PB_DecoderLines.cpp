// Line strips, lines and point clouds of both decoder families, by render-mode group: flat (3),
// textured (4, 6), environment (10), environment with texture (11, 12), and lit colours for the
// rest; the clipped family cuts each segment at the clip depth.
#include "PlatformBasics/PB_3d/PB_Context3d.h"

namespace {

// The two textured groups are only a first choice: without a texture the decoders drop them to a
// plainer group before drawing.
enum Group { kLit, kFlat, kTextured, kEnv, kEnvTextured };

Group GroupOf(int mode)
{
    switch (mode) {
        case 3:
            return kFlat;
        case 4:
        case 6:
            return kTextured;
        case 10:
            return kEnv;
        case 11:
        case 12:
            return kEnvTextured;
        default:
            return kLit;
    }
}

// Calls fn(i, j) for the positions of each segment: (i, i + 1) of a strip, else (0, 1), (2, 3)...
template <class Fn>
void ForEachSegment(unsigned count, unsigned char strip, Fn&& fn)
{
    // Testing i + 1 < count, not i < count - 1, keeps the unsigned arithmetic from wrapping at
    // small counts. In pair mode an odd last position is dropped: count 5 gives (0, 1) and (2, 3),
    // and position 4 is ignored.
    if (count < 2)
        return;
    if (strip) {
        for (unsigned i = 0; i + 1 < count; ++i)
            fn(i, i + 1);
    } else {
        for (unsigned i = 0; i + 1 < count; i += 2)
            fn(i, i + 1);
    }
}

unsigned At(const unsigned* list, unsigned i)
{
    // A null list means the position is itself the vertex number, so callers need no separate path
    // for unindexed input.
    return list ? list[i] : i;
}

}  // namespace

// Settles the group first, then runs the light or reflection pass that the group needs, and only
// then walks the segments. Normal and texture indices run parallel to the vertex indices, so they
// are read by position i, not by vertex number.
void Decoder::DecodeLineStrip(const unsigned* indices, unsigned count, CPB_Point3d* colour,
                              unsigned char strip)
{
    CPB_Context3d* c = mContext;
    if (count < 2 || !mProjected)
        return;
    colour = ColourOf(colour);
    const unsigned* normals = c->mNormalIndices;
    const unsigned* textures = c->mTextureIndices;
    Group g = GroupOf(c->GetRenderMode());
    const bool hasTexture = mLineScanner->mTexture != nullptr;
    // With no texture the textured group is drawn as lit lines and the environment group loses
    // only its texture layer.
    if (g == kTextured && !hasTexture)
        g = kLit;
    if (g == kEnvTextured && !hasTexture)
        g = kEnv;
    switch (g) {
        case kFlat: {
            // Without a polygon normal a single colour serves the whole strip, so it is set once
            // here and the loop leaves it alone.
            if (!mPolyNormal)
                mLineScanner->SetColor(colour);
            const unsigned v0 = At(indices, 0);
            ForEachSegment(count, strip, [&](unsigned i, unsigned j) {
                if (mPolyNormal) {
                    CPB_Point3d lit;
                    // The base colour is that of the strip's first vertex when the colour array
                    // reaches that far, else the resolved argument. Nothing here depends on i or
                    // j, so every segment comes out in the same lit colour.
                    CPB_Point3d* k = mColors && v0 < c->mColorCount ? mColors + v0 : colour;
                    c->ColorLight(lit, v0, mPolyNormal, k);
                    mLineScanner->SetColor(&lit);
                }
                mLineScanner->RealLineTo(mProjected, At(indices, i), At(indices, j));
            });
            break;
        }
        case kTextured:
            ForEachSegment(count, strip, [&](unsigned i, unsigned j) {
                const unsigned a = At(indices, i), b = At(indices, j);
                // Texture indices are honoured only together with vertex indices. Otherwise
                // coordinates are read at the vertex numbers themselves. The z of 0 just pads the
                // 2D pair to the point type the call takes.
                if (indices && textures) {
                    CPB_Point3d ta{mTexCoords[textures[i]].x, mTexCoords[textures[i]].y, 0};
                    CPB_Point3d tb{mTexCoords[textures[j]].x, mTexCoords[textures[j]].y, 0};
                    mLineScanner->RealLineTo(mProjected[a], ta, mProjected[b], tb);
                } else {
                    mLineScanner->RealLineTo(mProjected, mTexCoords, a, b);
                }
            });
            break;
        case kEnv:
        case kEnvTextured: {
            const unsigned* env = normals;
            if (mEnvLighting) {
                LightEnvTriangles(c, indices, normals, count, mEnvLightStrength);
                // The reflection pass writes its coordinates into vertex slots, so the normal
                // indices must no longer be used for the lookup. A null env makes the loop below
                // read by a and b.
                env = nullptr;
            }
            mLineScanner->SetColor(colour);
            ForEachSegment(count, strip, [&](unsigned i, unsigned j) {
                const unsigned a = At(indices, i), b = At(indices, j);
                const CPB_Point2d& ea = mEnvCoords[env ? env[i] : a];
                const CPB_Point2d& eb = mEnvCoords[env ? env[j] : b];
                CPB_Point3d pa{ea.x, ea.y, 0}, pb{eb.x, eb.y, 0};
                if (g == kEnvTextured) {
                    CPB_Point2d ta = mTexCoords[textures ? textures[i] : a],
                                tb = mTexCoords[textures ? textures[j] : b];
                    mLineScanner->RealLineTo(mProjected[a], pa, ta, mProjected[b], pb, tb);
                } else {
                    mLineScanner->RealLineTo(mProjected[a], pa, mProjected[b], pb);
                }
            });
            break;
        }
        case kLit:
            // Lighting covers the whole list before the first segment, because the loop reads both
            // ends of a segment from mLitColors. Those are looked up by normal index when there is
            // one, else by vertex.
            c->mLightColorProc(c, indices, count, colour);
            ForEachSegment(count, strip, [&](unsigned i, unsigned j) {
                unsigned v[2] = {At(indices, i), At(indices, j)};
                if (normals) {
                    unsigned n[2] = {normals[i], normals[j]};
                    mLineScanner->RealLineTo(mProjected, mLitColors, v, n);
                } else {
                    mLineScanner->RealLineTo(mProjected, mLitColors, v[0], v[1]);
                }
            });
            break;
    }
}

void Decoder::DecodePointCloud(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    CPB_Context3d* c = mContext;
    if (!mProjected)
        return;
    c->mLightColorProc(c, indices, count, ColourOf(colour));
    for (unsigned i = 0; i < count; ++i) {
        const unsigned v = At(indices, i);
        mLineScanner->SetColor(&mLitColors[c->mNormalIndices ? c->mNormalIndices[i] : v]);
        mLineScanner->PlotPoint(mProjected, v);
    }
}

// Needs the transformed points as well as the projected ones, since the depth test uses the
// former. A point exactly at the clip depth is still drawn; only a smaller z is skipped.
void DecoderClipped::DecodePointCloud(const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    CPB_Context3d* c = mContext;
    if (!mProjected || !mTransformed)
        return;
    c->mLightColorProc(c, indices, count, ColourOf(colour));
    const float clipZ = c->GetClipZ();
    for (unsigned i = 0; i < count; ++i) {
        const unsigned v = At(indices, i);
        if (mTransformed[v].z < clipZ)
            continue;
        mLineScanner->SetColor(&mLitColors[c->mNormalIndices ? c->mNormalIndices[i] : v]);
        mLineScanner->PlotPoint(mProjected, v);
    }
}

// Draws segments that lie wholly at or beyond the clip depth straight from the shared arrays. A
// segment that crosses it is rebuilt in scratch slots and drawn from there, so its original
// vertices stay intact for the neighbouring segments of a strip.
void DecoderClipped::DecodeLineStrip(const unsigned* indices, unsigned count, CPB_Point3d* colour,
                                     unsigned char strip)
{
    CPB_Context3d* c = mContext;
    if (count < 2 || !mProjected || !mTransformed)
        return;
    colour = ColourOf(colour);
    const unsigned* normals = c->mNormalIndices;
    const unsigned* textures = c->mTextureIndices;
    Group g = GroupOf(c->GetRenderMode());
    const unsigned* env = normals;
    if (g == kEnv || g == kEnvTextured) {
        if (mEnvLighting) {
            LightEnvTriangles(c, indices, normals, count, mEnvLightStrength);
            env = nullptr;
        }
        mLineScanner->SetColor(colour);
        if (g == kEnvTextured && !mLineScanner->mTexture)
            g = kEnv;
    } else {
        g = kLit;  // flat and textured lines are lit here
        // Without normals no light pass runs, and the lines use whatever mLitColors already holds.
        if (c->mNormals)
            c->mLightColorProc(c, indices, count, colour);
    }
    const float clipZ = c->GetClipZ();
    // Two scratch vertices past every count for a cut segment.
    const unsigned sv = c->mVertexCount;
    // Lit colours and environment coordinates may be indexed by normal or by vertex, so their
    // scratch slots start past the larger count. With 8 vertices and 24 normals, sv is 8 and sn is
    // 24. Each array written below therefore needs room for two entries beyond its start.
    const unsigned sn = c->mNormalCount > c->mVertexCount ? c->mNormalCount : c->mVertexCount;
    const unsigned st = c->mTextureCount;
    ForEachSegment(count, strip, [&](unsigned i, unsigned j) {
        unsigned a = At(indices, i), b = At(indices, j);
        unsigned na = g == kLit ? (normals ? normals[i] : a) : (env ? env[i] : a);
        unsigned nb = g == kLit ? (normals ? normals[j] : b) : (env ? env[j] : b);
        unsigned ta = textures ? textures[i] : a, tb = textures ? textures[j] : b;
        const float za = mTransformed[a].z, zb = mTransformed[b].z;
        const bool nearA = za < clipZ, nearB = zb < clipZ;
        // Drops segments wholly in front of the clip depth, and those that only touch it with one
        // end and would be cut to zero length.
        if ((nearA && nearB) || (nearA && zb == clipZ) || (nearB && za == clipZ))
            return;
        if (nearA || nearB) {
            // t is the fraction of the way from a to b at which the depth reaches clipZ. With za =
            // 2, zb = 10 and clipZ = 4 it is 2 / 8 = 0.25, whichever end is the near one.
            const float t = zb != za ? (clipZ - za) / (zb - za) : 0.0f;
            const unsigned ends[2][4] = {{a, na, ta, 0}, {b, nb, tb, 1}};
            // Both ends are copied first, since the blend below reads the two scratch slots and
            // then overwrites one of them.
            for (const auto& e : ends) {
                mTransformed[sv + e[3]] = mTransformed[e[0]];
                mLitColors[sn + e[3]] = mLitColors[e[1]];
                if (g != kLit && mEnvCoords)
                    mEnvCoords[sn + e[3]] = mEnvCoords[e[1]];
                if (g == kEnvTextured)
                    mTexCoords[st + e[3]] = mTexCoords[e[2]];
            }
            // Picks the slot of the end in front of the clip depth; the other keeps its copied
            // values.
            const unsigned n = nearA ? 0 : 1;
            auto lerp3 = [t](const CPB_Point3d& p, const CPB_Point3d& q) {
                return CPB_Point3d{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t};
            };
            auto lerp2 = [t](const CPB_Point2d& p, const CPB_Point2d& q) {
                return CPB_Point2d{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t};
            };
            mTransformed[sv + n] = lerp3(mTransformed[sv], mTransformed[sv + 1]);
            mLitColors[sn + n] = lerp3(mLitColors[sn], mLitColors[sn + 1]);
            if (g != kLit && mEnvCoords)
                mEnvCoords[sn + n] = lerp2(mEnvCoords[sn], mEnvCoords[sn + 1]);
            if (g == kEnvTextured)
                mTexCoords[st + n] = lerp2(mTexCoords[st], mTexCoords[st + 1]);
            // Both ends are projected again, the uncut one too, because mProjected has had nothing
            // written to these scratch slots for this segment.
            for (unsigned e = 0; e < 2; ++e)
                c->ProjectTranslate(&mTransformed[sv + e], mProjectOffset.x, mProjectOffset.y,
                                    &mProjected[sv + e]);
            // From here on the cut segment is addressed like any other, so the drawing below needs
            // no special case.
            a = sv, b = sv + 1, na = sn, nb = sn + 1, ta = st, tb = st + 1;
        }
        if (g == kLit) {
            unsigned v[2] = {a, b}, n[2] = {na, nb};
            mLineScanner->RealLineTo(mProjected, mLitColors, v, n);
        } else {
            CPB_Point3d ea{mEnvCoords[na].x, mEnvCoords[na].y, 0}, eb{mEnvCoords[nb].x, mEnvCoords[nb].y, 0};
            if (g == kEnvTextured)
                mLineScanner->RealLineTo(mProjected[a], ea, mTexCoords[ta], mProjected[b], eb,
                                         mTexCoords[tb]);
            else
                mLineScanner->RealLineTo(mProjected[a], ea, mProjected[b], eb);
        }
    });
}
