// QEParmKinds: the kind keywords that open a channel block of the scene format ("rotateY",
// "targetGeom", "mtlKdRed" ...): for each its kind code, the type id the object factory builds it
// from, its class and how a channel the reader has to create is initialised; and the kind-code
// look-up. Constant data; the channels made belong to the caller.
#pragma once

#include "QEngine/QESceneObject.h"

#include <cstdint>

class QEActor3D;
class QEParm;

// How a new channel of a kind is initialised after the factory made it.
enum QEParmInit {
    kParmInitStandard,     // IParm(name, 1, code, actor, hidden ? 1 : 0)
    kParmInitJoint,        // a joint: starts hidden
    kParmInitSmoothScale,  // a smooth scale about one axis: starts hidden, code 36
    kParmInitCurve,        // starts visible, code 45
    kParmInitTarget        // a morph target: starts visible, code 42, deltas come later
};

// Extra steps and rules of a kind.
enum : uint32_t {
    kParmKindHidden = 0x1,            // starts hidden
    kParmKindFirstKeyOne = 0x2,       // the first key holds 1 (a scale starts at 100 per cent)
    kParmKindFirstKeyConstant = 0x4,  // the first key is constant (key flag 4)
    kParmKindPointAt = 0x8,           // the actor becomes a dependent of the channel
    kParmKindNeedsGeometry = 0x10,    // not made at all under kIOSkipGeometry
    kParmKindNoCode = 0x20            // QEParmStringToCode answers -1 for it
};

struct QEParmKind {
    const char* keyword;
    int32_t code;
    QESceneObject::ID typeId;
    const char* className;
    QEParmInit init;
    int32_t axis;  // smooth scales: 0 x, 1 y, 2 z
    uint32_t rules;
};

// Type ids the scene format names directly.
constexpr QESceneObject::ID kValueParmID = 0x80055;
constexpr QESceneObject::ID kTargetGeomParmID = 0x8001d;
constexpr QESceneObject::ID kFaceModuleParmID = 0x80082;

// The 105 kinds in the order a channels block registers them ("massParm" last).
const QEParmKind* QEParmKinds(int* count);
// The kind of exactly this keyword (case-sensitive); null when none.
const QEParmKind* QEParmKindOf(const char* keyword);
// The kind code of a keyword: -1 for any other text and for "shaderNodeParm", "simpleFloat" and
// "forceAmplitude"; 98 for "faceModuleParm", which no channel block names.
int QEParmStringToCode(const char* keyword);
// A new channel of the keyword's kind for actor, initialised as its kind says and not yet added
// to the actor; the caller names and adds it. Null for an unknown keyword, under kIOSkipGeometry
// for "geomChan", or when out of memory.
QEParm* QECreateParmOfKind(const char* keyword, const char* name, QEActor3D* actor);

// Enters a creator for every kind's type id (and the face-module channel): a channel of the base
// class until the class of the kind registers its own creator, which replaces it.
void RegisterParmKindObjects();
