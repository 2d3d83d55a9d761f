/*
 * Turns a numeric class id into a new scene object by way of a table of creator functions. The
 * table is filled once, on the first look-up or on an explicit call to QEngineRegisterAll, by
 * running the register functions in a fixed order. CreateObject asks an installed factory hook
 * first and goes to the table only when the hook yields nothing. Whichever of the two made the
 * object, the created callback then sees it before the caller does.
 */
#include "QEngine/QEObjectFactory.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QEBaseProp.h"
#include "QEngine/QECamera.h"
#include "QEngine/QECameraParms.h"
#include "QEngine/QECenterParm.h"
#include "QEngine/QEClothDynamicsParm.h"
#include "QEngine/QECurveParm.h"
#include "QEngine/QECurveProp.h"
#include "QEngine/QEDeformerPropParm.h"
#include "QEngine/QEDynamicParentParm.h"
#include "QEngine/QEFaceBayParm.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEForceProp.h"
#include "QEngine/QEHairDynamicsParm.h"
#include "QEngine/QEHairProp.h"
#include "QEngine/QEHandParms.h"
#include "QEngine/QEIllustrationSettings.h"
#include "QEngine/QEJointParm.h"
#include "QEngine/QEJointZoneActor.h"
#include "QEngine/QELight.h"
#include "QEngine/QELightParms.h"
#include "QEngine/QEMagnetDeformerProp.h"
#include "QEngine/QEMaterialParm.h"
#include "QEngine/QEMtlBlockCommands.h"
#include "QEngine/QEOtherParms.h"
#include "QEngine/QEParmKinds.h"
#include "QEngine/QEProp.h"
#include "QEngine/QEQuenfelShaderNodeParm.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QERenderInfoCommands.h"
#include "QEngine/QERenderOptions.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESmoothScaleParm.h"
#include "QEngine/QESphereZoneProp.h"
#include "QEngine/QEStandardParms.h"
#include "QEngine/QETargetParm.h"
#include "QEngine/QEValueOperation.h"
#include "QEngine/QEWaveDeformerProp.h"

#include <mutex>
#include <unordered_map>

namespace {
// The table is written only inside QEngineRegisterAll's call_once, so readers after it need no
// lock.
std::unordered_map<QESceneObject::ID, QEObjectCreator>& CreatorTable()
{
    // Built on first use, so a registration does not depend on the order in which static objects
    // of different source files are initialised.
    static std::unordered_map<QESceneObject::ID, QEObjectCreator> table;
    return table;
}

std::once_flag gRegisterOnce;

// The creator of exactly id, null when none; registers everything first.
QEObjectCreator FindCreator(QESceneObject::ID id)
{
    QEngineRegisterAll();
    // Uses find because operator[] would insert an empty entry for an unknown id, and that would
    // be a write to the table outside the call_once.
    auto it = CreatorTable().find(id);
    return it == CreatorTable().end() ? nullptr : it->second;
}
}  // namespace

void QERegisterObjectCreator(QESceneObject::ID id, QEObjectCreator creator)
{
    // A later registration of the same id replaces the earlier one, while a null creator leaves
    // the existing entry in place.
    if (creator)
        CreatorTable()[id] = creator;
}

void QEngineRegisterAll()
{
    // Concurrent first callers wait here until the whole list has run. A register function must
    // not call CreateObject or QEngineRegisterAll, since entering call_once again on the same flag
    // from inside it can deadlock. If one throws, the flag stays unset and the next call runs the
    // list from the start, overwriting the entries already made.
    std::call_once(gRegisterOnce, [] {
        // First: the channel classes register later and replace these base-class creators.
        RegisterParmKindObjects();
        RegisterStandardParmObjects();
        RegisterMaterialParmObjects();
        RegisterHandParmObjects();
        RegisterJointParmObjects();
        RegisterSmoothScaleParmObjects();
        RegisterOtherParmObjects();
        RegisterCurveParmObjects();
        RegisterCenterParmObjects();
        RegisterJointZoneActorObjects();
        RegisterActor3DObjects();
        RegisterFigureObjects();
        RegisterValueOperationObjects();
        RegisterPropObjects();
        RegisterLightObjects();
        RegisterLightParmObjects();
        RegisterCameraObjects();
        RegisterCameraParmObjects();
        RegisterControlPropObjects();
        RegisterBasePropObjects();
        RegisterTargetParmObjects();
        RegisterZonePropObjects();
        RegisterWaveDeformerObjects();
        RegisterDeformerPropParmObjects();
        RegisterMagnetDeformerObjects();
        RegisterCurvePropObjects();
        RegisterFaceBayObjects();
        RegisterMaterialBlocks();
        RegisterRenderInfoBlocks();
        RegisterIllustrationBlock();
        RegisterShaderNodeParmObjects();
        RegisterShaderTreeObjects();
        RegisterHairDynamicsParmObjects();
        RegisterClothDynamicsParmObjects();
        RegisterHairPropObjects();
        RegisterForcePropObjects();
        RegisterDynamicParentParmObjects();
    });
}

QESceneObject* QEScene::CreateObject(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    // The hook and the creator both receive this substituted scene, which is still null when there
    // is no current scene.
    if (!scene)
        scene = msCurrentScene;
    QESceneObject* object = nullptr;
    if (QESceneObject::msObjectFactoryFunc)
        object = QESceneObject::msObjectFactoryFunc(id, scene, handler);
    // A null from the hook means "not handled", so a hook can replace some ids and leave the
    // others to the table.
    if (!object) {
        QEObjectCreator creator = FindCreator(id);
        object = creator ? creator(id, scene, handler) : nullptr;
    }
    // An id that neither the hook nor the table can serve gives null, and the callback is not run
    // for it.
    if (object && QESceneObject::msObjectCreatedFunc)
        QESceneObject::msObjectCreatedFunc(object, QESceneObject::msObjectCreatedFuncCustomData);
    return object;
}

void qeDeleteSceneObject(void* object)
{
    // The cast back from void* adjusts nothing, so the caller must pass the address of the
    // QESceneObject itself, converted to that type before it became void*. Null is accepted and
    // does nothing.
    delete static_cast<QESceneObject*>(object);
}
