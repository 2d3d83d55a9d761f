#include "QEngine/QEClothSimulator.h"

#include "Base/BVertGroupProperty.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEStitchEngine.h"

#include <cstring>

namespace {

const char kFile[] = "QEngine/QEClothSimulator";
const char kDefault[] = "_default_";
const char kChoreographed[] = "_choreographed_";
const char kConstrained[] = "_constrained_";
const char kSoft[] = "_softDecorated_";
const char kRigid[] = "_rigidDecorated";
constexpr long kChannelChanged = 1094;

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
const FloatField* FindFloatField(const char* name)
{
    for (const FloatField& f : kFloatFields)
        if (std::strcmp(f.name, name) == 0)
            return &f;
    return nullptr;
}

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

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

void Exclude(BVertGroupProperty* g, const BBitArray& bits)
{
    if (g)
        g->mVerts.ExcludeFrom(bits);
}

}  // namespace

// ==== record ====================================================================================

QEClothSimulator::QEClothSimulator(const char* simulatorName) : endFrame(DefaultClothEndFrame())
{
    name[0] = '\0';
    if (simulatorName)
        CopyName(name, simulatorName);
}

QEClothSimulator::~QEClothSimulator()
{
    for (std::vector<QESimObject*>* list : {&collisionActors, &collisionFigures, &clothFigures, &clothActors}) {
        for (QESimObject* o : *list)
            delete o;
        list->clear();
    }
    for (PointGroupRecord& r : pointGroups)
        delete r.group;
    pointGroups.clear();
}

void QEClothSimulator::DeletingProvider(BDependentProvider* provider)
{
    RemoveProvider(provider);
}

void QEClothSimulator::Notify() const
{
    if (scene)
        scene->NotifyHandler(kChannelChanged, nullptr);
}

void QEClothSimulator::SetName(const char* newName)
{
    if (!newName || std::strcmp(newName, name) == 0)
        return;
    CopyName(name, newName);
    Notify();
}

void QEClothSimulator::SetDocDirty()
{
    Notify();
}

bool QEClothSimulator::SetSimulatorProperty(const char* property, float value)
{
    if (!property)
        return false;
    if (Is(property, "StartFrameValue") || Is(property, "EndFrameValue")) {
        int32_t& frame = Is(property, "StartFrameValue") ? startFrame : endFrame;
        if (value != static_cast<float>(frame)) {
            frame = static_cast<int32_t>(value);
            Notify();
        }
        return true;
    }
    // The engine-backed settings: nothing to set without an engine.
    if (Is(property, "MaxStepSizeDial") || Is(property, "ClothSelfCollisionChk") ||
        Is(property, "VertexFaceCollisionChk") || Is(property, "EdgeEdgeCollisionChk"))
        return true;
    if (Is(property, "TransitonFramesValue")) {
        transitionFrames = static_cast<uint32_t>(static_cast<int64_t>(value));
        for (QESimObject* o : clothActors)
            if (o)
                o->transitionFrames = static_cast<int32_t>(transitionFrames);
        return true;
    }
    return false;
}

bool QEClothSimulator::GetSimulatorProperty(const char* property, float& out) const
{
    if (!property)
        return false;
    if (Is(property, "StartFrameValue")) {
        out = static_cast<float>(startFrame);
        return true;
    }
    if (Is(property, "EndFrameValue")) {
        out = static_cast<float>(endFrame);
        return true;
    }
    if (Is(property, "MaxStepSizeDial") || Is(property, "ClothSelfCollisionChk") ||
        Is(property, "VertexFaceCollisionChk") || Is(property, "EdgeEdgeCollisionChk"))
        return true;  // engine values; out untouched without an engine
    if (Is(property, "TransitonFramesValue")) {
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

float QEClothSimulator::FrameStichToKorvu(float solverFrame) const
{
    const float start = static_cast<float>(startFrame);
    if (!clothActors.empty() && clothActors[0] && clothActors[0]->transitionFrames > 0)
        return start + (solverFrame - static_cast<float>(clothActors[0]->transitionFrames) - start) * frameStep;
    return start + solverFrame * frameStep;
}

bool QEClothSimulator::IsNeedDraping() const
{
    return !clothActors.empty() && clothActors[0] && clothActors[0]->transitionFrames > 0;
}

void QEClothSimulator::GetMeshStastics(int32_t* a, int32_t* b, int32_t* c, int32_t* d) const
{
    for (int32_t* p : {a, b, c, d})
        if (p)
            *p = 0;
}

// ==== settings records ==========================================================================

bool QEClothSimulator::SetClothUserProperty(UserProperties* record, const char* property, float value)
{
    if (!record || !property)
        return false;
    if (const FloatField* f = FindFloatField(property)) {
        record->*(f->field) = value;
        return true;
    }
    if (Is(property, "FrictionFromSoildChk")) {
        record->get_friction_from_solid = value != 0.0f ? 1 : 0;
        return true;
    }
    if (Is(property, "UseEdgeSpringsCheckbox")) {
        record->Use_Edge_Springs = value != 0.0f ? 1 : 0;
        return true;
    }
    if (Is(property, "ResetParmsBtn")) {
        *record = UserProperties();
        return true;
    }
    PB_ASSERT(false, kFile);
    return false;
}

bool QEClothSimulator::GetClothProperty(const UserProperties* record, const char* property, float& out) const
{
    PB_ASSERT(record, kFile);
    if (!record || !property)
        return false;
    if (const FloatField* f = FindFloatField(property)) {
        out = record->*(f->field);
        return true;
    }
    if (Is(property, "UseEdgeSpringsCheckbox")) {
        out = record->Use_Edge_Springs != 0 ? 1.0f : 0.0f;
        return true;
    }
    if (Is(property, "FrictionFromSoildChk")) {
        out = record->get_friction_from_solid != 0 ? 1.0f : 0.0f;
        return true;
    }
    PB_ASSERT(false, kFile);
    return false;
}

bool QEClothSimulator::SetClothProperty(UserProperties* record, StitchVertsGroupProperties* group,
                                        const char* property, float value)
{
    if (!record || !group || !SetClothUserProperty(record, property, value))
        return false;
    CopyUserPropertiesToStitch(*record, *group);
    Notify();
    return true;
}

bool QEClothSimulator::SetStitchDynamicProperty(StitchVertsGroupProperties* group, const UserProperties* record)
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
    if (!actor->FindVertsGroupByName(kDefault)) {
        BVertGroupProperty* all = actor->AddVertsGroupByName(kDefault);
        if (all)
            all->mVerts.SetAllBits();
    }
    BVertGroupProperty* chore = actor->AddVertsGroupByName(kChoreographed);
    actor->AddVertsGroupByName(kConstrained);
    actor->AddVertsGroupByName(kSoft);
    actor->AddVertsGroupByName(kRigid);
    if (asClothActor && chore && actor->GetType() == QESceneObject::kBodyPartID) {
        BBitArray seam;
        GetActorsSharedBounrdryVerts(actor, seam);
        chore->mVerts.IncludeFrom(seam);
    }
    ClothUpdateDefaultGroup(sim);
}

void QEClothSimulator::ResortVertsGroups(const std::vector<int32_t>& verts, bool add)
{
    if (!curClothObject || !curClothObject->mGeom)
        return;
    BBitArray bits(curClothObject->mGeom->numbVerts);
    for (int32_t v : verts)
        bits.SetBit(v);
    ResortVertsGroups(bits, add);
}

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
    if (!sim)
        return;
    if (add) {
        const BBitArray gained(current->mVerts);
        bool isDynamic = false;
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
            for (const char* r : reserved)
                if (!(current->mName == r))
                    Exclude(actor->FindVertsGroupByName(r), gained);
        } else {
            PB_ASSERT(false, kFile);
        }
    } else {
        BVertGroupProperty* to = actor->FindVertsGroupByName(current->mName == kDefault ? kChoreographed : kDefault);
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
        if (g && g != def)
            def->mVerts.ExcludeFrom(g->mVerts);
    }
    for (const char* r : {kConstrained, kChoreographed, kSoft, kRigid})
        if (BVertGroupProperty* g = actor->FindVertsGroupByName(r))
            def->mVerts.ExcludeFrom(g->mVerts);
}

void GetActorsSharedBounrdryVerts(QEActor3D* actor, BBitArray& bits)
{
    const int32_t numVerts = actor && actor->mGeom ? actor->mGeom->numbVerts : 0;
    bits.SetSize(numVerts);
    bits.ClearAllBits();
    if (!actor)
        return;
    QEFigure* figure = actor->mFigure;
    PB_ASSERT(figure, kFile);
    if (!figure)
        return;
    const QEWeldGoals& own = actor->mWeldGoals;
    for (int32_t k = 0; k < own.count && k < kMaxWeldGoals; ++k) {
        const QEActor3D* partner = own.actors[k];
        const int32_t* map = own.maps[k];
        if (!partner || !map || !partner->mGeom || !partner->GetOnOff())
            continue;
        for (int32_t i = 0; i < numVerts; ++i)
            if (map[i] != -1)
                bits.SetBit(i);
    }
    for (int32_t n = 1; n <= figure->mActorList.Count(); ++n) {
        QEActor3D* other = figure->mActorList.NthItem(n);
        if (!other || other == actor)
            continue;
        const QEWeldGoals& theirs = other->mWeldGoals;
        for (int32_t k = 0; k < theirs.count && k < kMaxWeldGoals; ++k) {
            if (theirs.actors[k] != actor || !theirs.maps[k] || !actor->GetOnOff())
                continue;
            PB_ASSERT(other->mGeom, kFile);
            if (!other->mGeom)
                continue;
            const int32_t* map = theirs.maps[k];
            for (int32_t j = 0; j < other->mGeom->numbVerts; ++j)
                if (map[j] != -1)
                    bits.SetBit(map[j]);
        }
    }
}
