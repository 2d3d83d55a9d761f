// M_PointGroup: a named set of point indices of one mesh, for selecting points by name. Owns its name
// and member array; borrows its mesh. Members are kept in the order added; duplicates are allowed.
#pragma once

#include "rv_base/rv_string.h"

#include <cstdint>
#include <memory>

class M_Mesh;
class M_Point;
class RV_IoStream;

class M_PointGroup {
public:
    M_PointGroup();  // no mesh, empty name, no members
    ~M_PointGroup();
    M_PointGroup(const M_PointGroup&) = delete;
    M_PointGroup& operator=(const M_PointGroup&) = delete;

    int GetNumPoints() const { return fNumPoints; }
    bool ContainsPointID(int id) const;
    // Appends the id, the member array growing by one entry.
    void AddPointID(int id);
    // The mesh point of member i; out of range "M_PointGroup:Point - out of range" and null. The member
    // id itself is looked up through the mesh (whose own range check applies).
    M_Point* GetPoint(int i) const;
    const char* GroupName() const { return fName; }

    // Text form: the quoted name and the member count on one line, then one line of member ids.
    void Save(RV_IoStream* stream);
    // Empties the group, then reads the text form adding pointOffset to every id. Negative ids fail;
    // with numPoints >= 0 an id (after the offset) of numPoints or more fails too. False at the first
    // fault, its message left on the stream.
    bool Load(RV_IoStream* stream, int pointOffset, int numPoints = -1);

    M_Mesh* fMesh;  // borrows; set by the mesh
    RV_String fName;
    int32_t fNumPoints;
    std::unique_ptr<int32_t[]> fPointIDs;  // owns fNumPoints entries
};
