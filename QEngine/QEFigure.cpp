/*
 * Builds, initialises and tears down a figure, and keeps its names, flags, guide box, actor list
 * and startup script settings. Creation has two steps: the object factory calls CreateFigure,
 * which only constructs, and IFigure then allocates what can fail, with QECreateFigure running
 * both and deleting a half-made figure. Actors are borrowed, so the destructor detaches them,
 * while chains, materials, guide geometry and the merged-key prop are freed with the figure.
 * Changes are passed on through flag bits and calls on mScene, which most methods test first
 * because a figure may have no scene.
 */
#include "QEngine/QEFigure.h"

#include "Base/BEdgeList.h"
#include "Base/BGeom.h"
#include "Base/BKorvuPath.h"
#include "Base/BMemory.h"
#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEProp.h"
#include "QEngine/QEScene.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {
const char kQEFigureSrc[] = "QEngine/QEFigure";

// Factory callback: returns null when memory runs out, and leaves the figure without chain block,
// guide box or merged-key prop until IFigure runs.
QESceneObject* CreateFigure(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    return new (std::nothrow) QEFigure(id, scene, handler);
}

// The head length of the canon, world units.
float CanonHeadLength(float canon)
{
    if (canon == 4.0f)
        return 0.058333274f;
    if (canon == 5.0f)
        return 0.063194424f;
    if (canon == 6.0f)
        return 0.068055488f;
    if (canon == 7.0f)
        return 0.072916634f;
    return 0.0875f;
}

// Gives the first match in list order, so the position of an actor decides between equal names. A
// null name finds nothing and never reaches the predicate.
QEActor3D* FindInList(const BDynamicArray<QEActor3D*>& list, unsigned char (*match)(void*, void*),
                      const char* name)
{
    if (name == nullptr)
        return nullptr;
    return static_cast<QEActor3D*>(list.BVoidPtrArray::FindItem1(match, const_cast<char*>(name)));
}
}  // namespace

// Owned pointers start as null so that the destructor can run on a figure whose IFigure was never
// called or stopped half way. mFlags stays 0 until IFigure sets its default bits.
QEFigure::QEFigure(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QESceneObject(id, scene, handler),
      mRootActor(nullptr),
      mDefaultPick(nullptr),
      mMergedKeyActor(nullptr),
      mDisplayOn(true),
      mFlags(0),
      mFigureType(0),
      mOrigFigureType(1078),
      mInitFigureType(1078),
      mLeftHandType(1236),
      mRightHandType(1241),
      mInitLeftHandType(1236),
      mInitRightHandType(1241),
      mCanonType(8.0f),
      mFigureNum(0),
      mDisplayStyle(9),
      mGuideGeom(nullptr),
      mGuideEdgeList(nullptr),
      mMaterials(nullptr),
      mFigureResFile{},
      mFigureResId(-1),
      mGeomCacheFigureId(-1),
      mInkyChains(nullptr),
      mNumInkyChains(0),
      mInkyDirty(1),
      mStartupScriptIndex(0),
      mStartupScriptText{},
      mStartupScriptPath(nullptr),
      mNumUniMeshActors(0),
      mUniMeshVertexMap(nullptr),
      mUniMeshGeom(nullptr),
      mUniMeshActors(nullptr)
{}

// Returns false at the first allocation that fails and leaves what was already made in the
// members, where the destructor finds it. A guide box, chain block or prop from an earlier call is
// replaced or reused, not doubled.
bool QEFigure::IFigure(const char* name)
{
    SetName(name, 0);
    SetInternalName(name, 0);
    // The block exists even while there are no chains; mNumInkyChains tells how many slots are in
    // use. It comes from MEM_Alloc, so it must go back through MEM_Free and not delete.
    if (mInkyChains == nullptr)
        mInkyChains = static_cast<QEInkyChain**>(MEM_Alloc(0, sizeof(QEInkyChain*), 4));
    mNumInkyChains = 0;
    mRootActor = mDefaultPick = nullptr;
    mFigureResFile[0] = '\0';
    mFigureResId = -1;
    mFigureType = 0;
    mOrigFigureType = mInitFigureType = 1078;
    mFlags = kFigureAllowsBending | kFigureInSelection;
    mCanonType = 8.0f;
    mLeftHandType = mInitLeftHandType = 1236;
    mRightHandType = mInitRightHandType = 1241;
    mDisplayOn = true;
    mDisplayStyle = 9;
    mInkyDirty = 1;
    // mCanonType has to be set before this point, since MakeGeom takes the height of the box from
    // it.
    if (mInkyChains == nullptr || MakeGeom() == 0)
        return false;
    if (mMergedKeyActor == nullptr) {
        QEProp* prop = dynamic_cast<QEProp*>(QEScene::CreateObject(kPropID, mScene, nullptr));
        if (prop == nullptr)
            return false;
        prop->IProp();
        prop->SetParentByActor(nullptr, false, false, false, nullptr, true, false, true, -1);
        // The qualified call stores the name through the base class directly, bypassing any
        // override in the prop's class.
        prop->QESceneObject::SetInternalName("__mergedKeyActor__");
        mMergedKeyActor = prop;
    }
    return true;
}

QEFigure::~QEFigure()
{
    // The list holds pointers, so each record is deleted before the list itself. The records only
    // borrow their actors, which are not touched here.
    if (mBendables != nullptr) {
        for (int32_t i = 1; i <= mBendables->Count(); ++i)
            delete mBendables->NthItem(i);
        delete mBendables;
    }
    if (mInkyChains != nullptr) {
        for (int32_t i = 0; i < mNumInkyChains; ++i)
            delete mInkyChains[i];
        MEM_Free(mInkyChains);
    }
    // Takes materials off the head of the list. The next pointer is read before the delete because
    // it lives in the material, and the scene's selection is dropped first so that it doesn't keep
    // a pointer to freed memory.
    while (mMaterials != nullptr) {
        MEMaterial* next = mMaterials->mNext;
        if (mScene != nullptr && mScene->mSelectedMaterial == mMaterials)
            mScene->SelectMaterial(nullptr);
        delete mMaterials;
        mMaterials = next;
    }
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        // An actor that now belongs to another figure keeps its link.
        if (QEActor3D* actor = mActorList.NthItem(i); actor != nullptr && actor->mFigure == this)
            actor->mFigure = nullptr;  // the scene deletes its actors after its figures
    }
    if (mGuideEdgeList != nullptr)
        EDGE_FreeEdgeList(mGuideEdgeList);
    if (mGuideGeom != nullptr)
        GEOM_Free(mGuideGeom);
    for (EDGELIST* list : {mHipPlaneEdgeList, mShoulderPlaneEdgeList})
        if (list != nullptr)
            EDGE_FreeEdgeList(list);
    for (GEOM* guide : {mHeadGuideGeom, mHipPlaneGeom, mShoulderPlaneGeom})
        if (guide != nullptr)
            GEOM_Free(guide);
    delete mMergedKeyActor;
    delete mStartupScriptPath;
    FreeUniMeshData();
}

// ==== names, display, canon ======================================================================

void QEFigure::SetName(const char* name, unsigned char warn)
{
    QESceneObject::SetName(name);
    if (mScene != nullptr) {
        mScene->ForceUniqueFigureName(this, warn);
        mScene->mFlags |= kSceneNamesChanged;
    }
}

void QEFigure::SetInternalName(const char* name, unsigned char warn)
{
    QESceneObject::SetInternalName(name);
    if (mScene != nullptr)
        mScene->ForceUniqueFigureName(this, warn);
}

int32_t QEFigure::DisplayStyle() const
{
    if (mDisplayStyle != 9)
        return mDisplayStyle;
    return mScene != nullptr ? mScene->mDisplayStyle : 1;
}

int QEFigure::GetCanon() const
{
    struct Code {
        float canon;
        int code;
    };
    static constexpr Code kCodes[] = {{4.0f, 1152}, {5.0f, 1153}, {6.0f, 1154}, {7.0f, 1155},
                                      {7.5f, 1148}, {8.0f, 1149}, {8.5f, 1150}};
    for (const Code& c : kCodes) {
        if (mCanonType == c.canon)
            return c.code;
    }
    return 1156;
}

// Overwrites the previously saved state, and skips empty list positions.
void QEFigure::SaveInitPosition()
{
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        if (QEActor3D* actor = mActorList.NthItem(i))
            actor->SaveInitPosition();
    }
    mInitRightHandType = mRightHandType;
    mInitLeftHandType = mLeftHandType;
    mInitFigureType = mFigureType;
}

// The old box is freed before the new one is made. If the allocation fails, mGuideGeom is null, so
// nothing is freed twice later.
int QEFigure::MakeGeom()
{
    if (mGuideGeom != nullptr)
        GEOM_Free(mGuideGeom);
    mGuideGeom = GEOM_Alloc();
    if (mGuideGeom == nullptr)
        return 0;
    const float top = mCanonType * CanonHeadLength(mCanonType);
    // Corners 0 to 3 lie at z = 0.15 and 4 to 7 at z = -0.15; 2, 3, 6 and 7 are the top ones. The
    // box stands on y = 0, centred in x and z.
    const VERTEX corners[8] = {{-0.1f, 0, 0.15f},   {0.1f, 0, 0.15f},    {0.1f, top, 0.15f},
                               {-0.1f, top, 0.15f}, {-0.1f, 0, -0.15f},  {0.1f, 0, -0.15f},
                               {0.1f, top, -0.15f}, {-0.1f, top, -0.15f}};
    short failed = 0;
    VERTEX* verts = static_cast<VERTEX*>(MEM_Append(mGuideGeom->verts, corners, 8, &failed));
    if (failed != 0 || verts == nullptr)
        return 0;
    // Pointer and count are set together, before any element is added, because the edges refer to
    // these corners by index.
    mGuideGeom->verts = verts;
    mGuideGeom->numbVerts = 8;
    // Four uprights, then the four top edges, then the four bottom ones.
    static constexpr int32_t kEdges[12][2] = {{0, 3}, {1, 2}, {5, 6}, {4, 7}, {3, 7}, {7, 6},
                                              {6, 2}, {2, 3}, {4, 5}, {5, 1}, {1, 0}, {0, 4}};
    const uint32_t noGroups[1] = {0};
    for (const auto& edge : kEdges) {
        if (GEOM_AddElemAsSets(mGuideGeom, edge, 2, nullptr, 0, kElemLine, noGroups, 0, nullptr, 0) != 1)
            return 0;
    }
    if (mGuideEdgeList != nullptr)
        EDGE_FreeEdgeList(mGuideEdgeList);
    // Built last, since it is derived from the finished line elements.
    mGuideEdgeList = EDGE_BuildEdgeList(mGuideGeom);
    return 1;
}

// ==== flags ======================================================================================

void QEFigure::SetLocked(unsigned char locked)
{
    if (locked)
        mFlags |= kFigureLocked;
    else
        mFlags &= ~kFigureLocked;
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        if (QEActor3D* actor = mActorList.NthItem(i))
            actor->SetLocked(locked != 0);
    }
    if (mScene != nullptr)
        mScene->mFlags |= kSceneChanged;
}

void QEFigure::IncludeInSelection(unsigned char include)
{
    if (include)
        mFlags |= kFigureInSelection;
    else
        mFlags &= ~kFigureInSelection;
}

void QEFigure::KeysChanged()
{
    mFlags |= kFigureKeysChanged;
    if (mScene != nullptr)
        mScene->KeysChanged();
}

// ==== the actor list =============================================================================

void QEFigure::AppendActor(QEActor3D* actor)
{
    if (actor == nullptr)
        return;
    if (!mActorList.Includes(actor))
        mActorList.Append(actor);
    if (mScene != nullptr)
        mScene->mFlags |= kSceneActorListChanged;
}

void QEFigure::PrependActor(QEActor3D* actor)
{
    if (actor != nullptr && !mActorList.Includes(actor))
        mActorList.Prepend(actor);
}

// Chains are handled first, while the actor is still in the list, and the scene is told once both
// are done. Chain indexes run from 0, unlike list positions, which start at 1.
void QEFigure::RemoveActor(QEActor3D* actor)
{
    if (actor == nullptr)
        return;
    for (int32_t i = 0; i < mNumInkyChains; ++i)
        DeleteActorFromInkyChain(mInkyChains[i], actor);
    mActorList.Remove(actor);
    if (mScene != nullptr)
        mScene->ActorDeleted();
}

unsigned char figureActorNameMatch(void* actor, void* name)
{
    return std::strcmp(static_cast<QEActor3D*>(actor)->GetName(), static_cast<const char*>(name)) == 0;
}

unsigned char figureActorInternalNameMatch(void* actor, void* name)
{
    return actorInternalNameMatch(actor, name);
}

// Only the first letter is swapped: "lHand" looks for "rHand". A name that merely starts with such
// a letter is treated the same way and normally finds no partner. An empty name has '\0' as its
// first character and gives null.
QEActor3D* FigureActorSymmetricActor(QEFigure* figure, QEActor3D* actor)
{
    if (figure == nullptr || actor == nullptr)
        return nullptr;
    const char* name = actor->GetInternalName();
    char other;
    switch (name[0]) {
        case 'l':
            other = 'r';
            break;
        case 'L':
            other = 'R';
            break;
        case 'r':
            other = 'l';
            break;
        case 'R':
            other = 'L';
            break;
        default:
            return nullptr;
    }
    // Works on a copy cut to kNameSize, so the actor's own name is never altered.
    char wanted[QESceneObject::kNameSize];
    std::snprintf(wanted, sizeof wanted, "%s", name);
    wanted[0] = other;
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i) {
        QEActor3D* a = figure->mActorList.NthItem(i);
        // Skips the actor itself, so it is never returned as its own counterpart.
        if (a != nullptr && a != actor && strInternalNameMatch(a->GetInternalName(), wanted))
            return a;
    }
    return nullptr;
}

QEActor3D* QEFigure::FindBodyPartByInternalName(const char* name) const
{
    return FindInList(mActorList, actorInternalNameMatch, name);
}

QEActor3D* QEFigure::FindBodyPartByExternalName(const char* name) const
{
    return FindInList(mActorList, actorNameMatch, name);
}

QEActor3D* QEFigure::FindReplaceableHairActor() const
{
    return FindInList(mActorList, actorInternalNameMatch, "figureHair");
}

// ==== scripts ====================================================================================

void QEFigure::SetPythonStartupScript(int index, const char* inlineText, const BKorvuPath* path,
                                      const char* args)
{
    mStartupScriptIndex = index;
    if (inlineText != nullptr)
        PB_CallAssert_(kQEFigureSrc, __LINE__);  // inline script text is not supported
    else
        mStartupScriptText[0] = '\0';
    // The figure keeps its own copy of the path and frees the previous one; the caller's object
    // stays the caller's. A null path leaves none stored, and null arguments become an empty
    // string.
    delete mStartupScriptPath;
    mStartupScriptPath = path != nullptr ? new BKorvuPath(*path) : nullptr;
    mStartupScriptArgs = BString(args != nullptr ? args : "");
}

void QEFigure::GetMaterial(MEMaterial*)
{
    PB_CallAssert_(kQEFigureSrc, __LINE__);  // not supported
}

// Has to run before QECreateFigure, which asks for the figure by this identifier.
void RegisterFigureObjects()
{
    QERegisterObjectCreator(QESceneObject::kFigureID, CreateFigure);
}

QEFigure* QECreateFigure(QEScene* scene, QESceneObjectHandler* handler, const char* name)
{
    QEFigure* figure =
        dynamic_cast<QEFigure*>(QEScene::CreateObject(QESceneObject::kFigureID, scene, handler));
    // IFigure reports failures that the constructor can't. Deleting here relies on the destructor
    // coping with a partly initialised figure, so callers get either a complete figure or null.
    if (figure != nullptr && !figure->IFigure(name)) {
        delete figure;
        return nullptr;
    }
    return figure;
}
