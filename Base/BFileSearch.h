// BFileSearch: the 3D engine's process-wide file finder. Holds the search folders per file type,
// the registered types with their last folders, the root folder names, the record of files
// found under other names, the files known to be missing, the search policy, the host's search
// callback and the search log, and resolves a path stored in a scene, figure or material file
// to a file that exists here. All state is static and unsynchronised: one thread at a time.
//
// FindFile
//   FindFileWithNativePath
//     1 log          2 empty -> fail
//     3 root names: as given, compression swapped, the part from the right-most "runtime" on
//     4 record of files found   5 missing list -> fail
//     6 policy 1, 2: CheckFileNameComplete(main pass)  -> CheckFileName -> BSearchPath::FindFile
//     7 policy 2:    CheckFileNameComplete(sub-folder pass) -> CheckFileNameInSubPaths
//                                                          -> BSearchPath::FindFileRecursive
//     8 host callback (message 2)
//   found: the file's folder becomes a search path at the front of its type, the name recorded
//   not found: the name goes on the missing list
#pragma once

#include "Base/BArray.h"
#include "Base/BKorvuPath.h"
#include "Base/BMapStringToString.h"
#include "Base/BPath.h"
#include "Base/BString.h"

#include <cstdint>
#include <cstdio>

// File-type codes (unsigned 32-bit); any other value, such as a four-character code, may be
// registered and used as a type.
constexpr uint32_t kFileTypeSpecial = 0;            // a path serving every request
constexpr uint32_t kFileTypeGeom = 0xFFFFFFFCu;     // geometry files
constexpr uint32_t kFileTypeImage = 0xFFFFFFFDu;    // images: the image-extension variants apply
constexpr uint32_t kFileTypeAll = 0xFFFFFFFEu;      // a request any path may serve
constexpr uint32_t kFileTypeInvalid = 0xFFFFFFFFu;  // a path of this type ends the scans

class BFileSearch {
public:
    enum eSearchPolicy {
        kSearchPolicyRootsOnly = 0,          // roots, the record and the host only
        kSearchPolicyPaths = 1,              // also every search path
        kSearchPolicyPathsAndSubfolders = 2  // also the sub-folders of flagged search paths
    };
    enum eFileSearchMessage { kFileSearchMsgFound = 1, kFileSearchMsgLocate = 2 };
    // (message, requested name, result text, filter "*.*", type); message 2 answers true when the
    // host located the file and wrote its full path into the result text.
    typedef bool (*SearchProc)(eFileSearchMessage message, const BString& requested, BString& result,
                               const char* filter, uint32_t type);

    // One search folder.
    struct BSearchPath {
        BSearchPath() : fileType(kFileTypeInvalid), searchSubfolders(false) {}
        BSearchPath(const BPath& f, uint32_t type, bool subfolders)
            : folder(f), fileType(type), searchSubfolders(subfolders)
        {}
        // Same type and same location; the sub-folder flag is not compared.
        bool operator==(const BSearchPath& other) const
        {
            return fileType == other.fileType && folder.SameAs(other.folder);
        }
        // Whether this folder may serve a request of `type`.
        bool Admits(uint32_t type) const;
        // Tries this folder (the name as given when relative, its bare file name, and an absolute
        // name below the application folder made relative); on success `name` is the full path.
        bool FindFile(BString& name, uint32_t type) const;
        // FindFile, then (with the sub-folder flag) the whole tree below, depth first.
        bool FindFileRecursive(BString& name, uint32_t type) const;
        // `folder` joined with `name`, then with the compression extension swapped.
        static bool FindFileInFolder(BPath& folder, BString& name);

        BPath folder;
        uint32_t fileType;
        bool searchSubfolders;
    };

    // ---- set-up and policy -------------------------------------------------------------------
    // Growth step 100, then All, Image, Geom and Special registered; the last registration's
    // status.
    static int Init();
    static void Cleanup() {}
    static eSearchPolicy SearchPolicy() { return smSearchPolicy; }
    static void SetSearchPolicy(eSearchPolicy policy) { smSearchPolicy = policy; }

    // ---- file types --------------------------------------------------------------------------
    // 0 when registered now (last folder: the application folder), 1 when it already was.
    static int RegisterFileType(uint32_t type);
    static int32_t FileTypeIndex(uint32_t type);
    static uint32_t FileTypeByIndex(int32_t index);  // kFileTypeInvalid out of range
    static BPath FileTypeLastPath(uint32_t type);    // the application folder when unknown
    static BPath FileTypeLastPathByIndex(int32_t index);
    static void SetFileTypeLastPath(uint32_t type, BPath path);

    // ---- search paths (kept in ascending unsigned type order) --------------------------------
    static bool AddSearchPath(const BPath& folder, uint32_t type, bool checkDuplicate, bool searchSubfolders);
    static bool AddSearchPathToFront(const BPath& folder, uint32_t type, bool searchSubfolders);
    static bool RemoveSearchPath(BPath& folder, uint32_t type, bool searchSubfolders);
    static int32_t SearchPathIndex(BPath& folder, uint32_t type);
    static void MoveSearchPathToFront(int32_t index);
    static void MoveSearchPathsToFront(const char* folder, uint32_t type);

    // ---- root folder names -------------------------------------------------------------------
    static bool AppendRootPathStr(const BString& root);  // refused when present (case-sensitive)
    static bool InsertRootPathStr(int32_t index, const BString& root);
    static bool RemoveRootPathStr(int32_t index);
    static int32_t FindRootPathStrIndex(const BString& root);  // ignoring case; -1 when absent
    static bool PrioritizeRootPathStr(const BString& root, bool addIfMissing);

    // ---- files found and missing ---------------------------------------------------------------
    static bool AddFileFound(const BString& requested, BString& found, uint32_t type, bool notify);
    static bool CheckFileFound(const BString& requested, BString& found);
    static bool RemoveFileFound(const BString& requested);
    static void FlushFilesFound() { smFileList.RemoveAll(); }
    // The key of a name: the text after its last backslash, else after its last colon, else all.
    static void AddToMissingFileList(const BString& name);
    static bool IsInMissingFileList(const BString& name, int32_t* index);
    static bool RemoveFromMissingFileList(const int32_t& index);
    static bool RemoveFromMissingFileList(const BString& name);
    static void ResetMissingFileList() { smMissingFileList.RemoveAll(); }

    // ---- host callback and log ---------------------------------------------------------------
    static bool ProcessMessage(eFileSearchMessage message, const BString& in, BString& out, uint32_t type);
    // Opens the log (mode "w") unless open; null when it cannot be opened.
    static FILE* OpenSearchLog();
    static void DebugWriteToSearchLog(const char* text);
    // The local time as asctime writes it, line feed included.
    static BString SCurTimeString();

    // ---- resolution ----------------------------------------------------------------------------
    // Resolves `path` for a file of `type`; on success `path` is the full path found, on failure
    // it is unchanged (and listed as missing with `recordMissing`).
    static bool FindFile(BString& path, uint32_t type, bool askHost, bool recordMissing,
                         bool convertToNative);
    static bool FindFileWithNativePath(BString& path, uint32_t type, bool askHost);
    // Splits `path` (POSIX, relative to the application folder) at its right-most component equal
    // to `keyword`: `before` the folder holding it, `after` the keyword component and what
    // followed it. False (outputs unchanged) when there is none.
    static bool SplitPathStrForRightmostKeyword(const BString& path, const BString& keyword,
                                                bool caseSensitive, BString* before, BString* after,
                                                const BPath::ePathSeparator& separator);
    // Colon-separated to backslash form (at most 1,023 characters); 0.
    static int PathMacToPc(const char* source, char* destination);
    static BString ConvertPathAbsPosixOrHFSToPc(const BString& path);

    // ---- state -------------------------------------------------------------------------------
    static BArray<BSearchPath> smPathList;
    static BArray<uint32_t> smFileTypes;
    static BArray<BKorvuPath> smFileTypeLastPathList;  // parallel to smFileTypes
    static BArray<BString> smRootPathStrList;
    static BArray<BString> smMissingFileList;
    static BMapStringToString smFileList;  // requested name -> full path found
    static char smLastPath[1024];          // full path of the folder last given to AddSearchPath
    static eSearchPolicy smSearchPolicy;
    static bool smPromptForMissingFiles;
    static SearchProc smSearchProc;
    static bool smWriteLogFile;
    static BPath smWriteLogFilePath;
    static FILE* smDebugFileSearchLog;  // owns: open until the process ends

private:
    static bool CheckFileNameComplete(BString& name, uint32_t type, bool subfolderPass);
    static bool CheckFileName(BString& name, uint32_t type, bool subfolderPass);
    static bool CheckFileNameInSubPaths(BString& name, uint32_t type);
    static bool FindFileImageExtSwap(BString& name, uint32_t type, bool subfolderPass);
};
