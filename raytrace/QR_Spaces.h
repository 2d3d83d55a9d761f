// QR_Spaces: moving points and directions between object, world, camera, screen and raster
// (frame) space for motion sample 0 (shutter open) or 1 (shutter close), through the world's
// camera transforms and an object's attribute record. Reads only; any other sample reads 0.
#pragma once

#include "raytrace/QR_Types.h"

struct QR_World;
struct QR_Object;
struct QR_Attribute;

// Points: the translation applied. A missing world, object or record leaves the point as it is.
QR_point3 QR_objectToWorld(QR_World* world, QR_Object* object, int sample, QR_point3 p);
QR_point3 QR_worldToObject(QR_World* world, QR_Object* object, int sample, QR_point3 p);
QR_point3 QR_objectToCamera(QR_World* world, QR_Object* object, int sample, QR_point3 p);
QR_point3 QR_cameraToObject(QR_World* world, QR_Object* object, int sample, QR_point3 p);
QR_point3 QR_worldToCamera(QR_World* world, int sample, QR_point3 p);
QR_point3 QR_cameraToWorld(QR_World* world, int sample, QR_point3 p);
// To raster x and y in pixels, with the screen depth as z.
QR_point3 QR_objectToScreen(QR_World* world, QR_Object* object, int sample, QR_point3 p);
QR_point3 QR_worldToScreen(QR_World* world, int sample, QR_point3 p);
// From raster x, y and depth: the camera of `sample` throughout.
QR_point3 QR_screenToWorld(QR_World* world, int sample, QR_point3 p);
// From raster: the camera of sample 0, then the object's world-to-object of `sample`.
QR_point3 QR_screenToObject(QR_World* world, QR_Object* object, int sample, QR_point3 p);
QR_point3 QR_worldToObject_ASI(QR_World* world, QR_Attribute* attribute, int sample, QR_point3 p);
// Without a world: the world point.
QR_point3 QR_objectToScreen_ASI(QR_World* world, QR_Attribute* attribute, int sample, QR_point3 p);
// Without a world the input is taken as a world point.
QR_point3 QR_screenToObject_ASI(QR_World* world, QR_Attribute* attribute, int sample, QR_point3 p);

// Directions: the upper 3 x 3 applied and the result normalised; a zero result stays zero. Not
// for normals under non-uniform scaling.
QR_point3 QR_objectToWorldV(QR_World* world, QR_Object* object, int sample, QR_point3 v);
QR_point3 QR_worldToObjectV(QR_World* world, QR_Object* object, int sample, QR_point3 v);
QR_point3 QR_objectToWorldV_ASI(QR_World* world, QR_Attribute* attribute, int sample, QR_point3 v);
QR_point3 QR_worldToObjectV_ASI(QR_World* world, QR_Attribute* attribute, int sample, QR_point3 v);
