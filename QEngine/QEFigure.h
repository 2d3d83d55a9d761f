// QEFigure: a posable figure: its body-part actors in order and its root actor. Borrows them (the
// scene owns every actor of its lists); owns the list and the figure's materials.
#pragma once

#include "QEngine/QESceneObject.h"

#include <cstdint>

class BArrayString;
class MEMaterial;
class QEActor3D;
struct GEOM;

class QEFigure : public QESceneObject {
public:
    QEFigure(ID id, QEScene* scene, QESceneObjectHandler* handler);
    ~QEFigure() override;

    bool DisplayOn() const { return mDisplayOn; }
    // mDisplayStyle, or with 9 (use the parent's) the scene's; 1 without a scene.
    int32_t DisplayStyle() const;
    // Pulls welded vertices of the figure's actors together; the figure subsystem fills it.
    virtual void WeldActors(bool force);
    // Quaternion mode on or off for every actor of the figure, in list order.
    void QuaternionEnable(unsigned char on);
    // The first material of the figure's list whose internal name is not empty and equals the name
    // (case-sensitive); null for null or "" and when none does.
    MEMaterial* FindMaterialByInternalName(const char* name) const;
    // Builds the merged mesh of the named body parts into the four unimesh fields: 0, or negative
    // when it cannot. Welding into one mesh is not built yet: this figure answers -1.
    virtual int CreateUniMeshData(const BArrayString& names);

    BDynamicArray<QEActor3D*> mActorList;
    QEActor3D* mRootActor;  // borrows; null until set
    bool mDisplayOn;        // true
    int32_t mFigureType;    // given to gDatabaseType while the figure draws
    int32_t mFigureNum;     // 0; the ":n" suffix of its actors' internal names after a read
    int32_t mDisplayStyle;  // display style code; 9 takes the scene's
    MEMaterial* mMaterials;  // owns: the materials its body parts share, linked through mNext
    char mFigureResFile[256];     // "figureResFile": the figure's geometry file; empty
    int32_t mGeomCacheFigureId;   // its figure id in the geometry cache; -1 until read
    // The merged mesh CreateUniMeshData leaves for its caller to take over; all empty until then.
    int32_t mUniMeshActorCount;
    void* mUniMeshVertTable;     // owns (engine memory block): the merged mesh's index table
    GEOM* mUniMeshGeom;          // owns
    QEActor3D** mUniMeshActors;  // owns (array allocation): the actors in merged-mesh order
};

// Enters the figure 0x20002 in the object factory's table.
void RegisterFigureObjects();
