// RV_ReplacingFile: a new file made beside a path that takes the path's name only once it is
// whole, so a write that fails keeps an older file of that name. The new file has no name while it
// is written (an unnamed file of the folder's file system, which a killed process cannot leave
// behind) where the file system makes one, else a hidden name; either is locked while its owner
// lives, and a commit removes the unlocked hidden files a killed writer of the same name left.
// Owns its temporary file and its descriptor until Commit; borrows nothing.
#pragma once

#include <string>

// Six letters or digits for a hidden file name of its own; *seed, 0 at first, is made from the
// clock, the process and owner, then stepped. A clash only means another try.
std::string RV_HiddenNameLetters(unsigned long long* seed, const void* owner);

class RV_ReplacingFile {
public:
    // Makes the new file in path's folder, unnamed or as ".<name>.XXXXXX" (six letters or digits),
    // with the older file's permissions, else those a new file gets from the umask; IsMade tells
    // whether it could be.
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
    // Gives the temporary the path's name (an unnamed one is linked under a hidden name first):
    // true, else false with errno set and the temporary removed.
    bool Commit();
    // Removes the temporary; errno is kept.
    void Discard();

private:
    // A hidden name ".<name>.XXXXXX" beside the path, locked through fLocked; false when none can be made.
    bool MakeNamed(const std::string& folder, const std::string& name);
    void CloseLocked();

    std::string fPath;
    std::string fTemporary;
    std::string fFolder;    // the path's folder with its slash, "" for a bare name
    int fLocked = -1;       // owns: the temporary, open and locked while it is ours
    bool fUnnamed = false;  // fTemporary is the unnamed file's /proc path
    bool fDirect = false;   // the path is written in place
};
