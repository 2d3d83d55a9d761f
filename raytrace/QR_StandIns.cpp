/*
 * Feeds a shader's light loop one distant light by toggling a flag in the world's private globals,
 * so a loop must run on until it gets false.
 */
#include "raytrace/QR_StandIns.h"

#include "raytrace/QR_Platform.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

bool illuminance(QR_World* world, QR_point3)
{
    QR_PrivateGlobals& g = world->privateGlobals;
    if (!g.illuminanceStart) {
        g.illuminanceStart = true;  // the loop ran through its light
        return false;
    }
    g.illuminanceStart = false;
    QR_point3 d = g.distantLightDirection;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A zero direction stays zero instead of being divided by zero.
    if (length > 0) {
        d = {d.x / length, d.y / length, d.z / length};
    }
    g.L = d;
    g.Cl = g.ClSpecular = {1, 1, 1};
    g.lightFactor = 1;
    return true;
}
