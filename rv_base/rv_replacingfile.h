// RV_ReplacingFile: a new file made beside a path that takes the path's name only once it is
// whole, so a write that fails keeps an older file of that name. Owns its temporary file until
// Commit; borrows nothing.
#pragma once

#include <string>

class RV_ReplacingFile {
public:
    // Makes ".<name>.XXXXXX" in path's folder (six letters or digits), with the older file's
    // permissions, else those a new file gets from the umask; IsMade tells whether it could be.
    // A path naming a device, pipe or socket is itself the file written (nothing is renamed).
    explicit RV_ReplacingFile(const char* path);
    // Removes the temporary unless it was committed; errno is kept.
    ~RV_ReplacingFile();
    RV_ReplacingFile(const RV_ReplacingFile&) = delete;
    RV_ReplacingFile& operator=(const RV_ReplacingFile&) = delete;

    bool IsMade() const { return !fTemporary.empty(); }
    // The temporary's path, for the writer to open; empty when none was made.
    const char* TempPath() const { return fTemporary.c_str(); }
    // Renames the temporary over the path: true, else false with errno set and the temporary
    // removed.
    bool Commit();
    // Removes the temporary; errno is kept.
    void Discard();

private:
    std::string fPath;
    std::string fTemporary;
    bool fDirect = false;  // the path is written in place
};
