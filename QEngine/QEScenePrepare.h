// QEScenePrepare: the prepare callback that a scene installs in its mesh-engine scene, with the
// scene as user data; it brings the mesh-engine scene's colours, flags, current object, depth cue
// and aspect up to date from the scene and the engine-wide state before every draw.
#pragma once

class MEScene;

// -1 for a null scene or user data (a QEScene*), else 0.
int meScenePrepareProc(MEScene* scene, void* userData);
