/*
 * Stores the camera, sampling, filter and display requests in the world and keeps its screen
 * matrices in step with them. Most requests only write fields, but the projection and the screen
 * window also change cameraToScreen and then let RederiveScreen update what depends on it. Order
 * matters: the projection replaces that matrix while the window scales it, so the window has to
 * follow the projection, and the clipping distances have to precede it. Display requests choose
 * format and mode, then warn when that choice writes no image.
 */
#include "raytrace/QR_RiCamera.h"

#include "raytrace/QR_Filters.h"
#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_RiTokens.h"
#include "raytrace/QR_World.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

float Clamp01(float v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

float RoundWidth(float width)
{
    // A positive width is rounded up so that it cannot become 0: 0.3 gives 1 and 2 stays 2. Zero
    // and negative widths lose their fraction, so -1.5 gives -1.
    return width > 0 ? std::ceil(width) : std::trunc(width);
}

void MultiplyInto(float* target, const float* right)
{
    // The product goes through a temporary because `target` is also an input, and writing into it
    // directly could overwrite elements still to be read.
    float product[16];
    QR_matrix_mult4x4(target, right, product);
    QR_matrix_copy4x4(target, product);
}

// After cameraToScreen changed by `change` (sample 0): its inverse, the current object's screen
// transform and the world's.
void RederiveScreen(QR_World* world, const float* change)
{
    // cameraToScreen must already be final here. worldToScreen is built from it and only then
    // inverted, so the steps cannot be swapped. Without a current record the world's matrices are
    // still updated.
    QR_matrix_invert4x4(world->cameraToScreen.matrices[0], world->screenToCamera.matrices[0]);
    if (QR_Attribute* record = QR_currentAttribute(world)) {
        MultiplyInto(record->objectToScreen.matrices[0], change);
    }
    QR_matrix_mult4x4(world->cameraToScreen.matrices[0], world->worldToCamera.matrices[0],
                      world->worldToScreen.matrices[0]);
    QR_matrix_invert4x4(world->worldToScreen.matrices[0], world->screenToWorld.matrices[0]);
}

struct ExtraOutputName {
    const char* name;
    int slot;
};
constexpr ExtraOutputName kExtraOutputs[] = {{"+Z", 0},  {"+N", 1},       {"+objectID", 2}, {"+P", 3},
                                             {"+UV", 4}, {"+custom1", 5}, {"+custom2", 6},  {"+custom3", 7}};

void CopyName(char* field, size_t size, const char* text)
{
    // strncpy adds no terminator when the text fills the space, so the last byte is set by hand. A
    // field of 8 keeps at most 7 characters.
    std::strncpy(field, text, size - 1);
    field[size - 1] = '\0';
}

}  // namespace

void QR_RiFormat(QR_World* world, int xres, int yres, float aspect)
{
    // Unlike the other requests here, this one is dropped while settings are locked, so a locked
    // world keeps its resolution and pixel aspect.
    if (world == nullptr || world->settingsLocked) {
        return;
    }
    world->rasterResolution = {static_cast<float>(xres), static_cast<float>(yres)};
    world->pixelAspectRatio = aspect;
}

void QR_RiFrameAspectRatio(QR_World* world, float ratio)
{
    if (world != nullptr) {
        world->frameAspectRatio = ratio;
    }
}

void QR_RiScreenWindow(QR_World* world, float left, float right, float bottom, float top)
{
    if (world == nullptr) {
        return;
    }
    // The arguments come as left, right, bottom, top but are stored as two corners, the lower left
    // and then the upper right.
    world->screenWindow = {left, bottom, right, top};
    const float sx = (right - left) * 0.5f, sy = (top - bottom) * 0.5f;
    float scale[16];
    QR_matrix_build4x4IdentityMatrix(scale);
    // Half the width maps to 1: a window from -2 to 2 has sx 2 and scales x by 0.5. A window of no
    // width keeps the factor 1, which avoids dividing by zero.
    if (sx != 0) {
        scale[0] = 1 / sx;
    }
    if (sy != 0) {
        scale[5] = -1 / sy;  // screen y runs up, raster y down
    }
    MultiplyInto(world->cameraToScreen.matrices[0], scale);
    // The object's screen transform takes the whole new camera-to-screen matrix.
    float cameraToScreen[16];
    QR_matrix_copy4x4(cameraToScreen, world->cameraToScreen.matrices[0]);
    RederiveScreen(world, cameraToScreen);
}

void QR_RiCropWindow(QR_World* world, float xmin, float xmax, float ymin, float ymax)
{
    if (world != nullptr) {
        // Stored as the minimum corner and then the maximum corner, which is not the argument
        // order.
        world->cropWindow = {xmin, ymin, xmax, ymax};
    }
}

void QR_RiProjectionV(QR_World* world, const char* name, int n, char**, void** values)
{
    if (world == nullptr || name == nullptr) {
        return;
    }
    float p[16];
    // Starting from the identity means each branch sets only the elements that differ from it.
    QR_matrix_build4x4IdentityMatrix(p);
    if (std::strcmp(name, "perspective") == 0) {
        world->projection = 1;
        // The first value, whatever its token; without one the field of view stays.
        if (n > 0 && values != nullptr && values[0] != nullptr) {
            world->fov = *static_cast<const float*>(values[0]);
        }
        // The constant turns degrees into radians. A field of view of 90 gives a half angle of 45,
        // a tangent of 1 and so a scale of 1 in x and y.
        const double t = std::tan(world->fov * 0.5 * 0.017453292519943295);
        const float f = world->farClipping;
        p[0] = p[5] = static_cast<float>(1 / t);
        // A far distance of 101 gives 1.01 here and -1.01 in p[14], so a depth of 1 maps to 0. The
        // distance is read now, and a later QR_RiClipping does not rebuild the matrix. It must not
        // be exactly 1, which would make the divisor zero.
        p[10] = f / (f - 1);
        p[14] = -f / (f - 1);
        p[7] = p[11] = p[15] = 0;
    } else if (std::strcmp(name, "orthographic") == 0) {
        world->projection = 2;
        p[0] = -1;
    } else {
        // An unknown name leaves the projection, the field of view and the matrices as they were.
        return;
    }
    QR_matrix_copy4x4(world->cameraToScreen.matrices[0], p);
    RederiveScreen(world, p);
}

void QR_RiProjection(QR_World* world, const char* name, ...)
{
    va_list args;
    va_start(args, name);
    QR_RiForwardPairs(world, args, [&](int n, char** tokens, void** values) {
        QR_RiProjectionV(world, name, n, tokens, values);
    });
    va_end(args);
}

void QR_RiClipping(QR_World* world, float nearClip, float farClip)
{
    if (world != nullptr) {
        world->nearClipping = nearClip;
        world->farClipping = farClip;
    }
}

void QR_RiDepthOfField(QR_World* world, float fstop, float focalLength, float focalDistance)
{
    if (world != nullptr) {
        world->fStop = fstop;
        world->focalLength = focalLength;
        world->focalDistance = focalDistance;
    }
}

void QR_RiShutter(QR_World* world, float open, float close)
{
    if (world != nullptr) {
        // Each time is held to the range 0 to 1 on its own: -0.2 becomes 0 and 1.5 becomes 1.
        world->shutterOpen = Clamp01(open);
        world->shutterClose = Clamp01(close);
    }
}

void QR_RiPixelSamples(QR_World* world, float xsamples, float ysamples)
{
    if (world != nullptr) {
        world->samplingRate = {xsamples, ysamples};
    }
}

void QR_RiPixelVariance(QR_World* world, float variance)
{
    if (world != nullptr) {
        world->pixelVariance = variance;
    }
}

void QR_RiPixelFilter(QR_World* world, int id, float xwidth, float ywidth)
{
    if (world == nullptr) {
        return;
    }
    world->filterWidth = {RoundWidth(xwidth), RoundWidth(ywidth)};
    world->filter = id;
    static constexpr QR_FilterFunction kFunctions[] = {
        QR_RiBoxFilter, QR_RiTriangleFilter, QR_RiCatmullRomFilter, QR_RiGaussianFilter, QR_RiSincFilter};
    // Ids count from 1 and the table from 0, so id 4 picks entry 3, the Gaussian. The test keeps
    // the index inside the table; for another id the earlier function stays.
    if (id >= 1 && id <= 5) {
        world->filterFunction = kFunctions[id - 1];
    }
}

void QR_RiExposure(QR_World* world, float gain, float gamma)
{
    if (world != nullptr) {
        // A gain or gamma that is zero, negative or NaN fails the comparison and becomes 1.
        world->exposure.gain = gain > 0 ? gain : 1;
        world->exposure.gamma = gamma > 0 ? gamma : 1;
    }
}

void QR_RiQuantize(QR_World* world, const char* type, int one, int min, int max, float ditherAmplitude)
{
    if (world == nullptr || type == nullptr) {
        return;
    }
    const QR_colorQ quantizer = {one, min, max, ditherAmplitude};
    if (std::strcmp(type, "rgba") == 0) {
        world->colorQuantizer = quantizer;
        // Only the colour quantizer can switch on float output; a zero `one` for depth leaves that
        // flag alone.
        if (one == 0) {
            world->floatOutput = true;
        }
    } else if (std::strcmp(type, "z") == 0) {
        world->depthQuantizer = quantizer;
    }
}

void QR_RiDisplayV(QR_World* world, const char* name, const char* type, const char* mode, int, char**, void**)
{
    if (world == nullptr || name == nullptr) {
        return;
    }
    // A leading plus names an extra output and not the main display, so this branch returns before
    // the main name, format and mode are touched. "+objectID" stores "objectID" in slot 2, and a
    // plus name outside the table is ignored.
    if (name[0] == '+') {
        for (const ExtraOutputName& output : kExtraOutputs) {
            if (std::strcmp(name, output.name) == 0) {
                CopyName(world->extraOutputs[output.slot].name, QR_EXTRA_OUTPUT_NAME_SIZE, name + 1);
            }
        }
        return;
    }
    CopyName(world->displayName, QR_PATH_FIELD_SIZE, name);
    // These defaults stand for "OpenEXR", for a null type and for an unknown one. "TIFF" may
    // appear anywhere in the type, whereas "framebuffer" has to match exactly.
    world->displayFormat = 1;
    world->displayType = 2;
    if (type != nullptr) {
        if (std::strstr(type, "TIFF") != nullptr) {
            world->displayFormat = 2;
        } else if (std::strstr(type, "OpenEXR") == nullptr && std::strcmp(type, "framebuffer") == 0) {
            world->displayType = 1;
        }
    }
    // A null or unknown mode keeps the display mode set earlier.
    if (mode != nullptr) {
        if (std::strcmp(mode, "rgb") == 0 || std::strcmp(mode, "rgba") == 0) {
            world->displayMode = 1;
        } else if (std::strcmp(mode, "z") == 0) {
            world->displayMode = 2;
            world->sides = 2;
        } else if (std::strcmp(mode, "rgbz") == 0 || std::strcmp(mode, "rgbaz") == 0) {
            world->displayMode = 4;
        }
    }
    // Called last, because it reads the name, format, type and mode settled above.
    QR_WarnUnwrittenDisplay(world, type);
}

QR_DisplaySaves QR_DisplaySaved(const QR_World* world)
{
    // A display of type 1, format 1 or depth mode counts as saved. A "TIFF" type with "rgb" gives
    // kNothing, with "rgbz" kDepthOnly and with "z" kImage.
    if (world->displayType != 2 || world->displayFormat == 1 || world->displayMode == 2) {
        return QR_DisplaySaves::kImage;
    }
    return world->displayMode == 4 ? QR_DisplaySaves::kDepthOnly : QR_DisplaySaves::kNothing;
}

void QR_WarnUnwrittenDisplay(QR_World* world, const char* type)
{
    const QR_DisplaySaves saves = QR_DisplaySaved(world);
    if (saves == QR_DisplaySaves::kImage) {
        return;
    }
    char said[80] = "of another type than \"OpenEXR\"";
    if (type != nullptr) {
        std::snprintf(said, sizeof said, "\"%s\"", type);
    }
    // The 192 bytes beyond the path field hold the fixed words, at most 79 characters of `said`
    // and the phrase chosen below, so a full-length display name still fits.
    char message[QR_PATH_FIELD_SIZE + 192];
    std::snprintf(
        message, sizeof message, "A display %s writes no image, only an \"OpenEXR\" display does: %s %s",
        said, saves == QR_DisplaySaves::kDepthOnly ? "only the depth is written to" : "nothing is written to",
        world->displayName);
    QR_RiErrorPrint(world, kRiFileOrStream, kRiWarning, message);
}

void QR_RiDisplay(QR_World* world, const char* name, const char* type, const char* mode, ...)
{
    // The trailing pairs are not read, since QR_RiDisplayV makes no use of its list.
    QR_RiDisplayV(world, name, type, mode, 0, nullptr, nullptr);
}

// The arrays are copied, so the caller keeps its own. They must not be the world's earlier copies,
// because those are released before the new ones are filled.
void QR_RiColorSamples(QR_World* world, int n, const float* nRGB, const float* RGBn)
{
    if (world == nullptr || n < 0 || (n > 0 && (nRGB == nullptr || RGBn == nullptr))) {
        return;
    }
    world->colorSampleCount = n;
    // Each array holds three floats per sample, so 4 samples take 12 floats, or 48 bytes where a
    // float has 4.
    const unsigned long bytes = 3ul * static_cast<unsigned long>(n) * sizeof(float);
    // The world owns one pair of copies, so a repeated request releases the earlier pair.
    QR_platform_free(world, world->colorSampleToRGB);
    QR_platform_free(world, world->rgbToColorSample);
    world->colorSampleToRGB = static_cast<float*>(QR_platform_malloc(world, bytes));
    world->rgbToColorSample = static_cast<float*>(QR_platform_malloc(world, bytes));
    // The two allocations can fail separately, so each copy is made only when its own memory was
    // obtained.
    if (world->colorSampleToRGB != nullptr) {
        std::memcpy(world->colorSampleToRGB, nRGB, bytes);
    }
    if (world->rgbToColorSample != nullptr) {
        std::memcpy(world->rgbToColorSample, RGBn, bytes);
    }
}

void QR_RiRelativeDetail(QR_World* world, float detail)
{
    if (world != nullptr) {
        world->relativeDetail = detail;
    }
}

float QR_clampEyeSplit(float eyeSplit)
{
    constexpr float kMostEyeSplits = 20;
    // Only the upper end is limited: 25 becomes 20, while 8 and negative values pass unchanged.
    // NaN fails the comparison and becomes 20.
    return eyeSplit <= kMostEyeSplits ? eyeSplit : kMostEyeSplits;
}

void QR_RiEyeSplit(QR_World* world, float eyeSplit)
{
    if (world != nullptr) {
        world->eyeSplit = QR_clampEyeSplit(eyeSplit);
    }
}

// These requests are accepted and change nothing, so their arguments, the world included, may be
// null.
void QR_RiPixelFidelity(QR_World*, float) {}
void QR_RiImagerV(QR_World*, const char*, int, char**, void**) {}
void QR_RiImager(QR_World*, const char*, ...) {}
void QR_RiHiderV(QR_World*, const char*, int, char**, void**) {}
void QR_RiHider(QR_World*, const char*, ...) {}
