// KorvuMoveSceneFiles: makes a scene file written away from the scene it came from name the
// files of that scene where they are, or copies them beside a gathered document. Owns nothing.
#pragma once

#include "rv_base/rv_writeerror.h"

#include <string>
#include <vector>

class QuroDoc;

// The folders of one scene's move, absolute: `from` holds the scene the text was written from
// (its relative names are read against it), `to` the scene written (its names are read against
// it from now on); `gather`, when set, is the gathered document's folder, which takes a copy of
// each file named.
struct KorvuSceneMove {
    const char* from = nullptr;
    const char* to = nullptr;
    const char* gather = nullptr;
};

// The one road for the names of a scene written to another folder (Save As, the owner's copy at
// save, an imported scene's first save, Gather Media). Each file `scene` names (images: texture,
// bump, reflection and transparency maps, the files of shader and face nodes; geometry and morph
// files, named by the rest of their lines) is found as the engine finds it from `from`; a
// content-root name (the colon form), a geometry name found below the figure engine's folder and
// a name that resolves the same from both folders are kept. Else a gathering copies the file into
// gather's image or geometry sub-folder, under a name the document has not used there, and names
// the copy relatively; any other move names the file relatively when it lies below `to`, else by
// its full path. A file found nowhere keeps its name and goes once into *missing (as named). A
// scene compressed with gzip is read and written back compressed. `scene` is replaced whole when
// a name changed. False, with *error (the failed call and its path), when the scene cannot be
// read, decompressed or written back; a file that cannot be copied keeps its name and is noted by
// the document.
bool KorvuMoveSceneFiles(QuroDoc* doc, const char* scene, const KorvuSceneMove& move,
                         std::vector<std::string>* missing, RV_WriteError* error);
