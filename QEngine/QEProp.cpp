/*
 * Enters the plain prop in the object factory and builds standard channels from a table of rows.
 * Registration has to come before the factory can make such a prop through CreateProp, and IProp
 * then initialises the actor part. QEAddPropChannels makes its channels through the same factory.
 */
#include "QEngine/QEProp.h"

#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <new>

namespace {
QESceneObject* CreateProp(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    return new (std::nothrow) QEProp(id, scene, handler);
}
}  // namespace

QEProp::QEProp(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEActor3D(id, scene, handler), mPropFlag(0)
{}

QEProp::~QEProp() = default;

void QEProp::IProp()
{
    IActor3D();
}

void RegisterPropObjects()
{
    QERegisterObjectCreator(QESceneObject::kPropID, CreateProp);
}

// Row order matters: GetGimbal reads the rotation order from the list positions of codes 1, 2 and
// 3. Here they stand as 2, 1, 3, which gives 1, 0, 2: y, x, z.
const QEPropChannelSpec kQEPropTransformChannels[10] = {
    {0x80018, 10, 37, 1.0f, true, 0.004f}, {0x80021, 7, 38, 1.0f, true, 0.004f},
    {0x80022, 8, 39, 1.0f, true, 0.004f},  {0x80023, 9, 40, 1.0f, true, 0.004f},
    {0x80025, 2, 42, 0.0f, false, 1.0f},   {0x80024, 1, 41, 0.0f, false, 1.0f},
    {0x80026, 3, 43, 0.0f, false, 1.0f},   {0x8002a, 4, 44, 0.0f, false, 0.002f},
    {0x8002b, 5, 45, 0.0f, false, 0.002f}, {0x8002c, 6, 46, 0.0f, false, 0.002f},
};

void QEAddPropChannels(QEActor3D* owner, const QEPropChannelSpec* specs, int count)
{
    for (int i = 0; owner != nullptr && i < count; ++i) {
        const QEPropChannelSpec& c = specs[i];
        QEParm* parm = dynamic_cast<QEParm*>(QEScene::CreateObject(c.id, owner->mScene, nullptr));
        // A channel the factory cannot make is left out; the rest still follow.
        if (parm == nullptr)
            continue;
        parm->IParm(gStrArray[c.nameSlot], 1, c.code, owner, 0);
        parm->SetValueAllKeys(c.value);
        parm->SetInitValue(c.value);
        if (c.hasMin)
            parm->SetMinValue(0.001f);
        parm->SetTrackingScale(c.tracking);
        parm->SetInitTrackingScale(c.tracking);
        owner->AddParm(parm, false);
    }
}
