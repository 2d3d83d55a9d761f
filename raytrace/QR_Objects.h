// QR_Objects: handing out the world's object and attribute records, measuring an object on
// screen (screen-move factor, projection with view culling), entering it into the buckets it
// touches and releasing its geometry when no bucket needs it. Records live in the world's shared
// lists; an object owns its grids and kind data until it is released.
#pragma once

struct QR_World;
struct QR_Object;
struct QR_Rect;

// The next object record, initialised, through `object`: 0, or 2 with "RiBegin failed!" (code 1,
// severity 3) and both stop flags set when the list cannot grow.
int QR_objects_add(QR_World* world, QR_Object** object);
// A split's second half: an added record that takes the object's id, lineage (as the next object
// derived from it), st reference, split count, attribute, motion samples, flags, screen-move and
// blur factors and operations; its primitive data is the caller's to make. The result of
// QR_objects_add.
int QR_objects_addSplitHalf(QR_World* world, QR_Object* object, QR_Object** half);
// Names `derived` as the next object made from `source` (QR_Object::lineage); the caller owns
// the source.
void QR_objects_deriveLineage(QR_Object* derived, QR_Object* source);
// Gives a split half its parent's front-end object as root and counts it there (atomic).
void QR_objects_countPiece(QR_Object* half, QR_Object* parent);
// The initial values of an added record: no data, the raster bounds, no references, owner -1,
// the patch mesh's five operations.
void QR_InitObject(QR_World* world, QR_Object* object);
// The next attribute record: a copy of record `parent` (which it names as its parent) when parent
// >= 0, else zeroed; `object`, when given, is switched to it. The new index, or -1 with
// "newAttribute failed!" (code 1, severity 3) and both stop flags set when the array cannot grow.
int QR_objects_newAttribute(QR_World* world, int parent, QR_Object* object);
// Runs the object's bound operation. Always 0.
int QR_objects_bound(QR_World* world, QR_Object* object);
// 1 for still objects and motions of 0.1 pixel or less; else 1 / motion (0.0001 to 1) over the
// shutter, times max(1, shadingRate / 2).
void QR_objects_setScreenMove(QR_World* world, QR_Object* object);
// View-volume test, screen-move factor, screen rectangle (widened by the circle of confusion),
// nearest depth and each vertex's raster position; releases an object that cannot be seen.
int QR_objects_projectToScreen(QR_World* world, QR_Object* object);
// Drops one bucket reference; the last releases the geometry. Always 0.
int QR_objects_cull(QR_World* world, QR_Object* object);
// Releases the geometry whatever holds the object. Always 0.
int QR_objects_remove(QR_World* world, QR_Object* object);
// Without oldRect: into every bucket screenRect touches (making records while the scene is set
// up). With it: out of the buckets of oldRect that screenRect no longer touches. Always 0.
int QR_objects_addToBuckets(QR_World* world, QR_Object* object, QR_Rect* oldRect);

// ---- Splitting, dicing and shading rate (QR_ObjectsSplit.cpp) ----
//   bucket driver -> QR_objects_split -> object's split -> (split lock) bound, blur rate, buckets
//                 -> QR_objects_dice  -> object's dice  -> screenRect from the grid

// Splits through the object's own operation: releases it instead once splitCount was above
// 64; bounds each half, coarsens its shading rate for blur and enters it into the buckets
// under the split lock. Either result may be the object or null. 0, 2 (memory or stop) or 4
// (abandon the bucket); a half that could not be made also marks the world's memory exhausted, which
// fails the frame.
int QR_objects_split(QR_World* world, QR_Object* object, QR_Object** first, QR_Object** second);
// Dices through the object's operation and bounds screenRect by grid 0 without its last row and
// column. 0, or 2 when the dice ran out of memory (the stop it raised withdrawn).
int QR_objects_dice(QR_World* world, QR_Object* object);
// Releases the object as QR_objects_remove does. Always 0.
int QR_objects_handleMaxSplitCount(QR_World* world, QR_Object* object);
// True while the pieces split from the object's front-end object are fewer than a frame can use:
// 8 for each `gridArea` (square pixels a grid covers) of the raster bounds, and 130 more.
// Otherwise releases the object, as the split limit does, and says so once a frame: a damaged
// job's sliver, halved across its length, kept both halves in the image at every split.
bool QR_objects_maySplit(QR_World* world, QR_Object* object, float gridArea);
// True when a screen point in front of the eye, grown by `grow` pixels (its circle of confusion or
// width), reaches more than 2^24 pixels beyond the raster bounds, or is not a number: a point so
// near the eye plane that halving its piece brings it no nearer the image. The kinds' bound
// operations hold such pieces to the eye splits as they hold pieces at or behind the eye plane.
bool QR_objects_nearTheEyePlane(const QR_World* world, QR_point3 s, float grow);
// Motion blur in shading-rate units: 0.0625 / screenMoveFactor over the shutter; 0 when the factor
// is 1 or more.
float QR_objects_minmove(QR_World* world, QR_Object* object);
// The largest circle of confusion in pixels over grid 0's vertices (sample 0); 0 when cocFactor is
// not below 1 or there is no vertex.
float QR_objects_minCoC(QR_World* world, QR_Object* object);
// Gives the object a copied attribute record whose shading rate rises with its motion blur and
// depth of field, only where the blur exceeds the rate. 0, or 2 when no record can be added.
int QR_objects_optimizeShadingRate(QR_World* world, QR_Object* object);
