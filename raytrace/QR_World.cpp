#include "raytrace/QR_World.h"

#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiTokens.h"

QR_World::~QR_World()
{
    QR_platform_free(this, colorSampleToRGB);
    QR_platform_free(this, rgbToColorSample);
    QR_RiForgetTokens(this);
}
