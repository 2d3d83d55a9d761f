// RV_FileLister: lists the entries of a folder one at a time (files and sub-folders alike).
// Owns its open folder handle (or the sorted names) and the text of the last name it returned.
#pragma once

#include "rv_base/rv_path.h"
#include "rv_base/rv_string.h"

#include <cstddef>
#include <dirent.h>
#include <vector>

// Names come in the order the file system gives them ("." and ".." left out), or sorted when asked:
// the folder is then read whole at construction. A folder that does not exist gives a lister that
// returns nothing.
class RV_FileLister {
public:
    enum Order { kFileSystemOrder, kSorted };

    explicit RV_FileLister(const char* folder, Order order = kFileSystemOrder);
    ~RV_FileLister();
    RV_FileLister(const RV_FileLister&) = delete;
    RV_FileLister& operator=(const RV_FileLister&) = delete;

    // The next entry's name (the last path component, whole however long), valid until the next
    // call; null when there are no more entries or on any error, and from then on.
    const char* GetNextFile();

    // The sorted order: bytes compared with ASCII letters folded to upper case, ties broken bytewise
    // ("LC_ALL=C sort -f"), so the order does not depend on the locale or the file system.
    static bool NameBefore(const char* a, const char* b);

private:
    const char* NextFromFolder();

    RV_Path fPath;
    int fIndex;                      // the next entry's number, from 1
    DIR* fFolder;                    // owns; null once the listing has ended (or after a sorted read)
    RV_String fName;                 // the last name returned
    std::vector<RV_String> fSorted;  // kSorted: every name, in order
    size_t fNextSorted;              // kSorted: index of the next name in fSorted
    bool fUseSorted;
};
