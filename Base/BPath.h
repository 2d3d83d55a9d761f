// BPath: the 3D engine's path of a file or folder. Takes Windows, colon-separated (classic Mac)
// or POSIX text, keeps it in POSIX form and caches three derived forms: the colon form, the
// resolved form (symbolic links followed, the system's own path of an existing item) and the
// full form handed to the file system. Owns all of its strings.
//
// Caches, rebuilt after every change of the stored path:
//   resolved = stored path, or the system path of the item when it exists and resolution ran
//              (a relative stored path is looked up from the process's working folder)
//   full     = resolved                          for an absolute path
//            = root ["/"] stored path             for a relative one (not resolved)
//   colon    = ":" for the empty relative path, else computed on first request
//
// Colon form on Linux: the first component of an absolute colon path names a top-level folder
// (the volume), so 'HD:a:b' is '/HD/a/b' and back; an empty inner component is "..".
#pragma once

#include "Base/BFSTypes_linux.h"
#include "Base/BString.h"

class BPath {
public:
    enum ePathType { kWinPath = 0, kMacPath = 1, kPosixPath = 2, kAutoPath = 3 };
    enum eSpecialPathType : int {
        kTempFolder = 0,
        kUserPrefsFolder = 1,
        kUserDocsFolder = 2,
        kLocalAppSupportFolder = 3,
        kLocalDocsFolder = 4
    };
    // The separator character a path text is split at.
    enum ePathSeparator { kPosixSeparator = '/', kMacSeparator = ':', kWinSeparator = '\\' };

    // The status DeleteThisFile and SetExtensionHidden give for an item that does not exist.
    static constexpr int kErrNotFound = kFSStatusNotFound;

    BPath();
    BPath(const char* text, ePathType form = kPosixPath, const char* root = nullptr);
    BPath(const unsigned char* text, ePathType form = kPosixPath, const char* root = nullptr);
    BPath(BString* text, ePathType form = kPosixPath, const char* root = nullptr);
    // The other's root, then its stored path set again (resolution runs again).
    BPath(const BPath& other);
    BPath& operator=(const BPath& other);
    virtual ~BPath();

    // ---- setting -----------------------------------------------------------------------------
    void SetPath(const char* text, ePathType form = kPosixPath);
    // kMacPath: a length-prefixed text; other forms: a terminated text.
    void SetPath(const unsigned char* text, ePathType form = kPosixPath);
    void SetPath(BString* text, ePathType form = kPosixPath);  // null changes nothing
    void SetPath(BPath* other);
    void SetMacPath(const unsigned char* pascal);
    // Null: no root. Trailing "/" are removed ('/' becomes the empty root). The caches follow at
    // the next change of the stored path.
    void SetRootPath(const char* root);

    // ---- queries -----------------------------------------------------------------------------
    const BString& GetPath() const { return mPath; }
    const BString& GetFullPath() const { return mFullPath; }
    const BString& GetFullPathMacho() const { return mFullPath; }
    const BString& GetResolvedPath() const { return mResolvedPath; }
    const char* GetRootPath() const { return mHasRoot ? mRootPath.c_str() : nullptr; }
    bool IsRelative() const { return mIsRelative; }
    uint32_t Length() const { return mPath.Length(); }
    // Colon form, cached; empty when the conversion fails.
    const BString& GetMacPath() const;
    void GetFolder(BString* out) const;
    void GetFolderFullPath(BString* out) const;
    void GetFileName(BString* out, bool withExtension = true) const;
    void GetExtension(BString* out) const;
    // This path lies in `folder` or is it, ignoring case; `asGiven` compares stored texts of
    // absolute paths so that links are not followed.
    bool ChildOf(BPath* folder, bool asGiven = false) const;
    bool SameAs(const BPath& other) const;
    bool SameAs(BPath* other) const { return other && SameAs(*other); }
    bool FileExists() const;
    bool DirExists() const;
    // Finder codes do not exist here: 0.
    unsigned GetMacType() const { return 0; }
    unsigned GetMacCreator() const { return 0; }
    // The reference of the item the stored path names; false when there is none.
    bool GetMacFSRef(FSRef* ref) const;

    // ---- changes -----------------------------------------------------------------------------
    void AppendPath(const char* text, ePathType form = kPosixPath, bool resolve = true);
    void AppendPath(const unsigned char* text, ePathType form = kPosixPath, bool resolve = true);
    void AppendPath(BString* text, ePathType form = kPosixPath, bool resolve = true);
    void AppendPath(BPath* other, bool resolve = true);
    void ForceExtension(const BString& ext, bool replace);
    // An absolute path inside the root folder becomes relative to it; true when it did.
    bool MakeRelative();
    // Removes the last component, handing it back through `removed`.
    void MoveUpOneFolder(BString* removed = nullptr);

    // ---- file operations (on the full path) ---------------------------------------------------
    // Creates the folder and its missing parents; true when the folder exists afterwards.
    bool CreateDir(int mode);
    // Deletes the item: an empty folder, or a file or symbolic link itself (a link is never
    // followed to its target). The name is the unresolved full path, or the stored path when
    // `useFullPath` is false. 0 on success, kErrNotFound when nothing is there, else -1.
    int DeleteThisFile(bool useFullPath = true);
    // Deletes every file (hidden ones included) directly inside the folder; sub-folders stay.
    void DeleteFilesInDir();
    // Copies or moves the item to dest's folder under dest's file name; never replaces an
    // existing item.
    bool CopyTo(const BPath& dest) const;
    bool MoveToPath(const BPath& dest) const;
    // Makes `link` a symbolic link whose content is this full path.
    bool CreateLink(BPath* link) const;
    // Finder codes and the hidden-extension flag do not exist here: nothing is set.
    void SetMacTypeAndCreator(const unsigned& type, const unsigned& creator);
    int SetExtensionHidden(bool hidden);

    // ---- special folders ---------------------------------------------------------------------
    // The folder's path, created when missing; empty for an unknown kind or a failed lookup.
    //   temp: $TMPDIR or /tmp; prefs, docs (user and local), local application support: the
    //   user's config, documents and data folders (rv_base/rv_userfolders.h), empty without a
    //   place for them.
    static BString SpecialPathString(eSpecialPathType kind);
    // A path without root to the folder, with `name` appended and created (mode 0777) if given;
    // empty when the folder has no place.
    static BPath UserPrefsPath(const char* name = nullptr);
    static BPath TempPath(const char* name = nullptr);

protected:
    void RebuildCaches(bool resolve);
    // The full path before resolution: the stored path of an absolute path.
    const BString& UnresolvedFullPath() const { return mIsRelative ? mFullPath : mPath; }

    BString mRootPath;  // root folder without trailing "/" (valid when mHasRoot)
    bool mHasRoot;
    bool mIsRelative;
    BString mPath;             // the path as set, POSIX form, not resolved
    mutable BString mMacPath;  // colon-form cache (valid when mHasMacPath)
    mutable bool mHasMacPath;
    BString mFullPath;
    BString mResolvedPath;
};

// True when the last system error was "already exists" (EEXIST).
bool BPathCreateDirErrNoIsOk();

// The platform's conversions between the colon-separated and the POSIX style (see the header
// comment); a relative colon text begins with ":". False when the text cannot be converted.
bool BPathColonToPosix(const char* colon, BString* posix);
bool BPathPosixToColon(const char* posix, BString* colon);
