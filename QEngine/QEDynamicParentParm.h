// The dynamic-parent channels an actor gets when it becomes a dynamic-parent actor: the mass,
// damping and spring values (plain keyed numbers) and the channel that holds one translation per
// frame and adds it to its actor's transform while the frame counts as solved or is baked. Each
// borrows its owner (QEParm); the dynamic-parent channel owns its translation array.
#pragma once

#include "Base/BArray.h"
#include "Base/BGeom.h"
#include "QEngine/QEParm.h"

class QEKSpringParm : public QEParm {
public:
    static constexpr ID kID = 0x80083;
    static constexpr int32_t kChannelCode = 99;
    using QEParm::QEParm;
    BString DefaultGroupName() override;
};

class QEKDampingParm : public QEParm {
public:
    static constexpr ID kID = 0x80084;
    static constexpr int32_t kChannelCode = 100;
    using QEParm::QEParm;
    BString DefaultGroupName() override;
};

class QEMassParm : public QEParm {
public:
    static constexpr ID kID = 0x80085;
    static constexpr int32_t kChannelCode = 101;
    using QEParm::QEParm;
    BString DefaultGroupName() override;
};

class QEDynamicParentParm : public QEParm {
public:
    static constexpr ID kID = 0x80081;
    static constexpr int32_t kChannelCode = 92;
    using QEParm::QEParm;

    // a = weight × value. Nothing for a = 0 or an owner with an orientation frame; otherwise,
    // when baked or the scene's dynamic parents are solved, the owner's matrix under construction
    // is translated by a × the translation stored for the current frame (a frame never stored
    // adds nothing); then the base step.
    void DoFunction(float weight) override;
    void DoVertMunge(VERTEX*, int, VERTEX*) override {}
    void DoWorldVertMunge(VERTEX*, int, VERTEX*) override {}
    // Stores (x, y, z) at the timeline's current frame, the array sized to the frame count;
    // nothing while baked.
    void SetTranslation(float x, float y, float z);
    BString DefaultGroupName() override;

    BArray<VERTEX> translations;  // scene units, indexed by frame from 0
    bool baked = false;
};

// Enters the four classes in the object factory.
void RegisterDynamicParentParmObjects();
