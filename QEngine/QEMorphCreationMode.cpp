/*
 * Keeps the state of the morph brush and works out which vertices it touches and how strongly. The
 * setters store the picked actor, point and closest vertex, and register this object as a
 * dependent so that a deleted actor clears its link. GetAffectedVerts gathers candidate actors,
 * drops those the brush sphere misses, then makes each remaining one the current actor in turn so
 * that VertActionStrength can read it from the shared fields. Those fields are restored or cleared
 * between actors, so the strength method gives 0 outside such a pass unless edgeList and geometry
 * are set.
 */
#include "QEngine/QEMorphCreationMode.h"

#include "Base/BEdgeList.h"
#include "Base/BMath.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEBaseProp.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEForceProp.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETargetParm.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

QEMorphCreationModeData QEScene::smMorphCreationModeData;

const uint32_t sMorphIgnoreTypes[] = {QESceneObject::kCameraID,
                                      QESceneObject::kLightID,
                                      QESceneObject::kControlPropID,
                                      QESceneObject::kZoneActorKind,
                                      QESceneObject::kCurvePropKind,
                                      QEBaseProp::kID,
                                      QESceneObject::kDeformerPropKind,
                                      QESceneObject::kZonePropKind,
                                      QEUniformFieldProp::kID,
                                      QEConeForceFieldProp::kID,
                                      0};

namespace {

const char kQEMorphCreationModeSrc[] = "QEngine/QEMorphCreationMode";
const char kCustomMorph[] = "Custom_Morph";

bool IsProp(const QEActor3D* a)
{
    // The kind may consist of several bits and all of them must be set; a plain non-zero test
    // would also accept ids that share just one.
    return (a->GetType() & QESceneObject::kPropKind) == QESceneObject::kPropKind;
}

bool IgnoredType(uint32_t id)
{
    // The loop has no length to go by and stops at the closing 0. An entry 0x00050000 would match
    // 0x00050003 as well, while an entry 0x00050001 would match that id alone.
    for (const uint32_t* entry = sMorphIgnoreTypes; *entry != 0; ++entry) {
        if (id == *entry || ((*entry & 0xFFFFu) == 0 && (id & *entry) == *entry))
            return true;
    }
    return false;
}

// Both of one figure (non-null) and neither a prop.
bool SameFigureNoProps(const QEActor3D* a, const QEActor3D* b)
{
    return a->mFigure != nullptr && a->mFigure == b->mFigure && !IsProp(a) && !IsProp(b);
}

}  // namespace

// ==== life ======================================================================================

QEMorphCreationModeData::QEMorphCreationModeData()
{
    Init();
}

QEMorphCreationModeData::QEMorphCreationModeData(QEScene* scene_)
{
    // Has to come before SetScene, since Init sets the scene to null.
    Init();
    SetScene(scene_);
}

QEMorphCreationModeData::~QEMorphCreationModeData() = default;

// Assigns the links directly and not through SetActor or SetGroup: in a constructor the pointers
// hold no value yet, and those setters would read them and call RemoveDependent on whatever they
// found.
void QEMorphCreationModeData::Init()
{
    scene = nullptr;
    actor = nullptr;
    edgeList = nullptr;
    geometry = nullptr;
    modeOn = false;
    closestVertex = -1;
    magicPoint = {0.0f, 0.0f, 0.0f};
    setting1 = 1;
    falloff = 1;
    setting2 = 0;
    setting3 = false;
    radius = 0.015f;
    // The square of 0.015, written out; it has to change together with the radius, because the
    // distance test uses the square and the falloff curve the radius.
    radiusSquared = 0.000225f;
    setting4 = 0.002f;
    setting5 = 50;
    anySide = true;
    setting6 = false;
    setting7 = true;
    setting8 = true;
    setting9 = false;
    setting10 = true;
    showOtherMorphs = true;
    restrictToGroup = false;
    groupActor = nullptr;
    groupName.Clear();
    groupIndex = 0;
    groupBits = 0;
    pinnedActor = nullptr;
}

void QEMorphCreationModeData::DeletingProvider(BDependentProvider* provider)
{
    // Without this test a null provider would equal an empty group link and wipe the group name.
    if (provider != nullptr) {
        // The cast compares addresses of the same base part, which may differ from the address of
        // the actor object itself. The three tests are independent because one actor can hold
        // several of these roles.
        if (provider == static_cast<BDependentProvider*>(actor))
            actor = nullptr;
        if (provider == static_cast<BDependentProvider*>(groupActor)) {
            groupActor = nullptr;
            groupName.Clear();
        }
        if (provider == static_cast<BDependentProvider*>(pinnedActor))
            pinnedActor = nullptr;
    }
    BDependentProvider::DeletingProvider(provider);
}

// ==== links and settings ========================================================================

void QEMorphCreationModeData::SetScene(QEScene* newScene)
{
    scene = newScene;
}

void QEMorphCreationModeData::SetActor(QEActor3D* newActor)
{
    if (newActor == actor)
        return;
    // One registration serves both links when the group actor is the same object.
    if (actor != nullptr && actor != groupActor)
        actor->RemoveDependent(this);
    actor = newActor;
    if (actor != nullptr)
        actor->AddDependent(this);
}

void QEMorphCreationModeData::SetGroup(QEActor3D* newGroupActor, const char* name)
{
    if (newGroupActor != groupActor) {
        if (groupActor != nullptr && groupActor != actor)
            groupActor->RemoveDependent(this);
        groupActor = newGroupActor;
        if (groupActor != nullptr)
            groupActor->AddDependent(this);
    }
    // Set even when the actor is unchanged, so another group of the same actor can be chosen.
    groupName = name != nullptr ? name : "";
}

void QEMorphCreationModeData::SetModeOn(bool on)
{
    modeOn = on;
    if (scene != nullptr)
        scene->mInteractionMode = on ? 4 : 1;
}

// The way to change the radius: it keeps radiusSquared in step. Radius 0.02 gives 0.0004.
void QEMorphCreationModeData::SetRadius(float newRadius)
{
    radius = newRadius;
    radiusSquared = newRadius * newRadius;
}

void QEMorphCreationModeData::SetMagicAndClosestVert(QEActor3D* newActor, const VERTEX& point, int32_t vertex)
{
    SetActor(newActor);
    magicPoint = point;
    closestVertex = vertex;
}

void QEMorphCreationModeData::SetMagicAndClosestVert(const char* internalName, const VERTEX& point,
                                                     int32_t vertex)
{
    if (internalName == nullptr || internalName[0] == '\0')
        SetActor(nullptr);
    else if (actor == nullptr || std::strcmp(actor->GetInternalName(), internalName) != 0)
        SetActor(FindActor(internalName));
    // Point and vertex are stored even when no actor was found.
    magicPoint = point;
    closestVertex = vertex;
}

QEActor3D* QEMorphCreationModeData::FindActor(const char* internalName) const
{
    if (internalName == nullptr || internalName[0] == '\0' || scene == nullptr)
        return nullptr;
    QEActor3D* found = scene->GetActorByExtactInternalName(internalName);
    if (found == nullptr || scene->mHandRedirect == 0)
        return found;
    if (QEActor3D* hand = found->OfChild("rHand"))
        return hand;
    if (QEActor3D* hand = found->OfChild("lHand"))
        return hand;
    return found;
}

// ==== which actors ==============================================================================

bool QEMorphCreationModeData::ActorIsAcceptable(QEActor3D* candidate) const
{
    if (candidate == nullptr || candidate->mGeom == nullptr || candidate->mGeom->numbVerts <= 0)
        return false;
    if (IgnoredType(candidate->GetType()))
        return false;
    // An actor outside any figure passes here, whatever is pinned or selected.
    if (candidate->mFigure == nullptr)
        return true;
    // The pinned actor itself skips the figure test, which would reject it if it were a prop; the
    // selected actor is treated alike below.
    if (pinnedActor != nullptr && pinnedActor != candidate && !SameFigureNoProps(candidate, pinnedActor))
        return false;
    QEActor3D* selected = gSelectedActor;
    if (selected == nullptr || selected == candidate)
        return true;
    return SameFigureNoProps(candidate, selected);
}

bool QEMorphCreationModeData::IsSameMorphEditingObj(QEActor3D* a, QEActor3D* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    return SameFigureNoProps(a, b);
}

QETargetParm* QEMorphCreationModeData::ActorTargetParm(QEActor3D* of)
{
    if (of == nullptr)
        return nullptr;
    QEParm* channel = of->FindParmByInternalName(kCustomMorph);
    // The type is checked before the cast because a channel of another class may carry the same
    // internal name.
    if (channel == nullptr || channel->GetType() != QETargetParm::kID)
        return nullptr;
    return static_cast<QETargetParm*>(channel);
}

void QEMorphCreationModeData::CreateActorListAndIterActors(QEActor3D* of, BDynamicArray<QEActor3D*>*& list,
                                                           BDynamicArrayIterator<QEActor3D*>*& iterator)
{
    // Leaves the outputs as they came, so callers set both to null beforehand.
    if (of == nullptr)
        return;
    if (of->mFigure != nullptr && !IsProp(of)) {
        list = nullptr;
        // The iterator runs over the figure's own list, which stays the figure's; this is why list
        // is null here and deleting both outputs does no harm to the figure.
        iterator = new (std::nothrow) BDynamicArrayIterator<QEActor3D*>(&of->mFigure->mActorList);
        return;
    }
    list = new (std::nothrow) BDynamicArray<QEActor3D*>(1);
    if (list != nullptr)
        list->Append(of);
    // When either allocation fails the iterator is null, which callers have to test.
    iterator = list != nullptr ? new (std::nothrow) BDynamicArrayIterator<QEActor3D*>(list) : nullptr;
}

// ==== strengths =================================================================================

float QEMorphCreationModeData::VertActionStrength(const int32_t& index)
{
    if (edgeList == nullptr || geometry == nullptr || actor == nullptr)
        return 0.0f;
    const int32_t count = edgeList->numVerts;
    if (index < 0 || index >= count)
        return 0.0f;
    // Decided before any distance is measured, so radius and group play no part. With
    // closestVertex at -1 no index matches and the whole actor gets 0.
    if (falloff == 0)
        return index == closestVertex ? 1.0f : 0.0f;

    const VERTEX* world = actor->WorldSpaceVerts();
    if (world == nullptr)
        return 0.0f;
    const VERTEX& p = world[index];
    if (!anySide && closestVertex >= 0 && closestVertex < count) {
        const VERTEX& c = world[closestVertex];
        if (p.x * c.x + p.y * c.y + p.z * c.z < 0.0f)
            return 0.0f;
    }
    const float dx = p.x - magicPoint.x, dy = p.y - magicPoint.y, dz = p.z - magicPoint.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    // Comparing squares avoids a root for the vertices outside the sphere. The rim itself still
    // counts as inside.
    if (d2 > radiusSquared)
        return 0.0f;
    // Comes after the sphere test because VertInGroup walks the polygons of the mesh for each
    // vertex asked about.
    if (restrictToGroup && groupActor != nullptr && !groupName.empty() &&
        !VertInGroup(geometry, index, static_cast<uint32_t>(groupBits), groupIndex))
        return 0.0f;
    // The quarter-wave reaches 0 at the rim; 1.5708 sits a hair past pi/2, so the rim's cosine
    // may come out a little negative and is taken as 0 (its square root would be no number).
    const float c = MATH_Cos(std::sqrt(d2) * 1.5708 / radius);
    const float cosine = c > 0.0f ? c : 0.0f;
    // At half the radius the cosine is about 0.707, so the strengths are 0.5 for falloff 1, 0.707
    // for 2, 0.841 for 3 and 1 for 4.
    switch (falloff) {
        case 1:
            return cosine * cosine;
        case 2:
            return cosine;
        case 3:
            return std::sqrt(cosine);
        case 4:
            return 1.0f;
        default:
            return 0.0f;
    }
}

void QEMorphCreationModeData::GetAffectedVerts(BArray<QEMorphCreationModeVertData>& out)
{
    if (scene == nullptr || actor == nullptr) {
        out.RemoveAll();
        return;
    }
    // With a selected actor that is no prop the brush works on the current actor's figure; a
    // selected prop is worked on alone; without a selection the current actor alone.
    QEActor3D* const current = actor;
    QEActor3D* selected = gSelectedActor;
    // The anchor is the actor whose mesh closestVertex belongs to, and it becomes the current
    // actor at the end.
    QEActor3D* anchor = selected != nullptr && IsProp(selected) ? selected : actor;
    BDynamicArray<QEActor3D*>* list = nullptr;
    BDynamicArrayIterator<QEActor3D*>* iterator = nullptr;
    std::vector<QEActor3D*> candidates;
    if (selected != nullptr && !IsProp(selected)) {
        CreateActorListAndIterActors(actor, list, iterator);
        QEActor3D* a = nullptr;
        // The actors are copied out so that the iterator and its list can be deleted before the
        // long work starts.
        while (iterator != nullptr && iterator->Next(a) != 0)
            candidates.push_back(a);
        delete iterator;
        delete list;
    } else {
        candidates.push_back(anchor);
    }

    std::vector<QEActor3D*> included;
    int64_t total = 0;
    for (QEActor3D* a : candidates) {
        if (a == nullptr)
            continue;
        // A sole candidate is taken without the acceptance and bounds tests; its vertices outside
        // the sphere simply get strength 0.
        bool include = candidates.size() == 1;
        if (!include && ActorIsAcceptable(a) && a->mEdgeList != nullptr) {
            const VERTEX* world = a->WorldSpaceVerts();
            const int32_t n = a->mEdgeList->numVerts;
            if (world == nullptr || n <= 0) {
                PB_CallAssert_(kQEMorphCreationModeSrc, __LINE__);
                include = true;
            } else {
                // The box starts at the first vertex and not at zero, which would stretch it to
                // the world origin and let the sphere touch actors that are far away.
                VERTEX lo = world[0], hi = world[0];
                for (int32_t i = 1; i < n; ++i) {
                    lo = {std::fmin(lo.x, world[i].x), std::fmin(lo.y, world[i].y),
                          std::fmin(lo.z, world[i].z)};
                    hi = {std::fmax(hi.x, world[i].x), std::fmax(hi.y, world[i].y),
                          std::fmax(hi.z, world[i].z)};
                }
                include = SphereInAxisAlignedBBox(magicPoint, radius, lo.x, hi.x, lo.y, hi.y, lo.z, hi.z);
            }
        }
        if (!include)
            continue;
        included.push_back(a);
        // An actor without an edge list adds no records, matching the count n used in the loop
        // that fills them.
        total += a->mEdgeList != nullptr && a->mEdgeList->numVerts > 0 ? a->mEdgeList->numVerts : 0;
    }
    if (total > INT32_MAX)
        total = 0;

    // Records already there keep their slots (and the names of their non-first records).
    if (out.Count() > total)
        out.Resize(static_cast<int32_t>(total), true);
    // Slots below this count are overwritten in place, later ones are appended. With 100 records
    // from the last call and a total of 150, the first 100 are reused and 50 are added.
    const int32_t kept = out.Count();
    int32_t at = 0;
    const int32_t closest = closestVertex;
    for (QEActor3D* a : included) {
        actor = a;
        actor->WorldSpaceVerts();
        edgeList = a->mEdgeList;
        geometry = a->mMeshObject != nullptr ? a->mGeom : nullptr;
        // A vertex index means something in one mesh only. With -1, falloff 0 picks nothing on the
        // other actors and the side test is skipped for them.
        if (a != anchor)
            closestVertex = -1;
        if (restrictToGroup && !groupName.empty()) {
            // Looked up anew for each actor, as the same group name can have another bit and word
            // in another mesh. A result of 0 makes VertInGroup false, so no vertex of that actor
            // passes while the restriction applies.
            groupBits = static_cast<int32_t>(GEOM_GetGroupBit(a->mGeom, groupName.c_str(), &groupIndex));
        }
        const int32_t n = edgeList != nullptr ? edgeList->numVerts : 0;
        for (int32_t i = 0; i < n; ++i, ++at) {
            const float s = VertActionStrength(i);
            QEMorphCreationModeVertData* record;
            if (at < kept) {
                record = &out[at];
            } else {
                if (!out.Append(QEMorphCreationModeVertData()))
                    break;
                // The address is taken after the append, which may move the array's storage.
                record = &out[at];
            }
            if (i == 0)
                record->actorName = a->GetInternalName();
            // Unaffected vertices keep a record, so a vertex's place within its actor's run equals
            // its index; the -1 marks it as untouched.
            record->vertex = s != 0.0f ? i : -1;
            record->strength = s != 0.0f ? s : 0.0f;
        }
        closestVertex = closest;
        edgeList = nullptr;
        geometry = nullptr;
        groupIndex = 0;
        groupBits = 0;
    }
    // The examined actors were current without their links; the anchor takes the link now.
    actor = current;
    // SetActor unregisters from the actor it finds current, so the registered one has to be back
    // in place before this call. It returns at once when the anchor is that same actor.
    SetActor(anchor);
}

float QEMorphCreationModeData::CorrelationScale(const VERTEX& a, const VERTEX& b, float limit)
{
    // Written as a negated comparison so that a limit that is not a number is rejected along with
    // 0 and negative ones.
    if (!(limit > 0.0f))
        return 0.0f;
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // With a limit of 4, a distance of 1 gives 0.75 and a distance of 4 gives 0.
    return d > limit ? 0.0f : 1.0f - d / limit;
}

// ==== helpers ===================================================================================

bool SphereInAxisAlignedBBox(const VERTEX& centre, const float& radius, const float& minX, const float& maxX,
                             const float& minY, const float& maxY, const float& minZ, const float& maxZ)
{
    auto gap = [](float v, float lo, float hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0f); };
    const float gx = gap(centre.x, minX, maxX), gy = gap(centre.y, minY, maxY),
                gz = gap(centre.z, minZ, maxZ);
    // For a unit box from 0 to 1 and a centre at (2, 2, 0.5), the gaps are 1, 1 and 0, so the
    // squared distance is 2: radius 1.5 touches (2.25) and radius 1.4 does not (1.96). A centre
    // inside the box has no gaps and touches for any radius.
    return gx * gx + gy * gy + gz * gz <= radius * radius;
}

bool VertInGroup(GEOM* mesh, int32_t vertex, uint32_t mask, int32_t wordIndex)
{
    // Group bits are packed 32 to a word, so with numbGroups at 64 the valid words are 0 and 1.
    // The range is checked here because groupBits() is indexed below without a check.
    if (mesh == nullptr || mask == 0 || wordIndex < 0 || wordIndex >= mesh->numbGroups / 32 ||
        mesh->elems == nullptr)
        return false;
    for (int32_t e = 0; e < mesh->numbElems; ++e) {
        const ELEMENT* poly = mesh->Elem(e);
        if ((poly->groupBits()[wordIndex] & mask) == 0)
            continue;
        for (int32_t c = 0; c < poly->numCorners; ++c) {
            // A polygon refers to a run of corners in the mesh's sets array, and each set holds a
            // vertex index. The range test keeps a bad polygon record from reading outside that
            // array.
            const int32_t corner = poly->firstCorner + c;
            if (corner >= 0 && corner < mesh->numbSets && mesh->sets[corner] == vertex)
                return true;
        }
    }
    return false;
}

QETargetParm* CreateTargetParmForMorphCreation(QEActor3D* actor)
{
    if (actor == nullptr || actor->mScene == nullptr || actor->mGeom == nullptr)
        return nullptr;
    actor->AddMorphTargetGeom(actor->mGeom, kCustomMorph, false, true);
    actor->mScene->NotifyHandler(kEventMorphTargetsChanged);
    // The new channel is fetched by name because the result of AddMorphTargetGeom is not used; a
    // null here means that no morph was made.
    QEParm* channel = actor->FindParmByInternalName(kCustomMorph);
    if (channel == nullptr)
        return nullptr;
    if (channel->GetType() != QETargetParm::kID) {
        PB_CallAssert_(kQEMorphCreationModeSrc, __LINE__);
        return nullptr;
    }
    // The initial value is 0 while the keys are set to 1, so the new morph shows in full as it is
    // being shaped.
    channel->SetInitValue(0.0f);
    channel->SetValueAllKeys(1.0f);
    return static_cast<QETargetParm*>(channel);
}
