// KorvuGeometryEnumerator: receives the posed geometry of a figure scene from the engine, one actor
// at a time, into a 3D layer's mesh (import: materials, points, texture points, normals and faces
// appended, every actor a group) or moves the mesh's points and normals (update: the engine must
// hand over the same actors with the same vertex counts in the same order). Borrows everything.
#pragma once

#include "Plugin/KorvuSdk/KvrGeometryEnumerator.h"

class BGeomMaterial;
class KvrScene;
class M_Face3D;
class M_Material3D;
class M_Mesh3D;
class Mesh3DLayer;
class QuroDoc;
struct ELEMENT;

class KorvuGeometryEnumerator : public KvrGeometryEnumerator {
public:
    // The material base is the mesh's material count now.
    KorvuGeometryEnumerator(QuroDoc* doc, Mesh3DLayer* layer, KvrScene* scene, M_Mesh3D* mesh, bool update);

    // Always 0. Polygons that are hidden, points (type 3) or of fewer than 3 vertices are skipped;
    // a line (type 1) becomes one two-point face per segment.
    long Geometry(const char* internalName, const char* externalName, const char* parentInternalName,
                  const char* parentName, const char* figureName, GEOM* geom, VERTEX* normals,
                  VERTEX* polygonNormals) override;

private:
    M_Material3D* MakeMaterial(BGeomMaterial* slot);
    void AddFaces(GEOM* geom, ELEMENT* elem, int32_t index, int group, bool withNormals);
    static void SetCorner(M_Face3D* f, int k, int point, int texture, int normal);

    QuroDoc* fDoc;        // borrows; may be null
    Mesh3DLayer* fLayer;  // borrows
    KvrScene* fScene;     // borrows; may be null
    M_Mesh3D* fMesh;      // borrows
    bool fUpdate;
    int fPointBase = 0;
    int fTexBase = 0;
    int fMaterialBase;
};
