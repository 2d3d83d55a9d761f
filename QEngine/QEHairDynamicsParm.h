// QEHairDynamicsParm: the channel of a hair prop that owns the hair's spring solver and its vertex
// cache file (working copy ".tmp", saved copy ".dyn" beside the scene) and plays cached frames
// back, blended by the channel's value. Owns the solver, the open cache file and its frame states;
// borrows the owner actor through QEParm.
//
// The file layout and the state shared with the cloth channel are QEVertCache's; slot k of a hair
// cache holds scene frame k.
#pragma once

#include "QEngine/QEParm.h"
#include "QEngine/QEVertCache.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QEDynamicsSolver;
class QEHairCollide;

class QEHairDynamicsParm : public QEParm {
public:
    static constexpr ID kID = 0x80077;
    static constexpr int32_t kChannelCode = kHairDynamicsChannelCode;
    static constexpr int32_t kCacheMagic = QEVertCache::kMagic;

    QEHairDynamicsParm(ID id, QEScene* scene, QESceneObjectHandler* handler);
    ~QEHairDynamicsParm() override;

    void DoFunction(float weight) override { QEParm::DoFunction(weight); }
    // The world-space step: while calculating, advances the hair one frame by the spring solver
    // and stores the frame in the cache (the first frame initialises the solver).
    void DoWorldVertMunge(VERTEX* positions, int n, VERTEX* extra) override;
    // Runs the simulation over the whole timeline (draping at frame 0 first): 0, or the non-zero
    // answer by which progress cancelled. progress (text, fraction) may be empty.
    int RecalculateDynamics(const std::function<int(const char*, float)>& progress);
    // The collider, made first when collisions are on and none exists; null otherwise.
    QEHairCollide* Collider();
    // Playback: replaces the n working positions by frame f of the cache, blended by the value.
    void DoVertMunge(VERTEX* positions, int n, VERTEX* extra) override;
    // String (85, 53) of the engine's string table.
    BString DefaultGroupName() override;

    // ---- small operations ----
    // Deletes the cache, clears initialized and the frame states, every key and the initial value
    // become 0; 0.
    int ClearDynamics();
    // Frees the frame states, resets the header, clears cacheOn and, only when a file is open,
    // closes it and deletes the saved and the working file; 0.
    int DeleteCacheFile();
    // Clearing also frees the frame states and resets the header.
    void SetInitialized(bool flag);
    bool Initialized() const { return mInitialized; }
    // cacheOn, frame states present and the frame's state above 1.
    bool Calculated(int frame) const;

    // ---- cache file ----
    // The saved cache name for a scene path: <scene path without extension>_<owner name with ':'
    // made '_'>.dyn; a path without '/' lies in the engine's temporary folder. Empty without an
    // owner.
    std::string GetDesiredCacheFileName(const char* scenePath) const;
    // finalPath from the engine's current scene path; workingName from it when still empty.
    // Nothing without an owner.
    void CreateCacheFileName();
    // Makes scenePath the engine's current scene path, deletes the old working file and derives
    // both names again.
    void SetCacheFileName(const char* scenePath);
    // Opens the working file (the saved copy copied over it when the working file is missing) or
    // creates it with frameCount slots of the given positions: 0 when a file is open, else -1.
    int OpenVertCacheFile(const char* path, const VERTEX* positions, int n, int frameCount);
    int CloseVertCacheFile();
    // Reads frame into positions (n vertices): 0, or -1 when the frame is not computed, past the
    // last stored frame or past the end of the file.
    int LoadCachedVerts(VERTEX* positions, int n, int frame);
    // Stores world-space positions as frame (in the owner's space): 0 when written or nothing
    // had to be done, -1 on failure.
    int SaveCachedVerts(const VERTEX* worldPositions, int n, int frame);
    // Frees the frame states and resets the header counts; 0.
    int ClearCachedVerts();
    // Byte-order hooks: cache files are always in the machine's order.
    void SwapCacheHeader() {}
    void SwapVertexData(VERTEX*, int) {}
    // Finds the cache saved beside a scene read from disk and keeps its working copy open.
    void LoadPreviouslyCachedVertFile();

    bool CacheOn() const { return mCacheOn; }
    void SetCacheOn(bool on) { mCacheOn = on; }
    bool Calculating() const { return mCalculating; }
    void SetCalculating(bool on) { mCalculating = on; }
    const std::string& FinalPath() const { return mCache.finalPath; }
    const std::string& WorkingName() const { return mCache.workingName; }
    const int32_t* Header() const { return mCache.header; }
    const std::vector<int32_t>& FrameStates() const { return mCache.frameStates; }
    bool FileOpen() const { return mCache.IsOpen(); }
    QEDynamicsSolver* Solver() const { return mSolver.get(); }
    int32_t NumVerts() const { return mNumVerts; }
    void SetNumVerts(int32_t n) { mNumVerts = n; }

private:
    // The scene's frame count (1 without a timeline).
    int SceneFrameCount() const;

    std::unique_ptr<QEDynamicsSolver> mSolver;  // owns
    std::unique_ptr<QEHairCollide> mCollider;   // owns; made on demand, dropped after a recalculation
    bool mInitialized = false;
    QEVertCache mCache{-1};  // frame states per scene frame
    bool mCacheOn = false;
    bool mCalculating = false;
    std::vector<VERTEX> mBlendPositions;  // playback scratch
    int32_t mNumVerts = 0;
};

// Enters the hair dynamics channel in the object factory's table.
void RegisterHairDynamicsParmObjects();
