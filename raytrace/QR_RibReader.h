// QR_RibReader: renders a RIB scene description by turning each line into the renderer's
// requests on a world, the request readers that pick each line's arguments, a thread body that
// renders the file named by gFileName, and the material preview from a RIB stream. The readers
// keep nothing between calls: everything they set lives in the world.
//
//   QR_parseRIB -> per line: progress, split into words, the keyword's row
//               -> single-line reader (line, world) or running-on reader (line, world, stream)
//               -> QR_parse* of QR_RibValues -> the QR_Ri* request or a world / record field
#pragma once

#include <cstdio>

struct QR_World;
struct QR_shaderTree;

// The file parseRIBThreadEntry renders; a host fills it before starting the thread.
extern char gFileName[256];

// Reads the stream to its end and makes its requests: 0 at the end (also after a fatal error,
// which ends the frame), 1 when a Polygon, SmoothPolygon, Points, PatchMesh or NuPatch request
// cannot be read, 2 when memory ran out reading one. Requests made before a failure stay.
int QR_parseRIB(QR_World* world, FILE* stream);
// Thread body: renders gFileName on a world of its own; the argument is not read. Always 0.
void* parseRIBThreadEntry(void* argument);
// Renders a material preview from a RIB stream at the given size, sampling and shading rate
// with `shader`, whatever the stream sets itself. With a null world one is made here (and
// ended here). The reader's non-zero answer is passed on with the stream left open; otherwise
// the stream is closed and the close's answer returned.
int QR_platform_SMP_previewRenderFile(FILE* rib, int, int xResolution, int, int yResolution,
                                      float displacementBound, float pixelSamples, float shadingRate, float,
                                      QR_World* world, QR_shaderTree* shader);

// ---- Request readers: 0 done, 1 the line did not have the expected form, 2 out of memory ----
// Single-line readers take the line and the world.
int QR_parseVersion(char* line, QR_World* world);  // 1 above version 3.03
int QR_parseSides(char* line, QR_World* world);
int QR_parseProjection(char* line, QR_World* world);
int QR_parseFormat(char* line, QR_World* world);
int QR_parseDisplay(char* line, QR_World* world);
int QR_parseBucketSize(char* line, QR_World* world);
int QR_parseGridSize(char* line, QR_World* world);
int QR_parseMaxRayDepth(char* line, QR_World* world);
int QR_parseSamplingRate(char* line, QR_World* world);
int QR_parseShadingRate(char* line, QR_World* world);
int QR_parsePixelFilter(char* line, QR_World* world);
int QR_parseDisplacementBounds(char* line, QR_World* world);
int QR_parseColor(char* line, QR_World* world);
int QR_parseOpacity(char* line, QR_World* world);
int QR_parseBound(char* line, QR_World* world);
int QR_parseSphere(char* line, QR_World* world);
int QR_parseAtmosphere(char* line, QR_World* world);
int QR_parseSurface(char* line, QR_World* world);
int QR_parseBackground(char* line, QR_World* world);
int QR_parseLight(char* line, QR_World* world);
int QR_parseAttribute(char* line, QR_World* world);
int QR_parseDisplacement(char* line, QR_World* world);  // SMP_loadShader's answer
// Running-on readers take the line buffer, the world and the stream; they may read further lines
// into the buffer.
int QR_parseTransform(char* line, QR_World* world, FILE* stream);
int QR_parseConcatTransform(char* line, QR_World* world, FILE* stream);
int QR_parseRotate(char* line, QR_World* world, FILE* stream);
int QR_parseScale(char* line, QR_World* world, FILE* stream);
int QR_parseTranslate(char* line, QR_World* world, FILE* stream);
int QR_parseBasis(char* line, QR_World* world, FILE* stream);
int QR_parsePatchMesh(char* line, QR_World* world, FILE* stream);
int QR_parseNuPatch(char* line, QR_World* world, FILE* stream);
int QR_parsePolygon(char* line, QR_World* world, FILE* stream);
int QR_parseSmoothPolygon(char* line, QR_World* world, FILE* stream);
int QR_parseParticlePoints(char* line, QR_World* world, FILE* stream);
