/*
 * Keeps one constant table of channel kinds and answers every question about a kind from it. A
 * scene keyword is looked up by exact text, and its row then gives the kind code, the type id for
 * the object factory and the way a new channel is set up. Creation runs in a fixed order: look-up,
 * factory, initialisation, then the extra rules that touch the first key or the actor. The factory
 * can build a channel only for a type id with a creator, so RegisterParmKindObjects has to run
 * before channels are created. Apart from the factory's registrations the code keeps no state of
 * its own.
 */
#include "QEngine/QEParmKinds.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESmoothScaleParm.h"

#include <cstring>
#include <new>

namespace {

// The keyword is the only unique column. "scale" and "propagatingScale" share code 10 but have
// different type ids, "xOffsetA" and "xOffsetB" share a type id but have different codes, and
// "liteAttenStart" and "liteAttenuation" differ in nothing but the keyword. The three smooth
// scales are told apart by their axis alone. A code or a type id therefore can't be turned back
// into one row.
const QEParmKind kKinds[] = {
    {"rotateX", 1, 0x80024, "QEXRotParm", kParmInitStandard, 0, 0},
    {"rotateY", 2, 0x80025, "QEYRotParm", kParmInitStandard, 0, 0},
    {"rotateZ", 3, 0x80026, "QEZRotParm", kParmInitStandard, 0, 0},
    {"scale", 10, 0x80019, "QEScaleParm", kParmInitStandard, 0, kParmKindFirstKeyOne},
    {"scaleX", 7, 0x80027, "QEXScaleParm", kParmInitStandard, 0, kParmKindFirstKeyOne},
    {"scaleY", 8, 0x80028, "QEYScaleParm", kParmInitStandard, 0, kParmKindFirstKeyOne},
    {"scaleZ", 9, 0x80029, "QEZScaleParm", kParmInitStandard, 0, kParmKindFirstKeyOne},
    {"translateX", 4, 0x8002a, "QEXTranParm", kParmInitStandard, 0, 0},
    {"translateY", 5, 0x8002b, "QEYTranParm", kParmInitStandard, 0, 0},
    {"translateZ", 6, 0x8002c, "QEZTranParm", kParmInitStandard, 0, 0},
    {"focal", 12, 0x80010, "QEFocalParm", kParmInitStandard, 0, 0},
    {"focusDistance", 105, 0x8008b, "QEFocusDistanceParm", kParmInitStandard, 0, 0},
    {"fStop", 106, 0x8008c, "QEFStopParm", kParmInitStandard, 0, 0},
    {"shutterOpen", 107, 0x8008d, "QEShutterOpenParm", kParmInitStandard, 0, 0},
    {"shutterClose", 108, 0x8008e, "QEShutterCloseParm", kParmInitStandard, 0, 0},
    {"hither", 14, 0x80012, "QEHitherParm", kParmInitStandard, 0, 0},
    {"yon", 15, 0x80013, "QEYonParm", kParmInitStandard, 0, 0},
    {"kdRed", 23, 0x80016, "QEKdRedParm", kParmInitStandard, 0, 0},
    {"kdGreen", 24, 0x80015, "QEKdGreenParm", kParmInitStandard, 0, 0},
    {"kdBlue", 25, 0x80014, "QEKdBlueParm", kParmInitStandard, 0, 0},
    {"kdIntensity", 29, 0x80017, "QEKdIntensityParm", kParmInitStandard, 0, 0},
    {"xOffsetA", 17, 0x8001e, "QEXOffsetParm", kParmInitStandard, 0, kParmKindHidden},
    {"yOffsetA", 19, 0x8001f, "QEYOffsetParm", kParmInitStandard, 0, kParmKindHidden},
    {"zOffsetA", 21, 0x80020, "QEZOffsetParm", kParmInitStandard, 0, kParmKindHidden},
    {"xOffsetB", 18, 0x8001e, "QEXOffsetParm", kParmInitStandard, 0, kParmKindHidden},
    {"yOffsetB", 20, 0x8001f, "QEYOffsetParm", kParmInitStandard, 0, kParmKindHidden},
    {"zOffsetB", 22, 0x80020, "QEZOffsetParm", kParmInitStandard, 0, kParmKindHidden},
    {"propagatingScale", 10, 0x80018, "QEPropagatingScaleParm", kParmInitStandard, 0, kParmKindFirstKeyOne},
    {"propagatingScaleX", 7, 0x80021, "QEXPropagatingScaleParm", kParmInitStandard, 0, kParmKindFirstKeyOne},
    {"propagatingScaleY", 8, 0x80022, "QEYPropagatingScaleParm", kParmInitStandard, 0, kParmKindFirstKeyOne},
    {"propagatingScaleZ", 9, 0x80023, "QEZPropagatingScaleParm", kParmInitStandard, 0, kParmKindFirstKeyOne},
    {"taperX", 26, 0x8001a, "QETaperXParm", kParmInitStandard, 0, 0},
    {"taperY", 27, 0x8001b, "QETaperYParm", kParmInitStandard, 0, 0},
    {"taperZ", 28, 0x8001c, "QETaperZParm", kParmInitStandard, 0, 0},
    {"twistX", 33, 0x58002f, "QEJointParm", kParmInitJoint, 0, 0},
    {"twistY", 34, 0x58002f, "QEJointParm", kParmInitJoint, 0, 0},
    {"twistZ", 35, 0x58002f, "QEJointParm", kParmInitJoint, 0, 0},
    {"jointX", 30, 0x58002f, "QEJointParm", kParmInitJoint, 0, 0},
    {"jointY", 31, 0x58002f, "QEJointParm", kParmInitJoint, 0, 0},
    {"jointZ", 32, 0x58002f, "QEJointParm", kParmInitJoint, 0, 0},
    {"curve", 45, 0x2180035, "QECurveParm", kParmInitCurve, 0, 0},
    {"smoothScaleX", 36, 0x38002d, "QESmoothScaleParm", kParmInitSmoothScale, 0, 0},
    {"smoothScaleY", 36, 0x38002d, "QESmoothScaleParm", kParmInitSmoothScale, 1, 0},
    {"smoothScaleZ", 36, 0x38002d, "QESmoothScaleParm", kParmInitSmoothScale, 2, 0},
    {"camAutoCenterX", 37, 0x8000a, "QECamAutoSceneCenterX", kParmInitStandard, 0, 0},
    {"camAutoCenterY", 38, 0x8000b, "QECamAutoSceneCenterY", kParmInitStandard, 0, 0},
    {"camAutoScale", 39, 0x8000c, "QECamAutoSceneScale", kParmInitStandard, 0, 0},
    {"camAutoFocal", 58, 0x80049, "QECamAutoFocal", kParmInitStandard, 0, 0},
    {"depthMapSize", 40, 0x8000e, "QEDepthMapSizeParm", kParmInitStandard, 0, 0},
    {"depthMapStrength", 41, 0x8000f, "QEDepthMapStrengthParm", kParmInitStandard, 0, 0},
    {"targetGeom", 42, 0x8001d, "QETargetParm", kParmInitTarget, 0, 0},
    {"geomChan", 43, 0x80011, "QEGeomChanParm", kParmInitStandard, 0,
     kParmKindHidden | kParmKindFirstKeyConstant | kParmKindNeedsGeometry},
    {"handGrasp", 46, 0x80038, "QEHandGraspParm", kParmInitStandard, 0, 0},
    {"thumbGrasp", 47, 0x80039, "QEThumbGraspParm", kParmInitStandard, 0, 0},
    {"handSpread", 48, 0x8003a, "QEHandSpreadParm", kParmInitStandard, 0, 0},
    {"deformerPropChan", 49, 0x8003f, "QEDeformerPropParm", kParmInitStandard, 0, 0},
    {"waveAmplitude", 50, 0x8004e, "QEWaveAmplitudeParm", kParmInitStandard, 0, 0},
    {"waveAmplitudeNoise", 63, 0x80041, "QEWaveAmplitudeNoiseParm", kParmInitStandard, 0, 0},
    {"waveFrequency", 51, 0x80044, "QEWaveFrequencyParm", kParmInitStandard, 0, 0},
    {"waveLength", 52, 0x80040, "QEWaveLengthParm", kParmInitStandard, 0, 0},
    {"waveStretch", 53, 0x80042, "QEWaveStretchParm", kParmInitStandard, 0, 0},
    {"waveSinusoidal", 54, 0x80045, "QEWaveSinusoidalParm", kParmInitStandard, 0, 0},
    {"waveRectangular", 55, 0x80046, "QEWaveRectangularParm", kParmInitStandard, 0, 0},
    {"waveTriangular", 56, 0x80047, "QEWaveTriangularParm", kParmInitStandard, 0, 0},
    {"waveTurbulence", 57, 0x80048, "QEWaveTurbulenceParm", kParmInitStandard, 0, 0},
    {"wavePhase", 62, 0x8004d, "QEWavePhaseParm", kParmInitStandard, 0, 0},
    {"waveOffset", 64, 0x8004f, "QEWaveOffsetParm", kParmInitStandard, 0, 0},
    {"valueParm", 65, 0x80055, "QEValueParm", kParmInitStandard, 0, 0},
    {"pointAtParm", 66, 0x8005b, "QEPointAtParm", kParmInitStandard, 0, kParmKindPointAt},
    {"liteAttenStart", 61, 0x8004c, "QELightAttenStartParm", kParmInitStandard, 0, 0},
    {"liteAttenEnd", 67, 0x8005c, "QELightAttenEndParm", kParmInitStandard, 0, 0},
    {"liteAttenuation", 61, 0x8004c, "QELightAttenStartParm", kParmInitStandard, 0, 0},
    {"liteFalloffStart", 59, 0x8004a, "QELightFalloffStartParm", kParmInitStandard, 0, 0},
    {"liteFalloffEnd", 60, 0x8004b, "QELightFalloffEndParm", kParmInitStandard, 0, 0},
    {"mtlKdRed", 69, 0x280061, "QEMtlKdRedParm", kParmInitStandard, 0, 0},
    {"mtlKdGreen", 70, 0x280062, "QEMtlKdGreenParm", kParmInitStandard, 0, 0},
    {"mtlKdBlue", 71, 0x280063, "QEMtlKdBlueParm", kParmInitStandard, 0, 0},
    {"mtlKsRed", 72, 0x280064, "QEMtlKsRedParm", kParmInitStandard, 0, 0},
    {"mtlKsGreen", 73, 0x280065, "QEMtlKsGreenParm", kParmInitStandard, 0, 0},
    {"mtlKsBlue", 74, 0x280066, "QEMtlKsBlueParm", kParmInitStandard, 0, 0},
    {"mtlKaRed", 75, 0x280067, "QEMtlKaRedParm", kParmInitStandard, 0, 0},
    {"mtlKaGreen", 76, 0x280068, "QEMtlKaGreenParm", kParmInitStandard, 0, 0},
    {"mtlKaBlue", 77, 0x280069, "QEMtlKaBlueParm", kParmInitStandard, 0, 0},
    {"mtlTexRed", 78, 0x28006a, "QEMtlTexRedParm", kParmInitStandard, 0, 0},
    {"mtlTexGreen", 79, 0x28006b, "QEMtlTexGreenParm", kParmInitStandard, 0, 0},
    {"mtlTexBlue", 80, 0x28006c, "QEMtlTexBlueParm", kParmInitStandard, 0, 0},
    {"mtlRflRed", 81, 0x28006d, "QEMtlRflRedParm", kParmInitStandard, 0, 0},
    {"mtlRflGreen", 82, 0x28006e, "QEMtlRflGreenParm", kParmInitStandard, 0, 0},
    {"mtlRflBlue", 83, 0x28006f, "QEMtlRflBlueParm", kParmInitStandard, 0, 0},
    {"mtlNs", 84, 0x280070, "QEMtlNsParm", kParmInitStandard, 0, 0},
    {"mtlBumpStrength", 85, 0x280071, "QEMtlBumpStrengthParm", kParmInitStandard, 0, 0},
    {"mtlRflStrength", 86, 0x280072, "QEMtlRflStrengthParm", kParmInitStandard, 0, 0},
    {"mtlTMin", 87, 0x280073, "QEMtlTMinParm", kParmInitStandard, 0, 0},
    {"mtlTMax", 88, 0x280074, "QEMtlTMaxParm", kParmInitStandard, 0, 0},
    {"mtlTExpo", 89, 0x280075, "QEMtlTExpoParm", kParmInitStandard, 0, 0},
    {"hairDynamicsParm", 90, 0x80077, "QEHairDynamicsParm", kParmInitStandard, 0, 0},
    {"clothDynamicsParm", 91, 0x80078, "QEClothDynamicsParm", kParmInitStandard, 0, 0},
    {"dynamicParentParm", 92, 0x80081, "QEDynamicParentParm", kParmInitStandard, 0, 0},
    {"springParm", 99, 0x80083, "QEKSpringParm", kParmInitStandard, 0, 0},
    {"dampingParm", 100, 0x80084, "QEKDampingParm", kParmInitStandard, 0, 0},
    {"shaderNodeParm", 102, 0x80086, "QEQuenfelShaderNodeParm", kParmInitStandard, 0, kParmKindNoCode},
    {"simpleFloat", 103, 0x80087, "QESimpleFloatParm", kParmInitStandard, 0, kParmKindNoCode},
    {"forceAmplitude", 103, 0x8007b, "QEForceAmplitudeParm", kParmInitStandard, 0, kParmKindNoCode},
    {"visibility", 109, 0x8008f, "QEVisibilityParm", kParmInitStandard, 0, 0},
    {"massParm", 101, 0x80085, "QEMassParm", kParmInitStandard, 0, 0},
};
constexpr int kKindCount = static_cast<int>(sizeof kKinds / sizeof kKinds[0]);
// Stops the build when a row is added or removed without this number being changed too, which
// keeps the count stated in the header true.
static_assert(kKindCount == 105, "the channels block knows 105 kind keywords");

// Makes a plain QEParm whatever the id, and passes the id on to it. The non-throwing new turns
// exhausted memory into a null result, which QECreateParmOfKind tests for.
QESceneObject* CreateBaseParm(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    return new (std::nothrow) QEParm(id, scene, handler);
}

}  // namespace

// The table has no end marker, so a caller that walks it needs the count. A caller that wants just
// the rows may pass null. The rows are static and must not be freed.
const QEParmKind* QEParmKinds(int* count)
{
    if (count != nullptr)
        *count = kKindCount;
    return kKinds;
}

// A linear search that returns a pointer into the static table, so the result stays valid for the
// whole run and needs no release.
const QEParmKind* QEParmKindOf(const char* keyword)
{
    if (keyword == nullptr)
        return nullptr;
    for (const QEParmKind& k : kKinds)
        if (std::strcmp(k.keyword, keyword) == 0)
            return &k;
    return nullptr;
}

int QEParmStringToCode(const char* keyword)
{
    // This keyword has no row in the table, so it must be answered before the look-up, which would
    // otherwise give -1.
    if (keyword != nullptr && std::strcmp(keyword, "faceModuleParm") == 0)
        return 98;
    const QEParmKind* kind = QEParmKindOf(keyword);
    // A missing row and a row marked kParmKindNoCode give the same answer. "scaleX" gives 7, while
    // "simpleFloat" gives -1 although its row holds 103; that code is still used when the channel
    // is created.
    return kind == nullptr || (kind->rules & kParmKindNoCode) ? -1 : kind->code;
}

// A null name becomes an empty one and a null actor is passed on as null, so a channel can be made
// without an owner. Both early returns come before the factory call, so nothing has to be released
// on them.
QEParm* QECreateParmOfKind(const char* keyword, const char* name, QEActor3D* actor)
{
    const QEParmKind* kind = QEParmKindOf(keyword);
    if (kind == nullptr || ((kind->rules & kParmKindNeedsGeometry) && (gIOFlags & kIOSkipGeometry)))
        return nullptr;
    QESceneObject* object =
        QEScene::CreateObject(kind->typeId, actor != nullptr ? actor->mScene : nullptr, nullptr);
    if (object == nullptr)
        return nullptr;
    // The cast is unchecked: whatever creator is registered for a kind's type id must make a
    // QEParm or a class derived from it.
    QEParm* channel = static_cast<QEParm*>(object);
    // Hidden comes either from the rule or from the kind of initialisation. "twistX" has no rules
    // at all, yet starts hidden because it is a joint.
    const bool hidden =
        (kind->rules & kParmKindHidden) || kind->init == kParmInitJoint || kind->init == kParmInitSmoothScale;
    // The cast is checked here because the factory may still hold the base creator for this type
    // id, and that makes a plain QEParm. Such a channel takes the ordinary IParm path below: it
    // still starts hidden with code 36, but the axis of its row is not passed to it.
    auto* smooth = kind->init == kParmInitSmoothScale ? dynamic_cast<QESmoothScaleParm*>(channel) : nullptr;
    if (smooth != nullptr)
        smooth->ISmoothScale(nullptr, name != nullptr ? name : "", 1, kind->code, actor, int(kParmHidden),
                             actor != nullptr ? actor->mGeom : nullptr, nullptr, kind->axis, 0.0f, 0.0f, 0.0f,
                             0.0f);
    else
        channel->IParm(name != nullptr ? name : "", 1, kind->code, actor,
                       hidden ? static_cast<int>(kParmHidden) : 0);
    // Read after initialisation, as the rules below change the first key of the finished channel.
    // Each of them checks for a missing or empty key list before touching key 0.
    QEInterp* interp = channel->GetInterp();
    if ((kind->rules & kParmKindFirstKeyOne) && interp != nullptr && interp->GetNumbKeys() > 0) {
        // The value is written straight into the key record, so the interpolator has to be told
        // that the pieces worked out from its keys are out of date.
        interp->GetKey(0)->value = 1.0f;
        interp->FlagPiecesStale();
    }
    if ((kind->rules & kParmKindFirstKeyConstant) && interp != nullptr && interp->GetNumbKeys() > 0)
        interp->SetKeyFlag(0, 4);
    // Links both ways: the channel lists the actor as a dependent, and the actor remembers the
    // channel. Without an actor the channel is returned unlinked.
    if ((kind->rules & kParmKindPointAt) && actor != nullptr) {
        channel->AddDependent(actor);
        actor->SetPointAtParm(channel);
    }
    return channel;
}

// Call this before the classes register their own creators. A later registration replaces an
// earlier one, so running it afterwards would put the base class back for every kind.
void RegisterParmKindObjects()
{
    // Several rows share a type id, for example 0x58002f for all six twist and joint keywords.
    // They are registered again with the same creator, so the repeats change nothing.
    for (const QEParmKind& k : kKinds)
        QERegisterObjectCreator(k.typeId, CreateBaseParm);
    // The face-module channel has no row in the table, so the loop does not reach its type id.
    QERegisterObjectCreator(kFaceModuleParmID, CreateBaseParm);
}
