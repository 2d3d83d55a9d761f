// QEQuenfelRi: the ray renderer's function interface as the render bridge calls it, one entry per
// request (the list forms for requests with token and value pairs). A bridge holds a table, by
// default the renderer's own; a test hands in a table that records instead. Holds nothing.
#pragma once

#include <cstdint>

struct QR_World;
struct QR_HostFuncs;
struct QR_shaderTree;

struct QEQuenfelRi {
    // ---- world ----
    void (*RiBegin)(QR_World** world, QR_HostFuncs* host);
    void (*RiEnd)(QR_World* world);
    char* (*RiDeclare)(QR_World* world, const char* name, const char* type);
    int (*RiCantContinue)(QR_World* world);
    // ---- frame options ----
    void (*RiFormat)(QR_World* world, int width, int height, float pixelAspect);
    void (*RiFrameAspectRatio)(QR_World* world, float ratio);
    void (*RiClipping)(QR_World* world, float nearClip, float farClip);
    void (*RiScreenWindow)(QR_World* world, float left, float right, float bottom, float top);
    void (*RiCropWindow)(QR_World* world, float xmin, float xmax, float ymin, float ymax);
    void (*RiProjectionV)(QR_World* world, const char* name, int n, char** tokens, void** values);
    void (*RiDepthOfField)(QR_World* world, float fstop, float focalLength, float focalDistance);
    void (*RiShutter)(QR_World* world, float open, float close);
    void (*RiPixelSamples)(QR_World* world, float xsamples, float ysamples);
    void (*RiPixelFilter)(QR_World* world, int id, float xwidth, float ywidth);
    void (*RiExposure)(QR_World* world, float gain, float gamma);
    void (*RiQuantize)(QR_World* world, const char* type, int one, int min, int max, float dither);
    void (*RiDisplayV)(QR_World* world, const char* name, const char* type, const char* mode, int n,
                       char** tokens, void** values);
    void (*RiOptionV)(QR_World* world, const char* name, int n, char** tokens, void** values);
    // ---- frame and world blocks ----
    void (*RiFrameBegin)(QR_World* world, int frame);
    int (*RiFrameEnd)(QR_World* world);
    void (*RiWorldBegin)(QR_World* world);
    int (*RiWorldEnd)(QR_World* world);
    void (*RiTransform)(QR_World* world, float m[4][4]);
    void (*RiMotionBeginV)(QR_World* world, int n, float* times);
    void (*RiMotionEnd)(QR_World* world);
    void (*RiObjectBegin)(QR_World* world);
    void (*RiObjectEnd)(QR_World* world);
    // ---- attributes, shaders, lights ----
    void (*RiAttributeBegin)(QR_World* world);
    void (*RiAttributeEnd)(QR_World* world);
    void (*RiAttributeV)(QR_World* world, const char* name, int n, char** tokens, void** values);
    void (*RiOrientation)(QR_World* world, const char* orientation);
    void (*RiSides)(QR_World* world, int sides);
    void (*RiShadingInterpolation)(QR_World* world, const char* type);
    void (*RiShadingRate)(QR_World* world, float rate);
    int (*RiLightSourceV)(QR_World* world, const char* name, int n, char** tokens, void** values);
    void (*RiSurfaceV)(QR_World* world, const char* name, int n, char** tokens, void** values);
    void (*RiSurfaceShader)(QR_World* world, QR_shaderTree* tree);
    void (*RiBackgroundShader)(QR_World* world, QR_shaderTree* tree);
    void (*RiAtmosphereShader)(QR_World* world, QR_shaderTree* tree);
    // ---- geometry ----
    void (*RiPolygonV)(QR_World* world, int nverts, int n, char** tokens, void** values);
    void (*RiSmoothPolygonV)(QR_World* world, int nverts, int n, char** tokens, void** values);
    int (*RiCurvesV)(QR_World* world, char* type, int ncurves, int* nvertices, char* wrap, int n,
                     char** tokens, void** values);
    // ---- render jobs ----
    void (*XmlInitTree)(QR_World* world, const char* name);
    void (*XmlFreeTree)(QR_World* world);
};

// The renderer's own entry points.
const QEQuenfelRi& QEQuenfelRendererRi();

// Token and value pairs gathered for one list-form request; values are pointers the caller keeps
// alive until the request returns.
struct QEQuenfelRiParams {
    enum { kMaxPairs = 16 };
    int n = 0;
    char* tokens[kMaxPairs] = {};
    void* values[kMaxPairs] = {};
    QEQuenfelRiParams& Add(const char* token, const void* value)
    {
        if (n < kMaxPairs) {
            tokens[n] = const_cast<char*>(token);
            values[n] = const_cast<void*>(value);
            ++n;
        }
        return *this;
    }
};
