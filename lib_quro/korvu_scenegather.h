// KorvuGatherSceneFiles: makes a written scene file travel with a gathered document. Owns nothing.
#pragma once

#include <string>

class QuroDoc;

// Copies each image a scene text names (texture, bump, reflection and transparency maps, and the
// files of shader and face nodes) by an absolute or relative path into folder's image sub-folder,
// under a name the document has not used there, and names the copy relatively in the scene. A
// content-root name (the colon form) resolves on every install and is kept. `scene` is rewritten in
// place, and only when a name changed; a compressed scene is left as written. False, with *why,
// when the scene cannot be read or written back; a file that cannot be copied keeps its name.
bool KorvuGatherSceneFiles(QuroDoc* doc, const char* scene, const char* folder, std::string* why);
