// QEObjectFactory: the table from exact type id to creator behind QEScene::CreateObject, filled
// once per process by QEngineRegisterAll (explicit Register calls, no static initialisers), and
// the per-item deleter of scene objects. Owns nothing; the objects made belong to the caller.
//
// QEScene::CreateObject(id, scene, handler)
//   scene null -> QEScene::msCurrentScene
//   QESceneObject::msObjectFactoryFunc(id, scene, handler)   when set; its object wins
//   else the table's creator for exactly id                   none: null, no hook
//   QESceneObject::msObjectCreatedFunc(object, msObjectCreatedFuncCustomData)   when set
#pragma once

#include "QEngine/QESceneObject.h"

#include <new>

// Makes a new object of the class for id, or null when out of memory.
typedef QESceneObject* (*QEObjectCreator)(QESceneObject::ID id, QEScene* scene,
                                          QESceneObjectHandler* handler);

// The creator of a class constructed as T(id, scene, handler).
template <class T>
QESceneObject* QECreateObjectOf(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    return new (std::nothrow) T(id, scene, handler);
}

// Enters (or replaces) the creator of exactly id. Only the Register functions QEngineRegisterAll
// calls use it, so the table is complete before any look-up.
void QERegisterObjectCreator(QESceneObject::ID id, QEObjectCreator creator);
// Runs every Register function once per process (later calls return at once); thread-safe.
void QEngineRegisterAll();

// Deletes a scene object handed over as void* (a per-item callback of pointer lists); null is
// ignored. The pointer must have been converted from the object's own class or QESceneObject.
void qeDeleteSceneObject(void* object);
