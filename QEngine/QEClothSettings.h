// UserProperties: the cloth material settings record of a cloth set-up, set and read by the names of
// the cloth settings panel; copied by value and into a vertex group's solver record. Owns nothing.
#pragma once

#include "Base/BCollisionTypes.h"

#include <cstdint>

struct UserProperties {
    float U_Bend_Resistance = 5.0f;
    float U_Stretch_Resistance = 50.0f;
    float V_Stretch_Resistance = 50.0f;
    float Shear_Resistance = 50.0f;
    float U_Scale = 1.0f;
    float V_Scale = 1.0f;
    float Density = 0.005f;
    float Thickness = 0.0f;
    float Air_Damping = 0.02f;
    float Dynamic_Friction = 0.1f;
    float Static_Friction = 0.5f;
    float Friction_Velocity_Cutoff = 30.0f;
    float Cloth_Cloth_Force = 10.0f;
    float Reserved1 = 1.0f;  // carried along by copies, never given a meaning
    float Reserved2 = 1.0f;
    float Spring_Resistance = 5000.0f;
    float U_Bend_Rate = 0.0f;
    float V_Bend_Rate = 0.0f;
    float Cloth_Cloth_Friction = 0.0f;
    float Damping_Stretch = 0.01f;
    char name[20] = "default";
    // Kept after the name, not beside U bend resistance, in every copy.
    float V_Bend_Resistance = 5.0f;
    float Reserved3 = 1.0f;
    float ReservedFloats[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    uint8_t get_friction_from_solid = 0;
    uint8_t anisotropic = 0;
    uint8_t ReservedFlags[3] = {1, 0, 0};
    int32_t ReservedInt = 1;
    int32_t Use_Edge_Springs = 0;  // 0 or 1
    int32_t ReservedInts[3] = {-1, -1, -1};
};

// The material values into a vertex group's solver record: the first twenty fields one for one
// (reserved floats included), V bend resistance, the two flags and use edge springs; the record name
// and the other reserved fields stay behind.
void CopyUserPropertiesToStitch(const UserProperties& from, StitchVertsGroupProperties& to);

// The process-wide defaults for cloth and for collision bodies, made at program start.
extern UserProperties myClothProperties;
extern UserProperties myBodyProperties;

// The last frame of a new simulation: the current scene's movie's last frame, at most 29 (29
// without a scene or movie).
int32_t DefaultClothEndFrame();

// A record of basic settings nothing reads.
struct QEClothSimulationBasicSettings {
    QEClothSimulationBasicSettings();
    int32_t startFrame = 0;
    int32_t endFrame;
    bool flag1 = false;
    bool flag2 = false;
    bool flag3 = false;
    float value = 0.02f;
    int32_t number = 0;
};
