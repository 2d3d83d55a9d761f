// KvrUniverse: the root of the engine's public interface: ties the engine to an application folder
// (its string table, preference files and file-search roots) and keeps the engine globals that
// belong to it in its snapshot while another universe is active. Owns its snapshot, its engine
// universe and, once started, the texture handler in its snapshot; the list links borrow.
//
// Construct (not started) -> BigBang (started, listed, active) -> scene operations, each first
//   Activate: engine universe current, active snapshot saved, own snapshot loaded
// -> destroy (leaves the list; the last universe gone shuts the platform layer down).
#pragma once

#include "Base/BPath.h"
#include "Base/BString.h"
#include "QEngine/QEUniverse.h"

#include <cstdint>

class KvrGlobalContext;

class KvrUniverse {
public:
    // Never fails; without a language file the engine runs with no string table.
    KvrUniverse(const BPath& appFolder, EInstancedBy kind);
    virtual ~KvrUniverse();
    KvrUniverse(const KvrUniverse&) = delete;
    KvrUniverse& operator=(const KvrUniverse&) = delete;

    // 0; -3 without geometry cache, -4 when the texture handler cannot be made.
    long BigBang();
    // -1 when not started; 0 once this universe is the active one.
    long Activate();
    // -1 not started, -2 none active, -3 another one active; 0 after handing activity on.
    long Deactivate();
    // -1 when not started; 0.
    long AddToList();
    long RemoveFromList();

    // Starts the 3D platform layer once.
    static void InitializeMeOnce();
    static BPath KorvuTempPath() { return QEUniverse::KorvuTempPath(); }
    static void SetKorvuTempPath(const BPath& path) { QEUniverse::SetKorvuTempPath(path); }

    bool Started() const { return mStarted != 0; }
    KvrGlobalContext* Context() const { return mContext; }
    QEUniverse* EngineUniverse() const { return mEngineUniverse; }
    const BPath& AppFolder() const { return mAppFolder; }
    const BString& ContentRoot() const { return mContentRoot; }
    EInstancedBy InstancedBy() const { return mInstancedBy; }
    KvrUniverse* Previous() const { return mPrevious; }
    KvrUniverse* Next() const { return mNext; }

    static KvrUniverse* msActiveUniverse;  // borrows; null when none is active
    static int32_t sKvrUniverseCount;      // living universes
    static bool sCPBInitialized;           // the 3D platform layer has been started

private:
    // Links this universe in before the active one and saves the active snapshot.
    void InsertBeforeActive();
    // Makes `next` (may be null) the active universe and loads its snapshot.
    static void MakeActive(KvrUniverse* next);

    int32_t mStarted;
    KvrGlobalContext* mContext;   // owns
    QEUniverse* mEngineUniverse;  // owns
    BPath mAppFolder;
    BString mContentRoot;
    KvrUniverse* mPrevious;  // borrows
    KvrUniverse* mNext;      // borrows
    EInstancedBy mInstancedBy;
};

// Reads the interface's preference files, the application folder's and then the user's, the later
// overriding: "CONTENT_ROOT_PATH <rest of line>" and "WRITE_FILE_SEARCH_LOG <whole number>".
// Missing files are skipped; always 0.
long KvrReadPrefFileForSdk(BString& contentRoot, bool& writeLog);

// Catalog facts of a folder-walk entry.
struct KvrCatalogInfo {
    uint32_t nodeFlags;  // 0x10: a folder
};
constexpr uint32_t kKvrNodeIsDirectory = 0x10;

// A folder-walk filter: a folder entry whose path fits in 1,024 bytes becomes a search path for
// the file type `userData` points at, answering false; any other entry answers true.
bool dirContainerFilter(bool containerChanged, uint32_t level, const KvrCatalogInfo* info,
                        const char* posixPath, const char* name, void* userData);

// Passes the code to the current scene's host, when there is a current scene.
void Korvu_Command(long code);
