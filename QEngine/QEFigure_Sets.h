// Character and pose sets of a figure: fixed-layout records of its standard body parts'
// proportions and rotations, filled from the figure and applied back to it.
#pragma once

#include <cstdint>

class QEActor3D;
class QEFigure;

constexpr int kStandardSetParts = 17;  // head .. right hand, collars left out

struct CharacterSetRecord {
    int32_t caller[66];                 // the caller's; never read or written here
    float bodyYTran;                    // filled, not applied
    float parts[kStandardSetParts][4];  // x, y, z scale, uniform scale
    float taper[kStandardSetParts];
    float body[4];  // x, y, z scale, uniform scale
};

struct PoseSetRecord {
    int32_t caller[66];
    float parts[kStandardSetParts][3];  // x, y, z rotation, degrees
    float bodyRot[3];
    int32_t leftHandType;  // filled, not applied
    int32_t rightHandType;
    float bodyTran[3];  // "xtran", "ytran", "ztran"
};

// The figure's body part of the body-part name table's item (1 the body .. 20 the right collar),
// found by display name; the collars first as "lCollar" and "rCollar". Null when missing.
QEActor3D* FindFigureBodyPart(QEFigure* figure, int item);
