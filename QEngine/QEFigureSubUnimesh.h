// QEFigureSubUnimesh: the merged mesh (unimesh) of a named subset of a figure's body parts, kept
// apart from the figure's own and refreshed from the parts' posed vertices; the cloth simulation
// uses these as collision meshes. Owns the mesh, the vertex table, the actor array and the
// vertex offsets; borrows the figure and the actors.
#pragma once

#include "Base/BArrayString.h"

#include <cstdint>

class QEActor3D;
class QEFigure;
class GEOM;

class QEFigureSubUnimesh {
public:
    explicit QEFigureSubUnimesh(QEFigure* figure);
    ~QEFigureSubUnimesh();
    QEFigureSubUnimesh(const QEFigureSubUnimesh&) = delete;
    QEFigureSubUnimesh& operator=(const QEFigureSubUnimesh&) = delete;

    // Keeps the names and takes over the merged mesh the figure builds for them (the figure keeps
    // none); a figure that cannot build it leaves this object empty. Always 0.
    int CreateUniMeshData(const BArrayString& names);
    // Copies each actor's posed vertices into the merged mesh: 0; -1 without mesh or vertex
    // table, -2 without actors. No allocation.
    int UpdateUniMeshData();
    // Releases the mesh, table, actors and offsets; names and figure stay. Harmless twice.
    void FreeUniMeshData();
    // The same figure and the same names in the same order.
    bool Match(QEFigure* figure, const BArrayString& names) const;

    BArrayString mActorNames;  // sorted
    int32_t mActorCount;
    QEActor3D** mActors;    // owns the array, borrows the actors
    void* mVertTable;       // owns (engine memory block)
    int32_t* mVertOffsets;  // owns: per actor, its first vertex in the merged mesh
    GEOM* mGeom;            // owns
    QEFigure* mFigure;      // borrows
    uint8_t mInUse;         // the cloth manager's keep flag; 1
};
