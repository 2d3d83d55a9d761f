// The content library window's own message codes, sent between its layers, its folder view and its
// command server; the window's answers to each are in librarywnd.cpp and librarylayer.cpp.
#pragma once

constexpr int kLibraryPathBarMsg = 9301;     // the folder shown changed: "path"
constexpr int kLibraryParentMsg = 9302;      // up to the parent folder
constexpr int kLibraryZoomOutMsg = 9303;     // smaller cells
constexpr int kLibraryZoomInMsg = 9304;      // larger cells
constexpr int kLibraryPlaySoundMsg = 9305;   // preview an item's sound
constexpr int kLibraryDeleteItemMsg = 9306;  // ask, then delete an item
constexpr int kLibraryNewFolderMsg = 9307;   // ask for a name, then make a folder
