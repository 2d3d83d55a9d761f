// QEFigure: a posable figure: its body-part actors in order and its root actor. Borrows them (the
// scene owns every actor of its lists); owns only the list.
#pragma once

#include "QEngine/QESceneObject.h"

#include <cstdint>

class QEActor3D;

class QEFigure : public QESceneObject {
public:
    QEFigure(ID id, QEScene* scene, QESceneObjectHandler* handler);
    ~QEFigure() override;

    bool DisplayOn() const { return mDisplayOn; }
    // mDisplayStyle, or with 9 (use the parent's) the scene's; 1 without a scene.
    int32_t DisplayStyle() const;
    // Pulls welded vertices of the figure's actors together; the figure subsystem fills it.
    virtual void WeldActors(bool force);

    BDynamicArray<QEActor3D*> mActorList;
    QEActor3D* mRootActor;  // borrows; null until set
    bool mDisplayOn;        // true
    int32_t mFigureType;    // given to gDatabaseType while the figure draws
    int32_t mFigureNum;     // 0; the ":n" suffix of its actors' internal names after a read
    int32_t mDisplayStyle;  // display style code; 9 takes the scene's
};

// Enters the figure 0x20002 in the object factory's table.
void RegisterFigureObjects();
