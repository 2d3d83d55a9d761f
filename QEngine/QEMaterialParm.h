// QEMaterialParm: a channel that drives one colour component or scalar of a material of its owner
// (customMaterial actors) or of the owner's figure, named by internal name and found at the first
// use, then kept. Borrows the material (its actor or figure owns it) and the owner; owns the name.
// The 21 classes differ only in the field they drive; all but the bump strength clamp at 0.
#pragma once

#include "Base/BString.h"
#include "MEngine/source/MEMaterial.h"
#include "QEngine/QEParm.h"

class QEMaterialParm : public QEParm {
public:
    // The driven field: a colour's component (0 red, 1 green, 2 blue) or a scalar.
    struct Field {
        MEMaterialColor4 MEMaterial::*color;
        int component;
        float MEMaterial::*scalar;
        bool allowNegative;
    };
    QEMaterialParm(ID id, QEScene* scene, QESceneObjectHandler* handler, const Field& field);

    // The material is cached, or can be found now (and is cached).
    bool VerifyMtl();
    // Reads the driven field back into the channel: a colour component times the colour's weight
    // (its fourth component), a scalar as it stands; nothing without the material.
    virtual void UpdateValue();
    // Unless switched off (kParmAnimOff) or without material: the value into the field, a
    // colour's weight set to 1.
    void DoFunction(float weight) override;
    // Values below 0 become 0 (the bump strength keeps them).
    void SetValue(float value) override;
    void SetMtlName(const char* name) { mMtlName = BString(name != nullptr ? name : ""); }

    BString mMtlName;       // "mtlName"
    MEMaterial* mMaterial;  // borrows; null until found
    const Field mField;
};

#define QE_MATERIAL_PARM_CLASS(Name)                                \
    class Name : public QEMaterialParm {                            \
    public:                                                         \
        Name(ID id, QEScene* scene, QESceneObjectHandler* handler); \
    };
QE_MATERIAL_PARM_CLASS(QEMtlKdRedParm)
QE_MATERIAL_PARM_CLASS(QEMtlKdGreenParm)
QE_MATERIAL_PARM_CLASS(QEMtlKdBlueParm)
QE_MATERIAL_PARM_CLASS(QEMtlKsRedParm)
QE_MATERIAL_PARM_CLASS(QEMtlKsGreenParm)
QE_MATERIAL_PARM_CLASS(QEMtlKsBlueParm)
QE_MATERIAL_PARM_CLASS(QEMtlKaRedParm)
QE_MATERIAL_PARM_CLASS(QEMtlKaGreenParm)
QE_MATERIAL_PARM_CLASS(QEMtlKaBlueParm)
QE_MATERIAL_PARM_CLASS(QEMtlTexRedParm)
QE_MATERIAL_PARM_CLASS(QEMtlTexGreenParm)
QE_MATERIAL_PARM_CLASS(QEMtlTexBlueParm)
QE_MATERIAL_PARM_CLASS(QEMtlRflRedParm)
QE_MATERIAL_PARM_CLASS(QEMtlRflGreenParm)
QE_MATERIAL_PARM_CLASS(QEMtlRflBlueParm)
QE_MATERIAL_PARM_CLASS(QEMtlNsParm)
QE_MATERIAL_PARM_CLASS(QEMtlBumpStrengthParm)
QE_MATERIAL_PARM_CLASS(QEMtlRflStrengthParm)
QE_MATERIAL_PARM_CLASS(QEMtlTMinParm)
QE_MATERIAL_PARM_CLASS(QEMtlTMaxParm)
QE_MATERIAL_PARM_CLASS(QEMtlTExpoParm)
#undef QE_MATERIAL_PARM_CLASS

// Enters the 21 material channel classes (ids 0x280061 to 0x280075) in the object factory.
void RegisterMaterialParmObjects();
