// QR_RiCurves: hair and fur as curves. Each curve of a request becomes one curve object, a single
// Catmull-Rom row of control vertices extended by an extrapolated vertex at each end, its widths
// running linearly from root to tip, then converted into the core's Bezier segments. Guide curves
// blend two to four guides with fixed jitter into new curves. The objects belong to the world's
// object list; every curve made leaves the current attribute record with the Catmull-Rom basis.
#pragma once

struct QR_World;

// "P" (3 floats a vertex, all curves in order), "width" / "rootwidth" / "tipwidth" (1 float a
// curve), "PRef" (3 floats a curve), "stref" (2 floats a curve); type and wrap are not read.
// Curves of fewer than 2 vertices make nothing but consume their points. 0, also after the
// message for a missing "P" or bad counts (nothing made then); else the failing step's code.
int QR_RiCurvesV(QR_World* world, char* type, int ncurves, int* nvertices, char* wrap, int n, char** tokens,
                 void** values);
int QR_RiCurves(QR_World* world, char* type, int ncurves, int* nvertices, char* wrap, ...);

// For each of ngroups groups, curvesPerGroup[i] new curves of nvertices vertices blended from the
// group's nguides (2 to 4) guides at guideIndexes[i * nguides]: "P" (nvertices points a guide) and
// "width" (1 float a guide, default 1). The third argument is not read.
void QR_RiGuideCurvesV(QR_World* world, char* type, int unused, int nvertices, int ngroups, int nguides,
                       int* guideIndexes, int* curvesPerGroup, char* wrap, int n, char** tokens,
                       void** values);
void QR_RiGuideCurves(QR_World* world, char* type, int unused, int nvertices, int ngroups, int nguides,
                      int* guideIndexes, int* curvesPerGroup, char* wrap, ...);
