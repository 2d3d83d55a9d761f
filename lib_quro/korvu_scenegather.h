// KorvuGatherSceneFiles: makes a written scene file travel with a gathered document. Owns nothing.
#pragma once

#include "rv_base/rv_writeerror.h"

class QuroDoc;

// Copies each file a scene text names that the gathered document needs, by an absolute path or an
// image's relative one, beside it: images (texture, bump, reflection and transparency maps, the
// files of shader and face nodes) into folder's image sub-folder, geometry and morph files into its
// geometry sub-folder, under a name the document has not used there, and names the copy
// relatively in the scene. A content-root name (the colon form) and a geometry name relative to
// the figure engine's folder resolve on every install and are kept. `scene` is read, its names
// gathered and, when one changed, replaced whole; a compressed scene is left as written. False,
// with *error (the failed call and its path), when the scene cannot be read or written back; a
// file that cannot be copied keeps its name and is noted by the document.
bool KorvuGatherSceneFiles(QuroDoc* doc, const char* scene, const char* folder, RV_WriteError* error);
