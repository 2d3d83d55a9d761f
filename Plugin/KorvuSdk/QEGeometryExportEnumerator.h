// QEGeometryExportEnumerator: sits between the engine and the host's geometry enumerator for one
// KvrScene::EnumerateGeometries call: copies each exported mesh once, turns hair into pyramids,
// tessellates, guarantees texture coordinates, and can merge the meshes of each figure into one
// unified mesh. Owns its copies and pieces; borrows the scenes and the host's enumerator.
//
// Geometry(names, mesh, normals)     (the engine, per exported actor)
//   export bit clear (hair without kEnumHair) -> 0
//   hair with kEnumHairPyramids -> pyramids | else GEOM_Copy(mesh, 3) and both normal arrays
//   kEnumUnified and a figure: another figure -> DoUniMesh first; piece appended -> 0
//   else [kEnumTessellate: tessellate] [no texture record: one texture vertex (0, 0)] -> host's Geometry
// DoUniMesh                          merge pieces [kEnumWeld] [kEnumTessellate] -> host's Geometry
#pragma once

#include "Base/BMapPtrToString.h"
#include "Base/BString.h"
#include "Plugin/KorvuSdk/KvrGeometryEnumerator.h"

#include <vector>

class KvrScene;
class QEScene;

// The engine materials' internal names while the merge renames them.
class MtlNameMap : public BMapPtrToString {
public:
    MtlNameMap() : BMapPtrToString(17, 10) {}
};

class QEGeometryExportEnumerator : public KvrGeometryEnumerator {
public:
    static constexpr int kNameLength = 32;

    QEGeometryExportEnumerator(KvrScene* scene, QEScene* engineScene, KvrGeometryEnumerator* host, long flags,
                               long polygonSize);
    ~QEGeometryExportEnumerator() override;
    QEGeometryExportEnumerator(const QEGeometryExportEnumerator&) = delete;
    QEGeometryExportEnumerator& operator=(const QEGeometryExportEnumerator&) = delete;

    // 0, -1 on a failed copy or allocation, or the host's answer.
    long Geometry(const char* internalName, const char* name, const char* parentInternalName,
                  const char* parentName, const char* figureInternalName, GEOM* mesh, VERTEX* vertexNormals,
                  VERTEX* polygonNormals) override;
    // 0 (nothing pending, or handed over), -1 no unified mesh, -2 welding failed, -3 the host
    // answered -1 (the pieces stay).
    long DoUniMesh() override;
    // Records, for the current figure's actors whose meshes are remaining pieces, their offsets
    // in the pieces; pieces are copies, so no actor matches.
    void UpdateUnimeshVertsOffsets();
    // Appends the free-prop entries whose meshes match the actor's descendants' meshes.
    void DoArray(QEActor3D* actor, GEOM** meshes, VERTEX** vertexNormals, VERTEX** polygonNormals);

    // The function that copies each exported mesh (GEOM_Copy unless replaced, null restores it).
    typedef GEOM* (*MeshCopier)(GEOM* mesh, int32_t how);
    void SetMeshCopier(MeshCopier copier);

    long PieceCount() const { return mPieceCount; }
    // Meshes copied (or extruded) so far: one per exported actor.
    long Copies() const { return mCopies; }

private:
    struct FreeProp {
        GEOM* handed = nullptr;
        GEOM* match = nullptr;
        char name[kNameLength] = {};
        VERTEX* vertexNormals = nullptr;
        VERTEX* polygonNormals = nullptr;
    };
    void FreePieces();
    // The five names of the unified mesh: root, parent and figure.
    void UniMeshNames(BString& rootInternal, BString& rootName, BString& parentInternal, BString& parentName);

    long mFlags;  // as EnumerateGeometries was called; mOptions as the engine's actor left it
    long mPolygonSize;
    KvrGeometryEnumerator* mHost;  // borrows
    QEScene* mEngineScene;         // borrows
    KvrScene* mScene;              // borrows
    BString mCurrentFigure;
    bool mPending = false;
    std::vector<GEOM*> mPieces;                 // owns
    std::vector<VERTEX*> mPieceVertexNormals;   // owns (MEM_ blocks)
    std::vector<VERTEX*> mPiecePolygonNormals;  // owns (MEM_ blocks)
    size_t mPieceCapacity = 0;
    std::vector<FreeProp> mFreeProps;  // filled by no operation
    long mPieceCount = 0;
    long mCopies = 0;
    MeshCopier mCopyMesh;
    char mNameRecord[5][kNameLength] = {};  // figure, two empty texts, first piece's parent names
};
