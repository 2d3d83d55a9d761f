/*
 * Carries a cloth material record into a solver record and works out the default last frame of a
 * simulation. Constructors take that frame once, when the object is made, so it is a snapshot of
 * the movie's length at that moment.
 */
#include "QEngine/QEClothSettings.h"

#include "QEngine/QEMovie.h"
#include "QEngine/QEScene.h"

UserProperties myClothProperties;
UserProperties myBodyProperties;

// The two structs are separate types, so a field added to UserProperties reaches the solver only
// once it gets a line here.
void CopyUserPropertiesToStitch(const UserProperties& from, StitchVertsGroupProperties& to)
{
    to.U_Bend_Resistance = from.U_Bend_Resistance;
    to.U_Stretch_Resistance = from.U_Stretch_Resistance;
    to.V_Stretch_Resistance = from.V_Stretch_Resistance;
    to.Shear_Resistance = from.Shear_Resistance;
    to.U_Scale = from.U_Scale;
    to.V_Scale = from.V_Scale;
    to.Density = from.Density;
    to.Thickness = from.Thickness;
    to.Air_Damping = from.Air_Damping;
    to.Dynamic_Friction = from.Dynamic_Friction;
    to.Static_Friction = from.Static_Friction;
    to.Friction_Velocity_Cutoff = from.Friction_Velocity_Cutoff;
    to.Cloth_Cloth_Force = from.Cloth_Cloth_Force;
    to.Reserved1 = from.Reserved1;
    to.Reserved2 = from.Reserved2;
    to.Spring_Resistance = from.Spring_Resistance;
    to.U_Bend_Rate = from.U_Bend_Rate;
    to.V_Bend_Rate = from.V_Bend_Rate;
    to.Cloth_Cloth_Friction = from.Cloth_Cloth_Friction;
    to.Damping_Stretch = from.Damping_Stretch;
    to.V_Bend_Resistance = from.V_Bend_Resistance;
    to.get_friction_from_solid = from.get_friction_from_solid;
    to.anisotropic = from.anisotropic;
    to.Use_Edge_Springs = from.Use_Edge_Springs;
}

int32_t DefaultClothEndFrame()
{
    const QEScene* scene = QEScene::msCurrentScene;
    if (!scene || !scene->mMovie)
        return 29;
    // Frames count from 0: a movie of 20 frames gives 19, one of 100 frames gives 29.
    const int32_t last = scene->mMovie->GetNumbFrames() - 1;
    return last < 29 ? last : 29;
}

QEClothSimulationBasicSettings::QEClothSimulationBasicSettings() : endFrame(DefaultClothEndFrame()) {}
