/*
 * Plays a cloth actor's cached motion back onto its vertices and looks after the cache file behind
 * it. Frame f lives in slot f − startFrame of the simulator, and a slot may be played once its
 * frame state is above 1. SaveCachedVerts fills slots in the working file, DoVertMunge reads them
 * back through Calculated and LoadCachedVerts, and SaveCacheFile moves the working file to the
 * saved path. Playback stands still while recording is set, because both sides share a scratch
 * buffer.
 */
#include "QEngine/QEClothDynamicsParm.h"

#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEClothSimulator.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEScene.h"

#include <algorithm>
#include <filesystem>
#include <new>

namespace {

// target += (source − target) × share, vertex by vertex.
void BlendToward(VERTEX* target, const VERTEX* source, size_t n, float share)
{
    // Share 0 leaves the target and share 1 gives the source: from 2 towards 6 with share 0.25
    // gives 3.
    for (size_t i = 0; i < n; ++i) {
        target[i].x += (source[i].x - target[i].x) * share;
        target[i].y += (source[i].y - target[i].y) * share;
        target[i].z += (source[i].z - target[i].z) * share;
    }
}

bool Resize(std::vector<VERTEX>& buffer, size_t n)
{
    try {
        buffer.resize(n);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

// ==== construction ==============================================================================

QEClothDynamicsParm::QEClothDynamicsParm(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEParm(id, scene, handler)
{}

// Closes before deleting, since some systems refuse to remove an open file. The working copy ends
// with the channel; the saved copy at finalPath stays.
QEClothDynamicsParm::~QEClothDynamicsParm()
{
    CloseVertCacheFile();
    QERemoveFile(mCache.workingName);
    mCache.copiedToWorking = false;
}

void QEClothDynamicsParm::DeletingProvider(BDependentProvider* provider)
{
    if (provider == mSimulator)
        mSimulator = nullptr;
    QEParm::DeletingProvider(provider);
}

BString QEClothDynamicsParm::DefaultGroupName()
{
    return QEParmGroupName(53);
}

void QEClothDynamicsParm::SetSimulator(QEClothSimulator* simulator)
{
    // Becoming a dependent is what brings the DeletingProvider call that clears this borrowed
    // pointer.
    mSimulator = simulator;
    if (simulator)
        simulator->AddDependent(this);
}

void RegisterClothDynamicsParmObjects()
{
    QERegisterObjectCreator(QEClothDynamicsParm::kID, QECreateObjectOf<QEClothDynamicsParm>);
}

int QEClothDynamicsParm::FrameCount() const
{
    // Both ends count, so frames 10 to 12 give 3. The 0 for an empty range makes TryTurnOnCache
    // and SaveCachedVerts refuse.
    if (!mSimulator || mSimulator->endFrame < mSimulator->startFrame)
        return 0;
    return mSimulator->endFrame - mSimulator->startFrame + 1;
}

// ==== cache control =============================================================================

bool QEClothDynamicsParm::Calculated(int frame) const
{
    if (!mSimulator || !mCacheOn || mCache.frameStates.empty())
        return false;
    // A frame past the last stored one counts as that last frame, so the cloth holds its final
    // pose: with start 1 and last 30, frame 45 tests slot 29.
    const int32_t k = std::min(mCache.LastFrame(), static_cast<int32_t>(frame));
    if (k < mCache.FirstFrame() || k > mCache.LastFrame())
        return false;
    const int64_t slot = static_cast<int64_t>(k) - mSimulator->startFrame;
    return slot >= 0 && slot < static_cast<int64_t>(mCache.frameStates.size()) &&
           mCache.frameStates[static_cast<size_t>(slot)] > 1;
}

void QEClothDynamicsParm::TryTurnOnCache()
{
    CreateCacheFileName();
    if (!mSimulator)
        return;
    mCache.CopySavedTo(mCache.workingName);
    if (!mCache.OpenExisting(mCache.workingName))
        return;
    const int count = FrameCount();
    // Slots are counted from the first frame, so a cache with another start would show the wrong
    // pose at each frame.
    if (mCache.ReadHeader() < 0 || mCache.FirstFrame() != mSimulator->startFrame || count <= 0) {
        CloseVertCacheFile();
        return;
    }
    try {
        // The states are not read from the file: the whole range is marked stored, and lookups
        // still clamp to the header's last frame.
        mCache.frameStates.assign(static_cast<size_t>(count), 2);
    } catch (const std::bad_alloc&) {
        CloseVertCacheFile();
        return;
    }
    mCacheOn = true;
}

void QEClothDynamicsParm::BeginCache()
{
    mCache.frameStates.clear();
    mCache.ResetCounts();
    mCacheOn = true;
    mRecording = true;
}

void QEClothDynamicsParm::EndCache()
{
    mRecording = false;
    // mCacheOn stays set, so the next LoadCachedVerts opens the file again by name.
    CloseVertCacheFile();
}

int QEClothDynamicsParm::RecalculateDynamics()
{
    if (!mSimulator)
        return -1;
    mInitialized = false;
    mCache.frameStates.clear();
    // Value 1 on the keys lets playback replace the positions fully instead of mixing them with
    // the uncached shape.
    SetValueAllKeys(1.0f);
    SetInitValue(1.0f);
    mCache.frameStates.clear();
    mCacheOn = true;
    // Recording covers just the notification below. While it is set DoVertMunge returns early and
    // cannot lay cached shapes over the positions being stored.
    mRecording = true;
    // A host with a cloth solver runs it here and stores each frame while recording is set.
    if (QEScene* scene = mScene ? mScene : (mActor ? mActor->mScene : nullptr))
        scene->NotifyHandler(kNotifyRecalculate);
    mRecording = false;
    return 0;
}

int QEClothDynamicsParm::ClearDynamics()
{
    mCache.frameStates.clear();
    mCache.ResetHeader();
    mCacheOn = false;
    SetValueAllKeys(0.0f);
    SetInitValue(0.0f);
    if (mCache.IsOpen()) {
        CloseVertCacheFile();
        QERemoveFile(mCache.workingName);
        QERemoveFile(mCache.finalPath);
        mCache.copiedToWorking = false;
    }
    return 0;
}

void QEClothDynamicsParm::SetInitialized(bool flag)
{
    mInitialized = flag;
    if (!flag) {
        // Empty states are enough to stop Calculated and LoadCachedVerts; mCacheOn and the file
        // itself are not touched.
        mCache.frameStates.clear();
        mCache.ResetHeader();
    }
}

void QEClothDynamicsParm::SaveCacheFile()
{
    // Closing flushes buffered frames, so the copy below sees the whole file.
    CloseVertCacheFile();
    if (!mCache.finalPath.empty()) {
        QERemoveFile(mCache.finalPath);
        if (QEFileExists(mCache.workingName)) {
            if (gKorvuPrefs.olderClothCacheLayout != 0)
                SaveCacheFileAsK5Format(mCache.workingName.c_str(), mCache.finalPath.c_str());
            else
                MacCopyFile(mCache.workingName.c_str(), mCache.finalPath.c_str());
            QERemoveFile(mCache.workingName);
        }
    }
    mCache.copiedToWorking = false;
    mUnsavedChanges = false;
}

// ==== cache names ===============================================================================

std::string QEClothDynamicsParm::GetDesiredCacheFileName(const char* scenePath) const
{
    if (!mActor || !mSimulator)
        return std::string();
    // With base /a/walk, simulator Sim and owner Dress:3 the name is /a/walk_Sim_Dress_3.dyn.
    const std::string base = QEVertCacheBaseName(scenePath);
    const std::string ownerName = mActor->GetInternalName();
    const std::string expected =
        base + "_" + mSimulator->name + "_" + QEVertCacheOwnerPart(ownerName) + ".dyn";
    // The folder search needs all the conditions below. Otherwise the expected name is returned
    // even when no such file exists, since it also names a cache still to be created.
    const bool figurePart = mActor->mParent && mActor->mParent->GetType() == QESceneObject::kBodyPartID;
    if (mSimulator->turningOnCaches && ownerName.find(':') != std::string::npos && figurePart &&
        !QEFileExists(expected)) {
        const std::string found = FindRenumberedCache(base);
        if (!found.empty())
            return found;
    }
    return expected;
}

std::string QEClothDynamicsParm::FindRenumberedCache(const std::string& base) const
{
    // If base has no slash, slash + 1 wraps to 0 and the whole base goes into the stem. For base
    // /a/walk and owner Dress:3 the stem is walk_Sim_Dress, which is found in
    // walk_Sim_Dress_1.dyn.
    const size_t slash = base.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : base.substr(0, slash);
    const std::string ownerName = mActor->GetInternalName();
    // The expected name without its folder, cut before the owner's instance suffix.
    const std::string stem = base.substr(slash + 1) + "_" + mSimulator->name + "_" +
                             QEVertCacheOwnerPart(ownerName.substr(0, ownerName.rfind(':')));
    std::vector<std::string> names;
    // Errors come back as a code, so an unreadable folder yields no names instead of an exception.
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder.empty() ? "/" : folder, error), end;
         !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dyn") == 0)
            names.push_back(name);
    }
    // Directory order is unspecified; sorting makes the choice among several matches repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        if (name.find(stem) != std::string::npos)
            return folder + "/" + name;
    return std::string();
}

void QEClothDynamicsParm::CreateCacheFileName()
{
    if (!mActor || !mSimulator)
        return;
    mCache.finalPath = GetDesiredCacheFileName(gCurrentScenePath);
    mCache.workingName = QEVertCacheWorkingName(mCache.finalPath);
}

void QEClothDynamicsParm::SetCacheFileName(const char* scenePath)
{
    QESetCurrentScenePath(scenePath);
    // The old working file is removed while its name is still known; CreateCacheFileName then
    // overwrites that name.
    if (!mCache.workingName.empty())
        QERemoveFile(mCache.workingName);
    mCache.copiedToWorking = false;
    CreateCacheFileName();
}

// ==== cache file ================================================================================

int QEClothDynamicsParm::CloseVertCacheFile()
{
    mCache.Close();
    return 0;
}

int QEClothDynamicsParm::OpenVertCacheFile(const char* path, const VERTEX* positions, int n, int frameCount)
{
    if (!path || !*path)
        return -1;
    // The saved copy replaces the working one once per name; then the working copy is opened.
    mCache.CopySavedTo(path);
    if (mCache.OpenExisting(path))
        return 0;
    // Reached when no existing cache could be opened under this name. LoadCachedVerts passes
    // frameCount 0, SaveCachedVerts the full range.
    return mCache.Create(path, positions, n, frameCount, false) ? 0 : -1;
}

int QEClothDynamicsParm::ClearCachedVerts()
{
    mCache.frameStates.clear();
    mCache.ResetCounts();
    return 0;
}

int QEClothDynamicsParm::LoadCachedVerts(VERTEX* positions, int n, int frame)
{
    if (!mCacheOn || n <= 0 || !positions || mCache.frameStates.empty() || !mSimulator)
        return -1;
    if (!mCache.IsOpen()) {
        CreateCacheFileName();
        OpenVertCacheFile(mCache.workingName.c_str(), positions, n, 0);
        if (!mCache.IsOpen()) {
            // Switching off here keeps playback from trying the file again on each pass.
            mCacheOn = false;
            return -1;
        }
    }
    // The header size tells ReadSlot where slot 0 begins, as the older form has a shorter header.
    const int32_t headerSize = mCache.ReadHeader();
    const int32_t start = mSimulator->startFrame;
    if (mCache.FirstFrame() != start || frame < start)
        return -1;
    const int64_t slot =
        static_cast<int64_t>(std::min(static_cast<int32_t>(frame), mCache.LastFrame())) - start;
    if (slot < 0 || slot >= static_cast<int64_t>(mCache.frameStates.size()) ||
        mCache.frameStates[static_cast<size_t>(slot)] <= 1)
        return -1;
    return mCache.ReadSlot(headerSize, slot, positions, n) ? 0 : -1;
}

int QEClothDynamicsParm::SaveCachedVerts(const VERTEX* worldPositions, int n, int frame)
{
    if (!mCacheOn)
        return 0;
    QEActor3D* owner = mActor;
    GEOM* geom = owner ? owner->mGeom : nullptr;
    QEScene* scene = owner ? owner->mScene : nullptr;
    // Slots are addressed by number, so each must hold the same vertex count, that of the owner's
    // geometry.
    if (!geom || !scene || !mSimulator || geom->numbVerts <= 0 || n != geom->numbVerts || !worldPositions)
        return -1;
    const int frameCount = FrameCount();
    const int64_t slot = static_cast<int64_t>(frame) - mSimulator->startFrame;
    if (slot < 0 || slot >= frameCount)
        return -1;
    if (!mCache.IsOpen()) {
        CreateCacheFileName();
        if (OpenVertCacheFile(mCache.workingName.c_str(), worldPositions, n, frameCount) != 0)
            return -1;
    }
    try {
        if (mCache.frameStates.size() < static_cast<size_t>(frameCount))
            mCache.frameStates.resize(static_cast<size_t>(frameCount), 0);
        // The caller's array is const, so the transform works on a copy. DoVertMunge uses this
        // buffer too, but returns early while recording.
        mNextFrame.assign(worldPositions, worldPositions + n);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    mCache.NoteStored(frame);
    // The owner's placement at that frame takes the positions into its own space.
    if (scene->mMovie)
        scene->mMovie->SetCurrentFrame(static_cast<float>(frame), kFrameUnchanged, kFrameInterpolate,
                                       kFrameKeepMaterials);
    // Brings mFullWorldMatrix to the frame set above, so it must run before the inverse is taken.
    // The movie is not set back afterwards.
    scene->ApplyParmsFromRoot();
    float ownerFromWorld[4][4];
    MAT_Inverse(4, owner->mFullWorldMatrix, ownerFromWorld);
    MAT_VertTransform(mNextFrame.data(), mNextFrame.data(), n, ownerFromWorld);
    if (!mCache.WriteSlot(slot, mNextFrame.data(), n))
        return -1;
    mUnsavedChanges = true;
    // Marked after the write succeeded, so a new slot whose write fails stays unplayable.
    mCache.frameStates[static_cast<size_t>(slot)] = 2;
    scene->NotifyHandler(kEventChannelsChanged);
    return 0;
}

int QEClothDynamicsParm::SaveCacheFileAsK5Format(const char* source, const char* destination)
{
    return QECopyFileWith(source, destination, [](FILE* in, FILE* out, int64_t size) {
        // Five integers (20 bytes) are read; when the first is the magic, the last three (12
        // bytes) are written as the older header. Reading has then stopped right behind the
        // header, so the remaining bytes are copied straight on.
        int32_t header[5] = {0, 0, 0, 0, 0};
        if (std::fread(header, 1, sizeof header, in) == sizeof header && header[0] == QEVertCache::kMagic) {
            std::fwrite(&header[2], sizeof(int32_t), 3, out);
            size -= QEVertCache::kHeaderSize;
        } else {
            // Already the older form (or shorter than a header): copied unchanged, never cut.
            std::rewind(in);
        }
        return QECopyFileBytes(in, out, size, 1024);
    });
}

// ==== playback ==================================================================================

void QEClothDynamicsParm::DoVertMunge(VERTEX* positions, int n, VERTEX*)
{
    QEActor3D* owner = mActor;
    if (mRecording || !mCacheOn || !owner || !owner->mGeom || owner->mGeom->numbVerts <= 0)
        return;
    const bool tracking = owner->WantsTrackingDList();
    if (!tracking && n != owner->mGeom->numbVerts)
        return;
    VERTEX* target = positions;
    int count = n;
    if (tracking) {
        // The box follows the cloth: the cache is read into the owner's local working positions.
        if (!owner->mEdgeList || !owner->mEdgeList->drawVerts)
            return;
        target = owner->mEdgeList->drawVerts;
        count = std::min(owner->mGeom->numbVerts, owner->mEdgeList->numVerts);
    }
    if (!target || count <= 0)
        return;
    const float t = mScene && mScene->mMovie ? mScene->mMovie->GetCurrentFrame() : 0.0f;
    // Frame 12.25 gives f 12, g 13 and r 0.25.
    const int f = static_cast<int>(t);
    const int g = f + 1;
    const float r = t - static_cast<float>(f);
    const float v = GetValue();
    const size_t size = static_cast<size_t>(count);
    if (v != 0.0f) {
        // A fractional frame needs both neighbours; if one is missing, the positions are left as
        // they came.
        if (r != 0.0f && Calculated(f) && Calculated(g)) {
            if (v == 1.0f) {
                // At full value frame f is read straight into the target, so just g needs a
                // scratch buffer. If g cannot be loaded after that, the target keeps the pose of
                // f.
                if (LoadCachedVerts(target, count, f) == 0 && Resize(mBlendFrame, size) &&
                    LoadCachedVerts(mBlendFrame.data(), count, g) == 0)
                    BlendToward(target, mBlendFrame.data(), size, r);
            } else if (Resize(mBlendFrame, size) && Resize(mNextFrame, size) &&
                       LoadCachedVerts(mBlendFrame.data(), count, f) == 0 &&
                       LoadCachedVerts(mNextFrame.data(), count, g) == 0) {
                // Blends in time first, then by value: target 0, f at 4, g at 8, r 0.25 and v 0.5
                // give 5, then 2.5.
                BlendToward(mBlendFrame.data(), mNextFrame.data(), size, r);
                BlendToward(target, mBlendFrame.data(), size, v);
            }
        } else if (r == 0.0f && Calculated(f)) {
            if (v == 1.0f)
                LoadCachedVerts(target, count, f);
            else if (Resize(mBlendFrame, size) && LoadCachedVerts(mBlendFrame.data(), count, f) == 0)
                BlendToward(target, mBlendFrame.data(), size, v);
        }
    }
    // The box is measured over the geometry's full vertex list, so it is skipped when the draw
    // list holds fewer vertices than that.
    if (tracking && n == 8 && positions && count == owner->mGeom->numbVerts) {
        GEOM* geom = owner->mGeom;
        VERTEX lo = {0, 0, 0}, hi = {0, 0, 0}, centre = {0, 0, 0};
        const int step = geom->numbElems > 100 ? geom->numbElems / 20 : 1;
        VERTEX* rest = geom->verts;
        // The bounds call takes its positions from the geometry, so the cached ones stand in for a
        // moment. The rest pointer must go back before anything else uses the geometry.
        geom->verts = target;
        GEOM_BoundsPrecision(step, geom, &lo.x, &lo.y, &lo.z, &hi.x, &hi.y, &hi.z, &centre.x, &centre.y,
                             &centre.z, false);
        geom->verts = rest;
        // Corners go round the hi.z face and then the lo.z face in the same order, so corner i + 4
        // shares x and y with corner i.
        const VERTEX corners[8] = {{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z},
                                   {lo.x, hi.y, hi.z}, {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z},
                                   {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}};
        std::copy(corners, corners + 8, positions);
    }
}
