#include "QEngine/QELight.h"

#include "Base/BMatrix.h"
#include "QEngine/QEChannelsBlockCommands.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEMtlBlockCommands.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"

#include <cstring>
#include <new>

namespace {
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

void QELight::SetImageCoefficients(float (*coefficients)[3])
{
    if (coefficients != nullptr)
        std::memcpy(mImageCoefficients, coefficients, sizeof mImageCoefficients);
}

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

float QELight::SpotFactor(float cosine) const
{
    if (cosine <= mFalloffEnd)
        return 0.0f;
    if (cosine >= mFalloffStart)
        return 1.0f;
    const float ramp = (cosine - mFalloffEnd) / (mFalloffStart - mFalloffEnd);
    return ramp * ramp * ramp;
}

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

void RegisterLightObjects()
{
    QERegisterObjectCreator(QESceneObject::kLightID, CreateLight);
}

long tovelDocCmd_lightBlock(BFile* file, QEParser* parser, char*, char* name, void* item)
{
    QEScene* scene = parser != nullptr ? parser->GetScene() : nullptr;
    if (file == nullptr || parser == nullptr)
        return 0;
    const char* itemName = name != nullptr && name[0] != '\0' ? name : "lightWithNoName";
    QEActor3D* light = static_cast<QEActor3D*>(item);
    if (light == nullptr && scene != nullptr) {
        QEActor3D* found = scene->GetActorByInternalName(itemName);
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
        parser->IgnoreNextBlock(file);
        return 0;
    }
    QEParser sub;
    sub.SetScene(scene);
    sub.SetItemName(itemName);
    sub.SetData(static_cast<QESceneObject*>(light));
    sub.AddCommand("channels", actorBlockCmd_channelsBlock, 0);
    addMaterialBlockCommands(&sub, true);
    sub.ParseAsciiStream(file);
    return reinterpret_cast<long>(light);
}
