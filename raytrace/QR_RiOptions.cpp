/*
 * Turns named option groups with token/value lists into writes on the world's fields, and refills
 * those fields with defaults at a reset. A request with loose arguments is packed into arrays
 * first and then takes the same route as an array request: the group name picks a handler, the
 * handler compares option names, and small converters fit the value to its field. Values arrive as
 * untyped pointers, so the option name alone decides whether an int, a float, a pair or a string
 * is read. A reset overwrites earlier requests, so options must follow it to last.
 */
#include "raytrace/QR_RiOptions.h"

#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_RiTokens.h"
#include "raytrace/QR_World.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int kMaxThreads = 32;

// A boolean option is given as an int; its lowest byte decides.
bool LowByte(const void* value)
{
    // The mask drops the upper bytes: 256 reads as false, 1 and 257 as true.
    return (*static_cast<const int32_t*>(value) & 0xFF) != 0;
}

float Float(const void* value)
{
    return *static_cast<const float*>(value);
}

int32_t Int(const void* value)
{
    return *static_cast<const int32_t*>(value);
}

// Truncates towards zero into *out, held within int's range; NaN leaves *out unchanged.
void TruncateInto(float value, int32_t* out)
{
    if (std::isnan(value)) {
        return;
    }
    // As a float the literal rounds up to 2147483648, the first value past int32_t. What passes
    // both range tests can therefore be cast with a defined result, such as -3.9 to -3.
    if (value >= 2147483647.0f) {
        *out = INT32_MAX;
    } else if (value <= -2147483648.0f) {
        *out = INT32_MIN;
    } else {
        *out = static_cast<int32_t>(value);
    }
}

uint8_t ColorByte(float component)
{
    float scaled = component * 255.0f;
    // The negated test catches NaN along with zero and negative components.
    if (!(scaled > 0.0f)) {
        return 0;
    }
    // The upper limit is tested before the cast, because converting a float outside uint8_t's
    // range is undefined. A component of 0.5 scales to 127.5 and is stored as 127.
    return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

uint32_t MemoryMinimum(float value)
{
    if (!(value > 0.0f)) {
        return 0;  // negative or NaN
    }
    // 4294967296 is 2 to the 32nd, exact as a float and the first value that no longer fits
    // uint32_t.
    if (value >= 4294967296.0f) {
        return UINT32_MAX;
    }
    return static_cast<uint32_t>(value);
}

void SetPair(const void* value, QR_point2* a, QR_point2* b)
{
    // The value must point to two consecutive ints, x then y, which are stored as floats.
    const auto* pair = static_cast<const int32_t*>(value);
    a->x = static_cast<float>(pair[0]);
    a->y = static_cast<float>(pair[1]);
    if (b != nullptr) {
        *b = *a;
    }
}

// Sets *field from the float value of `option` when the list has one.
void SetFloatIfGiven(const char* option, int n, char** tokens, void** values, float* field)
{
    // A missing token leaves the field as it was, so a default written just before the call
    // stands.
    if (void* value = QR_parse_getParmFromToken(option, n, tokens, values)) {
        *field = Float(value);
    }
}

bool Is(const char* a, const char* b)
{
    // The match is exact and case-sensitive: "gridsize" is recognised, "gridSize" is not.
    return strcmp(a, b) == 0;
}

// ---- The groups that read only the option named by the first token ----

void Settings(QR_World* w, const char* option, void* value)
{
    if (Is(option, "allowDisplacement")) {
        w->allowDisplacement = LowByte(value);
    } else if (Is(option, "addOutlines")) {
        w->addOutlines = LowByte(value);
    } else if (Is(option, "shadowOnlyRender")) {
        w->shadowOnlyRender = LowByte(value);
    } else if (Is(option, "giOnlyRender")) {
        w->giOnlyRender = LowByte(value);
    } else if (Is(option, "allowAutoSizeBucket")) {
        w->allowAutoSizeBucket = LowByte(value);
    } else if (Is(option, "memAvailMinimum")) {
        // The amount is read as a float and loses its fraction, unlike the int switches around it.
        w->memAvailMinimum = MemoryMinimum(Float(value));
    } else if (Is(option, "bucketSizePct")) {
        // The option's name differs from its field: "bucketSizePct" writes bucketResizePct.
        w->bucketResizePct = Float(value);
    } else if (Is(option, "superSampleRays")) {
        w->superSampleRays = LowByte(value);
    } else if (Is(option, "occlusionCulling")) {
        w->occlusionCulling = LowByte(value);
    } else if (Is(option, "numThreads")) {
        int32_t threads = Int(value);
        // A request for 64 threads is stored as 32, one for 8 as 8.
        w->numThreads = threads > kMaxThreads ? kMaxThreads : threads;
    }
}

void Limits(QR_World* w, const char* option, void* value)
{
    if (Is(option, "bucketsize")) {
        // Both fields take the same pair, so a new bucket size also replaces the remembered
        // original.
        SetPair(value, &w->bucketSize, &w->origBucketSize);
    } else if (Is(option, "minbucketsize")) {
        SetPair(value, &w->minBucketSize, nullptr);
    } else if (Is(option, "maxbucketsize")) {
        SetPair(value, &w->maxBucketSize, nullptr);
    } else if (Is(option, "gridsize")) {
        // The grid size comes as a float: 200.7 becomes 200, and NaN keeps the size already set.
        TruncateInto(Float(value), &w->gridSize);
        // Every grid must fit the bump pass's scratch vertices.
        if (w->gridSize > QR_MAX_GRID_VERTICES) {
            w->gridSize = QR_MAX_GRID_VERTICES;
            QR_RiErrorPrint(w, kRiRange, kRiWarning, "Maximum gridsize exceeded. Clamping value.");
        }
    } else if (Is(option, "maxraydepth")) {
        // Read as an int, while "gridsize" is read as a float; the caller must supply the matching
        // type.
        w->maxRayDepth = Int(value);
    }
}

void Irradiance(QR_World* w, const char* option, void* value)
{
    if (Is(option, "maxAOError")) {
        float error = Float(value);
        // Errors under 0.01, negative ones included, become exactly 0: 0.005 gives 0, 0.02 stays.
        w->maxAOError = error < 0.01f ? 0.0f : error;
    } else if (Is(option, "maxError")) {
        float error = Float(value);
        w->maxError = error < 0.01f ? 0.0f : error;
    } else if (Is(option, "minSize")) {
        w->minIrradianceSampleSize = Float(value);
    } else if (Is(option, "maxSize")) {
        w->maxIrradianceSampleSize = Float(value);
    } else if (Is(option, "nSamples")) {
        TruncateInto(Float(value), &w->giSamples);
    } else if (Is(option, "depth")) {
        TruncateInto(Float(value), &w->giMaxDepth);
    } else if (Is(option, "strength")) {
        w->giStrength = Float(value);
    } else if (Is(option, "prepass")) {
        // Kept as the whole int, not reduced to its lowest byte as the switches in Settings are.
        w->isPrepass = Int(value);
    } else if (Is(option, "cachefile")) {
        const char* file = static_cast<const char*>(value);
        // The value is the string itself. One byte is held back for the terminator, so a longer
        // path is cut to QR_PATH_FIELD_SIZE - 1 characters.
        size_t length = strnlen(file, QR_PATH_FIELD_SIZE - 1);
        memcpy(w->irradianceCacheFile, file, length);
        w->irradianceCacheFile[length] = 0;
    }
}

void RayAccelerator(QR_World* w, const char* kind)
{
    // Cleared first, so that a recognised kind returns with the flag off.
    w->rayGeometryFlag = false;
    static const char* const kKinds[] = {"none", "voxel", "hbvo", "kdtree"};
    for (int i = 0; i < 4; ++i) {
        if (Is(kind, kKinds[i])) {
            // The position in kKinds is the stored number, "hbvo" being 2, so reordering the table
            // would change what each name selects.
            w->rayAccelerator = i;
            return;
        }
    }
    // An unrecognised kind selects the same number as "none"; only rayGeometryFlag tells the two
    // apart.
    w->rayAccelerator = 0;
    w->rayGeometryFlag = true;
}

void ResetTransform(QR_Transform* t)
{
    // Both matrices become the identity although one sample is declared, so no old second matrix
    // stays behind.
    t->samples = 1;
    memcpy(t->matrices[0], QR_IdentityMatrix, sizeof QR_IdentityMatrix);
    memcpy(t->matrices[1], QR_IdentityMatrix, sizeof QR_IdentityMatrix);
}

void EmptyShader(QR_shaderTree* tree)
{
    tree->numNodes = 0;
    tree->nodes = nullptr;
}

}  // namespace

void QR_RiOptionV(QR_World* world, const char* name, int n, char** tokens, void** values)
{
    if (world == nullptr || name == nullptr) {
        return;
    }
    using Group = void (*)(QR_World*, const char*, void*);
    // Stays null for the groups handled further down and for unknown names.
    Group firstTokenGroup = nullptr;
    if (Is(name, "settings")) {
        firstTokenGroup = Settings;
    } else if (Is(name, "limits")) {
        firstTokenGroup = Limits;
    } else if (Is(name, "irradiance")) {
        firstTokenGroup = Irradiance;
    }
    // The first-token groups and the accelerator change nothing for an empty list.
    bool haveFirst = n > 0 && tokens != nullptr && tokens[0] != nullptr;
    if (firstTokenGroup != nullptr) {
        if (haveFirst) {
            // The value is searched by the first token's name. With "gridsize" followed by
            // "maxraydepth", only the grid size changes.
            void* value = QR_parse_getParmFromToken(tokens[0], n, tokens, values);
            if (value != nullptr) {
                firstTokenGroup(world, tokens[0], value);
            }
        }
        return;
    }
    if (Is(name, "rayaccelerator")) {
        if (haveFirst) {
            // The kind is the token itself; the value paired with it is not looked at.
            RayAccelerator(world, tokens[0]);
        }
        return;
    }
    if (Is(name, "tonemapper")) {
        // Each tone option is looked up on its own, in any order, and those not given keep their
        // present values.
        if (void* v = QR_parse_getParmFromToken("type", n, tokens, values)) {
            world->toneMapper = Int(v);
        }
        SetFloatIfGiven("gain", n, tokens, values, &world->toneGain);
        SetFloatIfGiven("exposure", n, tokens, values, &world->toneExposure);
        return;
    }
    if (Is(name, "outlines")) {
        // Naming this group turns outlines on even with an empty list. The brush defaults are
        // restored before the lookups, so sizes or colours from an earlier request do not carry
        // over.
        world->addOutlines = true;
        world->minBrushSize = 2;
        world->maxBrushSize = 6;
        world->brushVarianceScale = 8;
        world->brushJitter = 0.5f;
        memset(world->brushColor, 0, sizeof world->brushColor);
        SetFloatIfGiven("minsize", n, tokens, values, &world->minBrushSize);
        SetFloatIfGiven("maxsize", n, tokens, values, &world->maxBrushSize);
        SetFloatIfGiven("variancescale", n, tokens, values, &world->brushVarianceScale);
        SetFloatIfGiven("jitter", n, tokens, values, &world->brushJitter);
        if (void* v = QR_parse_getParmFromToken("color", n, tokens, values)) {
            // The colour must supply three floats; each is converted separately, so 1, 0.5, 0
            // becomes 255, 127, 0.
            const auto* rgb = static_cast<const float*>(v);
            for (int i = 0; i < 3; ++i) {
                world->brushColor[i] = ColorByte(rgb[i]);
            }
        }
    }
}

void QR_RiOption(QR_World* world, const char* name, ...)
{
    va_list args;
    va_start(args, name);
    QR_RiForwardPairs(world, args, [&](int n, char** tokens, void** values) {
        QR_RiOptionV(world, name, n, tokens, values);
    });
    va_end(args);
}

void QR_RiInitOptions(QR_World* world, int frame)
{
    if (world == nullptr) {
        return;
    }
    QR_World& w = *world;
    // Only this block respects the lock; everything below it is reset on each call.
    if (!w.settingsLocked) {
        w.previewShaderTree = nullptr;
        w.samplingRate = {3, 3};
        // The step is about 1/3 for the rate of 3, and the inset about half a step, so the three
        // settings belong together.
        w.samplingRateStep = {0.333f, 0.333f};
        w.samplingRateInset = {0.166f, 0.166f};
        w.displayType = 1;
        w.displayMode = 1;
        w.bucketsAcross = 10;
        w.bucketsDown = 8;
        // The product of the two counts above, 10 * 8; change them together.
        w.bucketsTotal = 80;
        w.rasterResolution = {640, 480};
    }
    w.filter = 5;
    w.filterWidth = {2, 2};
    w.exposure.gain = 1;
    w.exposure.gamma = 1;
    EmptyShader(&w.imager);
    EmptyShader(&w.backGround);
    EmptyShader(&w.atmosphere);
    w.colorQuantizer = {255, 0, 255, 0};
    w.depthQuantizer = {0, 0, 0, 0};
    snprintf(w.displayName, sizeof w.displayName, "%s", "Untitled");
    w.bucketSize = {32, 32};
    w.origBucketSize = {32, 32};
    w.minBucketSize = {4, 4};
    w.maxBucketSize = {128, 128};
    w.pixelAspectRatio = 1;
    w.cropWindow = {0, 0, 1, 1};
    w.frameAspectRatio = 1.3333f;
    w.screenWindow = {-1, -0.666f, 1, 0.666f};
    w.projection = 1;
    // All six start as the identity, so none keeps a matrix from an earlier camera.
    for (QR_Transform* t : {&w.worldToCamera, &w.cameraToWorld, &w.cameraToScreen, &w.screenToCamera,
                            &w.worldToScreen, &w.screenToWorld}) {
        ResetTransform(t);
    }
    w.nearClipping = 1;
    w.farClipping = 100000;
    w.fStop = 100000;
    w.focalLength = 1;
    w.focalDistance = 1;
    w.shutterOpen = 0;
    w.shutterClose = 1;
    w.fov = 60;
    // These bounds and the offsets below describe a 320 by 240 raster, with 160 and 120 as its
    // half sides, not the 640 by 480 resolution above. The world begin request sets bounds and
    // scale anew.
    w.rasterBounds = {0, 0, 320, 240};
    w.rasterScale = 120;
    w.xOffset = 160;
    w.yOffset = 120;
    w.eyeSplit = 10;
    w.gridSize = 256;
    w.diceBinary = false;
    w.allowAutoSizeBucket = false;
    w.bucketResizePct = 0.375f;
    w.memAvailMinimum = 33554432;
    w.shadowOnlyRender = false;
    w.giOnlyRender = false;
    w.maxRayDepth = 4;
    w.allowDisplacement = true;
    w.addOutlines = false;
    // The index of "hbvo" in RayAccelerator's table; rayGeometryFlag is cleared below to match a
    // recognised kind.
    w.rayAccelerator = 2;
    w.maxAOError = 0;
    w.minIrradianceSampleSize = 1.5f;
    w.maxIrradianceSampleSize = 15;
    w.maxError = 0.8f;
    w.giMaxDepth = 0;
    w.giSamples = 0;
    w.giStrength = 0;
    w.isPrepass = 0;
    w.irradianceCacheFile[0] = 0;
    w.occlusionCulling = true;
    w.numThreads = 1;
    w.floatOutput = false;
    w.toneMapper = 0;
    w.toneGain = 0;
    w.toneExposure = 0;
    w.frameNumber = frame;
    w.superSampleRays = true;
    w.rayGeometryFlag = false;

    // Front-end state
    w.currentAttribute = 0;
    w.attributePending = false;
    w.translationSum = {0, 0, 0};
    w.motionSampleCount = 1;
    w.motionSampleIndex = 0;
    // Zero means no object is waiting for further motion samples, so the next patch mesh opens a
    // new one.
    w.motionObjectSample = 0;
    w.fatalError = false;
    w.memoryExhausted = false;

    // Per-frame state of the render drive, the message ring, the core and the shading operations
    w.errorRingNext = 0;
    w.listGrowth = 32768;
    // With 1 the render is left to the frame end; the world end request renders only when this is
    // 0.
    w.renderAtFrameEnd = 1;
    w.rayBias = 0.6f;
    w.shadowBias = 0.03f;
    w.jitterSet = 1;
    w.jitterIndexScale = 2.0f;
    w.raytracedNodesOn = true;
    w.rayQueryMode = 1;
    w.translucency = false;
    w.privateGlobals.rayDifferentialsSet = 0;  // soft shadows leave it set for the rays after them
}
