/*
 * Applies transform requests to the current attribute record: a request's matrix is brought into
 * column-vector form, multiplied into objectToWorld or put in its place, and the five dependent
 * transforms are derived again for the same sample. The world's motion sample index says which of
 * up to two samples a request writes, and requests step it as they finish. A motion block sets the
 * sample count and prepares the second matrices first; its end checks that the index has come back
 * to zero.
 */
#include "raytrace/QR_RiTransforms.h"

#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_World.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kMaxSamples = 2;  // a QR_Transform holds two

// Steps to the next sample and wraps at the count. In a block of two the index goes 0, 1, 0;
// outside a block the count is 1 and it stays 0.
void AdvanceSample(QR_World* world)
{
    if (++world->motionSampleIndex >= world->motionSampleCount) {
        world->motionSampleIndex = 0;
    }
}

// The five transforms derived from objectToWorld, for sample s.
void Derive(QR_World* world, QR_Attribute* record, int s)
{
    const float* objectToWorld = record->objectToWorld.matrices[s];
    QR_matrix_invert4x4(objectToWorld, record->worldToObject.matrices[s]);
    // Each product must be written before the inverse that is taken from it on the next line.
    QR_matrix_mult4x4(world->worldToCamera.matrices[s], objectToWorld, record->objectToCamera.matrices[s]);
    QR_matrix_invert4x4(record->objectToCamera.matrices[s], record->cameraToObject.matrices[s]);
    QR_matrix_mult4x4(world->worldToScreen.matrices[s], objectToWorld, record->objectToScreen.matrices[s]);
    QR_matrix_invert4x4(record->objectToScreen.matrices[s], record->screenToObject.matrices[s]);
}

QR_Transform* ObjectTransforms(QR_Attribute* record, QR_Transform* (&out)[6])
{
    out[0] = &record->objectToWorld;
    out[1] = &record->worldToObject;
    out[2] = &record->objectToCamera;
    out[3] = &record->cameraToObject;
    out[4] = &record->objectToScreen;
    out[5] = &record->screenToObject;
    return out[0];
}

// The index names a sample the record can hold (the motion block keeps it below two).
int SampleIndex(const QR_World* world)
{
    return world->motionSampleIndex >= 0 && world->motionSampleIndex < kMaxSamples ? world->motionSampleIndex
                                                                                   : 0;
}

// objectToWorld = objectToWorld x t for the sample being given (both samples outside a motion
// block when the record moves), t in the column-vector form the record keeps.
void ConcatColumnVector(QR_World* world, const float* t)
{
    QR_Attribute* record = QR_RiAttributeForChange(world);
    if (record == nullptr) {
        return;
    }
    // Multiplying on the right makes the newest transform act on points first: after a translate
    // by 1 in x, a scale by 2 takes x = 1 to 2 and then to 3. The product is built in a separate
    // array so that objectToWorld stays whole while it is read.
    auto concat = [&](int s) {
        float product[16];
        QR_matrix_mult4x4(record->objectToWorld.matrices[s], t, product);
        QR_matrix_copy4x4(record->objectToWorld.matrices[s], product);
        Derive(world, record, s);
    };
    const int s = SampleIndex(world);
    concat(s);
    // Outside a block, a transform with two samples moves both.
    const int samples =
        record->objectToWorld.samples < kMaxSamples ? record->objectToWorld.samples : kMaxSamples;
    // Inside a block of two the count equals the samples and only s changes. After the block the
    // count is 1, so the other sample is moved as well; s is left out because it already has t.
    if (world->motionSampleCount < samples) {
        for (int i = 1; i < samples; ++i) {
            if (i != s) {
                concat(i);
            }
        }
    }
    AdvanceSample(world);
}

}  // namespace

void QR_RiIdentity(QR_World* world)
{
    QR_Attribute* record = QR_RiAttributeForChange(world);
    if (record == nullptr) {
        return;
    }
    const int s = SampleIndex(world);
    QR_Transform* transforms[6];
    ObjectTransforms(record, transforms);
    // All six are set directly instead of through Derive, so the camera and screen transforms
    // become identity too, until a later request derives them again.
    for (QR_Transform* t : transforms) {
        t->samples = world->motionSampleCount;
        QR_matrix_build4x4IdentityMatrix(t->matrices[s]);
    }
}

void QR_RiTransform(QR_World* world, float m[4][4])
{
    QR_Attribute* record = m != nullptr ? QR_RiAttributeForChange(world) : nullptr;
    if (record == nullptr) {
        return;
    }
    const int s = SampleIndex(world);
    QR_Transform* transforms[6];
    ObjectTransforms(record, transforms);
    // The sample count follows the request: outside a motion block it drops to 1, and the record
    // no longer moves.
    for (QR_Transform* t : transforms) {
        t->samples = world->motionSampleCount;
    }
    QR_matrix_transpose4x4(&m[0][0], record->objectToWorld.matrices[s]);
    Derive(world, record, s);
    AdvanceSample(world);
}

void QR_RiConcatTransform(QR_World* world, float m[4][4])
{
    if (m == nullptr) {
        return;
    }
    float t[16];
    QR_matrix_transpose4x4(&m[0][0], t);  // the request's row-vector form
    ConcatColumnVector(world, t);
}

void QR_RiScale(QR_World* world, float sx, float sy, float sz)
{
    float m[16];
    QR_matrix_build4x4ScalarMatrix(sx, sy, sz, m);
    ConcatColumnVector(world, m);  // diagonal: both forms are the same
}

void QR_RiTranslate(QR_World* world, float dx, float dy, float dz)
{
    if (world == nullptr) {
        return;
    }
    // Only the first sample's translation enters the sum, so two translates in a motion block
    // count once.
    if (world->motionSampleIndex == 0) {
        world->translationSum.x -= dx;
        world->translationSum.y -= dy;
        world->translationSum.z -= dz;
    }
    float columnVector[16];
    QR_matrix_build4x4TranslationMatrix(dx, dy, dz, columnVector);
    ConcatColumnVector(world, columnVector);
}

void QR_RiRotate(QR_World* world, float angle, float x, float y, float z)
{
    // The Euler rotation by (angle x, angle y, angle z).
    float columnVector[16];
    QR_matrix_build4x4RotationMatrixV({x, y, z}, angle, columnVector);
    ConcatColumnVector(world, columnVector);
}

void QR_RiPerspective(QR_World* world, float fov)
{
    if (world == nullptr) {
        return;
    }
    QR_RiAttributeForChange(world);
    // The field of view is a full angle in degrees, halved and turned into radians. At 90 degrees
    // t is 1 and x and y keep their scale; at 60 degrees 1 / t is about 1.73.
    const double t = std::tan(fov * 0.5 * 0.017453292519943295);
    const float f = world->farClipping;
    float m[16] = {};
    m[0] = m[5] = static_cast<float>(1 / t);
    m[10] = f / (f - 1);
    m[14] = -f / (f - 1);
    float columnVector[16];
    QR_matrix_transpose4x4(m, columnVector);  // m is in the row-vector form
    ConcatColumnVector(world, columnVector);
}

void QR_RiTransformBegin(QR_World* world)
{
    QR_RiAttributeBegin(world);
}

void QR_RiTransformEnd(QR_World* world)
{
    QR_RiAttributeEnd(world);
}

void QR_RiMotionBegin(QR_World* world, int n, ...)
{
    if (world == nullptr) {
        return;
    }
    // The count is brought into 1 to 2: a request for 5 warns and becomes 2, while 0 or less
    // becomes 1 without a message.
    if (n > kMaxSamples) {
        QR_RiErrorPrint(world, kRiFault, kRiWarning, "Motion block of more than two samples");
        n = kMaxSamples;
    }
    if (n < 1) {
        n = 1;
    }
    world->motionSampleCount = n;
    // Geometry requests read zero here as the start of a new object, so the first sphere or points
    // request in the block does not add to an earlier one.
    world->motionObjectSample = 0;
    QR_Transform* transforms[12] = {&world->worldToCamera,  &world->cameraToWorld, &world->cameraToScreen,
                                    &world->screenToCamera, &world->worldToScreen, &world->screenToWorld};
    int count = 6;
    if (QR_Attribute* record = QR_currentAttribute(world)) {
        QR_Transform* objectTransforms[6];
        ObjectTransforms(record, objectTransforms);
        for (QR_Transform* t : objectTransforms) {
            transforms[count++] = t;
        }
    }
    for (int k = 0; k < count; ++k) {
        QR_Transform* t = transforms[k];
        for (int i = 1; i < n; ++i) {
            // A transform that had one sample gets its second as a copy of the first, so both
            // start from the same matrix and stay valid if the block never changes them. One that
            // already had two keeps its own second matrix.
            if (t->samples < n) {
                QR_matrix_copy4x4(t->matrices[i], t->matrices[0]);
            }
        }
        t->samples = n;
    }
}

void QR_RiMotionEnd(QR_World* world)
{
    if (world == nullptr) {
        return;
    }
    // The index is back at zero after none or two transforms in a block of two; a single one
    // leaves it at 1. It is reset so that the next request writes sample 0.
    if (world->motionSampleIndex != 0) {
        QR_RiErrorPrint(world, kRiFault, kRiWarning, "Motion block with a wrong number of transforms");
        world->motionSampleIndex = 0;
    }
    // The transforms keep their own sample counts, which is how ConcatColumnVector later knows to
    // move both samples.
    world->motionSampleCount = 1;
}

// Passes over one sample without touching a matrix, so it counts as a transform when the motion
// block ends.
void QR_RiIncrementMSI(QR_World* world)
{
    if (world != nullptr) {
        AdvanceSample(world);
    }
}

void QR_RiMotionFactor(QR_World* world, float factor)
{
    if (QR_Attribute* record = QR_currentAttribute(world)) {
        record->motionFactor = factor;
    }
}

void QR_RiSkew(QR_World*, float, float, float, float, float, float, float) {}
void QR_RiCoordinateSystem(QR_World*, const char*) {}
void QR_RiDeformationV(QR_World*, const char*, int, char**, void**) {}
void QR_RiDeformation(QR_World*, const char*, ...) {}
void QR_RiMotionBeginV(QR_World*, int, float*) {}
