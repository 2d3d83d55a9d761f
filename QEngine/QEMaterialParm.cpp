/*
 * Couples animation channels to single fields of a material, with one shared implementation for
 * all channel classes. A member pointer in mField says which float is meant, so reading and
 * writing need no code per class. UpdateValue pulls the material's value into the channel and
 * DoFunction pushes the channel's value out; both first go through VerifyMtl, which finds the
 * material by name and keeps the pointer. The concrete classes are constructors that fill in a
 * Field, and their place in the registration table decides their ids.
 */
#include "QEngine/QEMaterialParm.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEObjectFactory.h"

#include <new>

QEMaterialParm::QEMaterialParm(ID id, QEScene* scene, QESceneObjectHandler* handler, const Field& field)
    : QEParm(id, scene, handler), mMaterial(nullptr), mField(field)
{}

// A failed search is not remembered: mMaterial stays null, so the next call searches again. This
// lets a channel work that was created before its actor or material was there.
bool QEMaterialParm::VerifyMtl()
{
    if (mMaterial != nullptr)
        return true;
    if (mActor == nullptr)
        return false;
    // Actors that keep their own materials look there; body parts share their figure's.
    if ((mActor->mFlags & kActorCustomMaterial) != 0)
        mMaterial = mActor->FindMaterialByInternalName(mMtlName.c_str());
    else if (mActor->mFigure != nullptr)
        mMaterial = mActor->mFigure->FindMaterialByInternalName(mMtlName.c_str());
    return mMaterial != nullptr;
}

void QEMaterialParm::UpdateValue()
{
    if (!VerifyMtl())
        return;
    // A non-null colour pointer is what marks a colour channel; the scalar pointer is null then
    // and must not be used.
    if (mField.color != nullptr) {
        const MEMaterialColor4& c = mMaterial->*mField.color;
        const float component[3] = {c.r, c.g, c.b};
        // Component 0.8 at weight 0.5 reads as 0.4. DoFunction later writes 0.4 at weight 1, so
        // the product stays the same over the round trip.
        SetValue(component[mField.component] * c.a);
    } else {
        SetValue(mMaterial->*mField.scalar);
    }
}

void QEMaterialParm::DoFunction(float)
{
    // The flag is tested first, so a switched-off channel does not even search for its material.
    if ((mFlags & kParmAnimOff) != 0 || !VerifyMtl())
        return;
    const float v = GetValue();
    if (mField.color != nullptr) {
        MEMaterialColor4& c = mMaterial->*mField.color;
        float* component[3] = {&c.r, &c.g, &c.b};
        *component[mField.component] = v;
        // The channel value already contains the weight, so it must not be applied twice. The
        // three components share this weight: a sibling channel that calls UpdateValue after this
        // write reads its component times 1.
        c.a = 1.0f;
    } else {
        mMaterial->*mField.scalar = v;
    }
    QEParm::DoFunction(1.0f);
}

// Values from UpdateValue pass through here too, so a negative field is read as 0 unless
// allowNegative is set.
void QEMaterialParm::SetValue(float value)
{
    if (!mField.allowNegative && value < 0.0f)
        value = 0.0f;
    QEParm::SetValue(value);
}

// ==== the 21 classes =============================================================================

namespace {

using M = MEMaterial;
constexpr QEMaterialParm::Field Color(MEMaterialColor4 M::*color, int component)
{
    // The braces follow the declaration order of Field; reordering its members means changing this
    // and Scalar.
    return {color, component, nullptr, false};
}
constexpr QEMaterialParm::Field Scalar(float M::*scalar, bool allowNegative = false)
{
    return {nullptr, 0, scalar, allowNegative};
}

}  // namespace

#define QE_MATERIAL_PARM_CTOR(Name, field)                           \
    Name::Name(ID id, QEScene* scene, QESceneObjectHandler* handler) \
        : QEMaterialParm(id, scene, handler, field)                  \
    {}
QE_MATERIAL_PARM_CTOR(QEMtlKdRedParm, Color(&M::mKd, 0))
QE_MATERIAL_PARM_CTOR(QEMtlKdGreenParm, Color(&M::mKd, 1))
QE_MATERIAL_PARM_CTOR(QEMtlKdBlueParm, Color(&M::mKd, 2))
QE_MATERIAL_PARM_CTOR(QEMtlKsRedParm, Color(&M::mKs, 0))
QE_MATERIAL_PARM_CTOR(QEMtlKsGreenParm, Color(&M::mKs, 1))
QE_MATERIAL_PARM_CTOR(QEMtlKsBlueParm, Color(&M::mKs, 2))
QE_MATERIAL_PARM_CTOR(QEMtlKaRedParm, Color(&M::mKa, 0))
QE_MATERIAL_PARM_CTOR(QEMtlKaGreenParm, Color(&M::mKa, 1))
QE_MATERIAL_PARM_CTOR(QEMtlKaBlueParm, Color(&M::mKa, 2))
QE_MATERIAL_PARM_CTOR(QEMtlTexRedParm, Color(&M::mTextureColor, 0))
QE_MATERIAL_PARM_CTOR(QEMtlTexGreenParm, Color(&M::mTextureColor, 1))
QE_MATERIAL_PARM_CTOR(QEMtlTexBlueParm, Color(&M::mTextureColor, 2))
QE_MATERIAL_PARM_CTOR(QEMtlRflRedParm, Color(&M::mReflectionColor, 0))
QE_MATERIAL_PARM_CTOR(QEMtlRflGreenParm, Color(&M::mReflectionColor, 1))
QE_MATERIAL_PARM_CTOR(QEMtlRflBlueParm, Color(&M::mReflectionColor, 2))
QE_MATERIAL_PARM_CTOR(QEMtlNsParm, Scalar(&M::mNsExponent))
QE_MATERIAL_PARM_CTOR(QEMtlBumpStrengthParm, Scalar(&M::mBumpStrength, true))
QE_MATERIAL_PARM_CTOR(QEMtlRflStrengthParm, Scalar(&M::mReflectionStrength))
QE_MATERIAL_PARM_CTOR(QEMtlTMinParm, Scalar(&M::mTMin))
QE_MATERIAL_PARM_CTOR(QEMtlTMaxParm, Scalar(&M::mTMax))
QE_MATERIAL_PARM_CTOR(QEMtlTExpoParm, Scalar(&M::mTExpo))
#undef QE_MATERIAL_PARM_CTOR

void RegisterMaterialParmObjects()
{
    const QEObjectCreator creators[] = {
        QECreateObjectOf<QEMtlKdRedParm>,        QECreateObjectOf<QEMtlKdGreenParm>,
        QECreateObjectOf<QEMtlKdBlueParm>,       QECreateObjectOf<QEMtlKsRedParm>,
        QECreateObjectOf<QEMtlKsGreenParm>,      QECreateObjectOf<QEMtlKsBlueParm>,
        QECreateObjectOf<QEMtlKaRedParm>,        QECreateObjectOf<QEMtlKaGreenParm>,
        QECreateObjectOf<QEMtlKaBlueParm>,       QECreateObjectOf<QEMtlTexRedParm>,
        QECreateObjectOf<QEMtlTexGreenParm>,     QECreateObjectOf<QEMtlTexBlueParm>,
        QECreateObjectOf<QEMtlRflRedParm>,       QECreateObjectOf<QEMtlRflGreenParm>,
        QECreateObjectOf<QEMtlRflBlueParm>,      QECreateObjectOf<QEMtlNsParm>,
        QECreateObjectOf<QEMtlBumpStrengthParm>, QECreateObjectOf<QEMtlRflStrengthParm>,
        QECreateObjectOf<QEMtlTMinParm>,         QECreateObjectOf<QEMtlTMaxParm>,
        QECreateObjectOf<QEMtlTExpoParm>,
    };
    // The first entry gets 0x280061, and QEMtlNsParm at index 15 gets 0x280070. Inserting or
    // moving an entry shifts the ids of those after it, so a new class belongs at the end.
    QESceneObject::ID id = 0x280061;  // the ids run in table order
    for (QEObjectCreator creator : creators)
        QERegisterObjectCreator(id++, creator);
}
