// BFSTypes_linux: the file-system records the 3D base library's interfaces name, as this Linux
// layer provides them. A reference is the absolute path text of an item (a symbolic link is
// its own item); names are UTF-16 records only where an interface hands them over as such.
#pragma once

#include "Base/BString.h"

#include <cstdint>

// A reference to a file-system item: its absolute path, "/"-separated.
struct FSRef {
    BString path;
};

// A file name in UTF-16 code units, at most 255 of them.
struct HFSUniStr255 {
    uint16_t length;
    uint16_t unicode[255];
};

// The catalog information the callback walk reports; only the node flags exist here.
enum { kFSNodeIsDirectoryMask = 0x0010 };
struct FSCatalogInfo {
    uint16_t nodeFlags;  // kFSNodeIsDirectoryMask for a folder
};

// File Manager statuses used by this layer.
enum {
    kFSStatusOk = 0,
    kFSStatusIOError = -36,
    kFSStatusNotFound = -43,  // no such file or folder
    kFSStatusNotAFolder = -1407,
    kFSStatusNoMoreItems = -1417,  // a folder iteration has ended
    kFSStatusAccessDenied = -5000
};
