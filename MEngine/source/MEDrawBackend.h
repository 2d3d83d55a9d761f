// MEDrawBackend: the drawing layer a mesh-engine scene hands itself to. The scene only draws
// through it and reads its settings; the program's drawing layer derives and attaches one.
#pragma once

class MEScene;

// The back end's settings the scene reads.
struct MEDrawBackendSettings {
    unsigned char mShadersOn = 0;  // non-zero when the back end draws with shaders
};

class MEDrawBackend {
public:
    virtual ~MEDrawBackend() = default;
    // Draws the scene with the 4x4 matrix (row vectors) it was given.
    virtual void DrawScene(MEScene* scene, float (*m)[4]) = 0;
    virtual MEDrawBackendSettings& Settings() = 0;
};
