// RV_ReplacingFile: a new file made beside a path that takes the path's name only once it is
// whole, so a write that fails keeps an older file of that name. The new file has no name while it
// is written (an unnamed file of the folder's file system, which a killed process cannot leave
// behind) where the file system makes one, else a hidden name; either is locked while its owner
// lives, and a commit removes the unlocked hidden files a killed writer of the same name left.
// A path that is a symbolic link stays one: the file it leads to is the one replaced.
// Owns its temporary file and its descriptor until Commit; borrows nothing.
//
// Every hidden file this program makes beside a user's file carries a mark no user's name takes:
// ".<name>.velmora-<kind>-" and six letters or digits, kind "tmp" for a new file being written,
// "kept" for an older file a set keeps and "saving" for a set's journal. The sweeps of what killed
// writers left look at these names only.
#pragma once

#include "rv_base/rv_writeerror.h"

#include <string>
#include <sys/types.h>
#include <vector>

// The file a write to path replaces: path with the symbolic links of its last part followed (a
// link's target, relative to the link's folder, even when the target does not exist yet), in its
// folder's own absolute form; path itself when it is no link. Empty, with errno ELOOP, when links
// (of the name or of a folder on the way) go round in a loop or lead on too far: such a name is
// never written.
std::string RV_ReplacedPath(const std::string& path);

// Gives fd, the new file that is to replace the file replaced, what a careful editor keeps of the
// older file: its owner and group where this process may set them (root any; another user a group
// it belongs to), its permissions, its "user." extended attributes and its access ACL. Nothing
// when replaced is no regular file. The new file takes one name only: where the older file has
// other names (hard links), which keep the older version, RV_ReportError says so, and *notice
// (when given) holds the same text; so it does, once, where this process may not give the new
// file the older file's owner or group (a user other than root saving another user's file). True
// when fd was changed (its metadata then wants a sync); errno is kept.
bool RV_KeepAttributesOf(const std::string& replaced, int fd, std::vector<std::string>* notices = nullptr);
// Whether this process may replace the file at path: false, with *error naming path and the
// reason, for a file it may not write (access, or the owner's own write bit for root, who passes
// every access check; an immutable file fails access even for root). True for a path that is no
// file yet.
bool RV_MayReplace(const std::string& path, RV_WriteError* error);
// Flushes a folder's entries to disk ("" is the working folder): true, else false with errno set.
bool RV_SyncFolder(const std::string& folder);
// The process's file-creation mask, read without setting it: umask() would change it for every
// thread meanwhile, and a frame or file another thread made then would take the wrong mode. 022
// when the system does not say.
mode_t RV_CurrentUmask();

// ".<name>.velmora-<kind>-" in path's folder (with the folder part of path), before six letters
// or digits; kind is "tmp", "kept" or "saving".
// The folder a hidden file of path is made in, with its slash ("./" for a bare name): what a failure
// to make one names, never the name's pattern.
std::string RV_HiddenFolder(const std::string& path);
std::string RV_HiddenPrefix(const std::string& path, const char* kind);
// True when entry, a name within a folder, is one of ours for the file name: the prefix of kind
// and six letters or digits.
bool RV_IsHiddenNameOf(const std::string& entry, const std::string& name, const char* kind);
// Removes the temporaries ("tmp") of path that are regular files and that no live writer holds
// locked: what killed writers left. Nothing else is touched; errno is kept.
void RV_RemoveStaleTemporaries(const std::string& path);

// Six letters or digits for a hidden file name of its own; *seed, 0 at first, is made from the
// clock, the process and owner, then stepped. A clash only means another try.
std::string RV_HiddenNameLetters(unsigned long long* seed, const void* owner);

class RV_ReplacingFile {
public:
    // Makes the new file in the folder of the file path leads to, unnamed or as a temporary
    // ".<name>.velmora-tmp-XXXXXX", with the older file's permissions, else those a new file gets
    // from the umask; IsMade tells whether it could be (Error says why: ELOOP for a path whose
    // links cannot be followed, EACCES or EPERM for a file this process may not write).
    // A path naming a device, pipe or socket is itself the file written (nothing is renamed).
    explicit RV_ReplacingFile(const char* path);
    // Removes the temporary unless it was committed; errno is kept.
    ~RV_ReplacingFile();
    RV_ReplacingFile(const RV_ReplacingFile&) = delete;
    RV_ReplacingFile& operator=(const RV_ReplacingFile&) = delete;

    bool IsMade() const { return !fTemporary.empty(); }
    // The temporary's path, for the writer to open (and empty) by name: "/proc/self/fd/<n>" for an
    // unnamed file; empty when none was made.
    const char* TempPath() const { return fTemporary.c_str(); }
    // Writes n bytes at the end of the temporary: false (Error set, the first failure kept) when
    // they could not all be written. For a writer that has its bytes in memory.
    bool Write(const void* bytes, size_t n);
    // Gives the temporary the older file's owner and attributes (RV_KeepAttributesOf), syncs it,
    // gives it the path's name (an unnamed one is linked under a hidden name first) and syncs the
    // folder: true, else false with Error set (and errno). A failure before the name is given
    // removes the temporary and keeps the older file; a folder that fails its sync afterwards
    // fails the commit with the new file in place (Error().inPlace), its name not yet sure to
    // outlast a power cut. A Write that failed fails the commit.
    bool Commit();
    // As Commit, for a name no file may have yet: the new file takes it only while it is free (a
    // link, or on a file system without links a rename that never replaces). False with EEXIST,
    // the temporary removed and what stands at the name untouched, when something has it.
    bool CommitAsNew();
    // The first failure of the constructor, Write or Commit; its errno is the failed call's.
    const RV_WriteError& Error() const { return fError; }
    // What the commit told besides (RV_KeepAttributesOf).
    const std::vector<std::string>& Notices() const { return fNotices; }
    // The file replaced, the links of the given path followed.
    const std::string& ReplacedPath() const { return fPath; }
    // The path a failed write to the temporary is told on: the temporary's name, else (an unnamed
    // file has none; a device is written in place) the file replaced.
    const std::string& WrittenPath() const { return fUnnamed || fDirect ? fPath : fTemporary; }
    // Removes the temporary; errno is kept.
    void Discard();

private:
    // A temporary's name beside the path, locked through fLocked; false when none can be made.
    bool MakeNamed();
    // The rest of a commit once the new file has its name; false when the folder's sync failed.
    bool Named();
    // Takes call's failure of path, removes the temporary: false.
    bool Failed(const char* call, const std::string& path);
    void CloseLocked();

    std::string fPath;  // the file replaced: the links of the given path followed
    std::string fTemporary;
    std::string fFolder;    // the path's folder with its slash, "" for a bare name
    int fLocked = -1;       // owns: the temporary, open and locked while it is ours
    bool fUnnamed = false;  // fTemporary is the unnamed file's /proc path
    bool fDirect = false;   // the path is written in place
    int fDirectFd = -1;     // owns: the path written in place, opened by the first Write
    RV_WriteError fError;
    std::vector<std::string> fNotices;
};
