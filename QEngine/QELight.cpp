/*
 * Computes what a light adds to a surface point, renders its shadow depth map, and reads and
 * writes its scene file block. LightContribution is the centre of the shading: it takes the colour
 * from the animated channels, weakens it by distance, cone and surface angle, and asks
 * WorldShadowStrength for the shadow last. SetDepthMap and mShadowMatrix supply what the depth map
 * lookup uses; without a map that lookup treats points as lit. The reader and writer of the file
 * block share kLightKeys and LightField, so a key is described once for both directions.
 */
#include "QEngine/QELight.h"

#include "Base/BFile.h"
#include "Base/BMatrix.h"
#include "Base/BMemory.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEChannelsBlockCommands.h"
#include "QEngine/QECollide.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHidLineResolver.h"
#include "QEngine/QEMtlBlockCommands.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEScene.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace {
// Makes the light for the object factory. An allocation failure gives null instead of an
// exception, so whoever creates a light has to test the result.
QESceneObject* CreateLight(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    return new (std::nothrow) QELight(id, scene, handler);
}

// One colour channel: its localised-name slot, internal name and code.
struct ColourChannel {
    int slot;
    const char* internalName;
    int code;
};

const ColourChannel kRed = {51, "RED", 23};
const ColourChannel kGreen = {52, "GREEN", 24};
const ColourChannel kBlue = {53, "BLUE", 25};
const ColourChannel kIntensity = {54, "INTENSITY", 29};

// Writes the channel's value to out, or the light's own field when all three lookups fail. A null
// out is skipped, which lets callers of GetLightColor ask for only some components.
void ReadColour(QELight* light, const ColourChannel& which, float field, float* out)
{
    if (out == nullptr)
        return;
    QEParm* parm = light->FindParmByName(gStrArray[which.slot]);
    if (parm == nullptr)
        parm = light->FindParmByInternalName(which.internalName);
    if (parm == nullptr)
        parm = light->FindParmByCode(which.code);
    *out = parm != nullptr ? parm->GetValue() : field;
}
}  // namespace

// Copies the full size of mImageCoefficients, so the caller's array must have at least as many
// rows of three. Null leaves the present coefficients alone.
void QELight::SetImageCoefficients(float (*coefficients)[3])
{
    if (coefficients != nullptr)
        std::memcpy(mImageCoefficients, coefficients, sizeof mImageCoefficients);
}

// With these defaults distance attenuation is off, because mAttenEnd is 0, and the spot cone
// reaches from cosine 1 down to cosine 0. mDepthMapSize is the resolution to ask of the renderer,
// while mDepthMapSide is the side of the map actually held, 0 until SetDepthMap.
QELight::QELight(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEActor3D(id, scene, handler),
      mLightType(kInfinite),
      mRed(1.0f),
      mGreen(1.0f),
      mBlue(1.0f),
      mIntensity(1.0f),
      mFalloffStart(1.0f),
      mFalloffEnd(0.0f),
      mAttenStart(0.0f),
      mAttenEnd(0.0f),
      mDepthMapStrength(1.0f),
      mDepthMapSize(256),
      mDoShadow(1),
      mRayTraceShadows(0),
      mAtmosphereStrength(0.0f),
      mDoAmbientOc(0),
      mAmbientOcStrength(0.7f),
      mAttenType(0),
      mDepthMapSide(0),
      mImageCoefficients{},
      mImageCoefficientsStale(1)
{
    MAT_Identity(mShadowMatrix);
}

QELight::~QELight() = default;

void QELight::GetLightColor(float* red, float* green, float* blue, float* intensity)
{
    ReadColour(this, kRed, mRed, red);
    ReadColour(this, kGreen, mGreen, green);
    ReadColour(this, kBlue, mBlue, blue);
    ReadColour(this, kIntensity, mIntensity, intensity);
}

bool QELight::WantsShadow() const
{
    return mDoShadow != 0 && mRenderAttrs != nullptr && mRenderAttrs->depthMapShadows != 0;
}

// Takes the cosine of the angle off the light's axis, so mFalloffStart is the inner edge and
// normally the larger value. Between the edges the ramp is cubed: with start 1 and end 0, cosine
// 0.5 gives 0.125. If the edges are equal or swapped, one of the two early returns answers first
// and the division is never reached.
float QELight::SpotFactor(float cosine) const
{
    if (cosine <= mFalloffEnd)
        return 0.0f;
    if (cosine >= mFalloffStart)
        return 1.0f;
    const float ramp = (cosine - mFalloffEnd) / (mFalloffStart - mFalloffEnd);
    return ramp * ramp * ramp;
}

// Linear fade from 1 at mAttenStart to 0 at mAttenEnd: with 2 and 6, distance 3 gives 0.75. An end
// of 0, or one before the start, means no attenuation. Equal start and end give a hard cut, and
// the two tests before the last line then cover both sides, so the division by zero cannot occur.
float QELight::AttenuationFactor(float distance) const
{
    if (mAttenEnd == 0.0f || mAttenEnd < mAttenStart)
        return 1.0f;
    if (distance > mAttenEnd)
        return 0.0f;
    if (distance <= mAttenStart)
        return 1.0f;
    return 1.0f - (distance - mAttenStart) / (mAttenEnd - mAttenStart);
}

namespace {
// Keeps a surface from shadowing itself through the depth map's rounding (world units).
constexpr float kDepthBias = 0.001f;

// Matrices here act on row vectors: row 2 of a light's world matrix is its axis, pointing from the
// scene towards the light, and row 3 is its position.
VERTEX Row(const float m[4][4], int r)
{
    return VERTEX{m[r][0], m[r][1], m[r][2]};
}
float QELightDot(const VERTEX& a, const VERTEX& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
VERTEX Minus(const VERTEX& a, const VERTEX& b)
{
    return VERTEX{a.x - b.x, a.y - b.y, a.z - b.z};
}
VERTEX QELightUnit(const VERTEX& v)
{
    const float length = std::sqrt(QELightDot(v, v));
    // A zero vector comes back unchanged instead of being divided by zero.
    return length > 0.0f ? VERTEX{v.x / length, v.y / length, v.z / length} : v;
}
}  // namespace

// The share of light that reaches the point, 1 being unshadowed. While gShadowCollide is set it
// answers alone and the depth map is not consulted.
float QELight::WorldShadowStrength(VERTEX* point)
{
    if (point == nullptr)
        return 1.0f;
    if (gShadowCollide != nullptr)
        return gShadowCollide->GetShadowedStrength(this, point);
    return DepthMapShadowStrength(*point);
}

// Projects the point through mShadowMatrix to map texels and compares its depth with the stored
// one. Points the map cannot judge, such as those outside it, count as lit. A point at depth 5
// over a stored 4 with strength 0.7 keeps 0.3 of the light.
float QELight::DepthMapShadowStrength(const VERTEX& p) const
{
    if (mDepthMap.empty())
        return 1.0f;
    const float(*m)[4] = mShadowMatrix;
    const float x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0];
    const float y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1];
    const float w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
    if (!(w != 0.0f))
        return 1.0f;
    const float px = x / w, py = y / w, side = static_cast<float>(mDepthMapSide);
    if (!(px >= 0.0f && py >= 0.0f && px < side && py < side))  // NaN fails too
        return 1.0f;
    // Depth is measured along the axis away from the light, hence the minus sign. An infinite
    // light has no meaningful position, so a depth of zero or less rules a point out only for the
    // other lights.
    const float depth = -QELightDot(Minus(p, Row(mWorldMatrix, 3)), QELightUnit(Row(mWorldMatrix, 2)));
    if (!IsInfinite() && depth <= 0.0f)
        return 1.0f;
    // The range test above keeps both truncated coordinates below mDepthMapSide, so the index
    // stays inside the map, which is stored row by row.
    const size_t texel =
        static_cast<size_t>(py) * static_cast<size_t>(mDepthMapSide) + static_cast<size_t>(px);
    return depth > mDepthMap[texel] + kDepthBias ? 1.0f - mDepthMapStrength : 1.0f;
}

void QELight::LightContribution(VERTEX* point, const VERTEX& normal, float* red, float* green, float* blue)
{
    float out[3] = {0.0f, 0.0f, 0.0f};
    if (point != nullptr && IsLightOn()) {
        float r = 0, g = 0, b = 0, intensity = 0;
        GetLightColor(&r, &g, &b, &intensity);
        const VERTEX axis = QELightUnit(Row(mWorldMatrix, 2));
        VERTEX toLight = axis;
        float factor = intensity;
        if (!IsInfinite()) {
            const VERTEX d = Minus(Row(mWorldMatrix, 3), *point);
            const float distance = std::sqrt(QELightDot(d, d));
            // A point exactly at the light gets a zero direction, which makes the cosine 0 and the
            // contribution nothing.
            toLight =
                distance > 0.0f ? VERTEX{d.x / distance, d.y / distance, d.z / distance} : VERTEX{0, 0, 0};
            factor *= AttenuationFactor(distance);
            if (mLightType == kSpot)
                factor *= SpotFactor(QELightDot(toLight, axis));
        }
        const float cosine = QELightDot(normal, toLight);
        factor = cosine > 0.0f ? factor * cosine : 0.0f;
        // The shadow lookup comes last so that faces turned away or out of reach do not pay for
        // it.
        if (factor > 0.0f && mDoShadow != 0)
            factor *= WorldShadowStrength(point);
        out[0] = r * factor;
        out[1] = g * factor;
        out[2] = b * factor;
    }
    if (red != nullptr)
        *red = out[0];
    if (green != nullptr)
        *green = out[1];
    if (blue != nullptr)
        *blue = out[2];
}

// Copies size times size depths, row by row, so the caller keeps its buffer. Invalid arguments
// return false and leave the earlier map in place. The side must change together with the map,
// because the lookup indexes with it.
bool QELight::SetDepthMap(const float* depths, int32_t size)
{
    if (depths == nullptr || size < 1)
        return false;
    const size_t count = static_cast<size_t>(size) * static_cast<size_t>(size);
    mDepthMap.assign(depths, depths + count);
    mDepthMapSide = size;
    return true;
}

void QELight::FreeDepthMap()
{
    // An empty map makes DepthMapShadowStrength return 1. Since clear alone keeps the capacity,
    // shrink_to_fit asks for the memory back.
    mDepthMap.clear();
    mDepthMap.shrink_to_fit();
    mDepthMapSide = 0;
}

void QELight::ILight()
{
    // The light's own material list holds its "Preview" material, as a prop's holds its own.
    mFlags |= kActorCustomMaterial;
    // The test keeps a repeated call from adding a second "Preview" material.
    if (FindMaterialByInternalName("Preview") == nullptr) {
        char name[] = "Preview";
        AddNewMaterialName(name);
    }
    mImageCoefficientsStale = 1;
}

// Gives the unit vector towards the light, the same axis LightContribution uses, in world space or
// turned by the scene's view matrix. Without a scene the world direction is returned even when
// camera space is asked for. The second normalising removes scale in the view matrix.
void QELight::GetLightDirection(float* x, float* y, float* z, int cameraSpace)
{
    float m[4][4];
    GetWorldMatrix(m);
    VERTEX d = QELightUnit(Row(m, 2));
    if (cameraSpace != 0 && mScene != nullptr) {
        // A direction: the rotation part of the scene's camera matrix only.
        const float(*c)[4] = mScene->mViewMatrix;
        d = QELightUnit(VERTEX{d.x * c[0][0] + d.y * c[1][0] + d.z * c[2][0],
                               d.x * c[0][1] + d.y * c[1][1] + d.z * c[2][1],
                               d.x * c[0][2] + d.y * c[1][2] + d.z * c[2][2]});
    }
    if (x != nullptr)
        *x = d.x;
    if (y != nullptr)
        *y = d.y;
    if (z != nullptr)
        *z = d.z;
}

// The scene's ambient occlusion settings apply when there is a scene; the constants here and in
// the two methods below serve a light without one.
float QELight::AoDist() const
{
    return mScene != nullptr ? mScene->mAODist : 0.058135f;
}

float QELight::AoBias() const
{
    return mScene != nullptr ? mScene->mAOBias : 0.0009f;
}

int32_t QELight::AoSamples() const
{
    return mScene != nullptr ? mScene->mAOSamples : 3;
}

// Renders the scene from the first depth camera among the light's children and returns 0, or -1
// when a requirement is missing or memory ran out. The early returns come before any shared state
// is changed, so they have nothing to restore.
int QELight::RenderDepthMap()
{
    if (!gHidLineResolver.rayRenderer || mScene == nullptr)
        return -1;
    QECamera* depthCamera = nullptr;
    // The child list counts from 1, so the last index is Count itself.
    for (int32_t i = 1; mChildList != nullptr && i <= mChildList->Count() && depthCamera == nullptr; ++i) {
        auto* camera = dynamic_cast<QECamera*>(mChildList->NthItem(i));
        if (camera != nullptr && camera->IsDepthCameraModel())
            depthCamera = camera;
    }
    if (depthCamera == nullptr)
        return -1;
    if (mScene->mQuenfelInterface == nullptr && mScene->InitQuenfelInterface() != 0)
        return -1;
    QEQuenfelInterface* bridge = mScene->mQuenfelInterface;
    if (bridge == nullptr)
        return -1;
    // The map is written by the renderer's file display; the buckets are not drawn.
    int (*savedProc)(void*) = bridge->mBucketDrawProc;
    void* savedData = bridge->mBucketDrawData;
    const bool savedDepth = gDoingDepthRender;
    const unsigned char savedFailed = gMemAllocFailed;
    const int savedCustom = gCustomRendered;
    bridge->SetBucketDrawCallback(KorvuQuenfelDontDrawProc, nullptr);
    bridge->SetShadowRender(true, this, mDepthMapSize);
    gDoingDepthRender = true;
    gCustomRendered = 1;
    // Cleared so that a set flag afterwards means this render failed. It must be read before the
    // caller's value is put back.
    gMemAllocFailed = 0;
    depthCamera->DrawCameraView(false);
    const bool failed = gMemAllocFailed != 0;
    gCustomRendered = savedCustom;
    gDoingDepthRender = savedDepth;
    gMemAllocFailed = savedFailed;
    bridge->SetShadowRender(false, nullptr, 512);
    bridge->SetBucketDrawCallback(savedProc, savedData);
    return failed ? -1 : 0;
}

namespace {
// One light key of the scene file, read into its field; a key without a readable number keeps
// the field's value.
struct LightKey {
    const char* keyword;
    enum Kind { kInt, kFlag, kFloat } kind;
};
const LightKey kLightKeys[] = {
    {"lightType", LightKey::kInt},        {"doShadow", LightKey::kFlag},
    {"depthMapShadows", LightKey::kFlag}, {"rayTraceShadows", LightKey::kFlag},
    {"depthMapSize", LightKey::kInt},     {"shadowBlurRadius", LightKey::kInt},
    {"shadowBiasMin", LightKey::kFloat},  {"shadowRaytraceSoftness", LightKey::kFloat},
    {"shadowSamples", LightKey::kInt},    {"atmosphereStrength", LightKey::kFloat},
    {"doAmbientOc", LightKey::kFlag},     {"ambientOcStrength", LightKey::kFloat},
    {"attenType", LightKey::kInt},
};

// Maps a keyword to the member that stores it. The light's own members are tested first, so they
// work without render attributes; the remaining keys then give null. A new key needs a branch here
// as well as a row in kLightKeys.
void* LightField(QELight* light, const std::string& k)
{
    QEActorRenderAttrs* r = light->mRenderAttrs;
    if (k == "lightType")
        return &light->mLightType;
    if (k == "doShadow")
        return &light->mDoShadow;
    if (k == "rayTraceShadows")
        return &light->mRayTraceShadows;
    if (k == "depthMapSize")
        return &light->mDepthMapSize;
    if (k == "atmosphereStrength")
        return &light->mAtmosphereStrength;
    if (k == "doAmbientOc")
        return &light->mDoAmbientOc;
    if (k == "ambientOcStrength")
        return &light->mAmbientOcStrength;
    if (k == "attenType")
        return &light->mAttenType;
    if (r == nullptr)
        return nullptr;
    if (k == "depthMapShadows")
        return &r->depthMapShadows;
    if (k == "shadowBlurRadius")
        return &r->shadowBlurRadius;
    if (k == "shadowBiasMin")
        return &r->shadowBiasMin;
    if (k == "shadowRaytraceSoftness")
        return &r->shadowRaytraceSoftness;
    if (k == "shadowSamples")
        return &r->shadowSamples;
    return nullptr;
}

// Handles each key of the light block; the keyword picks the row. The number is read even when
// there is no field for it, so the stream still moves past the value.
long lightBlockCmd_key(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    auto* light =
        parser != nullptr ? dynamic_cast<QELight*>(static_cast<QESceneObject*>(parser->GetData())) : nullptr;
    if (light == nullptr || file == nullptr || keyword == nullptr)
        return 0;
    for (const LightKey& key : kLightKeys) {
        if (std::strcmp(key.keyword, keyword) != 0)
            continue;
        void* field = LightField(light, keyword);
        if (key.kind == LightKey::kFloat) {
            float v = 0;
            if (file->getfloat(&v) && field != nullptr)
                *static_cast<float*>(field) = v;
        } else {
            int v = 0;
            if (file->getint(&v) && field != nullptr) {
                if (key.kind == LightKey::kFlag)
                    *static_cast<uint8_t*>(field) = v != 0 ? 1 : 0;
                else if (field == &light->mLightType && (v < QELight::kInfinite || v > QELight::kImageBased))
                    continue;  // no such type: the light keeps its own
                else
                    *static_cast<int32_t*>(field) = static_cast<int32_t>(v);
            }
        }
    }
    return 0;
}
}  // namespace

// Writes the keys in table order and stops with false at the first failed write, leaving the
// earlier lines in the file. Keys without a field are left out. Floats go out with %g, so
// 0.123456789 becomes 0.123457.
bool QEWriteLightKeys(BFile* file, const QELight* constLight)
{
    if (file == nullptr || constLight == nullptr)
        return false;
    // LightField takes a light it may modify; here its pointers are only read through.
    auto* light = const_cast<QELight*>(constLight);
    for (const LightKey& key : kLightKeys) {
        const void* field = LightField(light, key.keyword);
        if (field == nullptr)
            continue;
        bool ok = true;
        if (key.kind == LightKey::kFloat)
            ok = file->printf("\t%s %g\n", key.keyword, double(*static_cast<const float*>(field)));
        else if (key.kind == LightKey::kFlag)
            ok = file->printf("\t%s %d\n", key.keyword, *static_cast<const uint8_t*>(field) != 0 ? 1 : 0);
        else
            ok =
                file->printf("\t%s %d\n", key.keyword, static_cast<int>(*static_cast<const int32_t*>(field)));
        if (!ok)
            return false;
    }
    return true;
}

void RegisterLightObjects()
{
    QERegisterObjectCreator(QESceneObject::kLightID, CreateLight);
}

// Reads one light block into the given item, or else into the scene's light of that name, or else
// into a new light added to the scene. Returns the light's pointer as a number, or 0 when there is
// none.
long tovelDocCmd_lightBlock(BFile* file, QEParser* parser, char*, char* name, void* item)
{
    QEScene* scene = parser != nullptr ? parser->GetScene() : nullptr;
    if (file == nullptr || parser == nullptr)
        return 0;
    const char* itemName = name != nullptr && name[0] != '\0' ? name : "lightWithNoName";
    QEActor3D* light = static_cast<QEActor3D*>(item);
    if (light == nullptr && scene != nullptr) {
        QEActor3D* found = scene->GetActorByInternalName(itemName);
        // Reusing a light of the same name lets the block update it instead of adding a double. An
        // actor of that name that is not a light is left untouched and a new light is made.
        if (found != nullptr && found->IsLight()) {
            light = found;
        } else {
            light = dynamic_cast<QELight*>(
                QEScene::CreateObject(QESceneObject::kLightID, scene, scene->mHandler));
            if (light != nullptr) {
                light->SetInternalName(itemName);
                light->SetName(itemName);
                scene->AddLightActor(light, 1);
            }
        }
    }
    if (light == nullptr) {
        // The block is skipped so that the outer parser continues after it instead of reading its
        // keys as its own.
        parser->IgnoreNextBlock(file);
        return 0;
    }
    QEParser sub;
    sub.SetOuter(parser);
    sub.SetScene(scene);
    sub.SetItemName(itemName);
    // Stored as QESceneObject because lightBlockCmd_key casts the void pointer back to that type.
    sub.SetData(static_cast<QESceneObject*>(light));
    sub.AddCommand("channels", actorBlockCmd_channelsBlock, 0);
    // Registering from the table means that a key QEWriteLightKeys can write is also accepted
    // here.
    for (const LightKey& key : kLightKeys)
        sub.AddCommand(key.keyword, lightBlockCmd_key, 0);
    addMaterialBlockCommands(&sub, true);
    sub.ParseAsciiStream(file);
    return reinterpret_cast<long>(light);
}
