// The render job's "Options" and "AttributeStack" blocks: writers and readers.
#include "CXML_Tree/IXML_TreeNode.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_RenderJob.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiCamera.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_ShaderOwnership.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <variant>

namespace {

// The writers test each node they get from here for null before adding values to it; a null ends
// the writer early and keeps what has been written so far.
IXML_TreeNode* Element(IXML_TreeNode* parent, const char* name)
{
    return QR_XmlAddChildNode(parent, name, 0);
}

// The top-level options in the order written; the brush sizes stand twice in the file.
using OptionField = std::variant<int32_t QR_WorldState::*, uint32_t QR_WorldState::*, bool QR_WorldState::*,
                                 float QR_WorldState::*, uint8_t (QR_WorldState::*)[3],
                                 char (QR_WorldState::*)[QR_PATH_FIELD_SIZE]>;
// One option: its attribute name and a pointer to the member that holds it. The pointer names a
// member and not an address, so one constant table serves whichever world is passed in. A field of
// a new type needs an alternative in the variant, an AddOption overload to write it and a
// QR_XmlGetAttValue overload to read it.
struct TopOption {
    const char* name;
    OptionField field;
};
// QR_XmlFillOptions and QR_XmlParseOptions both walk this table, so an entry added here is written
// and read with no further code. The names are the keys in the file: changing one means that jobs
// already written under the old name no longer supply that option.
const TopOption kTopOptions[] = {
    {"hider", &QR_WorldState::hider},
    {"gridSize", &QR_WorldState::gridSize},
    {"sides", &QR_WorldState::sides},
    {"diceBinary", &QR_WorldState::diceBinary},
    {"allowAutoSizeBucket", &QR_WorldState::allowAutoSizeBucket},
    {"memAvailMinimum", &QR_WorldState::memAvailMinimum},
    {"shadowOnlyRender", &QR_WorldState::shadowOnlyRender},
    {"maxRayDepth", &QR_WorldState::maxRayDepth},
    {"allowDisplacement", &QR_WorldState::allowDisplacement},
    {"addOutlines", &QR_WorldState::addOutlines},
    {"relativeDetail", &QR_WorldState::relativeDetail},
    {"eyeSplit", &QR_WorldState::eyeSplit},
    {"bucketResizePct", &QR_WorldState::bucketResizePct},
    {"minBrushSize", &QR_WorldState::minBrushSize},
    {"maxBrushSize", &QR_WorldState::maxBrushSize},
    {"brushVarianceScale", &QR_WorldState::brushVarianceScale},
    {"brushJitter", &QR_WorldState::brushJitter},
    {"brushColor", &QR_WorldState::brushColor},
    {"rayAccelerator", &QR_WorldState::rayAccelerator},
    {"maxAOError", &QR_WorldState::maxAOError},
    {"minIrradianceSampleSize", &QR_WorldState::minIrradianceSampleSize},
    {"maxIrradianceSampleSize", &QR_WorldState::maxIrradianceSampleSize},
    {"giMaxDepth", &QR_WorldState::giMaxDepth},
    {"giSamples", &QR_WorldState::giSamples},
    {"giStrength", &QR_WorldState::giStrength},
    {"maxError", &QR_WorldState::maxError},
    {"occlusionCulling", &QR_WorldState::occlusionCulling},
    {"numThreads", &QR_WorldState::numThreads},
    {"floatOutput", &QR_WorldState::floatOutput},
    {"isPrepass", &QR_WorldState::isPrepass},
    {"irradianceCacheFile", &QR_WorldState::irradianceCacheFile},
    {"toneMapper", &QR_WorldState::toneMapper},
    {"toneGain", &QR_WorldState::toneGain},
    {"toneExposure", &QR_WorldState::toneExposure},
    {"minBrushSize", &QR_WorldState::minBrushSize},
    {"maxBrushSize", &QR_WorldState::maxBrushSize},
    {"frameNumber", &QR_WorldState::frameNumber},
};

void AddOption(IXML_TreeNode* o, const char* name, int32_t value)
{
    QR_XmlAddInt(o, name, value);
}
// Stored as a signed integer, so a value of 2147483648 or more goes out negative: 4294967295 is
// written as -1.
void AddOption(IXML_TreeNode* o, const char* name, uint32_t value)
{
    QR_XmlAddInt(o, name, static_cast<int32_t>(value));
}
// Written as the integer 1 or 0.
void AddOption(IXML_TreeNode* o, const char* name, bool value)
{
    QR_XmlAddInt(o, name, value ? 1 : 0);
}
void AddOption(IXML_TreeNode* o, const char* name, float value)
{
    QR_XmlAddFloat(o, name, value);
}
// Taking the array by reference keeps its length of 3 in the type, so a byte colour selects this
// overload and does not decay to a pointer.
void AddOption(IXML_TreeNode* o, const char* name, const uint8_t (&value)[3])
{
    QR_XmlAddColor(o, name, value);
}
// Serves the fixed-size path fields, whose char arrays decay to a pointer. Without this overload
// they would still compile, by converting the pointer to bool, and the file would hold 1 in place
// of the path.
void AddOption(IXML_TreeNode* o, const char* name, const char* value)
{
    QR_XmlAddString(o, name, value);
}

// Entry i names the matrix that CameraTransform returns for the same i, so the two lists must keep
// the same order. Index 2, for example, is "cameraToScreen" here and &w->cameraToScreen there.
// Swapping entries in one list alone would store a matrix under another's name.
const char* const kCameraTransforms[6] = {"worldToCamera",  "cameraToWorld", "cameraToScreen",
                                          "screenToCamera", "worldToScreen", "screenToWorld"};
// Paired by index with ObjectTransform in the same way.
const char* const kObjectTransforms[6] = {"objectToWorld",  "worldToObject",  "objectToCamera",
                                          "cameraToObject", "objectToScreen", "screenToObject"};

// Returns a pointer into the world itself: the writer reads through it and the parser fills the
// matrix in place. The index is not checked and must be 0 to 5.
QR_Transform* CameraTransform(QR_World* w, int i)
{
    QR_Transform* all[6] = {&w->worldToCamera,  &w->cameraToWorld, &w->cameraToScreen,
                            &w->screenToCamera, &w->worldToScreen, &w->screenToWorld};
    return all[i];
}

// Takes a non-const record because the parser writes through the result. The index must be 0 to 5.
QR_Transform* ObjectTransform(QR_Attribute& a, int i)
{
    QR_Transform* all[6] = {&a.objectToWorld,  &a.worldToObject,  &a.objectToCamera,
                            &a.cameraToObject, &a.objectToScreen, &a.screenToObject};
    return all[i];
}

struct CameraFloat {
    const char* name;
    float QR_WorldState::*field;
};
// Shared by the Camera writer and reader, like the options table; these values follow "projection"
// in the block.
const CameraFloat kCameraFloats[] = {
    {"pixelAspectRatio", &QR_WorldState::pixelAspectRatio},
    {"frameAspectRatio", &QR_WorldState::frameAspectRatio},
    {"nearClipping", &QR_WorldState::nearClipping},
    {"farClipping", &QR_WorldState::farClipping},
    {"fStop", &QR_WorldState::fStop},
    {"focalLength", &QR_WorldState::focalLength},
    {"focalDistance", &QR_WorldState::focalDistance},
    {"shutterOpen", &QR_WorldState::shutterOpen},
    {"shutterClose", &QR_WorldState::shutterClose},
    {"fov", &QR_WorldState::fov},
    {"rasterScale", &QR_WorldState::rasterScale},
    {"xOffset", &QR_WorldState::xOffset},
    {"yOffset", &QR_WorldState::yOffset},
};

struct DisplayPoint {
    const char* name;
    QR_point2 QR_WorldState::*field;
};
// The display points are split in two tables because the writer puts the integer "filter" between
// them.
const DisplayPoint kSamplingPoints[] = {
    {"samplingRate", &QR_WorldState::samplingRate},
    {"samplingRateStep", &QR_WorldState::samplingRateStep},
    {"samplingRateInset", &QR_WorldState::samplingRateInset},
};
// Holds "bucketSize", which is why the parser saves the old size before walking this table and
// checks the new one after it.
const DisplayPoint kBucketPoints[] = {
    {"filterWidth", &QR_WorldState::filterWidth},       {"bucketSize", &QR_WorldState::bucketSize},
    {"origBucketSize", &QR_WorldState::origBucketSize}, {"minBucketSize", &QR_WorldState::minBucketSize},
    {"maxBucketSize", &QR_WorldState::maxBucketSize},
};

}  // namespace

// ============================================================================================
// Options
// ============================================================================================

void QR_XmlFillOptions(QR_World* w, IXML_TreeNode* job)
{
    // Fills one "Options" node: the table's options on the node itself, then the child blocks
    // "Display" and "Camera". The blocks are written in sequence with early returns, so a failure
    // inside "Display" also leaves out "Camera".
    if (w == nullptr || job == nullptr) {
        return;
    }
    IXML_TreeNode* o = Element(job, "Options");
    if (o == nullptr) {
        return;
    }
    for (const TopOption& option : kTopOptions) {
        // The visitor receives the member pointer in its real type, so w->*field has the field's
        // own type and overload resolution picks the matching AddOption at compile time.
        std::visit([&](auto field) { AddOption(o, option.name, w->*field); }, option.field);
    }

    IXML_TreeNode* d = Element(o, "Display");
    if (d == nullptr) {
        return;
    }
    QR_XmlAddFloat(d, "pixelVariance", w->pixelVariance);
    for (const DisplayPoint& p : kSamplingPoints) {
        QR_XmlAddPoint2(d, p.name, w->*p.field);
    }
    QR_XmlAddInt(d, "filter", w->filter);
    for (const DisplayPoint& p : kBucketPoints) {
        QR_XmlAddPoint2(d, p.name, w->*p.field);
    }
    // The tests short-circuit: the first SetAtt that fails stops the rest and ends the writer,
    // leaving out the shaders, the quantizers and the whole Camera block.
    if (!d->SetAtt("bucketsAcross", int(w->bucketsAcross)) ||
        !d->SetAtt("bucketsDown", int(w->bucketsDown)) || !d->SetAtt("bucketsTotal", int(w->bucketsTotal))) {
        return;
    }
    QR_XmlAddShaderTree(d, "imager", w->imager);
    QR_XmlAddShaderTree(d, "backGround", w->backGround);
    QR_XmlAddShaderTree(d, "atmosphere", w->atmosphere);
    QR_XmlAddInt(d, "displayType", w->displayType);
    QR_XmlAddInt(d, "displayFormat", w->displayFormat);
    QR_XmlAddInt(d, "displayMode", w->displayMode);
    IXML_TreeNode* e = Element(d, "exposure");
    if (e == nullptr) {
        return;
    }
    // The && is used for control only: gamma is set only if gain was. The result is dropped, so
    // unlike the bucket counts above, a failure here does not stop the remaining writes.
    e->SetAtt("gain", QR_XmlWrittenFloat(w->exposure.gain)) &&
        e->SetAtt("gamma", QR_XmlWrittenFloat(w->exposure.gamma));
    QR_XmlAddColorQ(d, "colorQuantizer", w->colorQuantizer);
    QR_XmlAddColorQ(d, "depthQuantizer", w->depthQuantizer);
    QR_XmlAddString(d, "displayName", w->displayName);

    IXML_TreeNode* c = Element(o, "Camera");
    if (c == nullptr) {
        return;
    }
    QR_XmlAddPoint2(c, "rasterResolution", w->rasterResolution);
    for (int i = 0; i < 6; ++i) {
        QR_XmlAddTransform(c, kCameraTransforms[i], *CameraTransform(w, i));
    }
    QR_XmlAddInt(c, "projection", w->projection);
    for (const CameraFloat& f : kCameraFloats) {
        QR_XmlAddFloat(c, f.name, w->*f.field);
    }
    QR_XmlAddRect(c, "screenWindow", w->screenWindow);
    QR_XmlAddRect(c, "cropWindow", w->cropWindow);
    QR_XmlAddRect(c, "rasterBounds", w->rasterBounds);
    char name[32];  // room for any int
    for (int i = 0; i < 6; ++i) {
        // Builds "frustrum0" to "frustrum5". The spelling is part of the file format: the parser
        // builds the same names, so both must change together or the planes are not found.
        std::snprintf(name, sizeof name, "frustrum%d", i);
        QR_XmlAddPlane(c, name, w->frustrum[i]);
    }
}

namespace {

// A bucket below one pixel divides the frame into nothing (and a negative one its per-bucket
// buffers into a wrapped size), one past the integer range (infinity too) overflows its pixel
// count: the job is refused and renders nothing, its bucket the one before. A job is read twice
// (before and after its world begins): a refusal told already is not told again.
void RefuseBucketSize(QR_World* w, QR_point2 before)
{
    constexpr float kIntRange = 2147483648.0f;  // INT32_MAX as a float rounds to it: 2^31
    // The comparisons are written as negations so that NaN is refused too: every comparison with
    // NaN is false, which makes !(x >= 1) true. A size of 16 by 0.5 fails the first test, infinity
    // passes it and fails the second, and 16 by 16 leaves the refusal null.
    const char* refusal = !(w->bucketSize.x >= 1 && w->bucketSize.y >= 1)
                              ? "The job's bucket size is below one pixel"
                          : !(w->bucketSize.x <= kIntRange && w->bucketSize.y <= kIntRange)
                              ? "The job's bucket size is beyond any image"
                              : nullptr;
    if (refusal == nullptr) {
        return;
    }
    // Only bucketSize goes back to its earlier value; the other sizes read with it stay as loaded.
    w->bucketSize = before;
    // Must be tested before the flag is set below, or no refusal would be printed. It also keeps
    // this message back when the flag was raised earlier for another reason.
    if (!w->fatalError) {
        QR_RiErrorPrint(w, kRiRange, kRiError, refusal);
    }
    w->fatalError = true;
}

}  // namespace

// Reads into the world in place, using the same tables and names as QR_XmlFillOptions. Without an
// "Options" node nothing changes; without "Display" or "Camera" the fields of that block keep what
// they held. Some values are corrected right after they are read, so those corrections must stay
// behind their reads.
void QR_XmlParseOptions(QR_World* w, IXML_TreeNode* job)
{
    IXML_TreeNode* o = QR_XmlFindChildNode(job, "Options");
    if (w == nullptr || o == nullptr) {
        return;
    }
    // The second "minBrushSize" and "maxBrushSize" read the first again.
    for (const TopOption& option : kTopOptions) {
        std::visit([&](auto field) { QR_XmlGetAttValue(w, o, option.name, w->*field); }, option.field);
    }
    // The table loop stores the number as the file gives it, so the clamp has to come after the
    // loop.
    w->eyeSplit = QR_clampEyeSplit(w->eyeSplit);
    // A loaded job keeps the bucket sizes it was written with.
    w->allowAutoSizeBucket = false;

    if (IXML_TreeNode* d = QR_XmlFindChildNode(o, "Display")) {
        QR_XmlGetAttValue(w, d, "pixelVariance", w->pixelVariance);
        for (const DisplayPoint& p : kSamplingPoints) {
            QR_XmlGetAttValue(w, d, p.name, w->*p.field);
        }
        QR_XmlGetAttValue(w, d, "filter", w->filter);
        // Copied before the loop overwrites bucketSize; RefuseBucketSize needs it to restore the
        // last size.
        const QR_point2 bucket = w->bucketSize;
        for (const DisplayPoint& p : kBucketPoints) {
            QR_XmlGetAttValue(w, d, p.name, w->*p.field);
        }
        RefuseBucketSize(w, bucket);
        QR_XmlGetAttValue(w, d, "bucketsAcross", w->bucketsAcross);
        QR_XmlGetAttValue(w, d, "bucketsDown", w->bucketsDown);
        QR_XmlGetAttValue(w, d, "bucketsTotal", w->bucketsTotal);
        QR_XmlGetAttValue(w, d, "imager", w->imager);
        QR_XmlGetAttValue(w, d, "backGround", w->backGround);
        QR_XmlGetAttValue(w, d, "atmosphere", w->atmosphere);
        QR_XmlGetAttValue(w, d, "displayType", w->displayType);
        QR_XmlGetAttValue(w, d, "displayFormat", w->displayFormat);
        QR_XmlGetAttValue(w, d, "displayMode", w->displayMode);
        QR_WarnUnwrittenDisplay(w, nullptr);
        if (IXML_TreeNode* e = QR_XmlFindChildNode(d, "exposure")) {
            QR_XmlGetAttValue(w, e, "gain", w->exposure.gain);
            QR_XmlGetAttValue(w, e, "gamma", w->exposure.gamma);
            // A gamma of 0 has no reciprocal to use as an exponent, so it becomes 1, the neutral
            // value. The test looks at the field and not at whether the file had the attribute, so
            // a 0 already in the world is replaced as well, provided the "exposure" node exists.
            if (w->exposure.gamma == 0) {
                w->exposure.gamma = 1.0f;
            }
        }
        QR_XmlGetAttValue(w, d, "colorQuantizer", w->colorQuantizer);
        QR_XmlGetAttValue(w, d, "depthQuantizer", w->depthQuantizer);
        QR_XmlGetAttValue(w, d, "displayName", w->displayName);
    }

    IXML_TreeNode* c = QR_XmlFindChildNode(o, "Camera");
    if (c == nullptr) {
        return;
    }
    QR_XmlGetAttValue(w, c, "rasterResolution", w->rasterResolution);
    for (int i = 0; i < 6; ++i) {
        QR_XmlGetAttValue(w, c, kCameraTransforms[i], *CameraTransform(w, i));
    }
    QR_XmlGetAttValue(w, c, "projection", w->projection);
    for (const CameraFloat& f : kCameraFloats) {
        QR_XmlGetAttValue(w, c, f.name, w->*f.field);
    }
    QR_XmlGetAttValue(w, c, "screenWindow", w->screenWindow);
    QR_XmlGetAttValue(w, c, "cropWindow", w->cropWindow);
    QR_XmlGetAttValue(w, c, "rasterBounds", w->rasterBounds);
    char name[32];  // room for any int
    for (int i = 0; i < 6; ++i) {
        std::snprintf(name, sizeof name, "frustrum%d", i);
        QR_XmlGetAttValue(w, c, name, w->frustrum[i]);
    }
}

// ============================================================================================
// Attribute stack
// ============================================================================================

void QR_XmlFillAttributes(QR_World* w, IXML_TreeNode* job)
{
    // Writes one "attribute" node per stack record, bottom of the stack first, each with a
    // "shading" and a "geometry" child. The parser matches records by position, so this order is
    // what rebuilds the stack.
    if (w == nullptr || job == nullptr) {
        return;
    }
    IXML_TreeNode* stack = Element(job, "AttributeStack");
    if (stack == nullptr) {
        return;
    }
    // With no list or no valid array the count is 0, and the block is still written with a
    // stackSize of 0. Reading that back empties the stack, whereas a job with no "AttributeStack"
    // node leaves it alone.
    const uint32_t count =
        w->attributes != nullptr && w->attributes->array.Valid() ? w->attributes->count : 0;
    QR_XmlAddInt(stack, "stackSize", static_cast<int32_t>(count));
    char name[32];  // room for any int
    for (uint32_t r = 0; r < count; ++r) {
        const QR_Attribute& a = *w->attributes->array.At(r);
        IXML_TreeNode* record = Element(stack, "attribute");
        IXML_TreeNode* shading = Element(record, "shading");
        // Ends the whole writer, not just this record. The stackSize already written still tells
        // the full count, so the parser then has more records to set up than nodes to fill them
        // from.
        if (shading == nullptr) {
            return;
        }
        QR_XmlAddColor(shading, "theColor", a.theColor);
        QR_XmlAddColor(shading, "opacity", a.opacity);
        QR_XmlAddShaderTree(shading, "surface", a.surface);
        QR_XmlAddFloat(shading, "shadingRate", a.shadingRate);
        QR_XmlAddFloat(shading, "originalShadingRate", a.originalShadingRate);
        QR_XmlAddFloat(shading, "motionFactor", a.motionFactor);
        QR_XmlAddFloat(shading, "shadingRate", a.shadingRate);
        QR_XmlAddInt(shading, "shadingInterpolation", a.shadingInterpolation);
        QR_XmlAddInt(shading, "flags", a.flags);
        for (int i = 0; i < 4; ++i) {
            // The flat array holds four s,t pairs: pair i sits at 2i and 2i+1, so
            // "textureCoordinates3" takes elements 6 and 7.
            std::snprintf(name, sizeof name, "textureCoordinates%d", i);
            QR_XmlAddTexture2(shading, name, {a.textureCoordinates[2 * i], a.textureCoordinates[2 * i + 1]});
        }
        IXML_TreeNode* geometry = Element(record, "geometry");
        if (geometry == nullptr) {
            return;
        }
        for (int i = 0; i < 6; ++i) {
            // The cast only satisfies ObjectTransform's signature; the record is not changed here.
            QR_XmlAddTransform(geometry, kObjectTransforms[i],
                               *ObjectTransform(const_cast<QR_Attribute&>(a), i));
        }
        QR_XmlAddPoint3(geometry, "bound0", a.bound0);
        QR_XmlAddPoint3(geometry, "bound1", a.bound1);
        // Four floats go out as two points: elements 0 and 1, then 2 and 3. ReadGeometry puts them
        // back with the same split.
        QR_XmlAddPoint2(geometry, "detailRange0", {a.detailRange[0], a.detailRange[1]});
        QR_XmlAddPoint2(geometry, "detailRange1", {a.detailRange[2], a.detailRange[3]});
        QR_XmlAddFloat(geometry, "displacementBounds", a.displacementBounds);
        QR_XmlAddInt(geometry, "uBasis", a.uBasis);
        QR_XmlAddInt(geometry, "vBasis", a.vBasis);
        QR_XmlAddInt(geometry, "uStep", a.uStep);
        QR_XmlAddInt(geometry, "vStep", a.vStep);
        QR_XmlAddInt(geometry, "orientation", a.orientation);
        QR_XmlAddShaderTree(geometry, "displacement", a.displacement);
        for (int i = 0; i < 16; ++i) {
            // Each of the 16 matrix elements is its own attribute, "cbMat_u0" to "cbMat_u15", and
            // the v matrix follows the same pattern.
            std::snprintf(name, sizeof name, "cbMat_u%d", i);
            QR_XmlAddFloat(geometry, name, a.cbMat_u[i]);
        }
        for (int i = 0; i < 16; ++i) {
            std::snprintf(name, sizeof name, "cbMat_v%d", i);
            QR_XmlAddFloat(geometry, name, a.cbMat_v[i]);
        }
    }
}

namespace {

// An integer stored in a byte field, only when found.
void ReadByte(QR_World* w, IXML_TreeNode* node, const char* name, uint8_t& out)
{
    int32_t value = 0;
    if (QR_XmlGetAttValue(w, node, name, value)) {
        out = static_cast<uint8_t>(value);
    }
}

// Fills the shading half of one record, which the caller has already prepared.
void ReadShading(QR_World* w, IXML_TreeNode* s, QR_Attribute& a)
{
    QR_XmlGetAttValue(w, s, "theColor", a.theColor);
    QR_XmlGetAttValue(w, s, "opacity", a.opacity);
    QR_XmlGetAttValue(w, s, "surface", a.surface);
    // Held to the edges a shading-rate request can give: a smaller one dices a pixel into
    // millions of vertices, 0 divides into infinity.
    if (QR_XmlGetAttValue(w, s, "shadingRate", a.shadingRate)) {
        a.shadingRate = QR_clampShadingEdge(a.shadingRate);
    }
    if (QR_XmlGetAttValue(w, s, "originalShadingRate", a.originalShadingRate)) {
        a.originalShadingRate = QR_clampShadingEdge(a.originalShadingRate);
    }
    QR_XmlGetAttValue(w, s, "motionFactor", a.motionFactor);
    ReadByte(w, s, "shadingInterpolation", a.shadingInterpolation);
    ReadByte(w, s, "flags", a.flags);
    char name[32];  // room for any int
    for (int i = 0; i < 4; ++i) {
        std::snprintf(name, sizeof name, "textureCoordinates%d", i);
        // The pair is read into a local that starts from the record's present values, and is
        // copied back only on success, because the record has no QR_texture2 member to read into
        // directly.
        QR_texture2 st{a.textureCoordinates[2 * i], a.textureCoordinates[2 * i + 1]};
        if (QR_XmlGetAttValue(w, s, name, st)) {
            a.textureCoordinates[2 * i] = st.s;
            a.textureCoordinates[2 * i + 1] = st.t;
        }
    }
}

// Fills the geometry half of one record. The transforms are read straight into it through
// ObjectTransform.
void ReadGeometry(QR_World* w, IXML_TreeNode* g, QR_Attribute& a)
{
    for (int i = 0; i < 6; ++i) {
        QR_XmlGetAttValue(w, g, kObjectTransforms[i], *ObjectTransform(a, i));
    }
    QR_XmlGetAttValue(w, g, "bound0", a.bound0);
    QR_XmlGetAttValue(w, g, "bound1", a.bound1);
    for (int i = 0; i < 2; ++i) {
        QR_point2 range{a.detailRange[2 * i], a.detailRange[2 * i + 1]};
        if (QR_XmlGetAttValue(w, g, i == 0 ? "detailRange0" : "detailRange1", range)) {
            a.detailRange[2 * i] = range.x;
            a.detailRange[2 * i + 1] = range.y;
        }
    }
    QR_XmlGetAttValue(w, g, "displacementBounds", a.displacementBounds);
    QR_XmlGetAttValue(w, g, "uBasis", a.uBasis);
    QR_XmlGetAttValue(w, g, "vBasis", a.vBasis);
    QR_XmlGetAttValue(w, g, "uStep", a.uStep);
    QR_XmlGetAttValue(w, g, "vStep", a.vStep);
    ReadByte(w, g, "orientation", a.orientation);
    QR_XmlGetAttValue(w, g, "displacement", a.displacement);
    char name[32];  // room for any int
    for (int i = 0; i < 16; ++i) {
        std::snprintf(name, sizeof name, "cbMat_u%d", i);
        QR_XmlGetAttValue(w, g, name, a.cbMat_u[i]);
    }
    for (int i = 0; i < 16; ++i) {
        std::snprintf(name, sizeof name, "cbMat_v%d", i);
        QR_XmlGetAttValue(w, g, name, a.cbMat_v[i]);
    }
}

}  // namespace

// Replaces the world's attribute stack with the one in the file. The order matters: settle the
// count, release the old shader trees, grow the array, clear and initialise the records, link the
// parents, and only then read the values over them.
void QR_XmlParseAttributes(QR_World* w, IXML_TreeNode* job)
{
    IXML_TreeNode* stack = QR_XmlFindChildNode(job, "AttributeStack");
    if (w == nullptr || w->attributes == nullptr || stack == nullptr) {
        return;
    }
    QR_AttributeList& list = *w->attributes;
    int32_t size = 0;
    QR_XmlGetAttValue(w, stack, "stackSize", size);
    // Records past the file's own get nothing from it: a damaged count may not allocate beyond them.
    uint32_t children = 0;
    // Counts only nodes named "attribute", the same test the reading loop below uses, so other
    // children do not raise the limit.
    for (IXML_TreeNode* n = stack->GetFirstChildNode(); n != nullptr; n = n->GetNextSiblingNode()) {
        children += std::strcmp(n->GetText(), "attribute") == 0 ? 1 : 0;
    }
    // With 5 record nodes, a stackSize of 3 gives 3 and the last two nodes are ignored; 8 gives 8,
    // the last three holding only their initial values; 1000000 is cut to 5 + 1024 = 1029; 0 or a
    // negative size gives 0.
    const uint32_t count = size <= 0 ? 0 : std::min<uint32_t>(static_cast<uint32_t>(size), children + 1024);
    // The records being replaced let go of their trees.
    if (list.array.Valid()) {
        for (uint32_t r = 0; r < list.count; ++r) {
            QR_Attribute& old = *list.array.At(r);
            QR_shaders_release(w, old.surface);
            QR_shaders_release(w, old.displacement);
        }
    }
    list.count = count;
    if (count == 0) {
        return;
    }
    // The array only grows; a shorter stack reuses the storage it has. The capacity is updated
    // only after ReAlloc succeeds, and on failure the count drops to 0 so that no loop over the
    // list touches a record.
    if (count > list.capacity) {
        if (list.array.ReAlloc(count) != 0 || !list.array.Valid()) {
            list.count = 0;
            return;
        }
        list.capacity = count;
    }
    // Records from 1 on start as zero bytes, so nothing from an earlier stack or from newly grown
    // storage shows through where the file gives no value. Record 0 is left out of this clearing.
    for (uint32_t r = 1; r < count; ++r) {
        std::memset(static_cast<void*>(list.array.At(r)), 0, sizeof(QR_Attribute));
    }
    QR_RiInitAttributes(w);
    for (uint32_t r = 0; r < count; ++r) {
        // The parent is not stored in the file but follows from the position: record 3 gets parent
        // 2, record 1 gets 0, and record 0 refers to itself. It must come after the clearing,
        // which would reset it.
        list.array.At(r)->parent = r == 0 ? 0 : static_cast<int32_t>(r - 1);
    }
    uint32_t r = 0;
    // Stops at whichever ends first, the nodes or the count, so a file with more nodes than
    // stackSize cannot write past the array.
    for (IXML_TreeNode* n = stack->GetFirstChildNode(); n != nullptr && r < count;
         n = n->GetNextSiblingNode()) {
        if (std::strcmp(n->GetText(), "attribute") != 0) {
            continue;
        }
        // The index moves on only for an "attribute" node, so other children in between leave no
        // gap. A record whose node lacks a "shading" or "geometry" child still takes its place and
        // keeps its initial values for that half.
        QR_Attribute& a = *list.array.At(r++);
        if (IXML_TreeNode* s = QR_XmlFindChildNode(n, "shading")) {
            ReadShading(w, s, a);
        }
        if (IXML_TreeNode* g = QR_XmlFindChildNode(n, "geometry")) {
            ReadGeometry(w, g, a);
        }
    }
}
