// QR_Curves: the hair primitive's cubic Bezier segments, one object each, with a record of control
// points, parameters and end widths per motion sample. Splitting halves a segment at its parameter
// midpoint; the records are the object's own and freed with it.
#pragma once

struct QR_World;
struct QR_Object;

// One motion sample of a segment: 30 floats.
struct QR_curveSegment {
    float cp[4][3];  // Bezier control points, object space
    float st[4][2];  // per control point: the curve parameter and 0
    float PRef[3];   // of the first control vertex
    float N[3];      // Ngref of the first control vertex
    float spare[2];
    float width[2];  // at the first and the last control point, object space
};

// Converts a curve object (one row of control vertices a motion sample, widths in the vertices'
// objectId) from its attribute's u basis and step into Bezier spans and makes one bounded segment
// object per span; the source and the intermediate Bezier object are released. 0, 2 without
// memory, or the code of a failing QR_objects_add.
int QR_curves_convertBicubicToBezier(QR_World* world, QR_Object* source);
// Segment objects from an object whose grids already hold Bezier spans; the object is then released.
int QR_curves_splitBezier(QR_World* world, QR_Object* object);
// The screen rectangle of every sample's control points widened by the circle of confusion and the
// larger width, and the nearest depth. A segment across the eye plane covers everything until its
// split count reaches the world's eye-split limit, then it is given up; one that no sample shows
// inside the raster bounds and beyond the near plane is removed under view culling. 0.
int QR_curves_bound(QR_World* world, QR_Object* object);
// The screen length of the first sample's control polygon times its larger width; 0 without records.
float QR_curves_area(QR_World* world, QR_Object* object);
// Halves every sample at its parameter midpoint: `first` keeps the first half, `second` (a new
// object with the same fields and operations) gets the other. A released object is its own two
// halves. 0, 2 without memory, or the code of a failing QR_objects_add.
int QR_curves_split(QR_World* world, QR_Object* object, QR_Object** first, QR_Object** second);
// Turns the segment into a patch mesh of 2 x 4 vertices: for each control point a ribbon row
// across the curve as the camera sees it, its width interpolated between the ends, on the side the
// attribute's orientation chooses; the records are freed and the mesh bounded. 0, 2 without memory.
int QR_curves_dice(QR_World* world, QR_Object* object);
// Frees the records and clears them.
void QR_curves_free(QR_World* world, QR_Object* object);
