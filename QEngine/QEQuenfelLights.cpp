// The scene's lights as renderer light sources: shader, colour, placement, cone, attenuation,
// shadow technique and ambient occlusion; the link of a light's channels with its graph's light
// node; the shadow-render switch and the shadow-map files of depth-map shadows.
#include "Base/BDynamicArray.h"
#include "Base/BKorvuPath.h"
#include "Base/BMath.h"
#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "PlatformBasics/PB_Core/PB_File.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHidLineResolver.h"
#include "QEngine/QELight.h"
#include "QEngine/QELightParms.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderNode.h"
#include "QEngine/QEQuenfelShaderNodeParm.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEQuenfelStdShaderNodes.h"
#include "QEngine/QEScene.h"
#include "raytrace/QR_Lights.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_Units.h"
#include "raytrace/QR_World.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char* const kQEQuenfelLightsSrc = "QEngine/QEQuenfelLights.cpp";

// A light channel found as QELight::GetLightColor finds it: localised name, internal name, code.
QEParm* LightChannel(QELight* light, int slot, const char* internalName, int code)
{
    QEParm* parm = light->FindParmByName(gStrArray[slot]);
    if (parm == nullptr)
        parm = light->FindParmByInternalName(internalName);
    if (parm == nullptr)
        parm = light->FindParmByCode(code);
    return parm;
}
QEParm* IntensityChannel(QELight* l)
{
    return LightChannel(l, 54, "INTENSITY", 29);
}

// The light's channel of a kind, null when it has none.
QEParm* ChannelOfKind(QELight* light, QESceneObject::ID kind)
{
    BDynamicArray<QESceneObject*>* list = light->GetParmList();
    for (int32_t i = 1; list != nullptr && i <= list->Count(); ++i) {
        QESceneObject* item = list->NthItem(i);
        if (item != nullptr && item->GetType() == kind)
            return static_cast<QEParm*>(item);
    }
    return nullptr;
}

bool FileThere(const char* path)
{
    struct stat info;
    return path != nullptr && path[0] != '\0' && stat(path, &info) == 0;
}

// The light's material for its light shader: its own first material, or its "Preview" one.
MEMaterial* LightMaterial(QELight* light)
{
    MEMaterial* material = light->mMaterials != nullptr ? light->mMaterials : light->GetMaterialPtr();
    if (material == nullptr || std::strcmp(material->mInternalName.c_str(), "Preview") != 0)
        if (MEMaterial* preview = light->FindMaterialByInternalName("Preview"))
            material = preview;
    return material;
}

void Through(const float m[4][4], float x, float y, float z, float out[3])
{
    for (int c = 0; c < 3; ++c)
        out[c] = x * m[0][c] + y * m[1][c] + z * m[2][c] + m[3][c];
}
// The renderer tree of the light's graph, made for this render; null (and the assertion hook told)
// without material or without a tree.
QR_shaderTree* LightShaderTree(QEQuenfelInterface* bridge, QELight* light)
{
    QR_shaderTree* lightTree = nullptr;
    MEMaterial* material = LightMaterial(light);
    if (material != nullptr) {
        bridge->UpdateMaterial(material, true, light);
        auto* graph = static_cast<QEQuenfelShaderTree*>(material->mShaderTree);
        if (graph == nullptr || graph->mRendererTree == nullptr || graph->mRendererTree->numNodes < 1)
            PB_CallAssert_(kQEQuenfelLightsSrc, __LINE__);
        else
            lightTree = graph->mRendererTree;
    } else {
        // Without material: the channel colour and intensity, no light shader.
        PB_CallAssert_(kQEQuenfelLightsSrc, __LINE__);
    }
    return lightTree;
}

// A distant light's placement: far out along its direction, aimed one unit back toward the
// origin, with a quarter-turn cone.
void PlaceDistantLight(const float dir[3], bool rayTraced, float from[3], float to[3], float& cone,
                       float& penumbra, float& softness)
{
    for (int c = 0; c < 3; ++c)
        from[c] = dir[c] * 1032000.0f;
    const float length = std::sqrt(from[0] * from[0] + from[1] * from[1] + from[2] * from[2]);
    for (int c = 0; c < 3; ++c)
        to[c] = length > 0 ? from[c] - from[c] / length : from[c];
    cone = kMathPiF / 2.0f;
    penumbra = 0.08726646f / cone;
    if (rayTraced)
        softness *= 1000.0f;
}

// A spot or point light's placement from its world matrix, in renderer units; its cone and
// distance falloff from its channels, or its own values without them.
void PlaceLocalLight(QELight* light, const float wm[4][4], float from[3], float to[3], float& cone,
                     float& penumbra, bool& falloff, float& falloffStart, float& falloffEnd)
{
    Through(wm, 0, 0, 0, from);
    float ahead[3];
    Through(wm, 0, 0, -1, ahead);
    float axis[3] = {ahead[0] - from[0], ahead[1] - from[1], ahead[2] - from[2]};
    const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    for (int c = 0; c < 3; ++c) {
        from[c] *= kRendererUnits;
        to[c] = from[c] + (length > 0 ? axis[c] / length : 0.0f) * kRendererUnits;
    }
    // The channels hold full cone angles in degrees; the light stores the cosines of the halves.
    QEParm* startAngle = ChannelOfKind(light, QELightFalloffStartParm::kID);
    QEParm* endAngle = ChannelOfKind(light, QELightFalloffEndParm::kID);
    const float startCos =
        startAngle != nullptr ? QELightFalloffCosine(startAngle->GetValue()) : light->mFalloffStart;
    const float endCos =
        endAngle != nullptr ? QELightFalloffCosine(endAngle->GetValue()) : light->mFalloffEnd;
    cone = std::acos(std::fmin(std::fmax(endCos, -1.0f), 1.0f));
    penumbra = cone - std::acos(std::fmin(std::fmax(startCos, -1.0f), 1.0f));
    if (cone != 0.0f)
        penumbra /= cone;
    QEParm* attenStart = ChannelOfKind(light, QELightAttenStartParm::kID);
    QEParm* attenEnd = ChannelOfKind(light, QELightAttenEndParm::kID);
    const float aStart = attenStart != nullptr ? attenStart->GetValue() : light->mAttenStart;
    const float aEnd = attenEnd != nullptr ? attenEnd->GetValue() : light->mAttenEnd;
    falloff = aEnd != 0.0f;
    falloffStart = aStart * kRendererUnits;
    falloffEnd = aEnd * kRendererUnits;
}

// The light source call's token and value pairs, up to 48.
struct LightParams {
    int n = 0;
    char* tokens[48] = {};
    void* values[48] = {};
    LightParams& Add(const char* token, const void* value)
    {
        if (n < 48) {
            tokens[n] = const_cast<char*>(token);
            values[n] = const_cast<void*>(value);
            ++n;
        }
        return *this;
    }
    LightParams& Append(const QEQuenfelRiParams& block)
    {
        for (int i = 0; i < block.n; ++i)
            Add(block.tokens[i], block.values[i]);
        return *this;
    }
};

}  // namespace

void QEQuenfelInterface::SetShadowRender(bool on, QELight* light, int mapSize)
{
    mShadowRender = on;
    mShadowLight = on ? light : nullptr;
    mShadowMapSize = mapSize > 0 ? mapSize : 512;
}

namespace {

// The light's shadow-map file of the current frame.
void ShadowMapOfFrame(QELight* light, char (&shadowMap)[kShadowMapPathSize])
{
    QEScene* current = QEScene::msCurrentScene;
    const int frame = current != nullptr && current->mMovie != nullptr
                          ? static_cast<int>(current->mMovie->GetCurrentFrame()) + 1
                          : 1;
    BKorvuPath scenePath(gCurrentScenePath);
    QECreateShadowMapFileName(&scenePath, light, frame, shadowMap);
}

// A spot or distant light casting depth-map shadows whose map file is not there (no frame path
// renders one): it traces its shadows for the frame instead of casting none.
bool TracesForMissingMap(QEQuenfelInterface& bridge, QELight* light, const char* shadowMap, bool cameraSpace)
{
    const QEActorRenderAttrs* attrs = light->mRenderAttrs;
    const bool hostShadows =
        !gDoingDepthRender && !gHidLineResolver.rayRenderer && gHidLineResolver.castShadows;
    return attrs != nullptr && attrs->depthMapShadows != 0 && light->mDoShadow != 0 && !cameraSpace &&
           !hostShadows && light->mLightType != QELight::kPoint &&
           bridge.QuenfelOptionsPtr()->EffectiveValues().doShadows && !FileThere(shadowMap);
}

// That light says so on the renderer's messages.
void SayTracedForMissingMap(QR_World* w, const char* shadowMap, const QELight* light)
{
    char text[kShadowMapPathSize + 160];
    std::snprintf(text, sizeof text,
                  "The shadow map \"%s\" of light \"%s\" is not there: its shadows are ray traced.",
                  shadowMap, light->GetInternalName());
    QR_RiErrorPrint(w, kRiFault, kRiWarning, text);
}

// The shadow block's softness before a distant light scales a traced one further: the map's blur
// radius, or ten times the ray-trace softness for traced shadows.
float ShadowSoftness(const QELight* light, const QEActorRenderAttrs& attrs, bool traceForMap)
{
    if (light->mRayTraceShadows != 0)
        return std::fmax(attrs.shadowRaytraceSoftness * 10.0f, 0.0f);
    const float blur = std::fmax(static_cast<float>(attrs.shadowBlurRadius), 0.0f);
    // A map traced for want of its file: its blur radius stands in for the traced softness and is
    // scaled as that one is. A distant light's blur of 2 becomes a radius of 0.019 radians: one
    // unit below what casts the shadow, its penumbra is as wide as 2 texels of a 256-texel map
    // spread over the 2 to 3 units of a figure.
    return traceForMap ? blur * 10.0f : blur;
}

}  // namespace

bool QEQuenfelInterface::TracesShadowsForMissingMap(QELight* light)
{
    if (light == nullptr || !light->IsLightOn())
        return false;
    char shadowMap[kShadowMapPathSize];
    ShadowMapOfFrame(light, shadowMap);
    return TracesForMissingMap(*this, light, shadowMap, false);
}

void QEQuenfelInterface::AddKorvuLight(QELight* light, bool, bool cameraSpace)
{
    if (light == nullptr || !light->IsLightOn() || mRenderWorld == nullptr)
        return;
    QR_World* w = mRenderWorld;
    const QEQuenfelRi& ri = *mRi;

    char shadowMap[kShadowMapPathSize];
    ShadowMapOfFrame(light, shadowMap);

    // The light shader tree of the light's graph.
    QR_shaderTree* lightTree = LightShaderTree(this, light);

    float red = 1, green = 1, blue = 1, intensity = 1;
    light->GetLightColor(&red, &green, &blue, &intensity);
    float colour[3] = {std::fmin(std::fmax(red, 0.0f), 1.0f), std::fmin(std::fmax(green, 0.0f), 1.0f),
                       std::fmin(std::fmax(blue, 0.0f), 1.0f)};
    if (lightTree != nullptr) {
        intensity = 1.0f;
        colour[0] = colour[1] = colour[2] = 1.0f;
    }

    float dir[3] = {0, 0, 1};
    light->GetLightDirection(&dir[0], &dir[1], &dir[2], cameraSpace ? 1 : 0);

    const QEActorRenderAttrs defaults;
    const QEActorRenderAttrs& attrs = light->mRenderAttrs != nullptr ? *light->mRenderAttrs : defaults;
    const bool hostShadows =
        !gDoingDepthRender && !gHidLineResolver.rayRenderer && gHidLineResolver.castShadows;
    const bool wantShadows = light->mDoShadow != 0 && !cameraSpace;
    const bool doShadows = QuenfelOptionsPtr()->EffectiveValues().doShadows;
    // A depth map is read from its file; a light whose map is not there traces its shadows for
    // this frame (the frame then has a ray accelerator) and says so.
    const bool depthMap = attrs.depthMapShadows != 0 && FileThere(shadowMap);
    const bool traceForMap = TracesForMissingMap(*this, light, shadowMap, cameraSpace);
    if (traceForMap)
        SayTracedForMissingMap(w, shadowMap, light);

    const bool rayTraced = light->mRayTraceShadows != 0 || traceForMap;
    float softness = ShadowSoftness(light, attrs, traceForMap);
    float bias = attrs.shadowBiasMin * 10.0f;
    int32_t samples = attrs.shadowSamples;
    float strength = light->mDepthMapStrength;
    if (QEParm* parm = ChannelOfKind(light, QEDepthMapStrengthParm::kID))
        strength = parm->GetValue();
    float atmosphere = light->mAtmosphereStrength, aoStrength = light->mAmbientOcStrength;
    float aoBias = light->AoBias() * kRendererUnits, aoDist = light->AoDist() * kRendererUnits;
    float aoSamples = static_cast<float>(light->AoSamples());
    const char* ao = light->mDoAmbientOc != 0 ? "on" : "off";
    int32_t attenType = light->mAttenType;
    QELight* hostData = light;

    const int type = light->mLightType;
    const bool distant = cameraSpace || type == QELight::kInfinite || type == QELight::kImageBased ||
                         (type != QELight::kSpot && type != QELight::kPoint);
    float wm[4][4];
    light->GetWorldMatrix(wm);
    float from[3], to[3], cone = 0, penumbra = 0, beam = 3.0f, parallel = 0;
    float falloffStart = 0, falloffEnd = 0;
    bool falloff = false;
    if (distant)
        PlaceDistantLight(dir, rayTraced, from, to, cone, penumbra, softness);
    else
        PlaceLocalLight(light, wm, from, to, cone, penumbra, falloff, falloffStart, falloffEnd);

    // The shadow block, where it applies.
    QEQuenfelRiParams shadow;
    if (distant || type == QELight::kSpot) {
        if (hostShadows && wantShadows)
            shadow.Add("shadowmap", "hostshadow")
                .Add("shadowsoftness", &softness)
                .Add("shadowbias", &bias)
                .Add("shadowstrength", &strength);
        else if (wantShadows && doShadows && depthMap)
            shadow.Add("shadowmap", shadowMap)
                .Add("shadowsoftness", &softness)
                .Add("shadowbias", &bias)
                .Add("shadowstrength", &strength);
        else if (wantShadows && doShadows && rayTraced)
            shadow.Add("shadowmap", "raytraced")
                .Add("shadowsoftness", &softness)
                .Add("shadowbias", &bias)
                .Add("shadowstrength", &strength)
                .Add("shadowsamples", &samples);
    } else if (light->mDoShadow != 0 && (hostShadows || doShadows)) {
        shadow.Add("shadowmap", "raytraced")
            .Add("shadowstrength", &strength)
            .Add("shadowbias", &bias)
            .Add("shadowsoftness", &softness)
            .Add("shadowsamples", &samples);
    }

    // Up to 36 pairs (an image light with its coefficients and a shadow block).
    LightParams p;
    static const char* const kCo[9] = {"co0", "co1", "co2", "co3", "co4", "co5", "co6", "co7", "co8"};
    const auto addAo = [&] {
        p.Add("ao", ao)
            .Add("ao_strength", &aoStrength)
            .Add("ao_bias", &aoBias)
            .Add("ao_max_dist", &aoDist)
            .Add("ao_samples", &aoSamples);
    };
    const char* shader = "uberlight";
    if (type == QELight::kImageBased) {
        shader = "imagelight";
        p.Add("intensity", &intensity).Add("lightcolor", colour).Add("from", from).Add("to", to);
        p.Append(shadow).Add("hostdata", &hostData).Add("atmosphere", &atmosphere);
        for (int i = 0; i < 9; ++i)
            p.Add(kCo[i], light->mImageCoefficients[i]);
        addAo();
    } else if (distant) {
        p.Add("intensity", &intensity).Add("lightcolor", colour).Add("from", from).Add("to", to);
        p.Add("coneangle", &cone).Add("penumbrablur", &penumbra);
        p.Append(shadow).Add("hostdata", &hostData).Add("lighttype", "spot").Add("parallelrays", &parallel);
        p.Add("atmosphere", &atmosphere);
        addAo();
    } else if (type == QELight::kSpot) {
        p.Add("coneangle", &cone).Add("penumbrablur", &penumbra).Add("beamdistribution", &beam);
        p.Add("lightcolor", colour).Add("intensity", &intensity).Add("from", from).Add("to", to);
        p.Append(shadow).Add("hostdata", &hostData).Add("lighttype", "spot").Add("parallelrays", &parallel);
        if (falloff)
            p.Add("falloffend", &falloffEnd).Add("falloffstart", &falloffStart);
        p.Add("atmosphere", &atmosphere);
        addAo();
        p.Add("attentype", &attenType);
    } else {
        p.Add("lightcolor", colour).Add("intensity", &intensity).Add("from", from).Add("hostdata", &hostData);
        p.Append(shadow).Add("lighttype", "point");
        if (falloff)
            p.Add("falloffend", &falloffEnd).Add("falloffstart", &falloffStart);
        p.Add("atmosphere", &atmosphere);
        addAo();
        p.Add("attentype", &attenType);
    }
    ri.RiLightSourceV(w, shader, p.n, p.tokens, p.values);

    // The graph's tree shades the record just made; the material keeps owning its nodes.
    if (lightTree != nullptr && w->lightCount > 0 && w->lights != nullptr) {
        QR_shaderTree& tree = w->lights[w->lightCount - 1].shader;
        tree.numNodes = lightTree->numNodes;
        tree.nodes = lightTree->nodes;
        tree.ownsNodes = 0;
    }
}

int HookupLightParms(QELight* light, QEQuenfelShaderNode_Light* node)
{
    if (light == nullptr || node == nullptr)
        return -1;
    QEQuenfelInput* colour = node->InputByInternalName("Color");
    QEQuenfelInput* intensity = node->InputByInternalName("Intensity");
    if (colour == nullptr || intensity == nullptr) {
        PB_CallAssert_(kQEQuenfelLightsSrc, __LINE__);
        return -1;
    }
    const auto link = [](QEParm* lightParm, QEParm* inputParm, bool copyValue) {
        if (lightParm == nullptr || inputParm == nullptr)
            return;
        if (copyValue) {
            const float value = lightParm->GetValue();
            if (inputParm->GetValue() != value)
                inputParm->SetValue(value);
        }
        lightParm->SetLinkedParm(inputParm);
        inputParm->SetLinkedParm(lightParm);
        lightParm->UpdateLinkedParm();
    };
    link(IntensityChannel(light), intensity->mChannels[0].parm, true);
    link(LightChannel(light, 51, "RED", 23), colour->mChannels[0].parm, false);
    link(LightChannel(light, 52, "GREEN", 24), colour->mChannels[1].parm, false);
    link(LightChannel(light, 53, "BLUE", 25), colour->mChannels[2].parm, false);
    return 0;
}

void QEQuenfelInterface::ClearShadowMaps(QEScene* scene, int frame)
{
    if (scene == nullptr)
        return;
    BDynamicArray<QEActor3D*>* all = scene->CreateAllActorList();
    if (all == nullptr)
        return;
    BKorvuPath scenePath(gCurrentScenePath);
    for (int32_t i = 1; i <= all->Count(); ++i) {
        QEActor3D* actor = all->NthItem(i);
        if (actor == nullptr || !actor->IsKindOf(QESceneObject::kLightID))
            continue;
        auto* light = static_cast<QELight*>(actor);
        light->FreeDepthMap();
        char name[kShadowMapPathSize];
        QECreateShadowMapFileName(&scenePath, light, frame + 1, name);
        if (FileThere(name))
            unlink(name);
    }
    delete all;
}

void QECloseShadowMapFile(char* path)
{
    // The platform file record would create a missing file: only an existing one is looked at.
    if (path == nullptr || !FileThere(path))
        return;
    CPB_FileSpec spec(path);
    CPB_File file(&spec);
    if (file.Exists() && file.IsOpen())
        file.Close();
}

int QEQuenfelInterface::RenderLightShadowMap(QEScene*, QELight*, int)
{
    PB_CallAssert_(kQEQuenfelLightsSrc, __LINE__);
    return 0;
}

int QECopyShadowMapCacheFiles(QEScene* scene, char* sourceScenePath, const char* targetScenePath)
{
    if (scene == nullptr || scene->mMovie == nullptr)
        return -1;
    if (sourceScenePath == nullptr || targetScenePath == nullptr)
        return 0;
    BDynamicArray<QEActor3D*>* all = scene->CreateAllActorList();
    if (all == nullptr)
        return 0;
    BKorvuPath from(sourceScenePath), to(targetScenePath);
    const int frames = scene->mMovie->GetNumbFrames();
    for (int32_t i = 1; i <= all->Count(); ++i) {
        QEActor3D* actor = all->NthItem(i);
        if (actor == nullptr || !actor->IsKindOf(QESceneObject::kLightID) ||
            !static_cast<QELight*>(actor)->WantsShadow())
            continue;
        auto* light = static_cast<QELight*>(actor);
        for (int f = 1; f <= frames; ++f) {
            char source[kShadowMapPathSize], target[kShadowMapPathSize];
            QECreateShadowMapFileName(&from, light, f, source);
            QECreateShadowMapFileName(&to, light, f, target);
            if (!FileThere(source) || target[0] == '\0' || std::strcmp(source, target) == 0)
                continue;
            QECloseShadowMapFile(source);
            std::ifstream in(source, std::ios::binary);
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            out << in.rdbuf();
            out.close();
            // A copy cut short must not pass for the frame's map.
            if (!out)
                unlink(target);
        }
    }
    delete all;
    return 0;
}
