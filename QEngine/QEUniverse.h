// QEUniverse: the engine's universe: the application folder it works for, how it was instanced,
// the product flavour and version, and the engine's folders (temporary, content root, user
// preferences, undo cache). msTheUniverse borrows the current universe. Owns its strings; the
// class-wide temporary folder made by mkdtemp is removed when the process ends, or by the next
// engine to start when the process was killed.
#pragma once

#include "Base/BPath.h"
#include "Base/BString.h"

#include <cstdint>
#include <string>

class QEGeomHandler;
class QELibraries;

// How a universe was made; values other than the named one pass through.
enum EInstancedBy : int32_t { kInstancedByApplication = 4 };

class QEUniverse {
public:
    // A non-empty application folder becomes the folder relative engine paths start from
    // (BKorvuPath). The universe becomes current when there is none, after filling the name
    // slots from the engine string table (ReadGlobalStrings). The third argument has no
    // use yet; callers pass null.
    QEUniverse(const BPath& appFolder, EInstancedBy kind, BPath* unused);
    ~QEUniverse();
    QEUniverse(const QEUniverse&) = delete;
    QEUniverse& operator=(const QEUniverse&) = delete;

    static QEUniverse* msTheUniverse;  // borrows; null when none
    static QEUniverse* TheUniverse() { return msTheUniverse; }

    // Makes the process's content library manager once; it lives until the process ends.
    static void InitLibraries();
    static QELibraries* msLibraries;  // owns; null until InitLibraries

    // Hair-body collision spreads one hair prop's hairs over worker threads (off); their number,
    // 0 for eight per processor. Set by the host before scenes compute, read by collision passes.
    static bool msEnableParallelHairCollision;
    static int32_t msParallelHairCollisionThreadCount;

    // The engine's temporary folder: the one set, else a private folder made on first request
    // (MakePrivateFolder under $TMPDIR, /tmp when unset); empty when it cannot be made.
    // Thread-safe.
    static BPath KorvuTempPath();
    static void SetKorvuTempPath(const BPath& path);
    // Makes a private folder under `base`/velmora-3d-<uid> (made 0700 when absent, used only when
    // it is a directory of ours no one else can open) and returns its path, empty on failure.
    // First it removes the folders there whose owner died, even by a kill: each folder holds an
    // owner file whose lock its process keeps, `*ownerLock` (-1 when none could be had; the
    // caller keeps it open for the process's life). An untrusted parent is neither followed nor
    // swept: the folder is `base`/velmora-3d-XXXXXX, with an owner file, those of dead owners
    // removed first, and one warning (BError) names the parent and why it was refused.
    static std::string MakePrivateFolder(const std::string& base, int* ownerLock);

    BPath mAppFolder;
    EInstancedBy mInstancedBy;
    // Owns the geometry cache it made when there was none (the first one alive does); null when
    // it made none. The public interface keeps one per universe in its snapshot.
    QEGeomHandler* mGeomHandler = nullptr;
    BString mProductFlavour;  // empty when not determined
    BString mProductVersion;  // empty when not determined
};

// The content root folder, ending in '/': the engine preferences' content root when set, else
// 3d/ in the data folder of the application folder (RV_DataFolderFor: <app folder>/../share/velmora/3d/
// by default).
BString KorvuContentRootPath();
// The content root the installed tree gives when the preferences name none, ending in '/'.
BString KorvuInstalledContentRootPath();
// The folder that holds the current runtime library (the current content folder two levels up);
// the content root without a manager or a current content folder.
BString KorvuContentCurrentPath();
// Whether `fullPath` lies inside one of the content folders (each taken two levels up, or the
// content root when that leaves nothing); the folder found goes to `root` when given.
bool KorvuFullPathIsRuntimeRelative(BString fullPath, BString* root);
// velmora/3d/<flavour>/<version> of the current universe in the user's config folder
// (rv_base/rv_userfolders.h), empty parts left out; nothing is made for it (the engine only reads
// from it); empty when the config folder has no place or is not there.
// A '/' in flavour or version becomes '_', and "." or ".." becomes "_".
BPath KorvuUserPrefsPath();
// The undo cache folder, "UndoCache/" in the engine's temporary folder (with its final '/');
// empty without a temporary folder. Not made here: the undo records make it when they write.
BString UndoCacheDir();
