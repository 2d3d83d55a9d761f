#include "raytrace/QR_RiFrame.h"

#include "QFImage/QFITextureCache.h"
#include "raytrace/QRAX_HBVO.h"
#include "raytrace/QRAX_KdTree.h"
#include "raytrace/QRAX_VoxelScene.h"
#include "raytrace/QR_Buckets.h"
#include "raytrace/QR_Displace.h"
#include "raytrace/QR_EventLoop.h"
#include "raytrace/QR_Filters.h"
#include "raytrace/QR_HierarchicalZBuffer.h"
#include "raytrace/QR_IrradianceCache.h"
#include "raytrace/QR_Lens.h"
#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_OcclusionCache.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_QRAX_Objects.h"
#include "raytrace/QR_RenderJob.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiCamera.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_RiOptions.h"
#include "raytrace/QR_Sampling.h"
#include "raytrace/QR_ShaderOwnership.h"
#include "raytrace/QR_World.h"
#include "rv_base/rv_replacingfile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

// Runs work on a thread of its own and waits for it. The frame's set-up and teardown touch nothing
// the calling thread holds or the host sees, and run before or after every render thread, so
// moving them leaves the calling thread free but for serving the render. The work's exception
// reaches the caller; without a thread to spare, the work runs here.
template <typename Work>
auto Aside(Work work) -> decltype(work())
{
    using Result = decltype(work());
    std::exception_ptr failure;
    Result result{};
    try {
        std::thread worker([&] {
            try {
                result = work();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        worker.join();
    } catch (const std::system_error&) {
        return work();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return result;
}

// The largest image side, in pixels: the A-buffer's own limit, and small enough that the bucket
// counts and the frame buffer's row bytes stay inside an int.
constexpr float kMaxResolution = 32768.0f;

// ceil(resolution / size) for a positive quotient, else 0. The resolution is whole and at most
// kMaxResolution, so a size below one pixel gives no bucket rather than an overflowing count.
int32_t BucketsAlong(float resolution, float size)
{
    if (!(size >= 1.0f) || !(resolution > 0)) {
        return 0;
    }
    const float q = resolution / size;
    const auto whole = static_cast<int32_t>(q);
    return static_cast<float>(whole) == q ? whole : whole + 1;
}

QR_point3 Unit(QR_point3 v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0 ? QR_point3{v.x / length, v.y / length, v.z / length} : QR_point3{0, 0, 0};
}

bool DepthRender(const QR_World* world)
{
    return world->displayMode == 2;
}

// The first bucket's place: origin at the raster bounds' corner, the A-buffer window around it.
void FirstBucket(QR_World* world)
{
    world->bucketOrigin[0] = static_cast<int32_t>(world->rasterBounds.xmin);
    world->bucketOrigin[1] = static_cast<int32_t>(world->rasterBounds.ymin);
    world->bucketIndex = 0;
    const float x = static_cast<float>(world->bucketOrigin[0]),
                y = static_cast<float>(world->bucketOrigin[1]);
    const QR_point2 fw = world->filterWidth, bs = world->bucketSize;
    world->aBuffer.bucketRect = {x - fw.x, y - fw.y, x + bs.x + fw.x, y + bs.y + fw.y};
}

// Writes a depth (or colour and depth) frame to a file display in the raster image format, which
// replaces an older file of the name only once whole. False when the file cannot be made or
// written (told as every writer tells it, code 2); an older file then stays as it was.
bool WriteDepthFile(QR_World* world)
{
    QR_pixMap& fb = world->frameBuffer;
    if (fb.bounds.xmax - fb.bounds.xmin == 0 || fb.bounds.ymax - fb.bounds.ymin == 0) {
        return true;
    }
    RV_ReplacingFile replacing(world->displayName);
    RV_WriteError error = replacing.Error();
    FILE* file = replacing.IsMade() ? QR_platform_fopen(replacing.TempPath(), "wb") : nullptr;
    if (file == nullptr && replacing.IsMade())
        error.Take("open", replacing.WrittenPath());
    if (file != nullptr) {
        std::memcpy(fb.worldToLocal, world->worldToCamera.matrices[0], sizeof fb.worldToLocal);
        std::memcpy(fb.localToParam, world->cameraToScreen.matrices[0], sizeof fb.localToParam);
        QR_pixMap_write(&fb, file);
        RV_CloseWrittenStream(file, replacing.WrittenPath(), &error);
        if (!error.IsSet() && !replacing.Commit())
            error = replacing.Error();
    }
    if (error.IsSet()) {
        // Told as every writer tells it; the older file of the name stays (unless only the
        // folder's sync after the rename failed).
        const std::string text = error.Message(world->displayName, RV_WriteError::kOutputNotWritten);
        QR_RiErrorPrint(world, kRiFileOrStream, kRiError, text.c_str());
        return false;
    }
    return true;
}

// A frame that memory ran short for: "Out of Memory", the stop flags set, 2.
// A render that saved nothing fails with 1, as one whose file could not be written: its display
// was told not to be written before the render began.
int SavedResult(const QR_World* world, int result)
{
    return result == 0 && QR_DisplaySaved(world) == QR_DisplaySaves::kNothing ? 1 : result;
}

int OutOfMemory(QR_World* world)
{
    QR_RiErrorPrint(world, kRiFault, kRiSevere, "Out of Memory");
    world->memoryExhausted = true;
    return 2;
}

void ReleaseObjects(QR_World* world)
{
    QR_ObjectList* list = world->objects;
    if (list == nullptr) {
        return;
    }
    if (list->array.Valid()) {
        for (int32_t i = 0; i < list->count; ++i) {
            QR_objects_remove(world, list->array.At(static_cast<unsigned long>(i)));
        }
        list->array.Free();
    }
    list->count = list->capacity = 0;
}

void ReleaseAttributes(QR_World* world)
{
    QR_AttributeList* list = world->attributes;
    if (list == nullptr) {
        return;
    }
    // Each record lets go of its trees; an array goes with its last holder.
    if (list->array.Valid()) {
        for (uint32_t i = 0; i < list->count; ++i) {
            QR_Attribute* record = list->array.At(i);
            QR_shaders_release(world, record->surface);
            QR_shaders_release(world, record->displacement);
        }
        list->array.Free();
    }
    list->shaderHolders.clear();
    list->count = list->capacity = 0;
}

void DestroyFrameBuffer(QR_World* world)
{
    if (world->frameBuffer.pixelData != nullptr) {
        QR_pixMap_destroyPixMap(&world->frameBuffer);
    }
}

// Without ray acceleration for this render: the option reads 0 until the options are next reset.
void DropRayTracing(QR_World* world)
{
    delete world->accelerator;
    world->accelerator = nullptr;
    QR_QRAX_deletePrimitives(world);
    world->rayAccelerator = 0;
}

QR_bounds3 BuildRayTracing(QR_World* world, bool withAccelerator);

// The ray-tracing primitives over every object and the accelerator the option names; a kd-tree
// that cannot be built leaves the render without acceleration. Memory that runs short throws
// std::bad_alloc, which fails the frame, with nothing of the ray tracing left.
QR_bounds3 MakeRayTracing(QR_World* world, bool withAccelerator)
{
    try {
        return BuildRayTracing(world, withAccelerator);
    } catch (const std::bad_alloc&) {
        DropRayTracing(world);
        throw;
    }
}

QR_bounds3 BuildRayTracing(QR_World* world, bool withAccelerator)
{
    QR_bounds3 bounds = {{1000000, 1000000, 1000000}, {-1000000, -1000000, -1000000}};
    QR_QRAX_createTriangles(world, &bounds);
    if (!withAccelerator || world->primitiveCount == 0) {
        return bounds;
    }
    const auto** primitives = const_cast<const QRAX_Primitive**>(world->primitives);
    const auto count = static_cast<unsigned>(world->primitiveCount);
    const QRAX_AABox box(bounds.min.x, bounds.max.x, bounds.min.y, bounds.max.y, bounds.min.z, bounds.max.z);
    switch (world->rayAccelerator) {
        case 2: {
            auto* hbvo = new QRAX_HBVO;
            world->accelerator = hbvo;  // before its build, so that a failed one is deleted
            hbvo->init(primitives, count);
            break;
        }
        case 1: {
            auto* voxels = new QRAX_VoxelScene;
            world->accelerator = voxels;
            voxels->init(primitives, count, box, 0, QRAX_VoxelScene::kSearchedCells);
            break;
        }
        case 3: {
            auto* tree = new QRAX_KdTree;
            world->accelerator = tree;
            const bool fails = world->raySetUpProbe != nullptr && world->raySetUpProbe->KdTreeBuildFails();
            if (fails || !tree->Build(primitives, count)) {
                DropRayTracing(world);
            }
            break;
        }
        default:
            break;
    }
    return bounds;
}

void FreeRayTracing(QR_World* world)
{
    if (world->primitives != nullptr) {
        delete world->accelerator;
        world->accelerator = nullptr;
        QR_QRAX_deletePrimitives(world);
    }
}

// What the frame end acquired, up to and including the objects, in the order that keeps each
// part's users alive.
bool TearDownToObjects(QR_World* world)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_platform_free(world, pg.floatBucket);
    pg.floatBucket = nullptr;
    delete world->textureCache;
    world->textureCache = nullptr;
    QR_noise_destroyMotionNumbers(world);
    QR_buckets_dispose(world);
    for (QR_ExtraOutput& out : world->extraOutputs) {
        QR_platform_free(world, out.buffer);
        out.buffer = nullptr;
    }
    FreeRayTracing(world);
    QR_OcclusionCache::QR_DeleteOcclusionCache(world->occlusionCache);
    world->occlusionCache = nullptr;
    if (world->irradianceCache != nullptr && world->isPrepass != 0 && world->irradianceCacheFile[0] != '\0') {
        world->irradianceCache->Save(world->irradianceCacheFile);
    }
    QR_IrradianceCache::QR_DeleteIrradianceCache(world->irradianceCache);
    world->irradianceCache = nullptr;
    delete world->hzBuffer;
    world->hzBuffer = nullptr;
    QR_render_freeFilterTable(world);
    ReleaseObjects(world);
    return true;
}

// The rest, once the calling thread has let go of the object array's lock.
bool TearDownFromObjectsLock(QR_World* world, int result)
{
    if (world->objects != nullptr) {
        delete world->objects->array.lock;
        world->objects->array.lock = nullptr;
    }
    ReleaseAttributes(world);
    if (world->attributes != nullptr) {
        delete world->attributes->array.lock;
        world->attributes->array.lock = nullptr;
    }
    QR_lights_release(world);
    aB_disposeABuffer(&world->aBuffer);
    if (world->frameBuffer.pixelData != nullptr && result == 0 && world->displayType == 2 &&
        (world->displayMode == 2 || world->displayMode == 4)) {
        WriteDepthFile(world);
    }
    DestroyFrameBuffer(world);
    QR_pixMap_releaseTextures(world);
    return true;
}

// Everything the frame end acquired. The calling thread holds the object array's lock to the end
// of the render, so it alone lets go of it, between the two halves.
void TearDown(QR_World* world, int result, std::unique_lock<std::recursive_mutex>& objectsHeld)
{
    Aside([world] { return TearDownToObjects(world); });
    if (objectsHeld.owns_lock()) {
        objectsHeld.unlock();
    }
    if (world->objects != nullptr) {
        objectsHeld.release();
    }
    Aside([world, result] { return TearDownFromObjectsLock(world, result); });
}

// The frame's buckets, frame buffer, ray tracing, caches and per-bucket buffers, and every object
// entered into its buckets. 0, or 2 (with its severe message) when the frame buffer or the
// occlusion buffer cannot be had.
int SetUpFrame(QR_World* world)
{
    QR_init_noise();  // built once: memory short for the tables fails the frame here
    // The frame buffer, the bucket grid and the pixel walk all take their size from the
    // resolution as it is now: a Format after the world begin must not leave them apart.
    if (!QR_frame_deriveRaster(world)) {
        return 2;
    }
    world->splitLimitReported = false;
    QR_buckets_makeBuckets(world);
    FirstBucket(world);
    const QR_point2 res = world->rasterResolution;
    const QR_Rect& cw = world->cropWindow;
    world->cropPixels = {cw.xmin * res.x, cw.ymin * res.y, cw.xmax * res.x, cw.ymax * res.y};
    QR_pixMap& fb = world->frameBuffer;
    fb = {};
    fb.bounds = world->rasterBounds;
    fb.flags = world->displayMode == 1   ? uint32_t(QR_PIXMAP_COLOR)
               : world->displayMode == 4 ? uint32_t(QR_PIXMAP_COLOR_DEPTH)
               : world->displayMode == 2 ? uint32_t(QR_PIXMAP_DEPTH)
                                         : 0u;
    if (fb.flags != 0 && (QR_pixMap_createPixMap(world, &fb, 1) != 0 || fb.pixelData == nullptr)) {
        QR_RiErrorPrint(world, kRiFault, kRiSevere, "Could not allocate frame buffer");
        world->fatalError = true;
        return 2;
    }
    if (fb.pixelData != nullptr) {
        std::memset(fb.pixelData, 0,
                    static_cast<size_t>(fb.rowBytes) * static_cast<size_t>(fb.bounds.ymax - fb.bounds.ymin));
    }
    world->rayGeometryFlag = true;
    world->textureCache = new QFITextureCache(QFITextureCache::kDefaultBudget);
    if (world->rayAccelerator != 0 && !DepthRender(world)) {
        const QR_bounds3 bounds = MakeRayTracing(world, true);
        if (world->isPrepass != 0) {
            world->maxError *= 0.7f;
        }
        world->cacheBounds = bounds;
        world->occlusionCache = QR_OcclusionCache::QR_CreateOcclusionCache(bounds, world->maxAOError);
        world->irradianceCache = QR_IrradianceCache::QR_CreateIrradianceCache(bounds, world->maxError);
        if (world->isPrepass != 0) {
            QR_indirect_prepass(world);
            if (world->irradianceCache != nullptr) {
                world->irradianceCache->prepass = 1;
            }
        }
        if (world->irradianceCache != nullptr && world->maxError > 0.009f && world->isPrepass == 0 &&
            world->irradianceCacheFile[0] != '\0') {
            world->irradianceCache->Load(world->irradianceCacheFile);
        }
    }
    world->gridCaches = QR_render_gridCaches(world);
    if (world->objects != nullptr && world->objects->array.Valid()) {
        for (int32_t i = 0; i < world->objects->count; ++i) {
            QR_Object* object = world->objects->array.At(static_cast<unsigned long>(i));
            if ((object->flags & QR_OBJECT_CULLED) == 0) {
                QR_objects_bound(world, object);
                QR_objects_addToBuckets(world, object, nullptr);
            }
        }
    }
    if (!DepthRender(world) && world->occlusionCulling) {
        world->hzBuffer = new (std::nothrow) QR_HierarchicalZBuffer;
        if (world->hzBuffer == nullptr ||
            world->hzBuffer->Init(world->aBuffer.width, world->aBuffer.height) != 0) {
            QR_RiErrorPrint(world, kRiFault, kRiSevere, "Could not allocate buffer");
            world->fatalError = true;
            return 2;
        }
        if (world->objects != nullptr) {
            world->objects->array.SortFrontToBack(world->objects->count);
        }
    }
    QR_noise_createMotionNumbers(world);
    const auto bucketPixels = static_cast<unsigned long>(world->bucketSize.x * world->bucketSize.y);
    for (int slot = 0; slot < QR_EXTRA_OUTPUTS; ++slot) {
        QR_ExtraOutput& out = world->extraOutputs[slot];
        if (out.name[0] != '\0') {
            QR_platform_free(world, out.buffer);
            out.buffer = QR_platform_calloc(
                world, bucketPixels, static_cast<unsigned long>(QR_World::ExtraOutputElementSize(slot)));
        }
    }
    if (world->filterTable.weights == nullptr) {
        QR_render_makeFilterTable(world);
    }
    QR_platform_free(world, world->privateGlobals.floatBucket);
    world->privateGlobals.floatBucket = world->floatOutput && !world->addOutlines
                                            ? static_cast<float*>(QR_platform_calloc(world, bucketPixels, 16))
                                            : nullptr;
    return 0;
}

}  // namespace

bool QR_frame_deriveRaster(QR_World* world)
{
    if (world == nullptr) {
        return false;
    }
    QR_point2& res = world->rasterResolution;
    if (!(res.x >= 0 && res.y >= 0 && res.x <= kMaxResolution && res.y <= kMaxResolution)) {
        char message[160];
        std::snprintf(message, sizeof message, "Image resolution %g x %g is outside 0 to %g pixels a side",
                      static_cast<double>(res.x), static_cast<double>(res.y),
                      static_cast<double>(kMaxResolution));
        res = {0, 0};
        world->rasterBounds = {0, 0, 0, 0};
        world->bucketsAcross = world->bucketsDown = world->bucketsTotal = world->bucketCount = 0;
        QR_RiErrorPrint(world, kRiFault, kRiSevere, message);
        world->fatalError = true;
        return false;
    }
    // Whole pixels: a fractional width would give rows of a fractional pixel count.
    res = {std::floor(res.x), std::floor(res.y)};
    world->rasterBounds = {0, 0, res.x, res.y};
    // A bucket larger than the image covers it in one: the A-buffer and the per-bucket buffers
    // take the bucket's size, which need be no more than the image's.
    QR_point2& bucket = world->bucketSize;
    bucket = {std::min(bucket.x, std::max(res.x, 1.0f)), std::min(bucket.y, std::max(res.y, 1.0f))};
    world->bucketsAcross = BucketsAlong(res.x, world->bucketSize.x);
    world->bucketsDown = BucketsAlong(res.y, world->bucketSize.y);
    world->bucketsTotal = world->bucketCount = world->bucketsAcross * world->bucketsDown;
    return true;
}

void QR_RiFrameBegin(QR_World* world, int frame)
{
    if (world == nullptr) {
        return;
    }
    if (world->worldOpen) {
        // Its option reset would leave the open world's raster, buckets and objects behind.
        QR_RiErrorPrint(world, kRiFault, kRiError, "FrameBegin inside a world block is ignored");
        return;
    }
    QR_RiInitOptions(world, frame);
    world->frameOpen = true;
    world->frameNumber = frame;
    world->privateGlobals.frameNumber = frame;
    QR_lights_release(world);
    ReleaseObjects(world);
    QR_RiInitAttributes(world);
}

void QR_frame_placeEye(QR_World* world)
{
    const float* c2w = world->cameraToWorld.matrices[0];
    world->cameraPosition = {c2w[3], c2w[7], c2w[11]};
    world->privateGlobals.globals.E = world->cameraPosition;
}

void QR_RiWorldBegin(QR_World* world)
{
    if (world == nullptr) {
        return;
    }
    QR_platform_setWorldPtr(world);
    world->fatalError = world->memoryExhausted = false;
    // A world without a frame block before it still gets its root attribute for its requests.
    if (world->renderAtFrameEnd == 0 || (world->attributes != nullptr && world->attributes->count == 0)) {
        QR_RiInitAttributes(world);
    }
    if (DepthRender(world)) {
        world->samplingRate = {1, 1};
    }
    world->worldOpen = true;
    QR_frame_deriveRaster(world);
    const QR_point2 res = world->rasterResolution;
    world->rasterScale = world->xOffset = res.x / 2;
    world->yOffset = res.y / 2;
    world->motionSampleCount = 1;
    world->motionSampleIndex = 0;
    world->motionObjectSample = 0;
    world->privateGlobals.lightIndex = 0;
    world->privateGlobals.lightsDirty = 1;
    ReleaseObjects(world);
    const QR_point2 sr = world->samplingRate, fw = world->filterWidth, bs = world->bucketSize;
    world->samplingRateStep = {1 / sr.x, 1 / sr.y};
    world->samplingRateInset = {0.5f / sr.x, 0.5f / sr.y};
    aB_disposeABuffer(&world->aBuffer);
    world->aBuffer.owner = world;
    world->aBuffer.bucketRect = {-fw.x * sr.x, -fw.y * sr.y, bs.x * sr.x + fw.x * sr.x,
                                 bs.y * sr.y + fw.y * sr.y};
    if (aB_initABuffer(&world->aBuffer) != 0) {
        QR_RiErrorPrint(world, kRiFault, kRiSevere, "Could not allocate buffer");
        world->fatalError = true;
        return;
    }
    DestroyFrameBuffer(world);
    world->frameBuffer.bounds = world->rasterBounds;
    if (world->xmlJob == nullptr && world->attributes != nullptr && world->attributes->array.Valid()) {
        QR_Attribute* first = world->attributes->array.At(0);
        for (int s = 0; s < 2; ++s) {
            std::memcpy(world->worldToCamera.matrices[s], first->objectToWorld.matrices[s],
                        sizeof(float) * 16);
            QR_matrix_invert4x4(world->worldToCamera.matrices[s], world->cameraToWorld.matrices[s]);
            QR_matrix_mult4x4(world->cameraToScreen.matrices[s], world->worldToCamera.matrices[s],
                              world->worldToScreen.matrices[s]);
            QR_matrix_invert4x4(world->worldToScreen.matrices[s], world->screenToWorld.matrices[s]);
            // The camera's transform leaves the record, and so do its inverse and products: a
            // record copied from this one would otherwise map world points back through the
            // camera (a curve's ribbon, built through screen space and back, landed at the eye).
            std::memcpy(first->objectToWorld.matrices[s], QR_IdentityMatrix, sizeof(float) * 16);
            std::memcpy(first->worldToObject.matrices[s], QR_IdentityMatrix, sizeof(float) * 16);
            std::memcpy(first->objectToCamera.matrices[s], world->worldToCamera.matrices[s],
                        sizeof(float) * 16);
            std::memcpy(first->cameraToObject.matrices[s], world->cameraToWorld.matrices[s],
                        sizeof(float) * 16);
            std::memcpy(first->objectToScreen.matrices[s], world->worldToScreen.matrices[s],
                        sizeof(float) * 16);
            std::memcpy(first->screenToObject.matrices[s], world->screenToWorld.matrices[s],
                        sizeof(float) * 16);
        }
        world->worldToCamera.samples = world->cameraToWorld.samples = world->worldToScreen.samples =
            world->screenToWorld.samples = 2;
    }
    QR_frame_placeEye(world);
    if (world->xmlJob == nullptr) {
        const double h = world->fov / 2 * 0.017453292;
        const float ch = static_cast<float>(std::cos(h)), sh = static_cast<float>(std::sin(h));
        const float a = res.x != 0 ? res.y / res.x : 1;
        const QR_point3 origin = {0, 0, 0};
        world->frustrum[0] = {origin, Unit({ch, 0, sh})};
        world->frustrum[1] = {origin, Unit({-ch, 0, sh})};
        world->frustrum[2] = {origin, Unit({0, -ch, a * sh})};
        world->frustrum[3] = {origin, Unit({0, ch, a * sh})};
        if (world->projection == 2) {
            // An orthographic view is a box, not the field of view's pyramid, which would cut
            // visible surfaces away: its sides are the raster's edges taken back to camera space.
            QR_point3 lo = {1e30f, 1e30f, 0}, hi = {-1e30f, -1e30f, 0};
            for (const QR_point3 corner : {QR_point3{0, 0, 1}, QR_point3{res.x, res.y, 1}}) {
                QR_point3 c = QR_render_frameToScreen(world, corner);
                QR_matrix_multPoint3x3(&c, world->screenToCamera.matrices[0]);
                lo = {std::fmin(lo.x, c.x), std::fmin(lo.y, c.y), 0};
                hi = {std::fmax(hi.x, c.x), std::fmax(hi.y, c.y), 0};
            }
            world->frustrum[0] = {{lo.x, 0, 0}, {1, 0, 0}};
            world->frustrum[1] = {{hi.x, 0, 0}, {-1, 0, 0}};
            world->frustrum[2] = {{0, hi.y, 0}, {0, -1, 0}};
            world->frustrum[3] = {{0, lo.y, 0}, {0, 1, 0}};
        }
        world->frustrum[4] = {{0, 0, world->nearClipping}, {0, 0, 1}};
        world->frustrum[5] = {{0, 0, world->farClipping}, {0, 0, -1}};
    }
}

int QR_RiFrameEnd(QR_World* world)
{
    if (world == nullptr) {
        return 0;
    }
    world->frameBuffer.pixelData = nullptr;  // not ours: the world begin destroyed what it had
    world->worldOpen = false;
    world->frameOpen = false;
    std::unique_lock<std::recursive_mutex> objectsHeld;
    if (world->xmlJob != nullptr) {
        // The frame goes to the open render job instead of being rendered.
        int result = 0;
        try {
            QR_XmlFillTree(world);
        } catch (QR_XmlWriteError) {
            result = 1;
        }
        TearDown(world, result, objectsHeld);
        return result;
    }
    // A stop flag set while the scene was described: nothing renders, and a frame that was to
    // render here fails (its message said why), so the caller does not take the empty frame for a
    // rendered one; memory that ran short fails it with 2. A world end may have rendered already.
    if (world->memoryExhausted || world->fatalError) {
        const int result = world->memoryExhausted ? 2 : world->renderAtFrameEnd != 0 ? 1 : 0;
        TearDown(world, result, objectsHeld);
        return result;
    }
    if (world->objects != nullptr) {
        delete world->objects->array.lock;
        world->objects->array.lock = new QR_CriticalRegion;
        objectsHeld = std::unique_lock<std::recursive_mutex>(world->objects->array.lock->mutex);
    }
    if (world->attributes != nullptr) {
        delete world->attributes->array.lock;
        world->attributes->array.lock = new QR_CriticalRegion;
    }
    int failed = 0;
    try {
        failed = Aside([world] { return SetUpFrame(world); });
    } catch (const std::bad_alloc&) {
        failed = OutOfMemory(world);
    }
    if (failed != 0) {
        TearDown(world, failed, objectsHeld);
        return failed;
    }
    world->privateGlobals.renderStarted = true;
    const int result = SavedResult(world, QR_platform_eventLoop(world));
    TearDown(world, result, objectsHeld);
    return result;
}

int QR_RiWorldEnd(QR_World* world)
{
    if (world == nullptr) {
        return 0;
    }
    world->worldOpen = false;
    if (world->renderAtFrameEnd != 0) {
        return 0;
    }
    world->privateGlobals.renderStarted = true;
    FirstBucket(world);
    bool shortOfMemory = false;
    try {
        if (!DepthRender(world)) {
            Aside([world] { return MakeRayTracing(world, world->rayAccelerator != 0); });
        }
        QR_init_noise();
    } catch (const std::bad_alloc&) {
        shortOfMemory = true;
    }
    if (world->objects != nullptr && world->objects->array.Valid()) {
        world->objects->array.SortFrontToBack(world->objects->count);
    }
    if (!shortOfMemory && world->filterTable.weights == nullptr) {
        QR_render_makeFilterTable(world);
    }
    int result = shortOfMemory ? OutOfMemory(world) : SavedResult(world, QR_platform_eventLoop(world));
    FreeRayTracing(world);
    QR_render_freeFilterTable(world);
    std::unique_lock<std::recursive_mutex> none;
    // Buckets the render left hold objects released next: none may reach a later frame end.
    QR_buckets_dispose(world);
    ReleaseObjects(world);
    ReleaseAttributes(world);
    if (world->attributes != nullptr) {
        delete world->attributes->array.lock;
        world->attributes->array.lock = nullptr;
    }
    QR_lights_release(world);
    aB_disposeABuffer(&world->aBuffer);
    if (result == 0 && world->displayType == 2) {
        if (world->displayMode == 2 || world->displayMode == 4) {
            if (world->frameBuffer.pixelData != nullptr && WriteDepthFile(world)) {
                QR_platform_saveFrame(world);
            }
        } else {
            const int saved = QR_platform_saveFrame(world);
            if (saved == 0) {
                char name[QR_PATH_FIELD_SIZE + 8];
                snprintf(name, sizeof name, "%s.tif", world->displayName);
                QR_platform_openImageInHelperApp(name);
            } else {
                QR_RiErrorPrint(world, kRiFileOrStream, kRiError, "Could not save file");
                result = saved;
            }
        }
    }
    DestroyFrameBuffer(world);
    QR_pixMap_releaseTextures(world);
    return result;
}
