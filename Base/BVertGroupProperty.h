// BVertGroupProperty: a named set of vertex indices of an actor's mesh, a bit per vertex, kept as
// a dynamic property of the actor and written as its "vertsGroup" block. Owns its bits and name;
// borrows the cloth values of a stitched group (the cloth simulation or the reader owns them).
#pragma once

#include "Base/BArray.h"
#include "Base/BBitArray.h"
#include "Base/BCollisionTypes.h"
#include "Base/BPropertyRegistery.h"
#include "Base/BString.h"

#include <cstdint>

class GEOM;

class BVertGroupProperty : public BDynamicProperty {
public:
    // "vgrp", most significant byte first.
    static const uint32_t kTypeCode = 0x76677270;

    BVertGroupProperty();
    ~BVertGroupProperty() override = default;

    // Clears the bits (sized to the mesh's vertex count), then IncludeFromElemGroup. False, and
    // no bits, without a mesh.
    bool SetFromElemGroup(GEOM* geom, const char* group);
    // Adds the corner vertices of the group's live polygons (bits sized to the vertex count, set
    // ones kept); false for no mesh (bits emptied) or no such group (bits unchanged).
    bool IncludeFromElemGroup(GEOM* geom, const char* group);
    // The set vertices in ascending order; out is emptied first (its storage kept).
    void GetVertsArray(BArray<long>& out) const;
    // The "vertsGroup" block with its "v" lines and, for a stitched group, its cloth values.
    void Write(BFile* file, void* context) override;

    StitchVertsGroupProperties* mStitchProps;  // borrows; null unless stitched as cloth
    int32_t mReserved;
    BBitArray mVerts;
    BString mName;
};
