/*
 * Creates a light in the world, gives it starting values, loads its shader by name and then reads
 * the caller's parameters into that shader. The variadic form gathers its token/value pairs and
 * passes them to the array form, so both take one path.
 */
#include "raytrace/QR_Lights.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_RiShaders.h"
#include "raytrace/QR_RiTokens.h"
#include "raytrace/QR_World.h"

#include <cstdarg>
#include <cstdio>

int QR_RiAreaLightSourceV(QR_World* world, const char* name, int n, char** tokens, void** values)
{
    if (world == nullptr) {
        return -1;
    }
    const int index = QR_lights_add(world);
    if (index < 0) {
        return -1;
    }
    QR_Light& light = world->lights[index];
    light.isOn = 1;
    light.originalIntensity = 1;
    light.params_i[0] = light.params_i[1] = light.params_i[2] = -1;
    light.params_i[5] = 0;
    light.params_i[6] = 19;
    if (name == nullptr) {
        name = "";
    }
    // Parameters are read only once the shader has loaded. After a failed load the light is
    // already in the world, so its index is still returned, not -1.
    if (!QR_lights_loadShader(world, light, name)) {
        char text[1200];
        std::snprintf(text, sizeof text,
                      "The light source \"%s\" was not found. This light will not be used.", name);
        QR_RiErrorPrint(world, kRiFault, kRiWarning, text);
        return index;
    }
    QR_RiShader_getParms(world, &light.shader, nullptr, n, tokens, values);
    return index;
}

int QR_RiAreaLightSource(QR_World* world, const char* name, ...)
{
    va_list args;
    va_start(args, name);
    int index = -1;
    QR_RiForwardPairs(world, args, [&](int n, char** tokens, void** values) {
        index = QR_RiAreaLightSourceV(world, name, n, tokens, values);
    });
    va_end(args);
    return index;
}
