// BDir: lists the entries of one folder, filtered by kind and a wild-card pattern, and walks
// folder trees by path (BDirTraverser) or by reference (BDirRefTraverser). Owns its open
// listing (BDirData); traversers and references are borrowed for the length of a call.
//
// Kinds on Linux: a symbolic link is a file (an alias), never followed by a listing or a walk
// by path; a walk by reference follows it only when asked to resolve aliases. An entry is
// hidden when its name begins with ".". Names are the file system's bytes (UTF-8).
//
// Walk by reference, per folder level:
//   read all entries -> folder phase (aliases resolved, OnRef, 1 descends between OnPush and
//   OnPop, -1 skips, other ends the phase) -> file phase (OnRef, 0 ends the phase)
#pragma once

#include "Base/BFSTypes_linux.h"
#include "Base/BString.h"

#include <dirent.h>

class BPath;

// Wraps one reference for the callbacks of a walk; valid during the callback only.
class BFSRef {
public:
    explicit BFSRef(const FSRef* ref = nullptr) : mRef(ref) {}
    virtual ~BFSRef();
    // Sets `out` (POSIX form) to the referenced item's path; false for a null `out` or reference.
    bool GetPath(BPath* out) const;

    const FSRef* mRef;  // borrows: the walk's storage
};

class BDirTraverser {
public:
    virtual ~BDirTraverser();
    // Each receives the entry's path (the folder, "/", the name).
    // 1: go on (count the file); 0: end the file listing of this folder.
    virtual int OnFile(const BString& path) = 0;
    // 1: descend; -1: skip the folder; anything else: end the folder listing.
    virtual int OnDir(const BString& path) = 0;
    // Not called by the walk.
    virtual int OnOpenError(const BString& path);
};

class BDirRefTraverser {
public:
    BDirRefTraverser() : mDepth(0) {}
    virtual ~BDirRefTraverser();
    // Folders: 1 descends, -1 skips, other values end the folder phase. Files: non-zero counts
    // the entry, 0 ends the file phase of this folder (the levels above go on).
    virtual int OnRef(const BFSRef& ref, const BString& name, int entryFlags) = 0;
    virtual void OnPush() { ++mDepth; }
    virtual void OnPop() { --mDepth; }

    int mDepth;  // current nesting, followed through OnPush and OnPop
};

// The open listing of one folder.
struct BDirData {
    BDirData(const BString& folder);
    ~BDirData();
    void CloseIterator();
    // The next entry that passes the kind, hidden and pattern filters.
    bool Read(BString* name);

    DIR* mIterator;   // owns: opened on the first read, null before
    BString mFolder;  // trailing "/" removed ("/" itself stays)
    BString mPattern;
    int mFlags;
};

class BDir {
public:
    // Listing flags (and entry flags of a walk by reference).
    enum { kDirFiles = 0x1, kDirFolders = 0x2, kDirHidden = 0x4, kDirDots = 0x8 };

    BDir() : mData(nullptr) {}
    explicit BDir(const BString& folder);
    BDir(const BDir&) = delete;
    BDir& operator=(const BDir&) = delete;
    virtual ~BDir();

    // Replaces the listing by one of `folder`; nothing is read yet. True.
    bool Open(const BString& folder);
    bool IsOpened() const { return mData != nullptr; }
    // Restarts the listing; the first matching entry's name. An empty pattern, "*" and "*.*"
    // match every name.
    bool GetFirst(BString* name, const BString& pattern, int flags);
    bool GetNext(BString* name);
    void Close();
    void Rewind() { Close(); }
    // The folder path without a trailing "/" (empty without a listing).
    BString GetName() const;
    static bool Exists(const BString& folder);

    // Walks the tree by path: sub-folders before the folder's own files; the files counted.
    int Traverse(BDirTraverser& t, const BString& pattern, int flags);
    // Walks the tree by reference from `start`, or from this listing's folder when it is null;
    // the files counted. A folder already on the way down (reached again through a link) is not
    // offered again.
    int RefTraverse(BDirRefTraverser& t, BFSRef* start, int flags, bool resolveAliases);

private:
    BDirData* mData;  // owns
};

bool BDirExists(const BString& folder);

// Wild-card match, bytes compared exactly: "*" any run (also none), "?" one character, "\"
// makes the next character literal (a final "\" fails). An empty name matches only an empty
// pattern; with `noDotNames` a name beginning with "." never matches.
bool bMatchWild(const BString& pattern, const BString& name, bool noDotNames);

// UTF-16 file name to UTF-8; false for a null name or an invalid UTF-16 sequence.
bool CopyUninameToBStr(HFSUniStr255* name, BString& out);

// The callback walk: the filter sees every entry (folders are then walked, to at most
// `maxLevels` levels, 0 for no limit) and answers true to end the whole walk. Only the node
// flags of FSCatalogInfo exist, so `whichInfo` selects nothing more. The last status.
typedef unsigned char (*BIterateFilterProc)(unsigned char containerChanged, unsigned long level,
                                            const FSCatalogInfo* info, const FSRef* ref,
                                            const HFSUniStr255* name, void* userData);
int FSIterateContainer(const FSRef* container, unsigned long maxLevels, unsigned long whichInfo,
                       unsigned char wantName, BIterateFilterProc filter, void* userData);
// The same walk from a path, node flags only, no names; true when it ended without error.
bool RecursiveMacDir(const unsigned char* path, int maxLevels, BIterateFilterProc filter, void* userData);
