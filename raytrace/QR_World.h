// QR_World: the whole state of one ray-renderer instance; every renderer request takes it first.
// It owns its message ring and declaration table by value; the host table only borrows callbacks.
//
// Groups, in order: the option record (defaults set by QR_RiInitOptions), the host callback
// table, the stop flags, the message ring, the declaration table, the front-end state and the
// per-frame state the option reset clears. Later parts of the renderer add the core's fields.
#pragma once

#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_Types.h"

#include <cstdint>

struct QR_World;

enum {
    QR_MESSAGE_RING_SIZE = 1024,
    QR_MAX_DECLARATIONS = 1024,
    QR_DECLARATION_NAME_SIZE = 32,  // 31 characters and the terminating zero
    QR_PATH_FIELD_SIZE = 1024,
};

// Type codes of a declared parameter; an unrecognised declaration type leaves QR_TYPE_UNKNOWN,
// which readers treat as float.
enum : uint8_t {
    QR_TYPE_FLOAT = 0,
    QR_TYPE_POINT = 1,
    QR_TYPE_COLOR = 2,
    QR_TYPE_STRING = 3,
    QR_TYPE_UNKNOWN = 255,
};

struct QR_Declaration {
    char name[QR_DECLARATION_NAME_SIZE];
    uint8_t type;
};

// The twenty callback slots through which the renderer reaches its host. Every slot is optional.
struct QR_HostFuncs {
    int (*bucketDraw)(void* world);  // a finished bucket is in the frame buffer
    void* bucketDrawData;
    int (*textureIndex)(void* world, char* name);  // -1: no such texture
    int (*imageLoaded)(void* world, void* image, char* path);
    void* spareHook;
    void (*message)(char* text);  // severe messages raised during a render
    void (*ribProgress)(int percent);
    void (*syncShaders)(QR_World* world);  // fills the shader component table instead of the renderer
    void* syncShadersData;
    void* lightHook;
    int (*progress)(float fraction);  // non-zero asks the renderer to stop
    float (*movieFPS)();
    bool (*illuminance)(void* data);
    void* illuminanceData;
    bool (*rayTrace)(void* world, int kind, QR_point3* origin, QR_point3* direction, QR_point3* point,
                     QR_rgbColor* first, QR_rgbColor* second, void* data);
    void* rayTraceData;
    void* (*mipCacheFile)(void* world, const char* name, char* cacheName, const float& value, void* data);
    void* mipCacheFileData;
    bool (*textureSample)(void* texture, const double& s, const double& t, const double& ds, const double& dt,
                          float& r, float& g, float& b);
    bool (*textureRelease)(void* texture);
};

// A user pixel filter: the weight at offset (x, y) in pixels for the filter widths.
using QR_FilterFunction = float (*)(float x, float y, float xwidth, float ywidth);

struct QR_World {
    QR_World() = default;
    QR_World(const QR_World&) = delete;
    QR_World& operator=(const QR_World&) = delete;
    // Points the token globals away from this world's declaration table.
    virtual ~QR_World();

    // ---- Option record (table order) ----
    float pixelVariance = 0;
    QR_point2 samplingRate{};       // samples per pixel in x and y
    QR_point2 samplingRateStep{};   // 1 / samples
    QR_point2 samplingRateInset{};  // half a step
    int32_t filter = 0;
    QR_FilterFunction filterFunction = nullptr;
    QR_point2 filterWidth{};  // pixels
    struct {
        float gain, gamma;
    } exposure{};
    QR_shaderTree imager{}, backGround{}, atmosphere{};
    QR_colorQ colorQuantizer{};
    QR_colorQ depthQuantizer{};
    int32_t displayType = 0;    // 1 frame buffer, 2 file
    int32_t displayFormat = 0;  // 1 default file format, 2 TIFF
    char displayName[QR_PATH_FIELD_SIZE] = {};
    int32_t displayMode = 0;  // 1 colour, 2 depth, 4 colour and depth
    QR_point2 bucketSize{};   // pixels
    QR_point2 origBucketSize{};
    QR_point2 minBucketSize{};
    QR_point2 maxBucketSize{};
    int32_t bucketsAcross = 0, bucketsDown = 0, bucketsTotal = 0;
    QR_point2 rasterResolution{};  // pixels
    float pixelAspectRatio = 0;
    QR_Rect cropWindow{};  // 0..1 of the image
    QR_Rect cropPixels{};  // raster pixels, derived at frame end
    float frameAspectRatio = 0;
    QR_Rect screenWindow{};  // left, bottom, right, top
    int32_t projection = 0;  // 1 perspective, 2 orthographic
    QR_Transform worldToCamera{}, cameraToWorld{}, cameraToScreen{}, screenToCamera{}, worldToScreen{},
        screenToWorld{};
    float nearClipping = 0, farClipping = 0;  // camera-space depths
    float fStop = 0, focalLength = 0, focalDistance = 0;
    float shutterOpen = 0, shutterClose = 0;  // 0..1
    float fov = 0;                            // degrees
    QR_Rect rasterBounds{};
    float rasterScale = 0, xOffset = 0, yOffset = 0;
    int32_t colorSampleCount = 0;
    float* colorSampleToRGB = nullptr;  // owned
    float* rgbToColorSample = nullptr;  // owned
    float relativeDetail = 0;
    float eyeSplit = 0;
    int32_t hider = 0;
    int32_t gridSize = 0;  // micropolygons per diced grid
    int32_t sides = 1;     // 1 one-sided, 2 two-sided; set when the world begins, not by the reset
    bool diceBinary = false;
    bool allowAutoSizeBucket = false;
    float bucketResizePct = 0;
    uint32_t memAvailMinimum = 0;  // bytes; 0 disables the memory check
    bool shadowOnlyRender = false;
    bool giOnlyRender = false;
    int32_t maxRayDepth = 0;
    bool allowDisplacement = false;
    bool addOutlines = false;
    float minBrushSize = 0, maxBrushSize = 0, brushVarianceScale = 0, brushJitter = 0;
    uint8_t brushColor[3] = {};  // red, green, blue
    int32_t rayAccelerator = 0;  // 0 none, 1 voxel grid, 2 bounding-volume hierarchy, 3 kd-tree
    float maxAOError = 0;
    float minIrradianceSampleSize = 0, maxIrradianceSampleSize = 0;
    float maxError = 0;
    int32_t giMaxDepth = 0, giSamples = 0;
    float giStrength = 0;
    int32_t isPrepass = 0;
    char irradianceCacheFile[QR_PATH_FIELD_SIZE] = {};
    bool occlusionCulling = false;
    int32_t numThreads = 0;  // at most 32
    bool floatOutput = false;
    int32_t toneMapper = 0;
    float toneGain = 0, toneExposure = 0;
    int32_t frameNumber = 0;
    bool superSampleRays = false;
    bool rayGeometryFlag = false;
    QR_shaderTree* previewShaderTree = nullptr;  // borrowed

    // ---- Host callbacks: the world's own copy, read at the moment of use ----
    QR_HostFuncs host{};

    // ---- Stop flags and locking ----
    bool settingsLocked = false;   // the host keeps its resolution, sampling and display over resets
    bool fatalError = false;       // a severe message was reported
    bool memoryExhausted = false;  // memory ran short

    // ---- Message ring: codes and severities of the last 1,024 messages ----
    int32_t errorCodes[QR_MESSAGE_RING_SIZE] = {};
    int32_t errorSeverities[QR_MESSAGE_RING_SIZE] = {};
    int32_t errorRingNext = 0;  // slot of the next message

    // ---- Declaration table ----
    QR_Declaration declarations[QR_MAX_DECLARATIONS] = {};
    int32_t declarationCount = 0;

    // ---- Front-end state ----
    int32_t currentAttribute = 0;
    bool attributePending = false;
    QR_point3 translationSum{};
    int32_t motionSampleCount = 1;  // samples of the open motion block; 1 outside one
    int32_t motionSampleIndex = 0;  // sample the next transform request writes
    int32_t motionObjectSample = 0;

    // ---- Per-frame state cleared by the option reset ----
    int32_t listGrowth = 0;        // growth step of the object and attribute arrays, in records
    int32_t renderAtFrameEnd = 0;  // 1: a frame block renders at its end, 0: at the world end
    float rayBias = 0;             // continuation rays start this far past the previous hit
    float shadowBias = 0;          // step between shadow-ray segments
    int32_t jitterSet = 0;
    float jitterIndexScale = 0;
    bool raytracedNodesOn = false;  // false while gather shades its own sample hits
    int32_t rayQueryMode = 0;       // 1 normally, 0 background shading, 2 ambient occlusion
};
