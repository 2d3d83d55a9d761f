/*
 * Keeps the cloth and collision objects of one simulation, the vertex groups that divide each
 * cloth's vertices, and the current selection that the property calls act on. Adding an actor or
 * figure builds its solver mesh, connects a channel that plays the cloth back and creates the
 * reserved vertex groups. Material values go into a dynamic group's UserProperties first and are
 * then copied to the solver record of the vertex group with the same name. The _default_ group is
 * derived: after group changes it is recomputed as the vertices no other group of the cloth
 * claims. List entries belong to the simulator and are dropped when their scene object is deleted;
 * the current pointers only refer to things held elsewhere.
 */
#include "QEngine/QEClothSimulator.h"

#include "Base/BVertGroupProperty.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEClothDynamicsParm.h"
#include "QEngine/QEClothSimulatorManager.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEForceField.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEStitchEngine.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

const char kFile[] = "QEngine/QEClothSimulator";
// The reserved vertex groups are found by these exact strings, so the spelling is the key;
// _rigidDecorated has no closing underscore.
const char kDefault[] = "_default_";
const char kChoreographed[] = "_choreographed_";
const char kConstrained[] = "_constrained_";
const char kSoft[] = "_softDecorated_";
const char kRigid[] = "_rigidDecorated";

// The target needs at least 256 bytes. strncpy writes no terminator when the source has 255 or
// more characters, so the last byte is set by hand and longer names are cut.
void CopyName(char* to, const char* from)
{
    std::strncpy(to, from, 255);
    to[255] = '\0';
}

// The float fields of the settings record by panel name, in the order they are compared.
struct FloatField {
    const char* name;
    float UserProperties::*field;
};
// SetClothUserProperty and GetClothProperty both look names up here, so one row makes a float
// setting writable and readable. The on/off settings are not floats in the record and are handled
// in those methods.
const FloatField kFloatFields[] = {
    {"U_BendResistanceDial", &UserProperties::U_Bend_Resistance},
    {"V_BendResistanceDial", &UserProperties::V_Bend_Resistance},
    {"U_StretchResistanceDial", &UserProperties::U_Stretch_Resistance},
    {"V_StretchResistanceDial", &UserProperties::V_Stretch_Resistance},
    {"ShearResistanceDial", &UserProperties::Shear_Resistance},
    {"U_ScaleDial", &UserProperties::U_Scale},
    {"V_ScaleDial", &UserProperties::V_Scale},
    {"DensityDial", &UserProperties::Density},
    {"Thickness", &UserProperties::Thickness},
    {"AirDampingDial", &UserProperties::Air_Damping},
    {"DynamicFrictionDial", &UserProperties::Dynamic_Friction},
    {"StaticFrictionDial", &UserProperties::Static_Friction},
    {"FrictionVelocityCutoffDial", &UserProperties::Friction_Velocity_Cutoff},
    {"Cloth_Cloth_Force", &UserProperties::Cloth_Cloth_Force},
    {"SpringResistanceDial", &UserProperties::Spring_Resistance},
    {"U_BendRateDial", &UserProperties::U_Bend_Rate},
    {"V_BendRateDial", &UserProperties::V_Bend_Rate},
    {"ClothFrictionDial", &UserProperties::Cloth_Cloth_Friction},
    {"DampingStretchDial", &UserProperties::Damping_Stretch},
};
// Exact, case-sensitive match; null for an unknown name, which sends the caller on to its special
// cases. The name itself must not be null.
const FloatField* FindFloatField(const char* name)
{
    for (const FloatField& f : kFloatFields)
        if (std::strcmp(f.name, name) == 0)
            return &f;
    return nullptr;
}

bool QEClothSimulatorIs(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

// The actor that carries a simulation object's groups: the actor itself, a figure's root actor.
QEActor3D* GroupActor(QESimObject* sim)
{
    if (!sim || !sim->sceneObject)
        return nullptr;
    QESceneObject* o = sim->sceneObject;
    if (o->GetType() == QESceneObject::kBodyPartID || o->IsKindOf(QESceneObject::kPropKind))
        return static_cast<QEActor3D*>(o);
    PB_ASSERT(false, kFile);
    if (o->IsKindOf(QESceneObject::kFigureKind))
        return static_cast<QEFigure*>(o)->mRootActor;
    return nullptr;
}

// Groups are looked up by name and may not exist on the actor, so a null group is simply skipped.
void Exclude(BVertGroupProperty* g, const BBitArray& bits)
{
    if (g)
        g->mVerts.ExcludeFrom(bits);
}

}  // namespace

// ==== record ====================================================================================

QEClothSimulator::QEClothSimulator(const char* simulatorName) : endFrame(DefaultClothEndFrame())
{
    // With a null name the simulator still has a valid, empty string.
    name[0] = '\0';
    if (simulatorName)
        CopyName(name, simulatorName);
}

// Deletes the list entries and the point group records, which the simulator owns. The scene
// objects they refer to are not deleted here.
QEClothSimulator::~QEClothSimulator()
{
    for (std::vector<QESimObject*>* list :
         {&collisionActors, &collisionFigures, &clothFigures, &clothActors}) {
        for (QESimObject* o : *list)
            delete o;
        list->clear();
    }
    for (PointGroupRecord& r : pointGroups)
        delete r.group;
    pointGroups.clear();
}

// Removes what refers to an object that is going away: its list entries, the current cloth object
// and its point group records. Pointers are compared as BDependentProvider, the one type known for
// the object here.
void QEClothSimulator::DeletingProvider(BDependentProvider* provider)
{
    if (provider != nullptr) {
        for (std::vector<QESimObject*>* list :
             {&clothActors, &collisionActors, &clothFigures, &collisionFigures})
            DropEntriesOf(*list, provider);
        // The current dynamic group belongs to the current cloth object, so the two are cleared
        // together.
        if (static_cast<BDependentProvider*>(curClothObject) == provider) {
            curClothObject = nullptr;
            curDynamicGroup = nullptr;
        }
        // Walking from the end lets erase shift only records that have already been visited.
        for (size_t i = pointGroups.size(); i-- > 0;) {
            if (static_cast<BDependentProvider*>(pointGroups[i].actor) != provider)
                continue;
            // The selection is cleared before the group is deleted, or it would be left pointing
            // at freed memory.
            if (curDynamicGroup == pointGroups[i].group)
                curDynamicGroup = nullptr;
            delete pointGroups[i].group;
            pointGroups.erase(pointGroups.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    RemoveProvider(provider);
}

// Removes each entry of the object, duplicates included, and returns whether there was one. Null
// entries stay in the list.
bool QEClothSimulator::DropEntriesOf(std::vector<QESimObject*>& list, const BDependentProvider* object)
{
    bool dropped = false;
    for (size_t i = list.size(); i-- > 0;) {
        QESimObject* o = list[i];
        if (o == nullptr || static_cast<const BDependentProvider*>(o->sceneObject) != object)
            continue;
        // The current collision object is a list entry, not a scene object, so it has to be
        // cleared before that entry is deleted.
        if (curCollisionObject == o)
            curCollisionObject = nullptr;
        // Erased before it is deleted, so the list never holds a freed entry while the entry's
        // destructor runs.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        delete o;
        dropped = true;
    }
    return dropped;
}

// A simulator without a scene has no one to tell, so the change then goes unannounced.
void QEClothSimulator::Notify() const
{
    if (scene)
        scene->NotifyHandler(kEventChannelsChanged, nullptr);
}

void QEClothSimulator::SetName(const char* newName)
{
    // Setting the same name again sends no event; a null name is ignored rather than clearing the
    // old one.
    if (!newName || std::strcmp(newName, name) == 0)
        return;
    CopyName(name, newName);
    Notify();
}

void QEClothSimulator::SetDocDirty()
{
    Notify();
}

// The result says whether the property name is known, not whether a value changed.
bool QEClothSimulator::SetSimulatorProperty(const char* property, float value)
{
    if (!property)
        return false;
    if (QEClothSimulatorIs(property, "StartFrameValue") || QEClothSimulatorIs(property, "EndFrameValue")) {
        int32_t& frame = QEClothSimulatorIs(property, "StartFrameValue") ? startFrame : endFrame;
        // Compared as floats, then truncated toward zero. With the frame at 12, a value of 12.0
        // does nothing, while 12.9 stores 12 again and still sends the event.
        if (value != static_cast<float>(frame)) {
            frame = static_cast<int32_t>(value);
            Notify();
        }
        return true;
    }
    // The engine-backed settings: nothing to set without an engine.
    if (QEClothSimulatorIs(property, "MaxStepSizeDial") ||
        QEClothSimulatorIs(property, "ClothSelfCollisionChk") ||
        QEClothSimulatorIs(property, "VertexFaceCollisionChk") ||
        QEClothSimulatorIs(property, "EdgeEdgeCollisionChk"))
        return true;
    if (QEClothSimulatorIs(property, "TransitonFramesValue")) {
        // Converting a negative float straight to an unsigned type is undefined, so it goes
        // through int64_t: -1 becomes 4294967295 here, and the cast below makes it -1 again for
        // the entries.
        transitionFrames = static_cast<uint32_t>(static_cast<int64_t>(value));
        // Each entry needs its own copy, because FrameStichToKorvu and IsNeedDraping read the
        // first cloth actor's count and not the simulator's.
        for (QESimObject* o : clothActors)
            if (o)
                o->transitionFrames = static_cast<int32_t>(transitionFrames);
        return true;
    }
    return false;
}

// True means the name is known, not that out was written: the engine settings leave the caller's
// value in place. Callers should therefore give out a value beforehand.
bool QEClothSimulator::GetSimulatorProperty(const char* property, float& out) const
{
    if (!property)
        return false;
    if (QEClothSimulatorIs(property, "StartFrameValue")) {
        out = static_cast<float>(startFrame);
        return true;
    }
    if (QEClothSimulatorIs(property, "EndFrameValue")) {
        out = static_cast<float>(endFrame);
        return true;
    }
    if (QEClothSimulatorIs(property, "MaxStepSizeDial") ||
        QEClothSimulatorIs(property, "ClothSelfCollisionChk") ||
        QEClothSimulatorIs(property, "VertexFaceCollisionChk") ||
        QEClothSimulatorIs(property, "EdgeEdgeCollisionChk"))
        return true;  // engine values; out untouched without an engine
    if (QEClothSimulatorIs(property, "TransitonFramesValue")) {
        out = static_cast<float>(transitionFrames);
        return true;
    }
    return false;
}

int32_t QEClothSimulator::GetStitchCurFrame() const
{
    PB_ASSERT(engine, kFile);
    return 0;
}

bool QEClothSimulator::IsFailed() const
{
    return true;  // no engine can exist here
}

// Maps a solver frame to a scene frame. With startFrame 10 and frameStep 0.5, solver frame 25
// gives 10 + 25 * 0.5 = 22.5; with 5 transition frames it gives 10 + (25 - 5 - 10) * 0.5 = 15.
// Only the first cloth actor's transition count is consulted.
float QEClothSimulator::FrameStichToKorvu(float solverFrame) const
{
    const float start = static_cast<float>(startFrame);
    if (!clothActors.empty() && clothActors[0] && clothActors[0]->transitionFrames > 0)
        return start +
               (solverFrame - static_cast<float>(clothActors[0]->transitionFrames) - start) * frameStep;
    return start + solverFrame * frameStep;
}

// The same condition that selects the transition formula in FrameStichToKorvu; the two have to be
// changed together.
bool QEClothSimulator::IsNeedDraping() const
{
    return !clothActors.empty() && clothActors[0] && clothActors[0]->transitionFrames > 0;
}

// Any of the four pointers may be null; the others receive 0.
void QEClothSimulator::GetMeshStastics(int32_t* a, int32_t* b, int32_t* c, int32_t* d) const
{
    for (int32_t* p : {a, b, c, d})
        if (p)
            *p = 0;
}

// ==== settings records ==========================================================================

bool QEClothSimulator::SetClothUserProperty(UserProperties* record, const char* property, float value)
{
    // Changes nothing but the given record. Copying it to the solver record and sending the event
    // are left to SetClothProperty.
    if (!record || !property)
        return false;
    // The value is stored as given, without a range check.
    if (const FloatField* f = FindFloatField(property)) {
        record->*(f->field) = value;
        return true;
    }
    if (QEClothSimulatorIs(property, "FrictionFromSoildChk")) {
        // Any value other than zero counts as on, so 0.5 is stored as 1.
        record->get_friction_from_solid = value != 0.0f ? 1 : 0;
        return true;
    }
    if (QEClothSimulatorIs(property, "UseEdgeSpringsCheckbox")) {
        record->Use_Edge_Springs = value != 0.0f ? 1 : 0;
        return true;
    }
    // A command rather than a value: the argument is ignored and the whole record returns to its
    // defaults, its name included.
    if (QEClothSimulatorIs(property, "ResetParmsBtn")) {
        *record = UserProperties();
        return true;
    }
    PB_ASSERT(false, kFile);
    return false;
}

// Reads what SetClothUserProperty writes, with flags returned as exactly 0 or 1. The reset command
// has no value to read and ends in the assertion like an unknown name; out is then unchanged.
bool QEClothSimulator::GetClothProperty(const UserProperties* record, const char* property, float& out) const
{
    PB_ASSERT(record, kFile);
    if (!record || !property)
        return false;
    if (const FloatField* f = FindFloatField(property)) {
        out = record->*(f->field);
        return true;
    }
    if (QEClothSimulatorIs(property, "UseEdgeSpringsCheckbox")) {
        out = record->Use_Edge_Springs != 0 ? 1.0f : 0.0f;
        return true;
    }
    if (QEClothSimulatorIs(property, "FrictionFromSoildChk")) {
        out = record->get_friction_from_solid != 0 ? 1.0f : 0.0f;
        return true;
    }
    PB_ASSERT(false, kFile);
    return false;
}

bool QEClothSimulator::SetClothProperty(UserProperties* record, StitchVertsGroupProperties* group,
                                        const char* property, float value)
{
    // The record is changed last in this condition. A missing group or an unknown property
    // therefore ends the call with the solver record untouched and no event sent.
    if (!record || !group || !SetClothUserProperty(record, property, value))
        return false;
    // The whole record is copied, not just the changed field, so a reset, which touches them all,
    // needs no case of its own.
    CopyUserPropertiesToStitch(*record, *group);
    Notify();
    return true;
}

// Pushes a finished record to the solver group without changing the record, for settings that are
// applied as a set.
bool QEClothSimulator::SetStitchDynamicProperty(StitchVertsGroupProperties* group,
                                                const UserProperties* record)
{
    if (!group || !record)
        return false;
    CopyUserPropertiesToStitch(*record, *group);
    Notify();
    return true;
}

// ==== vertex groups =============================================================================

void QEClothSimulator::SetUpClothVertsGroups(QESimObject* sim, QEActor3D* actor, bool asClothActor)
{
    if (!actor)
        return;
    // Only a newly made default group is filled here; the update at the end recomputes its
    // contents in either case.
    if (!actor->FindVertsGroupByName(kDefault)) {
        BVertGroupProperty* all = actor->AddVertsGroupByName(kDefault);
        if (all)
            all->mVerts.SetAllBits();
    }
    BVertGroupProperty* chore = actor->AddVertsGroupByName(kChoreographed);
    actor->AddVertsGroupByName(kConstrained);
    actor->AddVertsGroupByName(kSoft);
    actor->AddVertsGroupByName(kRigid);
    // Vertices welded to neighbouring body parts go into the choreographed group, which also keeps
    // them out of _default_. Props are left out by the type test, and figures by asClothActor,
    // which AddClothFigure passes as false.
    if (asClothActor && chore && actor->GetType() == QESceneObject::kBodyPartID) {
        BBitArray seam;
        GetActorsSharedBounrdryVerts(actor, seam);
        chore->mVerts.IncludeFrom(seam);
    }
    // Has to come last, since _default_ is worked out from what the other groups hold by now.
    ClothUpdateDefaultGroup(sim);
}

void QEClothSimulator::ResortVertsGroups(const std::vector<int32_t>& verts, bool add)
{
    if (!curClothObject || !curClothObject->mGeom)
        return;
    // The array has one bit per vertex of the current cloth object, so the indices must be vertex
    // numbers of that mesh; they are not checked here.
    BBitArray bits(curClothObject->mGeom->numbVerts);
    for (int32_t v : verts)
        bits.SetBit(v);
    ResortVertsGroups(bits, add);
}

// Keeps the groups of the current cloth object disjoint after the scene's current group was
// edited. When adding, the current group must already hold the new vertices, because its contents
// are used and bits is not read; when removing, bits names the vertices that left.
void QEClothSimulator::ResortVertsGroups(const BBitArray& bits, bool add)
{
    if (!curClothObject || !scene)
        return;
    QEActor3D* actor = curClothObject;
    BVertGroupProperty* current = actor->FindVertsGroupByName(scene->mCurVertsGroupName.c_str());
    if (!current)
        return;
    QESimObject* sim = nullptr;
    for (QESimObject* o : clothActors)
        if (o && o->sceneObject == actor)
            sim = o;
    // Without a cloth actor entry there is no list of dynamic groups to sort against.
    if (!sim)
        return;
    if (add) {
        // Takes everything the current group holds, so repeating the call changes nothing more.
        const BBitArray gained(current->mVerts);
        bool isDynamic = false;
        // A vertex may be in one dynamic group only, so the others give up what the current one
        // holds. The same pass finds out whether the current group is itself dynamic.
        for (uint32_t i = 0; i < sim->dynamicGroups.Count(); ++i) {
            BVertGroupProperty* g = actor->FindVertsGroupByName(sim->dynamicGroups[i].c_str());
            if (g == current)
                isDynamic = true;
            else
                Exclude(g, gained);
        }
        const char* reserved[] = {kDefault, kSoft, kChoreographed, kConstrained, kRigid};
        bool isReserved = false;
        for (const char* r : reserved)
            isReserved = isReserved || current->mName == r;
        if (isReserved || isDynamic) {
            // The other reserved groups give the vertices up too. If _constrained_ is current and
            // holds 3 and 4, then _default_, _softDecorated_, _choreographed_ and _rigidDecorated
            // lose 3 and 4.
            for (const char* r : reserved)
                if (!(current->mName == r))
                    Exclude(actor->FindVertsGroupByName(r), gained);
        } else {
            PB_ASSERT(false, kFile);
        }
    } else {
        // Removed vertices need a new home: _default_, or _choreographed_ if they left _default_
        // itself. Without that second case the update below would find them unclaimed and put them
        // straight back into _default_.
        BVertGroupProperty* to =
            actor->FindVertsGroupByName(current->mName == kDefault ? kChoreographed : kDefault);
        if (to)
            to->mVerts.IncludeFrom(bits);
    }
    ClothUpdateDefaultGroup(sim);
}

bool QEClothSimulator::RemoveChoregraphedVertsGroup(QEActor3D*, const char*)
{
    PB_ASSERT(false, kFile);
    return true;
}

bool QEClothSimulator::RemoveConstrainedVertsGroup(QEActor3D*, const char*)
{
    PB_ASSERT(false, kFile);
    return true;
}

// Rebuilds _default_ from nothing but the other groups, so it can be called at any time and as
// often as needed. With 6 vertices, a dynamic group holding 1 and _constrained_ holding 4,
// _default_ becomes 0, 2, 3 and 5.
void ClothUpdateDefaultGroup(QESimObject* sim)
{
    QEActor3D* actor = GroupActor(sim);
    if (!actor)
        return;
    BVertGroupProperty* def = actor->FindVertsGroupByName(kDefault);
    if (!def)
        return;
    def->mVerts.SetAllBits();
    for (uint32_t i = 0; i < sim->dynamicGroups.Count(); ++i) {
        BVertGroupProperty* g = actor->FindVertsGroupByName(sim->dynamicGroups[i].c_str());
        // Init puts _default_ among the dynamic groups, so it must be skipped here; excluding it
        // from itself would leave it empty.
        if (g && g != def)
            def->mVerts.ExcludeFrom(g->mVerts);
    }
    for (const char* r : {kConstrained, kChoreographed, kSoft, kRigid})
        if (BVertGroupProperty* g = actor->FindVertsGroupByName(r))
            def->mVerts.ExcludeFrom(g->mVerts);
}

// Marks the actor's vertices that are welded to another body part. A weld may be recorded on
// either of the two actors, so the actor's own goals are read first and then those of the figure's
// other actors.
void GetActorsSharedBounrdryVerts(QEActor3D* actor, BBitArray& bits)
{
    const int32_t numVerts = actor && actor->mGeom ? actor->mGeom->numbVerts : 0;
    // Sized and cleared before the early returns, so the caller gets an empty set of the right
    // size even without a figure. No actor or no geometry gives size 0.
    bits.SetSize(numVerts);
    bits.ClearAllBits();
    if (!actor)
        return;
    QEFigure* figure = actor->mFigure;
    PB_ASSERT(figure, kFile);
    if (!figure)
        return;
    const QEWeldGoals& own = actor->mWeldGoals;
    // The second limit keeps the loop inside the fixed-size arrays whatever count says.
    for (int32_t k = 0; k < own.count && k < kMaxWeldGoals; ++k) {
        const QEActor3D* partner = own.actors[k];
        const int32_t* map = own.maps[k];
        // A partner that is switched off forms no seam.
        if (!partner || !map || !partner->mGeom || !partner->GetOnOff())
            continue;
        // The actor's own map is indexed by its own vertices, with -1 for no partner: a map of -1,
        // 7, -1, 2 sets bits 1 and 3.
        for (int32_t i = 0; i < numVerts; ++i)
            if (map[i] != -1)
                bits.SetBit(i);
    }
    // NthItem counts from 1, so the loop includes Count itself.
    for (int32_t n = 1; n <= figure->mActorList.Count(); ++n) {
        QEActor3D* other = figure->mActorList.NthItem(n);
        if (!other || other == actor)
            continue;
        const QEWeldGoals& theirs = other->mWeldGoals;
        for (int32_t k = 0; k < theirs.count && k < kMaxWeldGoals; ++k) {
            // Here the weld's partner is the actor itself, so its own on/off state is the one
            // tested, mirroring the first pass.
            if (theirs.actors[k] != actor || !theirs.maps[k] || !actor->GetOnOff())
                continue;
            PB_ASSERT(other->mGeom, kFile);
            if (!other->mGeom)
                continue;
            const int32_t* map = theirs.maps[k];
            // The other actor's map is indexed by that actor's vertices and holds this actor's, so
            // the value is marked, not the index: a map of -1, 5 sets bit 5.
            for (int32_t j = 0; j < other->mGeom->numbVerts; ++j)
                if (map[j] != -1)
                    bits.SetBit(map[j]);
        }
    }
}

// ==== object lists ==============================================================================

namespace {

// Accepts the kinds of object that the callers may cast to QEActor3D; null and plain figures give
// false.
bool IsActorObject(const QESceneObject* o)
{
    return o != nullptr &&
           (o->GetType() == QESceneObject::kBodyPartID || o->IsKindOf(QESceneObject::kPropKind));
}

// Returns the first match. The object must not be null, or an entry without a scene object would
// match it; callers test this beforehand.
QESimObject* EntryOf(const std::vector<QESimObject*>& list, const QESceneObject* object)
{
    for (QESimObject* o : list)
        if (o != nullptr && o->sceneObject == object)
            return o;
    return nullptr;
}

// A figure list's entry of the figure; an entry whose object is no figure is reported.
QESimObject* FigureEntryOf(const std::vector<QESimObject*>& list, const QEFigure* figure)
{
    QESimObject* found = nullptr;
    for (QESimObject* o : list) {
        if (o == nullptr)
            continue;
        if (o->sceneObject == nullptr || !o->sceneObject->IsKindOf(QESceneObject::kFigureKind))
            PB_ASSERT(false, kFile);
        // The loop goes on after a match so that the remaining entries are checked as well; the
        // first match is the one returned.
        if (found == nullptr && figure != nullptr && o->sceneObject == figure)
            found = o;
    }
    return found;
}

// Scene units times gKorvuToFeetScale are feet, times 12 inches, times 2.54 centimetres. A scale
// of 8 would give 243.84.
float SceneToCentimetres()
{
    return gKorvuToFeetScale * 12.0f * 2.54f;
}

// The channel that plays the entry's cloth back: the actor's own, or a new one of the parameter
// group's name with every key at 1.
QEClothDynamicsParm* ClothChannelOf(QEActor3D* actor, QEClothSimulator* simulator, bool first)
{
    // An existing channel is pointed at this simulator and keeps its keys, so the actor does not
    // get a second one.
    if (auto* own =
            dynamic_cast<QEClothDynamicsParm*>(actor->FindParmByCode(QEClothDynamicsParm::kChannelCode))) {
        own->SetSimulator(simulator);
        return own;
    }
    QESceneObject* made = QEScene::CreateObject(QEClothDynamicsParm::kID, actor->mScene, nullptr);
    // Null if nothing was made or the object has another type; deleting made covers both, as
    // deleting null does nothing.
    auto* channel = dynamic_cast<QEClothDynamicsParm*>(made);
    if (channel == nullptr) {
        delete made;
        return nullptr;
    }
    channel->IParm(QEParmDynamicsChannelName().c_str(), 1, QEClothDynamicsParm::kChannelCode, actor, 0);
    // Keys and simulator are set before the channel joins the actor's list, so the list never
    // shows a half-prepared channel.
    channel->SetValueAllKeys(1.0f);
    channel->SetSimulator(simulator);
    // Figures ask for the front of the root actor's parameters, single actors for the ordinary
    // place.
    if (first)
        actor->PrependParm(channel);
    else
        actor->AddParm(channel, true);
    return channel;
}

// Lets Init run on lists that already hold the name without making duplicates.
void AddMissing(BArrayString& list, const char* name)
{
    if (list.Index(name) < 0)
        list.Add(BString(name));
}

}  // namespace

// Returns the new entry, which the simulator owns, or null if the actor has no vertices, is
// already in use here or yields no solver mesh.
QESimObject* QEClothSimulator::AddClothActor(QEActor3D* actor)
{
    if (actor == nullptr) {
        PB_ASSERT(false, kFile);
        return nullptr;
    }
    if (actor->mGeom == nullptr || actor->mGeom->numbVerts <= 0)
        return nullptr;
    // An actor is either cloth or a collision object in one simulator, and is listed once.
    if (IsCollisionActor(actor) || IsClothActor(actor))
        return nullptr;
    if (!IsActorObject(actor)) {
        PB_ASSERT(false, kFile);
        return nullptr;
    }
    auto* sim = new QESimObject();
    // Dropping unused vertices has to come before the solver mesh is built, so that the mesh
    // matches the final geometry. The actor stays changed even if the mesh then fails.
    if (GEOM_DeleteUnusedVerts(actor->mGeom, true, true))
        actor->UpdateChangedGeom(false, true);
    // Any result but 0 is a failure. The entry is not in a list yet, so it must be deleted here.
    if (sim->CreateStichMesh(this, actor, SceneToCentimetres()) != 0) {
        delete sim;
        return nullptr;
    }
    clothActors.push_back(sim);
    // Registers for the actor's deletion, which makes DeletingProvider drop this entry later.
    actor->AddDependent(this);
    // The entry is kept even when no channel could be made, so code that walks the cloth actors
    // has to allow for a null clothChannel.
    if (QEClothDynamicsParm* channel = ClothChannelOf(actor, this, false)) {
        sim->clothChannel = channel;
        channel->AddDependent(sim);
    }
    curClothObject = actor;
    SetUpClothVertsGroups(sim, actor, true);
    sim->changed = true;
    return sim;
}

QESimObject* QEClothSimulator::AddClothFigure(QEFigure* figure)
{
    if (figure == nullptr || figure->mRootActor == nullptr || IsClothFigure(figure))
        return nullptr;
    if (scene != nullptr) {
        // Requested before the solver mesh is built, with an empty list of excluded parts, so the
        // whole figure takes part.
        if (QEClothSimulatorManager* manager = scene->ClothSimulatorManager())
            manager->FindOrCreateSubUnimesh(figure, BArrayString(true));
    }
    auto* sim = new QESimObject();
    if (sim->CreateStichMesh(this, figure, SceneToCentimetres()) != 0) {
        delete sim;
        return nullptr;
    }
    sim->changed = true;
    clothFigures.push_back(sim);
    QEActor3D* root = figure->mRootActor;
    // The entry hears of the channel's deletion, so it never keeps a dangling channel.
    if (QEClothDynamicsParm* channel = ClothChannelOf(root, this, true)) {
        sim->clothChannel = channel;
        channel->AddDependent(sim);
    }
    // A figure's groups live on its root actor. False leaves out the seam step, which is meant for
    // single body parts.
    SetUpClothVertsGroups(sim, root, false);
    curClothObject = root;
    sim->changed = true;
    return sim;
}

bool QEClothSimulator::IsClothActor(const QEActor3D* actor) const
{
    return actor != nullptr && EntryOf(clothActors, actor) != nullptr;
}

bool QEClothSimulator::IsClothFigure(const QEFigure* figure) const
{
    return FigureEntryOf(clothFigures, figure) != nullptr;
}

bool QEClothSimulator::IsCollisionFigure(const QEFigure* figure) const
{
    return FigureEntryOf(collisionFigures, figure) != nullptr;
}

bool QEClothSimulator::IsCollisionActor(const QEActor3D* actor) const
{
    if (actor == nullptr)
        return false;
    for (QESimObject* o : collisionActors)
        if (o != nullptr && IsActorObject(o->sceneObject) && o->sceneObject == actor)
            return true;
    return false;
}

// On success the caller's list is replaced, not extended; if the figure is no collision figure it
// is left alone.
bool QEClothSimulator::GetFigureExcludedActors(const QEFigure* figure, BArrayString& names) const
{
    QESimObject* entry = FigureEntryOf(collisionFigures, figure);
    if (entry == nullptr)
        return false;
    names.Copy(entry->excludedNames);
    return true;
}

// Cloth entries are searched before collision entries, so a cloth entry wins.
QESimObject* QEClothSimulator::SimObjectFromActor(const QEActor3D* actor) const
{
    if (actor == nullptr)
        return nullptr;
    if (QESimObject* cloth = EntryOf(clothActors, actor))
        return cloth;
    for (QESimObject* o : collisionActors)
        if (o != nullptr && o->sceneObject != nullptr &&
            o->sceneObject->IsKindOf(QESceneObject::kActorKind) && o->sceneObject == actor)
            return o;
    return nullptr;
}

QESceneObject* QEClothSimulator::GetSceneObject(const QESimObject* sim) const
{
    // The pointer is only compared until it is found in a list, so a pointer to an entry that was
    // already dropped gives null and is not read.
    for (const std::vector<QESimObject*>* list : {&clothActors, &collisionActors, &collisionFigures})
        if (std::find(list->begin(), list->end(), sim) != list->end())
            return sim->sceneObject;
    return nullptr;
}

void QEClothSimulator::ClothObjects(BDynamicArray<QEActor3D*>& out) const
{
    while (out.Count() > 0)
        out.RemoveAt(0, out.Count());
    // The cast relies on clothActors holding nothing but actors, which AddClothActor checks before
    // it adds one.
    for (QESimObject* o : clothActors)
        if (o != nullptr)
            out.Append(static_cast<QEActor3D*>(o->sceneObject));
}

namespace {
// These are internal names. SetCurClothProp compares display names from GetName, so a name from
// these lists need not be found there.
void AppendNames(const std::vector<QESimObject*>& list, BArrayString& out)
{
    for (QESimObject* o : list)
        if (o != nullptr && o->sceneObject != nullptr)
            out.Add(BString(o->sceneObject->GetInternalName()));
}
}  // namespace

void QEClothSimulator::ClothObjectNames(BArrayString& out) const
{
    out.Empty();
    AppendNames(clothActors, out);
}

void QEClothSimulator::BodyObjectNames(BArrayString& out) const
{
    out.Empty();
    AppendNames(collisionActors, out);
}

// Actors come first, then figures, each in list order.
void QEClothSimulator::CollisionObjectNames(BArrayString& out) const
{
    out.Empty();
    AppendNames(collisionActors, out);
    AppendNames(collisionFigures, out);
}

void QEClothSimulator::DynamicGroupNames(const QEActor3D* actor, BArrayString& out) const
{
    out.Empty();
    // The order is that of dynamicGroups, so a position in the result corresponds to
    // curDynamicGroupIndex.
    for (QESimObject* o : clothActors)
        if (o != nullptr && o->sceneObject == actor)
            for (uint32_t i = 0; i < o->dynamicGroups.Count(); ++i)
                out.Add(o->dynamicGroups[i]);
}

// ==== current selection =========================================================================

bool QEClothSimulator::SetCurClothProp(QEActor3D* actor)
{
    // Null deselects the cloth object and its dynamic group together.
    if (actor == nullptr) {
        curClothObject = nullptr;
        curDynamicGroup = nullptr;
        return true;
    }
    QESimObject* entry = EntryOf(clothActors, actor);
    // An actor that is no cloth actor here leaves the selection as it was.
    if (entry == nullptr)
        return false;
    // Must be set before SetCurDynamicGroup is called, which looks the group up for the current
    // cloth object.
    curClothObject = actor;
    const int32_t count = static_cast<int32_t>(entry->dynamicGroups.Count());
    if (count == 0) {
        curDynamicGroup = nullptr;
        return true;
    }
    // Each entry remembers its last chosen group. An index that no longer fits falls back to the
    // first: 3 with two groups left becomes 0.
    if (entry->curDynamicGroupIndex < 0 || entry->curDynamicGroupIndex >= count)
        entry->curDynamicGroupIndex = 0;
    SetCurDynamicGroup(entry->dynamicGroups[static_cast<uint32_t>(entry->curDynamicGroupIndex)].c_str());
    return true;
}

// Finds the actor by display name; if two share a name, the first in the list is taken.
bool QEClothSimulator::SetCurClothProp(const char* displayName)
{
    if (displayName == nullptr)
        return false;
    for (QESimObject* o : clothActors)
        if (o != nullptr && o->sceneObject != nullptr &&
            std::strcmp(o->sceneObject->GetName(), displayName) == 0)
            return SetCurClothProp(static_cast<QEActor3D*>(o->sceneObject));
    return false;
}

bool QEClothSimulator::SetCurDynamicGroup(const char* groupName)
{
    QESimObject* entry = curClothObject != nullptr ? EntryOf(clothActors, curClothObject) : nullptr;
    if (entry == nullptr)
        PB_ASSERT(false, kFile);
    if (groupName == nullptr) {
        curDynamicGroup = nullptr;
        return true;
    }
    if (entry == nullptr)
        return false;
    // Different actors may have groups of the same name, so both the actor and the name have to
    // match.
    for (PointGroupRecord& r : pointGroups) {
        if (r.actor != curClothObject || std::strcmp(r.groupName, groupName) != 0)
            continue;
        // Remembered in the entry so that selecting this actor again returns to the same group. A
        // negative index, for a name not in the list, is turned into 0 by SetCurClothProp.
        entry->curDynamicGroupIndex = entry->dynamicGroups.Index(groupName);
        curDynamicGroup = r.group;
        return true;
    }
    return false;
}

const char* QEClothSimulator::CurDynamicGroupName() const
{
    return curDynamicGroup != nullptr ? curDynamicGroup->name : nullptr;
}

// Selects the list entry of the object, looking among the actors first and then the figures. An
// object in neither list leaves the old selection in place.
bool QEClothSimulator::SetCurCollisionObject(QESceneObject* object)
{
    if (object == nullptr) {
        curCollisionObject = nullptr;
        return true;
    }
    QESimObject* entry = EntryOf(collisionActors, object);
    if (entry == nullptr)
        entry = EntryOf(collisionFigures, object);
    if (entry == nullptr) {
        PB_ASSERT(false, kFile);
        return false;
    }
    curCollisionObject = entry;
    return true;
}

const char* QEClothSimulator::CurCollisionObjectName() const
{
    return curCollisionObject != nullptr && curCollisionObject->sceneObject != nullptr
               ? curCollisionObject->sceneObject->GetName()
               : nullptr;
}

bool QEClothSimulator::RemoveCurCollisionObject()
{
    if (curCollisionObject == nullptr)
        return false;
    QESceneObject* o = curCollisionObject->sceneObject;
    if (o != nullptr && o->IsKindOf(QESceneObject::kFigureKind) && !o->IsKindOf(QESceneObject::kPropKind)) {
        std::vector<std::string>& attributes = static_cast<QEFigure*>(o)->mAttributes;
        // The figure's attributes may carry the simulator's name. Each copy of it is dropped, and
        // the rest keep their order.
        attributes.erase(std::remove(attributes.begin(), attributes.end(), std::string(name)),
                         attributes.end());
    }
    return true;
}

bool QEClothSimulator::GetClothProperty(const char* property, float& out) const
{
    if (curClothObject == nullptr)
        return false;
    // Without a current dynamic group a null record is passed on, which the other overload reports
    // and answers with false.
    return GetClothProperty(curDynamicGroup != nullptr ? &curDynamicGroup->properties : nullptr, property,
                            out);
}

// Needs a current dynamic group, a vertex group of the same name on the actor and that group's
// solver record. All are looked up before anything is written, so a failure there leaves the
// settings unchanged.
bool QEClothSimulator::SetClothProperty(const char* property, float value)
{
    if (curClothObject == nullptr)
        return false;
    if (curDynamicGroup == nullptr) {
        PB_ASSERT(false, kFile);
        return false;
    }
    // The name is the only link between the dynamic group's settings and the actor's vertex group.
    BVertGroupProperty* group = curClothObject->FindVertsGroupByName(curDynamicGroup->name);
    if (group == nullptr)
        return false;
    StitchVertsGroupProperties* record = curClothObject->VertsGroupStitchProps(group);
    if (record == nullptr)
        return false;
    return SetClothProperty(&curDynamicGroup->properties, record, property, value);
}

bool QEClothSimulator::SetBodyProperty(const char*, float)
{
    return curCollisionObject != nullptr;
}

bool QEClothSimulator::GetBodyProperty(const char*, float& out) const
{
    if (curCollisionObject != nullptr && curCollisionObject->solverMesh != nullptr)
        return true;
    out = 0.0f;
    return false;
}

// Completes the cloth actors' group lists and picks the first selection. Meant to run once, after
// the cloth actors have been added; a second call only raises the assertion.
void QEClothSimulator::Init()
{
    if (initialized) {
        PB_ASSERT(false, kFile);
        return;
    }
    for (QESimObject* o : clothActors) {
        if (o == nullptr)
            continue;
        AddMissing(o->dynamicGroups, kDefault);
        AddMissing(o->choreGraphedGroups, kChoreographed);
        AddMissing(o->fixOnBodyGroups, kConstrained);
    }
    // Uses the dynamic groups listed in each entry, so the lists must be filled by now.
    for (QESimObject* o : clothActors)
        if (o != nullptr)
            ClothUpdateDefaultGroup(o);
    initialized = true;
    if (clothActors.empty() || clothActors[0] == nullptr) {
        curClothObject = nullptr;
        return;
    }
    curClothObject = static_cast<QEActor3D*>(clothActors[0]->sceneObject);
    // Entry 0 is _default_ if the list was empty before; otherwise it may be a group that was
    // already there.
    if (clothActors[0]->dynamicGroups.Count() > 0)
        SetCurDynamicGroup(clothActors[0]->dynamicGroups[0].c_str());
}

// ==== caches ====================================================================================

void QEClothSimulator::TryTurnOnCaches()
{
    // The flag is true just while the channels are being asked, so code they call can tell that
    // this pass is running.
    turningOnCaches = true;
    for (QESimObject* o : clothActors) {
        // An entry without a channel is reported and skipped, and the other caches are still
        // turned on.
        if (o == nullptr || o->clothChannel == nullptr) {
            PB_ASSERT(false, kFile);
            continue;
        }
        o->clothChannel->TryTurnOnCache();
    }
    turningOnCaches = false;
}

void QEClothSimulator::SaveCacheFiles()
{
    // Only channels with unsaved changes are written, so unchanged cache files are not rewritten.
    for (QESimObject* o : clothActors)
        if (o != nullptr && o->clothChannel != nullptr && o->clothChannel->UnsavedChanges())
            o->clothChannel->SaveCacheFile();
}

// Tests the same condition as SaveCacheFiles, so true means that a save would have something to
// write.
bool QEClothSimulator::IsCachesNew() const
{
    for (QESimObject* o : clothActors)
        if (o != nullptr && o->clothChannel != nullptr && o->clothChannel->UnsavedChanges())
            return true;
    return false;
}

void QEClothSimulator::ClearDynamics()
{
    for (QESimObject* o : clothActors) {
        if (o == nullptr)
            continue;
        // Clears this one bit and keeps the others, even for an entry that turns out to have no
        // channel.
        if (IsActorObject(o->sceneObject))
            static_cast<QEActor3D*>(o->sceneObject)->mFlags &= ~0x100000u;
        if (o->clothChannel == nullptr) {
            PB_ASSERT(false, kFile);
            continue;
        }
        o->clothChannel->ClearDynamics();
    }
}

// ==== solver-side force fields ==================================================================

Myfloat3 SEConeForceField::Force(int32_t step, const Myfloat3& position, const Myfloat3&)
{
    if (mSimulator == nullptr)
        return Myfloat3{0.0f, 0.0f, 0.0f};
    const QEScene* scene = mSimulator->scene;
    // Without a scene or movie the rate is 0, which makes the solver frame 0 for every step.
    const int fps = scene != nullptr && scene->mMovie != nullptr ? scene->mMovie->GetFramesPerSecond() : 0;
    // Dividing by 4800.0 keeps the fraction that integer division would lose. At 30 frames per
    // second, step 2400 gives 0.5 * 30 = frame 15.
    const float solverFrame = static_cast<float>(static_cast<double>(step) / 4800.0 * fps);
    const float time = mSimulator->FrameStichToKorvu(solverFrame);
    const float k = 2.54f * gKorvuToFeetScale;
    // Turns solver centimetres into scene units and swaps the axes: scene y is solver z, and scene
    // z is solver y negated. If 12 * k were 240, the position 240, 480, 720 would become 1, 3, -2.
    const VERTEX at = {position.x / (12.0f * k), position.z / (12.0f * k), position.y / (-12.0f * k)};
    const VERTEX still = {0.0f, 0.0f, 0.0f};
    // The field is evaluated as if the point were at rest, as the solver's third argument is not
    // used. Without a field the force is zero.
    const VERTEX f = mField != nullptr ? mField->Force(time, at, still) : still;
    // Undoes the axis swap for the result: solver y is scene z negated, and solver z is scene y. A
    // field force of 1, 2, 3 becomes 300, -900, 600.
    return Myfloat3{300.0f * f.x, -300.0f * f.z, 300.0f * f.y};
}
