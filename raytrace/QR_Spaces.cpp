/*
 * Carries points and directions between spaces by chaining 3 x 4 affine transforms taken from the
 * world's camera and an object's attribute record. The public functions pick the record and the
 * motion sample, then call Affine for points or Direction for directions. Raster conversions go
 * through WorldToRaster and RasterToWorld, which branch on the world's projection. Forms ending in
 * _ASI take the attribute record directly instead of finding it through the object.
 */
#include "raytrace/QR_Spaces.h"

#include "raytrace/QR_Builtins.h"
#include "raytrace/QR_Lens.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_World.h"

#include <cmath>

namespace {

// Keeps the matrix index at 0 or 1: 2 or -1 reads sample 0 instead of running off the array.
int Sample(int sample)
{
    return sample == 1 ? 1 : 0;
}

// The first three rows of m applied to the point (p, 1).
QR_point3 Affine(const float* m, QR_point3 p)
{
    // Matrices are stored by rows, with the translation in elements 3, 7 and 11. The fourth row is
    // not read, so there is no perspective divide.
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
            m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

// The tip moved as a point less the moved origin, normalised.
QR_point3 Direction(const float* m, QR_point3 v)
{
    // Subtracting the translation leaves only the upper 3 x 3. A scale by 2 with translation (5,
    // 0, 0) takes (1, 0, 0) to the tip (7, 0, 0), then to (2, 0, 0), and returns (1, 0, 0). Length
    // is therefore lost, and going there and back does not restore it.
    const QR_point3 tip = Affine(m, v);
    const QR_point3 d = {tip.x - m[3], tip.y - m[7], tip.z - m[11]};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Avoids dividing by zero, which would spread NaN into the caller's geometry.
    if (length == 0) {
        return {0, 0, 0};
    }
    return {d.x / length, d.y / length, d.z / length};
}

// Callers treat null as having no transform and return their input, so a bad object or index is
// not reported.
QR_Attribute* AttributeOf(QR_World* world, const QR_Object* object)
{
    if (world == nullptr || object == nullptr || world->attributes == nullptr ||
        !world->attributes->array.Valid() || object->attribute >= world->attributes->count) {
        return nullptr;
    }
    return world->attributes->array.At(object->attribute);
}

// The world is used unchecked here and in the two raster helpers below; callers test it first, or
// hold a record that AttributeOf could only find through it.
QR_point3 WorldToRaster(QR_World* world, int s, QR_point3 p)
{
    const QR_point3 camera = Affine(world->worldToCamera.matrices[s], p);
    const float* toScreen = world->cameraToScreen.matrices[s];
    // Projection 2 needs no perspective divide, so the affine form is enough; RasterToCamera must
    // branch on the same value to undo it.
    const QR_point3 screen =
        world->projection == 2 ? Affine(toScreen, camera) : NonUniformTransform(camera, toScreen);
    return QR_render_screenToFrame(world, screen);
}

QR_point3 RasterToCamera(QR_World* world, int s, QR_point3 raster)
{
    const QR_point3 f = QR_render_frameToScreen(world, raster);
    if (world->projection == 2) {
        return Affine(world->screenToCamera.matrices[s], {-f.x, f.y, f.z});
    }
    // The field of view is in degrees and the factor is pi / 180: 90 degrees gives t = tan(45
    // degrees) = 1.
    const double t = std::tan(0.5 * world->fov * 0.017453292519943295);
    // Dividing by k multiplies by f.z. With t = 1 and f = (0.5, 0.25, 4), k is 0.25, x becomes 2
    // and y becomes -1. A zero depth takes k = 10000, which keeps the division finite and pulls x
    // and y close to 0.
    const double k = f.z == 0 ? 10000.0 : 1.0 / f.z;
    // The projection leaves z undivided but scaled (far / (far - 1) and the near offset): its
    // depth row has no x or y term, so camera depth is that row undone. x and y carry the same
    // scale in their divisor, so they take the raster depth as it stands.
    const float* toScreen = world->cameraToScreen.matrices[s];
    // With toScreen[10] = 1.25 and toScreen[11] = -1, a raster depth of 9 gives (9 + 1) / 1.25 =
    // 8. A zero scale cannot be undone, so the depth is then passed through.
    const double depth = toScreen[10] != 0 ? (f.z - toScreen[11]) / toScreen[10] : f.z;
    return {static_cast<float>(t * f.x / k), static_cast<float>(-(t * f.y / k)), static_cast<float>(depth)};
}

// Raster to world with the camera of sample s.
QR_point3 RasterToWorld(QR_World* world, int s, QR_point3 raster)
{
    return Affine(world->cameraToWorld.matrices[s], RasterToCamera(world, s, raster));
}

}  // namespace

QR_point3 QR_objectToWorld(QR_World* world, QR_Object* object, int sample, QR_point3 p)
{
    const QR_Attribute* a = AttributeOf(world, object);
    return a != nullptr ? Affine(a->objectToWorld.matrices[Sample(sample)], p) : p;
}

QR_point3 QR_worldToObject(QR_World* world, QR_Object* object, int sample, QR_point3 p)
{
    const QR_Attribute* a = AttributeOf(world, object);
    return a != nullptr ? Affine(a->worldToObject.matrices[Sample(sample)], p) : p;
}

QR_point3 QR_objectToCamera(QR_World* world, QR_Object* object, int sample, QR_point3 p)
{
    const QR_Attribute* a = AttributeOf(world, object);
    // Without a record the camera transform is skipped as well, so the result is still the input
    // point, not a camera-space one.
    if (a == nullptr) {
        return p;
    }
    const int s = Sample(sample);
    return Affine(world->worldToCamera.matrices[s], Affine(a->objectToWorld.matrices[s], p));
}

QR_point3 QR_cameraToObject(QR_World* world, QR_Object* object, int sample, QR_point3 p)
{
    const QR_Attribute* a = AttributeOf(world, object);
    if (a == nullptr) {
        return p;
    }
    // One sample index serves both matrices, so camera and object are taken at the same shutter
    // time.
    const int s = Sample(sample);
    return Affine(a->worldToObject.matrices[s], Affine(world->cameraToWorld.matrices[s], p));
}

QR_point3 QR_worldToCamera(QR_World* world, int sample, QR_point3 p)
{
    return world != nullptr ? Affine(world->worldToCamera.matrices[Sample(sample)], p) : p;
}

QR_point3 QR_cameraToWorld(QR_World* world, int sample, QR_point3 p)
{
    return world != nullptr ? Affine(world->cameraToWorld.matrices[Sample(sample)], p) : p;
}

QR_point3 QR_objectToScreen(QR_World* world, QR_Object* object, int sample, QR_point3 p)
{
    const QR_Attribute* a = AttributeOf(world, object);
    if (a == nullptr) {
        return p;
    }
    const int s = Sample(sample);
    // The camera and the object both use sample s, so the result includes the movement of both.
    return WorldToRaster(world, s, Affine(a->objectToWorld.matrices[s], p));
}

QR_point3 QR_worldToScreen(QR_World* world, int sample, QR_point3 p)
{
    return world != nullptr ? WorldToRaster(world, Sample(sample), p) : p;
}

QR_point3 QR_screenToWorld(QR_World* world, int sample, QR_point3 p)
{
    return world != nullptr ? RasterToWorld(world, Sample(sample), p) : p;
}

QR_point3 QR_screenToObject(QR_World* world, QR_Object* object, int sample, QR_point3 p)
{
    const QR_Attribute* a = AttributeOf(world, object);
    // The camera stays at sample 0 even when the object matrix is that of sample 1. With a moving
    // camera this is not the inverse of QR_objectToScreen for sample 1.
    return a != nullptr ? Affine(a->worldToObject.matrices[Sample(sample)], RasterToWorld(world, 0, p)) : p;
}

QR_point3 QR_worldToObject_ASI(QR_World*, QR_Attribute* attribute, int sample, QR_point3 p)
{
    return attribute != nullptr ? Affine(attribute->worldToObject.matrices[Sample(sample)], p) : p;
}

QR_point3 QR_objectToScreen_ASI(QR_World* world, QR_Attribute* attribute, int sample, QR_point3 p)
{
    if (attribute == nullptr) {
        return p;
    }
    const int s = Sample(sample);
    const QR_point3 inWorld = Affine(attribute->objectToWorld.matrices[s], p);
    // Without a world the object transform has still been applied, unlike the null record case,
    // which returns p untouched.
    return world != nullptr ? WorldToRaster(world, s, inWorld) : inWorld;
}

QR_point3 QR_screenToObject_ASI(QR_World* world, QR_Attribute* attribute, int sample, QR_point3 p)
{
    if (attribute == nullptr) {
        return p;
    }
    const QR_point3 inWorld = world != nullptr ? RasterToWorld(world, 0, p) : p;
    return Affine(attribute->worldToObject.matrices[Sample(sample)], inWorld);
}

QR_point3 QR_objectToWorldV(QR_World* world, QR_Object* object, int sample, QR_point3 v)
{
    const QR_Attribute* a = AttributeOf(world, object);
    // The fallback returns v with its own length; only the transformed result is normalised. The
    // same holds for the other three direction functions.
    return a != nullptr ? Direction(a->objectToWorld.matrices[Sample(sample)], v) : v;
}

QR_point3 QR_worldToObjectV(QR_World* world, QR_Object* object, int sample, QR_point3 v)
{
    const QR_Attribute* a = AttributeOf(world, object);
    return a != nullptr ? Direction(a->worldToObject.matrices[Sample(sample)], v) : v;
}

QR_point3 QR_objectToWorldV_ASI(QR_World*, QR_Attribute* attribute, int sample, QR_point3 v)
{
    return attribute != nullptr ? Direction(attribute->objectToWorld.matrices[Sample(sample)], v) : v;
}

// The Bezier conversion of smooth polygons brings its corner normals into object space through
// this, with sample 0 for every motion sample.
QR_point3 QR_worldToObjectV_ASI(QR_World*, QR_Attribute* attribute, int sample, QR_point3 v)
{
    return attribute != nullptr ? Direction(attribute->worldToObject.matrices[Sample(sample)], v) : v;
}
