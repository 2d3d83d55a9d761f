// MEScene: the mesh-engine scene, so far the part its materials read: the scene constructed last
// is the current one, and its background and foreground colours colour the display modes.
// Owns nothing yet.
#pragma once

#include "MEngine/source/MEMaterial.h"

class MEScene {
public:
    // Becomes the current scene.
    MEScene();
    // Stops being the current scene when it is.
    virtual ~MEScene();
    MEScene(const MEScene&) = delete;
    MEScene& operator=(const MEScene&) = delete;

    // The scene constructed last and not yet destroyed; null when none.
    static MEScene* CurrentScene() { return mCurrentScene; }

    MEMaterialColor4 mBackgroundColor;
    MEMaterialColor4 mForegroundColor;

private:
    static MEScene* mCurrentScene;  // borrows; one scene at a time, used on one thread
};
