/*
 * Carries the values of a light's channels into the light that owns them. A DoFunction reads its
 * channel's value, finds the light through OwnerLight and stores the value in one field, converted
 * where the light keeps another form. Colour, intensity and depth-map channels then run the base
 * class step, while the cone and attenuation channels stop after the store. The SetValue overrides
 * work at the other end: they limit or announce a value entering the channel and leave writing the
 * light to DoFunction.
 */
#include "QEngine/QELightParms.h"

#include "QEngine/QEGlobals.h"
#include "QEngine/QELight.h"
#include "QEngine/QEObjectFactory.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {
// Instantiated once per channel class to serve as its creator function. The caller receives the
// new object, or null when its memory cannot be allocated.
template <class T>
QESceneObject* QELightParmsCreate(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    return new (std::nothrow) T(id, scene, handler);
}

// Null for a channel without an actor as well as for one whose actor is not a light, so callers
// test the result. The kind test must come first because static_cast checks nothing at run time.
QELight* OwnerLight(QEParm* parm)
{
    QEActor3D* actor = parm->GetActor();
    return actor != nullptr && actor->IsKindOf(QESceneObject::kLightID) ? static_cast<QELight*>(actor)
                                                                        : nullptr;
}

// Writes the channel's value into one light field, then the base step.
void WriteField(QEParm* parm, float QELight::*field)
{
    const float v = parm->GetValue();
    if (QELight* light = OwnerLight(parm))
        light->*field = v;
    // The qualified name bypasses virtual dispatch; a plain DoFunction call would re-enter the
    // override that called WriteField and recurse without end.
    parm->QEParm::DoFunction(1.0f);
}

// Shared by the three colour overrides. The base SetValue is named explicitly for the same reason
// as in WriteField, and the event follows the store so that a handler finds the new value in
// place.
void SetColour(QEParm* parm, float v)
{
    parm->QEParm::SetValue(std::max(0.0f, v));
    parm->NotifyHandler(kEventParmValueSet, nullptr);
}

// The limits in use, independent of gUseLimits and kParmForceLimits.
float ClampAlways(const QEParm* parm, float v)
{
    // A limit counts only while its own flag is set. With limits 16 and 4096 both in use, 8
    // becomes 16, 5000 becomes 4096 and 300 passes unchanged.
    if (parm->mUseMin && v < parm->GetMinValue())
        return parm->GetMinValue();
    if (parm->mUseMax && v > parm->GetMaxValue())
        return parm->GetMaxValue();
    return v;
}
}  // namespace

float QELightFalloffCosine(float degrees)
{
    // The factor is pi / 360, which halves the angle and converts it to radians: 90 degrees gives
    // cos(45°), about 0.707. Beyond 180 degrees the cosine turns negative and the sign is dropped,
    // so 270 also gives 0.707.
    const float c = static_cast<float>(std::cos(static_cast<double>(degrees) * 0.008726646192371845));
    return c < 0.0f ? -c : c;
}

// ---- colour and intensity ------------------------------------------------------------------------

void QEKdRedParm::DoFunction(float)
{
    WriteField(this, &QELight::mRed);
}
void QEKdGreenParm::DoFunction(float)
{
    WriteField(this, &QELight::mGreen);
}
void QEKdBlueParm::DoFunction(float)
{
    WriteField(this, &QELight::mBlue);
}
void QEKdIntensityParm::DoFunction(float)
{
    WriteField(this, &QELight::mIntensity);
}

void QEKdRedParm::SetValue(float v)
{
    SetColour(this, v);
}
void QEKdGreenParm::SetValue(float v)
{
    SetColour(this, v);
}
void QEKdBlueParm::SetValue(float v)
{
    SetColour(this, v);
}

void QEKdIntensityParm::SetValue(float v)
{
    // Unlike the colours, intensity gets no lower bound here, so a negative value is passed on as
    // it is.
    QEParm::SetValue(v);
    NotifyHandler(kEventParmValueSet, nullptr);
}

// ---- shadow depth map ----------------------------------------------------------------------------

void QEDepthMapSizeParm::DoFunction(float)
{
    const float v = GetValue();
    if (QELight* light = OwnerLight(this))
        light->mDepthMapSize = static_cast<int32_t>(v);  // truncation toward zero
    QEParm::DoFunction(1.0f);
}

void QEDepthMapSizeParm::SetValue(float v)
{
    QEParm::SetValue(ClampAlways(this, v));
}

void QEDepthMapStrengthParm::DoFunction(float)
{
    WriteField(this, &QELight::mDepthMapStrength);
}

void QEDepthMapStrengthParm::SetValue(float v)
{
    QEParm::SetValue(ClampAlways(this, v));
}

// ---- spot cone and attenuation: light owners only, no base step ---------------------------------

void QELightFalloffStartParm::DoFunction(float)
{
    if (QELight* light = OwnerLight(this))
        light->mFalloffStart = QELightFalloffCosine(GetValue());
}

void QELightFalloffEndParm::DoFunction(float)
{
    // Up to 180 degrees a wider cone has a smaller cosine, so the order reverses: a start of 60
    // and an end of 90 degrees store 0.866 and 0.707.
    if (QELight* light = OwnerLight(this))
        light->mFalloffEnd = QELightFalloffCosine(GetValue());
}

void QELightAttenStartParm::DoFunction(float)
{
    if (QELight* light = OwnerLight(this))
        light->mAttenStart = GetValue();
}

void QELightAttenEndParm::DoFunction(float)
{
    if (QELight* light = OwnerLight(this))
        light->mAttenEnd = GetValue();
}

float QELightAttenStartParm::DisplayScale()
{
    // Read from the preferences at each call. It affects display only: DoFunction stores the
    // unscaled distance.
    return gKorvuPrefs.unitFactor;
}
float QELightAttenEndParm::DisplayScale()
{
    return gKorvuPrefs.unitFactor;
}

BString QELightFalloffStartParm::DefaultGroupName()
{
    return QEParmGroupName(56);
}
BString QELightFalloffEndParm::DefaultGroupName()
{
    return QEParmGroupName(56);
}
BString QELightAttenStartParm::DefaultGroupName()
{
    return QEParmGroupName(56);
}
BString QELightAttenEndParm::DefaultGroupName()
{
    return QEParmGroupName(56);
}

void RegisterLightParmObjects()
{
    // Each ID must stay paired with the creator of its own class, since the template argument
    // alone decides which class is built.
    QERegisterObjectCreator(QEKdRedParm::kID, QELightParmsCreate<QEKdRedParm>);
    QERegisterObjectCreator(QEKdGreenParm::kID, QELightParmsCreate<QEKdGreenParm>);
    QERegisterObjectCreator(QEKdBlueParm::kID, QELightParmsCreate<QEKdBlueParm>);
    QERegisterObjectCreator(QEKdIntensityParm::kID, QELightParmsCreate<QEKdIntensityParm>);
    QERegisterObjectCreator(QEDepthMapSizeParm::kID, QELightParmsCreate<QEDepthMapSizeParm>);
    QERegisterObjectCreator(QEDepthMapStrengthParm::kID, QELightParmsCreate<QEDepthMapStrengthParm>);
    QERegisterObjectCreator(QELightFalloffStartParm::kID, QELightParmsCreate<QELightFalloffStartParm>);
    QERegisterObjectCreator(QELightFalloffEndParm::kID, QELightParmsCreate<QELightFalloffEndParm>);
    QERegisterObjectCreator(QELightAttenStartParm::kID, QELightParmsCreate<QELightAttenStartParm>);
    QERegisterObjectCreator(QELightAttenEndParm::kID, QELightParmsCreate<QELightAttenEndParm>);
}
