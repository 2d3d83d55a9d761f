// HairFixtures: a flat skin the hair tests grow on (its polygons, or a chosen region, form the
// group "Scalp") and a scene with that skin as a free actor and one growth group on it.
#ifndef TESTS_QENGINE_HAIRFIXTURES_H
#define TESTS_QENGINE_HAIRFIXTURES_H

#include "Base/BGeom.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHairGrowthGroup.h"
#include "QEngine/QEHairProp.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneWrite.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/FigureFixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// A skin of nx × nz unit-spaced quads in the plane y = 0 (facing +y); the polygons listed in
// region (all when empty) form the group "Scalp". Extra polygons with fewer than three corners
// can be added.
inline GEOM* MakeSkin(int nx, int nz, const std::vector<int>& region = {}, bool withLine = false)
{
    std::vector<VERTEX> v;
    std::vector<std::vector<int32_t>> polys;
    for (int z = 0; z <= nz; ++z)
        for (int x = 0; x <= nx; ++x)
            v.push_back({float(x), 0.0f, float(z)});
    const auto at = [nx](int x, int z) { return z * (nx + 1) + x; };
    for (int z = 0; z < nz; ++z)
        for (int x = 0; x < nx; ++x)
            polys.push_back({at(x, z), at(x, z + 1), at(x + 1, z + 1), at(x + 1, z)});
    GEOM* g = MakeMeshFromLists(v, polys);
    if (withLine) {
        const int32_t two[2] = {0, 1};
        const uint32_t groups[1] = {0};
        GEOM_AddElemAsSets(g, two, 2, nullptr, 0, kElemFace, groups, 0, nullptr, 0);
    }
    for (int p = 0; p < g->numbElems; ++p)
        if (region.empty() || std::find(region.begin(), region.end(), p) != region.end())
            GEOM_GroupAddElem(g, "Scalp", p, nullptr);
    return g;
}

class HairGrowthTest : public ::testing::Test {
protected:
    void SetUpSkin(GEOM* g)
    {
        skin.reset(g);
        base = s.FreeActor("head");
        ASSERT_EQ(base->SetGeom(skin.get(), nullptr, false), 0);
        base->ApplyParms();
        base->mFlags |= kActorWorldVertsStale;
        base->ComputeWorldSpaceVerts(false);
        group = new QEHairGrowthGroup();
        s.scene.mHairGroups.push_back(group);
        std::strcpy(group->mName, "Scalp");
        group->SetBaseActor(base);
        group->mPullDown[0] = group->mPullDown[1] = 0;
        group->mPullBack[0] = group->mPullBack[1] = 0;
    }
    QEHairProp* Prop() const { return group->mHairProp; }
    std::vector<VERTEX> HairVerts() const
    {
        GEOM* g = Prop()->mGeom;
        return std::vector<VERTEX>(g->verts, g->verts + g->numbVerts);
    }

    GeomPtr skin;  // outlives the scene, whose actor borrows it
    FigureScene s;
    QEActor3D* base = nullptr;
    QEHairGrowthGroup* group = nullptr;  // owned by the scene
};

// Saves scene at path (gzip-compressed when asked) with its dynamics caches beside it, then reads
// the file into reopened (which becomes the engine's current scene path): false when either fails.
inline bool SaveWithCacheAndReopen(QEScene& scene, const std::string& path, FigureScene& reopened,
                                   bool compress = false)
{
    QECopyDynamicsCacheFiles(&scene, path.c_str());
    gIOFlags = kIOStandard;
    const bool saved = QESaveSceneFile(&scene, path.c_str(), compress, &QEScene::DoSaveV2) == 1;
    gIOFlags = kIOIdle;
    if (!saved)
        return false;
    std::snprintf(gCurrentScenePath, sizeof gCurrentScenePath, "%s", path.c_str());
    gIOFlags = kIOStandard;
    const bool read = reopened.scene.ReadScript(path.c_str(), 0, nullptr, 1, 0, 0) == 0;
    gIOFlags = kIOIdle;
    return read;
}

#endif
