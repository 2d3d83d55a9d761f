/*
 * Supplies bodies for the interface requests that have no effect on the rendering, so that callers
 * can still issue them and link. The bodies come in two shapes. A variadic request expands
 * QR_DROP_PAIRS_AFTER, which starts the argument list behind the last named parameter and hands it
 * to DropPairs, and from there it goes to QR_RiForwardPairs with a callback that does nothing. A
 * request with a fixed parameter list, the V forms included, has an empty body. The two forms of a
 * request share no code here, so one that gains an effect needs it in both.
 */
#include "raytrace/QR_RiUnsupported.h"

#include "raytrace/QR_RiTokens.h"

#include <cstdarg>

namespace {

// Collects a request's token/value pairs as every variadic request does, then drops them.
void DropPairs(QR_World* world, va_list args)
{
    // The callback ignores the count, tokens and values it is given, so nothing of the pairs is
    // kept. The list is used up by this call, and all the macro may still do with its args is end
    // them.
    QR_RiForwardPairs(world, args, [](int, char**, void**) {});
}

}  // namespace

// Each variadic request reads its pairs up to the null token, so a caller's list is consumed
// exactly as by the supported requests.
#define QR_DROP_PAIRS_AFTER(last) \
    va_list args;                 \
    va_start(args, last);         \
    DropPairs(world, args);       \
    va_end(args)

// The return type is a pointer to rows of three floats. The answer does not depend on the count or
// the spaces, so a caller has to test it before indexing and must go on using its own points.
float (*RiTransformPoints(QR_World*, char*, char*, int, float (*)[3]))[3]
{
    return nullptr;
}

void QR_RiGeneralPolygon(QR_World* world, int, int* nverts, ...)
{
    // The pairs follow nverts directly, so the macro has to be given that name. Naming an earlier
    // parameter would make the walk start at the wrong argument.
    QR_DROP_PAIRS_AFTER(nverts);
}

// The pairs of a V form arrive as a count and two arrays, so there is no argument list to walk and
// the body can stay empty.
void QR_RiGeneralPolygonV(QR_World*, int, int*, int, char**, void**) {}

void QR_RiPointsGeneralPolygons(QR_World* world, int, int*, int*, int* verts, ...)
{
    QR_DROP_PAIRS_AFTER(verts);
}

void QR_RiPointsGeneralPolygonsV(QR_World*, int, int*, int*, int*, int, char**, void**) {}

// Both matrix parameters decay to pointers to their first rows, so the call copies no basis.
void QR_RiBasis(QR_World*, QR_RiBasisMatrix, int, QR_RiBasisMatrix, int) {}

void QR_RiPatch(QR_World* world, char* type, ...)
{
    QR_DROP_PAIRS_AFTER(type);
}

void QR_RiPatchV(QR_World*, char*, int, char**, void**) {}

void QR_RiNuPatch(QR_World* world, int, int, float*, float, float, int, int, float*, float, float vmax, ...)
{
    QR_DROP_PAIRS_AFTER(vmax);
}

void QR_RiNuPatchV(QR_World*, int, int, float*, float, float, int, int, float*, float, float, int, char**,
                   void**)
{}

void QR_RiTrimCurve(QR_World*, int, int*, int*, float*, float*, float*, int*, float*, float*, float*) {}

void QR_RiCone(QR_World* world, float, float, float thetamax, ...)
{
    QR_DROP_PAIRS_AFTER(thetamax);
}

void QR_RiConeV(QR_World*, float, float, float, int, char**, void**) {}

void QR_RiCylinder(QR_World* world, float, float, float, float thetamax, ...)
{
    QR_DROP_PAIRS_AFTER(thetamax);
}

void QR_RiCylinderV(QR_World*, float, float, float, float, int, char**, void**) {}

void QR_RiHyperboloid(QR_World* world, float*, float*, float thetamax, ...)
{
    QR_DROP_PAIRS_AFTER(thetamax);
}

void QR_RiHyperboloidV(QR_World*, float*, float*, float, int, char**, void**) {}

void QR_RiParaboloid(QR_World* world, float, float, float, float thetamax, ...)
{
    QR_DROP_PAIRS_AFTER(thetamax);
}

void QR_RiParaboloidV(QR_World*, float, float, float, float, int, char**, void**) {}

void QR_RiDisk(QR_World* world, float, float, float thetamax, ...)
{
    QR_DROP_PAIRS_AFTER(thetamax);
}

void QR_RiDiskV(QR_World*, float, float, float, int, char**, void**) {}

void QR_RiTorus(QR_World* world, float, float, float, float, float thetamax, ...)
{
    QR_DROP_PAIRS_AFTER(thetamax);
}

void QR_RiTorusV(QR_World*, float, float, float, float, float, int, char**, void**) {}

void QR_RiProcedural(QR_World*, void*, float*, QR_RiSubdivideFunction, QR_RiFreeFunction) {}

void QR_RiGeometry(QR_World* world, char* type, ...)
{
    QR_DROP_PAIRS_AFTER(type);
}

void QR_RiGeometryV(QR_World*, char*, int, char**, void**) {}

void QR_RiSolidBegin(QR_World*, char*) {}

void QR_RiSolidEnd(QR_World*) {}

// Nothing is returned, so a caller gets no handle from here to pass to QR_RiObjectInstance.
void QR_RiObjectBegin(QR_World*) {}

void QR_RiObjectEnd(QR_World*) {}

// The RIB reader passes the plain number from its line as this pointer. It is then not the address
// of an object and must not be dereferenced.
void QR_RiObjectInstance(QR_World*, void*) {}

void QR_RiMakeTexture(QR_World* world, char*, char*, char*, char*, QR_RiTextureFilterFunction, float,
                      float twidth, ...)
{
    QR_DROP_PAIRS_AFTER(twidth);
}

void QR_RiMakeTextureV(QR_World*, char*, char*, char*, char*, QR_RiTextureFilterFunction, float, float, int,
                       char**, void**)
{}

void QR_RiMakeBump(QR_World* world, char*, char*, char*, char*, QR_RiTextureFilterFunction, float,
                   float twidth, ...)
{
    QR_DROP_PAIRS_AFTER(twidth);
}

void QR_RiMakeBumpV(QR_World*, char*, char*, char*, char*, QR_RiTextureFilterFunction, float, float, int,
                    char**, void**)
{}

void QR_RiMakeLatLongEnvironment(QR_World* world, char*, char*, QR_RiTextureFilterFunction, float,
                                 float twidth, ...)
{
    QR_DROP_PAIRS_AFTER(twidth);
}

void QR_RiMakeLatLongEnvironmentV(QR_World*, char*, char*, QR_RiTextureFilterFunction, float, float, int,
                                  char**, void**)
{}

void QR_RiMakeCubeFaceEnvironment(QR_World* world, char*, char*, char*, char*, char*, char*, char*, float,
                                  QR_RiTextureFilterFunction, float, float twidth, ...)
{
    QR_DROP_PAIRS_AFTER(twidth);
}

void QR_RiMakeCubeFaceEnvironmentV(QR_World*, char*, char*, char*, char*, char*, char*, char*, float,
                                   QR_RiTextureFilterFunction, float, float, int, char**, void**)
{}

void QR_RiMakeShadow(QR_World* world, char*, char* texture, ...)
{
    QR_DROP_PAIRS_AFTER(texture);
}

void QR_RiMakeShadowV(QR_World*, char*, char*, int, char**, void**) {}
