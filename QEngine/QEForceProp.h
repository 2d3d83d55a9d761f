// Force-field props: the uniform prop (a wind along its local y axis) and the cone prop (a cone
// opening from its origin along its local -z axis). Each makes its force field when it is
// initialised, hands it to the scene's force-field manager and keeps it up to date: the uniform
// prop at every change notification, the cone field from the prop's channels on the first force
// request at a new time (a change only marks it stale). Each prop owns its field and takes it
// out of the manager when it goes.
#pragma once

#include "QEngine/QEParm.h"
#include "QEngine/QEProp.h"

#include <cstdint>

class QEConeForceField;
class QEScene;
class QEUniformField;

// The amplitude channel of both props ("forceAmplitude" blocks): hands its current value to the
// uniform prop, which gives it to the field at the next change notification.
class QEForceAmplitudeParm : public QEParm {
public:
    static constexpr ID kID = 0x8007b;
    static constexpr int32_t kChannelCode = 94;
    using QEParm::QEParm;
    void DoFunction(float time) override;
    // "forceAmplitude <name> { channel block }"; nothing for a selection without the channel or
    // while face-set and hand-set files are written.
    void DoSave(BFile* file) override;
};

class QEUniformFieldProp : public QEProp {
public:
    static constexpr ID kID = 0x20c007a;
    QEUniformFieldProp(ID id, QEScene* scene, QESceneObjectHandler* handler);
    ~QEUniformFieldProp() override;

    // Model, name, parent, seven channels, the field in the scene's manager; a missing model
    // leaves the prop without channels and field.
    void IProp() override;
    // When changed: the field points along the world y axis with the channel's amplitude.
    void SetChanged(bool changed) override;
    bool DoSave(BFile* file) override;
    int DoRead(BFile*) override { return 0; }
    // The field's direction as SetChanged computes it.
    void GetForceDir(VERTEX* out) const;

    float mAmplitude = 0.0f;
    QEUniformField* mField = nullptr;  // owns
};

class QEConeForceFieldProp : public QEProp {
public:
    static constexpr ID kID = 0x20c0089;
    QEConeForceFieldProp(ID id, QEScene* scene, QESceneObjectHandler* handler);
    ~QEConeForceFieldProp() override;

    // Model, name, internal name "ForceField", parent, eleven channels, the field in the scene's
    // manager; a missing model leaves the prop without channels and field.
    void IProp() override;
    // The field re-reads the channels at its next request.
    void SetChanged(bool changed) override;
    // The model, then the two guide lines from the apex to the rim of the cone's base through
    // the preview drawing context: 0 when off, hidden or display lists are suppressed; -1 after
    // drawing the model without a drawing context.
    int DrawDList() override;
    bool DoSave(BFile* file) override;
    int DoRead(BFile*) override { return 0; }

    float mDisplayRange = 0.1f;
    QEForceAmplitudeParm* mAmplitudeParm = nullptr;  // borrow: channels of the prop
    QEParm* mSpreadParm = nullptr;
    QEParm* mRangeParm = nullptr;
    QEParm* mTurbulenceParm = nullptr;
    QEConeForceField* mField = nullptr;  // owns
};

// Make, initialise, apply, add to the front of the scene and select a prop; null for a null
// scene. The text is not read.
QEUniformFieldProp* CreateUniformForceProp(const char* text, QEScene* scene);
QEConeForceFieldProp* CreateConeForceFieldProp(const char* text, QEScene* scene);

// Enters both props and the amplitude channel in the object factory's table.
void RegisterForcePropObjects();
