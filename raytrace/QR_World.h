// QR_World: the whole state of one ray-renderer instance; every renderer request takes it first.
// QR_WorldState is the front-end state a render thread's clone copies (options, host table, stop
// flags, message ring, declarations, the render's random generator, per-thread globals); QR_World
// adds what the core owns or shares: the object and attribute lists, A-buffer, occlusion buffer,
// extra outputs, textures, bucket grid. A main world owns the lists; a clone owns only its
// per-thread buffers.
//
// One record, two namings: the core's `keepRendering` is `renderStarted`, its `stopRequested` is
// `fatalError` and its `fatalError` is `memoryExhausted` (a failed allocation sets both),
// `blurFactor` is `cocFactor`, `screenMove` is `screenMoveFactor`, `cropRect` is `cropPixels`,
// `occlusion` is `hzBuffer`, `buckets` is `bucketGrid`, `splitLock` is `bucketGridLock`,
// `bucketPixels` is `floatBucket`, `objectId` of a vertex is `surfaceTag`.
#pragma once

#include "raytrace/QR_ABuffer.h"
#include "raytrace/QR_Filters.h"
#include "raytrace/QR_Grid.h"
#include "raytrace/QR_Lights.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_SFMT.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_Types.h"

#include <atomic>
#include <cstdint>
#include <ctime>

struct QR_World;
struct QR_Bucket;
struct QR_CriticalRegion;
struct QR_ObjectList;
struct QR_AttributeList;
struct SMP_shaderComponent;
class CXML_Tree;
class QFITextureCache;
class QR_HierarchicalZBuffer;
class QR_OcclusionCache;
class QR_IrradianceCache;
class QRAX_Primitive;
class QRAX_Accelerator;

enum {
    QR_MESSAGE_RING_SIZE = 1024,
    QR_MAX_DECLARATIONS = 1024,
    QR_DECLARATION_NAME_SIZE = 32,  // 31 characters and the terminating zero
    QR_PATH_FIELD_SIZE = 1024,
    QR_MAX_TEXTURES = 1024,
    QR_EXTRA_OUTPUTS = 8,
    QR_EXTRA_OUTPUT_NAME_SIZE = 64,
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
    int (*syncShaders)(void* world);  // fills the shader component table instead of the renderer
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

// A view-volume plane in camera space: a point on it and its inward normal.
struct QR_Plane {
    QR_point3 P, N;
};

// An extra output (depth, normal, object id, ...) filled per bucket.
struct QR_ExtraOutput {
    char name[QR_EXTRA_OUTPUT_NAME_SIZE];
    void* buffer;  // owned: one element per bucket pixel; null when the slot is not in use
};

struct QR_WorldState : QR_Lights {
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
    bool translucency = false;                   // the built-in look turns its normal around while set
    QR_shaderTree* previewShaderTree = nullptr;  // borrowed
    float previewShadingRate = 0;                // micropolygon edge the RIB preview gives the root record
    float previewDisplacementBound = 0;          // object space, likewise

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
    int32_t motionSampleCount = 1;   // samples of the open motion block; 1 outside one
    int32_t motionSampleIndex = 0;   // sample the next transform request writes
    int32_t motionObjectSample = 0;  // samples given so far for the open object; 0 when none is open
    int32_t nextObjectId = 0;        // running object number of geometry requests
    int32_t lastObjectIndex = 0;     // object-array index of the object a geometry request opened last
    // This render's own generator: seeded with 1 when the world begins and again by the requests
    // and exports that want repeatable values; a clone carries a copy. Nothing built in draws
    // from it today (jitter and noise come from tables made once): it keeps the seeded sequence
    // the render interface promises to whatever draws next.
    QR_SFMT random{};

    // ---- RIB reader ----
    char ribWords[4][64] = {};  // the current line's first three words; the fourth from Display
    float ribVersion = 0;
    time_t startTime = 0;  // when reading began

    // ---- Per-frame state cleared by the option reset ----
    int32_t listGrowth = 0;        // growth step of the object array, in records
    int32_t renderAtFrameEnd = 0;  // 1: a frame block renders at its end, 0: at the world end
    float rayBias = 0;             // continuation rays start this far past the previous hit
    float shadowBias = 0;          // step between shadow-ray segments
    int32_t jitterSet = 0;
    float jitterIndexScale = 0;
    bool raytracedNodesOn = false;  // false while gather shades its own sample hits
    int32_t rayQueryMode = 0;       // 1 normally, 0 background shading, 2 ambient occlusion

    // ---- Camera and render drive ----
    QR_Plane frustrum[6]{};             // set at world begin
    QR_point3 cameraPosition{};         // world space, set at world begin; back-face culling reads it
    bool worldOpen = false;             // between a world begin and its world or frame end
    bool frameOpen = false;             // between a frame begin and its frame end
    int32_t ribBlocksOpen = 0;          // attribute and transform blocks the RIB opened in the world
    bool ribMotionOpen = false;         // the RIB is inside a motion block
    bool splitLimitReported = false;    // the frame said once that it left an object out
    int32_t bucketCount = 0;            // bucketsAcross x bucketsDown, set at world begin
    int32_t bucketIndex = 0;            // the bucket this world works on
    float progress = 0;                 // percent of the buckets done
    int32_t bucketOrigin[2] = {};       // pixels
    bool previewRender = false;         // material previews send every finished bucket on
    bool viewCulling = false;           // projection drops objects outside the view volume
    bool previewFromFile = false;       // QR_RiEnd keeps the texture pixmaps
    unsigned long availableMemory = 0;  // bytes, measured when the world began
    QR_pixMap frameBuffer{};            // pixels owned by the frame
    int32_t componentCount = 0;
    SMP_shaderComponent** componentTable = nullptr;  // owned by the main world's front end
    QR_point2* sampleNet = nullptr;                  // sampleNetSize^2 pairs, owned by the main world
    int32_t sampleNetSize = 0;
    uint32_t* motionNumbers = nullptr;  // motionNumberMask + 1 time codes, owned by the main world
    uint32_t motionNumberMask = 0;
    QR_FilterTable filterTable{};  // built once a frame; its weights are owned by the main world
    QR_OcclusionCache* occlusionCache = nullptr;    // owned by the main world for a frame; null without one
    QR_IrradianceCache* irradianceCache = nullptr;  // likewise
    QR_bounds3 cacheBounds{};                       // what both caches cover, for the grids' own caches
    bool gridCaches = false;                        // QR_render_gridCaches, for the frame
    QRAX_Primitive** primitives = nullptr;          // primitiveCount, owned by the main world for a frame
    int32_t primitiveCount = 0;
    QRAX_Accelerator* accelerator = nullptr;  // owned by the main world for a frame; null without one

    // ---- Per-thread state: every render thread has its own ----
    QR_PrivateGlobals privateGlobals{};
};

struct QR_World : QR_WorldState {
    // An empty main world with its (empty) object and attribute lists.
    QR_World();
    // A render thread's clone of `parent`: copies the front-end state, shares the lists, bucket
    // grid and textures, and makes its own A-buffer, occlusion buffer, extra-output buffers,
    // texture cache with private mip maps, and float bucket.
    QR_World(QR_World* parent, const int& threadIndex);
    QR_World(const QR_World&) = delete;
    QR_World& operator=(const QR_World&) = delete;
    // A clone frees what it made; a main world frees its lists and buffers. Either points the
    // token globals away from its declaration table.
    virtual ~QR_World();

    bool isClone = false;
    QR_AttributeList* attributes = nullptr;  // owned by the main world, shared by clones
    QR_ObjectList* objects = nullptr;        // owned by the main world, shared by clones
    ::aBuffer aBuffer{};
    QR_HierarchicalZBuffer* hzBuffer = nullptr;  // owned; null when occlusion culling is off
    QR_ExtraOutput extraOutputs[QR_EXTRA_OUTPUTS]{};
    int32_t textureCount = 0;
    QR_pixMap* texturePixMaps[QR_MAX_TEXTURES] = {};  // a clone owns its private mip-map records
    char* textureNames[QR_MAX_TEXTURES] = {};         // owned by the main world
    QFITextureCache* textureCache = nullptr;          // owned
    CXML_Tree* xmlJob = nullptr;                      // the open render job; null in a clone
    QR_Bucket** bucketGrid = nullptr;                 // shared by clones
    int32_t bucketGridSlots = 0;                      // of bucketGrid, the bucket count it was made for
    QR_CriticalRegion* bucketGridLock = nullptr;      // shared by clones
    std::atomic<int32_t>* nextBucket = nullptr;       // bucket counter of the render, shared by clones
    int32_t threadIndex = 0;                          // 0 in the main world

    // A test's view into the frame's ray set-up, on this world only; null in a render.
    struct RaySetUpProbe {
        virtual ~RaySetUpProbe() = default;
        // Before ray primitive n is stored; may throw std::bad_alloc as a failed allocation would.
        virtual void BeforePrimitive(int) {}
        virtual void PrimitiveDeleted(int) {}
        // True: the kd-tree's build answers that it failed.
        virtual bool KdTreeBuildFails() { return false; }
    };
    RaySetUpProbe* raySetUpProbe = nullptr;  // borrowed

    // Bytes of one element of extra output `slot`.
    static int ExtraOutputElementSize(int slot) { return slot == 0 || slot == 2 ? 4 : slot == 4 ? 8 : 12; }
};
