/*
 * Supplies the table of ray renderer entry points through which a render bridge issues its
 * requests, so that a caller can swap in another table without touching the renderer. The table is
 * built once, on the first call, and the same object is returned each time, so a caller may keep
 * the reference.
 */
#include "QEngine/QEQuenfelRi.h"

#include "raytrace/QR_Lights.h"
#include "raytrace/QR_RenderJob.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiBegin.h"
#include "raytrace/QR_RiCamera.h"
#include "raytrace/QR_RiCurves.h"
#include "raytrace/QR_RiFrame.h"
#include "raytrace/QR_RiOptions.h"
#include "raytrace/QR_RiPolygons.h"
#include "raytrace/QR_RiShaders.h"
#include "raytrace/QR_RiTokens.h"
#include "raytrace/QR_RiTransforms.h"
#include "raytrace/QR_RiUnsupported.h"

const QEQuenfelRi& QEQuenfelRendererRi()
{
    // Entries are matched to fields by position only. Swapping two with the same signature, such
    // as QR_RiWorldBegin and QR_RiObjectBegin, still compiles but sends requests to the wrong
    // function.
    static const QEQuenfelRi table = {
        QR_RiBegin,
        QR_RiEnd,
        QR_RiDeclare,
        QR_RiCantContinue,
        QR_RiFormat,
        QR_RiFrameAspectRatio,
        QR_RiClipping,
        QR_RiScreenWindow,
        QR_RiCropWindow,
        QR_RiProjectionV,
        QR_RiDepthOfField,
        QR_RiShutter,
        QR_RiPixelSamples,
        QR_RiPixelFilter,
        QR_RiExposure,
        QR_RiQuantize,
        QR_RiDisplayV,
        QR_RiOptionV,
        QR_RiFrameBegin,
        QR_RiFrameEnd,
        QR_RiWorldBegin,
        QR_RiWorldEnd,
        QR_RiTransform,
        QR_RiMotionBeginV,
        QR_RiMotionEnd,
        QR_RiObjectBegin,
        QR_RiObjectEnd,
        QR_RiAttributeBegin,
        QR_RiAttributeEnd,
        QR_RiAttributeV,
        QR_RiOrientation,
        QR_RiSides,
        QR_RiShadingInterpolation,
        QR_RiShadingRate,
        QR_RiLightSourceV,
        QR_RiSurfaceV,
        QR_RiSurfaceShader,
        QR_RiBackgroundShader,
        QR_RiAtmosphereShader,
        QR_RiPolygonV,
        QR_RiSmoothPolygonV,
        QR_RiCurvesV,
        QR_XmlInitTree,
        QR_XmlFreeTree,
    };
    return table;
}
