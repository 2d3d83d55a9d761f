/*
 * Reads the block of an actor, prop or similar object into the scene and writes such a block back
 * out. On reading, the block is resolved to an existing or a new object, and a sub-parser with
 * that object as its data calls one handler per keyword line. The flags in gIOFlags steer both
 * directions: they decide whether a block updates, creates or is passed over, and which lines a
 * pose write leaves out. Links between objects go by name, mainly through the items registered in
 * the scene's parser. Rotation channels stand in reverse order in files, so they are matched to
 * the joints after a read and around a write.
 */
#include "QEngine/QEActorBlockCommands.h"

#include "Base/BError.h"
#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "Base/BPropertyRegistery.h"
#include "Base/BVertGroupProperty.h"
#include "MEngine/source/MEMaterial.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEBaseProp.h"
#include "QEngine/QEChannelsBlockCommands.h"
#include "QEngine/QECurveProp.h"
#include "QEngine/QEDeformerProp.h"
#include "QEngine/QEDynamicParent.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEForceProp.h"
#include "QEngine/QEGeomBlockCommands.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHairProp.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QELight.h"
#include "QEngine/QELocalNames.h"
#include "QEngine/QELocalize.h"
#include "QEngine/QEMagnetDeformerProp.h"
#include "QEngine/QEMorphPuttyProperty.h"
#include "QEngine/QEMtlBlockCommands.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParmKinds.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEProp.h"
#include "QEngine/QERenderOptions.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"
#include "QEngine/QESphereZoneProp.h"
#include "QEngine/QEStitchActorDynProp.h"
#include "QEngine/QEUniversalNames.h"
#include "QEngine/QEWaveDeformerProp.h"
#include "QEngine/QEZoneProp.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// While non-zero, a "controlProp" block may also resolve to a member of the current figure's
// hierarchy; see ControlPropByName.
uint8_t gReadingPoseForFigureChange = 0;

namespace {

// The cast is unchecked, so this may be used only under a parser whose data is the block's object.
// The sub-parser of a vertex group carries a VertsGroupTarget instead.
QEActor3D* ObjectOf(QEParser* parser)
{
    return parser != nullptr ? static_cast<QEActor3D*>(parser->GetData()) : nullptr;
}

QEScene* QEActorBlockCommandsSceneOf(QEParser* parser)
{
    return parser != nullptr ? parser->GetScene() : nullptr;
}

// The rest of the line in a buffer of size bytes, quotes stripped; "" when nothing was read.
std::string QEActorBlockCommandsLine(BFile* file, int size)
{
    std::vector<char> text(static_cast<size_t>(size), '\0');
    if (file == nullptr || file->readUntilEOL(text.data(), size, true) <= 0)
        return std::string();
    return text.data();
}

std::string Cut31(const std::string& text)
{
    // Leaves room for the terminator in a buffer of kNameSize.
    return text.substr(0, QESceneObject::kNameSize - 1);
}

bool ReadInt(BFile* file, int* value)
{
    return file != nullptr && file->getint(value);
}

bool ReadFloat(BFile* file, float* value)
{
    return file != nullptr && file->getfloat(value);
}

bool ReadPoint(BFile* file, VERTEX* v)
{
    // Reading stops at the first number that fails, by which time earlier components may have been
    // overwritten; callers drop the point on false.
    return ReadFloat(file, &v->x) && ReadFloat(file, &v->y) && ReadFloat(file, &v->z);
}

void WarnNoObject()
{
    bWarning("Warning: cannot process commands if actor data is NULL");
}

bool IsBodyPart(const QEActor3D* object)
{
    return object != nullptr && object->GetType() == QESceneObject::kBodyPartID;
}

bool IsProp(const QEActor3D* object)
{
    return dynamic_cast<const QEProp*>(object) != nullptr;
}

// The kinds that kIOPoseDeformerProps admits to a pose, both when storageOffset is read and when
// the static lines are written.
bool IsDeformerOrZoneOrBase(const QEActor3D* object)
{
    return dynamic_cast<const QEDeformerProp*>(object) != nullptr ||
           dynamic_cast<const QEZoneProp*>(object) != nullptr ||
           dynamic_cast<const QEBaseProp*>(object) != nullptr;
}

// ---- object resolution -------------------------------------------------------------------------

QEActor3D* Create(QEScene* scene, const char* keyword, const char* name)
{
    struct Kind {
        const char* keyword;
        QESceneObject::ID id;
    };
    static const Kind kKinds[] = {{"prop", QESceneObject::kPropID},
                                  {"baseProp", QEBaseProp::kID},
                                  {"controlProp", QEControlProp::kID},
                                  {"waveDeformerProp", QEWaveDeformerProp::kID},
                                  {"magnetDeformerProp", QEMagnetDeformerProp::kID},
                                  {"curveProp", QECurveProp::kID},
                                  {"sphereZoneProp", QESphereZoneProp::kID},
                                  {"hairProp", QEHairProp::kID},
                                  {"uniformForceFieldProp", QEUniformFieldProp::kID},
                                  {"coneForceFieldProp", QEConeForceFieldProp::kID}};
    // A keyword outside the table, "actor" included, makes a body part.
    QESceneObject::ID id = QESceneObject::kBodyPartID;
    for (const Kind& k : kKinds)
        if (std::strcmp(keyword, k.keyword) == 0)
            id = k.id;
    QEActor3D* object = dynamic_cast<QEActor3D*>(
        QEScene::CreateObject(id, scene, scene != nullptr ? scene->mHandler : nullptr));
    if (object == nullptr)
        return nullptr;
    // The plain QEProp test stands last because it also matches classes derived from QEProp, which
    // would then get IProp in place of their own initialiser. The two force fields have no branch
    // of their own.
    if (auto* p = dynamic_cast<QEControlProp*>(object))
        p->IControlProp();
    else if (auto* p = dynamic_cast<QEHairProp*>(object))
        p->IHairProp();
    else if (auto* p = dynamic_cast<QEBaseProp*>(object))
        p->IBaseProp();
    else if (auto* p = dynamic_cast<QEWaveDeformerProp*>(object))
        p->IWaveDeformerProp();
    else if (auto* p = dynamic_cast<QEMagnetDeformerProp*>(object))
        p->IMagnetDeformerProp();
    else if (auto* p = dynamic_cast<QECurveProp*>(object))
        p->ICurveProp();
    else if (auto* p = dynamic_cast<QESphereZoneProp*>(object))
        p->ISphereZoneProp();
    else if (auto* p = dynamic_cast<QEProp*>(object))
        p->IProp();
    // Both names start as the block's name; a "name" line in the block later replaces the display
    // name only.
    object->SetInternalName(name);
    object->SetName(name);
    return object;
}

bool Is(const char* keyword, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (std::strcmp(keyword, w) == 0)
            return true;
    return false;
}

// What to do with a block: read it into the object found, make a new object for it, or pass over
// it.
enum class Resolution { kUse, kCreate, kSkip };

// Only UNIVERSE and GROUND are reused. For another name the answer is to create, even if the scene
// already holds an object with that name.
QEActor3D* FindOrCreate(QEScene* scene, const char* name, Resolution* how)
{
    QEActor3D* found = scene->GetActorByInternalName(name);
    if (found != nullptr && (std::strcmp(found->GetInternalName(), "UNIVERSE") == 0 ||
                             std::strcmp(found->GetInternalName(), "GROUND") == 0)) {
        *how = Resolution::kUse;
        return found;
    }
    *how = Resolution::kCreate;
    return nullptr;
}

// Tries the scene's own list, then the current figure during a figure change, then the items
// registered in the parser. The first match wins.
QEActor3D* ControlPropByName(QEScene* scene, const char* name)
{
    for (int32_t i = 1; i <= scene->mActorList.Count(); ++i) {
        QEActor3D* actor = scene->mActorList.NthItem(i);
        if (actor != nullptr && actorInternalNameMatch(actor, const_cast<char*>(name)))
            return actor;
    }
    QEFigure* figure = scene->mCurrentFigure;
    // The figure's hierarchy is searched only while a pose is read for a figure change, and not
    // for a figure of type 8888.
    if (gReadingPoseForFigureChange && figure != nullptr && figure->mFigureType != 8888 &&
        figure->mRootActor != nullptr) {
        QEActor3D* root = figure->mRootActor;
        if (actorInternalNameMatch(root, const_cast<char*>(name)))
            return root;
        if (QEActor3D* child = FindActorInChildrenRecursive(root, name))
            return child;
    }
    return QE_FindAnyNamedActorItem(scene, name);
}

QEActor3D* UpdateByName(QEScene* scene, const char* name, Resolution* how)
{
    const uint32_t flags = gIOFlags;
    QEActor3D* candidate = nullptr;
    // When mirroring, the block goes to the object with the left-hand form of its name. If
    // MakeLeftHandName gives none, the candidate stays null and is handled below like an unknown
    // name.
    if (flags & kIOMirrorRotations) {
        char left[256];
        if (MakeLeftHandName(name, left))
            candidate = scene->GetActorByInternalName(left);
    } else {
        candidate = scene->GetActorByInternalName(name);
    }
    // Overrides either lookup above; with nothing selected the candidate becomes null.
    if (std::strcmp(name, "$CURRENT") == 0)
        candidate = gSelectedActor;
    // A pose never adds objects: an unknown name is passed over there, while other updating reads
    // create it.
    if (candidate == nullptr) {
        *how = (flags & kIOPoseData) ? Resolution::kSkip : Resolution::kCreate;
        return nullptr;
    }
    // Keeps a pose inside the current figure: a body part of the same name that belongs to another
    // figure is left alone. Props and body parts without a figure are not held back here.
    if ((flags & kIOPoseData) && IsBodyPart(candidate) && candidate->mFigure != nullptr &&
        candidate->mFigure != scene->mCurrentFigure) {
        *how = Resolution::kSkip;
        return nullptr;
    }
    *how = Resolution::kUse;
    return candidate;
}

// Decides where a block goes. The tests run from the most specific to the most general, so their
// order matters: a "prop" read with both kIOPropChannels and kIOPoseData set is handled by the
// first of the two.
QEActor3D* Resolve(QEScene* scene, const char* keyword, const char* name, void* item, Resolution* how)
{
    *how = Resolution::kUse;
    // An item handed over by the parser wins over every search by name.
    if (item != nullptr)
        return static_cast<QEActor3D*>(item);
    if (std::strcmp(keyword, "controlProp") == 0)
        if (QEActor3D* hit = ControlPropByName(scene, name))
            return hit;
    const uint32_t flags = gIOFlags;
    // A read that does not update existing objects creates new ones, apart from the two that
    // FindOrCreate reuses.
    if ((flags & kIOUpdateExisting) == 0)
        return FindOrCreate(scene, name, how);
    if (Is(keyword, {"prop", "controlProp", "hairProp"}) && (flags & kIOPropChannels))
        return FindOrCreate(scene, name, how);
    if (Is(keyword, {"curveProp", "baseProp", "magnetDeformerProp", "sphereZoneProp"}) &&
        (flags & kIODeformerPropChannels))
        return FindOrCreate(scene, name, how);
    // In a pose these two kinds are sought only among the current figure's actors. A miss passes
    // over the block instead of falling through to the scene-wide search.
    if (Is(keyword, {"prop", "curveProp"}) && (flags & kIOPoseData)) {
        QEFigure* figure = scene->mCurrentFigure;
        QEActor3D* hit = nullptr;
        for (int32_t i = 1; figure != nullptr && hit == nullptr && i <= figure->mActorList.Count(); ++i)
            if (actorInternalNameMatch(figure->mActorList.NthItem(i), const_cast<char*>(name)))
                hit = figure->mActorList.NthItem(i);
        *how = hit != nullptr ? Resolution::kUse : Resolution::kSkip;
        return hit;
    }
    return UpdateByName(scene, name, how);
}

// Whether an IK append read passes over the object's block.
bool SkippedByIkAppend(QEActor3D* object)
{
    if ((gIOFlags & kIOAppendIkBlock) == 0)
        return false;
    if (object == nullptr)
        return true;
    // A repose read takes every existing object, whatever its chains.
    if (gIOFlags2 & kIO2Repose)
        return false;
    // From here on an object must belong to a chain or be the goal of one, and neither of those
    // chains may be off. A member of an active chain that is also the goal of an inactive one is
    // still passed over.
    if (object->mInkyChain == nullptr && object->mGoalInkyChain == nullptr)
        return true;
    if (object->mInkyChain != nullptr && !object->mInkyChain->GetOnOff())
        return true;
    return object->mGoalInkyChain != nullptr && !object->mGoalInkyChain->GetOnOff();
}

// ---- block keywords ----------------------------------------------------------------------------

long cmdOnOff(BFile*, QEParser* parser, char* keyword, char*, void*)
{
    QEActor3D* object = ObjectOf(parser);
    if (object == nullptr) {
        WarnNoObject();
        return 0;
    }
    object->SetOnOff(std::strcmp(keyword, "on") == 0, true);
    return 0;
}

long cmdName(BFile* file, QEParser* parser, char*, char*, void*)
{
    // The line is read before the object is tested, so it is consumed even when there is nothing
    // to name.
    std::string text = QEActorBlockCommandsLine(file, 256);
    QEActor3D* object = ObjectOf(parser);
    if (object == nullptr) {
        WarnNoObject();
        return 0;
    }
    char name[256];
    // If the first table does not know the name, the text itself is copied, cut to 255 characters,
    // and rewritten in place by the older conversion.
    if (!LocalizeKorvu5ActorNames(text.c_str(), name, sizeof name)) {
        std::snprintf(name, sizeof name, "%s", text.c_str());
        MakeLocalNameKorvu2(name, sizeof name);
    }
    object->SetName(name);
    return 0;
}

// Flag keywords: an int whose non-zero value sets the bit.
long cmdFlag(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    QEActor3D* object = ObjectOf(parser);
    int v = 0;
    if (object == nullptr || !ReadInt(file, &v))
        return 0;
    // A keyword that matches none of the branches leaves the mask at 0, and the update below then
    // changes nothing.
    uint32_t bit = 0;
    if (std::strcmp(keyword, "hidden") == 0)
        bit = kActorHidden;
    else if (std::strcmp(keyword, "bend") == 0)
        bit = kActorBend;
    else if (std::strcmp(keyword, "castsShadow") == 0)
        bit = kActorCastsShadow;
    else if (std::strcmp(keyword, "customMaterial") == 0) {
        bit = kActorCustomMaterial;
        // Props and lights keep their own materials whatever the file says.
        if (v == 0 && (IsProp(object) || object->IsLight()))
            return 0;
    }
    if (v != 0)
        object->mFlags |= bit;
    else
        object->mFlags &= ~bit;
    return 0;
}

// Int keywords stored in a byte or passed on.
long cmdInt(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    QEActor3D* object = ObjectOf(parser);
    int v = 0;
    if (object == nullptr || !ReadInt(file, &v))
        return 0;
    // One handler for many keywords, told apart by name. A keyword added to the table for this
    // handler also needs a branch here, or its number is read and dropped.
    const std::string k = keyword;
    if (k == "dynamicsLock")
        object->mDynamicsLock = static_cast<uint8_t>(v);
    else if (k == "addToMenu") {
        // A zero adds nothing and takes nothing out of the menu. The entry uses the display name
        // held at this moment, so a "name" line has to come earlier in the block to count.
        if (v != 0 && object->mScene != nullptr)
            object->mScene->AddActorToMenu(object->GetName(), object);
    } else if (k == "includeInDepthCue")
        object->IncludeInDepthCalc(v != 0);
    else if (k == "useZBuffer")
        object->mUseZBuffer = v != 0 ? 1 : 0;
    else if (k == "displayOrigin") {
        // Body parts ignore this setting; the number is still consumed.
        if (!IsBodyPart(object))
            object->DisplayOrigin(static_cast<uint8_t>(v) != 0, false);
    } else if (k == "locked")
        object->SetLocked(v != 0);
    else if (k == "collisionDetection")
        object->mCollisionDetection = v != 0 ? 1 : 0;
    else if (k == "dynamicParent") {
        object->mDynamicParent = v != 0 ? 1 : 0;
        QEDynamicParentsManager* manager =
            object->mScene != nullptr ? object->mScene->mDynamicParentsManager : nullptr;
        // The flag is set on the object either way, but only a non-zero value registers it with
        // the scene's manager.
        if (v != 0 && manager != nullptr)
            manager->AddDynamicParentActor(object);
    } else if (k == "transformPerVertex") {
        if (auto* prop = dynamic_cast<QEProp*>(object))
            prop->mTransformPerVertex = static_cast<uint8_t>(v);
    } else if (object->mRenderAttrs != nullptr) {
        // These settings live in the separate render record. An object without one ignores the
        // lines.
        QEActorRenderAttrs* r = object->mRenderAttrs;
        const uint8_t b = v != 0 ? 1 : 0;
        if (k == "backfaceCull")
            r->backfaceCull = b;
        else if (k == "visibleInReflections")
            r->visibleInReflections = b;
        else if (k == "visibleInRender")
            r->visibleInRender = b;
        else if (k == "smoothPolys")
            r->smoothPolys = b;
    }
    return 0;
}

long cmdFloat(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    QEActor3D* object = ObjectOf(parser);
    float v = 0.0f;
    // The number is read first, so it leaves the stream even when there is no object to take it.
    if (!ReadFloat(file, &v) || object == nullptr)
        return 0;
    if (std::strcmp(keyword, "creaseAngle") == 0)
        object->SetCreaseAngle(v);
    else if (object->mRenderAttrs != nullptr && std::strcmp(keyword, "displacementBounds") == 0)
        object->mRenderAttrs->displacementBounds = v;
    else if (object->mRenderAttrs != nullptr && std::strcmp(keyword, "shadingRate") == 0)
        object->mRenderAttrs->shadingRate = v;
    return 0;
}

long cmdPoint(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    QEActor3D* object = ObjectOf(parser);
    VERTEX v = {0, 0, 0};
    if (!ReadPoint(file, &v) || object == nullptr)
        return 0;
    const std::string k = keyword;
    if (k == "origin") {
        // The point goes through SetOffset and is also kept as the value the file gave. "endPoint"
        // below works the same way.
        object->SetOffset(&v, true);
        object->mFileOrigin = v;
    } else if (k == "endPoint") {
        object->SetEndPoint(&v);
        object->mFileEndPoint = v;
    } else if (k == "orientation") {
        object->SetOrientation(v.x, v.y, v.z, false);
    } else if (k == "storageOffset") {
        const uint32_t f = gIOFlags;
        // An ordinary read takes the offset in every case. A pose takes it only for a prop or
        // deformer that belongs to a figure, and only when the matching flag asks for that kind.
        // WriteActorBlock uses the same condition for its static lines.
        const bool apply =
            (f & kIOPoseData) == 0 ||
            ((f & kIOPoseFigureProps) && IsProp(object) && object->mFigure != nullptr) ||
            ((f & kIOPoseDeformerProps) && IsDeformerOrZoneOrBase(object) && object->mFigure != nullptr);
        if (apply) {
            object->mStorageOffset = v;
            // The globals receive a copy as well, so each applied line replaces what an earlier
            // object's block left there.
            gGeomHandlerOffset[0] = v.x;
            gGeomHandlerOffset[1] = v.y;
            gGeomHandlerOffset[2] = v.z;
        }
    }
    return 0;
}

// Up to count numbers read and dropped (reading stops at the first that fails).
long cmdIgnoreNumbers(BFile* file, QEParser*, char* keyword, char*, void*)
{
    const std::string k = keyword;
    // "color" carries three numbers, the five words listed carry one, and the others sent here,
    // such as "KaColor", carry four.
    const int count = k == "color" ? 3
                      : (k == "NsExponent" || k == "bumpStrength" || k == "textureIndex" ||
                         k == "bumpIndex" || k == "ksIgnoreTexture")
                          ? 1
                          : 4;
    float v = 0.0f;
    for (int i = 0; i < count && ReadFloat(file, &v); ++i) {}
    return 0;
}

// Parent resolution of "parent", "inkyParent", "nonInkyParent", "conformingTarget".
QEActor3D* ResolveParent(QEScene* scene, const std::string& name)
{
    if (scene == nullptr || name.empty())
        return nullptr;
    // Objects registered in the parser come first. Only a light set read may go on to the scene,
    // by internal name and then by display name.
    QEActor3D* target = QE_FindAnyNamedActorItem(scene, name.c_str());
    if (target == nullptr && (gIOFlags & kIOLightSet)) {
        target = scene->GetActorByInternalName(name.c_str());
        if (target == nullptr)
            target = scene->GetActorByName(name.c_str());
    }
    // The universe may be named as a parent without having a block registered in the parser.
    if (target == nullptr && name == "UNIVERSE")
        target = scene->GetActorByInternalName("UNIVERSE");
    return target;
}

long cmdParent(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    const std::string name = QEActorBlockCommandsLine(file, 256);
    QEActor3D* object = ObjectOf(parser);
    QEActor3D* target = ResolveParent(QEActorBlockCommandsSceneOf(parser), name);
    // An unknown target, or the object itself as target, leaves the present link untouched.
    if (object == nullptr || target == nullptr || target == object)
        return 0;
    const std::string k = keyword;
    // Only the real parent is tested for a cycle. When it would close one, none of the other
    // branches match the keyword and the line has no effect. The other three links are stored as
    // plain pointers.
    if (k == "parent" && !QEParentMakesCycle(object, target))
        object->SetParentByActor(target, false, false, false, nullptr, false, false, true, -1);
    else if (k == "inkyParent")
        object->mInkyParent = target;
    else if (k == "nonInkyParent")
        object->mNonInkyParent = target;
    else if (k == "conformingTarget")
        object->mConformingTarget = target;
    return 0;
}

long cmdSmartParent(BFile* file, QEParser* parser, char*, char*, void*)
{
    const std::string name = QEActorBlockCommandsLine(file, 256);
    QEActor3D* object = ObjectOf(parser);
    QEScene* scene = QEActorBlockCommandsSceneOf(parser);
    if (object == nullptr || scene == nullptr)
        return 0;
    // Only hair can end up attached without joining the figure: it does so when its parent is
    // found among the parser's items. Props of other types join in both cases.
    const bool hair = object->GetType() == QEHairProp::kID;
    // A hair library attaches only its hair; the other props of such a file keep their parent.
    if ((gIOFlags & kIOHairLibrary) && !hair)
        return 0;
    QEActor3D* target = QE_FindAnyNamedActorItem(scene, name.c_str());
    // Hair on an actor of its own file stays out of that actor's figure; hair on an actor the
    // scene already holds (the current figure's body part first) joins its figure.
    bool joinFigure = !hair;
    if (target == nullptr) {
        joinFigure = true;
        target = scene->GetActorByInternalName(name.c_str());
        if (target == nullptr)
            target = scene->GetActorByName(name.c_str());
        // With no match anywhere the object hangs on the universe instead of keeping its old
        // parent.
        if (target == nullptr)
            target = scene->GetActorByInternalName("UNIVERSE");
    }
    if (target != nullptr && !QEParentMakesCycle(object, target))
        object->SetParentByActor(target, false, false, joinFigure, nullptr, false, false, true, -1);
    return 0;
}

long cmdVertexItem(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    char word[32] = "";
    if (file == nullptr || !file->getword(word, sizeof word))
        return 0;
    QEActor3D* object = ObjectOf(parser);
    QEScene* scene = QEActorBlockCommandsSceneOf(parser);
    if (object == nullptr || scene == nullptr || scene->mParser == nullptr)
        return 0;
    // The word names a "vertex" item of the scene's parser, whose data is read as three
    // consecutive floats. An unknown name changes nothing.
    const float* point = static_cast<const float*>(scene->mParser->GetNamedItem("vertex", word));
    if (point == nullptr)
        return 0;
    VERTEX v = {point[0], point[1], point[2]};
    // The offset variant also records the file's origin, just as an "origin" line does; the end
    // point variant sets the end point alone.
    if (std::strcmp(keyword, "endPointVertex") == 0) {
        object->SetEndPoint(&v);
    } else {
        object->SetOffset(&v, true);
        object->mFileOrigin = v;
    }
    return 0;
}

long cmdDisplayMode(BFile* file, QEParser* parser, char*, char*, void*)
{
    // Starts empty, so without a file the lookup gets "" and the style becomes 1.
    char word[32] = "";
    if (file != nullptr)
        file->getword(word, sizeof word);
    QEActor3D* object = ObjectOf(parser);
    if (object != nullptr)
        object->mDisplayStyle = QEDisplayStyleOfWord(word);
    return 0;
}

long cmdCreateValueParm(BFile* file, QEParser* parser, char*, char*, void*)
{
    const std::string name = QEActorBlockCommandsLine(file, 256);
    QEActor3D* object = ObjectOf(parser);
    // An existing channel with this internal name is kept, so repeating the line does not add a
    // second one.
    if (object == nullptr || name.empty() || object->FindParmByInternalName(name.c_str()) != nullptr)
        return 0;
    // Created without a scene or handler; IParm is what ties the channel to the object.
    QEParm* channel = dynamic_cast<QEParm*>(QEScene::CreateObject(kValueParmID, nullptr, nullptr));
    if (channel == nullptr)
        return 0;
    channel->IParm(name.c_str(), 1, 65, object, 0);
    channel->SetInternalName(name.c_str());
    object->AddParm(channel, true);
    return 0;
}

long cmdDefaultGeomName(BFile* file, QEParser* parser, char*, char*, void*)
{
    const std::string name = Cut31(QEActorBlockCommandsLine(file, 256));
    if (QEActor3D* object = ObjectOf(parser))
        std::snprintf(object->mDefaultGeomName, sizeof object->mDefaultGeomName, "%s", name.c_str());
    return 0;
}

long cmdAttribute(BFile* file, QEParser* parser, char*, char*, void*)
{
    const std::string text = QEActorBlockCommandsLine(file, 1024);
    // Lines are kept in file order and in full, and WriteActorBlock writes them back, apart from
    // those about morph files.
    if (QEActor3D* object = ObjectOf(parser))
        object->mAttributes.push_back(text);
    return 0;
}

// "deformerProp", "baseProp", "addZone", "deformTarget": links between props by name.
long cmdPropLink(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    const std::string name = Cut31(QEActorBlockCommandsLine(file, 256));
    QEActor3D* object = ObjectOf(parser);
    QEScene* scene = QEActorBlockCommandsSceneOf(parser);
    if (object == nullptr || scene == nullptr || name.empty())
        return 0;
    // Only "deformTarget" goes on to search the scene. For the other links the target must already
    // be registered in the parser, so its block has to come earlier.
    QEActor3D* target = QE_FindAnyNamedActorItem(scene, name.c_str());
    const std::string k = keyword;
    if (k == "deformTarget") {
        if (target == nullptr)
            target = scene->GetActorByInternalName(name.c_str());
        if (target == nullptr)
            target = scene->GetActorByName(name.c_str());
        // The link is made only if this object really is a deformer; on another kind of object the
        // line is read and ignored.
        if (auto* deformer = dynamic_cast<QEDeformerProp*>(object))
            if (target != nullptr)
                deformer->AttachToActor(target);
        return 0;
    }
    if (target == nullptr)
        return 0;
    if (k == "deformerProp") {
        if (auto* base = dynamic_cast<QEBaseProp*>(object))
            base->mDeformerProp = target;
    } else if (k == "baseProp") {
        if (auto* deformer = dynamic_cast<QEDeformerProp*>(object)) {
            deformer->SetBase(target);
        }
    } else if (k == "addZone") {
        // Both ends are checked here: the object must be a deformer and the target a zone.
        auto* deformer = dynamic_cast<QEDeformerProp*>(object);
        auto* zone = dynamic_cast<QEZoneProp*>(target);
        if (deformer != nullptr && zone != nullptr)
            deformer->AddZone(zone);
    }
    return 0;
}

// "numControlPts n" empties the curve, "pt x y z" appends a point, "calcCurve" builds the mesh;
// only for curve props.
long cmdCurve(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    // Null for an object of another kind. The numbers of the line are still read below, so they
    // are not left behind for the parser.
    auto* curve = dynamic_cast<QECurveProp*>(ObjectOf(parser));
    const std::string k = keyword != nullptr ? keyword : "";
    if (k == "numControlPts") {
        long n = 0;
        // The count serves only as the signal to start afresh; how many points the curve gets
        // depends on the "pt" lines that follow.
        if (file != nullptr && file->getlong(&n) && curve != nullptr)
            curve->EmptyCurve();
    } else if (k == "pt") {
        VERTEX p;
        if (file != nullptr && file->getfloat(&p.x) && file->getfloat(&p.y) && file->getfloat(&p.z) &&
            curve != nullptr)
            curve->AddPoint(&p);
    } else if (curve != nullptr) {
        curve->BuildGeomFromSpline();
    }
    return 0;
}

long cmdWaveType(BFile* file, QEParser* parser, char*, char*, void*)
{
    long v = 0;
    // The number is consumed before the object's kind is tested, so the line does no harm to the
    // parse on other props.
    if (file == nullptr || !file->getlong(&v))
        return 0;
    if (auto* wave = dynamic_cast<QEWaveDeformerProp*>(ObjectOf(parser)))
        wave->mWaveType = static_cast<int32_t>(v);
    return 0;
}

long cmdBuildSphere(BFile*, QEParser* parser, char*, char*, void*)
{
    if (auto* zone = dynamic_cast<QEZoneProp*>(ObjectOf(parser)))
        zone->BuildGeom();
    return 0;
}

// The zone-group line also makes an empty line count as using groups.
long cmdZoneGroups(BFile* file, QEParser* parser, char* keyword, char* text, void* data)
{
    // On an object that is not a zone the line is still read and dropped, so that its words are
    // not taken for keywords.
    if (dynamic_cast<QEZoneProp*>(ObjectOf(parser)) == nullptr) {
        QEActorBlockCommandsLine(file, 256);
        return 0;
    }
    return zoneBlockCmd_zoneGroups(file, parser, keyword, text, data);
}

// ---- vertex groups ------------------------------------------------------------------------------

// What a group's block reads into: the group, and the actor that owns its cloth record.
struct VertsGroupTarget {
    QEActor3D* actor;
    BVertGroupProperty* group;
};

VertsGroupTarget* QEActorBlockCommandsGroupOf(QEParser* parser)
{
    return parser != nullptr ? static_cast<VertsGroupTarget*>(parser->GetData()) : nullptr;
}

// "v" i: vertex i joins the group; an index outside the group's vertex count is ignored.
long vertsGroup_v(BFile* file, QEParser* parser, char*, char*, void*)
{
    long index = -1;
    VertsGroupTarget* target = QEActorBlockCommandsGroupOf(parser);
    if (!file->getlong(&index) || target == nullptr || target->group == nullptr)
        return 0;
    // Indices count from 0: in a group of 8 vertices, 7 is the last one taken, and 8 or -1 is
    // dropped.
    if (index >= 0 && index < target->group->mVerts.BitCount())
        target->group->mVerts.SetBit(int32_t(index));
    return 0;
}

// The stitch record belongs to the actor, not to the group. It is looked up again for each keyword
// line, and the value is written straight into it.
StitchVertsGroupProperties* StitchRecordOf(QEParser* parser)
{
    VertsGroupTarget* target = QEActorBlockCommandsGroupOf(parser);
    if (target == nullptr || target->actor == nullptr)
        return nullptr;
    return target->actor->VertsGroupStitchProps(target->group);
}

long stitchProperty_getReal(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    StitchVertsGroupProperties* record = StitchRecordOf(parser);
    float v = 0.0f;
    if (record == nullptr || keyword == nullptr || !file->getfloat(&v))
        return 0;
    SetStitchRealByKeyword(*record, keyword, v);
    return 0;
}

long stitchProperty_getInt(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    StitchVertsGroupProperties* record = StitchRecordOf(parser);
    int v = 0;
    if (record == nullptr || keyword == nullptr || !file->getint(&v))
        return 0;
    SetStitchIntByKeyword(*record, keyword, v);
    return 0;
}

long vertsGroup_stitchVertsGroupProperties(BFile* file, QEParser* parser, char*, char*, void*)
{
    VertsGroupTarget* target = QEActorBlockCommandsGroupOf(parser);
    // Without a group the whole nested block is passed over, so its keywords do not reach the
    // outer parser.
    if (target == nullptr || target->group == nullptr) {
        if (parser != nullptr)
            parser->IgnoreNextBlock(file);
        return 0;
    }
    QEParser sub;
    sub.SetOuter(parser);
    sub.SetScene(parser->GetScene());
    // The same target is handed down one level, because the stitch handlers need the actor as well
    // as the group.
    sub.SetData(target);
    AddStitchKeywordCommands(sub, stitchProperty_getReal, stitchProperty_getInt);
    sub.ParseAsciiStream(file);
    return 0;
}

long actorBlockCmd_vertsGroupCmd(BFile* file, QEParser* parser, char*, char* name, void*)
{
    QEActor3D* actor = ObjectOf(parser);
    if (actor == nullptr)
        return 0;
    std::string groupName = name != nullptr ? Cut31(name) : std::string();
    // A nameless group is still read, under a fixed name, after a warning.
    if (groupName.empty()) {
        bWarning("Warning; creating a vertex group with no name!");
        groupName = "groupWithNoName";
    }
    // Lives on the stack and is handed to the sub-parser by address. It is valid only while the
    // block is being parsed, so no handler may keep the pointer.
    VertsGroupTarget target{actor, actor->AddVertsGroupByName(groupName.c_str())};
    if (target.group == nullptr) {
        // Passing over the block keeps the outer parser in step when no group could be had.
        parser->IgnoreNextBlock(file);
        return 0;
    }
    QEParser sub;
    sub.SetOuter(parser);
    sub.SetScene(parser->GetScene());
    sub.SetData(&target);
    sub.AddCommand("v", vertsGroup_v, 0);
    sub.AddCommand("stitchVertsGroupProperties", vertsGroup_stitchVertsGroupProperties, 0);
    sub.ParseAsciiStream(file);
    return 0;
}

// The keywords of the block, in table order.
struct BlockKeyword {
    const char* keyword;
    QEParserHandler handler;
    // Handed to AddCommand as its last argument; it is 1 for the keywords whose block bears a
    // name, such as "vertsGroup".
    unsigned char named;
};
// Both the sub-parser of an actor block and QEActorBlockHandler draw on this table. Many keywords
// share a handler that tells them apart by name, so a new entry usually needs a branch in its
// handler too.
const BlockKeyword kBlockKeywords[] = {
    {"off", cmdOnOff, 0},
    {"on", cmdOnOff, 0},
    {"name", cmdName, 0},
    {"dynamicsLock", cmdInt, 0},
    {"hidden", cmdFlag, 0},
    {"customMaterial", cmdFlag, 0},
    {"material", mtlBlockCmd_mtlBlock, 1},
    {"presetMaterial", mtlBlockCmd_presetMtlBlock, 1},
    {"addToMenu", cmdInt, 0},
    {"origin", cmdPoint, 0},
    {"endPoint", cmdPoint, 0},
    {"channels", actorBlockCmd_channelsBlock, 0},
    {"ikchannels", actorBlockCmd_channelsBlock, 0},
    {"geomResource", actorBlockCmd_geomResource, 0},
    {"includeInDepthCue", cmdInt, 0},
    {"useZBuffer", cmdInt, 0},
    {"parent", cmdParent, 0},
    {"smartparent", cmdSmartParent, 0},
    {"color", cmdIgnoreNumbers, 0},
    {"endPointVertex", cmdVertexItem, 0},
    {"setOffsetVertex", cmdVertexItem, 0},
    {"geomHandlerGeom", actorBlockCmd_ghGeom, 0},
    {"geomGroupFromFile", actorBlockCmd_gGroupFileGeom, 0},
    {"objFileGeom", actorBlockCmd_objFileGeom, 0},
    {"morphWvdFile", actorBlockCmd_morphWvdFile, 0},
    {"inkyParent", cmdParent, 0},
    {"nonInkyParent", cmdParent, 0},
    {"conformingTarget", cmdParent, 0},
    {"displayOrigin", cmdInt, 0},
    {"bend", cmdFlag, 0},
    {"geomCustom", actorBlockCmd_geomBlock, 0},
    {"storageOffset", cmdPoint, 0},
    {"alternateGeom", actorBlockCmd_alternateGeomBlock, 1},
    {"KaColor", cmdIgnoreNumbers, 0},
    {"KdColor", cmdIgnoreNumbers, 0},
    {"KsColor", cmdIgnoreNumbers, 0},
    {"TextureColor", cmdIgnoreNumbers, 0},
    {"NsExponent", cmdIgnoreNumbers, 0},
    {"bumpStrength", cmdIgnoreNumbers, 0},
    {"textureIndex", cmdIgnoreNumbers, 0},
    {"bumpIndex", cmdIgnoreNumbers, 0},
    {"ksIgnoreTexture", cmdIgnoreNumbers, 0},
    {"displayMode", cmdDisplayMode, 0},
    {"createValueParm", cmdCreateValueParm, 0},
    {"defaultGeomName", cmdDefaultGeomName, 0},
    {"orientation", cmdPoint, 0},
    {"locked", cmdInt, 0},
    {"castsShadow", cmdFlag, 0},
    {"creaseAngle", cmdFloat, 0},
    {"deformerProp", cmdPropLink, 0},
    {"baseProp", cmdPropLink, 0},
    {"addZone", cmdPropLink, 0},
    {"waveType", cmdWaveType, 0},
    {"numControlPts", cmdCurve, 0},
    {"pt", cmdCurve, 0},
    {"calcCurve", cmdCurve, 0},
    {"morphPutty", actorBlockCmd_morphPutty, 0},
    {"stitchActorDynamicProperties", actorBlockCmd_stitchActorDynamicProperties, 0},
    {"transformPerVertex", cmdInt, 0},
    {"buildSphere", cmdBuildSphere, 0},
    {"newFalloffCurve", zoneBlockCmd_newFalloffCurve, 0},
    {"falloffCpt", zoneBlockCmd_falloffCpt, 0},
    {"endFalloffCurve", zoneBlockCmd_endFalloffCurve, 0},
    {"zoneGroups", cmdZoneGroups, 0},
    {"usingGroups", zoneBlockCmd_usingGroups, 0},
    {"deformTarget", cmdPropLink, 0},
    {"backfaceCull", cmdInt, 0},
    {"visibleInReflections", cmdInt, 0},
    {"visibleInRender", cmdInt, 0},
    {"smoothPolys", cmdInt, 0},
    {"displacementBounds", cmdFloat, 0},
    {"shadingRate", cmdFloat, 0},
    {"collisionDetection", cmdInt, 0},
    {"dynamicParent", cmdInt, 0},
    {"attribute", cmdAttribute, 0},
    {"vertsGroup", actorBlockCmd_vertsGroupCmd, 1},
};

// The ground lies flat: every vertex at y 0, its y translation fixed just below.
void FlattenGround(QEActor3D* object)
{
    // Both the display mesh and the tracking mesh are flattened; a missing mesh or vertex array is
    // skipped by the loop's condition.
    for (GEOM* mesh : {object->mGeom, object->mTrackingGeom}) {
        for (int32_t i = 0; mesh != nullptr && mesh->verts != nullptr && i < mesh->numbVerts; ++i)
            mesh->verts[i].y = 0.0f;
    }
    QEParm* y = object->FindParmByCode(5);
    if (y == nullptr)
        return;
    if (object->mParmList != nullptr)
        object->mParmList->SendBack(y);
    // Equal limits leave the channel a single permitted value, which is then set on all its keys.
    y->SetMinValue(-0.001f);
    y->SetMaxValue(-0.001f);
    y->SetValueAllKeys(-0.001f);
}

}  // namespace

// Gives the handler for an exact, case-sensitive match, or null for an unknown or null keyword.
QEParserHandler QEActorBlockHandler(const char* keyword)
{
    if (keyword == nullptr)
        return nullptr;
    for (const BlockKeyword& k : kBlockKeywords)
        if (std::strcmp(k.keyword, keyword) == 0)
            return k.handler;
    return nullptr;
}

int32_t QEDisplayStyleOfWord(const char* word)
{
    struct Style {
        const char* word;
        int32_t value;
    };
    // Two values have two words each: "BACKFACE" reads as 1 like "WIREFRAME", and "SMOOTHSHADE" as
    // 5 like "SHADED". QEWriteDisplayStyle knows only one word per value, so such a file comes
    // back with "WIREFRAME" and "SHADED".
    static const Style kStyles[] = {{"WIREFRAME", 1},    {"BACKFACE", 1},      {"EDGESONLY", 2},
                                    {"SILHOUETTE", 3},   {"HIDLINE", 4},       {"SHADED", 5},
                                    {"SMOOTHSHADE", 5},  {"SHADEDOUTLINE", 6}, {"SKETCHSHADED", 7},
                                    {"FLATSHADED", 8},   {"USEPARENT", 9},     {"TEXTURESHADED", 10},
                                    {"SMOOTHLINED", 14}, {"FLATLINED", 15},    {"CARTOONNOLINE", 16}};
    for (const Style& s : kStyles)
        if (word != nullptr && std::strcmp(word, s.word) == 0)
            return s.value;
    // An unknown or null word falls back to wireframe.
    return 1;
}

// Reads one object block and returns the object's address as a number, or 0 when the block was
// passed over or could not be read. Resolution comes first, then the nested parse, then the steps
// that need the complete set of channels.
long tovelDocCmd_actorBlock(BFile* file, QEParser* parser, char* keyword, char* name, void* item)
{
    QEScene* scene = QEActorBlockCommandsSceneOf(parser);
    if (file == nullptr || parser == nullptr)
        return 0;
    const char* itemName = name;
    if (name == nullptr || name[0] == '\0') {
        bWarning("Warning; creating an actor with no name!");
        itemName = "actorWithNoName";
    }
    if (scene == nullptr) {
        // The block's content must be consumed even when there is no scene to put it in, or the
        // caller would go on parsing inside it.
        parser->IgnoreNextBlock(file);
        return 0;
    }
    // A missing keyword counts as "actor", which Create turns into a body part.
    const char* kind = keyword != nullptr ? keyword : "actor";
    Resolution how = Resolution::kUse;
    QEActor3D* object = Resolve(scene, kind, itemName, item, &how);
    if (how == Resolution::kCreate) {
        object = Create(scene, kind, itemName);
        // A prop is a free object of the scene from its first block on; body parts join their
        // figure at its block.
        if (object != nullptr && IsProp(object))
            scene->AddActorToEnd(object, 1, 0);
        // The parser registers only named objects; an unnamed one goes under the name it was
        // given, so that the read's end frees it when no figure takes it.
        if (object != nullptr && itemName != name)
            parser->AddNamedItem(parser->FindCommand(kind), itemName, object);
    }
    // Creation can fail too, so a null object is treated like a block to pass over.
    if (how == Resolution::kSkip || object == nullptr || SkippedByIkAppend(object)) {
        parser->IgnoreNextBlock(file);
        return 0;
    }
    {
        // The inner scope ends the sub-parser before the closing steps run on the object.
        QEParser sub;
        sub.SetOuter(parser);
        sub.SetScene(scene);
        sub.SetItemName(itemName);
        sub.SetData(static_cast<QESceneObject*>(object));
        for (const BlockKeyword& k : kBlockKeywords)
            sub.AddCommand(k.keyword, k.handler, k.named);
        sub.ParseAsciiStream(file);
    }
    // After a failed allocation the closing steps are left out and the caller gets 0 instead of
    // the object.
    if (gMemAllocFailed)
        return 0;
    // Waits for the end of the block, since any line in it may have added channels.
    object->MergeInterpWithParms();
    if (std::strcmp(object->GetInternalName(), "GROUND") == 0)
        FlattenGround(object);
    // The file holds the axis channels in reverse rotation order, so they are put in the order of
    // the joints once all have been read.
    MatchJointsToGimbals(object);
    return reinterpret_cast<long>(object);
}

long tovelDocCmd_refactorBlock(BFile* file, QEParser* parser, char* keyword, char* name, void* item)
{
    // Handled exactly like an actor block. The keyword is passed on unchanged, and one that Create
    // does not list yields a body part.
    return tovelDocCmd_actorBlock(file, parser, keyword, name, item);
}

// Walks up from the proposed parent and looks for the actor, so an actor proposed as its own
// parent counts too. If C hangs on B and B on A, making C the parent of A finds A after two steps.
// A null parent gives false.
bool QEParentMakesCycle(const QEActor3D* actor, const QEActor3D* parent)
{
    // The chain of parents is finite in a sound scene; the bound keeps a damaged one from hanging.
    int steps = 0;
    for (const QEActor3D* a = parent; a != nullptr && steps < 100000; a = a->mParent, ++steps)
        if (a == actor)
            return true;
    return false;
}

// True for an object that is neither a prop, a camera nor a light; null gives false.
bool qeGetNonProp(void* object)
{
    const auto* o = static_cast<const QESceneObject*>(object);
    return o != nullptr && !o->IsKindOf(QESceneObject::kPropKind) &&
           o->GetType() != QESceneObject::kCameraID && o->GetType() != QESceneObject::kLightID;
}

// Children that are props, cameras or lights do not count, so a hand holding only a prop is still
// final, as is an actor without children. A null actor is not.
bool qeIsFinalFigureChild(QEActor3D* actor)
{
    if (actor == nullptr)
        return false;
    BDynamicArray<QESceneObject*>* children = actor->mChildList;
    for (int32_t i = 1; children != nullptr && i <= children->Count(); ++i) {
        if (qeGetNonProp(children->NthItem(i)))
            return false;
    }
    return true;
}

// Searches the items registered in the scene's parser, not the scene's actor list, and gives null
// when there is no parser.
QEActor3D* QE_FindAnyNamedActorItem(QEScene* scene, const char* name)
{
    if (scene == nullptr || scene->mParser == nullptr || name == nullptr)
        return nullptr;
    // The order decides between items of the same name: an "actor" is found before a "prop".
    static const char* const kKeywords[] = {"actor",
                                            "light",
                                            "prop",
                                            "curveProp",
                                            "baseProp",
                                            "magnetDeformerProp",
                                            "waveDeformerProp",
                                            "sphereZoneProp",
                                            "camera",
                                            "hairProp",
                                            "uniformForceFieldProp",
                                            "coneForceFieldProp",
                                            "controlProp"};
    for (const char* keyword : kKeywords) {
        if (void* item = scene->mParser->GetNamedItem(keyword, name))
            return static_cast<QEActor3D*>(item);
    }
    return nullptr;
}

// Tests the actor itself and then goes depth first, so a match deep under the first child wins
// over the second child. Children that are not actors are passed over along with whatever hangs on
// them.
QEActor3D* FindActorInChildrenRecursive(QEActor3D* actor, const char* name)
{
    if (actor == nullptr || name == nullptr)
        return nullptr;
    if (actorInternalNameMatch(actor, const_cast<char*>(name)))
        return actor;
    BDynamicArray<QESceneObject*>* children = actor->mChildList;
    for (int32_t i = 1; children != nullptr && i <= children->Count(); ++i) {
        if (QEActor3D* found =
                FindActorInChildrenRecursive(dynamic_cast<QEActor3D*>(children->NthItem(i)), name))
            return found;
    }
    return nullptr;
}

// ==== writing ====================================================================================

bool QEWriteMaterialBlocks(BFile* file, MEMaterial* list)
{
    // Follows the chain of mNext and gives up at the first failed write; note that writeMaterial
    // reports failure as -1. An empty list writes nothing and succeeds.
    for (MEMaterial* m = list; m != nullptr; m = m->mNext) {
        if (!file->printf("\tmaterial %s\n\t\t{\n", m->mInternalName.c_str()) ||
            writeMaterial(file, m) == -1 || !file->printf("\t\t}\n"))
            return false;
    }
    return true;
}

void QEWriteDisplayStyle(BFile* file, int32_t style)
{
    // The index is the style value, so the positions must agree with the numbers in
    // QEDisplayStyleOfWord. Values 0 and 11 to 13 have no word.
    static const char* const kWords[] = {
        nullptr,         "WIREFRAME",    "EDGESONLY",   "SILHOUETTE", "HIDLINE",       "SHADED",
        "SHADEDOUTLINE", "SKETCHSHADED", "FLATSHADED",  "USEPARENT",  "TEXTURESHADED", nullptr,
        nullptr,         nullptr,        "SMOOTHLINED", "FLATLINED",  "CARTOONNOLINE"};
    // A style without a word writes no line at all, and the reader then leaves the object's style
    // as it is.
    if (file == nullptr || style < 0 || style >= int32_t(sizeof kWords / sizeof kWords[0]) ||
        kWords[style] == nullptr)
        return;
    file->printf("\tdisplayMode %s\n", kWords[style]);
}

// The body of an actor or prop block. What a pose write leaves out: static lines (B) unless the
// object is a figure's prop or deformer the mode word asks for; header lines (A) with B, or for
// custom geometry under kIOWriteKind5Scale. Stops at the first failed line.
bool QEActor3D::WriteActorBlock(BFile* file)
{
    if (file == nullptr)
        return false;
    const uint32_t f = gIOFlags;
    // An object outside the selection counts as success with nothing written, so the caller does
    // not take it for a failed write.
    if ((f & kIOSelectedOnly) != 0 && (mFlags & kActorInSelection) == 0)
        return true;
    const bool statics =
        (f & kIOPoseData) == 0 || ((f & kIOPoseFigureProps) != 0 && IsProp(this) && mFigure != nullptr) ||
        ((f & kIOPoseDeformerProps) != 0 && IsDeformerOrZoneOrBase(this) && mFigure != nullptr);
    const bool header = statics || ((f & kIOWriteKind5Scale) != 0 && mStorageKind == 5);
    auto flagLine = [file](const char* format, bool on) { return file->printf(format, on ? 1 : 0); };
    bool ok = true;
    if (header) {
        // A copy keeps the display name as it is; the file holds the native form of the
        // universal name where one is known.
        char universal[256], native[256];
        std::snprintf(universal, sizeof universal, "%s", GetName());
        MakeUniversalNameKorvu2(universal, sizeof universal);
        const char* written =
            DeLocalizeKorvu5ActorNames(universal, native, sizeof native) ? native : universal;
        // The chain stops at the first failed line. The dynamic parent and collision lines appear
        // only when set, while the other flags are written as 0 or 1.
        ok = file->printf("\tname    %s\n", written) && file->printf(GetOnOff() ? "\ton\n" : "\toff\n") &&
             flagLine("\tbend %d\n", (mFlags & kActorBend) != 0) &&
             flagLine("\tdynamicsLock\t\t%d\n", mDynamicsLock != 0) &&
             (mDynamicParent == 0 || file->printf("\tdynamicParent\t\t1\n")) &&
             (mCollisionDetection == 0 || file->printf("\tcollisionDetection\t\t1\n"));
    }
    if (ok && statics) {
        const bool hidden = (mFlags & kActorHidden) != 0;
        // The menu line is derived from the hidden flag, not from the menu itself: a hidden object
        // gets "hidden 1" and "addToMenu 0". A prop with mSmartParent set names its parent with
        // "smartparent", which sends it through cmdSmartParent when read.
        ok = flagLine("\thidden\t\t%d\n", hidden) && flagLine("\taddToMenu\t%d\n", !hidden) &&
             flagLine("\tcastsShadow\t\t%d\n", (mFlags & kActorCastsShadow) != 0) &&
             flagLine("\tincludeInDepthCue\t\t%d\n", mIncludeInDepthCue != 0) &&
             flagLine("\tuseZBuffer\t\t%d\n", mUseZBuffer != 0) &&
             (mParent == nullptr ||
              file->printf(IsProp(this) && mSmartParent != 0 ? "\tsmartparent %s\n" : "\tparent %s\n",
                           mParent->GetInternalName())) &&
             (mInkyParent == nullptr || file->printf("\tinkyParent %s\n", mInkyParent->GetInternalName())) &&
             (mNonInkyParent == nullptr ||
              file->printf("\tnonInkyParent %s\n", mNonInkyParent->GetInternalName())) &&
             (mConformingTarget == nullptr ||
              file->printf("\tconformingTarget %s\n", mConformingTarget->GetInternalName())) &&
             WriteAlternateGeomBlock(file) && file->printf("\tcreaseAngle %g\n", double(mCreaseAngle));
    }
    if (ok) {
        // Files hold the axis channels in reverse rotation order.
        ReverseJointsFromGimbals(this);
        ok = WriteChannelsBlock(file, this);
        // Runs even when the channels could not be written, because the actor in memory would
        // otherwise keep the file's reversed order.
        MatchJointsToGimbals(this);
    }
    // A pose that leaves out the static lines ends here, after the channels.
    if (!ok || !statics)
        return ok;
    ok = file->printf("\tendPoint %g %g %g\n", double(mEndPoint.x), double(mEndPoint.y),
                      double(mEndPoint.z)) &&
         file->printf("\torigin %g %g %g\n", double(mOrigin.x), double(mOrigin.y), double(mOrigin.z)) &&
         file->printf("\torientation %g %g %g\n", double(mOrientation[0]), double(mOrientation[1]),
                      double(mOrientation[2])) &&
         flagLine("\tdisplayOrigin\t\t%d\n", mDisplayOrigin != 0);
    if (!ok)
        return false;
    QEWriteDisplayStyle(file, mDisplayStyle);
    // Props always write their materials, other objects only with the custom flag. This matches
    // cmdFlag, which does not let a 0 in the file clear that flag on props.
    ok = flagLine("\tcustomMaterial\t%d\n", (mFlags & kActorCustomMaterial) != 0) &&
         (!(IsProp(this) || (mFlags & kActorCustomMaterial) != 0) ||
          QEWriteMaterialBlocks(file, mMaterials)) &&
         flagLine("\tlocked %d\n", Locked());
    if (ok && mRenderAttrs != nullptr) {
        const QEActorRenderAttrs* r = mRenderAttrs;
        ok = flagLine("\tbackfaceCull %d\n", r->backfaceCull != 0) &&
             flagLine("\tvisibleInReflections %d\n", r->visibleInReflections != 0) &&
             flagLine("\tvisibleInRender %d\n", r->visibleInRender != 0) &&
             file->printf("\tdisplacementBounds %g\n", double(r->displacementBounds)) &&
             file->printf("\tshadingRate %g\n", double(r->shadingRate)) &&
             flagLine("\tsmoothPolys %d\n", r->smoothPolys != 0);
    }
    if (ok && IsLight())
        if (const auto* light = dynamic_cast<const QELight*>(this))
            ok = QEWriteLightKeys(file, light);
    if (!ok)
        return false;
    if (mProperties != nullptr)
        mProperties->SaveAll(file, this);
    for (BVertGroupProperty* group : mVertGroups)
        if (group != nullptr)
            group->Write(file, nullptr);
    for (const std::string& attribute : mAttributes) {
        // Entries that contain "cmdMorphWvdFile:" anywhere in their text are left out of the
        // block.
        if (ok && attribute.find("cmdMorphWvdFile:") == std::string::npos)
            ok = file->printf("\tattribute\t%s\n", attribute.c_str());
    }
    return ok;
}

// Splits a script line into path and arguments, and quotes allow blanks in the path: "my tool.py"
// 1 2 gives my tool.py and 1 2. Both results are cleared first, so neither may be the same string
// as the text.
bool QESplitScriptLine(const std::string& text, std::string& path, std::string& args)
{
    path.clear();
    args.clear();
    // An empty pair of quotes stands for no script and gives false.
    if (text == "\"\"")
        return false;
    if (!text.empty() && text[0] == '"') {
        const size_t close = text.find('"', 1);
        // An opening quote without its partner gives false, with both results empty.
        if (close == std::string::npos)
            return false;
        path = text.substr(1, close - 1);
        // The blank that separates the arguments is the writer's: kept, every save would add one.
        args = text.substr(close + 1);
        // Only one blank is dropped; further blanks belong to the arguments.
        if (!args.empty() && args[0] == ' ')
            args.erase(0, 1);
        return true;
    }
    // Without quotes the first blank ends the path: run.py 1 2 gives run.py and 1 2. With no blank
    // the whole text is the path, and an empty text gives true with both results empty.
    const size_t blank = text.find(' ');
    path = text.substr(0, blank);
    if (blank != std::string::npos)
        args = text.substr(blank + 1);
    return true;
}
