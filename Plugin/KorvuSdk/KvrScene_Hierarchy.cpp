// The scene wrapper's tree of figure and actor wrappers, its look-ups, and the walk of the scene
// tree through the host's enumerator.
#include "Plugin/KorvuSdk/KvrScene.h"

#include "Base/BMapPtrToPtr.h"
#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "Plugin/KorvuSdk/KvrActor.h"
#include "Plugin/KorvuSdk/KvrFigure.h"
#include "Plugin/KorvuSdk/KvrSceneEnumerator.h"
#include "Plugin/KorvuSdk/KvrSceneRefEnumerator.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneRef.h"

#include <cstring>
#include <string>

namespace {

const char* const kKvrSceneHierarchySrc = "Plugin/KorvuSdk/KvrScene_Hierarchy";
constexpr long kSceneSearchFlags = 0x10100E36;
constexpr size_t kLookUpNameMax = 127;

// A new wrapper of the actor's kind; null for a kind without wrapper. Figures' parts may be body
// parts; free actors may not.
KvrActor* NewWrapper(QEActor3D* actor, bool bodyPartAllowed)
{
    switch (KvrTypeOfQEObject(actor)) {
        case kSOBodyPart:
            return bodyPartAllowed ? new KvrBodyPart(actor) : nullptr;
        case kSOHairProp:
            return new KvrHairProp(actor);
        case kSOProp:
        case kSOClothProp:
            // Cloth props get the plain kSOProp code in this tree, while the EnumerateScene walk
            // passes kSOClothProp for the same actor.
            return new KvrProp(actor, kSOProp);
        case kSOCamera:
            return new KvrCamera(actor);
        case kSOLight:
            return new KvrLight(actor);
        default:
            return nullptr;
    }
}

void AppendMaterials(std::vector<MEMaterial*>& out, MEMaterial* list)
{
    for (MEMaterial* material = list; material; material = material->mNext)
        out.push_back(material);
}

KvrActor* MapEntry(const BMapPtrToPtr& map, QEActor3D* actor)
{
    return static_cast<KvrActor*>(map.GetValueAt(actor));
}

// Parent and children from the engine actor's, through the map.
void Link(KvrActor* wrapper, const BMapPtrToPtr& map, QEActor3D* root)
{
    // Needs the map to be complete: a parent or child without an entry yet would be taken for one
    // without a wrapper.
    QEActor3D* actor = wrapper->Actor();
    if (actor->mParent) {
        wrapper->SetParentWrapper(MapEntry(map, actor->mParent));
        // Only a figure's root may have a parent without a wrapper. Free actors are linked with a
        // null root, so the exception never applies to them.
        PB_ASSERT(wrapper->Parent() || actor == root, kKvrSceneHierarchySrc);
    }
    // Engine lists count from 1. A null child list fails the loop condition at once, and a child
    // that is no actor casts to null.
    for (int32_t i = 1; actor->mChildList && i <= actor->mChildList->Count(); ++i) {
        KvrActor* child = MapEntry(map, dynamic_cast<QEActor3D*>(actor->mChildList->NthItem(i)));
        PB_ASSERT(child != nullptr, kKvrSceneHierarchySrc);
        if (child)
            wrapper->AddChildWrapper(child);
    }
}

std::string Clipped(const char* text)
{
    std::string s = text;
    // A 130-character name is looked up by its first 127 characters.
    if (s.size() > kLookUpNameMax)
        s.resize(kLookUpNameMax);
    return s;
}

}  // namespace

void KvrScene::DestroyHierarchy()
{
    for (KvrFigure* figure : mFigures) {
        for (KvrActor* actor : figure->mActors) {
            // The vector holds the engine's own material pointers, so clearing it frees no
            // material.
            actor->mMaterials.clear();
            actor->DestroyParms();
        }
        delete figure;
    }
    for (KvrActor* actor : mFreeActors)
        delete actor;
    // Emptied so that a second call, or a query that stops for want of a scene, leaves no pointers
    // to deleted wrappers.
    mFigures.clear();
    mFreeActors.clear();
}

void KvrScene::QuerySceneHierarchy()
{
    // The flag is static and so shared by all wrappers; every return from here on has to turn it
    // off again.
    KvrActor::sdkQueryMode = true;
    // Runs before the scene test, so wrapper pointers a caller kept from an earlier query become
    // invalid even when there is no scene to query.
    DestroyHierarchy();
    if (!mScene) {
        KvrActor::sdkQueryMode = false;
        return;
    }
    ActivateScene();
    // Engine actor to wrapper. It keeps an actor from being wrapped twice and later resolves
    // parents and children.
    BMapPtrToPtr map(18, 1021);

    for (int32_t f = 1; f <= mScene->mFigureList.Count(); ++f) {
        QEFigure* figure = mScene->mFigureList.NthItem(f);
        if (!figure)
            continue;
        auto* wrapper = new KvrFigure(figure);
        mFigures.push_back(wrapper);
        AppendMaterials(wrapper->mMaterials, figure->mMaterials);
        for (int32_t i = 1; i <= figure->mActorList.Count(); ++i) {
            QEActor3D* actor = figure->mActorList.NthItem(i);
            // An actor listed by two figures goes to the first one only, so each wrapper stands in
            // one list.
            if (!actor || map.GetValueAt(actor))
                continue;
            KvrActor* part = NewWrapper(actor, true);
            PB_ASSERT(part != nullptr, kKvrSceneHierarchySrc);
            if (!part)
                continue;
            AppendMaterials(part->mMaterials, actor->mMaterials);
            wrapper->mActors.push_back(part);
            map[actor] = part;
        }
    }
    // Figures must come first: their actors are then in the map and are skipped here. In the
    // reverse order a figure's prop would end up among the free actors.
    for (int32_t i = 1; i <= mScene->mActorList.Count(); ++i) {
        QEActor3D* actor = mScene->mActorList.NthItem(i);
        if (!actor || map.GetValueAt(actor))
            continue;
        KvrActor* wrapper = NewWrapper(actor, false);
        if (!wrapper) {
            // NewWrapper gives null for a body part outside a figure; the one actor expected to
            // end here is named UNIVERSE, and it stays out of the tree.
            PB_ASSERT(std::strcmp(actor->GetInternalName(), "UNIVERSE") == 0, kKvrSceneHierarchySrc);
            continue;
        }
        AppendMaterials(wrapper->mMaterials, actor->mMaterials);
        mFreeActors.push_back(wrapper);
        map[actor] = wrapper;
    }

    // Linking is a second pass because a relative may sit later in a list or in another group,
    // such as a free light whose parent is a figure's actor.
    for (KvrFigure* figure : mFigures) {
        QEActor3D* root = figure->mFigure->mRootActor;
        figure->mRootWrapper = MapEntry(map, root);
        PB_ASSERT(figure->mRootWrapper != nullptr, kKvrSceneHierarchySrc);
        for (KvrActor* actor : figure->mActors)
            Link(actor, map, root);
    }
    for (KvrActor* actor : mFreeActors)
        Link(actor, map, nullptr);
    KvrActor::sdkQueryMode = false;
}

KvrActor* KvrScene::QueryActorByInternalName(const char* figureName, const char* actorName)
{
    // The engine resolves the name first, then the tree is searched for the wrapper of that very
    // actor. The tree is not refreshed, so an actor added since the last query yields null.
    if (!actorName || !mScene)
        return nullptr;
    ActivateScene();
    const std::string actorText = Clipped(actorName);
    if (figureName && *figureName) {
        // The temporary string lives until the end of this full expression, so its c_str() is
        // valid throughout the call.
        QEFigure* figure = mScene->GetFigureByInternalName(Clipped(figureName).c_str());
        QEActor3D* actor = figure ? figure->FindBodyPartByInternalName(actorText.c_str()) : nullptr;
        if (!actor)
            return nullptr;
        for (KvrFigure* wrapper : mFigures) {
            if (wrapper->mFigure != figure)
                continue;
            for (KvrActor* part : wrapper->mActors) {
                if (part->Actor() == actor)
                    return part;
            }
        }
        return nullptr;
    }
    QEActor3D* actor = mScene->GetActorByInternalName(actorText.c_str());
    if (!actor)
        return nullptr;
    // Only free actors are searched, so an actor that the scene finds by name but the tree holds
    // under a figure gives null.
    for (KvrActor* wrapper : mFreeActors) {
        if (wrapper->Actor() == actor)
            return wrapper;
    }
    return nullptr;
}

KvrCamera KvrScene::CurrentCamera()
{
    ActivateScene();
    // Returned by value and not part of the queried tree, so a new query does not destroy it.
    return KvrCamera(mScene ? mScene->mCurrentCamera : nullptr);
}

long KvrScene::EnumerateScene(KvrSceneEnumerator* enumerator)
{
    ActivateScene();
    QESceneRef root;
    QESearch search(kSceneSearchFlags, 0);
    // The reference tree is filled before the walk starts. It hangs on a local root and does not
    // use mFigures or mFreeActors, so no earlier QuerySceneHierarchy is needed.
    search.PerformSceneSearch(mScene, &root);
    KvrSceneRefEnumerator walker(this, enumerator);
    return walker.EnumerateSceneRef(&root);
}
