/*
 * Stores simulated hair vertices per frame in a cache file and plays them back into the prop's
 * positions. SaveCachedVerts moves world-space vertices into the owner's space, writes the frame's
 * slot and raises its entry in frameStates; an entry above 1 marks a frame that can be played.
 * DoVertMunge is the playback side: it picks up a saved cache on demand and blends it in by the
 * parameter's value. Load and save open the file when it is closed, and close it again only if
 * they opened it. Both paths use mBlendPositions as scratch, so its contents don't last between
 * calls.
 */
#include "QEngine/QEHairDynamicsParm.h"

#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEDynamicsSolver.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHairCollide.h"
#include "QEngine/QEHairDynamicsSim.h"
#include "QEngine/QEHairPlayback.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEUniverse.h"

#include <algorithm>
#include <new>

// ==== construction ==============================================================================

QEHairDynamicsParm::QEHairDynamicsParm(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEParm(id, scene, handler), mSolver(new QEDynamicsSolver())
{
    // At 0 DoVertMunge leaves the cached vertices out, so playback shows only once the value is
    // raised.
    SetInitValue(0.0f);
    mSolver->SetConstraintProc(QEDoHairConstraints5);
    mSolver->SetForceProc(QECalcHairForces);
}

QEHairDynamicsParm::~QEHairDynamicsParm()
{
    // Closed before removal, because some systems refuse to delete an open file. Only the working
    // copy goes; the file at finalPath stays.
    CloseVertCacheFile();
    QERemoveFile(mCache.workingName);
}

BString QEHairDynamicsParm::DefaultGroupName()
{
    return QEParmGroupName(53);
}

void RegisterHairDynamicsParmObjects()
{
    QERegisterObjectCreator(QEHairDynamicsParm::kID, QECreateObjectOf<QEHairDynamicsParm>);
}

// ==== small operations ==========================================================================

int QEHairDynamicsParm::ClearCachedVerts()
{
    // With no states left, Calculated is false for every frame, although the file and mCacheOn are
    // not touched.
    mCache.frameStates.clear();
    mCache.ResetCounts();
    return 0;
}

int QEHairDynamicsParm::DeleteCacheFile()
{
    mCache.frameStates.clear();
    mCache.ResetHeader();
    mCacheOn = false;
    if (mCache.IsOpen()) {
        CloseVertCacheFile();
        QERemoveFile(mCache.finalPath);
        QERemoveFile(mCache.workingName);
    }
    return 0;
}

int QEHairDynamicsParm::ClearDynamics()
{
    DeleteCacheFile();
    mInitialized = false;
    mCache.frameStates.clear();
    // Keys and initial value both go to 0, so no key can blend a cached shape in again.
    SetValueAllKeys(0.0f);
    SetInitValue(0.0f);
    return 0;
}

void QEHairDynamicsParm::SetInitialized(bool flag)
{
    mInitialized = flag;
    // Clearing the flag also forgets the stored frames; setting it leaves them as they are.
    if (!flag) {
        mCache.frameStates.clear();
        mCache.ResetHeader();
    }
}

// A state of 1 is not enough: with gLoopInterp on, a frame counts as calculated only after its
// second save.
bool QEHairDynamicsParm::Calculated(int frame) const
{
    return mCacheOn && frame >= 0 && static_cast<size_t>(frame) < mCache.frameStates.size() &&
           mCache.frameStates[static_cast<size_t>(frame)] > 1;
}

int QEHairDynamicsParm::SceneFrameCount() const
{
    const QEMovie* movie = mScene ? mScene->mMovie : nullptr;
    // At least 1 even without a movie, so frame 0 has an entry.
    return movie ? std::max(1, movie->GetNumbFrames()) : 1;
}

// ==== cache names ===============================================================================

std::string QEHairDynamicsParm::GetDesiredCacheFileName(const char* scenePath) const
{
    if (!mActor)
        return std::string();
    return QEVertCacheBaseName(scenePath) + "_" + QEVertCacheOwnerPart(mActor->GetInternalName()) + ".dyn";
}

void QEHairDynamicsParm::CreateCacheFileName()
{
    if (!mActor)
        return;
    // finalPath follows the current scene path on each call, but a working name, once chosen, is
    // kept.
    mCache.finalPath = GetDesiredCacheFileName(gCurrentScenePath);
    if (mCache.workingName.empty())
        mCache.workingName = QEVertCacheWorkingName(mCache.finalPath);
}

void QEHairDynamicsParm::SetCacheFileName(const char* scenePath)
{
    // Set first, because CreateCacheFileName builds finalPath from the current scene path.
    QESetCurrentScenePath(scenePath);
    QERemoveFile(mCache.workingName);
    mCache.copiedToWorking = false;
    CreateCacheFileName();
}

// ==== cache file ================================================================================

int QEHairDynamicsParm::CloseVertCacheFile()
{
    mCache.Close();
    return 0;
}

int QEHairDynamicsParm::OpenVertCacheFile(const char* path, const VERTEX* positions, int n, int frameCount)
{
    if (!path || !*path)
        return -1;
    // The working copy first; the saved copy is copied over it only when it is missing.
    if (!mCache.OpenExisting(path) && mCache.CopySavedTo(path))
        mCache.OpenExisting(path);
    if (mCache.IsOpen())
        return 0;
    // Reached only when neither the working copy nor the saved one could be opened.
    return mCache.Create(path, positions, n, frameCount, true) ? 0 : -1;
}

int QEHairDynamicsParm::LoadCachedVerts(VERTEX* positions, int n, int frame)
{
    if (!mCacheOn || n <= 0 || !positions || mCache.frameStates.empty())
        return -1;
    if (frame < 0 || static_cast<size_t>(frame) >= mCache.frameStates.size() ||
        mCache.frameStates[static_cast<size_t>(frame)] <= 1)
        return -1;
    bool openedHere = false;
    if (!mCache.IsOpen()) {
        CreateCacheFileName();
        OpenVertCacheFile(mCache.workingName.c_str(), positions, n, 0);
        if (!mCache.IsOpen())
            return -1;
        openedHere = true;
    }
    // The header is read before LastFrame is consulted, and a frame past the last stored one is
    // refused.
    const int32_t headerSize = mCache.ReadHeader();
    const int result =
        frame <= mCache.LastFrame() && mCache.ReadSlot(headerSize, frame, positions, n) ? 0 : -1;
    if (openedHere)
        CloseVertCacheFile();
    return result;
}

int QEHairDynamicsParm::SaveCachedVerts(const VERTEX* worldPositions, int n, int frame)
{
    // A cache that is off is no error, so the caller gets 0 and nothing is stored.
    if (!mCacheOn)
        return 0;
    QEActor3D* owner = mActor;
    GEOM* geom = owner ? owner->mGeom : nullptr;
    QEScene* scene = owner ? owner->mScene : nullptr;
    if (!geom || !scene || !scene->mMovie || geom->numbVerts <= 0 || n > geom->numbVerts)
        return -1;
    // A finished frame is not written again until its state is cleared.
    if (n <= 0 || Calculated(frame))
        return 0;
    const int frameCount = SceneFrameCount();
    if (!worldPositions || frame < 0 || frame >= frameCount)
        return -1;
    bool openedHere = false;
    if (!mCache.IsOpen()) {
        CreateCacheFileName();
        if (OpenVertCacheFile(mCache.workingName.c_str(), worldPositions, n, frameCount) != 0)
            return -1;
        openedHere = true;
    }
    try {
        // Entries added here start at 0, meaning not stored.
        if (mCache.frameStates.size() < static_cast<size_t>(frameCount))
            mCache.frameStates.resize(static_cast<size_t>(frameCount), 0);
        // Works on a copy, since the transform below runs in place and the caller's array is
        // const.
        mBlendPositions.assign(worldPositions, worldPositions + n);
    } catch (const std::bad_alloc&) {
        if (openedHere)
            CloseVertCacheFile();
        return -1;
    }
    mCache.NoteStored(frame);
    // The inverse of the matrix the prop made its world-space vertices with.
    const bool bent = owner->mHasDeformerParms && owner->DoBends();
    float ownerFromWorld[4][4];
    // Slots hold positions relative to the owner, so playback follows the owner when it moves.
    // With an owner shifted only by 10 in x, a world x of 12 is stored as 2.
    MAT_Inverse(4, bent ? owner->mWorldMatrix : owner->mFullWorldMatrix, ownerFromWorld);
    MAT_VertTransform(mBlendPositions.data(), mBlendPositions.data(), n, ownerFromWorld);
    const bool written = mCache.WriteSlot(frame, mBlendPositions.data(), n);
    if (openedHere)
        CloseVertCacheFile();
    // Returns before the state is raised, so a failed write doesn't make the frame playable.
    if (!written)
        return -1;
    int32_t& state = mCache.frameStates[static_cast<size_t>(frame)];
    // Without gLoopInterp one save gives 2 and the frame is done. With it the first save gives 1
    // and the second 2, so the second pass overwrites the first before Calculated turns true.
    state = gLoopInterp ? state + 1 : 2;
    scene->NotifyHandler(kEventChannelsChanged);
    return 0;
}

// ==== playback ==================================================================================

void QEHairDynamicsParm::LoadPreviouslyCachedVertFile()
{
    // Existing states, a running calculation or an open file mean the cache is already in use, and
    // loading would disturb it.
    if (!mCache.frameStates.empty() || mCalculating || mCache.IsOpen() || !mActor)
        return;
    if (mCache.finalPath.empty())
        CreateCacheFileName();
    else
        mCache.workingName = QEVertCacheWorkingName(mCache.finalPath);
    // If the remembered saved file can't be opened, its name is derived afresh from the current
    // scene.
    if (!QEFileOpensForUpdate(mCache.finalPath))
        CreateCacheFileName();
    mCache.CopySavedTo(mCache.workingName);
    if (!mCache.OpenExisting(mCache.workingName))
        return;
    mCache.ReadHeader();
    const int frameCount = SceneFrameCount();
    try {
        mCache.frameStates.assign(static_cast<size_t>(frameCount), 0);
    } catch (const std::bad_alloc&) {
        CloseVertCacheFile();
        return;
    }
    // Marks only frames that both the file and the movie have. A last stored frame of 119 and a
    // movie of 100 frames mark 0 to 99; a last frame of 49 marks 0 to 49 and leaves the others at
    // 0. The file stays open for the loads that follow.
    const int last = std::min(mCache.LastFrame(), frameCount - 1);
    for (int f = 0; f <= last; ++f)
        mCache.frameStates[static_cast<size_t>(f)] = 2;
    mCacheOn = true;
}

void QEHairDynamicsParm::DoVertMunge(VERTEX* positions, int n, VERTEX*)
{
    if (!mActor || !positions)
        return;
    const QEMovie* movie = mScene ? mScene->mMovie : nullptr;
    const int frame = movie ? static_cast<int>(movie->GetCurrentFrame()) : 0;
    QEHairPlayback* hair = dynamic_cast<QEHairPlayback*>(mActor);
    // Fixed at the first call. For a hair prop it covers the guide vertices only, and ReshapeHairs
    // is run on the positions afterwards.
    if (mNumVerts == 0)
        mNumVerts = hair ? hair->GuideVertCount() : n;
    const auto align = [hair] {
        if (hair)
            hair->AlignToBaseActor();
    };
    const auto reshape = [hair, positions] {
        if (hair)
            hair->ReshapeHairs(positions);
    };
    if (hair)
        hair->DropPopulated();
    LoadPreviouslyCachedVertFile();
    if (!mCacheOn) {
        align();
        if (!mCalculating)
            reshape();
        return;
    }
    // During a calculation the cache is being filled, so it is not played back and the hairs are
    // not reshaped.
    if (mCalculating) {
        align();
        return;
    }
    const float v = GetValue();
    const int count = std::min(mNumVerts, n);
    if (v == 0.0f || !Calculated(frame) || count <= 0) {
        align();
        reshape();
        return;
    }
    // At exactly 1 the cached positions replace the current ones, so neither alignment nor
    // blending is needed.
    if (v == 1.0f) {
        LoadCachedVerts(positions, count, frame);
    } else {
        try {
            mBlendPositions.resize(static_cast<size_t>(count));
        } catch (const std::bad_alloc&) {
            align();
            reshape();
            return;
        }
        // Comes before the blend, so that the aligned shape is what the cached one is mixed with.
        align();
        if (LoadCachedVerts(mBlendPositions.data(), count, frame) == 0) {
            for (int i = 0; i < count; ++i) {
                VERTEX& p = positions[i];
                const VERTEX& c = mBlendPositions[static_cast<size_t>(i)];
                // Linear blend: with v 0.25, a current x of 2 and a cached x of 6 give 2 + 4 *
                // 0.25 = 3.
                p.x += (c.x - p.x) * v;
                p.y += (c.y - p.y) * v;
                p.z += (c.z - p.z) * v;
            }
        }
    }
    reshape();
    // Points the solver's data, if it has any, at the actor's present geometry and edge list.
    if (QEVertDynamicsData* data = mSolver->Data()) {
        data->geometry = mActor->mGeom;
        data->edgeList = mActor->mEdgeList;
    }
}
