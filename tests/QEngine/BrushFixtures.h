// BrushFixtures: the morph brush's program-wide record put back to its defaults around a test
// (with no actor selected meanwhile), a handler that records scene events, and actors shown with
// a borrowed mesh.
#ifndef TESTS_QENGINE_BRUSHFIXTURES_H
#define TESTS_QENGINE_BRUSHFIXTURES_H

#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMorphCreationMode.h"
#include "QEngine/QEScene.h"

#include <gtest/gtest.h>
#include <vector>

inline QEMorphCreationModeData& Brush()
{
    return QEScene::smMorphCreationModeData;
}

class BrushFixture : public ::testing::Test {
protected:
    BrushFixture() : mSelected(gSelectedActor)
    {
        Brush().Init();
        gSelectedActor = nullptr;
    }
    ~BrushFixture() override
    {
        Brush().Init();
        gSelectedActor = mSelected;
    }

private:
    QEActor3D* mSelected;
};

struct SceneEventLog : QESceneObjectHandler {
    long HandleEvent(QEScene*, long event, float (*)[4]) override
    {
        events.push_back(event);
        return 0;
    }
    bool Saw(long event) const
    {
        for (long e : events)
            if (e == event)
                return true;
        return false;
    }
    std::vector<long> events;
};

// The actor shows the borrowed mesh with an edge list and a display object; its world-space
// vertices are stale.
inline QEActor3D* ShowMesh(QEActor3D* a, GEOM* mesh)
{
    a->mGeom = mesh;
    EXPECT_TRUE(a->InitDList()) << a->GetInternalName();
    a->SetChanged(true);
    return a;
}

#endif
