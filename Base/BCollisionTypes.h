// The records the physical simulation shares with the collision structures: hair-body contacts
// and their report, the cloth values of a stitched vertex group, and the oriented-box test of
// two tree nodes. Plain values; the report owns its contact array.
#pragma once

#include "Base/BArray.h"

#include <cstdint>

class BVTree;

// One hair-body contact.
struct BHairBodyCollisionPair {
    int32_t mStrand;
    int32_t mSegment;
    int32_t mPoly;  // source polygon of the body triangle
    int32_t mBodyId;
    int32_t mHair;
    float mX, mY, mZ;  // contact point
    float mT;          // parameter along the segment, 0 at its start
};

class BHairBodyCDReport {
public:
    // 0: one contact per segment is enough; any other value collects all contacts.
    typedef int32_t HairReportType;

    explicit BHairBodyCDReport(HairReportType kind = 1) : mReportType(kind), mPairs(0, 1024) {}

    HairReportType mReportType;
    BArray<BHairBodyCollisionPair> mPairs;
};

// Cloth values of a vertex group stitched as cloth, in record order.
struct StitchVertsGroupProperties {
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
    float Cloth_Cloth_Force = 1.0f;
    float Reserved1 = 1.0f;  // kept in the record, never written
    float Reserved2 = 1.0f;
    float Spring_Resistance = 5000.0f;
    float U_Bend_Rate = 0.0f;
    float V_Bend_Rate = 0.0f;
    float Cloth_Cloth_Friction = 0.0f;
    float Damping_Stretch = 0.1f;
    float V_Bend_Resistance = 5.0f;
    uint8_t get_friction_from_solid = 0;
    uint8_t anisotropic = 0;
    int32_t Use_Edge_Springs = 0;
};

// True when the boxes of the two nodes, each placed in world space by its matrix (row vectors,
// worldFromA and worldFromB), are disjoint: b's box is carried into a's frame and IsObbDisjoint
// decides on half extents, with column j of its B being b's axis j in a's frame. Reads only the
// nodes' boxes; a placement of a that cannot be inverted separates nothing.
bool IsBoundingBoxDisjoint(BVTree* a, float (*worldFromA)[4], BVTree* b, float (*worldFromB)[4]);
// The fifteen-axis separating test of box A (centred at the origin of its frame, half extents a)
// and box B (centre T, axis j the column j of B in A's frame, half extents b); every |Bij| is
// taken plus 1e-6 so that nearly parallel edges make no false separation, and touching boxes are
// not disjoint. A comparison with a NaN counts as separating. Only B's first three columns are read.
bool IsObbDisjoint(float B[3][4], float T[3], float a[3], float b[3]);
