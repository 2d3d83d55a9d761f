// QEVertCache: the vertex cache file state that the hair and the cloth dynamics channels share:
// the open working file, the header, the frame states and both file names, with the file-level
// reads and writes. Owns the open file; knows nothing of actors or scenes (the channels do).
//
// Cache file (positions in the owner's local space, machine byte order, never swapped):
//   current form  int32 {0xFABC, 1, numFrames, firstFrame, lastFrame}, then slots of n × 3 floats
//   older form    int32 {numFrames, firstFrame, lastFrame}, then the same slots
// n is the owner's vertex count, which the file does not store.
#pragma once

#include "Base/BGeom.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class QEVertCache {
public:
    static constexpr int32_t kMagic = 0xFABC;
    static constexpr int32_t kHeaderSize = 20;
    static constexpr int32_t kOldHeaderSize = 12;
    static constexpr int32_t kVertexBytes = 12;

    // unsetFirstFrame: the firstFrame of a cache that holds no frame yet (hair -1, cloth INT32_MAX).
    explicit QEVertCache(int32_t unsetFirstFrame);
    ~QEVertCache() { Close(); }
    QEVertCache(const QEVertCache&) = delete;
    QEVertCache& operator=(const QEVertCache&) = delete;

    // {0xFABC, 1, 0, unset, -1}.
    void ResetHeader();
    // numFrames 0, firstFrame unset, lastFrame -1; magic and version stay.
    void ResetCounts();
    void Close();
    // Opens path for update ("r+b"); false when it cannot.
    bool OpenExisting(const std::string& path);
    // Copies the saved file over destination (the working copy) when the saved one opens for
    // update, unless that was done already for the current names; true when the saved file exists.
    bool CopySavedTo(const std::string& destination);
    // Creates path ("w+b") with a fresh header of frameCount slots, each holding the n positions
    // given; seekEachSlot seeks to every slot before writing it (the end of the file when that
    // fails). false when the file cannot be made.
    bool Create(const std::string& path, const VERTEX* positions, int n, int frameCount, bool seekEachSlot);
    // Reads the header at offset 0, the older form accepted (then kept in the current form in
    // memory): the header's size in the file, or -1 for a short older header.
    int32_t ReadHeader();
    // Reads slot of n vertices after a header of headerSize bytes; false when the file does not
    // hold the whole slot.
    bool ReadSlot(int32_t headerSize, int64_t slot, VERTEX* positions, int n);
    // Rewrites the header and writes the n local-space positions into slot (at the end of the file
    // when the seek fails); false when a write fails.
    bool WriteSlot(int64_t slot, const VERTEX* positions, int n);
    // Sets lastFrame to frame, and firstFrame too while no frame was stored.
    void NoteStored(int32_t frame);

    bool IsOpen() const { return file != nullptr; }
    int32_t NumFrames() const { return header[2]; }
    int32_t FirstFrame() const { return header[3]; }
    int32_t LastFrame() const { return header[4]; }
    int32_t UnsetFirstFrame() const { return mUnsetFirst; }

    FILE* file = nullptr;  // owns: the open working file
    int32_t header[5];
    int32_t oldHeader[3];
    std::vector<int32_t> frameStates;  // per slot: 0 none, 1 first pass, 2+ computed
    std::string finalPath;             // the saved ".dyn" copy beside the scene
    std::string workingName;           // the ".tmp" working copy (QEVertCacheWorkingName)
    bool copiedToWorking = false;
    bool readingOldForm = false;

private:
    // The number of whole slots of n vertices that the open file holds past headerSize.
    int64_t SlotsInFile(int32_t headerSize, int n) const;

    int32_t mUnsetFirst;
};

// The scene path prepared for a cache name: a path without '/' put in the engine's temporary
// folder, the extension cut (unless a '/' follows the last '.').
std::string QEVertCacheBaseName(const char* scenePath);
// The working copy of the saved cache: in the engine's private temporary folder, never beside
// the scene (which may be the library's, the installed tree's or another document's), as
// "<saved name without its extension>-<16 hex digits of the saved path>.tmp"; empty when the saved
// name is, or when there is no temporary folder.
std::string QEVertCacheWorkingName(const std::string& saved);
// An internal name with every ':' made '_'.
std::string QEVertCacheOwnerPart(const std::string& internalName);
bool QEFileOpensForUpdate(const std::string& path);
bool QEFileExists(const std::string& path);
// Size of a regular file; false when there is none.
bool QEFileSize(const char* path, int64_t* size);
void QERemoveFile(const std::string& path);
// Makes scenePath the engine's current scene path.
void QESetCurrentScenePath(const char* scenePath);

// Copies bytes from in to out in chunks of chunkSize; false when a read or a write falls short.
bool QECopyFileBytes(FILE* in, FILE* out, int64_t bytes, size_t chunkSize);
// Takes the source's size, creates the destination ("w+b"), opens the source ("r+b") and lets
// body copy; both are closed after. 0, or -1 when a step or the body fails (a destination made
// before the source failed to open stays, empty).
int QECopyFileWith(const char* source, const char* destination,
                   const std::function<bool(FILE* in, FILE* out, int64_t size)>& body);
// Copies a whole file: 0, or -1 when the source has no size, the destination cannot be made or
// the source cannot be opened (the destination then stays empty).
int MacCopyFile(const char* source, const char* destination);
// Reverse the bytes of one 32-bit word, or of count words (a 16-bit count with shortCount).
void ByteSwapInt(int32_t* value);
void ByteSwapFloats(void* values, int32_t count, bool shortCount);
