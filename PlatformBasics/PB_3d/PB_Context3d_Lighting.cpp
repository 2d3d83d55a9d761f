// Lighting of the render context: the lights brought into the object's space, the colour and
// intensity models with fog, and the lighting procedures that light vertices lazily by the
// light-cache mode. Lighting happens in object space with the light transform's scale factored
// out. Colours are three floats in 0..1.
#include "PlatformBasics/PB_3d/PB_Context3d.h"

#include <cmath>

namespace {

constexpr float kNotLit = -88.0f;
constexpr float kMinLevel = 0.01953125f;  // c3d_minl
constexpr float kMaxLevel = 0.96484375f;  // c3d_maxl
constexpr float kMinIntensity = 0.0078125f;
constexpr float kFogTop = 0.99609375f;

float Dot(const CPB_Point3d& a, const CPB_Point3d& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

CPB_Point3d Unit(CPB_Point3d v)
{
    const float len2 = Dot(v, v);
    if (!(len2 > 0.0f))
        return v;
    const float k = PB_RSqrt(len2);
    return {v.x * k, v.y * k, v.z * k};
}

float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

float Top(float v)
{
    return v > kFogTop ? kFogTop : v;
}

const CPB_Point3d* Entry(const CPB_Point3d* base, uint32_t stride, unsigned i)
{
    return base ? reinterpret_cast<const CPB_Point3d*>(reinterpret_cast<const float*>(base) +
                                                       size_t(i) * stride)
                : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lights

float CPB_Light3d::EvaluateSpotVector(CPB_Point3d& toLight, float& weight, CPB_Point3d const& point) const
{
    const CPB_Point3d v{transformedPosition.x - point.x, transformedPosition.y - point.y,
                        transformedPosition.z - point.z};
    const float len2 = Dot(v, v);
    const float r = len2 > 0.0f ? PB_RSqrt(len2) : 0.0f;
    switch (attenuation) {
        case kNone:
            weight = 1.0f;
            break;
        case kLinear:
            weight = r <= reciprocalMax   ? 0.0f
                     : r >= reciprocalMin ? 1.0f
                                          : (maximum - 1.0f / r) * reciprocalRange;
            break;
        case kInverseSquare:
            weight = r * r;
            break;
        default:
            weight = r;
            break;
    }
    if (type == kSpot && weight > 0.0f) {
        const float k = Dot(v, transformedDirection) * r;
        if (k < coneStart) {
            weight = 0.0f;
        } else if (k < coneEnd) {
            const float f = (k - coneStart) * reciprocalCone;
            weight *= f * f * f;
        }
    }
    toLight = {v.x * r, v.y * r, v.z * r};
    return r;
}

bool CPB_Context3d::SetLightCount(unsigned int count)
{
    // New lights are all zero: directional, on, without colour.
    return count <= 0x7FFFFFFFu && mLights.SetCount(int(count));
}

void CPB_Context3d::DefaultLight(unsigned int light)
{
    if (light < unsigned(mLights.Count()))
        mLights[int(light)] = CPB_Light3d::Default();
}

void CPB_Context3d::SetLightType(unsigned int light, unsigned int type)
{
    if (light < unsigned(mLights.Count()))
        mLights[int(light)].type = type;
}

void CPB_Context3d::SetLightActive(unsigned int light, unsigned char on)
{
    if (light < unsigned(mLights.Count()))
        mLights[int(light)].off = on ? 0 : 1;
}

void CPB_Context3d::SetLightDirection(unsigned int light, CPB_Point3d const& direction)
{
    if (light < unsigned(mLights.Count()))
        mLights[int(light)].direction = Unit(direction);
}

void CPB_Context3d::SetLightDiffuse(unsigned int light, CPB_Point3d const& colour)
{
    if (light < unsigned(mLights.Count()))
        mLights[int(light)].diffuse = colour;
}

void CPB_Context3d::SetLightSpecular(unsigned int light, CPB_Point3d const& colour)
{
    if (light < unsigned(mLights.Count()))
        mLights[int(light)].specular = colour;
}

void CPB_Context3d::SetLightPosition(unsigned int light, CPB_Point3d const& position)
{
    if (light < unsigned(mLights.Count()))
        mLights[int(light)].position = position;
}

void CPB_Context3d::SetLightAttenuation(unsigned int light, unsigned int attenuation)
{
    if (light < unsigned(mLights.Count()))
        mLights[int(light)].attenuation = attenuation;
}

void CPB_Context3d::SetLightMinMax(unsigned int light, float minimum, float maximum)
{
    if (light >= unsigned(mLights.Count()))
        return;
    CPB_Light3d& l = mLights[int(light)];
    l.minimum = minimum;
    l.maximum = maximum;
    l.reciprocalMin = minimum != 0.0f ? 1.0f / minimum : 0.0f;
    l.reciprocalMax = maximum != 0.0f ? 1.0f / maximum : 0.0f;
    l.reciprocalRange = maximum != minimum ? 1.0f / (maximum - minimum) : 0.0f;
}

void CPB_Context3d::SetLightRange(unsigned int light, float start, float end)
{
    if (light >= unsigned(mLights.Count()))
        return;
    CPB_Light3d& l = mLights[int(light)];
    l.coneStart = start;
    l.coneEnd = end;
    l.reciprocalCone = end != start ? 1.0f / (end - start) : 0.0f;
}

namespace {

CPB_Point3d Rotate(const CPB_Context3d::LightFrame& n, const CPB_Point3d& p)
{
    return {p.x * n.row[0].x + p.y * n.row[1].x + p.z * n.row[2].x,
            p.x * n.row[0].y + p.y * n.row[1].y + p.z * n.row[2].y,
            p.x * n.row[0].z + p.y * n.row[1].z + p.z * n.row[2].z};
}

}  // namespace

void CPB_Context3d::TransformLights(CPB_Matrix3d* matrix)
{
    if (!matrix)
        return;
    // Each row (and the translation component of its index) divided by the row's length.
    const float* m = matrix->m;
    float len[3];
    for (int r = 0; r < 3; ++r) {
        const float l2 = m[3 * r] * m[3 * r] + m[3 * r + 1] * m[3 * r + 1] + m[3 * r + 2] * m[3 * r + 2];
        len[r] = l2 > 0.0f ? 1.0f / PB_RSqrt(l2) : 0.0f;
    }
    auto div = [&](float v, int k) { return len[k] != 0.0f ? v / len[k] : 0.0f; };
    LightFrame n;
    for (int r = 0; r < 3; ++r)
        n.row[r] = {div(m[3 * r], r), div(m[3 * r + 1], r), div(m[3 * r + 2], r)};
    n.t = {div(m[9], 0), div(m[10], 1), div(m[11], 2)};
    n.lengths = {len[0], len[1], len[2]};
    ApplyLightTransform(n);
}

void CPB_Context3d::TransformLights(float* m)
{
    if (!m)
        return;
    // Each of the first three columns (entries 0, 4, 8; 1, 5, 9; 2, 6, 10), and translation entry
    // 12 + c, divided by the column's length.
    float len[3];
    for (int c = 0; c < 3; ++c) {
        const float l2 = m[c] * m[c] + m[4 + c] * m[4 + c] + m[8 + c] * m[8 + c];
        len[c] = l2 > 0.0f ? 1.0f / PB_RSqrt(l2) : 0.0f;
    }
    auto div = [&](float v, int k) { return len[k] != 0.0f ? v / len[k] : 0.0f; };
    LightFrame n;
    for (int r = 0; r < 3; ++r)
        n.row[r] = {div(m[4 * r], 0), div(m[4 * r + 1], 1), div(m[4 * r + 2], 2)};
    n.t = {div(m[12], 0), div(m[13], 1), div(m[14], 2)};
    n.lengths = {len[0], len[1], len[2]};
    ApplyLightTransform(n);
}

void CPB_Context3d::ApplyLightTransform(const LightFrame& n)
{
    const float* len = &n.lengths.x;
    mScaleLengths = n.lengths;
    mScaleRecips = {len[0] != 0.0f ? 1.0f / len[0] : 0.0f, len[1] != 0.0f ? 1.0f / len[1] : 0.0f,
                    len[2] != 0.0f ? 1.0f / len[2] : 0.0f};
    mNonUniformScale = std::fabs(len[1] - len[0]) > 0.001f || std::fabs(len[2] - len[0]) > 0.001f;
    for (int i = 0; i < mLights.Count(); ++i) {
        CPB_Light3d& l = mLights[i];
        l.transformedDirection = Unit(Rotate(n, l.direction));
        if (l.type == CPB_Light3d::kPoint || l.type == CPB_Light3d::kSpot) {
            const CPB_Point3d p = Rotate(n, l.position);
            l.transformedPosition = {p.x + n.t.x, p.y + n.t.y, p.z + n.t.z};
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Material and fog state

void CPB_Context3d::ComputeBaseColor()
{
    mBaseColor = {mAmbientLight.x * mAmbientColor.x + mEmissiveColor.x,
                  mAmbientLight.y * mAmbientColor.y + mEmissiveColor.y,
                  mAmbientLight.z * mAmbientColor.z + mEmissiveColor.z};
}

void CPB_Context3d::SetAmbientLight(CPB_Point3d colour)
{
    mAmbientLight = colour;
    ComputeBaseColor();
}

void CPB_Context3d::SetAmbientColor(CPB_Point3d colour)
{
    mAmbientColor = colour;
    ComputeBaseColor();
}

void CPB_Context3d::SetEmissiveColor(CPB_Point3d colour)
{
    mEmissiveColor = colour;
    ComputeBaseColor();
}

void CPB_Context3d::SetDiffuseColor(CPB_Point3d colour)
{
    mDiffuseColor = colour;
}

void CPB_Context3d::SetSpecularColor(CPB_Point3d colour)
{
    mSpecularColor = colour;
}

void CPB_Context3d::SetSpecularParams(float exponent, float strength)
{
    mSpecularExponent = exponent;
    mSpecularStrength = strength;
}

void CPB_Context3d::SetTwoSidedLighting(unsigned char on)
{
    mTwoSided = on;
}

void CPB_Context3d::SetFogType(EFog type)
{
    mFogType = type;
}

void CPB_Context3d::SetFogEnabled(unsigned char on)
{
    mFogEnabled = on;
}

void CPB_Context3d::SetFogColor(CPB_Point3d colour)
{
    mFogColor = {Top(colour.x), Top(colour.y), Top(colour.z)};
}

void CPB_Context3d::SetFogScatter(CPB_Point3d scatter)
{
    mFogScatter = scatter;
}

void CPB_Context3d::SetFogAmount(float amount)
{
    mFogAmount = amount;
}

void CPB_Context3d::SetFogRange(float start, float end)
{
    mFogStart = start;
    mFogReciprocalRange = end != start ? 1.0f / (end - start) : 0.0f;
}

// ---------------------------------------------------------------------------------------------
// The lighting models

CPB_Point3d CPB_Context3d::LightingNormal(CPB_Point3d n) const
{
    if (!mNonUniformScale)
        return n;
    return Unit(CPB_Point3d{n.x * mScaleLengths.x, n.y * mScaleLengths.y, n.z * mScaleLengths.z});
}

bool CPB_Context3d::SpecularOn() const
{
    return mSpecularStrength != 0.0f &&
           (mSpecularColor.x != 0.0f || mSpecularColor.y != 0.0f || mSpecularColor.z != 0.0f);
}

float CPB_Context3d::Highlight(const CPB_Point3d& n, const CPB_Point3d& L, float nl) const
{
    // e / (x - x e + e) stands for e^x (x the exponent), e the reflected light along the view.
    const CPB_Point3d r{L.x - 2.0f * nl * n.x, L.y - 2.0f * nl * n.y, L.z - 2.0f * nl * n.z};
    const float e = Dot(r, mViewDirection);
    const float q = mSpecularExponent - e * mSpecularExponent + e;
    return e > 0.0f && q > 0.0f ? e * mSpecularStrength / q : 0.0f;
}

void CPB_Context3d::SumLights(unsigned int vertex, CPB_Point3d n, CPB_Point3d& diffuse, CPB_Point3d& specular)
{
    n = LightingNormal(n);
    const bool withSpecular = SpecularOn();
    diffuse = {0.0f, 0.0f, 0.0f};
    specular = mBaseColor;
    const CPB_Point3d* position = Entry(mVertices, mVertexStride, vertex);
    for (int i = 0; i < mLights.Count(); ++i) {
        const CPB_Light3d& l = mLights[i];
        if (l.off)
            continue;
        CPB_Point3d L = l.transformedDirection;
        float w = 1.0f;
        if (l.type == CPB_Light3d::kPoint || l.type == CPB_Light3d::kSpot) {
            if (!position || vertex >= mVertexCount)
                continue;
            const CPB_Point3d p{position->x * mScaleRecips.x, position->y * mScaleRecips.y,
                                position->z * mScaleRecips.z};
            l.EvaluateSpotVector(L, w, p);
        }
        if (!(w > 0.0f))
            continue;
        const float nl = Dot(n, L);
        const float d = mTwoSided && nl < 0.0f ? -nl : nl;
        if (!(d > 0.0f))
            continue;
        diffuse.x += w * d * l.diffuse.x;
        diffuse.y += w * d * l.diffuse.y;
        diffuse.z += w * d * l.diffuse.z;
        if (!withSpecular)
            continue;
        const float k = Highlight(n, L, nl) * w;
        specular.x += k * l.specular.x * mSpecularColor.x;
        specular.y += k * l.specular.y * mSpecularColor.y;
        specular.z += k * l.specular.z * mSpecularColor.z;
    }
}

void CPB_Context3d::ColorLight(CPB_Point3d& out, unsigned int vertex, CPB_Point3d const* normal,
                               CPB_Point3d const* colour)
{
    CPB_Point3d D{0.0f, 0.0f, 0.0f}, S = mBaseColor;
    if (normal)
        SumLights(vertex, *normal, D, S);
    const CPB_Point3d K = colour ? *colour : mDiffuseColor;
    const bool half = mRenderMode == kRenderTextureLit;
    auto channel = [half](float d, float k, float s) {
        const float dk = d * k;
        const float v = half ? 0.5f * s + (dk < 1.0f ? 0.5f * dk : 0.5f) : dk + s;
        return Clamp(v, kMinLevel, kMaxLevel);
    };
    out = {channel(D.x, K.x, S.x), channel(D.y, K.y, S.y), channel(D.z, K.z, S.z)};
    if (!mFogEnabled || !mProjected || vertex >= mVertexCount)
        return;
    const float t = mProjected[vertex].z * mNearReciprocal;
    if (!(t > 0.0f))
        return;
    const float depth = mZClipped ? t : 1.0f / t;
    CPB_Point3d fog = mFogColor;
    float kept;
    if (mFogType == kFogDefault) {
        const float v = (depth - mFogStart) * mFogReciprocalRange;
        kept = v <= 0.0f ? 1.0f : v < 1.0f ? 1.0f - v : 0.0f;
        if (half)
            fog = {0.5f + 0.5f * fog.x, 0.5f + 0.5f * fog.y, 0.5f + 0.5f * fog.z};
    } else {
        const float u = mFogAmount / depth;
        if (!(u < 1.0f))
            return;
        kept = u > 0.0f ? u : 0.0f;
    }
    out = {fog.x + (out.x - fog.x) * kept, fog.y + (out.y - fog.y) * kept, fog.z + (out.z - fog.z) * kept};
}

uint32_t CPB_Context3d::ColorLight(unsigned int vertex, CPB_Point3d const* normal, CPB_Color3d const* colour)
{
    CPB_Point3d D{0.0f, 0.0f, 0.0f}, S = mBaseColor;
    if (normal)
        SumLights(vertex, *normal, D, S);
    if (mRenderMode == kRenderTextureLit)
        return 0;
    const CPB_Color3d K = colour ? *colour : CPB_Color3d{128, 128, 128};
    auto channel = [](int32_t k, float d, float s) -> uint32_t {
        const float v = float(k) * d + 256.0f * s + 0.5f;
        return !(v > 0.0f) ? 0u : v >= 255.0f ? 255u : uint32_t(v);
    };
    return channel(K.red, D.x, S.x) << 16 | channel(K.green, D.y, S.y) << 8 | channel(K.blue, D.z, S.z);
}

float CPB_Context3d::ColorLight(unsigned int, CPB_Point3d const* normal)
{
    float a = mBaseColor.x, s = 0.0f;
    if (normal) {
        const CPB_Point3d n = LightingNormal(*normal);
        const bool withSpecular = SpecularOn();
        for (int i = 0; i < mLights.Count(); ++i) {
            const CPB_Light3d& l = mLights[i];
            if (l.type > 3)
                continue;
            // Every light counts as directional here, on or off.
            const CPB_Point3d& L = l.transformedDirection;
            const float nl = Dot(n, L);
            const float d = mTwoSided && nl < 0.0f ? -nl : nl;
            if (!(d > 0.0f))
                continue;
            a += d * l.diffuse.x;
            if (!withSpecular)
                continue;
            s += Highlight(n, L, nl) * l.specular.x * mSpecularColor.x;
        }
    }
    a = a >= 1.0f ? 0.5f : a * 0.5f;
    return Clamp(a + s, kMinIntensity, kMaxLevel);
}

// ---------------------------------------------------------------------------------------------
// Light cache and the lighting procedures

void CPB_Context3d::SetLightCache(ELightCache mode)
{
    mLightCache = mode;
    switch (mode) {
        case kLightCacheStrict:
            mLightColorProc = PB_LightVerticesStrict;
            mLightIntensityProc = PB_LightVerticesVertexI;
            break;
        case kLightCacheVertex:
            mLightColorProc = PB_LightVerticesVertex;
            mLightIntensityProc = PB_LightVerticesVertexI;
            break;
        case kLightCacheNone:
            mLightColorProc = PB_LightVerticesNone;
            mLightIntensityProc = PB_LightVerticesNoneI;
            break;
        case kLightCacheNULL:
            mLightColorProc = PB_LightVerticesNULL;
            mLightIntensityProc = PB_LightVerticesNULLI;
            break;
        default:
            mLightColorProc = PB_LightVerticesAlways;
            mLightIntensityProc = PB_LightVerticesAlwaysI;
            break;
    }
}

void CPB_Context3d::ClearLightCache()
{
    if (!mIntensities || !mCache->mZ)
        return;
    const uint32_t n =
        mVertexCount < uint32_t(mCache->mZ->Count()) ? mVertexCount : uint32_t(mCache->mZ->Count());
    for (uint32_t i = 0; i < n; ++i)
        mIntensities[i] = kNotLit;
}

namespace {

// One listed vertex: its vertex index v, normal index m (the normal-index array's entry at the
// same position, else v), normal and colour. Entries beyond the work arrays are skipped.
struct LitVertex {
    unsigned v, m;
    const CPB_Point3d* normal;
    const CPB_Point3d* colour;
};

template <class Fn>
void ForEachListed(CPB_Context3d* c, const unsigned* indices, unsigned count, CPB_Point3d* colour, Fn&& fn)
{
    if (!c || !c->mIntensities || !c->mLitColors || !c->mCache->mZ || !c->mCache->mX3)
        return;
    const unsigned limit = unsigned(
        c->mCache->mZ->Count() < c->mCache->mX3->Count() ? c->mCache->mZ->Count() : c->mCache->mX3->Count());
    const CPB_Point3d* passed = colour ? colour : &c->mDiffuseColor;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned v = indices ? indices[i] : i;
        const unsigned m = c->mNormalIndices ? c->mNormalIndices[i] : v;
        if (m >= limit || v >= limit)
            continue;
        const CPB_Point3d* normal = m < c->mNormalCount ? Entry(c->mNormals, c->mNormalStride, m) : nullptr;
        const CPB_Point3d* own = c->mColors && v < c->mColorCount ? c->mColors + v : passed;
        fn(LitVertex{v, m, normal, own});
    }
}

}  // namespace

void PB_LightVerticesAlways(CPB_Context3d* c, const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    ForEachListed(c, indices, count, colour,
                  [c](const LitVertex& p) { c->ColorLight(c->mLitColors[p.m], p.v, p.normal, p.colour); });
}

void PB_LightVerticesVertex(CPB_Context3d* c, const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    ForEachListed(c, indices, count, colour, [c](const LitVertex& p) {
        if (c->mIntensities[p.m] != kNotLit)
            return;
        c->mIntensities[p.m] = 0.0f;
        c->ColorLight(c->mLitColors[p.m], p.v, p.normal, p.colour);
    });
}

void PB_LightVerticesStrict(CPB_Context3d* c, const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    const bool colourArray = c && c->mColors;
    ForEachListed(c, indices, count, colour, [c, colour, colourArray](const LitVertex& p) {
        // The colour a normal was lit with is its cache key: a change relights it.
        const CPB_Point3d* k = colour ? colour : p.colour;
        const float key = colour && colourArray ? 0.0f : k->x + 64.0f * k->y + 4096.0f * k->z;
        if (c->mIntensities[p.m] == key)
            return;
        c->mIntensities[p.m] = key;
        c->ColorLight(c->mLitColors[p.m], p.v, p.normal, p.colour);
    });
}

void PB_LightVerticesNone(CPB_Context3d* c, const unsigned* indices, unsigned count, CPB_Point3d* colour)
{
    ForEachListed(c, indices, count, colour, [c](const LitVertex& p) { c->mLitColors[p.m] = *p.colour; });
}

void PB_LightVerticesNULL(CPB_Context3d*, const unsigned*, unsigned, CPB_Point3d*) {}

void PB_LightVerticesAlwaysI(CPB_Context3d* c, const unsigned* indices, unsigned count)
{
    ForEachListed(c, indices, count, nullptr,
                  [c](const LitVertex& p) { c->mIntensities[p.m] = c->ColorLight(p.v, p.normal); });
}

void PB_LightVerticesVertexI(CPB_Context3d* c, const unsigned* indices, unsigned count)
{
    ForEachListed(c, indices, count, nullptr, [c](const LitVertex& p) {
        if (c->mIntensities[p.m] == kNotLit)
            c->mIntensities[p.m] = c->ColorLight(p.v, p.normal);
    });
}

void PB_LightVerticesNoneI(CPB_Context3d* c, const unsigned* indices, unsigned count)
{
    ForEachListed(c, indices, count, nullptr, [c](const LitVertex& p) { c->mIntensities[p.m] = 0.5f; });
}

void PB_LightVerticesNULLI(CPB_Context3d*, const unsigned*, unsigned) {}
