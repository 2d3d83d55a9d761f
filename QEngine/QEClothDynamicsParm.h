// QEClothDynamicsParm: the channel of a cloth actor that plays the cloth's cached motion back from
// its vertex cache file, blended by the channel's value and interpolated between frames. Owns the
// cache state and its scratch buffers; borrows the owner actor (QEParm) and its cloth simulator.
//
// Slot k of a cloth cache holds frame start + k (start and end: the simulator's frames); a cache
// whose first frame is not the simulator's start frame is not used. Nothing here simulates cloth:
// a recalculation prepares the cache and tells the host (1527), which may store frames with
// SaveCachedVerts while recording is set.
#pragma once

#include "QEngine/QEParm.h"
#include "QEngine/QEVertCache.h"

#include <cstdint>
#include <string>
#include <vector>

class QEClothSimulator;

class QEClothDynamicsParm : public QEParm {
public:
    static constexpr ID kID = 0x80078;
    static constexpr int32_t kChannelCode = kClothDynamicsChannelCode;
    static constexpr int32_t kUnsetFirstFrame = 2147483647;
    static constexpr long kNotifyRecalculate = 1527;

    QEClothDynamicsParm(ID id, QEScene* scene, QESceneObjectHandler* handler);
    ~QEClothDynamicsParm() override;

    // Forgets a simulator being deleted, then as every channel.
    void DeletingProvider(BDependentProvider* provider) override;
    void DoFunction(float weight) override { QEParm::DoFunction(weight); }
    // Playback: the cached frame (or the blend of the two frames around a fractional scene frame)
    // replaces the n positions, blended by the value; a tracking box gets the cached bounds.
    void DoVertMunge(VERTEX* positions, int n, VERTEX* extra) override;
    void DoWorldVertMunge(VERTEX*, int, VERTEX*) override {}
    void ChangeGeom(GEOM*) override {}
    // String (85, 53) of the engine's string table, as for hair.
    BString DefaultGroupName() override;

    // The simulator giving the name and frame range; this channel becomes its dependent.
    void SetSimulator(QEClothSimulator* simulator);
    QEClothSimulator* Simulator() const { return mSimulator; }

    // ---- cache control --------------------------------------------------------------------------
    // A simulator, cacheOn, frame states, and min(lastFrame, frame) stored and computed.
    bool Calculated(int frame) const;
    // Turns playback on from the cache saved beside the scene (its first frame must be the
    // simulator's start); the working copy stays open.
    void TryTurnOnCache();
    // Clears the frame states and the header counts, sets cacheOn and recording.
    void BeginCache();
    // Clears recording and closes the file.
    void EndCache();
    // -1 without a simulator; else clears the frame states, keys and initial value 1, cacheOn,
    // notifies 1527 while recording; 0.
    int RecalculateDynamics();
    // Forgets the cache, keys and initial value 0; an open file is closed and both copies deleted.
    int ClearDynamics();
    // Clearing also frees the frame states and resets the header.
    void SetInitialized(bool flag);
    bool Initialized() const { return mInitialized; }
    // Moves the working cache to the saved path (in the older layout when the preference says so).
    void SaveCacheFile();

    // ---- cache file -----------------------------------------------------------------------------
    // <scene path without extension>_<simulator>_<owner with ':' made '_'>.dyn; while the
    // simulator turns its caches on, a figure part's missing cache is looked for under another
    // instance number. Empty without an owner or a simulator.
    std::string GetDesiredCacheFileName(const char* scenePath) const;
    // finalPath and workingName from the engine's current scene path; needs owner and simulator.
    void CreateCacheFileName();
    void SetCacheFileName(const char* scenePath);
    // Copies the saved cache over the working one (once per name), opens it or creates it with
    // frameCount slots of the positions given: 0 when a file is open, else -1.
    int OpenVertCacheFile(const char* path, const VERTEX* positions, int n, int frameCount);
    int CloseVertCacheFile();
    // Reads frame (clamped to the last stored frame) into positions: 0, else -1. The file stays open.
    int LoadCachedVerts(VERTEX* positions, int n, int frame);
    // Stores world positions as frame in the owner's space at that frame: 0 when written or
    // switched off, -1 on failure.
    int SaveCachedVerts(const VERTEX* worldPositions, int n, int frame);
    int ClearCachedVerts();
    void SwapCacheHeader() {}
    void SwapVertexData(VERTEX*, int) {}
    // Writes a current-form cache as the older form (12-byte header); an older-form source is
    // copied as it is. 0, or -1 as MacCopyFile.
    static int SaveCacheFileAsK5Format(const char* source, const char* destination);

    bool CacheOn() const { return mCacheOn; }
    bool Recording() const { return mRecording; }
    bool UnsavedChanges() const { return mUnsavedChanges; }
    const std::string& FinalPath() const { return mCache.finalPath; }
    const std::string& WorkingName() const { return mCache.workingName; }
    const int32_t* Header() const { return mCache.header; }
    const std::vector<int32_t>& FrameStates() const { return mCache.frameStates; }
    bool FileOpen() const { return mCache.IsOpen(); }

private:
    // end − start + 1 of the simulator; 0 without one or for an empty range.
    int FrameCount() const;
    // The first "*.dyn" beside base (in name order) holding the owner's cache under any instance
    // number, or empty.
    std::string FindRenumberedCache(const std::string& base) const;

    QEClothSimulator* mSimulator = nullptr;  // borrows; cleared when it is deleted
    bool mInitialized = false;
    QEVertCache mCache{kUnsetFirstFrame};  // frame states per slot (frame − start)
    bool mCacheOn = false;
    bool mRecording = false;
    std::vector<VERTEX> mBlendFrame;  // playback scratch
    std::vector<VERTEX> mNextFrame;   // playback scratch: the following frame
    bool mUnsavedChanges = false;
};

// Enters the cloth dynamics channel in the object factory's table.
void RegisterClothDynamicsParmObjects();
