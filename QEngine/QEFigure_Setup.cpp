// Setup mode of a figure (its body-part meshes merged into the setup prop, bones shown instead,
// cut back by polygon groups on exit), grouping polygons to the nearest bone, the figure's
// bendable actors and the pruning of a mesh's groups against the figure's actors.
#include "QEngine/QEFigure.h"

#include "Base/BError.h"
#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEProp.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEWeldGoals.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Helper group used while setup mode ends: it collects the polygons that no bone claims and is
// removed again before the parts are cut.
const char kNoBoneGroup[] = "NO_BONE";

// The internal name cut at its last ':' ("hip:2" -> "hip").
std::string CutName(const char* name)
{
    std::string s = name != nullptr ? name : "";
    const size_t colon = s.rfind(':');
    return colon == std::string::npos ? s : s.substr(0, colon);
}

std::string SetupPropName(const QEFigure* figure)
{
    // Built from the display name, not the internal one: a figure shown as "Figure 1" gets "Figure
    // 1_SETUP". BeginSetupMode uses this name to find an earlier prop again.
    return std::string(figure->GetName()) + "_SETUP";
}

bool IsHidden(const QEActor3D* actor)
{
    return (actor->mFlags & kActorHidden) != 0;
}

bool IsBodyPart(const QEActor3D* actor)
{
    return actor->GetType() == QESceneObject::kBodyPartID;
}

// The setup prop of a figure: its own actor of that name, else any actor of the scene.
QEActor3D* FindSetupProp(QEFigure* figure, const std::string& name)
{
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i) {
        QEActor3D* actor = figure->mActorList.NthItem(i);
        if (actor != nullptr && strInternalNameMatch(actor->GetInternalName(), name.c_str()))
            return actor;
    }
    return figure->mScene != nullptr ? figure->mScene->GetActorByInternalName(name.c_str()) : nullptr;
}

// Under the root actor, in the figure, shown, with the figure's materials, first in its list.
void PlaceSetupProp(QEFigure* figure, QEActor3D* prop)
{
    prop->SetParentByActor(figure->mRootActor, false, false, true, nullptr, false, false, true, -1);
    prop->SetOnOff(true, true);
    prop->mFlags &= ~kActorCustomMaterial;
    prop->mFigure = figure;
    figure->mActorList.BringFront(prop);
}

// The actor out of the figure's and the scene's lists, and deleted.
void RemoveAndDeleteActor(QEFigure* figure, QEActor3D* prop)
{
    // The prop may be registered with a figure other than the one passed in, so both are handled.
    // Lists and pointers in the scene and the global selection are cleared before the delete; a
    // caller's own pointer to the prop is invalid afterwards.
    if (prop->mFigure != nullptr)
        prop->mFigure->RemoveActor(prop);
    figure->mActorList.Remove(prop);
    if (QEScene* scene = figure->mScene) {
        if (scene->mSetupActor == prop)
            scene->SetSetupActor(nullptr);
        scene->mActorList.Remove(prop);
        scene->mLightList.Remove(prop);
        if (scene->mCurrentActor == prop)
            scene->mCurrentActor = nullptr;
        scene->mFlags |= kSceneActorListChanged;
    }
    if (gSelectedActor == prop)
        gSelectedActor = nullptr;
    delete prop;
}

// A new mesh of the group's polygons; null when the group has none.
GEOM* GroupMesh(GEOM* mesh, const char* name)
{
    // The caller owns the result and has to free it or hand it to an actor. An empty mesh is
    // turned into null so that callers need only one test.
    GEOM* part = mesh != nullptr ? GEOM_GetGroup(mesh, name, 1) : nullptr;
    if (part != nullptr && part->numbElems == 0) {
        GEOM_Free(part);
        part = nullptr;
    }
    return part;
}

// One candidate bone of the automatic grouping (world units).
struct BoneRecord {
    float origin[3];
    float endPoint[3];
    float xMax;  // the larger x of origin and end point: the sort key
    QEActor3D* actor;
};

float Dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The smaller squared distance to the bone's ends, or to its line where the point projects
// inside the segment: |(A - B) x (c - A)|^2 / |A - B|^2.
float BoneMeasure(const BoneRecord& bone, const float c[3])
{
    const float* a = bone.origin;
    const float* b = bone.endPoint;
    const float ca[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float cb[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    // For a bone from (0,0,0) to (10,0,0), the point (5,2,0) is 29 from both ends, but the line
    // gives 400 / 100 = 4. The point (13,4,0) lies past the end, so its measure stays 25, the
    // squared distance to that end.
    float best = Dot(ca, ca);
    const float toB = Dot(cb, cb);
    if (toB < best)
        best = toB;
    const float ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float ba[3] = {-ab[0], -ab[1], -ab[2]};
    const float lengthSq = Dot(ab, ab);
    // The two dot products check that the point lies between the ends. The length test keeps a
    // bone whose ends coincide out of the division, leaving it with the plain distance to its
    // ends.
    if (Dot(ca, ab) > 0.0f && Dot(cb, ba) > 0.0f && lengthSq > 0.0f) {
        const float cross[3] = {ba[1] * ca[2] - ba[2] * ca[1], ba[2] * ca[0] - ba[0] * ca[2],
                                ba[0] * ca[1] - ba[1] * ca[0]};
        const float line = Dot(cross, cross) / lengthSq;
        if (line < best)
            best = line;
    }
    return best;
}

// Empties and unnames every named group of the mesh that no actor of the figure claims.
template <typename Claims>
void RemoveUnclaimedGroups(GEOM* mesh, QEFigure* figure, Claims claims)
{
    if (mesh == nullptr || figure == nullptr || mesh->NumGroupNames() == 0)
        return;
    // The claims callable decides whether an actor owns a group name, and one claim is enough to
    // keep the group. Unnamed slots are skipped.
    for (int32_t s = 0; s < mesh->NumGroupNames(); ++s) {
        const char* name = mesh->GroupName(s);
        if (name == nullptr || *name == '\0')
            continue;
        bool claimed = false;
        for (int32_t i = 1; !claimed && i <= figure->mActorList.Count(); ++i) {
            QEActor3D* actor = figure->mActorList.NthItem(i);
            claimed = actor != nullptr && claims(actor, name);
        }
        if (claimed)
            continue;
        // Membership is one bit per group in 32-bit words: group 37 is bit 5 of word 1.
        const uint32_t mask = 1u << (s % 32);
        for (int32_t e = 0; e < mesh->numbElems; ++e)
            mesh->Elem(e)->groupBits()[s / 32] &= ~mask;
        // The slot is blanked rather than removed, so the other groups keep their numbers and the
        // bits stored in the polygons still fit them.
        mesh->SetGroupName(s, "");
    }
}

}  // namespace

// ==== setup mode ================================================================================

int QEFigure::BeginSetupMode()
{
    // Returns 1 when an actor of the figure has a morph target and 0 otherwise, so the caller can
    // tell that morphs are involved. Bendables go first, so their parentless actors are gone
    // before the actor list is walked.
    DeleteBendables();
    // The IK chains leave play while the skeleton is rebuilt.
    TempSetNonInkyParents(0, 0, 1, 0, 1);
    // Merging has to come before CreateSkeletonGeom below, while the parts still have their body
    // meshes. The merged mesh belongs to this method until the prop takes it over, and is freed
    // here if there is no prop.
    GEOM* merged = CreateUnibodyGeom(false, false, false, false, nullptr, nullptr);

    const std::string name = SetupPropName(this);
    QEActor3D* prop = FindSetupProp(this, name);
    // A prop left by an earlier EndSetupMode is used again; a new one is made only when none is
    // found and there is a scene to hold it.
    if (prop == nullptr && mScene != nullptr) {
        QESceneObject* made = QEScene::CreateObject(kPropID, mScene, mScene->mHandler);
        QEProp* created = dynamic_cast<QEProp*>(made);
        if (created == nullptr) {
            // An object that was made but isn't a prop is deleted, and deleting null does nothing.
            delete made;
        } else {
            created->IProp();
            created->QESceneObject::SetName(name.c_str());
            created->QESceneObject::SetInternalName(name.c_str());
            created->AddStandardParms("xyz");
            prop = created;
        }
    }
    if (prop == nullptr) {
        GEOM_Free(merged);
    } else {
        // When the merge yields no mesh, a reused prop keeps the one it had.
        if (merged != nullptr) {
            prop->SetGeom(merged, nullptr, true);
            prop->mOwnsGeom = true;
        }
        PlaceSetupProp(this, prop);
        IncludeActorMaterials(prop);
    }

    if (mScene != nullptr) {
        mScene->mFlags |= kSceneActorListChanged;
        mScene->SetSetupFigure(this);
        mScene->SetSetupActor(prop);
    }
    if (prop != nullptr)
        mActorList.BringFront(prop);

    int hasMorphs = 0;
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        QEActor3D* actor = mActorList.NthItem(i);
        if (actor == nullptr)
            continue;
        if (actor->HasTargetParm())
            hasMorphs = 1;
        // The neck dummy is unhidden before the test below, so it can get a bone like the visible
        // parts. EndSetupMode hides it again.
        if (strInternalNameMatch(actor->GetInternalName(), "neckDummy")) {
            actor->SetOnOff(true, false);
            actor->mFlags &= ~kActorHidden;
        }
        // "BODY" gets no bone, and AutoGroupActor leaves it out for the same name.
        if (IsBodyPart(actor) && !IsHidden(actor) && !strInternalNameMatch(actor->GetInternalName(), "BODY"))
            actor->CreateSkeletonGeom();
    }
    return hasMorphs;
}

int QEFigure::EndSetupMode(int dontAsk)
{
    // Returns 2 when the user declines to go on, with setup mode still active, and 0 when it has
    // ended. A nonzero dontAsk skips the question.
    QEActor3D* setupActor = mScene != nullptr ? mScene->mSetupActor : nullptr;
    GEOM* setupMesh = setupActor != nullptr ? setupActor->mGeom : nullptr;
    GEOM* leftover = nullptr;
    if (setupMesh != nullptr) {
        // The helper group starts with all polygons and loses those of each visible part's group.
        // With 100 polygons, 40 in the hip and 50 in the chest, 10 remain and form the leftover
        // mesh.
        GEOM_GroupAddAll(setupMesh, kNoBoneGroup, nullptr);
        for (int32_t i = 1; i <= mActorList.Count(); ++i) {
            QEActor3D* actor = mActorList.NthItem(i);
            if (actor == nullptr || !IsBodyPart(actor) || IsHidden(actor))
                continue;
            const std::string group = CutName(actor->GetInternalName());
            if (group.empty())
                continue;  // an unnamed part claims no polygons
            GEOM_GroupExcludeFromGroup(setupMesh, group.c_str(), kNoBoneGroup);
        }
        // The leftover is cut out before the vertices are moved to world space, so it keeps the
        // prop's local coordinates and can go back to the prop as it is.
        leftover = GroupMesh(setupMesh, kNoBoneGroup);
        GEOM_GroupRemoveAll(setupMesh, kNoBoneGroup);
        // The question comes after the helper group is removed and before anything else is
        // changed, so declining leaves the mesh ready for more grouping; only the leftover copy
        // has to be freed.
        if (dontAsk == 0 && leftover != nullptr && BError::SimpleYesNo(3035, 12) == 2) {
            GEOM_Free(leftover);
            return 2;
        }
        // The parts are cut from the mesh as it lies in the world.
        MAT_VertTransform(setupMesh->verts, setupMesh->verts, setupMesh->numbVerts,
                          setupActor->mFullWorldMatrix);
    }

    // Undoes the TempSetNonInkyParents of BeginSetupMode, after the point where the user can still
    // decline.
    TempRestoreInkyParents(0, 0, 1, 1);

    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        QEActor3D* actor = mActorList.NthItem(i);
        // The setup actor is skipped because its mesh is the source that the others are cut from.
        if (actor == nullptr || actor == setupActor)
            continue;
        actor->mFlags &= ~kActorSetupBone;
        if (strInternalNameMatch(actor->GetInternalName(), "neckDummy")) {
            actor->SetOnOff(false, false);
            actor->mFlags |= kActorHidden;
            actor->SetGeom(nullptr, nullptr, true);
        }
        if (IsBodyPart(actor) && !IsHidden(actor)) {
            // Each visible part gets the polygons of the group named after it. A part whose group
            // is empty ends up without a mesh, and mOwnsGeom follows that, so no ownership is
            // claimed for a null mesh.
            GEOM* part = GroupMesh(setupMesh, CutName(actor->GetInternalName()).c_str());
            VERTEX atZero = {0, 0, 0};
            actor->SetGeom(part, part != nullptr ? &atZero : nullptr, true);
            actor->mOwnsGeom = part != nullptr;
            actor->SetStorageInfo(5, 0, nullptr, nullptr);
        }
    }

    // Welding needs a pass of its own: a part is joined to its parent, which may come later in the
    // list and must already have its new mesh. Parts directly under the root actor get no weld to
    // it.
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        QEActor3D* actor = mActorList.NthItem(i);
        if (actor == nullptr || !IsBodyPart(actor) || actor->mGeom == nullptr)
            continue;
        if (actor->mParent != nullptr && actor->mParent != mRootActor)
            AddWeldGoalActor(actor, actor->mParent);
        UpdateActorWeldGoals(actor);
    }

    // The setup actor may be deleted below, so a selection on it moves to the root actor, or to
    // nothing if the root is that very actor. The choice is stored at the end, because
    // RemoveAndDeleteActor can clear the selection.
    QEActor3D* selected = gSelectedActor;
    if (selected != nullptr && selected == setupActor)
        selected = mRootActor != setupActor ? mRootActor : nullptr;

    if (setupActor != nullptr && leftover != nullptr) {
        // With unclaimed polygons left, the prop stays in the figure and holds just those, so no
        // geometry is lost. Otherwise it is removed and deleted.
        setupActor->SetGeom(leftover, nullptr, true);
        setupActor->mOwnsGeom = true;
        const std::string name = SetupPropName(this);
        setupActor->QESceneObject::SetName(name.c_str());
        setupActor->QESceneObject::SetInternalName(name.c_str());
        PlaceSetupProp(this, setupActor);
    } else if (setupActor != nullptr) {
        GEOM_Free(leftover);
        setupActor->SetGeom(nullptr, nullptr, true);
        RemoveAndDeleteActor(this, setupActor);
    }

    if (mScene != nullptr) {
        mScene->SetSetupFigure(nullptr);
        mScene->SetSetupActor(nullptr);
    }
    gSelectedActor = selected;
    return 0;
}

// ==== automatic grouping ========================================================================

int compareBonesXMax(const void* a, const void* b)
{
    // Ascending order for qsort. The order decides ties in AutoGroupActor, where the bone met
    // first keeps a polygon when a later one is equally near.
    const float xa = static_cast<const BoneRecord*>(a)->xMax;
    const float xb = static_cast<const BoneRecord*>(b)->xMax;
    return xa < xb ? -1 : (xa > xb ? 1 : 0);
}

int QEFigure::AutoGroupActor(QEActor3D* meshActor)
{
    if (meshActor == nullptr || meshActor->mGeom == nullptr)
        return -1;
    GEOM* mesh = meshActor->mGeom;
    float worldFromLocal[4][4];
    float localFromWorld[4][4];
    MAT_Copy(meshActor->mFullWorldMatrix, worldFromLocal);
    MAT_Inverse(4, worldFromLocal, localFromWorld);
    // The bones are given in world units, so the vertices are moved there in place, and the
    // inverse matrix moves them back at the end.
    MAT_VertTransform(mesh->verts, mesh->verts, mesh->numbVerts, worldFromLocal);

    const int32_t count = mActorList.Count();
    // At least one record is requested, because calloc of zero bytes may return null and would
    // look like a failed allocation. qsort moves the records as raw bytes, so BoneRecord must stay
    // plain data; its actor pointer is only borrowed.
    BoneRecord* bones = static_cast<BoneRecord*>(std::calloc(count > 0 ? count : 1, sizeof(BoneRecord)));
    if (bones == nullptr)
        return -1;
    int32_t numBones = 0;
    for (int32_t i = 1; i <= count; ++i) {
        QEActor3D* actor = mActorList.NthItem(i);
        if (actor == nullptr || !IsBodyPart(actor) || IsHidden(actor) || actor == meshActor ||
            strInternalNameMatch(actor->GetInternalName(), "BODY"))
            continue;
        BoneRecord& bone = bones[numBones++];
        // The original origin and end point are used, so the grouping follows the bones as set up
        // and not a current pose.
        const VERTEX& o = actor->mOriginalOrigin;
        const VERTEX& e = actor->mOriginalEndPoint;
        bone.origin[0] = o.x, bone.origin[1] = o.y, bone.origin[2] = o.z;
        bone.endPoint[0] = e.x, bone.endPoint[1] = e.y, bone.endPoint[2] = e.z;
        bone.xMax = o.x > e.x ? o.x : e.x;
        bone.actor = actor;
        // Earlier assignments to this bone are discarded: its group is emptied.
        const std::string group = CutName(actor->GetInternalName());
        int32_t word = 0;
        BString valid;
        GEOM_AddGroupName(mesh, group.c_str(), &word, &valid);
        GEOM_PurgeUnusedGroups(mesh);
        GEOM_GroupExcludeFromGroup(mesh, valid.c_str(), group.c_str());
    }
    // Only the filled records are sorted. numBones can be smaller than count, since hidden actors,
    // non-body parts, the mesh actor and "BODY" are left out.
    std::qsort(bones, static_cast<size_t>(numBones), sizeof(BoneRecord), compareBonesXMax);

    for (int32_t p = 0; p < mesh->numbElems && numBones > 0; ++p) {
        const ELEMENT* elem = mesh->Elem(p);
        // A polygon without corners has no centre and would cause a division by zero below.
        if (elem->numCorners <= 0)
            continue;
        float c[3] = {0, 0, 0};
        for (int32_t k = 0; k < elem->numCorners; ++k) {
            const VERTEX& v = mesh->verts[mesh->sets[elem->firstCorner + k]];
            c[0] += v.x, c[1] += v.y, c[2] += v.z;
        }
        // The polygon is represented by the mean of its corners: x values 0, 0, 3 and 3 give 1.5.
        // It goes as a whole to one bone and is never split between two.
        for (float& x : c)
            x /= static_cast<float>(elem->numCorners);
        float best = FLT_MAX;
        const BoneRecord* winner = nullptr;
        for (int32_t b = 0; b < numBones; ++b) {
            const float measure = BoneMeasure(bones[b], c);
            // The strict comparison keeps the earlier bone on a tie, that is, the one with the
            // smaller xMax.
            if (measure < best) {
                best = measure;
                winner = &bones[b];
            }
        }
        // Bones are told apart by their cut names here, so two actors named "hip:1" and "hip:2"
        // would fill the same "hip" group.
        if (winner != nullptr)
            GEOM_GroupAddElem(mesh, CutName(winner->actor->GetInternalName()).c_str(), p, nullptr);
    }

    MAT_VertTransform(mesh->verts, mesh->verts, mesh->numbVerts, localFromWorld);
    std::free(bones);
    return 0;
}

// ==== group pruning =============================================================================

void RemoveNonInternalNamedGroups(GEOM* mesh, QEFigure* figure)
{
    // An actor claims the group whose name equals its internal name in valid group form. The
    // conversion works on a copy, so the actor's name is untouched; the copy holds at most 63
    // characters, and the zeroed buffer guarantees the end mark.
    RemoveUnclaimedGroups(mesh, figure, [](QEActor3D* actor, const char* group) {
        char valid[64] = {};
        std::strncpy(valid, actor->GetInternalName() != nullptr ? actor->GetInternalName() : "",
                     sizeof(valid) - 1);
        MakeValidQRBGroupName(valid);
        return std::strcmp(valid, group) == 0;
    });
}

void RemoveExtraGroups(GEOM* mesh, QEFigure* figure)
{
    RemoveUnclaimedGroups(mesh, figure, [](QEActor3D* actor, const char* group) {
        // The claim goes by the storage name, taken as it is with no conversion. An actor with an
        // empty storage name claims nothing.
        return actor->mStorageName[0] != '\0' && std::strcmp(actor->mStorageName, group) == 0;
    });
}

// ==== bendables =================================================================================

int QEFigure::AddBendable(QEActor3D* actor)
{
    // Returns -1 only when there is no scene; a null actor gives 0 with nothing added.
    if (mScene == nullptr)
        return -1;
    if (actor == nullptr)
        return 0;
    // The list is made on first use, and DeleteBendables sets it back to null so that this can
    // happen again.
    if (mBendables == nullptr)
        mBendables = new BDynamicArray<QEBendableData*>(8);
    mBendables->Append(new QEBendableData(actor));
    // From here on the actor uses the figure's materials and takes its display style from its
    // parent.
    actor->mFlags &= ~kActorCustomMaterial;
    actor->mDisplayStyle = QEScene::kUseParent;
    actor->mFigure = this;
    return 0;
}

void QEFigure::DeleteBendables()
{
    if (mBendables != nullptr) {
        for (int32_t i = 1; i <= mBendables->Count(); ++i) {
            QEBendableData* record = mBendables->NthItem(i);
            if (record == nullptr)
                continue;
            // Only an actor without a parent is deleted along with its record. One that hangs in
            // the hierarchy stays in the figure and just loses its record.
            if (record->mActor != nullptr && record->mActor->mParent == nullptr)
                RemoveAndDeleteActor(this, record->mActor);
            delete record;
        }
    }
    // Deleting null is harmless, so this may run on a figure that never had bendables, as it can
    // at the start of BeginSetupMode.
    delete mBendables;
    mBendables = nullptr;
}
