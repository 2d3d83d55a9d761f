/*
 * Keeps one current attribute record, found by an index into the world's attribute array, and
 * applies attribute requests to it. Beginning a block makes a new record current, and ending it
 * follows the record's parent index back. Colour, opacity and texture coordinates go through
 * QR_RiAttributeForChange, which may first split off a copy; the other record setters write the
 * current record in place. Initialisation resets record 0, the root, which is its own parent. The
 * number of sides is held by the world, not by a record.
 */
#include "raytrace/QR_RiAttributes.h"

#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_RiBegin.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_RiTokens.h"
#include "raytrace/QR_World.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

namespace {

constexpr float kLeastShadingRate = 0.01f;  // square pixels

void SetFlag(QR_Attribute* record, uint8_t flag, bool on)
{
    // Both operands are widened to int, so the result is cast back to eight bits. Bits outside
    // `flag` keep their values.
    record->flags = static_cast<uint8_t>(on ? record->flags | flag : record->flags & ~flag);
}

// A 16-bit integer option of the list switching `flag`; absent, it changes nothing.
void SwitchFromList(QR_Attribute* record, const char* name, uint8_t flag, int n, char** tokens, void** values)
{
    if (const auto* value = static_cast<const short*>(QR_parse_getParmFromToken(name, n, tokens, values))) {
        SetFlag(record, flag, *value != 0);
    }
}

void Identity(QR_Transform& transform)
{
    // One sample is declared, yet both matrices are set, so the second holds a defined value too.
    transform.samples = 1;
    QR_matrix_build4x4IdentityMatrix(transform.matrices[0]);
    QR_matrix_build4x4IdentityMatrix(transform.matrices[1]);
}

}  // namespace

QR_Attribute* QR_currentAttribute(QR_World* world)
{
    // The tests run left to right, so each pointer is checked before it is followed and At gets
    // only an index below count: with a count of 3, indices 0 to 2 pass.
    if (world == nullptr || world->attributes == nullptr || !world->attributes->array.Valid() ||
        world->currentAttribute < 0 ||
        static_cast<uint32_t>(world->currentAttribute) >= world->attributes->count) {
        return nullptr;
    }
    return world->attributes->array.At(static_cast<uint32_t>(world->currentAttribute));
}

QR_Attribute* QR_RiAttributeForChange(QR_World* world)
{
    if (world != nullptr && world->attributePending && QR_currentAttribute(world) != nullptr) {
        // A failed copy keeps the shared record current rather than an index outside the array.
        int copy = QR_objects_newAttribute(world, world->currentAttribute, nullptr);
        // The pending flag is cleared only once the copy exists, so after a failure the next
        // change tries again.
        if (copy >= 0) {
            world->currentAttribute = copy;
            world->attributePending = false;
        }
    }
    // Looked up afresh, because the copy may just have become the current record.
    return QR_currentAttribute(world);
}

void QR_RiAttributeBegin(QR_World* world)
{
    if (QR_currentAttribute(world) == nullptr) {
        return;
    }
    int pushed = QR_objects_newAttribute(world, world->currentAttribute, nullptr);
    if (pushed >= 0) {
        world->currentAttribute = pushed;
    }
    // The record just pushed belongs to this block, so the first change inside it needs no further
    // copy.
    world->attributePending = false;
}

void QR_RiAttributeEnd(QR_World* world)
{
    if (world == nullptr) {
        return;
    }
    world->motionObjectSample = 0;
    if (const QR_Attribute* record = QR_currentAttribute(world)) {
        // The root's parent is 0, so an end without a matching begin stays on record 0 instead of
        // leaving the array. The ended record is not removed here; only the index moves.
        world->currentAttribute = record->parent;
    }
}

void QR_RiInitAttributes(QR_World* world)
{
    if (world == nullptr || world->attributes == nullptr) {
        return;
    }
    if (!world->settingsLocked) {
        QR_RiInitTextures(world);
    }
    // The first record has to land at index 0, since the reset below works on At(0). Any other
    // result, a negative one for failure included, stops here.
    if (world->attributes->count == 0 && QR_objects_newAttribute(world, 0, nullptr) != 0) {
        return;
    }
    QR_Attribute& root = *world->attributes->array.At(0);
    // A locked preview keeps the edge length and displacement bound it preset.
    // A preview from a RIB stream takes them from the world, where its entry put them.
    const bool fromPreview = world->settingsLocked && world->previewFromFile;
    // These three values are read before the record is overwritten below, which would otherwise
    // lose them. Without a lock both edge lengths start at 1 and the displacement bound at 0.
    const float shadingRate = fromPreview             ? world->previewShadingRate
                              : world->settingsLocked ? root.shadingRate
                                                      : 1.0f;
    const float originalShadingRate = fromPreview             ? world->previewShadingRate
                                      : world->settingsLocked ? root.originalShadingRate
                                                              : 1.0f;
    const float displacementBounds = fromPreview             ? world->previewDisplacementBound
                                     : world->settingsLocked ? root.displacementBounds
                                                             : 0.0f;
    // Fields not assigned below, the opacity for one, take the values QR_Attribute itself starts
    // with.
    root = QR_Attribute{};
    root.theColor = {1, 1, 1};
    root.surface = {0, 1, nullptr};
    root.shadingRate = shadingRate;
    root.originalShadingRate = originalShadingRate;
    root.shadingInterpolation = 2;
    root.motionFactor = 1;
    root.flags = QR_ATTRIBUTE_IN_REFLECTIONS | QR_ATTRIBUTE_IN_SHADOWS | QR_ATTRIBUTE_CAN_BE_TRANSPARENT;
    // The loop goes over pointers so that the record's own transforms are changed and not copies
    // of them.
    for (QR_Transform* t : {&root.objectToWorld, &root.worldToObject, &root.objectToCamera,
                            &root.cameraToObject, &root.objectToScreen, &root.screenToObject}) {
        Identity(*t);
    }
    // Each basis is held twice, as an id and as a matrix, so the two have to be changed together.
    root.uBasis = root.vBasis = QR_BASIS_BSPLINE;
    QR_matrix_copy4x4(root.cbMat_u, QR_BasisMatrix_BSpline);
    QR_matrix_copy4x4(root.cbMat_v, QR_BasisMatrix_BSpline);
    root.uStep = root.vStep = 1;
    root.displacement = {0, 1, nullptr};
    root.displacementBounds = displacementBounds;
    root.parent = 0;
}

void QR_RiAttributeV(QR_World* world, const char* name, int n, char** tokens, void** values)
{
    QR_Attribute* record = QR_currentAttribute(world);
    if (record == nullptr || name == nullptr) {
        return;
    }
    // A name that matches no branch is ignored without a message, and an option missing from the
    // list keeps its earlier value.
    if (std::strcmp(name, "bound") == 0) {
        if (const auto* bound =
                static_cast<const float*>(QR_parse_getParmFromToken("displacement", n, tokens, values))) {
            record->displacementBounds = *bound;
        }
    } else if (std::strcmp(name, "raytracer") == 0) {
        SwitchFromList(record, "visibleinreflections", QR_ATTRIBUTE_IN_REFLECTIONS, n, tokens, values);
        SwitchFromList(record, "visibleinshadows", QR_ATTRIBUTE_IN_SHADOWS, n, tokens, values);
    } else if (std::strcmp(name, "shadows") == 0) {
        SwitchFromList(record, "canbetransparent", QR_ATTRIBUTE_CAN_BE_TRANSPARENT, n, tokens, values);
        SwitchFromList(record, "evalcolorbeforeopacity", QR_ATTRIBUTE_COLOUR_BEFORE_OPACITY, n, tokens,
                       values);
    }
}

void QR_RiAttribute(QR_World* world, const char* name, ...)
{
    va_list args;
    va_start(args, name);
    QR_RiForwardPairs(world, args, [&](int n, char** tokens, void** values) {
        QR_RiAttributeV(world, name, n, tokens, values);
    });
    va_end(args);
}

void QR_RiColor(QR_World* world, const float* rgb)
{
    // The colour pointer is tested first, so a null argument neither splits off a record nor
    // clears the pending flag.
    if (QR_Attribute* record = rgb != nullptr ? QR_RiAttributeForChange(world) : nullptr) {
        record->theColor = {rgb[0], rgb[1], rgb[2]};
    }
}

void QR_RiOpacity(QR_World* world, const float* rgb)
{
    if (QR_Attribute* record = rgb != nullptr ? QR_RiAttributeForChange(world) : nullptr) {
        record->opacity = {rgb[0], rgb[1], rgb[2]};
    }
}

void QR_RiTextureCoordinates(QR_World* world, float s1, float t1, float s2, float t2, float s3, float t3,
                             float s4, float t4)
{
    if (QR_Attribute* record = QR_RiAttributeForChange(world)) {
        // The four pairs are stored interleaved, s before t, so the third pair sits at indices 4
        // and 5.
        const float st[8] = {s1, t1, s2, t2, s3, t3, s4, t4};
        std::memcpy(record->textureCoordinates, st, sizeof st);
    }
}

float QR_shadingEdge(float rate)
{
    // The comparison is written so that NaN fails it and takes the least rate. A rate of 4 gives
    // an edge of 2, 0.25 gives 0.5, and 0 is raised to 0.01 and gives 0.1.
    return std::sqrt(rate >= kLeastShadingRate ? rate : kLeastShadingRate);
}

float QR_clampShadingEdge(float edge)
{
    // The least edge is 0.1, the root of 0.01, so a stored edge of 0.05 becomes 0.1 while 3 stays
    // 3.
    const float least = QR_shadingEdge(kLeastShadingRate);
    return edge >= least ? edge : least;
}

void QR_RiShadingRate(QR_World* world, float rate)
{
    if (QR_Attribute* record = QR_currentAttribute(world)) {
        // Both fields hold the edge and not the rate, so code that reads them must not take the
        // root again.
        record->shadingRate = record->originalShadingRate = QR_shadingEdge(rate);
    }
}

void QR_RiShadingInterpolation(QR_World* world, const char* type)
{
    if (QR_Attribute* record = QR_currentAttribute(world)) {
        // An exact "smooth" gives 2; any other text, or null, gives 1.
        record->shadingInterpolation = type != nullptr && std::strcmp(type, "smooth") == 0 ? 2 : 1;
    }
}

void QR_RiMatte(QR_World* world, short onoff)
{
    if (QR_Attribute* record = QR_currentAttribute(world)) {
        SetFlag(record, QR_ATTRIBUTE_MATTE, onoff != 0);
    }
}

void QR_RiBound(QR_World* world, const float* bound)
{
    if (QR_Attribute* record = bound != nullptr ? QR_currentAttribute(world) : nullptr) {
        record->bound0 = {bound[0], bound[1], bound[2]};
        record->bound1 = {bound[3], bound[4], bound[5]};
    }
}

void QR_RiOrientation(QR_World* world, const char* orientation)
{
    if (world == nullptr) {
        return;
    }
    QR_Attribute* record = QR_currentAttribute(world);
    // A null world returns silently above, while a world without a current record gets a warning.
    if (record == nullptr) {
        QR_RiErrorPrint(world, kRiFault, kRiWarning, "Improper nesting of RiOrientation call");
        return;
    }
    // Only an exact "lh" gives 0; null and any other text give 1.
    record->orientation = orientation != nullptr && std::strcmp(orientation, "lh") == 0 ? 0 : 1;
}

void QR_RiSides(QR_World* world, int sides)
{
    if (world != nullptr) {
        // Display mode 2 is the depth display. QR_RiDisplayV also sets two sides when it selects
        // that mode, so the result is the same whichever request comes first.
        world->sides = world->displayMode == 2 ? 2 : sides;
    }
}

void QR_RiReverseOrientation(QR_World*) {}
void QR_RiDetail(QR_World*, const float*) {}
void QR_RiDetailRange(QR_World*, float, float, float, float) {}
void QR_RiGeometricApproximation(QR_World*, const char*, float) {}
void QR_RiInteriorV(QR_World*, const char*, int, char**, void**) {}
void QR_RiInterior(QR_World*, const char*, ...) {}
void QR_RiExteriorV(QR_World*, const char*, int, char**, void**) {}
void QR_RiExterior(QR_World*, const char*, ...) {}
