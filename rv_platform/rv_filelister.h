// RV_FileLister: lists the entries of a folder one at a time (files and sub-folders alike).
// Owns its open folder handle and the text of the last name it returned.
#pragma once

#include <dirent.h>

#include "rv_base/rv_path.h"
#include "rv_base/rv_string.h"

// Names come in the order the file system gives them ("." and ".." left out); callers that need an
// order sort them. A folder that does not exist gives a lister that returns nothing.
class RV_FileLister {
public:
    explicit RV_FileLister(const char* folder);
    ~RV_FileLister();
    RV_FileLister(const RV_FileLister&) = delete;
    RV_FileLister& operator=(const RV_FileLister&) = delete;

    // The next entry's name (the last path component, whole however long), valid until the next
    // call; null when there are no more entries or on any error, and from then on.
    const char* GetNextFile();

private:
    RV_Path fPath;
    int fIndex;        // the next entry's number, from 1
    DIR* fFolder;      // owns; null once the listing has ended
    RV_String fName;   // the last name returned
};
