// QR_RiAttributes: the attribute stack and the requests that set the current attribute record
// (colour, opacity, shading rate and interpolation, flags, bounds, orientation, sides). The
// records live in the world's attribute array; these functions only write them.
#pragma once

struct QR_World;
struct QR_Attribute;

// The current record, or null when the world has none (no attribute array or index outside it).
QR_Attribute* QR_currentAttribute(QR_World* world);
// The current record for a change: when attributePending is set, a copy is made current first
// (the old record stays with the geometry that uses it). Null when there is no record.
QR_Attribute* QR_RiAttributeForChange(QR_World* world);

void QR_RiAttributeBegin(QR_World* world);
void QR_RiAttributeEnd(QR_World* world);
// Empties the texture table unless settings are locked, makes the root record when there is none
// and resets record 0 to the defaults.
void QR_RiInitAttributes(QR_World* world);
// "bound" "displacement"; "raytracer" "visibleinreflections", "visibleinshadows"; "shadows"
// "canbetransparent", "evalcolorbeforeopacity" (the flags as 16-bit integers).
void QR_RiAttributeV(QR_World* world, const char* name, int n, char** tokens, void** values);
// Token/value pairs ended by a null pointer.
void QR_RiAttribute(QR_World* world, const char* name, ...);
void QR_RiColor(QR_World* world, const float* rgb);
void QR_RiOpacity(QR_World* world, const float* rgb);
void QR_RiTextureCoordinates(QR_World* world, float s1, float t1, float s2, float t2, float s3, float t3,
                             float s4, float t4);
// Stores the edge length sqrt(rate), the rate at least 0.01.
void QR_RiShadingRate(QR_World* world, float rate);
// The micropolygon edge in pixels a shading rate gives: sqrt(rate), the rate at least 0.01 (also
// for NaN), so a frame cannot be diced into more than 100 vertices a pixel.
float QR_shadingEdge(float rate);
// A stored edge held to the same range: at least the edge of the least rate (also for NaN).
float QR_clampShadingEdge(float edge);
void QR_RiShadingInterpolation(QR_World* world, const char* type);
void QR_RiMatte(QR_World* world, short onoff);
void QR_RiBound(QR_World* world, const float* bound);
void QR_RiOrientation(QR_World* world, const char* orientation);
// Two-sided regardless while the display is depth only.
void QR_RiSides(QR_World* world, int sides);

// Accepted and ignored.
void QR_RiReverseOrientation(QR_World* world);
void QR_RiDetail(QR_World* world, const float* bound);
void QR_RiDetailRange(QR_World* world, float minVisible, float lowerTransition, float upperTransition,
                      float maxVisible);
void QR_RiGeometricApproximation(QR_World* world, const char* type, float value);
void QR_RiInteriorV(QR_World* world, const char* name, int n, char** tokens, void** values);
void QR_RiInterior(QR_World* world, const char* name, ...);
void QR_RiExteriorV(QR_World* world, const char* name, int n, char** tokens, void** values);
void QR_RiExterior(QR_World* world, const char* name, ...);
