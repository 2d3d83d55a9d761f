/*
 * Finds actors and figures by name, keeps the order of the scene's actor lists and makes duplicate
 * names unique. The scene's own list, the figures' lists and the light list overlap, since an
 * actor may stand in more than one. Look-ups therefore follow a fixed order, and walks over all
 * actors drop repeats. Adding an actor also registers it as a light where that applies and raises
 * the list-changed flag. The renaming code relies on the combined actor list to see names across
 * the whole scene.
 */
#include "QEngine/QEScene.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParser.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace {
// The array hands the predicate its item first and the searched name second, both untyped, so each
// predicate must cast them in that order.
typedef unsigned char (*NamePredicate)(void* item, void* name);

unsigned char ExactInternalName(void* actor, void* name)
{
    return std::strcmp(static_cast<QEActor3D*>(actor)->GetInternalName(), static_cast<const char*>(name)) ==
           0;
}

// Free actors, then the current figure's, then every figure's.
QEActor3D* FindActor(const QEScene& scene, NamePredicate match, const char* name)
{
    if (!name)
        return nullptr;
    // The const is cast away only to fit the predicate's signature; predicates must not write to
    // the name.
    void* data = const_cast<char*>(name);
    if (void* hit = scene.mActorList.BVoidPtrArray::FindItem1(match, data))
        return static_cast<QEActor3D*>(hit);
    // The current figure is searched ahead of the others, so when two figures have a part of the
    // same name the current figure's part wins.
    if (scene.mCurrentFigure) {
        if (void* hit = scene.mCurrentFigure->mActorList.BVoidPtrArray::FindItem1(match, data))
            return static_cast<QEActor3D*>(hit);
    }
    for (int32_t i = 1; i <= scene.mFigureList.Count(); ++i) {
        QEFigure* figure = scene.mFigureList.NthItem(i);
        if (void* hit = figure ? figure->mActorList.BVoidPtrArray::FindItem1(match, data) : nullptr)
            return static_cast<QEActor3D*>(hit);
    }
    return nullptr;
}

bool IsBodyPart(const QEActor3D* actor)
{
    return actor && actor->GetType() == QESceneObject::kBodyPartID;
}

// The position after the last free actor that keep(actor) accepts; 1 when none does.
template <class Keep>
int32_t PositionAfterLast(const BDynamicArray<QEActor3D*>& list, Keep keep)
{
    // With the list body part, light, prop, a test for body parts gives 2 and a test for body
    // parts or lights gives 3.
    for (int32_t i = list.Count(); i >= 1; --i) {
        if (keep(list.NthItem(i)))
            return i + 1;
    }
    return 1;
}

// The light list is an extra index: a light also stays in the actor list it was added to, and
// adding it again does not duplicate it.
void RegisterLight(BDynamicArray<QEActor3D*>& lights, QEActor3D* actor)
{
    if (actor->IsLight() && !lights.Includes(actor))
        lights.Append(actor);
}
}  // namespace

// ==== look-ups =================================================================================

QEActor3D* QEScene::GetActorByInternalName(const char* name) const
{
    return FindActor(*this, actorInternalNameMatch, name);
}

QEActor3D* QEScene::GetActorByExtactInternalName(const char* name) const
{
    // This compares with strcmp, while GetActorByInternalName leaves the comparison to
    // actorInternalNameMatch.
    return FindActor(*this, ExactInternalName, name);
}

QEActor3D* QEScene::GetActorByName(const char* name) const
{
    return FindActor(*this, actorNameMatch, name);
}

QEFigure* QEScene::GetFigureByInternalName(const char* name) const
{
    for (int32_t i = 1; name && i <= mFigureList.Count(); ++i) {
        QEFigure* figure = mFigureList.NthItem(i);
        if (figure && strInternalNameMatch(figure->GetInternalName(), name))
            return figure;
    }
    return nullptr;
}

QEFigure* QEScene::GetFigureByName(const char* name) const
{
    for (int32_t i = 1; name && i <= mFigureList.Count(); ++i) {
        QEFigure* figure = mFigureList.NthItem(i);
        if (figure && std::strcmp(figure->GetName(), name) == 0)
            return figure;
    }
    return nullptr;
}

bool QEScene::ActorIsInScene(const QEActor3D* actor) const
{
    // Only the scene's own list counts. An actor that stands solely in a figure's list gives
    // false.
    return actor && mActorList.Includes(const_cast<QEActor3D*>(actor));
}

// ==== list building ============================================================================

void QEScene::AddActorToEnd(QEActor3D* actor, unsigned char, unsigned char toFigure)
{
    if (!actor)
        return;
    // Without a current figure the request falls through to the scene's own list.
    if (toFigure && mCurrentFigure) {
        if (!mCurrentFigure->mActorList.Includes(actor))
            mCurrentFigure->mActorList.Append(actor);
        // A prop moves out of the scene's list when it joins a figure. Other kinds are left where
        // they were and may then stand in both lists.
        if (actor->IsKindOf(QESceneObject::kPropKind))
            mActorList.Remove(actor);
    } else if (!mActorList.Includes(actor)) {
        mActorList.Append(actor);
    }
    RegisterLight(mLightList, actor);
    mFlags |= kSceneActorListChanged;
}

void QEScene::AddActorToFront(QEActor3D* actor, unsigned char, unsigned char toFigure)
{
    if (!actor)
        return;
    if (toFigure && mCurrentFigure) {
        if (!mCurrentFigure->mActorList.Includes(actor))
            mCurrentFigure->mActorList.Prepend(actor);
        if (actor->IsKindOf(QESceneObject::kPropKind))
            mActorList.Remove(actor);
    } else if (!mActorList.Includes(actor)) {
        // The front of the scene's list means the place after the last body part, so body parts
        // stay ahead of what is added here.
        mActorList.InsertAt(actor, PositionAfterLast(mActorList, IsBodyPart));
    }
    RegisterLight(mLightList, actor);
    mFlags |= kSceneActorListChanged;
}

void QEScene::AddLightActor(QEActor3D* actor, unsigned char)
{
    if (!actor)
        return;
    if (!mActorList.Includes(actor)) {
        // A new light goes after the last body part or light, whichever is later, so lights added
        // this way keep the order in which they came.
        auto bodyPartOrLight = [](const QEActor3D* a) { return IsBodyPart(a) || (a && a->IsLight()); };
        mActorList.InsertAt(actor, PositionAfterLast(mActorList, bodyPartOrLight));
    }
    RegisterLight(mLightList, actor);
    mFlags |= kSceneActorListChanged;
}

// The caller owns the returned array and must delete it; the actors in it are not copied. The
// scene's own actors come first, then the figures' in list order.
BDynamicArray<QEActor3D*>* QEScene::CreateAllActorList() const
{
    auto* all = new BDynamicArray<QEActor3D*>();
    std::unordered_set<const QEActor3D*> seen;
    auto addList = [all, &seen](const BDynamicArray<QEActor3D*>& list) {
        for (int32_t i = 1; i <= list.Count(); ++i) {
            QEActor3D* actor = list.NthItem(i);
            // insert reports whether the actor is new, so an actor in two lists keeps its first
            // position and appears once.
            if (actor && seen.insert(actor).second)
                all->Append(actor);
        }
    };
    addList(mActorList);
    for (int32_t i = 1; i <= mFigureList.Count(); ++i) {
        if (QEFigure* figure = mFigureList.NthItem(i))
            addList(figure->mActorList);
    }
    return all;
}

// ==== unique names =============================================================================

namespace {
// Another actor (and with figures another figure) of the scene than self carrying the name.
bool NameTaken(const QEScene& scene, const QESceneObject* self, const char* name, bool internal, bool figures)
{
    // The object itself is left out by address; otherwise its own current name would count as
    // taken.
    auto holds = [&](const QESceneObject* o) {
        return o != nullptr && o != self &&
               std::strcmp(internal ? o->GetInternalName() : o->GetName(), name) == 0;
    };
    BDynamicArray<QEActor3D*>* all = scene.CreateAllActorList();
    bool taken = false;
    for (int32_t i = 1; !taken && i <= all->Count(); ++i)
        taken = holds(all->NthItem(i));
    delete all;
    for (int32_t i = 1; figures && !taken && i <= scene.mFigureList.Count(); ++i)
        taken = holds(scene.mFigureList.NthItem(i));
    return taken;
}

// FixSameName until no other object holds the name; whether it changed.
bool MakeUnique(const QEScene& scene, QESceneObject* object, bool internal, bool figures)
{
    char name[QESceneObject::kNameSize];
    // The search works on a local copy, and the object keeps its old name until a new one has been
    // settled.
    std::snprintf(name, sizeof name, "%s", internal ? object->GetInternalName() : object->GetName());
    bool renamed = false;
    // FixSameName steps through numbered variants; the bound only guards names cut at 31.
    for (int tries = 0; tries < 100000 && NameTaken(scene, object, name, internal, figures); ++tries) {
        char taken[QESceneObject::kNameSize];
        // FixSameName writes its result into name, so the taken name is passed from a separate
        // buffer. Copying the whole buffer keeps its terminator.
        std::memcpy(taken, name, sizeof taken);
        FixSameName(name, taken, QESceneObject::kNameSize);
        renamed = true;
    }
    if (renamed) {
        if (internal)
            object->SetInternalName(name);
        else
            object->SetName(name);
    }
    return renamed;
}
}  // namespace

void QEScene::ForceUniqueActorName(QEActor3D* actor, unsigned char)
{
    if (actor != nullptr)
        MakeUnique(*this, actor, true, false);
}

void QEScene::FixDuplicateNames()
{
    // Figures' parts first: their names carry the figure's number and its blocks name them, so a
    // free actor that shares one gives way.
    std::vector<QEActor3D*> order;
    // An actor standing in two lists must be visited once, or it would be taken for a duplicate of
    // itself and renamed.
    std::unordered_set<const QEActor3D*> listed;
    auto add = [&](const BDynamicArray<QEActor3D*>& list) {
        for (int32_t i = 1; i <= list.Count(); ++i)
            if (QEActor3D* actor = list.NthItem(i); actor != nullptr && listed.insert(actor).second)
                order.push_back(actor);
    };
    for (int32_t i = 1; i <= mFigureList.Count(); ++i)
        if (QEFigure* figure = mFigureList.NthItem(i))
            add(figure->mActorList);
    add(mActorList);
    std::unordered_set<std::string> seen;
    for (QEActor3D* actor : order) {
        // The first holder of a name keeps it. If a figure's part and a free actor are both called
        // "Box", the part is visited first and the free actor is renamed.
        if (!seen.insert(actor->GetInternalName()).second) {
            MakeUnique(*this, actor, true, false);
            // The new name is recorded as well, so that later actors are compared against it.
            seen.insert(actor->GetInternalName());
        }
    }
}

void QEScene::ForceUniqueFigureName(QEFigure* figure, unsigned char warn)
{
    if (figure == nullptr)
        return;
    // The single | makes both calls run. With || a changed display name would skip the check of
    // the internal name.
    const bool renamed = MakeUnique(*this, figure, false, true) | MakeUnique(*this, figure, true, true);
    if (renamed && warn)
        QEWarnString(28, figure->GetName(), "The name is in use; the figure was renamed %s.");
}

void QEScene::ApplySceneParmsFromFigure(QEFigure* figure)
{
    for (int32_t i = 1; figure != nullptr && i <= figure->mActorList.Count(); ++i) {
        QEActor3D* actor = figure->mActorList.NthItem(i);
        // Only actors at the figure's edge are applied: those without a parent, or with a parent
        // outside this figure. An actor under another part of the same figure is passed over.
        if (actor != nullptr && (actor->mParent == nullptr || actor->mParent->mFigure != figure))
            actor->ApplyParms();
    }
}
